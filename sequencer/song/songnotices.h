// Change notices of a song to its views. They are always posted, never
// sent: whatever thread posts them (the GUI, the engine's timer or a MIDI
// callback), views receive them only when the GUI thread drains the queue.
// The ui installs a wake callback that schedules that drain on its event
// loop; core code stays free of any GUI library.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/base/qntypes.h"

// Notice numbers (window messages of the views).
enum : Integer {
  kNoticeOptionsApplied = 1560,
  kNoticeLocatorsChanged = 1564,
  kNoticeSelectionChanged = 1568,
  kNoticeSongCleared = 1569,
  kNoticePositionMoved = 1570,
  kNoticeTracksChanged = 1571,
  kNoticeSongLoaded = 1572,
  kNoticeTransportChanged = 1574,
};

// A view registered with a sequencer.
class TSequencerNoticeSink {
 public:
  virtual ~TSequencerNoticeSink() = default;
  virtual void HandleNotice(Integer message, Integer wParam, Integer lParam) = 0;
  // Views being destroyed or still loading are skipped. These are asked on
  // the posting thread (which may be the timer or a MIDI callback), so they
  // must only read flags safe to read from there (atomics).
  virtual bool IsDestroying() const { return false; }
  virtual bool IsLoading() const { return false; }
};

// The registry of views (the sequencer's control list) and the queue of
// posted notices. Post is safe from any thread; Drain runs on the GUI
// thread and delivers in posting order.
class TSequencerControls {
 public:
  using TWakeCallback = std::function<void()>;

  TSequencerControls();
  ~TSequencerControls();
  TSequencerControls(const TSequencerControls&) = delete;
  TSequencerControls& operator=(const TSequencerControls&) = delete;

  void AddControl(TSequencerNoticeSink* control);
  // Also drops the notices still queued for it.
  void RemoveControl(TSequencerNoticeSink* control);
  Integer Count() const;
  TSequencerNoticeSink* GetControl(Integer index) const;

  // Queues the notice for every registered control that is neither being
  // destroyed nor loading, then wakes the GUI side.
  void Broadcast(Integer message, Integer wParam = 0, Integer lParam = 0);
  // Called (on the posting thread, outside the queue's lock) when the queue
  // goes from empty to non-empty. It must only schedule a drain, and
  // allocate nothing: a post from the engine's timer runs it.
  void SetWakeCallback(TWakeCallback callback);
  // Delivers every queued notice; returns how many were delivered.
  Integer Drain();
  Integer PendingCount() const;

  // Notices the queue holds without allocating.
  static constexpr size_t kRingSize = 4096;

 private:
  struct TNotice {
    TSequencerNoticeSink* Target;  // null: its control left the list
    Integer Message, WParam, LParam;
  };
  void PushLocked(const TNotice& notice);
  bool PopLocked(TNotice& notice);
  bool EmptyLocked() const { return FCount == 0 && FSpill.empty(); }
  void Wake();

  mutable std::mutex FMutex;
  std::vector<TSequencerNoticeSink*> FControls;
  // The ring is made once, so posting a notice allocates nothing. Only when
  // the GUI has not drained for so long that it is full do further notices
  // wait, in order, in the spill behind it.
  std::vector<TNotice> FRing;
  size_t FHead = 0, FCount = 0;
  std::deque<TNotice> FSpill;
  // Held while the callback runs, so that it is called without a copy and
  // never after SetWakeCallback has replaced it.
  std::mutex FWakeMutex;
  TWakeCallback FWake;
  std::mutex FDrainMutex;  // one drain at a time keeps the order
};
