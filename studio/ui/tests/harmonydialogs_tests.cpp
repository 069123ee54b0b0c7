// The chord, note-table and harmonizer dialogs as the user works them:
// edited, their presets saved to their files, and used by the limited
// harmonize command of a project window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnmessages.h"
#include "sequencer/edits/editdialogs.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/project/editcommands.h"
#include "studio/ui/songdialogs/harmonydialogs.h"
#include "studio/ui/tests/modaldriver.h"
#include "studio/ui/tests/projectwindow_testutil.h"

namespace {


// Builds a sequence with one chord per share. Each chord gets pitch class 0 flagged, so the check
// for chords without notes passes and a test can vary the shares alone. The list must fit the
// fixed set of chords in TChordSequence, as the index is not checked here.
TChordSequence Shares(std::vector<SmallInt> S) {
  TChordSequence C;
  C.Count = Integer(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    C.Chords[i].Share = S[i];
    C.Chords[i].PitchClasses[0] = 1;
  }
  return C;
}

}  // namespace

// The inputs cover sums above, below and at 100, all shares zero, and one share larger than 100 by
// itself. Only the sum is compared: three equal chords cannot split 100 evenly in whole numbers,
// so equal shares are not a rule the function could keep.
TEST(ChordSequence, EqualizeEndsAtOneHundred) {
  for (const auto& In : std::vector<std::vector<SmallInt>>{{60, 60}, {10, 10, 10}, {0, 0}, {100}, {250, 1, 1}, {1, 1, 1, 1}}) {
    TChordSequence S = Shares(In);
    EqualizeChordShares(S);
    Integer Sum = 0;
    for (Integer i = 0; i < S.Count; ++i) Sum += S.Chords[size_t(i)].Share;
    EXPECT_EQ(Sum, 100) << In.size() << " chords from " << In[0];
  }
  // 60 + 60: the first visit sets the first share to the 20 over 100;
  // then 80 is short by 20, and the shares above what is missing grow by
  // one a visit in turn, the second first: 30 and 70.
  TChordSequence Two = Shares({60, 60});
  // The missing 20 are handed out one by one, ten to each chord: 20 grows to 30 and 60 to 70.
  // Chords that start equal therefore need not end equal.
  EqualizeChordShares(Two);
  EXPECT_EQ(Two.Chords[0].Share, 30);
  EXPECT_EQ(Two.Chords[1].Share, 70);
}

// An empty text means the sequence is valid. 50 + 49 is 99, so the sum is reported first. With the
// sum put right, clearing all the flags of the second chord leaves the missing notes as the only
// cause, and the message counts chords from 1: index 1 is named as 2.
TEST(ChordSequence, CheckNamesTheSumOrTheChordWithoutNotes) {
  TChordSequence S = Shares({50, 49});
  EXPECT_EQ(CheckChordSequence(S), kChordSumText);
  S.Chords[1].Share = 50;
  EXPECT_EQ(CheckChordSequence(S), "");
  S.Chords[1].PitchClasses.fill(0);
  S.Chords[1].Name = "X";
  EXPECT_EQ(CheckChordSequence(S), std::string(kChordNoNoteText) + "2 \"X\"");
}

class HarmonyDialogs : public ProjectWindowTest {
 protected:
  // Messages are collected in errors instead of being shown, so a test can count them while a
  // modal dialog is still open.
  void SetUp() override {
    ProjectWindowTest::SetUp();
    std::filesystem::create_directories(AppDir + "Config");
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    InstallStudioDialogs();
  }
  // The error handler holds a pointer to this fixture, so it is taken out before the fixture goes
  // away. The dialogs are uninstalled too, and the base class is torn down last.
  void TearDown() override {
    SetEditDialogs(nullptr);
    SetErrorMessageHandler(nullptr);
    ProjectWindowTest::TearDown();
  }
  std::vector<std::string> errors;
};

TEST_F(HarmonyDialogs, ChordGridEditsSaveAsAPresetAndComeBackOnOk) {
  // The handler must be registered before the dialog runs: the Execute call is modal and returns
  // only after the handler has closed the form.
  TModalDriver D;
  D.On("AForm_ChordSequence", [this](QWidget* W) {
    Child<QSpinBox>(W, "seChordChanges")->setValue(2);
    auto* G = Child<QTableWidget>(W, "sgChords");
    ASSERT_EQ(G->rowCount(), 2);
    G->item(0, 1)->setText("Verse");
    G->item(0, 2)->setText("abc");  // refused: the share stays
    EXPECT_EQ(G->item(0, 2)->text(), "25");
    G->item(0, 2)->setText("60");
    G->item(1, 2)->setText("60");
    // A refused OK leaves the form open, which is why the following steps can go on working with
    // the same W.
    Press(W, "btnOk");  // 120: refused
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kChordSumText);
    Press(W, "btnEqualize");
    EXPECT_EQ(G->item(0, 2)->text(), "30");
    EXPECT_EQ(G->item(1, 2)->text(), "70");
    // Chord 2 flags D as well (column of "D").
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->visualItemRect(G->item(1, 3 + 2)).center());
    // The name typed into the preset box becomes the preset's name. Saving comes before OK and
    // after all edits, so the file and the returned sequence should hold the same chords.
    Child<QComboBox>(W, "cbPresets")->setEditText("Two");
    Press(W, "btnSavePreset");
    Press(W, "btnOk");
  });
  TChordSequence C;
  ASSERT_TRUE(ExecuteChordSequenceDialog(C));
  EXPECT_EQ(C.Count, 2);
  EXPECT_EQ(C.Chords[0].Name, "Verse");
  EXPECT_EQ(C.Chords[0].Share, 30);
  // The grid has three columns before the twelve pitch classes, so the click on column 3 + 2 sets
  // class 2, which is D counted from C = 0.
  EXPECT_EQ(C.Chords[1].PitchClasses[2], 1);
  // A new TChordFile reads from disk, so this proves that the preset was written and not merely
  // kept in the dialog's memory.
  TChordFile F;
  ASSERT_TRUE(F.Load());
  ASSERT_EQ(F.Count(), 1);
  EXPECT_EQ(F.Items(0)->Name, "Two");
  EXPECT_EQ(F.Items(0)->Sequence.Chords[1].PitchClasses[2], 1);
  EXPECT_EQ(F.Items(0)->Sequence.Count, 2);
}

// The table reaches from -24 to 127, but "All notes" sets just the 128 MIDI notes from 0 up. The
// 24 entries below zero must stay clear, both in the boxes and in the table that comes back.
TEST_F(HarmonyDialogs, NoteTableAllNotesLeavesTheLowNotesClear) {
  TModalDriver D;
  D.On("AForm_NoteTable", [](QWidget* W) {
    Press(W, "btnAllNotes");
    EXPECT_FALSE(Child<QCheckBox>(W, "cbNote-1")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(W, "cbNote0")->isChecked());
    // Octaves are counted from 0 at note 0, so note 60 is 60 / 12 = 5 with remainder 0: "C 5".
    EXPECT_EQ(Child<QCheckBox>(W, "cbNote60")->text(), "C 5");
    Child<QComboBox>(W, "cbPresets")->setEditText("All");
    Press(W, "btnSavePreset");
    Press(W, "btnOk");
  });
  TNoteTable T;
  ASSERT_TRUE(ExecuteNoteTableDialog(T));
  for (Integer n = -24; n <= 127; ++n) EXPECT_EQ(T.Get(n), n >= 0 ? 1 : 0) << n;
  TNoteTableFile F;
  ASSERT_TRUE(F.Load(TNoteTableFile::DefaultFileName()));
  ASSERT_EQ(F.Count(), 1);
  EXPECT_EQ(F.Items(0)->Table, T);
}

TEST_F(HarmonyDialogs, HarmonyKeepsItsCarriedBytesAndRefusesANamelessPreset) {
  TModalDriver D;
  D.On("AForm_Harmony", [this](QWidget* W) {
    Press(W, "btnSavePreset");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kHarmonyNoNameText);
    Child<QSpinBox>(W, "seHarmonies")->setValue(2);
    Child<QSpinBox>(W, "seSecond")->setValue(7);
    Child<QComboBox>(W, "cbPresets")->setEditText("Fifths");
    Press(W, "btnSavePreset");
    Press(W, "btnOk");
  });
  THarmonyParams P;
  // These two fields are given values that are not zero before the dialog opens. A dialog that
  // built new parameters from its controls, instead of changing the ones it was given, would lose
  // them.
  P.Reserved[3] = 9;
  P.Extra = -1234;
  ASSERT_TRUE(ExecuteHarmonizeDialog(P));
  EXPECT_EQ(P.Count, 2);
  // Values counts from 0, so the control seSecond ends up in Values[1].
  EXPECT_EQ(P.Values[1], 7);
  EXPECT_EQ(P.Reserved[3], 9);
  EXPECT_EQ(P.Extra, -1234);
  THarmonyFile F;
  ASSERT_TRUE(F.Load());
  ASSERT_EQ(F.Count(), 1);
  EXPECT_EQ(F.Items(0)->Params.Values[1], 7);
}

TEST_F(HarmonyDialogs, DamagedPresetFilesAreReportedAndLeftAsTheyWere) {
  // Each case pairs a preset file with the form that reads it and a call that runs that form, so
  // one loop body can serve three unrelated dialog types.
  struct Case {
    std::string File;
    const char* Form;
    std::function<bool()> Run;
  } Cases[] = {
      {TChordFile::DefaultFileName(), "AForm_ChordSequence",
       [] {
         TChordSequence C;
         return ExecuteChordSequenceDialog(C);
       }},
      {TNoteTableFile::DefaultFileName(), "AForm_NoteTable",
       [] {
         TNoteTable T;
         return ExecuteNoteTableDialog(T);
       }},
      {THarmonyFile::DefaultFileName(), "AForm_Harmony",
       [] {
         THarmonyParams H;
         return ExecuteHarmonizeDialog(H);
       }},
  };
  for (auto& C : Cases) {
    // The three cases share one fixture, and the count below is per dialog.
    errors.clear();
    // The right header, a count of 3 and the records cut short.
    const std::string Sig = C.Form == std::string("AForm_ChordSequence") ? "QVKQCHRD"
                            : C.Form == std::string("AForm_NoteTable")   ? "QVKQNTBL"
                                                                         : "QVKQHMNY";
    // The count is built with an explicit length of 4 because a plain literal would end at its
    // first zero byte. The whole file is 8 + 4 + 4 + 40 = 56 bytes.
    std::string Bytes = Sig + "1.51" + std::string("\x03\0\0\0", 4) + std::string(40, 'x');
    std::filesystem::create_directories(std::filesystem::path(C.File).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the dialog reads them.
    std::ofstream(C.File, std::ios::binary) << Bytes;
    TModalDriver D;
    D.On(C.Form, [](QWidget* W) { Press(W, "btnOk"); });
    // A damaged file costs one message but does not stop the dialog: OK still works and returns
    // true.
    EXPECT_TRUE(C.Run()) << C.Form;
    EXPECT_EQ(errors.size(), 1u) << C.Form;
    std::ifstream In(C.File, std::ios::binary);
    // Compared byte for byte, since OK without saving a preset must not write the file again.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), Bytes) << C.Form;
  }
}

// The harmonize command of a window over four notes 60..63, limited by a
// note table or a chord sequence edited from the limiter's "Edit" buttons.
class HarmonyCommand : public HarmonyDialogs {
 protected:
  // The notes start at ticks 0, 120, 240 and 360, so the loop from 0 to 480 takes in all of them.
  // The note-offs are added once all notes are in the track, and the window is refreshed last so
  // that the command sees the selection and the loop.
  void SetUp() override {
    HarmonyDialogs::SetUp();
    Open();
    InstallEditCommands(*win);
    track = seq->Tracks()->AddTrack(1);
    for (Integer i = 0; i < 4; ++i) {
      TEventRecord* e = NewEventRecord();
      e->Kind = ekNoteOn, e->Time = i * 120, e->Data1 = 60 + i, e->Data2 = 100, e->Duration = 60, e->Channel = 1;
      track->Events()->Add(e);
    }
    seq->AddNoteOffs(track);
    seq->SetSelTop(1);
    seq->SetSelBottom(1);
    seq->UpdateTrackSelection();
    seq->SetLoopStart(0);
    seq->SetLoopEnd(480);
    win->RefreshAll();
  }
  // Takes note-ons only, so the note-offs do not count twice. Sorting makes the result independent
  // of where the command inserts its notes.
  std::vector<Integer> Pitches() const {
    std::vector<Integer> p;
    for (Integer i = 0; i < track->Events()->Count(); ++i)
      if (track->Events()->Event(i)->Kind == ekNoteOn) p.push_back(track->Events()->Event(i)->Data1);
    std::sort(p.begin(), p.end());
    return p;
  }
  TSequencerTrack* track = nullptr;
};

struct HarmonyCase {
  // Also chooses which limiter handlers are registered and, through the generator at the end, the
  // name of the test.
  const char* Filter;  // "", "note table" or "chords"
  std::vector<Integer> Expected;
};

class HarmonyCommandCases : public HarmonyCommand, public ::testing::WithParamInterface<HarmonyCase> {};

TEST_P(HarmonyCommandCases, LimitedByTheTablesTheUserEdits) {
  const HarmonyCase& C = GetParam();
  const std::string F = C.Filter;
  TModalDriver D;
  D.On("AForm_Harmony", [F](QWidget* W) {
    Child<QSpinBox>(W, "seHarmonies")->setValue(1);
    // With diatonic off, the harmony lies a fixed 4 semitones up: 60 to 63 gain 64 to 67.
    Child<QSpinBox>(W, "seFirst")->setValue(4);
    Child<QCheckBox>(W, "cbDiatonic")->setChecked(false);
    Child<QCheckBox>(W, "cbLimited")->setChecked(!F.empty());
    Press(W, "btnOk");
  });
  if (F == "note table") {
    D.On("AForm_Limiter", [](QWidget* W) {
      // The button opens the note table modally inside this handler. When Press returns, the table
      // has been edited and closed, and the limiter can be told to use it.
      Press(W, "btnNoteTable");
      Child<QCheckBox>(W, "cbNoteTableInc")->setChecked(true);
      Press(W, "btnOk");
    });
    D.On("AForm_NoteTable", [](QWidget* W) {
      Press(W, "btnNoNotes");
      Child<QCheckBox>(W, "cbNote61")->setChecked(true);
      Press(W, "btnOk");
    });
  } else if (F == "chords") {
    D.On("AForm_Limiter", [](QWidget* W) {
      Press(W, "btnChords");
      Child<QCheckBox>(W, "cbChordsInc")->setChecked(true);
      Press(W, "btnOk");
    });
    D.On("AForm_ChordSequence", [](QWidget* W) {
      // A single chord must carry the full 100, or the sum check would refuse the OK.
      Child<QSpinBox>(W, "seChordChanges")->setValue(1);
      auto* G = Child<QTableWidget>(W, "sgChords");
      G->item(0, 2)->setText("100");
      // Only D is flagged: the built-in first chord's flags are cleared first.
      for (int p = 0; p < 12; ++p)
        if (G->item(0, 3 + p)->text() == QString(QChar(0x2714)))
          QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->visualItemRect(G->item(0, 3 + p)).center());
      // A click toggles a flag. The loop has cleared D as well if it was set, so this click is
      // sure to turn it on.
      QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->visualItemRect(G->item(0, 3 + 2)).center());
      Press(W, "btnOk");
    });
  }
  win->Action("actHarmony")->trigger();
  // By the table, 61 alone gets a harmony, 65. By the chord, 62 does, since 62 modulo 12 is 2,
  // which is D, and that adds 66. The four original notes always remain.
  EXPECT_EQ(Pitches(), C.Expected);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
}

INSTANTIATE_TEST_SUITE_P(Harmony, HarmonyCommandCases,
                         ::testing::Values(HarmonyCase{"", {60, 61, 62, 63, 64, 65, 66, 67}},
                                           // only 61 is in the table
                                           HarmonyCase{"note table", {60, 61, 62, 63, 65}},
                                           // one chord of D over the whole range
                                           HarmonyCase{"chords", {60, 61, 62, 63, 66}}),
                         [](const ::testing::TestParamInfo<HarmonyCase>& I) {
                           // Test names may hold only letters, digits and underscores and must not
                           // be empty, so the filter texts "" and "note table" cannot be used as
                           // they are.
                           const std::string F = I.param.Filter;
                           return F.empty() ? std::string("Unlimited") : F == "chords" ? "ChordSequence" : "NoteTable";
                         });
