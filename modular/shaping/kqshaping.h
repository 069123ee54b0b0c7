// Modules that bend a value through a memoryless curve: the multi-type wave
// shaper and the reed and jet tables of the wind models. Each wraps one
// library kernel per voice; the curve's parameters are set when an input's
// value changes, the signal itself runs through input 0.
#pragma once

#include "dsp/stk/stktables.h"
#include "modular/kqfamilyhelp.h"

class TDSPShaper;
class TDSPMultiShaper1;

// A module whose inputs from 1 on are parameters of its kernel: a changed
// value goes to the kernel, then the module is re-evaluated unless it is
// computed per sample.
class TKQCurveModule : public TSignalProcessor {
 public:
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;

 protected:
  // Sets parameter Input (1 and up) of the kernel.
  virtual void Apply(TDSPControl& Kernel, Integer Input, Single Value) = 0;
  // The value an input takes when it is cleared (inputs 1 and up).
  virtual Single ClearedValue(Integer Input) const = 0;
};

class TKQShaper : public TKQCurveModule {
 public:
  TKQShaper();
  void KernelCreated(Integer Voice) override;

 protected:
  void Apply(TDSPControl& Kernel, Integer Input, Single Value) override;
  Single ClearedValue(Integer Input) const override;
  // A new type rebuilds the kernel's shaper: done with the design silenced,
  // since the render may be running the old one.
  void SetShapeType(TDSPShaper& Kernel, Single Value);
};

class TKQMultiShaper1 : public TKQShaper {
 public:
  TKQMultiShaper1();
  void CreateKernel(Integer Voice) override;
  TDSPMultiShaper1* ShaperKernel(Integer Voice) const;
};

// The tables keep their kernels' own curve (a reed of offset 0.6 and slope
// -0.8, a jet limited to 0) until an input sets it.
template <class K>
class TKQTableModule : public TKQCurveModule {
 public:
  TKQTableModule() { HelpId = 1090; }
  void CreateKernel(Integer Voice) override { Kernels[Voice] = new K(); }
  K* TableKernel(Integer Voice) const { return KernelOf<K>(*this, Voice); }
};

class TKQReedTable : public TKQTableModule<TDSPSTK_ReedTabl> {
 public:
  TKQReedTable();

 protected:
  void Apply(TDSPControl& Kernel, Integer Input, Single Value) override;
  Single ClearedValue(Integer Input) const override;
};

class TKQJetTable : public TKQTableModule<TDSPSTK_JetTabl> {
 public:
  TKQJetTable();

 protected:
  void Apply(TDSPControl& Kernel, Integer Input, Single Value) override;
  Single ClearedValue(Integer Input) const override;
};
