// Three plucked strings after the Synthesis ToolKit classes of the same
// names: Plucked (Karplus-Strong: an all-pass interpolated delay closed by
// a one-zero average, plucked with filtered noise), StifKarp (the same
// loop with four all-pass biquads for stiffness and a comb for the pickup
// position) and Sitar (a string that glides from a detuned start to its
// length, excited by noise under an envelope).
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/oscillators/dsprandom.h"
#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_Plucked : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Plucked();

  TDSPSTK_DElayA FDelayLine;
  TDSPSTK_OneZero FLoopFilter;
  TDSPSTK_OnePole FPickFilter;
  TDSPSTK_Noise FNoise;  // rated with the model; the pluck draws its own
  Integer FLength = 0;   // samples: the lowest frequency is 10 Hz
  Single FLoopGain = 0.999f;
  // The pluck's white noise: the model's own, as every kernel of the
  // render keeps its generator.
  TDSPRandom FRandom;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void Pluck(Single Amplitude);
  void ClearState();

  void Process() final {
    FLoopFilter.FIn = FDelayLine.FOut * FLoopGain;
    FLoopFilter.TDSPSTK_OneZero::Process();
    FDelayLine.FIn = FLoopFilter.FOut;
    FDelayLine.TDSPSTK_DElayA::Process();
    FOut = FDelayLine.FOut * 3.0f;
  }
  // Frames of Process into Out, the loop's state in locals.
  void ProcessBlock(Single* Out, Integer Frames) {
    TOneZeroLocal Z(FLoopFilter);
    TDelayALocal D(FDelayLine);
    const Single LoopGain = FLoopGain;
    for (Integer F = 0; F < Frames; ++F) Out[F] = D.Tick(Z.Tick(D.Out * LoopGain)) * 3.0f;
    Z.Store();
    D.Store();
    if (Frames > 0) FOut = Out[Frames - 1];
  }
};

class TDSPSTK_StifKarp : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_StifKarp();

  TDSPSTK_DElayA FDelayLine;
  TDSPSTK_DelayL FCombDelay;
  TDSPSTK_OneZero FLoopFilter;
  TDSPSTK_Noise FNoise;  // kind 0 always
  TDSPSTK_BiQuad FBiquads[4];
  Integer FLength = 0;  // samples, of the rate at creation
  Single FLoopGain = 0.999f;
  Single FBaseLoopGain = 0.995f;
  Single FLastFrequency = 12;  // Hz
  Single FLastLength = 0;      // samples per period
  Single FStretching = 0.9999f;
  Single FPluckAmplitude = 0.3f;
  Single FPickupPosition = 0.4f;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 stretch (string detune), 4 pickup position, 11 base loop gain
  // (string damping), 5019 noise range.
  void ControlChange(SmallInt Number, Single Value) override;
  // Keeps the capacities of the rate the model was made at.
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void Pluck(Single Amplitude);
  void ClearState();
  void SetStretch(Single Stretch);
  void SetPickupPosition(Single Position);
  void SetBaseLoopGain(Single Gain);

  void Process() final {
    Single T = FDelayLine.FOut * FLoopGain;
    for (TDSPSTK_BiQuad& B : FBiquads) {
      B.FIn = T;
      B.TDSPSTK_BiQuad::Process();
      T = B.FOut;
    }
    FLoopFilter.FIn = T;
    FLoopFilter.TDSPSTK_OneZero::Process();
    FDelayLine.FIn = FLoopFilter.FOut;
    FDelayLine.TDSPSTK_DElayA::Process();
    FCombDelay.FIn = FDelayLine.FOut;
    FCombDelay.TDSPSTK_DelayL::Process();
    FOut = FDelayLine.FOut - FCombDelay.FOut;
  }
};

class TDSPSTK_Sitar : public TDSPSTK_Instrmnt {
 public:
  TDSPSTK_Sitar();

  int8_t FLoopSign = 1;
  TDSPSTK_DElayA FDelayLine;
  TDSPSTK_OneZero FLoopFilter;
  TDSPSTK_Noise FNoise;
  TDSPSTK_ADSR FEnvelope;
  Integer FLength = 0;  // samples: the lowest frequency is 5 Hz
  Single FLoopGain = 0.999f;
  Single FAmGain = 0;
  Single FDelay = 0;        // samples, now
  Single FDetune = 0;       // 0..1: the start is up to 5 % long
  Single FTargetDelay = 0;  // samples, where the glide ends

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 2 noise kind, 4 detune of the next notes, 8 loop sign, 11 loop-filter
  // zero (damping), 5019 noise range.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  void Pluck(Single Amplitude);
  void ClearState();
  void SetLoopSign(Byte Value);

  void Process() final {
    if (std::fabs(FTargetDelay - FDelay) > 0.001f) {
      // 0.1 % per sample towards the target, landing on it rather than
      // stepping across it for ever.
      if (FTargetDelay >= FDelay) {
        FDelay *= 1.001f;
        if (FDelay > FTargetDelay) FDelay = FTargetDelay;
      } else {
        FDelay *= 0.999f;
        if (FDelay < FTargetDelay) FDelay = FTargetDelay;
      }
      FDelayLine.TDSPSTK_DElayA::SetDelay(FDelay);
    }
    FNoise.Tick();
    FEnvelope.Tick();
    FLoopFilter.FIn = FDelayLine.FOut * FLoopGain + FAmGain * FEnvelope.FOut * FNoise.FOut;
    FLoopFilter.TDSPSTK_OneZero::Process();
    FDelayLine.FIn = static_cast<Single>(FLoopSign) * FLoopFilter.FOut;
    FDelayLine.TDSPSTK_DElayA::Process();
    FOut = FDelayLine.FOut;
  }
};
