// The relays of many sections: while the relay input is above the
// threshold, every section passes its On input to its output, otherwise its
// Off input; the sync relay's "Sync" passes On only on the sample of the
// crossing. The number of sections is a property and the ports follow it.
#pragma once

#include "modular/converters/kqconverters.h"

class TDSPMultiRelay;

class TKQMultiRelay : public TKQConverter {
 public:
  TKQMultiRelay();

  Integer Sections() const;
  TDSPMultiRelay* RelayKernel(Integer Voice) const;

  void CreateKernel(Integer Voice) override;
  void KernelsCreated() override;
  void SampleRateChangedHook() override;
  void PropertiesChanged() override;
  bool GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) override;
  void SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) override;
  void SelectKernelRoutines() override;
  void EvaluateStatic() override;
  void GetBlock(TKQBlockRequest& Request) override;

 private:
  void ResizePorts();
};

class TKQSyncRelay : public TKQMultiRelay {
 public:
  TKQSyncRelay();
};
