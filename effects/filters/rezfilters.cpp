#include "effects/filters/rezfilters.h"

#include <algorithm>

#include "effects/effectcards.h"

namespace {

// y := x + (H1 + x) C1 - (H2 - H1) C2 + (H3 + H2) C3 - (H4 - H3) C4 + ...
// over N taps, left to right in Double: the odd coefficients weigh the
// sum of a tap and the one before it (the input before H1), the even ones
// subtract their difference.
template <int N>
Double KelRecursion(const Single* H, const Single* C, Single X) {
  Double Y = X;
  Double Prev = X;
  for (int k = 0; k < N; ++k) {
    const Double Tap = H[k];
    Y += (k % 2 == 0) ? (Tap + Prev) * C[k] : -(Tap - Prev) * C[k];
    Prev = Tap;
  }
  return Y;
}

}  // namespace

// ---- RezFilter --------------------------------------------------------------------

namespace FXKelFilter1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForRezFilter"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  // Two rows share the name "SCREAM"; they are told apart by index.
  DefineFXRows(*this, {FXDryRow(34, 35),
                       FXWetRow(34, 65),
                       {6, 34, "BASS", 1, 237, 0, 300, "BASS"},
                       {7, 34, "SCREAM", 1, 160, 0, 1024, "SCREAM"},
                       {8, 34, "SCREAM", 1, 900, 870, 1300, "SCREAM"},
                       {9, 34, "FINE", 1, 310, 304, 360, "FINE"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    case 6: FP[0] = V / 300.0f; break;
    case 7: FP[1] = V / 144.0f; break;
    case 8: FP[2] = V / 10000.0f; break;
    case 9: FP[3] = V / 1808.0f; break;
    default: break;
  }
}

void TToneCellEffect::RenderBlock() {
  const bool In = FXInputPresent(*this);
  FOutputPresent = 1;
  // Without input the histories wait, frozen, for the next signal.
  if (!In) return;
  FXMixSamples(StereoIO(*this), FWetLevel, FDryLevel, [this](Integer Ch, Single X) {
    const Single Y = static_cast<Single>(KelRecursion<4>(FHistory.H[Ch], FP, X));
    const Single S = std::clamp(Y, -100.0f, 100.0f);
    FHistory.Push(Ch, S);
    return S;
  });
}

}  // namespace FXKelFilter1

// ---- RezFilter2 -------------------------------------------------------------------

namespace FXKelFilter2 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForRezFilter2"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 34, "BASS1", 1, 34, 0, 38, "Bass Boost 1"},
                       {7, 34, "WIDTH", 1, 350, 220, 400, "Tone Width"},
                       {8, 34, "BASS2", 1, 655, 518, 691, "Bass boost 2"},
                       {9, 34, "SCREAM", 0, 222, 204, 4096, "Scream amount ."},
                       {10, 34, "BASS3", 1, 399, 170, 430, "Bass boost 3"},
                       {11, 34, "TONE1", 1, 185, 77, 205, "Tone control 1"},
                       {12, 34, "TONE2", 1, 69, 58, 90, "Tone control 2"},
                       {13, 34, "TONE3", 1, 463, 0, 640, "Tone control 3"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // This card's levels are the value over 127, not over 100.
  if (MixRowChanged(*this, Index, V, 1.0f / 127.0f, 1.0f / 127.0f)) return;
  static constexpr Single kDivisor[8] = {300, 288, 3628, 249, 2500, 208, 755, 800};
  if (Index < 6 || Index > 13) return;
  Single C = V / kDivisor[Index - 6];
  if (Index == 9) C = std::max(C, 0.309f);
  if (Index == 11) C = std::max(C, 0.15f);
  FC[Index - 6] = C;
}

void TToneCellEffect::RenderBlock() {
  const bool In = FXInputPresent(*this);
  FOutputPresent = 1;
  if (!In) return;
  const TStereoIO IO = StereoIO(*this);
  FXMixSamples(IO, FWetLevel, FDryLevel, [this](Integer Ch, Single X) {
    const Double Y = std::clamp(KelRecursion<8>(FHistory.H[Ch], FC, X), -100.0, 100.0);
    FHistory.Push(Ch, static_cast<Single>(Y));
    return Y;
  });
  if (IO.Out && IO.Frames > 0) DetectSignal(IO.Out);
}

}  // namespace FXKelFilter2

TToneCellHandle NewCardForRezFilter() { return NewFXCard<FXKelFilter1::TToneCellEffect>(); }
TToneCellHandle NewCardForRezFilter2() { return NewFXCard<FXKelFilter2::TToneCellEffect>(); }
