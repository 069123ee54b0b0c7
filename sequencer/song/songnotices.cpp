/*
 * Queues notices from posting threads and hands them to registered sinks on the draining thread. A
 * post adds one entry per eligible sink, to a fixed ring or a spill behind it, and runs the wake
 * callback when the queue stops being empty. FMutex guards the list and queue but is released
 * while handlers and the callback run.
 */
#include "sequencer/song/songnotices.h"

#include <algorithm>

TSequencerControls::TSequencerControls() : FRing(kRingSize) {}

TSequencerControls::~TSequencerControls() = default;

void TSequencerControls::AddControl(TSequencerNoticeSink* control) {
  if (!control) return;
  std::lock_guard<std::mutex> g(FMutex);
  if (std::find(FControls.begin(), FControls.end(), control) == FControls.end()) FControls.push_back(control);
}

void TSequencerControls::RemoveControl(TSequencerNoticeSink* control) {
  std::lock_guard<std::mutex> g(FMutex);
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
  // Ring entries are only blanked, since removing one from the middle would break the contiguous
  // run that FHead and FCount describe. Drain discards them when popped.
  for (size_t i = 0; i < FCount; ++i) {
    TNotice& n = FRing[(FHead + i) % FRing.size()];
    if (n.Target == control) n.Target = nullptr;
  }
  FSpill.erase(std::remove_if(FSpill.begin(), FSpill.end(), [&](const TNotice& n) { return n.Target == control; }),
               FSpill.end());
}

Integer TSequencerControls::Count() const {
  std::lock_guard<std::mutex> g(FMutex);
  return Integer(FControls.size());
}

TSequencerNoticeSink* TSequencerControls::GetControl(Integer index) const {
  std::lock_guard<std::mutex> g(FMutex);
  return index >= 0 && index < Integer(FControls.size()) ? FControls[size_t(index)] : nullptr;
}

void TSequencerControls::PushLocked(const TNotice& notice) {
  // Once notices wait in the spill, later ones go behind them.
  if (FSpill.empty() && FCount < FRing.size()) {
    // The slot wraps: with FHead 4095 and FCount 2 it is 4097 % 4096 = 1.
    FRing[(FHead + FCount) % FRing.size()] = notice;
    ++FCount;
  } else {
    FSpill.push_back(notice);
  }
}

bool TSequencerControls::PopLocked(TNotice& notice) {
  if (FCount > 0) {
    notice = FRing[FHead];
    FHead = (FHead + 1) % FRing.size();
    --FCount;
    return true;
  }
  if (FSpill.empty()) return false;
  notice = FSpill.front();
  FSpill.pop_front();
  return true;
}

void TSequencerControls::Wake() {
  std::lock_guard<std::mutex> w(FWakeMutex);
  if (FWake) FWake();
}

void TSequencerControls::Broadcast(Integer message, Integer wParam, Integer lParam) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> g(FMutex);
    // Only the step from empty to non-empty wakes, so a burst of posts before a drain wakes once.
    const bool wasEmpty = EmptyLocked();
    for (TSequencerNoticeSink* c : FControls)
      if (!c->IsDestroying() && !c->IsLoading()) PushLocked(TNotice{c, message, wParam, lParam});
    wake = wasEmpty && !EmptyLocked();
  }
  if (wake) Wake();
}

void TSequencerControls::SetWakeCallback(TWakeCallback callback) {
  TWakeCallback old;
  {
    std::lock_guard<std::mutex> w(FWakeMutex);
    old = std::move(FWake);
    FWake = std::move(callback);
  }
  // Notices queued before this callback was installed have already passed the empty-to-non-empty
  // step, so later posts would not announce them.
  bool pending = false;
  {
    std::lock_guard<std::mutex> g(FMutex);
    pending = !EmptyLocked();
  }
  if (pending) Wake();
  // The old callback goes here, outside both locks.
}

Integer TSequencerControls::Drain() {
  // Stays held while handlers run and is not recursive, so a handler must not call Drain. Notices
  // a handler posts are delivered by this same loop.
  std::lock_guard<std::mutex> d(FDrainMutex);
  Integer delivered = 0;
  for (;;) {
    TNotice n;
    {
      std::lock_guard<std::mutex> g(FMutex);
      if (!PopLocked(n)) break;
      // A control that left the list or began to be destroyed after the
      // post gets nothing.
      if (!n.Target || std::find(FControls.begin(), FControls.end(), n.Target) == FControls.end() ||
          n.Target->IsDestroying())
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
  Integer pending = Integer(FSpill.size());
  // Blanked entries are left out, so this can be 0 while EmptyLocked is false.
  for (size_t i = 0; i < FCount; ++i)
    if (FRing[(FHead + i) % FRing.size()].Target) ++pending;
  return pending;
}
