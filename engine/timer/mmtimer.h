// The periodic timer of the engine, the device pumps and the sync panel.
// It calls one handler of its owner on every tick with the milliseconds
// since the previous tick and since the start. The handler runs on the
// timer's own thread; enable, disable and the setters belong to the owner's
// thread.
#pragma once

#include <cstdint>

#include "engine/enginetypes.h"

using TMMTimerTickProc = void (*)(void* Owner, TSoundEngineTimerInfo* Info);

class TMMTimer {
 public:
  TMMTimer();
  ~TMMTimer();
  TMMTimer(const TMMTimer&) = delete;
  TMMTimer& operator=(const TMMTimer&) = delete;

  void SetOnTick(TMMTimerTickProc Proc, void* Owner) {
    fOnTick = Proc;
    fOwner = Owner;
  }

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool Value);
  Byte Interval() const { return fInterval; }
  void SetInterval(Byte Ms);
  Byte Resolution() const { return fResolution; }
  void SetResolution(Byte Ms);
  void Restart();

  Integer Elapsed() const { return fElapsed; }
  Integer Total() const { return fTotal; }
  uint32_t TimerId() const { return fTimerId; }

  // One tick; the platform timer calls it, tests may too.
  void Tick();

 private:
  bool Start();
  void Stop();
  static void TickCallback(uint32_t Id, void* User);

  Integer fElapsed = 0;
  uint32_t fLastTickTime = 0;  // 0 = no tick yet
  uint32_t fCurrentTickTime = 0;
  Integer fTotal = 0;
  TMMTimerTickProc fOnTick = nullptr;
  void* fOwner = nullptr;
  uint32_t fTimerId = 0;
  Byte fResolution = 3;
  Byte fInterval = 5;
  bool fEnabled = false;
  bool fPeriodRaised = false;
};

// The two failure texts of a start.
extern const char* const kMMTimerResolutionError;
extern const char* const kMMTimerCreateError;
