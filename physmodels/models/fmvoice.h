// The base of the four-operator FM models, after the Synthesis ToolKit's
// FM: operators with one ADSR each, their ratios and gains, a vibrato, a
// two-zero filter in operator 3's feedback path, two control values and the
// gain and sustain tables. A modulator reaches its carrier through the
// carrier's phase-step offset, so its output bends the carrier's increment.
// The per-sample algorithm and the constants are each model's.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"

class TDSPSTK_FM : public TDSPSTK_Instrmnt {
 public:
  static constexpr Integer kOperators = 4;

  TDSPSTK_FM();

  TDSPSTK_ADSR FEnvelopes[kOperators];
  // Every model plays three sines and the two-half-sine wave as operator 3.
  TSineOsc2 FOperator0, FOperator1, FOperator2;
  TWavBlnkOsc1 FOperator3;
  TDSPTableOscillator* FWaves[kOperators] = {&FOperator0, &FOperator1, &FOperator2, &FOperator3};
  TSineOsc2 FVibrato;
  TDSPSTK_TwoZero FFeedbackFilter;
  Integer FOperatorCount = kOperators;
  Single FBaseFrequency = 440;  // Hz
  Single FRatios[kOperators] = {1, 1, 1, 1};
  Single FGains[kOperators] = {1, 1, 1, 1};
  Single FModDepth = 0;
  Single FControl1 = 1;       // 2 x control 2
  Single FControl2 = 1;       // 2 x control 4
  Single FControl2Twice = 2;  // 4 x control 4
  Single FmGains[100] = {};
  Single FmSusLevels[16] = {};

  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vibrato depth, 2 control 1, 4 control 2, 11 vibrato Hz, 128 the
  // target of envelopes 1 and 3.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // The base defaults; each model runs it first from its own.
  void InitState() override;

  // A ratio of 0 or below is a fixed frequency of its size in Hz.
  void SetRatio(Integer Index, Single Ratio);
  void SetModulationSpeed(Single Hz);
  void SetModulationDepth(Single Depth) { FModDepth = Depth; }
  void SetControl1(Single X) { FControl1 = 2 * X; }
  void SetControl2(Single X) {
    FControl2 = 2 * X;
    FControl2Twice = 4 * X;
  }
  void KeyOn();
  void KeyOff();

 protected:
  // Gains[i] := Amplitude x FmGains[Index[i]] x Scale; SetFrequency; KeyOn.
  void StartNote(Single Frequency, Single Amplitude, const Integer (&Index)[kOperators], Single Scale = 1);
  // The constants of one model: ratios, FmGains indices, the four envelopes'
  // attack, decay, sustain and release, and the feedback filter's gain.
  struct TFMVoicing {
    Single Ratios[kOperators];
    Integer Gains[kOperators];
    Single Envelopes[kOperators][4];
    Single FeedbackGain;
  };
  void ApplyVoicing(const TFMVoicing& V);
  // Sustain level N of the table, for the voicings that use it.
  Single S(Integer N) const { return FmSusLevels[N]; }

  // One tick of operator I and its envelope: env x op.
  Single TickOperator(Integer I) {
    TDSPTableOscillator& O = *FWaves[I];
    FEnvelopes[I].Tick();
    return FEnvelopes[I].FOut * TickOscillator(O);
  }
  // Operator 3 takes the feedback filter's output as its offset; the
  // filter then takes T.
  void FeedBack(Single T) {
    FFeedbackFilter.FIn = T;
    FFeedbackFilter.TDSPSTK_TwoZero::Process();
  }
  // Every operator at Hz x its ratio, as the vibrato moves them.
  void SetOperatorsAt(Single Hz) {
    for (Integer I = 0; I < kOperators; ++I) SetOscillatorHz(*FWaves[I], Hz * FRatios[I]);
  }
  Single TickVibrato() { return TickOscillator(FVibrato); }
};
