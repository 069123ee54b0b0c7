// The Sampler1 card driven as the rack drives it: created by its factory,
// given the project's sampler, set up, then events in and blocks out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/tests/carddriver.h"
#include "rack/channelsums.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"
#include "sampler/voices/samplersample.h"
#include "sampler/voices/samplerinstr.h"

using InstrSamplerCard1::TToneCellInstrument;
namespace P = InstrSamplerCard1;

namespace {

constexpr Integer kSamplerBlock = 44;

std::unique_ptr<TSamplerSample> MakeSample(const std::string& Name, Integer Frames,
                                           SmallInt (*Value)(Integer)) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = Frames;
  S->Scale = 1.0f;
  S->RootKey = 60;
  S->Data.assign(static_cast<size_t>(Frames) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < Frames; ++K) S->Data[K] = Value(K);
  return S;
}

SmallInt RampFrame(Integer K) { return static_cast<SmallInt>(K); }
SmallInt WaveFrame(Integer K) { return static_cast<SmallInt>(std::lround(1000.0 * std::sin(K / 5.0))); }
SmallInt Flat(Integer) { return 1000; }

TSamplerZone PlainZone(Word Id) {
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  Z.Env1Attack = 0;
  Z.Env1Hold0 = 0;
  Z.Env1Decay = 0;
  Z.Env1Log = 0;
  Z.Env1Release = 2;  // 88 samples
  return Z;
}

class Sampler1Card : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(S.NewBank(0));
    RampId = S.AddSample(0, MakeSample("ramp", 30000, RampFrame))->Id;
    WaveId = S.AddSample(0, MakeSample("wave", 30000, WaveFrame))->Id;
    S.AddInstrument(0, 0);
    S.AddZone(0, 0, PlainZone(RampId));
    S.AddInstrument(0, 1);
    S.AddZone(0, 1, PlainZone(WaveId));

    Handle = NewCardForSampler1();
    Card = static_cast<TToneCellInstrument*>(CardOf(Handle));
    Card->FSampler = &S;
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
  }
  void TearDown() override { delete Card; }

  void Event(SmallInt Kind, SmallInt Number, Integer Value) { SendCardEvent(*Card, {Kind, Number, Value}); }
  void NoteOn(SmallInt Note, Integer Velocity = 127) { CardNoteOn(*Card, Note, Velocity); }
  void NoteOff(SmallInt Note) { CardNoteOff(*Card, Note); }
  void SetParam(Integer Index, Integer Value) { SetCardParam(*Card, Index, Value); }
  // Renders Blocks blocks; the left (or right) channel of the card output.
  std::vector<Single> Render(Integer Blocks, int Channel = 0) { return RenderCard(*Card, Blocks, kSamplerBlock, Channel); }
  std::string ParamText(Integer Index) {
    TCardText T{};
    Card->GetParameterText(2, Index, Card->FControllers[Index].Value, T);
    return T.Str();
  }
  TDSPSamplerControl* Engine(Integer Voice) { return Card->VoiceEngine(Voice); }

  TSampler S;
  Word RampId = 0, WaveId = 0;
  TToneCellHandle Handle = nullptr;
  TToneCellInstrument* Card = nullptr;
};

// The interpolation formulas written out from their definitions.
Single Expected(Integer Mode, Single X) {
  auto D = [](Integer K) { return static_cast<Single>(WaveFrame(K < 0 ? 0 : K)); };
  if (Mode == 0) return D(static_cast<Integer>(std::nearbyint(X)));
  const Integer I = static_cast<Integer>(std::floor(X));
  const Single F = X - I;
  switch (Mode) {
    case 1:
    case 3:
      return D(I) * (1 - F) + D(I + 1) * F;
    case 2:
      return 0.25f * (1 - F) * D(I - 1) + 0.75f * (1 - F) * D(I) + 0.75f * F * D(I + 1) +
             0.25f * F * D(I + 2);
    default: {
      const Single Xm = D(I - 1), X0 = D(I), X1 = D(I + 1), X2 = D(I + 2);
      return 0.5f * (2 * X0 + (X1 - Xm) * F + (2 * Xm - 5 * X0 + 4 * X1 - X2) * F * F +
                     (3 * X0 - 3 * X1 + X2 - Xm) * F * F * F);
    }
  }
}

}  // namespace

TEST_F(Sampler1Card, IdentityAndParameterTable) {
  EXPECT_EQ(Card->FName, "Sampler1");
  EXPECT_EQ(Card->FLabel, "Sampler1");
  EXPECT_EQ(Card->FDescription, "Samplercard component - Uses instruments from the wavetable ");
  EXPECT_EQ(Card->FPresetFile, "TCSamplerCard1.pch");
  EXPECT_EQ(Card->FHelpContext, 1273);
  EXPECT_EQ(Card->FKind, kCardKindInstrument);
  EXPECT_EQ(Card->FSamplerMode, kSamplerModeInstruments);
  ASSERT_EQ(Card->FControllers.size(), 14u);
  EXPECT_EQ(Card->FControllers[P::kParamVoices].Default, 6);
  EXPECT_EQ(Card->FControllers[P::kParamInterpolation].Name.Str(), "Interpolation Method");
  EXPECT_EQ(Card->FControllers[P::kParamGain].Max, 1000);
  EXPECT_EQ(ParamText(P::kParamBank), "Untitled");
  EXPECT_EQ(ParamText(P::kParamInstrument), S.GetInstrumentName(0, 0));
  EXPECT_EQ(ParamText(P::kParamInterpolation), "Cubic");
  SetParam(P::kParamBank, 9);
  EXPECT_EQ(ParamText(P::kParamBank), "Empty");
  EXPECT_EQ(ParamText(P::kParamInstrument), "Bank Empty");
}

TEST_F(Sampler1Card, FirstBlockCreatesVoicesAndSelects) {
  EXPECT_EQ(Card->FVoiceCount, -1);
  Render(1);
  EXPECT_EQ(Card->FVoiceCount, 6);
  EXPECT_EQ(Card->FOutputPresent, 0);
  NoteOn(60);
  Render(1);
  ASSERT_NE(Engine(0), nullptr);
  EXPECT_EQ(Engine(0)->FActive, 1);
  EXPECT_EQ(Engine(0)->FInterpolation, 4);
}

TEST_F(Sampler1Card, InterpolationModesGiveTheirValues) {
  SetParam(P::kParamInstrument, 1);  // the sine-like sample
  SetParam(P::kParamFine, 50);       // a step of about 2^(0.5/12) frames
  for (Integer Mode = 0; Mode < 5; ++Mode) {
    SetParam(P::kParamInterpolation, Mode);
    Render(1);
    NoteOn(60);
    const auto L = Render(2);
    // The resting bend wheel adds a hair to the pitch; take the pitch the
    // engine played.
    const Single Step = std::pow(2.0f, (Engine(0)->FPitch - 60.0f) / 12.0f);
    EXPECT_NEAR(Step, std::pow(2.0f, 0.5f / 12.0f), 1e-4);
    Single X = 0;
    for (Integer N = 0; N < 2 * kSamplerBlock; ++N) {
      // Pan 0.5 halves each channel.
      ASSERT_NEAR(L[N], 0.5f * Expected(Mode, X), 0.05f) << "mode " << Mode << " frame " << N;
      X += Step;
    }
    Event(kCardEventParameterChanged, P::kParamBank, 0);  // stops every voice
  }
}

TEST_F(Sampler1Card, LoopWrapsInRenderedBlocks) {
  TSamplerSample* Smp = S.FindSample(0, RampId);
  Smp->LoopMode = kLoopForward;
  S.SetLoopPoints(*Smp, 100, 200);
  Render(1);
  NoteOn(60);
  const auto L = Render(6);
  // (the resting bend wheel's hair of pitch moves positions by < 0.01)
  EXPECT_NEAR(L[199], 0.5f * 199, 0.01);
  EXPECT_NEAR(L[200], 0.5f * 100, 0.01);
  EXPECT_NEAR(L[250], 0.5f * 150, 0.01);
}

TEST_F(Sampler1Card, ReleaseTimingAfterNoteOff) {
  S.InstrumentAt(0, 0)->Zones[0]->SampleId = S.AddSample(0, MakeSample("flat", 30000, Flat))->Id;
  S.ResolveZones(0);
  Render(1);
  NoteOn(60);
  auto L = Render(2);
  EXPECT_FLOAT_EQ(L[50], 500);
  NoteOff(60);
  L = Render(3);
  // Linear release over 2 ms from the held level.
  for (Integer K : {0, 22, 44, 87}) EXPECT_NEAR(L[K], 500.0f * (1 - K / 88.0f), 1e-3) << K;
  for (Integer K = 88; K < 132; ++K) EXPECT_EQ(L[K], 0) << K;
  EXPECT_EQ(Card->FVoices[0]->FState, kVoiceIdle);
  Render(1);
  EXPECT_EQ(Card->FOutputPresent, 0);
}

TEST_F(Sampler1Card, ProgramChangeSelectsBankAndInstrumentAndSilencesNotes) {
  ASSERT_TRUE(S.NewBank(3));
  const Word Id = S.AddSample(3, MakeSample("flat", 30000, Flat))->Id;
  S.AddInstrument(3, 5);
  S.AddZone(3, 5, PlainZone(Id));
  Render(1);
  NoteOn(60);
  Render(2);
  ASSERT_EQ(Card->FVoices[0]->FState, kVoiceHeld);
  Event(kCardEventProgramChange, 3, 5);
  EXPECT_EQ(Card->FControllers[P::kParamBank].Value, 3);
  EXPECT_EQ(Card->FControllers[P::kParamInstrument].Value, 5);
  auto L = Render(1);
  EXPECT_EQ(Card->FOutputPresent, 0) << "the sounding note is gone";
  EXPECT_EQ(Card->FVoiceCount, 6);
  NoteOn(60);
  L = Render(1);
  EXPECT_FLOAT_EQ(L[10], 500);
  EXPECT_EQ(Card->FBank, 3);
  EXPECT_EQ(Card->FInstrument, 5);
}

TEST_F(Sampler1Card, SampleVoicesPlayTheSampleAtTheNotesPitchOnly) {
  SetParam(P::kParamTune, 12);  // ignored by sample voices
  Event(kCardEventVoiceKind, 1, 0);
  const Integer Index = S.IndexOfSampleId(0, RampId);
  Event(kCardEventProgramChange, 0, Index);
  Render(1);
  NoteOn(72);
  const auto L = Render(1);
  const auto R = Card->FOutputs[0].OutputSum->FBlock;
  for (Integer N : {0, 1, 10, 43}) EXPECT_FLOAT_EQ(L[N], 2.0f * N) << N;
  EXPECT_FLOAT_EQ(R[2 * 10 + 1], 20.0f);
  EXPECT_NE(dynamic_cast<TDSPSamplerSampleVoice1*>(Card->FVoices[0]), nullptr);
}

// The sampler window's preview selects a sample by its place in the bank's
// list; an import that sorts a new sample in before it must not change which
// sample the preview card plays.
TEST_F(Sampler1Card, PreviewFollowsItsSampleWhenTheBankIsSortedAnew) {
  Event(kCardEventVoiceKind, 1, 0);
  Event(kCardEventProgramChange, 0, S.IndexOfSampleId(0, WaveId));
  Render(1);
  S.AddSample(0, MakeSample("aaa", 30000, Flat));
  ASSERT_EQ(S.IndexOfSampleId(0, WaveId), 2);
  {
    TAppLockGuard G;
    Card->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0);
  }
  EXPECT_EQ(Card->FControllers[P::kParamInstrument].Value, 2);
  Render(1);
  NoteOn(60);
  Render(1);
  EXPECT_EQ(static_cast<TDSPSamplerSample*>(Engine(0))->FSampleId, WaveId);
}

TEST_F(Sampler1Card, GlideFromThePreviousNote) {
  // The bend wheel at rest maps to a hair above zero; the pitches below
  // are compared without it.
  Render(1);
  const Single Bend = Card->FPitchBend;
  EXPECT_LT(std::fabs(Bend), 1e-3);
  NoteOn(60);  // no previous pitch: starts at its own pitch
  Render(1);
  EXPECT_FLOAT_EQ(Engine(0)->FPitch - Bend, 60);
  // Without glide time the second note is at its pitch from the first block.
  NoteOn(72);
  Render(1);
  EXPECT_FLOAT_EQ(Engine(1)->FPitch - Bend, 72);
  SetParam(P::kParamGlideTime, 10);  // 440 samples
  NoteOn(64);
  Render(1);
  EXPECT_FLOAT_EQ(Engine(2)->FPitch - Bend, 72);
  Render(1);
  EXPECT_NEAR(Engine(2)->FPitch - Bend, 72 + 44.0f / 440.0f * (64 - 72), 1e-4);
  Render(10);
  EXPECT_FLOAT_EQ(Engine(2)->FPitch - Bend, 64);
}

TEST_F(Sampler1Card, TuningGainAndBend) {
  SetParam(P::kParamTune, -36);
  SetParam(P::kParamFine, -100);
  EXPECT_FLOAT_EQ(Card->FTuning, -37.0f);
  SetParam(P::kParamTune, 0);
  SetParam(P::kParamFine, 0);

  Render(1);
  NoteOn(60);
  Render(1);
  SetParam(P::kParamGain, 0);
  NoteOn(64);
  Render(1);
  EXPECT_FLOAT_EQ(Engine(0)->FGain, 1.0f) << "a sounding note keeps its level";
  EXPECT_FLOAT_EQ(Engine(1)->FGain, 0.0f);

  Event(kCardEventPitchBend, 0, 8191);  // full bend up, range 2
  Render(1);
  EXPECT_NEAR(Engine(0)->FPitch, 62.0f, 1e-4);
}

TEST_F(Sampler1Card, ZoneEditMessageReachesOnlyTheCardsInstrument) {
  Render(1);
  NoteOn(60);
  Render(1);
  auto* E = static_cast<TDSPSamplerInstr*>(Engine(0));
  S.InstrumentAt(0, 0)->Zones[0]->Env1Release = 7;
  auto Send = [&](Single Bank, Single Instr) {
    Card->HandleMessage(kSamplerZoneEditedMessage, 0, SingleToMessageParam(Bank),
                        SingleToMessageParam(Instr), SingleToMessageParam(57));
  };
  Send(0, 1);
  EXPECT_EQ(E->FZones[0]->Env1.Release, 2 * 44);
  Send(0, 0);
  EXPECT_EQ(E->FZones[0]->Env1.Release, 7 * 44);
}

TEST_F(Sampler1Card, BankChangeMessageReselectsFromTheParameters) {
  int HostCalls = 0;
  Card->FHostCallback.Data = &HostCalls;
  Card->FHostCallback.Code = [](void* Data, TToneCell*, Integer Msg, Single, Integer, Integer,
                                Integer) -> Integer {
    if (Msg == kCardMsgBankDisplay) ++*static_cast<int*>(Data);
    return 1;
  };
  Render(1);
  Card->FControllers[P::kParamInstrument].Value = 1;
  EXPECT_EQ(Card->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0), 1);
  EXPECT_EQ(HostCalls, 1);
  EXPECT_EQ(Card->FInstrument, 1);
  Render(1);
  NoteOn(60);
  Render(1);
  EXPECT_EQ(Engine(0)->FIndex, 1);
}

// The sampler's change message after an edit that leaves the card's
// instrument alone: the sounding note goes on where it is (instrument 0
// plays the ramp, whose values are its frames).
TEST_F(Sampler1Card, ChangeMessageForAnotherEditLeavesTheNoteWhereItIs) {
  Render(1);
  NoteOn(60);
  Render(3);
  const Single Before = Render(1)[0];
  ASSERT_GT(Before, 0.0f);
  ASSERT_TRUE(S.AddInstrument(0, 7));
  S.AddZone(0, 7, PlainZone(WaveId));
  S.AddSample(0, MakeSample("more", 1000, Flat));
  {
    TAppLockGuard G;  // as the rack broadcasts it
    Card->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0);
  }
  const Single After = Render(1)[0];
  EXPECT_NEAR(After - Before, 0.5f * kSamplerBlock, 0.01) << "one block further, not restarted";
}

TEST_F(Sampler1Card, UnusedBankPlaysSilence) {
  SetParam(P::kParamBank, 40);
  Render(1);
  NoteOn(60);
  const auto L = Render(1);
  for (Single V : L) EXPECT_EQ(V, 0);
  EXPECT_EQ(Card->FVoices[0]->FState, kVoiceIdle);
}

TEST_F(Sampler1Card, StandaloneRenderAppliesVolumeAndPan) {
  S.InstrumentAt(0, 0)->Zones[0]->SampleId = S.AddSample(0, MakeSample("flat", 30000, Flat))->Id;
  S.ResolveZones(0);
  {
    TAppLockGuard Guard;
    EXPECT_FALSE(Card->ProcessStandalone());
  }
  NoteOn(60);
  bool Present = false;
  for (int B = 0; B < 6; ++B) {  // past the 4-ms volume and pan ramps
    TAppLockGuard Guard;
    Present = Card->ProcessStandalone();
  }
  EXPECT_TRUE(Present);
  const auto& Block = Card->FOutputs[0].OutputSum->FBlock;
  const Single Pan = 64.0f / 127.0f;  // parameter 1 at its default
  EXPECT_NEAR(Block[20], 500.0f * 2 * (1 - Pan), 1e-3);
  EXPECT_NEAR(Block[21], 500.0f * 2 * Pan, 1e-3);
}

TEST_F(Sampler1Card, FirstEnvelopeLegatoTakesTheHeldNotesState) {
  S.InstrumentAt(0, 0)->Zones[0]->Env1Attack = 10;
  SetParam(P::kParamUseFirstEnv, 1);
  Render(1);
  NoteOn(60);
  Render(2);
  NoteOn(64);  // voice 1 continues from the held voice 0
  auto* E0 = static_cast<TDSPSamplerInstr*>(Engine(0));
  auto* E1 = static_cast<TDSPSamplerInstr*>(Engine(1));
  ASSERT_EQ(E1->FZoneCount, 1);
  EXPECT_EQ(E1->FZones[0]->Env1Time, E0->FZones[0]->Env1Time);
  EXPECT_GT(E1->FZones[0]->Env1Time, 0);
  // Without it a new note starts its own attack.
  SetParam(P::kParamUseFirstEnv, 0);
  NoteOn(67);
  Render(1);
  EXPECT_EQ(static_cast<TDSPSamplerInstr*>(Engine(2))->FZones[0]->Env1Time, kSamplerBlock);
}

TEST_F(Sampler1Card, BlockStepAnswersWhetherItSounded) {
  Card->FConsumerCount = 1;
  {
    TAppLockGuard Guard;
    EXPECT_FALSE(Card->ProcessBlock());
  }
  NoteOn(60);
  TAppLockGuard Guard;
  EXPECT_TRUE(Card->ProcessBlock());
  EXPECT_TRUE(Card->ProcessBlock());
}

// A block visits only the voices that may sound: every started voice is
// among them however the voices were made, and finished ones drop out.
TEST_F(Sampler1Card, EveryStartedVoiceSoundsAndFinishedOnesDropOut) {
  auto SoundingCount = [&] {
    Integer N = 0;
    Card->ForEachSounding([&](Integer) { ++N; });
    return N;
  };
  auto PlayOut = [&](Integer Notes) {
    for (Integer K = 0; K < Notes; ++K) NoteOn(60);
    auto L = Render(3);
    for (Integer K = 0; K < Notes; ++K) NoteOff(60);
    Render(4);
    return L;
  };
  SetParam(P::kParamVoices, 12);
  Render(1);
  const auto One = PlayOut(1);
  ASSERT_GT(One[100], 0);
  EXPECT_EQ(SoundingCount(), 0);
  // Twelve voices together, each sounding as the one did.
  const auto Twelve = PlayOut(12);
  for (size_t K = 0; K < One.size(); ++K) ASSERT_NEAR(Twelve[K], 12 * One[K], 1e-3f * (1 + One[K])) << K;
  EXPECT_EQ(SoundingCount(), 0);
  // New voices after a change of the voice count, and a note right after
  // another one ended on the same voice.
  for (const Integer Voices : {5, 1, 1}) {
    SetParam(P::kParamVoices, Voices);
    Render(1);
    EXPECT_EQ(PlayOut(1), One) << Voices;
    EXPECT_EQ(SoundingCount(), 0);
  }
}
