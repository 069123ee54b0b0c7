// The tools list, the on-screen keyboard and the synthesizer settings as
// the user works them.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/base/qnmessages.h"
#include "rack/rack/synth.h"
#include "rack/tonecellbase.h"
#include "sampler/model/sampler.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/edittools/toolsdialog.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/editcommands.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/songdialogs/keyboardform.h"
#include "studio/ui/tests/modaldriver.h"
#include "studio/ui/tests/projectwindow_testutil.h"

namespace fs = std::filesystem;

namespace {


// Reads the file byte for byte. A file that can't be opened gives an empty string, so a comparison
// with expected text fails instead of throwing.
std::string ReadAll(const std::string& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Fixture that collects error messages in a list instead of showing them, and installs the dialogs
// that tests open through the program's own entry points. Its files go into a tools folder under
// the test's home.
class ToolsDialog : public ProjectWindowTest {
 protected:
  void SetUp() override {
    ProjectWindowTest::SetUp();
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    InstallEditToolDialogs();
    InstallStudioDialogs();
    dir = home_.string() + "/tools/";
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Both handlers are dropped before the base fixture is torn down: the error handler captures
    // this fixture, and a file question can capture a test's local variables by reference.
    SetSongFileQuestion(nullptr);
    SetErrorMessageHandler(nullptr);
    ProjectWindowTest::TearDown();
  }
  std::string dir;
  std::vector<std::string> errors;
};

}  // namespace

// The expected results show what counts as a program: a lower-case .exe ending is enough without
// the execute bit, while the upper-case ending is refused. runme has no ending but has the owner's
// execute bit; plainfile has neither and is refused.
TEST_F(ToolsDialog, BrowseTakesProgramsAndRefusesOtherFiles) {
  // The two spellings are separate files only where file names are case-sensitive. Each stream is
  // a temporary, so its file is written and closed at the end of the statement.
  std::ofstream(dir + "NOTEPAD.EXE") << "x";
  std::ofstream(dir + "notepad.exe") << "x";
  std::ofstream(dir + "readme.txt") << "x";
  std::ofstream(dir + "plainfile") << "x";
  std::ofstream(dir + "runme") << "#!/bin/sh\n";
  fs::permissions(dir + "runme", fs::perms::owner_all);
  struct Case {
    const char* File;
    bool Taken;
    const char* Name;
  } Cases[] = {{"NOTEPAD.EXE", false, ""}, {"notepad.exe", true, "notepad"}, {"readme.txt", false, ""},
               {"plainfile", false, ""},   {"runme", true, "runme"}};
  for (const Case& C : Cases) {
    errors.clear();
    // A new form for every case, so a refused file can't appear to pass or fail because of text
    // left by the case before.
    TAForm_Tools F;
    F.SetUp();
    F.BrowseChosen(dir + C.File);
    EXPECT_EQ(F.edtFileName->text().toStdString(), C.Taken ? dir + C.File : "") << C.File;
    EXPECT_EQ(F.cbTools->currentText().toStdString(), C.Name) << C.File;
    EXPECT_EQ(errors, C.Taken ? std::vector<std::string>{} : std::vector<std::string>{kNotExecutableText}) << C.File;
  }
}

// Follows a tool through its whole life: chosen in the dialog, saved, listed in the menu, started
// with arguments, then deleted in a second visit to the dialog, which must empty the menu again.
TEST_F(ToolsDialog, AddedToolRunsWithItsArgumentsAndIsRemovedAgain) {
  // A program that writes the arguments it was given, one a line.
  const std::string Program = dir + "showargs";
  const std::string Out = dir + "args.txt";
  // The script writes to a .part file and renames it at the end. The wait below looks only for
  // args.txt, so it can't read a half-written list.
  std::ofstream(Program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + Out + ".part\nmv " +
                                Out + ".part " + Out + "\n";
  fs::permissions(Program, fs::perms::owner_all);
  // Answers the file question with the script's path, so btnBrowse needs no file chooser. Program
  // is captured by reference and has to outlive the handler's use.
  SetSongFileQuestion([&](bool, const std::string&, const std::string&, const std::string&) { return Program; });

  TAForm_VozivArudide Main;
  Main.show();
  TModalDriver D;
  // The callback is registered before the action is triggered, because the dialog opens and closes
  // inside that call.
  D.On("AForm_Tools", [&](QWidget* W) {
    Press(W, "btnBrowse");
    EXPECT_EQ(Child<QComboBox>(W, "cbTools")->currentText(), "showargs");
    // Blanks split words, quotes hold them together; nothing is shell syntax.
    auto* E = Child<QLineEdit>(W, "edtFileName");
    // Gives five arguments: two words, a;b, $(touch, the hacked path with its closing bracket, and
    // '*' with its single quotes kept. A shell would instead run touch and create the hacked file,
    // which is why its absence is checked afterwards.
    E->setText(E->text() + " \"two words\" a;b $(touch " + QString::fromStdString(dir) + "hacked) '*'");
    Press(W, "btnSave");
    Press(W, "btnOk");
  });
  Main.findChild<QAction*>("CustomizeTools1")->trigger();
  ASSERT_TRUE(fs::exists(TEnvToolsFile::DefaultFileName()));

  auto* Tools = Main.findChild<QMenu*>("Tools1");
  ASSERT_NE(Tools, nullptr);
  ASSERT_EQ(Tools->actions().size(), 1);
  EXPECT_EQ(Tools->actions()[0]->text(), "showargs");
  Tools->actions()[0]->trigger();
  // The program runs as a separate process, so its output comes later. The loop waits at most 500
  // times 20 ms, about ten seconds, and qWait keeps Qt's events running meanwhile.
  for (int i = 0; i < 500 && !fs::exists(Out); ++i) {
    QTest::qWait(20);
  }
  EXPECT_EQ(ReadAll(Out), "two words\na;b\n$(touch\n" + dir + "hacked)\n'*'\n");
  EXPECT_FALSE(fs::exists(dir + "hacked"));

  D.On("AForm_Tools", [](QWidget* W) {
    EXPECT_EQ(Child<QComboBox>(W, "cbTools")->currentText(), "showargs");
    Press(W, "btnDelete");
    Press(W, "btnOk");
  });
  Main.findChild<QAction*>("CustomizeTools1")->trigger();
  EXPECT_TRUE(Tools->actions().isEmpty());
}

// Two rules: Save inside the dialog changes nothing on disk until OK, and names are matched
// without regard to case. Saving EDITOR over Editor therefore leaves one entry, with the new
// spelling and the new path.
TEST_F(ToolsDialog, CancelAndOtherCaseNamesKeepTheFileRight) {
  TEnvToolsFile F;
  F.Add(TEnvTool{"Editor", "/usr/bin/editor"});
  ASSERT_TRUE(F.Save());
  // The raw bytes are kept, so the check after Cancel also notices a rewrite that would load as
  // the same tools.
  const std::string Before = ReadAll(TEnvToolsFile::DefaultFileName());
  TModalDriver D;
  D.On("AForm_Tools", [](QWidget* W) {
    Child<QComboBox>(W, "cbTools")->setEditText("Another");
    Child<QLineEdit>(W, "edtFileName")->setText("/bin/true");
    Press(W, "btnSave");
    Press(W, "btnCancel");
  });
  EXPECT_FALSE(ExecuteToolsDialog());
  EXPECT_EQ(ReadAll(TEnvToolsFile::DefaultFileName()), Before);

  D.On("AForm_Tools", [](QWidget* W) {
    Child<QComboBox>(W, "cbTools")->setEditText("EDITOR");
    Child<QLineEdit>(W, "edtFileName")->setText("/bin/ed");
    Press(W, "btnSave");
    Press(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteToolsDialog());
  // Loaded into a fresh object, so the values come from the file and not from the F filled above.
  TEnvToolsFile Back;
  ASSERT_TRUE(Back.Load());
  ASSERT_EQ(Back.Count(), 1);
  EXPECT_EQ(Back.Items(0)->Name, "EDITOR");
  EXPECT_EQ(Back.Items(0)->FileName, "/bin/ed");
}

// The file is seven bytes longer than TEnvTool::kSize. Even with a new tool saved and OK pressed,
// the dialog reports one error and leaves the bytes as they were, so the user's data isn't
// overwritten by a list that could not be loaded.
TEST_F(ToolsDialog, DamagedToolsFileIsReportedAndKept) {
  const std::string Bytes(TEnvTool::kSize + 7, 'x');
  std::ofstream(TEnvToolsFile::DefaultFileName(), std::ios::binary) << Bytes;
  TModalDriver D;
  D.On("AForm_Tools", [](QWidget* W) {
    Child<QComboBox>(W, "cbTools")->setEditText("New");
    Press(W, "btnSave");
    Press(W, "btnOk");
  });
  EXPECT_TRUE(ExecuteToolsDialog());
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(ReadAll(TEnvToolsFile::DefaultFileName()), Bytes);
}

// ---- Keyboard -----------------------------------------------------------------

namespace {

// A card that makes no sound: it notes the kind and number of each event it is sent, so a test can
// compare the exact sequence.
struct NoteCard : TToneCellBase {
  std::vector<std::pair<Integer, Integer>> notes;  // (kind, number)
  Integer PostEvent(const TToneCellEvent& e) override {
    notes.emplace_back(e.Kind, e.Number);
    return 0;
  }
};

// A rack with a single slot on port 2; other ports give null. The fixture sets its track to the
// same port, which is how the played notes reach the card.
struct OneCardRack : TCustomSynthMaster {
  TToneCellSlot slot;
  TToneCellSlot* GetCardSlot(Integer port) override { return port == 2 ? &slot : nullptr; }
  void ResetAllCards() override {}
  bool ContainsCard(TToneCell* const* card) override { return slot.Card == card; }
};

class KeyboardWindow : public ProjectWindowTest {
 protected:
  // Open comes first because the window is needed for binding the dialogs. The card is put in the
  // slot before the rack goes to the sequencer, and track 1 is made the current synth track, so
  // keys played for the active track end up in the card.
  void SetUp() override {
    ProjectWindowTest::SetUp();
    Open();
    BindStudioDialogs(*win);
    rack.slot.Card = card.GetHandle();
    seq->SetSynthMaster(&rack);
    track = seq->Tracks()->AddTrack(1);
    track->SetPort(2);
    track->SetTrackType(ttSynth);
    seq->Tracks()->SetCurrentTrack(1);
  }
  // Opens the keyboard through the window's action, as a user would. It returns a value and so
  // can't use ASSERT; callers check for null themselves.
  TAForm_Keyboard* Show() {
    win->Action("actKeyboard")->trigger();
    auto* K = win->findChild<TAForm_Keyboard*>("AForm_Keyboard");
    EXPECT_NE(K, nullptr);
    return K;
  }
  // Turns (on, number) pairs into the card's own event kinds, to keep the expected lists short.
  std::vector<std::pair<Integer, Integer>> Notes(std::initializer_list<std::pair<bool, Integer>> L) {
    std::vector<std::pair<Integer, Integer>> V;
    for (auto [On, N] : L) V.emplace_back(On ? kCardEventNoteOn : kCardEventNoteOff, N);
    return V;
  }
  OneCardRack rack;
  NoteCard card;
  TSequencerTrack* track = nullptr;
};

}  // namespace

TEST_F(KeyboardWindow, ComputerKeysAndMouseReachTheCard) {
  TAForm_Keyboard* K = Show();
  ASSERT_NE(K, nullptr);
  EXPECT_TRUE(win->Action("actKeyboard")->isEnabled());
  // Z is the first C: base octave 4 gives 48; a held key repeats as one note.
  QTest::keyPress(K, Qt::Key_Z);
  QTest::keyPress(K, Qt::Key_Z, Qt::NoModifier, -1);
  // The press before this one is a second press without a release; this event carries the
  // auto-repeat flag, its last argument. Neither may start another note.
  QKeyEvent Repeat(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QString("z"), true);
  QApplication::sendEvent(K, &Repeat);
  QTest::keyRelease(K, Qt::Key_Z);
  QTest::keyClick(K, Qt::Key_Q);  // the second octave's C
  EXPECT_EQ(card.notes, Notes({{true, 48}, {false, 48}, {true, 60}, {false, 60}}));
  card.notes.clear();
  // The mouse on the third key (D).
  const int W = K->p->width() / 34;
  // x is two and a half key widths, the middle of the third white key. D lies two semitones above
  // the C at 48, hence 50.
  QTest::mousePress(K->p, Qt::LeftButton, {}, QPoint(2 * W + W / 2, 10));
  QTest::mouseRelease(K->p, Qt::LeftButton, {}, QPoint(2 * W + W / 2, 10));
  EXPECT_EQ(card.notes, Notes({{true, 50}, {false, 50}}));
}

TEST_F(KeyboardWindow, SamplerInstrumentsPlayOnTheProjectsSampler) {
  // The sampler window's preview hears the keys in "Sampler Instruments"
  // mode; once the keyboard is gone nothing points at the sampler.
  TSampler sampler;
  std::vector<std::pair<Integer, bool>> heard;
  int editor = 0;
  sampler.SetEditor(&editor, [&heard](Integer Note, bool On) { heard.emplace_back(Note, On); }, {});
  win->SetProjectObjects(seq.get(), nullptr, &sampler);
  // SetUp bound the dialogs before the window had this sampler, so they are bound again after it
  // is handed over.
  BindStudioDialogs(*win);
  TAForm_Keyboard* K = Show();
  ASSERT_NE(K, nullptr);
  K->SetOutputMode(TAForm_Keyboard::omSamplerInstruments);
  QTest::keyClick(K, Qt::Key_Z);
  EXPECT_EQ(heard, (std::vector<std::pair<Integer, bool>>{{48, true}, {48, false}}));
  EXPECT_TRUE(card.notes.empty());
  K->SetOutputMode(TAForm_Keyboard::omActiveTrack);  // the setting other tests start from
  // The keyboard is deleted while the sampler still exists, and the preview must be gone with it.
  delete K;
  EXPECT_FALSE(TAForm_Keyboard::SamplerPreview());
  // The sampler is local to this test while the window lives on until TearDown, so the window has
  // to let go of it here.
  win->SetProjectObjects(seq.get(), nullptr, nullptr);
}

TEST_F(KeyboardWindow, OctaveAndTransposeSteps) {
  TAForm_Keyboard* K = Show();
  ASSERT_NE(K, nullptr);
  // The base octave starts at 4, so four steps reach 0. Five more would give -5 but stop at -2,
  // the lowest octave.
  for (int i = 0; i < 4; ++i) K->FormKeyDown(TPCKey::Down);
  EXPECT_EQ(K->BaseOctave(), 0);
  for (int i = 0; i < 5; ++i) K->FormKeyDown(TPCKey::Down);
  EXPECT_EQ(K->BaseOctave(), -2);
  EXPECT_EQ(K->lblB->text(), "Base Octave -2");
  K->FormKeyDown(TPCKey::Left);
  EXPECT_EQ(K->Transpose(), 0);  // no negative transpose at -2
  // Up raises the base octave to -1 and Right the transpose to 1, so the first C key reads C#-1
  // and the one two octaves higher C#1.
  K->FormKeyDown(TPCKey::Up);
  K->FormKeyDown(TPCKey::Right);
  EXPECT_EQ(K->lblT->text(), "Transpose 1");
  EXPECT_EQ(K->CLabel(0), "C#-1");
  EXPECT_EQ(K->CLabel(2), "C#1");
  // Three steps take the transpose from 1 to -2. Two semitones under C is A#, which belongs to the
  // octave below, so -1 becomes -2 in the label.
  for (int i = 0; i < 3; ++i) K->FormKeyDown(TPCKey::Left);
  EXPECT_EQ(K->CLabel(0), "A#-2");  // one octave lower under a negative transpose
}

TEST_F(KeyboardWindow, RecordsOnlyWhileTheSongRecords) {
  // Without recording the notes play but nothing lands in the track.
  TAForm_Keyboard* K = Show();
  ASSERT_NE(K, nullptr);
  QTest::keyClick(K, Qt::Key_X);
  // The two entries are the on and off of one click. They prove the key was played, so an empty
  // track can't simply mean that it was ignored.
  EXPECT_EQ(card.notes.size(), 2u);
  EXPECT_EQ(track->Events()->Count(), 0);
}

// ---- Synthesizer settings -----------------------------------------------------

namespace {
// Keeps every settings record it is given and then passes it on, so a test sees both the history
// and the resulting state.
struct WatchedRack : TSynth {
  std::vector<TSynthSettings> applied;
  void ApplySettings(const TSynthSettings& S) override {
    applied.push_back(S);
    TSynth::ApplySettings(S);
  }
};
}  // namespace

using SynthSettingsDialog = ToolsDialog;

// Apply sends the edited value to the rack at once, so Cancel has to send the stored settings
// back. That makes two calls: first 2000, then the old safety time. The dialog returns false for
// Cancel and true for OK.
TEST_F(SynthSettingsDialog, ApplyCancelAndDefaults) {
  WatchedRack Rack;
  const TSynthSettings Stored = Rack.Settings();
  TModalDriver D;
  D.On("AForm_ThreadPriority", [](QWidget* W) {
    Child<QSpinBox>(W, "aeSafetyTime")->setValue(2000);
    Press(W, "btnApply");
    Press(W, "btnCancel");
  });
  EXPECT_FALSE(Rack.SettingsDialog());
  ASSERT_EQ(Rack.applied.size(), 2u);
  EXPECT_EQ(Rack.applied[0].SafetyTime, 2000);
  EXPECT_EQ(Rack.applied[1].SafetyTime, Stored.SafetyTime);
  EXPECT_EQ(Rack.Settings().SafetyTime, Stored.SafetyTime);

  Rack.applied.clear();
  D.On("AForm_ThreadPriority", [](QWidget* W) {
    Press(W, "btnDefaults");
    // Read before OK is pressed: the defaults must already show in the controls, not just arrive
    // in the rack.
    EXPECT_EQ(Child<QSpinBox>(W, "aeParamUpdate")->value(), 512);
    Press(W, "btnOk");
  });
  EXPECT_TRUE(Rack.SettingsDialog());
  EXPECT_EQ(Rack.Settings().SafetyTime, 500);
  EXPECT_EQ(Rack.Settings().ParamUpdate, 512);
  EXPECT_EQ(Rack.Settings().OverloadLimit, 375);
  EXPECT_EQ(Rack.Settings().AutoTimeout, 1);
  EXPECT_FALSE(Rack.applied.empty());
}
