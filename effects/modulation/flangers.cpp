/*
 * Delays the input by a short swept time, mixes it back in and feeds part of the delayed signal
 * into the line again. ParameterChanged turns rows into gains and offsets and sends the delay rows
 * to TempoChanged, which sets FMinDelay; RenderBlock adds the sweep to it. The LFO steps once per
 * block, ahead of the empty-line test, so it moves on even when nothing is rendered. Inside a
 * frame the reads come before the write at FDelayPos, so a read at that very cell yields the
 * oldest sample.
 */
#include "effects/modulation/flangers.h"

#include <algorithm>

#include "effects/effectcards.h"

namespace {

constexpr const char* kMinDelayText =
    "This is the offset from the delay position that is used as the base position for modulation .";
constexpr const char* kFeedbackText = "Feedback amount";
// The Flanger centres its sweep on this rather than on 1: the offset never
// comes down to the minimum delay.
constexpr Single kFlangerCentre = 3.14159274f;
// Flanger2 holds its line inside this, however much it regenerates.
constexpr Single kFlanger2Limit = 88.0f;

}  // namespace

// ---- Flanger ----------------------------------------------------------------------

namespace FXFlanger1 {

TToneCellEffect::TToneCellEffect() : TFXFlangerBase(1.0f) { ApplyEffectIdentity(*this, "NewCardForFlanger"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Dry Out", 0, 35, 0, 200, kFXDryText},
                       {5, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {6, 40, "Min Delay", 0, 5, 1, 256, kMinDelayText},
                       {7, 34, "Feedback", 0, 64, -127, 127, kFeedbackText},
                       {8, 12, "Waveform", 0, 6, 0, 127, "Waveform of flange modulator"},
                       {9, 28, "Freq", 0, -36, -128, 60, "Frequency of flange modulator"},
                       {10, 34, "Amount", 0, 8, 1, 256,
                        "Once the modulated position has been calculated , it is amplified by amount * 2"},
                       {11, 11, "Auto", 0, 1, 0, 1,
                        "Self modulates when this is on , otherwise uses the position parameter to flange ."},
                       {12, 8, "Position", 0, 256, 1, 256,
                        "When auto is off , the value of position is used to flange . Use it with controllers"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    case 6: TempoChanged(); break;
    case 7: FFeedbackGain = V * kFXValueScale; break;
    case 8: FLfo.SetWave(V); break;
    case 9: FLfo.SetRateNote(V); break;
    case 10: FAmount2 = V * 2.0f; break;
    case 11: FAuto = V > 0; break;
    // Only the target is set here; RenderBlock walks FCurrent towards it, so a jump of the row
    // does not make the tap jump.
    case 12: FTarget = static_cast<Single>(V); break;
    default: break;
  }
}

void TToneCellEffect::TempoChanged() {
  // The row counts milliseconds: 5 at 44.1 kHz is about 220 samples. Raising the flag leaves the
  // buffers to the ResizeBuffers call that opens the next block.
  FMinDelay = FXValue(*this, 6) * FSamplesPerMs;
  FResizePending = 1;
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Single M = FLfo.Step();
  Single P;
  if (FAuto) {
    // With FAmount2 at 16, M from -1 to 1 gives about 17.1 to 33.1 samples on top of the minimum
    // delay.
    P = (M + kFlangerCentre) * 0.5f * FAmount2;
  } else {
    // The glide moves 0.01 of a sample per block, so one whole sample takes about 100 blocks.
    // Unless it lands exactly on the target it keeps stepping across it, staying within about
    // 0.01. FAmount2 has no effect in this mode.
    if (FCurrent < FTarget) FCurrent += 0.01f;
    else if (FCurrent > FTarget) FCurrent -= 0.01f;
    P = FCurrent;
  }
  const Integer Len = FDelayLength;
  if (Len <= 0) return;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain;
  const Single Back = static_cast<Single>(FMinDelay) + P;
  Integer Pos = FDelayPos;
  for (Integer f = 0; f < IO.Frames; ++f) {
    // The offset is fixed for the block but can have a fraction, so the read may fall between two
    // cells; rounding it would turn a slow sweep into steps of a whole sample.
    const Single R = FXWrapPosition(static_cast<Single>(Pos) - Back, Len);
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    const Single WL = FXReadLinear(BL, Len, R), WR = FXReadLinear(BR, Len, R);
    IO.Out[2 * f] = Dry * XL + Wet * WL;
    IO.Out[2 * f + 1] = Dry * XR + Wet * WR;
    // What returns is the delayed signal before the wet level, so with "Wet Out" at 0 the line
    // still regenerates unheard.
    BL[Pos] = Fb * WL + XL;
    BR[Pos] = Fb * WR + XR;
    if (++Pos >= Len) Pos = 0;
  }
  FDelayPos = Pos;
}

}  // namespace FXFlanger1

// ---- Flanger2 ---------------------------------------------------------------------

namespace FXFlanger2 {

TToneCellEffect::TToneCellEffect() : TFXFlangerBase(0.5f) { ApplyEffectIdentity(*this, "NewCardForFlanger2"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Dry Out", 0, 35, 0, 200, kFXDryText},
                       {5, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {6, 40, "Min Delay", 0, 6, 1, 150, kMinDelayText},
                       {7, 34, "Feedback", 0, 64, -127, 127, kFeedbackText},
                       {8, 34, "Regeneration", 0, 0, 0, 127, "Mixes the output back into the input"},
                       {9, 12, "LFO Wave", 0, 6, 0, 127, "Waveform type of flange modulator"},
                       {10, 28, "LFO Freq", 0, -36, -128, 60, "Frequency of the LFO"},
                       {11, 34, "LFO Amp", 0, 50, 0, 1000, "Amplitude of the LFO waveform at synthesis"},
                       {12, 34, "Amount", 0, 10, 0, 256, "Amount to increase LFO->POSITION by"},
                       {13, 8, "Shift", 0, 0, -1024, 1024, "Shift right channel modulation position"},
                       {14, 11, "Add Inverse", 0, 0, 0, 1,
                        "Adds the sample at the inverse position of the modulation position"},
                       {15, 11, "Invert Dry", 0, 0, 0, 1, "Inverts the dry signal at output"},
                       {16, 11, "Invert Wet", 0, 0, 0, 1, "Inverts the wet signal at output"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  switch (Index) {
    // The signs are folded into the levels, so a change to one of these four rows means reading
    // them all again. "Dry Out" at 35 with "Invert Wet" at 1 gives FDryLevel = -0.35.
    case 4:
    case 5:
    case 15:
    case 16:
      // The rows are named the other way round: "Invert Dry" turns the
      // delayed signal over and "Invert Wet" the direct one.
      FDrySign = FXValue(*this, 16) == 1 ? -1 : 1;
      FWetSign = FXValue(*this, 15) == 1 ? -1 : 1;
      FDryLevel = FXValue(*this, 4) * 0.01f * FDrySign;
      FWetLevel = FXValue(*this, 5) * 0.01f * FWetSign;
      break;
    case 6: TempoChanged(); break;
    case 7:
    case 8:
      FFeedbackGain = FXValue(*this, 7) * kFXValueScale;
      FRegeneration = FXValue(*this, 8) * kFXValueScale;
      break;
    case 9: FLfo.SetWave(V); break;
    case 10: FLfo.SetRateNote(V); break;
    case 11: FLfo.SetAmplitude(V * 0.01f); break;
    case 12: FAmount2 = V * 2.0f; break;
    // Taken as cells without scaling to the rate: 441 is 10 ms at 44.1 kHz but 5 ms at 88.2 kHz.
    case 13: FRightShift = static_cast<SmallInt>(V); break;
    case 14: FAddInverse = V == 1; break;
    default: break;
  }
}

void TToneCellEffect::TempoChanged() {
  FMinDelay = FXValue(*this, 6) * FSamplesPerMs;
  FResizePending = 1;
}

// Reads one position per channel, or two mirrored ones with "Add Inverse", and sends both the
// delayed signal and the finished output back into the line. The dry and wet levels arrive with
// their signs already in them.
void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Single M = FLfo.Step();
  const Integer Len = FDelayLength;
  if (Len <= 0) return;
  // The two offsets mirror each other about FMinDelay + FAmount2 / 2. With M = 0.5 and FAmount2 =
  // 20 they are FMinDelay + 15 and FMinDelay + 5, and at M = 0 they meet.
  const Single BackA = static_cast<Single>(FMinDelay) + (M + 1.0f) * 0.5f * FAmount2;
  const Single BackB = static_cast<Single>(FMinDelay) + (-M + 1.0f) * 0.5f * FAmount2;
  const Single Shift = static_cast<Single>(FRightShift);
  const bool Inverse = FAddInverse;
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain, Regen = FRegeneration;
  Single* Line[2] = {FDelayLeft.data(), FDelayRight.data()};
  Integer Pos = FDelayPos;
  for (Integer f = 0; f < IO.Frames; ++f) {
    const Single RA = FXWrapPosition(static_cast<Single>(Pos) - BackA, Len);
    const Single RB = Inverse ? FXWrapPosition(static_cast<Single>(Pos) - BackB, Len) : 0.0f;
    Single ReadA[2] = {RA, RA}, ReadB[2] = {RB, RB};
    // A positive shift moves the right read towards newer samples and so shortens its delay. The
    // sum can leave the ring at either end and is therefore wrapped again.
    if (FRightShift != 0) {
      ReadA[1] = FXWrapPosition(RA + Shift, Len);
      if (Inverse) ReadB[1] = FXWrapPosition(RB + Shift, Len);
    }
    for (Integer ch = 0; ch < 2; ++ch) {
      const Single X = IO.In[2 * f + ch];
      Single W = FXReadLinear(Line[ch], Len, ReadA[ch]);
      // Halving the sum keeps two agreeing reads at the level of one.
      if (Inverse) W = (W + FXReadLinear(Line[ch], Len, ReadB[ch])) * 0.5f;
      const Single Y = Dry * X + Wet * W;
      IO.Out[2 * f + ch] = Y;
      // Y already holds the dry and wet shares, so regeneration depends on the mix rows, unlike
      // the feedback. With Fb 0.5, Wet 0.65 and Regen 1, W returns with a gain of 0.5 + 0.65 =
      // 1.15 and would grow on each pass; the clamp bounds the stored cell, not the output.
      Line[ch][Pos] = std::clamp(X + Fb * W + Y * Regen, -kFlanger2Limit, kFlanger2Limit);
    }
    if (++Pos >= Len) Pos = 0;
  }
  FDelayPos = Pos;
}

}  // namespace FXFlanger2

// ---- Flanger3 ---------------------------------------------------------------------

namespace FXChlanger1 {

TToneCellEffect::TToneCellEffect() : TFXFlangerBase(1.0f) { ApplyEffectIdentity(*this, "NewCardForFlanger3"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Dry Out", 0, 35, 0, 200, kFXDryText},
                       {5, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {6, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText},
                       {7, 8, "Length", 0, 4096, 1, 4096,
                        "Length of delay line . Meaning is variable depending on length unit selection."},
                       {8, 40, "Min Delay", 1, 5, 1, 1024, kMinDelayText},
                       {9, 34, "Feedback", 0, 64, -127, 127, kFeedbackText},
                       {10, 28, "LFO Freq", 1, -36, -128, 60, "Frequency of LFO in hertz"},
                       {11, 8, "LFO Amp", 1, 10, 0, 127, "Amount to amplify LFO position by"},
                       {12, 12, "LFO Wave", 0, 6, 0, 127, "Waveform type of modulator LFO"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    case 6:
    case 7:
    case 8: TempoChanged(); break;
    case 9: FFeedbackGain = V * kFXValueScale; break;
    case 10: FLfo.SetRateNote(V); break;
    case 11: FDepth = V * 10.0f; break;
    case 12: FLfo.SetWave(V); break;
    default: break;
  }
}

// Runs only when the unit, the length or the minimum delay is applied: the
// card does not ask for the song tempo, so tick lengths use the tempo the
// card was made with.
void TToneCellEffect::TempoChanged() {
  RequestRowLength(6, 7);
  FMinDelay = FXRowSamples(*this, 6, 8, FMinDelay);
}

// Reads two mirrored taps per channel and uses their mean for both the output and the feedback.
// The taps are whole cells, so the delay moves in steps of a sample from one block to the next.
void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Single M = FLfo.Step();
  const Integer Len = FDelayLength;
  if (Len <= 0) return;
  // With M = 0.5 and FDepth = 100 the taps lie 75 and 25 cells beyond FMinDelay; as one moves out
  // the other moves in, and at M = 0 both sit at 50.
  const Integer BackA = RoundToInt((M + 1.0f) / 2.0f * FDepth) + FMinDelay;
  const Integer BackB = RoundToInt((-M + 1.0f) / 2.0f * FDepth) + FMinDelay;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain;
  Integer Pos = FDelayPos;
  for (Integer f = 0; f < IO.Frames; ++f) {
    // The difference is negative near the start of the ring: with Pos 20, BackA 70 and Len 4096
    // the tap is cell 4046.
    const Integer T1 = FXWrap(Pos - BackA, Len), T2 = FXWrap(Pos - BackB, Len);
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    const Single WL = (BL[T1] + BL[T2]) / 2.0f, WR = (BR[T1] + BR[T2]) / 2.0f;
    IO.Out[2 * f] = Dry * XL + Wet * WL;
    IO.Out[2 * f + 1] = Dry * XR + Wet * WR;
    BL[Pos] = XL + Fb * WL;
    BR[Pos] = XR + Fb * WR;
    if (++Pos >= Len) Pos = 0;
  }
  FDelayPos = Pos;
}

}  // namespace FXChlanger1

TToneCellHandle NewCardForFlanger() { return FXMakeCard<FXFlanger1::TToneCellEffect>(); }
TToneCellHandle NewCardForFlanger2() { return FXMakeCard<FXFlanger2::TToneCellEffect>(); }
TToneCellHandle NewCardForFlanger3() { return FXMakeCard<FXChlanger1::TToneCellEffect>(); }
