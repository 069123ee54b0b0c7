// The Hi-Hat, RTDrum and FMSynth cards driven as the rack drives them, with
// contours, sweeps and routings checked against the design's formulas
// worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "instruments/drums/drumcards.h"
#include "instruments/fm/fmsynth.h"
#include "instruments/instrumentcards.h"
#include "instruments/tests/carddriver.h"
#include "instruments/tests/cardsong.h"
#include "instruments/tests/signalmeasure.h"
#include "rack/rack/cardregistry.h"

namespace {

// Each test makes a fresh card through its factory, sets parameters by index, sends note events
// and renders whole blocks, then checks the samples or the card's own state. Events and blocks
// take effect in call order, so a Set before the note shapes that note. Time is counted in blocks
// of 44 frames, slightly under a millisecond at 44100 Hz: 50 blocks are 2200 samples, while 50 ms
// are 2205.
constexpr Integer kRate = 44100;
// Must equal the frame count TDrivenCard::Render passes, since sample positions in rendered
// vectors are worked out from it.
constexpr Integer kBlock = 44;

template <class TCard>
using Driven = TDrivenCard<TCard>;

using HiHat = Instr1OscHiHat1::TToneCellInstrument;
using RTDrum = InstrDrumRTDrum1::TToneCellInstrument;
using FMSynth = InstrFMBrindleSuper::TToneCellInstrument;

TEST(DrumAndFMCards, TheRackCreatesEachByItsLibraryNameWithItsTable) {
  // The song helper at the end asserts this as well, so registration has to succeed again when
  // both tests run in one process.
  ASSERT_TRUE(RegisterInstrumentCards());
  struct TCase {
    const char* Library;
    const char* Name;
    const char* Preset;
    Integer Params, Help;
  } Cases[] = {{"KQHIHAT1LIB.DLL", "Hi-Hat", "Hi-Hat1.pch", 12, 1325},
               {"KQRTDRUMSYNTH1LIB.DLL", "RTDrum", "TCRTDRUMSynth1.pch", 21, 1226},
               {"KQSUPERFM1LIB.DLL", "FMSynth", "TTCFMSynth1.pch", 24, 1262}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Library);
    TToneCellFactory Factory = nullptr;
    // An assertion, because Factory starts as null and is called on the next line.
    ASSERT_GE(FindBuiltinCard(C.Library, Factory), 0);
    std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
    // SetupParameters has not run here, so the name, preset, parameter count, help context and
    // kind must be in place once the factory returns.
    EXPECT_EQ(Cell->FName, C.Name);
    EXPECT_EQ(Cell->FPresetFile, C.Preset);
    EXPECT_EQ(Cell->FParamCount, C.Params);
    EXPECT_EQ(Cell->FHelpContext, C.Help);
    EXPECT_EQ(Cell->FKind, kCardKindInstrument);
  }
  // Spot checks of the parameter tables. Names are compared literally, doubled ampersand included.
  struct TEntry {
    TToneCellHandle (*Factory)();
    Integer Index;
    const char* Name;
    SmallInt Kind;
    Integer Min, Max, Default;
    Byte Flag;
  } Entries[] = {
      {NewCardForHiHat, 5, "Decay", 40, 0, 512, 75, 0},
      {NewCardForHiHat, 6, "Amplify", 46, 0, 4096, 100, 0},
      {NewCardForHiHat, 7, "Pan", 30, 0, 127, 64, 0},
      {NewCardForHiHat, 11, "Post-Cutoff", 49, 10, 16384, 7042, 1},
      {NewCardForRTDrum, 4, "Start Frq", 45, 40, 4096, 200, 1},
      {NewCardForRTDrum, 10, "Volume", 27, 0, 32767, 16383, 1},
      {NewCardForRTDrum, 15, "Decay up to (2)", 8, 1, 100, 63, 1},
      {NewCardForRTDrum, 17, "Drum&&Thump Mix", 34, -100, 100, 0, 1},
      {NewCardForRTDrum, 19, "Thump Freq", 45, 10, 6000, 187, 1},
      {NewCardForFMSynth, 6, "Osc Sustain Level", 34, 0, 127, 76, 0},
      {NewCardForFMSynth, 9, "Osc Wave", 12, 0, 127, 6, 0},
      {NewCardForFMSynth, 18, "Mod3 Depth", 34, 0, 127, 64, 1},
      {NewCardForFMSynth, 21, "Mod3 Env Amt", 34, -127, 127, 0, 1},
      {NewCardForFMSynth, 22, "FM Rout", 52, 0, 4, 0, 1},
      {NewCardForFMSynth, 23, "Finetune", 26, -100, 100, 0, 0},
  };
  for (const TEntry& E : Entries) {
    std::unique_ptr<TToneCell> Cell(CardOf(E.Factory()));
    Cell->SetupParameters();
    SCOPED_TRACE(Cell->FName + " " + std::to_string(E.Index));
    const TToneCellController& C = Cell->FControllers[E.Index];
    EXPECT_EQ(C.Name.Str(), E.Name);
    EXPECT_EQ(C.DisplayKind, E.Kind);
    EXPECT_EQ(C.Min, E.Min);
    EXPECT_EQ(C.Max, E.Max);
    EXPECT_EQ(C.Default, E.Default);
    EXPECT_EQ(C.Flag, E.Flag);
  }
}

// ---- Hi-Hat ------------------------------------------------------------------------

TEST(HiHatCard, WithNoAttackTheLevelFallsLinearlyOverDecayThenTheCardIsIdle) {
  Driven<HiHat> D(NewCardForHiHat);
  D.Set(4, 0);
  D.Set(5, 50);
  D.Render(1);
  CardNoteOn(*D.Card, 60);
  // 25 blocks are 1100 of the decay's 2205 samples: from a peak of 100 the level is 100 * (1 -
  // 1100 / 2205), about 50.1.
  D.Render(25);  // half the decay
  EXPECT_NEAR(D.Card->FLevel, 50.0f, 0.5f);
  // 51 blocks in all, 2244 samples, just past the 2205 of the decay.
  D.Render(26);
  EXPECT_EQ(D.Card->FState, HiHat::kIdle);
  // The block in which the contour ends may still carry sound, so the output flag is read one
  // block later.
  D.Render(1);
  EXPECT_EQ(D.Card->FOutputPresent, 0);
}

TEST(HiHatCard, ANoteOffFadesTheLevelReachedInSixMilliseconds) {
  Driven<HiHat> D(NewCardForHiHat);
  D.Set(5, 200);
  CardNoteOn(*D.Card, 60);
  D.Render(50);
  const Single Reached = D.Card->FLevel;
  CardNoteOff(*D.Card, 60);
  // Six milliseconds are 264.6 samples: 5 blocks (220) end inside the fade, 7 blocks (308) after
  // it.
  D.Render(5);
  EXPECT_EQ(D.Card->FState, HiHat::kReleasing);
  EXPECT_NEAR(D.Card->FLevel, Reached, 1e-3) << "the fade scales the level it starts from";
  D.Render(2);
  EXPECT_EQ(D.Card->FState, HiHat::kIdle);
  // A new note restarts the contour from the attack.
  D.Set(4, 10);
  CardNoteOn(*D.Card, 60);
  // 220 of the attack's 441 samples, so about half of the peak of 100. A contour that did not
  // start again from zero would miss this.
  D.Render(5);
  EXPECT_NEAR(D.Card->FLevel, 50.0f, 2.5f);
}

TEST(HiHatCard, PanSplitsTheChannels) {
  // Both channels of the same blocks: the left share of the level is 1 - pan.
  for (auto [Pan, LeftShare] : {std::pair{0, 1.0}, std::pair{127, 0.0}, std::pair{64, 1.0 - 64.0 / 127}}) {
    Driven<HiHat> D(NewCardForHiHat);
    D.Set(7, Pan);
    CardNoteOn(*D.Card, 60);
    double SL = 0, SR = 0;
    // RenderCard returns one channel and advances the card on each call, so a second call for the
    // right channel would measure later blocks.
    for (Integer B = 0; B < 20; ++B) {
      TAppLockGuard Guard;
      D.Card->RenderBlock();
      const auto& Block = D.Card->FOutputs[0].OutputSum->FBlock;
      for (Integer I = 0; I < kBlock; ++I) {
        SL += std::fabs(Block[2 * I]);
        SR += std::fabs(Block[2 * I + 1]);
      }
    }
    // Silence would make the share below a division by zero.
    ASSERT_GT(SL + SR, 0.0) << Pan;
    EXPECT_NEAR(SL / (SL + SR), LeftShare, 1e-4) << Pan;
  }
}

// ---- RTDrum ------------------------------------------------------------------------

TEST(RTDrumCard, AFifthOverlappingNoteIsDropped) {
  Driven<RTDrum> D(NewCardForRTDrum);
  // Nothing is rendered between the notes, so no drum can end and free its place for the fifth.
  for (SmallInt N : {40, 41, 42, 43, 44}) CardNoteOn(*D.Card, N);
  Integer Playing = 0;
  for (auto& V : D.Card->FDrums) {
    Playing += V.Drum.State != INSTRRTDRUMDrumClass::TDrum::kIdle;
    EXPECT_NE(V.Note, 44);
  }
  EXPECT_EQ(Playing, 4);
}

TEST(RTDrumCard, TheToneSlidesToEndFrqOverFrqDecayOrKeepsItsStartInModeThree) {
  // The note factor of note 24: the frequency of note -36.
  const double F = NoteHz(24 - 60);
  for (Integer Mode : {0, 3}) {
    Driven<RTDrum> D(NewCardForRTDrum);
    D.Set(9, 500);  // long enough to measure
    D.Set(11, Mode);
    CardNoteOn(*D.Card, 24);
    const std::vector<Single> Y = D.Render(300);
    const double Expected = (Mode == 0 ? 44 : 200) * F;
    // The first 100 blocks are skipped to keep the slide out of the measurement. At 45 Hz the
    // remaining 8800 samples hold about nine periods, hence the 1 % tolerance.
    EXPECT_NEAR(MeasureFrequency(Y, 100 * kBlock, 300 * kBlock), Expected, Expected * 0.01) << Mode;
    // The increment is the phase step in radians per sample, which allows a check ten times
    // tighter than the measured frequency.
    const double Increment = D.Card->FDrums[0].Drum.Tone.Increment;
    EXPECT_NEAR(Increment, Expected * 2 * M_PI / kRate, Expected * 2 * M_PI / kRate * 1e-3) << Mode;
  }
}

TEST(RTDrumCard, TheFirstModelFallsLinearlyFromStartAmpToEndAmpOverTheLength) {
  Driven<RTDrum> D(NewCardForRTDrum);  // Start Amp 10000, End Amp 2000, Length 110 ms
  CardNoteOn(*D.Card, 60);
  // 2420 samples, for an expected amplitude of 10000 - 8000 * 2420 / 4851, about 6009.
  const Integer Half = 55 * 44;  // samples, in whole blocks of 44
  D.Render(55);
  // 110 ms is 4851 samples at 44.1 kHz.
  EXPECT_NEAR(D.Card->FDrums[0].Drum.Amplitude, 10000 - 8000.0 * Half / 4851, 1.0);
  // 120 blocks in all, 5280 samples, against 4851 + 256 = 5107 for length and fade.
  D.Render(65);  // the length, then the fade of 256 samples
  EXPECT_EQ(D.Card->FDrums[0].Drum.State, INSTRRTDRUMDrumClass::TDrum::kIdle) << "faded after its length";
}

TEST(RTDrumCard, ANoteOffFadesTheDrumOutOver256Samples) {
  Driven<RTDrum> D(NewCardForRTDrum);
  CardNoteOn(*D.Card, 60);
  // 440 samples, far short of the default length of 4851, so the fade that follows comes from the
  // note-off.
  D.Render(10);
  CardNoteOff(*D.Card, 60);
  D.Render(5);  // 220 samples: still fading
  EXPECT_EQ(D.Card->FDrums[0].Drum.State, INSTRRTDRUMDrumClass::TDrum::kFading);
  D.Render(2);  // 308 samples
  EXPECT_EQ(D.Card->FDrums[0].Drum.State, INSTRRTDRUMDrumClass::TDrum::kIdle);
}

TEST(RTDrumCard, TheMixSharesOutDrumAndThumpAndEachModelKeepsItsOwnParameters) {
  // A positive mix lowers the drum and a negative one the thump, while the other side stays full:
  // 50 gives 10000 * 0.5 = 5000, -50 gives 32767 * 0.5.
  struct TCase {
    Integer Mix;
    Single DrumStart, Thump;
  } Cases[] = {{0, 10000, 32767}, {50, 5000, 32767}, {-50, 10000, 16383.5f}};
  for (const TCase& C : Cases) {
    Driven<RTDrum> D(NewCardForRTDrum);
    D.Set(17, C.Mix);
    EXPECT_NEAR(D.Card->FSettings.StartAmplitude, C.DrumStart, 0.5f) << C.Mix;
    EXPECT_NEAR(D.Card->FSettings.ThumpLevel, C.Thump, 0.5f) << C.Mix;
  }
  Driven<RTDrum> D(NewCardForRTDrum);
  // A copy, so that later parameter changes can be compared with it.
  const INSTRRTDRUMDrumClass::TDrumSettings Model1 = D.Card->FSettings;
  D.Set(14, 50);  // Attack up to: model 2 only
  EXPECT_EQ(D.Card->FSettings.AttackEnd, Model1.AttackEnd);
  D.Set(12, 1);  // model 2: the contour is made again
  // The value set while model 1 was active takes effect on the switch: 50 percent of 110 ms at
  // 44.1 samples each is 2425.5 samples.
  EXPECT_NEAR(D.Card->FSettings.AttackEnd, 50 * 110 * 44.1f / 100, 0.01f);
  // Read after the switch, so it is model 2's amplitude that must survive the Start Amp change.
  const Single Start = D.Card->FSettings.StartAmplitude;
  D.Set(7, 100);  // Start Amp: model 1 only
  EXPECT_EQ(D.Card->FSettings.StartAmplitude, Start);
}

// ---- FMSynth -----------------------------------------------------------------------

TEST(FMSynthCard, FourVoicesPlayAndAFifthNoteIsDropped) {
  Driven<FMSynth> D(NewCardForFMSynth);
  for (SmallInt N : {60, 62, 64, 65, 67}) CardNoteOn(*D.Card, N);
  Integer Held = 0;
  for (auto& V : D.Card->FFMVoices) {
    // State 0 is a voice in use; the release test below expects 2 once a voice has ended.
    Held += V.State == 0;
    EXPECT_NE(V.Note, 67);
  }
  EXPECT_EQ(Held, 4);
}

TEST(FMSynthCard, RoutingsWithNoDepthAndRoutingNoneGiveThePlainCarrier) {
  // Each call plays on a new card, so two runs start from the same state and can be compared
  // sample by sample.
  auto Play = [](Integer Routing, bool Depths) {
    Driven<FMSynth> D(NewCardForFMSynth);
    D.Set(22, Routing);
    if (!Depths)
      for (Integer I = 16; I <= 18; ++I) D.Set(I, 0);
    CardNoteOn(*D.Card, 69);
    return D.Render(100);
  };
  // Routing 4 keeps the default depths, which shows that the routing alone switches modulation
  // off.
  const std::vector<Single> Plain = Play(4, true);
  // The carrier (wave 6) at the note's frequency.
  EXPECT_NEAR(MeasureFrequency(Plain, 10 * kBlock), NoteHz(69), NoteHz(69) * 0.002);
  for (Integer Routing = 0; Routing < 4; ++Routing) {
    // Exact equality: a depth of zero must add nothing at all to the carrier, not merely something
    // inaudible.
    EXPECT_EQ(Play(Routing, false), Plain) << Routing;
    // With the default depths (64/127) the carrier is modulated.
    const std::vector<Single> M = Play(Routing, true);
    double Diff = 0;
    for (size_t I = 0; I < M.size(); ++I) Diff += std::fabs(M[I] - Plain[I]);
    EXPECT_GT(Diff / M.size(), 0.01) << Routing;
  }
}

TEST(FMSynthCard, AHeldNoteReleasesOnItsOwnAfterItsSustainLength) {
  Driven<FMSynth> D(NewCardForFMSynth);
  CardNoteOn(*D.Card, 60);
  // Attack 3, decay 101, hold 101 and release 100 ms with the defaults.
  D.Render(250);
  // No note-off is sent. Release starts at about 205 ms and ends at about 305; 250 blocks reach
  // 249 ms. State stays 0 during this release, so it does not tell a sustained voice from a
  // releasing one.
  EXPECT_EQ(D.Card->FFMVoices[0].State, 0) << "held, still releasing";
  // 350 blocks in all, about 349 ms, past the end of the release.
  D.Render(100);
  EXPECT_EQ(D.Card->FFMVoices[0].State, 2);
}

TEST(DrumAndFMCardSong, EachCardsNotesSoundAtTheirTimesInTheOfflineExport) {
  // Default settings suffice without a Prepare step: the notes start 500 ms apart, and each sound
  // must have died away 300 ms after its start, or the search for the next onset stops too early.
  for (const char* Library : {"KQHIHAT1LIB.DLL", "KQRTDRUMSYNTH1LIB.DLL", "KQSUPERFM1LIB.DLL"})
    ExpectOnsetsAtTheNoteTimes(Library, 48);
}

}  // namespace
