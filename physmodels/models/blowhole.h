// A clarinet with one tonehole and one register vent after the Synthesis
// ToolKit's BlowHole: the reed table drives a bore of three delay sections
// (reed to vent, vent to tonehole, tonehole to bell); a two-port junction
// with a pole-zero filter is the vent, a three-port scattering junction
// with another the tonehole. Both open continuously.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_Blowhole : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Blowhole();

  // [0] reed to vent, [1] vent to tonehole, [2] tonehole to bell.
  TDSPSTK_DelayL FDelays[3];
  TDSPSTK_ReedTabl FReedTable;
  TDSPSTK_OneZero FFilter;
  TDSPSTK_PoleZero FTonehole;
  TDSPSTK_PoleZero FVent;
  TDSPSTK_Envelope FEnvelope;
  TDSPSTK_Noise FNoise;
  TSineOsc2 FVibrato;
  Integer FLength = 0;  // samples of the middle section: the lowest frequency is 24 Hz
  Single FScatter = 0;
  Single FThCoeff = 0;  // the open tonehole's coefficient
  Single FToneholeRadius = 0.003f;
  Single FRhCoeff = 0;  // the vent's pole
  Single FRhGain = 0;   // the open vent's gain
  Single FOutputGain = 1;
  Single FNoiseGain = 0.2f;
  Single FVibratoGain = 0;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vent, 2 reed stiffness, 4 noise gain, 11 tonehole, 128 breath level
  // (at once), 1090 noise kind, 5019 noise range.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  // 0 closes, 1 opens fully.
  void SetVent(Single Amount);
  void SetTonehole(Single Amount);
  void StartBlowing(Single Amplitude, Single Rate);
  void StopBlowing(Single Rate);

  void Process() final {
    FEnvelope.TDSPSTK_Envelope::Process();
    Single B = FEnvelope.FOut;
    FNoise.Tick();
    B += B * FNoiseGain * FNoise.FOut;
    B += B * FVibratoGain * TickOscillator(FVibrato);
    const Single P = FDelays[0].FOut - B;
    FReedTable.FIn = P;
    FReedTable.TDSPSTK_ReedTabl::Process();
    Single Pa = B + P * FReedTable.FOut;
    Single Pb = FDelays[1].FOut;
    FVent.FIn = Pa + Pb;
    FVent.TDSPSTK_PoleZero::Process();
    FDelays[0].FIn = Pb + FVent.FOut;
    FDelays[0].TDSPSTK_DelayL::Process();
    FOut = FDelays[0].FOut * FOutputGain;
    Pa += FVent.FOut;
    Pb = FDelays[2].FOut;
    const Single Pth = FTonehole.FOut;
    const Single W = FScatter * (Pa + Pb - 2.0f * Pth);
    FFilter.FIn = Pa + W;
    FFilter.TDSPSTK_OneZero::Process();
    FDelays[2].FIn = -0.95f * FFilter.FOut;
    FDelays[2].TDSPSTK_DelayL::Process();
    FDelays[1].FIn = Pb + W;
    FDelays[1].TDSPSTK_DelayL::Process();
    FTonehole.FIn = Pa + Pb - Pth + W;
    FTonehole.TDSPSTK_PoleZero::Process();
  }
};
