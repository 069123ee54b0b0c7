// Watches how long each render pass of the rack takes against the real time
// the pass stands for. When the rack has been over its budget too often
// within a watch window the guard calls its overload callback (the rack then
// resets every card). Begin and end of a pass and the callback run on the
// rendering thread; the setters are plain stores made on the GUI thread.
#pragma once

#include <cstdint>

#include "foundation/base/qntypes.h"

class TCPUGuard;

struct TCPUGuardCallback {
  void (*Code)(void* Data, TCPUGuard* Guard) = nullptr;
  void* Data = nullptr;
  bool Assigned() const { return Code != nullptr; }
};

// The tick source; the time-stamp counter unless a test installs its own.
using TCPUGuardClock = uint64_t (*)();

class TCPUGuard {
 public:
  TCPUGuard();

  void SetCpuSpeed(Single MHz);
  void SetWindowLength(Integer N);
  void SetOverloadRatio(Single X);
  void SetBudgetPercent(Integer N) { FBudgetPercent = N; }
  void SetSuspended(bool B) { FSuspended = B; }
  void SetEnabled(bool B) { FEnabled = B; }
  void SetTriggerCount(Integer N);
  void SetCallsPerBuffer(Integer N);
  void SetOnOverload(TCPUGuardCallback Callback) { FOnOverload = Callback; }
  void SetClock(TCPUGuardClock Clock);

  void ResetWindow();
  void StartWatch();
  void BeginPass();
  void EndPass();

  // For display and tests.
  Single Load() const { return FLoad; }
  Single AveragedLoad() const { return FAveragedLoad; }
  bool WatchMode() const { return FWatchMode; }
  Single Ratio() const { return FRatio; }
  Cardinal Budget() const { return FBudget; }
  Cardinal OverCount() const { return FOverCount; }
  Cardinal InCount() const { return FInCount; }
  Integer PassCounter() const { return FPassCounter; }
  Integer WindowLength() const { return FWindowLength; }
  Integer TriggerCount() const { return FTriggerCount; }
  Integer Weight() const { return FWeight; }
  Single OverloadRatio() const { return FOverloadRatio; }
  Single CpuSpeed() const { return FCpuSpeed; }
  bool Enabled() const { return FEnabled; }
  bool Suspended() const { return FSuspended; }

 private:
  Cardinal FPassStart = 0;
  Single FRatio = 0;
  Integer FWindowLength = 100;
  Single FCpuSpeed = 1000.0f;
  Single FCpuGHz = 0;
  Single FLoadScale = 0;
  Single FOverloadRatio = 0.5f;
  TCPUGuardCallback FOnOverload;
  bool FWatchMode = false;
  Integer FBudgetPercent = 0;
  Cardinal FOverCount = 0;
  Cardinal FInCount = 0;
  Single FLoad = 0;
  Single FAveragedLoad = 0;
  bool FSuspended = false;
  bool FEnabled = true;
  Integer FTriggerCount = 0;
  Integer FWeight = 0;
  Integer FPassCounter = 0;
  Cardinal FBudget = 0;
  TCPUGuardClock FClock;
};
