// The wave editor's save writes its new file unnamed and names it only for
// the rename, with the saving process's id, so the next save of the same
// file removes what a killed one left, and only that; a killed save leaves
// nothing beside the target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnstreams.h"
#include "waveeditor/editor/wavefile.h"
#include "waveeditor/tests/wavetestfixture.h"

namespace {

namespace fs = std::filesystem;
using namespace wavetest;

// Works inside the fixture's home folder, so a listing of that folder shows whatever a save left
// beside its target.
class WaveTempFiles : public WaveTest {
 protected:
  // Sorted because directory_iterator promises no order, so the result can be compared with a
  // fixed list. rfind with position 0 can match only at the very start of a name.
  std::vector<std::string> Names(const std::string& Prefix) const
  {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(home))
      if (e.path().filename().string().rfind(Prefix, 0) == 0) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
};

TEST_F(WaveTempFiles, AKilledSavesTemporaryFileIsRemovedByTheNextSave)
{
  const std::string Target = Path("take.wav");
  pid_t Dead = 0;
  // Signal 0 sends nothing and just tests whether the process exists. ESRCH is the one answer
  // accepted: a failure with EPERM would mean a live process of another user.
  for (pid_t P = 4000000; P > 100; P -= 997)
    if (::kill(P, 0) != 0 && errno == ESRCH) {
      Dead = P;
      break;
    }
  ASSERT_NE(Dead, 0);
  const std::string Stale = Target + ".tmp" + std::to_string(Dead) + "-Ab12Cd";
  // The parent process outlives this test, so its id stands for a save still under way.
  const std::string Live = Target + ".tmp" + std::to_string(::getppid()) + "-Ab12Cd";
  const std::string Other = Path("other.wav") + ".tmp" + std::to_string(Dead) + "-Ab12Cd";
  for (const std::string& F : {Stale, Live, Other}) std::ofstream(F) << "half";

  WriteWav(Path("doc.wav"), Format(1, 44100, 16), Bytes16({1, 2, 3}));
  TWaveFile doc;
  ASSERT_TRUE(doc.Open(Path("doc.wav")));
  // The target has to exist beforehand with mode 0600, or there would be no permissions for the
  // save to carry over.
  WriteWav(Target, Format(1, 44100, 16), Bytes16({9}));
  ::chmod(Target.c_str(), 0600);
  ASSERT_TRUE(doc.WriteTo(Target));
  EXPECT_FALSE(fs::exists(Stale));
  EXPECT_TRUE(fs::exists(Live));   // still saving
  EXPECT_TRUE(fs::exists(Other));  // another file's
  EXPECT_EQ(ReadAll(Target), ReadAll(Path("doc.wav")));
  EXPECT_EQ(fs::status(Target).permissions(), fs::perms(0600)) << "the old file's permissions are kept";
}

TEST_F(WaveTempFiles, ASaveKilledWhileItWritesLeavesNothingBesideTheTarget)
{
  if (OpenUnnamedBeside(Path("x")) < 0) GTEST_SKIP() << "the file system makes no unnamed files";
  // 400000 mono samples of 16 bits make 800000 data bytes to be writing when the kill comes.
  std::vector<int16_t> s(400000, 321);
  WriteWav(Path("doc.wav"), Format(1, 44100, 16), Bytes16(s));
  TWaveFile doc;
  ASSERT_TRUE(doc.Open(Path("doc.wav")));
  const std::string Target = Path("keep.wav");
  WriteWav(Target, Format(1, 44100, 16), Bytes16({7, 7, 7}));
  const auto Before = ReadAll(Target);
  // The save runs in a child so that the kill spares the test process, which then inspects the
  // folder.
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    struct Killer : TWaveProgress {
      void SetPosition(Single f) override
      {
        // SIGKILL can't be caught, so no destructor or other cleanup runs in the child after this.
        if (f > 0.5f) ::kill(::getpid(), SIGKILL);
      }
    };
    SetWaveProgressFactory([] { return std::make_unique<Killer>(); });
    // Should the save run to its end, _exit gives a normal exit status and the WIFSIGNALED check
    // in the parent fails.
    doc.WriteTo(Target);
    ::_exit(0);
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFSIGNALED(Status));
  EXPECT_EQ(ReadAll(Target), Before);
  // The prefix also matches names such as keep.wav.tmp followed by an id, so a leftover would show
  // up here.
  EXPECT_EQ(Names("keep.wav"), std::vector<std::string>{"keep.wav"});
}

}  // namespace
