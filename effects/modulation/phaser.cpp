/*
 * Mixes the input with delayed copies of itself read from a stereo line, at an offset that is
 * fixed or moves a little on every frame. RenderBlock first lets ResizeBuffers settle the line and
 * the sweep length, then for each frame asks NextOffset for the offset, reads the taps, mixes, and
 * writes the input to the line. NextOffset changes the sweep state, so it must be called exactly
 * once per frame, for both channels together.
 */
#include "effects/modulation/phaser.h"

#include <algorithm>

#include "effects/effectcards.h"

namespace FXPhaser1 {

namespace {
constexpr Integer kLengthMs = 4096;
constexpr Single kCounterStep = 0.01f;
// Odd offsets go up to the next even one: 65 becomes 66, and 64 stays.
inline Integer MakeEven(Integer N) { return (N & 1) ? N + 1 : N; }
}  // namespace

TToneCellEffect::TToneCellEffect() {
  ApplyEffectIdentity(*this, "NewCardForPhaser");
  FDelayMs = kLengthMs;
}

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this,
               {{4, 27, "Dry Out", 0, 35, 0, 200, kFXDryText},
                {5, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                {6, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText},
                {7, 8, "Length", 0, 90, 1, 4096, kFXLengthText},
                {8, 34, "Feedback", 0, 64, -127, 127, "Feedback amount"},
                {9, 18, "Mode", 0, 2, 1, 2,
                 "When the phaser mode is manual , you can use the controllers to modulate the phase position . "
                 "Gives it more synchronicity with tempo ."},
                {10, 8, "Min or Amt", 0, 64, 1, 1024, "Min Phase or Manual"},
                {11, 8, "Max phase", 0, 64, 1, 1024,
                 "Max phase . Highest offset that can be taken from the phase position ."},
                {12, 11, "Invert", 0, 1, 0, 1, "Inverts the phased samples ."},
                {13, 8, "Repeat Phaser", 0, 0, 0, 4, "Adds Multiple phase offsets to the phase position ."},
                {14, 8, "Offset1", 0, 166, 1, 1024, "Offset from phase position for extra phase 1"},
                {15, 8, "Offset2", 0, 332, 1, 1024, "Offset from phase position for extra phase 2"},
                {16, 8, "Offset3", 0, 664, 1, 1024, "Offset from phase position for extra phase 3"},
                {17, 8, "Offset4", 0, 88, 1, 1024, "Offset from phase position for extra phase 4"},
                {18, 11, "Filter On/Off", 0, 0, 0, 1, "Turns the filter on or off"}});
  DefineFilterRows(*this, 19, 0, 8, "Filter Type of the phaser");
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (SetFilterRow(Index - 19, V, FFilterL, FFilterR) || MixRowChanged(*this, Index, V)) return;
  switch (Index) {
    case 6:
    case 7:
      // The sweep takes the length; the line keeps its own. The card does
      // not ask for the song tempo, so ticks use the tempo it was made with.
      FSweepLength = FXRowSamples(*this, 6, 7, FSweepLength);
      FResizePending = 1;
      break;
    // Kept for the card's window; the taps have no feedback path.
    case 8: FFeedbackGain = V * kFXValueScale; break;
    case 9: FAuto = V == 2; break;
    case 10: FLow = V; break;
    case 11: FHigh = V; break;
    case 12:
      FInvert = V > 0;
      // The sign is multiplied into the wet level. With -1, equal dry and wet levels and one tap
      // 64 samples back, the output cancels at 0 Hz and at each multiple of the sample rate / 64,
      // which is 750 Hz at 48000.
      FInvertSign = FInvert ? -1 : 1;
      break;
    case 13: FRepeat = V; break;
    case 18: FFilterOn = V > 0; break;
    default: break;
  }
}

void TToneCellEffect::ResizeBuffers() {
  TFXFilterPair<TPreparedDelay<TToneCellDelay>>::ResizeBuffers();
  // The sweep length is cut to the line's length for good: a longer line later does not bring the
  // old value back until row 6 or 7 changes.
  FSweepLength = std::min(FSweepLength, FDelayLength);
  // A counter left beyond a shortened sweep starts again from 0. Written as a negated "less than",
  // the test also catches a counter that is not a number.
  if (!(FSweepCounter < static_cast<Single>(FSweepLength))) FSweepCounter = 0;
}

// The counter decides when the direction turns, and the position gives the offset. At each turn
// the position is set to the bound just reached, so rounding errors in the running sum do not
// carry into the next pass.
Integer TToneCellEffect::NextOffset() {
  if (!FAuto) return MakeEven(FLow);
  const Integer Lo = std::min(FLow, FHigh), Hi = std::max(FLow, FHigh);
  if (FDirection == 1) {
    // At 0.01 per frame, a sweep length of 4096 takes about 409600 frames in one direction.
    FSweepCounter += kCounterStep;
    if (!(FSweepCounter < static_cast<Single>(FSweepLength))) {
      FDirection = 0;
      FSweepPosition = static_cast<Single>(Hi);
    }
  } else {
    FSweepCounter -= kCounterStep;
    if (FSweepCounter < 0) {
      FDirection = 1;
      FSweepPosition = static_cast<Single>(Lo);
    }
  }
  // Equal bounds leave nothing to sweep, but the counter has already moved, so the turns keep
  // their timing.
  if (Lo == Hi) return Lo;
  // Worked out on every frame, so new bounds act without waiting for a turn. From 64 to 256, with
  // a length of 4096 and 48 samples per ms, the step is 192 / 4096 / 48, about 0.001 samples. The
  // lower limit of 1 keeps a zero out of both divisions.
  FSweepStep = static_cast<Single>(Hi - Lo) / static_cast<Single>(std::max<Integer>(1, FSweepLength)) /
               static_cast<Single>(std::max<Integer>(1, FSamplesPerMs));
  if (FDirection == 1) {
    FSweepPosition += FSweepStep;
    return MakeEven(RoundToInt(FSweepPosition));
  }
  FSweepPosition -= FSweepStep;
  Integer N = RoundToInt(FSweepPosition);
  if (N & 1) N -= 1;
  // The way down rounds odd offsets downwards, so 1 becomes 0 and is returned as 2. An offset of 0
  // would read the cell about to be overwritten, which holds the oldest sample in the line.
  return N < 1 ? 2 : N;
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Integer Len = FDelayLength;
  if (Len <= 0) return;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  if (!FInputPresent) {
    // Until the card sleeps: the line's first block of cells is cleared.
    const Integer N = std::min(Len, FBlockSize);
    std::fill_n(BL, N, 0.0f);
    std::fill_n(BR, N, 0.0f);
    std::fill_n(IO.Out, 2 * IO.Frames, 0.0f);
    return;
  }
  Integer Extra[kExtraTaps];
  // Rows 14 to 17 have no case in ParameterChanged; their values are fetched here once per block.
  for (Integer k = 0; k < kExtraTaps; ++k) Extra[k] = MakeEven(FXValue(*this, 14 + k));
  const Integer Repeat = std::clamp<Integer>(FRepeat, 0, kExtraTaps);
  const Single Dry = FDryLevel, Wet = FWetLevel * FInvertSign;
  const bool Filter = FFilterOn;
  Integer Pos = FDelayPos;
  for (Integer f = 0; f < IO.Frames; ++f) {
    const Integer N = NextOffset();
    Integer I = FXWrap(Pos - N, Len);
    Single TL = BL[I], TR = BR[I];
    for (Integer k = 0; k < Repeat; ++k) {
      I = FXWrap(Pos - (N + Extra[k]), Len);
      // The taps are summed without scaling, so four repeats can bring the wet signal to five
      // times the level of one tap.
      TL += BL[I];
      TR += BR[I];
    }
    if (Filter) {
      TL = RunFilter(FFilterL, TL);
      TR = RunFilter(FFilterR, TR);
    }
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    IO.Out[2 * f] = XL * Dry + TL * Wet;
    IO.Out[2 * f + 1] = XR * Dry + TR * Wet;
    // The input is stored after the taps are read, and without any wet signal, so no copy is
    // delayed twice.
    BL[Pos] = XL;
    BR[Pos] = XR;
    if (++Pos >= Len) Pos = 0;
  }
  FDelayPos = Pos;
}

}  // namespace FXPhaser1

TToneCellHandle NewCardForPhaser() { return FXMakeCard<FXPhaser1::TToneCellEffect>(); }
