// The delay modules: delay lines, combs, all-passes, waveguides and the
// Schroeder reverb. Each is a thin module around a delay kernel per voice:
// it declares ports and properties, picks the kernel class from its
// properties, sizes the kernel's memory (off the render thread, when a
// length is asked for), forwards control values and picks the kernel's run
// routines by which control inputs are fed per sample.
#pragma once

#include "modular/kqcritical.h"
#include "modular/kqmodulehelp.h"

class TDSPDelay;
class TDSPSchroederReverb;

// The longest delay memory a module asks for, in milliseconds; a stored
// "Max Delay" beyond it (a damaged design) is brought back to it.
constexpr Integer kMaxDelayMs = 60000;

// Brings "Max Delay" (property 0) into 1..kMaxDelayMs and "Time Unit"
// (property 1) to 0 or 1. True when a stored value was changed.
bool RepairDelayProperties(TKQBAse& Module);

class TKQDelay : public TKQAlwaysCritical {
 public:
  TKQDelay();

  // Every voice kernel's maximum length ("Max Delay", milliseconds).
  virtual void ApplyLength();
  // Every voice kernel's time unit ("Time Unit").
  virtual void ApplyMode();

  void InputChanged(TKQValueRequest& Request) override;
  void PropertiesChanged() override;
  void KernelCreated(Integer Voice) override;
  void KernelsCreated() override;
  void SelectKernelRoutines() override;
  void CreateKernel(Integer Voice) override;
  void SampleRateChangedHook() override;

  TDSPDelay* DelayKernel(Integer Voice) const;
  Integer MaxDelayMs() const;
  Integer TimeUnit() const;
  bool Interpolate() const;
  bool Loop() const;

 protected:
  // The kernel this module's properties ask for.
  virtual TDSPDelay* NewKernel() const = 0;
  // Input 3 is the comb-2 damping (the kernel's mix) rather than a tune note.
  virtual bool DampingInput() const { return false; }
  void Setup(const char* Name, Integer Help, const char* Description,
             std::initializer_list<TKQPortText> ControlInputs, const char* InputDescription = "",
             const char* OutputDescription = "The delayed signal");
  // Length, unit and the values of unfed inputs, on a kernel not yet running.
  void PrepareKernel(TDSPDelay& Kernel);
  void Apply(TDSPDelay& Kernel, Integer Input, Single Value) const;
};

class TKQCombFilter : public TKQDelay {
 public:
  TKQCombFilter();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQAllPassFilter : public TKQDelay {
 public:
  TKQAllPassFilter();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQCombFilterFrac : public TKQDelay {
 public:
  TKQCombFilterFrac();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQAllPassFilterFrac : public TKQDelay {
 public:
  TKQAllPassFilterFrac();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQAllPassFilter2 : public TKQDelay {
 public:
  TKQAllPassFilter2();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQAllPassFilter2Frac : public TKQDelay {
 public:
  TKQAllPassFilter2Frac();
 protected:
  TDSPDelay* NewKernel() const override;
};

class TKQCombFilter2Base : public TKQDelay {
 public:
  TKQCombFilter2Base();
 protected:
  bool DampingInput() const override { return true; }
};
class TKQCombFilter2 : public TKQCombFilter2Base {
 public:
  TKQCombFilter2();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQCombFilter2Frac : public TKQCombFilter2Base {
 public:
  TKQCombFilter2Frac();
 protected:
  TDSPDelay* NewKernel() const override;
};

class TKQIntegerDelay : public TKQDelay {
 public:
  TKQIntegerDelay();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQLoopDelay : public TKQIntegerDelay {
 public:
  TKQLoopDelay();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQFractionalLoopDelay : public TKQIntegerDelay {
 public:
  TKQFractionalLoopDelay();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQFractionalDelay : public TKQDelay {
 public:
  TKQFractionalDelay();
 protected:
  TDSPDelay* NewKernel() const override;
};

class TKQWaveGuideDelay : public TKQDelay {
 public:
  TKQWaveGuideDelay();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQWaveGuideDelay2 : public TKQDelay {
 public:
  TKQWaveGuideDelay2();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQWaveGuideDelayFM1 : public TKQDelay {
 public:
  TKQWaveGuideDelayFM1();
 protected:
  TDSPDelay* NewKernel() const override;
};
class TKQWaveGuideDelayFM2 : public TKQDelay {
 public:
  TKQWaveGuideDelayFM2();
 protected:
  TDSPDelay* NewKernel() const override;
};

// Four combs in parallel into two all-passes in series; inputs 2k - 1 and
// 2k are the time and feedback of delay k (combs 1..4, all-passes 1..2).
class TKQSchroederReverb : public TKQAlwaysCritical {
 public:
  TKQSchroederReverb();

  virtual void ApplyTime();
  virtual void ApplyMode();

  void InputChanged(TKQValueRequest& Request) override;
  void PropertiesChanged() override;
  void KernelCreated(Integer Voice) override;
  void KernelsCreated() override;
  void SelectKernelRoutines() override;
  void CreateKernel(Integer Voice) override;
  void SampleRateChangedHook() override;

  TDSPSchroederReverb* ReverbKernel(Integer Voice) const;
};
