/*
 * Shifts the pitch of a stereo signal by moving spectral bins and rebuilding their phases, with
 * one independent scaler per channel. RenderBlock splits the interleaved input into the scalers'
 * own buffers; ScaleBlock puts each sample into a FIFO and takes one finished sample out, and
 * ProcessFrame runs whenever the FIFO is full. Phases and the overlap sum carry over from frame to
 * frame, so frames have to be processed in order. SetOsamp has to come before SetFrameSize, which
 * derives the hop from it.
 */
#include "effects/spectral/fftpitchscale.h"

#include <algorithm>
#include <cmath>

#include "dsp/fft/fft.h"
#include "effects/effectcards.h"
#include "foundation/base/qnmath.h"

namespace {
constexpr Double kPi = 3.141592653589793;
constexpr Single kTwoPi = static_cast<Single>(2 * kPi);
}  // namespace

// ---- TDSP_FFT_Pitchscale ----------------------------------------------------------

TDSP_FFT_Pitchscale::TDSP_FFT_Pitchscale() {
  // The overlap goes first because SetFrameSize divides by it. With 4 and 64 the hop is 16,
  // FLatency 48, FExpected pi / 2 and FAccumScale 1/128; the card keeps these sizes.
  SetOsamp(4);
  SetFrameSize(64);
  SetPitch(2.0f);
}

void TDSP_FFT_Pitchscale::SetOsamp(Integer N) {
  FOsamp = N;
  FInvOsamp = N != 0 ? 1.0f / static_cast<Single>(N) : 0.0f;
}

void TDSP_FFT_Pitchscale::SetFrameSize(Integer N) {
  // The upper limit is what the frame arrays can hold; the lower one keeps FHalfSize at 1 or more,
  // so FAccumScale has no zero divisor.
  N = std::clamp<Integer>(N, 2, kPitchscaleMaxFrame);
  FFrameSize = N;
  FDoubleSize = 2 * N;
  FHalfSize = N / 2;
  FInvSize = 1.0f / static_cast<Single>(N);
  FStepSize = FOsamp != 0 ? N / FOsamp : N;
  // The phase that a sinusoid at the centre of bin 1 gains over one hop; bin k gains k times as
  // much.
  FExpected = static_cast<Single>(FStepSize * 2 * kPi / N);
  FLatency = N - FStepSize;
  FAccumScale = 1.0f / static_cast<Single>(FHalfSize * std::max<Integer>(1, FOsamp));
  FLog2Size = static_cast<Single>(std::log(static_cast<Double>(N)) / std::log(2.0));
  for (Integer k = 0; k < N; ++k)
    FHann[static_cast<size_t>(k)] = static_cast<Single>(-0.5 * std::cos(2 * kPi * k / N) + 0.5);
  FFreqPerBin = static_cast<Single>(FSampleRate) * FInvSize;
  FInvFreqPerBin = FFreqPerBin != 0 ? 1.0f / FFreqPerBin : 0.0f;
}

void TDSP_FFT_Pitchscale::SetPitch(Single P) {
  FPitch = P;
  FInvPitch = P != 0 ? 1.0f / P : 0.0f;
}

void TDSP_FFT_Pitchscale::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  FFreqPerBin = static_cast<Single>(FSampleRate) * FInvSize;
  FInvFreqPerBin = FFreqPerBin != 0 ? 1.0f / FFreqPerBin : 0.0f;
}

void TDSP_FFT_Pitchscale::TransformWorkspace(Integer Sign) {
  const Word N = static_cast<Word>(FFrameSize);
  const Integer Bits = BitsNeeded(FFrameSize);
  if (Sign < 0) FourierTransformBits(N, Bits, FWorkRe.data(), FWorkIm.data(), FBinRe.data(), FBinIm.data(), -kTwoPi);
  else FourierTransformBits(N, Bits, FBinRe.data(), FBinIm.data(), FWorkRe.data(), FWorkIm.data(), kTwoPi);
}

void TDSP_FFT_Pitchscale::ScaleBlock() {
  if (!FInBuf || !FOutBuf) return;
  // -1 marks a scaler that has not run yet: writing starts behind FLatency zeros, so the first
  // frame is due after a single hop.
  if (FRover == -1) FRover = FLatency;
  if (FFirstRun == -1) {
    for (auto* A : {&FInFIFO, &FOutFIFO, &FWorkRe, &FWorkIm, &FAnaFreq, &FAnaMagn}) A->fill(0);
    FLastPhase.fill(0);
    FSumPhase.fill(0);
    FOutputAccum.fill(0);
    FFirstRun = 1;
  }
  for (Integer i = 0; i < FBlockSize; ++i) {
    FInFIFO[static_cast<size_t>(FRover)] = FInBuf[i];
    // With the default sizes, input sample 0 enters its first frame at index 48, then sits at 32,
    // 16 and 0 in the next three, so it leaves 64 samples after it came.
    FOutBuf[i] = FOutFIFO[static_cast<size_t>(FRover - FLatency)];
    if (++FRover >= FFrameSize) {
      ProcessFrame();
      FRover = FLatency;
    }
  }
}

void TDSP_FFT_Pitchscale::ProcessFrame() {
  const Integer N = FFrameSize, H = FHalfSize;
  for (Integer k = 0; k < N; ++k) {
    const size_t s = static_cast<size_t>(k);
    FWorkRe[s] = FInFIFO[s] * FHann[s];
    FWorkIm[s] = 0;
  }
  TransformWorkspace(-1);

  // Analysis: each bin's true frequency from its phase advance.
  for (Integer k = 0; k <= H; ++k) {
    const size_t s = static_cast<size_t>(k);
    const Single Re = FBinRe[s], Im = FBinIm[s];
    const Single Phase = std::atan2(Im, Re);
    Single D = Phase - FLastPhase[s];
    FLastPhase[s] = Phase;
    D -= static_cast<Single>(k) * FExpected;
    // Into [-pi, pi]: the nearest even multiple of pi comes off.
    Integer Q = RoundToInt(static_cast<Single>(D / kPi));
    // An odd Q moves one further from zero: D = 1.2 pi gives Q = 1, then 2, which leaves -0.8 pi;
    // D = -1.2 pi ends at 0.8 pi.
    if (Q >= 0) Q += Q & 1;
    else Q -= Q & 1;
    D -= static_cast<Single>(kPi * Q);
    // From radians per hop to a fraction of a bin: pi / 4 at an overlap of 4 is half a bin.
    D = static_cast<Single>(FOsamp * D / (2 * kPi));
    FAnaFreq[s] = static_cast<Single>(k) * FFreqPerBin + D * FFreqPerBin;
    FAnaMagn[s] = 2.0f * std::sqrt(Re * Re + Im * Im);
  }

  std::fill_n(FSynMagn.begin(), N, 0.0f);
  std::fill_n(FSynFreq.begin(), N, 0.0f);
  // Each target bin takes the source bin Round(k / Pitch); an empty target
  // copies its lower neighbour.
  for (Integer k = 0; k <= H; ++k) {
    const Integer I = RoundToInt(static_cast<Single>(k) * FInvPitch);
    // At a pitch of 0.5 and H = 32, target 20 would need source bin 40; skipping it, neighbour
    // copy included, leaves the top of the spectrum silent.
    if (I < 0 || I > H) continue;
    const size_t s = static_cast<size_t>(k), i = static_cast<size_t>(I);
    if (FAnaMagn[i] > FSynMagn[s]) {
      FSynMagn[s] = FAnaMagn[i];
      FSynFreq[s] = FAnaFreq[i] * FPitch;
    }
    if (FSynFreq[s] == 0 && k > 0) {
      FSynFreq[s] = FSynFreq[s - 1];
      FSynMagn[s] = FSynMagn[s - 1];
    }
  }

  // Synthesis with accumulated phases. The sums are kept within one turn:
  // the same angles, but a long note does not wear away their precision.
  for (Integer k = 0; k <= H; ++k) {
    const size_t s = static_cast<size_t>(k);
    // Runs the analysis backwards: half a bin above the centre becomes pi / 4 at an overlap of 4,
    // and the regular advance of bin k is added again.
    Single D = (FSynFreq[s] - static_cast<Single>(k) * FFreqPerBin) * FInvFreqPerBin;
    D = kTwoPi * D * FInvOsamp;
    D += static_cast<Single>(k) * FExpected;
    FSumPhase[s] = std::remainder(FSumPhase[s] + D, kTwoPi);
    FBinRe[s] = FSynMagn[s] * std::cos(FSumPhase[s]);
    FBinIm[s] = FSynMagn[s] * std::sin(FSumPhase[s]);
  }
  for (Integer k = H + 1; k < N; ++k) FBinRe[static_cast<size_t>(k)] = FBinIm[static_cast<size_t>(k)] = 0;
  TransformWorkspace(+1);

  for (Integer k = 0; k < N; ++k) {
    const size_t s = static_cast<size_t>(k);
    FOutputAccum[s] += 2.0f * FHann[s] * FWorkRe[s] * FAccumScale;
  }
  // The first hop has received its last frame and goes out. It has to be copied before the sum
  // moves down over it.
  std::copy_n(FOutputAccum.begin(), FStepSize, FOutFIFO.begin());
  std::copy(FOutputAccum.begin() + FStepSize, FOutputAccum.begin() + FStepSize + N, FOutputAccum.begin());
  std::fill(FOutputAccum.begin() + N, FOutputAccum.begin() + N + FStepSize, 0.0f);
  // The newest FLatency samples open the next frame, which ScaleBlock completes with FStepSize new
  // ones.
  std::copy_n(FInFIFO.begin() + FStepSize, FLatency, FInFIFO.begin());
}

// ---- The card ---------------------------------------------------------------------

namespace FXPitchscale3 {

TToneCellEffect::TToneCellEffect() {
  ApplyEffectIdentity(*this, "NewCardForFFTPitchScale");
  // RenderBlock fills FInBuf and reads FOutBuf of both scalers, so each needs buffers of its own.
  FScalers.Each([](TDSP_FFT_Pitchscale& S) { S.SetOwnBuffers(true); });
}

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  FScalers.SetSampleRate(SampleRate, BlockMs);
}

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 46, "Tune", 0, 200, 1, 500, ""}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  if (Index != 4) return;
  // A row value of 100 leaves the pitch as it is, and 200 doubles it.
  FTune = FXValue(*this, 4) * 0.01f;
  FScalers.Each([this](TDSP_FFT_Pitchscale& S) { S.SetPitch(FTune); });
}

void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  TDSP_FFT_Pitchscale& L = FScalers.L;
  TDSP_FFT_Pitchscale& R = FScalers.R;
  if (!IO.Out || !L.FInBuf || !R.FInBuf) return;
  FOutputPresent = 1;
  const Integer N = std::min({IO.Frames, L.FBlockSize, R.FBlockSize});
  for (Integer f = 0; f < N; ++f) {
    L.FInBuf[f] = IO.In[2 * f];
    R.FInBuf[f] = IO.In[2 * f + 1];
  }
  L.ScaleBlock();
  R.ScaleBlock();
  // The scaled signal alone: no dry or wet mix.
  for (Integer f = 0; f < N; ++f) {
    IO.Out[2 * f] = L.FOutBuf[f];
    IO.Out[2 * f + 1] = R.FOutBuf[f];
  }
}

}  // namespace FXPitchscale3

TToneCellHandle NewCardForFFTPitchScale() { return NewFXCard<FXPitchscale3::TToneCellEffect>(); }
