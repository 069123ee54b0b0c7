/*
 * Edits the spectrum of each frame for three cards: a vocoder, a bin filter and a band equalizer.
 * The frame engine in the base classes collects samples, transforms them and calls
 * ProcessSpectrum, which changes the spectrum arrays in place before the inverse transform.
 * Vocoder and filter share SelectBins, which walks the lower half of the bins and asks a callback
 * for each selected bin's new value. Sweeps advance once per rendered block, before the base
 * renders, so the frames of a block all use the same modulation.
 */
#include "effects/spectral/fftcards.h"

#include <algorithm>
#include <cmath>

#include "effects/effectcards.h"
#include "foundation/base/qnmath.h"

namespace {

// Bins H..N-1 of a channel's spectrum.
void ClearNegativeHalf(TFX_FFTEffectBase& C) {
  // For real input the upper bins mirror the lower ones, so leaving them would let unprocessed
  // sound through. With a frame of 8, bins 4 to 7 are cleared, bin 4 being the Nyquist bin, and 0
  // to 3 stay.
  const auto H = static_cast<std::ptrdiff_t>(C.FHalfSize), N = static_cast<std::ptrdiff_t>(C.FFrameSize);
  for (TFFTArray* A : {&C.FSpecReL, &C.FSpecImL, &C.FSpecReR, &C.FSpecImR}) std::fill(A->begin() + H, A->begin() + N, 0.0f);
}

}  // namespace

// ---- Bin selection ----------------------------------------------------------------

template <class Base>
void TFXBinSelectCard<Base>::DefineSelectRows(Integer ModeDefault, const char* ModeText) {
  // The base card uses rows 0 to 14, so these start at 15. Mode 0 picks bins at random; 1 to 4 are
  // low pass, high pass, band pass and band reject.
  DefineFXRows(*this, {{15, 53, "Frq", 0, 500, 1, 1000, "Interpretation depends on mode"},
                       {16, 53, "FrqModAmt", 0, 0, -1000, 1000, "Frq Modulation Amount"},
                       {17, 34, "FrqModSpd", 0, 176, 0, 212, "Frq Modulation Speed"},
                       {18, 46, "Amt", 0, 10, 0, 1000, ""},
                       {19, 53, "AmtModAmt", 0, 0, -1000, 1000, "Amount Modulation Amount"},
                       {20, 34, "AmtModSpd", 0, 176, 0, 212, "Amount Modulation Speed"},
                       {21, 11, "SwapReIm", 0, 0, 0, 1, "Swap real and imaginary frequency amounts"},
                       {22, 57, "Mode", 0, ModeDefault, 0, 4, ModeText},
                       {23, 53, "Width", 0, 100, 0, 1000, "Width if mode is bandpass or bandreject"},
                       {24, 11, "Zero", 0, 0, 0, 1, "Frequencies not selected by the mode filter are set to zero."}});
}

template <class Base>
void TFXBinSelectCard<Base>::SelectRowChanged(Integer Index) {
  const Integer V = FXValue(*this, Index);
  switch (Index) {
    // The default 500 becomes 0.5, the middle of the lower half of the spectrum.
    case 15: this->FFrq = V * 0.001f; break;
    case 16: this->FFrqModAmt = V * 0.001f; break;
    case 17: this->FFrqStep = FXSweepStep(*this, V); break;
    // Amounts are hundredths, so the default 10 scales by 0.1 and the top value 1000 by 10.
    case 18: this->FAmt = V * 0.01f; break;
    case 19: this->FAmtModAmt = V * 0.01f; break;
    case 20: this->FAmtStep = FXSweepStep(*this, V); break;
    case 21:
      this->FSwapReIm = V == 1;
      // The views are repointed at the start of the next block and not here, so they cannot change
      // between two frames of one block.
      this->FViewsChanged = true;
      break;
    case 22: this->FBinMode = static_cast<Byte>(V); break;
    case 23: this->FWidth = V * 0.001f; break;
    case 24: this->FZeroOthers = V == 1; break;
    default: break;
  }
}

template <class Base>
template <class F>
void TFXBinSelectCard<Base>::SelectBins(F Processed) {
  const Integer H = this->FHalfSize;
  // The sweep may push the sum outside 0 to 1; the clamp keeps the edge bin K between 0 and H.
  const Single Frq = std::clamp(this->FFrq + this->FFrqMod, 0.0f, 1.0f);
  // The floor at 0 keeps a deep sweep from turning the amount negative, which would flip the sign
  // of the bins.
  const Single Amt = std::max(0.0f, this->FAmt + this->FAmtMod);
  const Integer K = RoundToInt(static_cast<Single>(H) * Frq);
  // With H 4096, Frq 0.5 and width 0.1, K is 2048 and E is 2048 + 410 = 2458. At Frq 1, K equals H
  // while E stops at H - 1, so E can lie below K.
  const Integer E = std::min(K + RoundToInt(static_cast<Single>(H) * this->FWidth), H - 1);
  Single* Re[2] = {this->FSpecReL.data(), this->FSpecReR.data()};
  Single* Im[2] = {this->FSpecImL.data(), this->FSpecImR.data()};
  const auto Apply = [&](Integer i) {
    for (Integer c = 0; c < 2; ++c) {
      // Both parts from the views before either is written: with the views
      // exchanged the real result is made of the imaginary part.
      const auto [R, I] = Processed(c, i, Amt);
      Re[c][i] = R;
      Im[c][i] = I;
    }
  };
  const auto Zero = [&](Integer i) {
    // With the Zero row off, unselected bins keep their level, and in the vocoder they pass the
    // plain modulator.
    if (!this->FZeroOthers) return;
    for (Integer c = 0; c < 2; ++c) Re[c][i] = Im[c][i] = 0;
  };
  const auto Range = [&](Integer From, Integer To, auto Fn) {
    // Both ends are included and an empty range does nothing, so low pass with K at 0 selects no
    // bin.
    for (Integer i = std::max<Integer>(0, From); i <= std::min(To, H - 1); ++i) Fn(i);
  };
  switch (this->FBinMode) {
    case 1:  // LP
      Range(0, K - 1, Apply);
      Range(K, H - 1, Zero);
      break;
    case 2:  // HP
      Range(K, H - 1, Apply);
      Range(0, K - 1, Zero);
      break;
    // Bin E still belongs to the band here, while band reject below also processes it and drops
    // just K to E - 1.
    case 3:  // BP
      Range(K, E, Apply);
      Range(0, K - 1, Zero);
      Range(E + 1, H - 1, Zero);
      break;
    case 4:  // BR; with the band at the top (E below K) no bin twice
      Range(0, K - 1, Apply);
      Range(std::max(E, K), H - 1, Apply);
      Range(K, E - 1, Zero);
      break;
    default:  // RND
      for (Integer i = 0; i < H; ++i) {
        // One draw per bin serves both channels, so they keep the same bins, and each frame draws
        // again. Raising Frq lets fewer bins through.
        if (FRandom.Next() > Frq) Apply(i);
        else Zero(i);
      }
      break;
  }
  // Comes last and in every mode, because the ranges above touch just the bins below H.
  ClearNegativeHalf(*this);
}

// ---- Vocoder ----------------------------------------------------------------------

namespace FXFFTVocoder1 {

TFX_FFTVocoder1::TFX_FFTVocoder1() { ApplyEffectIdentity(*this, "NewCardForFFTVocoder"); }

Integer TFX_FFTVocoder1::DefineParameters() {
  TFX_FFTEffect2In::DefineParameters();
  DefineSelectRows(0, "How frequency bins are selected");
  return 1;
}

void TFX_FFTVocoder1::ParameterChanged(Integer Index) {
  TFX_FFTEffect2In::ParameterChanged(Index);
  SelectRowChanged(Index);
}

void TFX_FFTVocoder1::ProcessSpectrum() {
  const Single* VRe[2] = {FViewReL, FViewReR};
  const Single* VIm[2] = {FViewImL, FViewImR};
  const Single* CRe[2] = {FCarViewReL, FCarViewReR};
  const Single* CIm[2] = {FCarViewImL, FCarViewImR};
  // Component by component, not a complex product.
  SelectBins([&](Integer c, Integer i, Single A) {
    // Modulator 2 + 3i and carrier 4 + 5i at amount 0.1 give 0.8 + 1.5i. The result lands in the
    // modulator's spectrum arrays, which are the ones transformed back.
    return std::pair<Single, Single>(VRe[c][i] * CRe[c][i] * A, VIm[c][i] * CIm[c][i] * A);
  });
}

}  // namespace FXFFTVocoder1

// ---- FFTFilter --------------------------------------------------------------------

namespace FXFFTFilter1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForFFTFilter"); }

Integer TToneCellEffect::DefineParameters() {
  TFX_FFTEffectBase::DefineParameters();
  DefineSelectRows(1, "How frequency bins are selected for processing");
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TFX_FFTEffectBase::ParameterChanged(Index);
  SelectRowChanged(Index);
}

void TToneCellEffect::ProcessSpectrum() {
  const Single* VRe[2] = {FViewReL, FViewReR};
  const Single* VIm[2] = {FViewImL, FViewImR};
  // With the views exchanged, this returns the old imaginary part as the new real part and the
  // other way round.
  SelectBins([&](Integer c, Integer i, Single A) { return std::pair<Single, Single>(VRe[c][i] * A, VIm[c][i] * A); });
}

}  // namespace FXFFTFilter1

// ---- 16BandEQ ---------------------------------------------------------------------

namespace FXFFT16BandEQ1 {

namespace {
// Sixteen rows each for levels (15 to 30), modulation amounts (33 to 48) and speeds (49 to 64),
// with the two single rows between. A change of kBands shifts these blocks.
constexpr Integer kBandRow = 15, kAllowModRow = 31, kBandsRow = 32, kModAmtRow = 33, kModFrqRow = 49;
}

TToneCellEffect::TToneCellEffect() {
  ApplyEffectIdentity(*this, "NewCardForFFT16BandEQ");
  // The phase array has no initializer in its declaration, so this fill gives it its first defined
  // values.
  std::fill(std::begin(FBandPhase), std::end(FBandPhase), 0.001f);
}

Integer TToneCellEffect::DefineParameters() {
  TFX_FFTEffectBase::DefineParameters();
  DefineNumberedRows(*this, kBandRow, kBands, 34, "Band", 1, 100, 1, 1000, "Band Amount");
  DefineNumberedRows(*this, kModAmtRow, kBands, 34, "ModAmt", 0, 0, -1000, 1000, "ModAmt");
  DefineNumberedRows(*this, kModFrqRow, kBands, 34, "ModFrq", 0, 176, 0, 212, "ModFrq");
  DefineFXRows(*this, {{kAllowModRow, 11, "AllowMod", 0, 0, 0, 1, "Save CPU time by disabling modulation calculations"},
                       {kBandsRow, 8, "Bands", 0, 8, 1, 16, "Number of bands to split the frequency spectrum into"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TFX_FFTEffectBase::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  Lock();
  // The default 100 becomes a gain of 1. The lower clamp of the band count matters further on,
  // since ProcessSpectrum divides by it.
  if (Index >= kBandRow && Index < kBandRow + kBands) FBandLevel[Index - kBandRow] = V * 0.01f;
  else if (Index == kAllowModRow) FAllowMod = V == 1;
  else if (Index == kBandsRow) FBandCount = std::clamp<Integer>(V, 1, kBands);
  else if (Index >= kModAmtRow && Index < kModAmtRow + kBands) FBandModAmt[Index - kModAmtRow] = V * 0.01f;
  // Two octaves above the other cards' sweeps.
  else if (Index >= kModFrqRow && Index < kModFrqRow + kBands) FBandStep[Index - kModFrqRow] = FXSweepStep(*this, V + 24);
  Unlock();
}

void TToneCellEffect::RenderBlock() {
  if (FAllowMod) {
    for (Integer i = 0; i < FBandCount; ++i) {
      // A parabolic sine of period 4.
      FBandMod[i] = FBandPhase[i] * (2.0f - std::fabs(FBandPhase[i])) * FBandModAmt[i];
      FBandPhase[i] += FBandStep[i];
      // The phase stays within -2 to 2. The curve gives 1 at phase 1, 0 at 2 and -1 at -1, so
      // jumping from 2.01 to -1.99 continues it without a break.
      if (FBandPhase[i] > 2.0f) FBandPhase[i] -= 4.0f;
    }
  }
  // Frames are processed inside this call, so the band modulation has to be up to date before it.
  TFX_FFTEffectBase::RenderBlock();
}

void TToneCellEffect::ProcessSpectrum() {
  const Integer H = FHalfSize;
  // At least one bin a group, so more bands than bins still reach the top.
  const Integer G = std::max<Integer>(1, H / FBandCount);
  Single* Arrays[4] = {FSpecReL.data(), FSpecImL.data(), FSpecReR.data(), FSpecImR.data()};
  // Bins left over above the last whole group take the next band's level.
  for (Integer j = 0; j < kBands && j * G < H; ++j) {
    Single Gain = FBandLevel[j];
    // A negative sum becomes silence for the band instead of an inverted one.
    if (FAllowMod) Gain = std::max(0.0f, Gain + FBandMod[j]);
    const Integer To = std::min(H, (j + 1) * G);
    // Real and imaginary parts get the same gain, so the phase of a bin does not change.
    for (Single* A : Arrays)
      for (Integer i = j * G; i < To; ++i) A[i] *= Gain;
  }
  ClearNegativeHalf(*this);
}

}  // namespace FXFFT16BandEQ1

TToneCellHandle NewCardForFFTVocoder() { return NewFXCard<FXFFTVocoder1::TFX_FFTVocoder1>(); }
TToneCellHandle NewCardForFFTFilter() { return NewFXCard<FXFFTFilter1::TToneCellEffect>(); }
TToneCellHandle NewCardForFFT16BandEQ() { return NewFXCard<FXFFT16BandEQ1::TToneCellEffect>(); }
