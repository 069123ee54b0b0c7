// The brass model on its own and the "Brass" card as the rack drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physmodels/models/brass.h"
#include "physmodels/tests/pitch.h"

namespace {

constexpr double kBrassRate = 44100;
constexpr double kBrassPi = 3.14159265358979323846;

}  // namespace

// A fresh model is built for each rate, so nothing carries over from the one before. The lowest
// pitch the bore has room for sets its length: at 44100 that is 44100 / 3 + 1 = 14701 samples.
TEST(BrassModel, InitialStateAndRate) {
  for (Integer Rate : {44100, 48000, 22050}) {
    SCOPED_TRACE(Rate);
    TDSPSTK_Brass M;
    M.SetSampleRate(Rate, 1);
    EXPECT_DOUBLE_EQ(M.FLength, Rate / 3.0 + 1.0);
    EXPECT_EQ(M.FBore.FSize, static_cast<Integer>(std::nearbyint(Rate / 3.0 + 1.0)) + 1);
    // The bore starts at half its length, rounded to a whole sample. At 44100 half is 7350.5, and
    // nearbyint in its default mode sends a tie to the even neighbour, 7350; at 22050 it turns
    // 3675.5 into 3676.
    EXPECT_FLOAT_EQ(M.FBore.GetDelay(), static_cast<Single>(std::nearbyint(0.5 * (Rate / 3.0 + 1.0))));
    EXPECT_FLOAT_EQ(M.FMouthFactor, 0.3f);
    EXPECT_FLOAT_EQ(M.FBoreFactor, 0.85f);
    EXPECT_FLOAT_EQ(M.FVibratoGain, 1.0f);
    EXPECT_EQ(M.FMaxPressure, 0.0f);
    EXPECT_FLOAT_EQ(M.FLip.FGain, 0.03f);
    EXPECT_FLOAT_EQ(M.FDCBlock.FA[1], -0.99f);
    // The breath envelope keeps the rate it was made with.
    EXPECT_NEAR(M.FBreath.FAttackRate, 1 / (0.005 * kBrassRate), 1e-7);
    EXPECT_NEAR(M.FBreath.FReleaseRate, 1 / (0.01 * kBrassRate), 1e-7);
    // The vibrato's step belongs to the new rate.
    EXPECT_NEAR(M.FVibrato.FPhaseStep, 6.137 * 256 / Rate, 1e-6);
    // Silent until blown.
    for (Single V : PlayModel(M, 500)) ASSERT_EQ(V, 0.0f);
  }
}

TEST(BrassModel, FrequencySetsBoreAndLip) {
  struct TCase {
    Single Hz;
    double Plays;
  };
  // Zero and negative frequencies fall back to 12 Hz, which keeps the division for the bore length
  // finite.
  for (const TCase& C : {TCase{440, 440}, TCase{110, 110}, TCase{0, 12}, TCase{-5, 12}}) {
    SCOPED_TRACE(C.Hz);
    TDSPSTK_Brass M;
    M.SetFrequency(C.Hz);
    // Two periods plus three samples: 440 Hz gives 44100 / 440 * 2 + 3, about 203.5, and the 12 Hz
    // fallback gives 7353, which still fits the bore.
    const double Slide = kBrassRate / C.Plays * 2 + 3;
    EXPECT_NEAR(M.FSlideTarget, Slide, 1e-3 * Slide);
    EXPECT_NEAR(M.FBore.GetDelay(), Slide, 1e-3 * Slide);
    EXPECT_FLOAT_EQ(M.FLipTarget, static_cast<Single>(C.Plays));
    // The lip is a two-pole resonance of radius 0.997: the last coefficient is the radius squared,
    // and the middle one places the peak at the note.
    EXPECT_NEAR(M.FLip.FA[2], 0.997 * 0.997, 1e-6);
    EXPECT_NEAR(M.FLip.FA[1], -2 * 0.997 * std::cos(2 * kBrassPi * C.Plays / kBrassRate), 1e-6);
    EXPECT_EQ(M.FLip.FB[0], 1.0f);  // not normalised
    EXPECT_EQ(M.FLip.FB[2], 0.0f);
  }
}

TEST(BrassModel, ControlChanges) {
  const double F = 330;
  struct TCase {
    SmallInt Number;
    Single Value;
    std::function<void(const TDSPSTK_Brass&)> Check;
  };
  const std::vector<TCase> Cases = {
      {1, 127, [](const TDSPSTK_Brass& M) { EXPECT_FLOAT_EQ(M.FVibratoGain, 0.4f); }},
      {1, -20, [](const TDSPSTK_Brass& M) { EXPECT_EQ(M.FVibratoGain, 0.0f); }},
      {2, 127,
       [F](const TDSPSTK_Brass& M) {
         // The top of control 2 tunes the lip two octaves above the note, 1320 Hz for 330; the
         // bottom, checked below, puts it two octaves under, 82.5 Hz.
         EXPECT_NEAR(M.FLip.FA[1], -2 * 0.997 * std::cos(2 * kBrassPi * F * 4 / kBrassRate), 1e-5);
         EXPECT_FLOAT_EQ(M.FLipTarget, static_cast<Single>(F));  // the note's lip stays the target
       }},
      {2, 0,
       [F](const TDSPSTK_Brass& M) {
         EXPECT_NEAR(M.FLip.FA[1], -2 * 0.997 * std::cos(2 * kBrassPi * F / 4 / kBrassRate), 1e-5);
       }},
      {4, 63.5f,
       [F](const TDSPSTK_Brass& M) { EXPECT_NEAR(M.FBore.GetDelay(), (kBrassRate / F * 2 + 3) * 1.0, 1e-2); }},
      {8, 100, [](const TDSPSTK_Brass& M) { EXPECT_NEAR(M.FBoreFactor, 100 / 127.0, 1e-6); }},
      {11, 4.5f, [](const TDSPSTK_Brass& M) { EXPECT_FLOAT_EQ(M.FVibrato.FFrequency, 4.5f); }},
      {128, 106,
       [](const TDSPSTK_Brass& M) {
         // Both fields must move: the target steers the envelope now, and the sustain level is
         // where a later note settles.
         EXPECT_NEAR(M.FBreath.FSustainLevel, 106 / 127.0, 1e-6);
         EXPECT_NEAR(M.FBreath.FTarget, 106 / 127.0, 1e-6);
       }},
      {5019, 40, [](const TDSPSTK_Brass& M) { EXPECT_NEAR(M.FMouthFactor, 40 / 127.0, 1e-6); }},
      {3, 100,
       [](const TDSPSTK_Brass& M) {
         // Number 3 has no meaning for this model, so the mouth, bore and vibrato settings must
         // keep their defaults.
         EXPECT_FLOAT_EQ(M.FMouthFactor, 0.3f);
         EXPECT_FLOAT_EQ(M.FBoreFactor, 0.85f);
         EXPECT_FLOAT_EQ(M.FVibratoGain, 1.0f);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Number);
    TDSPSTK_Brass M;
    // The frequency comes first because controls 2 and 4 scale the lip and bore of the current
    // note.
    M.SetFrequency(static_cast<Single>(F));
    M.ControlChange(C.Number, C.Value);
    C.Check(M);
  }
}

TEST(BrassModel, VolumeBeforeANoteSetsTheLevelTheBreathDecaysTo) {
  TDSPSTK_Brass M;
  M.ControlChange(128, 63.5f);
  M.NoteOn(220, 1.0f);
  Single Peak = 0;
  for (int I = 0; I < 2000; ++I) {
    M.Process();
    Peak = std::max(Peak, M.FBreath.FOut);
  }
  // The attack still climbs to the full 1.0 of the note; 63.5 / 127 = 0.5 shows up afterwards as
  // the level the decay ends on.
  EXPECT_FLOAT_EQ(Peak, 1.0f);
  EXPECT_FLOAT_EQ(M.FBreath.FOut, 0.5f);
  EXPECT_EQ(M.FBreath.GetState(), kAdsrSustain);
}

// The lip filter sits on the note and the bore on twice its period plus
// three samples: the model speaks from about C5 up, a little sharp of the
// note (the lips push the bore's mode up by some 15 to 40 cents), and its
// pitch follows the notes interval for interval.
TEST(BrassModel, SoundsTheNoteAndFollowsItsIntervals) {
  double Last = 0;
  for (double Note : {72.0, 76.0, 80.0, 84.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_Brass M;
    M.ControlChange(1, 0);  // no vibrato
    M.NoteOn(static_cast<Single>(NoteHz(Note)), 0.6f);
    PlayModel(M, 8820);  // the attack
    const std::vector<Single> S = PlayModel(M, 8820);
    Single Peak = 0;
    for (Single V : S) Peak = std::max(Peak, std::fabs(V));
    EXPECT_GT(Peak, 0.01f);
    const double Hz = MeasurePitch(S, kBrassRate, NoteHz(Note));
    EXPECT_NEAR(Cents(Hz, NoteHz(Note)), 0.0, 45.0);
    // Neighbouring notes are four semitones apart, hence 400 cents. Comparing two measured pitches
    // cancels the sharpness they share, so this bound can be much tighter than the 45 cents above.
    // The first note has no predecessor and is skipped.
    if (Last > 0) EXPECT_NEAR(Cents(Hz, Last), 400.0, 12.0);
    Last = Hz;
  }
}

TEST(BrassModel, NoteOffReleasesTheBreath) {
  TDSPSTK_Brass M;
  M.NoteOn(440, 1.0f);
  PlayModel(M, 4410);
  M.NoteOff(1.0f);
  EXPECT_EQ(M.FBreath.GetState(), kAdsrRelease);
  // At 0.005 a sample a breath level of 1 is gone after 200 samples, so the 300 played next are
  // enough to reach the done state.
  EXPECT_FLOAT_EQ(M.FBreath.FReleaseRate, 0.005f);
  PlayModel(M, 300);
  EXPECT_EQ(M.FBreath.GetState(), kAdsrDone);
}
