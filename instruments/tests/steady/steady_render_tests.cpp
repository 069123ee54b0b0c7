// The rack's render pass as the engine calls it, one slice a call, with 64
// Sampler1 voices playing (eight cards of eight): with nothing changing no
// pass allocates and no block costs many times the mean block on the
// processor; with the sampler and the rack edited beside it, no pass waits
// on the lock for long, since an edit holds it only to swap its data in.
// The bounds are counts over thousands of passes, and processor time where
// a pass's own cost is meant: they hold on a loaded machine, where wall
// time does not.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "dsp/tests/base_alloccount.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/cardevents.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sampler/tests/samplertestutil.h"

namespace {

namespace P = InstrSamplerCard1;
using namespace std::chrono_literals;

constexpr int kCards = 8;
constexpr int kVoicesPerCard = 8;

int64_t ThreadCpuNs() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

TSamplerZone SteadyZone(Word Id, Integer N) {
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  Z.Env1Attack = 5;
  Z.Env1Release = 50;
  Z.Filter1On = N % 2;
  Z.Filter1Cutoff = 3000.0f + 500.0f * N;
  Z.LFO1On = 1;
  Z.LFO1Freq = 40;
  Z.PitchToLFO1 = 0.05f;
  Z.Volume = 0.02f;
  return Z;
}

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
    for (Integer B = 0; B < 2; ++B) {
      ASSERT_TRUE(S.NewBank(B));
      std::vector<Word> Ids;
      for (Integer N = 0; N < 4; ++N)
        Ids.push_back(S.AddSample(B, SawLoopSample("loop" + std::to_string(N), 40000, 60 + 9 * N, 6000, 20000))->Id);
      for (Integer I = 0; I < 2; ++I) {
        S.AddInstrument(B, I);
        for (Integer Z = 0; Z < 2; ++Z) S.AddZone(B, I, SteadyZone(Ids[size_t(I * 2 + Z)], Z));
      }
    }
    Rack = std::make_unique<TSynth>(nullptr, nullptr, &S);
    S.SetRack(Rack.get(), [this](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
      TAppLockGuard G;
      Rack->BroadcastMessage(Code);
    });
    Rack->Initialize();
    Master = Rack->MasterCard()->FCardID;
    for (int C = 0; C < kCards; ++C) {
      const Integer Id = Rack->NextCardID();
      ASSERT_TRUE(Rack->AddCard(kSampler1LibraryName, 10, 10 + 40 * C, Id, false));
      TToneCell* Card = Rack->CardOfSlot(Rack->CardCount() - 1);
      Rack->Connect(Id, 0, Master, 0);
      auto* S1 = static_cast<P::TToneCellInstrument*>(Card);
      TAppLockGuard G;
      S1->FControllers[P::kParamVoices].Value = kVoicesPerCard;
      S1->ParameterChanged(P::kParamVoices);
      S1->ApplyPolyphony();
      S1->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0);
      Cards.push_back(Card);
    }
    for (int C = 0; C < kCards; ++C)
      for (int V = 0; V < kVoicesPerCard; ++V) Post(Cards[size_t(C)], kCardEventNoteOn, SmallInt(40 + 3 * V + C), 100);
    Slice.assign(size_t(2 * Rack->GetSampleRate() / 1000), 0.0f);
  }
  void TearDown() override {
    S.SetRack(nullptr, nullptr);
    Rack.reset();
    SetSamplerAskHandler(nullptr);
    SetErrorMessageHandler(nullptr);
    std::filesystem::remove_all(Home);
  }
  static void Post(TToneCell* Card, SmallInt Kind, SmallInt Number, Integer Value) {
    TAppLockGuard G;  // as the sequencer and the MIDI input post
    Card->PostEvent(TToneCellEvent{Kind, Number, Value});
  }
  void Pass() {
    TSoundEngineAudioBlock B{Slice.data(), Integer(Slice.size()), Integer(Slice.size() * 4), nullptr, 0};
    Rack->RenderBuffer(B);
  }

  std::filesystem::path Home;
  std::vector<std::string> Boxes;
  TSampler S;
  std::unique_ptr<TSynth> Rack;
  Integer Master = 0;
  std::vector<TToneCell*> Cards;
  std::vector<Single> Slice;
};

TEST_F(SteadyRender, NoPassAllocatesAndNoBlockCostsManyTimesTheMean) {
  long Allocations = 0;
  constexpr int kBlocks = 4000;
  std::vector<int64_t> BlockCpu;
  BlockCpu.reserve(kBlocks);  // the test's own room, made before the count
  Single Peak = 0;
  std::thread Render([&] {
    for (int I = 0; I < 500; ++I) Pass();  // past the attacks and the first touch of the samples
    const int PerBlock = std::max<int>(1, Rack->GetBlockMs());
    const int64_t A0 = DSPTestAllocationCount();
    DSPTestTraceAllocations("allocation in a render pass:\n");
    // Every run of PerBlock passes holds one block's rendering.
    for (int Block = 0; Block < kBlocks; ++Block) {
      const int64_t C0 = ThreadCpuNs();
      for (int I = 0; I < PerBlock; ++I) Pass();
      BlockCpu.push_back(ThreadCpuNs() - C0);
      for (Single V : Slice) Peak = std::max(Peak, std::abs(V));
    }
    DSPTestTraceAllocations(nullptr);
    Allocations = long(DSPTestAllocationCount() - A0);
  });
  Render.join();
  EXPECT_GT(Peak, 0.0f) << "the rack played";
  EXPECT_EQ(Allocations, 0);
  const double Mean = double(std::accumulate(BlockCpu.begin(), BlockCpu.end(), int64_t(0))) / double(BlockCpu.size());
  // Work that grows with anything but the block (a scan of a list, a
  // reset, a late setup) shows as blocks many times the mean. A loaded or
  // virtual machine slows some blocks a few times over, never often.
  constexpr double kTimesTheMean = 10.0;
  const long Outliers =
      long(std::count_if(BlockCpu.begin(), BlockCpu.end(), [&](int64_t C) { return double(C) > kTimesTheMean * Mean; }));
  const int64_t Longest = *std::max_element(BlockCpu.begin(), BlockCpu.end());
  EXPECT_LE(Outliers, long(BlockCpu.size() / 200))
      << Outliers << " of " << BlockCpu.size() << " blocks took over " << kTimesTheMean << " times the mean of "
      << Mean / 1000 << " us on the processor; the longest " << Longest / 1000 << " us";
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(SteadyRender, EditsBesideTheRenderHoldTheLockOnlyToSwapTheirData) {
  std::atomic<bool> Stop{false};
  std::atomic<long> Passes{0}, LongWaits{0};
  std::atomic<int64_t> LongestWait{0};
  // A wait longer than this was a hold of more than a swap (or the holder
  // lost its processor: counted, and allowed a few times).
  constexpr int64_t kLongWaitNs = 200000;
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
  int Edits = 0;
  Integer ExtraCard = 0;
  Word ExtraSample = 0;
  for (int Step = 0; Step < 100; ++Step, ++Edits) {
    TToneCell* C = Cards[size_t(Step / 10 % kCards)];
    switch (Step % 10) {
      case 0: ExtraSample = S.AddSample(0, SawLoopSample("zimport", 1 << 20, 77, 6000, 1 << 19))->Id; break;
      case 1: ASSERT_TRUE(S.DeleteSampleAt(0, S.IndexOfSampleId(0, ExtraSample))); break;
      case 2:
        S.CopyInstrument(0, 0);
        S.PasteInstrument(1, 5, true);
        break;
      case 3: S.DeleteInstrument(1, 5); break;
      case 4: S.NewBank(5); break;
      case 5:
        ExtraCard = Rack->NextCardID();
        ASSERT_TRUE(Rack->AddCard(kSampler1LibraryName, 300, 10, ExtraCard, false));
        break;
      case 6: Rack->DeleteCard(ExtraCard); break;
      case 7:
        Rack->DisconnectLink(C->FCardID, 0, Master, 0);
        Rack->Connect(C->FCardID, 0, Master, 0);
        break;
      case 8:
        C->FControllers[P::kParamGain].Value = 80 + Step % 40;
        Post(C, kCardEventParameterChanged, P::kParamGain, 0);
        if (S.InstrumentAt(1, 1) && S.InstrumentAt(1, 1)->Zones.size() < 16) S.AddZone(1, 1, SteadyZone(0, 0));
        break;
      case 9: {
        const SmallInt Key = SmallInt(40 + 3 * (Step / 10 % kVoicesPerCard) + Step / 10 % kCards);
        Post(C, kCardEventNoteOff, Key, 0);
        Post(C, kCardEventNoteOn, Key, 100);
        break;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  Stop = true;
  Render.join();
  EXPECT_LE(LongWaits.load(), 3) << "of " << Edits << " edits; the longest wait " << LongestWait.load() / 1000
                                 << " us, " << Rack->RenderLockWaits().Count << " passes found the lock held";
  EXPECT_TRUE(Boxes.empty());
}

}  // namespace
