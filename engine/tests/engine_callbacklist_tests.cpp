#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "engine/callbacks/callbacklists.h"

namespace {

using namespace std::chrono_literals;

// A source that writes one constant into every float it is asked for.
void ConstantSource(TSoundEngineCallbackArg* arg) {
  auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
  const float v = *static_cast<const float*>(arg->UserData);
  float* d = static_cast<float*>(req->Data);
  for (Integer i = 0; i < req->Count; ++i) d[i] = v;
}

struct Block {
  explicit Block(Integer floats, Integer slices) : data(size_t(floats * slices), 7.0f) {
    b = {data.data(), floats, slices, nullptr, 0};
  }
  std::vector<float> data;
  TSoundEngineAudioBlock b;
};

TEST(AudioMixerTest, SumsSourcesSliceBySliceAndSkipsPausedOnes) {
  TKQAudioSources mixer;
  mixer.SetScratchSize(32768);
  const float quarter = 0.25f, eighth = 0.125f;

  Block empty(88, 2);
  mixer.Dispatch(&empty.b);
  for (float v : empty.data) ASSERT_EQ(v, 0.0f);  // the garbage is cleared

  mixer.Add(1, &ConstantSource, const_cast<float*>(&quarter));
  mixer.Add(2, &ConstantSource, const_cast<float*>(&quarter));
  Block two(88, 3);
  mixer.Dispatch(&two.b);
  for (float v : two.data) ASSERT_EQ(v, 0.5f);
  EXPECT_EQ(mixer.FloatsPerSlice(), 88);
  EXPECT_EQ(mixer.SliceCount(), 3);

  mixer.Add(3, &ConstantSource, const_cast<float*>(&eighth));
  mixer.PauseClient(1);
  mixer.PauseClient(1);
  struct Step {
    bool resume;
    float expected;
  };
  // Two pauses need two resumes; a resume too many is harmless.
  const Step steps[] = {{false, 0.375f}, {true, 0.375f}, {true, 0.625f}, {true, 0.625f}};
  for (const Step& s : steps) {
    if (s.resume) mixer.ResumeClient(1);
    Block b(96, 1);
    mixer.Dispatch(&b.b);
    for (float v : b.data) ASSERT_EQ(v, s.expected);
  }
  for (const auto& e : mixer.Entries()) EXPECT_EQ(e.PauseCount, 0);
}

TEST(AudioMixerTest, EachSliceGetsAFreshZeroedScratch) {
  TKQAudioSources mixer;
  mixer.SetScratchSize(32768);
  struct Probe {
    std::vector<bool> zeroed;
    std::vector<Integer> counts, sizes;
  } probe;
  mixer.Add(1,
            [](TSoundEngineCallbackArg* arg) {
              auto* p = static_cast<Probe*>(arg->UserData);
              auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
              float* d = static_cast<float*>(req->Data);
              bool zero = true;
              for (Integer i = 0; i < 2 * req->Count; ++i) zero = zero && d[i] == 0.0f;
              p->zeroed.push_back(zero);
              p->counts.push_back(req->Count);
              p->sizes.push_back(req->Size);
              // Dirty the scratch, including the half the mixer does not sum.
              for (Integer i = 0; i < 2 * req->Count; ++i) d[i] = float(p->zeroed.size());
            },
            &probe);
  Block b(88, 3);
  mixer.Dispatch(&b.b);
  EXPECT_EQ(probe.zeroed, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(probe.counts, (std::vector<Integer>{88, 88, 88}));
  EXPECT_EQ(probe.sizes, (std::vector<Integer>{704, 704, 704}));
  for (Integer j = 0; j < 3; ++j)
    for (Integer k = 0; k < 88; ++k) ASSERT_EQ(b.data[size_t(j * 88 + k)], float(j + 1));
}

// Two output devices pump on threads of their own. A source that renders
// each device's own level (its format tells it which) must land in that
// device's block alone, however the two pumps interleave.
TEST(AudioMixerTest, EachPumpMixesInItsOwnScratch) {
  TKQAudioSources mixer;
  mixer.SetScratchSize(32768);
  mixer.Add(1,
            [](TSoundEngineCallbackArg* arg) {
              auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
              const float v = *static_cast<const float*>(req->Format);
              float* d = static_cast<float*>(req->Data);
              for (Integer i = 0; i < req->Count; ++i) {
                d[i] = v;
                // Leave the other pump time to step in between.
                if (i % 16 == 0) std::this_thread::yield();
              }
            },
            nullptr);
  std::atomic<int> wrong{0};
  auto pump = [&](float level) {
    std::vector<float> data(88 * 2), scratch(2 * 88);
    float format = level;
    for (int n = 0; n < 2000; ++n) {
      TSoundEngineAudioBlock b{data.data(), 88, 2, &format, 0, scratch.data(), Integer(scratch.size())};
      mixer.Dispatch(&b);
      for (float v : data)
        if (v != level) ++wrong;
    }
  };
  std::thread a(pump, 1.0f), b(pump, 2.0f);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);

  // Callers without a scratch of their own take turns at the list's: one
  // that finds it taken gets silence, never the other's mix.
  std::atomic<int> mixedUp{0};
  auto borrower = [&](float level) {
    std::vector<float> data(88);
    float format = level;
    for (int n = 0; n < 2000; ++n) {
      TSoundEngineAudioBlock b{data.data(), 88, 1, &format, 0};
      mixer.Dispatch(&b);
      for (float v : data)
        if (v != level && v != 0.0f) ++mixedUp;
    }
  };
  std::thread c(borrower, 1.0f), d(borrower, 2.0f);
  c.join();
  d.join();
  EXPECT_EQ(mixedUp.load(), 0);
}

TEST(CallbackListTest, IdsAreUniqueInRangeAndRemovalKeepsTheOthers) {
  TKQTimerCallbacks list;
  std::set<Integer> ids;
  for (int i = 0; i < 200; ++i) {
    Integer id = list.Add(5, [](TSoundEngineCallbackArg*) {}, nullptr);
    EXPECT_GE(id, 10);
    EXPECT_LE(id, 65009);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
  auto before = list.Entries();
  Integer unused = 9;  // below the id range: never handed out
  EXPECT_TRUE(list.Remove(unused));
  EXPECT_EQ(list.Count(), 200);
  EXPECT_FALSE(list.Remove(before[1].Id));
  auto after = list.Entries();
  ASSERT_EQ(after.size(), 199u);
  EXPECT_EQ(after[0].Id, before[0].Id);
  EXPECT_EQ(after[1].Id, before[2].Id);
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

TEST(CallbackListTest, FanOutHandsEveryEntryItsUserDataAndTheSamePayload) {
  TKQMidiDestinations list;
  std::vector<std::pair<void*, void*>> seen;
  static std::vector<std::pair<void*, void*>>* sink;
  sink = &seen;
  int a = 0, b = 0;
  auto cb = [](TSoundEngineCallbackArg* arg) { sink->push_back({arg->UserData, arg->Payload}); };
  list.Add(1, cb, &a);
  list.Add(1, cb, &b);
  list.PauseClient(1);  // destinations do not look at pause counts
  TSoundEngineMidiRecord rec{0, 1, 0x403C90, 0, 0};
  list.Dispatch(&rec);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<void*, void*>{&a, &rec}));
  EXPECT_EQ(seen[1], (std::pair<void*, void*>{&b, &rec}));
}

// The GUI thread removes a source while the audio thread is inside the mix:
// the remove does not wait for the walk, the walk finishes on the copy it
// started with, and that copy is freed once no walker holds it.
TEST(CallbackListTest, ChangesDuringAWalkNeitherWaitNorPullEntriesAway) {
  TKQAudioSources mixer;
  mixer.SetScratchSize(32768);
  static std::promise<void> entered;
  static std::shared_future<void> release;
  entered = std::promise<void>();
  std::promise<void> releaser;
  release = releaser.get_future().share();
  static std::atomic<int> secondCalls{0};
  secondCalls = 0;

  Integer blocking = mixer.Add(1,
                               [](TSoundEngineCallbackArg*) {
                                 entered.set_value();
                                 release.wait();
                               },
                               nullptr);
  mixer.Add(2, [](TSoundEngineCallbackArg*) { ++secondCalls; }, nullptr);

  Block b(88, 1);
  std::thread audio([&] { mixer.Dispatch(&b.b); });
  entered.get_future().wait();

  auto remove = std::async(std::launch::async, [&] { return mixer.Remove(blocking); });
  ASSERT_EQ(remove.wait_for(2s), std::future_status::ready) << "remove waited for the walk";
  EXPECT_FALSE(remove.get());
  EXPECT_EQ(mixer.Count(), 1);
  EXPECT_GE(mixer.RetiredCount(), 1u);  // still held by the walker

  releaser.set_value();
  audio.join();
  EXPECT_EQ(secondCalls.load(), 1);  // the walk went on over its own copy
  mixer.Reclaim();
  EXPECT_EQ(mixer.RetiredCount(), 0u);
}

TEST(CallbackListTest, ConcurrentChangesAndWalksStayConsistent) {
  TKQAudioSources mixer;
  mixer.SetScratchSize(32768);
  const float one = 1.0f;
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> bad{false};
  std::thread audio([&] {
    Block b(88, 2);
    while (!stop) {
      mixer.Dispatch(&b.b);
      // Every sum is a whole number of sources: no torn or freed entries.
      float v = b.data[0];
      if (v != float(int(v)) || v < 0 || v > 8) bad = true;
      ++blocks;
    }
  });
  std::vector<Integer> ids;
  for (int round = 0; round < 3000; ++round) {
    if (ids.size() < 8 && (round % 3 != 2 || ids.empty())) {
      ids.push_back(mixer.Add(round % 4, &ConstantSource, const_cast<float*>(&one)));
    } else {
      mixer.Remove(ids.front());
      ids.erase(ids.begin());
    }
    if (round % 100 == 0) mixer.PauseClient(1), mixer.ResumeClient(1);
  }
  while (blocks < 100) std::this_thread::sleep_for(1ms);
  stop = true;
  audio.join();
  EXPECT_FALSE(bad.load());
  mixer.Reclaim();
  EXPECT_EQ(mixer.RetiredCount(), 0u);
  EXPECT_EQ(mixer.Count(), Integer(ids.size()));
}

TEST(CallbackListTest, AThrowingCallbackDoesNotStopTheOthers) {
  TKQTimerCallbacks list;
  static int reached;
  reached = 0;
  list.Add(1, [](TSoundEngineCallbackArg*) { throw 42; }, nullptr);
  list.Add(1, [](TSoundEngineCallbackArg*) { ++reached; }, nullptr);
  TSoundEngineTimerInfo info{0, 0};
  list.Dispatch(&info);
  EXPECT_EQ(reached, 1);
}

}  // namespace
