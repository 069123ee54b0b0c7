// Base of every cutoff / resonance / bandwidth filter kernel. The parameters
// are control values (cutoff in Hz as set, resonance and bandwidth 0..1);
// each class maps them into its own working range before it computes its
// coefficients, which happens once per parameter change, never per sample.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"

// Second-order section in direct form I with its coefficients and history:
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct TDirectForm1 {
  Single b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  Single x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  Single Run(Single X) {
    const Single Y = b0 * X + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = X;
    y2 = y1;
    y1 = Y;
    return Y;
  }
  void Clear() { x1 = x2 = y1 = y2 = 0; }
};

class TDSPFilter : public TDSPControl {
 public:
  TDSPFilter();

  // Rate constants, set by SetSampleRate.
  Single FRateX024 = 0;      // rate x 0.24
  Single FRateX001 = 0;      // rate x 0.01
  Single FRateXPi = 0;       // rate x pi
  Single FRateX2Pi = 0;      // rate x 2 pi
  Single FPiOverRate = 0;    // pi / rate
  Single F2PiOverRate = 0;   // 2 pi / rate
  Single F2OverRate = 0;     // 2 / rate
  // Extra blocks (own buffers only); the first receives SetCutoffAll.
  Single* FExtraBuf1 = nullptr;
  Single* FExtraBuf2 = nullptr;
  Single* FExtraBuf3 = nullptr;
  SmallInt FMode = 0;        // variant inside a family: 0 LP, 1 HP, 2 BP, ...
  Single FWork1 = 0;
  Single FWork2 = 0;
  Single FBandwidthLow = 0.001f;
  Single FBandwidthHigh = 22050;
  Single FCutoff = 8000;
  Single FResonance = 0.001f;
  Single FBandwidth = 0.5f;
  Double FResonanceLow = 0.001;
  Single FResonanceHigh = 0.999f;
  Single FFrequencyLow = 10.001f;
  Single FFrequencyHigh = 16384;
  Single FFrequency = 0;          // the cutoff after the class's mapping
  Single FMappedResonance = 0;
  Single FMappedBandwidth = 0;

  // Filters a run of samples in place: the same as setting FIn, calling
  // Process and reading FOut for each one, with one call per run.
  virtual void ProcessRun(Single* Buf, Integer N);
  // True when this filter and Twin are of one kind with the same
  // coefficients and history, so that one run of either on the same signal
  // stands for both; CopyStateFrom then brings this one after the other.
  virtual bool InStepWith(const TDSPFilter& Twin) const { return false; }
  virtual void CopyStateFrom(const TDSPFilter& Twin) {}
  virtual void SetBandwidth(Single Value);
  virtual void SetResonance(Single Value);
  virtual void SetCutoff(Single Hz);
  // SetCutoff for a filter whose Twin (the other channel's object) has
  // just been given the same cutoff: a kind that can takes the twin's
  // coefficients when nothing else differs instead of computing them again.
  virtual void SetCutoffAs(const TDSPFilter& Twin, Single Hz) { SetCutoff(Hz); }
  virtual void ProcessCutoffInputBlock();
  virtual void ProcessResonanceInputBlock();
  virtual void ProcessCutoffResonanceInputBlock();
  virtual void ProcessBandwidthInputBlock();
  virtual void ProcessCutoffBandwidthInputBlock();
  virtual void ProcessCutoffInputSample();
  virtual void ProcessResonanceInputSample();
  virtual void ProcessCutoffResonanceInputSample();
  virtual void ProcessBandwidthInputSample();
  virtual void ProcessCutoffBandwidthInputSample();

  void SetCutoffAll(Single Hz);
  Single Cutoff() const { return FCutoff; }
  Single Resonance() const { return FResonance; }
  Single Bandwidth() const { return FBandwidth; }

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // Own input block through Process into the own output block; outputs
  // that are zero or denormal become exact zeros.
  void ProcessBuffer() override;
  void Process() override;
  void Reset() override;
  // The base applies the frequency, resonance and bandwidth maps.
  void UpdateCoefficients() override;
  void AllocateBuffers() override;
  void FreeBuffers() override;
  void ClearBufferPointers() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;

 protected:
  void MapFrequency();
  void MapResonance();
  void MapBandwidth();
  // The cutoff rescaled to the actual Nyquist frequency.
  Single NyquistCutoff() const { return FCutoff * static_cast<Single>(FNyquist) / 22050.0f; }
  void SetRanges(Single FreqLo, Single FreqHi, Double ResLo, Single ResHi) {
    FFrequencyLow = FreqLo;
    FFrequencyHigh = FreqHi;
    FResonanceLow = ResLo;
    FResonanceHigh = ResHi;
  }
  void RunBlockFlushed();
  void RunSampleFlushed(Integer Index);
  static Single FlushZeroExponent(Single X);

 private:
  std::vector<Single> FExtraStore;
};
