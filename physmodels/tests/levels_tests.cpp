// Every instrument card the program offers, at its defaults, plays a note
// and a chord at a level a user can work with: loud enough to hear, below
// full scale. The cards come from the card registry, so a new card is
// checked without being named here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "instruments/instrumentcards.h"
#include "instruments/tests/carddriver.h"
#include "physmodels/physmodelcards.h"
#include "rack/rack/cardregistry.h"
#include "rack/voices/synthbase.h"

namespace {

constexpr Integer kLevelRate = 44100;
// PeakDb scans twice this many samples in a block, so the value goes with the block length that
// MakeCard passes to SetSampleRate; change the two together.
constexpr Integer kLevelFrames = 44;  // 1-ms blocks
constexpr Integer kLevelBlocks = 1500;
// In linear terms the floor is a peak of 10^(-30/20), about 0.032, and the ceiling below is a peak
// of exactly 1.0.
constexpr double kLevelFloorDb = -30.0;
constexpr double kLevelCeilingDb = 0.0;

// Cards that must differ at their defaults, with the reason and the
// highest peak they may reach (dBFS, over the note and the chord), so that
// a card which grows louder still fails. Most sum their voices with no
// headroom: a held chord of three notes is up to 9.5 dB over one note.
struct TLevelException {
  // Streamed into the failing check, so whoever sees a card go over its ceiling reads at once why
  // the card has one of its own.
  const char* Reason;
  // An upper bound alone: a card in the table has no floor, which is what lets the cards that are
  // silent without user material pass.
  double CeilingDb;
};
// Keyed by the factory name as it stands in the card registry. The table is built on the first
// call and lives until the program ends, so an iterator from one call can be compared with end()
// from another.
const std::map<std::string, TLevelException>& Exceptions() {
  static const std::map<std::string, TLevelException> Table = {
      {"NewCardForSampler1", {"plays the samples the user loads: silent with none", kLevelCeilingDb}},
      {"NewCardForSampler2", {"plays the samples the user loads: silent with none", kLevelCeilingDb}},
      {"NewCardForWaveSynth", {"plays the waves the user loads: silent with none", kLevelCeilingDb}},
      {"NewCardForAudioCard", {"plays the audio input or a file the user picks: silent with none", kLevelCeilingDb}},
      {"NewCardForSoundIn", {"routes the audio input: silent with none", kLevelCeilingDb}},
      {"NewCardForFMSynth",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        8.5}},
      {"NewCardForZQPSynth3",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        3.5}},
      {"NewCardForKQSynth2",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        6.0}},
      {"NewCardForZQPSynth2",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        4.5}},
      {"NewCardForBSynth",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        7.0}},
      {"NewCardForYVSynth",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        3.5}},
      {"NewCardForQNFMSynth",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        9.0}},
      {"NewCardForQNFMSynth2",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        6.0}},
      {"NewCardForString",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        7.0}},
      {"NewCardForFMFlute",
       {"its envelopes sustain at up to 7 (the FM sustain table starts at 10): one note near full scale, a chord its "
        "voices summed over that",
        12.0}},
      {"NewCardForModalBar",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        2.0}},
      {"NewCardForBottle",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        4.5}},
      {"NewCardForShakers",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it (random strikes)",
        15.0}},
      {"NewCardForBowed",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        8.0}},
      {"NewCardForSaxofony",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        11.0}},
      {"NewCardForKQSynth3",
       {"voices summed with no headroom: one note below or near full scale, a "
        "chord over it",
        9.5}},
      {"NewCardForMonoSynth",
       {"monophonic: the default distortion 500 turns every saw value beyond 0.5 into 2, and the velocity (100/127) "
        "scales it twice, in the voice gain and in the envelope: 2 x 0.62 = 1.24, which its 2048-Hz low-pass "
        "overshoots at the saw's 4-unit jump; one note about +3.3 dBFS",
        5.0}},
      {"NewCardForMonoFM",
       {"monophonic: the default distortion 500 turns every sine value beyond 0.5 into 2, and the velocity "
        "(100/127) scales it twice, in the voice gain and in the envelope: 2 x 0.62 = 1.24, a little more after its "
        "low-pass; one note about +2.5 dBFS",
        4.0}},
      {"NewCardForMonoNoise2",
       {"monophonic: four held noises summed x 0.5 and the default distortion 500 make steps of +-2; its default "
        "high-pass passes a jump from -2 to 2 nearly whole, the velocity (100/127) scales it twice (0.62) and the "
        "feedback delay adds echoes at 64/127: 5 to 9 dB over full scale",
        12.0}},
      {"NewCardForKQSynth6",
       {"six oscillators play the same sine in phase at amount 90 %, weighted by envelope 1 (its attack peaks at the "
        "velocity, 100/127), master gain 1; their pans (64, 66, 60, 76, 40, 64) sum to 3.09 on the left: one note "
        "3.09 x 0.9 x 0.787 = 2.19 (+6.8 dBFS), a chord its voices summed over that",
        16.0}},
      {"NewCardForZQPSynth6",
       {"six in-phase sines at amount 90 % whose pans sum to 3.09 on the left, the velocity (100/127) entering three "
        "times (envelope-1 weight, the amp-to-envelope gain, the voice gain): one note 3.09 x 0.9 x 0.787^3 = 1.35 "
        "(+2.6 dBFS), a chord its voices summed over that",
        10.0}},
      {"NewCardForFuzzSynth",
       {"the fuzz turns every sample above 0.1 into 3.5 before the voice gain (envelope 1 times velocity, 0.787 x "
        "0.787 at the attack peak): one note 3.5 x 0.62 = 2.17 (+6.7 dBFS), a chord its voices summed over that",
        18.0}},
      {"NewCardForHSynth2",
       {"three oscillator groups at amount 100 play the same sine in phase, each at master gain 1 and centre pan "
        "(64/127 right): one note 3 x 0.504 = 1.51 (+3.6 dBFS), a chord its voices summed over that",
        11.0}},
      {"NewCardForTube",
       {"the output is read from the tube line, which holds the unsaturated sum of the input term ((0.85 fb + 0.25) x "
        "an input up to 1) and the fed-back sample x 0.99, the saturator holding fb to its clip level 1.4, then the "
        "allpass stage at feedback 0.5, which as the card defines it (out = line - input) lifts some frequencies by up "
        "to 5/3: the line reaches about 4.7 before the envelope (velocity 100/127) and master gain 1; one note about "
        "+11 dBFS to both sides at full, a chord its voices summed over that",
        21.0}},
      {"NewCardForMultistring",
       {"three exciters at gain 1, their sum times 3, feed each of four strings for 171 to 323 samples, longer than "
        "the loop of note 60 (about 168 samples), with loop gains 0.90 to 0.98: the excitation builds up in the loop "
        "and the four strings at amount 1 are summed, one note about +18 dBFS, a chord its notes summed over that",
        29.0}},
      {"NewCardForStifKarp",
       {"the noise-adjust row sets the pluck noise's range to 32 x value: the default 127 plucks with noise many times "
        "the unit noise",
        21.0}},
      {"NewCardForSitar",
       {"the noise-adjust row sets the excitation noise's range to 64 x value: the default 40 excites the string with "
        "noise tens of times the unit noise",
        25.0}},
      {"NewCardForFMVoices",
       {"its envelopes sustain at 10 (the FM sustain table starts at 10, ten times the toolkit's 1): one note about 13 "
        "dBFS, 18 dB over the toolkit's",
        23.5}},
      {"NewCardForMesh2D",
       {"the mesh sounds at the toolkit's level, but the card's master gain defaults to 10.24 (+20 dB); the user turns "
        "it down",
        16.5}},
      {"NewCardForFlute",
       {"the breath noise moves the peak by a few dB: a chord about -1 dBFS, "
        "at times just over",
        3.0}},
      {"NewCardForClarinet",
       {"the reed builds slowly at the default pressure: one note about -28 "
        "dBFS, by breath noise at times below -30",
        0.0}},
  };
  return Table;
}

// Makes a card with its default parameters applied, owned by the caller. The result is null when
// the factory yields no tone cell; InstrumentCards filters those out, which is why the level tests
// dereference the result without a check.
std::unique_ptr<TToneCell> MakeCard(TToneCellFactory Factory) {
  std::unique_ptr<TToneCell> C(CardOf(Factory()));
  if (!C) return C;
  C->SetSampleRate(kLevelRate, 1);
  // SetupParameters comes before ApplyAllParameters because the defaults have to exist before they
  // can be sent to the sound engine.
  C->SetupParameters();
  C->ApplyAllParameters(false);
  // The cast gives null for cards that are not built on the synth base, and those skip the
  // polyphony step.
  if (auto* Synth = dynamic_cast<TToneCellSynthBase*>(C.get())) Synth->ApplyPolyphony();
  return C;
}

// Holds the notes at velocity 100 and returns the highest peak in dBFS. The notes are still on
// when it returns, so a second measurement needs a new card.
double PeakDb(TToneCell& Card, const std::vector<SmallInt>& Notes) {
  // The notes all start before the first block is rendered, so the voices of a chord attack
  // together and their peaks can add up.
  for (SmallInt N : Notes) CardNoteOn(Card, N, 100);
  Single Peak = 0;
  for (Integer B = 0; B < kLevelBlocks; ++B) {
    // The guard lives for one pass of the loop: the lock is held while the block is rendered and
    // read, and let go before the next one.
    TAppLockGuard Guard;
    Card.RenderBlock();
    // A block flagged as having no output is left out, so its buffer contents cannot count towards
    // the peak.
    if (!Card.FOutputPresent) continue;
    const auto& Block = Card.FOutputs[0].OutputSum->FBlock;
    // Twice the frame count covers both channels, 88 samples a block, so the louder side decides.
    // That matters for cards whose pans favour one side.
    for (Integer I = 0; I < 2 * kLevelFrames; ++I) Peak = std::max(Peak, std::abs(Block[I]));
  }
  // A peak of 0.5 gives -6.0 dB. Silence would give minus infinity, so it is reported as -400, a
  // finite number that prints well and still falls below the floor.
  return Peak > 0 ? 20.0 * std::log10(double(Peak)) : -400.0;
}

// Keeps the factory rather than a card, so that a test can build a fresh card for each
// measurement; the name finds the exception and labels the output.
struct TInstrumentCard {
  std::string Factory;
  TToneCellFactory Make;
};

// The registered factories whose cards are instruments.
std::vector<TInstrumentCard> InstrumentCards() {
  // Both registrations have to run before the table is read and the names are looked up. The other
  // test repeats them, so either can be run alone.
  RegisterPhysModelCards();
  RegisterInstrumentCards();
  std::vector<TInstrumentCard> Out;
  std::set<std::string> Seen;
  for (const TBuiltinCardEntry& E : BuiltinCardTable()) {
    // insert reports false in second for a name it already holds, so a factory listed under
    // several entries is measured once.
    if (!Seen.insert(E.FactoryName).second) continue;
    TToneCellFactory F = ToneCellFactory(E.FactoryName);
    if (!F) continue;
    // The kind can be asked only of a finished card, so one is built here for the question and
    // destroyed at the end of the pass.
    auto Card = MakeCard(F);
    if (Card && Card->CardKind() == kCardKindInstrument) Out.push_back({E.FactoryName, F});
  }
  return Out;
}

TEST(InstrumentLevels, EachCardPlaysANoteAndAChordAtAUsableLevel) {
  const std::vector<TInstrumentCard> Cards = InstrumentCards();
  // With an empty list the loop below would check nothing and the test would pass, so that case is
  // ruled out first.
  ASSERT_FALSE(Cards.empty());
  for (const TInstrumentCard& C : Cards) {
    SCOPED_TRACE(C.Factory);
    // The note and the chord get separate cards, so the held note does not sound on into the
    // chord. The temporary card lives until the full expression ends, long enough for PeakDb to
    // use it by reference.
    const double Note = PeakDb(*MakeCard(C.Make), {60});
    const double Chord = PeakDb(*MakeCard(C.Make), {60, 64, 67});
    // Printed for passing cards too, which gives the measured figures needed when a ceiling has to
    // be set or moved.
    std::printf("%-28s note %7.1f dBFS  chord %7.1f dBFS\n", C.Factory.c_str(), Note, Chord);
    const auto E = Exceptions().find(C.Factory);
    if (E != Exceptions().end()) {
      // The louder of the two is held to the card's own ceiling, then the common limits are
      // skipped. With a ceiling of 8.5, a note at -1 and a chord at 8 pass, a chord at 9 fails.
      EXPECT_LE(std::max(Note, Chord), E->second.CeilingDb) << E->second.Reason;
      continue;
    }
    for (double Db : {Note, Chord}) {
      EXPECT_GE(Db, kLevelFloorDb);
      EXPECT_LE(Db, kLevelCeilingDb);
    }
  }
}

// Where a card is loud by its own gain terms, one note at velocity 100 peaks
// where those terms put it; a scale applied twice or lost shows up here.
TEST(InstrumentLevels, OneNotePeaksWhereTheCardsGainTermsPutIt) {
  RegisterPhysModelCards();
  RegisterInstrumentCards();
  // About 0.787, or -2.1 dB, for each time the velocity enters the gain.
  constexpr double Vel = 100.0 / 127.0;
  // Left pan gains of the six oscillators (pans 64, 66, 60, 76, 40, 64).
  constexpr double SixLeft = 6.0 - (64 + 66 + 60 + 76 + 40 + 64) / 127.0;
  // Peak is linear and becomes dB in the check below: 3 x 64/127 = 1.51 is +3.6 dBFS, and 3.5 x
  // 0.787 x 0.787 = 2.17 is +6.7 dBFS.
  const struct {
    const char* Factory;
    double Peak;
  } Cases[] = {
      {"NewCardForHSynth2", 3.0 * 64.0 / 127.0},                 // three sine groups, right side
      {"NewCardForKQSynth6", SixLeft * 0.9 * Vel},                // envelope 1 once
      {"NewCardForZQPSynth6", SixLeft * 0.9 * Vel * Vel * Vel},  // the velocity three times
      {"NewCardForFuzzSynth", 3.5 * Vel * Vel},                   // clipped to 3.5, then the voice gain
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Factory);
    TToneCellFactory F = ToneCellFactory(C.Factory);
    // Stops at a name the registry does not know, before MakeCard would call an empty factory.
    ASSERT_TRUE(F);
    // 0.25 dB is about 3 % in level. One velocity factor too many or too few moves the peak by 2.1
    // dB, far outside it.
    EXPECT_NEAR(PeakDb(*MakeCard(F), {60}), 20.0 * std::log10(C.Peak), 0.25);
  }
}

}  // namespace
