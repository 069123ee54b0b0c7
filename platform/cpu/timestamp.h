// The program's one time-stamp tick source, counting processor clock
// cycles. On x86-64 processors whose time-stamp counter runs at a constant
// rate on every core (Linux's constant_tsc and nonstop_tsc flags) it is that
// counter; elsewhere it is the monotonic clock scaled to the processor's
// nominal clock. TimeStampRateMHz() is the tick rate every conversion of
// ticks uses, so the CPU guard's budget, the cards' budgets and the measured
// processor speed stay consistent.
#pragma once

#include <cstdint>

// Monotonic, never goes backwards; cheap enough for once per render pass.
// Never reads a file or allocates (the clock is chosen at program start).
uint64_t CpuTimeStamp();
// Ticks per microsecond: the processor's clock in MHz. Measured once
// against the monotonic clock on the first call (about 20 ms), so call it
// first off the render thread.
double TimeStampRateMHz();
// The processor's nominal clock from the platform, in MHz, or 0 when
// unknown.
double CpuNominalMHz();
// True when the ticks are the processor's time-stamp counter.
bool TimeStampIsCycleCounter();
