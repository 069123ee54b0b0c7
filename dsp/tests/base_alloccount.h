// Heap allocations made by the calling thread since it started, counted by
// the replacement operator new of this test program. Tests of rendering code
// read it before and after a run to prove the run allocates nothing.
#pragma once

#include <cstdint>

int64_t DSPTestAllocationCount();
