// The section relays and the diatonic tuner: ports that follow the section
// count, outputs per section for level and crossing relays, tunings against
// scale steps worked out by hand, block against sample runs, round trips
// and allocations.
#include <gtest/gtest.h>

#include <optional>

#include "modular/converters/kqconverters.h"
#include "modular/converters/kqrelays.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

std::vector<std::string> ShortNames(const std::vector<TKQIOPort*>& Ports) {
  std::vector<std::string> N;
  for (const TKQIOPort* P : Ports) N.push_back(P->ShortName);
  return N;
}

void SetSections(TKQMultiRelay& M, Integer N, bool Sync = false) {
  M.Properties[0].IntValue = N;
  M.Properties[1].BoolValue = Sync ? 1 : 0;
  M.PropertiesChanged();
}

TEST(RelayModules, PortsFollowTheSectionCount) {
  for (Integer Type : {90, 94}) {
    TDesign D;
    auto* M = static_cast<TKQMultiRelay*>(D.Add(Type));
    EXPECT_EQ(M->Properties[1].BoolValue, 0) << Type;  // "Sync" starts off
    EXPECT_EQ(ShortNames(M->Inputs), (std::vector<std::string>{"I", "T", "On1", "Off1"}));
    SetSections(*M, 3);
    EXPECT_EQ(ShortNames(M->Inputs),
              (std::vector<std::string>{"I", "T", "On1", "Off1", "On2", "Off2", "On3", "Off3"}));
    EXPECT_EQ(ShortNames(M->Outputs), (std::vector<std::string>{"Out1", "Out2", "Out3"}));
    EXPECT_EQ(M->Inputs[6]->Name, "Relay Input");
    EXPECT_EQ(M->Outputs[2]->Name, "Relay Out");
    EXPECT_EQ(M->Inputs[6]->Maximum, 32767);
    SetSections(*M, 0);
    EXPECT_EQ(M->Properties[0].IntValue, 1);
    EXPECT_EQ(M->InputCount, 4);
    EXPECT_EQ(M->OutputCount, 1);
    SetSections(*M, -1 - (1 << 30));
    EXPECT_EQ(M->Properties[0].IntValue, 1);
  }
  TDesign D;
  EXPECT_EQ(D.Add(94)->Name, "Sync Relay");
  EXPECT_EQ(D.Add(94)->Description, "");
}

// Renders output Out of a relay of Sections sections whose relay input is
// the signal Control (threshold 0.5); section k passes On = 10 k, Off = -k.
std::vector<Single> RelayOutput(Integer Type, Integer Sections, bool Sync, Integer Out,
                                const std::vector<Single>& Control) {
  TDesign D;
  auto* M = static_cast<TKQMultiRelay*>(D.Add(Type));
  SetSections(*M, Sections, Sync);
  M->ConnectInput(0, 0, D.Adopt(new TSignalSource(Control)));
  M->ConnectInput(1, 0, D.Constant(0.5f));
  for (Integer k = 1; k <= Sections; ++k) {
    M->ConnectInput(2 * k, 0, D.Constant(10.0f * k));
    M->ConnectInput(2 * k + 1, 0, D.Constant(-1.0f * k));
  }
  D.Out->ConnectInput(0, Out, M);
  D.Master.Recompile();
  return D.Render(1);
}

TEST(RelayModules, SectionsPassOnAboveTheThresholdAndOffBelow) {
  std::vector<Single> Control(44, 0);
  for (size_t n = 10; n < 20; ++n) Control[n] = 1;  // above 0.5 on 10..19
  Control[30] = 0.5f;                               // at the threshold: off
  for (Integer Type : {90, 94})
    for (Integer Sections : {1, 3})
      for (Integer Out = 0; Out < Sections; ++Out)
        for (bool Sync : {false, true}) {
          const auto Y = RelayOutput(Type, Sections, Sync, Out, Control);
          const Single On = 10.0f * (Out + 1), Off = -1.0f * (Out + 1);
          for (size_t n = 0; n < Control.size(); ++n) {
            // The crossing relay passes On only on the sample of the rise.
            const bool Pass = Sync ? n == 10 : Control[n] > 0.5f;
            ASSERT_EQ(Y[n], Pass ? On : Off)
                << Type << " sections " << Sections << " out " << Out << " sync " << Sync << " at " << n;
          }
        }
}

TEST(RelayModules, StaticRelayPushesEveryOutput) {
  TDesign D;
  auto* M = static_cast<TKQMultiRelay*>(D.Add(90));
  SetSections(*M, 2);
  TKQConstant* Control = D.Constant(1);
  M->ConnectInput(0, 0, Control);
  M->ConnectInput(1, 0, D.Constant(0));
  for (Integer i = 2; i < 6; ++i) M->ConnectInput(i, 0, D.Constant(static_cast<Single>(i)));
  // Adders behind the outputs read the values through their event links.
  auto* Second = D.Add(127);
  Second->ConnectInput(0, 1, M);
  D.Out->ConnectInput(0, 0, Second);
  D.Master.Recompile();
  EXPECT_FLOAT_EQ(Second->Inputs[0]->Value, 4);  // On2
  Control->Properties[0].FloatValue = -1;
  Control->EvaluateStatic();
  EXPECT_FLOAT_EQ(Second->Inputs[0]->Value, 5);  // Off2
}

struct TTune {
  Single In;
  std::optional<Single> Tune, Key, Diatonic, Fine;
  Single Want;
};

TEST(TunerModules, TunesPlainlyOrByScaleSteps) {
  const auto N = std::nullopt;
  const TTune Cases[] = {
      // Plain: semitones plus the fine tune as it is.
      {60, 5, N, 0, 0.5f, 65.5f},
      {60, -12, N, 0, N, 48},
      // Diatonic (the port's default mode): scale degrees of the key.
      {60, 2, 0, N, N, 64},       // C, two degrees up in C major: E
      {60, -1, 0, 1, N, 59},      // one down: B
      {64, 2, 1, 1, N, 67},       // E in G major: F#, G
      {67, 2, -1, 1, N, 70},      // G in F major: A, Bb
      {60, 2.4f, 0.4f, 1, 0.25f, 64.25f},  // tune and key are rounded
      {60, 7, 0, 1, N, 72},       // a whole octave of degrees
  };
  for (const TTune& C : Cases) {
    TDesign D;
    TKQBAse* M = D.Add(87);
    M->ConnectInput(0, 0, D.Adopt(new TSignalSource(std::vector<Single>(100, C.In))));
    const std::optional<Single> Controls[] = {C.Tune, C.Key, C.Diatonic, C.Fine};
    for (Integer i = 0; i < 4; ++i)
      if (Controls[i]) M->ConnectInput(i + 1, 0, D.Constant(*Controls[i]));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    EXPECT_NEAR(D.Render(1)[3], C.Want, 1e-4f) << C.In << " tune " << C.Tune.value_or(0);
  }
}

const Integer kRelayTypes[] = {87, 90, 94};

TEST(RelayModules, BlockEqualsSampleBySample) {
  const auto Control = Ramp(300, -1, 0.03f);
  for (Integer Type : {90, 94})
    ExpectBlockEqualsSamples(Type, {Control, std::vector<Single>(300, 0.2f), Ramp(300, 5, 1), Ramp(300, -5, 1)});
  ExpectBlockEqualsSamples(87, {Ramp(300, 40, 1)}, {{1, 3}, {2, 2}, {3, 1}});
}

TEST(RelayModuleFiles, EveryModuleSavesAndLoadsByteIdentically) {
  ExpectChainRoundTrips(kRelayTypes, [](TKQBAse& M) {
    if (M.TypeId == 87) return;
    auto& R = static_cast<TKQMultiRelay&>(M);
    SetSections(R, 3, M.TypeId == 94);
  });
}

TEST(RelayModulesRealTime, RenderingEveryModuleAllocatesNothing) {
  for (Integer Type : kRelayTypes) ExpectRenderAllocatesNothing(Type);
}

}  // namespace
