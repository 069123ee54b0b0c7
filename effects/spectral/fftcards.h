// The cards on the spectral frame:
// - "Vocoder" multiplies the modulator spectrum by the carrier spectrum,
//   component by component, in the bins a selection mode picks;
// - "FFTFilter" scales the bins a selection mode picks;
// - "16BandEQ" scales up to 16 equal groups of bins by their band levels,
//   each optionally swept by a parabolic LFO of its own.
// All three clear the negative-frequency half after their step, so the
// real part of the inverse carries the processed content at half
// amplitude (the DC bin at full amplitude).
#pragma once

#include "dsp/oscillators/dsprandom.h"
#include "effects/spectral/fftframes.h"

// What "Vocoder" and "FFTFilter" share: the Frq and Amt rows with their
// sweeps, the view exchange and the bin selection.
template <class Base>
class TFXBinSelectCard : public Base {
 public:
  TDSPRandom FRandom;
  TFXBinSelectCard() { FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this)); }

  void DefineSelectRows(Integer ModeDefault, const char* ModeText);
  void SelectRowChanged(Integer Index);
  void RenderBlock() override {
    this->StepSweeps();
    Base::RenderBlock();
  }

 protected:
  // Bin selection on both channels: Processed(Channel, Bin, Re, Im) gives
  // the new value of a selected bin from the views as they stand.
  template <class F>
  void SelectBins(F Processed);
};

namespace FXFFTVocoder1 {
class TFX_FFTVocoder1 : public TFXBinSelectCard<TFX_FFTEffect2In> {
 public:
  TFX_FFTVocoder1();
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void ProcessSpectrum() override;
};
}  // namespace FXFFTVocoder1

namespace FXFFTFilter1 {
class TToneCellEffect : public TFXBinSelectCard<TFX_FFTEffectBase> {
 public:
  TToneCellEffect();
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void ProcessSpectrum() override;
};
}  // namespace FXFFTFilter1

namespace FXFFT16BandEQ1 {
constexpr Integer kBands = 16;
class TToneCellEffect : public TFX_FFTEffectBase {
 public:
  TToneCellEffect();
  Integer FBandCount = 8;
  bool FAllowMod = false;
  Single FBandLevel[kBands] = {};  // Band1..16 x 0.01
  Single FBandMod[kBands] = {};
  Single FBandPhase[kBands];
  Single FBandStep[kBands] = {};
  Single FBandModAmt[kBands] = {};

  void RenderBlock() override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void ProcessSpectrum() override;
};
}  // namespace FXFFT16BandEQ1

TToneCellHandle NewCardForFFTVocoder();
TToneCellHandle NewCardForFFTFilter();
TToneCellHandle NewCardForFFT16BandEQ();
