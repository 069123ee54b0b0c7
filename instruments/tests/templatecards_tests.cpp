// The cards built on the subtractive templates with their own oscillator
// phases or voice gains, driven as the rack drives them. Waveforms are
// checked against the formulas worked out here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "instruments/templatecards/kqfmsynth6.h"
#include "instruments/templatecards/qnfmsynth.h"
#include "instruments/templatecards/qnfmsynth2.h"
#include "instruments/templatecards/yvsynth.h"
#include "instruments/templatecards/zqpsynth.h"
#include "instruments/tests/carddriver.h"
#include "instruments/tests/cardsong.h"
#include "instruments/tests/signalmeasure.h"
#include "rack/rack/cardregistry.h"

namespace {

using QN2 = InstrFMQN2OSC::TToneCellInstrument;
constexpr double kTwoPi = 6.283185307179586;
// The pitch-bend centre bends a hair upwards (2 semitones of range / 16383).
constexpr double kCentre = 2.0 / 16383.0;

Single Peak(const std::vector<Single>& X, size_t From = 0) {
  Single P = 0;
  for (size_t I = From; I < X.size(); ++I) P = std::max(P, std::fabs(X[I]));
  return P;
}

Integer IndexOf(const TToneCell& Card, const std::string& Name) {
  for (Integer I = 4; I < Card.FParamCount; ++I)
    if (Card.FControllers[I].Name.Str() == Name) return I;
  ADD_FAILURE() << "no parameter " << Name;
  return 0;
}

struct TRow {
  Integer Index;
  const char* Name;
  SmallInt Kind;
  Integer Min, Max, Default;
  Byte Flag;
  const char* Description;  // nullptr: not checked
};

void ExpectRows(const TToneCell& Card, std::initializer_list<TRow> Rows) {
  for (const TRow& E : Rows) {
    SCOPED_TRACE(Card.FName + " #" + std::to_string(E.Index));
    ASSERT_LT(E.Index, static_cast<Integer>(Card.FControllers.size()));
    const TToneCellController& C = Card.FControllers[E.Index];
    EXPECT_EQ(C.Name.Str(), E.Name);
    EXPECT_EQ(C.DisplayKind, E.Kind);
    EXPECT_EQ(C.Min, E.Min);
    EXPECT_EQ(C.Max, E.Max);
    EXPECT_EQ(C.Default, E.Default);
    EXPECT_EQ(C.Value, E.Default);
    EXPECT_EQ(C.Flag, E.Flag);
    if (E.Description) {
      EXPECT_EQ(C.Description.Str(), E.Description);
    }
  }
}

// What every card states about itself; both names are the card name.
void ExpectIdentity(const TToneCell& C, const char* Name, Integer Params, const char* PresetFile,
                    Integer HelpContext, const char* Description) {
  SCOPED_TRACE(Name);
  EXPECT_EQ(C.FName, Name);
  EXPECT_EQ(C.FLabel, Name);
  EXPECT_EQ(C.FParamCount, Params);
  EXPECT_EQ(C.FPresetFile, PresetFile);
  EXPECT_EQ(C.FHelpContext, HelpContext);
  EXPECT_EQ(C.FAuthor, "Quennard");
  EXPECT_EQ(C.FKind, kCardKindInstrument);
  if (Description) {
    EXPECT_EQ(C.FDescription, Description);
  }
}

// Records 4..To-1 of Card are those of the template made by Template,
// except the indices Skip accepts.
template <class TSkip>
void ExpectTemplateRecords(const TToneCell& Card, TToneCellHandle (*Template)(), Integer To, TSkip&& Skip,
                           bool Flags = true) {
  TDrivenCard<TToneCell> T(Template);
  for (Integer I = 4; I < To; ++I) {
    if (Skip(I)) continue;
    SCOPED_TRACE(Card.FName + " #" + std::to_string(I));
    const TToneCellController &A = Card.FControllers[I], &B = T.Card->FControllers[I];
    EXPECT_EQ(A.Name.Str(), B.Name.Str());
    EXPECT_EQ(A.Description.Str(), B.Description.Str());
    EXPECT_EQ(A.DisplayKind, B.DisplayKind);
    EXPECT_EQ(A.Min, B.Min);
    EXPECT_EQ(A.Max, B.Max);
    EXPECT_EQ(A.Default, B.Default);
    if (Flags) {
      EXPECT_EQ(A.Flag, B.Flag);
    }
  }
}

// Indices whose record differs from the two-oscillator template's.
bool PatchedInQN2(Integer I) {
  static const Integer kPatched[] = {4,  5,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                     31, 32, 36, 37, 38, 39, 40, 41, 42, 46, 47, 48, 49, 50, 54, 56,
                                     58, 60, 62, 63, 64, 65, 66, 67, 68, 70, 72, 88, 89, 90, 94, 96};
  return std::find(std::begin(kPatched), std::end(kPatched), I) != std::end(kPatched);
}

// The card with one sustained sine on oscillator 1 at full envelope level,
// no glide and oscillator 2 silent.
struct TQN2Fixture {
  TDrivenCard<QN2> D{NewCardForQNFMSynth2};
  TQN2Fixture() {
    D.Render(1);
    Set("Glide Time", 0);
    Set("OSC1 Waveform", 64);  // the plain sine
    Set("OSC2 Amount", 0);
    Set("Env1 Attack", 0);
    Set("Env1 Sustain", 127);
  }
  void Set(const char* Name, Integer Value) { D.Set(IndexOf(*D.Card, Name), Value); }
  InstrFMQN2OSC::TQN2Voice* Voice(Integer I) { return static_cast<InstrFMQN2OSC::TQN2Voice*>(D.Card->Voice(I)); }
};

// What the left channel should be N frames after the note-on: the
// accumulator (a Single, stepping by Step and wrapped at 1) through three
// stages of depth Depth, each result kept as a Single, read by a sine of
// amplitude Amount and panned by the default pan.
struct TPhaseFeedbackModel {
  float Step;
  float P = 0;
  double Next(double Depth, bool Rectify, double Amount) {
    float X = P;
    for (int K = 0; K < 3; ++K) {
      const long double Y = std::sin(2.0L * 3.14159265358979323846L * X) * static_cast<float>(Depth);
      X = static_cast<float>((Rectify ? std::fabs(Y) : Y) * X);
    }
    P += Step;
    if (P > 1.0f) P -= 1.0f;
    return Amount * std::sin(kTwoPi * X) * (1.0 - 64.0 / 127.0);
  }
};

}  // namespace

TEST(QNFMSynth2, IdentityAndParameterTable) {
  TDrivenCard<QN2> D(NewCardForQNFMSynth2);
  const QN2& C = *D.Card;
  ExpectIdentity(C, "QNFMSynth2", 130, "QNFMSynth2.pch", 1323,
                 "Alternative FM algorhythm - use the random button on the parameters editor to create "
                 "distorted instruments with this .");
  ExpectRows(C, {
      {4, "Gain", 8, 0, 1000, 100, 0, "Master gain , useful for faint instruments that need lots of volume ."},
      {13, "Env1 Sustain", 8, 0, 127, 64, 0, nullptr},
      {17, "Env 2 Sustain", 8, 0, 127, 64, 0, nullptr},
      {19, "OSC1 Amount", 27, 0, 200, 90, 0, nullptr},
      {24, "OSC2 Waveform", 12, 0, 127, 6, 0, nullptr},
      {31, "Filter1 On/Off", 11, 0, 1, 0, 0, "Turns Filter1 On and Off"},
      {37, "Filter1->ENV2", 27, 0, 200, 0, 0, "Cutoff to ENV2"},
      {50, "Filter2->LFO3", 27, 0, 200, 0, 0, "Cutoff to LFO3"},
      {58, "LFO2 Reset", 11, 0, 1, 0, 0, "Reset phase of LFO on new note"},
      {66, "SHAPE ROUT", 8, 0, 1, 0, 0, nullptr},
      {67, "FM METHOD", 50, 0, 1, 1, 0, nullptr},
      {68, "OSC1 PITCH->LFO1", 53, -100, 100, 0, 0, "Modulate pitch with LFO"},
      {69, "OSC2 PITCH->LFO1", 34, 0, 100, 0, 0, nullptr},
      {89, "OSC1.AMP->LFO2", 27, 0, 200, 0, 0, nullptr},
      {94, "OSC1->ENV1", 34, 0, 200, 100, 0, "OSC1 Amplitude to ENV1"},
      {98, "Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
      {99, "Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
      {101, "Mod2.1Amt", 8, -1000, 1000, 75, 1, "Amplitude to apply to modulation waveform"},
      {109, "Mod1.1ENV2", 8, -128, 127, 0, 1, "Amount of envelope to apply to modulator"},
      {114, "Mod2.3Env1", 8, -128, 127, 64, 1, nullptr},
      {121, "Mod2LFO2", 8, -1000, 1000, 0, 0, "Amount of LFO to apply to modulator"},
      {125, "Mod2.*Abs", 11, 0, 1, 1, 1, "Use only absolute values of modulator amplitudes"},
      {127, "Mod2.*LFOAbs", 11, 0, 1, 1, 0, "Use only absolute values of LFO output"},
      {128, "MaxPhase", 46, 100, 320, 100, 0, "Maximum phase - sort of sync adjustment"},
      {129, "PhaseDiff", 46, 100, 640, 100, 0, "Phase Difference - sort of sync adjustment"},
  });
  // Every other record is the two-oscillator template's.
  ExpectTemplateRecords(C, NewCardForKQSynth2, 98, PatchedInQN2);
}

TEST(QNFMSynth2, DispatchStoresTheStageSettingsInTheirOrder) {
  TDrivenCard<QN2> D(NewCardForQNFMSynth2);
  QN2& C = *D.Card;
  D.Set(103, 250);  // Mod2.2Amt
  EXPECT_FLOAT_EQ(C.FModAmt[1][1], 2.5f);
  D.Set(104, -40);  // Mod1.3Amt
  EXPECT_FLOAT_EQ(C.FModAmt[0][2], -0.4f);
  D.Set(110, 32);  // Mod1.2ENV2
  EXPECT_FLOAT_EQ(C.FModEnv2[0][1], 0.5f);
  D.Set(112, -128);  // Mod2.1Env1
  EXPECT_FLOAT_EQ(C.FModEnv1[1][0], -2.0f);
  D.Set(122, 500);  // Mod1LFO3
  EXPECT_FLOAT_EQ(C.FModLfo[0][2], 0.5f);
  D.Set(126, 0);
  EXPECT_EQ(C.FModLfoAbs[0], 0);
  // The phase limits are kept in [1, pi] and [1, 2 pi].
  D.Set(128, 320);
  EXPECT_EQ(C.FMaxPhase, 3.1415927f);
  D.Set(129, 640);
  EXPECT_EQ(C.FPhaseDiff, 6.2831855f);
  D.Set(128, 250);
  EXPECT_FLOAT_EQ(C.FMaxPhase, 2.5f);
}

TEST(QNFMSynth2, PhaseFeedbackShapesTheSineAtTheNotesPitch) {
  struct TCase {
    Integer Amt, Env1Share;
    bool Rectify;
  } Cases[] = {{75, 64, true}, {150, 32, true}, {120, 64, false}, {250, 64, false}};
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Amt);
    TQN2Fixture F;
    for (const char* N : {"Mod1.1Amt", "Mod1.2Amt", "Mod1.3Amt"}) F.Set(N, K.Amt);
    for (const char* N : {"Mod1.1Env1", "Mod1.2Env1", "Mod1.3Env1"}) F.Set(N, K.Env1Share);
    F.Set("Mod1.*Abs", K.Rectify ? 1 : 0);
    F.Set("Amp->Env1", 0);  // the gain is the velocity alone
    CardNoteOn(*F.D.Card, 57);
    const std::vector<Single> Out = F.D.Render(100);
    // The accumulator steps at the note's pitch.
    const float Step = F.Voice(0)->FPhaseStep[0];
    EXPECT_NEAR(Step * 44100.0 / NoteHz(57 + kCentre), 1.0, 1e-5);
    TPhaseFeedbackModel Model{Step};
    const double Depth = static_cast<float>(K.Amt * 0.01f) * static_cast<float>(K.Env1Share / 64.0f);
    double Worst = 0;
    for (Integer N = 0; N < 100 * 44; ++N) {
      const double Expected = Model.Next(Depth, K.Rectify, 0.9);
      // From 20 ms on the envelope is at its full level.
      if (N >= 20 * 44) Worst = std::max(Worst, std::fabs(Out[N] - Expected));
    }
    EXPECT_LT(Worst, 2e-3);
    EXPECT_GT(Peak(Out, 20 * 44), 0.05f);
  }
}

// The stages give the Singles of the extended-precision sine they were
// designed with, one oscillator at a time or both together, over phases
// and depths from the quiet to the wildest settings.
TEST(QNFMSynth2, PhaseFeedbackKeepsTheExtendedPrecisionStages) {
  const auto Extended = [](float X, const Single (&Depth)[3], bool Rectify) {
    for (Single D : Depth) {
      const long double Y = std::sin(2.0L * 3.14159265358979323846264338327950288L * X) * D;
      X = static_cast<float>((Rectify ? std::fabs(Y) : Y) * X);
    }
    return X;
  };
  std::mt19937 Rng(5);
  std::uniform_real_distribution<float> Phase(0.0f, 3.2f), Depth(-30.0f, 30.0f);
  Integer Differ = 0;
  for (Integer I = 0; I < 20000; ++I) {
    const Single D[2][3] = {{Depth(Rng), Depth(Rng), Depth(Rng)}, {Depth(Rng) * 0.05f, 0.75f, Depth(Rng)}};
    const bool Rectify[2] = {I % 2 == 0, I % 3 == 0};
    Single Both[2] = {Phase(Rng), Phase(Rng)};
    const Single X0 = Both[0], X1 = Both[1];
    QNPhaseFeedback2(Both, D, Rectify);
    EXPECT_EQ(Both[0], QNPhaseFeedback(X0, D[0], Rectify[0]));
    EXPECT_EQ(Both[1], QNPhaseFeedback(X1, D[1], Rectify[1]));
    // A last-bit rounding apart at most, and rarely.
    for (Integer K = 0; K < 2; ++K) {
      const float Want = Extended(K == 0 ? X0 : X1, D[K], Rectify[K]);
      if (Both[K] != Want) {
        ++Differ;
        EXPECT_NEAR(Both[K], Want, 1e-5 * std::max(1.0f, std::fabs(Want)));
      }
    }
  }
  EXPECT_LE(Differ, 2);
}

TEST(QNFMSynth2, NoStageDepthReadsTheSineAtPhaseZero) {
  TQN2Fixture F;
  for (const char* N : {"Mod1.1Amt", "Mod1.2Amt", "Mod1.3Amt"}) F.Set(N, 0);
  CardNoteOn(*F.D.Card, 60);
  EXPECT_LT(Peak(F.D.Render(50)), 1e-6f);
}

TEST(QNFMSynth2, VoiceGainFollowsTheAmplitudeEnvelopeDepth) {
  // Sustain at half level: the gain is the level at depth 1, 1 at depth 0
  // and 2 - level at depth -1; the waveform does not change with it.
  auto PeakAt = [](Integer AmpEnv1) {
    TQN2Fixture F;
    F.Set("Env1 Sustain", 64);
    F.Set("Env1 Decay", 0);
    F.Set("Amp->Env1", AmpEnv1);
    CardNoteOn(*F.D.Card, 57, 127);
    return Peak(F.D.Render(120), 60 * 44);
  };
  const double Level = 64.0 / 127.0;
  const double Flat = PeakAt(0);
  ASSERT_GT(Flat, 0.01);
  EXPECT_NEAR(PeakAt(100) / Flat, Level, 1e-3);
  EXPECT_NEAR(PeakAt(-100) / Flat, 2 - Level, 1e-3);
}

TEST(QNFMSynth2, EveryNoteOnStartsTheAccumulatorsAtZero) {
  TQN2Fixture F;
  F.Set("Voices", 1);
  F.D.Render(1);
  CardNoteOn(*F.D.Card, 60);
  F.D.Render(7);
  ASSERT_NE(F.Voice(0)->FPhase[0], 0.0f);
  CardNoteOn(*F.D.Card, 64);  // steals the sounding voice
  EXPECT_EQ(F.Voice(0)->FPhase[0], 0.0f);
  EXPECT_EQ(F.Voice(0)->FPhase[1], 0.0f);
}

TEST(QNFMSynth2, TheWrapSubtractsThePhaseDifferenceOnce) {
  TQN2Fixture F;
  F.Set("PhaseDiff", 640);
  CardNoteOn(*F.D.Card, 69);
  const double Step = NoteHz(69 + kCentre) / 44100.0;
  F.D.Render(1);
  Single Before = F.Voice(0)->FPhase[0];
  Integer Wraps = 0;
  for (Integer B = 0; B < 100; ++B) {
    F.D.Render(1);
    const Single After = F.Voice(0)->FPhase[0];
    EXPECT_LE(After, 1.0f + Step + 1e-4);
    // A block with a wrap falls by 2 pi once, and climbs again.
    const double Climbed = Before + 44 * Step;
    if (After < Before) {
      ++Wraps;
      EXPECT_NEAR(After, Climbed - 6.2831855, 1e-3);
    } else {
      EXPECT_NEAR(After, Climbed, 1e-3);
    }
    Before = After;
  }
  EXPECT_GT(Wraps, 5);
}

TEST(QNFMSynth2, ASongExportedOfflineSoundsAtTheNoteTimes) {
  // The stage depths follow envelope 1: without an attack the note sounds at once.
  ExpectOnsetsAtTheNoteTimes(kQNFMSynth2LibraryName, 60, [](TToneCell& Card) { SetCardParam(Card, 11, 0); });
}

// ---- ZQPSynth family and FuzzSynth ------------------------------------------------------

namespace {

struct TMember {
  TToneCellHandle (*Factory)();
  const char* Library;
  const char* Name;
  Integer Oscillators, Params;
  const char* PresetFile;
  Integer HelpContext;
};
const TMember kMembers[] = {
    {NewCardForZQPSynth1, kZQPSynth1LibraryName, "ZQPSynth1", 1, 87, "ZQPSynth1.pch", 1263},
    {NewCardForZQPSynth2, kZQPSynth2LibraryName, "ZQPSynth2", 2, 108, "ZQPSynth2.pch", 1263},
    {NewCardForZQPSynth3, kZQPSynth3LibraryName, "ZQPSynth3", 3, 129, "ZQPSynth3.pch", 1263},
    {NewCardForZQPSynth6, kZQPSynth6LibraryName, "ZQPSynth6", 6, 192, "ZQPSynth6.pch", 1263},
    {NewCardForFuzzSynth, kFuzzSynthLibraryName, "FuzzSynth", 1, 87, "ZQPFuzzSynth1.pch", 1320},
};
TToneCellHandle (*const kTemplateOf[])() = {NewCardForKQSynth1, NewCardForKQSynth2, NewCardForKQSynth3,
                                            nullptr, nullptr, NewCardForKQSynth6};

// A sustained sine on every oscillator of the card, no glide.
template <class TCard>
void SineAtFullSustain(TDrivenCard<TCard>& D, Integer Sustain = 127) {
  D.Render(1);
  const Integer N = D.Card->OscillatorCount();
  D.Set(TemplateIndex(TTemplateRole::Glide, N), 0);
  D.Set(TemplateIndex(TTemplateRole::EnvAttack, N), 0);
  D.Set(TemplateIndex(TTemplateRole::EnvDecay, N), 0);
  D.Set(TemplateIndex(TTemplateRole::EnvSustain, N), Sustain);
  for (Integer K = 0; K < N; ++K) D.Set(TemplateIndex(TTemplateRole::Wave, N, K), 64);
}

}  // namespace

TEST(ZQPSynthCards, IdentityAndTheTemplatesTableWithTheAddedRecords) {
  for (const TMember& M : kMembers) {
    TDrivenCard<TTCInstr1Osc> D(M.Factory);
    const TTCInstr1Osc& C = *D.Card;
    SCOPED_TRACE(M.Name);
    const bool Fuzz = std::string(M.Name) == "FuzzSynth";
    TDrivenCard<TTCInstr1Osc> T(kTemplateOf[M.Oscillators - 1]);
    ExpectIdentity(C, M.Name, M.Params, M.PresetFile, M.HelpContext,
                   Fuzz ? "Synthesizer with threshold clipping distortion per voice" : T.Card->FDescription.c_str());
    EXPECT_EQ(C.OscillatorCount(), M.Oscillators);
    const Integer TC = TemplateParamCount(M.Oscillators);
    EXPECT_EQ(TC + 10, M.Params);
    ExpectTemplateRecords(C, kTemplateOf[M.Oscillators - 1], TC, [](Integer) { return false; });
    ExpectRows(C, {{TC, "Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
                   {TC + 1, "Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"}});
    for (Integer I = Fuzz ? TC + 7 : TC + 2; I < TC + 10; ++I)
      ExpectRows(C, {{I, "Reserved", 54, 0, 1, 0, 0, "Do not use"}});
    if (Fuzz)
      ExpectRows(C, {
          {79, "Distortion", 11, 0, 1, 1, 0, "Turns distortion on or off"},
          {80, "Min", 46, -1024, 1024, -50, 1, "Samples with amplitudes less than this will be reset"},
          {81, "MinRst", 46, -1024, 1024, -100, 1, "Value that samples below min will become"},
          {82, "Max", 46, -1024, 1024, 10, 1, "Samples with amplitudes greater than this will be reset"},
          {83, "MaxRst", 46, -1024, 1024, 350, 1, "Value that samples above max will become"},
      });
  }
}

TEST(ZQPSynthCards, VoiceLevelIsTheEnvelopeGainTimesVelocityAndGain) {
  // Sustain s at full-scale sine: the template's level x the gain of the
  // depths; ZQPSynth2 reads the levels before the velocity, the others the
  // envelope outputs (level x velocity).
  struct TCase {
    TToneCellHandle (*Factory)();
    bool LevelsBeforeVelocity;
    Integer AmpEnv1, AmpEnv2, Velocity;
  } Cases[] = {
      {NewCardForZQPSynth1, false, 100, 0, 127}, {NewCardForZQPSynth1, false, 100, 0, 64},
      {NewCardForZQPSynth1, false, 0, 0, 64},    {NewCardForZQPSynth1, false, -100, 0, 127},
      {NewCardForZQPSynth2, true, 100, 0, 64},   {NewCardForZQPSynth2, true, 0, 0, 127},
      {NewCardForZQPSynth2, true, 50, 100, 100}, {NewCardForZQPSynth3, false, 100, 0, 90},
      {NewCardForZQPSynth6, false, 0, 100, 127},
  };
  const double S = 64.0 / 127.0;
  for (const TCase& K : Cases) {
    TDrivenCard<TTCInstr1Osc> D(K.Factory);
    SCOPED_TRACE(D.Card->FName + " " + std::to_string(K.AmpEnv1) + "/" + std::to_string(K.AmpEnv2) + " v" +
                 std::to_string(K.Velocity));
    SineAtFullSustain(D, 64);
    const Integer N = D.Card->OscillatorCount(), T = TemplateParamCount(N);
    // Envelope 2 at the same sustain, so both depths see a known level.
    D.Set(TemplateIndex(TTemplateRole::EnvAttack, N, 0, 1), 0);
    D.Set(TemplateIndex(TTemplateRole::EnvDecay, N, 0, 1), 0);
    D.Set(TemplateIndex(TTemplateRole::EnvSustain, N, 0, 1), 64);
    D.Set(T, K.AmpEnv1);
    D.Set(T + 1, K.AmpEnv2);
    // A single oscillator sounding, panned hard left.
    for (Integer O = 1; O < N; ++O) D.Set(TemplateIndex(TTemplateRole::Amount, N, O), 0);
    D.Set(TemplateIndex(TTemplateRole::Pan, N, 0), 0);
    CardNoteOn(*D.Card, 60, K.Velocity);
    const std::vector<Single> Out = D.Render(120);
    const double V = K.Velocity / 127.0;
    const double Y = K.LevelsBeforeVelocity ? S : S * V;  // what the depths and weights see
    const double Gain = (1 - (1 - Y) * K.AmpEnv1 / 100.0) * (1 - (1 - Y) * K.AmpEnv2 / 100.0);
    EXPECT_NEAR(Peak(Out, 60 * 44), 0.9 * Y * Gain * V, 2e-3);
  }
}

TEST(ZQPSynthCards, PitchFollowsTheNote) {
  for (const TMember& M : kMembers) {
    TDrivenCard<TTCInstr1Osc> D(M.Factory);
    SCOPED_TRACE(M.Name);
    SineAtFullSustain(D);
    if (std::string(M.Name) == "FuzzSynth") D.Set(79, 0);
    CardNoteOn(*D.Card, 69);
    const std::vector<Single> Out = D.Render(200);
    EXPECT_NEAR(MeasureFrequency(Out, 50 * 44) / NoteHz(69 + kCentre), 1.0, 1e-3);
  }
}

TEST(FuzzSynth, ClipStageResetsSamplesPastTheThresholdsInOrder) {
  TDrivenCard<instrZQPSynthDist1::TZQPSynth1> D(NewCardForFuzzSynth);
  const auto& C = *D.Card;
  struct TCase {
    Integer Min, MinRst, Max, MaxRst;
    Single In, Out;
  } Cases[] = {
      {-50, -100, 10, 350, 0.1f, 0.1f},     // exactly the maximum stays
      {-50, -100, 10, 350, 0.11f, 3.5f},
      {-50, -100, 10, 350, -0.6f, -1.0f},
      {-50, -100, 10, 350, -0.5f, -0.5f},
      {-50, -100, 10, 350, 0.0f, 0.0f},
      {50, -100, 10, 20, 0.3f, -1.0f},      // unordered limits: the second test sees the first's result
      {-50, -100, 10, 350, std::nanf(""), -1.0f},
  };
  for (const TCase& K : Cases) {
    D.Set(80, K.Min);
    D.Set(81, K.MinRst);
    D.Set(82, K.Max);
    D.Set(83, K.MaxRst);
    EXPECT_FLOAT_EQ(C.Clip(K.In), K.Out) << K.In;
  }
}

TEST(FuzzSynth, DistortsBetweenTheFiltersAndSoundsLikeZQPSynth1WhenOff) {
  auto Play = [](TToneCellHandle (*Factory)(), Integer Distortion, Integer Shape) {
    TDrivenCard<TTCInstr1Osc> D(Factory);
    SineAtFullSustain(D);
    if (Distortion >= 0) D.Set(79, Distortion);
    D.Set(TemplateIndex(TTemplateRole::ShapeOn, 1), Shape);
    D.Set(TemplateIndex(TTemplateRole::Pan, 1), 0);  // all on the left
    CardNoteOn(*D.Card, 57);
    return D.Render(60);
  };
  const std::vector<Single> Plain = Play(NewCardForZQPSynth1, -1, 0);
  EXPECT_EQ(Play(NewCardForFuzzSynth, 0, 0), Plain);
  // On at the defaults: a sine of peak 0.9 becomes 3.5 above 0.1 and -1.0
  // below -0.5.
  const std::vector<Single> Fuzz = Play(NewCardForFuzzSynth, 1, 0);
  Single Hi = 0, Lo = 0;
  for (size_t I = 30 * 44; I < Fuzz.size(); ++I) {
    Hi = std::max(Hi, Fuzz[I]);
    Lo = std::min(Lo, Fuzz[I]);
  }
  EXPECT_NEAR(Hi, 3.5, 1e-4);
  EXPECT_NEAR(Lo, -1.0, 1e-4);
  EXPECT_NEAR(Peak(Plain, 30 * 44), 0.9, 1e-3);
  // The clip follows the shaper on either route.
  EXPECT_NEAR(Peak(Play(NewCardForFuzzSynth, 1, 1), 30 * 44), 3.5, 1e-4);
}

TEST(ZQPSynthCards, ASongWithEachCardExportedOfflineSoundsAtTheNoteTimes) {
  for (const TMember& M : kMembers) ExpectOnsetsAtTheNoteTimes(M.Library, 60);
}

// ---- QNFMSynth --------------------------------------------------------------------------

namespace {

using QN = InstrQNFM2Osc2::TToneCellInstrument;

// Amplitude of the component at Hz in X[From, From + Count), Hann-windowed.
double ComponentAmplitude(const std::vector<Single>& X, size_t From, size_t Count, double Hz) {
  double Re = 0, Im = 0, W = 0;
  for (size_t I = 0; I < Count; ++I) {
    const double H = 0.5 - 0.5 * std::cos(kTwoPi * I / (Count - 1));
    const double A = kTwoPi * Hz * double(From + I) / 44100.0;
    Re += H * X[From + I] * std::cos(A);
    Im += H * X[From + I] * std::sin(A);
    W += H;
  }
  return 2 * std::hypot(Re, Im) / W;
}

struct TQNFixture {
  TDrivenCard<QN> D{NewCardForQNFMSynth};
  TQNFixture() {
    D.Render(1);
    Set("Glide Time", 0);
    Set("OSC1 Waveform", 64);  // sine carrier
    Set("OSC2 Waveform", 64);  // sine modulators
    Set("ENV1 Attack", 0);
    Set("ENV1 Decay", 0);
    Set("ENV1 Sustain", 127);
  }
  void Set(const char* Name, Integer Value) { D.Set(IndexOf(*D.Card, Name), Value); }
};

}  // namespace

TEST(QNFMSynth, IdentityAndParameterTable) {
  TDrivenCard<QN> D(NewCardForQNFMSynth);
  const QN& C = *D.Card;
  ExpectIdentity(C, "QNFMSynth", 110, "QNFMSynth1.pch", 1322, "Experimental FM type synthesis ...");
  ExpectRows(C, {
      {5, "Tune", 29, -36, 36, 0, 0, nullptr},
      {7, "Use first note envelopes", 11, 0, 1, 0, 0, ""},
      {8, "Voices", 8, 1, 12, 3, 0, "Number of voices"},
      {9, "Glide Time", 40, 0, 800, 100, 0, "Glide time in milliseconds"},
      {19, "OSC1 Amount", 27, 0, 200, 90, 1, nullptr},
      {66, "Shape Route", 8, 0, 1, 0, 0, nullptr},
      {67, "FM METHOD", 50, 0, 1, 1, 0, nullptr},
      {90, "OSC1.AMP->LFO3", 27, 0, 200, 0, 0, nullptr},
      {96, "OSC1->ENV2", 34, 0, 200, 0, 0, "OSC1 Amplitude to ENV2"},
      {98, "FM Route", 52, 0, 4, 0, 1, "States the order in which the modulators are applied"},
      {101, "Mod3 Depth", 53, -127, 127, 64, 1, "Modulator depth"},
      {105, "Mod1->Env2", 53, -127, 127, 0, 1, "Amount of envelope to apply to modulator"},
      {108, "Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
      {109, "Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
  });
  D.Set(98, 3);
  EXPECT_EQ(C.FModRoute, 3);
  D.Set(100, -127);
  EXPECT_FLOAT_EQ(C.FModDepth[1], -1.0f);
  D.Set(106, 127);
  EXPECT_FLOAT_EQ(C.FModEnv2[1], 1.0f);
}

TEST(QNFMSynth, RoutesComposeTheCarrierPhaseInTheirOrder) {
  // W(x) = 2x, carrier phase 0.1; depths of modulators 1, 2, 3. The values
  // are worked out by hand from the routing diagrams.
  struct TCase {
    Byte Route;
    Single M1, M2, M3;
    Single Q;
  } Cases[] = {
      {0, 0.5f, 0.25f, 0.125f, 0.2625f}, {1, 0.5f, 0.25f, 0.125f, 0.275f},
      {2, 0.5f, 0.25f, 0.125f, 0.275f},  {3, 0.5f, 0.25f, 0.125f, 0.2625f},
      {4, 0.5f, 0.25f, 0.125f, 0.1f},    {9, 0.5f, 0.25f, 0.125f, 0.1f},
      {0, 0.5f, -0.1f, 0.125f, 0.2f},    // a skipped middle stage drops the inner one
      {1, 0.5f, 0.0f, 0.125f, 0.225f},   {0, 0.0f, 0.25f, 0.125f, 0.1f},
      {2, -1.0f, 0.25f, 0.0f, 0.15f},    {3, 0.5f, 0.25f, -0.5f, 0.25f},
  };
  for (const TCase& K : Cases) {
    const Single M[3] = {K.M1, K.M2, K.M3};
    EXPECT_NEAR(QNComposedPhase(K.Route, 0.1f, M, [](Single X) { return 2 * X; }), K.Q, 1e-6)
        << int(K.Route) << " " << K.M1 << " " << K.M2 << " " << K.M3;
  }
}

TEST(QNFMSynth, TwoOperatorSidebandsFollowTheBesselFunctions) {
  // One modulator added to the carrier phase (routing "O(M+M+M)" with the
  // other two off): sin(t + b sin t) with b = 2 pi x depth, whose harmonic k
  // has the amplitude J(k-1, b) + (-1)^k J(k+1, b).
  for (Integer Depth : {20, 64, 100}) {
    SCOPED_TRACE(Depth);
    TQNFixture F;
    F.Set("FM Route", 2);
    F.Set("Mod2 Depth", -64);
    F.Set("Mod3 Depth", 0);
    F.Set("Mod1 Depth", Depth);
    F.Set("Amp->Env1", 0);
    CardNoteOn(*F.D.Card, 57);
    const std::vector<Single> Out = F.D.Render(300);
    const double Hz = NoteHz(57 + kCentre);
    const double B = kTwoPi * (Depth / 127.0);
    for (int K = 1; K <= 6; ++K) {
      const double Expected = std::fabs(std::cyl_bessel_j(K - 1, B) + (K % 2 ? -1 : 1) * std::cyl_bessel_j(K + 1, B));
      EXPECT_NEAR(ComponentAmplitude(Out, 50 * 44, 12000, K * Hz), Expected, 5e-3) << K;
    }
  }
}

TEST(QNFMSynth, NoRouteGivesThePlainCarrierMonoAtTheEnvelopeLevel) {
  TQNFixture F;
  F.Set("FM Route", 4);
  F.Set("ENV1 Sustain", 64);
  F.Set("OSC1 Amount", 0);  // does not reach the sound
  F.Set("OSC2 Tune", 7);
  CardNoteOn(*F.D.Card, 69, 100);
  const std::vector<Single> L = F.D.Render(200, 0);
  TQNFixture G;
  G.Set("FM Route", 4);
  G.Set("ENV1 Sustain", 64);
  CardNoteOn(*G.D.Card, 69, 100);
  const std::vector<Single> R = G.D.Render(200, 1);
  EXPECT_EQ(L, R);  // left equals right, and the amount and oscillator 2 change nothing
  // Level x velocity through the gain, the carrier itself unscaled.
  EXPECT_NEAR(Peak(L, 100 * 44), 64.0 / 127.0 * 100.0 / 127.0, 2e-3);
  EXPECT_NEAR(MeasureFrequency(L, 100 * 44) / NoteHz(69 + kCentre), 1.0, 1e-3);
}

TEST(QNFMSynth, LegatoKeepsTheCarrierPhaseAndANewNoteRestartsIt) {
  for (Integer FirstEnvelopes : {0, 1}) {
    TQNFixture F;
    F.Set("Voices", 1);  // the legato note continues in the same voice
    F.D.Render(1);
    F.Set("Use first note envelopes", FirstEnvelopes);
    CardNoteOn(*F.D.Card, 60);
    F.D.Render(5);
    CardNoteOn(*F.D.Card, 64);
    auto* V = static_cast<InstrQNFM2Osc2::TQNVoice*>(F.D.Card->FLastVoice);
    ASSERT_NE(V, nullptr);
    if (FirstEnvelopes) {
      EXPECT_NE(V->FPhase1, 0.0f);
    } else {
      EXPECT_EQ(V->FPhase1, 0.0f);
    }
  }
}

TEST(QNFMSynth, ASongExportedOfflineSoundsAtTheNoteTimes) {
  ExpectOnsetsAtTheNoteTimes(kQNFMSynthLibraryName, 60);
}

// ---- KQFMSynth6 -------------------------------------------------------------------------

namespace {
using KQFM6 = InstrKQFMSynth6::TKQFMSynth6;

// Sines on all six oscillators at full sustain, hard left.
template <class TCard>
void SixSines(TDrivenCard<TCard>& D) {
  SineAtFullSustain(D);
  D.Set(TemplateIndex(TTemplateRole::Pan, 6, 0), 0);
}
}  // namespace

TEST(KQFMSynth6, IdentityAndParameterTable) {
  TDrivenCard<KQFM6> D(NewCardForKQFMSynth6);
  const KQFM6& C = *D.Card;
  ExpectIdentity(C, "KQFMSynth6", 220, "KQFMSynth6.pch", 1310,
                 "Six oscillators that are routable as modulators into each other , with all standard synth "
                 "stuff as well . This synth is perfect for big FM bass sounds . Only Osc1 is heard .");
  ExpectRows(C, {
      {182, "Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
      {183, "Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
      {184, "OSC1->OSC1", 53, -10000, 10000, 0, 0, "Oscillator routing"},
      {185, "OSC1->OSC2", 53, -10000, 10000, 0, 0, "Oscillator routing"},
      {190, "OSC2->OSC1", 53, -10000, 10000, 0, 1, "Oscillator routing"},
      {218, "OSC6->OSC5", 53, -10000, 10000, 0, 1, "Oscillator routing"},
      {219, "OSC6->OSC6", 53, -10000, 10000, 0, 0, "Oscillator routing"},
  });
  for (Integer I = 0; I < 220; ++I)
    EXPECT_EQ(C.FControllers[I].Flag, I == 190 || I == 197 || I == 204 || I == 211 || I == 218 ? 1 : 0) << I;
  // The template's records otherwise, without their random flags.
  ExpectTemplateRecords(C, NewCardForKQSynth6, 182, [](Integer) { return false; }, false);
  D.Set(KQFM6::RoutingIndex(3, 5), -2500);
  EXPECT_FLOAT_EQ(C.FRouting[2][4], -2.5f);
}

TEST(KQFMSynth6, WithoutRoutingOnlyOscillatorOneIsHeardAsInTheTemplate) {
  TDrivenCard<KQFM6> D(NewCardForKQFMSynth6);
  SixSines(D);
  D.Set(182, 0);  // the voice gain is the velocity alone
  // Loud modulators that must not be heard.
  for (Integer O = 1; O < 6; ++O) D.Set(TemplateIndex(TTemplateRole::Amount, 6, O), 200);
  TDrivenCard<TTCInstr1Osc> T(NewCardForKQSynth6);
  SixSines(T);
  for (Integer O = 1; O < 6; ++O) T.Set(TemplateIndex(TTemplateRole::Amount, 6, O), 0);
  CardNoteOn(*D.Card, 62);
  CardNoteOn(*T.Card, 62);
  const std::vector<Single> A = D.Render(60), B = T.Render(60);
  ASSERT_EQ(A.size(), B.size());
  for (size_t I = 0; I < A.size(); ++I) ASSERT_NEAR(A[I], B[I], 1e-6) << I;
  EXPECT_GT(Peak(A), 0.5f);
}

TEST(KQFMSynth6, OscillatorTwoShiftsTheCarrierPhaseOneSampleLate) {
  for (Integer Weight : {1000, 250, -600}) {
    SCOPED_TRACE(Weight);
    TDrivenCard<KQFM6> D(NewCardForKQFMSynth6);
    SixSines(D);
    D.Set(182, 0);
    D.Set(TemplateIndex(TTemplateRole::OscTune, 6, 1), 7);  // the modulator a fifth up
    D.Set(KQFM6::RoutingIndex(2, 1), Weight);
    CardNoteOn(*D.Card, 57);
    auto* V = static_cast<InstrKQFMSynth6::TKQFM6Voice*>(D.Card->FLastVoice);
    ASSERT_NE(V, nullptr);
    float P1 = V->Oscillator(1)->FOscillator->FPhase, P2 = V->Oscillator(2)->FOscillator->FPhase;
    const std::vector<Single> Out = D.Render(1);
    const float S1 = V->Oscillator(1)->FOscillator->FPhaseStep, S2 = V->Oscillator(2)->FOscillator->FPhaseStep;
    const std::vector<Single> More = D.Render(40);
    std::vector<Single> All = Out;
    All.insert(All.end(), More.begin(), More.end());
    // The oscillators' own accumulators, as the oscillator base keeps them.
    auto Step = [](float& P, float S) {
      P += S;
      if (P >= 96) P -= 48;
    };
    double Last2 = 0, Worst = 0;
    for (size_t N = 0; N < All.size(); ++N) {
      const double O2 = 0.9 * std::sin(kTwoPi * P2);
      const double O1 = 0.9 * std::sin(kTwoPi * (P1 + Last2 * Weight * 0.001));
      if (N >= 10 * 44) Worst = std::max(Worst, std::fabs(All[N] - O1));
      Last2 = O2;
      Step(P1, S1);
      Step(P2, S2);
    }
    EXPECT_LT(Worst, 3e-3);
  }
}

TEST(KQFMSynth6, ASongExportedOfflineSoundsAtTheNoteTimes) {
  ExpectOnsetsAtTheNoteTimes(kKQFMSynth6LibraryName, 60);
}

// ---- YVSynth ----------------------------------------------------------------------------

TEST(YVSynth, IdentityAndParameterTable) {
  TDrivenCard<TTCInstr1Osc> D(NewCardForYVSynth);
  const TTCInstr1Osc& C = *D.Card;
  ExpectIdentity(C, "YVSynth", 129, "XYVSynth3.pch", 1321,
                 "The output of osc1 is mapped to it's x,y co-ordinates in the unit circle , and the results are "
                 "used as the phases for Osc2 and Osc3 . Use the osc-amt parameters to control the sound .");
  EXPECT_EQ(C.OscillatorCount(), 3);
  ExpectRows(C, {{119, "Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
                 {120, "Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"}});
  for (Integer I = 121; I < 129; ++I) ExpectRows(C, {{I, "Reserved", 54, 0, 1, 0, 0, "Do not use"}});
  ExpectTemplateRecords(C, NewCardForKQSynth3, 119, [](Integer) { return false; });
}

TEST(YVSynth, AnglesAreReducedByWholeTurnsBeforeCosAndSin) {
  struct TCase {
    Single B, Degrees;
  } Cases[] = {{0.5f, 28.64789f}, {7.0f, 41.07046f}, {-7.0f, -41.07046f}, {3.2f, 183.3465f},
               {6.2832f, 0.00042f}, {-20.0f, -65.9156f}, {100.0f, 329.5781f}};
  for (const TCase& K : Cases) {
    const Single D = YVReducedDegrees(K.B);
    EXPECT_NEAR(D, K.Degrees, 2e-3) << K.B;
    EXPECT_NEAR(std::cos(D * 0.017453292), std::cos(double(K.B)), 1e-4) << K.B;
    EXPECT_NEAR(std::sin(D * 0.017453292), std::sin(double(K.B)), 1e-4) << K.B;
  }
}

TEST(YVSynth, TheUnitCircleOscillatorSoundsAtItsPitchAndHalfItsAmount) {
  // Oscillator 1 silent: the angle is 0, so oscillator 2 is shifted by its
  // amplitude and oscillator 3 not at all; each sounds at half its amount.
  struct TCase {
    Integer Amount2, Amount3, Tune2;
  } Cases[] = {{90, 0, 0}, {150, 0, 7}, {0, 60, 0}};
  for (const TCase& K : Cases) {
    TDrivenCard<TTCInstr1Osc> D(NewCardForYVSynth);
    SineAtFullSustain(D);
    D.Set(119, 0);  // the voice gain is the velocity alone
    D.Set(TemplateIndex(TTemplateRole::Amount, 3, 0), 0);
    D.Set(TemplateIndex(TTemplateRole::Amount, 3, 1), K.Amount2);
    D.Set(TemplateIndex(TTemplateRole::Amount, 3, 2), K.Amount3);
    D.Set(TemplateIndex(TTemplateRole::OscTune, 3, 1), K.Tune2);
    D.Set(TemplateIndex(TTemplateRole::Pan, 3, 1), 0);  // pans do not reach the sound
    CardNoteOn(*D.Card, 64);
    const std::vector<Single> L = D.Render(150, 0);
    SCOPED_TRACE(K.Amount2);
    EXPECT_NEAR(Peak(L, 50 * 44), 0.5 * (K.Amount2 + K.Amount3) * 0.01, 2e-3);
    EXPECT_NEAR(MeasureFrequency(L, 50 * 44) / NoteHz(64 + (K.Amount2 ? K.Tune2 : 0) + kCentre), 1.0, 1e-3);
    // Left and right are the same mono sum.
    TToneCell& C = *D.Card;
    const auto& Block = C.FOutputs[0].OutputSum->FBlock;
    for (Integer F = 0; F < 44; ++F) ASSERT_EQ(Block[2 * F], Block[2 * F + 1]);
  }
}

TEST(YVSynth, ASongExportedOfflineSoundsAtTheNoteTimes) { ExpectOnsetsAtTheNoteTimes(kYVSynthLibraryName, 60); }
