// The envelope generator: section levels and times against the lines they
// describe (44 samples per millisecond at 44.1 kHz), the anti-click ramp,
// natural and connected release starts, repeating attacks under a held
// gate, the ports that follow the section counts, block against sample
// runs, round trips and allocations.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "modular/envelopes/kqenvgen.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

constexpr Single kPerMs = 44;

struct TEnvCase {
  Integer Sections = 3, ReleaseSections = 1;
  std::map<std::string, Single> Inputs;  // by short name; absent inputs stay free
  size_t GateSamples = 4400;
};

// Renders Ms milliseconds of the envelope with a gate of 1 for the case's
// samples, then 0.
std::vector<Single> RenderEnvelope(const TEnvCase& C, Integer Ms) {
  TDesign D;
  auto* M = static_cast<TKQEnvGen*>(D.Add(173));
  M->Properties[0].IntValue = C.Sections;
  M->Properties[1].IntValue = C.ReleaseSections;
  M->PropertiesChanged();
  std::vector<Single> Gate(static_cast<size_t>(Ms) * 44, 0);
  std::fill_n(Gate.begin(), std::min(C.GateSamples, Gate.size()), 1.0f);
  M->ConnectInput(0, 0, D.Adopt(new TSignalSource(Gate)));
  for (auto& [Name, V] : C.Inputs) {
    Integer Index = -1;
    for (Integer i = 0; i < M->InputCount; ++i)
      if (M->Inputs[i]->ShortName == Name) Index = i;
    EXPECT_GE(Index, 0) << Name;
    if (Index >= 0) M->ConnectInput(Index, 0, D.Constant(V));
  }
  D.Out->ConnectInput(0, 0, M);
  D.Master.Recompile();
  return D.Render(Ms);
}

// Attack 0 -> 1 in 10 ms, decay to 0.5 in 20 ms, sustain 0.5 for 8 s;
// release from wherever it stands to 0 in 30 ms; no anti-click ramp.
TEnvCase Adsr() {
  TEnvCase C;
  C.Inputs = {{"AClk", 0}, {"A0", 0},   {"B0", 1},   {"T0", 10},  {"A1", 1},   {"B1", 0.5f},
              {"T1", 20},  {"A2", 0.5f}, {"B2", 0.5f}, {"T2", 8000}, {"BR0", 0}, {"TR0", 30}};
  return C;
}

TEST(EnvelopeGenerator, SectionLevelsFollowTheirLines) {
  const auto Y = RenderEnvelope(Adsr(), 200);
  // Sample 0 stays at the old level (no ramp), the sections start at 1.
  auto Ms = [](size_t n) { return static_cast<Single>(n - 1) / kPerMs; };
  const struct {
    size_t n;
    Single Want;
  } Cases[] = {
      {0, 0},
      {1, 0},
      {221, Ms(221) / 10},              // half way up
      {440, Ms(440) / 10},
      {441 + 440, 1 - 0.5f * 10 / 20},  // half way down the decay
      {2000, 0.5f},                     // sustain
      {4399, 0.5f},
      // The gate falls at 4400: a natural release from 0.5.
      {4400, 0.5f},
      {4400 + 660, 0.5f * (1 - 15.0f / 30)},
      {4400 + 1300, 0.5f * (1 - 1300 / kPerMs / 30)},
  };
  for (const auto& C : Cases) EXPECT_NEAR(Y[C.n], C.Want, 2e-3f) << "sample " << C.n;
  // A finished release holds its last level, near 0.
  EXPECT_NEAR(Y[4400 + 1400], Y[4400 + 1330], 1e-6f);
  EXPECT_NEAR(Y.back(), 0, 2e-3f);
}

TEST(EnvelopeGenerator, SpeedScalesEveryTime) {
  TEnvCase C = Adsr();
  C.Inputs["Spd"] = 2;
  const auto Y = RenderEnvelope(C, 50);
  // At speed 2 the attack takes 5 ms: half way at 2.5 ms.
  EXPECT_NEAR(Y[1 + 110], 0.5f, 2e-3f);
  EXPECT_NEAR(Y[1 + 220 + 220], 0.75f, 2e-3f);
}

TEST(EnvelopeGenerator, AntiClickRampsToTheFirstLevel) {
  TEnvCase C = Adsr();
  C.Inputs.erase("AClk");  // the default: 2 ms, 88 samples
  C.Inputs["A0"] = 0.4f;
  const auto Y = RenderEnvelope(C, 20);
  for (size_t n : {0, 22, 44, 88}) EXPECT_NEAR(Y[n], 0.4f * n / 88, 1e-4f) << n;
  // Then the first section from its start level.
  EXPECT_NEAR(Y[89], 0.4f, 1e-4f);
  EXPECT_NEAR(Y[89 + 220], 0.4f + 0.6f * 5 / 10, 2e-3f);
}

TEST(EnvelopeGenerator, ReleaseStartsNaturallyOrFromItsInput) {
  TEnvCase Natural = Adsr();
  Natural.GateSamples = 220;  // the gate falls half way up the attack
  const auto N = RenderEnvelope(Natural, 20);
  const Single Reached = N[219];
  EXPECT_NEAR(Reached, 218 / kPerMs / 10, 2e-3f);
  EXPECT_NEAR(N[220], Reached, 1e-6f);
  EXPECT_NEAR(N[220 + 440], Reached * (1 - 10.0f / 30), 2e-3f);
  TEnvCase Connected = Natural;
  Connected.Inputs["AR0"] = 0.8f;
  const auto C = RenderEnvelope(Connected, 20);
  EXPECT_NEAR(C[220], 0.8f, 1e-6f);
  EXPECT_NEAR(C[220 + 440], 0.8f * (1 - 10.0f / 30), 2e-3f);
}

TEST(EnvelopeGenerator, HeldGateRepeatsTheAttackChain) {
  TEnvCase C;
  C.Sections = 1;
  C.Inputs = {{"AClk", 0}, {"A0", 0}, {"B0", 1}, {"T0", 10}};
  const auto Y = RenderEnvelope(C, 40);
  // 440 samples up, a sample at the top as the release starts, a sample
  // without ramp as the attack starts again, then up again.
  EXPECT_NEAR(Y[440], 439 / kPerMs / 10, 2e-3f);
  EXPECT_NEAR(Y[443 + 220], 0.5f, 3e-3f);
  Single Lowest = 1;
  for (size_t n = 600; n < 1200; ++n) Lowest = std::min(Lowest, Y[n]);
  EXPECT_LT(Lowest, 0.01f);
}

TEST(EnvelopeGenerator, PortsFollowTheSectionCounts) {
  TDesign D;
  auto* M = static_cast<TKQEnvGen*>(D.Add(173));
  EXPECT_EQ(M->InputCount, (2 + 1) * 3 + 3);
  M->Properties[0].IntValue = 3;
  M->Properties[1].IntValue = 2;
  M->PropertiesChanged();
  std::vector<std::string> Names;
  for (TKQIOPort* P : M->Inputs) Names.push_back(P->ShortName);
  EXPECT_EQ(Names, (std::vector<std::string>{"G", "Spd", "AClk", "A0", "B0", "T0", "A1", "B1", "T1",
                                             "A2", "B2", "T2", "AR0", "BR0", "TR0", "AR1", "BR1",
                                             "TR1"}));
  EXPECT_EQ(M->Inputs[13]->Name, "IO");
  EXPECT_EQ(M->Inputs[12]->Description, "Leave disconnected for natural release start");
  EXPECT_EQ(M->Inputs[9]->Description, "");
  EXPECT_EQ(M->Inputs[14]->Maximum, 8192);
  // No sections at all is one of each: six inputs.
  M->Properties[0].IntValue = 0;
  M->Properties[1].IntValue = -4;
  M->PropertiesChanged();
  EXPECT_EQ(M->Properties[0].IntValue, 1);
  EXPECT_EQ(M->Properties[1].IntValue, 1);
  EXPECT_EQ(M->InputCount, 9);
  EXPECT_EQ(M->EnvKernel(0)->FSections.size(), 1u);
  // A damaged design's count is repaired to what a port count can hold.
  M->Properties[0].IntValue = 1 << 30;
  M->PropertiesChanged();
  EXPECT_GT(M->InputCount, 30000);
  EXPECT_EQ(M->InputCount, 3 + 3 * (M->Properties[0].IntValue + M->Properties[1].IntValue));
}

TEST(EnvelopeGenerator, BlockEqualsSampleBySample) {
  std::vector<Single> Gate(300);
  for (size_t n = 0; n < Gate.size(); ++n) Gate[n] = (n / 70) % 2 ? -1.0f : 1.0f;
  const std::vector<Single> Speed(300, 1.5f), Click(300, 0.5f), Level(300, 0.7f), Time(300, 1.0f);
  ExpectBlockEqualsSamples(173, {Gate, Speed, Click, Ramp(300, 0, 0.01f), Level, Time, Level,
                                 Ramp(300, 1, -0.01f), Time, Level, Ramp(300, 0, 0.002f), Time});
}

const Integer kEnvTypes[] = {173};

TEST(EnvelopeGeneratorFiles, SavesAndLoadsByteIdentically) {
  ExpectChainRoundTrips(kEnvTypes, [](TKQBAse& M) {
    M.Properties[0].IntValue = 4;
    M.Properties[1].IntValue = 2;
    M.PropertiesChanged();
  });
}

TEST(EnvelopeGeneratorRealTime, RenderingAllocatesNothing) { ExpectRenderAllocatesNothing(173); }

}  // namespace
