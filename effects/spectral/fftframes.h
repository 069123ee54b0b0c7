// The short-time Fourier frame of the spectral cards. The stereo input runs
// through 8192-sample rings; every hop a frame of N samples is transformed,
// a derived card changes its spectrum (ProcessSpectrum), the frame is
// transformed back and overlap-added with a triangular window into the
// output rings, which an optional multi-filter per channel cleans before
// the mix. Whatever N is, the wet signal leaves the card exactly one ring
// (8192 samples) after the input that made it.
//
// TFX_FFTEffect2In takes a second stereo input, the carrier (input port 1),
// framed from the same positions, whose spectrum the derived card combines
// with that of the first input, the modulator; its output is the ring
// signal alone.
//
// Every ring, frame and spectrum is a fixed array of the card, so no block
// allocates; a new size takes effect at the start of the next block.
#pragma once

#include <array>

#include "dsp/filters/multifilter.h"
#include "effects/common/fxcommon.h"

constexpr Integer kFFTRingLength = 8192;
constexpr Integer kFFTRingMask = kFFTRingLength - 1;
using TFFTArray = std::array<Single, kFFTRingLength + 1>;

class TFX_FFTEffectBase : public TTonecellFX {
 public:
  TFX_FFTEffectBase();

  Integer FRequestedSize = kFFTRingLength;
  Integer FOsamp = 2;
  bool FGeometryChanged = true;
  Integer FFrameSize = kFFTRingLength;
  Integer FFrameMask = kFFTRingLength - 1;
  Integer FHalfSize = kFFTRingLength / 2;
  Integer FHalfMask = kFFTRingLength / 2 - 1;
  Single FInvSize = 1.0f / kFFTRingLength;
  SmallInt FLog2Size = 13;
  Integer FHopSize = kFFTRingLength / 2;
  Integer FOverlapSize = kFFTRingLength / 2;
  bool FFilterOn = false;
  TDSPMultiFilter FOutFilterL, FOutFilterR;

  TFFTArray FInRingL{}, FInRingR{};
  TFFTArray FOutRingL{}, FOutRingR{};
  Integer FInWrite = 0;
  Integer FOutRead = 0;
  Integer FHopCounter = 0;
  Integer FFrameStart = 0;
  Integer FOutWrite = 0;
  TFFTArray FWindow{};
  TFFTArray FFrameReL{}, FFrameImL{}, FFrameReR{}, FFrameImR{};
  TFFTArray FSpecReL{}, FSpecImL{}, FSpecReR{}, FSpecImR{};
  // What ProcessSpectrum reads: the spectra, or with FSwapReIm the real
  // and imaginary arrays exchanged.
  Single* FViewReL;
  Single* FViewReR;
  Single* FViewImL;
  Single* FViewImR;
  bool FSwapReIm = false;
  bool FViewsChanged = false;

  // The frequency and amount controls of the spectral cards, each with a
  // sine sweep stepped once per block.
  Single FFrq = 0, FFrqModAmt = 0, FFrqStep = 0, FFrqPhase = 0.001f, FFrqMod = 0;
  Single FAmt = 0, FAmtModAmt = 0, FAmtStep = 0, FAmtPhase = 0.001f, FAmtMod = 0;
  Byte FBinMode = 0;
  Single FWidth = 0;
  bool FZeroOthers = false;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  bool ProcessBlock() override;
  void RenderBlock() override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;

  // ---- Added virtual operations ----
  // N-point complex FFT of the first N entries: Angle +2 pi forward, -2 pi
  // inverse (unscaled).
  virtual void Transform(const Single* InRe, const Single* InIm, Single Angle, Single* OutRe,
                         Single* OutIm);
  virtual void UpdateSpectrumViews();
  // The card's spectral step, once per frame after the forward transforms;
  // it leaves its result in the four spectra. Empty here: the frame then
  // resynthesises its input.
  virtual void ProcessSpectrum() {}

  // Samples from an input to the wet output it makes.
  static constexpr Integer Latency() { return kFFTRingLength; }

 protected:
  void RebuildGeometry();
  // The two sine sweeps of the Frq and Amt rows, once per block.
  void StepSweeps();
  // Runs Frames stereo frames: Mod (and Car, for the two-input base) into
  // the rings, frames as they fall due, and the ring output into Out,
  // mixed with the dry input by the levels given.
  void RunFrames(const Single* Mod, const Single* Car, Single* Out, Integer Frames, Single Wet,
                 Single Dry);

  // The carrier's rings, frames and spectra live in the two-input base;
  // this base frames only the modulator when Car is nil.
  struct TCarrier {
    TFFTArray* RingL;
    TFFTArray* RingR;
    TFFTArray* FrameReL;
    TFFTArray* FrameImL;
    TFFTArray* FrameReR;
    TFFTArray* FrameImR;
    TFFTArray* SpecReL;
    TFFTArray* SpecImL;
    TFFTArray* SpecReR;
    TFFTArray* SpecImR;
  };
  TCarrier FCarrier{};

 private:
  void RunFrame(bool WithCarrier);
};

class TFX_FFTEffect2In : public TFX_FFTEffectBase {
 public:
  TFX_FFTEffect2In();

  TFFTArray FCarRingL{}, FCarRingR{};
  TFFTArray FCarFrameReL{}, FCarFrameImL{}, FCarFrameReR{}, FCarFrameImR{};
  TFFTArray FCarSpecReL{}, FCarSpecImL{}, FCarSpecReR{}, FCarSpecImR{};
  Single* FCarViewReL;
  Single* FCarViewReR;
  Single* FCarViewImL;
  Single* FCarViewImR;

  void RenderBlock() override;
  void SetupParameters() override;
  void UpdateSpectrumViews() override;
};
