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

namespace FXSTKPRCRev {
class TToneCellEffect : public TTonecellReverb {
 public:
  TToneCellEffect();
  TDSPSTK_PRCRev FReverbL, FReverbR;
  Single FMix = 0.5f;
  Single FDecay = 0.05f, FAppliedDecay = 0.05f;  // seconds

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void ResizeBuffers() override;
  void RenderBlock() override;
};
}  // namespace FXSTKPRCRev

namespace FXSTKNrev {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TDSPSTK_NRev FReverbL, FReverbR;
  Single FMix = 0.5f;
  Single FDecay = 0.05f, FAppliedDecay = 0.05f;  // seconds
  bool FDecayChanged = false;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;
};
}  // namespace FXSTKNrev

TToneCellHandle NewCardForFreeVerb();
TToneCellHandle NewCardForQNReverb();
TToneCellHandle NewCardForPRCRev();
TToneCellHandle NewCardForNRev();
