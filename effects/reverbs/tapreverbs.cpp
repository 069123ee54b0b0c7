/*
 * Renders four stereo reverb cards from recirculating delay lines. Row changes arrive in
 * ParameterChanged, which turns integer rows into gains, line fractions and sweep steps; where
 * taps are fractions of the line, a moved tap just raises FBuffersChanged, and the next
 * RenderBlock has ResizeBuffers recompute the indexes before a frame is read. Each frame reads the
 * line, mixes wet and dry into the output, then overwrites the slot at the write position with the
 * fed-back signal. Positions are kept between blocks, so the sound continues across them. XVerb
 * and ModVerb share row handling, filter sweep and frame loop through TFXSweptTapReverb.
 */
#include "effects/reverbs/tapreverbs.h"

#include <cmath>

#include "effects/effectcards.h"
#include "foundation/base/qnmath.h"

namespace {

// The reverb's tap sum enters the line at this weight.
constexpr Single kTapSumWeight = 0.01086956521739f;

}  // namespace

// ---- Reverb -----------------------------------------------------------------------

namespace FXReverb {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForReverb"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellReverb::DefineParameters();
  // ParameterChanged and RenderBlock match these row numbers as plain constants, so a row that
  // moves here must move there too. The filter takes rows 10 to 13, which is why the tap count
  // follows at 14 and the offsets at 15 to 21.
  DefineFXRows(*this, {{4, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText},
                       {5, 8, "Length", 0, 90, 1, 2048, "Length in milliseconds or ticks , depending on length unit."},
                       {6, 34, "Feedback", 0, 64, -127, 127, "Feedback"},
                       {7, 27, "Dry Out", 0, 35, 0, 200, kFXDryText},
                       {8, 27, "Wet Out", 0, 65, 0, 200, kFXWetText},
                       {9, 11, "Filter On/Off", 0, 1, 0, 1, "Filter On/Off"},
                       {14, 8, "Tap count", 0, 4, 0, 7, "Number of taps into the delay line"}});
  DefineFilterRows(*this, 10, 0, 8, "Filter function to use .");
  static const Integer kOffsets[7] = {5, 10, 20, 40, 80, 161, 254};
  for (Integer k = 0; k < 7; ++k) {
    const std::string N = std::to_string(k + 1);
    const std::string Name = "Offset" + N;
    const std::string Text = "Offset from delay position for tap " + N;
    DefineFXRows(*this, {{15 + k, 8, Name.c_str(), 0, kOffsets[k], 1, 256, Text.c_str()}});
  }
  // The card starts with five taps although its default is four.
  if (FControllers.size() > 14) FControllers[14].Value = 5;
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellReverb::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // The filter helper gets the row relative to 10 and returns true when the row was one of its
  // own, which ends the handling here.
  if (SetFilterRow(Index - 10, V, FFilterL, FFilterR)) return;
  switch (Index) {
    case 4:
    // Unit and length act together, so a change of either goes the same way as a tempo change: a
    // length in ticks has to be converted again in both cases.
    case 5: TempoChanged(); break;
    case 6: FFeedbackGain = V * kFXValueScale; break;
    case 7: FDryLevel = V * 0.01f; break;
    case 8: FWetLevel = V * 0.01f; break;
    case 9: FFilterOn = V > 0; break;
    // The clamp is what keeps the fill loop in RenderBlock inside its seven-element Offsets array.
    case 14: FTapCount = std::clamp<Integer>(V, 0, 7); break;
    default: break;
  }
}

void TToneCellEffect::TempoChanged() {
  RequestRowLength(4, 5);
}

void TToneCellEffect::RenderBlock() {
  FOutputPresent = 1;
  // Must run before the length and the data pointers are read, since a resize can change both.
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Integer Len = FDelayLength;
  // Without a line there is nothing to index or wrap, so the block ends before the first frame.
  if (Len <= 0) return;
  Integer Offsets[7];
  const Integer Taps = FTapCount;
  // Offsets come straight from the rows at every block, so ParameterChanged needs no case for rows
  // 15 to 21. They count samples back from the write position.
  for (Integer k = 0; k < Taps; ++k) Offsets[k] = FXValue(*this, 15 + k);
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain;
  const bool Filter = FFilterOn;
  RunLines(IO, [&](Integer f, Integer Pos, Single XL, Single XR) {
    // The slot at Pos has not been overwritten yet, so it holds the oldest sample, written one
    // full line length ago.
    const Single DL = BL[Pos], DR = BR[Pos];
    Single SumL = 0, SumR = 0;
    for (Integer k = 0; k < Taps; ++k) {
      // A tap reads what was written Offsets[k] frames ago. With Pos 3, offset 5 and a line of
      // 1000 the index is -2, which wraps to 998.
      const Integer I = FXWrap(Pos - Offsets[k], Len);
      SumL += BL[I];
      SumR += BR[I];
    }
    // The taps go back into the line and not to the output, so they are heard one line length
    // later. The feedback gain scales the input as well: at feedback 0 nothing new enters the line
    // and the wet part dies out.
    const Single CL = (0.5f * XL + DL + kTapSumWeight * SumL) * Fb;
    const Single CR = (0.5f * XR + DR + kTapSumWeight * SumR) * Fb;
    IO.Out[2 * f] = DL * Wet + XL * Dry;
    IO.Out[2 * f + 1] = DR * Wet + XR * Dry;
    FeedLines(Filter, BL, BR, Pos, CL, CR);
  });
}

}  // namespace FXReverb

// ---- Reverb2 ----------------------------------------------------------------------

namespace FXReverb2 {

TTCReverb2::TTCReverb2() { ApplyEffectIdentity(*this, "NewCardForReverb2"); }

Integer TTCReverb2::DefineParameters() {
  TTonecellReverb::DefineParameters();
  DefineDelayRows(*this, 65, 65, 257, 110);
  DefineFXRows(*this, {{9, 11, "Filter On/Off", 1, 1, 0, 1, "Filter On/Off"},
                       {10, 39, "Filter Type", 0, 0, 0, 50, "Filter function to use ."},
                       {11, 49, "Cutoff", 0, 522, 10, 16384, kFXCutoffText},
                       {12, 34, "Q", 0, 45, 1, 1000, "Filter resonance"},
                       {13, 34, "Bandwidth", 0, 100, 1, 1000, "Filter Bandwidth"}});
  // Thousandths of the line length, unlike the sample offsets of the first card. The range 1 to
  // 999 keeps each fraction strictly between 0 and 1.
  static const Integer kOffsets[6] = {56, 194, 356, 544, 719, 925};
  for (Integer k = 0; k < 6; ++k) {
    const std::string Name = "Offset" + std::to_string(k + 1);
    DefineFXRows(*this, {{14 + k, 34, Name.c_str(), 1, kOffsets[k], 1, 999, kFXDryText}});
  }
  return 1;
}

void TTCReverb2::ParameterChanged(Integer Index) {
  TTonecellReverb::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (DelayRowChanged(Index, V) || SetFilterRow(Index - 10, V, FFilterL, FFilterR)) return;
  if (Index == 9) {
    FFilterOn = V > 0;
  } else if (Index >= 14 && Index <= 19) {
    // 56 becomes 0.056. The index itself waits for ResizeBuffers, which knows the line length.
    FFraction[Index - 14] = V * 0.001f;
    FBuffersChanged = 1;
  }
}

void TTCReverb2::TempoChanged() {
  RequestRowLength(6, 7);
}

void TTCReverb2::ResizeBuffers() {
  // The base goes first because the taps are computed from FDelayLength as it leaves it.
  TPreparedDelay<TTonecellReverb>::ResizeBuffers();
  if (!FBuffersChanged) return;
  FBuffersChanged = 0;
  // A tap sits at its fraction of the line counted from index 0; from then
  // on it moves with the write position. Short lines could round a
  // fraction up to the length itself, which wraps to 0.
  for (Integer k = 0; k < 6; ++k)
    FTapIndex[k] = FXWrap(RoundToInt(static_cast<Single>(FDelayLength) * FFraction[k]), FDelayLength);
}

void TTCReverb2::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  const Integer Len = FDelayLength;
  if (Len <= 0) return;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain;
  const bool Filter = FFilterOn;
  Integer T[6];
  // The frames move a local copy of the tap indexes; it is stored back after the loop so that the
  // next block goes on from there.
  std::copy(std::begin(FTapIndex), std::end(FTapIndex), T);
  RunLines(IO, [&](Integer f, Integer Pos, Single XL, Single XR) {
    // The oldest sample and the six taps add up at equal weight, with no scaling by their number.
    Single SumL = BL[Pos], SumR = BR[Pos];
    for (Integer k = 0; k < 6; ++k) {
      SumL += BL[T[k]];
      SumR += BR[T[k]];
    }
    IO.Out[2 * f] = SumL * Wet + XL * Dry;
    IO.Out[2 * f + 1] = SumR * Wet + XR * Dry;
    // Just the oldest sample and the input recirculate; the tap sum is heard but not fed back. All
    // reads of the frame come before this write, as a tap may stand on the same slot.
    FeedLines(Filter, BL, BR, Pos, (BL[Pos] + XL) * Fb, (BR[Pos] + XR) * Fb);
    // The taps step by one like the write position, which keeps their distance to it constant. A
    // single reset to 0 is enough because a step never passes the end by more than one.
    for (Integer k = 0; k < 6; ++k)
      if (++T[k] >= Len) T[k] = 0;
  });
  std::copy(T, T + 6, FTapIndex);
}

}  // namespace FXReverb2

// ---- The swept four-tap loop ------------------------------------------------------

void TFXSweptTapReverb::DefineLoopRows() {
  // The delay rows end at 8, so the filter rows follow from 9. Each derived card numbers its own
  // rows from 12.
  DefineDelayRows(*this, 65, 65, 257, 110);
  DefineFXRows(*this, {{9, 39, "Filter Type", 0, 0, 0, 1, "Filtertype"},
                       {10, 49, "Cutoff", 0, 522, 10, 16384, kFXCutoffText},
                       {11, 34, "Q", 0, 100, 1, 1300, "Resonance"}});
}

bool TFXSweptTapReverb::LoopParameterChanged(Integer Index, Integer V) {
  if (DelayRowChanged(Index, V)) return true;
  switch (Index) {
    // Mode, cutoff and damping are just stored; the coefficients follow when SweepCutoff designs
    // the filter at the next block.
    case 9: FFilterMode = V; return true;
    case 10: FCutoff = static_cast<Single>(V); return true;
    // A higher Q row means less damping: the default 100 gives 1.2, and the top value 1300 gives
    // 0.
    case 11: FDamping = 1.3f - V * 0.001f; return true;
    default: return false;
  }
}

void TFXSweptTapReverb::TempoChanged() {
  RequestRowLength(6, 7);
}

void TFXSweptTapReverb::ResizeBuffers() {
  TPreparedDelay<TTonecellReverb>::ResizeBuffers();
  if (!FBuffersChanged) return;
  FBuffersChanged = 0;
  for (Integer k = 0; k < 4; ++k) {
    // With a line of 1000, a fraction of 0.2 gives index 200. The wrap catches a product that
    // rounds up to the length itself.
    FTapBase[k] = FXWrap(RoundToInt(static_cast<Single>(FDelayLength) * FFraction[k]), FDelayLength);
    FTapIndex[k] = FTapBase[k];
  }
}

void TFXSweptTapReverb::SweepCutoff() {
  // The sine is taken before the phase moves, and once per block, so the cutoff holds still within
  // a block and steps between blocks.
  const Single M = std::sin(FModPhase) * FModAmount;
  FXAdvanceSweep(FModPhase, FModStep);
  FFilter.Design(FFilterMode, FCutoff + M, FDamping, FSampleRate, FSamplesPerMs);
}

void TFXSweptTapReverb::RenderFrames(const TStereoIO& IO) {
  // The caller has to make sure that the length is above 0 and that all four tap indexes lie
  // inside the line; the loop does not check them.
  const Integer Len = FDelayLength;
  Single* BL = FDelayLeft.data();
  Single* BR = FDelayRight.data();
  const Single Dry = FDryLevel, Wet = FWetLevel, Fb = FFeedbackGain;
  Integer Pos = FDelayPos;
  Integer T0 = FTapIndex[0], T1 = FTapIndex[1], T2 = FTapIndex[2], T3 = FTapIndex[3];
  for (Integer f = 0; f < IO.Frames; ++f) {
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    const Single SumL = BL[Pos] + BL[T0] + BL[T1] + BL[T2] + BL[T3];
    const Single SumR = BR[Pos] + BR[T0] + BR[T1] + BR[T2] + BR[T3];
    IO.Out[2 * f] = SumL * Wet + XL * Dry;
    IO.Out[2 * f + 1] = SumR * Wet + XR * Dry;
    // The output above has already used this slot, so it can now be replaced. The channel number
    // keeps separate filter states for left and right, and the taps themselves are not fed back.
    BL[Pos] = FFilter.Process(0, (BL[Pos] + XL) * Fb);
    BR[Pos] = FFilter.Process(1, (BR[Pos] + XR) * Fb);
    if (++Pos >= Len) Pos = 0;
    if (++T0 >= Len) T0 = 0;
    if (++T1 >= Len) T1 = 0;
    if (++T2 >= Len) T2 = 0;
    if (++T3 >= Len) T3 = 0;
  }
  // XVerb resumes from these stored indexes at its next block. ModVerb overwrites the tap indexes
  // first, but still needs the write position.
  FDelayPos = Pos;
  FTapIndex[0] = T0;
  FTapIndex[1] = T1;
  FTapIndex[2] = T2;
  FTapIndex[3] = T3;
}

// ---- XVerb ------------------------------------------------------------------------

namespace FXReverb3 {

TTCReverb3::TTCReverb3() { ApplyEffectIdentity(*this, "NewCardForXVerb"); }

Integer TTCReverb3::DefineParameters() {
  TTonecellReverb::DefineParameters();
  DefineLoopRows();
  static const Integer kOffsets[4] = {200, 400, 600, 800};
  for (Integer k = 0; k < 4; ++k) {
    const std::string Name = "Offset" + std::to_string(k + 1);
    DefineFXRows(*this, {{12 + k, 34, Name.c_str(), 1, kOffsets[k], 1, 999, kFXDryText}});
  }
  DefineFXRows(*this, {{16, 53, "ModAmt", 0, 0, -1000, 1000, "Cutoff Modulation Amount"},
                       {17, 34, "ModSpd", 0, 176, 0, 212, "Cutoff Modulation Speed"}});
  return 1;
}

void TTCReverb3::ParameterChanged(Integer Index) {
  TTonecellReverb::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (LoopParameterChanged(Index, V)) return;
  if (Index >= 12 && Index <= 15) {
    FFraction[Index - 12] = V * 0.001f;
    FBuffersChanged = 1;
  } else if (Index == 16) {
    // The full row range of -1000 to 1000 shifts the cutoff by up to 3000 either way, in the units
    // of the Cutoff row.
    FModAmount = V * 3.0f;
  } else if (Index == 17) {
    FModStep = FXSweepStep(*this, V);
  }
}

void TTCReverb3::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  // Runs ahead of the length check, so the sweep keeps moving even while there is no line to
  // render.
  SweepCutoff();
  if (FDelayLength <= 0) return;
  RenderFrames(IO);
}

}  // namespace FXReverb3

// ---- ModVerb ----------------------------------------------------------------------

namespace FXReverb4 {

TTCReverb3::TTCReverb3() {
  ApplyEffectIdentity(*this, "NewCardForModVerb");
  FModPhase = 0.001f;
}

Integer TTCReverb3::DefineParameters() {
  TTonecellReverb::DefineParameters();
  DefineLoopRows();
  // The modulation rows come before the offsets here, the reverse of XVerb. Offsets take rows 14
  // to 17, their speeds 18 to 21 and their amounts 22 to 25.
  DefineFXRows(*this, {{12, 53, "ModAmt", 0, 0, -1000, 1000, "Cutoff Modulation Amount"},
                       {13, 34, "ModSpd", 0, 176, 0, 212, "Cutoff Modulation Speed"}});
  static const Integer kOffsets[4] = {200, 400, 600, 800};
  static const Integer kSpeeds[4] = {136, 126, 116, 106};
  static const Integer kAmounts[4] = {40, 80, 100, 120};
  for (Integer k = 0; k < 4; ++k) {
    const std::string N = std::to_string(k + 1);
    const std::string Offset = "Offset" + N, Spd = "Pos" + N + "Spd", Amt = "Pos" + N + "Amt";
    DefineFXRows(*this, {{14 + k, 34, Offset.c_str(), 1, kOffsets[k], 1, 999, kFXDryText},
                         {18 + k, 34, Spd.c_str(), 0, kSpeeds[k], 0, 212, "Offset modulation Speed"},
                         {22 + k, 53, Amt.c_str(), 0, kAmounts[k], 0, 1000, "Delay offset modulation amount"}});
  }
  return 1;
}

void TTCReverb3::ParameterChanged(Integer Index) {
  TTonecellReverb::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (LoopParameterChanged(Index, V)) return;
  if (Index == 12) {
    FModAmount = V * 3.0f;
  } else if (Index == 13) {
    FModStep = FXSweepStep(*this, V);
  } else if (Index >= 14 && Index <= 17) {
    FFraction[Index - 14] = V * 0.001f;
    FBuffersChanged = 1;
  } else if (Index >= 18 && Index <= 21) {
    FPosStep[Index - 18] = FXSweepStep(*this, V);
  } else if (Index >= 22 && Index <= 25) {
    // The depth is in samples, a hundredth of a millisecond per unit. At 48 samples per
    // millisecond, the default 40 gives 19.2.
    FPosDepth[Index - 22] = V * FSamplesPerMs * 0.01f;
  }
}

void TTCReverb3::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  SweepCutoff();
  const Integer Len = FDelayLength;
  if (Len <= 0) return;
  for (Integer k = 0; k < 4; ++k) {
    // Sine plus one runs from 0 to 2, so a tap moves back from its centre, towards older sound,
    // and never ahead of it. Centre 200 with depth 19.2 sweeps between 161.6 and 200 before
    // rounding.
    const Integer I = RoundToInt(static_cast<Single>(FTapBase[k]) - (std::sin(FPosPhase[k]) + 1.0f) * FPosDepth[k]);
    // A centre near the start of the line can give a negative index, which wraps to the end.
    FTapIndex[k] = FXWrap(I, Len);
    FXAdvanceSweep(FPosPhase[k], FPosStep[k]);
  }
  // Advances the tap indexes frame by frame, but the next block computes them anew from the
  // centres, so the centres need their own advance below.
  RenderFrames(IO);
  // The sweep centres move on with the write position.
  for (Integer k = 0; k < 4; ++k) FTapBase[k] = FXWrap(FTapBase[k] + IO.Frames, Len);
}

}  // namespace FXReverb4

TToneCellHandle NewCardForReverb() { return (new FXReverb::TToneCellEffect())->GetHandle(); }
TToneCellHandle NewCardForReverb2() { return (new FXReverb2::TTCReverb2())->GetHandle(); }
TToneCellHandle NewCardForXVerb() { return (new FXReverb3::TTCReverb3())->GetHandle(); }
// Both swept cards name their class TTCReverb3; the namespace alone tells XVerb from ModVerb.
TToneCellHandle NewCardForModVerb() { return (new FXReverb4::TTCReverb3())->GetHandle(); }
