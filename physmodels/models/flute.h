// An air-jet flute after the Synthesis ToolKit's Flute: a breath pressure
// (envelope, noise and vibrato) drives a jet delay and the jet table into a
// bore delay whose output is low-passed, DC-blocked and fed back to both.
// Without the toolkit's overblowing correction the jet path lengthens the
// loop, so the model plays several semitones below the note it is given.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_Flute : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Flute();

  TDSPSTK_DelayL FJetDelay;
  TDSPSTK_DelayL FBoreDelay;
  TDSPSTK_JetTabl FJetTable;
  TDSPSTK_OnePole FFilter;
  TDSPSTK_PoleZero FDCBlock;
  TDSPSTK_Noise FNoise;
  TDSPSTK_ADSR FAdsr;
  TSineOsc2 FVibrato;
  Integer FLength = 0;          // samples: the lowest frequency is 8 Hz
  Single FLastFrequency = 440;  // Hz
  Single FMaxPressure = 0;
  Single FJetReflection = 0.5f;
  Single FEndReflection = 0.5f;
  Single FNoiseGain = 0.15f;
  Single FVibratoGain = 0.05f;
  Single FOutputGain = 0;       // 0 until the first note
  Single FJetRatio = 0.32f;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vibrato gain, 2 jet delay, 4 noise gain, 8 jet table limit (value /
  // 16), 11 vibrato Hz, 128 breath level, 1090 noise kind, 5019 noise range.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void Clear();
  void StartBlowing(Single Amplitude, Single Rate);
  void StopBlowing(Single Rate);
  void SetJetDelay(Single Ratio);

  void Process() final {
    FAdsr.Tick();
    Single B = FMaxPressure * FAdsr.FOut;
    FNoise.Tick();
    B += B * FNoiseGain * FNoise.FOut;
    B += B * FVibratoGain * TickOscillator(FVibrato);
    FFilter.FIn = FBoreDelay.FOut;
    FFilter.TDSPSTK_OnePole::Process();
    FDCBlock.FIn = FFilter.FOut;
    FDCBlock.TDSPSTK_PoleZero::Process();
    const Single T = FDCBlock.FOut;
    FJetDelay.FIn = B - FJetReflection * T;
    FJetDelay.TDSPSTK_DelayL::Process();
    FJetTable.FIn = FJetDelay.FOut;
    FJetTable.TDSPSTK_JetTabl::Process();
    FBoreDelay.FIn = FEndReflection * T + FJetTable.FOut;
    FBoreDelay.TDSPSTK_DelayL::Process();
    FOut = FBoreDelay.FOut * FOutputGain;
  }
  // Frames of Process into Out, the filters and both delays in locals.
  void ProcessBlock(Single* Out, Integer Frames) {
    TTableOscillatorLocal Vib(FVibrato);
    TOnePoleLocal Lp(FFilter);
    TPoleZeroLocal Dc(FDCBlock);
    TDelayLLocal Jet(FJetDelay), Bore(FBoreDelay);
    for (Integer F = 0; F < Frames; ++F) {
      FAdsr.Tick();
      Single B = FMaxPressure * FAdsr.FOut;
      FNoise.Tick();
      B += B * FNoiseGain * FNoise.FOut;
      B += B * FVibratoGain * Vib.Tick();
      const Single T = Dc.Tick(Lp.Tick(Bore.Out));
      FJetTable.FIn = Jet.Tick(B - FJetReflection * T);
      FJetTable.TDSPSTK_JetTabl::Process();
      Out[F] = Bore.Tick(FEndReflection * T + FJetTable.FOut) * FOutputGain;
    }
    Lp.Store();
    Dc.Store();
    Jet.Store();
    Bore.Store();
    Vib.Store();
    if (Frames > 0) FOut = Out[Frames - 1];
  }
};
