// Every command of a project window as the project list makes it: each
// enabled action reaches its handler, each disabled one says why, no two
// window-wide actions share a key, and the song's questions (timebase,
// track copy, count-in) are answered by their dialogs. The main window's
// About and export go where the project window's do.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <map>
#include <set>

#include "foundation/app/vornaapp.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/base/qnmessages.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/arrangement/sequencerwindow.h"
#include "studio/ui/edittools/edittooldialogs.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/songdialogs/songdialog.h"
#include "studio/ui/tests/studiouitest.h"

namespace {

// Closes every modal window and popup that opens, recording its name, so
// that no command can hang the test.
class Closer {
 public:
  // A command that opens a modal dialog blocks inside trigger() until the dialog ends. The timer
  // still fires in the dialog's own event loop, so every 10 ms one popup and one modal window can
  // be dealt with from there.
  Closer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* p = QApplication::activePopupWidget()) {
        seen.push_back(p->objectName().toStdString());
        p->close();
      }
      if (QWidget* m = QApplication::activeModalWidget()) {
        seen.push_back(m->objectName().toStdString());
        // The name is already recorded when answer is asked. If answer returns true, the window is
        // left alone on this tick; if it is still open 10 ms later, it is recorded and asked
        // again. False falls through to the cancel below.
        if (answer && answer(m)) return;
        if (auto* d = qobject_cast<QDialog*>(m))
          d->reject();
        else
          m->close();
      }
    });
    timer_.start();
  }
  // Object names in the order the windows were met. One window can appear more than once, so tests
  // search this list instead of comparing it whole.
  std::vector<std::string> seen;
  // Answers a window itself when it returns true.
  std::function<bool(QWidget*)> answer;

 private:
  QTimer timer_;
};

// Gives each test one new project in its own window, with every question answered by a fixed reply
// and messages and addresses gathered in vectors. The handlers are shared by the whole process, so
// SetUp installs them before the first project exists and TearDown clears those that point into
// the fixture.
class ProjectActions : public ::testing::Test {
 protected:
  void SetUp() override {
    StudioTestApp();
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    SetConfirmationHandler([](const std::string&) { return false; });
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
    ProjectDialogs().AskOpenProjectFile = [] { return std::string(); };
    ProjectDialogs().AskMidiFile = [] { return std::string(); };
    ProjectDialogs().ShowInfo = [this](const std::string& t) { infos.push_back(t); };
    SetSongFileQuestion([](bool, const std::string&, const std::string&, const std::string&) { return std::string(); });
    TAForm_VozivArudide::UrlOpener = [this](const std::string& u) {
      urls.push_back(u);
      return true;
    };
    SetInformationHandler([this](const std::string& t) { infos.push_back(t); });
    InstallProjectWindowFactory();
    list = std::make_unique<TProjectList>(nullptr);
    // A fatal failure here skips the test body but still runs TearDown, so the tests can use
    // project and win without checking them for null.
    ASSERT_TRUE(list->NewProject());
    project = dynamic_cast<TVornaProject*>(list->GetProject(0));
    ASSERT_NE(project, nullptr);
    win = dynamic_cast<TAForm_Main*>(project->MainForm());
    ASSERT_NE(win, nullptr);
    project->BringToFront();
    QCoreApplication::processEvents();
  }
  // The order matters. The closer stops first, then the list goes while the handlers can still
  // take its questions, and only then are the handlers that capture this fixture cleared.
  void TearDown() override {
    closer.reset();
    list.reset();
    SetProjectWindowFactory(nullptr);
    TAForm_VozivArudide::UrlOpener = nullptr;
    SetSongFileQuestion(nullptr);
    SetInformationHandler(nullptr);
    SetConfirmationHandler(nullptr);
    SetErrorMessageHandler(nullptr);
    ProjectDialogs().ShowInfo = nullptr;
  }
  TSequencer* Song() const { return project->Sequencer(); }

  std::unique_ptr<Closer> closer = std::make_unique<Closer>();
  std::unique_ptr<TProjectList> list;
  // Both pointers are borrowed from what the list made, and must not be used once the list is
  // reset.
  TVornaProject* project = nullptr;
  TAForm_Main* win = nullptr;
  std::vector<std::string> errors, infos, urls;
};

TEST_F(ProjectActions, EveryEnabledActionReachesItsHandlerAndEveryDisabledOneSaysWhy) {
  Song()->Tracks()->AddTrack(1);
  // The commands each action runs (bound by the project's set-up), and
  // what the user sees of some of them.
  const std::set<std::string> commands = {
      "actFileNew", "actFileOpen", "actExportToAudio", "actImportMidiFile", "actViewSequencer", "actEditSampler",
      "actEditTempos", "actGlobals", "actMetronome", "actMeterKey", "actSysX", "actMarkers", "actEventTable",
      "actNewTrackEditor", "actTranspose", "actScaleVelocities", "actQuantize", "actRhythmQuantize",
      "actRandomize", "actTimeshift", "actLengthPercentage", "actLengthFixed", "actInterpolate", "actThindata",
      "actForceToKey", "actFillBetweenTimes", "actRandomBetweenTimes", "actRandomSequence", "actHarmony",
      "actControllersForNotes", "actCut", "actCutLimited", "actCopy", "actCopyLimited", "actPaste",
      "actPasteToOneTrack", "actDeleteSelection", "actActiveMeterKey", "actBeatCalculator", "actHelpContents",
      "actMail", "actHomepage", "actProjInfo", "actKeyboard", "actSynthSettings"};
  // Actions whose window must be seen as well, by object name: triggering actMarkers has to leave
  // AForm_Markers in the closer's list.
  const std::map<std::string, std::string> windows = {
      {"actMarkers", "AForm_Markers"}, {"actMetronome", "AForm_Metronome"}, {"actProjInfo", "AForm_ProjectInfo"}};
  // Undo, Redo and Clear Undos wait for something to undo.
  const std::set<std::string> byState = {"actUndo", "actRedo", "actClearUndos"};
  // findChildren also looks inside child windows. Comparing with win->Action keeps only the action
  // this window itself finds under that name, so a child's action of the same name is not run.
  std::vector<QAction*> actions;
  for (QAction* a : win->findChildren<QAction*>())
    if (a->objectName().startsWith("act") && win->Action(a->objectName().toStdString().c_str()) == a)
      actions.push_back(a);
  ASSERT_GT(actions.size(), 60u);  // the list was found
  for (QAction* a : actions) {
    const std::string name = a->objectName().toStdString();
    SCOPED_TRACE(name);
    if (!a->isEnabled()) {
      if (!byState.count(name)) {
        EXPECT_FALSE(a->property("disabledReason").toString().isEmpty());
      }
      continue;
    }
    // Commands that end the test's song or leave it playing are run last.
    if (name == "actFileNew" || name == "actFileOpen") continue;
    // Cleared for each action, so that a window opened by an earlier one cannot satisfy the check
    // for this one.
    closer->seen.clear();
    a->trigger();
    QCoreApplication::processEvents();
    // LastAction is checked for everything triggered, LastCommand only for the names in commands.
    EXPECT_EQ(win->LastAction(), name);
    if (commands.count(name)) {
      EXPECT_EQ(win->LastCommand(), name);
    }
    auto w = windows.find(name);
    if (w != windows.end()) {
      EXPECT_NE(std::find(closer->seen.begin(), closer->seen.end(), w->second), closer->seen.end());
    }
    // The next action must start from a stopped song, whatever this one began.
    if (Song()->Playing() || Song()->Recording()) Song()->Stop();
  }
  for (const char* name : {"actFileOpen", "actFileNew"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(win->Action(name)->isEnabled());
    win->Action(name)->trigger();
    EXPECT_EQ(win->LastCommand(), name);
  }
  // Help > Contact and Homepage open only the maker's addresses.
  EXPECT_EQ(urls, (std::vector<std::string>{"mailto:contact@vorna-kq.example", "http://www.vorna-kq.example"}));
}

TEST_F(ProjectActions, NoTwoWindowWideActionsShareAKey) {
  // The arrangement window is opened first so that its actions are among the children of win and
  // take part in the comparison.
  win->Action("actViewSequencer")->trigger();
  QCoreApplication::processEvents();
  ASSERT_NE(win->findChild<TAForm_Sequencer*>(), nullptr);
  std::map<QString, QString> owner;
  for (QAction* a : win->findChildren<QAction*>()) {
    // A shortcut with widget context works only while its own widget has the focus, so it may
    // repeat a window-wide key.
    if (a->shortcut().isEmpty() || a->shortcutContext() == Qt::WidgetShortcut) continue;
    const QString key = a->shortcut().toString();
    // emplace keeps the first owner when the key is taken and returns fresh as false, so the
    // message can name both actions.
    auto [it, fresh] = owner.emplace(key, a->objectName());
    EXPECT_TRUE(fresh) << key.toStdString() << ": " << it->second.toStdString() << " and "
                       << a->objectName().toStdString();
  }
  // The key text is built by the same QKeySequence conversion as in the loop. A key nobody owns
  // yields an empty name here and fails the comparison.
  EXPECT_EQ(owner[QKeySequence(Qt::CTRL | Qt::Key_C).toString()], "actCopy");
  EXPECT_EQ(owner[QKeySequence(Qt::CTRL | Qt::Key_Delete).toString()], "actDeleteSelection");

  // Ctrl+C in the track list copies the track (its number is asked),
  // not the window-wide Edit > Copy.
  Song()->Tracks()->AddTrack(1);
  auto* arrangement = win->findChild<TAForm_Sequencer*>();
  // The track was added after the window opened, so the rows are refreshed before row 1 is
  // selected. The focus is set because the meaning of Ctrl+C depends on it.
  arrangement->TrackGrid()->RefreshRows();
  arrangement->TrackGrid()->SelectTrackRow(1);
  arrangement->TrackGrid()->setFocus();
  closer->seen.clear();
  QTest::keyClick(arrangement->TrackGrid(), Qt::Key_C, Qt::ControlModifier);
  QCoreApplication::processEvents();
  // No answer is set in this test, so the closer cancels the number question. Its name in the list
  // is enough to show that the track's copy was reached.
  EXPECT_NE(std::find(closer->seen.begin(), closer->seen.end(), "TAForm_GetValue"), closer->seen.end());
  EXPECT_NE(win->LastAction(), "actCopy");
}

TEST_F(ProjectActions, TimebaseAndTrackCopyAskTheirNumbersInTheirDialogs) {
  TSequencerTrack* t = Song()->Tracks()->AddTrack(1);
  TEventRecord* e = NewEventRecord();
  e->Kind = ekNoteOn;
  e->Time = 240;
  e->Data1 = 60;
  e->Data2 = 100;
  e->Duration = 60;
  t->Events()->Add(e);
  std::vector<std::string> titles;
  // Runs from the closer's timer while a dialog is open. The timebase window is known by its class
  // and the number question by its aeValue field; any other window returns false and is cancelled,
  // though its name still lands in titles.
  closer->answer = [&titles](QWidget* m) {
    titles.push_back(m->objectName().toStdString());
    auto ok = [m] { QTest::mouseClick(m->findChild<QPushButton*>("btnOk"), Qt::LeftButton); };
    // The timebase's choice, then OK; the number question: track 5.
    if (auto* tb = qobject_cast<TAFormTimebase*>(m)) {
      tb->Item(240)->click();
      ok();
      return true;
    }
    if (auto* value = m->findChild<TAudioEdit*>("aeValue")) {
      value->SetValue(5);
      ok();
      return true;
    }
    return false;
  };
  // The change cannot be undone: the user confirms both warnings.
  EditToolWarningHandler() = [](const std::string&) { return true; };
  // Replaces the fixture's handler, which refuses every confirmation.
  SetConfirmationHandler([](const std::string&) { return true; });
  win->Action("actTimebase")->trigger();
  EXPECT_EQ(Song()->TPQN(), 240);
  // The note keeps its musical place: time 240 becomes 480 when the TPQN doubles from 120 to 240.
  EXPECT_EQ(t->Events()->Event(0)->Time, 480);
  ASSERT_TRUE(Song()->CopyTrackDialog(1));
  ASSERT_NE(Song()->Tracks()->FindTrack(5), nullptr);
  EXPECT_EQ(Song()->Tracks()->FindTrack(5)->Events()->Count(), 1);
  // Exact list: each dialog was asked once, in this order, and no other modal window came up.
  EXPECT_EQ(titles, (std::vector<std::string>{"TAFormTimebase", "TAForm_GetValue"}));
  // TearDown does not clear this handler, so the test does it.
  EditToolWarningHandler() = nullptr;
}

TEST_F(ProjectActions, RecordingCountsInWithTheMetronomeFirst) {
  Song()->Tracks()->AddTrack(1);
  // A count-in length of 1 makes recording ask through the count-in window, which the closer then
  // cancels.
  Song()->Metronome()->FCountInLength = 1;
  Song()->Metronome()->FClickWhileRecording = 1;
  // Cancelled: the song stays stopped and nothing is recorded.
  win->Action("actRecord")->trigger();
  EXPECT_NE(std::find(closer->seen.begin(), closer->seen.end(), "AForm_CountIn"), closer->seen.end());
  EXPECT_FALSE(Song()->Recording());
  EXPECT_FALSE(Song()->Playing());
}

}  // namespace

// The main window's export and About reach the song's own.
TEST(MainWindowCommands, ExportGoesToTheSongsExportAndAboutShowsTheAboutBox) {
  StudioTestApp();
  InstallStandInProjectWindowFactory();
  ResetSongFileOps();
  std::vector<std::string> errors;
  SetErrorMessageHandler([&](const std::string& t) { errors.push_back(t); });
  std::vector<TSequencer*> asked;
  // The hook is shared by the process, so the earlier one is kept and put back at the end.
  TExportDialogHook old = ExportDialogHook();
  SetExportDialogHook([&](TSequencer* s, TExportRequest&) {
    asked.push_back(s);
    return false;
  });
  Closer closer;
  {
    // The form lives in an inner block so that it is gone before the hooks that capture this
    // test's local vectors are replaced.
    TAForm_VozivArudide form;
    form.show();
    ASSERT_TRUE(form.Projects()->NewProject());
    auto* p = dynamic_cast<TVornaProject*>(form.Projects()->GetProject(0));
    ASSERT_NE(p, nullptr);
    form.findChild<QAction*>("miExportAudio1")->trigger();
    // Compares pointers: the export was asked for once, and for this project's own song.
    EXPECT_EQ(asked, std::vector<TSequencer*>{p->Sequencer()});
    // The message is built only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    form.findChild<QAction*>("About1")->trigger();
    EXPECT_NE(std::find(closer.seen.begin(), closer.seen.end(), "AForm_About"), closer.seen.end());
    form.Projects()->CloseAll();
  }
  SetExportDialogHook(old);
  SetErrorMessageHandler(nullptr);
  SetProjectWindowFactory(nullptr);
}

TEST(ContactAddresses, OnlyPlainMailAndWebPagesAreOpened) {
  StudioTestApp();
  std::vector<std::string> opened, errors;
  // Records the address instead of handing it to the system, and reports success.
  TAForm_VozivArudide::UrlOpener = [&](const std::string& u) {
    opened.push_back(u);
    return true;
  };
  SetErrorMessageHandler([&](const std::string& t) { errors.push_back(t); });
  struct {
    const char* Address;
    bool Web;
    const char* Opened;  // nullptr: refused
  } cases[] = {
      {"  me@example.org ", false, "mailto:me@example.org"},
      {"me@example.org?attach=/etc/passwd", false, nullptr},
      {"me@example.org\nBcc: x@y", false, nullptr},
      {"a@b@c", false, nullptr},
      {"www.example.org/page", true, "http://www.example.org/page"},
      {"https://example.org/a?b=1", true, "https://example.org/a?b=1"},
      {"file:///etc/passwd", true, nullptr},
      {"javascript://alert(1)", true, nullptr},
      {"smb://host/share", true, nullptr},
      {"http://user:pw@host/", true, nullptr},
  };
  for (auto& c : cases) {
    // Both lists start empty for each case, so the counts below belong to this address alone.
    opened.clear();
    errors.clear();
    const bool ok = c.Web ? TAForm_VozivArudide::OpenWebAddress(c.Address) : TAForm_VozivArudide::OpenMailTo(c.Address);
    EXPECT_EQ(ok, c.Opened != nullptr) << c.Address;
    if (c.Opened) {
      EXPECT_EQ(opened, std::vector<std::string>{c.Opened}) << c.Address;
    } else {
      EXPECT_TRUE(opened.empty()) << c.Address;
      // A refusal must be reported to the user exactly once, not dropped silently.
      EXPECT_EQ(errors.size(), 1u) << c.Address;
    }
  }
  TAForm_VozivArudide::UrlOpener = nullptr;
  SetErrorMessageHandler(nullptr);
}
