// The String, Multistring, HSynth2 and BSynth cards driven as the rack drives them: their
// tables, pitch, level and pan, envelopes, modulation, voices and the
// offline export.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "instruments/bsynth/bsynth.h"
#include "instruments/hsynth/hsynth2.h"
#include "instruments/instrumentcards.h"
#include "instruments/strings/multistring.h"
#include "instruments/strings/stringcard.h"
#include "instruments/tests/carddriver.h"
#include "instruments/tests/cardsong.h"
#include "instruments/tests/signalmeasure.h"
#include "rack/rack/cardregistry.h"

namespace {

constexpr double kRate = 44100;

struct TRowCheck {
  Integer Index;
  const char* Name;
  SmallInt Kind;
  Integer Min, Max, Default;
  Byte Random;
};

void ExpectCardTable(const char* Library, const char* Name, const char* Preset, Integer Count, Integer Help,
                     const std::vector<TRowCheck>& Rows) {
  SCOPED_TRACE(Library);
  ASSERT_TRUE(RegisterInstrumentCards());
  TToneCellFactory Factory = nullptr;
  ASSERT_GE(FindBuiltinCard(Library, Factory), 0);
  std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
  EXPECT_EQ(Cell->FName, Name);
  EXPECT_EQ(Cell->FAuthor, "Quennard");
  EXPECT_EQ(Cell->FPresetFile, Preset);
  EXPECT_EQ(Cell->FParamCount, Count);
  EXPECT_EQ(Cell->FHelpContext, Help);
  Cell->SetupParameters();
  ASSERT_EQ(static_cast<Integer>(Cell->FControllers.size()), Count);
  for (const TRowCheck& R : Rows) {
    const TToneCellController& C = Cell->FControllers[R.Index];
    SCOPED_TRACE(R.Index);
    EXPECT_EQ(C.Name.Str(), R.Name);
    EXPECT_EQ(C.DisplayKind, R.Kind);
    EXPECT_EQ(C.Min, R.Min);
    EXPECT_EQ(C.Max, R.Max);
    EXPECT_EQ(C.Default, R.Default);
    EXPECT_EQ(C.Value, R.Default);
    EXPECT_EQ(C.Flag, R.Random);
  }
  for (Integer I = 4; I < Count; ++I) EXPECT_FALSE(Cell->FControllers[I].Name.Str().empty()) << I;
}

// Both channels of Blocks blocks.
struct TStereo {
  std::vector<Single> L, R;
};
TStereo RenderBoth(TToneCell& Card, Integer Blocks) {
  TStereo S;
  for (Integer B = 0; B < Blocks; ++B) {
    TAppLockGuard Guard;
    Card.RenderBlock();
    const auto& Block = Card.FOutputs[0].OutputSum->FBlock;
    for (Integer I = 0; I < 44; ++I) {
      S.L.push_back(Card.FOutputPresent ? Block[2 * I] : 0.0f);
      S.R.push_back(Card.FOutputPresent ? Block[2 * I + 1] : 0.0f);
    }
  }
  return S;
}

// Peak of |X| in [From, To).
double PeakOf(const std::vector<Single>& X, size_t From, size_t To) {
  double P = 0;
  for (size_t I = From; I < std::min(To, X.size()); ++I) P = std::max(P, double(std::fabs(X[I])));
  return P;
}

// ---- String ----------------------------------------------------------------------

using InstrBasicKPS1::TToneCellInstrument;
using StringCard = TDrivenCard<TToneCellInstrument>;

// Only the forward wave, one cycle of a sine in the 256 cells, hardly ever
// smoothed: the string then holds its shape and its pitch is the note's.
void PlainString(StringCard& S) {
  S.Set(27, 0);   // RevAmt
  S.Set(17, 6);   // ExciteWave: sine
  S.Set(18, 13);  // ExciteFrq: 173 Hz, about one cycle in 256 cells
  S.Set(12, 0);   // Probability
}

TEST(StringCard, TheRackCreatesItWithItsTable) {
  ExpectCardTable("KQSTRING1LIB.DLL", "String", "KQString1.pch", 34, 1218,
                  {{4, "Gain", 8, 0, 1000, 100, 0},
                   {7, "Use first note envelopes", 11, 0, 1, 0, 0},
                   {8, "Voices", 8, 1, 12, 3, 0},
                   {9, "Glide", 40, 0, 800, 0, 0},
                   {11, "String Length", 8, 4, 1500, 256, 0},
                   {12, "Probability", 8, 0, 1000, 1000, 1},
                   {15, "Env Sustain", 8, 0, 127, 112, 0},
                   {17, "ExciteWave", 12, 0, 127, 28, 0},
                   {18, "ExciteFrq", 28, -33, 128, 12, 0},
                   {20, "Position", 34, 0, 1000, 150, 1},
                   {23, "Feedback", 53, -1000, 1000, 0, 0},
                   {24, "RevShift", 8, -128, 127, 0, 1},
                   {29, "RevPan", 30, 0, 127, 64, 1},
                   {32, "Clip", 46, 0, 1000, 999, 0},
                   {33, "FltAmt", 46, -500, 500, 50, 0}});
}

TEST(StringCard, SoundsAtThePitchOfItsNoteAndFollowsTheBend) {
  struct {
    Integer Note;
    Integer Bend;  // -8192..8191
    double Semitones;
  } Cases[] = {{57, 0, 0}, {69, 0, 0}, {60, 8191, 2}, {60, -8192, -2}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Note);
    StringCard S(NewCardForString);
    PlainString(S);
    SendCardEvent(*S.Card, TToneCellEvent{kCardEventPitchBend, 0, C.Bend & 0xFFFF});
    CardNoteOn(*S.Card, static_cast<SmallInt>(C.Note));
    const std::vector<Single> L = S.Render(400);
    const double Want = NoteHz(C.Note + C.Semitones);
    EXPECT_NEAR(MeasureFrequency(L, 2000, 16000), Want, Want * 0.003);
  }
}

TEST(StringCard, ForwardAndReversePansSplitTheLevel) {
  struct {
    Integer ForPan, RevPan, ForAmt, RevAmt;
    double RightOverLeft;  // energy
  } Cases[] = {{0, 0, 1000, 0, 0.0}, {96, 0, 1000, 0, std::pow(96.0 / 31.0, 2)}, {0, 127, 0, 1000, 1e9}};
  for (const auto& C : Cases) {
    StringCard S(NewCardForString);
    PlainString(S);
    S.Set(28, C.ForPan);
    S.Set(29, C.RevPan);
    S.Set(26, C.ForAmt);
    S.Set(27, C.RevAmt);
    CardNoteOn(*S.Card, 60);
    const TStereo Out = RenderBoth(*S.Card, 100);
    const double L = Energy(Out.L), R = Energy(Out.R);
    if (C.RightOverLeft == 0)
      EXPECT_EQ(R, 0.0);
    else if (C.RightOverLeft > 1e8)
      EXPECT_LT(L, 1e-9);
    else
      EXPECT_NEAR(R / L, C.RightOverLeft, C.RightOverLeft * 1e-3);
  }
}

TEST(StringCard, TheReleaseEndsTheVoiceAfterItsTime) {
  StringCard S(NewCardForString);
  S.Set(16, 200);  // Env Release, ms
  CardNoteOn(*S.Card, 60);
  S.Render(50);
  CardNoteOff(*S.Card, 60);
  Integer Blocks = 0;
  while (Blocks < 1000) {
    S.Render(1);
    if (!S.Card->FOutputPresent) break;
    ++Blocks;
  }
  EXPECT_GE(Blocks, 195);
  EXPECT_LE(Blocks, 205);
  EXPECT_EQ(S.Card->FStrings[0].State, 2);
}

TEST(StringCard, AttackRisesOverItsTime) {
  StringCard S(NewCardForString);
  PlainString(S);
  S.Set(13, 100);  // Env Attack, ms
  CardNoteOn(*S.Card, 60);
  const std::vector<Single> L = S.Render(200);
  // The peak of each 10-ms stretch grows with the attack and stops at 100 ms.
  const double At30 = PeakOf(L, 25 * 44, 35 * 44), At60 = PeakOf(L, 55 * 44, 65 * 44);
  const double After = PeakOf(L, 120 * 44, 130 * 44);
  EXPECT_NEAR(At60 / At30, 2.0, 0.35);
  EXPECT_GT(After, At60 * 1.4);
}

TEST(StringCard, AFourthNoteStealsTheOldestOfThreeVoices) {
  StringCard S(NewCardForString);
  for (SmallInt N : {50, 52, 54}) {
    CardNoteOn(*S.Card, N);
    S.Render(5);
  }
  CardNoteOn(*S.Card, 57);
  EXPECT_EQ(S.Card->FStrings[0].Note, 57);
  EXPECT_EQ(S.Card->FStrings[0].ExcitePending, 1);  // a fresh excitation
  EXPECT_EQ(S.Card->FStrings[1].Note, 52);
  EXPECT_EQ(S.Card->FStrings[2].Note, 54);
  EXPECT_EQ(S.Card->FStrings[3].State, 2);  // beyond the voice count
}

TEST(StringCard, OneLegatoVoiceKeepsItsStringWhenStolen) {
  StringCard S(NewCardForString);
  S.Set(8, 1);
  S.Set(7, 1);
  CardNoteOn(*S.Card, 60);
  S.Render(10);
  const std::vector<Single> Line = S.Card->FStrings[0].Line;
  CardNoteOn(*S.Card, 67);
  EXPECT_EQ(S.Card->FStrings[0].Note, 67);
  EXPECT_EQ(S.Card->FStrings[0].Age, 0);
  EXPECT_EQ(S.Card->FStrings[0].ExcitePending, 0);
  EXPECT_EQ(S.Card->FStrings[0].Line, Line);
}

TEST(StringCard, GlideMovesTheStepFromThePreviousNote) {
  StringCard S(NewCardForString);
  S.Set(9, 100);  // ms
  CardNoteOn(*S.Card, 60);
  S.Render(2);
  const double Table = 12 * std::log2(kRate / 256 / 6.875) - 3;  // note of one 256-cell pass
  EXPECT_NEAR(S.Card->FStrings[0].ForwardStep, std::pow(2.0, (60 - Table) / 12), 1e-4);  // own pitch
  CardNoteOff(*S.Card, 60);
  CardNoteOn(*S.Card, 72);
  S.Render(51);  // the 51st block's step is taken at an age of 50 ms
  const double Pitch = 60 + 50.0 * 44 / 4400 * 12;  // 44 samples a millisecond
  EXPECT_NEAR(S.Card->FStrings[1].ForwardStep, std::pow(2.0, (Pitch - Table) / 12), 1e-4);
}

TEST(StringCardSong, NotesSoundAtTheirTimesInTheOfflineExport) {
  ExpectOnsetsAtTheNoteTimes("KQSTRING1LIB.DLL", 60, [](TToneCell& Card) { SetCardParam(Card, 16, 50); });
}

// ---- Multistring -----------------------------------------------------------------

using Multi = TDrivenCard<InstrKPSSynthMulti1::TToneCellInstrument>;

// String 1 alone, integer or fractional line, without loss.
void OneString(Multi& M, bool Fractional) {
  for (Integer I : {8, 9, 10}) M.Set(I, 0);  // the other strings' amounts
  M.Set(59, Fractional ? 1 : 0);
  M.Set(31, 32767);  // release factor 1: the loop keeps its level
}

// Constant LFOs: a square (wave 5) reads 1 near phase 0, a ramp (wave 4) -1.
void ConstantLfos(Multi& M) {
  M.Set(85, 1);
  M.Set(86, 1);
  M.Set(88, 5);
  M.Set(89, 4);
}

TEST(MultistringCard, TheRackCreatesItWithItsTable) {
  ExpectCardTable("KQMULTISTRING1LIB.DLL", "Multistring", "TCKMultistring1.pch", 196, 1234,
                  {{4, "Pitch Bend", 8, -8192, 8191, 0, 0},
                   {5, "Pitchbend Range", 29, 1, 24, 2, 0},
                   {6, "Note Off Sustain", 27, 0, 32767, 16383, 0},
                   {8, "String2 Amount", 27, 0, 32767, 16383, 1},
                   {13, "String3 PAN", 31, 0, 32767, 8191, 1},
                   {22, "Excite2 Tone", 8, 1, 32767, 972, 1},
                   {26, "Excite3 Length", 8, 1, 512, 323, 1},
                   {34, "S4 Release", 8, 0, 32767, 25000, 0},
                   {38, "String4 Release Scale", 8, 1, 8191, 64, 0},
                   {46, "String4 Finetune", 26, -100, 100, -4, 0},
                   {48, "String2>Excite1", 27, 0, 32767, 16383, 1},
                   {58, "String4>Excite3", 27, 0, 32767, 16383, 1},
                   {62, "String4 Fractionize", 11, 0, 1, 1, 0},
                   {66, "Resonance", 8, 1, 399, 1, 0},
                   {77, "Filter Resonance", 8, 1, 130, 1, 0},
                   {84, "String4 To Filter", 34, 0, 32767, 0, 0},
                   {87, "LFO3 Frequency", 8, 1, 32767, 512, 0},
                   {97, "Excite1>Tone>LFO2", 27, 0, 32767, 0, 0},
                   {111, "Excite4>Length>LFO3", 27, 0, 32767, 0, 0},
                   {116, "S1>Pitch>LFO2", 27, 0, 32767, 0, 0},
                   {135, "String4>Pan>LFO3", 27, 0, 32767, 0, 0},
                   {156, "String>Excite3>LFO1", 27, 0, 32767, 0, 0},
                   {171, "String4>Excite3>LFO3", 27, 0, 32767, 0, 0},
                   {183, "S4>RELEASE>LFO3", 27, 0, 32767, 0, 0},
                   {195, "String4>Attack>LFO3", 27, 0, 32767, 0, 0}});
}

// The integer line repeats exactly every N = Round(L) samples; the
// fractional line loops in L samples, the note's own period.
TEST(MultistringCard, AStringLoopsInItsLineLength) {
  struct {
    Integer Note;
    bool Fractional;
    Integer PitchDepth;   // S1>Pitch>LFO1 (LFO1 = +1: 3 semitones per unit)
    Integer PitchDepth2;  // S1>Pitch>LFO2 (LFO2 = -1)
  } Cases[] = {{72, false, 0, 0},     {96, false, 0, 0},     {72, true, 0, 0},
               {96, true, 0, 0},      {72, false, 16383, 0}, {72, false, 0, 16383}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Note << " " << C.Fractional << " " << C.PitchDepth << " "
                                    << C.PitchDepth2);
    Multi M(NewCardForMultistring);
    OneString(M, C.Fractional);
    ConstantLfos(M);
    M.Set(112, C.PitchDepth);
    M.Set(116, C.PitchDepth2);
    CardNoteOn(*M.Card, static_cast<SmallInt>(C.Note));
    const std::vector<Single> L = M.Render(C.Fractional ? 1500 : 100);
    const double Pitch = C.Note + 0.02 + 3.0 * C.PitchDepth / 16383 - 3.0 * C.PitchDepth2 / 16383;
    const double Exact = kRate / NoteHz(Pitch);
    if (C.Fractional) {
      // The interpolation keeps the line's mean and smooths the rest: the
      // period is the peak of the autocorrelation of what is left, refined
      // between lags by a parabola.
      const size_t From = 10000, Span = 20000;
      double Mean = 0;
      for (size_t I = From; I < From + Span + 200; ++I) Mean += L[I];
      Mean /= Span + 200;
      auto R = [&](size_t Lag) {
        double Sum = 0;
        for (size_t I = From; I < From + Span; ++I) Sum += (L[I] - Mean) * (L[I + Lag] - Mean);
        return Sum;
      };
      size_t Best = 0;
      double BestR = -1e300;
      for (size_t Lag = size_t(Exact) - 3; Lag <= size_t(Exact) + 3; ++Lag)
        if (R(Lag) > BestR) {
          BestR = R(Lag);
          Best = Lag;
        }
      const double A = R(Best - 1), B = R(Best), Cc = R(Best + 1);
      const double Period = Best + 0.5 * (A - Cc) / (A - 2 * B + Cc);
      EXPECT_NEAR(Period, Exact, 0.05);
      continue;
    }
    const size_t N = static_cast<size_t>(std::nearbyint(Exact));
    bool Repeats = true, RepeatsEarlier = true;
    for (size_t I = 2000; I < 3000; ++I) {
      Repeats = Repeats && L[I + N] == L[I];
      RepeatsEarlier = RepeatsEarlier && L[I + N - 1] == L[I];
    }
    EXPECT_TRUE(Repeats) << N;
    EXPECT_FALSE(RepeatsEarlier) << N;
    EXPECT_GT(PeakOf(L, 2000, 3000), 0.1);
  }
}

TEST(MultistringCard, PanAndAmountSplitTheString) {
  struct {
    Integer Pan, PanDepth;  // String1 PAN, String1>Pan>LFO1
    double Pan01;
  } Cases[] = {{14000, 0, 14000.0 / 32767}, {0, 0, 0}, {8191, 8191, 8191.0 / 32767 + 8191.0 / 16383},
               {30000, 16383, 1.0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Pan);
    Multi M(NewCardForMultistring);
    OneString(M, false);
    ConstantLfos(M);
    M.Set(11, C.Pan);
    M.Set(124, C.PanDepth);
    CardNoteOn(*M.Card, 60);
    const TStereo Out = RenderBoth(*M.Card, 60);
    const double L = Energy(Out.L), R = Energy(Out.R);
    const double Total = L + R;
    ASSERT_GT(Total, 0);
    // Left gain 1 - p, right gain p.
    const double P = C.Pan01, WantR = P * P / (P * P + (1 - P) * (1 - P));
    EXPECT_NEAR(R / Total, WantR, 1e-4);
  }
  // Amount 2 (the maximum) doubles the level.
  Multi A(NewCardForMultistring), B(NewCardForMultistring);
  OneString(A, false);
  OneString(B, false);
  B.Set(7, 32767);
  CardNoteOn(*A.Card, 60);
  CardNoteOn(*B.Card, 60);
  const std::vector<Single> X = A.Render(20), Y = B.Render(20);
  EXPECT_NEAR(PeakOf(Y, 0, Y.size()) / PeakOf(X, 0, X.size()), 32767.0 / 16383, 1e-4);
}

TEST(MultistringCard, AttackRampsTheStringLinearly) {
  Multi A(NewCardForMultistring), B(NewCardForMultistring);
  OneString(A, false);
  OneString(B, false);
  B.Set(27, 100);  // 100 x 8 samples
  CardNoteOn(*A.Card, 48);
  CardNoteOn(*B.Card, 48);
  const std::vector<Single> X = A.Render(30), Y = B.Render(30);
  for (size_t I = 0; I < 1200; ++I)
    if (std::fabs(X[I]) > 1e-3) {
      const double Env = I < 800 ? double(I + 1) / 800 : 1.0;
      ASSERT_NEAR(Y[I] / X[I], Env, 1e-4) << I;
    }
}

// Once the excitation is over, a period later the integer line holds the
// same sample times the loop gain: release factor x (1 + scale x (pitch / 60
// - 1)), plus a tenth of the release depth times the LFO.
TEST(MultistringCard, LoopGainFollowsReleaseScaleAndItsModulation) {
  struct {
    Integer Note, Release, Scale, Depth;
  } Cases[] = {{60, 20000, 512, 0}, {72, 20000, 8191, 0}, {48, 16000, 4096, 0}, {60, 16000, 1, 8191}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Note);
    Multi M(NewCardForMultistring);
    OneString(M, false);
    ConstantLfos(M);
    M.Set(31, C.Release);
    M.Set(35, C.Scale);
    M.Set(172, C.Depth);
    CardNoteOn(*M.Card, static_cast<SmallInt>(C.Note));
    const std::vector<Single> L = M.Render(80);
    const double Pitch = C.Note + 0.02;
    const Integer N = static_cast<Integer>(std::nearbyint(kRate / NoteHz(Pitch)));
    const double Factor = 0.75 + 0.25 * C.Release / 32767.0;
    const double Want = std::min(1.0, Factor * (1 + C.Scale / 65534.0 * (Pitch / 60 - 1))) + 0.1 * C.Depth / 16383.0;
    const size_t From = 1200;  // past the excitation
    double Num = 0, Den = 0;
    for (size_t I = From; I < From + N; ++I) {
      Num += double(L[I + N]) * L[I];
      Den += double(L[I]) * L[I];
    }
    EXPECT_NEAR(Num / Den, std::min(1.0, Want), 1e-4);
  }
}

// The first pass of a long line shows the excitation itself: three times
// exciter 1's sine at its tone and gain, for as long as it runs on the
// counter the three exciters share (a third of its length while all run).
TEST(MultistringCard, ExciterToneLengthAndGainFollowTheirModulation) {
  struct {
    Integer ToneDepth, LengthDepth, GainDepth;  // Excite1>Tone>LFO1, Excite1>Length>LFO2, String1>Excite1>LFO1
    double Step, Gain;
    Integer Samples;
  } Cases[] = {{0, 0, 0, 486.0 / 65534, 1, 57},
               {16383, 0, 0, 486.0 / 65534 + 0.05, 1, 57},
               {0, 8000, 0, 486.0 / 65534, 1, 24},   // 171 - 100 cells
               {0, 32767, 0, 486.0 / 65534, 1, 1},   // clamped to 1
               {0, 0, 16383, 486.0 / 65534, 2, 57}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.ToneDepth << " " << C.LengthDepth << " " << C.GainDepth);
    Multi M(NewCardForMultistring);
    OneString(M, false);
    ConstantLfos(M);
    M.Set(51, 0);  // String1>Excite2
    M.Set(55, 0);  // String1>Excite3
    M.Set(11, 0);  // all left
    M.Set(94, C.ToneDepth);
    M.Set(106, C.LengthDepth);
    M.Set(136, C.GainDepth);
    CardNoteOn(*M.Card, 36);
    const std::vector<Single> L = M.Render(40);
    const size_t N = static_cast<size_t>(std::nearbyint(kRate / NoteHz(36.02)));
    Integer Sounding = 0;
    for (size_t I = 0; I < 300; ++I) Sounding += L[N + I] != 0.0f;
    EXPECT_EQ(Sounding, C.Samples);
    for (Integer I = 0; I < std::min(C.Samples, 40); ++I)
      ASSERT_NEAR(L[N + I], 3 * C.Gain * std::sin(2 * M_PI * (1e-7 + C.Step * I)), 2e-3) << I;
  }
}

TEST(MultistringCard, NineNotesAtOnceAndTheTenthIsDropped) {
  Multi M(NewCardForMultistring);
  for (SmallInt N = 40; N < 50; ++N) CardNoteOn(*M.Card, N);
  Integer Used = 0;
  for (Integer I = 0; I < 9; ++I) {
    Used += M.Card->FUsed[I];
    EXPECT_NE(M.Card->FNotes[I].Note, 49);
  }
  EXPECT_EQ(Used, 9);
  // Note 49 never sounds; once slot 0 finishes, a new note takes it.
  M.Set(6, 0);  // note-off factor 0
  CardNoteOff(*M.Card, 40);
  Integer Blocks = 0;
  while (M.Card->FUsed[0] && Blocks < 2000) {
    M.Render(1);
    ++Blocks;
  }
  EXPECT_LT(Blocks, 2000);
  CardNoteOn(*M.Card, 70);
  EXPECT_EQ(M.Card->FUsed[0], 1);
  EXPECT_EQ(M.Card->FNotes[0].Note, 70);
}

TEST(MultistringCard, ANoteOffReleasesEverySlotOfItsNoteInTheNextBlock) {
  Multi M(NewCardForMultistring);
  CardNoteOn(*M.Card, 60);
  CardNoteOn(*M.Card, 60);
  CardNoteOn(*M.Card, 62);
  CardNoteOff(*M.Card, 60);  // before the first block
  EXPECT_EQ(M.Card->FNotes[0].Release, 1);
  EXPECT_EQ(M.Card->FNotes[1].Release, 1);
  EXPECT_EQ(M.Card->FNotes[2].Release, 0);
  M.Render(1);  // set up, not yet released
  EXPECT_EQ(M.Card->FNotes[0].Release, 1);
  const Single Gain = M.Card->FNotes[0].Gain[0];
  M.Render(1);
  EXPECT_EQ(M.Card->FNotes[0].Release, 2);
  EXPECT_FLOAT_EQ(M.Card->FNotes[0].Gain[0], Gain * 16383.0f / 32767.0f * 0.9f);
}

TEST(MultistringCard, ParametersWithoutASoundLeaveTheOutputAlone) {
  auto Play = [](const std::vector<std::pair<Integer, Integer>>& Sets) {
    Multi M(NewCardForMultistring);
    for (auto [I, V] : Sets) M.Set(I, V);
    CardNoteOn(*M.Card, 60);
    return M.Render(100);
  };
  const std::vector<Single> Plain = Play({});
  EXPECT_GT(Energy(Plain), 0);
  EXPECT_EQ(Play({{4, 4000}, {5, 12}, {18, 0}, {63, 1}, {65, 10}, {74, 1}, {91, 0}}), Plain);
}

TEST(MultistringCardSong, NotesSoundAtTheirTimesInTheOfflineExport) {
  // A string sounds once its excitation has run through its line: a period
  // of the note later.
  ExpectOnsetsAtTheNoteTimes("KQMULTISTRING1LIB.DLL", 60, [](TToneCell& Card) { SetCardParam(Card, 6, 0); },
                             kRate / NoteHz(60) + 2);
}

// ---- HSynth2 ----------------------------------------------------------------------

using HSynth = TDrivenCard<INSTRHSynth2::TToneCellInstrument>;

TEST(HSynth2Card, TheRackCreatesItWithItsTable) {
  ExpectCardTable("KQHSYNTH2LIB.DLL", "HSynth2", "HSYNTH2.pch", 67, 1236,
                  {{4, "Gain", 8, 0, 1000, 100, 0},
                   {7, "Voicecount", 8, 1, 12, 3, 0},
                   {11, "Sustain", 8, 0, 127, 64, 0},
                   {14, "OSC2 Amount", 27, 0, 200, 100, 0},
                   {18, "OSC3 Pan", 30, 0, 127, 64, 1},
                   {21, "Osc2 ModAmt", 34, 0, 127, 0, 0},
                   {22, "OSC2 Mod Frq", 28, -128, 60, -25, 0},
                   {26, "OCS2 Waveform", 12, 0, 127, 6, 0},
                   {33, "OSC3 Finetune", 8, -127, 127, 0, 0},
                   {42, "OSC3 Boost1 Finetune", 8, -127, 127, -12, 0},
                   {49, "OSC1 Boost2 Finetune", 8, -127, 127, -12, 0},
                   {54, "Cutoff", 45, 10, 16384, 4096, 0},
                   {59, "Cutoff", 8, 1, 100, 90, 0},
                   {65, "Compression Function", 8, 0, 3, 1, 0},
                   {66, "Compression Threshold", 46, 1, 1000, 1, 0}});
}

TEST(HSynth2Card, PlaysItsNoteTunedByGroupAndMasterTune) {
  struct {
    Integer Note, Tune, Fine, GroupTune, GroupFine;
    double Pitch;
  } Cases[] = {{57, 0, 0, 0, 0, 57}, {69, 0, 0, 0, 0, 69}, {60, 12, 50, 0, 0, 72.5}, {60, 0, 0, -5, 30, 55.3}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Note);
    HSynth H(NewCardForHSynth2);
    H.Set(14, 0);  // groups 2 and 3 silent
    H.Set(15, 0);
    H.Set(5, C.Tune);
    H.Set(6, C.Fine);
    H.Set(28, C.GroupTune);
    H.Set(31, C.GroupFine);
    CardNoteOn(*H.Card, static_cast<SmallInt>(C.Note));
    const std::vector<Single> L = H.Render(300);
    // The default vibrato is 2^0.001 - 1 semitones deep: below the tolerance.
    EXPECT_NEAR(MeasureFrequency(L, 8000, 13000), NoteHz(C.Pitch), NoteHz(C.Pitch) * 0.002);
  }
}

TEST(HSynth2Card, GroupPansSplitTheLevelAndGainScalesIt) {
  HSynth H(NewCardForHSynth2);
  for (Integer G = 0; G < 3; ++G) H.Set(16 + G, 96);
  CardNoteOn(*H.Card, 60);
  const TStereo Out = RenderBoth(*H.Card, 200);
  EXPECT_NEAR(Energy(Out.R, 4400) / Energy(Out.L, 4400), std::pow(96.0 / 31.0, 2), 1e-3);
  HSynth A(NewCardForHSynth2), B(NewCardForHSynth2);
  B.Set(4, 250);
  CardNoteOn(*A.Card, 60);
  CardNoteOn(*B.Card, 60);
  const std::vector<Single> X = A.Render(100), Y = B.Render(100);
  EXPECT_NEAR(PeakOf(Y, 0, Y.size()) / PeakOf(X, 0, X.size()), 2.5, 1e-3);
}

// Level 100 c / A in the attack, then the decay to the sustain level;
// after note off a linear fall over R samples, and the voice is idle.
TEST(HSynth2Card, EnvelopeStagesLastTheirTimes) {
  HSynth H(NewCardForHSynth2);
  H.Set(9, 100);   // attack, ms
  H.Set(10, 50);   // decay
  H.Set(11, 32);   // sustain
  H.Set(12, 200);  // release
  CardNoteOn(*H.Card, 69);  // 440 Hz: a peak every 100 samples
  const std::vector<Single> L = H.Render(300);
  const double Full = PeakOf(L, 4400, 4600);  // level 100
  EXPECT_NEAR(PeakOf(L, 2150, 2250) / Full, 2250.0 / 4401, 0.03);
  EXPECT_NEAR(PeakOf(L, 8000, 8200) / Full, 32.0 / 127, 0.01);
  CardNoteOff(*H.Card, 69);
  Integer Blocks = 0;
  while (Blocks < 1000) {
    H.Render(1);
    if (!H.Card->FOutputPresent) break;
    ++Blocks;
  }
  EXPECT_GE(Blocks, 199);
  EXPECT_LE(Blocks, 202);
}

TEST(HSynth2Card, TheLastFreeVoiceGoesToTheOldestHeldNote) {
  HSynth H(NewCardForHSynth2);  // three voices
  for (SmallInt N : {50, 52, 54}) {
    CardNoteOn(*H.Card, N);
    H.Render(3);
  }
  Integer Held = 0;
  for (Integer K = 0; K < 3; ++K) Held += H.Card->FHVoices[K].State == 0;
  EXPECT_EQ(Held, 2);
  EXPECT_EQ(H.Card->FHVoices[0].Note, 54);  // took the first note's place
  // Two released and still sounding: a third note takes the idle voice, a
  // fourth is dropped.
  HSynth R(NewCardForHSynth2);
  R.Set(12, 1000);
  for (SmallInt N : {50, 52}) CardNoteOn(*R.Card, N);
  R.Render(3);
  CardNoteOff(*R.Card, 50);
  CardNoteOff(*R.Card, 52);
  R.Render(3);
  CardNoteOn(*R.Card, 60);
  CardNoteOn(*R.Card, 62);
  EXPECT_EQ(R.Card->FHVoices[2].Note, 60);
  for (Integer K = 0; K < 3; ++K) EXPECT_NE(R.Card->FHVoices[K].Note, 62);
}

// A stop of every voice leaves no count behind: the last free voice still
// goes to the oldest note afterwards.
TEST(HSynth2Card, StealingStillWorksAfterStoppingAllVoices) {
  HSynth H(NewCardForHSynth2);
  CardNoteOn(*H.Card, 50);
  CardNoteOn(*H.Card, 52);
  H.Render(2);
  H.Card->Reset();
  for (SmallInt N : {60, 62, 64}) {
    CardNoteOn(*H.Card, N);
    H.Render(3);
  }
  EXPECT_EQ(H.Card->FHVoices[0].Note, 64);
}

TEST(HSynth2Card, CompressionKeepsSamplesThatWouldPassTheThreshold) {
  HSynth A(NewCardForHSynth2), B(NewCardForHSynth2);
  for (HSynth* H : {&A, &B}) {
    H->Set(13, 200);  // loud: samples well above 0.01
  }
  B.Set(62, 64);  // compression on, threshold 0.01
  CardNoteOn(*A.Card, 60);
  CardNoteOn(*B.Card, 60);
  const std::vector<Single> X = A.Render(50), Y = B.Render(50);
  // y = sinh(x) x |x|^(1 - 64/127) (the default function) is kept only
  // inside +-0.01.
  size_t Checked = 0;
  for (size_t I = 0; I < X.size(); ++I) {
    const double Yx = std::sinh(double(X[I])) * std::pow(std::fabs(double(X[I])), 1 - 64.0 / 127);
    if (std::fabs(Yx) < 0.0099) {
      EXPECT_NEAR(Y[I], Yx, 1e-5) << I;
      ++Checked;
    } else if (std::fabs(Yx) > 0.0101) {
      EXPECT_EQ(Y[I], X[I]) << I;
      ++Checked;
    }
  }
  EXPECT_GT(Checked, X.size() / 2);
}

TEST(HSynth2CardSong, NotesSoundAtTheirTimesInTheOfflineExport) {
  ExpectOnsetsAtTheNoteTimes("KQHSYNTH2LIB.DLL", 60);
}

// ---- BSynth ----------------------------------------------------------------------

using BSynth = TDrivenCard<InstrLiteSynth1Osc::TToneCellInstrument>;

TEST(BSynthCard, TheRackCreatesItWithItsTable) {
  ExpectCardTable("ZQPLITESYNTH1LIB.DLL", "BSynth", "BSynth1.pch", 34, 1319,
                  {{4, "Gain", 8, 0, 1000, 100, 0},
                   {8, "Voices", 8, 1, 12, 3, 0},
                   {9, "Glide", 40, 0, 5024, 100, 0},
                   {13, "ENV1 Sustain", 8, 0, 127, 64, 0},
                   {15, "OSC1 Waveform", 12, 0, 127, 6, 1},
                   {18, "Osc1 Tune Diatonic", 11, 0, 1, 0, 0},
                   {21, "Cutoff", 49, 10, 16384, 4096, 0},
                   {24, "Cutoff->Env1", 27, 0, 200, 0, 0},
                   {27, "Shape Type", 38, 0, 50, 0, 0},
                   {28, "OSC1 PITCH->ENV1", 27, 0, 200, 0, 0},
                   {31, "OSC1.PATT TIME", 40, 1, 10192, 100, 0},
                   {33, "OSC1.PREL TIME", 40, 1, 3024, 100, 0}});
}

TEST(BSynthCard, PlaysItsNoteWithMasterAndOscillatorTune) {
  struct {
    Integer Note, Tune, Fine, OscTune, OscFine;
    double Pitch;
  } Cases[] = {{57, 0, 0, 0, 0, 57}, {69, 0, 0, 0, 0, 69}, {60, 12, 50, 0, 0, 72.5}, {60, 0, 0, -7, 25, 53.25}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Note);
    BSynth B(NewCardForBSynth);
    B.Set(5, C.Tune);
    B.Set(6, C.Fine);
    B.Set(16, C.OscTune);
    B.Set(17, C.OscFine);
    CardNoteOn(*B.Card, static_cast<SmallInt>(C.Note));
    const std::vector<Single> L = B.Render(300);
    EXPECT_NEAR(MeasureFrequency(L, 8000, 13000), NoteHz(C.Pitch), NoteHz(C.Pitch) * 0.002);
  }
}

// "OSC1.PATT START" -12 over 100 ms: an octave low at the start, the note
// from 100 ms of age on; the first note starts at its own pitch, the next
// glides from it.
TEST(BSynthCard, PitchAttackAndGlideMoveThePitchInBlockSteps) {
  BSynth B(NewCardForBSynth);
  B.Set(29, -12);
  B.Set(13, 127);
  CardNoteOn(*B.Card, 69);
  const std::vector<Single> L = B.Render(300);
  EXPECT_NEAR(MeasureFrequency(L, 0, 20 * 44), NoteHz(57 + 12 * 10.0 / 100), 15);
  EXPECT_NEAR(MeasureFrequency(L, 110 * 44, 290 * 44), NoteHz(69), 0.5);
  BSynth G(NewCardForBSynth);  // glide 100 ms by default
  G.Set(13, 127);
  G.Set(31, 1);
  CardNoteOn(*G.Card, 57);
  const std::vector<Single> First = G.Render(100);
  EXPECT_NEAR(MeasureFrequency(First, 0, 20 * 44), NoteHz(57), 1.0);
  CardNoteOff(*G.Card, 57);
  CardNoteOn(*G.Card, 69);
  const std::vector<Single> Second = G.Render(300);
  const double Early = MeasureFrequency(Second, 40 * 44, 60 * 44);
  EXPECT_NEAR(Early, NoteHz(57 + 12 * 0.5), 6);
  EXPECT_NEAR(MeasureFrequency(Second, 150 * 44, 290 * 44), NoteHz(69), 0.5);
}

// Pitch to envelope 100 (30 semitones a unit), sustain 64: the pitch is high
// by (1 - 64/127) x 30 semitones at the attack peak and settles at the note.
TEST(BSynthCard, PitchFollowsTheEnvelopeAndSettlesAtSustain) {
  BSynth B(NewCardForBSynth);
  B.Set(28, 100);
  B.Set(11, 0);    // attack
  B.Set(12, 400);  // decay
  CardNoteOn(*B.Card, 45);
  const std::vector<Single> L = B.Render(900);
  const double Start = 45 + (1 - 64.0 / 127) * 30 * (1 - 10.0 / 400);  // the first 20 ms on average
  EXPECT_NEAR(MeasureFrequency(L, 0, 20 * 44), NoteHz(Start), NoteHz(Start) * 0.05);
  EXPECT_NEAR(MeasureFrequency(L, 500 * 44, 890 * 44), NoteHz(45), 0.3);
}

TEST(BSynthCard, AKeyChangeRetunesSoundingDiatonicNotes) {
  BSynth B(NewCardForBSynth);
  B.Set(16, 1);  // one scale degree up
  B.Set(18, 1);
  B.Set(13, 127);
  CardNoteOn(*B.Card, 64);  // E: in C major a degree up is F, a semitone
  const double InC = MeasureFrequency(B.Render(200), 50 * 44, 190 * 44);
  B.Card->FSongInfo[1] = 1;  // G major: F sharp, two semitones up
  B.Card->HandleMessage(8024, 0, 0, 0, 0);
  const double InG = MeasureFrequency(B.Render(200), 50 * 44, 190 * 44);
  EXPECT_NEAR(InC, NoteHz(65), 0.5);
  EXPECT_NEAR(InG, NoteHz(66), 0.5);
}

TEST(BSynthCard, AFourthNoteStealsTheOldestOfThreeVoices) {
  BSynth B(NewCardForBSynth);
  for (SmallInt N : {50, 52, 54}) {
    CardNoteOn(*B.Card, N);
    B.Render(5);
  }
  CardNoteOn(*B.Card, 57);
  EXPECT_EQ(B.Card->FBVoices[0].Note, 57);
  EXPECT_EQ(B.Card->FBVoices[1].Note, 52);
  EXPECT_EQ(B.Card->FBVoices[2].Note, 54);
}

TEST(BSynthCardSong, NotesSoundAtTheirTimesInTheOfflineExport) {
  ExpectOnsetsAtTheNoteTimes("ZQPLITESYNTH1LIB.DLL", 60);
}

}  // namespace
