// The filtering modules: a multi-mode filter whose type is an input, the
// fixed filters (resonant 24 dB, two Butterworth families, one-pole
// filters), the three-band equaliser, and the two signal modules that turn
// a per-sample source into blocks and a block source into single samples.
#pragma once

#include "modular/kqcritical.h"

class TDSPFilter;
class TDSPMultiFilter;
class TDSP3BandEQ;

class TKQFilter : public TSignalProcessor {
 public:
  TKQFilter();

  Byte UsesBandwidth = 0;

  // Inputs: audio and cutoff, and with Count 3 resonance (Resonant) or
  // bandwidth.
  virtual void SetupPorts(Integer Count, bool Resonant);

  void InputChanged(TKQValueRequest& Request) override;
  void KernelCreated(Integer Voice) override;
  void ClearInputValue(Integer Index) override;
  void SelectKernelRoutines() override;
  TDSPFilter* FilterKernel(Integer Voice) const;

 protected:
  void Describe(const char* Name, const char* Caption, Integer Help, const char* Description);
  void Apply(TDSPFilter& K, Integer Input, Single Value) const;
};

class TKQCFilter : public TKQFilter {
 public:
  TKQCFilter() { SetupPorts(2, false); }
};
class TKQQFilter : public TKQFilter {
 public:
  TKQQFilter() { SetupPorts(3, true); }
};
class TKQBFilter : public TKQFilter {
 public:
  TKQBFilter() {
    UsesBandwidth = 1;
    SetupPorts(3, false);
  }
};

#define KQ_FIXED_FILTER(Class, Base)          \
  class Class : public Base {                 \
   public:                                    \
    Class();                                  \
    void CreateKernel(Integer Voice) override; \
  };
KQ_FIXED_FILTER(TKQLPFilter1, TKQQFilter)
KQ_FIXED_FILTER(TKQHPFilter1, TKQQFilter)
KQ_FIXED_FILTER(TKQBPFilter1, TKQBFilter)
KQ_FIXED_FILTER(TKQButterworthFilter1LP, TKQQFilter)
KQ_FIXED_FILTER(TKQButterworthFilter1HP, TKQQFilter)
KQ_FIXED_FILTER(TKQButterworthFilter2LP, TKQCFilter)
KQ_FIXED_FILTER(TKQButterworthFilter2HP, TKQCFilter)
KQ_FIXED_FILTER(TKQButterworthFilter2BP, TKQBFilter)
KQ_FIXED_FILTER(TKQButterworthFilter2BR, TKQBFilter)
KQ_FIXED_FILTER(TKQOnePoleFilter1LP, TKQCFilter)
KQ_FIXED_FILTER(TKQOnePoleFilter1HP, TKQCFilter)
KQ_FIXED_FILTER(TKQOnePoleFilter1LP4, TKQCFilter)
KQ_FIXED_FILTER(TKQOnePoleFilter1BP, TKQBFilter)
KQ_FIXED_FILTER(TKQOnePoleFilter1BR, TKQBFilter)
#undef KQ_FIXED_FILTER

class TKQMultiFilterBase : public TKQAlwaysCritical {};

class TKQMultiFilter : public TKQMultiFilterBase {
 public:
  TKQMultiFilter();
  void CreateKernel(Integer Voice) override;
  void KernelCreated(Integer Voice) override;
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;
  TDSPMultiFilter* MultiKernel(Integer Voice) const;

 private:
  void Apply(TDSPMultiFilter& K, Integer Input, Single Value);
};

class TKQ3BandEQ : public TKQAlwaysCritical {
 public:
  TKQ3BandEQ();
  void CreateKernel(Integer Voice) override;
  void KernelCreated(Integer Voice) override;
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;
  TDSP3BandEQ* EQKernel(Integer Voice) const;
};

// The kernel of the signal modules: passes its input through; the buffer
// signal's output block holds the buffered samples, read one at a time.
class TDSPBufSig : public TDSPControl {
 public:
  SmallInt FReadPosition = 0;
  void Process() override { FOut = FIn; }
};

class TKQSignalModule : public TSignalProcessor {
 public:
  TKQSignalModule();
  void CreateKernel(Integer Voice) override;
};

// Read per sample by its consumers while its source runs per block.
class TKQBufferSignal : public TKQSignalModule {
 public:
  TKQBufferSignal();
  void GetValue(TKQValueRequest& Request) override;
};

// Read per block by its consumers while its source runs per sample.
class TKQSampleSignal : public TKQSignalModule {
 public:
  TKQSampleSignal();
  void GetBlock(TKQBlockRequest& Request) override;
};
