// Counting replacement of the global allocation functions for the test
// programs that prove a path allocates nothing. Only the count (and, where
// asked, a backtrace) is added; memory comes from malloc as before. This is
// the one place in each such program that replaces them.
#include "dsp/tests/base_alloccount.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Kept per thread, so a measurement does not pick up allocations made by other threads.
thread_local int64_t gAllocations = 0;
thread_local const char* gTraceLabel = nullptr;
thread_local bool gInTrace = false;
// Shared by all threads and not reset, so at most about three backtraces are written in a whole
// run.
int gTraces = 0;

void Count() {
  // Taking a backtrace may itself allocate; returning here keeps that out of the count and stops
  // Count from tracing itself.
  if (gInTrace) return;
  ++gAllocations;
  if (gTraceLabel == nullptr || gTraces >= 3) return;
  ++gTraces;
  gInTrace = true;
  void* Frames[32];
  const int N = backtrace(Frames, 32);
  // Writes straight to standard error, without stream buffers that could allocate.
  [[maybe_unused]] ssize_t W = write(2, gTraceLabel, std::strlen(gTraceLabel));
  backtrace_symbols_fd(Frames, N, 2);
  gInTrace = false;
}

void* CountedAlloc(std::size_t Size) {
  Count();
  // malloc may return null for a size of 0, which would look like running out of memory.
  if (Size == 0) Size = 1;
  if (void* P = std::malloc(Size)) return P;
  throw std::bad_alloc();
}

void* CountedAligned(std::size_t Size, std::align_val_t Align) {
  Count();
  const std::size_t A = static_cast<std::size_t>(Align);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc was specified to need:
  // 20 bytes at alignment 16 become 32.
  if (void* P = std::aligned_alloc(A, (Size + A - 1) / A * A)) return P;
  throw std::bad_alloc();
}
}  // namespace

int64_t DSPTestAllocationCount() { return gAllocations; }
// Only the pointer is kept, so the text must outlive the tracing. Null turns tracing off.
void DSPTestTraceAllocations(const char* Label) { gTraceLabel = Label; }

// Gives the allocations Work makes on the calling thread; frees are not subtracted. A null label
// keeps the one already set, and the outer label is put back afterwards, so calls can nest.
int64_t DSPTestAllocationsOf(const std::function<void()>& Work, const char* TraceLabel) {
  const char* Outer = gTraceLabel;
  if (TraceLabel != nullptr) gTraceLabel = TraceLabel;
  const int64_t Before = gAllocations;
  Work();
  const int64_t Made = gAllocations - Before;
  gTraceLabel = Outer;
  return Made;
}

void* operator new(std::size_t Size) { return CountedAlloc(Size); }
void* operator new[](std::size_t Size) { return CountedAlloc(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  // Counted before malloc is tried, so a failed request counts too; here failure returns null
  // instead of throwing.
  Count();
  return std::malloc(Size == 0 ? 1 : Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(Size == 0 ? 1 : Size);
}
void* operator new(std::size_t Size, std::align_val_t A) { return CountedAligned(Size, A); }
void* operator new[](std::size_t Size, std::align_val_t A) { return CountedAligned(Size, A); }
// free accepts memory from both malloc and aligned_alloc, so every form of delete can end here.
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete(void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
