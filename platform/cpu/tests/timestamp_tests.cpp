// The tick source and its rate: the rate every budget uses must be the rate
// the ticks really run at, and on a time-stamp counter that is the
// processor's clock, not the nanosecond clock's 1000 per microsecond.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/cpu/timestamp.h"

namespace {

uint64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

TEST(TimeStamp, RateIsTheRateTheTicksRunAt) {
  const double Rate = TimeStampRateMHz();
  ASSERT_GT(Rate, 0);
  EXPECT_EQ(Rate, TimeStampRateMHz()) << "measured once, then kept";
  // The best of a few windows: a preempted read only makes one worse.
  double Best = 1e9;
  for (int I = 0; I < 5; ++I) {
    const uint64_t N0 = NowNs(), T0 = CpuTimeStamp();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const uint64_t N1 = NowNs(), T1 = CpuTimeStamp();
    const double Measured = static_cast<double>(T1 - T0) / (static_cast<double>(N1 - N0) / 1000.0);
    Best = std::min(Best, std::fabs(Measured - Rate) / Rate);
  }
  EXPECT_LT(Best, 0.01);
}

TEST(TimeStamp, NeverGoesBackwards) {
  uint64_t Last = CpuTimeStamp();
  for (int I = 0; I < 100000; ++I) {
    const uint64_t Now = CpuTimeStamp();
    ASSERT_GE(Now, Last);
    Last = Now;
  }
}

TEST(TimeStamp, ACycleCounterRunsAtTheProcessorClock) {
  if (!TimeStampIsCycleCounter()) GTEST_SKIP() << "no constant-rate time-stamp counter here";
  // No processor with a constant-rate counter runs it at 1 GHz exactly: a
  // rate of 1000 would mean the ticks were nanoseconds after all.
  EXPECT_GT(std::fabs(TimeStampRateMHz() - 1000.0), 10.0);
  EXPECT_GT(TimeStampRateMHz(), 100.0);
}

}  // namespace
