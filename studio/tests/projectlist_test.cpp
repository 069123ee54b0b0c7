// The project list: opening by extension, new, save, close, the active
// project, notifications and the reopen history, with the song files and
// the user's answers played by the test.
#include "studio/projects/projectlist.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"

namespace fs = std::filesystem;

namespace {

// Stands in for a project's window and records what it is told. It enters itself in All when built
// and leaves it when destroyed, so the vector holds just the living windows, oldest first, and its
// size shows whether a closed or failed project took its window along.
struct TFakeWindow : TProjectWindow {
  explicit TFakeWindow(std::vector<TFakeWindow*>& All) : All(All) { All.push_back(this); }
  ~TFakeWindow() override { std::erase(All, this); }
  void BringToFront() override { ++Fronts; }
  void HandleNotification(const TQNMessage& M) override { Messages.push_back(M.Msg); }
  void SetProjectHandle(Integer H) override { Handle = H; }
  void SongChanged() override { ++SongChanges; }
  std::vector<TFakeWindow*>& All;
  int Fronts = 0, SongChanges = 0;
  // Stays -1 until SetProjectHandle is called.
  Integer Handle = -1;
  std::vector<Integer> Messages;
};

class ProjectListTest : public ::testing::Test {
 protected:
  // The order matters: the history file goes before the list is built, because a new list reads it
  // and would start with entries from an earlier test. The window factory is installed before any
  // project can ask for a window.
  void SetUp() override
  {
    dir = SystemDir + "projtest/";
    fs::create_directories(dir);
    fs::remove(TProjectList::HistoryFileName());
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    SetProjectWindowFactory([this](TVornaProject&) { return std::make_unique<TFakeWindow>(windows); });
    ResetSongFileOps();
    TSongFileOps& ops = SongFileOps();
    // Each of the four file hooks logs the operation with its full path, then succeeds unless that
    // path is in fails. The log lets a test check what was called and also that nothing was.
    ops.Load = [this](TVornaProject&, const std::string& p) {
      calls.push_back("load " + p);
      return !fails.count(p);
    };
    ops.ImportMidi = [this](TVornaProject&, const std::string& p) {
      calls.push_back("midi " + p);
      return !fails.count(p);
    };
    ops.LoadSampleBank = [this](TVornaProject&, const std::string& p) {
      calls.push_back("bank " + p);
      return !fails.count(p);
    };
    ops.Save = [this](TVornaProject&, const std::string& p) {
      calls.push_back("save " + p);
      return !fails.count(p);
    };
    TProjectDialogs& d = ProjectDialogs();
    d.AskSaveChanges = [this](const std::string& t) {
      questions.push_back(t);
      return answer;
    };
    d.AskSaveFileName = [this](const std::string& proposed) {
      calls.push_back("ask name " + proposed);
      return saveName;
    };
    // Information boxes and error messages land in the same vector, so a test can check the text
    // without depending on which route reported it.
    d.ShowInfo = [this](const std::string& t) { errors.push_back(t); };
    list = std::make_unique<TProjectList>();
  }
  void TearDown() override
  {
    // The list must go first: destroying its projects runs the fake windows' destructors, which
    // erase from the windows vector. That member is declared after list, so without this reset it
    // would already be gone when the fixture's members are destroyed.
    list.reset();
    SetProjectWindowFactory(nullptr);
    ResetSongFileOps();
    SetErrorMessageHandler(nullptr);
    fs::remove_all(dir);
  }
  // Creates a one-byte file and returns its full path. The file has to exist because opening a
  // missing one is refused before the hook runs; its content does not matter while the hooks are
  // faked.
  std::string File(const std::string& name)
  {
    std::string p = dir + name;
    std::ofstream(p) << "x";
    return p;
  }
  // Gives null when the entry is not a song project. The list keeps ownership, so the pointer is
  // dead once that project closes.
  TVornaProject* Song(Integer i) { return dynamic_cast<TVornaProject*>(list->GetProject(i)); }

  std::string dir;
  std::unique_ptr<TProjectList> list;
  std::vector<TFakeWindow*> windows;
  std::vector<std::string> errors, calls, questions;
  // Keyed by full path. The hooks look only for the key, so an entry set to false would make the
  // operation fail too.
  std::map<std::string, bool> fails;
  TSaveAnswer answer = TSaveAnswer::Cancel;
  std::string saveName;
};

}  // namespace

TEST_F(ProjectListTest, FilesOpenByTheirExtensionInAnyCase)
{
  struct Case {
    const char* Name;
    const char* Call;
  } cases[] = {
      {"a.CMC", "load"}, {"b.cmw", "load"}, {"c.Mid", "midi"}, {"d.rmi", "midi"},
      {"e.WBF", "bank"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string p = File(c.Name);
    calls.clear();
    ASSERT_TRUE(list->OpenFile(p)) << c.Name;
    ASSERT_FALSE(calls.empty()) << c.Name;
    EXPECT_EQ(calls.back(), std::string(c.Call) + " " + p) << c.Name;
    // The increment belongs to the check: after the first file n is 1 and the count must be 1, so
    // the next line expects the new project at index n - 1 = 0 to be active.
    EXPECT_EQ(list->Count(), ++n) << c.Name;
    EXPECT_EQ(list->ActiveProject(), n - 1) << c.Name;
    EXPECT_EQ(windows.back()->Fronts, 1) << c.Name;
  }
  EXPECT_TRUE(errors.empty());
  // Handles follow the list.
  for (Integer i = 0; i < list->Count(); ++i) EXPECT_EQ(list->GetProject(i)->ProjectHandle(), i);

  // A file of another kind says what is wrong and opens nothing.
  std::string txt = File("notes.txt");
  EXPECT_FALSE(list->OpenFile(txt));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Cannot open \"notes.txt\" : unknown file type \".txt\" .");
  EXPECT_EQ(list->Count(), n);
}

TEST_F(ProjectListTest, FailedOpensLeaveNothingBehind)
{
  for (const char* name : {"bad.cmc", "bad.mid", "bad.wbf", "bad.tcd"}) {
    std::string p = File(name);
    fails[p] = true;
    EXPECT_FALSE(list->OpenFile(p)) << name;
    EXPECT_EQ(list->Count(), 0) << name;
  }
  // An open that fails after its window was made must destroy that window as well, not just drop
  // the project from the list.
  EXPECT_TRUE(windows.empty());
  EXPECT_TRUE(list->History().xFiles.empty());
  EXPECT_EQ(list->ActiveProject(), -1);
  // A missing project file is reported, not loaded.
  calls.clear();
  EXPECT_FALSE(list->OpenFile(dir + "gone.cmc"));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(errors.back(), "Cannot open \"" + dir + "gone.cmc\" : the file does not exist .");
}

TEST_F(ProjectListTest, NewProjectIsAnUntitledSong)
{
  ASSERT_TRUE(list->NewProject());
  TVornaProject* p = Song(0);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Untitled());
  EXPECT_EQ(p->GetFilename(), "Untitled1.cmc");
  EXPECT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->SongChanges, 1);
  EXPECT_EQ(windows[0]->Fronts, 1);
  // A cancelled new song removes the project again.
  SongFileOps().NewSong = [](TVornaProject&, bool) { return false; };
  EXPECT_FALSE(list->NewProject());
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(windows.size(), 1u);
}

TEST_F(ProjectListTest, ActiveIndexAfterCloses)
{
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list->NewProject());
  int changes = 0;
  list->OnChanged = [&](TProjectList*) { ++changes; };
  EXPECT_EQ(list->ActiveProject(), 2);
  ASSERT_TRUE(list->CloseProject(2));  // unmodified: no question
  EXPECT_EQ(list->ActiveProject(), 1);
  EXPECT_EQ(changes, 1);
  // Project 1 of the remaining two is active here. Removing index 0 shifts it down, so the same
  // project stays active as index 0, and both it and its window must be given the new handle 0.
  ASSERT_TRUE(list->CloseProject(0));
  EXPECT_EQ(list->ActiveProject(), 0);
  EXPECT_EQ(list->GetProject(0)->ProjectHandle(), 0);
  EXPECT_EQ(windows[0]->Handle, 0);
  ASSERT_TRUE(list->CloseProject(0));
  EXPECT_EQ(list->ActiveProject(), -1);
  EXPECT_FALSE(list->CloseProject(0));
  EXPECT_TRUE(questions.empty());
}

TEST_F(ProjectListTest, NoToSaveChangesKeepsTheUntitledMark)
{
  ASSERT_TRUE(list->NewProject());
  TVornaProject* p = Song(0);
  p->Sequencer()->SetModified(true);

  // Cancel keeps the project; No lets it go but changes no mark.
  answer = TSaveAnswer::Cancel;
  // CloseQuery only asks and answers; it does not remove the project, which is why p can still be
  // used after the answer No.
  EXPECT_FALSE(p->CloseQuery());
  answer = TSaveAnswer::No;
  EXPECT_TRUE(p->CloseQuery());
  EXPECT_EQ(questions.back(), "Save changes to project - \"Untitled1.cmc\" ?");
  EXPECT_TRUE(p->Untitled());
  EXPECT_TRUE(p->Sequencer()->Modified());

  // Save of an untitled song always asks for a name; a cancelled dialog
  // writes nothing, and never "Untitled1.cmc" unasked.
  calls.clear();
  saveName.clear();
  EXPECT_FALSE(list->SaveProject(0));
  EXPECT_EQ(calls, (std::vector<std::string>{"ask name Untitled1.cmc"}));
  EXPECT_TRUE(p->Untitled());

  saveName = dir + "mine.cmc";
  calls.clear();
  ASSERT_TRUE(list->SaveProject(0));
  EXPECT_EQ(calls, (std::vector<std::string>{"ask name Untitled1.cmc", "save " + dir + "mine.cmc"}));
  EXPECT_FALSE(p->Untitled());
  EXPECT_FALSE(p->Sequencer()->Modified());
  EXPECT_EQ(p->GetFilename(), dir + "mine.cmc");
  ASSERT_FALSE(list->History().xFiles.empty());
  EXPECT_EQ(list->History().xFiles[0], dir + "mine.cmc");

  // Now titled: Save writes under its name without asking.
  calls.clear();
  ASSERT_TRUE(list->SaveProject(0));
  EXPECT_EQ(calls, (std::vector<std::string>{"save " + dir + "mine.cmc"}));
  // A failed save keeps the name and reports false.
  fails[dir + "mine.cmc"] = true;
  // The earlier save cleared the mark, so it is set again to show that a failed save leaves it
  // standing.
  p->Sequencer()->SetModified(true);
  EXPECT_FALSE(list->SaveProject(0));
  EXPECT_TRUE(p->Sequencer()->Modified());
  EXPECT_FALSE(list->SaveProject(-1));
}

TEST_F(ProjectListTest, MidiFileProjectAsksForANameOnSave)
{
  std::string mid = File("tune.mid");
  // An imported MIDI file becomes an untitled song with a .cmc name and no folder, so Save asks
  // for a name and does not write a song over the .mid file.
  ASSERT_TRUE(list->OpenFile(mid));
  TVornaProject* p = Song(0);
  EXPECT_TRUE(p->Untitled());
  EXPECT_EQ(p->GetFilename(), "tune.cmc");
  calls.clear();
  saveName.clear();
  EXPECT_FALSE(list->SaveProject(0));
  EXPECT_EQ(calls, (std::vector<std::string>{"ask name tune.cmc"}));
}

TEST_F(ProjectListTest, CloseAllStopsAtTheFirstRefusal)
{
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list->NewProject());
  Song(1)->Sequencer()->SetModified(true);
  answer = TSaveAnswer::Cancel;
  EXPECT_FALSE(list->CloseAll());
  EXPECT_EQ(list->Count(), 2);  // the first closed, the refusing one and the rest stay
  // The former project 1 has moved to index 0. Its mark still being set shows that it was the
  // refusing project that stayed.
  EXPECT_TRUE(Song(0)->Sequencer()->Modified());
  answer = TSaveAnswer::No;
  EXPECT_TRUE(list->CloseAll());
  EXPECT_EQ(list->Count(), 0);
  EXPECT_TRUE(windows.empty());
}

TEST_F(ProjectListTest, PlayingSongRefusesToClose)
{
  ASSERT_TRUE(list->NewProject());
  Song(0)->Sequencer()->SetPlaying(true);
  EXPECT_TRUE(list->AnyPlaying());
  EXPECT_FALSE(list->CloseProject(0));
  EXPECT_EQ(errors.back(), kNotDuringPlaybackText);
  Song(0)->Sequencer()->SetPlaying(false);
  EXPECT_TRUE(list->CloseProject(0));
}

TEST_F(ProjectListTest, NotificationsReachEveryProjectInOrder)
{
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list->NewProject());
  TQNMessage m = MakeQNMessage(0, 1560, 0, 0, 0);
  list->NotifyAll(m);
  list->NotifyAll(MakeQNMessage(0, 1538, 0, 0, 0));
  ASSERT_EQ(windows.size(), 3u);
  // Comparing the whole vector checks the order and also that creating the projects sent the
  // windows no other message.
  for (TFakeWindow* w : windows) EXPECT_EQ(w->Messages, (std::vector<Integer>{1560, 1538}));
}

TEST_F(ProjectListTest, HistoryMovesOpenedFilesToTheTopAndIsSaved)
{
  std::string a = File("a.cmc"), b = File("b.cmc");
  int changes = 0;
  list->History().SetOnChange([&](TAudioFilesHistory*) { ++changes; });
  ASSERT_TRUE(list->OpenFile(a));
  ASSERT_TRUE(list->OpenFile(b));
  // The file is still open, so no second project appears, yet the history counts it as opened
  // again: {a}, then {b, a}, then {a, b}, which makes three changes.
  ASSERT_TRUE(list->OpenFile(a));
  EXPECT_EQ(list->History().xFiles, (std::vector<std::string>{a, b}));
  EXPECT_EQ(changes, 3);
  list.reset();
  TAudioFilesHistory h;
  h.LoadFromFile(TProjectList::HistoryFileName());
  EXPECT_EQ(h.xFiles, (std::vector<std::string>{a, b}));
  list = std::make_unique<TProjectList>();
  EXPECT_EQ(list->History().xFiles, (std::vector<std::string>{a, b}));
}

TEST_F(ProjectListTest, RealProjectFilesSaveAndOpen)
{
  // Drops the faked file hooks so that real files are written and read. The faked dialogs stay, so
  // saveName still answers the name question.
  ResetSongFileOps();
  for (const char* name : {"real.cmc", "real.cmw"}) {
    ASSERT_TRUE(list->NewProject()) << name;
    // Each round leaves its reopened project in the list, so the second round's song is at index
    // 1, not 0.
    TVornaProject* p = Song(list->Count() - 1);
    p->Sequencer()->AddTempoEvent(480, 12000);
    p->Sequencer()->SetModified(true);
    saveName = dir + name;
    ASSERT_TRUE(list->SaveProject(list->Count() - 1)) << name;
    EXPECT_FALSE(p->Untitled());
    std::ifstream in(saveName, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig, 8), "QVKQSONG") << name;

    // Open already: the file's project comes forward instead of a copy.
    ASSERT_TRUE(list->OpenFile(saveName)) << name;
    EXPECT_EQ(Song(list->Count() - 1), p) << name;
    // Taken before the close, since p must not be used afterwards.
    const Integer tempo = p->Sequencer()->TempoList()->Count();
    ASSERT_TRUE(list->CloseProject(list->Count() - 1)) << name;
    ASSERT_TRUE(list->OpenFile(saveName)) << name;
    TVornaProject* back = Song(list->Count() - 1);
    EXPECT_FALSE(back->Untitled());
    EXPECT_FALSE(back->AnyModified());
    EXPECT_EQ(back->GetFilename(), saveName);
    EXPECT_EQ(back->Sequencer()->TempoList()->Count(), tempo) << name;
  }
  EXPECT_TRUE(errors.empty());
  // A damaged project says so and opens nothing.
  std::string bad = dir + "bad.cmc";
  // The text starts with the right signature, so the damage lies in what follows it.
  std::ofstream(bad) << "QVKQSONG1.51 and then nothing useful";
  const Integer before = list->Count();
  EXPECT_FALSE(list->OpenFile(bad));
  EXPECT_EQ(list->Count(), before);
  EXPECT_FALSE(errors.empty());
}

// A file handed over again (a second launch, File > Open) while its
// project is open brings that project's window forward and opens no copy;
// another spelling of the same file is the same file.
TEST_F(ProjectListTest, AFileOpenAlreadyComesForwardInsteadOfACopy)
{
  const std::string a = File("twice.cmc"), b = File("other.cmc");
  ASSERT_TRUE(list->OpenFile(a));
  ASSERT_TRUE(list->OpenFile(b));
  ASSERT_EQ(list->Count(), 2);
  ASSERT_EQ(list->ActiveProject(), 1);
  for (const std::string& again : {a, dir + "./twice.cmc", dir + "../projtest/twice.cmc"}) {
    calls.clear();
    ASSERT_TRUE(list->OpenFile(again)) << again;
    EXPECT_TRUE(calls.empty()) << again;
    EXPECT_EQ(list->Count(), 2) << again;
    EXPECT_EQ(list->ActiveProject(), 0) << again;
  }
  // One for the first open and one for each of the three spellings, even though the project was
  // already active for the last two.
  EXPECT_EQ(windows[0]->Fronts, 4);
  EXPECT_EQ(windows[1]->Fronts, 1);
  // An untitled song named like the file is no copy of it.
  ASSERT_TRUE(list->NewProject());
  Song(2)->Sequencer()->SetFileName(a);
  Song(2)->SetUntitled(true);
  ASSERT_TRUE(list->CloseProject(0));
  calls.clear();
  ASSERT_TRUE(list->OpenFile(a));
  // The load call proves the file was really read: the untitled song carrying the same name was
  // not taken for its open project.
  EXPECT_EQ(calls, (std::vector<std::string>{"load " + a}));
  EXPECT_EQ(list->Count(), 3);
  EXPECT_TRUE(errors.empty());
}
