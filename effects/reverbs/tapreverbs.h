// Reverbs built from one stereo delay line read at several positions and
// recirculated through a feedback gain and a filter: "Reverb" (up to seven
// short taps fed back into the line), "Reverb2" (six taps at fractions of
// the line, a multi-filter in the loop), "XVerb" (four taps, a resonant
// filter whose cutoff a sine sweeps) and "ModVerb" (XVerb with each tap
// position swept by a sine of its own).
#pragma once

#include "dsp/filters/multifilter.h"
#include "effects/common/fxcommon.h"

namespace FXReverb {
class TToneCellEffect : public TFXFilterPair<TPreparedDelay<TTonecellReverb>> {
 public:
  TToneCellEffect();
  bool FFilterOn = true;
  Integer FTapCount = 0;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;
};
}  // namespace FXReverb

namespace FXReverb2 {
class TTCReverb2 : public TFXFilterPair<TPreparedDelay<TTonecellReverb>> {
 public:
  TTCReverb2();
  bool FFilterOn = true;
  Single FFraction[6] = {};
  Integer FTapIndex[6] = {};

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void ResizeBuffers() override;
  void RenderBlock() override;
};
}  // namespace FXReverb2

// The loop of XVerb and ModVerb: four taps at fractions of the line, the
// resonant filter and its swept cutoff. ModVerb adds a sweep per tap.
class TFXSweptTapReverb : public TPreparedDelay<TTonecellReverb> {
 public:
  Single FFraction[4] = {};
  Integer FTapBase[4] = {};   // read positions as recomputed (ModVerb sweeps around them)
  Integer FTapIndex[4] = {};  // read positions of the next frame
  Integer FFilterMode = 0;
  Single FCutoff = 522;
  Single FDamping = 1.2f;
  Single FModAmount = 0, FModStep = 0, FModPhase = 0;
  TFXResonantFilter FFilter;

  void TempoChanged() override;
  void ResizeBuffers() override;

 protected:
  // Rows 4..11, alike in both cards.
  void DefineLoopRows();
  // Handles rows 4..11; false for any other row.
  bool LoopParameterChanged(Integer Index, Integer Value);
  // Once per block: the cutoff sweep and the filter coefficients.
  void SweepCutoff();
  // The frames of one block.
  void RenderFrames(const TStereoIO& IO);
};

namespace FXReverb3 {
class TTCReverb3 : public TFXSweptTapReverb {
 public:
  TTCReverb3();
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXReverb3

namespace FXReverb4 {
class TTCReverb3 : public TFXSweptTapReverb {
 public:
  TTCReverb3();
  Single FPosStep[4] = {}, FPosPhase[4] = {0.001f, 0.001f, 0.001f, 0.001f}, FPosDepth[4] = {};
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXReverb4

TToneCellHandle NewCardForReverb();
TToneCellHandle NewCardForReverb2();
TToneCellHandle NewCardForXVerb();
TToneCellHandle NewCardForModVerb();
