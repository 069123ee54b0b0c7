/*
 * Turns a requested delay time into lengths in samples and runs the delay kernels over blocks or
 * single samples. SetMaxLength sizes the buffer, then calls SetDelayTime, which sets FDelayLength,
 * FLoopLength and FDelayWhole for the Process methods. Subclasses extend SetDelayTime to keep
 * their positions inside the loop. The input routines apply changed input values through the same
 * setters before they process a sample.
 */
#include "dsp/delays/dspdelay.h"

#include <algorithm>

TDSPDelay::TDSPDelay() {
  FInputs[1] = HundredBlock;  // time
  FInputs[2] = ZeroBlock;     // feedback
  FInputs[3] = HalfBlock;     // tune note or mix
  FInputs[4] = ZeroBlock;     // read offset
  FInputs[5] = OneBlock;      // decay probability
  SetMaxLength(2048);
}

void TDSPDelay::AdvanceWritePos() {
  ++FWritePos;
  // The wrap comes after FDelayLength itself, so a length of 100 cycles through the 101 positions
  // 0 to 100.
  if (static_cast<Single>(FWritePos) > FDelayLength) FWritePos = 0;
}

void TDSPDelay::SetDelayTime(Single Time) {
  // The request is kept unclamped because the input routines compare against it; a clamped copy
  // would differ from an out-of-range input at every sample.
  FDelayTime = Time;
  if (Time < MinDelayTime) Time = MinDelayTime;
  Single N = Time * FTimeFactor * static_cast<Single>(FSamplesPerMs);
  if (N >= static_cast<Single>(FBufferLength - 1)) N = static_cast<Single>(FBufferLength - 2);
  if (N < 0) N = 0;
  FDelayLength = N;
  FLoopLength = Trunc(N);
  FDelayWhole = FLoopLength;
  if (FReadPosition >= N) FReadPosition -= N;
}

void TDSPDelay::SetFeedback(Single X) {
  if (X < -MaxFeedback) X = -MaxFeedback;
  if (X > MaxFeedback) X = MaxFeedback;
  FFeedback = X;
}

// The step depends on FDelayLength, and the fractional loop classes overwrite FReadStep in
// SetDelayTime, so the time is set before the note.
void TDSPDelay::SetTuneNote(Single Note) {
  FTuneNote = Note;
  FReadStep = NoteToTableStep(FSampleRate, Note, FDelayLength);
}

void TDSPDelay::SetMix(Single X) {
  if (X < 0) X = 0;
  if (X > 1) X = 1;
  FMix = X;
  FWet = X;
  FDry = 1.0f - X;
}

void TDSPDelay::SetTimeUnit(Integer Unit) {
  FTimeUnit = Unit;
  FTimeFactor = Unit == 1 ? 1000.0f : 1.0f;
}

void TDSPDelay::SetMaxLength(Integer Ms) {
  FMaxLength = Ms;
  // Two slots at least, so that the longest delay (length - 2) is never
  // negative, even below 1 kHz or for a zero length.
  FBufferLength = std::max<Integer>(Ms * FSamplesPerMs, 2);
  FBuffer.assign(static_cast<size_t>(FBufferLength + BufferSlack), 0.0f);
  // Until a time was set the creation's length of 100 stands for 100 ms;
  // afterwards a resized delay keeps the time last set.
  SetDelayTime(FDelayTime < 0 ? FDelayLength : FDelayTime);
  if (FWritePos >= FBufferLength - 1) FWritePos = 0;
  if (FReadPosition >= static_cast<Single>(FBufferLength)) FReadPosition = 0;
}

void TDSPDelay::SetDecayProbability(Single P) {
  if (P < 0) P = 0;
  if (P > 1) P = 1;
  FDecayProbability = P;
}

// These routines bind to TDSPDelay::Process, so a subclass with its own Process needs overrides of
// them; the macros in the header supply those.
void TDSPDelay::ProcessBuffer() { RunOwnBlock<TDSPDelay>(*this); }
void TDSPDelay::ProcessInputBlock() { RunBlock<TDSPDelay, 0>(*this); }
void TDSPDelay::ProcessInputSample() { RunSample<TDSPDelay, 0>(*this); }
void TDSPDelay::ProcessTimeInputBlock() { RunBlock<TDSPDelay, dpTime>(*this); }
void TDSPDelay::ProcessTimeInputSample() { RunSample<TDSPDelay, dpTime>(*this); }
void TDSPDelay::ProcessTimeFeedbackInputBlock() { RunBlock<TDSPDelay, dpTime | dpFeedback>(*this); }
void TDSPDelay::ProcessTimeFeedbackInputSample() { RunSample<TDSPDelay, dpTime | dpFeedback>(*this); }
void TDSPDelay::ProcessFeedbackInputBlock() { RunBlock<TDSPDelay, dpFeedback>(*this); }
void TDSPDelay::ProcessFeedbackInputSample() { RunSample<TDSPDelay, dpFeedback>(*this); }
void TDSPDelay::ProcessTimeFeedbackTuneInputBlock() {
  RunBlock<TDSPDelay, dpTime | dpFeedback | dpTune>(*this);
}
void TDSPDelay::ProcessTimeFeedbackTuneInputSample() {
  RunSample<TDSPDelay, dpTime | dpFeedback | dpTune>(*this);
}
void TDSPDelay::ProcessTimeFeedbackMixInputBlock() {
  RunBlock<TDSPDelay, dpTime | dpFeedback | dpMix>(*this);
}
void TDSPDelay::ProcessTimeFeedbackMixInputSample() {
  RunSample<TDSPDelay, dpTime | dpFeedback | dpMix>(*this);
}
void TDSPDelay::ProcessAllInputsBlock() { RunBlock<TDSPDelay, dpAll>(*this); }
void TDSPDelay::ProcessAllInputsSample() { RunSample<TDSPDelay, dpAll>(*this); }

void TDSPDelay::AllocateBuffers() {
  TDSPControl::AllocateBuffers();
  FExtraStore.clear();
  if (!FOwnBuffers) return;
  const size_t Count = FBlockSize > 0 ? static_cast<size_t>(FBlockSize) : 1;
  // One store holds both blocks: for 64 samples it has 128 values, the offsets starting at 64.
  // Zero offsets leave the read position unshifted.
  FExtraStore.assign(2 * Count, 0.0f);
  FDecayBuf = FExtraStore.data();
  FOffsetBuf = FExtraStore.data() + Count;
  std::fill(FDecayBuf, FDecayBuf + Count, 1.0f);  // the loop is written every sample
}

void TDSPDelay::FreeBuffers() {
  TDSPControl::FreeBuffers();
  FExtraStore.clear();
}

void TDSPDelay::ClearBufferPointers() {
  TDSPControl::ClearBufferPointers();
  FDecayBuf = nullptr;
  FOffsetBuf = nullptr;
}

// ---- Subclass additions to the time setting -------------------------------
// The constructors apply the time again: the base constructor's setting ran
// before the subclass's own additions existed.

void TDSPDelaySetLength::SetDelayTime(Single Time) {
  TDSPDelay::SetDelayTime(Time);
  // Loop kernels use FWritePos before they wrap it; after a cut from 480 to 100 slots, a position
  // of 300 would touch slot 300 once more.
  if (FWritePos >= FLoopLength) FWritePos = 0;
}

void TDSPFbkDelayBase::SetDelayTime(Single Time) {
  TDSPDelaySetLength::SetDelayTime(Time);
  // The extra slot gives even a delay below one sample a loop of one. The step makes up for it: a
  // length of 100.5 gives 101 slots and a step of 101/100.5, so one pass takes 100.5 calls.
  ++FLoopLength;
  FReadStep = static_cast<Single>(FLoopLength) / (FDelayLength > 0 ? FDelayLength : MinDelayTime);
  while (FLoopPosition >= static_cast<Single>(FLoopLength)) FLoopPosition -= static_cast<Single>(FLoopLength);
}

void TDSPFractionalLoopDelay::SetDelayTime(Single Time) {
  TDSPFractionalDelay::SetDelayTime(Time);
  ++FLoopLength;
  FReadStep = static_cast<Single>(FLoopLength) / (FDelayLength > 0 ? FDelayLength : MinDelayTime);
  while (FLoopPosition >= static_cast<Single>(FLoopLength)) FLoopPosition -= static_cast<Single>(FLoopLength);
}

void TDSPWaveguideDelay::SetDelayTime(Single Time) {
  TDSPFractionalLoopDelay::SetDelayTime(Time);
  // The classes above do not bound FWritePos to the loop, and WriteLoop indexes with it before
  // wrapping.
  if (FWritePos >= FLoopLength) FWritePos = 0;
  // A shorter loop must not leave the read position past its end.
  FReadPosition = IntoLoop(FReadPosition);
}

TDSPDelaySetLength::TDSPDelaySetLength() { SetDelayTime(FDelayTime); }
// Applying the time again adds no second slot, since TDSPDelay::SetDelayTime resets FLoopLength
// first.
TDSPFbkDelayBase::TDSPFbkDelayBase() { SetDelayTime(FDelayTime); }
TDSPFractionalLoopDelay::TDSPFractionalLoopDelay() { SetDelayTime(FDelayTime); }

// Runs over the whole buffer without calling Process, so FIn and FOut stay as they were, also in
// subclasses that inherit it.
void TDSPFractionalDelay::ProcessTimeInputSample() {
  const SmallInt i = CurrentSampleIndex;
  const Single T = FInputs[1][i];
  if (T != FDelayTime) SetDelayTime(T);
  if (++FWritePos >= FBufferLength) FWritePos = 0;
  FBuffer[static_cast<size_t>(FWritePos)] = FInputs[0][i];
  FOutBuf[i] = ReadFractional();
}
