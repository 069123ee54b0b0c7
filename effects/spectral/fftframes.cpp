/*
 * Streams audio through overlapping Fourier frames. RunFrames stores input samples in rings, plays
 * out the output rings and starts RunFrame whenever a hop is complete. RunFrame copies a frame out
 * of the ring, transforms it, lets ProcessSpectrum edit the spectrum, transforms back and adds the
 * windowed result to the output rings. Changes of size, overlap or view exchange are flagged by
 * the row handlers and applied at the start of RenderBlock, before any frame runs. The two-input
 * class adds a carrier that passes through the same steps beside the modulator.
 */
#include "effects/spectral/fftframes.h"

#include <algorithm>

#include "dsp/fft/fft.h"

namespace {
constexpr Single kTwoPi = 6.2831853071795864769f;
}  // namespace

// ---- TFX_FFTEffectBase -----------------------------------------------------------

TFX_FFTEffectBase::TFX_FFTEffectBase()
    : FViewReL(FSpecReL.data()),
      FViewReR(FSpecReR.data()),
      FViewImL(FSpecImL.data()),
      FViewImR(FSpecImR.data()) {
  FAuthor = "Quennard";
  // Rows 0 to 14 belong to this base, and derived cards number their own rows from 15.
  FParamCount = 15;
}

void TFX_FFTEffectBase::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  // The output filters hold a sample rate of their own, so a new rate has to reach them as well as
  // the card.
  FOutFilterL.SetSampleRate(SampleRate, BlockMs);
  FOutFilterR.SetSampleRate(SampleRate, BlockMs);
}

bool TFX_FFTEffectBase::ProcessBlock() { return ProcessBlockTimed(); }

Integer TFX_FFTEffectBase::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 53, "Dry Out", 0, 0, -1000, 1000, ""},
                       {5, 53, "Wet Out", 0, 100, -1000, 1000, ""},
                       {6, 56, "FFTSize", 0, 13, 3, 13, "FFT Frame Size . Use smaller sizes if playback is jittery"},
                       {7, 8, "Osamp", 0, 2, 1, 64, "Only supports 2 at present"},
                       {8, 54, "Reserved", 0, 0, 0, 1, "Do not use"},
                       {9, 54, "Reserved", 0, 0, 0, 1, "Do not use"},
                       {10, 11, "Filter", 0, 0, 0, 1, ""}});
  DefineFilterRows(*this, 11, 0, 49, "Filter function to use .");
  return 1;
}

void TFX_FFTEffectBase::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  Lock();
  if (!SetFilterRow(Index - 11, V, FOutFilterL, FOutFilterR) && !MixRowChanged(*this, Index, V)) {
    switch (Index) {
      case 6:
      case 7:
        // Size and overlap are read together whichever of the two rows changed. The size row is an
        // exponent: 13 asks for 8192 samples. The shift also guarantees a power of two, which the
        // frame mask and the bit count rely on.
        FRequestedSize = 1 << std::clamp<Integer>(FXValue(*this, 6), 1, 13);
        FOsamp = std::max<Integer>(1, FXValue(*this, 7));
        // Only flagged here; the rebuild resets ring positions and the window, so it waits for the
        // next block.
        FGeometryChanged = true;
        break;
      case 10: FFilterOn = V == 1; break;
      default: break;
    }
  }
  Unlock();
}

void TFX_FFTEffectBase::RebuildGeometry() {
  FGeometryChanged = false;
  // A frame longer than the ring would wrap onto itself while it is read and added back.
  const Integer N = std::clamp<Integer>(FRequestedSize, 2, kFFTRingLength);
  FFrameSize = N;
  FFrameMask = N - 1;
  FHalfSize = N / 2;
  FHalfMask = FHalfSize - 1;
  FInvSize = 1.0f / static_cast<Single>(N);
  FLog2Size = static_cast<SmallInt>(BitsNeeded(N));
  // The rings keep what they hold; up to one ring of old sound plays out.
  FInWrite = FOutRead = FHopCounter = FFrameStart = FOutWrite = 0;
  // Frames come every hop and start a hop apart. A hop below one sample
  // (an overlap above N) would stand the frames still, so it is one
  // sample; the window is scaled so that the overlapping triangles add to
  // one for every even overlap (for 2 the scale is 1).
  FHopSize = std::max<Integer>(1, N / std::max<Integer>(1, FOsamp));
  // N 8192 with overlap 2 gives a hop and an overlap of 4096 each. Overlap 1 leaves no overlap,
  // and the window is then flat at 1.
  FOverlapSize = N - FHopSize;
  if (FOverlapSize != 0) {
    const Single Half = static_cast<Single>(FHalfSize);
    // With overlap 4 the hop is a quarter of N and the scale 0.5: the four overlapping triangles
    // add to 2, which the scale brings back to 1.
    const Single Scale = 2.0f * static_cast<Single>(FHopSize) / static_cast<Single>(N);
    for (Integer i = 0; i < N; ++i)
      FWindow[static_cast<size_t>(i)] =
          Scale * (i < FHalfSize ? static_cast<Single>(i) / Half : 1.0f - static_cast<Single>(i - FHalfSize) / Half);
  } else {
    std::fill_n(FWindow.begin(), N, 1.0f);
  }
}

void TFX_FFTEffectBase::Transform(const Single* InRe, const Single* InIm, Single Angle, Single* OutRe,
                                  Single* OutIm) {
  FourierTransformBits(static_cast<Word>(FFrameSize), FLog2Size, InRe, InIm, OutRe, OutIm, Angle);
}

void TFX_FFTEffectBase::UpdateSpectrumViews() {
  // Just the pointers change; the spectrum arrays stay where they are, and results are written to
  // them directly and not through the views.
  if (!FViewsChanged) return;
  FViewsChanged = false;
  FViewReL = FSwapReIm ? FSpecImL.data() : FSpecReL.data();
  FViewReR = FSwapReIm ? FSpecImR.data() : FSpecReR.data();
  FViewImL = FSwapReIm ? FSpecReL.data() : FSpecImL.data();
  FViewImR = FSwapReIm ? FSpecReR.data() : FSpecImR.data();
}

void TFX_FFTEffectBase::StepSweeps() {
  // Each sine is read before its phase advances. The two offsets then stay fixed until the next
  // call.
  FFrqMod = std::sin(FFrqPhase) * FFrqModAmt;
  FXAdvanceSweep(FFrqPhase, FFrqStep);
  FAmtMod = std::sin(FAmtPhase) * FAmtModAmt;
  FXAdvanceSweep(FAmtPhase, FAmtStep);
}

void TFX_FFTEffectBase::RunFrame(bool WithCarrier) {
  const Integer N = FFrameSize;
  // Starting from the overlap, the counter reaches N again after exactly one hop, when the next
  // frame is due.
  FHopCounter = FOverlapSize;
  Integer P = FFrameStart;
  for (Integer i = 0; i < N; ++i, P = (P + 1) & kFFTRingMask) {
    const size_t s = static_cast<size_t>(P), d = static_cast<size_t>(i);
    FFrameReL[d] = FInRingL[s];
    FFrameReR[d] = FInRingR[s];
    // The input is real, but the inverse transform of the previous frame left values in the
    // imaginary arrays, so they must be cleared.
    FFrameImL[d] = FFrameImR[d] = 0;
    if (WithCarrier) {
      (*FCarrier.FrameReL)[d] = (*FCarrier.RingL)[s];
      (*FCarrier.FrameReR)[d] = (*FCarrier.RingR)[s];
      (*FCarrier.FrameImL)[d] = (*FCarrier.FrameImR)[d] = 0;
    }
  }
  // Moves on by a hop and not by a frame, so consecutive frames share FOverlapSize samples.
  FFrameStart = (FFrameStart + FHopSize) & kFFTRingMask;
  Transform(FFrameReL.data(), FFrameImL.data(), kTwoPi, FSpecReL.data(), FSpecImL.data());
  Transform(FFrameReR.data(), FFrameImR.data(), kTwoPi, FSpecReR.data(), FSpecImR.data());
  // The carrier spectrum has to be finished before ProcessSpectrum, which may combine it with the
  // modulator's.
  if (WithCarrier) {
    Transform(FCarrier.FrameReL->data(), FCarrier.FrameImL->data(), kTwoPi, FCarrier.SpecReL->data(),
              FCarrier.SpecImL->data());
    Transform(FCarrier.FrameReR->data(), FCarrier.FrameImR->data(), kTwoPi, FCarrier.SpecReR->data(),
              FCarrier.SpecImR->data());
  }
  ProcessSpectrum();
  // The opposite angle sign makes this the inverse. The frame arrays can take the result because
  // their input is already transformed.
  Transform(FSpecReL.data(), FSpecImL.data(), -kTwoPi, FFrameReL.data(), FFrameImL.data());
  Transform(FSpecReR.data(), FSpecImR.data(), -kTwoPi, FFrameReR.data(), FFrameImR.data());
  // Only the real parts are added back, so only they are scaled.
  const Single Scale = FInvSize;
  Integer W = FOutWrite;
  for (Integer i = 0; i < N; ++i, W = (W + 1) & kFFTRingMask) {
    const size_t d = static_cast<size_t>(i), o = static_cast<size_t>(W);
    // Adds instead of storing, since the tail of the previous frame is still in these slots. The
    // window fades each frame in and out so that the overlaps join.
    FOutRingL[o] += FFrameReL[d] * Scale * FWindow[d];
    FOutRingR[o] += FFrameReR[d] * Scale * FWindow[d];
  }
  FOutWrite = (FOutWrite + FHopSize) & kFFTRingMask;
}

void TFX_FFTEffectBase::RunFrames(const Single* Mod, const Single* Car, Single* Out, Integer Frames, Single Wet,
                                  Single Dry) {
  // A null carrier ring marks a card with one input, which skips all the carrier work.
  const bool WithCarrier = FCarrier.RingL != nullptr;
  for (Integer f = 0; f < Frames; ++f) {
    // Both inputs of a frame are read before its output is written, so an output buffer may share
    // memory with an input.
    const Single XL = Mod[2 * f], XR = Mod[2 * f + 1];
    const size_t w = static_cast<size_t>(FInWrite), r = static_cast<size_t>(FOutRead);
    FInRingL[w] = XL;
    FInRingR[w] = XR;
    // A missing carrier is stored as silence, so the ring does not go on feeding old carrier sound
    // into later frames.
    if (WithCarrier) {
      (*FCarrier.RingL)[w] = Car ? Car[2 * f] : 0.0f;
      (*FCarrier.RingR)[w] = Car ? Car[2 * f + 1] : 0.0f;
    }
    Single YL = FOutRingL[r], YR = FOutRingR[r];
    if (FFilterOn) {
      YL = RunFilter(FOutFilterL, YL);
      YR = RunFilter(FOutFilterR, YR);
    }
    Out[2 * f] = YL * Wet + XL * Dry;
    Out[2 * f + 1] = YR * Wet + XR * Dry;
    // Later frames add to this slot, so it must be empty once played, or old sound would return a
    // ring length later.
    FOutRingL[r] = FOutRingR[r] = 0;
    FOutRead = (FOutRead + 1) & kFFTRingMask;
    FInWrite = (FInWrite + 1) & kFFTRingMask;
    // Runs after both positions have moved, so the frame includes the sample just stored and the
    // slot just played is already cleared.
    if (++FHopCounter >= FFrameSize) RunFrame(WithCarrier);
  }
}

void TFX_FFTEffectBase::RenderBlock() {
  // The geometry comes first because everything in RunFrames depends on its sizes and positions.
  if (FGeometryChanged) RebuildGeometry();
  UpdateSpectrumViews();
  const TStereoIO IO = StereoIO(*this);
  if (!IO.Out) return;
  RunFrames(IO.In, nullptr, IO.Out, IO.Frames, FWetLevel, FDryLevel);
}

// ---- TFX_FFTEffect2In ------------------------------------------------------------

TFX_FFTEffect2In::TFX_FFTEffect2In()
    : FCarViewReL(FCarSpecReL.data()),
      FCarViewReR(FCarSpecReR.data()),
      FCarViewImL(FCarSpecImL.data()),
      FCarViewImR(FCarSpecImR.data()) {
  // Setting these pointers is what switches the shared frame code to two inputs: it tests the
  // first ring pointer and reaches the carrier arrays through the rest.
  FCarrier = {&FCarRingL,    &FCarRingR,    &FCarFrameReL, &FCarFrameImL, &FCarFrameReR,
              &FCarFrameImR, &FCarSpecReL,  &FCarSpecImL,  &FCarSpecReR,  &FCarSpecImR};
}

void TFX_FFTEffect2In::SetupParameters() {
  TFX_FFTEffectBase::SetupParameters();
  SetupTwoInputs(*this, "M", "Input signal for modulator", "C", "Input signal for carrier");
}

void TFX_FFTEffect2In::UpdateSpectrumViews() {
  // The base call clears the flag, so it is saved first; otherwise the carrier views would never
  // follow the exchange.
  const bool Changed = FViewsChanged;
  TFX_FFTEffectBase::UpdateSpectrumViews();
  if (!Changed) return;
  FCarViewReL = FSwapReIm ? FCarSpecImL.data() : FCarSpecReL.data();
  FCarViewReR = FSwapReIm ? FCarSpecImR.data() : FCarSpecReR.data();
  FCarViewImL = FSwapReIm ? FCarSpecReL.data() : FCarSpecImL.data();
  FCarViewImR = FSwapReIm ? FCarSpecReR.data() : FCarSpecImR.data();
}

void TFX_FFTEffect2In::RenderBlock() {
  // Repeats the base's preparation instead of calling its RenderBlock, which would run the frames
  // without a carrier.
  if (FGeometryChanged) RebuildGeometry();
  UpdateSpectrumViews();
  const TStereoIO IO = StereoIO(*this);
  if (!IO.Out) return;
  // The output is the ring signal alone: no wet or dry levels.
  RunFrames(IO.In, SecondInput(*this, IO.Frames), IO.Out, IO.Frames, 1.0f, 0.0f);
}
