#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "sampler/voices/samplerinstr.h"
#include "sampler/voices/samplersample.h"
#include "samplertestutil.h"

namespace {

constexpr Integer kBlock = 44;  // 1 ms at 44100 Hz

// Renders Blocks blocks and returns the left (or right) channel.
std::vector<Single> RenderChannel(TDSPSamplerControl& E, Integer Blocks, int Channel = 0) {
  std::vector<Single> Out;
  for (Integer B = 0; B < Blocks; ++B) {
    TAppLockGuard Guard;  // as the rack renders
    E.Render();
    for (Integer I = 0; I < E.FBlockSize; ++I) Out.push_back(E.OutputBlock()[2 * I + Channel]);
  }
  return Out;
}

class SampleEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(S.NewBank(0));
    E.SetSampler(&S);
    E.SetSampleRate(44100, 1);
    E.SetInterpolation(kInterpolationLinear);
  }
  Integer Add(std::unique_ptr<TSamplerSample> X) {
    TSamplerSample* P = S.AddSample(0, std::move(X));
    return S.IndexOfSampleId(0, P->Id);
  }
  void Start(Integer Index, Single Pitch) {
    E.RequestSelect(0, Index);
    E.SetPitch(Pitch);
    E.StopNote();
  }
  TSampler S;
  TDSPSamplerSample E;
};

}  // namespace

TEST_F(SampleEngine, StepFollowsPitchAboveTheRoot) {
  Start(Add(RampSample("r", 3000)), 60);
  auto L = RenderChannel(E, 2);
  ASSERT_EQ(E.FBlockSize, kBlock);
  for (Integer I : {0, 1, 17, 87}) EXPECT_FLOAT_EQ(L[I], I) << I;
  Start(0, 72);
  L = RenderChannel(E, 2);
  for (Integer I : {0, 1, 17, 87}) EXPECT_FLOAT_EQ(L[I], 2 * I) << I;
  // A sample recorded at half the voice rate steps half a frame.
  Start(Add(RampSample("s", 3000, 1, 22050)), 60);
  L = RenderChannel(E, 1);
  EXPECT_FLOAT_EQ(L[7], 3.5f);
}

TEST_F(SampleEngine, SampleWithoutLoopStopsAtItsEnd) {
  Start(Add(RampSample("r", 100)), 60);
  const auto L = RenderChannel(E, 3);
  EXPECT_FLOAT_EQ(L[99], 99);
  for (Integer I = 100; I < 132; ++I) EXPECT_EQ(L[I], 0) << I;
  EXPECT_EQ(E.FNoteState, kSamplerNoteFinished);
}

TEST_F(SampleEngine, ForwardLoopJumpsBackByItsLength) {
  auto X = RampSample("r", 3000, 1, 66150);  // 1.5 frames per output frame
  X->LoopMode = kLoopForward;
  X->LoopStart = 1000;
  X->LoopEnd = 2000;
  Start(Add(std::move(X)), 60);
  const auto L = RenderChannel(E, 40);
  EXPECT_FLOAT_EQ(L[1333], 1999.5f);
  EXPECT_FLOAT_EQ(L[1334], 1001.0f);  // 2001 - 1000
  for (Single V : L) EXPECT_LT(V, 2000.0f);
}

TEST_F(SampleEngine, StereoLoopPointsAreFramesAndReadsStayInside) {
  auto X = RampSample("st", 1000, 2);
  X->LoopMode = kLoopForward;
  Integer Index = Add(std::move(X));
  // Written straight into the record (as an old bank might hold them):
  // values rather than frames.
  TSamplerSample& Smp = *S.BankAt(0)->Samples[Index];
  Smp.LoopStart = 1900;
  Smp.LoopEnd = 2000;
  Start(Index, 96);  // 8 frames per output frame
  const auto L = RenderChannel(E, 60);
  const auto R = RenderChannel(E, 10, 1);
  EXPECT_EQ(E.FLoopEnd, 1000);
  EXPECT_LT(E.FLoopStart, 1000);
  for (Single V : L) EXPECT_LE(V, 999.0f);
  for (Single V : R) EXPECT_GE(V, -999.0f);
  EXPECT_NE(E.FNoteState, kSamplerNoteFinished);
}

TEST_F(SampleEngine, InvalidSelectionIsSilent) {
  Start(5, 60);
  const auto L = RenderChannel(E, 1);
  EXPECT_EQ(E.FActive, 0);
  for (Single V : L) EXPECT_EQ(V, 0);
}

// ---- Instrument engine -------------------------------------------------------

namespace {

class InstrEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(S.NewBank(0));
    ASSERT_TRUE(S.AddInstrument(0, 0));
    E.SetSampler(&S);
    E.SetSampleRate(44100, 1);
    E.SetInterpolation(kInterpolationLinear);
  }
  Word AddSample(std::unique_ptr<TSamplerSample> X) { return S.AddSample(0, std::move(X))->Id; }
  TSamplerZone& AddZone(const TSamplerZone& Z) {
    const Integer I = S.AddZone(0, 0, Z);
    return *S.InstrumentAt(0, 0)->Zones[I];
  }
  void Start(Integer Key, Single Pitch) {
    E.RequestSelect(0, 0);
    E.StopNote();
    E.ResetTime();
    E.SetKey(Key);
    E.SetPitch(Pitch);
    E.FGain = 1.0f;
  }
  static std::unique_ptr<TSamplerSample> Constant(Integer Frames, SmallInt V) {
    auto X = RampSample("c", Frames);
    for (Integer I = 0; I < Frames; ++I) X->Data[I] = V;
    return X;
  }
  TSampler S;
  TDSPSamplerInstr E;
};

}  // namespace

TEST_F(InstrEngine, FlatZonePlaysAtHalfGainPerChannel) {
  AddZone(FlatZone(AddSample(RampSample("r", 3000))));
  Start(60, 60);
  const auto L = RenderChannel(E, 2);
  const auto R = RenderChannel(E, 1, 1);
  EXPECT_FLOAT_EQ(L[10], 5.0f);  // pan 0.5 x value 10
  EXPECT_FLOAT_EQ(L[87], 43.5f);
  EXPECT_FLOAT_EQ(R[0], 0.5f * 88);
  EXPECT_EQ(E.FNoteState, kSamplerNoteSounding);
}

TEST_F(InstrEngine, NoteOutsideEveryKeyRangeFinishesAfterOneSilentBlock) {
  TSamplerZone Z = FlatZone(AddSample(RampSample("r", 3000)));
  Z.KeyMin = 70;
  Z.KeyMax = 80;
  AddZone(Z);
  Start(60, 60);
  const auto L = RenderChannel(E, 1);
  for (Single V : L) EXPECT_EQ(V, 0);
  EXPECT_EQ(E.FNoteState, kSamplerNoteFinished);
}

TEST_F(InstrEngine, LoopModesWrapTurnAndJump) {
  struct {
    Byte Mode;
    std::vector<std::pair<Integer, Single>> Reads;  // frame -> read position
  } Cases[] = {
      {kLoopForward, {{199, 199}, {200, 100}, {201, 101}, {300, 100}}},
      // Forward to I, then backward; at J it jumps back to I.
      {kLoopBackward, {{199, 199}, {200, 200}, {201, 199}, {299, 101}, {300, 200}, {301, 199}}},
      // Turns at both ends, stepping back by one step each time.
      {kLoopAlternating, {{199, 199}, {200, 199}, {201, 198}, {298, 101}, {299, 101}, {300, 102}}},
  };
  for (const auto& C : Cases) {
    auto X = RampSample("r", 300);
    X->LoopMode = C.Mode;
    X->LoopStart = 100;
    X->LoopEnd = 200;
    S.DeleteInstrument(0, 0);
    S.AddInstrument(0, 0);
    while (!S.BankAt(0)->Samples.empty()) S.DeleteSample(0, 0, true);
    AddZone(FlatZone(AddSample(std::move(X))));
    Start(60, 60);
    const auto L = RenderChannel(E, 10);
    for (const auto& [Frame, Pos] : C.Reads)
      EXPECT_FLOAT_EQ(L[Frame], 0.5f * Pos) << "mode " << int(C.Mode) << " frame " << Frame;
  }
}

TEST_F(InstrEngine, ScaleTuneHalvesTheKeyDistance) {
  TSamplerZone Z = FlatZone(AddSample(RampSample("r", 3000)));
  Z.ScaleTune = 50;
  AddZone(Z);
  Start(72, 72);
  const auto L = RenderChannel(E, 1);
  const Single Step = std::pow(2.0f, 6.0f / 12.0f);
  EXPECT_NEAR(L[40], 0.5f * 40 * Step, 1e-2);
}

TEST_F(InstrEngine, WaitKeepsTheLevelAtZeroForItsFrames) {
  TSamplerZone Z = FlatZone(AddSample(Constant(3000, 1000)));
  Z.Env1Wait = 10;
  AddZone(Z);
  Start(60, 60);
  const auto L = RenderChannel(E, 11);
  for (Integer I = 0; I < 440; ++I) ASSERT_EQ(L[I], 0) << I;
  for (Integer I = 440; I < 484; ++I) ASSERT_FLOAT_EQ(L[I], 500) << I;
}

TEST_F(InstrEngine, AttackRampsOverItsMilliseconds) {
  TSamplerZone Z = FlatZone(AddSample(Constant(3000, 1000)));
  Z.Env1Attack = 2;  // 88 samples
  AddZone(Z);
  Start(60, 60);
  const auto L = RenderChannel(E, 3);
  for (Integer I : {0, 1, 44, 87}) EXPECT_NEAR(L[I], 500.0f * I / 88.0f, 1e-3) << I;
  EXPECT_FLOAT_EQ(L[88], 500);
}

// Times past what samples can count (a damaged project's zone) play as
// the longest attack, not as a count wrapped to nothing.
TEST_F(InstrEngine, AnAttackTooLongToCountStillRisesFromSilence) {
  TSamplerZone Z = FlatZone(AddSample(Constant(3000, 1000)));
  Z.Env1Attack = 2000000000;
  AddZone(Z);
  Start(60, 60);
  const auto L = RenderChannel(E, 3);
  EXPECT_EQ(L[0], 0);
  EXPECT_LT(L[100], 0.01f);
}

TEST_F(InstrEngine, ReleaseAfterNoteOffAndWithoutSustain) {
  // Note off: the release starts at the next block from the held level.
  {
    TSamplerZone Z = FlatZone(AddSample(Constant(30000, 1000)));
    Z.Env1Release = 2;  // 88 samples
    AddZone(Z);
    Start(60, 60);
    RenderChannel(E, 2);
    E.ReleaseNote();
    const auto L = RenderChannel(E, 3);
    for (Integer K : {0, 1, 44, 87}) EXPECT_NEAR(L[K], 500.0f * (1.0f - K / 88.0f), 1e-3) << K;
    for (Integer K = 88; K < 132; ++K) EXPECT_EQ(L[K], 0) << K;
    EXPECT_EQ(E.FNoteState, kSamplerNoteFinished);
  }
  // Sustain off: the release starts by itself after the second hold.
  S.DeleteInstrument(0, 0);
  S.AddInstrument(0, 0);
  TSamplerZone Z = FlatZone(S.BankAt(0)->Samples[0]->Id);
  Z.Env1Release = 2;
  Z.Env1Hold2 = 1;  // 44 samples at sustain
  Z.Env1SustainOn = 0;
  AddZone(Z);
  Start(60, 60);
  const auto L = RenderChannel(E, 5);
  EXPECT_FLOAT_EQ(L[43], 500);
  EXPECT_FLOAT_EQ(L[44], 500);
  for (Integer K : {1, 30, 87}) EXPECT_NEAR(L[44 + K], 500.0f * (1.0f - K / 88.0f), 1e-3) << K;
  EXPECT_EQ(L[132], 0);
  EXPECT_EQ(E.FNoteState, kSamplerNoteFinished);
}

TEST_F(InstrEngine, ZonesInRangeAreSummed) {
  const Word Id = AddSample(Constant(3000, 1000));
  TSamplerZone A = FlatZone(Id);
  A.Pan = 0;  // all left
  TSamplerZone B = FlatZone(Id);
  B.Pan = 1;  // all right
  B.Volume = 0.5f;
  TSamplerZone C = FlatZone(Id);
  C.KeyMin = 61;  // out of range
  AddZone(A);
  AddZone(B);
  AddZone(C);
  Start(60, 60);
  const auto L = RenderChannel(E, 1);
  const auto R = RenderChannel(E, 1, 1);
  EXPECT_FLOAT_EQ(L[5], 1000);
  EXPECT_FLOAT_EQ(R[5], 500);
}

TEST_F(InstrEngine, LfoOnTheSecondFilterMovesItsCutoffEveryBlock) {
  TSamplerZone Z = FlatZone(AddSample(Constant(30000, 1000)));
  Z.Filter2On = 1;
  Z.Filter2Cutoff = 2000;
  Z.LFO1On = 1;
  Z.LFO1Freq = 60;
  Z.Filter2CToLFO1 = 0.2f;
  AddZone(Z);
  Start(60, 60);
  std::vector<Single> Cutoffs;
  Single Last = 0;
  for (int B = 0; B < 5; ++B) {
    const auto L = RenderChannel(E, 1);
    for (Single V : L) ASSERT_TRUE(std::isfinite(V));
    Last = L.back();
    Cutoffs.push_back(E.FZones[0]->Filter2->L.Filter()->Cutoff());
  }
  EXPECT_NE(Last, 0.0f) << "the filtered zone sounds";
  for (size_t I = 1; I < Cutoffs.size(); ++I) EXPECT_NE(Cutoffs[I], Cutoffs[I - 1]) << I;
  for (Single C : Cutoffs) EXPECT_NE(C, 2000.0f);
}

TEST_F(InstrEngine, StructuralEditWhilePlayingSelectsAgain) {
  AddZone(FlatZone(AddSample(RampSample("r", 3000))));
  Start(60, 60);
  RenderChannel(E, 2);
  ASSERT_EQ(E.FActive, 1);
  S.DeleteInstrument(0, 0);  // no card message reaches the engine here
  const auto L = RenderChannel(E, 1);
  EXPECT_EQ(E.FActive, 0);
  for (Single V : L) EXPECT_EQ(V, 0);
  EXPECT_EQ(E.FNoteState, kSamplerNoteFinished);
}

// A ramp sample's value is its frame: the first value of a block tells
// where in the sample the note stands.
TEST_F(InstrEngine, EditsOfOtherInstrumentsAndBanksLeaveTheNoteWhereItIs) {
  AddZone(FlatZone(AddSample(RampSample("r", 30000))));
  ASSERT_TRUE(S.AddInstrument(0, 1));
  ASSERT_TRUE(S.NewBank(1));
  Start(60, 60);
  RenderChannel(E, 3);
  const Single Before = RenderChannel(E, 1)[0];  // frame 132 (44 a block), pan 0.5
  ASSERT_FLOAT_EQ(Before, 0.5f * 132);
  S.AddZone(0, 1, FlatZone(AddSample(RampSample("q", 100))));  // another instrument
  ASSERT_TRUE(S.AddInstrument(1, 0));                           // another bank
  ASSERT_TRUE(S.NewBank(2));
  EXPECT_FLOAT_EQ(RenderChannel(E, 1)[0], 0.5f * 176) << "the note went on";
}

TEST_F(InstrEngine, ZonesThatRemainAfterAnEditOfTheirInstrumentPlayOn) {
  const Word Id = AddSample(RampSample("r", 30000));
  TSamplerZone Low = FlatZone(Id);
  Low.Pan = 0;  // left only
  TSamplerZone High = FlatZone(Id);
  High.Pan = 1;  // right only
  AddZone(Low);
  AddZone(High);
  Start(60, 60);
  RenderChannel(E, 4);
  // The left zone moves behind a new one that starts afresh, and the
  // right one goes.
  ASSERT_TRUE(S.DuplicateZone(0, 0, 0));  // zones: Low, copy of Low, High
  ASSERT_TRUE(S.MoveZone(0, 0, false, 0));  // copy, Low, High
  S.InstrumentAt(0, 0)->Zones[0]->Pan = 1;  // the copy plays right
  S.DeleteSample(0, 99, true);              // no such sample: nothing
  {
    // Drop the right zone by hand, as the window's delete does.
    TAppLockGuard G;
    auto& Zones = S.InstrumentAt(0, 0)->Zones;
    Zones.erase(Zones.begin() + 2);
    S.StructureChanged();
  }
  const auto L = RenderChannel(E, 1);
  const auto R = RenderChannel(E, 1, 1);
  // 44 frames a block. Block 5: the left zone goes on at frame 176. Block
  // 6: the copy, on the right, is at frame 44 of its own (block 5 played it
  // from its first frame).
  EXPECT_FLOAT_EQ(L[0], 176.0f) << "left zone kept its position";
  EXPECT_FLOAT_EQ(R[0], 44.0f) << "the new zone started at its first frame";
  EXPECT_EQ(E.FZoneCount, 2);
}

TEST_F(InstrEngine, AnIdleEngineIgnoresZoneEditsOfAFreedBank) {
  TSamplerZone Z = FlatZone(AddSample(Constant(3000, 1000)));
  AddZone(Z);
  Start(60, 60);
  RenderChannel(E, 1);
  const Integer Release = E.FZones[0]->Env1.Release;
  // The bank is replaced while the engine is idle; a zone edit of the new
  // bank's instrument 0 arrives before any block.
  S.FreeBank(0);
  ASSERT_TRUE(S.NewBank(0));
  ASSERT_TRUE(S.AddInstrument(0, 0));
  E.ParameterChanged(57);
  EXPECT_EQ(E.FZones[0]->Env1.Release, Release) << "nothing read from the old records";
  const auto L = RenderChannel(E, 1);
  for (Single V : L) EXPECT_EQ(V, 0.0f);  // the new instrument has no zones
  EXPECT_EQ(E.FActive, 0);
}

TEST_F(InstrEngine, ZoneParameterCodeUpdatesTheEngine) {
  AddZone(FlatZone(AddSample(Constant(3000, 1000))));
  Start(60, 60);
  RenderChannel(E, 1);
  S.InstrumentAt(0, 0)->Zones[0]->Env1Release = 5;
  E.ParameterChanged(57);
  EXPECT_EQ(E.FZones[0]->Env1.Release, 5 * 44);
  S.InstrumentAt(0, 0)->Zones[0]->LFO2Hold = 3;
  E.ParameterChanged(231);
  EXPECT_EQ(E.FZones[0]->LfoDelay[1], 132);
  E.ParameterChanged(9999);  // no entry: nothing
}

TEST_F(InstrEngine, TakeoverContinuesThePreviousEnvelope) {
  TSamplerZone Z = FlatZone(AddSample(Constant(30000, 1000)));
  Z.Env1Attack = 10;  // 440 samples
  AddZone(Z);
  Start(60, 60);
  RenderChannel(E, 2);  // 88 samples into the attack
  TDSPSamplerInstr Next;
  Next.SetSampler(&S);
  Next.SetSampleRate(44100, 1);
  Next.SetInterpolation(kInterpolationLinear);
  Next.RequestSelect(0, 0);
  Next.SetKey(64);
  Next.SetPitch(64);
  Next.FGain = 1.0f;
  Next.NoteOn(&E);  // before the new engine has rendered once
  ASSERT_EQ(Next.FZoneCount, 1);
  EXPECT_EQ(Next.FZones[0]->Env1Time, 88);
  EXPECT_EQ(Next.FRunningCount, E.FRunningCount);
  const auto L = RenderChannel(Next, 1);
  EXPECT_NEAR(L[0], 500.0f * 88 / 440, 1e-3);
  EXPECT_NEAR(L[10], 500.0f * 98 / 440, 1e-3);
}

TEST_F(InstrEngine, StereoZoneReadsBothChannels) {
  AddZone(FlatZone(AddSample(RampSample("st", 3000, 2))));
  Start(60, 60);
  const auto L = RenderChannel(E, 1);
  Start(60, 60);
  const auto R = RenderChannel(E, 1, 1);
  for (Integer N : {0, 5, 43}) {
    EXPECT_FLOAT_EQ(L[N], 0.5f * N) << N;
    EXPECT_FLOAT_EQ(R[N], -0.5f * N) << N;
  }
}

TEST_F(InstrEngine, FrequencyModulationMovesTheReadPosition) {
  // 1.25 frames per output frame; the sine modulator is read at the
  // position as its phase: sin(2 pi 1.25 n).
  TSamplerZone Z = FlatZone(AddSample(RampSample("r", 3000, 1, 55125)));
  Z.FMOn = 1;
  Z.FMRoute = 2;
  Z.FMMod1Depth = 0.5f;
  Z.FMMod2Depth = Z.FMMod3Depth = 0;  // left out
  Z.FMMod1EnvAmt = Z.FMMod2EnvAmt = Z.FMMod3EnvAmt = 0;
  AddZone(Z);
  Start(60, 60);
  const auto L = RenderChannel(E, 1);
  const double Pi = 3.14159265358979;
  for (Integer N : {1, 2, 3, 5, 7}) {
    const double X = 1.25 * N;
    const double Y = X + 0.5 * std::sin(2 * Pi * X);
    EXPECT_NEAR(L[N], 0.5 * Y, 2e-3) << N;
  }
}

// FM envelope times past what samples can count (a damaged project's
// zone) are held to the longest stage, as the envelopes' are, instead of
// wrapping to some other length: any such time plays as the longest.
TEST(InstrEngineTimes, FMTimesTooLongToCountPlayAsTheLongest) {
  std::vector<std::vector<Single>> Renders;
  for (Integer Ms : {3100000, 1227751475}) {
    TSampler S;
    ASSERT_TRUE(S.NewBank(0));
    ASSERT_TRUE(S.AddInstrument(0, 0));
    TDSPSamplerInstr E;
    E.SetSampler(&S);
    E.SetSampleRate(44100, 1);
    E.SetInterpolation(kInterpolationLinear);
    TSamplerZone Z = FlatZone(S.AddSample(0, RampSample("r", 3000, 1, 55125))->Id);
    Z.FMOn = 1;
    Z.FMRoute = 2;
    Z.FMMod1Depth = 0.5f;
    Z.FMMod2Depth = Z.FMMod3Depth = 0;
    Z.FMMod1EnvAmt = 1;
    Z.FMMod2EnvAmt = Z.FMMod3EnvAmt = 0;
    Z.FMAttack = Z.FMDecay = Z.FMRelease = Ms;
    S.AddZone(0, 0, Z);
    E.RequestSelect(0, 0);
    E.SetKey(60);
    E.SetPitch(60);
    E.FGain = 1.0f;
    Renders.push_back(RenderChannel(E, 1));
  }
  EXPECT_EQ(Renders[0], Renders[1]);
}

// A zone state that played a zone of other filter, shaper, LFO and FM types
// takes the types of the next zone from its stock: the note sounds as from
// an engine that never played another zone.
TEST_F(InstrEngine, AStateTakingAZoneOfOtherTypesSoundsAsANewOne) {
  const Word Id = AddSample(RampSample("r", 6000));
  auto Typed = [&](Byte KeyMin, ShortInt Filter, Word Shape, ShortInt Wave) {
    TSamplerZone Z = FlatZone(Id);
    Z.KeyMin = KeyMin;
    Z.KeyMax = static_cast<Byte>(KeyMin + 10);
    Z.Filter1On = Z.Filter2On = 1;
    Z.Filter1Type = Filter;
    Z.Filter2Type = static_cast<ShortInt>(Filter == 20 ? 13 : 2);
    Z.Filter1Cutoff = 3000;
    Z.Filter1Q = 0.5f;
    Z.Shape1On = 1;
    Z.Shape1Type = Shape;
    Z.Shape1Amt = 0.3f;
    Z.LFO1On = 1;
    Z.LFO1Wave = Wave;
    Z.LFO1Freq = 70;
    Z.PitchToLFO1 = 0.2f;
    Z.FMOn = 1;
    Z.FMWaveform = static_cast<Word>(Wave);
    Z.FMMod1Depth = 0.4f;
    return Z;
  };
  const TSamplerZone First = Typed(40, 20, 22, 3), Second = Typed(60, 9, 3, 0);
  AddZone(First);
  AddZone(Second);
  // The same second zone alone in another instrument, for an engine of its own.
  ASSERT_TRUE(S.AddInstrument(0, 1));
  S.AddZone(0, 1, Second);
  Start(45, 45);
  RenderChannel(E, 30);
  ASSERT_EQ(E.FZones.size(), 1u) << "one state: the second note's zone takes the first one's";
  Start(65, 65);
  const auto Taken = RenderChannel(E, 30);
  TDSPSamplerInstr Fresh;
  Fresh.SetSampler(&S);
  Fresh.SetSampleRate(44100, 1);
  Fresh.SetInterpolation(kInterpolationLinear);
  Fresh.RequestSelect(0, 1);
  Fresh.StopNote();
  Fresh.ResetTime();
  Fresh.SetKey(65);
  Fresh.SetPitch(65);
  Fresh.FGain = 1.0f;
  const auto Alone = RenderChannel(Fresh, 30);
  ASSERT_EQ(Taken.size(), Alone.size());
  double Energy = 0;
  for (size_t K = 0; K < Alone.size(); ++K) {
    Energy += static_cast<double>(Alone[K]) * Alone[K];
    ASSERT_NEAR(Taken[K], Alone[K], 1e-4 + 1e-5 * std::fabs(Alone[K])) << K;
  }
  EXPECT_GT(Energy, 1.0);
}
