/*
 * Runs two stereo delay cards whose lines feed one another. Changes of length, unit or tempo are
 * turned into sample counts and requested from the lines; RenderBlock calls ResizeBuffers first to
 * apply them, then works frame by frame. Each line has one position for both channels and is read
 * and rewritten at the same cell, so its delay is its full length. Gains, filters and positions
 * stay in the card between blocks.
 */
#include "effects/delays/crossdelays.h"

#include "effects/effectcards.h"
#include "foundation/base/qnmath.h"

namespace {

constexpr Single kScaleFactor = 0.0099999998f;

}  // namespace

// ---- EchoDelay --------------------------------------------------------------------

namespace FXEchoDelay1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForEchoDelay"); }

TToneCellEffect::~TToneCellEffect() {
  for (TFXLine& L : FLines) L.Free();
}

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TToneCellDelay::SetSampleRate(SampleRate, BlockMs);
  FFilterL.SetSampleRate(SampleRate, BlockMs);
  FFilterR.SetSampleRate(SampleRate, BlockMs);
}

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  // The scale defaults 200 and 400 are percentages, giving factors 2 and 4. Rows 14 to 17 must
  // keep their order, because ParameterChanged hands SetFilterRow only the offset from 14.
  DefineFXRows(*this, {{4, 53, "Dry Out", 0, 35, -200, 200, kFXDryText},
                       {5, 53, "Wet Out", 0, 65, -200, 200, kFXWetText},
                       {6, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText},
                       {7, 8, "Length", 0, 512, 1, 4096, kFXLengthText},
                       {8, 46, "Scale2", 0, 200, 10, 1000, "Length factor for delay2"},
                       {9, 46, "Scale3", 0, 400, 10, 1000, "Length factor for delay3"},
                       {10, 53, "Feedback", 0, 64, -127, 127, "Feedback amount"},
                       {11, 53, "Fbk2", 0, 64, -127, 127, "Feedback amount"},
                       {12, 53, "Fbk3", 0, 64, -127, 127, "Feedback amount"},
                       {13, 11, "Filter", 0, 0, 0, 1, ""},
                       {14, 39, "Filter Type", 1, 0, 0, 50, "Filter function to use ."},
                       {15, 49, "Cutoff", 1, 4096, 10, 16384, kFXCutoffText},
                       {16, 34, "Q", 1, 1, 1, 1000, "Filter resonance"},
                       {17, 34, "Bandwidth", 1, 1, 1, 1000, "Filter Bandwidth"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (SetFilterRow(Index - 14, V, FFilterL, FFilterR)) return;
  switch (Index) {
    case 4: FDryLevel = V * 0.01f; break;
    case 5: FWetLevel = V * 0.01f; break;
    case 6:
    case 7:
    case 8:
    case 9: TempoChanged(); break;
    case 10: FFeedbackGain = V * kFXValueScale; break;
    case 11: FFb2 = V * kFXValueScale; break;
    case 12: FFb3 = V * kFXValueScale; break;
    case 13: FFilterOn = V > 0; break;
    default: break;
  }
}

// Derives the three lines from one base length: 1000 samples with scales 200 and 400 give 1000,
// 2000 and 4000. When the length cannot be converted, the earlier FRequestedLength serves again,
// though the scales are still read anew.
void TToneCellEffect::TempoChanged() {
  FScale2 = FXValue(*this, 8) * kScaleFactor;
  FScale3 = FXValue(*this, 9) * kScaleFactor;
  Integer N = 0;
  if (FXLengthSamples(*this, FXValue(*this, 6), FXValue(*this, 7), N)) FRequestedLength = N;
  FResizePending = 1;
  // The memory of the three lines is made here, off the render path.
  const Integer Len1 = std::max<Integer>(1, FRequestedLength);
  FLines[0].Request(Len1);
  FLines[1].Request(RoundToInt(static_cast<Single>(Len1) * FScale2));
  FLines[2].Request(RoundToInt(static_cast<Single>(Len1) * FScale3));
}

void TToneCellEffect::ResizeBuffers() {
  if (!FResizePending) return;
  // Lowered before the lines are applied, so a request raised in between waits for the next block
  // instead of being lost.
  FResizePending = 0;
  for (TFXLine& L : FLines) L.Apply();
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  TFXLine& L1 = FLines[0];
  TFXLine& L2 = FLines[1];
  TFXLine& L3 = FLines[2];
  // A line without length has no cell to read, so the block ends here, before any output is
  // written.
  if (L1.Length <= 0 || L2.Length <= 0 || L3.Length <= 0) return;
  const Single Dry = FDryLevel, Wet = FWetLevel;
  const Single Fb1 = FFeedbackGain, Fb2 = FFb2, Fb3 = FFb3;
  const bool Filter = FFilterOn;
  Integer P1 = L1.Position, P2 = L2.Position, P3 = L3.Position;
  for (Integer f = 0; f < IO.Frames; ++f) {
    // Left.
    Single X = IO.In[2 * f];
    Single A = L1.Left[P1], B = L2.Left[P2], C = L3.Left[P3];
    Single O = (A + B + C) * Wet;
    // A, B and C are reused, so the order of these statements is part of the matrix. For line
    // outputs a, b and c, the first line takes X - 0.75a + 0.5b - 0.5c, the second -0.25(b + c)
    // and the third, after the sign change below, a - 0.5b + 0.5c, each before its gain.
    B = A - B;
    C = -0.5f * (B + C + A);
    B = 0.5f * (B + C);
    A = C + X + 0.25f * A;
    IO.Out[2 * f] = O + Dry * X;
    // The gain covers the new input too, and X enters only the first line, so at Feedback 0 no new
    // sound reaches the other two either.
    A *= Fb1;
    B *= Fb2;
    C = -(C * Fb3);
    if (Filter) A = RunFilter(FFilterL, A);
    L1.Left[P1] = A;
    L2.Left[P2] = B;
    L3.Left[P3] = C;
    // Right, with the other sign pattern.
    X = IO.In[2 * f + 1];
    A = L1.Right[P1];
    B = L2.Right[P2];
    C = L3.Right[P3];
    O = (A + B + C) * Wet;
    // Here the first line takes -X + 0.25a - 0.5b + 0.5c, the second 0.5a - 0.25(b + c) and the
    // third 0.5(b - c), so equal inputs still build up different echoes left and right.
    B = A - B;
    C = 0.5f * (B + C - A);
    B = 0.5f * (B - C);
    A = (C - X) + 0.25f * A;
    IO.Out[2 * f + 1] = O + Dry * X;
    A *= Fb1;
    B *= Fb2;
    C = -(C * Fb3);
    if (Filter) A = RunFilter(FFilterR, A);
    L1.Right[P1] = A;
    L2.Right[P2] = B;
    L3.Right[P3] = C;
    // Each line wraps at its own length; a shared counter would give the three the same delay.
    if (++P1 >= L1.Length) P1 = 0;
    if (++P2 >= L2.Length) P2 = 0;
    if (++P3 >= L3.Length) P3 = 0;
  }
  L1.Position = P1;
  L2.Position = P2;
  L3.Position = P3;
}

}  // namespace FXEchoDelay1

// ---- MultiDelay -------------------------------------------------------------------

namespace FXMultiDelay1 {

namespace {
// Parameter rows 27..38 in order: {to, from} of each routing gain.
constexpr Integer kRoutes[12][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 2}, {1, 3},
                                    {2, 0}, {2, 1}, {2, 3}, {3, 0}, {3, 1}, {3, 2}};
}  // namespace

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForMultiDelay"); }

TToneCellEffect::~TToneCellEffect() {
  for (TLineState& L : FLine) L.Line.Free();
}

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TToneCellDelay::SetSampleRate(SampleRate, BlockMs);
  for (TLineState& L : FLine) {
    L.FilterL.SetSampleRate(SampleRate, BlockMs);
    L.FilterR.SetSampleRate(SampleRate, BlockMs);
  }
}

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 53, "Dry Out", 0, 35, -200, 200, kFXDryText},
                       {5, 53, "Wet Out", 0, 65, -200, 200, kFXWetText},
                       {6, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText}});
  // The index r picks the name here, the row 27 + r and the pair in kRoutes, so the two arrays
  // must be changed together.
  static const char* const kRouteNames[12] = {"Dly1To2", "Dly1To3", "Dly1To4", "Dly2To1",
                                              "Dly2To3", "Dly2To4", "Dly3To1", "Dly3To2",
                                              "Dly3To4", "Dly4To1", "Dly4To2", "Dly4To3"};
  for (Integer l = 0; l < 4; ++l) {
    const std::string N = std::to_string(l + 1);
    const std::string Length = "Length" + N, Feedback = "Feedback" + N, Pan = "Pan" + N,
                      ModAmt = "Pan" + N + "ModAmt", ModFrq = "Pan" + N + "ModFrq",
                      Filter = "Filter" + N, Type = "Filter Type" + N, Cutoff = "Cutoff" + N,
                      Q = "Q" + N, Bandwidth = "Bandwidth" + N;
    // Rows of a kind lie side by side, one per line, so l is added to each base number;
    // ParameterChanged subtracts the same bases to find the line again.
    DefineFXRows(*this, {{7 + l, 8, Length.c_str(), 0, 512, 1, 4096, kFXLengthText},
                         {11 + l, 53, Feedback.c_str(), 0, 64, -127, 127, "Feedback amount"},
                         {15 + l, 30, Pan.c_str(), 0, 64, 0, 127, ""},
                         {19 + l, 34, ModAmt.c_str(), 0, 0, -1000, 1000, "ModAmt"},
                         {23 + l, 34, ModFrq.c_str(), 0, 176, 0, 212, "ModFrq"},
                         {39 + l, 11, Filter.c_str(), 0, 0, 0, 1, ""},
                         {43 + l, 39, Type.c_str(), 1, 0, 0, 50, "Filter function to use ."},
                         {47 + l, 49, Cutoff.c_str(), 1, 4096, 10, 16384, kFXCutoffText},
                         {51 + l, 34, Q.c_str(), 1, 1, 1, 1000, "Filter resonance"},
                         {55 + l, 34, Bandwidth.c_str(), 1, 1, 1, 1000, "Filter Bandwidth"}});
  }
  for (Integer r = 0; r < 12; ++r)
    DefineFXRows(*this, {{27 + r, 53, kRouteNames[r], 0, 0, -1000, 1000, ""}});
  return 1;
}

// Row 6 holds the unit for all four lines. When the length cannot be converted, no request is made
// and the line keeps what it has.
void TToneCellEffect::RequestLine(Integer l) {
  Integer N = 0;
  if (FXLengthSamples(*this, FXValue(*this, 6), FXValue(*this, 7 + l), N)) FLine[l].Line.Request(N);
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (Index == 4) {
    FDryLevel = V * 0.01f;
  } else if (Index == 5) {
    FWetLevel = V * 0.01f;
  } else if (Index == 6) {
    TempoChanged();
  } else if (Index >= 7 && Index <= 10) {
    RequestLine(Index - 7);
    FResizePending = 1;
  } else if (Index >= 11 && Index <= 14) {
    FLine[Index - 11].Feedback = V * kFXValueScale;
  } else if (Index >= 15 && Index <= 18) {
    FLine[Index - 15].Pan = V * kFXValueScale;
  } else if (Index >= 19 && Index <= 22) {
    FLine[Index - 19].ModAmount = V * 0.001f;
  } else if (Index >= 23 && Index <= 26) {
    // RenderBlock adds the step once per block, so the frequency is scaled by the inverse control
    // rate. The default 176 stands for note 72, as 104 is taken off.
    FLine[Index - 23].PhaseStep = NoteToFrequency(static_cast<Single>(V - 104)) * FInvControlRate;
  } else if (Index >= 27 && Index <= 38) {
    const Integer* R = kRoutes[Index - 27];
    // Row 27 has the pair {0, 1}: it sets how much the first line takes in from the second, 500
    // giving 0.5.
    FRoute[R[0]][R[1]] = V * 0.001f;
  } else if (Index >= 39 && Index <= 42) {
    FLine[Index - 39].FilterOn = V > 0;
  } else if (Index >= 43 && Index <= 58) {
    // Four rows of a kind, one per line: type, cutoff, Q, bandwidth.
    TLineState& L = FLine[(Index - 43) % 4];
    // Row 48 is 5 past 43: 5 % 4 picks the second line and 5 / 4 its cutoff.
    SetFilterRow((Index - 43) / 4, V, L.FilterL, L.FilterR);
  }
}

void TToneCellEffect::TempoChanged() {
  for (Integer l = 0; l < 4; ++l) RequestLine(l);
  FResizePending = 1;
}

void TToneCellEffect::ResizeBuffers() {
  FResizePending = 0;
  for (TLineState& L : FLine) L.Line.Apply();
}

void TToneCellEffect::RenderBlock() {
  ResizeBuffers();
  const TStereoIO IO = StereoIO(*this);
  for (const TLineState& L : FLine)
    if (L.Line.Length <= 0) return;
  Single GainL[4], GainR[4];
  for (Integer l = 0; l < 4; ++l) {
    TLineState& L = FLine[l];
    const Single Ph = L.Phase;
    // A parabola in place of a sine: phase 0.5 gives 0.75, 1 gives 1, 2 gives 0, and negative
    // phases mirror this. ModAmount then scales the swing.
    const Single M = Ph * (2.0f - std::fabs(Ph)) * L.ModAmount;
    L.Phase += L.PhaseStep;
    // The curve is 0 at both -2 and 2, so taking off 4 carries the phase over to the start of the
    // next cycle without a jump.
    if (L.Phase > 2.0f) L.Phase -= 4.0f;
    // Pan 0.5 with a swing of 0.75 stops at 1, fully right. The clamp keeps both gains within 0 to
    // 1; they add up to 1 and hold for the whole block.
    const Single Pan = std::clamp(L.Pan + M, 0.0f, 1.0f);
    GainL[l] = 1.0f - Pan;
    GainR[l] = Pan;
  }
  const Single Dry = FDryLevel, Wet = FWetLevel;
  const Single(&Rt)[4][4] = FRoute;
  TFXLine* Ln[4] = {&FLine[0].Line, &FLine[1].Line, &FLine[2].Line, &FLine[3].Line};
  Integer P[4] = {Ln[0]->Position, Ln[1]->Position, Ln[2]->Position, Ln[3]->Position};
  for (Integer f = 0; f < IO.Frames; ++f) {
    for (Integer ch = 0; ch < 2; ++ch) {
      const Single X = IO.In[2 * f + ch];
      const Single* G = ch == 0 ? GainL : GainR;
      Single C[4];
      for (Integer l = 0; l < 4; ++l) C[l] = (ch == 0 ? Ln[l]->Left : Ln[l]->Right)[static_cast<size_t>(P[l])];
      Single O = (C[0] * G[0] + C[1] * G[1] + C[2] * G[2] + C[3] * G[3]) * Wet;
      // The sums work in place, so a later line takes in earlier ones already updated: with empty
      // lines, X = 1 and Rt[1][0] = 0.5, C[0] becomes 1 and C[1] becomes 1.5. Reordering them
      // changes the sound.
      C[0] = C[0] + X + C[1] * Rt[0][1] + C[2] * Rt[0][2] + C[3] * Rt[0][3];
      C[1] = C[1] + X + C[0] * Rt[1][0] + C[2] * Rt[1][2] + C[3] * Rt[1][3];
      C[2] = C[2] + X + C[0] * Rt[2][0] + C[1] * Rt[2][1] + C[3] * Rt[2][3];
      C[3] = C[3] + X + C[0] * Rt[3][0] + C[1] * Rt[3][1] + C[2] * Rt[3][2];
      IO.Out[2 * f + ch] = O + Dry * X;
      for (Integer l = 0; l < 4; ++l) {
        TLineState& L = FLine[l];
        // Feedback scales the input along with the echoes, so at 0 nothing new is put into the
        // line.
        Single Cell = C[l] * L.Feedback;
        if (L.FilterOn) Cell = RunFilter(ch == 0 ? L.FilterL : L.FilterR, Cell);
        (ch == 0 ? Ln[l]->Left : Ln[l]->Right)[static_cast<size_t>(P[l])] = Cell;
      }
    }
    // Both channels must be done first, as they share the position.
    for (Integer l = 0; l < 4; ++l)
      if (++P[l] >= Ln[l]->Length) P[l] = 0;
  }
  for (Integer l = 0; l < 4; ++l) Ln[l]->Position = P[l];
}

}  // namespace FXMultiDelay1

TToneCellHandle NewCardForEchoDelay() { return (new FXEchoDelay1::TToneCellEffect())->GetHandle(); }
TToneCellHandle NewCardForMultiDelay() { return (new FXMultiDelay1::TToneCellEffect())->GetHandle(); }
