/*
 * Turns a mono signal into reverb one sample at a time, by feeding it through recirculating delay
 * lines in parallel and then through all-passes in series. In the Schroeder and Freeverb kernels
 * the feedback stays inside each line, while the four-comb network also returns its filtered
 * output to its own input. Setters and rate changes push coefficients down to the child filters,
 * and Process then carries samples from child to child through their FIn and FOut fields. The
 * children hold running state, so each must run once per sample and in signal order.
 */
#include "dsp/reverbs/reverbs.h"

#include <cstdint>
#include <cstring>

namespace {

// A NaN fails both comparisons and comes back unchanged.
inline Single ClampSingle(Single X, Single Lo, Single Hi) {
  if (X < Lo) return Lo;
  if (X > Hi) return Hi;
  return X;
}

}  // namespace

// ---- Schroeder ------------------------------------------------------------

TDSPSchroederReverb::TDSPSchroederReverb() {
  // The input routines read FInputs without a null test, so each of the 13 inputs gets a constant
  // block here. The last pass, k = 5, fills inputs 11 and 12.
  FInputs[0] = ZeroBlock;
  for (Integer k = 0; k < 6; ++k) {
    FInputs[2 * k + 1] = HundredBlock;
    FInputs[2 * k + 2] = HalfBlock;
  }
}

// Scales what enters the all-passes; no dry signal is added to the output, so this acts as a wet
// level.
void TDSPSchroederReverb::SetMix(Single X) { FMix = ClampSingle(X, 0.0001f, 0.9999f); }

void TDSPSchroederReverb::SetMaxLengthAll(Integer Ms) {
  FMaxLength = Ms;
  for (Integer k = 0; k < 6; ++k) Delay(k).SetMaxLength(Ms);
}

void TDSPSchroederReverb::SetTimeUnitAll(Integer Unit) {
  FTimeUnit = Unit;
  for (Integer k = 0; k < 6; ++k) Delay(k).SetTimeUnit(Unit);
}

void TDSPSchroederReverb::UpdateCoefficients() {
  for (Integer k = 0; k < 6; ++k) Delay(k).SetSampleRate(FSampleRate, FBlockMs);
}

void TDSPSchroederReverb::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  UpdateCoefficients();
  // The lengths are in ms, so they are applied again once the delays have the new rate.
  SetMaxLengthAll(FMaxLength);
}

void TDSPSchroederReverb::Process() {
  Single Sum = 0;
  for (auto& C : FCombs) {
    C.FIn = FIn;
    C.TDSPCombFilter::Process();
    Sum += C.FOut;
  }
  // The factor 0.25 averages the four combs. If each gives 0.5, the sum is 2, the average 0.5, and
  // a mix of 0.6 sends 0.3 to the first all-pass.
  FAllPasses[0].FIn = Sum * 0.25f * FMix;
  FAllPasses[0].TDSPAllPassFilter::Process();
  FAllPasses[1].FIn = FAllPasses[0].FOut;
  FAllPasses[1].TDSPAllPassFilter::Process();
  const Single O = FAllPasses[1].FOut;
  // Snaps a nearly silent output to exact zero. Only FOut is affected; the delay lines keep their
  // contents.
  FOut = (O > -1e-7f && O < 1e-7f) ? 0.0f : O;
}

void TDSPSchroederReverb::ProcessInputBlock() {
  const Single* In = FInputs[0];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FIn = In[i];
    TDSPSchroederReverb::Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPSchroederReverb::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FIn = FInputs[0][i];
  TDSPSchroederReverb::Process();
  FOutBuf[i] = FOut;
}

void TDSPSchroederReverb::ApplyDelayInputs(Integer i, bool Times) {
  for (Integer k = 0; k < 6; ++k) {
    TDSPDelay& D = Delay(k);
    // With Times false, each delay keeps the time it was last given.
    if (Times) D.SetDelayTime(FInputs[2 * k + 1][i]);
    D.SetFeedback(FInputs[2 * k + 2][i]);
  }
}

void TDSPSchroederReverb::ProcessInputBlock2() {
  ApplyDelayInputs(0, true);
  ProcessInputBlock();
}

void TDSPSchroederReverb::ProcessInputBlock3() {
  ApplyDelayInputs(0, false);
  ProcessInputBlock();
}

void TDSPSchroederReverb::ProcessInputSample2() {
  // Times and feedbacks are taken once per block, so a change at a later sample of these inputs
  // has no effect in that block.
  if (CurrentSampleIndex == 0) ApplyDelayInputs(0, true);
  ProcessInputSample();
}

void TDSPSchroederReverb::ProcessInputSample3() {
  ApplyDelayInputs(CurrentSampleIndex, false);
  ProcessInputSample();
}

// ---- Four-comb network ----------------------------------------------------

TDSPQNReverb1::TDSPQNReverb1() { UpdateCoefficients(); }

void TDSPQNReverb1::SetDampFrequency(Single Hz) {
  // The test sees the unclamped request: 30000 is stored as 22000, so asking for 30000 again sets
  // the cutoff once more.
  if (Hz == FDampFrequency) return;
  FDampFrequency = ClampSingle(Hz, 10, 22000);
  FLowPass.SetCutoff(FDampFrequency);
}

// Keeps the gain of the outer loop below 1 in magnitude. Process reads the field directly, so
// nothing has to be passed on.
void TDSPQNReverb1::SetFeedback(Single X) {
  if (X == FFeedback) return;
  FFeedback = ClampSingle(X, -0.999f, 0.999f);
}

void TDSPQNReverb1::SetSpread(Single X) {
  if (X != FSpread) FSpread = X;
}

void TDSPQNReverb1::SetDecay(Single X) {
  if (X == FDecay) return;
  FDecay = ClampSingle(X, -0.999f, 0.999f);
  ApplyLoopFeedbacks();
}

// The decay drives two combs and two all-passes; the other four loops stay at 0.5. A new decay
// must go through here to reach the children.
void TDSPQNReverb1::ApplyLoopFeedbacks() {
  FCombs[0].SetFeedback(0.5f);
  FCombs[1].SetFeedback(FDecay);
  FCombs[2].SetFeedback(0.5f);
  FCombs[3].SetFeedback(FDecay);
  FAllPasses[0].SetFeedback(FDecay);
  FAllPasses[1].SetFeedback(0.5f);
  FAllPasses[2].SetFeedback(FDecay);
  FAllPasses[3].SetFeedback(0.5f);
}

void TDSPQNReverb1::UpdateCoefficients() {
  // In the order of FMaxLengths, combs first. Each time must stay below its maximum there, as 20
  // does below 50 and 150 below 160.
  static constexpr Single Times[8] = {20, 40, 80, 160, 10, 80, 40, 150};
  FLowPass.SetSampleRate(FSampleRate, FBlockMs);
  for (Integer k = 0; k < 4; ++k) {
    FCombs[k].SetSampleRate(FSampleRate, FBlockMs);
    FAllPasses[k].SetSampleRate(FSampleRate, FBlockMs);
  }
  for (Integer k = 0; k < 4; ++k) {
    FCombs[k].SetMaxLength(FMaxLengths[k]);
    FCombs[k].SetDelayTime(Times[k]);
    FAllPasses[k].SetMaxLength(FMaxLengths[4 + k]);
    FAllPasses[k].SetDelayTime(Times[4 + k]);
  }
  ApplyLoopFeedbacks();
}

void TDSPQNReverb1::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  UpdateCoefficients();
}

void TDSPQNReverb1::Process() {
  // FFedBack comes from the previous sample, which lets the loop close without needing an output
  // that is not yet computed.
  const Single B = FFedBack * FFeedback + FIn;
  for (auto& C : FCombs) {
    C.FIn = B;
    C.TDSPCombFilter::Process();
  }
  TDSPAllPassFilter* A = FAllPasses;
  A[0].FIn = (FCombs[0].FOut + FCombs[2].FOut) * 0.5f;
  A[0].TDSPAllPassFilter::Process();
  A[1].FIn = (FCombs[1].FOut + FCombs[3].FOut) * 0.5f;
  A[1].TDSPAllPassFilter::Process();
  // F carries the direct signal past the combs. With nothing fed back and FIn = 1, B is 1 and F is
  // 1.3. It is added before the third all-pass and subtracted before the fourth, which also needs
  // the third's fresh output.
  const Single F = B + 0.3f * FIn;
  A[2].FIn = (A[0].FOut + F) * 0.5f;
  A[2].TDSPAllPassFilter::Process();
  A[3].FIn = (A[1].FOut - F + A[2].FOut) * 0.333f;
  A[3].TDSPAllPassFilter::Process();
  FOut = A[3].FOut;
  FLowPass.FIn = FOut;
  FLowPass.Process();
  FFedBack = FLowPass.FOut;
}

// ---- Freeverb -------------------------------------------------------------

Single TDSPFreeverbFilter::Undenormal(Single X) {
  // The mask keeps the eight exponent bits of an IEEE single, so 1e-39 becomes 0 while 1e-37
  // passes. Copying the bytes avoids reading a float through an integer pointer, which the
  // language does not allow.
  uint32_t Bits;
  std::memcpy(&Bits, &X, sizeof Bits);
  return (Bits & 0x7F800000u) == 0 ? 0.0f : X;
}

void TDSPFreeverbFilter::SetBufferSize(Integer N) {
  if (N < 1) N = 1;  // a line of no slots would have nowhere to write
  FSize = N;
  FBuffer.resize(static_cast<size_t>(N), 0.0f);
  // Keeps FPosition below FSize, which the Process methods rely on when they index the buffer
  // unchecked.
  if (FPosition >= N) FPosition = 0;
}

// The lines need slots before the first Process. A later change of FSpread takes effect only when
// BuildDelayLines is called again.
TDSPFreeverb::TDSPFreeverb() { BuildDelayLines(); }

void TDSPFreeverb::BuildDelayLines() {
  for (Integer k = 0; k < 8; ++k) FCombs[k].SetBufferSize(CombTuning[k] + FSpread);
  for (Integer k = 0; k < 4; ++k) FAllpasses[k].SetBufferSize(AllpassTuning[k] + FSpread);
}

void TDSPFreeverb::SetRoomSize(Single X) {
  // Maps 0..1 to a feedback of 0.7..0.9999, so 0.5 gives about 0.85. The cap is on the upper side
  // only.
  FRoomSize = X * 0.2999f + 0.7f;
  if (FRoomSize > 1) FRoomSize = 1;
  UpdateCoefficients();
}

void TDSPFreeverb::SetDamp(Single X) {
  // X runs against the damping: 0 gives 0.4 and 1 gives 0.
  FDamping = (1.0f - X) * 0.4f;
  UpdateCoefficients();
}

void TDSPFreeverb::SetFreeze(Single X) {
  FMode = X;
  UpdateCoefficients();
}

void TDSPFreeverb::UpdateCoefficients() {
  // With feedback 1 and damping 0, each comb writes back exactly what it read, plus FIn, so its
  // contents circulate without loss. FRoomSize and FDamping are untouched, so leaving the freeze
  // restores them.
  if (FMode >= 0.5f) {
    FFeedback = 1;
    FDamp = 0;
  } else {
    FFeedback = FRoomSize;
    FDamp = FDamping;
  }
  for (auto& C : FCombs) {
    C.SetFeedback(FFeedback);
    C.SetDamp(FDamp);
  }
}

void TDSPFreeverb::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  for (auto& C : FCombs) C.SetSampleRate(SampleRate, BlockMs);
  for (auto& A : FAllpasses) A.SetSampleRate(SampleRate, BlockMs);
}

void TDSPFreeverb::Process() {
  Single Sum = 0;
  for (auto& C : FCombs) {
    C.FIn = FIn;
    C.TDSPComb::Process();
    Sum += C.FOut;
  }
  // Sum carries the signal from one all-pass to the next. The comb total is not averaged: eight
  // combs at 0.1 put 0.8 into the first.
  for (auto& A : FAllpasses) {
    A.FIn = Sum;
    A.TDSPAllpass::Process();
    Sum = A.FOut;
  }
  FOut = Sum;
}
