// Biquad base with analog-prototype design operations (bilinear transform),
// and its four-pole-style, equaliser and vocal formant subclasses.
#pragma once

#include "dsp/filters/dspfilter.h"

class TBiquadFilter1Base : public TDSPFilter {
 public:
  TBiquadFilter1Base();
  Single FPrewarpLimit = 0.4f * 44100;  // 0.4 x rate
  Single FFormantScale = 0.2f * 44100;  // 0.2 x rate
  Single b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  Single x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  virtual Single PrewarpTan(Single Hz);
  virtual Single PrewarpCotan(Single Hz);
  // Bilinear transform of (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0).
  virtual void SetAnalog(Double B0, Double B1, Double B2, Double A0, Double A1, Double A2);
  virtual void DesignLowShelf(Single Hz, Single Q, Single V, Single Rate);
  virtual void DesignHighShelf(Single Hz, Single Q, Single V, Single Rate);
  virtual void DesignPeak(Single Hz, Single Q, Single V, Single Rate, Single Gain);
  virtual void DesignLowPass1(Single Hz);
  virtual void DesignHighPass1(Single Hz);
  virtual void DesignShelf1(Single Hz);
  virtual void DesignAllPass1(Single Hz);
  virtual void DesignAllPass2(Single Hz, Single Q);
  virtual void DesignBandPass(Single Width, Single Hz, Single Rate);
  virtual void DesignNotch(Single Hz);
  virtual void DesignIntegrator();
  virtual void DesignResonantLowPass(Single Hz, Single R);
  virtual void DesignResonantHighPass(Single X, Single R);

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // Tiny outputs become 0 and the output is kept within +-900000.
  void Process() override;
  void Reset() override;
};

class TBiquadFilter1 : public TBiquadFilter1Base {};

class TBiquadFilter14PoleLP : public TBiquadFilter1 {
 public:
  void UpdateCoefficients() override;
};

class TBiquadFilter14PoleEQ1 : public TBiquadFilter1 {
 public:
  void UpdateCoefficients() override;
};

class TBiquadFilter14PoleEQ2 : public TBiquadFilter1 {
 public:
  void UpdateCoefficients() override;
};

// A formant peak that moves from 270 Hz through 400 Hz to the class's top.
class TBiquadFilter1Vocal1 : public TBiquadFilter1 {
 public:
  TBiquadFilter1Vocal1();
  void UpdateCoefficients() override;
};

class TBiquadFilter1Vocal2 : public TBiquadFilter1 {
 public:
  TBiquadFilter1Vocal2();
  void UpdateCoefficients() override;
};
