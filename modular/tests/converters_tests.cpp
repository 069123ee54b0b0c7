// The converter, relay and distortion modules: static values for known
// inputs (a free input counts as its port), the same values through the run
// list, block against sample runs, round trips and allocations.
#include <gtest/gtest.h>

#include <optional>

#include "modular/converters/kqconverters.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

struct TCase {
  Integer Type;
  std::vector<std::optional<Single>> In;  // nullopt: the input stays free
  Single Want;
};

void ExpectCase(const TCase& C) { ExpectValueForInputs(C.Type, C.In, C.Want, 1e-3f); }

TEST(ConverterModules, OutputsForKnownInputs) {
  const auto N = std::nullopt;
  const TCase Cases[] = {
      {79, {69}, 440},        {79, {57}, 220},         {79, {81}, 880},
      {80, {440}, 69},        {80, {880}, 81},         {80, {110}, 45},
      {81, {5, -1, 1}, 1},    {81, {-3, -1, 1}, -1},   {81, {0.5f, -1, 1}, 0.5f},
      {81, {3, N, N}, 1},     {81, {-3, -2, N}, -2},   // free limits: their ports
      {82, {0.37f, 0.1f}, 0.4f}, {82, {1.26f, 0.25f}, 1.25f}, {82, {0.37f, N}, 0.4f},
      {84, {1, 3}, 3},        {84, {0, 3}, 0},         {84, {-1, 3}, 0},
      {85, {1, 3, 4}, 3},     {85, {0, 3, 4}, 4},      {85, {-2, 3, 4}, 4},
      // In between the thresholds the input passes; above, the clamp is
      // mixed in by the gain: 3 x 0.5 + 1 x 0.5.
      {88, {0.2f}, 0.2f},     {88, {3}, 2},            {88, {-3}, -2},
      {88, {3, 0.5f, -0.5f, 1, -1, 1}, 1},
  };
  for (const TCase& C : Cases) ExpectCase(C);
}

TEST(ConverterModules, QuantizerClearedResolutionKeepsItsSmallestStep) {
  TDesign D;
  auto* Q = static_cast<TKQQuantize*>(D.Add(82));
  Q->ConnectInput(0, 0, D.Constant(0.123456f));
  D.Out->ConnectInput(0, 0, Q);
  D.Master.Recompile();
  Q->ClearInputValue(1);
  Q->EvaluateStatic();
  EXPECT_NEAR(Q->Kernels[0]->FOut, 0.1235f, 1e-5f);
}

const Integer kConverterTypes[] = {79, 80, 81, 82, 84, 85, 88};

TEST(ConverterModules, BlockEqualsSampleBySample) {
  const auto Noise = Ramp(300, -2, 0.05f);
  for (Integer Type : kConverterTypes)
    ExpectBlockEqualsSamples(Type, {Ramp(300, 20, 1), Noise, Noise, Noise, Noise, Noise});
}

TEST(ConverterModuleFiles, EveryModuleSavesAndLoadsByteIdentically) {
  ExpectChainRoundTrips(kConverterTypes, nullptr);
}

TEST(ConverterModulesRealTime, RenderingEveryModuleAllocatesNothing) {
  for (Integer Type : kConverterTypes) ExpectRenderAllocatesNothing(Type);
}

}  // namespace
