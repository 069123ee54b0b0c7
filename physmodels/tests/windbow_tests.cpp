// The saxofony, bowed-string, blowhole and bottle models: their set-up
// against the figures of their geometry, their controls, their edges and
// the pitch they sound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "physmodels/models/blowbotl.h"
#include "physmodels/models/blowhole.h"
#include "physmodels/models/bowed.h"
#include "physmodels/models/saxofony.h"
#include "physmodels/tests/pitch.h"

namespace {

constexpr double kWindbowRate = 44100;

// Where a two-pole filter resonates and its radius.
double ResonanceHz(const TDSPSTK_Filter& F, double Rate = kWindbowRate) {
  const double R = std::sqrt(F.FA[2]);
  return std::acos(-F.FA[1] / (2 * R)) * Rate / (2 * M_PI);
}

// A note played and measured after its attack.
template <class TModel>
double Sounds(TModel& M, double Note, Single* Peak = nullptr) {
  M.NoteOn(static_cast<Single>(NoteHz(Note)), 0.8f);
  PlayModel(M, 8820);
  const std::vector<Single> S = PlayModel(M, 8820);
  if (Peak) *Peak = PeakOf(S);
  return MeasurePitch(S, kWindbowRate, NoteHz(Note));
}

}  // namespace

// ---- Saxofony ---------------------------------------------------------------

TEST(SaxofonyModel, BoreSplitsAtTheBlowPosition) {
  TDSPSTK_Saxofony M;
  EXPECT_EQ(M.FLength, 5881);
  EXPECT_FLOAT_EQ(M.FDelays[0].GetDelay(), 0.8f * 2940);
  EXPECT_FLOAT_EQ(M.FDelays[1].GetDelay(), 0.2f * 2940);
  struct TCase {
    Single Hz, Total;
  };
  // The period less three samples; 10 Hz for none; 0.3 when nothing is
  // left; the capacity below 7.5 Hz.
  for (const TCase& C : {TCase{440, 44100.0f / 440 - 3}, TCase{0, 4410 - 3}, TCase{-5, 4410 - 3},
                         TCase{30000, 0.3f}, TCase{2, 5881}}) {
    SCOPED_TRACE(C.Hz);
    M.SetFrequency(C.Hz);
    EXPECT_NEAR(M.FDelays[0].GetDelay(), 0.8 * C.Total, 1e-3 * C.Total);
    EXPECT_NEAR(M.FDelays[1].GetDelay(), 0.2 * C.Total, 1e-3 * C.Total);
  }
  // Control 5020 moves the split and keeps the total.
  M.SetFrequency(440);
  const Single Total = 44100.0f / 440 - 3;
  M.ControlChange(5020, 0);
  EXPECT_NEAR(M.FDelays[1].GetDelay(), 0.001 * Total, 1e-4);
  M.ControlChange(5020, 127);
  EXPECT_NEAR(M.FDelays[1].GetDelay(), 0.999 * Total, 1e-3);
  EXPECT_NEAR(M.FDelays[0].GetDelay() + M.FDelays[1].GetDelay(), Total, 1e-3);
}

TEST(SaxofonyModel, ControlsScaleByOneOver127AndClamp) {
  TDSPSTK_Saxofony M;
  M.ControlChange(2, 64);
  EXPECT_NEAR(M.FReedTable.FSlope, 0.1 + 0.4 * 64 / 127.0, 1e-6);
  M.ControlChange(26, 200);  // above 127 acts as 127
  EXPECT_FLOAT_EQ(M.FReedTable.FOffset, 1.0f);
  M.ControlChange(4, 100);
  EXPECT_NEAR(M.FNoiseGain, 0.315, 1e-3);
  M.ControlChange(1, -3);  // below 0 acts as 0
  EXPECT_EQ(M.FVibratoGain, 0.0f);
  M.ControlChange(11, 2.2943f);
  EXPECT_FLOAT_EQ(M.FVibrato.FFrequency, 2.2943f);
  M.ControlChange(128, 64);
  EXPECT_NEAR(M.FEnvelope.FValue, 64 / 127.0, 1e-6);
  M.ControlChange(5019, 5);
  EXPECT_EQ(M.FNoise.FRange, 120);
  // A new rate puts the reed and gains back.
  M.SetSampleRate(48000, 1);
  EXPECT_EQ(M.FLength, DSPRoundEven(48000 / 7.5 + 1));
  EXPECT_FLOAT_EQ(M.FReedTable.FOffset, 0.7f);
  EXPECT_FLOAT_EQ(M.FNoiseGain, 0.2f);
}

// The bore plays its delay and two and a half samples more: the one-zero
// loss filter's half sample and a sample read back from each section. So
// the model sits sharp by half a sample of period, a few cents.
TEST(SaxofonyModel, SoundsItsBoreLength) {
  for (double Note : {48.0, 60.0, 72.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_Saxofony M;
    M.ControlChange(1, 0);
    Single Peak = 0;
    const double Hz = Sounds(M, Note, &Peak);
    EXPECT_GT(Peak, 0.01f);
    EXPECT_NEAR(Cents(Hz, kWindbowRate / (kWindbowRate / NoteHz(Note) - 0.5)), 0.0, 3.0);
  }
}

// Breath noise far past the reed's range (the card's own rows can do it)
// saturates the bore instead of overflowing it.
TEST(SaxofonyModel, LoudBreathNoiseStaysFinite) {
  TDSPSTK_Saxofony M;
  M.ControlChange(1090, 1);
  M.ControlChange(4, 127);
  M.NoteOn(261.6f, 1.0f);
  for (Single V : PlayModel(M, 44100)) ASSERT_TRUE(std::isfinite(V));
}

// ---- Bowed ------------------------------------------------------------------

TEST(BowedModel, StringSplitsAtTheBowAndFiltersAtTheBridge) {
  TDSPSTK_Bowed M;
  EXPECT_FLOAT_EQ(M.FNeckDelay.GetDelay(), 100);
  EXPECT_FLOAT_EQ(M.FBridgeDelay.GetDelay(), 29);
  EXPECT_EQ(M.FNeckDelay.FSize, 5514 + 1);
  EXPECT_NEAR(M.FStringFilter.FA[1], -0.55, 1e-6);
  EXPECT_NEAR(ResonanceHz(M.FBodyFilter), 500, 0.01);
  EXPECT_NEAR(std::sqrt(M.FBodyFilter.FA[2]), 0.85, 1e-6);
  M.SetFrequency(441);
  EXPECT_FLOAT_EQ(M.FBaseDelay, 96);
  EXPECT_NEAR(M.FBridgeDelay.GetDelay(), 96 * 0.127236, 1e-4);
  EXPECT_NEAR(M.FNeckDelay.GetDelay(), 96 * (1 - 0.127236), 1e-4);
  M.SetFrequency(0);
  EXPECT_FLOAT_EQ(M.FBaseDelay, 4410 - 4);
  M.SetFrequency(20000);
  EXPECT_FLOAT_EQ(M.FBaseDelay, 0.3f);
  // The card's defaults.
  M.ControlChange(2, 64);
  EXPECT_NEAR(M.FBowTable.FSlope, 2.98425, 1e-5);
  M.SetFrequency(441);
  M.ControlChange(4, 64);
  EXPECT_NEAR(M.FBetaRatio, 0.12802, 1e-5);
  EXPECT_NEAR(M.FBridgeDelay.GetDelay(), 96 * 0.12802, 1e-3);
  M.ControlChange(64, 127);
  EXPECT_FLOAT_EQ(M.FStringFilter.FA[1], -1.0f);
  M.ControlChange(65, 0);
  EXPECT_EQ(M.FBodyFilter.FA[2], 0.0f);
}

// The note's amplitudes set only the bow speed: the ADSR keeps its own
// attack and release rates.
TEST(BowedModel, NoteStartsAndEndsTheStroke) {
  TDSPSTK_Bowed M;
  M.NoteOn(220, 1.0f);
  EXPECT_FLOAT_EQ(M.FMaxVelocity, 0.23f);
  EXPECT_EQ(M.FAdsr.GetState(), kAdsrAttack);
  EXPECT_NEAR(M.FAdsr.FRate, 1 / (0.02 * kWindbowRate), 1e-7);
  PlayModel(M, 4410);
  EXPECT_EQ(M.FAdsr.GetState(), kAdsrSustain);
  M.NoteOff(0.5f);
  EXPECT_EQ(M.FAdsr.GetState(), kAdsrRelease);
  PlayModel(M, 4410);
  EXPECT_EQ(M.FAdsr.GetState(), kAdsrDone);
}

// The string is its base delay plus about three samples (the read-back of
// both sections and the string filter's delay), one sample short of the
// four it takes off: the model plays sharp by one sample of period.
TEST(BowedModel, SoundsItsStringLength) {
  for (double Note : {48.0, 60.0, 72.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_Bowed M;
    Single Peak = 0;
    const double Hz = Sounds(M, Note, &Peak);
    EXPECT_GT(Peak, 0.05f);
    EXPECT_NEAR(Cents(Hz, kWindbowRate / (kWindbowRate / NoteHz(Note) - 1)), 0.0, 5.0);
  }
}

// ---- BlowHole ---------------------------------------------------------------

TEST(BlowHoleModel, HolesFromTheirGeometry) {
  TDSPSTK_Blowhole M;
  const double Rth = 0.003, Rb = 0.0075, C = 347.23;
  EXPECT_NEAR(M.FScatter, -Rth * Rth / (Rth * Rth + 2 * Rb * Rb), 1e-6);
  EXPECT_NEAR(M.FThCoeff, (2 * 1.4 * Rth * kWindbowRate - C) / (2 * 1.4 * Rth * kWindbowRate + C), 1e-6);
  EXPECT_NEAR(M.FThCoeff, 0.0323408, 1e-6);
  EXPECT_NEAR(M.FRhCoeff, -0.927722, 1e-6);
  EXPECT_NEAR(M.FRhGain, -0.0361388, 1e-6);
  EXPECT_EQ(M.FLength, 1838);
  EXPECT_FLOAT_EQ(M.FDelays[0].GetDelay(), 10);
  EXPECT_FLOAT_EQ(M.FDelays[2].GetDelay(), 8);
  M.SetFrequency(440);
  EXPECT_NEAR(M.FDelays[1].GetDelay(), 44100 / 880.0 - 3.5 - 18, 1e-4);
  M.SetFrequency(0);
  EXPECT_FLOAT_EQ(M.FDelays[1].GetDelay(), 1838);
  M.SetFrequency(4000);
  EXPECT_FLOAT_EQ(M.FDelays[1].GetDelay(), 0.3f);
  M.SetSampleRate(48000, 1);
  EXPECT_NEAR(M.FDelays[0].GetDelay(), 10.884, 1e-3);
  EXPECT_NEAR(M.FDelays[2].GetDelay(), 8.707, 1e-3);
}

TEST(BlowHoleModel, ToneholeAndVentOpenByTheirControls) {
  TDSPSTK_Blowhole M;
  struct TCase {
    Single Value;
    double Coefficient, VentGain;
  };
  const double Th = M.FThCoeff, Rh = M.FRhGain;
  for (const TCase& C : {TCase{0, 0.9995, 0}, TCase{127, Th, Rh}, TCase{64, 64 / 127.0 * (Th - 0.9995) + 0.9995,
                                                                        64 / 127.0 * Rh}}) {
    SCOPED_TRACE(C.Value);
    M.ControlChange(11, C.Value);
    M.ControlChange(1, C.Value);
    EXPECT_NEAR(M.FTonehole.FB[0], C.Coefficient, 1e-6);
    EXPECT_NEAR(M.FTonehole.FA[1], -C.Coefficient, 1e-6);
    EXPECT_NEAR(M.FVent.FGain, C.VentGain, 1e-7);
    EXPECT_FLOAT_EQ(M.FVent.FA[1], M.FRhCoeff);  // the vent's pole stays
  }
  M.ControlChange(4, 127);
  EXPECT_FLOAT_EQ(M.FNoiseGain, 2.0f);
  M.ControlChange(2, 0);
  EXPECT_FLOAT_EQ(M.FReedTable.FSlope, -0.44f);
}

// With both holes shut the bore's sections make half the period, less the
// reed and bell delays it takes off: the model plays the note a few cents
// flat.
TEST(BlowHoleModel, ClosedBorePlaysTheNote) {
  for (double Note : {48.0, 60.0, 72.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_Blowhole M;
    M.ControlChange(11, 0);
    Single Peak = 0;
    const double Hz = Sounds(M, Note, &Peak);
    EXPECT_GT(Peak, 0.01f);
    EXPECT_NEAR(Cents(Hz, NoteHz(Note)), -2.5, 3.5);
  }
}

// ---- Bottle -----------------------------------------------------------------

TEST(BottleModel, ResonatorOnTheNoteAndControls) {
  TDSPSTK_BlowBotl M;
  M.SetSampleRate(44100, 1);
  EXPECT_NEAR(ResonanceHz(M.FResonator), 500, 0.01);
  EXPECT_NEAR(M.FResonator.FA[2], 0.999 * 0.999, 1e-6);
  // Silent until the first note.
  for (Single V : PlayModel(M, 100)) ASSERT_EQ(V, 0.0f);
  M.SetFrequency(0);
  EXPECT_NEAR(ResonanceHz(M.FResonator), 10, 1e-2);
  M.SetFrequency(30000);  // above half the rate: passed on as it is
  EXPECT_NEAR(ResonanceHz(M.FResonator), 44100 - 30000, 0.5);
  struct TKind {
    Single Value;
    int Kind;
  };
  for (const TKind& K : {TKind{0, 1}, TKind{3.4f, 3}, TKind{1, 1}}) {
    M.ControlChange(2, K.Value);
    EXPECT_EQ(M.FNoise.FKind, K.Kind) << K.Value;
  }
  M.ControlChange(1, 5);
  EXPECT_NEAR(M.FVibratoGain, 0.015748, 1e-6);
  M.ControlChange(4, 127);
  EXPECT_FLOAT_EQ(M.FNoiseGain, 30.0f);
  M.NoteOn(440, 0.5f);
  EXPECT_FLOAT_EQ(M.FOutputGain, 1.002f);
  EXPECT_FLOAT_EQ(M.FMaxPressure, 1.2f);
  EXPECT_FLOAT_EQ(M.FAdsr.FAttackRate, 0.01f);
}

// The Helmholtz resonance is tuned to the note: without noise the bottle
// sounds it within a few cents.
TEST(BottleModel, SoundsTheResonance) {
  for (double Note : {60.0, 72.0, 84.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_BlowBotl M;
    M.SetSampleRate(44100, 1);
    M.ControlChange(4, 0);
    Single Peak = 0;
    const double Hz = Sounds(M, Note, &Peak);
    EXPECT_GT(Peak, 0.1f);
    EXPECT_NEAR(Cents(Hz, NoteHz(Note)), 0.0, 4.0);
  }
}

// The card's default noise (kind 1 at level 30, gain 28.6) would drive the
// resonator off to infinity; the bounded feed keeps it playing.
TEST(BottleModel, CardNoiseStaysFinite) {
  TDSPSTK_BlowBotl M;
  M.SetSampleRate(44100, 1);
  M.ControlChange(2, 1);
  M.ControlChange(5019, 64);
  M.ControlChange(4, 121);
  M.NoteOn(261.6f, 0.8f);
  const std::vector<Single> S = PlayModel(M, 22050);
  for (Single V : S) ASSERT_TRUE(std::isfinite(V));
  EXPECT_GT(PeakOf(S), 0.01f);
}
