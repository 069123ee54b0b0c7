/*
 * Keeps lists of client callbacks and calls them in list order for timers, MIDI and audio. Changes
 * edit a snapshot inside fEntries.Change, while readers take the current one between EnterWalk and
 * LeaveWalk, which must be paired on every path. Dispatch records the payload and hands it to
 * DispatchAll. Most lists simply fan it out, but audio sources are asked for one slice at a time
 * and summed into the block.
 */
#include "engine/callbacks/callbacklists.h"

#include <chrono>
#include <cstring>

namespace {

// A client callback that throws must not unwind into a timer or device
// thread; the failing call is dropped and the walk goes on.
inline void CallSafely(TSoundEngineCallback cb, TSoundEngineCallbackArg* arg) {
  // Catching everything also lets the caller reach its LeaveWalk.
  try {
    cb(arg);
  } catch (...) {
  }
}

}  // namespace

TKQCallbackList::TKQCallbackList() {
  fRandom.seed(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
}

TKQCallbackList::~TKQCallbackList() = default;

void TKQCallbackList::Clear() {
  fEntries.Change([](Snapshot& s) {
    s.Items.clear();
    s.Count = 0;
    return true;
  });
}

// Draws until the id is unused in Current. Ids run from 10 to 65009, so 0 to 9 are never given
// out.
Integer TKQCallbackList::NewIdIn(const Snapshot& Current) {
  std::lock_guard<std::mutex> g(fRandomLock);
  fRandom.seed(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<Integer> draw(0, 64999);
  for (;;) {
    Integer id = draw(fRandom) + 10;
    bool used = false;
    for (const auto& e : Current.Items) used = used || e.Id == id;
    if (!used) return id;
  }
}

// The id is free only in the list just read and is not reserved.
Integer TKQCallbackList::NewId() {
  return fEntries.Read([this](const Snapshot& s) { return NewIdIn(s); });
}

Integer TKQCallbackList::Add(Integer ClientId, TSoundEngineCallback Callback, void* UserData) {
  Integer id = 0;
  fEntries.Change([&](Snapshot& s) {
    // Drawn inside the change, so the test for a free id and the insertion see the same list.
    id = NewIdIn(s);
    s.Items.push_back({id, Callback, UserData, 0, ClientId});
    s.Count = static_cast<Integer>(s.Items.size());
    return true;
  });
  return id;
}

bool TKQCallbackList::Remove(Integer Id) {
  bool removed = fEntries.Change([&](Snapshot& s) {
    for (size_t i = 0; i < s.Items.size(); ++i) {
      if (s.Items[i].Id == Id) {
        s.Items.erase(s.Items.begin() + static_cast<long>(i));
        s.Count = static_cast<Integer>(s.Items.size());
        return true;
      }
    }
    return false;
  });
  // The result is inverted: false after a removal, true when no entry had the id.
  return !removed;
}

// Pauses nest: after two pauses, one resume leaves the count at 1 and the source still silent.
// Entries the client adds later start unpaused.
void TKQCallbackList::PauseClient(Integer ClientId) {
  fEntries.Change([&](Snapshot& s) {
    for (auto& e : s.Items)
      if (e.ClientId == ClientId) ++e.PauseCount;
    return true;
  });
}

void TKQCallbackList::ResumeClient(Integer ClientId) {
  fEntries.Change([&](Snapshot& s) {
    // A resume without a pause would otherwise leave the source silent
    // until some later pause; the count never goes below zero.
    for (auto& e : s.Items)
      if (e.ClientId == ClientId && e.PauseCount > 0) --e.PauseCount;
    return true;
  });
}

Integer TKQCallbackList::Count() const {
  const Snapshot* s = EnterWalk();
  // Copied out before the walk ends, as the snapshot may not be used after LeaveWalk.
  Integer n = s->Count;
  LeaveWalk();
  return n;
}

std::vector<TKQCallbackEntry> TKQCallbackList::Entries() const {
  const Snapshot* s = EnterWalk();
  std::vector<TKQCallbackEntry> out = s->Items;
  LeaveWalk();
  return out;
}

size_t TKQCallbackList::RetiredCount() const { return fEntries.RetiredCount(); }

void TKQCallbackList::Dispatch(void* Payload) {
  fCurrentPayload.store(Payload, std::memory_order_relaxed);
  DispatchAll(Payload);
}

// Every DispatchAll that comes here passes false, so pausing a client silences only its audio
// sources.
void TKQCallbackList::FanOut(void* Payload, bool SkipPaused) {
  const Snapshot* s = EnterWalk();
  for (Integer i = 0; i < s->Count; ++i) {
    const TKQCallbackEntry& e = s->Items[static_cast<size_t>(i)];
    if (SkipPaused && e.PauseCount != 0) continue;
    if (e.Callback == nullptr) continue;
    // Made anew for each callback and valid only during the call, so a client that alters it does
    // not affect the next one.
    TSoundEngineCallbackArg arg{e.UserData, Payload};
    CallSafely(e.Callback, &arg);
  }
  LeaveWalk();
}

void TKQCallbackList::DispatchAll(void* Payload) { FanOut(Payload, false); }

void TKQTimerCallbacks::DispatchAll(void* Payload) { FanOut(Payload, false); }

void TKQMidiDestinations::DispatchAll(void* Payload) { FanOut(Payload, false); }

TKQAudioCallbacks::~TKQAudioCallbacks() { delete[] fScratch; }

void TKQAudioCallbacks::SetScratchSize(Integer Count) {
  delete[] fScratch;
  // Cleared before the allocation, so that if new throws, no pointer to the freed buffer remains.
  // A count of zero or less just frees the scratch.
  fScratch = nullptr;
  fScratchSize = 0;
  if (Count > 0) {
    fScratch = new float[static_cast<size_t>(Count)]();
    fScratchSize = Count;
  }
}

void TKQAudioDestinations::DispatchAll(void* Payload) { FanOut(Payload, false); }

void TKQAudioSources::DispatchAll(void* Payload) {
  auto* block = static_cast<TSoundEngineAudioBlock*>(Payload);
  if (block == nullptr || block->Data == nullptr) return;
  const Integer F = block->Count;
  const Integer S = block->Size;
  fFloatsPerSlice = F;
  fSliceCount = S;
  if (F <= 0 || S <= 0) return;
  float* out = static_cast<float*>(block->Data);
  // Cleared before the scratch is looked at, so each early way out below leaves silence.
  std::memset(out, 0, sizeof(float) * static_cast<size_t>(F) * static_cast<size_t>(S));
  // A source may write a whole stereo millisecond beyond the floats asked
  // for; the scratch must hold 2 x F, else the block stays silent.
  float* scratch = block->Scratch;
  Integer size = block->ScratchCount;
  bool borrowed = false;
  if (scratch == nullptr) {
    // The list's own scratch serves one dispatch at a time. A second one does not wait on the
    // audio thread but returns with its block silent.
    if (fScratchInUse.test_and_set(std::memory_order_acquire)) return;
    borrowed = true;
    scratch = fScratch;
    size = fScratchSize;
  }
  // Widened so that doubling F cannot overflow. With F = 88 the scratch needs 176 floats.
  if (scratch != nullptr && 2 * static_cast<long long>(F) <= size) {
    TSoundEngineAudioBlock request{scratch, F, F * 8, block->Format, 0};
    const Snapshot* s = EnterWalk();
    for (Integer i = 0; i < s->Count; ++i) {
      const TKQCallbackEntry& e = s->Items[static_cast<size_t>(i)];
      if (e.PauseCount != 0 || e.Callback == nullptr) continue;
      for (Integer j = 0; j < S; ++j) {
        // A source that writes too little, or throws before writing, then adds silence instead of
        // the previous slice.
        std::memset(scratch, 0, sizeof(float) * 2 * static_cast<size_t>(F));
        // Rebuilt for each call, since the source before may have changed it.
        request = {scratch, F, F * 8, block->Format, 0};
        TSoundEngineCallbackArg arg{e.UserData, &request};
        CallSafely(e.Callback, &arg);
        // Slices lie one after another: with F = 88, slice 2 starts at float 176.
        float* dst = out + static_cast<size_t>(j) * static_cast<size_t>(F);
        // Only the first F floats are mixed; what a source wrote beyond them is dropped. The sum
        // is not clipped.
        for (Integer k = 0; k < F; ++k) dst[k] += scratch[k];
      }
    }
    LeaveWalk();
  }
  // Only the dispatch that took the flag clears it; one with its own scratch would otherwise
  // release a buffer still in use elsewhere.
  if (borrowed) fScratchInUse.clear(std::memory_order_release);
}
