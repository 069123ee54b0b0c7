/*
 * Turns notes and controls into shake energy and plays it as filtered noise. NoteOn maps the
 * frequency to a preset, SetupNum copies that table row into the working fields, and AddShake
 * supplies the energy. Process then picks one of four tick methods by FPreset; they share
 * FSoundLevel, the resonances in FRes and the output history FZ. Controls change the working copy
 * and not the table, so their effect lasts until a preset is loaded again. FTwoPiOverRate must be
 * set before a preset loads, since the resonance coefficients are worked out from it.
 */
#include "physmodels/models/shakers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr Single kTwoPi = 6.2831853f;
// Shake energy at or below this is silence.
constexpr Single kQuiet = 0.3f;
// The final zeros of most presets.
#define SHAKER_ZEROS_1M1 false, {1, -1, 0}
// Takes the sum two samples back from the present one, which cancels both a constant and a signal
// that alternates sign each sample.
#define SHAKER_ZEROS_10M1 false, {1, 0, -1}
#define SHAKER_ZEROS_100 false, {1, 0, 0}
// The flag makes SetupNum skip its SetFinalZs call, so these three numbers go unread.
#define SHAKER_ZEROS_KEEP true, {1, 0, 0}

// The seven resonances of the gourds and bells of presets 13 to 19 share
// their first four.
#define SHAKER_BELL4_F 2123, 4518, 8856, 10753
#define SHAKER_BELL4_G 1, 0.8f, 0.6f, 0.4f

}  // namespace

// Objects, system decay, decay scale, default decay, sound decay, base
// gain, resonances: frequencies, radii, gain factors, randomness; zeros.
const TShakerPreset TDSPSTK_Shakers::kPresetTable[kPresets] = {
    // 0 maraca
    {25, 0.999f, 0.9f, 0.999f, 0.95f, 20, 1, {3200}, {0.96f}, {1}, {0}, SHAKER_ZEROS_1M1},
    // 1 cabasa
    {512, 0.997f, 0.97f, 0.997f, 0.96f, 40, 1, {3000}, {0.7f}, {1}, {0}, SHAKER_ZEROS_1M1},
    // 2 sekere
    {64, 0.999f, 0.94f, 0.999f, 0.96f, 20, 1, {5500}, {0.6f}, {1}, {0}, SHAKER_ZEROS_10M1},
    // 3 guiro (ratchet)
    {128, 1, 1, 0.9999f, 0.95f, 10, 2, {2500, 4000}, {0.97f, 0.97f}, {1, 1}, {0, 0}, SHAKER_ZEROS_KEEP},
    // 4 water drops
    {10, 0.996f, 0.8f, 0.996f, 0.95f, 1, 3, {450, 450, 450}, {0.9985f, 0.9985f, 0.9985f}, {1, 1, 1},
     {0.2f, 0.2f, 0.2f}, SHAKER_ZEROS_100},
    // 5 bamboo chimes
    {1.25f, 0.9999f, 0.7f, 0.9999f, 0.95f, 2, 3, {2800, 2240, 3360}, {0.995f, 0.995f, 0.995f}, {1, 1, 1},
     {0.2f, 0.2f, 0.2f}, SHAKER_ZEROS_100},
    // 6 tambourine
    {32, 0.9985f, 0.95f, 0.9985f, 0.95f, 5, 3, {2300, 5600, 8100}, {0.96f, 0.99f, 0.99f}, {0.1f, 0.8f, 1},
     {0, 0.05f, 0.05f}, SHAKER_ZEROS_10M1},
    // 7 sleigh bells
    {32, 0.9994f, 0.9f, 0.9994f, 0.97f, 1, 5, {2500, 5300, 6500, 8300, 9800}, {0.99f, 0.99f, 0.99f, 0.99f, 0.99f},
     {1, 1, 1, 0.5f, 0.3f}, {0.03f, 0.03f, 0.03f, 0.03f, 0.03f}, SHAKER_ZEROS_10M1},
    // 8 sticks
    {2, 0.998f, 0.96f, 0.998f, 0.96f, 30, 1, {5500}, {0.6f}, {1}, {0}, SHAKER_ZEROS_10M1},
    // 9 crunch
    {7, 0.99806f, 0.96f, 0.99806f, 0.95f, 20, 1, {800}, {0.95f}, {1}, {0}, SHAKER_ZEROS_1M1},
    // 10 wrench (ratchet)
    {128, 1, 0.98f, 0.9999f, 0.95f, 5, 2, {3200, 8000}, {0.99f, 0.992f}, {1, 1}, {0, 0}, SHAKER_ZEROS_KEEP},
    // 11 sand paper
    {128, 0.999f, 0.97f, 0.999f, 0.999f, 0.5f, 1, {4500}, {0.6f}, {1}, {0}, SHAKER_ZEROS_10M1},
    // 12 coke can
    {48, 0.999f, 0.95f, 0.999f, 0.97f, 0.8f, 5, {370, 1025, 1424, 2149, 3596},
     {0.99f, 0.992f, 0.992f, 0.992f, 0.992f}, {1, 1.8f, 1.8f, 1.8f, 1.8f}, {0}, SHAKER_ZEROS_10M1},
    // 13 to 19: a gourd alone and with six pairs of bells
    {3, 0.9995f, 0.95f, 0.9995f, 0.97f, 0.8f, 4, {SHAKER_BELL4_F}, {0.997f, 0.997f, 0.997f, 0.997f},
     {SHAKER_BELL4_G}, {0}, SHAKER_ZEROS_10M1},
    {3, 0.9995f, 0.95f, 0.9995f, 0.97f, 0.8f, 7, {SHAKER_BELL4_F, 11000, 5200, 3835},
     {0.997f, 0.997f, 0.997f, 0.997f, 0.999f, 0.999f, 0.999f}, {SHAKER_BELL4_G, 1, 0.8f, 0.5f}, {0},
     SHAKER_ZEROS_10M1},
    {3, 0.9995f, 0.95f, 0.9995f, 0.97f, 0.8f, 6, {SHAKER_BELL4_F, 5583, 9255},
     {0.997f, 0.997f, 0.997f, 0.997f, 0.9992f, 0.9992f}, {SHAKER_BELL4_G, 1, 0.8f}, {0}, SHAKER_ZEROS_10M1},
    {3, 0.9995f, 0.95f, 0.9995f, 0.97f, 0.8f, 6, {SHAKER_BELL4_F, 4450, 4974},
     {0.997f, 0.997f, 0.997f, 0.997f, 0.9993f, 0.9993f}, {SHAKER_BELL4_G, 1, 0.8f}, {0}, SHAKER_ZEROS_10M1},
    {3, 0.9995f, 0.95f, 0.9995f, 0.97f, 0.8f, 6, {SHAKER_BELL4_F, 1708, 8863},
     {0.997f, 0.997f, 0.997f, 0.997f, 0.9995f, 0.9995f}, {SHAKER_BELL4_G, 1.3f, 1}, {0}, SHAKER_ZEROS_10M1},
    {3, 0.9995f, 0.95f, 0.9995f, 0.97f, 0.8f, 6, {SHAKER_BELL4_F, 5583, 11010},
     {0.997f, 0.997f, 0.997f, 0.997f, 0.9995f, 0.9995f}, {SHAKER_BELL4_G, 0.7f, 0.4f}, {0}, SHAKER_ZEROS_10M1},
    {3, 0.9995f, 0.95f, 0.9995f, 0.97f, 0.8f, 6, {SHAKER_BELL4_F, 7250, 8150},
     {0.997f, 0.997f, 0.997f, 0.997f, 0.9996f, 0.9996f}, {SHAKER_BELL4_G, 1, 1.2f}, {0}, SHAKER_ZEROS_10M1},
    // 20 little rocks
    {23, 0.9965f, 0.95f, 0.9965f, 0.98f, 20, 1, {6460}, {0.932f}, {1}, {0.11f}, SHAKER_ZEROS_10M1},
    // 21 big rocks
    {1600, 0.99586f, 0.95f, 0.99586f, 0.98f, 20, 1, {9000}, {0.843f}, {1}, {0.18f}, SHAKER_ZEROS_10M1},
    // 22 tuned bamboo chimes
    {1.25f, 0.9999f, 0.7f, 0.9999f, 0.95f, 1, 7, {1046.6f, 1174.8f, 1397, 1568, 1760, 2093.3f, 2350},
     {0.996f, 0.996f, 0.996f, 0.996f, 0.996f, 0.996f, 0.996f}, {1, 1, 1, 1, 1, 1, 1}, {0}, SHAKER_ZEROS_10M1},
};

#undef SHAKER_ZEROS_1M1
#undef SHAKER_ZEROS_10M1
#undef SHAKER_ZEROS_100
#undef SHAKER_ZEROS_KEEP
#undef SHAKER_BELL4_F
#undef SHAKER_BELL4_G

// The seed comes from the object's address, so two models alive together start from different
// seeds. The angle factor is set before InitState, which loads preset 0; at 0 it would make each
// cosine 1 and lose the tuning.
TDSPSTK_Shakers::TDSPSTK_Shakers() {
  FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
  FTwoPiOverRate = kTwoPi / static_cast<Single>(FSampleRate);
  InitState();
}

// Clears the resonance and FZ histories, which SetupNum leaves alone, and then loads preset 0. The
// random generator keeps its state.
void TDSPSTK_Shakers::InitState() {
  FPreset = 0;
  FRatchetPos = FLastRatchetPos = 0;
  FShakeEnergy = FSoundLevel = FTotalEnergy = FRatchet = 0;
  FRatchetStep = 0.0005f;
  FNumResonances = 0;
  for (TResonance& R : FRes) R = TResonance();
  FBaseGain = FObjects = FDefaultObjects = FSoundDecay = FSystemDecay = FDefaultDecay = FDecayScale = 0;
  for (Single& Z : FZ) Z = 0;
  SetFinalZs(1, 0, 0);
  SetupNum(0);
}

// The angle factor is renewed between the two calls because InitState computes coefficients with
// it. The chosen preset and any running shake are lost, so a new note is needed afterwards.
void TDSPSTK_Shakers::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  FTwoPiOverRate = kTwoPi / static_cast<Single>(FSampleRate);
  InitState();
}

void TDSPSTK_Shakers::SetFinalZs(Single F0, Single F1, Single F2) {
  FF[0] = F0;
  FF[1] = F1;
  FF[2] = F2;
}

void TDSPSTK_Shakers::SetDecays(Single Sound, Single System) {
  FSoundDecay = Sound;
  FSystemDecay = System;
}

// Sets a two-pole filter whose poles lie at Radius and at the angle of Frequency. For 3200 Hz and
// radius 0.96 at 44100, C1 is 0.9216 and C0 about -1.724. A radius nearer 1 rings longer. An index
// out of range is ignored.
void TDSPSTK_Shakers::SetFreqAndReson(SmallInt Index, Single Frequency, Single Radius) {
  if (Index < 0 || Index >= kMaxResonances) return;
  TResonance& R = FRes[Index];
  R.Radius = Radius;
  R.Frequency = R.TunedFrequency = Frequency;
  R.C1 = Radius * Radius;
  R.C0 = -2.0f * Radius * std::cos(Frequency * FTwoPiOverRate);
}

// Needs FPreset, FObjects, FBaseGain and FNumResonances already set. The maraca's 25 objects and
// base gain 20 give log2(25) x 20 / 25, about 3.72. Exactly one object gives gain 0, and fewer
// than one a negative gain. With All false, presets other than 6, 7 and 12 lose their factors and
// each resonance gets the same gain.
void TDSPSTK_Shakers::ComputeGains(bool All) {
  const TShakerPreset& P = kPresetTable[FPreset < 0 || FPreset >= kPresets ? 0 : FPreset];
  const Single G = std::log2(FObjects) * FBaseGain / FObjects;
  const bool Factors = All || FPreset == 6 || FPreset == 7 || FPreset == 12;
  for (SmallInt I = 0; I < FNumResonances; ++I) FRes[I].Gain = Factors ? G * P.GainFactor[I] : G;
}

// A setting of 64 gives K = 1 and changes nothing; 0 gives 1.64 and 128 gives 0.36, so a longer
// decay is played softer. It multiplies the gains in place, so ComputeGains must run first or
// repeated calls would pile up.
void TDSPSTK_Shakers::ScaleGains(Single DecaySetting) {
  const Single K = (128.0f - DecaySetting) / 100.0f + 0.36f;
  for (SmallInt I = 0; I < FNumResonances; ++I) FRes[I].Gain *= K;
}

// Copies a table row into the working fields. The fields ComputeGains reads are set before it is
// called. Sound level, filter histories and shake energy carry over from the preset before.
SmallInt TDSPSTK_Shakers::SetupNum(SmallInt Preset) {
  if (Preset < 0 || Preset >= kPresets) Preset = 0;
  const TShakerPreset& P = kPresetTable[Preset];
  FPreset = Preset;
  FObjects = FDefaultObjects = P.Objects;
  SetDecays(P.SoundDecay, P.SystemDecay);
  FDefaultDecay = P.DefaultDecay;
  FDecayScale = P.DecayScale;
  FNumResonances = P.Resonances;
  FBaseGain = P.BaseGain;
  ComputeGains(true);
  for (SmallInt I = 0; I < P.Resonances; ++I) {
    FRes[I].Randomise = P.Randomness[I] != 0 ? 1 : 0;
    FRes[I].Randomness = P.Randomness[I];
    SetFreqAndReson(I, P.Frequency[I], P.Radius[I]);
  }
  if (!P.KeepsZeros) SetFinalZs(P.Zeros[0], P.Zeros[1], P.Zeros[2]);
  // With FRatchet at 0, the first step in Process falls below 0 and starts a full stroke at once.
  if (IsRatchet()) {
    FRatchet = 0;
    FRatchetPos = 10;
  }
  return Preset;
}

// Counts semitones with 220 Hz at 57 and 440 Hz at 69, the MIDI note numbers, and takes the
// remainder by 32. So 440 Hz gives 69 % 32 = 5, the bamboo chimes, while 220 Hz gives 25. The
// remainder keeps the sign of a negative number.
SmallInt TDSPSTK_Shakers::PresetForFrequency(Single Frequency) {
  const Integer K = DSPRoundEven(12.0 * std::log2(static_cast<Double>(Frequency) / 220.0) + 57.01);
  return static_cast<SmallInt>(K % 32);
}

// An Amount of 1 adds 200, a tenth of the maximum, so shakes that come quickly add up until the
// cap of 2000.
void TDSPSTK_Shakers::AddShake(Single Amount) {
  FShakeEnergy += Amount * kMaxEnergy * 0.1f;
  if (FShakeEnergy > kMaxEnergy) FShakeEnergy = kMaxEnergy;
}

// NoteOff runs first, while FPreset still names the old preset. A change to a ratchet loads
// position 10 and the increment makes it 11; repeating the same ratchet counts from 0 to 1. A
// number outside 0..22 differs from the stored preset, so such a note reloads preset 0 each time
// and drops control changes.
void TDSPSTK_Shakers::NoteOn(Single Frequency, Single Amplitude) {
  NoteOff(0);
  const SmallInt K = PresetForFrequency(Frequency);
  if (K != FPreset) FPreset = SetupNum(K);
  AddShake(Amplitude);
  if (IsRatchet()) ++FRatchetPos;
}

// Stops the sound at once instead of letting it fade: the energy tests see 0, and a ratchet has no
// strokes left. Sound level and filter histories stay frozen for the next note.
void TDSPSTK_Shakers::NoteOff(Single) {
  FShakeEnergy = 0;
  if (IsRatchet()) FRatchetPos = 0;
}

void TDSPSTK_Shakers::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 2:
    case 128:
      AddShake(N);
      if (IsRatchet()) {
        // A ratchet turns by how far the control moved: from 40 to 100 gives 60 strokes to count
        // down and a step of 0.012. Sending the same value again gives 0 and stops it.
        FRatchetPos = static_cast<SmallInt>(DSPRoundEven(std::fabs(Value - FLastRatchetPos)));
        FRatchetStep = 0.0002f * FRatchetPos;
        FLastRatchetPos = static_cast<SmallInt>(DSPRoundEven(Value));
      }
      break;
    case 11:
      if (IsRatchet()) break;
      // At 64 this is the preset's default. For the maraca, 128 gives 0.9999 and 0 gives 0.9981.
      // With the scales below 1 of the presets that get here, the decay stays under 1 up to a
      // Value of 128.
      FSystemDecay = FDefaultDecay + (Value - 64.0f) * FDecayScale * (1.0f - FDefaultDecay) / 64.0f;
      ComputeGains(false);
      ScaleGains(Value);
      break;
    case 4:
      // The added 1.1 keeps the logarithm in ComputeGains above 0 even at Value 0. The maraca at
      // 64 gets 26.1 objects.
      FObjects = Value * FDefaultObjects / 64.0f + (FPreset == 5 ? 0.3f : 1.1f);
      ComputeGains(false);
      // ComputeGains has just dropped the decay scaling, so it is applied again. The argument
      // inverts the formula of control 11: the maraca's decay of 0.9999 gives back 128.
      if (!IsRatchet())
        ScaleGains(64.0f * (FSystemDecay - FDefaultDecay) / (FDecayScale * (1.0f - FDefaultDecay)) + 64.0f);
      break;
    case 1: {
      // With base 1.015 a Value of 128 multiplies the frequency by about 2.59; with 1.008 by about
      // 1.67. Working from Frequency and not TunedFrequency keeps repeated changes from
      // compounding.
      const Single Base = FPreset == 2 || FPreset == 6 || FPreset == 7 ? 1.008f : 1.015f;
      const Single Factor = std::pow(Base, Value - 64.0f);
      for (SmallInt I = 0; I < FNumResonances; ++I) {
        TResonance& R = FRes[I];
        R.TunedFrequency = R.Frequency * Factor;
        R.C1 = R.Radius * R.Radius;
        R.C0 = -2.0f * R.Radius * std::cos(R.TunedFrequency * FTwoPiOverRate);
      }
      break;
    }
    default: break;
  }
}

// The caller must set each Input first, because StepResonance uses it up. The limit of 10000 and
// the factor 0.0001 keep the result within -1..1.
Single TDSPSTK_Shakers::ResonancesThroughZeros() {
  FZ[2] = FZ[1];
  FZ[1] = FZ[0];
  // Summed in a local: the resonances' stores would make a member sum
  // reload after each one.
  Single Z0 = 0;
  for (SmallInt I = 0; I < FNumResonances; ++I) Z0 += FRes[I].Gain * StepResonance(FRes[I]);
  FZ[0] = Z0;
  Single Data = FF[0] * FZ[0] + FF[1] * FZ[1] + FF[2] * FZ[2];
  if (Data > 10000.0f) Data = 10000.0f;
  if (Data < -10000.0f) Data = -10000.0f;
  return Data * 0.0001f;
}

// The maraca at full amplitude starts at 200 and, losing 0.1 percent a sample, falls to the quiet
// level after about 6500 samples.
Single TDSPSTK_Shakers::GeneralTick() {
  if (FShakeEnergy <= kQuiet) return 0;
  FShakeEnergy *= FSystemDecay;
  // FObjects / 1024 is the chance of a collision in a sample: about 2.4 percent for 25 objects.
  // The 1600 of preset 21 collide on each sample.
  if (ShakerRandomFloat(1024) < FObjects) {
    FSoundLevel += FShakeEnergy;
    for (SmallInt I = 0; I < FNumResonances; ++I) {
      TResonance& R = FRes[I];
      // A collision moves the resonance within plus or minus Randomness of its tuned frequency:
      // for 6460 Hz and 0.11, between about 5749 and 7171 Hz.
      if (R.Randomise)
        R.C0 = -2.0f * R.Radius * std::cos(R.TunedFrequency * (1.0f + R.Randomness * ShakerNoise()) * FTwoPiOverRate);
    }
  }
  const Single X = FSoundLevel * ShakerNoise();
  for (SmallInt I = 0; I < FNumResonances; ++I) FRes[I].Input = X;
  FSoundLevel *= FSoundDecay;
  return ResonancesThroughZeros();
}

// Process tests the quiet level before calling this, so there is no test here. Each drop retunes
// one of three resonances, which then rises in pitch as it fades.
Single TDSPSTK_Shakers::WaterTick() {
  FShakeEnergy *= FSystemDecay;
  if (ShakerRandomInt(32767) < FObjects) {
    // Assigned and not added, so a new drop replaces what was left of the level.
    FSoundLevel = FShakeEnergy;
    const Integer J = ShakerRandomInt(3);
    // The rounded draw runs from 0 to 3, and 3 is folded onto 2 to stay within the three
    // resonances. Their centres are 450, 600 and 750 Hz, each spread by 150 Hz either way.
    const Integer Drop = J < 2 ? J : 2;
    const Single Centre = 0.75f + 0.25f * static_cast<Single>(Drop);
    FRes[Drop].Frequency = 600.0f * (Centre + 0.25f * ShakerNoise());
    FRes[Drop].Gain = std::fabs(ShakerNoise());
  }
  for (Integer I = 0; I < 3; ++I) {
    TResonance& R = FRes[I];
    // The radius doubles as the fade of the gain. From 1 down to 0.001 at 0.9985 takes about 4600
    // samples, in which the frequency climbs by a factor of about 1.58.
    R.Gain *= R.Radius;
    if (R.Gain > 0.001f) {
      R.Frequency *= 1.0001f;
      R.C0 = -2.0f * R.Radius * std::cos(R.Frequency * FTwoPiOverRate);
    }
  }
  FSoundLevel *= FSoundDecay;
  const Single X = FSoundLevel * ShakerNoise();
  // The gain weighs the input here and the output below, so it acts twice on each resonance.
  for (Integer I = 0; I < 3; ++I) FRes[I].Input = X * FRes[I].Gain;
  for (Integer I = 0; I < 3; ++I) StepResonance(FRes[I]);
  FZ[2] = FZ[1];
  FZ[1] = FZ[0];
  FZ[0] = 0;
  for (Integer I = 0; I < 3; ++I) FZ[0] += FRes[I].Gain * FRes[I].Out0;
  FZ[0] *= 4.0f;
  return FZ[2] - FZ[0];
}

// Expects Process to have set FTotalEnergy equal to FRatchet. A collision then adds 512 times the
// square of FRatchet: 512 at the start of a stroke, 128 halfway. The noise is scaled by FRatchet
// once more, which makes each stroke fade.
Single TDSPSTK_Shakers::RatchetTick() {
  if (ShakerRandomInt(1024) < FObjects) FSoundLevel += FRatchet * 512.0f * FTotalEnergy;
  const Single X = FSoundLevel * ShakerNoise() * FRatchet;
  FRes[0].Input = FRes[1].Input = X;
  FSoundLevel *= FSoundDecay;
  const Single Y0 = StepResonance(FRes[0]);
  const Single Y1 = StepResonance(FRes[1]);
  FZ[2] = FZ[1];
  FZ[1] = FZ[0];
  FZ[0] = FRes[0].Gain * Y0 + FRes[1].Gain * Y1;
  return FZ[0] - FZ[2];
}

Single TDSPSTK_Shakers::TunedBambooTick() {
  if (FShakeEnergy <= kQuiet) return 0;
  FShakeEnergy *= FSystemDecay;
  // Without a collision W stays 0, so the noise at the current level goes into the first
  // resonance.
  Integer W = 0;
  if (ShakerRandomFloat(1024) < FObjects) {
    FSoundLevel += FShakeEnergy;
    W = ShakerRandomInt(7);
  }
  // StepResonance leaves its output in Input, so without this clear the resonances not chosen
  // would be fed their own output. FRes has eight entries, so index 7 stays inside the array.
  for (TResonance& R : FRes) R.Input = 0;
  // A draw of 7 excites none of the seven.
  FRes[W].Input = ShakerNoise() * FSoundLevel;
  FSoundLevel *= FSoundDecay;
  return ResonancesThroughZeros();
}

void TDSPSTK_Shakers::Process() {
  switch (FPreset) {
    case 4: FOut = FShakeEnergy > kQuiet ? WaterTick() * 0.0001f : 0.0f; break;
    case 22: FOut = TunedBambooTick(); break;
    case 3:
    case 10:
      if (FRatchetPos > 0) {
        // From 1 down to 0 with the starting step of 0.0005 a stroke takes about 805 samples, 18
        // ms at 44100. The first part falls off as FRatchet shrinks, so a stroke slows towards its
        // end.
        FRatchet -= FRatchetStep + 0.002f * FTotalEnergy;
        if (FRatchet < 0) {
          FRatchet = 1;
          // A position of 11 with FRatchet at 0 uses one count in the first sample and then gives
          // ten full strokes.
          --FRatchetPos;
        }
        FTotalEnergy = FRatchet;
        FOut = RatchetTick() * 0.0001f;
      } else {
        FOut = 0;
      }
      break;
    default: FOut = GeneralTick(); break;
  }
}

void TDSPSTK_Shakers::ProcessBlock(Single* Out, Integer Frames) {
  // The general objects return 0 and leave every state alone while the
  // shake energy is at or below the quiet level.
  const bool General = FPreset != 3 && FPreset != 4 && FPreset != 10 && FPreset != 22;
  if (General && FShakeEnergy <= kQuiet) {
    std::fill_n(Out, std::max<Integer>(Frames, 0), 0.0f);
    // With no frames FOut keeps its last value, as it would in the loop below.
    if (Frames > 0) FOut = 0;
    return;
  }
  for (Integer F = 0; F < Frames; ++F) {
    Process();
    Out[F] = FOut;
  }
}
