// Second-order filters after the well-known audio-EQ cookbook formulas:
// low and high pass, band passes, notch, all-pass, peaking EQ and shelves.
// The cutoff is scaled so that 22050 maps to 0.245 x the sample rate.
#pragma once

#include "dsp/filters/dspfilter.h"

class TRBJFilter : public TDSPFilter {
 public:
  TRBJFilter();
  // Coefficient designs made on the calling thread, for the tests that
  // check a voice designs its filters only when their inputs change.
  static inline thread_local Cardinal Designs = 0;
  TDirectForm1 FBiquad;
  Single FA0 = 0;  // a0 before normalisation

  virtual void NormalizeCoefficients();
  void SetCutoffAs(const TDSPFilter& Twin, Single Hz) override;
  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;

 protected:
  // Sets b0, b1, b2, a1, a2 and FA0 (unnormalised) for w0 = 2 pi F / fs.
  virtual void Design(Double W0, Double S, Double C) {}
};

class TRBJFilterLH : public TRBJFilter {
 protected:
  void Design(Double W0, Double S, Double C) override;
};
class TRBJFilterLP : public TRBJFilterLH {
 public:
  TRBJFilterLP() { FMode = 0; }
};
class TRBJFilterHP : public TRBJFilterLH {
 public:
  TRBJFilterHP() { FMode = 1; }
};

// Band types: bandwidth in octaves (x 10 for the notch and all-pass).
class TRBJFilterBTP : public TRBJFilter {
 protected:
  void Design(Double W0, Double S, Double C) override;
  Double BandAlpha(Double W0, Double S, Double K) const;
};
class TRBJFilterBPFS : public TRBJFilterBTP {  // constant skirt gain
 public:
  TRBJFilterBPFS() { FMode = 2; }
};
class TRBJFilterBPFP : public TRBJFilterBTP {  // constant 0 dB peak gain
 public:
  TRBJFilterBPFP() { FMode = 3; }
};
class TRBJFilterNotch : public TRBJFilterBTP {
 public:
  TRBJFilterNotch() { FMode = 4; }
};
class TRBJFilterAPF : public TRBJFilterBTP {
 public:
  TRBJFilterAPF() { FMode = 5; }
};

// Gain in dB is 78.7 x the mapped resonance.
class TRBJFilterPeakIngEQ : public TRBJFilterBTP {
 protected:
  void Design(Double W0, Double S, Double C) override;
};

// Gain in dB is 78.7 x the mapped resonance; the raw bandwidth is the slope.
class TRBJFilterShelf : public TRBJFilter {
 protected:
  void Design(Double W0, Double S, Double C) override;
};
class TRBJFilterLowShelf : public TRBJFilterShelf {
 public:
  TRBJFilterLowShelf() { FMode = 0; }
};
class TRBJFilterHighShelf : public TRBJFilterShelf {
 public:
  TRBJFilterHighShelf() { FMode = 1; }
};
