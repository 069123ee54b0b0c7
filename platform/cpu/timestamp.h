// The program's one time-stamp tick source. Ticks are nanoseconds of the
// monotonic clock, so the rate is exactly 1000 ticks per microsecond on
// every machine and every core; every formula that converts ticks with a
// clock in "MHz" uses TimeStampRateMHz() and stays consistent.
#pragma once

#include <cstdint>

// Monotonic, never goes backwards; cheap enough for once per render pass.
uint64_t CpuTimeStamp();
// Ticks per microsecond.
double TimeStampRateMHz();
// The processor's nominal clock from the platform, in MHz, or 0 when
// unknown. For display only: it is not the tick rate.
double CpuNominalMHz();
