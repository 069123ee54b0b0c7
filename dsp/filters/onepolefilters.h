// One-pole filters: low pass, high pass, four cascaded low passes, and a
// two-pole band pass / band reject built on the same pole.
#pragma once

#include "dsp/filters/dspfilter.h"

// Pole p = 1 - cutoff / 22050; working frequency in Hz scaled to the rate.
class TDSPOnePoleFilter : public TDSPFilter {
 public:
  Single FPole = 0;
  Single FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0, FY3 = 0, FY4 = 0;
  void UpdateCoefficients() override;
  void Reset() override;
};

class TDSPOnePoleFilterLP : public TDSPOnePoleFilter {
 public:
  void Process() override;
};

class TDSPOnePoleFilterHP : public TDSPOnePoleFilter {
 public:
  void Process() override;
};

class TDSPOnePoleFilterLP4 : public TDSPOnePoleFilter {
 public:
  Single FG = 0, FC1 = 0, FC2 = 0, FC3 = 0, FC4 = 0;
  void UpdateCoefficients() override;
  void Process() override;
};

// R = 1 - 1.5 x bandwidth is the pole radius.
class TDSPOnePoleFilterB : public TDSPOnePoleFilter {
 public:
  Single FR = 0, FC = 0, FK = 0;
  void UpdateCoefficients() override;
};

class TDSPOnePoleFilterBP : public TDSPOnePoleFilterB {
 public:
  void Process() override;
};

class TDSPOnePoleFilterBR : public TDSPOnePoleFilterB {
 public:
  void Process() override;
};
