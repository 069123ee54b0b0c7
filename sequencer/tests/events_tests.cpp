/*
 * Checks the event lists of a song from single records up to whole tracks: searching by tick,
 * copying and deleting ranges, changing times and durations, and the byte form of a record. The
 * tests fill small lists with times in ascending order, call one operation and compare the times,
 * counts or bytes that result. The searches rely on that order, so equal times and ticks outside
 * the list get particular attention. Several tests free or clear the source before they look at
 * the copy, because lists and records own their data. The last test goes through a sequencer,
 * where track and selection decide which lists are touched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sequencer/tests/songtestutil.h"

namespace {

// The result is the number of events at or before the tick, so a new event goes behind those with
// the same time: tick 10 gives 4, after all three tens. An empty list and a null list both give 0.
TEST(EventLists, InsertIndexFindsFirstLaterEvent) {
  TEventList list(nullptr);
  FillTimes(list, {0, 10, 10, 10, 20});
  struct Case {
    Integer tick, expected;
  };
  for (Case c : {Case{10, 4}, Case{5, 1}, Case{25, 5}, Case{-1, 0}, Case{0, 1}, Case{20, 5}, Case{19, 4}}) {
    EXPECT_EQ(FindEventInsertIndex(&list, c.tick), c.expected) << "tick " << c.tick;
  }
  TEventList empty(nullptr);
  EXPECT_EQ(FindEventInsertIndex(&empty, 7), 0);
  EXPECT_EQ(FindEventInsertIndex(nullptr, 7), 0);
}

TEST(EventLists, InsertIndexOnLongListsMatchesAScan) {
  TEventList list(nullptr);
  // 100 groups at 0, 7, up to 693. The ticks tested start before the first and end after the last.
  for (Integer i = 0; i < 300; ++i) list.Add(MakeEvent((i / 3) * 7));  // groups of three equal times
  for (Integer tick = -3; tick < 720; ++tick) {
    // A plain scan serves as the reference for the search.
    Integer expected = 0;
    while (expected < list.Count() && list.Event(expected)->Time <= tick) ++expected;
    ASSERT_EQ(FindEventInsertIndex(&list, tick), expected) << tick;
    Integer at = list.IndexAtTick(tick);
    Integer lastAtOrBefore = expected > 0 ? expected - 1 : 0;
    // Times are compared and not indexes, since any of the three events with equal times is an
    // acceptable answer.
    ASSERT_EQ(list.Event(at)->Time, list.Event(lastAtOrBefore)->Time) << tick;
  }
}

// Gives the last event at or before the tick. Before the first event it gives index 0, not -1, so
// the result can be used directly if the list has events.
TEST(EventLists, IndexAtTickGivesTheEventInForce) {
  TEventList list(nullptr);
  FillTimes(list, {0, 10, 10, 20});
  EXPECT_EQ(list.Event(list.IndexAtTick(15))->Time, 10);
  EXPECT_EQ(list.IndexAtTick(30), 3);
  EXPECT_EQ(list.IndexAtTick(-5), 0);
  TEventList one(nullptr);
  FillTimes(one, {50});
  for (Integer t : {-10, 0, 50, 1000}) EXPECT_EQ(one.IndexAtTick(t), 0);
}

TEST(EventLists, NewCopyAndFreeRecords) {
  TEventRecord* e = NewEventRecord();
  EXPECT_EQ(e->Kind, 176);
  EXPECT_EQ(e->Time, 0);
  EXPECT_EQ(e->Data1, 0);
  EXPECT_EQ(e->Data2, 0);
  EXPECT_EQ(e->Duration, 0);
  EXPECT_EQ(e->Channel, 0);
  EXPECT_TRUE(e->Data.empty());

  e->Data = {'h', 'e', 'l', 'l', 'o'};
  // The original is freed before the copy is read, so the copy must have data of its own.
  TEventRecord* copy = DuplicateEventRecord(e);
  FreeEventRecord(e);
  // FreeEventRecord also sets the caller's pointer to null.
  EXPECT_EQ(e, nullptr);
  ASSERT_EQ(copy->Data.size(), 5u);
  EXPECT_EQ(std::string(copy->Data.begin(), copy->Data.end()), "hello");

  TEventRecord target;
  // Longer than the source, so the copy has to shrink the target to 5 bytes and not just write
  // over its start.
  target.Data = {'x', 'y', 'z', 'w', 'v', 'u', 't'};
  CopyEventRecord(copy, &target);
  EXPECT_EQ(target.Data.size(), 5u);
  FreeEventRecord(copy);
  EXPECT_EQ(target.Data[4], 'o');
}

TEST(EventLists, SearchesMatchingAndRemoving) {
  TEventList list(nullptr);
  FillTimes(list, {0, 10, 20, 30});
  EXPECT_EQ(FindEventAtOrBefore(&list, 25)->Time, 20);
  EXPECT_EQ(FindEventAtOrBefore(&list, 30)->Time, 30);
  EXPECT_EQ(FindEventAtOrBefore(&list, -1), nullptr);

  TEventList remove(nullptr);
  remove.Add(MakeEvent(20));
  // The time matches an event in the list but the pitch does not. RemoveEvents must skip it and
  // still remove the one at 20.
  remove.Add(MakeEvent(10, ekNoteOn, 61));  // no twin: pitch differs
  EXPECT_EQ(FindMatchingEvent(&list, remove.Event(0)), 2);
  EXPECT_EQ(FindMatchingEvent(&list, remove.Event(1)), -1);
  RemoveEvents(&list, &remove);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Event(2)->Time, 30);
  // After removing, the list gives up its spare capacity.
  EXPECT_EQ(list.Capacity(), list.Count());
}

TEST(EventLists, RangeOperations) {
  TEventList list(nullptr);
  list.Add(MakeEvent(0, ekController, 7));
  list.Add(MakeEvent(10, ekController, 10));
  list.Add(MakeEvent(20, ekNoteOn));
  list.Add(MakeEvent(30, ekController, 7));
  list.Add(MakeEvent(40, ekController, 7));

  TEventList copies(nullptr);
  // Both ends belong to the range, so the controllers at 10 and 40 are copied. The note at 20 is
  // of another kind.
  CopyEventsOfKind(&list, &copies, 10, nullptr, ekController, 40);
  ASSERT_EQ(copies.Count(), 3);
  EXPECT_EQ(copies.Event(0)->Time, 40);  // latest first
  EXPECT_EQ(copies.Event(2)->Time, 10);

  // The 1 after the 7 turns on the test for the controller number. The events at 0 and 30 go; 10
  // has another number and 40 is past the end.
  DeleteEventsOfKind(&list, 0, 30, 7, 1, nullptr, ekController);  // controller 7 only
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Event(0)->Time, 10);
  EXPECT_EQ(list.Event(2)->Time, 40);

  DeleteEventsInRange(&list, 10, 20);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Event(0)->Time, 40);
}

// An event that would land before zero is not moved at all: 50 - 100 leaves it at 50, not at 0.
TEST(EventLists, ShiftNeverMovesBeforeZero) {
  TEventList list(nullptr);
  FillTimes(list, {50, 150, 250});
  ShiftEventTimes(0, 200, -100, nullptr, &list);
  EXPECT_EQ(list.Event(0)->Time, 50);
  EXPECT_EQ(list.Event(1)->Time, 50);
  EXPECT_EQ(list.Event(2)->Time, 250);  // outside the range
}

// Each note is extended to one tick before the next later start: 100 - 0 - 1 = 99, then 250 - 100
// - 1 = 149. The last one uses the end, 400 - 250 - 1 = 149.
TEST(EventLists, FillNoteGapsEndsBeforeTheNextStart) {
  TEventList list(nullptr);
  FillTimes(list, {0, 0, 100, 250});
  FillNoteGaps(0, 400, 0, nullptr, &list);
  EXPECT_EQ(list.Event(0)->Duration, 99);
  EXPECT_EQ(list.Event(1)->Duration, 99);  // shared start, same length
  EXPECT_EQ(list.Event(2)->Duration, 149);
  EXPECT_EQ(list.Event(3)->Duration, 149);  // measured against the end tick
  // In this mode the lengths vary, so only bounds are checked, and that notes with a shared start
  // still get the same length.
  FillNoteGaps(0, 400, 1, nullptr, &list);
  EXPECT_EQ(list.Event(0)->Duration, list.Event(1)->Duration);
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_GE(list.Event(i)->Duration, 10);
    EXPECT_LT(list.Event(i)->Duration, 150);
  }
}

// Arguments are the old resolution, the new one and the value: 100 at 96 becomes 100 x 120 / 96 =
// 125.
TEST(EventLists, ScalingTicksRoundsHalfToEven) {
  EXPECT_EQ(ScaleTickValue(120, 480, 120), 480);
  EXPECT_EQ(ScaleTickValue(480, 120, 2), 0);   // 0.5 to even
  EXPECT_EQ(ScaleTickValue(480, 120, 6), 2);   // 1.5 to even
  EXPECT_EQ(ScaleTickValue(96, 120, 100), 125);
}

TEST(EventLists, KindNames) {
  struct Case {
    Integer kind;
    const char* shortName;
    const char* longName;
  };
  // Kinds 6 and 99 have no name and give "Unknown" in both forms.
  for (Case c : {Case{144, "Note On", "Note On"}, Case{160, "KeyAft", "Key Aftertouch"},
                 Case{247, "SysXCont", "System Exclusive Continuous"}, Case{2, "Copyright", "Copyright Notice"},
                 Case{6, "Unknown", "Unknown"}, Case{12, "MiscText", "Miscellaneous Text"},
                 Case{81, "Tempo", "Tempo Change"}, Case{127, "Seq", "Sequencer Specific"},
                 Case{99, "Unknown", "Unknown"}}) {
    EXPECT_EQ(EventKindName(c.kind), c.shortName);
    EXPECT_EQ(EventKindLongName(c.kind), c.longName);
  }
}

TEST(EventLists, FortyByteRecordImage) {
  TEventRecord e;
  e.Kind = 144;
  e.Time = 0x01020304;
  e.Data1 = 60;
  e.Data2 = -1;
  e.Duration = 480;
  e.Channel = 10;
  e.AudioKey = 7;
  SetAuxMs(e, 1.0f);
  e.Data = {'a', 'b'};
  e.Reserved = 0;
  // Low byte first throughout: 480 is E0 01, and 1.0f at offset 28 is 00 00 80 3F. The data count
  // is at 32; the data itself is not part of the 40 bytes.
  const Byte expected[40] = {144, 0, 0, 0, 4, 3, 2, 1, 60, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x01, 0, 0,
                             10,  0, 0, 0, 7, 0, 0, 0, 0,  0, 0x80, 0x3F, 2, 0, 0, 0, 0, 0, 0, 0};
  Byte b[40];
  EventRecordToBytes(e, b);
  EXPECT_EQ(0, std::memcmp(b, expected, 40));

  TMemoryStream s;
  ASSERT_TRUE(StreamWriteEventRecord(s, e));
  // The 40-byte image and the two data bytes behind it.
  EXPECT_EQ(s.Size(), 42);
  s.SetPosition(0);
  TEventRecord back;
  ASSERT_TRUE(StreamReadEventRecord(s, back));
  EXPECT_EQ(back.Time, e.Time);
  EXPECT_EQ(back.Channel, 10);
  EXPECT_EQ(GetAuxMs(back), 1.0f);
  EXPECT_EQ(std::string(back.Data.begin(), back.Data.end()), "ab");

  // A data count larger than the stream is refused, the target unchanged.
  std::vector<Byte> damaged(expected, expected + 40);
  // The count becomes 65535 while the stream ends right after the image. It has to be compared
  // with what is left before anything is stored in the target.
  damaged[32] = 0xFF;
  damaged[33] = 0xFF;
  TMemoryStream d(damaged);
  TEventRecord untouched;
  EXPECT_FALSE(StreamReadEventRecord(d, untouched));
  EXPECT_EQ(untouched.Kind, 176);
}

TEST(EventLists, ListsOwnTheirRecords) {
  TEventList source(nullptr);
  FillTimes(source, {1, 2, 3});
  TEventList copy(nullptr);
  CopyListItems(&source, &copy, clEvents);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_NE(copy.Event(0), source.Event(0));
  // Clearing the source frees its records; the copy must still be readable.
  source.Clear();
  EXPECT_EQ(copy.Event(2)->Time, 3);
}

}  // namespace

namespace {

TEST(EventLists, TrackKindDeletesAndFactory) {
  TSequencer s;
  TSequencerTrack* a = s.Tracks()->AddTrack(1);
  TSequencerTrack* b = s.Tracks()->AddTrack(2);
  for (TSequencerTrack* t : {a, b}) {
    t->Events()->Add(MakeEvent(10, ekController, 7));
    t->Events()->Add(MakeEvent(20, ekController, 10));
    t->Events()->Add(MakeEvent(30, ekController, 7));
  }
  // The 7 is the controller number and the 2 selects the second track. Only its event at 10 fits;
  // 30 is past the end, and the first track keeps all three.
  DeleteTrackEventsOfKind(0, 20, ekController, &s, 7, 2);
  EXPECT_EQ(b->Events()->Count(), 2);
  EXPECT_EQ(b->Events()->Event(0)->Time, 20);
  EXPECT_EQ(b->FChanged, 1);
  EXPECT_EQ(a->Events()->Count(), 3);

  a->Selected = 1;
  // With both number arguments at 0 the controller number is not tested, so 7 and 10 go alike, but
  // only in the selected track.
  DeleteEventsOfKindSelected(0, 100, 0, 0, &s, ekController);
  EXPECT_EQ(a->Events()->Count(), 0);
  EXPECT_EQ(b->Events()->Count(), 2);
  EXPECT_FALSE(TracksHaveNotes(s.Tracks()));
  b->Events()->Add(MakeEvent(40));
  EXPECT_TRUE(TracksHaveNotes(s.Tracks()));
  EXPECT_EQ(TracksEndTick(s.Tracks()), 40);

  // The list is made from a class name and belongs to the caller, hence the unique_ptr. An unknown
  // name gives null.
  std::unique_ptr<TSequencerList> l(CreateSequencerList("TTempoList", &s));
  ASSERT_NE(dynamic_cast<TTempoList*>(l.get()), nullptr);
  EXPECT_EQ(l->Sequencer(), &s);
  EXPECT_EQ(CreateSequencerList("TBogus", &s), nullptr);
}

}  // namespace
