// The main window as the user works it: menus and actions by objectName,
// the project list box, the reopen menu, open commands and notifications.
#include "studio/ui/mainform/vornamainform.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/tests/studiouitest.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the calling test.
std::string ReadAll(const std::string& p)
{
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a new main window for each test and replaces what it would ask of the outside. Song loads
// and saves are logged in calls, dialogs answer from openName, saveName and answer, and error
// messages collect in errors. A test sets those members first, triggers an action by its
// objectName, then compares the logs and the window.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    StudioTestApp();
    dir = SystemDir + "mainform/";
    fs::create_directories(dir);
    // Has to go before the window is built: entries left by an earlier test would show in the
    // reopen menu and upset the item counts.
    fs::remove(TProjectList::HistoryFileName());
    // With the quick bar off the project list has no rows at all, not even the "No Projects Open
    // ..." one, so Rows() would have nothing to compare.
    VornaApp->xVozivArudideQuickBar = true;
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    InstallStandInProjectWindowFactory();
    ResetSongFileOps();
    // Logs the path before deciding, so a failed load is in calls too. Only the presence of the
    // key in fails counts: an entry set to false would also make the load fail.
    SongFileOps().Load = [this](TVornaProject& p, const std::string& path) {
      calls.push_back("load " + path);
      return !fails.count(path);
    };
    // Writes a real file because the reopen menu leaves out paths that do not exist on disk; the
    // tests that count its items after a save depend on this.
    SongFileOps().Save = [this](TVornaProject&, const std::string& path) {
      calls.push_back("save " + path);
      std::ofstream(path) << "song";
      return true;
    };
    ProjectDialogs().AskOpenProjectFile = [this] { return openName; };
    // The proposed name goes into the same log as the saves, which lets a test check both the
    // proposal and that the question came before the write.
    ProjectDialogs().AskSaveFileName = [this](const std::string& proposed) {
      calls.push_back("ask " + proposed);
      return saveName;
    };
    ProjectDialogs().AskSaveChanges = [this](const std::string&) { return answer; };
    form = new TAForm_VozivArudide();
    form->show();
  }
  void TearDown() override
  {
    delete form;
    SetProjectWindowFactory(nullptr);
    ResetSongFileOps();
    SetErrorMessageHandler(nullptr);
    fs::remove_all(dir);
  }
  // Uses EXPECT because gtest's ASSERT macros cannot return from a function that has a result. A
  // missing object is reported by name and null is returned, so a caller that may go on after a
  // failure has to check the pointer, as Trigger does.
  template <class T>
  T* Find(const char* name)
  {
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Trigger(const char* name)
  {
    if (QAction* a = Find<QAction>(name)) a->trigger();
  }
  // Creates the file for real, as the history checks that its paths exist. The content does not
  // matter, since the Load hook never reads it.
  std::string File(const std::string& name)
  {
    std::string p = dir + name;
    std::ofstream(p) << "x";
    return p;
  }
  QStringList Rows()
  {
    QStringList r;
    auto* lb = Find<QListWidget>("lbProjects");
    for (int i = 0; i < lb->count(); ++i) r << lb->item(i)->text();
    return r;
  }
  TStandInProjectWindow* Window(int i)
  {
    auto* p = dynamic_cast<TVornaProject*>(form->Projects()->GetProject(i));
    return p ? dynamic_cast<TStandInProjectWindow*>(p->MainForm()) : nullptr;
  }

  TAForm_VozivArudide* form = nullptr;
  std::string dir, openName, saveName;
  std::vector<std::string> errors, calls;
  std::map<std::string, bool> fails;
  // Cancel is the starting value, so a changed song met by a test that set no answer stays open
  // and the test notices.
  TSaveAnswer answer = TSaveAnswer::Cancel;
};

}  // namespace

TEST_F(MainFormTest, StartsWithItsMenusAndNoProject)
{
  // The lookups are the check here: Find reports each missing name and the loop goes on, so one
  // run lists them all.
  for (const char* name : {"miVornaProject1", "WaveProject2", "VornaProject1", "WaveProject1", "MidiFile1", "Save1",
                           "SaveAs1", "SaveAll1", "miExportAudio1", "Close1", "CloseAll1", "Exit1", "SoundEngine1",
                           "Application1", "MidiInstruments1", "CustomizeTools1", "QuickSelect1", "miMixers1",
                           "Contents1", "Email1", "VornaWebsite1", "About1"})
    Find<QAction>(name);
  for (const char* name : {"File1", "New1", "Open1", "miReopen1", "Export1", "Options1", "Tools1", "View1",
                           "Projects1", "Window1", "Help1", "Contact1"})
    Find<QMenu>(name);
  EXPECT_EQ(Find<QLabel>("Panel1")->text(), "Vorna KQ 1.51");
  EXPECT_EQ(Find<QLabel>("Panel2")->text(), "Projects");
  EXPECT_TRUE(form->windowTitle().startsWith("Vorna KQ : "));
  EXPECT_EQ(Rows(), QStringList{"No Projects Open ..."});
  EXPECT_FALSE(Find<QAction>("Save1")->isEnabled());
  EXPECT_FALSE(Find<QAction>("CloseAll1")->isEnabled());
  EXPECT_FALSE(Find<QMenu>("Export1")->menuAction()->isVisible());
  EXPECT_FALSE(Find<QMenu>("miReopen1")->menuAction()->isVisible());
  EXPECT_FALSE(Find<QMenu>("Projects1")->menuAction()->isVisible());
  EXPECT_FALSE(Find<QMenu>("Window1")->menuAction()->isVisible());
  // SESSION0 is the mark while the studio is running. It turns into SESSION1 once the window has
  // really closed, which the closing tests check.
  EXPECT_EQ(ReadAll(SystemDir + "session.prev"), "SESSION0");
  EXPECT_EQ(form->pos(), QPoint(0, 0));
}

TEST_F(MainFormTest, NewSaveSaveAsAndClose)
{
  Trigger("miVornaProject1");
  ASSERT_EQ(form->Projects()->Count(), 1);
  EXPECT_EQ(Rows(), QStringList{"Untitled1"});
  EXPECT_EQ(form->windowTitle(), "Untitled1.cmc");
  EXPECT_TRUE(Find<QAction>("Save1")->isEnabled());
  EXPECT_TRUE(Find<QMenu>("Export1")->menuAction()->isVisible());
  EXPECT_TRUE(Find<QAction>("miExportAudio1")->isEnabled());
  ASSERT_NE(Window(0), nullptr);
  EXPECT_TRUE(Window(0)->isVisible());
  EXPECT_EQ(Find<QMenu>("Projects1")->actions().size(), 1);

  // Save of the untitled song asks for the name.
  saveName = dir + "first.cmc";
  Trigger("Save1");
  // An untitled song proposes its bare name with the extension. Compare Save As below, which
  // proposes the full path the song already has.
  EXPECT_EQ(calls, (std::vector<std::string>{"ask Untitled1.cmc", "save " + dir + "first.cmc"}));
  EXPECT_EQ(form->windowTitle(), QString::fromStdString(dir + "first.cmc"));
  EXPECT_EQ(Rows(), QStringList{"first"});
  // The saved name went into the reopen menu.
  QMenu* reopen = Find<QMenu>("miReopen1");
  EXPECT_TRUE(reopen->menuAction()->isVisible());
  ASSERT_EQ(reopen->actions().size(), 1);
  EXPECT_EQ(reopen->actions()[0]->text(), QString::fromStdString(dir + "first.cmc"));
  EXPECT_EQ(reopen->actions()[0]->statusTip(), "Re-open first.cmc");

  calls.clear();
  Trigger("Save1");
  // The song has a name now, so a lone save entry without an "ask" before it proves that no
  // question came up.
  EXPECT_EQ(calls, (std::vector<std::string>{"save " + dir + "first.cmc"}));
  calls.clear();
  saveName = dir + "second.cmw";
  Trigger("SaveAs1");
  EXPECT_EQ(calls, (std::vector<std::string>{"ask " + dir + "first.cmc", "save " + dir + "second.cmw"}));
  EXPECT_EQ(Rows(), QStringList{"second"});
  // Saving under a second name adds to the history and keeps the first: one item for first.cmc and
  // one for second.cmw.
  EXPECT_EQ(reopen->actions().size(), 2);

  Trigger("Close1");
  EXPECT_EQ(form->Projects()->Count(), 0);
  EXPECT_EQ(Rows(), QStringList{"No Projects Open ..."});
  EXPECT_TRUE(form->windowTitle().startsWith("Vorna KQ : "));
  EXPECT_FALSE(Find<QMenu>("Export1")->menuAction()->isVisible());
}

TEST_F(MainFormTest, OpenProjectsAndReopen)
{
  // The upper-case extension is deliberate: "two.CMW" must be recognised as a song and lose its
  // extension in the list just like "one.cmc".
  std::string cmc = File("one.cmc"), cmw = File("two.CMW");
  openName = cmc;
  Trigger("VornaProject1");
  openName = cmw;
  Trigger("VornaProject1");
  EXPECT_EQ(calls, (std::vector<std::string>{"load " + cmc, "load " + cmw}));
  EXPECT_EQ(Rows(), (QStringList{"one", "two"}));
  EXPECT_EQ(Find<QListWidget>("lbProjects")->currentRow(), 1);
  EXPECT_EQ(form->windowTitle(), QString::fromStdString(cmw));
  QMenu* reopen = Find<QMenu>("miReopen1");
  ASSERT_EQ(reopen->actions().size(), 2);
  // The newest file comes first, so two.CMW, opened last, has history index 0 and one.cmc has
  // index 1.
  EXPECT_EQ(reopen->actions()[0]->text(), QString::fromStdString(cmw));

  // A deleted file gets no item; its history index stays with the others.
  fs::remove(cmw);
  // The menu is rebuilt here; the deletion happened behind the window's back, so the old item
  // would otherwise still be counted.
  form->RefreshMainWindow();
  ASSERT_EQ(reopen->actions().size(), 1);
  // The item carries its place in the history, not its place in the menu. It is now the first
  // item, yet its data is still 1, because the deleted file keeps index 0.
  EXPECT_EQ(reopen->actions()[0]->data().toInt(), 1);
  // Reopening a file that is open brings its project forward: no copy.
  calls.clear();
  reopen->actions()[0]->trigger();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(form->Projects()->Count(), 2);
  EXPECT_EQ(form->Projects()->ActiveProject(), 0);
  // Makes the second project active again, so that the double click on row 0 below has something
  // to change.
  form->Projects()->SetActiveProject(1);

  // A double click on a row makes it the active project.
  auto* lb = Find<QListWidget>("lbProjects");
  lb->setCurrentRow(0);
  form->ProjectListBoxDblClick();
  EXPECT_EQ(form->Projects()->ActiveProject(), 0);
  EXPECT_EQ(form->windowTitle(), QString::fromStdString(cmc));

  // A failed open adds nothing.
  std::string bad = File("bad.cmc");
  fails[bad] = true;
  openName = bad;
  Trigger("VornaProject1");
  EXPECT_EQ(form->Projects()->Count(), 2);
  Trigger("CloseAll1");
  EXPECT_EQ(form->Projects()->Count(), 0);
}

TEST_F(MainFormTest, OpenCommandsAreParsedStrictly)
{
  std::string song = File("my song.cmc");
  // Disabled beforehand to tell the commands apart: open leaves the window as it is, while play
  // enables it.
  form->setEnabled(false);
  // Three near misses that must load nothing: a command word that is not known, a missing closing
  // bracket, and a space between the word and its parenthesis.
  form->HandleDDECommand(nullptr, "[print(\"" + song + "\")]");
  form->HandleDDECommand(nullptr, "[open(\"" + song + "\")");
  form->HandleDDECommand(nullptr, "[open (\"" + song + "\")]");
  EXPECT_TRUE(calls.empty());
  form->HandleDDECommand(nullptr, "[open(\"" + song + "\")]");
  EXPECT_EQ(calls, (std::vector<std::string>{"load " + song}));
  EXPECT_FALSE(form->isEnabled());
  form->HandleDDECommand(nullptr, "[play(\"" + song + "\")]");
  EXPECT_TRUE(form->isEnabled());
  // The song is open already: it comes forward, no second copy opens.
  EXPECT_EQ(form->Projects()->Count(), 1);
  // An unknown extension says so.
  std::string txt = File("readme.txt");
  form->HandleDDECommand(nullptr, "[open(\"" + txt + "\")]");
  ASSERT_FALSE(errors.empty());
  // The message names the file without its folder and repeats the extension with its dot.
  EXPECT_EQ(errors.back(), "Cannot open \"readme.txt\" : unknown file type \".txt\" .");
}

TEST_F(MainFormTest, NotificationsReachEveryProjectWindow)
{
  Trigger("miVornaProject1");
  Trigger("miVornaProject1");
  form->DispatchNotification(MakeQNMessage(0, 1557, 0, 0, 0));
  form->ColorsChanged();
  // From another thread the record is queued to the GUI thread.
  std::thread t([] { EngineNotifyToMainWindow(MakeQNMessage(0, 1550, 0, 0, 0)); });
  // Joining only guarantees that the message was posted. The windows get it when this thread's
  // event loop runs, which the wait below provides.
  t.join();
  QTest::qWait(50);
  QCoreApplication::processEvents();
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(Window(i), nullptr);
    std::vector<Integer> codes;
    for (const TQNMessage& m : Window(i)->Notifications) codes.push_back(m.Msg);
    // The order is part of the check: 1557 was dispatched directly, 1560 came from ColorsChanged,
    // and 1550 arrived last through the queue.
    EXPECT_EQ(codes, (std::vector<Integer>{1557, 1560, 1550})) << i;
  }
}

TEST_F(MainFormTest, QuickSelectSetsAndTheListFollows)
{
  VornaApp->xVozivArudideQuickBar = false;
  form->RefreshMainWindow();
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_FALSE(Find<QAction>("QuickSelect1")->isChecked());
  // Triggered twice on purpose: the command sets the quick bar and does not toggle it, or the
  // second call would have switched it off again.
  Trigger("QuickSelect1");
  Trigger("QuickSelect1");
  EXPECT_TRUE(VornaApp->xVozivArudideQuickBar);
  EXPECT_TRUE(Find<QAction>("QuickSelect1")->isChecked());
  EXPECT_EQ(Rows(), QStringList{"No Projects Open ..."});
}

TEST_F(MainFormTest, ClosingAsksEveryProjectAndACancelKeepsTheStudio)
{
  Trigger("miVornaProject1");
  Trigger("miVornaProject1");
  auto* second = dynamic_cast<TVornaProject*>(form->Projects()->GetProject(1));
  // Only the second song is changed. The first closes without a question, and the Cancel given for
  // the second then stops the close halfway.
  second->Sequencer()->SetModified(true);
  answer = TSaveAnswer::Cancel;
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Projects()->Count(), 1);  // the first closed before the refusal
  // A refused close must not leave the mark of a finished session behind.
  EXPECT_EQ(ReadAll(SystemDir + "session.prev"), "SESSION0");
  answer = TSaveAnswer::No;
  EXPECT_TRUE(form->close());
  EXPECT_EQ(ReadAll(SystemDir + "session.prev"), "SESSION1");
}

// A session ended from outside: with a display the projects are asked
// about as at File > Exit; without one nothing is asked, the changed song
// is kept in its autosave, and the settings and the session mark are
// written all the same.
TEST_F(MainFormTest, AnEndedSessionAsksOnlyWithADisplayAndKeepsChangedSongsInTheirAutosaves)
{
  Trigger("miVornaProject1");
  Trigger("miVornaProject1");
  auto* changed = dynamic_cast<TVornaProject*>(form->Projects()->GetProject(1));
  changed->Sequencer()->SetModified(true);
  const std::string autosave = changed->Sequencer()->AutosaveFileName();
  const std::string other =
      dynamic_cast<TVornaProject*>(form->Projects()->GetProject(0))->Sequencer()->AutosaveFileName();
  // Autosaves from an earlier run are removed, so that a file found later can only come from the
  // EndSession call under test.
  fs::remove(autosave);
  fs::remove(other);
  int asked = 0;
  ProjectDialogs().AskSaveChanges = [&](const std::string&) {
    ++asked;
    return TSaveAnswer::Cancel;
  };
  form->EndSession(true);
  // Two projects are open but one question is asked, since only the second song has changes.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(form->isVisible()) << "Cancel keeps the studio";
  EXPECT_EQ(ReadAll(SystemDir + "session.prev"), "SESSION0");

  asked = 0;
  form->EndSession(false);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(form->isVisible());
  // These first bytes show that the real song writer made the file; the Save hook of the fixture
  // would have written "song".
  EXPECT_EQ(ReadAll(autosave).substr(0, 8), "QVKQSONG");
  EXPECT_FALSE(fs::exists(other)) << "an unchanged song needs no autosave";
  EXPECT_EQ(ReadAll(SystemDir + "session.prev"), "SESSION1");
  fs::remove(autosave);
  // The lambda above refers to the local variable asked, so it is replaced before that variable
  // goes out of scope.
  ProjectDialogs().AskSaveChanges = [this](const std::string&) { return answer; };
}

TEST_F(MainFormTest, EmptyContactAddressesSaySo)
{
  // An address of blanks counts as empty. Each call returns false and adds its own message, in the
  // order compared below.
  EXPECT_FALSE(TAForm_VozivArudide::OpenMailTo("  "));
  EXPECT_FALSE(TAForm_VozivArudide::OpenWebAddress(""));
  EXPECT_EQ(errors, (std::vector<std::string>{"Bad e-mail address .", "Bad website address ."}));
}
