// The SoundFont slots window and the audio repository windows as the user
// works them, with the SoundFont banks and WAV files of the system's sound
// packages as well as damaged files of our own.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnmessages.h"
#include "foundation/ui/tests/textfitcheck.h"
#include "instruments/audiocard/audiocard.h"
#include "instruments/tests/carddriver.h"
#include "rack/rack/synth.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/songdialogs/repositorydialogs.h"
#include "studio/ui/songdialogs/songdialog.h"
#include "studio/ui/tests/modaldriver.h"
#include "studio/ui/tests/projectwindow_testutil.h"

namespace fs = std::filesystem;

namespace {

// Tests that need one of these files skip themselves when it is not installed. The sample rate,
// channel count and bit depth of kWav matter too, as the label checks below spell them out.
const char* const kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const char* const kWav = "/usr/share/sounds/alsa/Front_Center.wav";      // 48 kHz mono 16-bit
const char* const kIconWav = "/usr/share/sounds/sound-icons/cembalo-1.wav";


class RepositoryWindows : public ProjectWindowTest {
 protected:
  // The base fixture comes first, since the window and the home folder used here are its work. The
  // studio dialogs are bound to the window once it is open, and the tests then reach them through
  // its actions.
  void SetUp() override {
    ProjectWindowTest::SetUp();
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    // Every file question is answered with the member file, whatever was asked, so a test sets
    // file before it presses the button that asks.
    SetSongFileQuestion([this](bool, const std::string&, const std::string&, const std::string&) { return file; });
    Open();
    BindStudioDialogs(*win);
    dir = home_.string() + "/media/";
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Both handlers capture this fixture, so they are removed while it is still whole.
    SetSongFileQuestion(nullptr);
    SetErrorMessageHandler(nullptr);
    ProjectWindowTest::TearDown();
  }
  // Looks the window up on each call, as it exists only after its action was triggered. The result
  // may be null, and the tests assert on it before use.
  QTableWidget* Fonts() {
    auto* F = win->findChild<QWidget*>("AForm_SoundFonts");
    EXPECT_NE(F, nullptr);
    return F ? F->findChild<QTableWidget*>("sgFonts") : nullptr;
  }
  std::string file;
  std::string dir;
  std::vector<std::string> errors;
};

bool Have(const char* P) { return fs::exists(P); }

}  // namespace

// Follows one slot table through assigning, clearing, saving and a refused file. The same bank is
// put into slots 0 and 3, so that clearing one can be seen to leave the other alone.
TEST_F(RepositoryWindows, SoundFontSlotsFilledClearedAndKeptWithTheProject) {
  if (!Have(kSoundFont)) GTEST_SKIP() << kSoundFont << " is not installed";
  QAction* A = win->Action("actSoundFonts");
  ASSERT_TRUE(A->isVisible());
  ASSERT_TRUE(A->isEnabled());
  A->trigger();
  QTableWidget* G = Fonts();
  ASSERT_NE(G, nullptr);
  QWidget* F = G->window();
  // The first row is slot 0.
  EXPECT_EQ(G->item(0, 0)->text(), "0");
  EXPECT_EQ(G->item(0, 1)->text(), "...");
  file = kSoundFont;
  // The current row picks the slot that the button fills, so the cell is set before each press.
  G->setCurrentCell(0, 1);
  Press(F, "btnAssign");
  G->setCurrentCell(3, 1);
  Press(F, "btnAssign");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(G->item(0, 1)->text(), "TimGM6mb.sf2");
  // Column 3 holds the size in bytes, compared with the file on disk. Column 2 is only checked to
  // have lost its empty mark, as its text comes from the bank.
  EXPECT_EQ(G->item(0, 3)->text(), QString::number(fs::file_size(kSoundFont)));
  EXPECT_NE(G->item(0, 2)->text(), "...");
  EXPECT_TRUE(seq->Modified());
  // Row 3 is still current from the assignment above, so slot 3 is emptied while slot 0 keeps its
  // bank.
  Press(F, "btnClear");  // slot 3
  EXPECT_EQ(G->item(3, 1)->text(), "...");
  ASSERT_NE(seq->SoundFonts()->GetBank(0), nullptr);
  EXPECT_EQ(seq->SoundFonts()->GetBank(3), nullptr);

  // Kept with the project.
  const std::string Song = dir + "fonts.cmc";
  ASSERT_TRUE(seq->SaveToFile(Song, true));
  // A second sequencer reads the song back, so the checks see what was written and not what is
  // still in memory. A bank count of 1 shows that the cleared slot 3 was not saved.
  TSequencer Back;
  ASSERT_TRUE(Back.LoadFromFile(Song));
  ASSERT_NE(Back.SoundFonts()->GetBank(0), nullptr);
  EXPECT_EQ(Back.SoundFonts()->GetBank(0)->FilePath, kSoundFont);
  EXPECT_EQ(Back.SoundFonts()->BankCount(), 1);

  // A file that is no SoundFont changes nothing.
  file = dir + "fake.sf2";
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // the button asks for the file.
  std::ofstream(file) << "RIFF....not a bank";
  G->setCurrentCell(5, 1);
  Press(F, "btnAssign");
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(seq->SoundFonts()->GetBank(5), nullptr);
  EXPECT_EQ(G->item(5, 1)->text(), "...");
  F->close();
}

// The column headers of the slots window hold their captions at the font in
// use, at the widths the window starts with.
TEST_F(RepositoryWindows, SoundFontSlotHeadersAreShownWhole) {
  win->Action("actSoundFonts")->trigger();
  QTableWidget* G = Fonts();
  ASSERT_NE(G, nullptr);
  // Lets pending layout and resize events run, so that the widths measured below are those the
  // user sees.
  QApplication::processEvents();
  textfit::KeepPicture(G->window(), VORNA_BUILD_DIR, "textfit_soundfontbanks.png");
  const std::vector<std::string> Clipped = textfit::ClippedTexts(G->window());
  EXPECT_TRUE(Clipped.empty()) << textfit::Joined(Clipped);
  G->window()->close();
}

// Takes a file the whole way: chosen in the window, kept in the song's repository under key 5,
// then streamed by a card that finds it through the rack's sequencer.
TEST_F(RepositoryWindows, WavAddedThroughTheWindowPlaysOnAnAudioTrack) {
  if (!Have(kWav)) GTEST_SKIP() << kWav << " is not installed";
  QAction* A = win->Action("actAudioRepository");
  ASSERT_TRUE(A->isEnabled());
  file = kWav;
  TModalDriver D;
  // The steps are registered before the action is triggered, because the window is modal and
  // trigger returns only after it has closed. They must therefore end by closing it.
  D.On("AForm_AudioFiles", [](QWidget* W) {
    auto* G = Child<QTableWidget>(W, "sgFiles");
    EXPECT_EQ(G->item(5, 1)->text(), "---");
    // A double-click on a free key starts the file choice for it.
    G->scrollToItem(G->item(5, 0));
    // A double-click: the press and release of its first click, then the
    // second press (QTest's double-click sends only the second).
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->visualItemRect(G->item(5, 0)).center());
    // Column 4 shows the full path afterwards, and the key in column 0 turns bold to mark a filled
    // row.
    QTest::mouseDClick(G->viewport(), Qt::LeftButton, {}, G->visualItemRect(G->item(5, 0)).center());
    EXPECT_EQ(G->item(5, 4)->text().toStdString(), kWav);
    EXPECT_TRUE(G->item(5, 0)->font().bold());
    EXPECT_EQ(Child<QLabel>(W, "lblSampleRate")->text(), "Samplerate :- 48 khz");
    EXPECT_EQ(Child<QLabel>(W, "lblChannels")->text(), "Channels :- 1");
    EXPECT_EQ(Child<QLabel>(W, "lblBits")->text(), "Bits :- 16");
    Press(W, "btnOk");
  });
  A->trigger();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(seq->Modified());
  const TAudioFileItem* E = seq->AudioFiles()->FindEntry(5);
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(E->IsOpen());

  // An audio track's card streams the entry: a note naming key 5 sounds.
  TSynth Rack;
  // The card has no sequencer of its own. It is given the rack below, and the rack leads to the
  // repository holding entry 5.
  Rack.SetSequencer(seq.get());
  Rack.SetOfflineRender(true);
  struct TDeleter {
    void operator()(TAudioCard* P) const { delete P; }
  };
  std::unique_ptr<TAudioCard, TDeleter> Card(static_cast<TAudioCard*>(CardOf(NewCardForAudioCard())));
  Card->FRack = &Rack;
  Card->SetSampleRate(44100, 1);
  Card->DefineParameters();
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  SendCardEvent(*Card, MakeNoteEvent(kCardEventNoteOn, 48, 100, 5));
  double Energy = 0;
  // Squares are summed so that positive and negative samples cannot cancel out. Reading from disk
  // runs beside the rendering, so early blocks may be silent; up to 200 tries with 5 ms waits
  // allow about a second before the test fails.
  for (int Try = 0; Try < 200 && Energy == 0; ++Try) {
    for (Single S : RenderCard(*Card, 20, 44)) Energy += double(S) * S;
    if (Energy == 0) QTest::qWait(5);  // the reader fills its window ahead
  }
  EXPECT_GT(Energy, 0.0);
}

TEST_F(RepositoryWindows, DamagedOrForeignFilesChangeNothing) {
  const std::string Cut = dir + "cut.wav";
  {
    std::ofstream Out(Cut, std::ios::binary);
    Out << "RIFF\x24\x10\0\0WAVEfmt ";  // ends inside the format chunk
  }
  const std::string Text = dir + "notes.txt";
  std::ofstream(Text) << "hello";
  for (const std::string& F : {Cut, Text}) {
    // Cleared for each file, so the count of 1 below means one message per refused file and not a
    // running total.
    errors.clear();
    file = F;
    TModalDriver D;
    D.On("AForm_AudioFiles", [](QWidget* W) {
      Child<QTableWidget>(W, "sgFiles")->setCurrentCell(2, 0);
      static_cast<TAForm_AudioFiles*>(W)->SetFileClick();
      Press(W, "btnOk");
    });
    // The window is left with OK, yet the result is false because the refused file left nothing
    // changed in the repository.
    EXPECT_FALSE(ExecuteAudioFilesDialog(seq->AudioFiles())) << F;
    EXPECT_EQ(errors.size(), 1u) << F;
    EXPECT_EQ(seq->AudioFiles()->Count(), 0) << F;
  }
}

// Cancel has to bring back the entries as they were on opening. Two entries are used so that the
// one cleared and the one left alone are both checked.
TEST_F(RepositoryWindows, CancelUndoesEverythingDoneInTheWindow) {
  if (!Have(kWav) || !Have(kIconWav)) GTEST_SKIP() << "sound files are not installed";
  ASSERT_TRUE(AddRepositoryFile(*seq->AudioFiles(), 0, kWav));
  ASSERT_TRUE(AddRepositoryFile(*seq->AudioFiles(), 7, kIconWav));
  // A caption of its own shows that Cancel keeps the entry's other data too, not just its file
  // name.
  seq->AudioFiles()->FindEntry(7)->Caption = "Cembalo";
  TModalDriver D;
  D.On("AForm_AudioFiles", [](QWidget* W) {
    // No row is chosen first, and the row emptied is the one for key 0.
    static_cast<TAForm_AudioFiles*>(W)->ClearClick();
    EXPECT_EQ(Child<QTableWidget>(W, "sgFiles")->item(0, 1)->text(), "---");
    Press(W, "btnCancel");
  });
  EXPECT_FALSE(ExecuteAudioFilesDialog(seq->AudioFiles()));
  ASSERT_EQ(seq->AudioFiles()->Count(), 2);
  EXPECT_EQ(seq->AudioFiles()->FindEntry(7)->Caption, "Cembalo");
  EXPECT_EQ(seq->AudioFiles()->GetFileName(0), kWav);
}

// The editor is opened for key 3, but its change button leads to the picker, where key 9 is
// chosen. Tune and caption entered after that belong to entry 9, and entry 3 keeps its tune of 0.
TEST_F(RepositoryWindows, EntryEditorAndPicker) {
  if (!Have(kWav) || !Have(kIconWav)) GTEST_SKIP() << "sound files are not installed";
  ASSERT_TRUE(AddRepositoryFile(*seq->AudioFiles(), 3, kWav));
  ASSERT_TRUE(AddRepositoryFile(*seq->AudioFiles(), 9, kIconWav));
  seq->AudioFiles()->FindEntry(9)->Caption = "Cembalo";
  TModalDriver D;
  D.On("AForm_EditAudioFile", [](QWidget* W) {
    EXPECT_EQ(Child<QLabel>(W, "lblFilename")->text().toStdString(), kWav);
    // Opens the picker inside the editor, and the steps registered for it below run before this
    // call returns. That is why the label can be checked straight away.
    Press(W, "btnChange");
    EXPECT_EQ(Child<QLabel>(W, "lblFilename")->text().toStdString(), kIconWav);
    Child<QSpinBox>(W, "aeTune")->setValue(-5);
    Child<QLineEdit>(W, "edtCaption")->setText("Harpsichord");
    Press(W, "btnOk");
  });
  D.On("AForm_SelAudioFile", [](QWidget* W) {
    auto* L = Child<QListWidget>(W, "lbFiles");
    ASSERT_EQ(L->count(), 2);
    // The picker lists filled entries only, so row 1 is the second entry, key 9, and not key 1.
    EXPECT_EQ(L->item(1)->text(), "9 :- Cembalo");
    Press(W, "btnOk");  // nothing chosen: stays open
    EXPECT_TRUE(W->isVisible());
    L->setCurrentRow(1);
    Press(W, "btnOk");
  });
  EXPECT_TRUE(EditAudioFileDialog(seq->AudioFiles(), 3));
  EXPECT_EQ(seq->AudioFiles()->FindEntry(9)->Tune(), -5);
  EXPECT_EQ(seq->AudioFiles()->FindEntry(9)->Caption, "Harpsichord");
  EXPECT_EQ(seq->AudioFiles()->FindEntry(3)->Tune(), 0);
}

namespace {

// The wave editor's round trip, faked: each file handed over is "saved" as
// a copy under a new name in the test folder.
struct TFakeWaveEditor {
  // The callback captures this object, so it must stay in place while the editor is registered.
  // The folder name is joined directly to the file name and has to end with a slash.
  explicit TFakeWaveEditor(std::string Folder) : Dir(std::move(Folder)) {
    SetRepositoryWaveEditor([this](TQNAudioFileItems& Items) {
      ++Calls;
      for (TQNAudioFileItem& I : Items) {
        Keys.push_back(I.Key);
        const std::string Saved = Dir + "edited-" + std::to_string(I.Key) + ".wav";
        // Overwriting lets the same key be edited again in one test; without it copy_file would
        // throw on the existing copy.
        fs::copy_file(I.Path, Saved, fs::copy_options::overwrite_existing);
        // The result goes back through the list itself: the item gets the new path and is marked
        // as changed, and true reports the round trip as done.
        I.Path = Saved;
        I.Changed = 1;
      }
      return true;
    });
  }
  ~TFakeWaveEditor() { SetRepositoryWaveEditor({}); }
  std::string Dir;
  int Calls = 0;
  std::vector<Integer> Keys;
};

// The row is scrolled into view first, because the click is sent to viewport coordinates and a row
// outside the visible part could not be hit.
void ClickRow(QTableWidget* T, int Row, Qt::KeyboardModifiers Mods = {}) {
  T->scrollToItem(T->item(Row, 0));
  QTest::mouseClick(T->viewport(), Qt::LeftButton, Mods, T->visualItemRect(T->item(Row, 1)).center());
}

}  // namespace

TEST_F(RepositoryWindows, EditFilesHandsTheSelectedRowsToTheWaveEditorAndTakesTheSavedFiles) {
  if (!Have(kWav) || !Have(kIconWav)) GTEST_SKIP() << "sound files are not installed";
  // Keys 3 and 4 are neighbours and become the selection, while key 6 is filled but left out. Key
  // 4 gets a different file, so a mix-up of the two would have something to show.
  for (Integer K : {3, 4, 6}) ASSERT_TRUE(AddRepositoryFile(*seq->AudioFiles(), K, K == 4 ? kIconWav : kWav));
  TFakeWaveEditor Editor(dir);
  TModalDriver D;
  D.On("AForm_AudioFiles", [](QWidget* W) {
    auto* T = Child<QTableWidget>(W, "sgFiles");
    ClickRow(T, 3);
    // Shift extends the selection from row 3, giving rows 3 to 4.
    ClickRow(T, 4, Qt::ShiftModifier);
    QAction* Edit = W->findChild<QAction*>("EditFiles1");
    ASSERT_NE(Edit, nullptr);
    EXPECT_EQ(Edit->text(), "Edit File/s");
    Edit->trigger();
    EXPECT_TRUE(T->item(3, 4)->text().endsWith("edited-3.wav"));
    EXPECT_TRUE(T->item(4, 4)->text().endsWith("edited-4.wav"));
    Press(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteAudioFilesDialog(seq->AudioFiles()));
  EXPECT_EQ(Editor.Calls, 1) << "one run of adjacent rows, one round trip";
  EXPECT_EQ(Editor.Keys, (std::vector<Integer>{3, 4}));
  EXPECT_EQ(seq->AudioFiles()->GetFileName(3), dir + "edited-3.wav");
  EXPECT_EQ(seq->AudioFiles()->GetFileName(4), dir + "edited-4.wav");
  EXPECT_EQ(seq->AudioFiles()->GetFileName(6), kWav) << "a row not selected is not handed over";
  EXPECT_TRUE(errors.empty());
}

// The first half accepts an edit made directly in the entry editor. The second makes one from the
// repository window and cancels at both levels, with entry 2 showing how far back that cancel
// reaches.
TEST_F(RepositoryWindows, TheEntryEditorsEditButtonTakesTheSavedFileAndCancelOfTheWindowUndoesIt) {
  if (!Have(kWav)) GTEST_SKIP() << "sound files are not installed";
  ASSERT_TRUE(AddRepositoryFile(*seq->AudioFiles(), 2, kWav));
  TFakeWaveEditor Editor(dir);
  TModalDriver D;
  D.On("AForm_EditAudioFile", [this](QWidget* W) {
    EXPECT_EQ(Child<QLabel>(W, "lblFilename")->text().toStdString(), kWav);
    Press(W, "btnEdit");
    EXPECT_EQ(Child<QLabel>(W, "lblFilename")->text().toStdString(), dir + "edited-2.wav");
    Press(W, "btnOk");
  });
  EXPECT_TRUE(EditAudioFileDialog(seq->AudioFiles(), 2));
  EXPECT_EQ(Editor.Keys, (std::vector<Integer>{2}));
  EXPECT_EQ(seq->AudioFiles()->GetFileName(2), dir + "edited-2.wav");

  // From the repository window: the entry editor cancelled after "Edit",
  // then the window cancelled: the entry keeps the name it had.
  ASSERT_TRUE(AddRepositoryFile(*seq->AudioFiles(), 5, kWav));
  D.On("AForm_AudioFiles", [](QWidget* W) {
    auto* T = Child<QTableWidget>(W, "sgFiles");
    ClickRow(T, 5);
    // Runs the nested entry editor to its end. The row then shows the edited file although that
    // editor was cancelled, so the edit lasts until the repository window itself is cancelled.
    static_cast<TAForm_AudioFiles*>(W)->EditFileClick();
    EXPECT_TRUE(T->item(5, 4)->text().endsWith("edited-5.wav"));
    Press(W, "btnCancel");
  });
  // Registered under the same name as the steps of the first half, this time ending in Cancel. It
  // has to be in place before the window below opens.
  D.On("AForm_EditAudioFile", [](QWidget* W) {
    Press(W, "btnEdit");
    Press(W, "btnCancel");
  });
  EXPECT_FALSE(ExecuteAudioFilesDialog(seq->AudioFiles()));
  EXPECT_EQ(seq->AudioFiles()->GetFileName(5), kWav);
  // This edit was accepted before the window opened, so cancelling the window does not touch it.
  EXPECT_EQ(seq->AudioFiles()->GetFileName(2), dir + "edited-2.wav");
}
