// The monophonic cards driven as the rack drives them. Pitches are measured
// from the output by zero crossings and compared with the note-to-frequency
// rule; levels, glides and sweeps against the formulas of the design worked
// out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "instruments/instrumentcards.h"
#include "instruments/mono/monocards.h"
#include "instruments/tests/carddriver.h"
#include "instruments/tests/cardsong.h"
#include "instruments/tests/signalmeasure.h"
#include "rack/rack/cardregistry.h"

namespace {

// Checks five one-voice instrument cards, first by what their tables hold and then by the samples
// they produce. The table tests create cards straight from a factory and read their fields. The
// sound tests share the MonoCard fixture: Make builds a fresh card, parameters are set by name,
// notes are sent, and Render returns samples to be measured. Settings have to follow Make, which
// replaces the card, and a test's own values have to follow PlainTone, which overwrites four
// parameters. The last test hands the cards' library names to a song export check.
constexpr Integer kMonoRate = 44100;
// 44 samples at 44100 Hz last 0.998 ms, so a count of blocks can be read as milliseconds
// throughout these tests: Render(300) gives about 300 ms.
constexpr Integer kMonoBlock = 44;

// Energy of X between two frequencies, from a plain DFT over the bins.
double BandEnergy(const std::vector<Single>& X, double LoHz, double HiHz) {
  const size_t N = X.size();
  double E = 0;
  // A frequency becomes a bin by Hz * N / rate, rounded down. With N = 2048 a bin is about 21.5 Hz
  // wide, so 50 to 2000 Hz covers bins 2 to 92. The N / 2 limit keeps out the mirrored upper half
  // of the spectrum.
  for (size_t K = size_t(LoHz * N / kMonoRate); K <= size_t(HiHz * N / kMonoRate) && K < N / 2; ++K) {
    std::complex<double> S = 0;
    for (size_t I = 0; I < N; ++I) S += double(X[I]) * std::polar(1.0, -2 * M_PI * double(K * I) / N);
    E += std::norm(S);
  }
  return E;
}

class MonoCard : public ::testing::Test {
 protected:
  // Can be called again within a test: reset deletes the previous card, so a loop starts each case
  // with default parameters and no sounding note. The cast is unchecked, so the factory must be
  // one of a card derived from TMonoCardBase.
  void Make(TToneCellHandle (*Factory)()) {
    Card.reset(static_cast<TMonoCardBase*>(CardOf(Factory())));
    Card->SetSampleRate(kMonoRate, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    Render(1);  // the voice comes into being at the first block
  }
  void NoteOn(SmallInt Note, Integer Velocity = 127) { CardNoteOn(*Card, Note, Velocity); }
  void NoteOff(SmallInt Note) { CardNoteOff(*Card, Note); }
  void Set(const std::string& Name, Integer Value) { SetCardParam(*Card, IndexOf(Name), Value); }
  // Returns the first match from index 4 on, the lowest index the parameter table test lists.
  // ADD_FAILURE is used because the fatal GoogleTest macros cannot be used in a function that
  // returns a value; the test is marked failed but carries on.
  Integer IndexOf(const std::string& Name) {
    for (Integer I = 4; I < Card->FParamCount; ++I)
      if (Card->FControllers[I].Name.Str() == Name) return I;
    ADD_FAILURE() << "no parameter " << Name;
    return 0;
  }
  std::vector<Single> Render(Integer Blocks) { return RenderCard(*Card, Blocks, kMonoBlock); }
  // Valid only after Make, whose one rendered block creates the voice.
  TDSPEnvVoice* Voice() { return static_cast<TDSPEnvVoice*>(Card->Voice(0)); }
  // A plain sustained tone: no distortion, the filter wide open, a full
  // sustain and a short attack.
  void PlainTone() {
    Set("Distortion", 0);
    // A negative layout index means the card has no cutoff, and asking IndexOf for it would fail
    // the test. The maximum is read from the card because it differs: 22050 on MonoSynth, 16384 on
    // MonoNoise.
    if (Card->FLayout.Index[size_t(TMonoRole::Cutoff)] >= 0) Set("Cutoff", Card->FControllers[IndexOf("Cutoff")].Max);
    Set("Attack", 1);
    Set("Sustain", 127);
  }

  struct TDeleter {
    void operator()(TMonoCardBase* C) const { delete C; }
  };
  std::unique_ptr<TMonoCardBase, TDeleter> Card;
};

// ---- The tables ------------------------------------------------------------------

TEST(MonoCards, TheRackCreatesEachByItsLibraryNameWithItsIdentity) {
  ASSERT_TRUE(RegisterInstrumentCards());
  struct TCase {
    const char* Library;
    const char* Name;
    const char* Preset;
    Integer Params, Help;
    const char* Description;
  } Cases[] = {
      {"ZQPMONOSYNTH1LIB.DLL", "MonoSynth", "MonoSynth1.pch", 21, 1211, "Monophonic synthesizer"},
      {"ZQPMONOFMSYNTH1LIB.DLL", "MonoFM", "TCMonoFMSynth1.pch", 29, 1324, "Monophonic FM synthesizer"},
      {"ZQPMONOKICK1LIB.DLL", "MonoKick", "TCMonoKick1.pch", 17, 1210, "Kick Drum"},
      {"ZQPMONONOISE1LIB.DLL", "MonoNoise", "TCMonoNoise1.pch", 21, 1326, "Monophonic noise synthesizer"},
      {"ZQPMONONOISE2LIB.DLL", "MonoNoise2", "TCMonoNoise2.pch", 29, 1327,
       "Monophonic noise synthesizer using either white or pitched noise . "},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Library);
    TToneCellFactory Factory = nullptr;
    // Both checks are fatal because the factory is called two lines below; a failed lookup must
    // not lead to a call through a null pointer.
    ASSERT_GE(FindBuiltinCard(C.Library, Factory), 0);
    ASSERT_NE(Factory, nullptr);
    // Neither SetSampleRate nor SetupParameters is called here, so the identity and the parameter
    // count must already be right on a newly created card.
    std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
    EXPECT_EQ(Cell->FName, C.Name);
    EXPECT_EQ(Cell->FLabel, C.Name);
    EXPECT_EQ(Cell->FPresetFile, C.Preset);
    EXPECT_EQ(Cell->FParamCount, C.Params);
    EXPECT_EQ(Cell->FHelpContext, C.Help);
    EXPECT_EQ(Cell->FDescription, C.Description);
    EXPECT_EQ(Cell->FAuthor, "Quennard");
    EXPECT_EQ(Cell->FKind, kCardKindInstrument);
  }
}

TEST(MonoCards, ParameterTablesGiveEachCardItsEntries) {
  struct TEntry {
    TToneCellHandle (*Factory)();
    Integer Index;
    const char* Name;
    SmallInt Kind;
    Integer Min, Max, Default;
    const char* Text;  // nullptr: not checked
  } Entries[] = {
      {NewCardForMonoSynth, 4, "Gain", 8, 0, 1000, 100, "Master Gain"},
      {NewCardForMonoSynth, 7, "Glide", 40, 0, 5024, 100, "Glide time in milliseconds"},
      {NewCardForMonoSynth, 13, "Wave", 8, 0, 32, 0, "Waveform type"},
      {NewCardForMonoSynth, 14, "Cutoff", 49, 50, 22050, 2048, "Cutoff Frequency"},
      {NewCardForMonoSynth, 20, "ModRst", 11, 0, 1, 0, "Reset cutoff modulator on new note event"},
      {NewCardForMonoFM, 4, "Gain", 8, 0, 1000, 100,
       "Master gain , useful for faint instruments that need lots of volume ."},
      {NewCardForMonoFM, 10, "Decay", 8, 0, 4096, 100, nullptr},
      {NewCardForMonoFM, 12, "Release", 8, 0, 6144, 56, nullptr},
      {NewCardForMonoFM, 13, "Cutoff", 49, 50, 22050, 2048, nullptr},
      {NewCardForMonoFM, 19, "ModRst", 11, 0, 1, 0, nullptr},
      {NewCardForMonoFM, 22, "Mod3Amt", 53, -1000, 1000, 0, "Modulation Amount"},
      {NewCardForMonoFM, 25, "Mod3ModAmt", 53, -1000, 1000, 0, "Modulation Modulation Amount"},
      {NewCardForMonoFM, 27, "ModModSpd", 34, 0, 212, 123, "Cutoff ModModulation Speed"},
      {NewCardForMonoKick, 5, "Tune", 25, -36, 36, 0, "Master tune"},
      {NewCardForMonoKick, 7, "Attack", 8, 0, 2048, 56, nullptr},
      {NewCardForMonoKick, 10, "Release", 8, 0, 2048, 56, nullptr},
      {NewCardForMonoKick, 11, "FrqStart", 25, -36, 36, 12, ""},
      {NewCardForMonoKick, 12, "FrqEnd", 25, -36, 36, -12, ""},
      {NewCardForMonoKick, 13, "FrqDecay", 8, 1, 4096, 80, ""},
      {NewCardForMonoKick, 14, "Distortion", 34, 0, 1000, 500, "Distortion Amount"},
      {NewCardForMonoKick, 16, "Mod2Amt", 53, -1024, 1024, 10, "Mod"},
      {NewCardForMonoNoise, 6, "Fine", 26, -100, 100, 0, "Master fine"},
      {NewCardForMonoNoise, 9, "Attack", 8, 0, 3072, 56, nullptr},
      {NewCardForMonoNoise, 13, "Flt", 39, 0, 1, 0, ""},
      {NewCardForMonoNoise, 14, "Cutoff", 34, 10, 16384, 500, nullptr},
      {NewCardForMonoNoise2, 7, "Glide", 40, 0, 5024, 12, nullptr},
      {NewCardForMonoNoise2, 9, "Attack", 8, 0, 3072, 5, nullptr},
      {NewCardForMonoNoise2, 11, "Sustain", 8, 0, 127, 10, nullptr},
      {NewCardForMonoNoise2, 12, "Release", 8, 0, 6144, 45, nullptr},
      {NewCardForMonoNoise2, 13, "Flt", 39, 0, 1, 1, ""},
      {NewCardForMonoNoise2, 14, "Cutoff", 34, 10, 16384, 2048, nullptr},
      {NewCardForMonoNoise2, 15, "Q", 34, 1, 1300, 25, "Resonance"},
      {NewCardForMonoNoise2, 23, "DeTune4", 25, -36, 36, 24, ""},
      {NewCardForMonoNoise2, 25, "Delay", 21, 1, 2500, 90, ""},
      {NewCardForMonoNoise2, 26, "Fbk", 53, -127, 127, 64, ""},
      {NewCardForMonoNoise2, 28, "White", 11, 0, 1, 0, ""},
  };
  for (const TEntry& E : Entries) {
    // Each row gets its own card, so no row depends on the order of the table.
    std::unique_ptr<TToneCell> Cell(CardOf(E.Factory()));
    Cell->SetSampleRate(kMonoRate, 1);
    Cell->SetupParameters();
    SCOPED_TRACE(Cell->FName + " " + std::to_string(E.Index));
    const TToneCellController& C = Cell->FControllers[E.Index];
    EXPECT_EQ(C.Name.Str(), E.Name);
    EXPECT_EQ(C.DisplayKind, E.Kind);
    EXPECT_EQ(C.Min, E.Min);
    EXPECT_EQ(C.Max, E.Max);
    EXPECT_EQ(C.Default, E.Default);
    if (E.Text) EXPECT_EQ(C.Description.Str(), E.Text);
  }
  // MonoSynth names its waves.
  std::unique_ptr<TToneCell> Synth(CardOf(NewCardForMonoSynth()));
  Synth->SetupParameters();
  // Raw values of parameter 13, Wave, whose range is 0 to 32 in the table above. Both 4 and the
  // maximum 32 must read Noise.
  const std::pair<Integer, const char*> Names[] = {{0, "Saw"}, {1, "Sine"}, {3, "Triangle"}, {4, "Noise"}, {32, "Noise"}};
  for (auto [Raw, Name] : Names) {
    TCardText Text;
    Synth->GetParameterText(2, 13, Raw, Text);  // by parameter index, as the card window asks
    EXPECT_EQ(Text.Str(), Name) << Raw;
  }
}

// ---- Pitch, glide and note handling ------------------------------------------------

TEST_F(MonoCard, PitchFollowsTheNoteTuneAndFine) {
  struct TCase {
    TToneCellHandle (*Factory)();
    Integer Note, Tune, Fine;
  } Cases[] = {
      {NewCardForMonoSynth, 57, 0, 0}, {NewCardForMonoSynth, 69, 0, 50}, {NewCardForMonoSynth, 60, -12, 0},
      {NewCardForMonoFM, 64, 0, 0},    {NewCardForMonoFM, 76, 2, -25},
  };
  for (const TCase& C : Cases) {
    Make(C.Factory);
    SCOPED_TRACE(Card->FName + " note " + std::to_string(C.Note));
    PlainTone();
    // Wave 1 is the sine, which crosses zero cleanly twice a period and so suits the zero-crossing
    // measurement.
    if (Card->FName == "MonoSynth") Set("Wave", 1);
    Set("Tune", C.Tune);
    Set("Fine", C.Fine);
    NoteOn(SmallInt(C.Note));
    const std::vector<Single> Y = Render(300);
    // Tune counts semitones and Fine hundredths of one: note 76 with Tune 2 and Fine -25 gives
    // 77.75. The last factor raises the pitch by 2/16383 of a semitone, far below the tolerance.
    const double Expected = NoteHz(C.Note + C.Tune + C.Fine * 0.01) * std::pow(2.0, 2.0 / 16383 / 12);
    // The first 50 blocks are skipped to leave out the start of the note. A tolerance of 0.2 % is
    // about 3.5 cents, so a Fine of 25 or 50 that had no effect would be noticed.
    EXPECT_NEAR(MeasureFrequency(Y, 50 * kMonoBlock), Expected, Expected * 0.002);
  }
}

TEST_F(MonoCard, GlideSlidesLinearlyInSemitonesFromThePreviousNote) {
  Make(NewCardForMonoSynth);
  PlainTone();
  Set("Wave", 1);
  Set("Glide", 100);
  NoteOn(60);  // the first note starts at its own pitch
  std::vector<Single> First = Render(40);
  EXPECT_NEAR(MeasureFrequency(First, 5 * kMonoBlock), NoteHz(60), NoteHz(60) * 0.003);
  NoteOff(60);
  Render(200);  // the first note has ended; the next still glides from it
  NoteOn(72);
  const std::vector<Single> Y = Render(200);
  // Around 50 ms the glide is half way: note 66; from 100 ms on it is 72.
  const double Middle = MeasureFrequency(Y, 45 * kMonoBlock, 55 * kMonoBlock);
  // The window from 45 to 55 ms covers notes 65.4 to 66.6, centred on 66. A glide linear in hertz
  // would be at 1.5 times the starting frequency half way instead of 1.414 times, about 6 % too
  // high and outside the 2 % allowed.
  EXPECT_NEAR(Middle, NoteHz(66), NoteHz(66) * 0.02);
  EXPECT_NEAR(MeasureFrequency(Y, 110 * kMonoBlock), NoteHz(72), NoteHz(72) * 0.003);
  // With Glide 0 a new note starts at its own pitch.
  Set("Glide", 0);
  // Note 72 is still held here, so the jump to the new pitch is checked on an overlapping note.
  NoteOn(48);
  const std::vector<Single> Z = Render(40);
  EXPECT_NEAR(MeasureFrequency(Z, 2 * kMonoBlock), NoteHz(48), NoteHz(48) * 0.003);
}

TEST_F(MonoCard, AHeldNoteIsContinuedByMonoSynthAndRestartedByMonoKick) {
  struct TCase {
    TToneCellHandle (*Factory)();
    bool Restarts;
  } Cases[] = {{NewCardForMonoSynth, false}, {NewCardForMonoFM, false}, {NewCardForMonoKick, true},
               {NewCardForMonoNoise, true}};
  for (const TCase& C : Cases) {
    Make(C.Factory);
    SCOPED_TRACE(Card->FName);
    PlainTone();
    NoteOn(60);
    Render(100);  // at sustain
    const Single Before = Voice()->FEnv1.FOut;
    // Without a level near full the comparison below would prove little: a silent voice would also
    // count as continued.
    ASSERT_GT(Before, 0.9f);
    NoteOn(64);
    // One block is about 1 ms, half of the 2 ms ramp, so a restarted envelope should be near half
    // its level, well under the 0.8 limit.
    Render(1);
    // A restart ramps the level towards 0 in 2 ms before its attack.
    if (C.Restarts)
      EXPECT_LT(Voice()->FEnv1.FOut, Before * 0.8f);
    else
      EXPECT_NEAR(Voice()->FEnv1.FOut, Before, 1e-3);
    EXPECT_EQ(Voice()->FNote, 64);
    // A note off for the earlier, overlapped note does nothing.
    NoteOff(60);
    EXPECT_EQ(Voice()->FState, kVoiceHeld);
    NoteOff(64);
    EXPECT_EQ(Voice()->FState, kVoiceReleased);
    // Release is left at each card's default, which has to run out within these 150 blocks.
    Render(150);
    EXPECT_EQ(Voice()->FState, kVoiceIdle) << "the release ends the note";
    EXPECT_EQ(Card->FOutputPresent, 0);
  }
}

TEST_F(MonoCard, KickSweepsFromFrqStartToFrqEndOverFrqDecay) {
  Make(NewCardForMonoKick);
  // Both modulators and the distortion are switched off so that the sweep alone decides the pitch.
  // FrqStart, FrqEnd and FrqDecay keep their defaults of 12, -12 and 80.
  Set("Mod1Amt", 0);
  Set("Mod2Amt", 0);
  Set("Distortion", 0);
  Set("Sustain", 127);
  Set("Attack", 1);
  NoteOn(48);
  const std::vector<Single> Y = Render(300);
  // At 40 ms the sweep is half way (note + 0); after 80 ms it rests at -12.
  EXPECT_NEAR(MeasureFrequency(Y, 30 * kMonoBlock, 50 * kMonoBlock), NoteHz(48), NoteHz(48) * 0.05);
  EXPECT_NEAR(MeasureFrequency(Y, 100 * kMonoBlock), NoteHz(36), NoteHz(36) * 0.003);
  // The sweep falls 24 semitones in 80 ms, or 0.3 per ms. Between 2 and 12 ms the offset goes from
  // 11.4 to 8.4, so the average lies near note 57.9, just above the limit.
  EXPECT_GT(MeasureFrequency(Y, 2 * kMonoBlock, 12 * kMonoBlock), NoteHz(57));
}

TEST_F(MonoCard, DistortionReplacesSawValuesBeyondTheThresholdByTwiceTheirSign) {
  // With the filter wide open and the envelope at full sustain the output
  // is the shaped saw: Distortion 1000 gives only +-2, 0 keeps the saw in
  // [-1, 1].
  for (Integer Distortion : {0, 1000}) {
    Make(NewCardForMonoSynth);
    PlainTone();
    // Must come after PlainTone, which sets Distortion to 0.
    Set("Distortion", Distortion);
    Set("Wave", 0);
    NoteOn(45);
    std::vector<Single> Y = Render(200);
    Y.erase(Y.begin(), Y.begin() + 100 * kMonoBlock);
    // The comparison is by magnitude, so the element found may be negative; the outer fabs turns
    // it into a peak level.
    const Single Peak = std::fabs(*std::max_element(Y.begin(), Y.end(), [](Single A, Single B) {
      return std::fabs(A) < std::fabs(B);
    }));
    size_t Near2 = std::count_if(Y.begin(), Y.end(), [](Single V) { return std::fabs(std::fabs(V) - 2.0f) < 0.1f; });
    if (Distortion == 0) {
      EXPECT_LT(Peak, 1.2f);
      EXPECT_EQ(Near2, 0u);
    } else {
      // A tenth of the samples may lie away from the two levels, which leaves room for the
      // transitions between them.
      EXPECT_GT(double(Near2), 0.9 * Y.size());
    }
  }
}

// ---- Noise -------------------------------------------------------------------------

TEST_F(MonoCard, NoiseFiltersShiftTheBandEnergy) {
  // White noise through the low-pass at 1 kHz against the high-pass at
  // 8 kHz: the share of energy below 2 kHz and above 6 kHz turns round.
  double LowShare[2];
  // Flt is both the filter setting, 0 for low-pass and 1 for high-pass, and the index into
  // LowShare.
  for (Integer Flt : {0, 1}) {
    Make(NewCardForMonoNoise2);
    PlainTone();
    Set("White", 1);
    Set("NoiseOut", 1000);
    Set("Refeed", 0);
    Set("Flt", Flt);
    Set("Cutoff", Flt == 0 ? 1000 : 8000);
    Set("Q", 1000);  // damping 0.3: little resonance peak
    NoteOn(60);
    std::vector<Single> Y = Render(80);
    Y.erase(Y.begin(), Y.begin() + 20 * kMonoBlock);
    // 80 blocks give 3520 samples and dropping 20 blocks leaves 2640, so this shortens the vector
    // and never pads it with zeros.
    Y.resize(2048);
    // The range from 2 to 6 kHz is left out, so the filters' slopes weigh less in the result.
    const double Low = BandEnergy(Y, 50, 2000), High = BandEnergy(Y, 6000, 20000);
    // A silent card would give 0 / 0, which is NaN; both comparisons below are false for NaN, so
    // silence fails the test.
    LowShare[Flt] = Low / (Low + High);
  }
  EXPECT_GT(LowShare[0], 0.9);
  EXPECT_LT(LowShare[1], 0.1);
}

TEST_F(MonoCard, NoiseTwoFeedsItsDelayOnlyDuringRefeed) {
  for (Integer Refeed : {0, 200}) {
    Make(NewCardForMonoNoise2);
    PlainTone();
    Set("Flt", 0);
    Set("NoiseOut", 0);  // only the delay line is heard
    // With the direct noise off, Refeed 0 must leave the delay line empty, so the energy is
    // compared with exactly zero and not with a small limit.
    Set("Refeed", Refeed);
    Set("Delay", 50);
    NoteOn(60);
    const std::vector<Single> Y = Render(100);
    if (Refeed == 0)
      EXPECT_EQ(Energy(Y, 0, Y.size()), 0.0);
    else
      EXPECT_GT(Energy(Y, 0, Y.size()), 1.0);
  }
}

// ---- In the rack and the song ------------------------------------------------------

TEST(MonoCardSong, EachCardsNotesSoundAtTheirTimesInTheOfflineExport) {
  // The cards are given by library name, as in the first test, and not by factory; all five are
  // checked with the same note, 57.
  for (const char* Library : {"ZQPMONOSYNTH1LIB.DLL", "ZQPMONOFMSYNTH1LIB.DLL", "ZQPMONOKICK1LIB.DLL",
                              "ZQPMONONOISE1LIB.DLL", "ZQPMONONOISE2LIB.DLL"})
    ExpectOnsetsAtTheNoteTimes(Library, 57);
}

}  // namespace
