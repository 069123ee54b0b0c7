/*
 * Runs kernels sample by sample: operands are loaded into FA and FB, the virtual Process turns
 * them into FOut, and FOut is stored in the output block. ProcessBuffer takes the operands from
 * the kernel's own blocks, the input routines from FInputs. The setters also run
 * UpdateCoefficients, which the sample loops do not, so state derived there belongs to the operand
 * last set. The multi-input base keeps vectors of values and block pointers instead and binds its
 * routines when the input count is set.
 */
#include "dsp/math/dspmathcontrol.h"

#include <algorithm>

namespace {

// Blocks are never empty in memory, so routines over an empty block and
// pointers into it stay valid.
size_t BlockAllocation(Integer BlockSize) { return BlockSize > 0 ? static_cast<size_t>(BlockSize) : 1; }

}  // namespace

void TDSPMathControl::UpdateCoefficients() { FState = 0; }

// ---- One operand ----------------------------------------------------------

void TDSPMathControlOneOperand::SetOperandA(Single Value) {
  // The value is stored before the virtual call because overrides such as TDSPOnlyPos1Op derive
  // their flag from FA.
  FA = Value;
  UpdateCoefficients();
}

void TDSPMathControlOneOperand::SetOperandAAll(Single Value) {
  SetOperandA(Value);
  // ProcessBuffer reloads FA from FABuf for every sample, so the value must be in the block too or
  // it would be overwritten there.
  if (FABuf != nullptr) FillBuffer(FABuf, FA);
}

void TDSPMathControlOneOperand::AllocateBuffers() {
  TDSPMathControl::AllocateBuffers();
  if (!FOwnBuffers) return;
  FAStore.assign(BlockAllocation(FBlockSize), 0.0f);
  // The pointer is taken after assign, which may move the storage.
  FABuf = FAStore.data();
}

void TDSPMathControlOneOperand::FreeBuffers() {
  TDSPMathControl::FreeBuffers();
  FAStore.clear();
}

void TDSPMathControlOneOperand::ClearBufferPointers() {
  TDSPMathControl::ClearBufferPointers();
  FABuf = nullptr;
}

void TDSPMathControlOneOperand::ProcessBuffer() {
  for (Integer i = 0; i <= FBlockLast; ++i) {
    // Process takes no arguments, so the operand goes through the field. After the loop FA and
    // FOut hold the last sample's values.
    FA = FABuf[i];
    Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPMathControlOneOperand::ProcessInputBlock() {
  const Single* A = FInputs[0];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FA = A[i];
    Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPMathControlOneOperand::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FA = FInputs[0][i];
  Process();
  FOutBuf[i] = FOut;
}

// ---- Two operands ---------------------------------------------------------

void TDSPMathControlTwoOperands::SetOperandB(Single Value) {
  FB = Value;
  UpdateCoefficients();
}

void TDSPMathControlTwoOperands::SetOperandBAll(Single Value) {
  SetOperandB(Value);
  if (FBBuf != nullptr) FillBuffer(FBBuf, FB);
}

void TDSPMathControlTwoOperands::AllocateBuffers() {
  TDSPMathControlOneOperand::AllocateBuffers();
  if (!FOwnBuffers) return;
  FBStore.assign(BlockAllocation(FBlockSize), 0.0f);
  FBBuf = FBStore.data();
}

void TDSPMathControlTwoOperands::FreeBuffers() {
  TDSPMathControlOneOperand::FreeBuffers();
  FBStore.clear();
}

void TDSPMathControlTwoOperands::ClearBufferPointers() {
  TDSPMathControlOneOperand::ClearBufferPointers();
  FBBuf = nullptr;
}

void TDSPMathControlTwoOperands::ProcessBuffer() {
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FA = FABuf[i];
    FB = FBBuf[i];
    Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPMathControlTwoOperands::ProcessInputBlock() {
  const Single* A = FInputs[0];
  const Single* B = FInputs[1];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FA = A[i];
    FB = B[i];
    Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPMathControlTwoOperands::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FA = FInputs[0][i];
  FB = FInputs[1][i];
  Process();
  FOutBuf[i] = FOut;
}

void TDSPOnlyPos1Op::UpdateCoefficients() {
  TDSPMathControlOneOperand::UpdateCoefficients();
  // Zero and NaN both fail this comparison and count as not positive.
  FAPositive = FA > 0 ? 1 : 0;
  if (!FAPositive) FOut = 0;
}

void TDSPOnlyPos2Op::UpdateCoefficients() {
  TDSPMathControlTwoOperands::UpdateCoefficients();
  FBPositive = FB > 0 ? 1 : 0;
  if (!FBPositive) FOut = 0;
}

// ---- Multi-input ----------------------------------------------------------

TDSPMultiOp::TDSPMultiOp() = default;

void TDSPMultiOp::SetInputCount(SmallInt N) {
  if (N < 0) N = 0;
  // The order matters: AllocateBuffers sizes the store from FInputCount and writes FValueBufs by
  // index, so both must be set up before it runs. A negative count is treated as 0.
  FreeBuffers();
  FInputCount = N;
  FValues.assign(static_cast<size_t>(N), 0.0f);
  FValueBufs.assign(static_cast<size_t>(N), nullptr);
  ClearBufferPointers();
  AllocateBuffers();
  for (auto& Store : FValueStore) std::fill(Store.begin(), Store.end(), 0.0f);
  // Earlier input pointers are dropped here, so inputs must be connected after the count is set.
  FMultiInputs.assign(static_cast<size_t>(N), ZeroBlock);
  RefreshInputCache(ZeroBlock);
  if (N == 3) {
    FBlockProc = TDSPMethod::Bind(this, &TDSPMultiOp::Process3Block);
    FSampleProc = TDSPMethod::Bind(this, &TDSPMultiOp::Process3Sample);
  } else {
    FBlockProc = TDSPMethod::Bind(this, &TDSPMultiOp::ProcessInputBlock);
    FSampleProc = TDSPMethod::Bind(this, &TDSPMultiOp::ProcessInputSample);
  }
}

void TDSPMultiOp::SetMultiInput(Integer Index, const Single* Block) {
  // Index must be within 0..FInputCount - 1. The first three pointers are mirrored because the
  // three-input routines read FIn0 to FIn2 and not the vector.
  FMultiInputs[static_cast<size_t>(Index)] = Block;
  if (Index == 0) FIn0 = Block;
  if (Index == 1) FIn1 = Block;
  if (Index == 2) FIn2 = Block;
}

// Unfed should be the neutral block of the operation, zeros for a sum and ones for a product. With
// two inputs, FIn2 takes it.
void TDSPMultiOp::RefreshInputCache(const Single* Unfed) {
  FIn0 = FMultiInputs.size() > 0 ? FMultiInputs[0] : Unfed;
  FIn1 = FMultiInputs.size() > 1 ? FMultiInputs[1] : Unfed;
  FIn2 = FMultiInputs.size() > 2 ? FMultiInputs[2] : Unfed;
}

void TDSPMultiOp::AllocateBuffers() {
  TDSPControl::AllocateBuffers();
  FValueStore.clear();
  if (!FOwnBuffers) return;
  FValueStore.resize(static_cast<size_t>(FInputCount));
  for (size_t k = 0; k < FValueStore.size(); ++k) {
    FValueStore[k].assign(BlockAllocation(FBlockSize), 0.0f);
    FValueBufs[k] = FValueStore[k].data();
  }
}

void TDSPMultiOp::FreeBuffers() {
  TDSPControl::FreeBuffers();
  FValueStore.clear();
  // The pointers would dangle once the store is cleared. The vector keeps its length so that
  // AllocateBuffers can fill it by index.
  for (auto& P : FValueBufs) P = nullptr;
}
