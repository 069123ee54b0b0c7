// The stereo flangers: "Flanger" (one interpolated tap swept by an LFO, or
// glided by hand), "Flanger2" (with an inverse tap, a shifted right channel,
// regeneration and sign switches) and "Flanger3" (two whole-sample taps in
// opposite phase over a line whose length follows ms or song ticks). Each
// channel has its own line; one write position and one LFO serve both.
#pragma once

#include "effects/common/fxmodulation.h"

// The three share the line, the LFO and the minimum delay.
class TFXFlangerBase : public TFXLfoCard<TPreparedDelay<TToneCellDelay>> {
 public:
  explicit TFXFlangerBase(Single LfoAmplitude) { FLfo.SetAmplitude(LfoAmplitude); }
  Integer FMinDelay = 0;  // samples
};

namespace FXFlanger1 {
class TToneCellEffect : public TFXFlangerBase {
 public:
  TToneCellEffect();
  Single FAmount2 = 16;         // "Amount" x 2
  bool FAuto = true;
  Single FTarget = 256;         // "Position"
  Single FCurrent = 0;          // glides to the target by 0.01 per block
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;
};
}  // namespace FXFlanger1

namespace FXFlanger2 {
class TToneCellEffect : public TFXFlangerBase {
 public:
  TToneCellEffect();
  Single FAmount2 = 20;
  Single FRegeneration = 0;
  SmallInt FRightShift = 0;     // samples
  bool FAddInverse = false;
  ShortInt FDrySign = 1, FWetSign = 1;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;
};
}  // namespace FXFlanger2

namespace FXChlanger1 {
class TToneCellEffect : public TFXFlangerBase {
 public:
  TToneCellEffect();
  Single FDepth = 100;          // samples
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;
};
}  // namespace FXChlanger1

TToneCellHandle NewCardForFlanger();
TToneCellHandle NewCardForFlanger2();
TToneCellHandle NewCardForFlanger3();
