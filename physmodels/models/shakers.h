// Shaken percussion after the Synthesis ToolKit's Shakers, a stochastic
// particle model: a shake energy decays; random collisions add energy to a
// sound level; noise at that level drives up to eight two-pole resonances
// whose sum passes through up to two extra zeros. Twenty-three presets set
// the objects, decays, gains and resonances; the note chooses the preset.
#pragma once

#include "dsp/base/dspbase.h"
#include "dsp/oscillators/dsprandom.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/modelsteps.h"

// One preset as it loads: gains are log2(objects) x base gain / objects
// times the factor of each resonance. Randomness 0 marks a resonance whose
// frequency stays put at collisions.
struct TShakerPreset {
  Single Objects, SystemDecay, DecayScale, DefaultDecay, SoundDecay, BaseGain;
  SmallInt Resonances;
  Single Frequency[8], Radius[8], GainFactor[8], Randomness[8];
  bool KeepsZeros;  // the ratchets leave the final zeros as they were
  Single Zeros[3];
};

class TDSPSTK_Shakers : public TDSPSTK_Instrmnt {
 public:
  static constexpr SmallInt kPresets = 23;
  static constexpr SmallInt kMaxResonances = 8;
  static constexpr Single kMaxEnergy = 2000;
  static const TShakerPreset kPresetTable[kPresets];

  TDSPSTK_Shakers();

  SmallInt FPreset = 0;
  SmallInt FRatchetPos = 0, FLastRatchetPos = 0;
  Single FShakeEnergy = 0, FSoundLevel = 0, FTotalEnergy = 0, FRatchet = 0, FRatchetStep = 0.0005f;
  SmallInt FNumResonances = 0;
  struct TResonance {
    Single Input = 0, Out0 = 0, Out1 = 0;  // the previous output and the one before
    Single C0 = 0, C1 = 0, Gain = 0;
    Single TunedFrequency = 0, Frequency = 0, Radius = 0, Randomness = 0;
    SmallInt Randomise = 0;
  };
  TResonance FRes[kMaxResonances];
  Single FBaseGain = 0, FObjects = 0, FDefaultObjects = 0, FSoundDecay = 0, FSystemDecay = 0;
  Single FDefaultDecay = 0, FDecayScale = 0;
  Single FZ[3] = {}, FF[3] = {1, 0, 0};
  Single FTwoPiOverRate = 0;
  // The model's own uniform numbers: no generator is shared on the audio thread.
  TDSPRandom FRandom;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  // 1 resonance frequency, 2 and 128 shake, 4 number of objects, 11 decay.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;
  void Process() final;
  // Frames of Process into Out; a block of exact silence, without a step,
  // once a shake has died away (the steps change nothing then).
  void ProcessBlock(Single* Out, Integer Frames);

  // Loads preset Preset (0 for any outside 0..22) and returns its number.
  SmallInt SetupNum(SmallInt Preset);
  void SetFinalZs(Single F0, Single F1, Single F2);
  void SetDecays(Single Sound, Single System);
  void SetFreqAndReson(SmallInt Index, Single Frequency, Single Radius);
  // The preset a note of Frequency plays: -31..31, 23 and above or below 0
  // load preset 0.
  static SmallInt PresetForFrequency(Single Frequency);

  Integer ShakerRandomInt(Integer Max) { return DSPRoundEven(FRandom.Next() * static_cast<Single>(Max)); }
  Single ShakerRandomFloat(Single Max) { return FRandom.Next() * Max; }
  Single ShakerNoise() { return 2.0f * FRandom.Next() - 1.0f; }

 private:
  bool IsRatchet() const { return FPreset == 3 || FPreset == 10; }
  void AddShake(Single Amount);
  // Every resonance's gain from the number of objects; the preset's factors
  // when All, else only those that the decay and object controls keep.
  void ComputeGains(bool All);
  void ScaleGains(Single DecaySetting);
  // One step of resonance R from its input; returns its output before.
  static Single StepResonance(TResonance& R) {
    R.Input -= R.Out0 * R.C0;
    R.Input -= R.Out1 * R.C1;
    R.Out1 = R.Out0;
    R.Out0 = R.Input;
    return R.Out1;
  }
  Single GeneralTick();
  Single WaterTick();
  Single RatchetTick();
  Single TunedBambooTick();
  // Every resonance one step, their weighted outputs into the final zeros,
  // the result limited and scaled.
  Single ResonancesThroughZeros();
};
