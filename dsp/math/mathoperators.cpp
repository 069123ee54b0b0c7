/*
 * Computes sums and products over a variable number of inputs, and supplies the special cases of a
 * few single kernels. For the multi-input kernels, Process works on the set values, ProcessBuffer
 * on the kernel's own blocks and the input routines on the connected blocks. Division and clipping
 * bypass FA, FB and FOut in their input routines and write straight to the output block.
 */
#include "dsp/math/mathoperators.h"

// ---- Multi-input ----------------------------------------------------------

void TDSPMultiAdd::Process() {
  Single S = 0;
  for (Single V : FValues) S += V;
  FOut = S;
}

void TDSPMultiAdd::ProcessBuffer() {
  const Integer N = FInputCount;
  for (Integer i = 0; i <= FBlockLast; ++i) {
    Single S = 0;
    for (Integer k = 0; k < N; ++k) S += FValueBufs[static_cast<size_t>(k)][i];
    FOutBuf[i] = S;
  }
}

void TDSPMultiAdd::ProcessInputBlock() {
  const Integer N = FInputCount;
  const Single* const* In = FMultiInputs.data();
  for (Integer i = 0; i <= FBlockLast; ++i) {
    Single S = 0;
    for (Integer k = 0; k < N; ++k) S += In[k][i];
    FOutBuf[i] = S;
  }
}

void TDSPMultiAdd::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  Single S = 0;
  for (const Single* In : FMultiInputs) S += In[i];
  FOutBuf[i] = S;
}

void TDSPMultiAdd::Process3Block() {
  const Single* A = FIn0;
  const Single* B = FIn1;
  const Single* C = FIn2;
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = A[i] + B[i] + C[i];
}

void TDSPMultiAdd::Process3Sample() {
  const SmallInt i = CurrentSampleIndex;
  FOutBuf[i] = FIn0[i] + FIn1[i] + FIn2[i];
}

// The base connects every input to ZeroBlock, which would force the product to 0. The inputs are
// therefore moved to OneBlock and the cache refreshed after it, so an unconnected input leaves the
// product unchanged.
void TDSPMultiMultiply::SetInputCount(SmallInt N) {
  TDSPMultiOp::SetInputCount(N);
  for (auto& In : FMultiInputs) In = OneBlock;
  RefreshInputCache(OneBlock);
}

void TDSPMultiMultiply::Process() {
  Single P = 1;
  for (Single V : FValues) P *= V;
  FOut = P;
}

void TDSPMultiMultiply::ProcessBuffer() {
  const Integer N = FInputCount;
  for (Integer i = 0; i <= FBlockLast; ++i) {
    // The product below starts from block 0, which does not exist without inputs, so the empty
    // product 1 is written here.
    if (N == 0) {
      FOutBuf[i] = 1;
      continue;
    }
    Single P = FValueBufs[0][i];
    for (Integer k = 1; k < N; ++k) P *= FValueBufs[static_cast<size_t>(k)][i];
    FOutBuf[i] = P;
  }
}

void TDSPMultiMultiply::ProcessInputBlock() {
  const Integer N = FInputCount;
  const Single* const* In = FMultiInputs.data();
  for (Integer i = 0; i <= FBlockLast; ++i) {
    Single P = 1;
    for (Integer k = 0; k < N; ++k) P *= In[k][i];
    FOutBuf[i] = P;
  }
}

void TDSPMultiMultiply::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  Single P = 1;
  for (const Single* In : FMultiInputs) P *= In[i];
  FOutBuf[i] = P;
}

void TDSPMultiMultiply::Process3Block() {
  const Single* A = FIn0;
  const Single* B = FIn1;
  const Single* C = FIn2;
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = A[i] * B[i] * C[i];
}

void TDSPMultiMultiply::Process3Sample() {
  const SmallInt i = CurrentSampleIndex;
  FOutBuf[i] = FIn0[i] * FIn1[i] * FIn2[i];
}

// ---- Single kernels -------------------------------------------------------

void TDSPCotan::UpdateCoefficients() {
  TDSPOneOpKernel<TDSPCotan>::UpdateCoefficients();
  FANonZero = FA != 0 ? 1 : 0;
  if (!FANonZero) FOut = 0;
}

TDSPMultiply2::TDSPMultiply2() {
  // An input left unconnected acts as a factor of 1, so the other operand passes through.
  FInputs[0] = OneBlock;
  FInputs[1] = OneBlock;
}

void TDSPDivide::UpdateCoefficients() {
  TDSPTwoOpKernel<TDSPDivide>::UpdateCoefficients();
  // Negative zero also counts as zero, while NaN counts as nonzero.
  FBNonZero = FB != 0 ? 1 : 0;
  if (!FBNonZero) FOut = 0;
}

void TDSPDivide::ProcessInputBlock() {
  const Single* A = FInputs[0];
  const Single* B = FInputs[1];
  // A zero divisor gives 0 instead of infinity or NaN, tested for each sample because the flag
  // reflects only the last set operand.
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = B[i] == 0 ? 0.0f : A[i] / B[i];
}

void TDSPDivide::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  const Single B = FInputs[1][i];
  FOutBuf[i] = B == 0 ? 0.0f : FInputs[0][i] / B;
}

namespace {

// The lower bound wins when the bounds cross: with Lo = 1 and Hi = 0, V = 0.5 gives 1, but V = 2
// gives 0. A NaN value fails both tests and is returned unchanged.
inline Single ClampLowerFirst(Single V, Single Lo, Single Hi) {
  if (V < Lo) return Lo;
  if (V > Hi) return Hi;
  return V;
}

}  // namespace

void TDSPClipper::ProcessBuffer() {
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = ClampLowerFirst(FInBuf[i], FABuf[i], FBBuf[i]);
}

void TDSPClipper::ProcessInputBlock() {
  // The signal takes input 0 and moves the bounds to inputs 1 and 2, so the inherited loops, which
  // load FA and FB from inputs 0 and 1, would not fit.
  const Single* S = FInputs[0];
  const Single* Lo = FInputs[1];
  const Single* Hi = FInputs[2];
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = ClampLowerFirst(S[i], Lo[i], Hi[i]);
}

void TDSPClipper::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FOutBuf[i] = ClampLowerFirst(FInputs[0][i], FInputs[1][i], FInputs[2][i]);
}
