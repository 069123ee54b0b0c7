// The tone-colouring cards: every output sample is the input plus a
// weighted combination of the last four ("RezFilter") or eight
// ("RezFilter2") outputs of its channel, kept within +-100. Small
// coefficients colour the tone and lift the bass, larger ones give a
// resonant distortion.
#pragma once

#include "effects/common/fxcommon.h"

namespace FXKelFilter1 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  Single FP[4] = {0, 0, 0, 0};  // P1..P4
  TFXHistory<4> FHistory;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXKelFilter1

namespace FXKelFilter2 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  Single FC[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // C1..C8
  TFXHistory<8> FHistory;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXKelFilter2

TToneCellHandle NewCardForRezFilter();
TToneCellHandle NewCardForRezFilter2();
