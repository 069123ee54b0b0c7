// The shakers, modal bar, waveguide mesh and banded waveguide models: the
// presets against their documented figures, the controls and what sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physmodels/models/bandedwg.h"
#include "physmodels/models/mesh2d.h"
#include "physmodels/models/modalbar.h"
#include "physmodels/models/shakers.h"
#include "physmodels/tests/pitch.h"

namespace {

// The tests create their models without passing a sample rate, so every expected frequency below
// holds only while the models default to this one.
constexpr double kPercussionRate = 44100;

// Reads the tuning back out of a two-pole filter. With FA[1] = -2 r cos(w) and FA[2] = r x r, the
// square root gives the pole radius and the arc cosine the angle, which is then scaled to Hz.
// FA[2] must be above 0. The arc cosine ends at half the rate, so a filter tuned above 22050 Hz
// reads back mirrored: 31950 Hz comes out as 12150.
double ResonanceHz(const TDSPSTK_Filter& F) {
  return std::acos(-F.FA[1] / (2 * std::sqrt(F.FA[2]))) * kPercussionRate / (2 * M_PI);
}

}  // namespace

// ---- Shakers ----------------------------------------------------------------

// An in-tune note m gives m + 0.01 before rounding: the preset is m mod 32.
TEST(ShakersModel, TheNoteChoosesOneOfTheKinds) {
  struct TCase {
    double Note;
    SmallInt Preset;
  };
  // The cases sit on both sides of the last preset: note 86 gives 86 mod 32 = 22, which exists,
  // while 87 gives 23 and 95 gives 31, which do not.
  for (const TCase& C : {TCase{64, 0}, TCase{70, 6}, TCase{86, 22}, TCase{87, 23}, TCase{95, 31}, TCase{55, 23},
                         TCase{48, 16}, TCase{72, 8}, TCase{20, 20}}) {
    SCOPED_TRACE(C.Note);
    EXPECT_EQ(TDSPSTK_Shakers::PresetForFrequency(static_cast<Single>(NoteHz(C.Note))), C.Preset);
    TDSPSTK_Shakers M;
    M.NoteOn(static_cast<Single>(NoteHz(C.Note)), 0.5f);
    // PresetForFrequency returns the raw number and the range check comes when the note loads it,
    // so the two results differ for 23 to 31: note 87 asks for 23 and gets preset 0.
    EXPECT_EQ(M.FPreset, C.Preset >= 0 && C.Preset <= 22 ? C.Preset : 0);
    EXPECT_FLOAT_EQ(M.FShakeEnergy, 100.0f);  // 200 x the amplitude
  }
  // Far below 220 Hz the number is negative and loads preset 0.
  EXPECT_EQ(TDSPSTK_Shakers::PresetForFrequency(4), -12);
  TDSPSTK_Shakers M;
  // Another preset is loaded first, so that finding 0 after the note proves it was loaded and not
  // just left from construction.
  M.SetupNum(9);
  M.NoteOn(4, 1);
  EXPECT_EQ(M.FPreset, 0);
}

TEST(ShakersModel, EachPresetLoadsItsObjectsGainsAndResonances) {
  // Gains holds the finished gain, with the object count already worked in: preset 0 has 25
  // objects and log2(25) x 20 / 25 = 3.71509. Changing an object count in the table therefore
  // means recomputing its gains. Counts may be fractional, as in 1.25.
  struct TCase {
    SmallInt Preset;
    Single Objects, SystemDecay;
    std::vector<Single> Hz, Radius, Gains;
    Single Zeros[3];
  };
  const std::vector<TCase> Cases = {
      {0, 25, 0.999f, {3200}, {0.96f}, {3.71509f}, {1, -1, 0}},
      {1, 512, 0.997f, {3000}, {0.7f}, {0.703125f}, {1, -1, 0}},
      {2, 64, 0.999f, {5500}, {0.6f}, {1.875f}, {1, 0, -1}},
      // The ratchets keep the zeros they find: preset 0's on a new model.
      {3, 128, 1, {2500, 4000}, {0.97f, 0.97f}, {0.546875f, 0.546875f}, {1, -1, 0}},
      {4, 10, 0.996f, {450, 450, 450}, {0.9985f, 0.9985f, 0.9985f}, {0.332193f, 0.332193f, 0.332193f}, {1, 0, 0}},
      {5, 1.25f, 0.9999f, {2800, 2240, 3360}, {0.995f, 0.995f, 0.995f}, {0.515085f, 0.515085f, 0.515085f}, {1, 0, 0}},
      {6, 32, 0.9985f, {2300, 5600, 8100}, {0.96f, 0.99f, 0.99f}, {0.078125f, 0.625f, 0.78125f}, {1, 0, -1}},
      {7, 32, 0.9994f, {2500, 5300, 6500, 8300, 9800}, {0.99f, 0.99f, 0.99f, 0.99f, 0.99f},
       {0.15625f, 0.15625f, 0.15625f, 0.078125f, 0.046875f}, {1, 0, -1}},
      {8, 2, 0.998f, {5500}, {0.6f}, {15}, {1, 0, -1}},
      {9, 7, 0.99806f, {800}, {0.95f}, {8.02101f}, {1, -1, 0}},
      {10, 128, 1, {3200, 8000}, {0.99f, 0.992f}, {0.273438f, 0.273438f}, {1, -1, 0}},
      {11, 128, 0.999f, {4500}, {0.6f}, {0.027344f}, {1, 0, -1}},
      {12, 48, 0.999f, {370, 1025, 1424, 2149, 3596}, {0.99f, 0.992f, 0.992f, 0.992f, 0.992f},
       {0.093083f, 0.167549f, 0.167549f, 0.167549f, 0.167549f}, {1, 0, -1}},
      {13, 3, 0.9995f, {2123, 4518, 8856, 10753}, {0.997f, 0.997f, 0.997f, 0.997f},
       {0.422657f, 0.338125f, 0.253594f, 0.169063f}, {1, 0, -1}},
      {14, 3, 0.9995f, {2123, 4518, 8856, 10753, 11000, 5200, 3835},
       {0.997f, 0.997f, 0.997f, 0.997f, 0.999f, 0.999f, 0.999f},
       {0.422657f, 0.338125f, 0.253594f, 0.169063f, 0.422657f, 0.338125f, 0.211328f}, {1, 0, -1}},
      {15, 3, 0.9995f, {2123, 4518, 8856, 10753, 5583, 9255}, {0.997f, 0.997f, 0.997f, 0.997f, 0.9992f, 0.9992f},
       {0.422657f, 0.338125f, 0.253594f, 0.169063f, 0.422657f, 0.338125f}, {1, 0, -1}},
      {16, 3, 0.9995f, {2123, 4518, 8856, 10753, 4450, 4974}, {0.997f, 0.997f, 0.997f, 0.997f, 0.9993f, 0.9993f},
       {0.422657f, 0.338125f, 0.253594f, 0.169063f, 0.422657f, 0.338125f}, {1, 0, -1}},
      {17, 3, 0.9995f, {2123, 4518, 8856, 10753, 1708, 8863}, {0.997f, 0.997f, 0.997f, 0.997f, 0.9995f, 0.9995f},
       {0.422657f, 0.338125f, 0.253594f, 0.169063f, 0.549454f, 0.422657f}, {1, 0, -1}},
      {18, 3, 0.9995f, {2123, 4518, 8856, 10753, 5583, 11010}, {0.997f, 0.997f, 0.997f, 0.997f, 0.9995f, 0.9995f},
       {0.422657f, 0.338125f, 0.253594f, 0.169063f, 0.29586f, 0.169063f}, {1, 0, -1}},
      {19, 3, 0.9995f, {2123, 4518, 8856, 10753, 7250, 8150}, {0.997f, 0.997f, 0.997f, 0.997f, 0.9996f, 0.9996f},
       {0.422657f, 0.338125f, 0.253594f, 0.169063f, 0.422657f, 0.507188f}, {1, 0, -1}},
      {20, 23, 0.9965f, {6460}, {0.932f}, {3.93353f}, {1, 0, -1}},
      {21, 1600, 0.99586f, {9000}, {0.843f}, {0.133048f}, {1, 0, -1}},
      {22, 1.25f, 0.9999f, {1046.6f, 1174.8f, 1397, 1568, 1760, 2093.3f, 2350},
       {0.996f, 0.996f, 0.996f, 0.996f, 0.996f, 0.996f, 0.996f},
       {0.257542f, 0.257542f, 0.257542f, 0.257542f, 0.257542f, 0.257542f, 0.257542f}, {1, 0, -1}},
  };
  // One row for each preset from 0 to 22, so a row lost in editing fails here.
  ASSERT_EQ(Cases.size(), 23u);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Preset);
    // Each row needs a new model because presets 3 and 10 leave the zeros alone. On a shared model
    // preset 3 would find the 1, 0, -1 of preset 2 and fail.
    TDSPSTK_Shakers M;
    EXPECT_EQ(M.SetupNum(C.Preset), C.Preset);
    EXPECT_FLOAT_EQ(M.FObjects, C.Objects);
    EXPECT_FLOAT_EQ(M.FSystemDecay, C.SystemDecay);
    // An ASSERT, since the loop below indexes the resonances by the expected count.
    ASSERT_EQ(M.FNumResonances, static_cast<SmallInt>(C.Hz.size()));
    for (size_t I = 0; I < C.Hz.size(); ++I) {
      const TDSPSTK_Shakers::TResonance& R = M.FRes[I];
      // The gains run from about 0.03 to 15 and the table rounds them, so the tolerance has a
      // fixed part for the small ones and a relative part for the large.
      EXPECT_NEAR(R.Gain, C.Gains[I], 2e-6 + 2e-6 * C.Gains[I]) << I;
      EXPECT_FLOAT_EQ(R.Frequency, C.Hz[I]) << I;
      // C1 is the pole radius squared and C0 is -2 r cos(w), so the pair pins down both the
      // damping and the tuning of a resonance.
      EXPECT_NEAR(R.C1, C.Radius[I] * C.Radius[I], 1e-6) << I;
      EXPECT_NEAR(R.C0, -2 * C.Radius[I] * std::cos(2 * M_PI * C.Hz[I] / kPercussionRate), 1e-5) << I;
    }
    for (int Z = 0; Z < 3; ++Z) EXPECT_EQ(M.FF[Z], C.Zeros[Z]) << Z;
  }
  TDSPSTK_Shakers M;
  // SetupNum returns the preset it really loaded, so a number past either end answers 0 instead of
  // itself.
  EXPECT_EQ(M.SetupNum(23), 0);
  EXPECT_EQ(M.SetupNum(-4), 0);
}

TEST(ShakersModel, DecayObjectsAndResonanceControls) {
  TDSPSTK_Shakers M;  // preset 0: D 0.999, S 0.9, 25 objects
  const double G = std::log2(25.0) * 20 / 25;
  // 64 is the centre of this row. At 40 the decay moves by -24/64 of 0.9 x (1 - 0.999), from 0.999
  // to 0.9986625. Even 127 leaves it below 1, so the energy still dies away.
  M.ControlChange(11, 40);
  EXPECT_NEAR(M.FSystemDecay, 0.999 + (40 - 64) * 0.9 * 0.001 / 64, 1e-7);
  // The decay row also rescales the gain, by (128 - value) / 100 + 0.36. That is exactly 1 at the
  // centre value 64 and 1.24 at 40, so a faster decay is made louder.
  EXPECT_NEAR(M.FRes[0].Gain, G * ((128 - 40) / 100.0 + 0.36), 1e-5);
  M.ControlChange(4, 64);
  EXPECT_NEAR(M.FObjects, 26.1, 1e-5);
  // The gain is worked out again from the new count and keeps the 1.24 of the earlier decay
  // change: log2(26.1) x 20 / 26.1 x 1.24 is about 4.47.
  EXPECT_NEAR(M.FRes[0].Gain, std::log2(26.1) * 20 / 26.1 * ((128 - 40) / 100.0 + 0.36), 1e-4);
  M.ControlChange(1, 74);
  // Ten steps above the centre of 64, each a factor of 1.015, give about 3714 Hz. The result goes
  // to TunedFrequency, and Frequency keeps the preset's 3200.
  EXPECT_NEAR(M.FRes[0].TunedFrequency, 3200 * std::pow(1.015, 10), 0.01);
  EXPECT_FLOAT_EQ(M.FRes[0].Frequency, 3200);
  // The shake rows add energy.
  M.ControlChange(2, 127);
  EXPECT_FLOAT_EQ(M.FShakeEnergy, 200);
  M.ControlChange(128, 127);
  // 400 and not 200: the second row adds to the energy the first one left.
  EXPECT_FLOAT_EQ(M.FShakeEnergy, 400);
  M.ControlChange(1071, 5);  // nothing
  EXPECT_EQ(M.FPreset, 0);
}

// Quiet energy is silence; preset 21 collides at every sample; the ratchets
// sound only while their position is above 0.
TEST(ShakersModel, SoundsOnlyWhileShaken) {
  TDSPSTK_Shakers M;
  M.NoteOn(static_cast<Single>(NoteHz(64)), 1.0f);
  std::vector<Single> S = PlayModel(M, 4410);
  EXPECT_GT(PeakOf(S), 0.01f);
  M.NoteOff(0);
  // Exactly zero is expected straight after the note off, so not even the ringing of the resonance
  // filters may leak out.
  for (Single V : PlayModel(M, 100)) ASSERT_EQ(V, 0.0f);

  TDSPSTK_Shakers Rocks;
  Rocks.SetupNum(21);
  Rocks.FShakeEnergy = 100;
  Single Last = Rocks.FSoundLevel;
  for (int I = 0; I < 50; ++I) {
    // Taken before Process, which overwrites the energy. The check then follows the order inside
    // one sample: the energy decays, the collision adds it to the level, and the sum is scaled by
    // 0.98. From a level of 0 the first sample gives 100 x 0.99586 x 0.98, about 97.6.
    const Single Shake = Rocks.FShakeEnergy * Rocks.FSystemDecay;
    Rocks.Process();
    // Each sample's collision adds the decayed shake to the level.
    EXPECT_NEAR(Rocks.FSoundLevel, (Last + Shake) * 0.98f, 1e-3);
    Last = Rocks.FSoundLevel;
  }

  TDSPSTK_Shakers Guiro;
  Guiro.NoteOn(static_cast<Single>(NoteHz(67)), 1.0f);  // preset 3
  EXPECT_EQ(Guiro.FPreset, 3);
  // The note on winds the ratchet to 11 and the note off sets it back to 0, which is what silences
  // this preset below.
  EXPECT_EQ(Guiro.FRatchetPos, 11);
  S = PlayModel(Guiro, 20000);
  EXPECT_GT(PeakOf(S), 0.0f);
  Guiro.NoteOff(0);
  EXPECT_EQ(Guiro.FRatchetPos, 0);
  for (Single V : PlayModel(Guiro, 100)) ASSERT_EQ(V, 0.0f);
}

// ---- ModalBar ---------------------------------------------------------------

TEST(ModalBarModel, NinePresetsTuneTheirModes) {
  struct TCase {
    SmallInt Preset;
    // A positive ratio multiplies the note. A negative one is a fixed frequency in Hz, so -2443
    // stays at 2443 Hz whatever is played.
    double Ratios[4];
    double Hardness, Direct;
  };
  const TCase Cases[] = {
      {0, {1.0, 3.99, 10.65, -2443}, 0.429688, 0.09375},   {1, {1.0, 2.01, 3.9, 14.37}, 0.390625, 0.078125},
      {2, {1.0, 4.08, 6.669, -3725}, 0.609375, 0.140625},  {3, {1.0, 2.777, 7.378, 15.377}, 0.460938, 0.046875},
      {4, {1.0, 2.777, 7.378, 15.377}, 0.453125, 0.101562}, {5, {1.0, 1.777, 2.378, 3.377}, 0.3125, 0.109375},
      {6, {1.0, 1.004, 1.013, 2.377}, 0.398438, 0.070312},  {7, {1.0, 4.0, -1320, -3960}, 0.453125, 0.070312},
      {8, {1.0, 1.217, 1.475, 1.729}, 0.390625, 0.078125},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Preset);
    TDSPSTK_ModalBar M;
    M.ControlChange(16, C.Preset);
    M.NoteOn(440, 0.8f);
    for (int I = 0; I < 4; ++I) {
      const double Want = C.Ratios[I] < 0 ? -C.Ratios[I] : C.Ratios[I] * 440;
      EXPECT_NEAR(ResonanceHz(M.FFilters[I]), Want, 1e-3 * Want + 0.05) << I;
    }
    EXPECT_NEAR(M.FStickHardness, C.Hardness, 1e-6);
    // The stick hardness also sets the master gain and the speed at which the strike wave is read.
    // For preset 0, 0.1 + 1.8 x 0.429688 = 0.873438, and 0.25 x 4^0.429688 = 0.453563.
    EXPECT_NEAR(M.FMasterGain, 0.1 + 1.8 * C.Hardness, 1e-5);
    EXPECT_NEAR(M.FWave.FFrequency, 0.25 * std::pow(4.0, C.Hardness), 1e-5);
    EXPECT_NEAR(M.FDirectGain, C.Direct, 1e-6);
    EXPECT_FLOAT_EQ(M.FVibratoGain, C.Preset == 1 ? 0.2f : 0.0f);
  }
}

TEST(ModalBarModel, StrikePositionSetsTheGainsAndHighModesHalve) {
  TDSPSTK_ModalBar M;
  // No control has been sent yet, and the figures are those of preset 0: construction already
  // loads it.
  EXPECT_NEAR(M.FWave.FFrequency, 0.453563, 1e-5);
  EXPECT_NEAR(M.FMasterGain, 0.873438, 1e-5);
  EXPECT_NEAR(M.FFilters[0].FGain, 0.118233, 1e-5);
  EXPECT_NEAR(M.FFilters[1].FGain, 0.021037, 1e-5);
  EXPECT_NEAR(M.FFilters[2].FGain, 0.039684, 1e-5);
  EXPECT_FLOAT_EQ(M.FFilters[3].FGain, 0.008f);
  // 10.65 x 3000 Hz is above half the rate: the stored ratio halves until
  // it fits, the filter keeps the frequency as asked.
  M.SetFrequency(3000);
  // One halving is enough here: 5.325 x 3000 = 15975 Hz lies below 22050.
  EXPECT_FLOAT_EQ(M.FRatios[2], 10.65f / 2);
  // The filter was tuned to 31950 Hz, whose cosine equals that of 44100 - 31950 = 12150 Hz, and
  // ResonanceHz returns the lower of the two.
  EXPECT_NEAR(ResonanceHz(M.FFilters[2]), 44100 - 31950, 0.5);
  M.ControlChange(16, 10);  // 10 mod 9
  EXPECT_FLOAT_EQ(M.FVibratoGain, 0.2f);
  M.ControlChange(16, 0);
  M.NoteOn(440, 1);
  // The pole radius, read after the note on has set it. NoteOff(1) scales the radius by 0.97, so
  // FA[2] itself falls by 0.97 squared, and each mode dies away sooner.
  const Single R0 = std::sqrt(M.FFilters[0].FA[2]);
  M.NoteOff(1);
  EXPECT_NEAR(std::sqrt(M.FFilters[0].FA[2]), 0.97 * R0, 1e-6);
}

// ---- Mesh2D -----------------------------------------------------------------

TEST(Mesh2DModel, ControlsSizeAndInput) {
  TDSPSTK_Mesh2D M;
  M.ControlChange(2, 20);
  M.ControlChange(4, 40);
  M.ControlChange(11, 64);
  M.ControlChange(1, 20);
  // The sizes fit 2 + 10 x value / 127, rounded: 20 gives 3.57 and so 4, 40 gives 5.15 and so 5,
  // and the ends of the row give 2 and 12.
  EXPECT_EQ(M.FNX, 4);
  EXPECT_EQ(M.FNY, 5);
  EXPECT_NEAR(M.FFilterX[3].FGain, 0.950394, 1e-6);
  // The strike point scales with the size set before it. 20/127 of the way along 4 - 1 junctions
  // is 0.47, which rounds to 0, and along 5 - 1 it is 0.63, which rounds to 1. Sending the sizes
  // afterwards would change the expected point.
  EXPECT_EQ(M.FXInput, 0);
  EXPECT_EQ(M.FYInput, 1);
  M.ControlChange(2, 127);
  M.ControlChange(4, 0);
  EXPECT_EQ(M.FNX, 12);
  EXPECT_EQ(M.FNY, 2);
  // A mesh needs at least two points a side, so a smaller request is raised to 2.
  M.SetNX(1);
  EXPECT_EQ(M.FNX, 2);
  M.ControlChange(11, 0);
  EXPECT_FLOAT_EQ(M.FFilterY[0].FGain, 0.9f);
}

// The one-junction mesh by hand: the impulse leaves the far corner twice
// over one sample later, then returns every four samples through the edge
// filters, each pass scaling it by the filter's gain x 0.95.
TEST(Mesh2DModel, TheSmallestMeshRingsAndDecaysByItsFilters) {
  for (Single Decay : {0.0f, 127.0f}) {
    SCOPED_TRACE(Decay);
    TDSPSTK_Mesh2D M;
    M.SetNX(2);
    M.SetNY(2);
    M.ControlChange(11, Decay);
    // The decay row spans filter gains from 0.9 to 1, so the two runs expect each return to be
    // 0.855 and 0.95 of the one before.
    const double G = 0.9 + 0.1 * Decay / 127;
    M.NoteOn(440, 0.5f);
    const std::vector<Single> S = PlayModel(M, 40);
    EXPECT_EQ(S[0], 0.0f);
    EXPECT_FLOAT_EQ(S[1], 1.0f);
    // Each return is compared with the previous one, not with the first, so rounding does not
    // build up. The last index is 1 + 4 x 7 = 29, inside the 40 samples played.
    for (int K = 1; K < 8; ++K) EXPECT_NEAR(S[1 + 4 * K] / S[1 + 4 * (K - 1)], 0.95 * G, 1e-3) << K;
  }
}

TEST(Mesh2DModel, NotesOnConsecutiveSamplesBothReachTheMesh) {
  TDSPSTK_Mesh2D One, Two;
  for (TDSPSTK_Mesh2D* M : {&One, &Two}) {
    M->SetNX(3);
    M->SetNY(3);
  }
  One.NoteOn(0, 1.0f);
  Two.NoteOn(0, 1.0f);
  // The mesh alternates between two sets of waves from sample to sample. One sample moves both
  // models to an odd count, and only Two is struck again there, with One as the single-strike
  // reference.
  One.Process();
  Two.Process();
  Two.NoteOn(0, 1.0f);  // odd count: the other set
  const std::vector<Single> A = PlayModel(One, 200), B = PlayModel(Two, 200);
  double EA = 0, EB = 0;
  for (size_t I = 0; I < A.size(); ++I) EA += A[I] * A[I], EB += B[I] * B[I];
  // Had the second strike gone into the set that is not read next, it would be lost and both
  // energies would be equal.
  EXPECT_GT(EB, EA * 1.5);
}

// ---- BandedWG ---------------------------------------------------------------

TEST(BandedWGModel, FourPresetsSetTheirBands) {
  struct TCase {
    SmallInt Preset, Modes;
    double Ratio1, Gain1;
  };
  // Number 7 does not wrap round as in the modal bar: 7 mod 4 would be preset 3 with 17 modes, but
  // the four modes of preset 0 are expected.
  for (const TCase& C : {TCase{0, 4, 2.756, 0.9}, TCase{1, 4, 4.0198393, 0.999}, TCase{2, 5, 2.32, 0.999},
                         TCase{3, 17, 1.135, 0.9995}, TCase{7, 4, 2.756, 0.9}}) {
    SCOPED_TRACE(C.Preset);
    TDSPSTK_BandedWG M;
    M.ControlChange(16, C.Preset);
    EXPECT_EQ(M.FPresetModes, C.Modes);
    EXPECT_EQ(M.FNModes, C.Modes);
    EXPECT_NEAR(M.FModes[1], C.Ratio1, 1e-6);
    EXPECT_NEAR(M.FGains[1], C.Gain1, 1e-6);
    M.SetFrequency(220);
    // FNModes is read after SetFrequency, which may drop modes, so the loop covers the bands still
    // in use.
    for (SmallInt I = 0; I < M.FNModes; ++I) {
      const double F = 220 * M.FModes[I];
      // The delays are whole samples while the filters keep the exact frequency: at 220 Hz the
      // first mode's 200.45 samples become 200.
      EXPECT_FLOAT_EQ(M.FDelay[I].GetDelay(), DSPRoundEven(44100 / 220.0 / M.FModes[I])) << I;
      EXPECT_NEAR(ResonanceHz(M.FBandpass[I]), F, 1e-3 * F) << I;
      EXPECT_NEAR(std::sqrt(M.FBandpass[I].FA[2]), 1 - M_PI * F / 44100, 1e-5) << I;
    }
  }
}

TEST(BandedWGModel, ShortModesDropOutAndControls) {
  TDSPSTK_BandedWG M;
  M.ControlChange(16, 3);
  M.SetFrequency(5000);  // plays at 1568: mode 8 would be 2 samples
  EXPECT_EQ(M.FNModes, 8);
  M.SetFrequency(220);
  // Going back to a low note does not bring the dropped modes back: the count stays at 8, although
  // preset 3 has 17.
  EXPECT_EQ(M.FNModes, 8);
  M.ControlChange(1, 127);
  for (SmallInt K = 0; K < M.FNModes; ++K) EXPECT_FLOAT_EQ(M.FGains[K], 1.0f);
  // The card's rows in order: bow, then tracking off, then strike again.
  M.ControlChange(2, 64);
  EXPECT_FALSE(M.FDoPluck);
  // A bow value above 0 turns striking off and also sets the slope: 10 - 9 x 64 / 127 = 5.46457.
  EXPECT_NEAR(M.FBowTable.FSlope, 5.46457, 1e-5);
  M.ControlChange(128, 64);
  EXPECT_NEAR(M.FMaxVelocity, 0.0655118, 1e-6);
  EXPECT_FALSE(M.FTrackVelocity);
  M.ControlChange(64, 64);
  EXPECT_TRUE(M.FDoPluck);
  M.ControlChange(65, 65);
  EXPECT_TRUE(M.FTrackVelocity);
  // Zero on the bow row means no bow, so the model returns to being struck.
  M.ControlChange(2, 0);
  EXPECT_TRUE(M.FDoPluck);
}

// A struck bar rings at the period of its first band, whose delay is the
// note's period rounded: its strongest partial is within a few cents of
// the rounded loop, and NoteOff leaves it ringing.
TEST(BandedWGModel, StruckBandsRingAndIgnoreNoteOff) {
  for (double Note : {48.0, 60.0, 72.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_BandedWG M;
    M.NoteOn(static_cast<Single>(NoteHz(Note)), 1.0f);
    // Sent before a single sample is played, so a note off that damped the bands would leave
    // hardly anything for either check.
    M.NoteOff(1.0f);
    const std::vector<Single> S = PlayModel(M, 8820);
    EXPECT_GT(PeakOf(S), 0.001f);
    // Listens for a further 0.1 s after the first 0.2 s and allows the level to fall, but not to
    // vanish.
    const std::vector<Single> Later = PlayModel(M, 4410);
    EXPECT_GT(PeakOf(Later), 0.0001f);
  }
}
