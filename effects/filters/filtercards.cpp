/*
 * Filters stereo blocks with three cards that share the dry and wet mix but refresh their filters
 * differently. MultiFilter hands each row change straight to one filter per channel. RKFilter
 * integrates four chained stages per sample, with feedback from the fourth to the first, and
 * BWFilter designs one filter for both channels and can sweep its cutoff. In the last two,
 * ParameterChanged stores values and leaves any rebuild to RenderBlock, which does it before the
 * sample loop.
 */
#include "effects/filters/filtercards.h"

#include <algorithm>
#include <cmath>

#include "effects/effectcards.h"
#include "foundation/audio/wavehelpers.h"

namespace {

constexpr const char* kFilterTypeText = "Filter function to use .";

}  // namespace

// ---- MultiFilter ------------------------------------------------------------------

namespace FXMultiFilter1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForMultiFilter"); }

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  FFilterL.SetSampleRate(SampleRate, BlockMs);
  FFilterR.SetSampleRate(SampleRate, BlockMs);
}

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 39, "Filter Type", 1, 0, 0, 50, kFilterTypeText},
                       {7, 49, "Cutoff", 1, 4096, 10, 16384, kFXCutoffText},
                       {8, 34, "Q", 1, 1, 1, 1000, "Filter resonance"},
                       {9, 34, "Bandwidth", 1, 1, 1, 1000, "Filter Bandwidth"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // Rows 6 to 9 go on as 0 to 3: type, cutoff, Q and bandwidth. Both filters are set in one call,
  // so the channels stay alike.
  if (!MixRowChanged(*this, Index, V)) SetFilterRow(Index - 6, V, FFilterL, FFilterR);
}

void TToneCellEffect::RenderBlock() {
  FOutputPresent = 1;
  FXMixSamples(StereoIO(*this), FWetLevel, FDryLevel,
               [this](Integer Channel, Single X) { return RunFilter(Channel ? FFilterR : FFilterL, X); });
}

}  // namespace FXMultiFilter1

// ---- RKFilter ---------------------------------------------------------------------

namespace FXRKFilter1 {

namespace {

// One stage integrated over one sample with the classical fourth-order
// Runge-Kutta steps: the slope is ((In - Y) x E + Add) x 0.001, every slope
// kept as a Single as the stage goes. Answers the stage's new output.
inline Single RKStage(Single In, Single Y, Single* K, Single E, Single Add) {
  // In and Add are held constant over the sample. With In = 1, Y = 0, E = 100 and Add = 0 the
  // slopes are 0.1, 0.095, 0.09525 and 0.090475, and the weighted mean moves Y to 0.09516,
  // matching the exact 1 - exp(-0.1).
  const Single K0 = ((In - Y) * E + Add) * 0.001f;
  const Single K1 = ((In - (Y + 0.5f * K0)) * E + Add) * 0.001f;
  const Single K2 = ((In - (Y + 0.5f * K1)) * E + Add) * 0.001f;
  const Single K3 = ((In - (Y + K2)) * E + Add) * 0.001f;
  K[0] = K0, K[1] = K1, K[2] = K2, K[3] = K3;
  return Y + (K0 + 2.0f * K1 + 2.0f * K2 + K3) / 6.0f;
}

}  // namespace

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForRKFilter"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 34, "Cutoff", 0, 4096, 1, 4096, "Cutoff amount"},
                       {7, 34, "Q", 0, 1, 1, 4096, "Q or Resonance"},
                       {8, 34, "Bounce Frequency", 0, 48, 1, 127, "Bounce Frequency - Don't go to low with this !"},
                       {9, 34, "Bounce Amount", 0, 19, 1, 127, "Bounce Amount - High for smoother sound"},
                       {10, 34, "Assymmetry Amount", 0, 1, 1, 127, "Assymmetry - How much assymetry to use"},
                       {11, 34, "Assymmetry Separation", 0, 1, 1, 127,
                        "Assymmetry Separation - Makes the sound of the resonance smoother "}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    case 6: FCutoffScale = V / 256.0f; break;
    case 7: FQScale = V / 2048.0f; break;
    case 8: FBounceTarget = static_cast<Single>(V); break;
    case 9: FBounceAmount = V / 8.0f; break;
    case 10: FAsymAmount = V / 64.0f; break;
    case 11: FAsymSeparation = V / 64.0f; break;
    default: return;
  }
  // Only the cutoff and Q enter UpdateCoefficients; the bounce and asymmetry values are read
  // directly while rendering, so for them the rebuild changes nothing.
  FCoeffValid = false;
}

Integer TToneCellEffect::RackSampleRate() const {
  // FRackFormat must point to a TWaveFormat when it is set. A null format or a zero rate falls
  // back to the card's own rate.
  const auto* Format = static_cast<const TWaveFormat*>(FRackFormat);
  if (Format && Format->nSamplesPerSec > 0) return static_cast<Integer>(Format->nSamplesPerSec);
  return FSampleRate;
}

void TToneCellEffect::UpdateCoefficients() {
  FStage12 = 12.0f;
  const Single C = FStage12 * FCutoffScale;
  // The resonance gain depends on the cutoff as well as on Q, so a change of either one needs both
  // gains rebuilt.
  FResonanceGain = Power(C, 1.2f) * FQScale * 0.1f;
  const Integer R = RackSampleRate();
  // Scaling by 44100 / R keeps the filter's speed in real time the same at different rates: the
  // full cutoff row gives C = 16 x 12 = 192, hence 24 at 44100 Hz and 12 at 88200 Hz. An unknown
  // rate gives 0 instead of a division by zero.
  FStepGain = R > 0 ? (C / 8.0f) / static_cast<Single>(R) * 44100.0f : 0.0f;
  FCoeffValid = true;
}

// Both channels a sample at a time, stage by stage side by side: each
// stage is a chain of dependent steps, and two independent chains run in
// about the time of one.
void TToneCellEffect::StepPair(TRKChannel* C, const Single* X, Single* Y) {
  const Single E = FStepGain;
  Single Y4[2], Fb[2], Y1[2], Y2[2], Y3[2], Z[2], W[2];
  for (int c = 0; c < 2; ++c) {
    Y4[c] = C[c].Y4;  // the last sample's, for the feedback and the bounce
    // The divisor makes the feedback uneven around zero. With amount and separation both at 1
    // (rows at 64), Y4 = 1 is divided by 1.05 but Y4 = -1 by 21.1, so negative swings feed back
    // far less.
    Fb[c] = FResonanceGain * Y4[c] / (std::exp(-3.0f * Y4[c] * FAsymSeparation) * FAsymAmount + 1.0f);
  }
  // The feedback enters through Add, which E does not scale; the minus sign makes it oppose the
  // input.
  for (int c = 0; c < 2; ++c) Y1[c] = RKStage(X[c], C[c].Y1, C[c].K[0], E, -Fb[c]);
  for (int c = 0; c < 2; ++c) Y2[c] = RKStage(Y1[c], C[c].Y2, C[c].K[1], E, 0.0f);
  for (int c = 0; c < 2; ++c) {
    // The bounce is a fifth power: it keeps the sign of Z, is negligible for small outputs and
    // grows steeply. With Y4 = 1 and a level of 4, Z is -0.4 and its fifth power -0.01024.
    Z[c] = -0.1f * Y4[c] * FBounceLevel;
    const Single Z2 = Z[c] * Z[c];
    // The factor 1000 cancels the 0.001 inside RKStage, so stage 3 is pushed by the bracket times
    // FBounceAmount in each sample.
    W[c] = (Z2 * Z2 * Z[c] + Y2[c]) * 1000.0f * FBounceAmount;
  }
  for (int c = 0; c < 2; ++c) Y3[c] = RKStage(Y2[c], C[c].Y3, C[c].K[2], E, W[c]);
  for (int c = 0; c < 2; ++c) {
    Y[c] = RKStage(Y3[c], Y4[c], C[c].K[3], E, 0.0f);
    C[c].Y1 = Y1[c], C[c].Y2 = Y2[c], C[c].Y3 = Y3[c], C[c].Y4 = Y[c], C[c].Z = Z[c], C[c].W = W[c];
  }
  FFeedback = Fb[1];
}

void TToneCellEffect::RenderBlock() {
  FOutputPresent = 1;
  if (!FCoeffValid) UpdateCoefficients();
  const Single Target = FBounceTarget / 12.0f;
  const TStereoIO IO = StereoIO(*this);
  const Single Wet = FWetLevel, Dry = FDryLevel;
  // The channels' state in locals for the block.
  TRKChannel Ch[2] = {FChannel[0], FChannel[1]};
  for (Integer f = 0; f < IO.Frames; ++f) {
    // The level glides by 0.0005 per frame so that a new setting does not jump. Row value 48 is a
    // target of 4, reached from 0 in about 8000 frames. Both channels share the level, so it moves
    // once per frame, outside StepPair.
    if (Target != FBounceLevel) FBounceLevel += Target >= FBounceLevel ? 0.0005f : -0.0005f;
    // The clamped input is also the dry signal.
    const Single X[2] = {std::clamp(IO.In[2 * f], -0.999f, 0.999f), std::clamp(IO.In[2 * f + 1], -0.999f, 0.999f)};
    Single Y[2];
    // Both input samples are read before either output is written, so the buffers may be the same.
    StepPair(Ch, X, Y);
    IO.Out[2 * f] = Wet * Y[0] + Dry * X[0];
    IO.Out[2 * f + 1] = Wet * Y[1] + Dry * X[1];
  }
  // The state goes back to the card here, so the next block continues from this block's last
  // sample.
  FChannel[0] = Ch[0];
  FChannel[1] = Ch[1];
}

}  // namespace FXRKFilter1

// ---- BWFilter ---------------------------------------------------------------------

namespace FXButterworthFilter1 {

TTCReverb3::TTCReverb3() { ApplyEffectIdentity(*this, "NewCardForBWFilter"); }

Integer TTCReverb3::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 65),
                       FXWetRow(27, 65),
                       {6, 39, "Filter Type", 0, 0, 0, 1, "Filtertype"},
                       {7, 49, "Cutoff", 0, 522, 10, 16384, kFXCutoffText},
                       {8, 34, "Q", 0, 100, 1, 1300, "Resonance"},
                       {9, 53, "ModAmt", 0, 0, -1000, 1000, "Cutoff Modulation Amount"},
                       {10, 34, "ModSpd", 0, 176, 0, 212, "Cutoff Modulation Speed"}});
  return 1;
}

void TTCReverb3::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    case 6: FHighpass = static_cast<Byte>(V); break;
    case 7: FCutoff = static_cast<Single>(V); break;
    // Damping falls as Q rises: 100 gives 1.2, and the row's top of 1300 gives 0.
    case 8: FDamping = 1.3f - V * 0.001f; break;
    case 9:
      // The sweep's depth is read at the next block; nothing to rebuild now.
      FModDepth = 3.0f * V;
      FModOn = FModDepth != 0;
      return;
    // Twelve steps double the speed: before the control-rate factor, 125 gives 6.875 and 137 gives
    // 13.75. Dividing by 12.0f keeps the steps in between.
    case 10:
      // The phase advances once per block, at the control rate.
      FLfoStep = 6.875f * std::exp2((V - 125) / 12.0f) * FInvControlRate;
      break;
    default: return;
  }
  FRecompute = true;
}

void TTCReverb3::RenderBlock() {
  Single M = 0;
  if (FModOn) {
    M = std::sin(FLfoPhase) * FModDepth;
    FLfoPhase += FLfoStep;
    // The phase wraps at 100, not at 2 pi: the sweep steps there.
    if (FLfoPhase > 100) FLfoPhase -= 100;
    // The cutoff moves with each block while the sweep is on, so the filter must be designed again
    // each time.
    FRecompute = true;
  }
  if (FRecompute) {
    FRecompute = false;
    // The swept cutoff holds for the whole block. With a cutoff of 522 and ModAmt 100, the depth
    // is 300 and the cutoff runs between 222 and 822.
    FFilter.Design(FHighpass, FCutoff + M, FDamping, FSampleRate, FSamplesPerMs);
  }
  FXMixSamples(StereoIO(*this), FWetLevel, FDryLevel,
               [this](Integer Channel, Single X) { return FFilter.Process(Channel, X); });
}

}  // namespace FXButterworthFilter1

TToneCellHandle NewCardForMultiFilter() { return NewFXCard<FXMultiFilter1::TToneCellEffect>(); }
TToneCellHandle NewCardForRKFilter() { return NewFXCard<FXRKFilter1::TToneCellEffect>(); }
TToneCellHandle NewCardForBWFilter() { return NewFXCard<FXButterworthFilter1::TTCReverb3>(); }
