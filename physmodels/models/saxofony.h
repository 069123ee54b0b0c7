// A conical-bore reed instrument after the Synthesis ToolKit's Saxofony: a
// breath pressure with noise and vibrato drives the reed table, placed
// between two interpolating delays that share the bore's length; the blow
// position is the share after the reed and shapes the tone.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_Saxofony : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Saxofony();

  // [0] takes the reed's output, [1] the filtered reflection.
  TDSPSTK_DelayL FDelays[2];
  TDSPSTK_ReedTabl FReedTable;
  TDSPSTK_OneZero FFilter;
  TDSPSTK_Envelope FEnvelope;
  TSineOsc2 FVibrato;
  Integer FLength = 0;  // samples: the lowest frequency is 7.5 Hz
  Single FOutputGain = 0.3f;
  Single FNoiseGain = 0.2f;
  Single FVibratoGain = 0.1f;
  Single FPosition = 0.2f;  // the share of the bore in FDelays[1]
  TDSPSTK_Noise FNoise;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vibrato gain, 2 reed stiffness, 4 noise gain, 11 vibrato Hz, 26 reed
  // aperture, 128 breath level (at once), 1090 noise kind, 5019 noise
  // range, 5020 blow position.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  // Moves the split point, keeping the bore's whole length.
  void SetBlowPosition(Single Position);
  void StartBlowing(Single Amplitude, Single Rate);
  void StopBlowing(Single Rate);

  void Process() final {
    FEnvelope.TDSPSTK_Envelope::Process();
    Single B = FEnvelope.FOut;
    FNoise.Tick();
    B += B * FNoiseGain * FNoise.FOut;
    B += B * FVibratoGain * TickOscillator(FVibrato);
    FFilter.FIn = FDelays[0].FOut;
    FFilter.TDSPSTK_OneZero::Process();
    const Single T = -0.95f * FFilter.FOut;
    const Single Y = T - FDelays[1].FOut;
    FDelays[1].FIn = T;
    FDelays[1].TDSPSTK_DelayL::Process();
    const Single P = B - Y;
    FReedTable.FIn = P;
    FReedTable.TDSPSTK_ReedTabl::Process();
    FDelays[0].FIn = Bounded(B - P * FReedTable.FOut - T, kWindLoopBound);
    FDelays[0].TDSPSTK_DelayL::Process();
    FOut = Y * FOutputGain;
  }
  // Frames of Process into Out, the loop's filter and lines in locals.
  void ProcessBlock(Single* Out, Integer Frames) {
    TTableOscillatorLocal Vib(FVibrato);
    TOneZeroLocal Z(FFilter);
    TDelayLLocal D0(FDelays[0]), D1(FDelays[1]);
    for (Integer F = 0; F < Frames; ++F) {
      FEnvelope.TDSPSTK_Envelope::Process();
      Single B = FEnvelope.FOut;
      FNoise.Tick();
      B += B * FNoiseGain * FNoise.FOut;
      B += B * FVibratoGain * Vib.Tick();
      const Single T = -0.95f * Z.Tick(D0.Out);
      const Single Y = T - D1.Out;
      D1.Tick(T);
      const Single P = B - Y;
      FReedTable.FIn = P;
      FReedTable.TDSPSTK_ReedTabl::Process();
      D0.Tick(Bounded(B - P * FReedTable.FOut - T, kWindLoopBound));
      Out[F] = Y * FOutputGain;
    }
    Z.Store();
    D0.Store();
    D1.Store();
    Vib.Store();
    if (Frames > 0) FOut = Out[Frames - 1];
  }
};
