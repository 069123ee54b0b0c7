/*
 * Moves a card's stereo audio between interleaved blocks and the mono ports of a hosted design. On
 * the way in, ClearInputSum zeroes the sum, AddSource adds an upstream block times its gain, and
 * Deinterleave, GetBlock or GetValue hand the two halves on. On the way out, Interleave (as a run
 * step) or PullOutputChannels (through the port readers) fills the output block, which
 * ApplyGainPan scales in place and CopyBlock hands to an input sum. Both classes size their blocks
 * in SampleRateChanged, and a source is added only when its block is as long as the sum.
 */
#include "rack/channelsums.h"

#include <algorithm>
#include <cstring>

#include "dsp/base/constblocks.h"

bool BlockHasSignal(const Single* Block, Integer Count) {
  for (Integer i = 0; i < Count; ++i) {
    uint32_t Bits;
    std::memcpy(&Bits, &Block[i], 4);
    // The mask drops the sign bit, so -0 (0x80000000) counts as silence like +0. The test is on
    // bits, so a denormal or a NaN counts as signal. A Count of zero or less gives false.
    if ((Bits & 0x7FFFFFFFu) != 0) return true;
  }
  return false;
}

// ---- Output sum ------------------------------------------------------------

TOutPutChannelSum::TOutPutChannelSum()
    : FLeftSource(ZeroBlock), FRightSource(ZeroBlock) {
  Caption = "Out";
  Name = "Stereo Output Channel";
  Description = "Stereo Tonecell Output Channel";
  HelpId = 1199;
  UsesKernels = 0;
  SetPortCounts(2, 1);
  Inputs[0]->Name = "Left In";
  Inputs[0]->ShortName = "L";
  Inputs[0]->Description =
      "Left Channel Input which will become the left channel output of the "
      "tonecell output channel";
  Inputs[1]->Name = "Right In";
  Inputs[1]->ShortName = "R";
  Inputs[1]->Description =
      "Right Channel Input which will become the right channel output of the "
      "tonecell output channel";
  Outputs[0]->Name = "Audio Out";
  Outputs[0]->ShortName = "O";
  Outputs[0]->Description = "Tonecell Stereo Output";
  // Sizes the blocks at once: virtual calls made while the base constructor ran could not reach
  // this class's override.
  SampleRateChanged(FSampleRate, FBlockMs);
}

void TOutPutChannelSum::SampleRateChanged(Integer, Byte) {
  FBlock.assign(std::max(0, FStereoBlockSize), 0.0f);
  FScratchLeft.assign(std::max(0, FBlockSize), 0.0f);
  FScratchRight.assign(std::max(0, FBlockSize), 0.0f);
}

void TOutPutChannelSum::CopyBlock(Single* Destination) {
  if (!FBlock.empty())
    std::memcpy(Destination, FBlock.data(), FBlock.size() * sizeof(Single));
}

void TOutPutChannelSum::ApplyGainPan() {
  // Pan runs from 0 (left) to 1 (right), and the factor 2 makes the centre neutral: gain 1 and pan
  // 0.5 give 1 on both sides, pan 0 gives 2 and 0. The block is scaled in place, so a second call
  // scales it again.
  const Single L = 2 * FGain * (1 - FPan), R = 2 * FGain * FPan;
  for (size_t i = 0; i + 1 < FBlock.size(); i += 2) {
    FBlock[i] *= L;
    FBlock[i + 1] *= R;
  }
}

void TOutPutChannelSum::SetKernelInput(Single* Address, Integer InputIndex,
                                       Integer Voice) {
  if (Voice != 0) return;
  // A null address becomes ZeroBlock, so Interleave can read both sources without a test and an
  // unfed side is silent.
  const Single* A = Address ? Address : ZeroBlock;
  if (InputIndex == 0) FLeftSource = A;
  if (InputIndex == 1) FRightSource = A;
}

void TOutPutChannelSum::Interleave() {
  // N is the number of stereo pairs; each source must hold at least that many samples.
  const Integer N = static_cast<Integer>(FBlock.size()) / 2;
  for (Integer k = 0; k < N; ++k) {
    FBlock[2 * k] = FLeftSource[k];
    FBlock[2 * k + 1] = FRightSource[k];
  }
}

bool TOutPutChannelSum::GetRunStep(TRTProcStep& Step, Integer) {
  Step = TRTProcStep{};
  Step.Module = this;
  // The cast to a base member pointer fits because Module is this same object.
  Step.ModuleRoutine = static_cast<void (TKQBAse::*)()>(&TOutPutChannelSum::Interleave);
  return true;
}

bool TOutPutChannelSum::BlockHasSignal() const {
  // The leading :: is needed: inside the class the plain name finds this member, which takes no
  // arguments.
  return ::BlockHasSignal(FBlock.data(), static_cast<Integer>(FBlock.size()));
}

bool TOutPutChannelSum::RunSteps() {
  // The base's own result is dropped; the answer depends only on what the block holds after the
  // steps ran.
  TKQBAse::RunSteps();
  return BlockHasSignal();
}

Integer TOutPutChannelSum::Notify(TKQBAse* Sender, Integer Code, Single Value,
                                  std::string* Text, Integer Param, Integer Index) {
  Integer R = TKQBAse::Notify(Sender, Code, Value, Text, Param, Index);
  if (Code == kqnResetCompile) {
    // Addresses taken from the old compilation may no longer hold, so both sides go back to
    // silence until SetKernelInput sets them again.
    FLeftSource = ZeroBlock;
    FRightSource = ZeroBlock;
  }
  return R;
}

void TOutPutChannelSum::SelectOutputReader() {
  ReaderMethod = Enabled ? GetLastValueReader() : GetIdleReader();
}

bool TOutPutChannelSum::HasActiveInput(Integer Index) {
  // Links are not looked at: an enabled module reports an input within range as active even when
  // nothing is connected.
  return Index >= 0 && Index < InputCount && Enabled;
}

TKQBAse* TOutPutChannelSum::ResolveFeedbackSource(Integer InputIndex) {
  return (Enabled && InputIndex >= 0 && InputIndex < InputCount) ? this : nullptr;
}

void TOutPutChannelSum::DisconnectAll() { DisconnectInputs(); }

bool TOutPutChannelSum::FeedsVoiceCombiner() { return false; }

bool PullOutputChannels(TOutPutChannelSum* Sum) {
  const Integer N = static_cast<Integer>(Sum->FScratchLeft.size());
  // Cleared first because the loop below may skip a port, and its side must then be silent rather
  // than repeat the previous block.
  std::fill(Sum->FScratchLeft.begin(), Sum->FScratchLeft.end(), 0.0f);
  std::fill(Sum->FScratchRight.begin(), Sum->FScratchRight.end(), 0.0f);
  std::vector<Single>* Scratch[2] = {&Sum->FScratchLeft, &Sum->FScratchRight};
  for (Integer In = 0; In < 2 && In < Sum->InputCount; ++In) {
    TKQIOPort& P = *Sum->Inputs[In];
    // Only a port with exactly one link and an assigned reader is pulled; with no link or several,
    // its scratch block stays zero.
    if (P.Links.size() != 1 || !P.BlockReader.Assigned()) continue;
    TKQBlockRequest R;
    R.Buffer = Scratch[In]->data();
    R.Voice = 0;
    R.Index = P.Links[0].OtherPort;
    P.BlockReader(R);
  }
  for (Integer k = 0; k < N && 2 * k + 1 < static_cast<Integer>(Sum->FBlock.size()); ++k) {
    Sum->FBlock[2 * k] = Sum->FScratchLeft[k];
    Sum->FBlock[2 * k + 1] = Sum->FScratchRight[k];
  }
  return Sum->BlockHasSignal();
}

// ---- Input sum -------------------------------------------------------------

TInputChannelSum::TInputChannelSum() {
  Caption = "In";
  Name = "Stereo Input Channel";
  Description = "Stereo Tonecell Input channel";
  HelpId = 1198;
  UsesKernels = 0;
  SetPortCounts(1, 2);
  Inputs[0]->Name = "Audio In";
  Inputs[0]->ShortName = "In";
  Inputs[0]->Description = "Stereo Tonecell Input";
  Outputs[0]->Name = "Audio Out Left";
  Outputs[0]->ShortName = "L";
  Outputs[0]->Description = "Left Channel Out - The left channel of the tonecell input channel";
  Outputs[1]->Name = "Audio Out Right";
  Outputs[1]->ShortName = "R";
  Outputs[1]->Description = "Right Channel Out - The right channel of the tonecell input channel";
  SampleRateChanged(FSampleRate, FBlockMs);
  SetVoiceCount(1);
}

TInputChannelSum::~TInputChannelSum() { FSources.clear(); }

void TInputChannelSum::SampleRateChanged(Integer, Byte) {
  // FCopy has the length of FSum, which AddSource relies on when it copies a whole upstream block
  // into it.
  FSum.assign(std::max(0, FStereoBlockSize), 0.0f);
  FCopy.assign(std::max(0, FStereoBlockSize), 0.0f);
  FLeft.assign(std::max(0, FBlockSize), 0.0f);
  FRight.assign(std::max(0, FBlockSize), 0.0f);
}

void TInputChannelSum::AddSource(Integer SourceIndex) {
  if (SourceIndex < 0 || SourceIndex >= static_cast<Integer>(FSources.size())) return;
  const TSumSource& S = FSources[SourceIndex];
  // The cell is read on every call, so a changed upstream sum is picked up without linking again.
  // An empty cell adds nothing.
  TOutPutChannelSum* Out = S.OutputSumCell ? *S.OutputSumCell : nullptr;
  // CopyBlock writes as many samples as the upstream block holds, so a block of another length
  // would not fit FCopy and is skipped.
  if (!Out || Out->FBlock.size() != FSum.size()) return;
  Out->CopyBlock(FCopy.data());
  const Single Gain = S.GainCell ? *S.GainCell : 1.0f;
  // Adds to what is there, so ClearInputSum has to run before the first source of each block. An
  // upstream 0.5 at gain 0.5 adds 0.25.
  for (size_t i = 0; i < FSum.size(); ++i) FSum[i] += FCopy[i] * Gain;
}

void TInputChannelSum::Deinterleave() {
  const size_t N = std::min(FLeft.size(), FSum.size() / 2);
  for (size_t k = 0; k < N; ++k) {
    FLeft[k] = FSum[2 * k];
    FRight[k] = FSum[2 * k + 1];
  }
}

bool TInputChannelSum::GetRunStep(TRTProcStep& Step, Integer) {
  Step = TRTProcStep{};
  Step.Module = this;
  // Deinterleave is virtual, so a call through this pointer reaches a derived class's override.
  Step.ModuleRoutine = static_cast<void (TKQBAse::*)()>(&TInputChannelSum::Deinterleave);
  return true;
}

bool TInputChannelSum::GetLoopStep(TRTProcStep&, Integer) { return false; }

bool TInputChannelSum::GetOutputAddress(Single*& Address, Integer OutputIndex, Integer) {
  // The address points into the vector's own storage and must be fetched again after a change of
  // block size reallocates it.
  if (OutputIndex == 0) Address = FLeft.data();
  else if (OutputIndex == 1) Address = FRight.data();
  else Address = nullptr;
  return Address != nullptr;
}

void TInputChannelSum::GetBlock(TKQBlockRequest& R) {
  if (!R.Buffer) return;
  const size_t Channel = R.Index == 1 ? 1 : 0;
  const size_t N = FSum.size() / 2;
  // Writes half of FSum's length, so the caller's buffer needs room for one mono block. An index
  // other than 1 reads the left side.
  for (size_t k = 0; k < N; ++k) R.Buffer[k] = FSum[2 * k + Channel];
}

void TInputChannelSum::GetValue(TKQValueRequest& R) {
  const Integer Channel = R.Index == 1 ? 1 : 0;
  // Each voice has two slots, one per output, so readers do not advance each other: voice 2, right
  // output, uses slot 5. Voices past the maximum share the last pair.
  const Integer Slot = std::min<Integer>(R.Voice, kMaxModuleVoices - 1) * 2 + Channel;
  if (FSum.empty() || Slot >= static_cast<Integer>(FReadPos.size())) {
    R.Value = 0;
    return;
  }
  Integer& Pos = FReadPos[Slot];
  // Pos is the even index of a stereo pair. A position left from a longer block starts over
  // instead of reading past the end.
  if (Pos + Channel >= static_cast<Integer>(FSum.size())) Pos = 0;
  R.Value = FSum[Pos + Channel];
  Pos += 2;
  if (Pos >= FStereoMsSize) Pos = 0;
}

void TInputChannelSum::SetVoiceCount(Integer Count) {
  TKQBAse::SetVoiceCount(Count);
  // Room for the maximum number of voices whatever Count is; all read positions start over.
  FReadPos.assign(kMaxModuleVoices * 2, 0);
  FLeft.assign(std::max(0, FBlockSize), 0.0f);
  FRight.assign(std::max(0, FBlockSize), 0.0f);
}

bool TInputChannelSum::FindFeedbackConnections(Integer) {
  return MarkCritical(0);
}

bool TInputChannelSum::MarkCritical(Byte) {
  // A muted input is neither marked nor enabled, and FindFeedbackConnections passes on the same
  // false.
  if (Muted) return false;
  Critical = 1;
  Enabled = 1;
  return true;
}

TKQValueReader TInputChannelSum::GetReaderMethod() {
  return {this, static_cast<TKQValueReader::TMethod>(&TInputChannelSum::GetValue)};
}

TKQBAse* TInputChannelSum::GetProcessorRef() { return nullptr; }

void TInputChannelSum::DisconnectAll() { DisconnectOutputs(); }

bool TInputChannelSum::FeedsVoiceCombiner() { return false; }

bool TInputChannelSum::RemoveSourceOf(const std::vector<TOutPutChannelSum*>& Sums) {
  for (size_t i = 0; i < FSources.size(); ++i) {
    TOutPutChannelSum* Out = FSources[i].OutputSumCell ? *FSources[i].OutputSumCell : nullptr;
    if (Out && std::find(Sums.begin(), Sums.end(), Out) != Sums.end()) {
      // Removes one source per call and returns at once, as erase shifts the later entries. To
      // remove every match, call until the answer is false.
      FSources.erase(FSources.begin() + i);
      FSourceCount = static_cast<Integer>(FSources.size());
      return true;
    }
  }
  return false;
}

bool AddSumSource(TInputChannelSum* Sum, TOutPutChannelSum* const* OutputSumCell,
                  const Single* GainCell) {
  // Only the two pointers are stored, so both cells must outlive the entry; a null gain cell
  // counts as gain 1.
  Sum->FSources.push_back({OutputSumCell, GainCell});
  Sum->FSourceCount = static_cast<Integer>(Sum->FSources.size());
  return true;
}

void ClearInputSum(TInputChannelSum* Sum) {
  std::fill(Sum->FSum.begin(), Sum->FSum.end(), 0.0f);
}
