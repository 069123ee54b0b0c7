/*
 * Checks the file name, mask, path and base folder helpers against real files in a temporary
 * folder, then the folder-choosing callback, the random range and the processor clock. Tests that
 * touch the disk or `VORNA_HOME` share a fixture which restores the environment afterwards. The
 * callback is also shared by the whole process, so its test removes it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"

namespace fs = std::filesystem;

namespace {
// `Dir` ends with a slash, so tests append names to it directly.
class TempHome : public testing::Test {
 protected:
  void SetUp() override {
    Dir = (fs::temp_directory_path() / ("vorna_files_" + std::to_string(getpid()))).string() + "/";
    // The name depends on the process alone, so tests in one run share it and each must start from
    // an empty folder.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    const char* Old = std::getenv("VORNA_HOME");
    if (Old) Saved = Old;
    // Kept apart from `Saved`, since a variable set to empty text must be restored and an unset
    // one removed.
    HadOld = Old != nullptr;
  }
  void TearDown() override {
    if (HadOld) setenv("VORNA_HOME", Saved.c_str(), 1);
    else unsetenv("VORNA_HOME");
    fs::remove_all(Dir);
  }
  void Touch(const std::string& Name) { std::ofstream(Dir + Name) << "x"; }
  std::string Dir, Saved;
  bool HadOld = false;
};
}  // namespace

TEST(BaseFiles, NameParts) {
  std::string Ext = "keep";
  // At most three characters of the extension are kept.
  ExtractExtNoDot("/a/b/song.cmcx", Ext);
  EXPECT_EQ(Ext, "cmc");
  // The dot belongs to a folder, so there is no extension, and the old text is cleared instead of
  // kept.
  ExtractExtNoDot("C:\\x.y\\noext", Ext);
  EXPECT_EQ(Ext, "");
  std::string Name = "keep";
  // An empty path leaves the output untouched, unlike the extension case above.
  ExtractNameNoExt("", Name);
  EXPECT_EQ(Name, "keep");
  ExtractNameNoExt("Media\\Songs\\demo.song.cmc", Name);
  EXPECT_EQ(Name, "demo.song");
  EXPECT_EQ(ExtractFilePath("a/b/c.txt"), "a/b/");
  EXPECT_EQ(ChangeFileExt("a/b.txt", ".ini"), "a/b.ini");
  EXPECT_EQ(NormalizeSeparators("Config\\envColor.ecl"), "Config/envColor.ecl");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a/"), "a");
}

TEST_F(TempHome, ListAndDeleteByMask) {
  fs::create_directories(Dir + "Sub.wav");
  Touch("One.WAV");
  Touch("two.wav");
  Touch("three.txt");
  std::vector<std::string> L{"existing"};
  ListFilesByMask(L, Dir + "*.wav");
  // Folder order is not fixed, so the new names are sorted; the first entry stays put to show that
  // listing appends.
  std::sort(L.begin() + 1, L.end());
  // Matching ignores case, gives bare names and includes folders.
  EXPECT_EQ(L, (std::vector<std::string>{"existing", "One.WAV", "Sub.wav", "two.wav"}));
  L.clear();
  ListFilesByMask(L, Dir + "t?o.*");
  EXPECT_EQ(L, (std::vector<std::string>{"two.wav"}));
  DeleteFilesByMask(Dir, "*.wav");
  EXPECT_FALSE(FileExists(Dir + "One.WAV"));
  EXPECT_FALSE(FileExists(Dir + "two.wav"));
  EXPECT_TRUE(FileExists(Dir + "three.txt"));
  EXPECT_TRUE(DirectoryExists(Dir + "Sub.wav"));  // folders are not deleted
  L.clear();
  ListFilesByMask(L, Dir + "missing/*.*");
  EXPECT_TRUE(L.empty());
}

TEST_F(TempHome, PathsFromStoredFilesResolveWithoutCase) {
  fs::create_directories(Dir + "Media/Samples");
  Touch("Media/Samples/Kick.WAV");
  EXPECT_EQ(ResolvePathNoCase(Dir + "media\\SAMPLES\\kick.wav"), Dir + "Media/Samples/Kick.WAV");
  EXPECT_EQ(ResolvePathNoCase(Dir + "MEDIA/samples/"), Dir + "Media/Samples/");
  // When the last part is not found, only the separators change; even the `media` that exists
  // keeps its stored case.
  EXPECT_EQ(ResolvePathNoCase(Dir + "media\\none.wav"), Dir + "media/none.wav");
}

TEST_F(TempHome, BaseFolders) {
  // Must be set before the call below, which takes the folders from it.
  setenv("VORNA_HOME", (Dir + "home").c_str(), 1);
  ASSERT_TRUE(InitializeBaseFolders());
  EXPECT_EQ(AppDir, Dir + "home/");
  EXPECT_EQ(BaseDir, AppDir);
  EXPECT_EQ(SystemDir, AppDir + "System/");
  EXPECT_TRUE(DirectoryExists(SystemDir + "Config"));
  EXPECT_EQ(CopyAppDir(), AppDir);
  std::string D = Dir + "other/";
  // `D` is both input and output: it goes in as the parent and comes back as the System folder
  // inside it.
  ASSERT_TRUE(MakeSystemDirs(D));
  EXPECT_EQ(D, Dir + "other/System/");
  EXPECT_TRUE(DirectoryExists(D + "Config"));

  unsetenv("VORNA_HOME");
  const char* Home = std::getenv("HOME");
  if (Home) EXPECT_EQ(GetAppDir(), IncludeTrailingPathDelimiter(Home) + ".local/share/vorna-kq/");
}

TEST(BaseFiles, BrowseGoesThroughTheHandler) {
  std::string Dir = "/start";
  EXPECT_FALSE(BrowseForDirectory(Dir, "*.*"));  // no ui: nothing chosen
  SetBrowseForDirectoryHandler([](std::string& D, const std::string& M) {
    // `substr(1, 0)` is empty, so the mask adds nothing to the path.
    D = D + "/picked" + M.substr(1, 0);
    return true;
  });
  EXPECT_TRUE(BrowseForDirectory(Dir, "*.wav"));
  EXPECT_EQ(Dir, "/start/picked");
  SetBrowseForDirectoryHandler([](std::string& D, const std::string&) {
    // The change must not reach the caller's text when the handler returns false.
    D = "changed";
    return false;  // Cancel leaves Dir as it was
  });
  EXPECT_FALSE(BrowseForDirectory(Dir, "*"));
  EXPECT_EQ(Dir, "/start/picked");
  SetBrowseForDirectoryHandler(nullptr);
}

TEST(BaseSystem, RandomInRange) {
  EXPECT_EQ(RandomInRange(3, 3), 3);
  bool Seen[6] = {};
  for (int i = 0; i < 500; ++i) {
    // Bounds may come in either order and the upper one is left out: 5 and 2 give 2, 3 or 4. Equal
    // bounds give that value.
    Integer R = RandomInRange(5, 2);
    ASSERT_GE(R, 2);
    ASSERT_LE(R, 4);
    Seen[R] = true;
    Integer Q = RandomInRange(0, 1);
    ASSERT_EQ(Q, 0);
  }
  // With 500 draws from three values, missing one is practically impossible.
  EXPECT_TRUE(Seen[2] && Seen[3] && Seen[4]);
  // A narrow range far from 0 answers at once.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandomInRange(2000000000, 2000000001), 2000000000);
}

TEST(BaseSystem, TimeStampCounterAndClock) {
  // The processor's clock rate, measured once and then kept.
  const Double Rate = TimeStampTicksPerMicrosecond();
  EXPECT_GT(Rate, 0.0);
  // Exact equality holds only because the second call returns the kept value; a new measurement
  // would differ slightly.
  EXPECT_EQ(TimeStampTicksPerMicrosecond(), Rate);
  uint64_t A = ReadTimeStampCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint64_t B = ReadTimeStampCounter();
  // At least the slept time, in ticks of the stated rate.
  EXPECT_GE(B - A, static_cast<uint64_t>(20 * 1000 * TimeStampTicksPerMicrosecond()));
  Single MHz = MeasureCpuMHz(20, 2);
  // Ticks per microsecond and MHz are the same number, so the two can be compared directly.
  EXPECT_GE(MHz, 0.99f * Rate);  // sleeping never ends early
  EXPECT_LT(MHz, 2.0f * Rate);   // generous for a busy machine
  EXPECT_EQ(ReportedCpuMHz(), static_cast<Single>(Rate));
}
