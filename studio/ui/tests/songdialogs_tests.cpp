// The song-data dialogs as the user works them: values set by objectName,
// OK writing the song's records, Cancel changing nothing; and MIDI files
// imported from the project window and the main window.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/tests/midifile_builder.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/project/timeedit.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/songdialogs/meterkeydialogs.h"
#include "studio/ui/songdialogs/notevalues.h"
#include "studio/ui/songdialogs/sysxdialogs.h"
#include "studio/ui/tests/songdialogs_fixture.h"

namespace {

using SongDialogTest = SongDialogFixture;

// One meter/key record reduced to plain numbers, so that a whole list can be compared with a
// literal in one EXPECT_EQ. The defaulted == compares the four members, which is why the literals
// below must keep the order bar, beats, unit, key.
struct MK {
  Integer bar, beats, unit, key;
  bool operator==(const MK&) const = default;
};
// Copies the song's records in list order, so the comparisons below check order and count as well
// as values. An empty list gives an empty vector.
std::vector<MK> MeterKeysOf(TSequencer& s) {
  std::vector<MK> out;
  for (Integer i = 0; i < s.MeterKeys()->Count(); ++i) {
    const TMeterKeyRecord* r = s.MeterKeys()->GetRecord(i);
    // The cast to ShortInt brings flats out as negative numbers: three flats are expected as -3
    // further down, two sharps as 2.
    out.push_back({r->Bar, r->BeatsPerBar, r->BeatUnit, ShortInt(r->Key)});
  }
  return out;
}

// The answer is queued before the dialog is executed, because the call blocks until the dialog
// closes. The fixture's hook takes the answer from the front of the queue and runs it once the
// dialog's loop is going.
TEST_F(SongDialogTest, MeterKeyDialogAddsOrChangesTheBarsRecord) {
  Answer([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Meter/Key");
    EXPECT_EQ(Find<QSpinBox>(d, "seMeasure")->value(), 3);
    // A new song has one record, 4/4 in C at bar 1. Bar 3 has none of its own, so the dialog
    // starts from those values.
    EXPECT_EQ(Find<QSpinBox>(d, "seBeatsPerMeasure")->value(), 4);
    EXPECT_EQ(Find<QComboBox>(d, "cbBeatValue")->currentText(), "4");
    EXPECT_EQ(Find<QComboBox>(d, "cbKeySignature")->currentText(), "C");
    Find<QSpinBox>(d, "seBeatsPerMeasure")->setValue(3);
    Find<QComboBox>(d, "cbBeatValue")->setCurrentText("8");
    // The entries run from flats to sharps with C at index 7, so the index is the key plus 7: 9
    // stores key 2 here, and 4 stores -3 in the list test.
    Find<QComboBox>(d, "cbKeySignature")->setCurrentIndex(9);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteMeterKeyDialog(3, &song));
  EXPECT_EQ(MeterKeysOf(song), (std::vector<MK>{{1, 4, 4, 0}, {3, 3, 8, 2}}));
  // The bars follow at once: bar 3 is 3/8.
  EXPECT_EQ(song.Bars()->GetBar(2)->BeatsPerBar, 3);
  // GetBar counts from 0, so index 2 is bar 3. At 120 ticks per quarter note an eighth is 60
  // ticks, and three of them make 180.
  EXPECT_EQ(song.Bars()->GetBar(2)->Length, 180);

  // Bar 4 shows what is in force (bar 3's record); OK with the same values
  // still adds a record of its own.
  Answer([](QDialog* d) {
    EXPECT_EQ(Find<QComboBox>(d, "cbKeySignature")->currentText(), "2 Sharps(D)");
    Find<QSpinBox>(d, "seMeasure")->setValue(4);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteMeterKeyDialog(4, &song));
  EXPECT_EQ(MeterKeysOf(song).size(), 3u);

  // Cancel after changes leaves the records.
  Answer([](QDialog* d) {
    Find<QSpinBox>(d, "seBeatsPerMeasure")->setValue(7);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteMeterKeyDialog(3, &song));
  // Bar 3 still has 3 beats, not the 7 set before Cancel. The third entry is the record made for
  // bar 4, which repeats bar 3's meter and key.
  EXPECT_EQ(MeterKeysOf(song), (std::vector<MK>{{1, 4, 4, 0}, {3, 3, 8, 2}, {4, 3, 8, 2}}));
}

// Works the list dialog twice: once where the only action is refused, so the result is false even
// through OK, and once with real changes, where the result is true even through Cancel.
TEST_F(SongDialogTest, MeterKeyListNewModifyAndDelete) {
  // Nothing changed: closing gives Cancel; the only record is kept.
  Answer([](QDialog* d) {
    auto* lb = Find<QListWidget>(d, "lbMeterKeys");
    ASSERT_EQ(lb->count(), 1);
    EXPECT_EQ(lb->item(0)->text(), "1 - 4/4  C");
    // With one record left the deletion is refused: the line stays, and a single information box
    // is expected after the dialog closes.
    Click(d, "btnDelete");
    EXPECT_EQ(lb->count(), 1);
    Click(d, "btnOk");
  });
  EXPECT_FALSE(ExecuteMeterKeyListDialog(&song));
  EXPECT_EQ(infos, (std::vector<std::string>{"Must have at least one Meter-Key ..."}));

  // New opens the Meter/Key dialog for bar 0 with the first record's values.
  Answer([this](QDialog* d) {
    // The inner answer has to be queued before btnNew is clicked. The click does not return until
    // the Meter/Key dialog has closed, so an answer queued after it would come too late.
    Answer([](QDialog* m) {
      EXPECT_EQ(m->objectName(), "AForm_MeterKeys");
      EXPECT_EQ(Find<QSpinBox>(m, "seBeatsPerMeasure")->value(), 4);
      Find<QSpinBox>(m, "seMeasure")->setValue(5);
      Find<QComboBox>(m, "cbKeySignature")->setCurrentIndex(4);
      Click(m, "btnOk");
    });
    Click(d, "btnNew");
    auto* lb = Find<QListWidget>(d, "lbMeterKeys");
    EXPECT_EQ(lb->count(), 2);
    // EXPECT_EQ does not stop the test, so the count is tested again before item(1) is used; with
    // a single line, item(1) would be null.
    if (lb->count() == 2) EXPECT_EQ(lb->item(1)->text(), "5 - 4/4  3 Flats (E-Flat)");
    // Modify the selected line: its bar's dialog.
    lb->setCurrentRow(1);
    Answer([](QDialog* m) {
      EXPECT_EQ(Find<QSpinBox>(m, "seMeasure")->value(), 5);
      Find<QSpinBox>(m, "seBeatsPerMeasure")->setValue(2);
      Click(m, "btnOk");
    });
    Click(d, "btnModify");
    if (lb->count() == 2) EXPECT_EQ(lb->item(1)->text(), "5 - 2/4  3 Flats (E-Flat)");
    lb->setCurrentRow(0);
    // The list is down to one line after this, yet the records compared after closing hold bar 1
    // in 4/4 and C again beside bar 5. Code that changes how the dialog closes must keep a record
    // for bar 1.
    Click(d, "btnDelete");
    EXPECT_EQ(lb->count(), 1);
    Click(d, "btnCancel");
  });
  // A change was made: even Cancel closes with OK, and the bars follow.
  EXPECT_TRUE(ExecuteMeterKeyListDialog(&song));
  EXPECT_EQ(MeterKeysOf(song), (std::vector<MK>{{1, 4, 4, 0}, {5, 2, 4, -3}}));
  EXPECT_EQ(song.Bars()->GetBar(4)->BeatsPerBar, 2);
}

// The second argument of the launchers is the ticks per quarter note. At 120 a whole note is 480
// ticks and an eighth 60, which gives the table of expected values, in the order of the list's
// lines.
TEST_F(SongDialogTest, ResolutionEntriesAndTheirTicks) {
  const Integer expected[] = {480, 240, 120, 60, 40, 30, 20, 15, 10};
  Answer([&expected](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Notation Resolution");
    auto* lb = Find<QListWidget>(d, "lbResolutions");
    auto* se = Find<QSpinBox>(d, "seResolution");
    // The dialog opens on the value passed in, the 30 that snap holds below.
    EXPECT_EQ(se->value(), 30);
    ASSERT_EQ(lb->count(), 9);
    for (int i = 0; i < 9; ++i) {
      // Item views take mouse events on their viewport, and visualItemRect is in viewport
      // coordinates, so the click is sent there and not to the list itself.
      QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, lb->visualItemRect(lb->item(i)).center());
      EXPECT_EQ(se->value(), expected[i]) << lb->item(i)->text().toStdString();
    }
    // A double click takes its entry and closes with OK.
    const QPoint eighth = lb->visualItemRect(lb->item(3)).center();
    // Qt's item views report a double click only on the item last pressed. The loop ended on row
    // 8, so row 3 is pressed first; otherwise the double click would count as a plain press.
    QTest::mousePress(lb->viewport(), Qt::LeftButton, {}, eighth);
    QTest::mouseDClick(lb->viewport(), Qt::LeftButton, {}, eighth);
  });
  Integer snap = 30;
  ASSERT_TRUE(ExecuteSnapDialog(snap, 120));
  // The value goes in and out through the same variable: row 3 writes 60 to it. The 7 entered in
  // the next dialog is dropped by Cancel, so snap stays 60.
  EXPECT_EQ(snap, 60);
  Answer([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Resolution");
    Find<QSpinBox>(d, "seResolution")->setValue(7);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteResolutionDialog(snap, 120));
  EXPECT_EQ(snap, 60);
}

TEST(SysExText, FormatParseAndCheck) {
  // The bytes from 0x80 up are cast because a braced list does not allow narrowing, and they do
  // not fit where char is signed.
  const TCharString nine = {char(0xF0), 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, char(0xF7)};
  EXPECT_EQ(SysExBytesText(nine), "F0 41 10 42 12 40 00 7F F7");
  EXPECT_EQ(ParseSysExBytes("F0 41 10 42 12 40 00 7F F7"), nine);
  // A single digit counts as a whole byte, so "4" becomes 04 and is not joined to its neighbour.
  EXPECT_EQ(ParseSysExBytes("F0 4 F7"), (TCharString{char(0xF0), 0x04, char(0xF7)}));
  struct {
    const char* text;
    std::string message;
  } checks[] = {
      {"F0 41 F7", ""},
      {"41 F7", "System Exclusive messages always start with F0 ..."},
      {"F0 41", "System Exclusive messages always end with F7 ..."},
      {"F0 4G F7", "The data is bad ..."},
      {"F0 41,F7", "The data is bad ..."},
  };
  // An empty message means the text is good. The comma case shows that it does not separate bytes,
  // and the text is added to a failure to tell which case broke.
  for (const auto& c : checks) EXPECT_EQ(CheckSysExBytesText(c.text), c.message) << c.text;
}

TEST_F(SongDialogTest, EditSysExBytesChecksAndReturnsOnlyAChange) {
  TCharString bytes = {char(0xF0), 0x01, char(0xF7)};
  // OK on unchanged text returns false, so a caller can take true to mean that the bytes differ.
  Answer([](QDialog* d) { Click(d, "btnOk"); });
  EXPECT_FALSE(ExecuteSysExBytesDialog(bytes));
  Answer([this](QDialog* d) {
    auto* memo = Find<QPlainTextEdit>(d, "memBytes");
    EXPECT_EQ(memo->toPlainText(), "F0 01 F7");
    memo->setPlainText("F0 01 02");
    Click(d, "btnOk");
    // The click runs the check before it returns, so the error can be read at once. A refused OK
    // leaves the same dialog open, and the corrected text then goes through it.
    EXPECT_EQ(errors, (std::vector<std::string>{"System Exclusive messages always end with F7 ..."}));
    EXPECT_TRUE(d->isVisible());
    memo->setPlainText("F0 7E 7F 9 1 F7");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteSysExBytesDialog(bytes));
  EXPECT_EQ(bytes, (TCharString{char(0xF0), 0x7E, 0x7F, 0x09, 0x01, char(0xF7)}));
}

TEST_F(SongDialogTest, SysExBanksEditLoadSaveAndCancel) {
  const std::string dir = ::testing::TempDir();
  const std::string syx = dir + "/GM Reset.syx", saved = dir + "/saved_bank.syx";
  {
    std::ofstream out(syx, std::ios::binary);
    out << char(0xF0) << char(0x7E) << char(0x7F) << char(0x09) << char(0x01) << char(0xF7);
  }
  std::vector<std::string> asked;
  // Stands in for the file dialogs: saving gets one path, loading the other, and each question is
  // noted as title and proposed name. The lambda refers to locals of this test, so it must not
  // outlive it; the fixture's TearDown removes it.
  SetSongFileQuestion([&](bool save, const std::string& title, const std::string&, const std::string& proposed) {
    asked.push_back(title + "|" + proposed);
    return save ? saved : syx;
  });
  auto grid = [](QDialog* d) { return Find<QTableWidget>(d, "sgBanks"); };

  // Cancel puts every change back.
  Answer([&](QDialog* d) {
    // The grid row is the bank number: row 2 gets the default name SysX2, and the bank made in row
    // 1 below is found with FindBank(1).
    grid(d)->setCurrentCell(2, 0);
    Click(d, "btnNewBank");
    EXPECT_EQ(grid(d)->item(2, 0)->text(), "SysX2");
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(EditSysXBanksDialog(&song));
  EXPECT_EQ(song.SysXBanks()->Count(), 0);

  Answer([&](QDialog* d) {
    auto* g = grid(d);
    g->setCurrentCell(1, 0);
    // Loading needs an existing bank, so the empty row gives an error. Of the two btnNewBank
    // clicks that follow, the first makes the bank and the second is refused because the row is
    // taken.
    Click(d, "btnLoadNew");
    EXPECT_EQ(errors, (std::vector<std::string>{"Create that bank first."}));
    Click(d, "btnNewBank");
    Click(d, "btnNewBank");
    EXPECT_EQ(infos, (std::vector<std::string>{"Bank already assigned for that row ..."}));
    Click(d, "btnSaveBank");
    EXPECT_EQ(errors.back(), "No bytes in that bank .");
    Click(d, "btnLoadNew");  // the file's bytes and name
    EXPECT_EQ(g->item(1, 0)->text(), "GM Reset");
    EXPECT_EQ(g->item(1, 1)->text(), "6");
    // Loading again through btnLoadAdd puts the 6 bytes of the file after the 6 already there,
    // hence 12.
    Click(d, "btnLoadAdd");  // appended
    EXPECT_EQ(g->item(1, 1)->text(), "12");
    // Auto toggles with a click; the port edit writes as it changes.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 2)).center());
    // The port has no text editor of its own in the cell: a click on column 3 brings up the sePort
    // spin box.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 3)).center());
    auto* port = Find<QSpinBox>(d, "sePort");
    EXPECT_TRUE(port->isVisible());
    port->setValue(5);
    EXPECT_EQ(g->item(1, 3)->text(), "5");
    g->item(1, 0)->setText("Reset");
    // The bytes of the bank in their own dialog.
    Answer([](QDialog* b) {
      auto* memo = Find<QPlainTextEdit>(b, "memBytes");
      EXPECT_EQ(memo->toPlainText(), "F0 7E 7F 09 01 F7 F0 7E 7F 09 01 F7");
      memo->setPlainText("F0 43 F7");
      Click(b, "btnOk");
    });
    Click(d, "btnEditBytes");
    EXPECT_EQ(g->item(1, 1)->text(), "3");
    // Saved after the rename and the byte edit, so the proposed name is Reset and the file holds
    // the 3 new bytes, not the 12 loaded ones.
    Click(d, "btnSaveBank");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(EditSysXBanksDialog(&song));
  ASSERT_EQ(song.SysXBanks()->Count(), 1);
  const TSysXBank* b = song.SysXBanks()->FindBank(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Name, "Reset");
  EXPECT_EQ(b->Flag, 1);
  EXPECT_EQ(b->Port, 5);
  EXPECT_EQ(b->Data, (TCharString{char(0xF0), 0x43, char(0xF7)}));
  EXPECT_EQ(asked.back(), "Save Bytes ...|Reset");
  std::ifstream in(saved, std::ios::binary);
  // Read back in binary and compared whole, so extra or missing bytes in the file fail as well.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\xF0\x43\xF7"));

  // The selection launcher gives the chosen bank, -1 for an empty row.
  Answer([&](QDialog* d) {
    grid(d)->setCurrentCell(1, 0);
    Click(d, "btnOk");
  });
  EXPECT_EQ(SelectSysXBankDialog(&song), 1);
  Answer([&](QDialog* d) {
    grid(d)->setCurrentCell(4, 0);
    Click(d, "btnOk");
  });
  EXPECT_EQ(SelectSysXBankDialog(&song), -1);
}

TEST_F(SongDialogTest, NoteValuesShowAndStoreTheEvent) {
  TSequencerTrack* t = song.Tracks()->AddTrack(1);
  TEventRecord e;
  // The event is never added to the track; the dialog works on this record, and the track is
  // passed beside it.
  e.Kind = ekNoteOn, e.Time = 600, e.Data1 = 60, e.Data2 = 90, e.Duration = 100, e.Channel = 3;
  Answer([](QDialog* d) {
    auto* time = Find<TTimeEdit>(d, "teTime");
    // A 4/4 bar is 480 ticks, so tick 600 lies in bar 2, 120 ticks after its start.
    EXPECT_EQ(time->Bar(), 2);
    EXPECT_EQ(time->GetTicks(), 600);
    EXPECT_EQ(Find<QSpinBox>(d, "sePitch")->value(), 60);
    // A MIDI track plays no audio files.
    EXPECT_FALSE(Find<QGroupBox>(d, "gbFile")->isEnabled());
    EXPECT_EQ(Find<QLabel>(d, "lblFilename")->text(), "...");
    Find<QSpinBox>(d, "sePitch")->setValue(-5);
    Find<QSpinBox>(d, "seVelocity")->setValue(127);
    Find<QSpinBox>(d, "seDuration")->setValue(30);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(EditNoteValues(t, e));
  EXPECT_EQ(e.Data1, 60);
  Answer([](QDialog* d) {
    Find<QSpinBox>(d, "sePitch")->setValue(-5);
    Find<QSpinBox>(d, "seChannel")->setValue(10);
    Find<TTimeEdit>(d, "teTime")->SetTime(480);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(EditNoteValues(t, e));
  // The pitch box takes values below 0 and they are stored as they are, not clipped to the MIDI
  // range.
  EXPECT_EQ(e.Data1, -5);
  EXPECT_EQ(e.Channel, 10);
  EXPECT_EQ(e.Time, 480);
  // The duration is still 100: the 30 entered in the cancelled dialog did not carry over into this
  // one.
  EXPECT_EQ(e.Duration, 100);
}

// ---- MIDI files from the windows ------------------------------------------------

std::string WriteMidiFile(const std::string& name, const smf::Bytes& bytes) {
  const std::string path = ::testing::TempDir() + "/" + name;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the path is handed to a reader.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// A format 1 file at 120 ticks per quarter note. The first track carries only the tempo, so
// importing gives two song tracks, Piano and Bass, whose notes last 120 and 240 ticks.
smf::Bytes TwoTrackSong() {
  smf::Track conductor, piano, bass;
  conductor.Tempo(0, 400000).End();
  piano.Text(0, 3, "Piano").Ev(0, {0x90, 60, 100}).Ev(120, {0x80, 60, 0}).End();
  bass.Text(0, 3, "Bass").Ev(0, {0x91, 36, 100}).Ev(240, {0x81, 36, 0}).End();
  return smf::File(1, 120, {conductor, piano, bass});
}

TEST_F(SongDialogTest, TheProjectWindowBindsItsSongDialogsAndTheImport) {
  ResetSongFileOps();
  InstallProjectWindowFactory();
  const std::string mid = WriteMidiFile("window_import.mid", TwoTrackSong());
  // A division of 0 ticks and no tracks: the importer must refuse it before it touches the open
  // song.
  const std::string bad = WriteMidiFile("window_bad.mid", smf::File(0, 0, {}));
  {
    TProjectList list(nullptr);
    ASSERT_TRUE(list.NewProject());
    auto* project = dynamic_cast<TVornaProject*>(list.GetProject(0));
    auto* w = dynamic_cast<TAForm_Main*>(project->MainForm());
    ASSERT_NE(w, nullptr);
    for (const char* a : {"actMeterKey", "actActiveMeterKey", "actSysX", "actImportMidiFile"})
      EXPECT_TRUE(w->Action(a)->isEnabled()) << a;
    TSequencer* s = project->Sequencer();

    Answer([](QDialog* d) {
      EXPECT_EQ(d->objectName(), "AForm_MeterKeyList");
      Click(d, "btnCancel");
    });
    w->Action("actMeterKey")->trigger();
    Answer([](QDialog* d) {
      EXPECT_EQ(d->objectName(), "AForm_MeterKeys");
      EXPECT_EQ(Find<QSpinBox>(d, "seMeasure")->value(), 1);
      Find<QSpinBox>(d, "seBeatsPerMeasure")->setValue(5);
      Click(d, "btnOk");
    });
    w->Action("actActiveMeterKey")->trigger();
    EXPECT_EQ(s->Bars()->GetBar(0)->BeatsPerBar, 5);
    Answer([](QDialog* d) {
      EXPECT_EQ(d->objectName(), "AForm_SysX");
      Click(d, "btnCancel");
    });
    w->Action("actSysX")->trigger();

    // Import: the changed song is asked about first; No lets it go.
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
    ProjectDialogs().AskMidiFile = [&bad] { return bad; };
    // No answer is queued here, so a conversion dialog would fail the test as unexpected. The file
    // has to be refused before that dialog is reached.
    w->Action("actImportMidiFile")->trigger();
    EXPECT_EQ(errors, (std::vector<std::string>{"Invalid midi file : the division is 0 ticks per quarter note ."}));
    EXPECT_EQ(s->Bars()->GetBar(0)->BeatsPerBar, 5);  // the song as it was
    ProjectDialogs().AskMidiFile = [&mid] { return mid; };
    // The imported song stays on its MIDI tracks when the conversion is
    // cancelled.
    Answer([](QDialog* d) {
      EXPECT_EQ(d->objectName(), "frmImportMidiFile");
      Click(d, "btnCancel");
    });
    w->Action("actImportMidiFile")->trigger();
    ASSERT_EQ(s->Tracks()->Count(), 2);
    EXPECT_EQ(s->Tracks()->GetTrack(1)->TrackType(), ttMidi);
    EXPECT_EQ(s->Tracks()->GetTrack(1)->Name(), "Bass");
    // 400000 microseconds per quarter note are 60000000 / 400000 = 150 beats per minute, kept in
    // hundredths as 15000.
    EXPECT_EQ(s->TempoList()->Event(0)->Data1, 15000);
    EXPECT_EQ(project->GetFilename(), "window_import.cmc");
    // The song takes its name from the MIDI file but still counts as untitled, since it has not
    // been saved as a project.
    EXPECT_TRUE(project->Untitled());
  }
  // The fixture's TearDown does not reset the factory or these two questions, so the test does.
  // The questions refer to local path strings and must not stay behind.
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
  ProjectDialogs().AskMidiFile = nullptr;
}

// Looks in the first track only and skips events of other kinds; -1 means it has no note.
Integer FirstNoteDuration(TVornaProject* p) {
  const TTrackEventList* ev = p->Sequencer()->Tracks()->GetTrack(0)->Events();
  for (Integer i = 0; i < ev->Count(); ++i)
    if (ev->Event(i)->Kind == ekNoteOn) return ev->Event(i)->Duration;
  return -1;
}

TEST_F(SongDialogTest, TheMainWindowOpensMidiFilesIntoNewSongs) {
  ResetSongFileOps();
  InstallStandInProjectWindowFactory();
  const std::string mid = WriteMidiFile("main open.mid", TwoTrackSong());
  const std::string rmi = WriteMidiFile("main_riff.rmi", smf::Rmid(TwoTrackSong()));
  const std::string midi = WriteMidiFile("main_long.midi", TwoTrackSong());
  smf::Track cut;
  cut.Ev(0, {0x90, 60, 100});
  smf::Bytes truncated = smf::File(0, 96, {cut});
  // The track's stated length now reaches one byte past the end of the data, which is the error
  // expected below.
  truncated.pop_back();
  const std::string bad = WriteMidiFile("main_bad.mid", truncated);
  {
    auto* form = new TAForm_VozivArudide();
    ProjectDialogs().AskMidiFile = [&mid] { return mid; };
    form->findChild<QAction*>("MidiFile1")->trigger();
    form->HandleDDECommand(nullptr, "[open(\"" + rmi + "\")]");
    form->HandleDDECommand(nullptr, "[play(\"" + midi + "\")]");
    form->HandleDDECommand(nullptr, "[open(\"" + bad + "\")]");
    // Three of the four files open, one through the menu and two through DDE commands. The
    // truncated one adds an error and leaves no project behind.
    ASSERT_EQ(form->Projects()->Count(), 3);
    EXPECT_EQ(errors, (std::vector<std::string>{"Track length beyond the end of the file"}));
    for (Integer i = 0; i < 3; ++i) {
      auto* p = dynamic_cast<TVornaProject*>(form->Projects()->GetProject(i));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Sequencer()->Tracks()->Count(), 2) << i;
      // The first note lasts 120 ticks in the file and is one tick shorter once imported,
      // whichever of the three ways it came in.
      EXPECT_EQ(FirstNoteDuration(p), 119) << i;
    }
    EXPECT_EQ(form->Projects()->GetProject(1)->GetFilename(), "main_riff.cmc");
    delete form;
  }
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskMidiFile = nullptr;
}

}  // namespace
