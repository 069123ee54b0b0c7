// Every command of the edit menu run with its dialog's values supplied:
// only the qualifying events of the selected tracks in [left, right) change,
// the song becomes what the operation says, and undo and redo give back the
// song before and after exactly.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/base/qnmusic.h"
#include "sequencer/edittools/builtinpresets.h"
#include "sequencer/tests/editstestutil.h"

namespace {

// Track 1 (selected) and track 2 (not), range [240, 960) at 120 TPQN in C.
void FillSong(TSequencer& s) {
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  t->Events()->Add(Ev(100, ekNoteOn, 60, 80, 50));   // before the range
  t->Events()->Add(Ev(240, ekNoteOn, 62, 90, 100));  // on the left locator
  t->Events()->Add(Ev(300, ekController, 7, 50, 0));
  t->Events()->Add(Ev(365, ekNoteOn, 61, 100, 30));
  // Pitch 120 is there for the top of the range: up an octave it would be 132, past 127, while a
  // fifth above it is exactly 127. The controller at 300 and the bend at 700 show which commands
  // move notes alone.
  t->Events()->Add(Ev(600, ekNoteOn, 120, 70, 60));
  t->Events()->Add(Ev(700, ekPitchBend, 0, 2000, 0));
  // The last tick inside the range. With the note at 960 right behind it, a command that treated
  // the right locator as included would change one event too many and fail the comparison.
  t->Events()->Add(Ev(959, ekNoteOn, 66, 60, 10));
  t->Events()->Add(Ev(960, ekNoteOn, 67, 50, 20));  // on the right locator: outside
  // This note lies inside the locators, so only the track not being selected protects it. RunCases
  // compares track 2 before and after for that reason.
  s.Tracks()->AddTrack(2)->Events()->Add(Ev(400, ekNoteOn, 48, 64, 40));
  for (Integer i = 0; i < s.Tracks()->Count(); ++i) s.AddNoteOffs(s.Tracks()->GetTrack(i));
  Select(s, 1, 1, 240, 960);
}

using Texts = std::vector<std::string>;

// Builds the text form that TrackTexts and EventTexts are compared with: time, kind, two data
// values and duration, then a fixed 1. E(300, 176, 7, 50, 0) gives "300:176:7:50:0:1". Kind 144 is
// a note, 176 a controller and 224 a pitch bend.
std::string E(Integer time, Byte kind, Integer d1, Integer d2, Integer dur) {
  return std::to_string(time) + ":" + std::to_string(kind) + ":" + std::to_string(d1) + ":" + std::to_string(d2) +
         ":" + std::to_string(dur) + ":1";
}

// The fixture's track 1 with the events in range replaced.
Texts Track1(const Texts& inRange) {
  // The notes at 100 and 960 lie outside the range and are added to every expectation, so each
  // case also checks that the command left them alone.
  Texts t = {E(100, 144, 60, 80, 50), E(960, 144, 67, 50, 20)};
  t.insert(t.end(), inRange.begin(), inRange.end());
  // stoi stops at the first colon, so this orders by time as a number; as plain text "1059" would
  // come before "240". Events at one tick fall back to comparing the whole text, which gives them
  // one definite order, as needed when a note quantized to 960 meets the one already there.
  std::sort(t.begin(), t.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) != std::stoi(b) ? std::stoi(a) < std::stoi(b) : a < b;
  });
  return t;
}

// Puts the song's events in the same order as Track1 does, so that a case need not know which of
// several events at one tick the song stores first.
Texts Sorted(Texts t) {
  std::sort(t.begin(), t.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) != std::stoi(b) ? std::stoi(a) < std::stoi(b) : a < b;
  });
  return t;
}

struct Case {
  const char* name;
  // May be null: the dialogs then answer with the values ScriptedDialogs starts with.
  std::function<void(ScriptedDialogs&)> values;
  Texts inRange;  // track 1's events in [240, 960) afterwards
};

// Runs the command in a fresh song with the case's dialog values and checks
// the result, the untouched events and undo and redo.
void RunCases(const std::vector<Case>& cases, bool (TSequencer::*command)(), const char* undoText) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own song, which is why the undo list can be expected to hold exactly one
    // step afterwards.
    TSequencer s;
    FillSong(s);
    // Nothing hands this object to the song, yet its values drive the command, so it has to exist
    // before the command runs and stay alive until it returns.
    ScriptedDialogs d;
    if (c.values) c.values(d);
    // Taken after the fixture is complete and before the command, because undo has to bring back
    // exactly this text.
    const std::string before = SongText(s);
    const Texts track2 = TrackTexts(s, 2);
    ASSERT_TRUE((s.*command)());
    EXPECT_EQ(Sorted(TrackTexts(s, 1)), Track1(c.inRange));
    EXPECT_EQ(TrackTexts(s, 2), track2);
    // An assertion rather than an expectation, since the next line reads item 0 and needs it to be
    // there. One command must give one step, however many events it changed.
    ASSERT_EQ(s.UndoList()->Count(), 1);
    EXPECT_EQ(s.UndoList()->GetItem(0)->Description(), undoText);
    const std::string after = SongText(s);
    // The comparison above sorts the events first and so cannot notice a wrongly ordered list.
    // This search of the song's own text covers that.
    EXPECT_EQ(after.find("OUT OF ORDER"), std::string::npos);
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(SongText(s), before);
    ASSERT_TRUE(s.Redo());
    EXPECT_EQ(SongText(s), after);
  }
}

// The two events in range that are not notes, as the fixture made them. Commands that change only
// notes must leave both with their times and values.
const Texts kUntouchedOthers = {E(300, 176, 7, 50, 0), E(700, 224, 0, 2000, 0)};

// Appends the other events at the end without regard to time; that is enough because Track1 sorts
// the whole list before it is compared.
Texts With(Texts notes, const Texts& others = kUntouchedOthers) {
  notes.insert(notes.end(), others.begin(), others.end());
  return notes;
}

}  // namespace

TEST(EditCommands, Transpose) {
  // 61 and 66 lie outside C major, so their expected pitches come from DiatonicStep, whose result
  // is an amount to add to the pitch. 62 and 120 are in the key and are written out: D up two
  // degrees is F (65), C is E (124).
  auto dia = [](Integer p) { return p + DiatonicStep(0, 2, SmallInt(p)); };
  RunCases(
      {
          {"up an octave: 120 would leave the table and stays",
           [](ScriptedDialogs& d) { d.transpose = 12; },
           With({E(240, 144, 74, 90, 100), E(365, 144, 73, 100, 30), E(600, 144, 120, 70, 60),
                 E(959, 144, 78, 60, 10)})},
          {"down 30", [](ScriptedDialogs& d) { d.transpose = -30; },
           With({E(240, 144, 32, 90, 100), E(365, 144, 31, 100, 30), E(600, 144, 90, 70, 60),
                 E(959, 144, 36, 60, 10)})},
          {"two degrees of C major", [](ScriptedDialogs& d) { d.transpose = 2, d.transposeDiatonic = 1; },
           With({E(240, 144, 65, 90, 100), E(365, 144, dia(61), 100, 30), E(600, 144, 124, 70, 60),
                 E(959, 144, dia(66), 60, 10)})},
          {"limited to pitches 60..64", [](ScriptedDialogs& d) {
             // The window picks notes by the pitch they have before the move: 62 and 61 lie in
             // 60..64 and become 63 and 62, while 66 and 120 lie outside and stay.
             d.transpose = 1, d.transposeLimited = 1;
             d.limiter = [](Integer, TEventLimits& l) {
               l.NoteKeyMin = 60, l.NoteKeyMax = 64;
               return true;
             };
           },
           With({E(240, 144, 63, 90, 100), E(365, 144, 62, 100, 30), E(600, 144, 120, 70, 60),
                 E(959, 144, 66, 60, 10)})},
      },
      &TSequencer::TransposeDialog, "Transpose");
}

// A fixed length replaces the old one whether it was longer or shorter, so 100 shrinks to 15 and
// 10 grows to 15. The percentage works on each note's own value: 100 becomes 50 and 10 becomes 5.
TEST(EditCommands, FixedAndPercentLengths) {
  RunCases({{"fixed 15", [](ScriptedDialogs& d) { d.fixedLength = 15; },
             With({E(240, 144, 62, 90, 15), E(365, 144, 61, 100, 15), E(600, 144, 120, 70, 15),
                   E(959, 144, 66, 60, 15)})}},
           &TSequencer::FixedLengthDialog, "Set Fixed Note Lengths");
  RunCases(
      {
          {"durations by half", [](ScriptedDialogs& d) { d.lengthPercent = 50; },
           With({E(240, 144, 62, 90, 50), E(365, 144, 61, 100, 15), E(600, 144, 120, 70, 30),
                 E(959, 144, 66, 60, 5)})},
          // Start times by half from the left locator, halves to even:
          // 62.5 -> 62, 359.5 -> 360.
          {"start times by half", [](ScriptedDialogs& d) {
             // Only the start times are scaled, and only those of notes. The note from 959 lands
             // on 600, ahead of the pitch bend still at 700, so the event list has to be put back
             // in time order afterwards.
             d.lengthPercent = 50, d.lengthDurations = 0, d.lengthStartTimes = 1;
           },
           With({E(240, 144, 62, 90, 100), E(302, 144, 61, 100, 30), E(420, 144, 120, 70, 60),
                 E(600, 144, 66, 60, 10)})},
      },
      &TSequencer::LengthPercentDialog, "Scale Length's By Percentages");
}

// Moved events may leave the range and pass events that stay: 959 goes to 1059, beyond the
// untouched note at 960, and 300 goes to 0, ahead of the one at 100. With -300 the note at 240
// would reach -60 and is left where it is, while 0 itself is allowed.
TEST(EditCommands, TimeShift) {
  RunCases(
      {
          {"later by 100: every kind moves",
           [](ScriptedDialogs& d) { d.shift = 100; },
           {E(340, 144, 62, 90, 100), E(400, 176, 7, 50, 0), E(465, 144, 61, 100, 30), E(700, 144, 120, 70, 60),
            E(800, 224, 0, 2000, 0), E(1059, 144, 66, 60, 10)}},
          {"earlier by 300: what would go before 0 stays",
           [](ScriptedDialogs& d) { d.shift = -300; },
           {E(240, 144, 62, 90, 100), E(0, 176, 7, 50, 0), E(65, 144, 61, 100, 30), E(300, 144, 120, 70, 60),
            E(400, 224, 0, 2000, 0), E(659, 144, 66, 60, 10)}},
      },
      &TSequencer::TimeShiftDialog, "Timeshift");
}

// The first case sets nothing, so the ramp from 0 to 100 is what the dialog starts with.
// Downwards, the note at 365 gets 100 - 17.36 = 82.64, rounded to 83. A result of 0 still leaves a
// note in the list. In the last case 70 doubled is 140 and is limited to 127 as well.
TEST(EditCommands, ScaleVelocities) {
  RunCases(
      {
          // p = 100 / 720 x (time - 240): 0, 17.36, 50, 99.86.
          {"absolute 0 to 100", nullptr,
           With({E(240, 144, 62, 0, 100), E(365, 144, 61, 17, 30), E(600, 144, 120, 50, 60),
                 E(959, 144, 66, 100, 10)})},
          {"absolute 100 down to 0", [](ScriptedDialogs& d) { d.scaleStart = 100, d.scaleEnd = 0; },
           With({E(240, 144, 62, 100, 100), E(365, 144, 61, 83, 30), E(600, 144, 120, 50, 60),
                 E(959, 144, 66, 0, 10)})},
          {"absolute 100 to 100", [](ScriptedDialogs& d) { d.scaleStart = 100, d.scaleEnd = 100; },
           With({E(240, 144, 62, 100, 100), E(365, 144, 61, 100, 30), E(600, 144, 120, 100, 60),
                 E(959, 144, 66, 100, 10)})},
          {"percentages 100 to 100 keep them",
           [](ScriptedDialogs& d) { d.scaleStart = 100, d.scaleEnd = 100, d.scalePercent = 1; },
           With({E(240, 144, 62, 90, 100), E(365, 144, 61, 100, 30), E(600, 144, 120, 70, 60),
                 E(959, 144, 66, 60, 10)})},
          // 200 % of 90 and 100 is limited to 127.
          {"percentages 200 to 200", [](ScriptedDialogs& d) { d.scaleStart = 200, d.scaleEnd = 200, d.scalePercent = 1; },
           With({E(240, 144, 62, 127, 100), E(365, 144, 61, 127, 30), E(600, 144, 120, 127, 60),
                 E(959, 144, 66, 120, 10)})},
      },
      &TSequencer::ScaleVelocitiesDialog, "Scale Velocities");
}

TEST(EditCommands, Quantize) {
  auto q = [](Byte swing, Byte sens, SmallInt offset, Byte durations) {
    // The values are captured by copy because the returned function runs later, inside RunCases,
    // when the parameters of the outer lambda no longer exist.
    return [=](ScriptedDialogs& d) {
      // A strength of 100 takes a note all the way to its grid point, so the expected times are
      // grid points and not places in between.
      d.quantize.Resolution = 120, d.quantize.Strength = 100, d.quantize.Swing = swing;
      d.quantize.Sensitivity = sens, d.quantize.Offset = offset, d.quantize.StartTimes = 1;
      d.quantize.Durations = durations;
    };
  };
  // In the first case 365 is 5 past the cell at 360 and goes back to it. Durations snap to the
  // same 120: 30 and 10 become 0, 100 becomes 120, and 60, exactly half a cell, goes up to 120.
  // With swing 66 the cells start at 240, 398, 480, 638 and so on, so 365 goes on to 398 and 600
  // to 638.
  RunCases(
      {
          // Cells of 120 from 240; the tool takes notes only.
          {"grid of 120 with durations", q(50, 100, 0, 1),
           With({E(240, 144, 62, 90, 120), E(360, 144, 61, 100, 0), E(600, 144, 120, 70, 120),
                 E(960, 144, 66, 60, 0)})},
          // Swing 66: cells of 158 and 82 from 240.
          {"swing 66", q(66, 100, 0, 0),
           With({E(240, 144, 62, 90, 100), E(398, 144, 61, 100, 30), E(638, 144, 120, 70, 60),
                 E(960, 144, 66, 60, 10)})},
          // Sensitivity 0: only the notes on a cell start move, by the offset.
          {"sensitivity 0 and an offset", q(50, 0, 10, 0),
           With({E(250, 144, 62, 90, 100), E(365, 144, 61, 100, 30), E(610, 144, 120, 70, 60),
                 E(959, 144, 66, 60, 10)})},
      },
      &TSequencer::QuantizeDialog, "Quantize");
}

TEST(EditCommands, RhythmQuantize) {
  // One hit at 0 of a one-bar pattern (at 480 per quarter): hits at 240,
  // 480 and 960 at the song's 120, each pulling within 120 ticks.
  auto r = [](Byte durationStrength, Byte velocityStrength) {
    return [=](ScriptedDialogs& d) {
      // The reach of a hit ends just short of 120 ticks: the note at 365 is 115 from the hit at
      // 480 and is pulled there, but the one at 600 is exactly 120 away and keeps its time,
      // duration and velocity in both cases.
      d.rhythm.Resolution = 120, d.rhythm.Sensitivity = 100, d.rhythm.TimeStrength = 100;
      d.rhythm.DurationStrength = durationStrength, d.rhythm.VelocityStrength = velocityStrength;
      // 1920 ticks at 480 per quarter are four quarters, which is 480 ticks in a song of 120 per
      // quarter.
      d.rhythm.Length = 1920;
      d.rhythm.Steps = {TRhythmHit{0, 60, 127}};
    };
  };
  // Half way to 127 is 113.5 from 100 and 93.5 from 60. Halves go to the even number, which gives
  // 114 and 94 here, but 108 for the 108.5 of the first note.
  RunCases(
      {
          {"times only", r(0, 0),
           With({E(240, 144, 62, 90, 100), E(480, 144, 61, 100, 30), E(600, 144, 120, 70, 60),
                 E(960, 144, 66, 60, 10)})},
          // Durations to the hit's 60, velocities half way to 127 (108.5 -> 108).
          {"durations and velocities", r(100, 50),
           With({E(240, 144, 62, 108, 60), E(480, 144, 61, 114, 60), E(600, 144, 120, 70, 60),
                 E(960, 144, 66, 94, 60)})},
      },
      &TSequencer::RhythmQuantizeDialog, "Quantize To Rhythm");
}

TEST(EditCommands, RandomizeWithinOneValueWindows) {
  RunCases({{"pitch 70, velocity 50, duration 40",
             [](ScriptedDialogs& d) {
               // The limiter is asked twice, and the first record keeps its starting values so
               // that all four notes qualify. The windows leave one possible outcome, which makes
               // a random command comparable: 50..51 gives 50 and 40..41 gives 40, as the upper
               // end of these two is not drawn, while 70..70 gives 70.
               d.limiter = [](Integer tool, TEventLimits& l) {
                 if (tool == 0) {  // the second record: the target windows
                   l.NoteKeyMin = 70, l.NoteKeyMax = 70;
                   l.NoteVelocityMin = 50, l.NoteVelocityMax = 51;
                   l.NoteDurationMin = 40, l.NoteDurationMax = 41;
                 }
                 return true;
               };
             },
             With({E(240, 144, 70, 50, 40), E(365, 144, 70, 50, 40), E(600, 144, 70, 50, 40),
                   E(959, 144, 70, 50, 40)})}},
           &TSequencer::RandomizeDialog, "Randomize Events");
}

TEST(EditCommands, RandomizeGivesUpOnConflictingWindowsAndPutsEverythingBack) {
  struct {
    const char* name;
    // Fills only the second limiter record, the one that says what the new values may be; the
    // choice of notes stays as the dialog starts it.
    std::function<void(TEventLimits&)> target;
    const char* message;
  } cases[] = {
      {"a pitch never in the key", [](TEventLimits& l) {
         // 61 is C sharp, which is not in C major. With the window closed to that one pitch and
         // only pitches of the key accepted, no draw can succeed, and the command has to stop by
         // its count of tries.
         l.NoteKeyMin = 61, l.NoteKeyMax = 61, l.RandomizeDiatonic = 1;
       },
       "The loop that tries to find a Pitch for the notes during the randomize process has iterated 65000 times , "
       "this means that the criteria you chose have conflicts ... The operation will return to the application and "
       "cancel any changes made , please choose your search criteria carefully ."},
      {"a pitch the note table refuses", [](TEventLimits& l) {
         // The table is switched on with every entry 0, so it refuses both pitches that the window
         // offers.
         l.NoteKeyMin = 60, l.NoteKeyMax = 61, l.NoteTableOn = 1;
         FillByteRange(0, l.NoteTable);
       },
       "The randomize procedure cannot continue due to conflicting Event Limiter data , please try again ..."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSequencer s;
    FillSong(s);
    ScriptedDialogs d;
    d.limiter = [&](Integer tool, TEventLimits& l) {
      if (tool == 0) c.target(l);
      return true;
    };
    // Has to exist before the command runs in order to collect its message. The comparison with a
    // list of one also checks that a single box is shown, not one for each note.
    Captured boxes;
    const std::string before = SongText(s);
    EXPECT_FALSE(s.RandomizeDialog());
    EXPECT_EQ(boxes.errors, (std::vector<std::string>{c.message}));
    // The command had begun its work when it gave up, so an unchanged song means that whatever it
    // had altered was put back, and without leaving an undo step.
    EXPECT_EQ(SongText(s), before);
    EXPECT_EQ(s.UndoList()->Count(), 0);
  }
}

TEST(EditCommands, Interpolate) {
  RunCases(
      {
          // Velocities 0..127 onto 0..63 and controller values likewise;
          // pitches, durations, bend and channels map onto themselves.
          {"velocities and controller values halved",
           [](ScriptedDialogs& d) {
             d.limiter = [](Integer tool, TEventLimits& l) {
               // Tool 16 is the target record; the source keeps its full width. The comma keeps
               // both assignments under the if. Velocity 90 becomes 90 x 63 / 127 = 44.6, so 45,
               // and controller value 50 becomes 24.8, so 25.
               if (tool == 16) l.NoteVelocityMax = 63, l.CtrlValueMax = 63;
               return true;
             };
           },
           {E(240, 144, 62, 45, 100), E(300, 176, 7, 25, 0), E(365, 144, 61, 50, 30), E(600, 144, 120, 35, 60),
            E(700, 224, 0, 2000, 0), E(959, 144, 66, 30, 10)}},
          // A source window of one value has no width: the note in it maps
          // onto the target's start, nothing divides by zero.
          {"a source window of one velocity",
           [](ScriptedDialogs& d) {
             d.limiter = [](Integer tool, TEventLimits& l) {
               // The target is 10..20 and the source, asked for first, is 90..90. Only the note of
               // velocity 90 lies in the source and goes to 10; the other notes are outside it and
               // keep their velocities.
               if (tool == 16)
                 l.NoteVelocityMin = 10, l.NoteVelocityMax = 20;
               else
                 l.NoteVelocityMin = 90, l.NoteVelocityMax = 90;
               return true;
             };
           },
           {E(240, 144, 62, 10, 100), E(300, 176, 7, 50, 0), E(365, 144, 61, 100, 30), E(600, 144, 120, 70, 60),
            E(700, 224, 0, 2000, 0), E(959, 144, 66, 60, 10)}},
      },
      &TSequencer::InterpolateDialog, "Interpolate");
}

TEST(EditCommands, ForceToKey) {
  // Answering No does not cancel: it runs the command on the whole range without showing the
  // limiter. Yes shows the limiter, whose starting values let these notes through, so both cases
  // expect the same result.
  RunCases({{"without the limiter: C# up, F# down", [](ScriptedDialogs& d) { d.answer = qaNo; },
             With({E(240, 144, 62, 90, 100), E(365, 144, 62, 100, 30), E(600, 144, 120, 70, 60),
                   E(959, 144, 65, 60, 10)})},
            {"with the limiter", [](ScriptedDialogs& d) { d.answer = qaYes; },
             With({E(240, 144, 62, 90, 100), E(365, 144, 62, 100, 30), E(600, 144, 120, 70, 60),
                   E(959, 144, 65, 60, 10)})}},
           &TSequencer::ForceToKeyDialog, "Force To Key");
}

TEST(EditCommands, HarmonizeAndControllersForNotes) {
  // Builds the expected notes: each original followed by its copies at a and b semitones above,
  // with the same velocity and duration. A copy above 127 is left out; 120 with 4 and 7 gives 124
  // and 127, so both are still kept.
  auto plus = [](Integer a, Integer b) {
    Texts t;
    for (auto [time, p, v, d] : std::vector<std::tuple<Integer, Integer, Integer, Integer>>{
             {240, 62, 90, 100}, {365, 61, 100, 30}, {600, 120, 70, 60}, {959, 66, 60, 10}}) {
      t.push_back(E(time, 144, p, v, d));
      if (p + a <= 127) t.push_back(E(time, 144, p + a, v, d));
      if (p + b <= 127) t.push_back(E(time, 144, p + b, v, d));
    }
    return t;
  };
  RunCases({{"a third and a fifth",
             [](ScriptedDialogs& d) {
               d.harmony.Count = 2, d.harmony.Diatonic = 0, d.harmony.Values = {4, 7, 0, 0, 0, 0, 0};
             },
             With(plus(4, 7))},
            // More harmonies than the record has values: the seven there are.
            {"twelve asked, seven there", [](ScriptedDialogs& d) {
               // A count beyond the seven values must not read past them. Each note is expected
               // eight times, itself and seven copies one semitone up, so equal notes at one tick
               // are not merged.
               d.harmony.Count = 12, d.harmony.Diatonic = 0, d.harmony.Values = {1, 1, 1, 1, 1, 1, 1};
             },
             [] {
               Texts t;
               for (auto [time, p, v, dur] : std::vector<std::tuple<Integer, Integer, Integer, Integer>>{
                        {240, 62, 90, 100}, {365, 61, 100, 30}, {600, 120, 70, 60}, {959, 66, 60, 10}})
                 for (int i = 0; i < 8; ++i) t.push_back(E(time, 144, p + (i > 0 ? 1 : 0), v, dur));
               return With(t);
             }()}},
           &TSequencer::HarmonizeDialog, "Harmonize");
  RunCases({{"controller 10 at 20 for every note",
             [](ScriptedDialogs& d) {
               // With Randomize at 0 the minimum is the value written and the maximum of 100 plays
               // no part. One controller is added at the time of each note, none for the
               // controller or the bend.
               d.addCtrl.Kind = 176, d.addCtrl.Number = 10, d.addCtrl.MinValue = 20, d.addCtrl.MaxValue = 100;
               d.addCtrl.Randomize = 0;
             },
             With({E(240, 144, 62, 90, 100), E(240, 176, 10, 20, 0), E(365, 144, 61, 100, 30),
                   E(365, 176, 10, 20, 0), E(600, 144, 120, 70, 60), E(600, 176, 10, 20, 0),
                   E(959, 144, 66, 60, 10), E(959, 176, 10, 20, 0)})}},
           &TSequencer::AddControllersDialog, "Add Controllers for notes");
}

// With nothing to add the command reports false, as a cancelled dialog does, so that no undo step
// appears that would undo nothing.
TEST(EditCommands, HarmonizeWithNoHarmoniesLeavesNoStep) {
  TSequencer s;
  FillSong(s);
  ScriptedDialogs d;
  d.harmony.Count = 0;
  const std::string before = SongText(s);
  EXPECT_FALSE(s.HarmonizeDialog());
  EXPECT_EQ(SongText(s), before);
  EXPECT_EQ(s.UndoList()->Count(), 0);
}

TEST(EditCommands, FormatDurations) {
  // [240, 960] with the right locator included: each note up to the next,
  // the note on the right locator keeps a length of 0.
  for (Integer mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TSequencer s;
    FillSong(s);
    const std::string before = SongText(s);
    ASSERT_TRUE(s.FormatDurations(mode));
    const Texts t = TrackTexts(s, 1);
    // Returns the duration of the note at a time, or -99, which no expectation here accepts. The
    // text ends in ":1", so the backward search starts three characters from the end to skip that
    // last colon: "240:144:62:90:124:1" yields "124:1", and stoi reads 124.
    auto duration = [&](Integer time) {
      for (auto& e : t)
        if (std::stoi(e) == time && e.find(":144:") != std::string::npos) return std::stoi(e.substr(e.rfind(':', e.size() - 3) + 1));
      return -99;
    };
    // In mode 0 each note ends one tick before the next begins: 365 - 240 - 1 = 124, 600 - 365 - 1
    // = 234 and 959 - 600 - 1 = 358. Mode 1 is checked by its bounds only, with that same 124 as
    // the upper one.
    if (mode == 0) {
      EXPECT_EQ(duration(240), 124);
      EXPECT_EQ(duration(365), 234);
      EXPECT_EQ(duration(600), 358);
    } else {
      EXPECT_GE(duration(240), 10);
      EXPECT_LE(duration(240), 124);
    }
    // The next note is one tick later, so 1 - 1 leaves 0. The note at 100 lies before the range
    // and keeps its 50.
    EXPECT_EQ(duration(959), 0);
    EXPECT_EQ(duration(960), 0);
    EXPECT_EQ(duration(100), 50);
    EXPECT_EQ(s.UndoList()->GetItem(0)->Description(), "Format Note Durations");
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(SongText(s), before);
  }
}

TEST(EditCommands, ThinData) {
  TSequencer s;
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  // Gives times 250 to 320 in steps of 10 with values 10 to 80, so each remaining value shows
  // which event survived.
  for (Integer i = 0; i < 8; ++i) t->Events()->Add(Ev(250 + 10 * i, ekController, 1, 10 * (i + 1), 0));
  t->Events()->Add(Ev(360, ekController, 1, 33, 0));  // on a beat: stays
  t->Events()->Add(Ev(370, ekController, 1, 64, 0));  // a value that stays
  Select(s, 1, 1, 240, 960);
  ScriptedDialogs d;
  d.askValue = 2;
  const std::string before = SongText(s);
  ASSERT_TRUE(s.ThinDataDialog());
  EXPECT_EQ(d.limiterTools, (std::vector<Integer>{14}));
  // Counted from the end: 370 (1), 360 (2, on the beat), 320 (removed),
  // 310 (1), 300 (removed) ... the 2nd, 4th, 6th and 8th of the eight.
  EXPECT_EQ(TrackTexts(s, 1), (Texts{"250:176:1:10:0:1", "270:176:1:30:0:1", "290:176:1:50:0:1",
                                     "310:176:1:70:0:1", "360:176:1:33:0:1", "370:176:1:64:0:1"}));
  EXPECT_EQ(s.UndoList()->GetItem(0)->Description(), "Thin Controller Data");
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);

  // Two different refusals: 2000 to 3000 holds no event, while 365 to 380 holds just the one at
  // 370, which is the first counted and so not removed. Neither may report success, and the
  // messages must come in this order.
  Captured boxes;
  Select(s, 1, 1, 2000, 3000);
  EXPECT_FALSE(s.ThinDataDialog());
  Select(s, 1, 1, 365, 380);
  EXPECT_FALSE(s.ThinDataDialog());
  EXPECT_EQ(boxes.errors, (std::vector<std::string>{"Nothing In Range , check selection ?",
                                                    "Nothing To Do , Check Selection ?"}));
}

namespace {

// An empty selected track 1 over [0, 960) for the random sequence.
struct RandomSong {
  TSequencer s;
  ScriptedDialogs d;
  RandomSong() {
    s.Tracks()->AddTrack(1)->Events()->Add(Ev(500, ekNoteOn, 30, 30, 30));  // replaced
    s.Tracks()->FindTrack(1)->Events()->Add(Ev(960, ekNoteOn, 31, 30, 30));  // on the right locator: replaced too
    s.AddNoteOffs(s.Tracks()->FindTrack(1));
    Select(s, 1, 1, 0, 960);
    // Makes the command ask for the limiter below, whose window of one pitch fixes the notes at
    // 60; without it their pitch could not be predicted.
    d.randomizer.Limited = 1;
    d.limiter = [](Integer, TEventLimits& l) {
      l.NoteKeyMin = 60, l.NoteKeyMax = 60;
      return true;
    };
  }
};

}  // namespace

TEST(EditCommands, RandomSequenceFromSteps) {
  RandomSong r;
  r.d.randomizer.TimeSource = 2;
  r.d.randomizer.StepCount = 4;
  r.d.randomizer.StepDuration = 120;
  // All steps are cleared before two are set, so the pattern does not depend on what the dialog
  // starts with. Four steps of 120 repeat every 480 ticks; with steps 0 and 2 on, notes fall at 0,
  // 240, 480 and 720, each one tick shorter than its step.
  r.d.randomizer.Steps = {};
  r.d.randomizer.Steps[0] = r.d.randomizer.Steps[2] = 1;
  const std::string before = SongText(r.s);
  ASSERT_TRUE(r.s.RandomSequenceDialog());
  EXPECT_EQ(TrackTexts(r.s, 1), (Texts{"0:144:60:100:119:1", "240:144:60:100:119:1", "480:144:60:100:119:1",
                                       "720:144:60:100:119:1"}));
  EXPECT_EQ(r.s.UndoList()->GetItem(0)->Description(), "Random Sequence");
  const std::string after = SongText(r.s);
  ASSERT_TRUE(r.s.Undo());
  EXPECT_EQ(SongText(r.s), before);
  ASSERT_TRUE(r.s.Redo());
  EXPECT_EQ(SongText(r.s), after);
}

// Settings under which a drawing loop or the walk along the range used to
// have no end: each run ends, with the notes the settings allow.
TEST(EditCommands, RandomSequencesAlwaysEnd) {
  struct {
    const char* name;
    std::function<void(RandomSong&)> set;
    Integer lowest, highest;  // pitch window of the notes made (none when lowest > highest)
  } cases[] = {
      {"a note table that allows none of the window",
       [](RandomSong& r) {
         r.d.randomizer.TimeSource = 2;
         r.d.limiter = [](Integer, TEventLimits& l) {
           l.NoteKeyMin = 60, l.NoteKeyMax = 62, l.NoteTableOn = 1;
           FillByteRange(0, l.NoteTable);
           return true;
         };
       },
       1, 0},
      {"a rhythm pattern without hits", [](RandomSong& r) { r.d.randomizer.TimeSource = 1; }, 1, 0},
      {"steps all off", [](RandomSong& r) {
         r.d.randomizer.TimeSource = 2;
         r.d.randomizer.Steps = {};
       },
       1, 0},
      {"a pitch window wholly below zero",
       [](RandomSong& r) {
         r.d.randomizer.TimeSource = 0;
         r.d.randomizer.MinRandomDuration = 30, r.d.randomizer.MaxRandomDuration = 60;
         r.d.randomizer.Probability = 100;
         r.d.limiter = [](Integer, TEventLimits& l) {
           l.NoteKeyMin = -24, l.NoteKeyMax = -10;
           return true;
         };
       },
       -24, -10},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RandomSong r;
    // Runs after the constructor, so a case can replace the limiter and the values that RandomSong
    // has set.
    c.set(r);
    // The command reports success even when its settings allow no notes. The old notes at 500 and
    // 960 are still replaced, which is why a count of 0 is expected below.
    ASSERT_TRUE(r.s.RandomSequenceDialog());
    const TTrackEventList* ev = r.s.Tracks()->FindTrack(1)->Events();
    Integer notes = 0;
    for (Integer i = 0; i < ev->Count(); ++i) {
      const TEventRecord* e = ev->Event(i);
      if (e->Kind != ekNoteOn) continue;
      ++notes;
      EXPECT_GE(e->Data1, c.lowest);
      EXPECT_LE(e->Data1, c.highest);
      EXPECT_LT(e->Time, 960);
    }
    // The length of each random note varies from run to run, so the count has only a lower bound;
    // pitch and start time are checked note by note above.
    if (c.lowest > c.highest)
      EXPECT_EQ(notes, 0);
    else
      EXPECT_GT(notes, 5);
  }
}

TEST(EditCommands, TheLimiterDialogIsShownAsEachCommandSays) {
  struct {
    const char* name;
    bool (TSequencer::*command)();
    std::function<void(ScriptedDialogs&)> values;
    // In the order shown. Randomize and interpolate ask twice, first with 2 for the source and
    // then with 0 or 16 for the target; the limiters of the other tests tell the two records apart
    // by these codes.
    std::vector<Integer> tools;  // the limiter dialogs shown, by tool code
  } cases[] = {
      {"transpose unlimited", &TSequencer::TransposeDialog, [](ScriptedDialogs& d) { d.transpose = 1; }, {}},
      {"transpose limited", &TSequencer::TransposeDialog,
       [](ScriptedDialogs& d) { d.transpose = 1, d.transposeLimited = 1; }, {4}},
      {"randomize: always, then the target record", &TSequencer::RandomizeDialog, nullptr, {2, 0}},
      {"interpolate: the source, then the target", &TSequencer::InterpolateDialog, nullptr, {2, 16}},
      {"force to key with Yes", &TSequencer::ForceToKeyDialog, [](ScriptedDialogs& d) { d.answer = qaYes; }, {20}},
      {"force to key with No", &TSequencer::ForceToKeyDialog, [](ScriptedDialogs& d) { d.answer = qaNo; }, {}},
      {"quantize limited", &TSequencer::QuantizeDialog, [](ScriptedDialogs& d) { d.quantize.Limited = 1; }, {10}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSequencer s;
    FillSong(s);
    ScriptedDialogs d;
    if (c.values) c.values(d);
    (s.*c.command)();
    // What the command returns or does to the song is left aside here; only the dialogs it showed,
    // and their order, count.
    EXPECT_EQ(d.limiterTools, c.tools);
  }
}

TEST(EditCommands, CancelInAnyDialogChangesNothing) {
  bool (TSequencer::*commands[])() = {
      &TSequencer::ScaleVelocitiesDialog, &TSequencer::FixedLengthDialog,  &TSequencer::LengthPercentDialog,
      &TSequencer::TimeShiftDialog,       &TSequencer::TransposeDialog,    &TSequencer::RandomizeDialog,
      &TSequencer::QuantizeDialog,        &TSequencer::RhythmQuantizeDialog, &TSequencer::ForceToKeyDialog,
      &TSequencer::InterpolateDialog,     &TSequencer::ThinDataDialog,     &TSequencer::HarmonizeDialog,
      &TSequencer::RandomSequenceDialog,  &TSequencer::AddControllersDialog};
  for (auto command : commands) {
    TSequencer s;
    FillSong(s);
    ScriptedDialogs d;
    d.ok = false;
    // Cleared after the fixture has filled the song, so that a mark found afterwards can only come
    // from the cancelled command.
    s.SetModified(false);
    const std::string before = SongText(s);
    EXPECT_FALSE((s.*command)());
    EXPECT_EQ(SongText(s), before);
    EXPECT_EQ(s.UndoList()->Count(), 0);
    EXPECT_FALSE(s.Modified());
  }
}

// ---- Cut and copy -------------------------------------------------------------------

TEST(EditCommands, CutMovesTheRangeToTheClipboardAndUndoBringsItBack) {
  TSequencer s;
  FillSong(s);
  ScriptedDialogs d;
  const std::string before = SongText(s);
  ASSERT_TRUE(s.CutToClipboard(false));
  EXPECT_EQ(TrackTexts(s, 1), (Texts{E(100, 144, 60, 80, 50), E(960, 144, 67, 50, 20)}));
  TAudioClipboard* c = SongClipboard();
  ASSERT_TRUE(c->HasEvents);
  EXPECT_FALSE(c->HasTempo);
  // The clipboard keeps the events at their song times, 240 to 959, and does not count them from
  // 0; shifting them is left to the paste. This comparison is made without sorting, so it checks
  // their order too.
  EXPECT_EQ(EventTexts(c->Tracks()->FindTrack(1)->Events()),
            (Texts{E(240, 144, 62, 90, 100), E(300, 176, 7, 50, 0), E(365, 144, 61, 100, 30),
                   E(600, 144, 120, 70, 60), E(700, 224, 0, 2000, 0), E(959, 144, 66, 60, 10)}));
  EXPECT_EQ(s.UndoList()->GetItem(0)->Description(), "Cut");
  const std::string after = SongText(s);
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(SongText(s), after);
}

TEST(EditCommands, ALimitedCutOfTempoEventsIsUndoneWholly) {
  TSequencer s;
  FillSong(s);
  s.AddTempoEvent(480, 12000);
  s.AddTempoEvent(1200, 9000);
  s.TempoList()->SortByTime();
  ScriptedDialogs d;
  // Tempo events are taken only when the limiter switches them on; the plain cut above leaves
  // HasTempo false. Of the three in the song only the one at 480 lies in the range, so one is cut
  // and two stay.
  d.limiter = [](Integer, TEventLimits& l) {
    l.TemposOn = 1;
    return true;
  };
  const std::string before = SongText(s);
  ASSERT_TRUE(s.CutToClipboard(true));
  EXPECT_EQ(s.TempoList()->Count(), 2);  // 0 and 1200 stay
  EXPECT_TRUE(SongClipboard()->HasTempo);
  EXPECT_EQ(SongClipboard()->TempoList()->Count(), 1);
  const std::string after = SongText(s);
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(SongText(s), after);
}

TEST(EditCommands, ACopyLeavesTheSongAndItsMarkAlone) {
  TSequencer s;
  FillSong(s);
  s.AddTempoEvent(480, 12000);
  AddMarkerRecord(500, "m", s.Markers());
  ScriptedDialogs d;
  s.SetModified(false);
  const std::string before = SongText(s);
  ASSERT_TRUE(s.CopyToClipboardCmd(false));
  EXPECT_EQ(SongText(s), before);
  EXPECT_FALSE(s.Modified());
  EXPECT_EQ(s.UndoList()->Count(), 0);
  // The same clipboard object is read again after the second copy without being fetched anew, so a
  // copy has to refill it and not put another in its place.
  TAudioClipboard* c = SongClipboard();
  // Without the limiter: every event of the range, no tempo or markers.
  EXPECT_EQ(EventTexts(c->Tracks()->FindTrack(1)->Events()).size(), 6u);
  EXPECT_FALSE(c->HasTempo);
  EXPECT_EQ(c->TempoList()->Count(), 0);
  EXPECT_EQ(c->Markers()->Count(), 0);
  // With the limiter and its tempo and marker switches.
  d.limiter = [](Integer, TEventLimits& l) {
    // Notes are switched off, so the second copy holds just the controller and the bend. Finding
    // exactly these two also shows that the six events of the first copy were cleared out.
    l.TemposOn = 1, l.MarkersOn = 1, l.NotesOn = 0;
    return true;
  };
  ASSERT_TRUE(s.CopyToClipboardCmd(true));
  EXPECT_TRUE(c->HasTempo);
  EXPECT_EQ(c->TempoList()->Count(), 1);
  EXPECT_EQ(c->Markers()->Count(), 1);
  EXPECT_EQ(EventTexts(c->Tracks()->FindTrack(1)->Events()),
            (Texts{E(300, 176, 7, 50, 0), E(700, 224, 0, 2000, 0)}));
  EXPECT_FALSE(s.Modified());
}

TEST(EditCommands, ACutThenPasteIntoASongOfAnotherTimebase) {
  TSequencer a;
  FillSong(a);
  ScriptedDialogs d;
  ASSERT_TRUE(a.CutToClipboard(false));
  TSequencer b;
  // Done before the text for undo is taken, so undoing the paste has to return to an empty track
  // at 480, not to the old timebase.
  ASSERT_TRUE(b.ChangeTimebaseTo(480));
  b.Tracks()->AddTrack(1);
  Select(b, 1, 1, 0, 480);
  const std::string before = SongText(b);
  // Each time is taken from the cut's left locator and multiplied: (365 - 240) x 4 = 500 and (959
  // - 240) x 4 = 2876. Durations stay as they are, so 100 remains 100. Events also land beyond
  // this song's right locator at 480, which does not cut the paste short.
  ASSERT_TRUE(b.PasteFromClipboard(-1));
  // From 240..959 at 120 to 0..2876 at 480: times by 4 from the locator.
  EXPECT_EQ(TrackTexts(b, 1),
            (Texts{E(0, 144, 62, 90, 100), E(240, 176, 7, 50, 0), E(500, 144, 61, 100, 30), E(1440, 144, 120, 70, 60),
                   E(1840, 224, 0, 2000, 0), E(2876, 144, 66, 60, 10)}));
  ASSERT_TRUE(b.Undo());
  EXPECT_EQ(SongText(b), before);
}
