// The built-in limiter and chord sequence, the chord test, the pattern
// operations and the records a sequencer starts with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sequencer/edittools/builtinpresets.h"
#include "sequencer/edittools/rhythm.h"
#include "sequencer/edittools/tablefiles.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/tests/edittools_fixture.h"
#include "sequencer/tests/songtestutil.h"

// Some fields are changed first, so the expected values can come only from InitEventFilter and not
// from the constructor. The name is the one field set here that it must leave alone.
TEST(EditToolBuiltIns, ToolZeroIncludesEveryKindWithFullRanges) {
  TEventLimits L;
  L.NotesOn = 0;
  L.NoteKeyMin = 50;
  L.NoteTable.Set(3, 1);
  L.Chords.Count = 9;
  L.Name = "kept";
  InitEventFilter(0, L);
  EXPECT_TRUE(AnyEventFilterActive(L));
  EXPECT_EQ(L.Name, "kept");
  EXPECT_EQ(L.NotesOn, 1);
  EXPECT_EQ(L.NoteKeyMin, -24);
  EXPECT_EQ(L.NoteKeyMax, 127);
  EXPECT_EQ(L.NoteDurationMin, 1);
  EXPECT_EQ(L.NoteDurationMax, 16383);
  EXPECT_EQ(L.PatchBankMax, 16383);
  EXPECT_EQ(L.WheelAmountMin, -8192);
  EXPECT_EQ(L.WheelAmountMax, 8191);
  EXPECT_EQ(L.TickMax, 1919);
  // One check for three switches: tool 0 includes these kinds no more than the others of the tempo
  // and marker group.
  EXPECT_EQ(L.TemposOn + L.MeterKeysOn + L.MarkersOn, 0);
  EXPECT_EQ(L.NoteTable, TNoteTable());
  EXPECT_EQ(L.Chords.Count, 4);

  // The built-in values laid out by offset are the record a new limiter
  // stores.
  edfix::Bytes B = EventLimitsToBytes(L);
  // Storing the record ties the members to their offsets, for example NoteKeyMin to byte 68 and
  // TickMax to 156. The fixture bytes are written without the class, so a mistake in its writer
  // cannot hide.
  ASSERT_EQ(B.size(), TEventLimits::kSize);
  EXPECT_EQ(static_cast<ShortInt>(B[68]), -24);
  EXPECT_EQ(GetLE32(B.data() + 80), 16383u);
  EXPECT_EQ(static_cast<SmallInt>(GetLE16(B.data() + 138)), -8192);
  EXPECT_EQ(GetLE16(B.data() + 156), 1919);
  edfix::Bytes Chords(2564, 0);
  edfix::PutBuiltInChords(Chords, 0);
  // The chord block takes 2564 bytes from 316 and is compared whole, including the 28 slots beyond
  // the count of 4.
  EXPECT_TRUE(std::equal(Chords.begin(), Chords.end(), B.begin() + 316));
}

// The tool number decides which kinds of event are switched on. Each row uses a new record, so no
// switch is left over from the row before.
TEST(EditToolBuiltIns, ToolChangesFollowTheTool) {
  struct Case {
    int Tool;
    bool Notes, NoteVel, Ctrl, Wheel, Text, SysEx;
  };
  const Case Cases[] = {
      {4, true, true, false, false, false, false},  {10, true, true, false, false, false, false},
      {19, true, true, false, false, false, false}, {14, false, false, true, true, false, false},
      {20, true, false, false, false, false, false}, {13, true, true, true, true, true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Tool);
    TEventLimits L;
    InitEventFilter(C.Tool, L);
    EXPECT_EQ(L.NotesOn != 0, C.Notes);
    EXPECT_EQ(L.NoteVelocityOn != 0, C.NoteVel);
    EXPECT_EQ(L.ControllersOn != 0, C.Ctrl);
    EXPECT_EQ(L.WheelOn != 0, C.Wheel);
    EXPECT_EQ(L.TextOn != 0, C.Text);
    EXPECT_EQ(L.SysExOn != 0, C.SysEx);
  }
  // The same record is used for tool 20 and then for tool 14, so the second call also has to undo
  // what the first one set. Tool 20 keeps notes on but tests their key alone, without velocity or
  // duration.
  TEventLimits L;
  InitEventFilter(20, L);
  EXPECT_EQ(L.NoteKeyOn, 1);
  EXPECT_EQ(L.NoteDurationOn, 0);
  InitEventFilter(14, L);
  // Five switches that are each 1 add up to 5.
  EXPECT_EQ(L.KeyAftOn + L.PatchesOn + L.ChanAftOn + L.RpnOn + L.NrpnOn, 5);
  EXPECT_EQ(L.LyricOn + L.MciOn, 0);
}

// A filter counts as active as soon as one kind is on, whichever it is. Ranges do not matter: with
// NotesOn at 0 the note limits are still there, but nothing is active.
TEST(EditToolBuiltIns, NoKindSwitchMeansNoActiveFilter) {
  TEventLimits L;
  EnableOnlyNoteEvents(L);
  EXPECT_TRUE(AnyEventFilterActive(L));
  L.NotesOn = 0;
  EXPECT_FALSE(AnyEventFilterActive(L));
  L.MciOn = 1;
  EXPECT_TRUE(AnyEventFilterActive(L));
}

// Four chords of 25 percent split the 1920 ticks at 480, 960 and 1440. D has pitch class 2 and
// occurs only in the fourth chord; E has class 4 and occurs only in the first two, up to tick 959.
TEST(EditToolChords, BuiltInSequenceAllowsItsPitchClassesByQuarter) {
  TChordSequence C;
  const Integer D = 62, E = 64;
  // The ticks lie on both sides of each boundary before the last, so a limit that is off by one
  // shows.
  for (Integer t : {0, 479, 480, 959, 960, 1439}) EXPECT_FALSE(NoteFitsChordSequence(0, 1920, t, C, D)) << t;
  EXPECT_TRUE(NoteFitsChordSequence(0, 1920, 1440, C, D));
  // Three octaves lower, note 26 has the same pitch class: only the note modulo 12 matters.
  EXPECT_TRUE(NoteFitsChordSequence(0, 1920, 1919, C, D - 12 * 3));
  EXPECT_TRUE(NoteFitsChordSequence(0, 1920, 959, C, E));
  EXPECT_FALSE(NoteFitsChordSequence(0, 1920, 960, C, E));
}

// With one pitch class per half, the change at 960 shows exactly. The start of the range belongs
// to it and the end does not, so tick 1920 fits nothing, and a range without length fits nothing
// either.
TEST(EditToolChords, TwoHalvesAndTheEndOfTheRange) {
  TChordSequence C;
  C.Count = 2;
  C.Chords[0].Share = C.Chords[1].Share = 50;
  C.Chords[0].PitchClasses = {};
  C.Chords[1].PitchClasses = {};
  C.Chords[0].PitchClasses[0] = 1;  // C
  C.Chords[1].PitchClasses[2] = 1;  // D
  EXPECT_TRUE(NoteFitsChordSequence(0, 1920, 959, C, 60));
  EXPECT_FALSE(NoteFitsChordSequence(0, 1920, 959, C, 62));
  EXPECT_TRUE(NoteFitsChordSequence(0, 1920, 960, C, 62));
  EXPECT_FALSE(NoteFitsChordSequence(0, 1920, 1920, C, 62));
  EXPECT_FALSE(NoteFitsChordSequence(0, 1920, -1, C, 60));
  EXPECT_FALSE(NoteFitsChordSequence(100, 100, 100, C, 60));
}

// A count from a damaged record must not lead outside the 32 chords. ValidCount brings it to 1 to
// 32, and both the chord test and the stored form go by that.
TEST(EditToolChords, CountsOutsideTheArrayAreKeptWithinIt) {
  TChordSequence C;
  for (TChord& K : C.Chords) {
    K.Share = 1;
    K.PitchClasses = {};
  }
  C.Chords[31].PitchClasses[0] = 1;
  C.Count = 1000000;
  EXPECT_EQ(C.ValidCount(), 32);
  // The 32nd chord covers 31..32 percent; beyond the 32 chords nothing fits.
  EXPECT_TRUE(NoteFitsChordSequence(0, 100, 31, C, 60));
  // Tick 40 of 100 is at 40 percent, but 32 chords of 1 percent each end at 32.
  EXPECT_FALSE(NoteFitsChordSequence(0, 100, 40, C, 60));
  // Saved, the count is the one it was kept to.
  edfix::Bytes Stored = EventLimitsToBytes([&] {
    TEventLimits L;
    L.Chords = C;
    return L;
  }());
  EXPECT_EQ(GetLE32(Stored.data() + 316), 32u);
  // Below the range the count becomes 1, so the first chord is tested. Its pitch classes were all
  // cleared, hence no fit at tick 0.
  C.Count = -7;
  EXPECT_EQ(C.ValidCount(), 1);
  EXPECT_FALSE(NoteFitsChordSequence(0, 100, 0, C, 60));
}

// Harmonies are numbered from 1: HarmonyValue(1) reads the first value, 2, and HarmonyValue(7) the
// last, 8. Both 0 and 8 are outside and give 0 instead of reading past the array.
TEST(EditToolHarmony, IndexesBeyondTheSevenValuesGiveNothing) {
  THarmonyParams H;
  H.Count = 127;
  EXPECT_EQ(H.HarmonyCount(), 7);
  EXPECT_EQ(H.HarmonyValue(1), 2);
  EXPECT_EQ(H.HarmonyValue(7), 8);
  EXPECT_EQ(H.HarmonyValue(8), 0);
  EXPECT_EQ(H.HarmonyValue(0), 0);
  H.Count = 3;
  EXPECT_EQ(H.HarmonyCount(), 3);
}

// From 480 to 120 ticks a quarter, times and length are divided by 4. Velocity is no time and
// stays; the duration stays as well, 60 before and after. With equal resolutions nothing changes.
TEST(EditToolRhythm, RescaleDividesTimesAndLengthOnly) {
  TRhythmQuantizeParams P;
  P.Length = 1920;
  P.Steps = {{0, 100, 90}, {480, 60, 80}, {722, 30, 70}};
  TRhythmQuantizeParams Same = P;
  RescaleRhythmPattern(480, 480, Same);
  EXPECT_EQ(Same, P);
  RescaleRhythmPattern(480, 120, P);
  EXPECT_EQ(P.Length, 480);
  EXPECT_EQ(P.Steps[1].Time, 120);
  EXPECT_EQ(P.Steps[2].Time, 180);  // 180.5 goes to the even neighbour
  EXPECT_EQ(P.Steps[1].Duration, 60);
}

// The list starts with three entries, which the call has to replace and not extend. The pattern is
// 480 ticks long with two hits, and seven copies from 0 to 2880 give 14.
TEST(EditToolRhythm, LayoutRepeatsWhileAStartIsWithinSixteenQuarters) {
  TRhythmQuantizeParams P;
  P.Length = 480;
  P.Steps = {{0, 10, 100}, {240, 20, 50}};
  std::vector<TRhythmHitItem> Hits(3);
  ExpandRhythmPattern(0, 1000, P, 120, Hits);
  // Copies start at 0, 480, ..., 2880 (2880 <= 1000 + 16 x 120 = 2920).
  ASSERT_EQ(Hits.size(), 14u);
  EXPECT_EQ(Hits.front().Time, 0);
  EXPECT_EQ(Hits[1].Time, 240);
  EXPECT_EQ(Hits[1].Velocity, 50);
  EXPECT_EQ(Hits[1].Duration, 20);
  EXPECT_EQ(Hits[12].Time, 2880);
  // The last hit is past 2920, because the limit applies to the start of a copy and not to its
  // hits.
  EXPECT_EQ(Hits.back().Time, 3120);
  // A pattern without length could not advance from copy to copy; the result is an empty list.
  P.Length = 0;
  ExpandRhythmPattern(0, 1000, P, 120, Hits);
  EXPECT_TRUE(Hits.empty());
}

// The clipboard counts 120 ticks a quarter and the pattern 480, so starts are multiplied by 4: 120
// becomes 480. The range from 0 to 479 includes both ends and gives 480 x 4 = 1920. Durations are
// not scaled.
TEST(EditToolRhythm, CaptureFromAOneBarClipboard) {
  TSequencer Seq;
  TSequencerTracks Clip(&Seq);
  TSequencerTrack* T = Clip.AddTrack(1);
  for (Integer t : {0, 120, 240}) T->Events()->Add(MakeEvent(t, ekNoteOn, 60, 90 + t / 120, 30));
  // An event that is not a note within the range; it must not become a step.
  T->Events()->Add(MakeEvent(300, ekController, 7, 100, 0));
  TRhythmQuantizeParams P;
  // Not a value the capture could produce, so it shows that settings other than the steps and the
  // length are left alone.
  P.Resolution = 77;
  EXPECT_TRUE(TracksHoldNotes(&Clip));
  CaptureRhythmPattern(&Clip, 0, 479, 120, P);
  EXPECT_EQ(P.Length, 1920);
  ASSERT_EQ(P.StepCount(), 3);
  EXPECT_EQ(P.Steps[0].Time, 0);
  EXPECT_EQ(P.Steps[1].Time, 480);
  EXPECT_EQ(P.Steps[2].Time, 960);
  EXPECT_EQ(P.Steps[2].Velocity, 92);
  EXPECT_EQ(P.Steps[2].Duration, 30);
  EXPECT_EQ(P.Resolution, 77);
}

// Only the first StepCount flags are taken over, here 0 to 3. Flag 4 is 1 in the source and 0 in
// the target, and stays 0.
TEST(EditToolRandomizer, CopyKeepsTheFlagsAboveTheStepCount) {
  TRandomizerStruct From, To;
  From.Steps.fill(1);
  From.StepCount = 4;
  From.Probability = 33;
  From.Pattern.Steps = {{1, 2, 3}};
  To.Steps.fill(0);
  CopyRandomizerStruct(From, To);
  EXPECT_EQ(To.Steps[3], 1);
  EXPECT_EQ(To.Steps[4], 0);
  EXPECT_EQ(To.StepCount, 4);
  EXPECT_EQ(To.Probability, 33);
  EXPECT_EQ(To.Pattern.Steps, From.Pattern.Steps);
}

// Reads the records of a sequencer right after construction, before any preset file is loaded.
TEST(EditToolRecords, ANewSequencerHoldsTheToolDefaults) {
  TSequencer Seq;
  const TEditToolRecords& R = Seq.EditTools();
  EXPECT_EQ(R.Quantize.Resolution, 30);
  EXPECT_EQ(R.Quantize.Swing, 50);
  EXPECT_EQ(R.RhythmQuantize.Resolution, 30);
  EXPECT_EQ(R.RhythmQuantize.StepCount(), 0);
  EXPECT_EQ(R.Randomizer.Steps[0], 1);
  EXPECT_EQ(R.Randomizer.Steps[1], 0);
  EXPECT_EQ(R.Randomizer.StepCount, 8);
  EXPECT_EQ(R.Randomizer.MaxRandomDuration, 120);
  EXPECT_EQ(R.Randomizer.Probability, 90);
  EXPECT_EQ(R.AddCtrl.Kind, 176);
  EXPECT_EQ(R.AddCtrl.Number, 10);
  EXPECT_EQ(R.Harmony.Values[6], 8);
  EXPECT_TRUE(AnyEventFilterActive(Seq.EventLimits()));
}

// The command is split at blanks and nothing is interpreted, so a semicolon or $(...) arrives as
// plain text in an argument. Quotes keep blanks together and are removed.
TEST(EditToolsList, AStoredCommandStartsOneProgramWithoutAShell) {
  std::string Program;
  std::vector<std::string> Args;
  ASSERT_TRUE(ToolCommandLine("/bin/echo hello; rm -rf ~", Program, Args));
  EXPECT_EQ(Program, "/bin/echo");
  EXPECT_EQ(Args, (std::vector<std::string>{"hello;", "rm", "-rf", "~"}));
  ASSERT_TRUE(ToolCommandLine("\"/opt/a b/tool\" \"one arg\" $(reboot)", Program, Args));
  EXPECT_EQ(Program, "/opt/a b/tool");
  EXPECT_EQ(Args, (std::vector<std::string>{"one arg", "$(reboot)"}));
  // A stored name with blanks that is a file is that program as a whole.
  const std::string Spaced = SystemDir + "my tool";
  // The temporary stream closes at the end of the statement, so the file exists when the command
  // line is examined. Without it, the text would be split at its blank.
  std::ofstream(Spaced) << "x";
  ASSERT_TRUE(ToolCommandLine(Spaced, Program, Args));
  EXPECT_EQ(Program, Spaced);
  // Args still held two entries from the call before and must have been cleared.
  EXPECT_TRUE(Args.empty());
  EXPECT_FALSE(ToolCommandLine("   ", Program, Args));
  // An empty pair of quotes as the program is refused even though an argument follows.
  EXPECT_FALSE(ToolCommandLine("\"\" x", Program, Args));
}
