#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

#include "engine/timer/mmtimer.h"
#include "foundation/base/qnmessages.h"
#include "platform/mmtimer/mmtimer.h"

namespace {

using namespace std::chrono_literals;

struct TickLog {
  std::mutex lock;
  std::vector<TSoundEngineTimerInfo> ticks;
  std::vector<std::thread::id> threads;
  static void OnTick(void* owner, TSoundEngineTimerInfo* info) {
    auto* self = static_cast<TickLog*>(owner);
    std::lock_guard<std::mutex> g(self->lock);
    self->ticks.push_back(*info);
    self->threads.push_back(std::this_thread::get_id());
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(lock);
    return ticks.size();
  }
  bool WaitFor(size_t n, std::chrono::milliseconds limit = 3000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (Count() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

class ErrorCapture {
 public:
  ErrorCapture() {
    SetErrorMessageHandler([this](const std::string& t) {
      std::lock_guard<std::mutex> g(lock);
      texts.push_back(t);
    });
  }
  ~ErrorCapture() { SetErrorMessageHandler(nullptr); }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> g(lock);
    return texts;
  }

 private:
  std::mutex lock;
  std::vector<std::string> texts;
};

TEST(MMTimerTest, TicksOnItsOwnThreadWithElapsedAndRunningTotal) {
  TickLog log;
  TMMTimer t;
  t.SetOnTick(&TickLog::OnTick, &log);
  t.SetInterval(3);
  t.SetResolution(3);
  t.SetEnabled(true);
  ASSERT_TRUE(t.Enabled());
  ASSERT_TRUE(log.WaitFor(25));
  t.SetEnabled(false);

  std::lock_guard<std::mutex> g(log.lock);
  ASSERT_GE(log.ticks.size(), 25u);
  EXPECT_EQ(log.ticks[0].Elapsed, 0);
  EXPECT_EQ(log.ticks[0].Total, 0);
  Integer sum = 0;
  for (const auto& tick : log.ticks) {
    EXPECT_GE(tick.Elapsed, 0);
    sum += tick.Elapsed;
    EXPECT_EQ(tick.Total, sum);
    EXPECT_EQ(log.threads[0], log.threads[&tick - &log.ticks[0]]);
  }
  EXPECT_NE(log.threads[0], std::this_thread::get_id());
  // 24 periods of 3 ms; a loaded machine may stretch them, never shrink.
  const size_t n = log.ticks.size() - 1;
  EXPECT_GE(log.ticks.back().Total, static_cast<Integer>(3 * n) - 3);
}

TEST(MMTimerTest, ElapsedIsRightAcrossTheClockWrap) {
  // Place the clock a few ms before the 32-bit wrap.
  MMTimeSetClockOffset(0);
  uint32_t raw = MMTimeGetTime();
  MMTimeSetClockOffset(0xFFFFFFF8u - raw);
  TickLog log;
  TMMTimer t;
  t.SetOnTick(&TickLog::OnTick, &log);
  t.Tick();
  std::this_thread::sleep_for(30ms);
  t.Tick();
  uint32_t after = MMTimeGetTime();
  MMTimeSetClockOffset(0);
  EXPECT_LT(after, 0x80000000u);  // the clock did wrap
  ASSERT_EQ(log.ticks.size(), 2u);
  EXPECT_EQ(log.ticks[0].Elapsed, 0);
  EXPECT_GE(log.ticks[1].Elapsed, 29);
  EXPECT_LT(log.ticks[1].Elapsed, 2000);
  EXPECT_EQ(log.ticks[1].Total, log.ticks[1].Elapsed);
}

TEST(MMTimerTest, ChangingTheIntervalRestartsFromZeroButTheSameValueDoesNot) {
  TickLog log;
  TMMTimer t;
  t.SetOnTick(&TickLog::OnTick, &log);
  t.SetInterval(2);
  t.SetEnabled(true);
  ASSERT_TRUE(log.WaitFor(5));
  const uint32_t id = t.TimerId();
  t.SetInterval(2);
  t.SetEnabled(true);  // already enabled: no second platform timer
  EXPECT_EQ(t.TimerId(), id);
  EXPECT_EQ(MMTimeRunningCount(), 1);

  t.SetInterval(3);
  EXPECT_NE(t.TimerId(), id);
  size_t restartAt;
  {
    std::lock_guard<std::mutex> g(log.lock);
    restartAt = log.ticks.size();
  }
  ASSERT_TRUE(log.WaitFor(restartAt + 3));
  t.SetEnabled(false);
  EXPECT_EQ(MMTimeRunningCount(), 0);
  std::lock_guard<std::mutex> g(log.lock);
  EXPECT_EQ(log.ticks[restartAt].Elapsed, 0);
  EXPECT_EQ(log.ticks[restartAt].Total, 0);
}

TEST(MMTimerTest, StartFailuresShowTheirTextAndLeaveTheTimerStopped) {
  struct Case {
    Byte interval, resolution;
    const char* text;
  };
  const Case cases[] = {{3, 0, kMMTimerResolutionError}, {0, 3, kMMTimerCreateError}};
  for (const Case& c : cases) {
    ErrorCapture errors;
    TMMTimer t;
    t.SetInterval(c.interval);
    t.SetResolution(c.resolution);
    t.SetEnabled(true);
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(MMTimeRunningCount(), 0);
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0], c.text);
  }
  // Disabling a timer that never ran touches nothing.
  ErrorCapture errors;
  TMMTimer idle;
  idle.SetEnabled(false);
  EXPECT_TRUE(errors.Texts().empty());
  EXPECT_EQ(MMTimeRunningCount(), 0);
}

TEST(MMTimerTest, AThrowingHandlerOrAnErrorBoxDoesNotStopTheTicks) {
  // The error box handler stands in for the ui's, which hands the text to
  // the GUI thread; the timer thread goes on at once.
  ErrorCapture errors;
  static std::atomic<int> calls{0};
  calls = 0;
  TMMTimer t;
  t.SetOnTick(
      [](void*, TSoundEngineTimerInfo*) {
        int n = ++calls;
        if (n == 2) ShowErrorMessage("raised on the timer thread");
        if (n % 2 == 1) throw std::runtime_error("client fault");
      },
      nullptr);
  t.SetInterval(1);
  t.SetEnabled(true);
  auto end = std::chrono::steady_clock::now() + 3s;
  while (calls < 10 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  t.SetEnabled(false);
  EXPECT_GE(calls.load(), 10);
  EXPECT_EQ(errors.Texts(), std::vector<std::string>{"raised on the timer thread"});
}

TEST(PlatformTimerTest, KillFromItsOwnCallbackEndsTheTimer) {
  static std::atomic<int> calls{0};
  calls = 0;
  uint32_t id = MMTimeSetEvent(
      1, 1,
      [](uint32_t timerId, void*) {
        if (++calls == 3) MMTimeKillEvent(timerId);
      },
      nullptr);
  ASSERT_NE(id, 0u);
  auto end = std::chrono::steady_clock::now() + 2s;
  while (calls < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(MMTimeRunningCount(), 0);
  EXPECT_EQ(MMTimeKillEvent(id), kMMTimerNoCanDo);
}

TEST(PlatformTimerTest, RangeChecksOfPeriodAndEvent) {
  EXPECT_EQ(MMTimeBeginPeriod(0), kMMTimerNoCanDo);
  EXPECT_EQ(MMTimeBeginPeriod(1), kMMTimerNoError);
  EXPECT_EQ(MMTimeSetEvent(0, 1, [](uint32_t, void*) {}, nullptr), 0u);
  EXPECT_EQ(MMTimeSetEvent(5, 1, nullptr, nullptr), 0u);
}

// Tick times of a platform timer against its absolute schedule: tick n is
// due n periods after the first. Storage is made before the timer starts.
struct ScheduleLog {
  explicit ScheduleLog(size_t capacity) : times(capacity) {}
  std::vector<std::chrono::steady_clock::time_point> times;
  std::atomic<size_t> count{0};
  std::atomic<int> stallEvery{0};
  std::chrono::milliseconds stall{0};
  static void OnTick(uint32_t, void* user) {
    auto* self = static_cast<ScheduleLog*>(user);
    size_t n = self->count.load(std::memory_order_relaxed);
    if (n >= self->times.size()) return;
    self->times[n] = std::chrono::steady_clock::now();
    self->count.store(n + 1, std::memory_order_release);
    int every = self->stallEvery.load();
    if (every > 0 && n % every == every - 1) std::this_thread::sleep_for(self->stall);
  }
  // How far tick n came after its place in the schedule, in ms.
  double Lateness(size_t n, int periodMs) const {
    auto due = times[0] + std::chrono::milliseconds(periodMs) * static_cast<long long>(n);
    return std::chrono::duration<double, std::milli>(times[n] - due).count();
  }
  // The least lateness over ticks [from, to): the timer's own drift, free of
  // the scattered late ticks a loaded machine gives.
  double LeastLateness(size_t from, size_t to, int periodMs) const {
    double least = 1e9;
    for (size_t n = from; n < to; ++n) least = std::min(least, Lateness(n, periodMs));
    return least;
  }
};

size_t RunTimer(ScheduleLog& log, int periodMs, std::chrono::milliseconds length) {
  uint32_t id = MMTimeSetEvent(periodMs, 1, &ScheduleLog::OnTick, &log);
  EXPECT_NE(id, 0u);
  std::this_thread::sleep_for(length);
  MMTimeKillEvent(id);
  return log.count.load(std::memory_order_acquire);
}

TEST(PlatformTimerTest, ASlipIsCaughtUpNotCarried) {
  // A callback that stalls 30 ms every 100 ticks of 3 ms: a timer that starts
  // its schedule again after each stall ends up 30 ms later per stall.
  ScheduleLog log(4000);
  log.stall = 30ms;
  log.stallEvery = 100;
  size_t n = RunTimer(log, 3, 3000ms);
  ASSERT_GT(n, 600u);
  // Six stalls have passed by now; caught up, the last ticks are on time.
  EXPECT_LT(log.LeastLateness(n - 100, n, 3), 15.0);
}

TEST(PlatformTimerTest, LatenessDoesNotGrowOverAMinuteOnALoadedMachine) {
  // Busy threads at the lowest priority keep every core loaded for the whole
  // minute; the timer's lateness may scatter but must not add up.
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < cores; ++i) {
    busy.emplace_back([&stop] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
      volatile double x = 1;
      while (!stop.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
    });
  }
  const int period = 3;
  ScheduleLog log(60000 / period + 2000);
  size_t n = RunTimer(log, period, 60000ms);
  stop = true;
  for (auto& t : busy) t.join();
  ASSERT_GT(n, 15000u);
  const size_t window = 5000 / period;
  double first = log.LeastLateness(0, window, period);
  double last = log.LeastLateness(n - window, n, period);
  EXPECT_LT(last - first, 10.0) << "first 5 s " << first << " ms, last 5 s " << last << " ms";
}

}  // namespace
