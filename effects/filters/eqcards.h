// The equaliser cards: "3BandEQ" (one biquad per channel with a low gain
// at 0 Hz, a mid gain at its centre and a high gain at Nyquist) and
// "5BandEQ" (five parallel band-pass biquads per channel at 100 Hz, 300 Hz,
// 1 kHz, 3 kHz and 10 kHz, their bandwidths in octaves).
#pragma once

#include "dsp/eq/threebandeq.h"
#include "effects/common/fxcommon.h"

namespace FXEqualizer1 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TDSP3BandEQ FEqL, FEqR;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXEqualizer1

namespace FX5BandGraphicEQ1 {
// One band's normalised coefficients and a history per channel.
struct TEQBand {
  Single B0 = 0, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
  Single X1[2] = {0, 0}, X2[2] = {0, 0}, Y1[2] = {0, 0}, Y2[2] = {0, 0};
};

constexpr Single kBandCentre[5] = {100, 300, 1000, 3000, 10000};  // Hz

class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TEQBand FBand[5];

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
  // The band-pass of band B (0..4) with a peak gain of 12 and a bandwidth
  // of Octaves, at the card's current rate.
  void DesignBand(Integer B, Single Octaves);
};
}  // namespace FX5BandGraphicEQ1

TToneCellHandle NewCardForThreeBandEQ();
TToneCellHandle NewCardForFiveBandEQ();
