// The cards that bend the waveform sample by sample: "MultiShaper" (one of
// the library's wave shapers per channel), "Distortion" (a clipper that
// replaces samples beyond two thresholds by fixed values), "Distortion2"
// (the same clipper between two switchable filters) and the scream filter
// (a recursion over four past outputs that screams at high settings).
#pragma once

#include "dsp/filters/multifilter.h"
#include "dsp/shapers/distortion.h"
#include "dsp/shapers/dspshapers.h"
#include "effects/common/fxcommon.h"

namespace FXMultiShaper1 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TDSPMultiShaper1 FShaperL, FShaperR;
  Single FShapeAmount = 0.5f;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXMultiShaper1

// The clipper both distortion cards share: below the lower threshold a
// sample becomes the lower reset, else above the upper threshold the upper
// reset (the lower test first), then it is multiplied by the gain.
struct TFXClipper {
  TDSPDistortion1 Clip;  // mix 1: the replaced value alone
  Single Gain = 1.28f;

  TFXClipper() { Clip.SetMix(1.0f); }
  Single Run(Single X) {
    Clip.FIn = X;
    Clip.Process();
    return Clip.FOut * Gain;
  }
  // Which 0 the upper threshold, 1 the upper reset, 2 the lower threshold,
  // 3 the lower reset; the lower ones are the negated values. False for any
  // other Which.
  bool SetRow(Integer Which, Integer Value);
};

namespace FXDistortion1 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TFXClipper FClipper;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXDistortion1

namespace FXDistortionFilterClip {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TFXClipper FClipper;
  TDSPMultiFilter FPreL, FPreR, FPostL, FPostR;
  bool FPreOn = false, FPostOn = false;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXDistortionFilterClip

namespace FXXScreamer1 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  Single FK[4] = {0, 0, 0, 0};  // k1..k4
  TFXHistory<4> FHistory;       // y1 (newest) .. y4

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXXScreamer1

TToneCellHandle NewCardForMultiShaper();
TToneCellHandle NewCardForDistortion();
TToneCellHandle NewCardForDistortion2();
TToneCellHandle NewCardForScreamFilter();
