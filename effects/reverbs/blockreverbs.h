// Reverb cards that run a reverb block of the DSP library per channel:
// "FreeVerb" (Freeverb behind an optional resonant filter, with an outer
// feedback path), "QNReverb" (behind an optional multi-filter), and the two
// reverberators of the STK family, "PRCRev" and "NRev", which mix dry and
// wet signal inside their blocks.
#pragma once

#include "dsp/filters/multifilter.h"
#include "dsp/reverbs/reverbs.h"
#include "dsp/stk/stkeffects.h"
#include "effects/common/fxcommon.h"

namespace FXFreeverb1 {
class TTCReverb3 : public TTonecellReverb {
 public:
  TTCReverb3();
  TDSPFreeverb FReverbL, FReverbR;
  TFXResonantFilter FFilter;
  bool FFilterOn = false;
  Single FFeedbackState[2] = {0, 0};
  Single FFbkD = 0.1f, FFbkE = 0.9f;
  bool FReverbChanged = true, FFilterChanged = true, FFbkDampChanged = true;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void ResizeBuffers() override;
  void RenderBlock() override;
};
}  // namespace FXFreeverb1

namespace FXQNReverb1 {
class TToneCellEffect : public TTonecellReverb {
 public:
  TToneCellEffect();
  TDSPMultiFilter FFilterL, FFilterR;
  TDSPQNReverb1 FReverbL, FReverbR;
  bool FFilterOn = true;
  bool FSpreadChanged = false;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void ResizeBuffers() override;
  void RenderBlock() override;
};
}  // namespace FXQNReverb1

// The two STK reverb cards alike: a block per channel, the mix handed to
// the blocks, and a new reverb time taken at the start of the next block
// (setting it clears the blocks and their mix, so the mix is given again).
template <class Base, class Block>
class TFXStkReverbCard : public Base {
 public:
  Block FReverbL, FReverbR;
  Single FMix = 0.5f;
  Single FDecay = 0.05f, FAppliedDecay = 0.05f;  // seconds
  bool FDecayChanged = false;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override {
    Base::SetSampleRate(SampleRate, BlockMs);
    for (Block* B : {&FReverbL, &FReverbR}) {
      B->SetSampleRate(SampleRate, BlockMs);
      B->SetEffectMix(FMix);
    }
  }
  void ParameterChanged(Integer Index) override {
    Base::ParameterChanged(Index);
    if (Index == 4) {
      FMix = FXValue(*this, 4) * kFXValueScale;
      FReverbL.SetEffectMix(FMix);
      FReverbR.SetEffectMix(FMix);
    } else if (Index == 5) {
      TempoChanged();
    }
  }
  // Only converts the "RTime" row; no tempo message reaches these cards.
  void TempoChanged() override {
    FDecay = FXValue(*this, 5) * 0.001f;
    FDecayChanged = true;
  }
  void RenderBlock() override {
    if (FDecayChanged) {
      FDecayChanged = false;
      FAppliedDecay = FDecay;
      for (Block* B : {&FReverbL, &FReverbR}) {
        B->SetT60(FAppliedDecay);
        B->SetEffectMix(FMix);
      }
    }
    const TStereoIO IO = StereoIO(*this);
    for (Integer f = 0; f < IO.Frames; ++f) {
      FReverbL.FIn = IO.In[2 * f];
      FReverbL.Process();
      IO.Out[2 * f] = FReverbL.FOut;
      FReverbR.FIn = IO.In[2 * f + 1];
      FReverbR.Process();
      IO.Out[2 * f + 1] = FReverbR.FOut;
    }
  }
};

namespace FXSTKPRCRev {
class TToneCellEffect : public TFXStkReverbCard<TTonecellReverb, TDSPSTK_PRCRev> {
 public:
  TToneCellEffect();
  Integer DefineParameters() override;
  // The base lines are not used.
  void ResizeBuffers() override { FResizePending = 0; }
};
}  // namespace FXSTKPRCRev

namespace FXSTKNrev {
class TToneCellEffect : public TFXStkReverbCard<TTonecellFX, TDSPSTK_NRev> {
 public:
  TToneCellEffect();
  Integer DefineParameters() override;
};
}  // namespace FXSTKNrev

TToneCellHandle NewCardForFreeVerb();
TToneCellHandle NewCardForQNReverb();
TToneCellHandle NewCardForPRCRev();
TToneCellHandle NewCardForNRev();
