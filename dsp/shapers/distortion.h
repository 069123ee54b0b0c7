// Threshold distortion with replacement values and a wet mix, and the
// parabolic soft saturator built from a positive and a negative half.
#pragma once

#include <memory>

#include "dsp/base/dspcontrol.h"

class TDSPDistortion1 : public TDSPControl {
 public:
  Single FUpperThreshold = 0;
  Single FLowerThreshold = 0;
  Single FUpperValue = 0;
  Single FLowerValue = 0;
  Single FMix = 0;

  void SetUpperThreshold(Single V) { FUpperThreshold = V; }
  void SetLowerThreshold(Single V) { FLowerThreshold = V; }
  void SetUpperValue(Single V) { FUpperValue = V; }
  void SetLowerValue(Single V) { FLowerValue = V; }
  void SetMix(Single V) { FMix = V; }

  // The replaced value stays in FIn.
  void Process() override;
  // Thresholds, values and mix from inputs 1..5 (upper threshold, lower
  // threshold, upper value, lower value, mix), per sample.
  void ProcessInputBlock() override;
  void ProcessInputSample() override;

 private:
  void ProcessAt(Integer I);
};

// x up to the knee T = knee x level passes; a parabola joins x at T to the
// level at H = level x (2 - knee); beyond H the output is the level.
class TDSPSaturator : public TDSPControl {
 public:
  Single FHighKnee = 2;   // 2 - knee
  Single FLowKnee = 0;    // knee x level
  Single FKnee = 0;
  Single FLevel = 0;

  void SetKnee(Single K) {
    FKnee = K;
    UpdateCoefficients();
  }
  void SetLevel(Single L) {
    FLevel = L;
    UpdateCoefficients();
  }
  void UpdateCoefficients() override;
  void Process() override;

 protected:
  Single Parabola(Single X) const;
};

class TDSPPositiveSaturator : public TDSPSaturator {};

// The mirror image, for a negative level.
class TDSPNegativeSaturator : public TDSPSaturator {
 public:
  void Process() override;
};

class TDSPParabolicSaturator : public TDSPControl {
 public:
  TDSPParabolicSaturator();
  std::unique_ptr<TDSPPositiveSaturator> FPositive;
  std::unique_ptr<TDSPNegativeSaturator> FNegative;
  Single FAsymmetry = 0;  // -1..1
  Single FKnee = 0;       // 0..1
  Single FLevel = 1;      // 0.1..4

  void SetAsymmetry(Single V);
  void SetKnee(Single V);
  void SetLevel(Single V);
  void UpdateCoefficients() override;
  void Process() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
};
