#include "sampler/voices/samplersample.h"

#include <cmath>

#include "sampler/model/sampler.h"

void TDSPSamplerSample::Select(Integer Bank, Integer Index) {
  FBank = Bank;
  FIndex = Index;
  FActive = 0;
  FSample = nullptr;
  FSampleId = 0;
  if (FSampler == nullptr) return;
  FGeneration = CurrentGeneration();
  TSamplerBank* B = FSampler->BankAt(Bank);
  if (B == nullptr || Index < 0 || Index >= static_cast<Integer>(B->Samples.size())) return;
  TSamplerSample* S = B->Samples[Index].get();
  FFrames = S->Frames();
  if (FFrames <= 0 || S->Data.size() < static_cast<size_t>(S->Count)) return;
  FLoopStart = S->LoopStart;
  FLoopEnd = S->LoopEnd;
  // The loop is compared with frame positions, so it is limited by the
  // frame count (not the value count, which for stereo is twice as long).
  ClampLoopPoints(FLoopStart, FLoopEnd, FFrames);
  FSample = S;
  FSampleId = S->Id;
  FActive = 1;
}

uint32_t TDSPSamplerSample::CurrentGeneration() const {
  return FSampler != nullptr ? FSampler->SampleListGeneration(FBank) : 0;
}

void TDSPSamplerSample::Render() {
  ApplyPendingSelection();
  // Samples were added, removed or re-sorted: the selected one is found
  // again by its id where it still exists, else by its old place.
  if (SelectionStale()) {
    const Integer Moved = FSampleId != 0 ? FSampler->IndexOfSampleId(FBank, FSampleId) : -1;
    Select(FBank, Moved >= 0 ? Moved : FIndex);
  }
  if (!FActive || FSample == nullptr) {
    ClearOutput();
    return;
  }
  if (!FStarted) {
    FStarted = 1;
    FPosition = 0;
    FDirection = 1;
  }
  const TSamplerSample& S = *FSample;
  SelectReadRoutine(FInterpolation, S.Channels(), FReadRoutine);
  const Double V = static_cast<Double>(S.WaveHeader.SampleRate) / FSampleRate *
                   std::pow(2.0, (static_cast<Double>(FPitch) - S.RootKey) / 12.0);
  const SmallInt* D = S.Data.data();
  const Single Scale = S.Scale;
  const Double LoopLen = FLoopEnd - FLoopStart;
  const Double LastFrame = FFrames;  // the zero tail covers reads up to here
  Single* Out = FOutBlock.data();
  for (Integer I = 0; I < FBlockSize; ++I) {
    if (FNoteState == kSamplerNoteFinished) {
      Out[2 * I] = Out[2 * I + 1] = 0;
      continue;
    }
    Single L, R;
    // A loop may step past the end by more than one loop length at high
    // pitches; the read itself never leaves the data.
    const Double X = FPosition < 0 ? 0 : (FPosition > LastFrame ? LastFrame : FPosition);
    FReadRoutine(static_cast<Single>(X), D, L, R);
    Out[2 * I] = L * Scale;
    Out[2 * I + 1] = R * Scale;
    FPosition += FDirection * V;
    switch (S.LoopMode) {
      case kLoopForward:
        if (FPosition >= FLoopEnd) {
          FPosition -= LoopLen;
          while (FPosition >= FLoopEnd) FPosition -= LoopLen;
        }
        break;
      case kLoopBackward:
        if (FDirection == 1) {
          if (FPosition >= FLoopEnd) FDirection = -1;
        } else if (FPosition <= FLoopStart) {
          FPosition += LoopLen;
          while (FPosition <= FLoopStart) FPosition += LoopLen;
        }
        break;
      case kLoopAlternating:
        if (FDirection == 1 && FPosition >= FLoopEnd) {
          FPosition -= V;
          FDirection = -1;
        } else if (FDirection == -1 && FPosition <= FLoopStart) {
          FPosition += V;
          FDirection = 1;
        }
        break;
      default:
        if (FPosition >= FFrames) FNoteState = kSamplerNoteFinished;
        break;
    }
  }
  FRunningCount += FBlockSize;
  FSamplesSinceNoteOn += FBlockSize;
  if (FNoteState == kSamplerNoteReleased) FSamplesSinceRelease += FBlockSize;
}
