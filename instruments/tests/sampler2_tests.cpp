// Sampler2 and WaveSynth driven as the rack drives them, over a small
// sampler bank: parameter tables, pitch of the sampler engine, and the
// level of a voice against the formula of the design.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "instruments/instrumentcards.h"
#include "instruments/tests/carddriver.h"
#include "instruments/sampler2/samplercard2.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "sampler/model/sampler.h"
#include "sampler/voices/samplerinstr.h"

namespace {

constexpr Integer kSampler2Block = 44;
constexpr Single kCentre = 2.0f / 16383.0f;  // the bend centre, 2 semitones of range

std::unique_ptr<TSamplerSample> Constant(const std::string& Name, SmallInt Level) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = 200000;
  S->Scale = 1.0f;
  S->RootKey = 60;
  S->Data.assign(static_cast<size_t>(S->Count) + kSampleDataPadValues, Level);
  return S;
}

class Sampler2Card : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(S.NewBank(0));
    const Word Id = S.AddSample(0, Constant("flat", 1000))->Id;
    S.AddSample(0, Constant("second", 2000));
    S.AddInstrument(0, 0);
    TSamplerZone Z = MakeDefaultZone();
    Z.SampleId = Id;
    Z.Env1Attack = Z.Env1Hold0 = Z.Env1Decay = 0;
    Z.Env1Log = 0;
    S.AddZone(0, 0, Z);
  }
  void TearDown() override { delete Card; }
  void Make(TToneCellHandle (*Factory)()) {
    delete Card;
    Card = static_cast<TTCSamplerCard2Base*>(CardOf(Factory()));
    Card->FSampler = &S;
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    Render(1);
  }
  void NoteOn(SmallInt Note) { CardNoteOn(*Card, Note); }
  void NoteOff(SmallInt Note) { CardNoteOff(*Card, Note); }
  void SetParam(Integer Index, Integer Value) { SetCardParam(*Card, Index, Value); }
  // The output block whether or not the card reports output: it always copies it.
  std::vector<Single> Render(Integer Blocks, int Channel = 0) {
    return RenderCard(*Card, Blocks, kSampler2Block, Channel, false);
  }
  TDSPSamplerSynthVoice1* Voice(Integer I) { return static_cast<TDSPSamplerSynthVoice1*>(Card->Voice(I)); }
  Single EnginePitch() { return Voice(0)->Engine()->FPitch; }

  TSampler S;
  TTCSamplerCard2Base* Card = nullptr;
};

}  // namespace

TEST_F(Sampler2Card, BothCardsComeFromTheRackTableWithTheirParameterTables) {
  ASSERT_TRUE(RegisterInstrumentCards());
  struct TCase {
    const char* Library;
    const char* Name;
    const char* Preset;
    Integer Help;
    const char* Entry27;
    SmallInt Kind27;
    Integer Max27;
  };
  const TCase Cases[] = {
      {kSampler2LibraryName, "Sampler2", "TCSamplerCard2.pch", 1278, "OSC1 Patch", 43, 127},
      {kWaveSynthLibraryName, "WaveSynth", "TCWaveSynth1.pch", 1279, "OSC1 Sample", 58, 512},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TToneCellFactory Factory = nullptr;
    ASSERT_GE(FindBuiltinCard(C.Library, Factory), 0);
    ASSERT_NE(Factory, nullptr);
    Make(Factory);
    EXPECT_EQ(Card->FName, C.Name);
    EXPECT_EQ(Card->FPresetFile, C.Preset);
    EXPECT_EQ(Card->FHelpContext, C.Help);
    EXPECT_EQ(Card->FParamCount, 83);
    EXPECT_EQ(Card->FControllers[27].Name.Str(), C.Entry27);
    EXPECT_EQ(Card->FControllers[27].DisplayKind, C.Kind27);
    EXPECT_EQ(Card->FControllers[27].Max, C.Max27);
    struct TEntry {
      Integer Index;
      const char* Name;
      SmallInt Kind;
      Integer Min, Max, Default;
    };
    const TEntry Entries[] = {
        {8, "Voices", 8, 1, 12, 6},          {11, "Interpolation Method", 51, 0, 4, 4},
        {12, "Reserved", 54, 0, 1, 0},       {16, "ENV1 Sustain", 8, 0, 127, 126},
        {22, "Amp->Env1", 53, -100, 100, 100}, {26, "OSC1 Bank", 42, 0, 127, 0},
        {30, "Osc1 Diatonic", 11, 0, 1, 0},  {35, "OSC1.AMP->LFO3", 53, -200, 200, 0},
        {42, "Cutoff->Env1", 53, -200, 200, 0}, {46, "Filter2", 11, 0, 1, 0},
        {52, "Cutoff->Env1", 53, -200, 200, 0}, {55, "Cutoff->LFO3", 27, 0, 200, 0},
        {63, "LFO2 Reset", 11, 0, 1, 0},     {64, "LFO3 Frequency", 28, -128, 60, -36},
        {72, "FM METHOD", 50, 0, 1, 1},      {75, "OSC1 PITCH->LFO3", 53, -100, 100, 0},
        {77, "OSC1 PITCH->ENV2", 53, -200, 200, 0}, {82, "OSC1.PREL TIME", 40, 1, 1024, 100},
    };
    for (const TEntry& E : Entries) {
      const TToneCellController& R = Card->FControllers[E.Index];
      EXPECT_EQ(R.Name.Str(), E.Name) << E.Index;
      EXPECT_EQ(R.DisplayKind, E.Kind) << E.Index;
      EXPECT_EQ(R.Min, E.Min) << E.Index;
      EXPECT_EQ(R.Max, E.Max) << E.Index;
      EXPECT_EQ(R.Default, E.Default) << E.Index;
    }
    for (Integer I = 0; I < 83; ++I) EXPECT_EQ(Card->FControllers[I].Flag, I == 24 || I == 25 ? 1 : 0) << I;
  }
  // WaveSynth names the sample its parameter selects.
  TCardText T{};
  Card->GetParameterText(2, 27, 1, T);
  EXPECT_EQ(T.Str(), "second");
}

TEST_F(Sampler2Card, TuningSweepsAndFrequencyModulationSetTheEnginePitch) {
  for (auto Factory : {NewCardForSampler2, NewCardForWaveSynth}) {
    Make(Factory);
    SetParam(5, 2);   // Tune
    SetParam(6, 50);  // Fine
    NoteOn(60);
    Render(1);
    EXPECT_NEAR(EnginePitch(), 62.5f + kCentre, 1e-4);
  }
  Make(NewCardForSampler2);
  SetParam(78, -12);  // the attack sweep starts an octave down ...
  SetParam(81, 12);   // ... and the release bends an octave up
  SetParam(17, 1000);  // long releases keep the voice sounding through the bend
  SetParam(21, 1000);
  NoteOn(60);
  Render(51);
  EXPECT_NEAR(EnginePitch(), 60.0f - 12.0f * 0.5f + kCentre, 1e-3);
  Render(60);
  EXPECT_NEAR(EnginePitch(), 60.0f + kCentre, 1e-4);
  NoteOff(60);
  Render(51);
  EXPECT_NEAR(EnginePitch(), 60.0f + 12.0f * 0.5f + kCentre, 1e-3);
  Render(100);
  EXPECT_NEAR(EnginePitch(), 72.0f + kCentre, 1e-4);

  // Frequency modulation in Hz: 164 Hz per unit of LFO output.
  Make(NewCardForSampler2);
  SetParam(57, 5);     // LFO1 square, slow enough to stand still
  SetParam(56, -128);
  SetParam(73, 100);   // OSC1 PITCH->LFO1
  SetParam(72, 0);     // FM METHOD: frequency
  NoteOn(69);
  Render(2);
  const Single L = Voice(0)->FLfo1.FOut;
  ASSERT_GT(std::fabs(L), 0.5f);
  EXPECT_NEAR(NoteToFrequency(EnginePitch()), NoteToFrequency(69.0f + kCentre) + 164.0f * L, 0.05f);
}

TEST_F(Sampler2Card, VoiceLevelIsTheSquaredEnvelopeTimesAmountAndEngineOutput) {
  Make(NewCardForSampler2);
  NoteOn(60);
  Render(300);  // envelope 1 at its sustain (126/127)
  const std::vector<Single> Left = Render(1, 0);
  const Single* Engine = Voice(0)->Engine()->OutputBlock();
  const Single E1 = 126.0f / 127.0f;
  const Single PanLeft = 1.0f - 64.0f * (1.0f / 127.0f);
  for (Integer I = 0; I < kSampler2Block; ++I)
    EXPECT_NEAR(Left[I], E1 * E1 * 0.9f * Engine[2 * I] * PanLeft, 1e-4) << I;
  EXPECT_GT(std::fabs(Left[0]), 0.0f);

  // A released note keeps its voice until both envelopes end (56 ms).
  NoteOff(60);
  Render(40);
  EXPECT_NE(Voice(0)->FState, kVoiceIdle);
  Render(40);
  EXPECT_EQ(Voice(0)->FState, kVoiceIdle);
}

TEST_F(Sampler2Card, WaveSynthKeepsItsSampleWhenAnImportSortsTheBankAnew) {
  Make(NewCardForWaveSynth);
  SetParam(27, 1);  // "second" (level 2000) after "flat"
  Render(1);
  NoteOn(60);
  Render(300);
  const Single Before = Render(1, 0)[10];
  ASSERT_GT(std::fabs(Before), 0.0f);

  // A sample whose name sorts first moves "second" to place 2; the held
  // note keeps it even before the card hears of the change.
  S.AddSample(0, Constant("aaa", 3000));
  EXPECT_NEAR(Render(1, 0)[10], Before, 1e-6f);

  // The sampler's broadcast moves the parameter after the sample, so the
  // next note and a saved song name the same sample.
  EXPECT_EQ(Card->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0), 1);
  EXPECT_EQ(Card->FControllers[27].Value, 2);
  NoteOff(60);
  Render(100);
  NoteOn(62);
  Render(300);
  const Single Pitch = 62.0f + kCentre;
  EXPECT_NEAR(EnginePitch(), Pitch, 1e-3f);
  EXPECT_NEAR(Render(1, 0)[10], Before, 1e-6f);
  TCardText Name;
  Card->GetParameterText(2, 27, Card->FControllers[27].Value, Name);
  EXPECT_EQ(std::string(Name.Str()), "second");

  // A deleted sample leaves the parameter where it was.
  S.DeleteSampleAt(0, 2);
  Card->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0);
  EXPECT_EQ(Card->FControllers[27].Value, 2);
}

TEST_F(Sampler2Card, FirstEnvelopeLegatoHandsOverTheEnginesAndTheEnvelopes) {
  S.InstrumentAt(0, 0)->Zones[0]->Env1Attack = 10;
  Make(NewCardForSampler2);
  SetParam(7, 1);  // Use 1st Env
  NoteOn(60);
  Render(3);
  NoteOn(64);  // voice 1 continues from the held voice 0
  auto* E0 = static_cast<TDSPSamplerInstr*>(Voice(0)->Engine());
  auto* E1 = static_cast<TDSPSamplerInstr*>(Voice(1)->Engine());
  ASSERT_EQ(E1->FZoneCount, 1);
  EXPECT_GT(E1->FZones[0]->Env1Time, 0);
  EXPECT_EQ(E1->FZones[0]->Env1Time, E0->FZones[0]->Env1Time);
  EXPECT_EQ(E1->FRunningCount, E0->FRunningCount);
  EXPECT_EQ(Voice(1)->FEnv1.FCounter, Voice(0)->FEnv1.FCounter);
  EXPECT_GT(Voice(1)->FEnv1.FCounter, 0);
}
