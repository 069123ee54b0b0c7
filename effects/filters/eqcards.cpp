/*
 * Equalises interleaved stereo blocks with two cards that follow the same path. ParameterChanged
 * turns a row's value into a level, width or band design, and RenderBlock feeds each sample
 * through filter state kept per channel while FXMixSamples blends in the dry signal. Without an
 * input, both cards clear the output and leave their filter histories as they were.
 */
#include "effects/filters/eqcards.h"

#include <algorithm>
#include <cmath>

#include "effects/effectcards.h"

namespace {

// Magnitudes below this become exact zeros, so a decaying tail ends in
// silence instead of denormals.
constexpr Single kTiny = 1e-7f;
// A NaN fails the comparison and passes through unchanged.
inline Single Flush(Single X) { return std::fabs(X) < kTiny ? 0.0f : X; }

// The silent block of a card whose input carried nothing this cycle.
void ClearOutput(const TStereoIO& IO) {
  if (IO.Out) std::fill(IO.Out, IO.Out + 2 * IO.Frames, 0.0f);
}

}  // namespace

// ---- 3BandEQ ----------------------------------------------------------------------

namespace FXEqualizer1 {

TToneCellEffect::TToneCellEffect() {
  ApplyEffectIdentity(*this, "NewCardForThreeBandEQ");
  for (TDSP3BandEQ* E : {&FEqL, &FEqR}) {
    // These plain assignments compute no coefficients; that waits for SetSampleRate, which calls
    // UpdateCoefficients once the rate is known.
    E->FLowGain = E->FMidGain = E->FHighGain = 0;
    E->FFrequency = 2000;
    E->FWidth = 0.7f;
  }
}

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  for (TDSP3BandEQ* E : {&FEqL, &FEqR}) {
    E->SetSampleRate(SampleRate, BlockMs);
    E->UpdateCoefficients();
  }
}

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 27, "Low", 1, 0, -1024, 1024, "Level for low frequencies"},
                       {7, 27, "Mid", 1, 0, -1024, 1024, "Level for middle frequencies"},
                       {8, 27, "High", 1, 0, -1024, 1024, "Level for high frequencies"},
                       {9, 49, "Frequency", 0, 1000, 1, 32767, "Center Frequency of the equalizer"},
                       {10, 34, "Q", 0, 100, 1, 1000, "Filter resonance"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  // Levels are in units of which six double the gain; the equaliser keeps
  // its width within [0.01, 0.99], so Q 1000 does not divide by zero.
  const Single Level = V / 68.0f;
  // Both channels take the same setting. A row at 1024 gives 1024 / 68 = 15.06, which at six units
  // per doubling is a gain of about 5.7.
  for (TDSP3BandEQ* E : {&FEqL, &FEqR}) {
    switch (Index) {
      case 6: E->SetLowGain(Level); break;
      case 7: E->SetMidGain(Level); break;
      case 8: E->SetHighGain(Level); break;
      case 9: E->SetFrequency(static_cast<Single>(V)); break;
      // A higher Q means a narrower band: 100 gives a width of 0.9, and 1000 gives 0, which the
      // equaliser lifts to 0.01.
      case 10: E->SetWidth(1.0f - V * 0.001f); break;
      default: return;
    }
  }
}

void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  if (!FXInputPresent(*this)) return ClearOutput(IO);
  FOutputPresent = 1;
  FXMixSamples(IO, FWetLevel, FDryLevel, [this](Integer Ch, Single X) {
    TDSP3BandEQ& E = Ch ? FEqR : FEqL;
    // The equaliser trades samples through its fields, so FIn must be set before Process and FOut
    // read after it.
    E.FIn = X;
    E.Process();
    return Flush(E.FOut);
  });
  // The lambda flushes only the wet sample, so the finished mix is flushed again to catch tiny
  // values from the dry part.
  for (Integer i = 0; i < 2 * IO.Frames; ++i) IO.Out[i] = Flush(IO.Out[i]);
}

}  // namespace FXEqualizer1

// ---- 5BandEQ ----------------------------------------------------------------------

namespace FX5BandGraphicEQ1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForFiveBandEQ"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 34, "100hz", 1, 256, 0, 512, "100 hz Bandwidth"},
                       {7, 34, "300hz", 1, 256, 0, 512, "300 hz Bandwidth"},
                       {8, 34, "1khz", 1, 256, 0, 512, "1 khz Bandwidth"},
                       {9, 34, "3khz", 1, 256, 0, 512, "3 khz Bandwidth"},
                       {10, 34, "10khz", 1, 256, 0, 512, "10 khz Bandwidth"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // The five bands add up, so the wet level is a fifth of the row's.
  if (MixRowChanged(*this, Index, V, 0.01f, 0.01f * 0.2f)) return;
  // Row 6 is band 0. The value 256 means half an octave and 512 a whole one.
  if (Index >= 6 && Index <= 10) DesignBand(Index - 6, V / 512.0f);
}

void TToneCellEffect::DesignBand(Integer B, Single Octaves) {
  // A rate of zero would divide by zero below; the band then keeps its present coefficients.
  if (B < 0 || B > 4 || FSampleRate <= 0) return;
  const Single W = 6.2831855f * kBandCentre[B] / static_cast<Single>(FSampleRate);
  const Single S = std::sin(W), C = std::cos(W);
  // 0.6931472 is ln 2, and W / S corrects the bandwidth for the warping of the bilinear transform.
  // At 44100 Hz, the 1 kHz band with half an octave has W = 0.1425, Alpha = 0.0248 and B0 = 0.29.
  const Single Alpha = S * Sinh(0.5f * 0.6931472f * Octaves * W / S);
  const Single A0 = 1.0f + Alpha;
  TEQBand& Band = FBand[B];
  Band.B0 = 12.0f * Alpha / A0;
  Band.B1 = 0;
  Band.B2 = -12.0f * Alpha / A0;
  Band.A1 = -2.0f * C / A0;
  Band.A2 = (1.0f - Alpha) / A0;
}

void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  if (!FXInputPresent(*this)) return ClearOutput(IO);
  FOutputPresent = 1;
  FXMixSamples(IO, FWetLevel, FDryLevel, [this](Integer Ch, Single& X) {
    // X is a reference, so the flushed value also replaces the mixer's own sample.
    X = Flush(X);
    Single Sum = 0;
    for (TEQBand& B : FBand) {
      // Y is flushed before it enters the history, which lets the recursion reach exact zero. The
      // shifts below must move the older sample first, or X1 and Y1 would be overwritten before
      // they are copied.
      const Single Y = Flush(B.B0 * X + B.B1 * B.X1[Ch] + B.B2 * B.X2[Ch] - B.A1 * B.Y1[Ch] - B.A2 * B.Y2[Ch]);
      B.X2[Ch] = B.X1[Ch];
      B.X1[Ch] = X;
      B.Y2[Ch] = B.Y1[Ch];
      B.Y1[Ch] = Y;
      Sum += Y;
    }
    return Flush(Sum);
  });
}

}  // namespace FX5BandGraphicEQ1

TToneCellHandle NewCardForThreeBandEQ() { return NewFXCard<FXEqualizer1::TToneCellEffect>(); }
TToneCellHandle NewCardForFiveBandEQ() { return NewFXCard<FX5BandGraphicEQ1::TToneCellEffect>(); }
