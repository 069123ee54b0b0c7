// The stereo pitch shifters: "PitchShift" on the delay-modulation shifter
// and "PitchShift2" on the STK shifter, one block per channel with the same
// settings. The blocks shift; the cards turn rows into settings and mix.
#pragma once

#include "dsp/stk/stkeffects.h"
#include "dsp/tuning/pitchbend.h"
#include "effects/common/fxmodulation.h"

namespace FXDlyPitchScale11 {
class TToneCellEffect : public TFXBlockPairCard<TDSPPitchBend1> {
 public:
  TToneCellEffect();
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXDlyPitchScale11

namespace FXSTKPitShift {
class TToneCellEffect : public TFXBlockPairCard<TDSPSTK_PitShift> {
 public:
  TToneCellEffect();
  Single FMix = 0.5f;
  Single FRatio = 1;
  bool FSettingsPending = false;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXSTKPitShift

TToneCellHandle NewCardForPitchShift();
TToneCellHandle NewCardForPitchShift2();
