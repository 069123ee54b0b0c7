/*
 * Measures each pass in clock ticks between BeginPass and EndPass and compares it with a tick
 * budget. EndPass first waits for a run of overruns, then counts a whole watch window and calls
 * the overload callback if the overruns weigh enough. SetCpuSpeed derives the budget and load
 * scale from percentage and weight, so it must run after those setters.
 */
#include "engine/cpuguard/cpuguard.h"

#include "foundation/base/qnmath.h"
#include "foundation/base/qnsystem.h"

TCPUGuard::TCPUGuard() : FClock(&ReadTimeStampCounter) {}

void TCPUGuard::SetClock(TCPUGuardClock Clock) { FClock = Clock ? Clock : &ReadTimeStampCounter; }

void TCPUGuard::SetCpuSpeed(Single MHz) {
  FCpuSpeed = MHz;
  FCpuGHz = MHz * 0.001f;
  const Single Den = static_cast<Single>(FWeight) * FCpuGHz;
  FLoadScale = Den != 0 ? 100.0f / Den : 0.0f;
  const Integer B = RoundToInt(MHz * 1000.0f * static_cast<Single>(FBudgetPercent) * 0.01f);
  FBudget = B > 0 ? static_cast<Cardinal>(B) : 1u;
}

void TCPUGuard::SetWindowLength(Integer N) { FWindowLength = N <= 0 ? 1 : N; }

void TCPUGuard::SetOverloadRatio(Single X) { FOverloadRatio = X < 0.01f ? 0.01f : X; }

void TCPUGuard::SetTriggerCount(Integer N) { FTriggerCount = N <= 0 ? 1 : N; }

void TCPUGuard::SetCallsPerBuffer(Integer N) { FWeight = N <= 0 ? 1 : N; }

void TCPUGuard::ResetWindow() {
  FOverCount = 1;
  FInCount = 15;
  FWatchMode = false;
  FPassCounter = 0;
}

void TCPUGuard::StartWatch() {
  FOverCount = 1;
  FInCount = 1;
  FWatchMode = true;
  FPassCounter = 0;
}

void TCPUGuard::BeginPass() { FPassStart = static_cast<Cardinal>(FClock()); }

void TCPUGuard::EndPass() {
  // Unsigned 32-bit difference: correct across the counter's wrap.
  const Cardinal Elapsed = static_cast<Cardinal>(FClock()) - FPassStart;
  FLoad = static_cast<Single>(Elapsed) * 0.000001f * FLoadScale;
  FAveragedLoad = (FAveragedLoad + FLoad) * 0.5f;
  const bool Over = Elapsed > FBudget;
  const Cardinal W = static_cast<Cardinal>(FWeight < 1 ? 1 : FWeight);
  if (FWatchMode) {
    if (Over)
      FOverCount += W;
    else
      FInCount += W;
    ++FPassCounter;
    if (FPassCounter > FWindowLength) {
      // Overruns are set against in-budget passes, not the total, and both counts start at 1. With
      // weight 1, window 100 and limit 0.5, 101 passes count: 34 overruns give 35/68 = 0.51 and
      // trigger, 33 give 34/69 = 0.49 and do not.
      FRatio = FInCount ? static_cast<Single>(FOverCount) / static_cast<Single>(FInCount) : 0.0f;
      if (FRatio >= FOverloadRatio && FEnabled && !FSuspended && FOnOverload.Assigned())
        FOnOverload.Code(FOnOverload.Data, this);
      ResetWindow();
    }
    return;
  }
  if (Over) {
    FOverCount += W;
    // An in-budget pass puts the count back to 1, so only consecutive overruns add up: from there,
    // with weight 1 and trigger count 3, the third starts the watch.
    if (FOverCount > static_cast<Cardinal>(FTriggerCount)) StartWatch();
  } else {
    FInCount += W;
    FOverCount = 1;
  }
  FRatio = FInCount ? static_cast<Single>(FOverCount) / static_cast<Single>(FInCount) : 0.0f;
}
