// The FM voice base and its seven models: tables, operator ratios, gains
// and envelopes against the values of their voicings, and the pitch of the
// harmonic ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physmodels/models/fmmodels.h"
#include "physmodels/tests/pitch.h"

namespace {

constexpr double kFmRate = 44100;

// FmGains[I] as the decibel steps of the table: 0.933033 per index below 99.
double FmGain(int I) { return std::pow(0.933033, 99 - I); }

}  // namespace

TEST(FMVoiceBase, TablesAndDefaults) {
  TDSPSTK_Rhodey M;
  TDSPSTK_FM& B = M;
  // The qualified name runs the base class's own setup on this object, replacing the Rhodey's
  // voicing so that the plain defaults can be checked.
  B.TDSPSTK_FM::InitState();
  const std::pair<int, double> Gains[] = {{99, 1.0},       {95, 0.757858}, {94, 0.707107}, {93, 0.659754},
                                          {90, 0.535887},  {85, 0.378929}, {80, 0.267943}, {76, 0.203063},
                                          {71, 0.143587},  {68, 0.116629}, {67, 0.108819}, {0, FmGain(0)}};
  // The tolerance has an absolute and a relative part, since the table spans about three decades,
  // from 1.0 at index 99 down to about 0.001 at index 0. Ten indices halve the gain.
  for (const auto& [I, V] : Gains) EXPECT_NEAR(B.FmGains[I], V, 2e-6 + 1e-5 * V) << I;
  const std::pair<int, double> Sus[] = {{15, 10.0}, {14, 7.07101}, {13, 4.999918}, {11, 2.499918}, {0, 0.055236}};
  for (const auto& [I, V] : Sus) EXPECT_NEAR(B.FmSusLevels[I], V, 1e-5) << I;
  EXPECT_EQ(B.FModDepth, 0.0f);
  EXPECT_EQ(B.FControl1, 1.0f);
  EXPECT_EQ(B.FControl2Twice, 2.0f);
  EXPECT_EQ(B.FBaseFrequency, 440.0f);
  EXPECT_EQ(B.FFeedbackFilter.FB[2], -1.0f);
  EXPECT_EQ(B.FFeedbackFilter.FGain, 0.0f);
  EXPECT_FLOAT_EQ(B.FVibrato.FFrequency, 6.0f);
  for (Single R : B.FRatios) EXPECT_EQ(R, 1.0f);
}

TEST(FMVoiceBase, RatiosAndControls) {
  TDSPSTK_HevyMetl M;
  M.SetFrequency(200);
  const Single Before = M.FOperator0.FFrequency;
  // Operators are numbered 0 to 3. An index on either side of that range must be ignored and must
  // not touch a neighbouring field.
  M.SetRatio(4, 3.0f);
  M.SetRatio(-1, 3.0f);
  EXPECT_EQ(M.FOperator0.FFrequency, Before);
  EXPECT_FLOAT_EQ(M.FOperator3.FFrequency, 200 * 0.5f * 1.002f);
  // A ratio of zero leaves the operator at a tiny positive frequency instead of exactly 0 Hz. The
  // voice model relies on the same floor for phonemes without a first formant.
  M.SetRatio(1, 0);
  EXPECT_FLOAT_EQ(M.FOperator1.FFrequency, 1e-7f);
  M.SetRatio(2, 2.5f);
  EXPECT_FLOAT_EQ(M.FOperator2.FFrequency, 500.0f);

  M.ControlChange(4, 127);
  // The doubled copy has to follow its control at once: 127 gives 2.0 and 4.0.
  EXPECT_FLOAT_EQ(M.FControl2, 2.0f);
  EXPECT_FLOAT_EQ(M.FControl2Twice, 4.0f);
  M.ControlChange(2, -10);
  EXPECT_EQ(M.FControl1, 0.0f);
  // Out-of-range values are clamped to the ends of the control range: -10 acts as 0, and 500 acts
  // as 127, giving 2.0.
  M.ControlChange(2, 500);
  EXPECT_FLOAT_EQ(M.FControl1, 2.0f);
  M.ControlChange(1, 64);
  EXPECT_NEAR(M.FModDepth, 64 / 127.0, 1e-6);
  M.ControlChange(11, 900);
  // Control 11 is taken as a frequency in hertz, so 900 passes through without the clamp that the
  // other controls apply.
  EXPECT_FLOAT_EQ(M.FVibrato.FFrequency, 900.0f);
  const Single T0 = M.FEnvelopes[0].FTarget, T2 = M.FEnvelopes[2].FTarget;
  M.ControlChange(128, 32);
  // Control 128 moves the targets of envelopes 1 and 3 alone, here to 32 / 127, about 0.252;
  // envelopes 0 and 2 must keep the targets saved beforehand.
  EXPECT_NEAR(M.FEnvelopes[1].FTarget, 32 / 127.0, 1e-6);
  EXPECT_NEAR(M.FEnvelopes[3].FTarget, 32 / 127.0, 1e-6);
  EXPECT_EQ(M.FEnvelopes[0].FTarget, T0);
  EXPECT_EQ(M.FEnvelopes[2].FTarget, T2);
}

namespace {

// One row of expected values for a model. Frequencies are given as factors so that a single test
// can check any note, and envelope times are in seconds so that the expected rates follow from the
// sample rate.
struct TVoicing {
  const char* Name;
  std::function<std::unique_ptr<TDSPSTK_FM>()> Make;
  double BaseOf;          // base frequency per Hz of the note
  double Ratios[4];       // operator Hz per base Hz; 0: fixed
  double Fixed[4];        // Hz of the fixed operators
  int NoteGains[4];
  double GainScale;
  double Envelopes[4][4];  // attack s, decay s, sustain, release s
  double FeedbackGain, VibratoHz, ModDepth;
};

// Sustain levels named by their index in the sustain table. They exceed 1, so an envelope using
// one ends above the peak of its attack.
const double S15 = 10.0, S14 = 7.07101, S13 = 4.999918, S11 = 2.499918;

const std::vector<TVoicing>& Voicings() {
  static const std::vector<TVoicing> V = {
      {"Rhodey", [] { return std::make_unique<TDSPSTK_Rhodey>(); }, 2, {1.0, 0.5, 1.0, 15.0}, {},
       {99, 90, 99, 67}, 1,
       {{0.001, 1.5, 0, 0.04}, {0.001, 1.5, 0, 0.04}, {0.001, 1.0, 0, 0.04}, {0.001, 0.25, 0, 0.04}}, 1.0, 6.0, 0},
      {"Wurley", [] { return std::make_unique<TDSPSTK_Wurley>(); }, 1, {1.0, 4.0, 0, 0}, {0, 0, 510, 510},
       {99, 82, 82, 68}, 1,
       {{0.001, 1.5, 0, 0.04}, {0.001, 1.5, 0, 0.04}, {0.001, 0.25, 0, 0.04}, {0.001, 0.15, 0, 0.04}}, 2.0, 8.0, 0},
      {"TubeBell", [] { return std::make_unique<TDSPSTK_TubeBell>(); }, 1, {0.995, 1.40693, 1.005, 1.414}, {},
       {94, 76, 99, 71}, 1,
       {{0.005, 4.0, 0, 0.04}, {0.005, 4.0, 0, 0.04}, {0.001, 2.0, 0, 0.04}, {0.004, 4.0, 0, 0.04}}, 0.5, 2.0, 0},
      {"PercFlut", [] { return std::make_unique<TDSPSTK_PercFlut>(); }, 1, {1.5, 2.985, 3.00495, 5.982}, {},
       {99, 71, 93, 85}, 0.5,
       {{0.05, 0.05, S14, 0.05}, {0.02, 0.5, S13, 0.5}, {0.02, 0.3, S11, 0.05}, {0.02, 0.05, S13, 0.01}}, 0.0, 6.0,
       0.005},
      {"HevyMetl", [] { return std::make_unique<TDSPSTK_HevyMetl>(); }, 1, {1.0, 3.996, 3.003, 0.501}, {},
       {92, 76, 91, 68}, 1,
       {{0.001, 0.001, 1.0, 0.01}, {0.001, 0.01, 1.0, 0.5}, {0.01, 0.005, 1.0, 0.2}, {0.03, 0.01, 0.2, 0.2}}, 2.0,
       5.5, 0},
      {"BeeThree", [] { return std::make_unique<TDSPSTK_BeeThree>(); }, 1, {0.999, 1.997, 3.006, 6.009}, {},
       {95, 95, 99, 95}, 1,
       {{0.005, 0.003, 1.0, 0.01}, {0.005, 0.003, 1.0, 0.01}, {0.005, 0.003, 1.0, 0.01}, {0.005, 0.001, 0.4, 0.03}},
       0.1, 6.0, 0},
  };
  return V;
}

}  // namespace

TEST(FMModels, VoicingsAtANote) {
  for (const TVoicing& V : Voicings()) {
    SCOPED_TRACE(V.Name);
    std::unique_ptr<TDSPSTK_FM> M = V.Make();
    const double F = 261.6, A = 0.8;
    M->NoteOn(static_cast<Single>(F), static_cast<Single>(A));
    // PercFlut moves its operators in Process; one sample sets them.
    M->Process();
    EXPECT_NEAR(M->FBaseFrequency, F * V.BaseOf, 1e-3);
    for (int I = 0; I < 4; ++I) {
      SCOPED_TRACE(I);
      // For the Rhodey at 261.6 Hz the base is 523.2 Hz, and its operator 3 lands at 15 * 523.2 =
      // 7848 Hz. A zero ratio selects the fixed frequency instead, such as the Wurley's 510 Hz,
      // which ignores the note.
      const double Hz = V.Ratios[I] > 0 ? V.Ratios[I] * F * V.BaseOf : V.Fixed[I];
      EXPECT_NEAR(M->FWaves[I]->FFrequency, Hz, 2e-5 * Hz);
      // A gain is the product of velocity, table entry and model scale: the Rhodey's operator 1
      // gets 0.8 * 0.535887 = 0.429. PercFlut halves the result.
      EXPECT_NEAR(M->FGains[I], A * FmGain(V.NoteGains[I]) * V.GainScale, 1e-5);
      const TDSPSTK_ADSR& E = M->FEnvelopes[I];
      EXPECT_NEAR(E.FAttackRate, 1 / (V.Envelopes[I][0] * kFmRate), 1e-6);
      EXPECT_NEAR(E.FDecayRate, 1 / (V.Envelopes[I][1] * kFmRate), 1e-8);
      EXPECT_NEAR(E.FSustainLevel, V.Envelopes[I][2], 1e-5);
      EXPECT_NEAR(E.FReleaseRate, 1 / (V.Envelopes[I][3] * kFmRate), 1e-6);
      // One sample has been played, and the shortest attack, 1 ms, lasts about 44, so every
      // envelope must still be rising.
      EXPECT_EQ(E.GetState(), kAdsrAttack);
    }
    EXPECT_FLOAT_EQ(M->FFeedbackFilter.FGain, static_cast<Single>(V.FeedbackGain));
    EXPECT_FLOAT_EQ(M->FVibrato.FFrequency, static_cast<Single>(V.VibratoHz));
    EXPECT_FLOAT_EQ(M->FModDepth, static_cast<Single>(V.ModDepth));

    // The envelopes run their times: the attack to 1, then the decay's
    // slope (or a jump to a sustain above 1) and the release's.
    for (int N = 0; N < 22050; ++N) M->Process();
    for (int I = 0; I < 4; ++I) {
      const double* T = V.Envelopes[I];
      const double AttackEnd = T[0] * kFmRate;
      // The envelopes have run 22051 samples, counting the one before the loop. The Rhodey's
      // operator 0 ends its attack at 44.1 and then falls over 1.5 s, or 66150 samples: 1 -
      // 22006.9 / 66150 = 0.667. Its operator 3 decays in 0.25 s, so the line would go negative
      // and the sustain level of 0 takes over.
      const double Want = T[2] >= 1 ? T[2] : std::max(T[2], 1 - (22051 - AttackEnd) / (T[1] * kFmRate));
      EXPECT_NEAR(M->FEnvelopes[I].FOut, Want, 2e-3) << I;
    }
    M->NoteOff(1.0f);
    for (int I = 0; I < 4; ++I) EXPECT_EQ(M->FEnvelopes[I].GetState(), kAdsrRelease);
    const Single Level = M->FEnvelopes[0].FValue;
    // The release falls at a fixed slope, so its length grows with the level it starts from: 0.667
    // over the Rhodey's 0.04 s takes about 1177 samples, while a PercFlut level of 7.07 over 0.05
    // s takes about 15600. Rounding up and adding one covers the last partial step.
    const int Steps = static_cast<int>(std::ceil(Level * V.Envelopes[0][3] * kFmRate)) + 1;
    for (int N = 0; N < Steps; ++N) M->Process();
    EXPECT_EQ(M->FEnvelopes[0].GetState(), kAdsrDone);
  }
}

TEST(FMModels, RateChangeKeepsOperatorSteps) {
  TDSPSTK_Rhodey M;
  M.NoteOn(220, 1);
  M.SetSampleRate(48000, 1);
  M.NoteOn(220, 1);
  // The Rhodey's base is an octave above the note, so 220 Hz runs operator 0 at 440. The step
  // counts table entries per sample: 440 * 256 / 48000 = 2.347.
  EXPECT_NEAR(M.FOperator0.FPhaseStep, 440.0 * 256 / 48000, 1e-5);
  EXPECT_NEAR(M.FVibrato.FPhaseStep, 6.0 * 256 / 48000, 1e-6);
  EXPECT_NEAR(M.FEnvelopes[1].FDecayRate, 1 / (1.5 * 48000), 1e-9);
}

TEST(FMModels, OrganWithoutDepthHoldsItsFrequencies) {
  TDSPSTK_BeeThree M;
  M.NoteOn(300, 1);
  // Both values are taken after the note starts, because NoteOn sets the operator frequencies
  // itself.
  const Single Phase = M.FVibrato.FPhase, Hz = M.FOperator1.FFrequency;
  PlayModel(M, 500);
  // With zero depth the model does not advance the vibrato oscillator at all, so its phase and the
  // operator frequencies must be exactly equal, not just close.
  EXPECT_EQ(M.FVibrato.FPhase, Phase);
  EXPECT_EQ(M.FOperator1.FFrequency, Hz);
  M.ControlChange(1, 127);
  PlayModel(M, 500);
  // At 6 Hz, 500 samples move the phase by 500 * 6 * 256 / 44100 = 17.4 entries of 256. That is
  // far from a whole turn, so the phase cannot land where it started.
  EXPECT_NE(M.FVibrato.FPhase, Phase);
  EXPECT_NE(M.FOperator1.FFrequency, Hz);
}

TEST(FMModels, PercussiveFluteWithoutIndexIsAPlainSineAFifthUp) {
  TDSPSTK_PercFlut M;
  M.ControlChange(2, 0);  // no modulation index
  M.ControlChange(1, 0);
  M.NoteOn(200, 1);
  PlayModel(M, 4410);
  const std::vector<Single> S = PlayModel(M, 4410);
  // Operator 0 at 1.5 f: one sine, all its energy there.
  double Energy = 0;
  for (Single V : S) Energy += double(V) * V;
  // The window of 4410 samples holds exactly 30 periods of 300 Hz, so the amplitude is measured
  // without leakage from a cut-off period.
  const double A = ToneAmplitude(S, 0, 4410, kFmRate, 300);
  // A sine of amplitude A has mean square A * A / 2. If that matches the mean energy of the whole
  // signal within 2 percent, there is no room for other partials.
  EXPECT_NEAR(A * A / 2, Energy / S.size(), 0.02 * Energy / S.size());
}

// Without modulation index the first carrier alone sounds: the note (the
// Rhodey an octave above it, PercFlut a fifth), at three notes.
TEST(FMModels, HarmonicVoicingsSoundTheirNotes) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TDSPSTK_FM>()> Make;
    double Factor;
  };
  const TCase Cases[] = {
      {"Rhodey", [] { return std::make_unique<TDSPSTK_Rhodey>(); }, 2},
      {"Wurley", [] { return std::make_unique<TDSPSTK_Wurley>(); }, 1},
      {"HevyMetl", [] { return std::make_unique<TDSPSTK_HevyMetl>(); }, 1},
      {"PercFlut", [] { return std::make_unique<TDSPSTK_PercFlut>(); }, 1.5},
  };
  for (const TCase& C : Cases) {
    for (double Note : {48.0, 57.0, 64.0}) {
      SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(Note));
      std::unique_ptr<TDSPSTK_FM> M = C.Make();
      M->ControlChange(4, 0);  // the first carrier only (the Wurley's second is fixed)
      M->ControlChange(1, 0);
      M->ControlChange(2, 0);  // no index
      M->NoteOn(static_cast<Single>(NoteHz(Note)), 1);
      // The longest attack among these models is PercFlut's 50 ms, 2205 samples, so 4410 leaves a
      // margin.
      PlayModel(*M, 4410);  // past the attacks
      const std::vector<Single> S = PlayModel(*M, 4410);
      EXPECT_GT(PeakOf(S), 0.01f);
      const double Want = NoteHz(Note) * C.Factor;
      EXPECT_NEAR(Cents(MeasurePitch(S, kFmRate, Want), Want), 0.0, 2.0);
    }
  }
}

// One model is reused throughout, so the checks depend on their order: the later ones start from
// the vowel and frequency the earlier ones left.
TEST(FMVoicesModel, FormantRatiosAndControls) {
  TDSPSTK_FMVoices M;
  EXPECT_EQ(M.FCurrentVowel, 0);
  EXPECT_FLOAT_EQ(M.FGains[3], static_cast<Single>(FmGain(80)));
  EXPECT_FLOAT_EQ(M.FEnvelopes[3].FSustainLevel, 10.0f);
  EXPECT_FLOAT_EQ(M.FBaseFrequency, 110.0f);
  struct TCase {
    Single Vowel, Hz;
    Single Ratios[3];
  };
  // The control value picks the phoneme by its remainder modulo 32, and the block of 32 it falls
  // in picks the formant scale: 127 = 3 * 32 + 31. The second ratio of the first case is 2086 *
  // 0.9 / 220 + 0.5 = 9.03, which rounds to 9; unscaled it is 9.98 and becomes 10.
  const TCase Cases[] = {
      // "eee" x 0.9: 273, 2086, 2754 Hz to the harmonics above them.
      {0, 220, {2, 9, 12}},
      // x 1.0: 273 / 220 + 0.5 = 1.74 rounds to 2 (the toolkit truncates to 1).
      {32, 220, {2, 10, 13}},
      // Above twice a formant the ratio is 1.
      {32, 600, {1, 4, 5}},
      // "sss" has no first formant: ratio 0.
      {17, 220, {0, 9, 22}},
      {127, 220, {15, 22, 34}},  // "zhh" x 1.2
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Vowel);
    M.ControlChange(4, C.Vowel);
    M.SetFrequency(C.Hz);
    for (int K = 0; K < 3; ++K) EXPECT_EQ(M.FRatios[K], C.Ratios[K]) << K;
    for (int K = 0; K < 3; ++K) EXPECT_EQ(M.FGains[K], 1.0f);
  }
  // The last table case left a first ratio of 15 at 220 Hz, so operator 0 stands at 3300 Hz.
  EXPECT_FLOAT_EQ(M.FOperator0.FFrequency, 220 * 15.0f);
  // No SetFrequency follows: changing the vowel must retune the operators by itself, and the zero
  // ratio ends on the frequency floor.
  M.ControlChange(4, 17);
  EXPECT_FLOAT_EQ(M.FOperator0.FFrequency, 1e-7f);
  M.ControlChange(4, -5);
  EXPECT_EQ(M.FCurrentVowel, 0);
  M.ControlChange(2, 127);
  // Control 2 selects an entry of the gain table for the modulator: 127 reaches index 99, gain
  // 1.0, and 64 reaches index 50, about 0.0335.
  EXPECT_FLOAT_EQ(M.FGains[3], 1.0f);
  M.ControlChange(2, 64);
  EXPECT_NEAR(M.FGains[3], FmGain(50), 1e-5 * FmGain(50));
  M.ControlChange(128, 127);
  // The three tilts are the first, second and third powers of the amplitude. Full volume leaves
  // them all at 1, while the note at 0.5 below gives 0.5, 0.25 and 0.125, so softer notes lose
  // more of the upper formants.
  EXPECT_FLOAT_EQ(M.FTilt[2], 1.0f);
  M.NoteOn(200, 0.5f);
  EXPECT_FLOAT_EQ(M.FTilt[0], 0.5f);
  EXPECT_FLOAT_EQ(M.FTilt[1], 0.25f);
  EXPECT_FLOAT_EQ(M.FTilt[2], 0.125f);
  // Index 31 is what the top control value, 127, resolves to, so the name confirms which phoneme
  // the last table case used.
  EXPECT_STREQ(TDSPSTK_FMVoices::kPhonemes[31].Name, "zhh");
}
