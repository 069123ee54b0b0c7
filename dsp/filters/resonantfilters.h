// State-variable, IIR notch, resonant low-pass, resonator, resonant band
// pass / phaser and pink-noise filters on the common filter base.
#pragma once

#include "dsp/filters/dspfilter.h"

// Two passes of a state-variable section per sample; the mode picks the
// output (0 low, 1 high, 2 band, 3 notch, 4 peak).
class TStateVariableFilter1 : public TDSPFilter {
 public:
  TStateVariableFilter1();
  Single FLow = 0, FHigh = 0, FBand = 0, FNotch = 0, FPeak = 0;
  Single FDamping = 0;
  Single FF = 0;       // the section's frequency coefficient
  Single FGain = 0;    // input gain
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
};

class TStateVariableFilter1LP : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1LP();
};
class TStateVariableFilter1HP : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1HP();
};
class TStateVariableFilter1BP : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1BP();
};
class TStateVariableFilter1NOTCH : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1NOTCH();
};
class TStateVariableFilter1PEAKING : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1PEAKING();
};

// Output clamped to the 16-bit range; the history keeps the unclamped value.
class TIIRNotchFilter1 : public TDSPFilter {
 public:
  TIIRNotchFilter1();
  Single FGainG = 0, FC2G = 0, FC2R = 0, FR2 = 0;
  Single FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
};

class TXResonantFilter1 : public TDSPFilter {
 public:
  TXResonantFilter1();
  Single FF = 0, FFeedback = 0;
  Single FB0 = 0, FB1 = 0;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
};

class T24DBResonantLPFilter1 : public TDSPFilter {
 public:
  T24DBResonantLPFilter1();
  Single FF = 0, FFeedback = 0, FGain = 0;
  Single FY1 = 0, FY2 = 0, FY3 = 0, FY4 = 0;
  Single FI1 = 0, FI2 = 0, FI3 = 0, FI4 = 0;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
};

// Runs on the input scaled by 0.001 and scales the output back by 1000.
class T24DBResonantFilter2 : public TDSPFilter {
 public:
  T24DBResonantFilter2();
  Single FP = 0, FK = 0, FFeedback = 0;
  Single FB0 = 0, FB1 = 0, FB2 = 0, FB3 = 0, FB4 = 0, FT1 = 0, FT2 = 0;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;

 protected:
  // Runs the section on X and returns v (the section's input).
  Single Step(Single X);
};
class T24DBResonantFilter2LP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2LP() { FMode = 0; }
  void Process() override;
  void ProcessRun(Single* Buf, Integer N) override;
  bool InStepWith(const TDSPFilter& Twin) const override;
  void CopyStateFrom(const TDSPFilter& Twin) override;
  // Runs Count filters of this kind (up to eight at a time side by side),
  // filter K over its own run Bufs[K] of N samples in place. Filter by
  // filter the steps are those of ProcessRun, so each one's output and state
  // are the same to the bit; the section is a chain of dependent steps,
  // and several chains at once keep the processor busy where one waits.
  // No filter may appear twice.
  static void ProcessRuns(T24DBResonantFilter2LP* const* Filters, Single* const* Bufs, Integer Count,
                          Integer N);
};
class T24DBResonantFilter2HP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2HP() { FMode = 1; }
  void Process() override;
};
class T24DBResonantFilter2BP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2BP() { FMode = 2; }
  void Process() override;
};

class T24DBResonantFilter3 : public TDSPFilter {
 public:
  T24DBResonantFilter3();
  Single FK = 0, FP = 0, FR = 0;
  Single FY1 = 0, FY2 = 0, FY3 = 0, FY4 = 0;
  Single FOx = 0, FO1 = 0, FO2 = 0, FO3 = 0;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
};

// Two-pole resonator; the bandwidth is mapped to Hz.
class TResonatorFilter2 : public TDSPFilter {
 public:
  TResonatorFilter2();
  Single FA0 = 0, FB1 = 0, FC = 0;
  Single FY1 = 0, FY2 = 0;
  void UpdateCoefficients() override;
  void Process() override;
};

// Resonance 1..255 is the pole radius in 256ths.
class TCFilterX : public TDSPFilter {
 public:
  TCFilterX();
  Single FR = 0, FCos = 0, FSin = 0, FGain = 0;
  Single FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
  Single FState[4] = {};
  void UpdateCoefficients() override {}
  void Process() override {}
  void Reset() override;

 protected:
  void Coefficients();
};
class TCFilterXBP : public TCFilterX {
 public:
  void UpdateCoefficients() override;
  void Process() override;
};
// A second-order all-pass.
class TCFilterXPhaser : public TCFilterX {
 public:
  void UpdateCoefficients() override;
  void Process() override;
};

class TPinkNoiseFilter : public TDSPFilter {
 public:
  TPinkNoiseFilter();
  Single FF = 0;
  Single FP0 = 0, FP1 = 0, FP2 = 0;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
};
