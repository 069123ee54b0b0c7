// Periodic millisecond timers and a millisecond clock for the engine, the
// device pumps and the sync panel. Each running timer is one thread that
// sleeps to absolute deadlines on the monotonic clock, so ticks do not drift
// with the time the callback takes. Callbacks run on that thread.
#pragma once

#include <cstdint>

// Results of the period and event calls, as the callers test them.
constexpr uint32_t kMMTimerNoError = 0;
constexpr uint32_t kMMTimerNoCanDo = 97;

// The range of periods and resolutions the layer accepts, in milliseconds.
constexpr uint32_t kMMTimerPeriodMin = 1;
constexpr uint32_t kMMTimerPeriodMax = 1000000;

using TMMTimerProc = void (*)(uint32_t timerId, void* user);

// Milliseconds of the monotonic clock as an unsigned 32-bit value; it wraps
// after about 49.7 days and callers subtract in unsigned arithmetic.
uint32_t MMTimeGetTime();

// Moves the clock by a fixed amount so that tests can run across the wrap.
void MMTimeSetClockOffset(uint32_t offsetMs);

// Raise / lower the timer resolution. Linux timers need no global setting;
// the calls only check the range so that callers see the same failures.
uint32_t MMTimeBeginPeriod(uint32_t resolutionMs);
uint32_t MMTimeEndPeriod(uint32_t resolutionMs);

// Starts a periodic timer with the given period; returns its id, 0 on
// failure (period or resolution out of range, no thread).
uint32_t MMTimeSetEvent(uint32_t periodMs, uint32_t resolutionMs, TMMTimerProc proc,
                        void* user);

// Stops a timer. When it returns, the callback is not running and will not
// run again, except when called from the timer's own callback: then the
// current call finishes and no further tick follows.
uint32_t MMTimeKillEvent(uint32_t timerId);

// Number of timers currently running (for tests and diagnostics).
int MMTimeRunningCount();
