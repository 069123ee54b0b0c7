// A kernel that owns one filter of a type chosen by number (0..37; 38..50
// build type 0) and forwards processing to it. Cutoff, resonance and
// bandwidth are set on the owned filter directly (Filter()).
#pragma once

#include <memory>

#include "dsp/filters/dspfilter.h"

// A fresh filter of the given type number; numbers outside 0..50 are brought
// into that range first.
std::unique_ptr<TDSPFilter> CreateFilterOfType(Integer FilterType);

class TDSPMultiFilter : public TDSPControl {
 public:
  TDSPMultiFilter();

  Byte FReady = 0;
  SmallInt FFilterType = 0;
  Single FFilterTypeValue = 123;
  std::unique_ptr<TDSPFilter> FFilter;

  void SetFilterType(Single Value);
  void SetFilterTypeValue(Single Value) { SetFilterType(Value); }
  TDSPFilter* Filter() const { return FFilter.get(); }
  SmallInt FilterType() const { return FFilterType; }

  void Process() override;
  void ProcessBuffer() override;
  void UpdateCoefficients() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void SetOwnBuffers(bool Flag) override;
  // The owned filter keeps its history.
  void Reset() override {}

 private:
  void RebuildFilter();
};
