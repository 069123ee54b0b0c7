// The Tube card driven as the rack drives it: its table, the tube's pitch,
// its voices and take-over, and the noise source's range.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "instruments/instrumentcards.h"
#include "instruments/tests/carddriver.h"
#include "instruments/tests/cardsong.h"
#include "instruments/tests/signalmeasure.h"
#include "instruments/tube/tubecard.h"
#include "rack/rack/cardregistry.h"

namespace tubetest {

using InstrBasicTube1::TToneCellInstrument;
constexpr Integer kRate = 44100;
constexpr Integer kBlock = 44;

using Tube = TDrivenCard<TToneCellInstrument>;

// The period of X from its autocorrelation, searched between two lags.
double PeriodOf(const std::vector<Single>& X, size_t From, size_t MinLag, size_t MaxLag) {
  double Best = -1e30;
  size_t BestLag = MinLag;
  const size_t N = X.size() - MaxLag - From;
  for (size_t Lag = MinLag; Lag <= MaxLag; ++Lag) {
    double S = 0;
    for (size_t I = From; I < From + N; ++I) S += double(X[I]) * X[I + Lag];
    if (S > Best) {
      Best = S;
      BestLag = Lag;
    }
  }
  return double(BestLag);
}

TEST(TubeCard, TheRackCreatesItWithItsTable) {
  ASSERT_TRUE(RegisterInstrumentCards());
  TToneCellFactory Factory = nullptr;
  ASSERT_GE(FindBuiltinCard("KQTUBE1LIB.DLL", Factory), 0);
  std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
  EXPECT_EQ(Cell->FName, "Tube");
  EXPECT_EQ(Cell->FPresetFile, "KQTube1.pch");
  EXPECT_EQ(Cell->FParamCount, 68);
  EXPECT_EQ(Cell->FHelpContext, 1271);
  Cell->SetupParameters();
  struct TEntry {
    Integer Index;
    const char* Name;
    SmallInt Kind;
    Integer Min, Max, Default;
  } Entries[] = {
      {8, "Voices", 8, 1, 12, 3},           {11, "Tube Length", 8, 4, 10000, 4096},
      {14, "Env Sustain", 8, 0, 127, 112},  {17, "OscWave", 12, 0, 127, 28},
      {18, "OscFrq", 28, -33, 127, 12},     {24, "ModFrq", 34, -128, 127, -24},
      {29, "Reserved", 54, 0, 1, 0},        {31, "TubeFilter", 11, 0, 1, 0},
      {33, "Cutoff", 53, 10, 16384, 4862},  {36, "FeedbackFilter", 11, 0, 1, 1},
      {40, "B", 34, 1, 1000, 276},          {41, "FbkScale", 46, -150, 150, 99},
      {43, "Filter", 39, 0, 50, 0},         {47, "AllpassOn", 11, 0, 1, 1},
      {55, "CombDamp", 53, 0, 1000, 40},    {62, "Clip", 46, 10, 600, 140},
      {63, "OutputFilter", 11, 0, 1, 0},    {65, "Cutoff", 53, 10, 16384, 2800},
  };
  for (const TEntry& E : Entries) {
    const TToneCellController& C = Cell->FControllers[E.Index];
    SCOPED_TRACE(E.Index);
    EXPECT_EQ(C.Name.Str(), E.Name);
    EXPECT_EQ(C.DisplayKind, E.Kind);
    EXPECT_EQ(C.Min, E.Min);
    EXPECT_EQ(C.Max, E.Max);
    EXPECT_EQ(C.Default, E.Default);
  }
}

TEST(TubeCard, SourcesNoiseRangeAndOscillatorFrequencyFollowTheirRows) {
  Tube T(NewCardForTube);
  // OscFrq 12: ten times the frequency of note 12.
  EXPECT_NEAR(T.Card->FTubes[0].Oscillator.GetFrequency(), 10 * NoteHz(12), 0.05);
  // OscPhase/Randseed 12 gives a range of 12000: values from -1 to about 15.67.
  EXPECT_EQ(T.Card->FTubes[5].Noise.Range, 12000);
  TDSPRandom Random;
  Single Lo = 1e9f, Hi = -1e9f;
  for (int I = 0; I < 200000; ++I) {
    const Single V = T.Card->FTubes[0].Noise.Next(Random);
    Lo = std::min(Lo, V);
    Hi = std::max(Hi, V);
  }
  EXPECT_NEAR(Lo, -1.0f, 1e-3f);
  EXPECT_NEAR(Hi, 2.0f * 99999 / 12001 - 1, 0.01f);
  T.Set(19, 100);
  EXPECT_EQ(T.Card->FTubes[0].Noise.Range, 100000);
  T.Set(16, 3);
  EXPECT_EQ(T.Card->FSource, 3);
}

TEST(TubeCard, TheTubeSoundsAtThePitchOfItsDelay) {
  // With the stages that add their own delay switched off, the loop is the
  // tube delay of rate / f(note) samples (plus the one the read point adds).
  for (Integer Note : {57, 69}) {
    Tube T(NewCardForTube);
    T.Set(47, 0);  // all-pass off
    T.Set(36, 0);  // feedback filter off
    T.Set(14, 127);
    CardNoteOn(*T.Card, SmallInt(Note));
    const std::vector<Single> Y = T.Render(400);
    const double Expected = kRate / NoteHz(Note);
    const double Period = PeriodOf(Y, 100 * kBlock, size_t(Expected * 0.8), size_t(Expected * 1.25));
    EXPECT_NEAR(Period, Expected, Expected * 0.03) << Note;
  }
}

TEST(TubeCard, NoteOffReleasesOnlyTheFirstHeldVoiceOfItsNote) {
  Tube T(NewCardForTube);
  CardNoteOn(*T.Card, 60);
  CardNoteOn(*T.Card, 60);
  T.Render(5);
  CardNoteOff(*T.Card, 60);
  EXPECT_EQ(T.Card->FTubes[0].State, 1);
  EXPECT_EQ(T.Card->FTubes[1].State, 0);
}

TEST(TubeCard, FilterRowsReachOnlyThePlayingVoices) {
  Tube T(NewCardForTube);  // three voices
  const Single Before = T.Card->FTubes[3].FeedbackFilter.Filter()->FCutoff;
  ASSERT_NE(Before, 3000.0f);
  T.Set(38, 3000);  // feedback filter cutoff
  T.Set(8, 5);
  for (Integer K = 0; K < 3; ++K) EXPECT_FLOAT_EQ(T.Card->FTubes[K].FeedbackFilter.Filter()->FCutoff, 3000.0f);
  for (Integer K = 3; K < 5; ++K) EXPECT_FLOAT_EQ(T.Card->FTubes[K].FeedbackFilter.Filter()->FCutoff, Before);
}

TEST(TubeCard, GlideStartsTheFirstNoteAtItsOwnPitchAndLaterNotesAtThePrevious) {
  Tube T(NewCardForTube);
  T.Set(9, 100);
  CardNoteOn(*T.Card, 60);
  EXPECT_FLOAT_EQ(T.Card->FTubes[0].StartPitch, 60.0f);
  T.Render(2);
  CardNoteOn(*T.Card, 67);
  EXPECT_FLOAT_EQ(T.Card->FTubes[1].StartPitch, 60.0f);
  T.Card->StopAllVoices();
  CardNoteOn(*T.Card, 64);
  EXPECT_FLOAT_EQ(T.Card->FTubes[0].StartPitch, 64.0f);
}

TEST(TubeCard, TakeOverCopiesTheTubeAndReachesTheFirstVoicesLevelIn12Ms) {
  Tube T(NewCardForTube);
  T.Set(7, 1);
  T.Set(12, 1);
  CardNoteOn(*T.Card, 60);
  T.Render(200);  // at sustain
  const auto& First = T.Card->FTubes[0];
  CardNoteOn(*T.Card, 64);
  const auto& Second = T.Card->FTubes[1];
  EXPECT_EQ(Second.Tube, First.Tube);
  EXPECT_EQ(Second.TubeWrite, First.TubeWrite);
  T.Render(13);
  EXPECT_NEAR(Second.Envelope.FOut, First.Envelope.FOut, 0.02f);
  EXPECT_GT(Second.Envelope.FOut, 0.5f);
}

TEST(TubeCardSong, NotesSoundAtTheirTimesInTheOfflineExport) {
  // The default release (512 ms) outlasts the gap between the notes; the
  // tube sounds once the excitation has run through its delay, a period of
  // the note later.
  ExpectOnsetsAtTheNoteTimes("KQTUBE1LIB.DLL", 57, [](TToneCell& Card) { SetCardParam(Card, 15, 50); },
                             kRate / NoteHz(57));
}

}  // namespace
