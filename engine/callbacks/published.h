// A value that one side replaces while other threads read it, without the
// readers ever waiting. Each change publishes a new immutable copy with one
// atomic swap; a replaced copy is freed only at a moment when no reader is
// between Enter and Leave, until then it waits on a retired list. Writers
// serialise on a mutex among themselves; readers take no lock and never
// allocate.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

template <class T>
class TPublished {
 public:
  TPublished() : fCurrent(new T()) {}
  ~TPublished() {
    // The owner has stopped every reader before it frees the value.
    delete fCurrent.load();
    for (T* t : fRetired) delete t;
  }
  TPublished(const TPublished&) = delete;
  TPublished& operator=(const TPublished&) = delete;

  // Reader side: the copy returned stays valid until the matching Leave.
  const T* Enter() const {
    // Announce the reader before reading the pointer: a writer that sees no
    // reader after its swap knows nobody can still hold an older copy.
    fReaders.fetch_add(1, std::memory_order_seq_cst);
    return fCurrent.load(std::memory_order_seq_cst);
  }
  void Leave() const { fReaders.fetch_sub(1, std::memory_order_seq_cst); }

  // Writer side. Change runs Edit on a fresh copy of the current value and
  // publishes it; Edit returns false to publish nothing.
  template <class F>
  bool Change(F&& Edit) {
    std::lock_guard<std::mutex> g(fWriterLock);
    T* copy = new T(*fCurrent.load());
    if (!Edit(*copy)) {
      delete copy;
      ReclaimIfQuiet();
      return false;
    }
    T* old = fCurrent.exchange(copy, std::memory_order_seq_cst);
    fRetired.push_back(old);
    ReclaimIfQuiet();
    return true;
  }

  // The current value as the writer sees it (writers only).
  template <class F>
  auto Read(F&& Use) const {
    std::lock_guard<std::mutex> g(fWriterLock);
    return Use(*fCurrent.load());
  }

  size_t RetiredCount() const {
    std::lock_guard<std::mutex> g(fWriterLock);
    return fRetired.size();
  }

  // Frees retired copies when no reader is active (also done by Change).
  void Reclaim() {
    std::lock_guard<std::mutex> g(fWriterLock);
    ReclaimIfQuiet();
  }

 private:
  void ReclaimIfQuiet() {
    if (fRetired.empty() || fReaders.load(std::memory_order_seq_cst) != 0) return;
    for (T* t : fRetired) delete t;
    fRetired.clear();
  }

  std::atomic<T*> fCurrent;
  mutable std::atomic<int> fReaders{0};
  std::vector<T*> fRetired;
  mutable std::mutex fWriterLock;
};
