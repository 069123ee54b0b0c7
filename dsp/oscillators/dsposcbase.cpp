/*
 * Turns a note or a frequency into a phase step and runs a waveform along the accumulated phase.
 * The routines share one cycle: Process reads the wave at FPhase into FOut, the amplitude scales
 * it, and StepPhase then moves the phase. They differ in whether amplitude, step, shape and
 * modulation come from members, from the oscillator's own blocks or from FInputs. Sync and phase
 * modulation by block all pass through ModSyncSample, which shares FSyncArmed with SetSyncTrigger.
 */
#include "dsp/oscillators/dsposcbase.h"

#include <cmath>

TDSPBaseOscillator::TDSPBaseOscillator() {
  FInputs[0] = FortyEightBlock;  // pitch, a MIDI note
  FInputs[1] = OneBlock;         // amplitude
}

// The floor keeps the result at or above 0 for negative phases too: -0.25 gives -0.25 - (-1) =
// 0.75.
Single TDSPBaseOscillator::Cycle() const { return FPhase - std::floor(FPhase); }

void TDSPBaseOscillator::SetTableSize(SmallInt Size) { FTableSize = Size; }

// FNote stays as it was, so PitchTest sees no change while the input repeats the last note, and
// the frequency set here stands.
void TDSPBaseOscillator::SetFrequency(Single Hz) {
  if (Hz == FFrequency) return;
  FFrequency = Hz;
  ClipSingle(FFrequency, 1e-9f, 600000.0f);
  FPhaseStep = FrequencyToPhaseStep(FFrequency);
  FPitch = FrequencyToNote(FFrequency);
}

// FNote keeps the note without the offset because PitchTest compares it with the raw input. Only
// the local copy is clipped, so FPitch may lie outside -128 to 256 while the frequency does not
// follow it there.
void TDSPBaseOscillator::SetPitch(Single Note) {
  FNote = Note;
  FPitch = Note + FPitchOffset;
  Single P = FPitch;
  ClipSingle(P, -128.0f, 256.0f);
  FFrequency = DSPNoteBaseHz * std::exp((P + 3.0f) * DSPLn2Over12);
  FPhaseStep = FFrequency * FInvSampleRate;
}

void TDSPBaseOscillator::SetAmplitude(Single A) { FAmplitude = A; }

void TDSPBaseOscillator::ResetPhase() { FPhase = 0.001f; }

void TDSPBaseOscillator::ShiftPhase(Single) {}

// The product uses the table size of this moment; a later SetTableSize does not rescale it.
void TDSPBaseOscillator::SetPhaseStepOffset(Single X) { FStepOffset = FTableSize * X; }

void TDSPBaseOscillator::SetSyncTrigger(Single V) {
  FSyncTrigger = V;
  // Fires only on a rise: the values 0, 1, 1, 0, 1 jump at the second and the fifth. FSyncPhase
  // already contains the 48 that SetSyncPhase adds.
  if (FSyncArmed && V > 0) JumpToPhase(FSyncPhase);
  FSyncArmed = V <= 0;
}

void TDSPBaseOscillator::SetAmplitudeAll(Single A) {
  SetAmplitude(A);
  if (FAmpBuf) FillBuffer(FAmpBuf, FAmplitude);
}

void TDSPBaseOscillator::SetPitchAll(Single Note) {
  SetPitch(Note);
  // ProcessBuffer steps by this block, not by FPhaseStep, so SetPitch alone would not change its
  // pitch.
  if (FStepBuf) FillBuffer(FStepBuf, FPhaseStep);
}

void TDSPBaseOscillator::FillParameterBuffers() {
  if (FAmpBuf) FillBuffer(FAmpBuf, FAmplitude);
  if (FStepBuf) FillBuffer(FStepBuf, FPhaseStep);
}

void TDSPBaseOscillator::RenderSamples(Single* Out, Integer Frames) {
  for (Integer I = 0; I < Frames; ++I) {
    Process();
    AdvancePhase();
    Out[I] = FOut;
  }
}

Single TDSPBaseOscillator::Next() {
  Process();
  AdvancePhase();
  return FOut;
}

Single TDSPBaseOscillator::WaveAt(Single Phase) {
  FPhase = Phase;
  Process();
  return FOut;
}

Single TDSPBaseOscillator::SampleAtPhase(Single Phase) {
  FPhase = Phase;
  Process();
  AdvancePhase();
  return FOut;
}

Single TDSPBaseOscillator::SampleAtOffset(Single Offset) {
  const Single Kept = FPhase;
  FPhase = WrapPhase(Kept + Offset * CycleLength());
  Process();
  // The running phase returns before AdvancePhase, or the offsets would add up. At phase 0.2 with
  // offset 0.5 the wave is read at 0.7, yet the next sample starts from 0.2 plus the step.
  FPhase = Kept;
  AdvancePhase();
  return FOut;
}

void TDSPBaseOscillator::EnableModAndSync() {
  // Only the next AllocateBuffers acts on the options; blocks that exist already are not changed.
  FOptions = OscOptionPitch | OscOptionPhaseMod | OscOptionSyncPhase | OscOptionSyncTrigger;
}

void TDSPBaseOscillator::EnableAllInputs() {
  EnableModAndSync();
  FOptions |= OscOptionShape;
}

void TDSPBaseOscillator::EnableShape() { FOptions = OscOptionPitch | OscOptionShape; }

void TDSPBaseOscillator::AllocateBuffers() {
  TDSPControl::AllocateBuffers();
  if (!FOwnBuffers) return;
  const Integer N = FBlockSize > 0 ? FBlockSize : 0;
  const bool SyncTrigger = (FOptions & OscOptionSyncTrigger) != 0;
  const bool PhaseMod = (FOptions & OscOptionPhaseMod) != 0;
  const bool SyncPhase = (FOptions & OscOptionSyncPhase) != 0;
  const bool Shape = (FOptions & OscOptionShape) != 0;
  const Integer Count = 2 + SyncTrigger + PhaseMod + SyncPhase + Shape;
  // The extra element keeps the store non-empty, so the pointers are not null even for a block
  // size of 0. With the default options and N = 64 there are four blocks in 257 elements, starting
  // at 0, 64, 128 and 192.
  FExtraStore.assign(static_cast<size_t>(Count) * N + 1, 0.0f);
  Single* P = FExtraStore.data();
  auto Take = [&]() {
    Single* B = P;
    P += N;
    return B;
  };
  FAmpBuf = Take();
  FStepBuf = Take();
  if (SyncTrigger) FSyncTriggerBuf = Take();
  if (PhaseMod) FPhaseModBuf = Take();
  if (SyncPhase) FSyncPhaseBuf = Take();
  if (Shape) FShapeBuf = Take();
  // The store was just zeroed; without this the amplitude would be 0 and the phase would stand
  // still in ProcessBuffer.
  FillParameterBuffers();
}

void TDSPBaseOscillator::FreeBuffers() {
  TDSPControl::FreeBuffers();
  FExtraStore.clear();
  // Clearing alone keeps the capacity; this asks for the memory back.
  FExtraStore.shrink_to_fit();
}

void TDSPBaseOscillator::ClearBufferPointers() {
  TDSPControl::ClearBufferPointers();
  FPhaseModBuf = FStepBuf = FAmpBuf = FSyncPhaseBuf = FSyncTriggerBuf = FShapeBuf = nullptr;
}

// FBlockLast is the last index, not a count, so -1 renders nothing. The amplitude and step blocks
// are read without a null test and must be in place. FOut stays unscaled here, unlike after
// AdvancePhase.
void TDSPBaseOscillator::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    Process();
    FOutBuf[I] = FOut * FAmpBuf[I];
    StepPhase(FStepBuf[I]);
  }
}

void TDSPBaseOscillator::ProcessInputBlock() {
  // The pitch is taken once per block, from its first sample; a change later in the block waits
  // for the next one.
  PitchTest(FInputs[0][0]);
  const Single* Amp = FInputs[1];
  for (Integer I = 0; I <= FBlockLast; ++I) {
    Process();
    FOutBuf[I] = FOut * Amp[I];
    StepPhase(FPhaseStep);
  }
}

void TDSPBaseOscillator::ProcessInputSample() {
  const Integer I = CurrentSampleIndex;
  PitchTest(FInputs[0][I]);
  Process();
  FOutBuf[I] = FOut * FInputs[1][I];
  StepPhase(FPhaseStep);
}

void TDSPBaseOscillator::ProcessStepBlock() {
  PitchTest(FInputs[0][0]);
  const Single* Amp = FInputs[1];
  for (Integer I = 0; I <= FBlockLast; ++I) {
    Process();
    FOutBuf[I] = FOut * Amp[I];
    StepPhase(FStepBuf[I]);
  }
}

void TDSPBaseOscillator::ModSyncSample(Integer I, const Single* PhaseMod, const Single* Amp,
                                       Single Step, const Single* Trigger,
                                       const Single* SyncPhase) {
  // Order matters: read at the shifted phase, restore, step, then sync. From phase 0.30 with step
  // 0.01 and modulation 0.25 the wave is read at 0.55 and the phase goes on to 0.31.
  const Single Kept = FPhase;
  FPhase = WrapPhase(FPhase + PhaseMod[I] * CycleLength());
  Process();
  FPhase = Kept;
  FOutBuf[I] = FOut * Amp[I];
  StepPhase(Step);
  if (Trigger[I] <= 0) {
    FSyncArmed = 1;
  } else if (FSyncArmed) {
    // Coming after the step, the jump is first heard in the next sample, which starts from exactly
    // this phase.
    JumpToPhase(SyncPhase[I]);
    FSyncArmed = 0;
  }
}

void TDSPBaseOscillator::ProcessModSyncBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I)
    ModSyncSample(I, FPhaseModBuf, FAmpBuf, FStepBuf[I], FSyncTriggerBuf, FSyncPhaseBuf);
}

void TDSPBaseOscillator::ProcessModSyncShapeBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    // Set before the wave is read; the last value stays in FShape after the block and replaces
    // what SetShape stored.
    FShape = FShapeBuf[I];
    ModSyncSample(I, FPhaseModBuf, FAmpBuf, FStepBuf[I], FSyncTriggerBuf, FSyncPhaseBuf);
  }
}

void TDSPBaseOscillator::ProcessShapeBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FShape = FShapeBuf[I];
    Process();
    FOutBuf[I] = FOut * FAmpBuf[I];
    StepPhase(FStepBuf[I]);
  }
}

void TDSPBaseOscillator::ProcessShapeInputBlock() {
  PitchTest(FInputs[0][0]);
  for (Integer I = 0; I <= FBlockLast; ++I) {
    // Here input 2 is the shape; in the routines with modulation and sync it is the phase
    // modulation, and the shape moves to input 5.
    FShape = FInputs[2][I];
    Process();
    FOutBuf[I] = FOut * FInputs[1][I];
    StepPhase(FPhaseStep);
  }
}

void TDSPBaseOscillator::ProcessShapeInputSample() {
  const Integer I = CurrentSampleIndex;
  PitchTest(FInputs[0][I]);
  FShape = FInputs[2][I];
  Process();
  FOutBuf[I] = FOut * FInputs[1][I];
  StepPhase(FPhaseStep);
}

// Inputs: 0 pitch, 1 amplitude, 2 phase modulation in cycles, 3 sync trigger, 4 sync phase.
void TDSPBaseOscillator::ProcessModSyncInputBlock() {
  PitchTest(FInputs[0][0]);
  for (Integer I = 0; I <= FBlockLast; ++I)
    ModSyncSample(I, FInputs[2], FInputs[1], FPhaseStep, FInputs[3], FInputs[4]);
}

void TDSPBaseOscillator::ProcessModSyncInputSample() {
  const Integer I = CurrentSampleIndex;
  PitchTest(FInputs[0][I]);
  ModSyncSample(I, FInputs[2], FInputs[1], FPhaseStep, FInputs[3], FInputs[4]);
}

void TDSPBaseOscillator::ProcessModSyncShapeInputBlock() {
  PitchTest(FInputs[0][0]);
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FShape = FInputs[5][I];
    ModSyncSample(I, FInputs[2], FInputs[1], FPhaseStep, FInputs[3], FInputs[4]);
  }
}

void TDSPBaseOscillator::ProcessModSyncShapeInputSample() {
  const Integer I = CurrentSampleIndex;
  PitchTest(FInputs[0][I]);
  FShape = FInputs[5][I];
  ModSyncSample(I, FInputs[2], FInputs[1], FPhaseStep, FInputs[3], FInputs[4]);
}
