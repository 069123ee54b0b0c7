// "Phaser": the input plus a copy of itself a short number of samples back,
// that number set by hand or swept back and forth between two bounds, with
// up to four further copies at fixed extra offsets, an optional filter and
// an optional inversion. Both channels share the tap.
#pragma once

#include "dsp/filters/multifilter.h"
#include "effects/common/fxmodulation.h"

namespace FXPhaser1 {
class TToneCellEffect : public TFXInputAware<TFXFilterPair<TPreparedDelay<TToneCellDelay>>> {
 public:
  static constexpr Integer kExtraTaps = 4;
  TToneCellEffect();
  bool FAuto = true;
  Integer FLow = 64, FHigh = 64;       // samples: "Min or Amt", "Max phase"
  ShortInt FInvertSign = -1;
  bool FInvert = true;
  Integer FRepeat = 0;
  bool FFilterOn = false;
  // The sweep.
  Integer FSweepLength = 4096;         // samples
  Single FSweepCounter = 1;
  Byte FDirection = 0;                 // 0 down, 1 up
  Single FSweepPosition = 1;
  Single FSweepStep = 0;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void ResizeBuffers() override;
  void RenderBlock() override;

  // The tap offset of the next frame (moves the sweep on).
  Integer NextOffset();
};
}  // namespace FXPhaser1

TToneCellHandle NewCardForPhaser();
