// Small control and mixing modules with kernels of their own: a smoother
// that glides to each new input value, a gated slide from a start to an end
// value, a one-sample set delay, a crossfader and a mixer of signal and
// level pairs.
#pragma once

#include <vector>

#include "dsp/math/dspmathcontrol.h"
#include "modular/kqcritical.h"

// A kernel whose unfed inputs read a block of its own holding the port's
// value, so that a disconnected input counts as its port (or, for the
// mixer, as 1) in the block and sample routines alike.
class TDSPHeldInputs : public TDSPControl {
 public:
  explicit TDSPHeldInputs(Integer Count = 0);
  ~TDSPHeldInputs() override;

  Integer FHeldCount = 0;
  Single FValues[DSPInputCount] = {};

  // Value of input I, and its own block filled with it.
  void Hold(Integer I, Single Value);
  // Input I reads its own block.
  void UseHeld(Integer I);
  void SetHeldCount(Integer Count);

  void AllocateBuffers() override;

 protected:
  std::vector<Single> FHeld;
  void SizeHeld();
};

class TDSPSmoother : public TDSPHeldInputs {
 public:
  TDSPSmoother();

  Single FStart = 0;
  Integer FLength = 1;
  Single FTarget = 0;
  Single FTime = -1;
  Integer FCounter = 0;

  void SetTarget(Single Value);
  void SetTime(Single Ms);

  void Process() override {
    if (FCounter < FLength) {
      FOut = FStart + (FTarget - FStart) / 100.0f *
                          (static_cast<Single>(FCounter) * 100.0f / static_cast<Single>(FLength));
      ++FCounter;
    }
  }
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void ProcessBuffer() override;
};

class TDSPSlide : public TDSPMathControlTwoOperands {
 public:
  Single FInvLength = 0;
  Integer FLength = 0;
  Integer FCounter = 0;
  Single FTime = 0;
  Single FGate = 0;
  Byte FGateWasOff = 1;

  void SetGate(Single Value);
  void SetTime(Single Ms);

  void Process() override {
    if (FGate > 0 && FCounter < FLength) {
      FOut = FA + static_cast<Single>(FCounter) * 100.0f * FInvLength * (FB - FA) * 0.01f;
      ++FCounter;
    }
  }
  // The plain routines: no control input is read per sample.
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void ProcessBuffer() override;
};

// Output is the input one sample later; the first output is the initial
// value. Computed statically, a constant delayed is the constant.
class TDSPSetDelay : public TDSPControl {
 public:
  Single FInitial = 0;
  Single FPrevious = 0;
  Integer FReserved = 0;

  void SetInitial(Single Value);
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void ProcessBuffer() override;
};

class TDSPSetDelayOne : public TDSPSetDelay {
 public:
  void Process() override {
    FOut = FIn;
    FPrevious = FIn;
  }
};

class TDSPXFade : public TDSPHeldInputs {
 public:
  TDSPXFade();

  void SetA(Single Value) { Hold(1, Value); }
  void SetB(Single Value) { Hold(2, Value); }
  void SetAmount(Single Value) { Hold(0, Value); }
  void SetAAt(Single Value, SmallInt Index);
  void SetBAt(Single Value, SmallInt Index);

  static Single Mix(Single Amount, Single A, Single B) { return (1.0f - Amount) * A + Amount * B; }
  void Process() override { FOut = Mix(FValues[0], FValues[1], FValues[2]); }
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void ProcessBuffer() override;
};

class TDSPMixer : public TDSPHeldInputs {
 public:
  TDSPMixer();

  // Pairs of signal and level; fewer than 2 pairs give 2.
  void SetInputCount(Integer Pairs);

  void Process() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void ProcessBuffer() override;
};

// ---- Modules ----------------------------------------------------------------

class TKQSmoother : public TKQAlwaysCritical {
 public:
  TKQSmoother();
  void CreateKernel(Integer Voice) override;
  void KernelCreated(Integer Voice) override;
  void InputChanged(TKQValueRequest& Request) override;
  void SelectKernelRoutines() override;
  TDSPSmoother* SmootherKernel(Integer Voice) const;
};

class TKQSlide : public TKQAlwaysCritical {
 public:
  TKQSlide();
  void CreateKernel(Integer Voice) override;
  void KernelCreated(Integer Voice) override;
  void InputChanged(TKQValueRequest& Request) override;
  void GetValue(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;
  TDSPSlide* SlideKernel(Integer Voice) const;
 private:
  void Apply(TDSPSlide& K, Integer Input, Single Value);
};

class TKQSetDelay : public TSignalProcessor {
 public:
  TKQSetDelay();
  void EvaluateStatic() override;
  void InputChanged(TKQValueRequest& Request) override;
  TDSPSetDelay* DelayKernel(Integer Voice) const;
};

class TKQSetDelayOne : public TKQSetDelay {
 public:
  TKQSetDelayOne();
  void CreateKernel(Integer Voice) override;
  void PropertiesChanged() override;
  void KernelsCreated() override;
};

class TKQCrossfade : public TSignalProcessor {
 public:
  TKQCrossfade();
  void CreateKernel(Integer Voice) override;
  void KernelCreated(Integer Voice) override;
  void EvaluateStatic() override;
  void InputChanged(TKQValueRequest& Request) override;
  void SelectKernelRoutines() override;
  TDSPXFade* FadeKernel(Integer Voice) const;
};

// The most pairs a mixer takes: every input is a kernel input.
constexpr Integer kMaxMixerPairs = DSPInputCount / 2;

class TKQMixer : public TSignalProcessor {
 public:
  bool TakesStoredPortCounts() const override { return true; }
  TKQMixer();
  void CreateKernel(Integer Voice) override;
  void PropertiesChanged() override;
  void KernelsCreated() override;
  void GetValue(TKQValueRequest& Request) override;
  void GetBlock(TKQBlockRequest& Request) override;
  void EvaluateStatic() override;
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;
  void SelectKernelRoutines() override;
  TDSPMixer* MixerKernel(Integer Voice) const;
  Integer Pairs() const;
};
