// A project saved again and again while its song plays through the rack:
// the render goes on beside every save and never waits on it for longer
// than a block (before, a save held the application lock, and the engine
// paused, for the whole of its writing and compressing).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "instruments/sampler1/instrsamplercard1.h"
#include "sampler/model/sampler.h"
#include "sampler/tests/samplertestutil.h"
#include "sequencer/tests/songtestutil.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(ProjectSaveWhilePlaying, TheRenderNeverWaitsOnTheSave) {
  TempHome home;
  Captured boxes;
  ASSERT_TRUE(RegisterSampler1Card());
  // Banks of a few megabytes and long tracks: a save that takes many blocks.
  TSampler sampler;
  ASSERT_TRUE(sampler.NewBank(0));
  std::vector<Word> ids;
  for (Integer n = 0; n < 2; ++n)
    ids.push_back(sampler.AddSample(0, SawLoopSample("loop" + std::to_string(n), 1 << 19, 60 + 9 * n, 6000, 1 << 18))->Id);
  sampler.AddInstrument(0, 0);
  sampler.AddZone(0, 0, FlatZone(ids[0]));

  TSynth rack(nullptr, nullptr, &sampler);
  sampler.SetRack(&rack, [&](Integer code, intptr_t, intptr_t, intptr_t, intptr_t) { rack.BroadcastMessage(code); });
  rack.Initialize();
  const Integer master = rack.MasterCard()->FCardID;
  std::vector<Integer> cards;
  for (int c = 0; c < 4; ++c) {
    const Integer id = rack.NextCardID();
    ASSERT_TRUE(rack.AddCard(kSampler1LibraryName, 10, 10 + 40 * c, id, false));
    rack.Connect(id, 0, master, 0);
    cards.push_back(id);
  }

  RecordingEngine engine;
  TSequencer song;
  song.SetEngine(&engine);
  song.SetSynthMaster(&rack);
  song.SetSampler(&sampler);
  for (Integer t = 0; t < 8; ++t) {
    TSequencerTrack* track = song.Tracks()->AddTrack(t + 1);
    track->SetTrackType(ttSynth);
    track->SetPort(SmallInt(cards[size_t(t) % cards.size()]));
    for (Integer i = 0; i < 10000; ++i) track->Events()->Add(MakeEvent(i * 4 + t, ekNoteOn, 40 + (i + t) % 40, 100, 3));
    track->NoteOffsStale = 1;
  }
  song.ProjSettings().ChaseEvents = 0;
  ASSERT_TRUE(song.Play());
  ASSERT_NE(engine.timer, nullptr);

  // The device's side: the engine's timer step and one render pass a
  // millisecond, as the engine drives them.
  std::atomic<bool> stop{false};
  std::atomic<long> passes{0};
  std::thread audio([&] {
    std::vector<Single> data(size_t(2 * 44 * rack.GetBlockMs()), 0.0f);
    TSoundEngineAudioBlock block{data.data(), Integer(data.size()), Integer(data.size() * 4), nullptr, 0};
    while (!stop.load()) {
      engine.Tick(1);
      rack.RenderBuffer(block);
      ++passes;
      std::this_thread::sleep_for(1ms);
    }
  });
  while (passes.load() < 20) std::this_thread::sleep_for(1ms);

  rack.ResetRenderLockWaits();
  const std::string path = (home.Dir() / "playing.cmw").string();
  Clock::duration shortestSave = Clock::duration::max();
  const long passesBefore = passes.load();
  for (int i = 0; i < 4; ++i) {
    const auto t0 = Clock::now();
    ASSERT_TRUE(song.SaveProject(path)) << (boxes.errors.empty() ? "" : boxes.errors.back());
    shortestSave = std::min(shortestSave, Clock::now() - t0);
  }
  const long passesDuring = passes.load() - passesBefore;
  stop = true;
  audio.join();
  song.Stop();

  const TSynth::TRenderLockWaits waits = rack.RenderLockWaits();
  const auto block = std::chrono::milliseconds(rack.GetBlockMs());
  // The test means something only while one save lasts several blocks.
  ASSERT_GT(shortestSave, 4 * block);
  EXPECT_LT(std::chrono::nanoseconds(waits.LongestNs), block)
      << waits.Count << " passes found the lock held, the longest for " << waits.LongestNs / 1000 << " us";
  // A pass a millisecond or so: a render held up by the saves makes a
  // handful in all of them.
  EXPECT_GT(passesDuring, 40) << "the render did not go on beside the saves";
  EXPECT_EQ(engine.pauses, 0);
  EXPECT_TRUE(boxes.errors.empty());

  // What was saved while the song played is the song.
  TSampler back;
  TSequencer reopened;
  reopened.SetSampler(&back);
  std::string error;
  ASSERT_TRUE(reopened.LoadFromFile(path, &error)) << error;
  ASSERT_EQ(reopened.Tracks()->Count(), 8);
  EXPECT_GE(reopened.Tracks()->GetTrack(3)->Events()->Count(), 10000);
  ASSERT_NE(back.BankAt(0), nullptr);
  sampler.SetRack(nullptr, nullptr);
}

}  // namespace
