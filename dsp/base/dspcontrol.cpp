/*
 * Runs a signal kernel one value at a time: a routine loads FIn, calls Process and stores FOut,
 * for a whole block or for one index. ProcessBuffer and ProcessBufferAt read the kernel's own
 * FInBuf, while the two bound routines read the block behind FInputs[0]; both paths write FOutBuf.
 * This class allocates those buffers only in AllocateBuffers and only with FOwnBuffers set, so set
 * the flag, then the rate, before processing.
 */
#include "dsp/base/dspcontrol.h"

#include <cstring>

TDSPControl::TDSPControl() {
  for (auto& Input : FInputs) Input = ZeroBlock;
  FInputAStatic = 0;
  FInputBStatic = 0;
  FOutputFlag = 0;
  ClearBufferPointers();
  FOwnBuffers = 0;
  FOut = 0;
  FTick = 0;
  // Bound through the virtual slots, so a subclass's override is what runs.
  FBlockProc = TDSPMethod(this, &TDSPControl::ProcessInputBlock);
  FSampleProc = TDSPMethod(this, &TDSPControl::ProcessInputSample);
}

TDSPControl::~TDSPControl() {
  FVoiceTicks.clear();
  // Named with its class because a destructor cannot reach a subclass's override anyway.
  TDSPControl::FreeBuffers();
}

void TDSPControl::SetOwnBuffers(bool Flag) { FOwnBuffers = Flag ? 1 : 0; }

void TDSPControl::SetOutput(Single Value) { FOut = Value; }

void TDSPControl::ProcessBuffer() {
  // An empty block has FBlockLast -1, so the loop does not run.
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FIn = FInBuf[i];
    Process();
    FOutBuf[i] = FOut;
  }
}

void TDSPControl::ProcessBufferAt(SmallInt Index) {
  FIn = FInBuf[Index];
  Process();
  FOutBuf[Index] = FOut;
}

void TDSPControl::Process() { FOut = 0; }

// Clears the current values only; tick counters and buffer contents stay.
void TDSPControl::Reset() {
  FIn = 0;
  FOut = 0;
}

void TDSPControl::UpdateCoefficients() {}

// Counts 0 to FTickPeriod - 1 and wraps: period 4 gives 1, 2, 3, 0. With period 0 the counter
// stays at 0.
void TDSPControl::AdvanceTick() {
  ++FTick;
  if (FTick >= FTickPeriod) FTick = 0;
}

void TDSPControl::AdvanceSubTick() {
  ++FSubTick;
  if (FSubTick >= FSubTickPeriod) FSubTick = 0;
}

// Index is not checked; FVoiceTicks must already hold that entry.
void TDSPControl::AdvanceVoiceTick(Integer Index) {
  TDSPVoiceTick& T = FVoiceTicks[static_cast<size_t>(Index)];
  ++T.Count;
  if (T.Count >= T.Period) T.Count = 0;
}

void TDSPControl::SetInput(Single Value) { FIn = Value; }

void TDSPControl::CopyToInputBuffer(const Single* Source) {
  if (FBlockBytes > 0) std::memcpy(FInBuf, Source, static_cast<size_t>(FBlockBytes));
}

void TDSPControl::SetInputAll(Single Value) {
  FIn = Value;
  FillBuffer(FInBuf, Value);
}

void TDSPControl::SetInputAt(Single Value, SmallInt Index) {
  FIn = Value;
  FInBuf[Index] = Value;
}

void TDSPControl::InitState() {}

void TDSPControl::FillBuffer(Single* Block, Single Value) {
  for (Integer i = 0; i <= FBlockLast; ++i) Block[i] = Value;
}

// Freeing comes first even without own blocks, so clearing the flag and calling this again drops
// the old blocks.
void TDSPControl::AllocateBuffers() {
  FreeBuffers();
  if (!FOwnBuffers) return;
  // A rate below 1 kHz gives empty blocks; keep the pointers valid anyway.
  const size_t Count = FBlockSize > 0 ? static_cast<size_t>(FBlockSize) : 0;
  FAllocIn = new Single[Count > 0 ? Count : 1]();
  FAllocOut = new Single[Count > 0 ? Count : 1]();
  FInBuf = FAllocIn;
  FOutBuf = FAllocOut;
}

// The pointers are nulled after the delete, so a repeated call does nothing more.
void TDSPControl::FreeBuffers() {
  delete[] FAllocIn;
  delete[] FAllocOut;
  FAllocIn = nullptr;
  FAllocOut = nullptr;
  ClearBufferPointers();
}

void TDSPControl::ClearBufferPointers() {
  FOutBuf = nullptr;
  FInBuf = nullptr;
}

void TDSPControl::ProcessInputBlock() {
  const Single* Input = FInputs[0];
  for (Integer i = 0; i <= FBlockLast; ++i) {
    FIn = Input[i];
    Process();
    FOutBuf[i] = FOut;
  }
}

// CurrentSampleIndex must lie within 0..FBlockLast, since it indexes both blocks directly.
void TDSPControl::ProcessInputSample() {
  const SmallInt i = CurrentSampleIndex;
  FIn = FInputs[0][i];
  Process();
  FOutBuf[i] = FOut;
}

void TDSPControl::GetFusedProcedure(TDSPControlArray& Chain, Integer& Count, TDSPMethod& Proc,
                                    Byte Mode, Byte Query) {
  Count = -1;
  Proc = TDSPMethod();
}

// The geometry must come first because AllocateBuffers reads FBlockSize. Old blocks are freed
// here, so any FInputs pointer of another kernel into them has to be set again.
void TDSPControl::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  SetupRate(SampleRate, BlockMs);
  AllocateBuffers();
}

// Gives cycles per sample: 441 Hz at 44100 Hz is 0.01.
Single TDSPControl::FrequencyToPhaseStep(Single Hz) { return Hz * FInvSampleRate; }

Single TDSPControl::PitchToFrequency(Single Note) { return NoteToFrequency(Note); }

Single TDSPControl::FrequencyToPitch(Single Hz) {
  // The logarithm of 0 would give minus infinity.
  if (Hz == 0) return 0;
  return FrequencyToNote(Hz);
}
