// The flute and clarinet models on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "physmodels/models/clarinet.h"
#include "physmodels/models/flute.h"
#include "physmodels/tests/pitch.h"

namespace {

// Several tests never set a rate and compare a fresh model with this one, so they also rely on the
// models starting at 44100.
constexpr double kWoodwindRate = 44100;

// A flute as the card leaves it by default, without noise and vibrato so
// the pitch is the loop's alone.
void QuietFlute(TDSPSTK_Flute& M) {
  // Control 8 is the one setting here a note can't do without: a flute that never receives it puts
  // out nothing but zeros.
  M.ControlChange(8, 110);  // jet saturation 6.875
  M.ControlChange(4, 0);
  M.ControlChange(1, 0);
}

// Control 8 at 64 brings the reflection gain from its initial 0 to about -0.95, so the bore
// returns a wave to the reed. Noise and vibrato are off so that neither blurs the measured pitch.
void QuietClarinet(TDSPSTK_Clarinet& M) {
  M.ControlChange(8, 64);
  M.ControlChange(4, 0);
  M.ControlChange(1, 0);
}

}  // namespace

TEST(FluteModel, InitialStateAtEachRate) {
  for (Integer Rate : {44100, 48000, 22050}) {
    SCOPED_TRACE(Rate);
    TDSPSTK_Flute M;
    M.SetSampleRate(Rate, 1);
    // nearbyint rounds halves to even, which matters at 44100: 5513.5 becomes 5514. The other
    // rates give 6001 and 2757, the latter from 2757.25.
    const Integer Length = static_cast<Integer>(std::nearbyint(Rate / 8.0 + 1));
    EXPECT_EQ(M.FLength, Length);
    EXPECT_EQ(M.FBoreDelay.FSize, Length + 1);
    // The starting delays are the same at each rate, and 49 isn't 0.32 of 100: the jet ratio comes
    // into play once a frequency is set.
    EXPECT_FLOAT_EQ(M.FBoreDelay.GetDelay(), 100.0f);
    EXPECT_FLOAT_EQ(M.FJetDelay.GetDelay(), 49.0f);
    // The pole moves with the rate: 0.65 at 44100, 0.654 at 48000 and 0.6 at 22050. A numerator of
    // 1 - pole keeps the gain at zero frequency at one, and the filter gain of -1 then turns the
    // sign.
    const double Pole = 0.7 - 2205.0 / Rate;
    EXPECT_NEAR(M.FFilter.FA[1], -Pole, 1e-6);
    EXPECT_NEAR(M.FFilter.FB[0], 1 - Pole, 1e-6);
    EXPECT_FLOAT_EQ(M.FFilter.FGain, -1.0f);
    EXPECT_FLOAT_EQ(M.FDCBlock.FA[1], -0.99f);
    // Envelope rates are steps per sample: 5 ms at 44100 is 220.5 samples, so a step of about
    // 0.0045.
    EXPECT_NEAR(M.FAdsr.FAttackRate, 1 / (0.005 * Rate), 1e-7);
    EXPECT_NEAR(M.FAdsr.FDecayRate, 1 / (0.01 * Rate), 1e-7);
    EXPECT_FLOAT_EQ(M.FAdsr.FSustainLevel, 0.8f);
    EXPECT_NEAR(M.FVibrato.FPhaseStep, 5.925 * 256 / Rate, 1e-6);
    EXPECT_FLOAT_EQ(M.FJetRatio, 0.32f);
    EXPECT_EQ(M.FOutputGain, 0.0f);
  }
}

TEST(FluteModel, FrequencySetsBoreAndJet) {
  struct TCase {
    Single Hz;
    double Bore;
  };
  const double Length = std::nearbyint(kWoodwindRate / 8 + 1);
  // 440 Hz gives 98.23 samples. Zero and negative frequencies act as 12 Hz, 5 Hz would need 8818
  // samples and is held at the line's 5514, and 30000 Hz would come out negative and is raised to
  // 0.3.
  const TCase Cases[] = {{440, kWoodwindRate / 440 - 2}, {0, kWoodwindRate / 12 - 2},      {-3, kWoodwindRate / 12 - 2},
                         {5, Length},            {30000, 0.3},             {110, kWoodwindRate / 110 - 2}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Hz);
    TDSPSTK_Flute M;
    M.SetFrequency(C.Hz);
    EXPECT_NEAR(M.FBoreDelay.GetDelay(), C.Bore, 1e-3);
    // The jet takes its share of the bore after the limits are applied: 5514 samples give 1764.48,
    // not 0.32 of the 8818 asked for.
    EXPECT_NEAR(M.FJetDelay.GetDelay(), C.Bore * 0.32, 1e-3);
  }
  // The jet ratio set by control 2 holds for the next notes.
  TDSPSTK_Flute M;
  M.ControlChange(2, 127);
  EXPECT_FLOAT_EQ(M.FJetRatio, 0.56f);
  M.SetFrequency(220);
  EXPECT_NEAR(M.FJetDelay.GetDelay(), 0.56 * (kWoodwindRate / 220 - 2), 1e-3);
}

TEST(FluteModel, ControlChanges) {
  struct TCase {
    SmallInt Number;
    Single Value;
    std::function<void(const TDSPSTK_Flute&)> Check;
  };
  // The rows cover the edges too: 300 acts as 127, noise kind 36 ends as 32, control 11 is taken
  // directly in hertz, and the unhandled control 3 leaves the noise gain at its initial 0.15.
  const std::vector<TCase> Cases = {
      {1, 127, [](const TDSPSTK_Flute& M) { EXPECT_FLOAT_EQ(M.FVibratoGain, 0.4f); }},
      {1, 300, [](const TDSPSTK_Flute& M) { EXPECT_FLOAT_EQ(M.FVibratoGain, 0.4f); }},
      {4, 3, [](const TDSPSTK_Flute& M) { EXPECT_NEAR(M.FNoiseGain, 0.4 * 3 / 127, 1e-6); }},
      {8, 110, [](const TDSPSTK_Flute& M) { EXPECT_FLOAT_EQ(M.FJetTable.FLimit, 6.875f); }},
      {11, 2.5f, [](const TDSPSTK_Flute& M) { EXPECT_FLOAT_EQ(M.FVibrato.FFrequency, 2.5f); }},
      {128, 64, [](const TDSPSTK_Flute& M) { EXPECT_NEAR(M.FAdsr.FTarget, 64 / 127.0, 1e-6); }},
      {1090, 1, [](const TDSPSTK_Flute& M) { EXPECT_EQ(M.FNoise.FKind, 1); }},
      {1090, 36, [](const TDSPSTK_Flute& M) { EXPECT_EQ(M.FNoise.FKind, 32); }},
      {5019, 115,
       [](const TDSPSTK_Flute& M) {
         EXPECT_EQ(M.FNoise.FRange, 5060);
         EXPECT_FLOAT_EQ(M.FNoise.FLevel, 101.2f);
       }},
      {3, 100, [](const TDSPSTK_Flute& M) { EXPECT_FLOAT_EQ(M.FNoiseGain, 0.15f); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Number) + " " + std::to_string(C.Value));
    // A new model for each row keeps one control's effect out of the next row's check.
    TDSPSTK_Flute M;
    M.ControlChange(C.Number, C.Value);
    C.Check(M);
  }
}

TEST(FluteModel, WithoutJetSaturationTheJetIsSilent) {
  TDSPSTK_Flute M;
  M.NoteOn(440, 1.0f);
  // The peak pressure is 1.625, which times the sustain level of 0.8 makes 1.3.
  EXPECT_FLOAT_EQ(M.FMaxPressure, 1.3f / 0.8f);
  EXPECT_FLOAT_EQ(M.FOutputGain, 1.001f * 0.07f);
  EXPECT_EQ(PeakOf(PlayModel(M, 4410)), 0.0f);
}

// The jet delay lies in the loop beside the bore: the flute's period is the
// bore and the jet, the sample read back and the reflection filter's delay
// (pole / (1 - pole) at low frequencies), some five semitones under the
// note (the card's description says so); it keeps its intervals.
double FluteHz(double Note, double JetRatio = 0.32) {
  // For 440 Hz the bore is 98.23 samples and the pole 0.65, so the period is 1.32 * 98.23 + 1 +
  // 1.86 = 132.5 samples: about 333 Hz, some 483 cents under the note.
  const double Bore = kWoodwindRate / NoteHz(Note) - 2, Pole = 0.7 - 2205 / kWoodwindRate;
  return kWoodwindRate / ((1 + JetRatio) * Bore + 1 + Pole / (1 - Pole));
}

TEST(FluteModel, SoundsBelowTheNoteByItsJetAndKeepsIntervals) {
  double Last = 0;
  for (double Note : {67.0, 72.0, 79.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_Flute M;
    QuietFlute(M);
    M.NoteOn(static_cast<Single>(NoteHz(Note)), 0.8f);
    // The first 0.2 s are thrown away so that the attack doesn't disturb the measurement.
    PlayModel(M, 8820);
    const std::vector<Single> S = PlayModel(M, 8820);
    EXPECT_GT(PeakOf(S), 0.01f);
    const double Expected = FluteHz(Note);
    const double Hz = MeasurePitch(S, kWoodwindRate, Expected);
    EXPECT_NEAR(Cents(Hz, Expected), 0.0, 25.0);
    // These two bounds don't depend on the formula in FluteHz, so an error shared by model and
    // formula can still show up.
    EXPECT_LT(Cents(Hz, NoteHz(Note)), -300.0);
    EXPECT_GT(Cents(Hz, NoteHz(Note)), -600.0);
    // The first note has nothing to compare with. From 67 to 72 is five semitones and from 72 to
    // 79 seven; the tolerance is wide because the read-back and filter delays don't shrink with
    // the period.
    if (Last > 0) EXPECT_NEAR(Cents(Hz, Last), 100.0 * (Note == 72 ? 5 : 7), 40.0);
    Last = Hz;
  }
}

TEST(FluteModel, NoteOffReleasesTheBreathAndRateChangesKeepTheVibrato) {
  TDSPSTK_Flute M;
  QuietFlute(M);
  M.NoteOn(440, 1.0f);
  PlayModel(M, 4410);
  M.NoteOff(0.5f);
  EXPECT_EQ(M.FAdsr.GetState(), kAdsrRelease);
  EXPECT_FLOAT_EQ(M.FAdsr.FReleaseRate, 0.01f);
  // At 0.01 per sample the sustain level of 0.8 is gone in about 80 samples, well within these
  // 200.
  PlayModel(M, 200);
  EXPECT_EQ(M.FAdsr.GetState(), kAdsrDone);

  M.ControlChange(11, 5.0f);
  M.SetSampleRate(22050, 1);
  // The step must follow from the 5 Hz set by control 11, about 0.058 at the new rate, and not
  // from the initial 5.925 Hz.
  EXPECT_NEAR(M.FVibrato.FPhaseStep, 5.0 * 256 / 22050, 1e-6);
}

TEST(ClarinetModel, InitialStateAndRateChange) {
  TDSPSTK_Clarinet M;
  EXPECT_EQ(M.FLength, 5514);  // 5513.5 rounds to even
  EXPECT_FLOAT_EQ(M.FDelayLine.GetDelay(), 2757.0f);
  EXPECT_FLOAT_EQ(M.FReedTable.FOffset, 0.7f);
  EXPECT_FLOAT_EQ(M.FReedTable.FSlope, -0.3f);
  EXPECT_FLOAT_EQ(M.FNoiseGain, 0.2f);
  EXPECT_FLOAT_EQ(M.FVibratoGain, 0.1f);
  EXPECT_EQ(M.FReflectionGain, 0.0f);
  EXPECT_FLOAT_EQ(M.FFilter.FB[0], 0.5f);
  EXPECT_FLOAT_EQ(M.FVibrato.FFrequency, 5.735f);
  EXPECT_EQ(M.FNoise.FKind, 0);
  EXPECT_EQ(M.FNoise.FRange, 1000);

  // After a rate change the next frequency is programmed even when it is
  // the one set before.
  M.SetFrequency(220);
  M.SetSampleRate(48000, 1);
  EXPECT_EQ(M.FLength, 6001);
  M.SetFrequency(220);
  // The new rate calls for 107.59 samples; a delay left over from 44100 would be 98.73.
  EXPECT_NEAR(M.FDelayLine.GetDelay(), 48000 / 220.0 * 0.5 - 1.5, 1e-3);
}

TEST(ClarinetModel, FrequencyAndControls) {
  struct TFreq {
    Single Hz;
    double Delay;
  };
  // The delay is half a period less 1.5 samples, 48.61 at 440 Hz. Zero and negative values act as
  // 10 Hz, 20000 Hz would give a negative delay and stops at 0.3, and 2 Hz stops at the line's
  // capacity.
  for (const TFreq& C : {TFreq{440, kWoodwindRate / 440 * 0.5 - 1.5}, TFreq{0, kWoodwindRate / 10 * 0.5 - 1.5},
                         TFreq{-1, kWoodwindRate / 10 * 0.5 - 1.5}, TFreq{20000, 0.3}, TFreq{2, 5514}}) {
    SCOPED_TRACE(C.Hz);
    TDSPSTK_Clarinet M;
    M.SetFrequency(C.Hz);
    EXPECT_NEAR(M.FDelayLine.GetDelay(), C.Delay, 1e-3);
  }
  struct TCase {
    SmallInt Number;
    Single Value;
    std::function<void(const TDSPSTK_Clarinet&)> Check;
  };
  // Control 8 runs from -0.9 to -0.999, so the reflection keeps its sign and stays below one in
  // size: 64 gives -0.9 - 0.099 * 64 / 127. A vibrato of 0 Hz is replaced by 1e-7, and the
  // unhandled control 7 leaves the reflection gain at 0.
  const std::vector<TCase> Cases = {
      {1, 127, [](const TDSPSTK_Clarinet& M) { EXPECT_FLOAT_EQ(M.FVibratoGain, 0.5f); }},
      {2, 120, [](const TDSPSTK_Clarinet& M) { EXPECT_NEAR(M.FReedTable.FSlope, -0.44 + 0.26 * 120 / 127, 1e-6); }},
      {4, 5, [](const TDSPSTK_Clarinet& M) { EXPECT_NEAR(M.FNoiseGain, 0.4 * 5 / 127, 1e-6); }},
      {8, 0, [](const TDSPSTK_Clarinet& M) { EXPECT_FLOAT_EQ(M.FReflectionGain, -0.9f); }},
      {8, 64, [](const TDSPSTK_Clarinet& M) { EXPECT_NEAR(M.FReflectionGain, -0.94989, 1e-5); }},
      {8, 127, [](const TDSPSTK_Clarinet& M) { EXPECT_NEAR(M.FReflectionGain, -0.999, 1e-6); }},
      {11, 2.2943f, [](const TDSPSTK_Clarinet& M) { EXPECT_FLOAT_EQ(M.FVibrato.FFrequency, 2.2943f); }},
      {11, 0, [](const TDSPSTK_Clarinet& M) { EXPECT_FLOAT_EQ(M.FVibrato.FFrequency, 1e-7f); }},
      {128, 64,
       [](const TDSPSTK_Clarinet& M) {
         EXPECT_NEAR(M.FEnvelope.FValue, 64 / 127.0, 1e-6);  // at once
         EXPECT_EQ(M.FEnvelope.GetState(), 0);
       }},
      {1090, 1, [](const TDSPSTK_Clarinet& M) { EXPECT_EQ(M.FNoise.FKind, 1); }},
      {5019, 64, [](const TDSPSTK_Clarinet& M) { EXPECT_EQ(M.FNoise.FRange, 1600); }},
      {7, 64, [](const TDSPSTK_Clarinet& M) { EXPECT_EQ(M.FReflectionGain, 0.0f); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Number) + " " + std::to_string(C.Value));
    TDSPSTK_Clarinet M;
    M.ControlChange(C.Number, C.Value);
    C.Check(M);
  }
}

TEST(ClarinetModel, NoteOnBlowsAndNoteOffStops) {
  TDSPSTK_Clarinet M;
  M.NoteOn(220, 0.5f);
  EXPECT_FLOAT_EQ(M.FEnvelope.FTarget, 0.55f + 0.15f);
  EXPECT_FLOAT_EQ(M.FEnvelope.FRate, 0.0025f);
  EXPECT_FLOAT_EQ(M.FOutputGain, 0.501f);
  // The envelope climbs to 0.7 in steps of 0.0025, which takes 280 samples, so 1000 surely reach
  // the target.
  PlayModel(M, 1000);
  EXPECT_FLOAT_EQ(M.FEnvelope.FValue, 0.7f);
  M.NoteOff(1.0f);
  EXPECT_EQ(M.FEnvelope.FTarget, 0.0f);
  EXPECT_FLOAT_EQ(M.FEnvelope.FRate, 0.01f);
  // 70 steps of 0.01 bring 0.7 down to zero; the extra sample absorbs float rounding.
  PlayModel(M, 71);
  EXPECT_EQ(M.FEnvelope.FValue, 0.0f);
}

// The reed closes one end, so the wave travels the delay line twice per
// period with its sign turned: the bore of half a period less 1.5 samples
// (the loss filter's half sample and the loop's own sample make up the
// rest) sounds the note itself.
TEST(ClarinetModel, SoundsTheNoteAtThreePitches) {
  for (double Note : {50.0, 57.0, 64.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_Clarinet M;
    QuietClarinet(M);
    M.NoteOn(static_cast<Single>(NoteHz(Note)), 0.8f);
    PlayModel(M, 8820);
    const std::vector<Single> S = PlayModel(M, 8820);
    // The peak shows that the model really sounds, without which a measured pitch would mean
    // nothing.
    EXPECT_GT(PeakOf(S), 0.01f);
    EXPECT_NEAR(Cents(MeasurePitch(S, kWoodwindRate, NoteHz(Note)), NoteHz(Note)), 0.0, 15.0);
  }
}
