// A project saved with its banks whose save was killed: what the next open
// or save finds beside the files (a record, temporary files) is finished
// to all old or all new files, and a damaged record changes nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base/qnstreams.h"
#include "studio/projects/savebatch.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

unsigned long long Inode(const std::string& Path)
{
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_ino : 0;
}

pid_t DeadPid()
{
  for (pid_t p = 4000000; p > 100; p -= 983)
    if (::kill(p, 0) != 0 && errno == ESRCH) return p;
  return 0;
}

class SaveBatchRecovery : public ::testing::Test {
 protected:
  void SetUp() override
  {
    dir = (fs::temp_directory_path() / ("vorna_savebatch_" + std::to_string(::getpid()))).string() + "/";
    fs::remove_all(dir);
    // One bank beside the project, one in a folder of its own.
    fs::create_directories(dir + "banks");
    project = dir + "song.cmc";
    targets = {dir + "one.wbf", dir + "banks/two.wbf", project};
    for (const std::string& t : targets) WriteText(t, "old " + t);
    dead = DeadPid();
    ASSERT_NE(dead, 0);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Every file below the folder, with its text.
  std::map<std::string, std::string> Files() const
  {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files[e.path().string()] = ReadText(e.path().string());
    return files;
  }
  std::map<std::string, std::string> Targets(const char* Version) const
  {
    std::map<std::string, std::string> files;
    for (const std::string& t : targets) files[t] = std::string(Version) + " " + t;
    return files;
  }
  // The record a save of process Pid leaves with every temporary file
  // written (new) when it is killed.
  TSaveBatch::TRecord Killed(bool Committed, long Pid)
  {
    TSaveBatch::TRecord r;
    r.Committed = Committed;
    r.Pid = Pid;
    for (const std::string& t : targets) {
      const std::string temporary = TSaveBatch::TemporaryName(t, Pid);
      WriteText(temporary, "new " + t);
      r.Files.push_back({temporary, t, Inode(t)});
    }
    std::string error;
    EXPECT_TRUE(TSaveBatch::WriteRecord(project, r, &error)) << error;
    return r;
  }

  std::string dir, project;
  std::vector<std::string> targets;
  pid_t dead = 0;
};

}  // namespace

// Killed after the record said committed: whichever files were renamed
// already, the next open puts the rest in place; a second recovery (as
// after a kill during the first) finds nothing more to do.
TEST_F(SaveBatchRecovery, ACommittedBatchIsCompletedWhereverTheKillFell)
{
  for (size_t renamed = 0; renamed <= 3; ++renamed) {
    SCOPED_TRACE(renamed);
    for (const std::string& t : targets) WriteText(t, "old " + t);
    const TSaveBatch::TRecord r = Killed(true, dead);
    for (size_t i = 0; i < renamed; ++i) fs::rename(r.Files[i].Temporary, r.Files[i].Target);
    std::string message;
    EXPECT_EQ(TSaveBatch::Recover(project, &message), TSaveBatch::TRecovery::Completed) << message;
    EXPECT_EQ(Files(), Targets("new"));
    EXPECT_EQ(TSaveBatch::Recover(project, &message), TSaveBatch::TRecovery::Nothing);
    EXPECT_EQ(Files(), Targets("new"));
  }
}

// Killed while it named its files (the record says prepared): whichever
// were named, the next open removes them and keeps every old file.
TEST_F(SaveBatchRecovery, APreparedBatchIsUndone)
{
  for (size_t named = 0; named <= 3; ++named) {
    SCOPED_TRACE(named);
    const TSaveBatch::TRecord r = Killed(false, dead);
    for (size_t i = named; i < r.Files.size(); ++i) fs::remove(r.Files[i].Temporary);
    EXPECT_EQ(TSaveBatch::Recover(project), TSaveBatch::TRecovery::Undone);
    EXPECT_EQ(Files(), Targets("old"));
  }
}

// A real batch killed while its files are written (through the studio's
// safe save, as the bank and project writers do) leaves nothing at all.
TEST_F(SaveBatchRecovery, ABatchKilledWhileItWritesLeavesNothing)
{
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TSaveBatch batch(project);
    std::vector<std::string> staged;
    for (const std::string& t : targets) staged.push_back(batch.Stage(t));
    if (!batch.Prepare()) ::_exit(1);
    for (size_t i = 0; i + 1 < staged.size(); ++i) {
      TMemoryStream m(std::vector<Byte>(100000, Byte(i)));
      if (!m.SaveToFile(staged[i])) ::_exit(2);
    }
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
  EXPECT_EQ(Files(), Targets("old"));
}

// No record: temporary files of savers that have ended (and those an
// earlier version left without an id) are removed, a running saver's are
// not, and the old files stay.
TEST_F(SaveBatchRecovery, WithoutARecordStrayTemporaryFilesOfDeadSaversAreRemoved)
{
  const std::string deadOne = TSaveBatch::TemporaryName(project, dead);
  const std::string strays[] = {deadOne, deadOne + ".tmp" + std::to_string(dead) + "-Ab12Cd", dir + ".song.cmc.saving.cmc"};
  for (const std::string& s : strays) WriteText(s, "half");
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string live = TSaveBatch::TemporaryName(project, saver);
  const std::string other = TSaveBatch::TemporaryName(dir + "other.cmc", dead);
  WriteText(live, "busy");
  WriteText(other, "another project's");

  EXPECT_EQ(TSaveBatch::Recover(project), TSaveBatch::TRecovery::Nothing);
  ::kill(saver, SIGKILL);
  ::waitpid(saver, nullptr, 0);
  auto expected = Targets("old");
  expected[live] = "busy";
  expected[other] = "another project's";
  EXPECT_EQ(Files(), expected);
}

// A record that cannot be trusted is refused with a message naming it, and
// nothing is renamed or removed.
TEST_F(SaveBatchRecovery, ADamagedRecordIsRefusedAndChangesNothing)
{
  Killed(true, dead);
  const std::string record = TSaveBatch::RecordName(project), good = ReadText(record);
  std::string foreign = good;
  // A record naming a file that is not its target's temporary file.
  const std::string one = TSaveBatch::TemporaryName(dir + "one.wbf", dead);
  TSaveBatch::TRecord r;
  r.Committed = true;
  r.Pid = dead;
  r.Files = {{one, dir + "banks/two.wbf", 0}};
  ASSERT_TRUE(TSaveBatch::WriteRecord(dir + "x.cmc", r));
  foreign = ReadText(TSaveBatch::RecordName(dir + "x.cmc"));
  fs::remove(TSaveBatch::RecordName(dir + "x.cmc"));
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  const struct {
    const char* Name;
    std::string Text;
  } damaged[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 9)},
      {"a flipped byte", flipped},
      {"not a record", "[Song]\nname=x\n"},
      {"a foreign file", foreign},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.Name);
    WriteText(record, d.Text);
    const auto before = Files();
    std::string message;
    EXPECT_EQ(TSaveBatch::Recover(project, &message), TSaveBatch::TRecovery::Damaged);
    EXPECT_NE(message.find("\"" + record + "\""), std::string::npos) << message;
    EXPECT_EQ(Files(), before);
  }
}

// Another instance's save under way is left alone; a record whose process
// id now belongs to another program (the saver ended, its id was given
// again) is finished as any other.
TEST_F(SaveBatchRecovery, ABatchOfARunningSaverIsLeftAlone)
{
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    ::pause();
    ::_exit(0);
  }
  Killed(true, saver);
  const auto before = Files();
  std::string message;
  EXPECT_EQ(TSaveBatch::Recover(project, &message), TSaveBatch::TRecovery::Busy);
  EXPECT_NE(message.find(project), std::string::npos) << message;
  EXPECT_EQ(Files(), before);
  ::kill(saver, SIGKILL);
  ::waitpid(saver, nullptr, 0);

  fs::remove(TSaveBatch::RecordName(project));
  for (const std::string& t : targets) fs::remove(TSaveBatch::TemporaryName(t, saver));
  Killed(true, ::getppid());  // the test runner, not this program
  EXPECT_EQ(TSaveBatch::Recover(project, &message), TSaveBatch::TRecovery::Completed) << message;
  EXPECT_EQ(Files(), Targets("new"));
}

// A bank saved on its own after the killed batch is another file than the
// one the batch began with: the batch's older temporary file is removed,
// not put over the newer bank.
TEST_F(SaveBatchRecovery, ATargetSavedAgainSinceTheBatchKeepsItsNewerFile)
{
  Killed(true, dead);
  const std::string bank = dir + "banks/two.wbf";
  // As a save does: a new file put over the old one.
  WriteText(bank + ".later", "saved alone later");
  fs::rename(bank + ".later", bank);
  EXPECT_EQ(TSaveBatch::Recover(project), TSaveBatch::TRecovery::Completed);
  auto expected = Targets("new");
  expected[bank] = "saved alone later";
  EXPECT_EQ(Files(), expected);
}

// A batch that completes, or that is given up before its commit, leaves
// nothing beside its files; the files it holds are named only by the
// commit.
TEST_F(SaveBatchRecovery, ACompletedOrAbandonedBatchLeavesNoRecordNorTemporaryFile)
{
  {
    TSaveBatch batch(project);
    for (const std::string& t : targets) WriteText(batch.Stage(t), "half");
    ASSERT_TRUE(batch.Prepare());
  }
  EXPECT_EQ(Files(), Targets("old"));
  // Held unnamed until the commit (the studio's safe save), or named by
  // a writer of its own: both are put in place.
  ::chmod(targets[0].c_str(), 0600);
  TSaveBatch batch(project);
  std::vector<std::string> staged;
  for (const std::string& t : targets) staged.push_back(batch.Stage(t));
  ASSERT_TRUE(batch.Prepare());
  for (size_t i = 0; i < staged.size(); ++i) {
    const std::string text = "new " + targets[i];
    TMemoryStream m(std::vector<Byte>(text.begin(), text.end()));
    if (i == 1) WriteText(staged[i], text);
    else ASSERT_TRUE(m.SaveToFile(staged[i]));
  }
  auto named = Targets("old");
  named[staged[1]] = "new " + targets[1];
  EXPECT_EQ(Files(), named) << "none but the writer's own named before the commit";
  std::string error;
  ASSERT_TRUE(batch.Commit(&error)) << error;
  EXPECT_EQ(Files(), Targets("new"));
  EXPECT_EQ(fs::status(targets[0]).permissions(), fs::perms(0600)) << "the old file's permissions are kept";
}
