// A single-reed woodwind after the Synthesis ToolKit's Clarinet: a breath
// pressure with noise and vibrato drives the reed table, which scatters the
// pressure wave travelling in one interpolating bore delay closed by a
// one-zero loss filter. The bore reflects only once control 8 has set its
// reflection gain.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_Clarinet : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Clarinet();

  TDSPSTK_DelayL FDelayLine;
  TDSPSTK_ReedTabl FReedTable;
  TDSPSTK_Envelope FEnvelope;
  TSineOsc2 FVibrato;
  Integer FLength = 0;  // samples: the lowest frequency is 8 Hz
  Single FOutputGain = 1;
  Single FNoiseGain = 0.2f;
  Single FVibratoGain = 0.1f;
  Single FReflectionGain = 0;
  TDSPSTK_OneZero FFilter;
  TDSPSTK_Noise FNoise;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vibrato gain, 2 reed stiffness, 4 noise gain, 8 bore reflection, 11
  // vibrato Hz, 128 breath level (at once), 1090 noise kind, 5019 range.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void StartBlowing(Single Amplitude, Single Rate);
  void StopBlowing(Single Rate);

  void Process() final {
    FEnvelope.TDSPSTK_Envelope::Process();
    Single B = FEnvelope.FOut;
    FNoise.Tick();
    B += B * FNoiseGain * FNoise.FOut;
    B += B * FVibratoGain * TickOscillator(FVibrato);
    FFilter.FIn = FDelayLine.FOut;
    FFilter.TDSPSTK_OneZero::Process();
    const Single P = FReflectionGain * FFilter.FOut - B;
    FReedTable.FIn = P;
    FReedTable.TDSPSTK_ReedTabl::Process();
    FDelayLine.FIn = B + P * FReedTable.FOut;
    FDelayLine.TDSPSTK_DelayL::Process();
    FOut = FDelayLine.FOut * FOutputGain;
  }
  // Frames of Process into Out, the loss filter and the bore in locals.
  void ProcessBlock(Single* Out, Integer Frames) {
    TTableOscillatorLocal Vib(FVibrato);
    TOneZeroLocal Z(FFilter);
    TDelayLLocal Bore(FDelayLine);
    for (Integer F = 0; F < Frames; ++F) {
      FEnvelope.TDSPSTK_Envelope::Process();
      Single B = FEnvelope.FOut;
      FNoise.Tick();
      B += B * FNoiseGain * FNoise.FOut;
      B += B * FVibratoGain * Vib.Tick();
      const Single P = FReflectionGain * Z.Tick(Bore.Out) - B;
      FReedTable.FIn = P;
      FReedTable.TDSPSTK_ReedTabl::Process();
      Out[F] = Bore.Tick(B + P * FReedTable.FOut) * FOutputGain;
    }
    Z.Store();
    Bore.Store();
    Vib.Store();
    if (Frames > 0) FOut = Out[Frames - 1];
  }
};
