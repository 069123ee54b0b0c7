// Butterworth low and high passes (two families) and band pass / band reject.
#pragma once

#include "dsp/filters/dspfilter.h"

// Family 1: the damping follows the resonance (1.3 - mapped resonance), and
// the low pass is designed as a mirrored high pass, F = Nyquist - f.
class TButterworthFilter1 : public TDSPFilter {
 public:
  TButterworthFilter1();
  TDirectForm1 FBiquad;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
  // Also takes the cutoff from input 1 and the resonance from input 2.
  void ProcessInputBlock() override;
};

class TButterworthFilter1LP : public TButterworthFilter1 {
 public:
  TButterworthFilter1LP() { FMode = 0; }
};

class TButterworthFilter1HP : public TButterworthFilter1 {
 public:
  TButterworthFilter1HP() { FMode = 1; }
};

// Family 2: the textbook Butterworth low and high pass (damping sqrt 2) and
// a band pass and band reject whose width is the bandwidth x Nyquist in Hz.
class TButterworthFilter2 : public TDSPFilter {
 public:
  TButterworthFilter2();
  TDirectForm1 FBiquad;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;

 protected:
  virtual void Design(Double F, Double Fs) = 0;
};

class TButterworthFilter2LP : public TButterworthFilter2 {
 protected:
  void Design(Double F, Double Fs) override;
};

class TButterworthFilter2HP : public TButterworthFilter2 {
 protected:
  void Design(Double F, Double Fs) override;
};

class TButterworthFilter2BP : public TButterworthFilter2 {
 protected:
  void Design(Double F, Double Fs) override;
};

class TButterworthFilter2BR : public TButterworthFilter2 {
 protected:
  void Design(Double F, Double Fs) override;
};
