// The rack's render pass as the engine calls it, one slice a call, with 64
// Sampler1 voices playing (eight cards of eight): with nothing changing no
// pass allocates or touches memory it has not touched before (a page
// fault), and no block costs many times the mean block on the processor;
// with the sampler and the rack edited beside it, no pass waits on the
// lock for long, since an edit holds it only to swap its data in.
// The bounds are counts over thousands of passes, and processor time where
// a pass's own cost is meant: they hold on a loaded machine, where wall
// time does not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "dsp/tests/base_alloccount.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "instruments/tests/steady/soakrack.h"

namespace {

using soakrack::kCards;
using soakrack::ThreadCpuNs;
using namespace std::chrono_literals;

class SteadyRender : public ::testing::Test {
 protected:
  void SetUp() override {
    Home = std::filesystem::temp_directory_path() / ("vorna-steady-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Home);
    ::setenv("VORNA_HOME", Home.c_str(), 1);
    InitializeBaseFolders();
    SetErrorMessageHandler([this](const std::string& T) { Boxes.push_back(T); });
    SetSamplerAskHandler([](const std::string&, bool) { return TSamplerAnswer::Yes; });
    ASSERT_TRUE(RegisterSampler1Card());
    soakrack::FillBanks(S);
    Rack = std::make_unique<TSynth>(nullptr, nullptr, &S);
    S.SetRack(Rack.get(), [this](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
      TAppLockGuard G;
      Rack->BroadcastMessage(Code);
    });
    Rack->Initialize();
    Cards = soakrack::AddPlayingCards(*Rack);
    ASSERT_EQ(Cards.size(), size_t(kCards));
    Slice.assign(size_t(2 * Rack->GetSampleRate() / 1000), 0.0f);
  }
  void TearDown() override {
    S.SetRack(nullptr, nullptr);
    Rack.reset();
    SetSamplerAskHandler(nullptr);
    SetErrorMessageHandler(nullptr);
    std::filesystem::remove_all(Home);
  }
  void Pass() {
    TSoundEngineAudioBlock B{Slice.data(), Integer(Slice.size()), Integer(Slice.size() * 4), nullptr, 0};
    Rack->RenderBuffer(B);
  }

  std::filesystem::path Home;
  std::vector<std::string> Boxes;
  TSampler S;
  std::unique_ptr<TSynth> Rack;
  std::vector<TToneCell*> Cards;
  std::vector<Single> Slice;
};

TEST_F(SteadyRender, NoPassAllocatesOrTouchesNewMemoryAndNoBlockCostsManyTimesTheMean) {
  long Allocations = 0;
  constexpr int kBlocks = 4000;
  // Work that grows with anything but the block (a scan of a list, a
  // reset, a late setup) shows as blocks many times the mean, and memory
  // the render touches for the first time (a list grown, a buffer not
  // touched at set-up) as page faults, in every run of blocks alike. A
  // loaded or virtual machine slows some blocks a few times over, never
  // often; but now and then its host takes the processor for milliseconds
  // at a time without the guest's clocks knowing (fixed work beside the
  // render then costs many times its usual processor time too), or the
  // kernel moves a page of the render's while it compacts memory, which
  // falls on one run and not the next: so an unsteady run is run again, and
  // the render fails only when every run is unsteady.
  constexpr double kTimesTheMean = 10.0;
  constexpr int kRuns = 3;
  // The test's own room, made and touched before the count: a first write
  // to reserved room would be a page fault of the test's, not the render's.
  std::vector<int64_t> BlockCpu(kBlocks, 0);
  Single Peak = 0;
  std::string Runs;
  bool Steady = false;
  std::thread Render([&] {
    for (int I = 0; I < 500; ++I) Pass();  // past the attacks and the first touch of the samples
    const int PerBlock = std::max<int>(1, Rack->GetBlockMs());
    Runs.reserve(1024);
    const int64_t A0 = DSPTestAllocationCount();
    DSPTestTraceAllocations("allocation in a render pass:\n");
    for (int Run = 0; Run < kRuns && !Steady; ++Run) {
      const soakrack::TThreadCounts K0 = soakrack::ThreadCounts();
      // Every run of PerBlock passes holds one block's rendering.
      for (int Block = 0; Block < kBlocks; ++Block) {
        const int64_t C0 = ThreadCpuNs();
        for (int I = 0; I < PerBlock; ++I) Pass();
        BlockCpu[size_t(Block)] = ThreadCpuNs() - C0;
        for (Single V : Slice) Peak = std::max(Peak, std::abs(V));
      }
      const soakrack::TThreadCounts Counts = soakrack::ThreadCounts() - K0;
      const double Mean = double(std::accumulate(BlockCpu.begin(), BlockCpu.end(), int64_t(0))) / double(kBlocks);
      const long Outliers = long(
          std::count_if(BlockCpu.begin(), BlockCpu.end(), [&](int64_t C) { return double(C) > kTimesTheMean * Mean; }));
      Steady = Outliers <= long(kBlocks / 200) && Counts.Faults() == 0;
      if (!Steady) {
        // (Into room made before the count: the test's words are not the
        // render's allocations.)
        char Line[200];
        std::snprintf(Line, sizeof Line,
                      "run %d: %ld blocks over %.0f times the mean of %.1f us, the longest %.1f us, %ld page faults; ",
                      Run + 1, Outliers, kTimesTheMean, Mean / 1000,
                      double(*std::max_element(BlockCpu.begin(), BlockCpu.end())) / 1000, Counts.Faults());
        Runs += Line;
      }
    }
    DSPTestTraceAllocations(nullptr);
    Allocations = long(DSPTestAllocationCount() - A0);
  });
  Render.join();
  EXPECT_GT(Peak, 0.0f) << "the rack played";
  EXPECT_EQ(Allocations, 0);
  EXPECT_TRUE(Steady) << "in every one of " << kRuns << " runs of " << kBlocks << " blocks: " << Runs;
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(SteadyRender, EditsBesideTheRenderHoldTheLockOnlyToSwapTheirData) {
  std::atomic<bool> Stop{false};
  std::atomic<long> Passes{0}, LongWaits{0};
  std::atomic<int64_t> LongestWait{0};
  // A wait longer than this was a hold of more than a swap (or the holder
  // lost its processor: counted, and allowed a few times).
  constexpr int64_t kLongWaitNs = 100000;
  std::thread Render([&] {
    while (!Stop.load()) {
      Pass();
      const int64_t W = Rack->RenderLockWaits().LastNs;
      if (W > kLongWaitNs) ++LongWaits;
      LongestWait = std::max(LongestWait.load(), W);
      ++Passes;
      std::this_thread::sleep_for(200us);
    }
  });
  while (Passes.load() < 50) std::this_thread::sleep_for(1ms);

  // The soak's round of edits, as a user makes them while the song plays.
  soakrack::TEditRound Round{S, *Rack, Cards};
  const int Edits = 10 * soakrack::kEdits;
  for (int Step = 0; Step < Edits; ++Step) {
    Round.Make(Step % soakrack::kEdits, Step / soakrack::kEdits);
    std::this_thread::sleep_for(2ms);
  }
  Stop = true;
  Render.join();
  EXPECT_LE(LongWaits.load(), 3) << "of " << Edits << " edits; the longest wait " << LongestWait.load() / 1000
                                 << " us, " << Rack->RenderLockWaits().Count << " passes found the lock held";
  EXPECT_TRUE(Boxes.empty());
}

}  // namespace
