#include "sequencer/song/songnotices.h"

#include <algorithm>

TSequencerControls::~TSequencerControls() = default;

void TSequencerControls::AddControl(TSequencerNoticeSink* control) {
  if (!control) return;
  std::lock_guard<std::mutex> g(FMutex);
  if (std::find(FControls.begin(), FControls.end(), control) == FControls.end()) FControls.push_back(control);
}

void TSequencerControls::RemoveControl(TSequencerNoticeSink* control) {
  std::lock_guard<std::mutex> g(FMutex);
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
  FQueue.erase(std::remove_if(FQueue.begin(), FQueue.end(), [&](const TNotice& n) { return n.Target == control; }),
               FQueue.end());
}

Integer TSequencerControls::Count() const {
  std::lock_guard<std::mutex> g(FMutex);
  return Integer(FControls.size());
}

TSequencerNoticeSink* TSequencerControls::GetControl(Integer index) const {
  std::lock_guard<std::mutex> g(FMutex);
  return index >= 0 && index < Integer(FControls.size()) ? FControls[size_t(index)] : nullptr;
}

void TSequencerControls::Broadcast(Integer message, Integer wParam, Integer lParam) {
  TWakeCallback wake;
  {
    std::lock_guard<std::mutex> g(FMutex);
    bool wasEmpty = FQueue.empty();
    for (TSequencerNoticeSink* c : FControls)
      if (!c->IsDestroying() && !c->IsLoading()) FQueue.push_back(TNotice{c, message, wParam, lParam});
    if (wasEmpty && !FQueue.empty()) wake = FWake;
  }
  if (wake) wake();
}

void TSequencerControls::SetWakeCallback(TWakeCallback callback) {
  TWakeCallback wake;
  {
    std::lock_guard<std::mutex> g(FMutex);
    FWake = std::move(callback);
    if (!FQueue.empty()) wake = FWake;
  }
  if (wake) wake();
}

Integer TSequencerControls::Drain() {
  std::lock_guard<std::mutex> d(FDrainMutex);
  Integer delivered = 0;
  for (;;) {
    TNotice n;
    {
      std::lock_guard<std::mutex> g(FMutex);
      if (FQueue.empty()) break;
      n = FQueue.front();
      FQueue.pop_front();
      // A control that began to be destroyed after the post gets nothing.
      if (std::find(FControls.begin(), FControls.end(), n.Target) == FControls.end() || n.Target->IsDestroying())
        continue;
    }
    // Delivered outside the lock: a handler may post or unregister.
    n.Target->HandleNotice(n.Message, n.WParam, n.LParam);
    ++delivered;
  }
  return delivered;
}

Integer TSequencerControls::PendingCount() const {
  std::lock_guard<std::mutex> g(FMutex);
  return Integer(FQueue.size());
}
