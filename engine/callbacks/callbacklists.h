// The engine's four lists of client callbacks and the output mixer.
//
// Requests change the lists on the GUI thread while the timer thread, the
// audio pumps and the MIDI input thread walk them. A walker never waits:
// every change builds a new immutable copy of the entries and publishes it
// with one atomic swap. A replaced copy is freed only at a moment when no
// walker is inside any list walk; until then it waits on a retired list.
// Writers serialise among themselves; walkers take no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "engine/callbacks/published.h"
#include "engine/enginetypes.h"

struct TKQCallbackEntry {
  Integer Id;
  TSoundEngineCallback Callback;
  void* UserData;
  Integer PauseCount;
  Integer ClientId;
};

class TKQCallbackList {
 public:
  TKQCallbackList();
  virtual ~TKQCallbackList();
  TKQCallbackList(const TKQCallbackList&) = delete;
  TKQCallbackList& operator=(const TKQCallbackList&) = delete;

  void Clear();
  Integer NewId();
  Integer Add(Integer ClientId, TSoundEngineCallback Callback, void* UserData);
  // True when no entry had the id (nothing removed), false when one was.
  bool Remove(Integer Id);
  void PauseClient(Integer ClientId);
  void ResumeClient(Integer ClientId);

  // Stores the payload and walks the list; safe from any one walker thread
  // per list while the GUI thread changes it.
  void Dispatch(void* Payload);
  virtual void DispatchAll(void* Payload);

  Integer Count() const;
  bool Empty() const { return Count() == 0; }
  // A copy of the current entries (for tests and the setup dialogs).
  std::vector<TKQCallbackEntry> Entries() const;
  // Replaced copies not yet freed (they wait for a moment with no walker).
  size_t RetiredCount() const;
  // Frees replaced copies now when no walker is inside the list.
  void Reclaim() { fEntries.Reclaim(); }

 protected:
  struct Snapshot {
    Integer Count = 0;
    std::vector<TKQCallbackEntry> Items;
  };

  // Walker side: the current copy is valid between Enter and Leave.
  const Snapshot* EnterWalk() const { return fEntries.Enter(); }
  void LeaveWalk() const { fEntries.Leave(); }
  void FanOut(void* Payload, bool SkipPaused);

  // Walkers of different lists run on different threads; the payload slot
  // is only a record of the last dispatch.
  std::atomic<void*> fCurrentPayload{nullptr};

 private:
  Integer NewIdIn(const Snapshot& Current);

  TPublished<Snapshot> fEntries;
  std::mutex fRandomLock;
  std::mt19937 fRandom;
};

class TKQTimerCallbacks : public TKQCallbackList {
 public:
  void DispatchAll(void* Payload) override;  // TSoundEngineTimerInfo*
};

class TKQMidiCallbacks : public TKQCallbackList {};

class TKQMidiDestinations : public TKQMidiCallbacks {
 public:
  void DispatchAll(void* Payload) override;  // TSoundEngineMidiRecord*
};

class TKQAudioCallbacks : public TKQCallbackList {
 public:
  ~TKQAudioCallbacks() override;
  void SetScratchSize(Integer Count);
  Integer ScratchSize() const { return fScratchSize; }
  Integer FloatsPerSlice() const { return fFloatsPerSlice; }
  Integer SliceCount() const { return fSliceCount; }

 protected:
  Integer fFloatsPerSlice = 0;
  Integer fSliceCount = 0;
  float* fScratch = nullptr;
  Integer fScratchSize = 0;
};

// The output mixer: every unpaused source renders each slice of the block
// into the scratch, and the slices are summed into the block. The scratch is
// the pump's own when its block brings one; a block without one (a caller
// that is not a device pump) borrows the list's, and while another such
// caller holds it the block stays silent rather than share it.
class TKQAudioSources : public TKQAudioCallbacks {
 public:
  void DispatchAll(void* Payload) override;  // output TSoundEngineAudioBlock*

 private:
  std::atomic_flag fScratchInUse = ATOMIC_FLAG_INIT;
};

class TKQAudioDestinations : public TKQAudioCallbacks {
 public:
  void DispatchAll(void* Payload) override;  // input TSoundEngineAudioBlock*
};
