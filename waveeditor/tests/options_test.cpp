/*
 * Checks what the wave editor's options do at start and exit: reading and writing their ini file,
 * and looking after the shared folder of temporary work files. Startup claims the folder through a
 * named mutex, and the claim decides whether old files are cleared and a note is left there.
 * Shutdown saves the settings and removes what this program made. Each test runs in a home
 * directory of its own.
 */
#include "waveeditor/options.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/app/inifile.h"
#include "foundation/base/qnsystem.h"
#include "waveeditor/editor/workfiles.h"

namespace fs = std::filesystem;

// The environment variables must be set before the base folders are initialized, and those before
// the work paths, since each step builds on the one before.
class WaveOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/vorna-wopt-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home = tmpl;
        ::setenv("VORNA_HOME", home.c_str(), 1);
        ::setenv("VORNA_RUNTIME", (home + "/run").c_str(), 1);
        ASSERT_TRUE(InitializeBaseFolders());
        ASSERT_TRUE(InitWaveWorkPaths(AppDir));
    }
    void TearDown() override
    {
        ::unsetenv("VORNA_RUNTIME");
        fs::remove_all(home);
    }
    size_t TempFiles() const
    {
        size_t n = 0;
        for (auto& e : fs::directory_iterator(WaveTempFolder)) n += e.is_regular_file();
        return n;
    }
    std::string home;
};

TEST_F(WaveOptionsTest, FirstStartClearsTheFolderLeavesTheNoteAndExitEmptiesIt)
{
    std::ofstream(WaveTempFolder + "tmp_old1.wav") << "stale";
    TVWaveOptions o;
    o.Startup();
    EXPECT_TRUE(o.OwnsWorkFolder());
    // The one file left is the note, so the stale wave file is gone.
    EXPECT_EQ(TempFiles(), 1u);
    EXPECT_TRUE(fs::exists(WaveTempFolder + kVWaveNoteFileName));
    // A fresh ini gives the "when read" values.
    EXPECT_EQ(o.GetDisplayInterpolation(), 1);
    EXPECT_EQ(o.MinorLineColor, 0xFFFFFF);
    EXPECT_EQ(o.NewFormat.nSamplesPerSec, 44100u);
    EXPECT_TRUE(o.DragSelection);
    o.Shutdown();
    EXPECT_EQ(TempFiles(), 0u);
    TIniFile ini(SystemDir + "VWaveEditor.ini");
    EXPECT_EQ(ini.ReadInteger("WAVEGRAPHIC", "GRAPHICRES", 0), 5);
    EXPECT_EQ(ini.ReadInteger("NEW_FORMAT", "NCHANNELS", 0), 2);
    EXPECT_EQ(ini.ReadString("WAVEGRAPHIC", "ALLOWFADE", ""), "1");
}

TEST_F(WaveOptionsTest, DefaultsThenExitWriteTheDefaultColumn)
{
    TVWaveOptions o;
    o.Startup();
    o.SetDefaults();
    o.Shutdown();
    TIniFile ini(SystemDir + "VWaveEditor.ini");
    EXPECT_EQ(ini.ReadInteger("WAVEGRAPHIC", "MAJORLINECOLOR", 0), 16777215);
    // 8421504 is 0x808080. SetDefaults therefore gives another minor line colour than the 0xFFFFFF
    // read from a fresh ini.
    EXPECT_EQ(ini.ReadInteger("WAVEGRAPHIC", "MINORLINECOLOR", 0), 8421504);
}

TEST_F(WaveOptionsTest, AnotherHolderKeepsTheFolderUntouched)
{
    // The child holds the mutex from another process. It reports through ready once it has tried
    // to take it, and stays alive until the parent writes to done, so the mutex is held during
    // both Startup and Shutdown.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        TNamedMutex other(kVWaveMutexName);
        char ok = other.Create() ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    std::ofstream(WaveTempFolder + "tmp_theirs1.wav") << "in use";
    TVWaveOptions o;
    o.Startup();
    EXPECT_FALSE(o.OwnsWorkFolder());
    EXPECT_FALSE(fs::exists(WaveTempFolder + kVWaveNoteFileName));
    o.Shutdown();
    EXPECT_TRUE(fs::exists(WaveTempFolder + "tmp_theirs1.wav"));
    (void)!::write(done[1], "x", 1);
    ::waitpid(pid, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(WaveOptionsTest, ClearingRemovesOnlyThisProgramsFiles)
{
    TVWaveOptions o;
    o.Startup();
    const std::string mine = CreateWaveWorkFile(WaveTempFolder, "tmp_mine", ".wav");
    ASSERT_FALSE(mine.empty());
    // Made by a program that started after this one's check.
    std::ofstream(WaveTempFolder + "tmp_mine2.wav") << "theirs";
    // Deletes by the program's own list of work files and not by name pattern, so a similar name
    // made by someone else survives.
    o.ClearWorkFolder();
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(WaveTempFolder + kVWaveNoteFileName));
    EXPECT_TRUE(fs::exists(WaveTempFolder + "tmp_mine2.wav"));
    EXPECT_TRUE(WaveWorkFiles().empty());
    o.Shutdown();
    // Names already taken on disk are skipped.
    EXPECT_EQ(CreateWaveWorkFile(WaveTempFolder, "tmp_mine", ".wav"), WaveTempFolder + "tmp_mine1.wav");
    // tmp_mine1 was just made and tmp_mine2 belongs to the other program, so the next free number
    // is 3.
    EXPECT_EQ(CreateWaveWorkFile(WaveTempFolder, "tmp_mine", ".wav"), WaveTempFolder + "tmp_mine3.wav");
    DeleteAllWaveWorkFiles();
}
