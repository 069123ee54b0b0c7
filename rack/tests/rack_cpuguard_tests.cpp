/*
 * Drives TCPUGuard with a clock the tests move by hand, so pass lengths are exact and no real time
 * is involved. A run of passes over budget arms watch mode; the guard then counts passes over and
 * within budget until the window is full, and calls back if their ratio reaches the limit. The
 * clock and the call counter are globals, which the Guard constructor resets.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/cpuguard/cpuguard.h"

namespace {

uint64_t gNow = 0;
uint64_t Clock() { return gNow; }
int gCalls = 0;
void OnOverload(void*, TCPUGuard*) { ++gCalls; }

// A guard at 1000 MHz, weight 1, budget 80 % (800000 ticks), the settings'
// defaults for ratio, window and trigger.
struct Guard {
  TCPUGuard G;
  explicit Guard(bool Callback = true) {
    gNow = 0;
    gCalls = 0;
    G.SetClock(&Clock);
    G.SetCallsPerBuffer(1);
    G.SetBudgetPercent(80);
    G.SetCpuSpeed(1000.0f);
    G.SetOverloadRatio(0.4f);
    G.SetWindowLength(500);
    G.SetTriggerCount(8);
    G.ResetWindow();
    if (Callback) G.SetOnOverload({&OnOverload, nullptr});
  }
  void Pass(uint64_t Ticks, int Times = 1) {
    for (int i = 0; i < Times; ++i) {
      // The clock moves between the two calls, so the guard measures exactly Ticks.
      G.BeginPass();
      gNow += Ticks;
      G.EndPass();
    }
  }
};

TEST(CPUGuard, SetupValuesAndLimits) {
  TCPUGuard G;
  EXPECT_EQ(G.WindowLength(), 100);
  EXPECT_FLOAT_EQ(G.OverloadRatio(), 0.5f);
  G.SetWindowLength(0);
  EXPECT_EQ(G.WindowLength(), 1);
  G.SetOverloadRatio(0.001f);
  EXPECT_FLOAT_EQ(G.OverloadRatio(), 0.01f);
  G.SetTriggerCount(-3);
  EXPECT_EQ(G.TriggerCount(), 1);
  G.SetCallsPerBuffer(0);
  EXPECT_EQ(G.Weight(), 1);
  G.SetBudgetPercent(0);
  G.SetCpuSpeed(2000.0f);
  EXPECT_EQ(G.Budget(), 1u);  // every pass is over budget
  G.SetBudgetPercent(50);
  G.SetCpuSpeed(2000.0f);
  // Half of one millisecond at 2000 MHz, which is 2000000 ticks.
  EXPECT_EQ(G.Budget(), 1000000u);
}

TEST(CPUGuard, EightOverrunsArmAndTheWindowDecides) {
  Guard T;
  T.Pass(800000, 3);  // exactly the budget is within it
  EXPECT_FALSE(T.G.WatchMode());
  T.Pass(800001, 7);
  EXPECT_FALSE(T.G.WatchMode());
  T.Pass(100, 1);  // one pass within budget cancels the run of seven
  EXPECT_EQ(T.G.OverCount(), 1u);
  T.Pass(900000, 8);
  EXPECT_TRUE(T.G.WatchMode());
  // Two over for every five within: (1 + 200) / (1 + 500) >= 0.4 when the
  // 700-pass window ends.
  T.G.SetWindowLength(699);
  // 99 rounds of 7 and the 6 passes after them make 699; the evaluation comes with the pass that
  // exceeds the window length. 201 / 501 is 0.4012, just over the limit.
  for (int i = 0; i < 99; ++i) {
    T.Pass(900000, 2);
    T.Pass(100, 5);
  }
  T.Pass(900000, 2);
  T.Pass(100, 4);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(T.G.PassCounter(), 699);
  T.Pass(100, 1);
  EXPECT_EQ(gCalls, 1);
  EXPECT_FALSE(T.G.WatchMode());
  EXPECT_EQ(T.G.InCount(), 15u);
}

TEST(CPUGuard, LightWindowEndsWithoutCallback) {
  Guard T;
  T.Pass(900000, 8);
  ASSERT_TRUE(T.G.WatchMode());
  T.Pass(900000, 50);
  // 50 + 451 = 501 passes end the window of 500, and (1 + 50) / (1 + 451) = 0.11 stays below 0.4.
  T.Pass(100, 451);
  EXPECT_EQ(gCalls, 0);
  EXPECT_FALSE(T.G.WatchMode());
}

TEST(CPUGuard, SuspendedDisabledOrWithoutCallbackStillEvaluates) {
  for (int Mode = 0; Mode < 3; ++Mode) {
    Guard T(Mode != 2);
    if (Mode == 0) T.G.SetSuspended(true);
    if (Mode == 1) T.G.SetEnabled(false);
    // Eight passes arm the guard and 501 complete the window. The ratio is far over the limit, yet
    // the window just ends and the counter returns to 0.
    T.Pass(900000, 8 + 501);
    EXPECT_EQ(gCalls, 0) << Mode;
    EXPECT_FALSE(T.G.WatchMode()) << Mode;
    EXPECT_EQ(T.G.PassCounter(), 0) << Mode;
  }
}

TEST(CPUGuard, ElapsedTicksWrapAcrossTheCounterBoundary) {
  Guard T;
  // The pass ends at 2^32 + 399. In 32 bits 399 minus the start still gives 500 modulo 2^32.
  gNow = 0xFFFFFFFFull - 100;  // low 32 bits wrap during the pass
  T.Pass(500);
  EXPECT_EQ(T.G.OverCount(), 1u);  // within budget
  EXPECT_NEAR(T.G.Load(), 500 / (1000.0 * 1000) * 100, 1e-4);
}

TEST(CPUGuard, WindowOfLengthZeroIsEvaluatedOnItsSecondPass) {
  Guard T;
  // The length is raised to 1, so the first watched pass does not exceed it and the second does.
  T.G.SetWindowLength(0);
  T.Pass(900000, 8);
  ASSERT_TRUE(T.G.WatchMode());
  T.Pass(900000, 1);
  EXPECT_TRUE(T.G.WatchMode());
  T.Pass(900000, 1);
  EXPECT_EQ(gCalls, 1);  // (1 + 2) / 1
}

}  // namespace
