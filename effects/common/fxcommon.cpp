/*
 * Provides the plumbing that effect cards build on: filling and reading parameter rows, turning
 * lengths into sample counts, locating a block's stereo buffers and computing filter coefficients.
 * Row definitions write into the card's controller table, and FXValue reads the same entries back
 * through their ranges. TFXLine splits a length change in two: Request allocates, then Apply swaps
 * the memory in and settles Length and Position at the start of a block. Rows or ports a card
 * lacks are skipped or answered with zero, no frames or null.
 */
#include "effects/common/fxcommon.h"

#include <cmath>
#include <limits>
#include <string>

#include "dsp/cardparams/cardcontroller.h"
#include "foundation/base/qnmath.h"
#include "rack/channelsums.h"

void DefineFXRows(TToneCellBase& Card, std::initializer_list<TFXParamRow> Rows) {
  for (const TFXParamRow& R : Rows) {
    if (R.Index < 0 || static_cast<size_t>(R.Index) >= Card.FControllers.size()) continue;
    SetControllerInfo(R.Kind, Card.FControllers[static_cast<size_t>(R.Index)], R.Name, R.Flag,
                      R.Default, R.Min, R.Max, R.Description);
  }
}

void DefineNumberedRows(TToneCellBase& Card, Integer First, Integer Count, SmallInt Kind, const char* Name, Byte Flag,
                        Integer Default, Integer Min, Integer Max, const char* Description) {
  // The suffix counts from 1 whatever First is: First 10 and Count 3 name rows 10 to 12 with 1 to
  // 3.
  for (Integer k = 0; k < Count; ++k)
    if (First + k >= 0 && static_cast<size_t>(First + k) < Card.FControllers.size())
      SetControllerInfo(Kind, Card.FControllers[static_cast<size_t>(First + k)], std::string(Name) + std::to_string(k + 1),
                        Flag, Default, Min, Max, Description);
}

Integer FXValue(const TToneCellBase& Card, Integer Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Card.FControllers.size()) return 0;
  const TToneCellController& C = Card.FControllers[static_cast<size_t>(Index)];
  // Only the returned value is clamped; the stored one stays as it was.
  return ClampToParameterRange(C, C.Value);
}

TStereoIO StereoIO(TToneCellBase& Card) {
  TStereoIO IO;
  if (Card.FInputs.empty() || Card.FOutputs.empty() || !Card.FInputs[0].InputSum ||
      !Card.FOutputs[0].OutputSum)
    return IO;
  std::vector<Single>& In = Card.FInputs[0].InputSum->FSum;
  std::vector<Single>& Out = Card.FOutputs[0].OutputSum->FBlock;
  // The buffers interleave left and right, hence the halving. A block size of 256 with 512 input
  // and 400 output samples gives 200 frames. The pointers borrow the vectors' storage and last
  // only until those reallocate.
  const size_t Frames = std::min({static_cast<size_t>(std::max<Integer>(0, Card.FBlockSize)),
                                  In.size() / 2, Out.size() / 2});
  IO.In = In.data();
  IO.Out = Out.data();
  IO.Frames = static_cast<Integer>(Frames);
  return IO;
}

bool FXLengthSamples(const TTonecellFX& Card, Integer Unit, Double Length, Integer& Samples) {
  Double S;
  if (Unit == 0) {
    S = Length * Card.FSamplesPerMs;
  } else if (Unit == 1) {
    const Single MsPerTick = Card.SongMsPerTick();
    // Ten ticks of 2.5 ms at 48 samples per ms make 1200 samples. An unusable tempo gives 0, which
    // the lower bound below raises to 1.
    S = std::isfinite(MsPerTick) && MsPerTick > 0
            ? static_cast<Double>(RoundDoubleToInt(Length * MsPerTick * Card.FSamplesPerMs))
            : 0.0;
  } else {
    return false;
  }
  // Written as a negation so that NaN also becomes 1. The upper cap keeps the cast in range and
  // leaves room for doubling the count.
  if (!(S >= 1)) S = 1;
  const Double Most = std::numeric_limits<Integer>::max() / 4;
  Samples = static_cast<Integer>(std::min(S, Most));
  return true;
}

void DefineDelayRows(TToneCellBase& Card, Integer Dry, Integer Wet, Integer Length, Integer Feedback) {
  DefineFXRows(Card, {FXDryRow(27, Dry),
                      FXWetRow(27, Wet),
                      {6, 16, "Length Unit", 0, 0, 0, 1, kFXUnitText},
                      {7, 8, "Length", 0, Length, 1, 4096, kFXLengthText},
                      {8, 53, "Feedback", 0, Feedback, -127, 127, "Feedback amount"}});
}

void DefineFilterRows(TToneCellBase& Card, Integer First, Byte Flag, SmallInt CutoffKind, const char* TypeText) {
  // The offsets 0 to 3 from First must stay in step with the Which values of SetFilterRow, which
  // turns a Q or Bandwidth of 500 into 0.5.
  DefineFXRows(Card, {{First, 39, "Filter Type", Flag, 0, 0, 50, TypeText},
                      {First + 1, CutoffKind, "Cutoff", Flag, 4096, 10, 16384, kFXCutoffText},
                      {First + 2, 34, "Q", Flag, 1, 1, 1000, "Filter resonance"},
                      {First + 3, 34, "Bandwidth", Flag, 1, 1, 1000, "Filter Bandwidth"}});
}

bool SetFilterRow(Integer Which, Integer Value, TDSPMultiFilter& Left, TDSPMultiFilter& Right) {
  if (Which < 0 || Which > 3) return false;
  for (TDSPMultiFilter* F : {&Left, &Right}) {
    if (Which == 0) {
      F->SetFilterType(static_cast<Single>(Value));
      continue;
    }
    TDSPFilter* Inner = F->Filter();
    // A channel without an inner filter is skipped, yet the row still counts as handled.
    if (!Inner) continue;
    if (Which == 1) Inner->SetCutoff(static_cast<Single>(Value));
    else if (Which == 2) Inner->SetResonance(Value * 0.001f);
    else Inner->SetBandwidth(Value * 0.001f);
  }
  return true;
}

void TFXLine::Request(Integer Samples) {
  Requested = std::max<Integer>(1, Samples);
  Pending = true;
  const size_t N = static_cast<size_t>(Requested);
  // The lines already fit, so memory prepared for an earlier request is dropped and the audio in
  // them is kept.
  if (Left.size() == N && Right.size() == N) {
    std::vector<Single>().swap(FNextLeft);
    std::vector<Single>().swap(FNextRight);
    return;
  }
  std::vector<Single>(N, 0.0f).swap(FNextLeft);
  std::vector<Single>(N, 0.0f).swap(FNextRight);
}

void TFXLine::Apply() {
  if (!Pending) return;
  Pending = false;
  const size_t N = static_cast<size_t>(Requested);
  // If the prepared memory does not match either, the current lines stay and Length below follows
  // their real size.
  if (Left.size() != N || Right.size() != N) {
    if (FNextLeft.size() == N && FNextRight.size() == N) {
      // A line of a new length starts silent.
      Left.swap(FNextLeft);
      // The old memory now sits in the prepared pair, so nothing is freed here; the next Request
      // or Free releases it.
      Right.swap(FNextRight);
    }
  }
  Length = static_cast<Integer>(std::min(Left.size(), Right.size()));
  if (Position >= Length) Position = 0;
}

void TFXLine::Free() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  for (std::vector<Single>* V : {&Left, &Right, &FNextLeft, &FNextRight}) std::vector<Single>().swap(*V);
  Length = 0;
  Position = 0;
}

void TFXResonantFilter::Design(Integer Mode, Single Cutoff, Single Damping, Integer SampleRate,
                               Integer SamplesPerMs) {
  if (SampleRate <= 0) return;
  const Single Nyquist = static_cast<Single>(SampleRate / 2);
  const Single Pi = 3.14159265358979f;
  Single F;
  if (Mode == 0) {
    // At 48000 Hz and 48 samples per ms, a cutoff of 1000 becomes 23000, just under the limit of
    // 23040. The inner max keeps the upper bound from falling below 50, which std::clamp requires.
    F = std::clamp(Nyquist - Cutoff, 50.0f, std::max(50.0f, Nyquist - 20.0f * SamplesPerMs));
  } else {
    F = std::clamp(Cutoff, 25.0f, Nyquist);
  }
  // For the low-pass, the tangent of the mirrored frequency equals the cotangent of the cutoff, so
  // both modes share the formulas for A0, A2 and B2.
  const Single C = std::tan(Pi * F / static_cast<Single>(SampleRate));
  const Single R = Damping;
  A0 = 1.0f / (1.0f + R * C + C * C);
  A2 = A0;
  B2 = (1.0f - R * C + C * C) * A0;
  // The sign of A1 sets the response at 0 Hz: the low-pass passes it at gain 1, while in the
  // high-pass A0 + A1 + A2 cancels to 0. The histories are left alone, so a redesign continues
  // from the running signal.
  if (Mode == 0) {
    A1 = 2.0f * A0;
    B1 = 2.0f * (1.0f - C * C) * A0;
  } else {
    A1 = -2.0f * A0;
    B1 = 2.0f * (C * C - 1.0f) * A0;
  }
}

void SetupTwoInputs(TToneCellBase& Card, const char* Name0, const char* Text0, const char* Name1,
                    const char* Text1) {
  Card.FInputCount = 2;
  Card.FOutputCount = 1;
  Card.CreatePorts();
  const char* Names[2][2] = {{Name0, Text0}, {Name1, Text1}};
  for (size_t p = 0; p < 2 && p < Card.FInputs.size(); ++p)
    if (TInputChannelSum* S = Card.FInputs[p].InputSum) {
      S->Caption = Names[p][0];
      S->Description = Names[p][1];
    }
}

const Single* SecondInput(TToneCellBase& Card, Integer Frames) {
  if (Card.FInputs.size() < 2 || !Card.FInputs[1].InputSum) return nullptr;
  const std::vector<Single>& S = Card.FInputs[1].InputSum->FSum;
  // Two samples per frame: 256 frames need 512. A shorter sum gives null, so callers must test the
  // pointer before reading.
  return S.size() >= static_cast<size_t>(2 * std::max<Integer>(0, Frames)) ? S.data() : nullptr;
}
