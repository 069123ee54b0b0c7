// A bank of two-pole resonances, one per vibration mode, excited by an
// enveloped and low-passed sine, after the Synthesis ToolKit's Modal; and
// the struck bar on it, after its ModalBar: four modes, nine presets, a
// stick hardness that sets the excitation and the master gain and a strike
// position that sets the gains of the first three modes.
#pragma once

#include <array>

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"

class TDSPSTK_Modal : public TDSPSTK_Instrmnt {
 public:
  static constexpr Integer kModes = 4;

  TDSPSTK_Envelope FEnvelope;
  TSineOsc2 FWave;  // the excitation
  std::array<TDSPSTK_BiQuad, kModes> FFilters;
  TDSPSTK_OnePole FOnePole;
  TSineOsc2 FVibrato;
  Single FVibratoGain = 0;
  Single FMasterGain = 1;
  Single FDirectGain = 0;
  Single FStickHardness = 0.5f;
  Single FStrikePosition = 0.561f;
  Single FBaseFrequency = 220;
  // A negative ratio is a fixed frequency in Hz.
  std::array<Single, kModes> FRatios = {};
  std::array<Single, kModes> FRadii = {};

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void Clear();
  // Indexes outside the modes are ignored.
  void SetRatioAndRadius(SmallInt Index, Single Ratio, Single Radius);
  void SetModeGain(SmallInt Index, Single Gain);
  void Strike(Single Amplitude);
  // Scales every mode's radius by Amplitude.
  void Damp(Single Amplitude);

  void Process() final {
    const Single W = TickOscillator(FWave);
    FEnvelope.TDSPSTK_Envelope::Process();
    FOnePole.FIn = W * FEnvelope.FOut;
    FOnePole.TDSPSTK_OnePole::Process();
    const Single T = FMasterGain * FOnePole.FOut;
    Single S = 0;
    for (TDSPSTK_BiQuad& F : FFilters) {
      F.FIn = T;
      F.TDSPSTK_BiQuad::Process();
      S += F.FOut;
    }
    Single Y = T * FDirectGain + (S - S * FDirectGain);
    if (FVibratoGain != 0) Y = (TickOscillator(FVibrato) * FVibratoGain + 1.0f) * Y;
    FOut = Y;
  }
  // Frames of Process into Out. The modes share only their input and their
  // sum: the stick is run for a stretch of frames, then each mode through
  // the stretch with its state in locals, adding in Process's order.
  void ProcessBlock(Single* Out, Integer Frames) {
    constexpr Integer kStretch = 64;
    Single T[kStretch], S[kStretch];
    for (Integer Start = 0; Start < Frames; Start += kStretch) {
      const Integer N = Frames - Start < kStretch ? Frames - Start : kStretch;
      for (Integer F = 0; F < N; ++F) {
        const Single W = TickOscillator(FWave);
        FEnvelope.TDSPSTK_Envelope::Process();
        FOnePole.FIn = W * FEnvelope.FOut;
        FOnePole.TDSPSTK_OnePole::Process();
        T[F] = FMasterGain * FOnePole.FOut;
        S[F] = 0;
      }
      for (TDSPSTK_BiQuad& Filter : FFilters) {
        TBiQuadLocal Q(Filter);
        for (Integer F = 0; F < N; ++F) S[F] += Q.Tick(T[F]);
        Q.Store();
      }
      for (Integer F = 0; F < N; ++F) {
        Single Y = T[F] * FDirectGain + (S[F] - S[F] * FDirectGain);
        if (FVibratoGain != 0) Y = (TickOscillator(FVibrato) * FVibratoGain + 1.0f) * Y;
        Out[Start + F] = Y;
      }
    }
    if (Frames > 0) FOut = Out[Frames - 1];
  }

 protected:
  TDSPSTK_Modal() = default;
  // The mode's frequency in Hz from its ratio.
  Single ModeHz(Single Ratio) const { return Ratio < 0 ? -Ratio : Ratio * FBaseFrequency; }
};

// One preset of the bar: four modes, the stick and the direct mix.
struct TModalBarPreset {
  Single Ratios[4], Radii[4], Gains[4];
  Single Hardness, Position, Direct;
};

class TDSPSTK_ModalBar : public TDSPSTK_Modal {
 public:
  static constexpr Integer kPresets = 9;
  static const TModalBarPreset kPresetTable[kPresets];

  TDSPSTK_ModalBar();

  void InitState() override;
  // 1 direct gain, 2 stick hardness, 3 vibrato gain, 4 strike position, 11
  // vibrato Hz, 16 preset, 128 envelope target.
  void ControlChange(SmallInt Number, Single Value) override;

  void SetStickHardness(Single Hardness);
  void SetStrikePosition(Single Position);
  // Any number, taken modulo the nine presets.
  void SetPreset(SmallInt Preset);
};
