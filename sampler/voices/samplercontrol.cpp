/*
 * Keeps the state the sampler engines share: output block, note counters and pending selection. A
 * selection request only leaves two numbers and a flag; the engine later passes them to its own
 * Select when it applies them.
 */
#include "sampler/voices/samplercontrol.h"

#include <algorithm>

#include "sampler/model/sampler.h"

TDSPSamplerControl::TDSPSamplerControl() {
  FOutBlock.assign(static_cast<size_t>(std::max(FStereoBlockSize, 2)), 0.0f);
}

TDSPSamplerControl::~TDSPSamplerControl() = default;

void TDSPSamplerControl::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  FOutBlock.assign(static_cast<size_t>(std::max(FStereoBlockSize, 2)), 0.0f);
}

void TDSPSamplerControl::RequestSelect(Integer Bank, Integer Index) {
  FPendingBank.store(Bank, std::memory_order_relaxed);
  FPendingIndex.store(Index, std::memory_order_relaxed);
  // Stored last, with release order: a thread whose acquiring exchange sees the flag also sees
  // both numbers.
  FPending.store(true, std::memory_order_release);
}

void TDSPSamplerControl::ApplyPendingSelection() {
  if (!FPending.exchange(false, std::memory_order_acquire)) return;
  Select(FPendingBank.load(std::memory_order_relaxed), FPendingIndex.load(std::memory_order_relaxed));
}

void TDSPSamplerControl::NoteOn(TDSPSamplerControl* Previous) {
  // A voice taken over hands on its count: 480 samples run there start both counters here at 480.
  const Integer Count = Previous ? Previous->FRunningCount : FRunningCount;
  FRunningCount = Count;
  FSamplesSinceRelease = Count;
  FStarted = 1;
  FReleaseProcessed = 0;
  FNoteState = kSamplerNoteSounding;
}

void TDSPSamplerControl::StopNote() {
  FRunningCount = 0;
  FStarted = 0;
  FNoteState = kSamplerNoteSounding;
}

void TDSPSamplerControl::ClearOutput() { std::fill(FOutBlock.begin(), FOutBlock.end(), 0.0f); }

bool TDSPSamplerControl::SelectionStale() const {
  // With the initial bank of -1 nothing is selected, so nothing can be stale.
  return FSampler != nullptr && FBank >= 0 && CurrentGeneration() != FGeneration;
}

uint32_t TDSPSamplerControl::CurrentGeneration() const {
  return FSampler != nullptr ? FSampler->Generation() : 0;
}
