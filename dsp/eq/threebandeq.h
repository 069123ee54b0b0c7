// A one-biquad equaliser with separate gains below, around and above a
// centre frequency. The gain is the low gain at 0 Hz and the high gain at the
// Nyquist frequency; the mid gain, weighted by 1 / width, acts around the
// centre.
#pragma once

#include "dsp/base/dspcontrol.h"

class TDSP3BandEQ : public TDSPControl {
 public:
  TDSP3BandEQ() = default;

  // Coefficients; all 0 until the first setter runs, so a new equaliser
  // outputs silence.
  Single FA1 = 0, FA2 = 0, FB0 = 0, FB1 = 0, FB2 = 0;
  Single FInput = 0;
  Single FX1 = 0, FX2 = 0, FY1 = 0, FY2 = 0;
  Single FHighGain = 1;     // dB
  Single FLowGain = 3;      // dB
  Single FMidGain = 2;      // dB
  Single FFrequency = 1000; // Hz, kept in [1, 32767]
  Single FWidth = 0.01f;    // kept in [0.01, 0.99]

  void SetFrequency(Single Hz);
  void SetWidth(Single X);
  void SetLowGain(Single dB);
  void SetMidGain(Single dB);
  void SetHighGain(Single dB);

  void UpdateCoefficients() override;
  void Process() override;
  void Reset() override;
};
