// The plain stereo delay cards: "Delay" (a feedback delay with a wet/dry
// mix), "Delay2" (the input inside the feedback path, with an optional
// filter in the loop), "4TapDelay" (one line read at four positions) and
// "Shift" (one channel delayed by up to 64 ms). Several card modules name
// their class alike, so each module is a namespace of its own.
#pragma once

#include "dsp/filters/multifilter.h"
#include "effects/common/fxcommon.h"

namespace FXDelay2 {
class TToneCellEffect : public TPreparedDelay<TToneCellDelay> {
 public:
  TToneCellEffect();
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;
};
}  // namespace FXDelay2

namespace FXDelay1 {
class TToneCellEffect : public TFXFilterPair<TPreparedDelay<TToneCellDelay>> {
 public:
  TToneCellEffect();
  bool FFilterOn = false;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void RenderBlock() override;
};
}  // namespace FXDelay1

namespace FXDelay4Tap1 {
class TToneCellEffect : public TPreparedDelay<TToneCellDelay> {
 public:
  TToneCellEffect();
  Single FTapLevel[4] = {0, 0, 0, 0};
  Integer FTapDelay[4] = {0, 0, 0, 0};  // samples
  Integer FTapIndex[4] = {0, 0, 0, 0};
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void ResizeBuffers() override;
  void RenderBlock() override;
};
}  // namespace FXDelay4Tap1

namespace FXShift1 {
class TToneCellEffect : public TPreparedDelay<TToneCellDelay> {
 public:
  TToneCellEffect();
  Integer FLeftDelay = 0, FRightDelay = 0;  // samples
  Single FShiftScale = 1;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;

 private:
  void ComputeDelays();
};
}  // namespace FXShift1

TToneCellHandle NewCardForDelay();
TToneCellHandle NewCardForDelay2();
TToneCellHandle NewCardForFourTapDelay();
TToneCellHandle NewCardForShift();
