/*
 * Runs one periodic platform timer and turns its ticks into elapsed and total milliseconds for a
 * single handler. SetEnabled drives Start and Stop, and a changed interval or resolution goes
 * through Restart, which acts only while the timer runs. Start raises the system timer period
 * before it creates the event.
 */
#include "engine/timer/mmtimer.h"

#include "foundation/base/qnmessages.h"
#include "platform/mmtimer/mmtimer.h"

const char* const kMMTimerResolutionError =
    "The midi timer on this system does not support the resolution you have selected ...";
const char* const kMMTimerCreateError =
    "The midi timer cannot be created ! Try adjusting the midi timer settings in audio/midi "
    "setup ...";

TMMTimer::TMMTimer() = default;

TMMTimer::~TMMTimer() { Stop(); }

void TMMTimer::SetEnabled(bool Value) {
  if (Value == fEnabled) return;
  if (Value) {
    // A failed start leaves the timer disabled, so a later enable tries again.
    fEnabled = Start();
  } else {
    Stop();
    fEnabled = false;
  }
}

void TMMTimer::SetInterval(Byte Ms) {
  if (Ms == fInterval) return;
  fInterval = Ms;
  Restart();
}

void TMMTimer::SetResolution(Byte Ms) {
  if (Ms == fResolution) return;
  fResolution = Ms;
  Restart();
}

void TMMTimer::Restart() {
  if (!fEnabled) return;
  SetEnabled(false);
  SetEnabled(true);
}

bool TMMTimer::Start() {
  // A last tick time of 0 makes the first tick report 0 ms instead of the time since the clock
  // began.
  fLastTickTime = 0;
  fTotal = 0;
  fElapsed = 0;
  if (MMTimeBeginPeriod(fResolution) != kMMTimerNoError) {
    ShowErrorMessage(kMMTimerResolutionError);
    return false;
  }
  fPeriodRaised = true;
  fTimerId = MMTimeSetEvent(fInterval, fResolution, &TMMTimer::TickCallback, this);
  if (fTimerId == 0) {
    // The period stays raised as after a failed kill; only a stop that
    // succeeds lowers it.
    ShowErrorMessage(kMMTimerCreateError);
    return false;
  }
  return true;
}

void TMMTimer::Stop() {
  if (!fEnabled) return;
  if (MMTimeKillEvent(fTimerId) == kMMTimerNoError) {
    if (fPeriodRaised) MMTimeEndPeriod(fResolution);
    fPeriodRaised = false;
  }
  fTimerId = 0;
}

void TMMTimer::TickCallback(uint32_t, void* User) {
  // Nothing may unwind into the timer thread.
  try {
    static_cast<TMMTimer*>(User)->Tick();
  } catch (...) {
  }
}

void TMMTimer::Tick() {
  uint32_t now = MMTimeGetTime();
  fCurrentTickTime = now;
  // Unsigned difference: correct across the 32-bit wrap of the clock.
  fElapsed = (fLastTickTime == 0) ? 0 : static_cast<Integer>(now - fLastTickTime);
  fLastTickTime = now;
  fTotal += fElapsed;
  TSoundEngineTimerInfo info{fElapsed, fTotal};
  if (fOnTick != nullptr) fOnTick(fOwner, &info);
}
