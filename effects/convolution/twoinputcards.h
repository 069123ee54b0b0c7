// The cards that combine two stereo inputs sample by sample:
// - "Vocoder16": modulator times carrier, each through a flat equaliser
//   that doubles it, times a gain;
// - the EQ vocoder ("Vocoder"): for each of three bands, the modulator
//   through the band's equaliser times the magnitude of the carrier
//   through its own, summed over the bands, times a gain;
// - "Convolution": the input convolved with the last IRLen samples of the
//   second input, taken as an impulse response (oldest sample first),
//   times a gain.
// Their output is the combination alone; Dry Out and Wet Out are stored
// and not heard. With nothing linked into the second input they are
// silent.
#pragma once

#include <array>

#include "dsp/eq/threebandeq.h"
#include "effects/common/fxcommon.h"

// What the three share: the two named inputs, rows 4 to 6 ("Dry Out" and
// "Wet Out", stored; "Gain") and a Reset that does nothing.
class TFXTwoInputCard : public TTonecellFX {
 public:
  Single FGain = 1.0f;

  Integer Reset() override { return 0; }
  Integer DefineParameters() override;
  void SetupParameters() override;
  void ParameterChanged(Integer Index) override;

 protected:
  // The inputs' short names and descriptions, port 0 then port 1.
  TFXTwoInputCard(const char* Name0, const char* Text0, const char* Name1, const char* Text1);

 private:
  const char* FPorts[4];
};

namespace FX16BandVocoder1 {
class TToneCellEffect : public TFXTwoInputCard {
 public:
  TToneCellEffect();
  TDSP3BandEQ FModEqL, FModEqR, FCarEqL, FCarEqR;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void RenderBlock() override;
  Integer DefineParameters() override;
};
}  // namespace FX16BandVocoder1

namespace FXEQVocoder1 {
constexpr Integer kBands = 3;
class TToneCellEffect : public TFXTwoInputCard {
 public:
  TToneCellEffect();
  // [band] of each group.
  TDSP3BandEQ FModEqL[kBands], FModEqR[kBands], FCarEqL[kBands], FCarEqR[kBands];

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void RenderBlock() override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;

 private:
  template <class F>
  void EachEq(Integer Band, F Fn) {
    for (TDSP3BandEQ* E : {&FModEqL[Band], &FModEqR[Band], &FCarEqL[Band], &FCarEqR[Band]}) Fn(*E);
  }
};
}  // namespace FXEQVocoder1

namespace FXConvolver1 {
constexpr Integer kRingLength = 500;
class TToneCellEffect : public TFXTwoInputCard {
 public:
  TToneCellEffect();
  // Rings of the second input and of the input itself (which the
  // response is laid over). Each sample is kept twice, at its position and
  // one ring length above, so a sum reads one unbroken run.
  using TRing = std::array<Single, 2 * kRingLength>;
  TRing FIRRingL{}, FIRRingR{};
  TRing FInRingL{}, FInRingR{};
  Integer FRingLength = kRingLength;
  Integer FRingPos = 0;
  Integer FIRLength = 4;

  void RenderBlock() override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
};
}  // namespace FXConvolver1

TToneCellHandle NewCardForVocoder16();
TToneCellHandle NewCardForEQVocoder();
TToneCellHandle NewCardForConvolution();
