// The stereo choruses: "Chorus" (six voices at fixed offsets around one
// LFO-swept tap, the right channel shifted), "Chorus3" (three taps each
// swept by a sine of its own) and "Chorus2" (the STK chorus block, one per
// channel). None of their rates follows the song tempo.
#pragma once

#include "dsp/stk/stkeffects.h"
#include "effects/common/fxmodulation.h"

namespace FXChorus1 {
class TToneCellEffect : public TFXInputAware<TFXLfoCard<TPreparedDelay<TToneCellDelay>>> {
 public:
  static constexpr Integer kVoices = 6;
  TToneCellEffect();
  Integer FMinDelay = 0;         // samples
  Single FAmount2 = 16;          // "Amount" x 2
  ShortInt FDrySign = 1, FWetSign = 1;
  bool FKeepData = false;
  SmallInt FRightShift = 0;      // samples at the card's rate
  SmallInt FOffset[kVoices] = {0, 0, 0, 0, 0, 0};  // voice 1 sits on the tap itself

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;

 private:
  void RenderInput(const TStereoIO& IO);
  void RenderWithoutInput(const TStereoIO& IO);
};
}  // namespace FXChorus1

namespace FXChorus3 {
class TToneCellEffect : public TPreparedDelay<TToneCellDelay> {
 public:
  static constexpr Integer kTaps = 3;
  TToneCellEffect();
  Single FBaseDelay = 5;         // samples
  Single FAmount[kTaps] = {10, 10, 10};   // samples
  Single FPhase[kTaps] = {0.001f, 0.001f, 0.001f};
  Single FSpeed[kTaps] = {0, 0, 0};       // radians per block

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXChorus3

namespace FXSTKChorus {
class TToneCellEffect : public TFXBlockPairCard<TDSPSTK_Chorus> {
 public:
  TToneCellEffect();
  Single FMix = 0.5f, FDepth = 0.05f, FModFrequency = 0.2f;
  bool FSettingsPending = false;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXSTKChorus

TToneCellHandle NewCardForChorus();
TToneCellHandle NewCardForChorus2();
TToneCellHandle NewCardForChorus3();
