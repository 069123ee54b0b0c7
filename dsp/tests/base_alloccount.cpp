// Counting replacement of the global allocation functions for the DSP test
// program. Only the count is added; memory comes from malloc as before. This
// is the one place in the program that replaces them.
#include "dsp/tests/base_alloccount.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int64_t gAllocations = 0;

void* CountedAlloc(std::size_t Size) {
  ++gAllocations;
  if (Size == 0) Size = 1;
  if (void* P = std::malloc(Size)) return P;
  throw std::bad_alloc();
}
}  // namespace

int64_t DSPTestAllocationCount() { return gAllocations; }

void* operator new(std::size_t Size) { return CountedAlloc(Size); }
void* operator new[](std::size_t Size) { return CountedAlloc(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  ++gAllocations;
  return std::malloc(Size == 0 ? 1 : Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  ++gAllocations;
  return std::malloc(Size == 0 ? 1 : Size);
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
