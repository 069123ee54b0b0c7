// Live playback's timed card events: the render gives each to its card at
// the start of the block that covers its sample time, as the export does,
// in the order they came; a full queue delivers early rather than drop, and
// a card that leaves takes its events along.
#include <gtest/gtest.h>

#include <map>

#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

class RackTimed : public RackTest {
 protected:
  // One engine slice of the rack.
  static void RenderSlice(TSynth& Rack) {
    std::vector<Single> B(88);
    TSoundEngineAudioBlock R{B.data(), 88, 88 * 4, nullptr, 0};
    Rack.RenderBuffer(R);
  }
  // The block (44 frames at 44.1 kHz, counted from the song's start) in
  // which the export plays the events of song millisecond Ms: its loop,
  // which takes the next millisecond while it starts before the block's
  // end.
  static Integer ExportBlockOf(Int64 Ms) {
    Int64 SongMs = 0;
    for (Integer Block = 0;; ++Block) {
      if ((SongMs + 1) * 44100 < (Int64(Block) * 44 + 44) * 1000) ++SongMs;
      if (SongMs >= Ms) return Block;
    }
  }
};

TEST_F(RackTimed, EachEventPlaysInTheExportsBlockAndInTheOrderItCame) {
  TSynth Rack;
  Rack.Initialize();
  ASSERT_TRUE(Rack.AddCard(kConfigCardName, 0, 0, 2, false));
  ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, 3, false));
  TConfigCard* C = Card(Rack, 2);
  TRackSource* S = Source(Rack, 3);
  ASSERT_TRUE(C && S);
  // A rack that does not render live takes none: the song posts them.
  EXPECT_FALSE(Rack.BeginTimedEvents(0));
  EXPECT_FALSE(Rack.PostTimedEvent(C, {kCardEventNoteOn, 1, 100}, 5));

  Rack.SetRendering(true);
  for (int i = 0; i < 7; ++i) RenderSlice(Rack);  // playback starts anywhere
  ASSERT_TRUE(Rack.BeginTimedEvents(0));
  // Around the millisecond held back in every 441 blocks, and one time
  // twice: a note-off before the note-on of the same key.
  const Int64 Dues[] = {4410, 1, 442, 100, 441, 2, 440, 1000, 1000};
  for (SmallInt i = 0; i < SmallInt(std::size(Dues)); ++i)
    ASSERT_TRUE(Rack.PostTimedEvent(C, {i == 7 ? kCardEventNoteOff : kCardEventNoteOn, i, 100}, Dues[i]));
  ASSERT_TRUE(Rack.PostTimedReset(300));
  EXPECT_EQ(Rack.TimedEventCount(), std::size(Dues) + 1);

  std::map<SmallInt, Integer> Arrived;  // event number -> block
  Integer ResetBlock = -1;
  for (Integer Block = 0; Block < 4500; ++Block) {
    RenderSlice(Rack);
    for (const TToneCellEvent& E : C->Events)
      if (!Arrived.count(E.Number)) Arrived[E.Number] = Block;
    if (ResetBlock < 0 && S->Resets > 0) ResetBlock = Block;
  }
  for (SmallInt i = 0; i < SmallInt(std::size(Dues)); ++i)
    EXPECT_EQ(Arrived[i], ExportBlockOf(Dues[i])) << "event due at " << Dues[i] << " ms";
  EXPECT_EQ(ResetBlock, ExportBlockOf(300));
  ASSERT_EQ(C->Events.size(), std::size(Dues));
  // Delivered by time; of the two at 1000 ms, the note-off first.
  EXPECT_EQ(C->Events[6].Kind, kCardEventNoteOff);
  EXPECT_EQ(C->Events[6].Number, 7);
  EXPECT_EQ(C->Events[7].Number, 8);
  EXPECT_EQ(Rack.TimedEventCount(), 0u);

  // A late event plays in the next block.
  ASSERT_TRUE(Rack.PostTimedEvent(C, {kCardEventNoteOn, 50, 100}, 10));
  RenderSlice(Rack);
  EXPECT_EQ(C->Events.back().Number, 50);

  // A card that leaves takes its events along; the end takes no more.
  ASSERT_TRUE(Rack.PostTimedEvent(C, {kCardEventNoteOn, 51, 100}, 9000));
  ASSERT_TRUE(Rack.PostTimedEvent(S, {kCardEventNoteOn, 52, 100}, 9000));
  ASSERT_TRUE(Rack.DeleteCard(2));
  EXPECT_EQ(Rack.TimedEventCount(), 1u);
  Rack.EndTimedEvents();
  EXPECT_EQ(Rack.TimedEventCount(), 0u);
  EXPECT_FALSE(Rack.PostTimedEvent(S, {kCardEventNoteOn, 53, 100}, 9000));
}

// The song jumps (locate, pause, an edit) while a note sounds and its
// note-off waits in the queue: the note-off is given at once, the rest of
// what was handed for the old place goes.
TEST_F(RackTimed, AJumpEndsTheNotesWhoseNoteOffsWereQueued) {
  TSynth Rack;
  Rack.Initialize();
  ASSERT_TRUE(Rack.AddCard(kConfigCardName, 0, 0, 2, false));
  TConfigCard* C = Card(Rack, 2);
  ASSERT_TRUE(C);
  Rack.SetRendering(true);
  ASSERT_TRUE(Rack.BeginTimedEvents(0));
  ASSERT_TRUE(Rack.PostTimedEvent(C, {kCardEventNoteOn, 60, 100}, 1));
  ASSERT_TRUE(Rack.PostTimedEvent(C, {kCardEventNoteOff, 60, 0}, 1000));
  ASSERT_TRUE(Rack.PostTimedEvent(C, {kCardEventNoteOn, 62, 100}, 1200));
  for (int i = 0; i < 10; ++i) RenderSlice(Rack);
  ASSERT_EQ(C->Events.size(), 1u);  // the note sounds
  Rack.ClearTimedEvents();
  ASSERT_EQ(C->Events.size(), 2u);
  EXPECT_EQ(C->Events[1].Kind, kCardEventNoteOff);
  EXPECT_EQ(C->Events[1].Number, 60);
  EXPECT_EQ(Rack.TimedEventCount(), 0u);
  for (int i = 0; i < 1500; ++i) RenderSlice(Rack);
  EXPECT_EQ(C->Events.size(), 2u) << "what was handed for the old place is gone";
}

TEST_F(RackTimed, AFullQueueDeliversItsEarliestEventAtOnce) {
  TTimedCardEvents Q(2);
  Q.Begin(0, 0, 44100);
  std::vector<Int64> Delivered;
  auto Keep = [](void* Owner, const TTimedCardEvents::TEntry& E) {
    static_cast<std::vector<Int64>*>(Owner)->push_back(E.DueMs);
  };
  for (Int64 Due : {50, 30, 40}) Q.Push({nullptr, {}, Due}, Keep, &Delivered);
  EXPECT_EQ(Delivered, (std::vector<Int64>{30}));
  EXPECT_EQ(Q.Count(), 2u);
  Q.DeliverBefore(1 << 20, Keep, &Delivered);
  EXPECT_EQ(Delivered, (std::vector<Int64>{30, 50, 40}));
}

}  // namespace
}  // namespace racktest
