// The oscillator modules: periodic waveform and noise sources, one
// oscillator kernel per voice, always computed per sample.
#pragma once

#include "modular/kqcritical.h"

// Common base of the periodic and noise modules. WaveType matters to the two multi-wave classes,
// which send it to their kernels when the wave input has no link.
class TKQOscillator : public TKQAlwaysCritical {
 public:
  TKQOscillator();
  // The wave a multi-wave oscillator falls back to when its wave input
  // loses its source: the sine.
  Single WaveType = 6.0f;
};

class TKQMultiOscillator : public TKQOscillator {
 public:
  TKQMultiOscillator();
  void CreateKernel(Integer Voice) override;
  void KernelsCreated() override;
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;
};

// Drives the same kernel class as TKQMultiOscillator but offers pitch, amplitude and waveform
// alone.
class TKQMultiOscillator2 : public TKQOscillator {
 public:
  TKQMultiOscillator2();
  void CreateKernel(Integer Voice) override;
  void KernelsCreated() override;
  void InputChanged(TKQValueRequest& Request) override;
  void ClearInputValue(Integer Index) override;
};

class TDSPBaseOscillator;

// Oscillators whose kernel is a waveform oscillator: a changed input tells
// the kernel the value its input slot currently holds.
class TKQWaveOscillatorBase : public TKQOscillator {
 public:
  void InputChanged(TKQValueRequest& Request) override;
  TDSPBaseOscillator* Osc(Integer Voice) const;
  // Kernel of voice 0, not owned and null before the first KernelsCreated; it is valid until the
  // kernels are next freed.
  TDSPBaseOscillator* Voice0 = nullptr;
  void KernelsCreated() override;

 protected:
  // Hook for the meaning of an input number. InputChanged has already checked voice, kernel and
  // index when it calls this, so an override just picks the setter.
  virtual void Tell(TDSPBaseOscillator& K, Integer Input, Single Value);
};

class TKQXOscillator : public TKQWaveOscillatorBase {
 public:
  TKQXOscillator();
};

class TKQSineOscillator : public TKQXOscillator {
 public:
  TKQSineOscillator();
  void CreateKernel(Integer Voice) override;
};
class TKQSawOscillator : public TKQXOscillator {
 public:
  TKQSawOscillator();
  void CreateKernel(Integer Voice) override;
};
class TKQTriangleOscillator : public TKQXOscillator {
 public:
  TKQTriangleOscillator();
  void CreateKernel(Integer Voice) override;
};
class TKQParabolaOscillator : public TKQXOscillator {
 public:
  TKQParabolaOscillator();
  void CreateKernel(Integer Voice) override;
};
class TKQNoise2Oscillator : public TKQXOscillator {
 public:
  TKQNoise2Oscillator();
  void CreateKernel(Integer Voice) override;
};

// Kernel settings come from properties here; they are written when kernels are created, so a
// property change rebuilds the kernels.
class TKQAAOscillator : public TKQXOscillator {
 public:
  TKQAAOscillator();
  void KernelsCreated() override;
  void PropertiesChanged() override;
};
class TKQSawAAOscillator : public TKQAAOscillator {
 public:
  TKQSawAAOscillator();
  void CreateKernel(Integer Voice) override;
};

// Adds modulation, sync and start phase to pitch and amplitude. A derived CreateKernel has to pass
// its kernel through Modulated, or the routines for those inputs are not bound.
class TCustomKQFMoscillator : public TKQWaveOscillatorBase {
 public:
  TCustomKQFMoscillator();
 protected:
  void Tell(TDSPBaseOscillator& K, Integer Input, Single Value) override;
  void Modulated(TDSPBaseOscillator& K);
};
class TKQSineFMOscillator1 : public TCustomKQFMoscillator {
 public:
  TKQSineFMOscillator1();
  void CreateKernel(Integer Voice) override;
};
class TKQTriangleFMOscillator1 : public TCustomKQFMoscillator {
 public:
  TKQTriangleFMOscillator1();
  void CreateKernel(Integer Voice) override;
};
class TKQSawFMOscillator1 : public TCustomKQFMoscillator {
 public:
  TKQSawFMOscillator1();
  void CreateKernel(Integer Voice) override;
};
// Appends a pulse width input; that sixth port is what switches Modulated to the shape routines.
class TKQFMPWOscillator1 : public TCustomKQFMoscillator {
 public:
  TKQFMPWOscillator1();
};
class TKQPulseFMOscillator1 : public TKQFMPWOscillator1 {
 public:
  TKQPulseFMOscillator1();
  void CreateKernel(Integer Voice) override;
};

class TKQPulseOscillator : public TKQWaveOscillatorBase {
 public:
  TKQPulseOscillator();
 protected:
  void Shaped(TDSPBaseOscillator& K);
};
class TKQSquarePulseOsc1 : public TKQPulseOscillator {
 public:
  TKQSquarePulseOsc1();
  void CreateKernel(Integer Voice) override;
};
class TKQTrianglePulseOsc1 : public TKQPulseOscillator {
 public:
  TKQTrianglePulseOsc1();
  void CreateKernel(Integer Voice) override;
};

class TKQNoiseOscillator : public TKQOscillator {
 public:
  TKQNoiseOscillator();
  // No setter call follows a sync change: the sync link decides in SelectKernelRoutines which
  // routines run. The base handling is skipped as well.
  void InputChanged(TKQValueRequest&) override {}
  void ClearInputValue(Integer) override {}
  void SelectKernelRoutines() override;
};
// A voice has a noise table of its own, filled in KernelsCreated after the properties have been
// passed on.
class TKQWhiteNoiseOscillator : public TKQNoiseOscillator {
 public:
  TKQWhiteNoiseOscillator();
  void CreateKernel(Integer Voice) override;
  void KernelsCreated() override;
};
