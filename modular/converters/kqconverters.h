// Modules that convert, gate or bend a value: pitch to frequency and back,
// a clipper, a quantizer, two relays, a diatonic tuner and a threshold
// distortion (the multi-section relays are in kqrelays.h). Each wraps
// one library kernel; computed once per change and pushed through the event
// links unless something critical feeds them.
#pragma once

#include <vector>

#include "modular/kqmodulehelp.h"
#include "modular/kqprocessor.h"

// A kernel module whose unfed inputs read a block of the module holding the
// port's value, so that a free limit or gate counts as its port.
class TKQConverter : public TSignalProcessor {
 public:
  void KernelsCreated() override;
  void SampleRateChangedHook() override;
  void SelectKernelRoutines() override;
  void InputChanged(TKQValueRequest& Request) override;
  void EvaluateStatic() override;

 protected:
  void Setup(const char* Name, const char* Caption, Integer Help, const char* Description,
             std::initializer_list<TKQPortText> Inputs, const char* OutputName,
             const char* OutputShort, const char* OutputDescription);
  // Fills input I's held block with V.
  void Hold(Integer I, Single V);

 private:
  std::vector<Single> Held;
  void SizeHeld();
  void PointUnfed();
};

#define KQ_CONVERTER(Class)                     \
  class Class : public TKQConverter {           \
   public:                                      \
    Class();                                    \
    void CreateKernel(Integer Voice) override;  \
  };
KQ_CONVERTER(TKQPitchToFrequency)
KQ_CONVERTER(TKQFrequencyToPitch)
KQ_CONVERTER(TKQClipper)
KQ_CONVERTER(TKQRelay1)
KQ_CONVERTER(TKQRelay2)
KQ_CONVERTER(TKQDistortion1)
#undef KQ_CONVERTER

class TKQQuantize : public TKQConverter {
 public:
  TKQQuantize();
  void CreateKernel(Integer Voice) override;
  void ClearInputValue(Integer Index) override;
};

// Reads only its pitch per sample; tune, key, mode and fine tune are set
// on the kernel when their values change.
class TKQDiatonicTune1 : public TKQConverter {
 public:
  TKQDiatonicTune1();
  void CreateKernel(Integer Voice) override;
  void KernelCreated(Integer Voice) override;
  void InputChanged(TKQValueRequest& Request) override;

 private:
  void Apply(TDSPControl& Kernel, Integer Input, Single Value);
};
