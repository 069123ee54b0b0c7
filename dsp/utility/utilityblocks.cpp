/*
 * Computes the block and single-sample forms of pitch conversion, relays, quantizing and
 * switching. Most block routines walk samples 0 to FBlockLast, while the sample routines handle
 * only the one at CurrentSampleIndex. Simple kernels write FOutBuf; the multi relay and multi
 * switch write blocks they own, which SetPairCount and SetSize allocate from the current
 * FBlockSize, so those calls come after the block size is known and before processing. The edge
 * routines also carry FLastControl from call to call and need their samples in time order.
 */
#include "dsp/utility/utilityblocks.h"

#include <algorithm>
#include <cstring>

#include "dsp/math/mathoperators.h"

namespace {

// A block size of 0 or less still yields one sample, so the data pointer of a store is never that
// of an empty vector.
size_t BlockAllocation(Integer BlockSize) { return BlockSize > 0 ? static_cast<size_t>(BlockSize) : 1; }

}  // namespace

void TDSPPitchToFrequency::ProcessInputBlock() {
  const Single* In = FInputs[0];
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = PitchToFrequency(In[i]);
}

void TDSPPitchToFrequency::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FOutBuf[i] = PitchToFrequency(FInputs[0][i]);
}

void TDSPFrequencyToPitch::ProcessInputBlock() {
  const Single* In = FInputs[0];
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = FrequencyToPitch(In[i]);
}

void TDSPFrequencyToPitch::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FOutBuf[i] = FrequencyToPitch(FInputs[0][i]);
}

// The own buffers follow the operands, signal in A and control in B, which is the reverse of the
// input order used by the two routines below.
void TDSPRelay1::ProcessBuffer() {
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = FBBuf[i] > 0 ? FABuf[i] : 0.0f;
}

void TDSPRelay1::ProcessInputBlock() {
  const Single* Control = FInputs[0];
  const Single* Signal = FInputs[1];
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = Control[i] > 0 ? Signal[i] : 0.0f;
}

void TDSPRelay1::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FOutBuf[i] = FInputs[0][i] > 0 ? FInputs[1][i] : 0.0f;
}

void TDSPQuantize::UpdateCoefficients() {
  TDSPMathControlTwoOperands::UpdateCoefficients();
  // The limit comes after the base call, so whatever that call leaves in FB is still raised to
  // MinStep.
  if (FB < MinStep) FB = MinStep;
}

void TDSPQuantize::Process() {
  // The step is limited again here, so an FB written without UpdateCoefficients can't cause a
  // division by 0.
  const Single Step = FB < MinStep ? MinStep : FB;
  FOut = DSPRoundSingle(FA / Step) * Step;
}

void TDSPQuantize::ProcessInputBlock() {
  const Single* In = FInputs[0];
  const Single* StepIn = FInputs[1];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    // The step is a signal of its own and may change at each sample, so the limit is applied
    // inside the loop. Negative steps also become MinStep.
    const Single S = StepIn[i] < MinStep ? MinStep : StepIn[i];
    FOutBuf[i] = S * DSPRoundSingle(In[i] / S);
  }
}

void TDSPQuantize::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  const Single S = FInputs[1][i] < MinStep ? MinStep : FInputs[1][i];
  FOutBuf[i] = S * DSPRoundSingle(FInputs[0][i] / S);
}

void TDSPRelay2::ProcessInputBlock() {
  const Single* Control = FInputs[0];
  const Single* A = FInputs[1];
  const Single* B = FInputs[2];
  for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = Control[i] > 0 ? A[i] : B[i];
}

void TDSPRelay2::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FOutBuf[i] = FInputs[0][i] > 0 ? FInputs[1][i] : FInputs[2][i];
}

// ---- Multi-pair relay -----------------------------------------------------

TDSPMultiRelay::~TDSPMultiRelay() = default;

// Rebuilds everything: pointers taken from the old outputs become invalid and the inputs return to
// ZeroBlock, so a caller must connect the inputs again afterwards. A negative count is treated as
// 0.
void TDSPMultiRelay::SetPairCount(SmallInt N) {
  if (N < 0) N = 0;
  FPairStore.clear();
  FPairOutputs.clear();
  FPairInputs.clear();
  FPairCount = N;
  FPairStore.resize(static_cast<size_t>(N));
  for (auto& Store : FPairStore) {
    Store.assign(BlockAllocation(FBlockSize), 0.0f);
    FPairOutputs.push_back(Store.data());
  }
  // These shortcuts alias the first two outputs and are null when the pair doesn't exist.
  FOutput0 = N > 0 ? FPairOutputs[0] : nullptr;
  FOutput1 = N > 1 ? FPairOutputs[1] : nullptr;
  FPairInputs.assign(2 * static_cast<size_t>(N), ZeroBlock);
}

// Copies sample i of one side of each pair to that pair's output. For pair 1, side B is input 2 *
// 1 + 1 = 3.
inline void TDSPMultiRelay::Select(Integer i, bool PassA) {
  const Integer N = FPairCount;
  const Single* const* In = FPairInputs.data();
  Single* const* Out = FPairOutputs.data();
  const Integer Side = PassA ? 0 : 1;
  for (Integer k = 0; k < N; ++k) Out[k][i] = In[2 * k + Side][i];
}

void TDSPMultiRelay::ProcessInputBlock() {
  const Single* Control = FInputs[0];
  const Single* Threshold = FInputs[1];
  // The comparison is strict, so a control equal to the threshold selects B.
  for (Integer i = 0; i <= FBlockLast; ++i) Select(i, Control[i] > Threshold[i]);
}

void TDSPMultiRelay::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  Select(i, FInputs[0][i] > FInputs[1][i]);
}

void TDSPMultiRelay::ProcessEdgeBlock() {
  const Single* Control = FInputs[0];
  const Single* Threshold = FInputs[1];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    // The previous control is compared with the present threshold, not with the earlier one. A
    // steady control of 1 whose threshold falls from 2 to 0.5 is therefore no edge and gives B.
    Select(i, Control[i] > Threshold[i] && !(FLastControl > Threshold[i]));
    FLastControl = Control[i];
  }
}

// Shares FLastControl with the block form, so a rise is found across calls of either kind. The
// control is stored after the selection; storing it before would hide every edge.
void TDSPMultiRelay::ProcessEdgeSample() {
  const SmallInt i = CurrentSampleIndex;
  const Single Threshold = FInputs[1][i];
  Select(i, FInputs[0][i] > Threshold && !(FLastControl > Threshold));
  FLastControl = FInputs[0][i];
}

void TDSPMultiRelay::ProcessSinglePairBlock() {
  // Without a pair FOutput0 is null and FPairInputs is empty, so nothing may be read or written.
  if (FPairCount < 1) return;
  const Single* Control = FInputs[0];
  const Single* Threshold = FInputs[1];
  const Single* A = FPairInputs[0];
  const Single* B = FPairInputs[1];
  Single* Out = FOutput0;
  for (Integer i = 0; i <= FBlockLast; ++i) Out[i] = Control[i] > Threshold[i] ? A[i] : B[i];
}

void TDSPMultiRelay::ProcessSinglePairSample() {
  if (FPairCount < 1) return;
  const SmallInt i = CurrentSampleIndex;
  FOutput0[i] = FInputs[0][i] > FInputs[1][i] ? FPairInputs[0][i] : FPairInputs[1][i];
}

// ---- Switches -------------------------------------------------------------

void TDSPSwitch::SetCount(Integer N) {
  // Clearing first makes all entries 0; resize alone would keep the old values of the entries that
  // remain.
  FPositions.clear();
  FPositions.resize(N > 0 ? static_cast<size_t>(N) : 0, 0);
}

TDSPMultiSwitch::~TDSPMultiSwitch() = default;

void TDSPMultiSwitch::SetSize(SmallInt Positions, SmallInt Outputs) {
  if (Positions < 0) Positions = 0;
  if (Outputs < 0) Outputs = 0;
  FSwitchInputs.clear();
  FSwitchOutputs.clear();
  FOutputStore.clear();
  FPositionCount = Positions;
  FOutputCount = Outputs;
  // The inputs form one flat table, position by position: 3 positions with 2 outputs need 6
  // entries. Each call resets them to ZeroBlock, so connections must be made again.
  FSwitchInputs.assign(static_cast<size_t>(Positions) * static_cast<size_t>(Outputs), ZeroBlock);
  FOutputStore.resize(static_cast<size_t>(Outputs));
  for (auto& Store : FOutputStore) {
    Store.assign(BlockAllocation(FBlockSize), 0.0f);
    FSwitchOutputs.push_back(Store.data());
  }
}

// With no positions this could return -1, so both callers leave before calling it when the count
// is below 1.
Integer TDSPMultiSwitch::SelectedPosition() const {
  if (FPosition < 0) return 0;
  if (FPosition >= FPositionCount) return FPositionCount - 1;
  return FPosition;
}

void TDSPMultiSwitch::ProcessInputBlock() {
  // The size is also checked because a negative one would become a huge byte count when converted
  // to size_t.
  if (FPositionCount < 1 || FBlockSize < 1) return;
  const Integer P = SelectedPosition();
  const size_t Bytes = static_cast<size_t>(FBlockSize) * sizeof(Single);
  // One position serves the whole block. With 2 outputs, position 2 and output 1 read entry 2 * 2
  // + 1 = 5. memcpy requires that an input doesn't overlap the output it is copied to.
  for (Integer k = 0; k < FOutputCount; ++k)
    std::memcpy(FSwitchOutputs[static_cast<size_t>(k)], FSwitchInputs[static_cast<size_t>(P * FOutputCount + k)],
                Bytes);
}

void TDSPMultiSwitch::ProcessInputSample() {
  if (FPositionCount < 1) return;
  const SmallInt i = CurrentSampleIndex;
  // The position is read at each call, so a change takes effect at the next sample rather than the
  // next block.
  const Integer P = SelectedPosition();
  for (Integer k = 0; k < FOutputCount; ++k)
    FSwitchOutputs[static_cast<size_t>(k)][i] = FSwitchInputs[static_cast<size_t>(P * FOutputCount + k)][i];
}
