#include "platform/mmtimer/mmtimer.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::atomic<uint32_t> gClockOffset{0};

struct TimerState {
  uint32_t id = 0;
  uint32_t periodMs = 0;
  TMMTimerProc proc = nullptr;
  void* user = nullptr;
  std::atomic<bool> stop{false};
  std::thread thread;
};

std::mutex gTimersLock;
// Never destroyed: a timer still running at process exit must not have its
// joinable thread object torn down under it.
auto& gTimers = *new std::map<uint32_t, std::shared_ptr<TimerState>>();
uint32_t gNextId = 1;

// Long periods are slept in slices so that a kill never waits long.
constexpr long long kStopCheckNs = 20LL * 1000000LL;

constexpr long kNsPerMs = 1000000L;
// Behind the schedule by more than this, the missed ticks are dropped.
constexpr long long kResyncAfterNs = 1000LL * kNsPerMs;
constexpr long kNsPerS = 1000000000L;

void AddNs(timespec& t, long long ns) {
  long long total = static_cast<long long>(t.tv_nsec) + ns;
  t.tv_sec += static_cast<time_t>(total / kNsPerS);
  t.tv_nsec = static_cast<long>(total % kNsPerS);
  if (t.tv_nsec < 0) {
    t.tv_nsec += kNsPerS;
    t.tv_sec -= 1;
  }
}

long long DiffNs(const timespec& a, const timespec& b) {
  return (static_cast<long long>(a.tv_sec) - b.tv_sec) * kNsPerS + (a.tv_nsec - b.tv_nsec);
}

// Timer threads ask for real-time scheduling like the system's timer thread
// has; without the right to it they run at normal priority.
void RaisePriority() {
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
}

void TimerLoop(std::shared_ptr<TimerState> st) {
  RaisePriority();
  const long long period = static_cast<long long>(st->periodMs) * kNsPerMs;
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  AddNs(next, period);
  while (!st->stop.load(std::memory_order_acquire)) {
    for (;;) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long left = DiffNs(next, now);
      if (left <= 0) break;
      timespec until = next;
      if (left > kStopCheckNs) {
        until = now;
        AddNs(until, kStopCheckNs);
      }
      // EINTR just sends us round the loop to the same deadline.
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
      if (st->stop.load(std::memory_order_acquire)) break;
    }
    if (st->stop.load(std::memory_order_acquire)) break;
    st->proc(st->id, st->user);
    // The schedule is absolute: tick n is due at start + n periods. A tick
    // that comes late leaves the next deadline where it was, so the ticks
    // missed in a slip follow at once and the timer is back on time instead
    // of carrying the slip for good. Only a gap no hiccup explains (the
    // machine suspended) starts the schedule again from now.
    AddNs(next, period);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (DiffNs(now, next) > kResyncAfterNs) {
      next = now;
      AddNs(next, period);
    }
  }
}

}  // namespace

uint32_t MMTimeGetTime() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms) + gClockOffset.load(std::memory_order_relaxed);
}

void MMTimeSetClockOffset(uint32_t offsetMs) { gClockOffset.store(offsetMs); }

uint32_t MMTimeBeginPeriod(uint32_t resolutionMs) {
  if (resolutionMs < kMMTimerPeriodMin || resolutionMs > kMMTimerPeriodMax) return kMMTimerNoCanDo;
  return kMMTimerNoError;
}

uint32_t MMTimeEndPeriod(uint32_t resolutionMs) { return MMTimeBeginPeriod(resolutionMs); }

uint32_t MMTimeSetEvent(uint32_t periodMs, uint32_t resolutionMs, TMMTimerProc proc, void* user) {
  if (proc == nullptr) return 0;
  if (periodMs < kMMTimerPeriodMin || periodMs > kMMTimerPeriodMax) return 0;
  if (resolutionMs > kMMTimerPeriodMax) return 0;
  auto st = std::make_shared<TimerState>();
  st->periodMs = periodMs;
  st->proc = proc;
  st->user = user;
  std::lock_guard<std::mutex> g(gTimersLock);
  uint32_t id = gNextId++;
  if (gNextId == 0) gNextId = 1;
  st->id = id;
  try {
    st->thread = std::thread(TimerLoop, st);
  } catch (...) {
    return 0;
  }
  gTimers[id] = st;
  return id;
}

uint32_t MMTimeKillEvent(uint32_t timerId) {
  std::shared_ptr<TimerState> st;
  {
    std::lock_guard<std::mutex> g(gTimersLock);
    auto it = gTimers.find(timerId);
    if (it == gTimers.end()) return kMMTimerNoCanDo;
    st = it->second;
    gTimers.erase(it);
  }
  st->stop.store(true, std::memory_order_release);
  if (st->thread.get_id() == std::this_thread::get_id()) {
    // Killed from its own callback: the loop ends after this call returns.
    st->thread.detach();
  } else if (st->thread.joinable()) {
    st->thread.join();
  }
  return kMMTimerNoError;
}

int MMTimeRunningCount() {
  std::lock_guard<std::mutex> g(gTimersLock);
  return static_cast<int>(gTimers.size());
}
