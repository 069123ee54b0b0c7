// A bowed string after the Synthesis ToolKit's Bowed: the bow sits between
// two interpolating delays (to the nut and to the bridge); the bow table
// couples the bow's velocity, shaped by an ADSR, to the string's; a
// one-pole filter damps the bridge reflection and a two-pole body
// resonance colours what the bridge passes on.
#pragma once

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_Bowed : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Bowed();

  TDSPSTK_DelayL FNeckDelay;
  TDSPSTK_DelayL FBridgeDelay;
  TDSPSTK_BowTabl FBowTable;
  TDSPSTK_OnePole FStringFilter;
  TDSPSTK_BiQuad FBodyFilter;
  TSineOsc2 FVibrato;
  TDSPSTK_ADSR FAdsr;
  Single FMaxVelocity = 0;
  Single FBaseDelay = 0;  // the string in samples, less the filters' delay
  Single FVibratoGain = 0;
  Single FBetaRatio = 0.127236f;  // the share of the string on the bridge side

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 vibrato gain, 2 bow pressure, 4 bow position, 11 vibrato Hz, 64
  // string damping, 65 body resonance, 128 bow envelope target.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void StartBowing(Single Amplitude, Single Rate);
  void StopBowing(Single Rate);

  void Process() final {
    FAdsr.Tick();
    const Single V = FMaxVelocity * FAdsr.FOut;
    FStringFilter.FIn = FBridgeDelay.FOut;
    FStringFilter.TDSPSTK_OnePole::Process();
    const Single R = -FStringFilter.FOut;
    const Single N = -FNeckDelay.FOut;
    const Single D = V - (R + N);
    FBowTable.FIn = D;
    FBowTable.TDSPSTK_BowTabl::Process();
    const Single W = D * FBowTable.FOut;
    FNeckDelay.FIn = R + W;
    FNeckDelay.TDSPSTK_DelayL::Process();
    FBridgeDelay.FIn = N + W;
    FBridgeDelay.TDSPSTK_DelayL::Process();
    if (FVibratoGain > 0)
      FNeckDelay.SetDelay((1.0f - FBetaRatio) * FBaseDelay + FBaseDelay * FVibratoGain * TickOscillator(FVibrato));
    FBodyFilter.FIn = FBridgeDelay.FOut;
    FBodyFilter.TDSPSTK_BiQuad::Process();
    FOut = 15.0f * FBodyFilter.FOut;
  }

 private:
  void SplitString();
};
