// Heap allocations made by the calling thread since it started, counted by
// the replacement operator new of this test program. Tests of rendering code
// read it before and after a run to prove the run allocates nothing.
#pragma once

#include <cstdint>
#include <functional>

int64_t DSPTestAllocationCount();

// While a label is set, the calling thread's allocations also print a
// backtrace under it (the first three of the program), so that a failing
// allocation test names its culprit. nullptr stops the tracing.
void DSPTestTraceAllocations(const char* Label);

// How often Work allocated on the calling thread; with a label, each of
// those allocations is traced under it as above.
int64_t DSPTestAllocationsOf(const std::function<void()>& Work, const char* TraceLabel = nullptr);
