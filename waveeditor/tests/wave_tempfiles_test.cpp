// The wave editor's temporary files carry the saving process's id, so the
// next save of the same file removes what a killed one left, and only that.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "waveeditor/editor/fileio.h"

namespace {

namespace fs = std::filesystem;

TEST(WaveTempFiles, AKilledSavesTemporaryFileIsRemovedByTheNextSave) {
  const fs::path Dir = fs::temp_directory_path() / ("vorna_wavetmp_" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  const std::string Target = (Dir / "take.wav").string();
  pid_t Dead = 0;
  for (pid_t P = 4000000; P > 100; P -= 997)
    if (::kill(P, 0) != 0 && errno == ESRCH) {
      Dead = P;
      break;
    }
  ASSERT_NE(Dead, 0);
  const std::string Stale = Target + ".tmp" + std::to_string(Dead) + "-Ab12Cd";
  const std::string Live = Target + ".tmp" + std::to_string(::getppid()) + "-Ab12Cd";
  const std::string Other = (Dir / "other.wav").string() + ".tmp" + std::to_string(Dead) + "-Ab12Cd";
  for (const std::string& F : {Stale, Live, Other}) std::ofstream(F) << "half";

  const std::string Mine = CreateSiblingTempFile(Target);
  ASSERT_FALSE(Mine.empty());
  EXPECT_EQ(Mine.rfind(Target + ".tmp" + std::to_string(::getpid()) + "-", 0), 0u) << Mine;
  EXPECT_FALSE(fs::exists(Stale));
  EXPECT_TRUE(fs::exists(Live));    // still saving
  EXPECT_TRUE(fs::exists(Other));   // another file's
  EXPECT_TRUE(MoveFileOver(Mine, Target));
  EXPECT_TRUE(fs::exists(Target));
  EXPECT_FALSE(fs::exists(Mine));
  fs::remove_all(Dir);
}

}  // namespace
