// Live playback's card events with their due time: the song hands each
// synth-track event to the rack ahead of its time, due at the millisecond
// the offline export plays it in, and keeps what it handed right through
// stop, pause, locate and loop.
#include <gtest/gtest.h>

#include "sequencer/tests/songtestutil.h"

namespace {

// A rack that takes timed events and keeps them, with the player's clock
// the test says it is at.
struct TimedRack : FakeRack {
  struct Post {
    TToneCellEvent Event;
    Int64 Due, Clock;
  };
  bool takes = true;
  Int64 now = 0;
  std::vector<Post> posts;
  std::vector<Int64> resets;
  int begins = 0, ends = 0, clears = 0;
  bool BeginTimedEvents(Int64) override {
    ++begins;
    return takes;
  }
  void EndTimedEvents() override { ++ends; }
  void ClearTimedEvents() override { ++clears; }
  bool PostTimedEvent(TToneCell*, const TToneCellEvent& e, Int64 due) override {
    if (!takes) return false;
    posts.push_back({e, due, now});
    return true;
  }
  bool PostTimedReset(Int64 due) override {
    if (!takes) return false;
    resets.push_back(due);
    return true;
  }
};

class TimedPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    seq.SetEngine(&engine);
    seq.SetSynthMaster(&rack);
    seq.TempoList()->Event(0)->Data1 = 12000;  // 120.00 BPM, 25/6 ms a tick
    seq.RecalcTempoMap();
    seq.ProjSettings().ChaseEvents = 0;
    rack.Put(3, card);
    track = seq.Tracks()->AddTrack(1);
    track->SetPort(3);
    track->SetTrackType(ttSynth);
  }
  void Note(Integer tick, Integer pitch, Integer length = 30) {
    track->Events()->Add(MakeEvent(tick, ekNoteOn, pitch, 100, length));
    track->NoteOffsStale = 1;
  }
  // One timer tick of ms; the rack sees the clock the tick brings.
  void Tick(Integer ms) {
    clock += ms;
    rack.now = clock;
    engine.Tick(ms);
  }
  bool Start() {
    clock = 0;
    rack.now = 0;
    return seq.Play();
  }
  Int64 clock = 0;
  RecordingEngine engine;
  TimedRack rack;
  EventCard card;
  TSequencer seq;
  TSequencerTrack* track = nullptr;
};

TEST_F(TimedPlayback, EachEventIsDueAtTheExportsMillisecondAndHandedAhead) {
  // Ticks on and off whole milliseconds, a tempo change on the way and
  // notes beyond it.
  for (Integer tick : {0, 1, 7, 100, 241, 480, 600, 730, 900}) Note(tick, 40 + tick % 50);
  seq.AddTempoEvent(720, 9000);  // at 3 s
  seq.PrepareTempoMap();

  // The export's way: the song moves a millisecond at a time and each event
  // plays in the millisecond that reaches its tick.
  rack.takes = false;
  seq.Locate(false, 0);
  seq.PreparePlayback();
  std::vector<Int64> exportMs;
  for (Int64 ms = 1; ms <= 6000; ++ms) {
    seq.AdvanceWithoutOutput(1.0f);
    while (exportMs.size() < card.events.size()) exportMs.push_back(ms);
  }
  const std::vector<TToneCellEvent> exported = card.events;
  ASSERT_EQ(exported.size(), 18u);  // nine notes and their offs

  // Live, with the uneven steps of a loaded timer.
  rack.takes = true;
  card.events.clear();
  seq.Locate(false, 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(rack.begins, 1);
  const Integer steps[] = {3, 3, 4, 2, 3, 7, 1, 3, 5, 3};
  for (int i = 0; clock < 6000; ++i) Tick(steps[i % 10]);
  EXPECT_TRUE(card.events.empty()) << "an event went to the card untimed";
  ASSERT_EQ(rack.posts.size(), exported.size());
  const Int64 ahead = TSequencer::kCardLookAheadMs;
  for (size_t i = 0; i < exported.size(); ++i) {
    const TimedRack::Post& p = rack.posts[i];
    EXPECT_EQ(p.Event.Kind, exported[i].Kind) << i;
    EXPECT_EQ(p.Event.Number, exported[i].Number) << i;
    // The same millisecond, the timer's steps notwithstanding.
    EXPECT_EQ(p.Due, exportMs[i]) << "event " << i;
    // Handed a look-ahead before its time (the first stretch at the start).
    EXPECT_LE(p.Due - p.Clock, ahead) << i;
    EXPECT_GT(p.Due - p.Clock, std::min<Int64>(p.Due, ahead - 7) - 1) << i;
  }
  seq.Stop();
  EXPECT_EQ(rack.ends, 1);
}

TEST_F(TimedPlayback, StopPauseLocateAndLoopKeepWhatWasHandedRight) {
  for (Integer tick = 0; tick < 4800; tick += 240) Note(tick, 60);  // one a second
  const Int64 ahead = TSequencer::kCardLookAheadMs;

  // Pause drops what was handed and hands it again on resuming, due then.
  ASSERT_TRUE(Start());
  while (clock < 1800) Tick(3);
  const size_t before = rack.posts.size();
  const int clears = rack.clears;
  seq.TogglePause();
  EXPECT_GT(rack.clears, clears);
  while (clock < 2500) Tick(3);
  EXPECT_EQ(rack.posts.size(), before) << "handed while paused";
  seq.TogglePause();
  const Int64 resumed = clock;
  while (clock < resumed + ahead) Tick(3);
  ASSERT_GT(rack.posts.size(), before);
  // The note at 2 s of song, which had been handed before the pause, comes
  // again 0.7 s later on the clock.
  EXPECT_EQ(rack.posts[before].Event.Kind, kCardEventNoteOn);
  EXPECT_NEAR(double(rack.posts[before].Due), 2000.0 + 700.0, 4.0);

  // A locate drops what was handed for the old place.
  const int clearsBefore = rack.clears;
  seq.Locate(true, 0);
  EXPECT_GT(rack.clears, clearsBefore);

  // Stop ends the timed events; nothing is handed after it.
  EXPECT_TRUE(seq.Stop());
  EXPECT_EQ(rack.ends, 1);
  const size_t stopped = rack.posts.size();
  for (int i = 0; i < 100; ++i) Tick(3);
  EXPECT_EQ(rack.posts.size(), stopped);

  // A loop never hands what lies at or past its end; its jump back resets
  // the cards at the jump's time and hands the loop's start again.
  rack.posts.clear();
  seq.SetLoopStart(0);
  seq.SetLoopEnd(960);  // 4 s
  seq.SetLoopOn(true);
  seq.Locate(false, 0);
  ASSERT_TRUE(Start());
  while (clock < 4000 - ahead / 2) Tick(3);
  for (const TimedRack::Post& p : rack.posts) EXPECT_LT(p.Due, 4000 + 4) << "handed past the loop's end";
  const size_t atEnd = rack.posts.size();
  while (clock < 4100) Tick(3);
  ASSERT_FALSE(rack.resets.empty());
  EXPECT_NEAR(double(rack.resets.front()), 4000.0, 6.0);
  ASSERT_GT(rack.posts.size(), atEnd);
  EXPECT_NEAR(double(rack.posts[atEnd].Due), 4000.0, 6.0) << "the loop's first note";
  EXPECT_GE(rack.posts[atEnd].Due, rack.resets.front());
  seq.Stop();
}

TEST_F(TimedPlayback, ARackThatTakesNoTimedEventsGetsEachWhenDue) {
  Note(48, 64);  // 200 ms
  rack.takes = false;
  ASSERT_TRUE(Start());
  while (clock < 198) Tick(3);
  EXPECT_TRUE(card.events.empty()) << "played ahead of its time";
  while (clock < 210) Tick(3);
  ASSERT_EQ(card.events.size(), 1u);
  EXPECT_TRUE(rack.posts.empty());
  seq.Stop();
}

}  // namespace
