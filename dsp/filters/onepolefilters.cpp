/*
 * Computes low-order recursive filters from one pole that follows the cutoff. UpdateCoefficients
 * fills the pole and any derived factors, which Process combines with past samples; derived
 * updates call the base first because they read its results.
 */
#include "dsp/filters/onepolefilters.h"

#include <cmath>

namespace {
constexpr Double Pi = 3.14159265358979323846;
}

void TDSPOnePoleFilter::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  // A cutoff of 8000 gives about 0.637; 22050 gives 0, where the low pass passes its input
  // unchanged.
  FPole = 1.0f - FCutoff / 22050.0f;
  FFrequency = NyquistCutoff();
}

void TDSPOnePoleFilter::Reset() {
  TDSPFilter::Reset();
  FX1 = FX2 = FY1 = FY2 = FY3 = FY4 = 0;
}

void TDSPOnePoleFilterLP::Process() {
  FY1 = (1.0f - FPole) * FIn + FPole * FY1;
  FOut = FY1;
}

void TDSPOnePoleFilterHP::Process() {
  // G brings the gain at Nyquist to 1, while the difference of inputs removes DC.
  const Single G = (1.0f + FPole) * 0.5f;
  FY1 = G * FIn - G * FX1 + FPole * FY1;
  FX1 = FIn;
  FOut = FY1;
}

void TDSPOnePoleFilterLP4::UpdateCoefficients() {
  TDSPOnePoleFilter::UpdateCoefficients();
  const Double P = FPole;
  // Expands (1 - P/z)^4; FC2 and FC4 are stored positive and subtracted in Process. P = 0.5 gives
  // 0.0625, 2, 1.5, 0.5 and 0.0625, so DC gain is 1.
  FG = static_cast<Single>((1 - P) * (1 - P) * (1 - P) * (1 - P));
  FC1 = static_cast<Single>(4 * P);
  FC2 = static_cast<Single>(6 * P * P);
  FC3 = static_cast<Single>(4 * P * P * P);
  FC4 = static_cast<Single>(P * P * P * P);
}

void TDSPOnePoleFilterLP4::Process() {
  const Single Y = FG * FIn + FC1 * FY1 - FC2 * FY2 + FC3 * FY3 - FC4 * FY4;
  FY4 = FY3;
  FY3 = FY2;
  FY2 = FY1;
  FY1 = Y;
  FOut = Y;
}

void TDSPOnePoleFilterB::UpdateCoefficients() {
  TDSPOnePoleFilter::UpdateCoefficients();
  const Double Fs = FSampleRate > 0 ? FSampleRate : 1;
  const Double R = 1 - 1.5 * FBandwidth;
  const Double C = std::cos(2 * Pi * FFrequency / Fs);
  const Double Den = 2 - 2 * C;
  FR = static_cast<Single>(R);
  FC = static_cast<Single>(C);
  // Gives the band reject a gain of 1 at DC; Den is 0 when C is 1.
  FK = Den != 0 ? static_cast<Single>((1 - 2 * R * C + R * R) / Den) : 0.0f;
}

void TDSPOnePoleFilterBP::Process() {
  // Equals the input minus what the band reject would output.
  const Single Y = (1 - FK) * FIn + 2 * (FK - FR) * FC * FX1 + (FR * FR - FK) * FX2 +
                   2 * FR * FC * FY1 - FR * FR * FY2;
  FX2 = FX1;
  FX1 = FIn;
  FY2 = FY1;
  FY1 = Y;
  FOut = Y;
}

void TDSPOnePoleFilterBR::Process() {
  const Single Y =
      FK * FIn - 2 * FK * FC * FX1 + FK * FX2 + 2 * FR * FC * FY1 - FR * FR * FY2;
  FX2 = FX1;
  FX1 = FIn;
  FY2 = FY1;
  FY1 = Y;
  FOut = Y;
}
