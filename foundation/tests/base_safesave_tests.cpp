// A save's new file has no name until it is whole: a saver killed while it
// writes leaves nothing beside the target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/app/inifile.h"
#include "foundation/base/qnstreams.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& Dir) {
  std::vector<std::string> N;
  for (const auto& E : fs::directory_iterator(Dir)) N.push_back(E.path().filename().string());
  std::sort(N.begin(), N.end());
  return N;
}

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = fs::temp_directory_path() / ("vorna_safesave_" + std::to_string(::getpid()));
    fs::remove_all(fDir);
    fs::create_directories(fDir);
    fTarget = (fDir / "song.cmc").string();
    std::ofstream(fTarget) << "old";
  }
  void TearDown() override { fs::remove_all(fDir); }
  fs::path fDir;
  std::string fTarget;
};

TEST_F(SafeSave, TheNewFileIsNotSeenUntilItIsWhole) {
  if (OpenUnnamedBeside(fTarget) < 0) GTEST_SKIP() << "the file system makes no unnamed files";
  TSafeFileStream S(fTarget);
  ASSERT_TRUE(S.IsOpen());
  ASSERT_TRUE(S.WriteBuffer("new data", 8));
  EXPECT_EQ(Names(fDir), std::vector<std::string>{"song.cmc"});
  ASSERT_TRUE(S.Commit());
  EXPECT_EQ(Names(fDir), std::vector<std::string>{"song.cmc"});
  EXPECT_EQ(fs::file_size(fTarget), 8u);
  // The usual mode of a new file, as a named one would get.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  EXPECT_EQ(fs::status(fTarget).permissions(), fs::perms(0666 & ~Mask));
}

TEST_F(SafeSave, SaversKilledWhileTheyWriteLeaveNothingBehind) {
  if (OpenUnnamedBeside(fTarget) < 0) GTEST_SKIP() << "the file system makes no unnamed files";
  const std::string Ini = (fDir / "settings.ini").string();
  for (int Kill = 0; Kill < 2; ++Kill) {
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      const std::string Big(1 << 20, 'x');
      for (;;) {
        TSafeFileStream S(fTarget);
        for (int i = 0; i < 64; ++i) S.WriteBuffer(Big.data(), Int64(Big.size()));
        S.Commit();
        WriteFileAtomically(Ini, Big);
      }
    }
    // Until the child has written at least one whole file, then some more.
    while (!fs::exists(Ini)) ::usleep(1000);
    ::usleep(20000 + 37000 * Kill);
    ::kill(Child, SIGKILL);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    // A file is named only when whole, just before its rename: a kill can
    // leave no half-written file, and the next save removes a whole one.
    for (const std::string& N : Names(fDir))
      if (N != "song.cmc" && N != "settings.ini")
        EXPECT_TRUE(fs::file_size(fDir / N) == (64u << 20) || fs::file_size(fDir / N) == (1u << 20)) << N;
    TMemoryStream M(std::vector<Byte>{'o', 'k'});
    ASSERT_TRUE(M.SaveToFile(fTarget));
    ASSERT_TRUE(WriteFileAtomically(Ini, "[A]\n"));
    EXPECT_EQ(Names(fDir), (std::vector<std::string>{"settings.ini", "song.cmc"})) << Kill;
  }
}

}  // namespace
