// The render path while a design changes: recompiles asked for from a
// real-time thread, kernels replaced while rendering.
#include <gtest/gtest.h>

#include <thread>

#include "dsp/math/mathoperators.h"
#include "dsp/tests/base_alloccount.h"
#include "modular/tests/designfixture.h"

namespace {

// level 1 -> Add2.X, 3 -> Add2.Y, Add2 -> output: 4 on every sample.
struct TSteadyDesign : TDesign {
  TLevelSource* Source;
  TKQAdd2* Adder;
  TSteadyDesign() {
    Source = Adopt(new TLevelSource());
    Adder = static_cast<TKQAdd2*>(Add(127));
    Adder->ConnectInput(0, 0, Source);
    Adder->ConnectInput(1, 0, Constant(3.0f));
    Out->ConnectInput(0, 0, Adder);
    Master.Recompile();
  }
};

// Renders until Stop, checking every block that played; counts the
// allocations the render thread made.
struct TRenderThread {
  std::atomic<bool> Stop{false};
  std::atomic<Integer> Played{0}, Silenced{0}, Wrong{0};
  int64_t Allocations = -1;
  std::thread Thread;
  TRenderThread(TDesign& D, std::vector<Single> Allowed) {
    Thread = std::thread([this, &D, Allowed] {
      const int64_t Before = DSPTestAllocationCount();
      while (!Stop.load()) {
        if (!D.Master.RenderBlock()) {
          ++Silenced;
          continue;
        }
        ++Played;
        for (size_t k = 0; k < D.Out->FBlock.size(); k += 2) {
          const Single V = D.Out->FBlock[k];
          if (std::find(Allowed.begin(), Allowed.end(), V) == Allowed.end()) ++Wrong;
        }
      }
      Allocations = DSPTestAllocationCount() - Before;
    });
  }
  void Join() {
    Stop = true;
    Thread.join();
  }
};

TEST(RealTime, RecompileAskedForFromAMidiThreadIsDeferredAndSwappedIn) {
  TSteadyDesign D;
  TRenderThread Render(D, {4.0f});
  while (Render.Played.load() < 10) std::this_thread::yield();

  // The controller moving a switch: only a flag, no allocation, no lock.
  int64_t MidiAllocations = -1;
  std::thread Midi([&] {
    const int64_t Before = DSPTestAllocationCount();
    for (Integer k = 0; k < 100; ++k) D.Master.SwitchChanged();
    MidiAllocations = DSPTestAllocationCount() - Before;
  });
  Midi.join();
  EXPECT_EQ(MidiAllocations, 0);
  EXPECT_TRUE(D.Master.RecompilePending());

  // The GUI thread's periodic service compiles; the render keeps playing.
  for (Integer k = 0; k < 20; ++k) {
    EXPECT_TRUE(D.Master.ServicePendingRecompile());
    EXPECT_FALSE(D.Master.ServicePendingRecompile());
    D.Master.SwitchChanged();
  }
  const Integer Seen = Render.Played.load();
  while (Render.Played.load() < Seen + 10) std::this_thread::yield();
  Render.Join();
  EXPECT_EQ(Render.Wrong.load(), 0);
  EXPECT_EQ(Render.Allocations, 0);
}

// An adder kernel that counts its destruction.
class TCountedAdd final : public TDSPTwoOpKernel<TCountedAdd> {
 public:
  static inline std::atomic<Integer> Destroyed{0};
  ~TCountedAdd() override { ++Destroyed; }
  void Process() override { FOut = FA + FB; }
};

TEST(RealTime, KernelReplacedWhileRenderingIsFreedOnlyAfterTheLockIsLeft) {
  TSteadyDesign D;
  D.L().SetVoices(2);
  D.Master.Recompile();
  // Add and subtract alternate: 1 + 3 and 1 - 3.
  TRenderThread Render(D, {4.0f, -2.0f});
  Integer AtUnlock = -1;
  bool FreedUnderLock = false;
  D.Host.OnUnlock = [&] {
    if (TCountedAdd::Destroyed.load() != AtUnlock) FreedUnderLock = true;
  };
  for (Integer Round = 0; Round < 50; ++Round) {
    const Integer Before = Render.Played.load();
    while (Render.Played.load() < Before + 2) std::this_thread::yield();
    AtUnlock = TCountedAdd::Destroyed.load();
    const bool ToSubtract = Round % 2 == 0;
    D.Adder->ReplaceKernels([&](Integer) -> TDSPControl* {
      if (ToSubtract) return new TDSPSubtract();
      return new TCountedAdd();
    });
    ASSERT_FALSE(FreedUnderLock) << Round;
    // Two voices of counted adders left with the swap to subtraction.
    if (ToSubtract && Round > 0) {
      EXPECT_EQ(TCountedAdd::Destroyed.load(), AtUnlock + 2);
    }
    EXPECT_EQ(D.Adder->Kernels[0]->FOutBuf, D.Out->FLeftSource);
  }
  D.Host.OnUnlock = nullptr;
  Render.Join();
  EXPECT_GT(Render.Played.load(), 0);
  EXPECT_EQ(Render.Wrong.load(), 0);
  EXPECT_EQ(Render.Allocations, 0);
}

}  // namespace
