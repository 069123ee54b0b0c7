// Cards that change level or placement rather than time: "AmpMod" (both
// channels times an LFO around a base level), "PanMod" (left and right
// levels swinging in opposite directions around a centre) and "Surround"
// (a filter-derived difference signal on the left channel).
#pragma once

#include "dsp/filters/multifilter.h"
#include "effects/common/fxmodulation.h"

namespace FXAmpMod1 {
class TToneCellEffect : public TFXLfoCard<TTonecellFX> {
 public:
  TToneCellEffect();
  Single FBase = 1;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXAmpMod1

namespace FXPan1 {
class TToneCellEffect : public TFXLfoCard<TTonecellFX> {
 public:
  TToneCellEffect();
  Double FAmount = 0, FCentre = 0.5;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXPan1

namespace FXSurround1 {
// On the delay base for its sleep time; it has no line of its own.
class TToneCellEffect : public TFXFilterPair<TToneCellDelay> {
 public:
  TToneCellEffect();
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void ResizeBuffers() override { FResizePending = 0; }
  void RenderBlock() override;
};
}  // namespace FXSurround1

TToneCellHandle NewCardForAmpMod();
TToneCellHandle NewCardForPanMod();
TToneCellHandle NewCardForSurround();
