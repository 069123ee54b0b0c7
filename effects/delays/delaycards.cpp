/*
 * Plays four stereo delays over the delay memory of their base class: an echo with feedback, the
 * same with a filter in the loop, four taps on one line, and a small shift between left and right.
 * Each RenderBlock calls ResizeBuffers first, before it takes buffer pointers or positions, then
 * reads and writes FDelayLeft and FDelayRight at one shared position that carries over to the next
 * block.
 */
#include "effects/delays/delaycards.h"

#include "effects/effectcards.h"
#include "foundation/base/qnmath.h"

// ---- Delay ------------------------------------------------------------------------

namespace FXDelay2 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForDelay"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Dry Out", 1, 35, 0, 200, kFXDryText},
                       {5, 27, "Wet Out", 1, 65, 0, 200, kFXWetText},
                       {6, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText},
                       {7, 8, "Length", 0, 512, 1, 4096, kFXLengthText},
                       {8, 34, "Feedback", 1, 64, -127, 127, "Feedback amount"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  DelayRowChanged(Index, FXValue(*this, Index));
}

void TToneCellEffect::TempoChanged() {
  RequestRowLength(6, 7);
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  if (FDelayLength <= 0) return;
  // Taken after ResizeBuffers, which may put other memory behind these pointers.
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain;
  RunLines(IO, [&](Integer f, Integer Pos, Single XL, Single XR) {
    // The cell is read before it is overwritten, so what comes out was stored one line length ago.
    // An input of 1 with feedback 0.5 returns as 1, then 0.5, then 0.25, each times Wet.
    const Single DL = BL[Pos], DR = BR[Pos];
    IO.Out[2 * f] = Dry * XL + Wet * DL;
    BL[Pos] = Fb * DL + XL;
    IO.Out[2 * f + 1] = Dry * XR + Wet * DR;
    BR[Pos] = Fb * DR + XR;
  });
}

}  // namespace FXDelay2

// ---- Delay2 -----------------------------------------------------------------------

namespace FXDelay1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForDelay2"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineDelayRows(*this, 35, 65, 512, 64);
  DefineFXRows(*this, {{9, 11, "Filter", 0, 0, 0, 1, ""}});
  DefineFilterRows(*this, 10, 1, 49, "Filter function to use .");
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // Each helper reports whether the row was its own, so the chain stops at the first taker and row
  // 9 is left for the line below.
  if (DelayRowChanged(Index, V) || SetFilterRow(Index - 10, V, FFilterL, FFilterR)) return;
  if (Index == 9) FFilterOn = V > 0;
}

void TToneCellEffect::TempoChanged() {
  RequestRowLength(6, 7);
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  if (FDelayLength <= 0) return;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain;
  const bool Filter = FFilterOn;
  RunLines(IO, [&](Integer f, Integer Pos, Single XL, Single XR) {
    const Single DL = BL[Pos], DR = BR[Pos];
    IO.Out[2 * f] = Wet * DL + Dry * XL;
    IO.Out[2 * f + 1] = Wet * DR + Dry * XR;
    // The input is scaled by the feedback as well: with the filter off, an input of 1 at 0.5
    // returns as 0.5, then 0.25, and at feedback 0 there is no echo.
    FeedLines(Filter, BL, BR, Pos, (DL + XL) * Fb, (DR + XR) * Fb);
  });
}

}  // namespace FXDelay1

// ---- 4TapDelay --------------------------------------------------------------------

namespace FXDelay4Tap1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForFourTapDelay"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(34, 65),
                       {6, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText},
                       {7, 40, "Length", 0, 90, 1, 4096,
                        "Length of the delay line . The meaning depends on the Length Unit selection ."},
                       {8, 34, "Feedback", 0, 64, -127, 127, "Feedback amount"},
                       {9, 40, "Tap1 Delay", 0, 90, 1, 4096, "Delay time for Tap1"},
                       {10, 34, "Tap1 Out", 1, 121, 0, 127, "Output amount for Tap1"},
                       {11, 40, "Tap2 Delay", 0, 180, 1, 4096, "Delay time for Tap2"},
                       {12, 34, "Tap2 Out", 1, 101, 0, 127, "Output amount for Tap2"},
                       {13, 40, "Tap3 Delay", 0, 360, 1, 4096, "Delay time for Tap3"},
                       {14, 34, "Tap3 Out", 1, 76, 0, 127, "Output amount for Tap3"},
                       {15, 40, "Tap4 Delay", 0, 720, 1, 4096, "Delay time for Tap4"},
                       {16, 34, "Tap4 Out", 1, 63, 0, 127, "Output amount for Tap4"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // "Wet Out" sets the wet level, which this block does not read.
  if (DelayRowChanged(Index, V)) return;
  switch (Index) {
    // Only marked here: a tap's place depends on the line's position and length, which are settled
    // when ResizeBuffers runs.
    case 9:
    case 11:
    case 13:
    case 15: FBuffersChanged = 1; break;
    case 10:
    case 12:
    case 14:
    // Levels sit in every second row from 10, so row 14 gives index 2, the third tap.
    case 16: FTapLevel[(Index - 10) / 2] = V * kFXValueScale; break;
    default: break;
  }
}

void TToneCellEffect::TempoChanged() {
  RequestRowLength(6, 7);
  // The taps share the line's unit and are placed by its length, so they are worked out anew along
  // with it.
  FBuffersChanged = 1;
}

void TToneCellEffect::ResizeBuffers() {
  // The base goes first, since the taps are placed by the line's length and position after any
  // resize.
  TPreparedDelay<TToneCellDelay>::ResizeBuffers();
  if (!FBuffersChanged) return;
  FBuffersChanged = 0;
  const Integer Unit = FXValue(*this, 6);
  for (Integer k = 0; k < 4; ++k) {
    Integer D = 0;
    if (!FXLengthSamples(*this, Unit, FXValue(*this, 9 + 2 * k), D)) D = FTapDelay[k];
    FTapDelay[k] = D;
    // The tap reads D frames behind the write position: at position 100 in a line of 1000, D = 250
    // gives -150, wrapped to 850.
    FTapIndex[k] = FXWrap(FDelayPos - D, FDelayLength);
  }
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  if (FDelayLength <= 0) return;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Fb = FFeedbackGain;
  const Integer Len = FDelayLength;
  Integer Pos = FDelayPos;
  Integer I0 = FTapIndex[0], I1 = FTapIndex[1], I2 = FTapIndex[2], I3 = FTapIndex[3];
  const Single G0 = FTapLevel[0], G1 = FTapLevel[1], G2 = FTapLevel[2], G3 = FTapLevel[3];
  for (Integer f = 0; f < IO.Frames; ++f) {
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    const Single DL = BL[Pos], DR = BR[Pos];
    // The taps are read before BL[Pos] is overwritten, so one that lies on Pos gets the oldest
    // sample, a full line length back. The feedback takes that same oldest sample, not the taps.
    IO.Out[2 * f] = Dry * XL + G0 * BL[I0] + G1 * BL[I1] + G2 * BL[I2] + G3 * BL[I3];
    IO.Out[2 * f + 1] = Dry * XR + G0 * BR[I0] + G1 * BR[I1] + G2 * BR[I2] + G3 * BR[I3];
    BL[Pos] = Fb * DL + XL;
    BR[Pos] = Fb * DR + XR;
    // The five indexes move in step, which keeps each tap's distance from Pos without computing it
    // again.
    if (++Pos >= Len) Pos = 0;
    if (++I0 >= Len) I0 = 0;
    if (++I1 >= Len) I1 = 0;
    if (++I2 >= Len) I2 = 0;
    if (++I3 >= Len) I3 = 0;
  }
  FDelayPos = Pos;
  FTapIndex[0] = I0;
  FTapIndex[1] = I1;
  FTapIndex[2] = I2;
  FTapIndex[3] = I3;
}

}  // namespace FXDelay4Tap1

// ---- Shift ------------------------------------------------------------------------

namespace FXShift1 {

TToneCellEffect::TToneCellEffect() {
  ApplyEffectIdentity(*this, "NewCardForShift");
  // The largest shift is 64 ms, at Shift 0 and Amt 100, so 65 stays above it.
  FDelayMs = 65;
}

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {5, 27, "Dry Out", 0, 65, 0, 200, kFXDryText},
                       {6, 30, "Shift", 0, 64, 0, 127, "Shift time"},
                       {7, 34, "Amt", 0, 100, 1, 100, "To get really small phase shifts"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  // Wet is row 4 and dry row 5, the reverse of the Delay card, so the rows are handled here and
  // not by DelayRowChanged.
  switch (Index) {
    case 4: FWetLevel = FXValue(*this, 4) * 0.01f; break;
    case 5: FDryLevel = FXValue(*this, 5) * 0.01f; break;
    case 6:
    case 7: ComputeDelays(); break;
    default: break;
  }
}

// Only one side is delayed at a time, 64 being the middle. With 48 samples per ms and Amt 50,
// Shift 32 gives the left 32 * 48 * 0.5 = 768 samples, and Shift 96 gives the right the same.
void TToneCellEffect::ComputeDelays() {
  FShiftScale = FXValue(*this, 7) * 0.01f;
  const Integer Shift = FXValue(*this, 6);
  if (Shift <= 64) {
    FRightDelay = 0;
    FLeftDelay = RoundToInt(static_cast<Single>(64 - Shift) * FSamplesPerMs * FShiftScale);
  } else {
    FLeftDelay = 0;
    FRightDelay = RoundToInt(static_cast<Single>(Shift - 64) * FSamplesPerMs * FShiftScale);
  }
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  FOutputPresent = 1;
  if (FDelayLength > 0) {
    Single* BL = FDelayLeft.data();
    Single* BR = FDelayRight.data();
    const Single Dry = FDryLevel, Wet = FWetLevel;
    const Integer Len = FDelayLength;
    // A delay of Len would wrap round to the sample just written, so Len - 1 is the most the line
    // can give.
    const Integer DL = std::min(FLeftDelay, Len - 1), DR = std::min(FRightDelay, Len - 1);
    Integer Pos = FDelayPos;
    for (Integer f = 0; f < IO.Frames; ++f) {
      const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
      // Stored before reading, so a delay of 0 returns the current sample.
      BL[Pos] = XL;
      BR[Pos] = XR;
      Integer IL = Pos - DL, IR = Pos - DR;
      // One addition is enough, as the delay is below Len: position 10 less 30 in a line of 100
      // gives -20, then 80.
      if (IL < 0) IL += Len;
      if (IR < 0) IR += Len;
      IO.Out[2 * f] = Dry * XL + Wet * BL[IL];
      IO.Out[2 * f + 1] = Dry * XR + Wet * BR[IR];
      if (++Pos >= Len) Pos = 0;
    }
    FDelayPos = Pos;
  }
  // Replaces the 1 set above with what is found in the finished output; without a block to look
  // at, the 1 stands.
  if (IO.Out && IO.Frames > 0) {
    DetectSignal(IO.Out);
    FOutputPresent = FSignal;
  }
}

}  // namespace FXShift1

TToneCellHandle NewCardForDelay() { return NewFXCard<FXDelay2::TToneCellEffect>(); }
TToneCellHandle NewCardForDelay2() { return NewFXCard<FXDelay1::TToneCellEffect>(); }
TToneCellHandle NewCardForFourTapDelay() { return NewFXCard<FXDelay4Tap1::TToneCellEffect>(); }
TToneCellHandle NewCardForShift() { return NewFXCard<FXShift1::TToneCellEffect>(); }
