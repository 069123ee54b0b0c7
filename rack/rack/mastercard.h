// The master card: the end of the rack's signal chain. Every card that
// should be heard is linked into its input; the rack pulls it once per
// render cycle and it hands the block out one millisecond at a time. It
// applies the master effects: a three-band equaliser per channel, amplitude
// quantisation, added noise and a mono fold-down.
#pragma once

#include <vector>

#include "dsp/eq/threebandeq.h"
#include "rack/tonecellbase.h"

class TToneCellMaster : public TToneCellBase {
 public:
  TToneCellMaster();

  TDSP3BandEQ FEQLeft, FEQRight;
  Byte FFXOn = 0, FEQOn = 0, FMono = 0;
  Single FQuantizeStep = 0;
  Single FNoiseLevel = 0;
  std::vector<Single> FBlockBuffer;  // the last rendered block
  std::vector<Single> FSliceBuffer;  // one millisecond, what the rack copies out

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void SetupParameters() override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  bool ProcessBlock() override;
  void RenderBlock() override;
  Integer Reset() override;

  // Called by the rack once per engine request.
  void RenderMasterSlice();

 private:
  Cardinal FNoiseSeed = 22222;
  Single NextRandom();  // uniform in [0, 1), no allocation
};

TToneCellHandle NewCardForMaster();
