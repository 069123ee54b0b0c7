/*
 * Designs second-order filters from the angle W0 and runs them through one direct form section.
 * UpdateCoefficients maps the parameters, lets the subclass's Design write raw coefficients and
 * their divisor FA0, then divides by FA0; Process must only see the divided set. For a pair of
 * channels, SetCutoffAs can copy a finished design instead of repeating it.
 */
#include "dsp/filters/rbjfilters.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {
constexpr Double Pi = 3.14159265358979323846;
constexpr Double Ln2 = 0.69314718055994530942;
}  // namespace

TRBJFilter::TRBJFilter() {
  SetRanges(0.001f, 22050, 0.001, 0.999f);
  FBandwidthLow = 0.001f;
  FBandwidthHigh = 0.999f;
}

void TRBJFilter::UpdateCoefficients() {
  ++Designs;
  const Double Fs = FSampleRate > 0 ? FSampleRate : 1;
  FFrequencyHigh = static_cast<Single>(0.245 * Fs);
  // Scales the cutoff range 0..22050 to 0..0.245 of the rate: at 44100, a cutoff of 8000 becomes
  // 3920 Hz. W0 therefore stays below pi / 2.
  Double F = FCutoff * (0.245 * Fs) / 22050.0;
  F = std::clamp(F, 0.001, 0.245 * Fs);
  FFrequency = static_cast<Single>(F);
  MapResonance();
  MapBandwidth();
  const Double W0 = 2 * Pi * F / Fs;
  Design(W0, std::sin(W0), std::cos(W0));
  // Has to come after Design, which leaves its coefficients undivided.
  NormalizeCoefficients();
}

void TRBJFilter::SetCutoffAs(const TDSPFilter& Twin, Single Hz) {
  // The twin stores its cutoff after the same limits, so Hz must be clipped before the two are
  // compared.
  ClipSingle(Hz, 0.001f, 22050.0f);
  if (Hz == FCutoff) return;
  // The design depends on the class (and its mode), the rate, the cutoff,
  // the resonance and the bandwidth only.
  // A twin of the same class is one of this base (the cheap test first:
  // the cast would walk the class tree for every moved cutoff).
  if (typeid(Twin) != typeid(*this)) {
    SetCutoff(Hz);
    return;
  }
  const auto* T = static_cast<const TRBJFilter*>(&Twin);
  // The twin must already have Hz as its cutoff; with any other difference its coefficients would
  // be wrong here, so the full design runs.
  if (T->FMode != FMode || T->FSampleRate != FSampleRate ||
      T->FCutoff != Hz || T->FResonance != FResonance || T->FBandwidth != FBandwidth) {
    SetCutoff(Hz);
    return;
  }
  FCutoff = Hz;
  FFrequency = T->FFrequency;
  FFrequencyHigh = T->FFrequencyHigh;
  FMappedResonance = T->FMappedResonance;
  FMappedBandwidth = T->FMappedBandwidth;
  FA0 = T->FA0;
  // Copied one by one because assigning the whole FBiquad would also overwrite this channel's
  // sample history.
  FBiquad.b0 = T->FBiquad.b0;
  FBiquad.b1 = T->FBiquad.b1;
  FBiquad.b2 = T->FBiquad.b2;
  FBiquad.a1 = T->FBiquad.a1;
  FBiquad.a2 = T->FBiquad.a2;
}

void TRBJFilter::NormalizeCoefficients() {
  TDirectForm1& B = FBiquad;
  if (FA0 != 0) {
    B.b0 /= FA0;
    B.b1 /= FA0;
    B.b2 /= FA0;
    B.a1 /= FA0;
    B.a2 /= FA0;
  } else {
    // All-zero coefficients give silence where a division by zero would give infinities or NaN.
    B.b0 = B.b1 = B.b2 = B.a1 = B.a2 = 0;
  }
}

void TRBJFilter::Process() { FOut = FBiquad.Run(FIn); }

void TRBJFilter::Reset() {
  TDSPFilter::Reset();
  FBiquad.Clear();
}

void TRBJFilterLH::Design(Double, Double S, Double C) {
  const Double Q = FMappedResonance;
  // The mapped resonance serves as Q and never reaches 0, so the division is finite. A higher Q
  // means a smaller Alpha and a sharper peak.
  const Double Alpha = S / (2 * Q);
  TDirectForm1& B = FBiquad;
  if (FMode == 1) {
    B.b0 = static_cast<Single>((1 + C) / 2);
    B.b1 = static_cast<Single>(-(1 + C));
    B.b2 = static_cast<Single>((1 + C) / 2);
  } else {
    B.b0 = static_cast<Single>((1 - C) / 2);
    B.b1 = static_cast<Single>(1 - C);
    B.b2 = static_cast<Single>((1 - C) / 2);
  }
  FA0 = static_cast<Single>(1 + Alpha);
  B.a1 = static_cast<Single>(-2 * C);
  B.a2 = static_cast<Single>(1 - Alpha);
}

// Turns a bandwidth in octaves into Alpha. K stretches the mapped range: with 1 the width ends
// near one octave, with 10 near ten. S of 0 would divide by zero, so it returns 0.
Double TRBJFilterBTP::BandAlpha(Double W0, Double S, Double K) const {
  if (S == 0) return 0;
  return S * std::sinh(Ln2 / 2 * FMappedBandwidth * K * W0 / S);
}

void TRBJFilterBTP::Design(Double W0, Double S, Double C) {
  const bool Wide = FMode == 4 || FMode == 5;
  const Double Alpha = BandAlpha(W0, S, Wide ? 10 : 1);
  const Double Q = FMappedResonance;
  TDirectForm1& B = FBiquad;
  switch (FMode) {
    case 2:
      // Here the gain at the centre is Q, whereas mode 3 peaks at 1. The other modes ignore the
      // resonance.
      B.b0 = static_cast<Single>(Q * Alpha);
      B.b1 = 0;
      B.b2 = static_cast<Single>(-Q * Alpha);
      break;
    case 3:
      B.b0 = static_cast<Single>(Alpha);
      B.b1 = 0;
      B.b2 = static_cast<Single>(-Alpha);
      break;
    case 4:
      B.b0 = 1;
      B.b1 = static_cast<Single>(-2 * C);
      B.b2 = 1;
      break;
    default:
      // The numerator is the denominator in reverse order, so the magnitude is 1 at every
      // frequency and only the phase changes.
      B.b0 = static_cast<Single>(1 - Alpha);
      B.b1 = static_cast<Single>(-2 * C);
      B.b2 = static_cast<Single>(1 + Alpha);
      break;
  }
  FA0 = static_cast<Single>(1 + Alpha);
  B.a1 = static_cast<Single>(-2 * C);
  B.a2 = static_cast<Single>(1 - Alpha);
}

void TRBJFilterPeakIngEQ::Design(Double W0, Double S, Double C) {
  const Double Db = 78.7 * FMappedResonance;
  // Dividing by 40 makes A the square root of the peak gain, since the centre gain is A * A. A
  // mapped resonance of 0.5 gives 39.35 dB and A of about 9.63.
  const Double A = std::pow(10.0, Db / 40);
  const Double Alpha = BandAlpha(W0, S, 1);
  TDirectForm1& B = FBiquad;
  B.b0 = static_cast<Single>(1 + Alpha * A);
  B.b1 = static_cast<Single>(-2 * C);
  B.b2 = static_cast<Single>(1 - Alpha * A);
  FA0 = static_cast<Single>(1 + Alpha / A);
  B.a1 = static_cast<Single>(-2 * C);
  B.a2 = static_cast<Single>(1 - Alpha / A);
}

void TRBJFilterShelf::Design(Double, Double S, Double C) {
  const Double Db = std::max(78.7 * FMappedResonance, 0.001);
  // Takes the raw bandwidth, whose limits of 0.001 and 0.999 matter: above 0 the division works,
  // and below 1 the square root's argument stays above 2 * A.
  const Double Slope = FBandwidth;
  const Double A = std::pow(10.0, Db / 40);
  const Double Beta = std::sqrt((A * A + 1) / Slope - (A - 1) * (A - 1));
  const Double Bs = Beta * S;
  TDirectForm1& B = FBiquad;
  // Mode 1 boosts the highs and leaves DC at gain 1; the other branch mirrors the signs of the C
  // terms and boosts the lows. The boosted end gains A * A.
  if (FMode == 1) {
    B.b0 = static_cast<Single>(A * ((A + 1) + (A - 1) * C + Bs));
    B.b1 = static_cast<Single>(-2 * A * ((A - 1) + (A + 1) * C));
    B.b2 = static_cast<Single>(A * ((A + 1) + (A - 1) * C - Bs));
    FA0 = static_cast<Single>((A + 1) - (A - 1) * C + Bs);
    B.a1 = static_cast<Single>(2 * ((A - 1) - (A + 1) * C));
    B.a2 = static_cast<Single>((A + 1) - (A - 1) * C - Bs);
  } else {
    B.b0 = static_cast<Single>(A * ((A + 1) - (A - 1) * C + Bs));
    B.b1 = static_cast<Single>(2 * A * ((A - 1) - (A + 1) * C));
    B.b2 = static_cast<Single>(A * ((A + 1) - (A - 1) * C - Bs));
    FA0 = static_cast<Single>((A + 1) + (A - 1) * C + Bs);
    B.a1 = static_cast<Single>(-2 * ((A - 1) + (A + 1) * C));
    B.a2 = static_cast<Single>((A + 1) + (A - 1) * C - Bs);
  }
}
