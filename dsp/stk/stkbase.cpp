/*
 * Runs a direct-form filter and places the read position of three delay lines, which reuse the
 * filter's input buffer as a ring of FSize slots. SetMaxDelay has to come before a useful
 * SetDelay, because the read position is worked out from FSize and FWriteIndex. SetDelay turns a
 * delay into FReadIndex and, in the interpolating lines, a fraction or an all-pass coefficient.
 * Each tick then moves both indices by one, so their distance holds until the next SetDelay.
 */
#include "dsp/stk/stkbase.h"

#include <algorithm>

#include "foundation/base/qnmessages.h"

namespace {

// Room beyond the line's size, as the lines have always had.
constexpr Integer BufferSpare = 100;

}  // namespace

void TDSPSTK_Filter::Clear() {
  std::fill(FInputsBuf.begin(), FInputsBuf.end(), 0.0f);
  std::fill(FOutputsBuf.begin(), FOutputsBuf.end(), 0.0f);
  FLastAllPassInput = 0;
  FOut = 0;
}

// A delay of D needs D + 1 slots, since the newest sample takes one itself. The indices wrap at
// FSize, so the spare slots stay outside the ring.
void TDSPSTK_Filter::SetMaxDelay(Integer MaxDelay, Single Delay) {
  FSize = MaxDelay + 1;
  FInputsBuf.assign(static_cast<size_t>(std::max<Integer>(FSize, 0) + BufferSpare), 0.0f);
  Clear();
  FWriteIndex = 0;
  SetDelay(Delay);
}

// A changed count recreates that side's history as zeros, while an unchanged one keeps it, so
// coefficients can move in mid-signal. B and A must each hold at least one entry, even for counts
// below 1.
void TDSPSTK_Filter::SetCoefficients(Integer NB, const Single* B, Integer NA, const Single* A) {
  if (NB < 1) NB = 1;
  if (NA < 1) NA = 1;
  if (NB != FNB) {
    FNB = NB;
    FB.assign(static_cast<size_t>(NB), 0.0f);
    FInputsBuf.assign(static_cast<size_t>(NB), 0.0f);
  }
  if (NA != FNA) {
    FNA = NA;
    FA.assign(static_cast<size_t>(NA), 0.0f);
    FOutputsBuf.assign(static_cast<size_t>(NA), 0.0f);
  }
  // Arrays sized by an earlier delay set-up may be longer than the counts;
  // the filter reads only the first NB and NA entries.
  if (FB.size() < static_cast<size_t>(NB)) FB.resize(static_cast<size_t>(NB), 0.0f);
  if (FA.size() < static_cast<size_t>(NA)) FA.resize(static_cast<size_t>(NA), 0.0f);
  if (FInputsBuf.size() < static_cast<size_t>(NB)) FInputsBuf.resize(static_cast<size_t>(NB), 0.0f);
  if (FOutputsBuf.size() < static_cast<size_t>(NA)) FOutputsBuf.resize(static_cast<size_t>(NA), 0.0f);
  for (Integer i = 0; i < NB; ++i) FB[static_cast<size_t>(i)] = B[i];
  for (Integer i = 0; i < NA; ++i) FA[static_cast<size_t>(i)] = A[i];
  const Single A0 = A[0];
  // B = {2} and A = {2, 1} become b0 = 1 and a1 = 0.5, which gives y = x - 0.5 y[-1].
  if (A0 != 1.0f && A0 != 0.0f) {
    for (Integer i = 0; i < NB; ++i) FB[static_cast<size_t>(i)] /= A0;
    for (Integer i = 1; i < NA; ++i) FA[static_cast<size_t>(i)] /= A0;
    FA[0] = 1;
  }
}

void TDSPSTK_Filter::Process() {
  Single* In = FInputsBuf.data();
  Single* Out = FOutputsBuf.data();
  In[0] = FGain * FIn;
  Single Y = 0;
  // Running from the oldest input down uses each slot before its newer neighbour overwrites it.
  for (Integer i = FNB - 1; i > 0; --i) {
    Y += FB[static_cast<size_t>(i)] * In[i];
    In[i] = In[i - 1];
  }
  Y += FB[0] * In[0];
  // Out[0] holds the sum while the a terms are taken, so the last shift
  // (Out[1] := Out[0]) keeps this sample's output for the next one.
  Out[0] = Y;
  for (Integer i = FNA - 1; i > 0; --i) {
    Out[0] -= FA[static_cast<size_t>(i)] * Out[i];
    Out[i] = Out[i - 1];
  }
  FOut = Out[0];
}

// ---- Delay lines ----------------------------------------------------------

TDSPSTK_DElay::TDSPSTK_DElay() { SetMaxDelay(4096, 2000); }

void TDSPSTK_DElay::SetDelay(Single Delay) {
  if (FSize < 1) {
    // Wrapping a negative read index into a line of no slots would never end.
    ShowErrorMessage("it loop");
    return;
  }
  if (Delay > static_cast<Single>(FSize - 1)) {
    FReadIndex = FWriteIndex + 1;
    FDelay = static_cast<Single>(FSize - 1);
  } else if (Delay >= 0) {
    // With 4097 slots, a write index of 0 and a delay of 2000, this gives -2000, which wraps to
    // 2097.
    FReadIndex = FWriteIndex - DSPRoundEven(Delay);
    FDelay = Delay;
  } else {
    FReadIndex = FWriteIndex;
    FDelay = 0;
  }
  while (FReadIndex < 0) FReadIndex += FSize;
  if (FReadIndex >= FSize) FReadIndex -= FSize;
}

void TDSPSTK_DelayL::SetDelay(Single Delay) {
  if (Delay == FLastSetDelay) return;
  if (FSize < 1) {
    ShowErrorMessage("it loop");
    return;
  }
  FLastSetDelay = Delay;
  Single P;
  if (Delay > static_cast<Single>(FSize - 1)) {
    P = static_cast<Single>(FWriteIndex + 1);
    FDelay = static_cast<Single>(FSize - 1);
  } else if (Delay >= 0) {
    // Write index 10 and delay 2.25 give P = 7.75: index 7 and FAlpha 0.75, so the output takes a
    // quarter of the sample 3 ticks old and three quarters of the one 2 ticks old.
    P = static_cast<Single>(FWriteIndex) - Delay;
    FDelay = Delay;
  } else {
    P = static_cast<Single>(FWriteIndex);
    FDelay = 0;
  }
  while (P < 0) P += static_cast<Single>(FSize);
  FReadIndex = static_cast<Integer>(P);
  FAlpha = P - static_cast<Single>(FReadIndex);
  FOneMinusAlpha = 1.0f - FAlpha;
  // P reaches FSize when the write index is on the last slot and the delay is over the limit.
  if (FReadIndex >= FSize) FReadIndex -= FSize;
}

TDSPSTK_DElayA::TDSPSTK_DElayA() { SetMaxDelay(200, 100); }

void TDSPSTK_DElayA::SetDelay(Single Delay) {
  if (FSize < 1) {
    ShowErrorMessage("it loop");
    return;
  }
  Single P;
  if (Delay > static_cast<Single>(FSize - 1)) {
    FDelay = static_cast<Single>(FSize - 1);
    P = static_cast<Single>(FWriteIndex + 1);
  } else if (Delay >= 0.5f) {
    FDelay = Delay;
    P = static_cast<Single>(FWriteIndex) - Delay + 1.0f;
  } else {
    FDelay = 0.5f;
    P = static_cast<Single>(FWriteIndex) + 0.499f;
  }
  while (P < 0) P += static_cast<Single>(FSize);
  FReadIndex = static_cast<Integer>(P);
  FAlpha = static_cast<Single>(FReadIndex) + 1.0f - P;
  // Keeps FAlpha, the part of the delay left to the all-pass, at 0.5 or more. Write index 10 and
  // delay 2.25 give P = 8.75 and FAlpha 0.25, which becomes index 9 and FAlpha 1.25.
  if (FAlpha < 0.5f) {
    ++FReadIndex;
    FAlpha += 1.0f;
  }
  while (FReadIndex >= FSize) FReadIndex -= FSize;
  FAllPassCoefficient = (1.0f - FAlpha) / (1.0f + FAlpha);
}
