// Starts the real program with an empty home folder and a private runtime
// folder, on the offscreen platform.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/app/inifile.h"

namespace fs = std::filesystem;

namespace {

const char* const kAlreadyRunning = "Vorna KQ . Already running or badly terminated .";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TRun {
    int ExitCode = -1;
    std::string Stderr;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vorna-prog-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base = tmpl;
        home = base + "/home";
        runtime = base + "/run";
        fs::create_directories(home);
        fs::create_directories(runtime);
    }
    void TearDown() override { fs::remove_all(base); }

    // Starts the program; it closes its window after closeAfterMs.
    pid_t Start(int closeAfterMs, const std::string& errFile)
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("VORNA_HOME", home.c_str(), 1);
            ::setenv("VORNA_RUNTIME", runtime.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("VORNA_TEST_CLOSE_AFTER_MS", std::to_string(closeAfterMs).c_str(), 1);
            int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
            ::execl(VORNAKQ_EXE, VORNAKQ_EXE, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    TRun Wait(pid_t pid, const std::string& errFile)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        TRun r;
        r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        r.Stderr = ReadAll(errFile);
        return r;
    }
    TRun Run(int closeAfterMs = 100)
    {
        std::string err = base + "/err" + std::to_string(++runs) + ".txt";
        return Wait(Start(closeAfterMs, err), err);
    }
    // Starts an instance that stays up until it is told to go, and waits
    // until it holds the instance guard (its main window is up).
    pid_t StartRunning()
    {
        pid_t pid = Start(600000, base + "/first.txt");
        std::string marker = home + "/System/Config/envWavePath.pth";
        for (int i = 0; i < 1000 && !fs::exists(marker); ++i) ::usleep(10000);
        return pid;
    }
    std::string Ini() const { return home + "/System/VSSCONFIG.INI"; }

    std::string base, home, runtime;
    int runs = 0;
};

}  // namespace

TEST_F(ProgramTest, FirstRunWritesEveryDefaultAndTheNextReadsThemBack)
{
    TRun r = Run();
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_TRUE(fs::is_directory(home + "/System/Config"));
    EXPECT_TRUE(fs::is_directory(home + "/Media/Waves"));
    std::string first = ReadAll(Ini());
    {
        TIniFile ini(Ini());
        struct Case { const char* Section; const char* Key; const char* Value; } cases[] = {
            {"SEQ", "CTRLPRECISION", "4"},       {"SEQ", "WaveXZoomValue", "1"},
            {"SEQ", "xmidiadjust", "0"},         {"SEQ", "NumUndos", "42"},
            {"CPU", "cpuRunTest", "1"},          {"CPU", "xSpeedTestLength", "100"},
            {"FPU", "xNoFPUException", "1"},     {"GDI", "xDrawNotesBorder", "1"},
            {"TCD", "GridSize", "4"},            {"APP", "xSuspendOnLoad", "1"},
            {"ASSOCIATE", "xATMID", "0"},        {"WINDOW", "MDITCDStructure", "1"},
            {"DEBUG", "DEBUGLOG", "0"},          {"TCDCOLORS", "UNSELECTED", "2452499"},
            {"TCDFONT", "NAME", "Arial"},        {"TCDFONT", "SIZE", "8"},
            {"PLEASE NOTE", "THESE SETTINGS", "Can be modified by hand , but it is better to delete this file ,"},
        };
        for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.Section, c.Key, "?"), c.Value) << c.Key;
        EXPECT_EQ(ini.ReadSection("SEQ").size(), 26u);
        EXPECT_EQ(ini.ReadSection("TCDCOLORS").size(), 11u);
    }
    // Nothing changed in between, so the second run writes the same file.
    r = Run();
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(ReadAll(Ini()), first);
    EXPECT_FALSE(fs::exists(home + "/VornaLog.txt"));
}

TEST_F(ProgramTest, JunkSettingsStartWithTheDefaults)
{
    fs::create_directories(home + "/System");
    std::ofstream(Ini()) << "[SEQ]\nCTRLPRECISION=four\nWaveXZoomValue=0,5\nWaveYZoomValue=\n"
                            "xmidiadjust=1e999\nTrackHeights=300\n[TCD]\nGridSize=-9\n[CPU]\n"
                            "xNumSpeedTests=0\nxSpeedTestLength=zero\n";
    TRun r = Run();
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("SEQ", "CTRLPRECISION", "?"), "4");
    EXPECT_EQ(ini.ReadString("SEQ", "WaveXZoomValue", "?"), "1");
    EXPECT_EQ(ini.ReadString("SEQ", "WaveYZoomValue", "?"), "1");
    EXPECT_EQ(ini.ReadString("SEQ", "xmidiadjust", "?"), "0");
    EXPECT_EQ(ini.ReadString("SEQ", "TrackHeights", "?"), "44");  // 300 in eight bits
    EXPECT_EQ(ini.ReadString("TCD", "GridSize", "?"), "1");
    EXPECT_EQ(ini.ReadString("CPU", "xNumSpeedTests", "?"), "0");
}

TEST_F(ProgramTest, TraceLogWhenSwitchedOn)
{
    fs::create_directories(home + "/System");
    std::ofstream(Ini()) << "[DEBUG]\nDEBUGLOG=1\n[CPU]\ncpuRunTest=0\n";
    TRun r = Run();
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(TIniFile(Ini()).ReadString("DEBUG", "DEBUGLOG", "?"), "1");
    // The log lies in the program's data folder; upper-case traces, one per
    // line, no time stamp. Settings are read during the window's creation, so
    // its first line is the end of that step.
    EXPECT_EQ(ReadAll(home + "/VornaLog.txt"), "MAINFORM : CREATE END\nMAINFORM : CLOSE\n");
}

TEST_F(ProgramTest, SecondInstanceShowsTheMessageAndEnds)
{
    pid_t first = StartRunning();
    if (!fs::exists(home + "/System/Config/envWavePath.pth")) {
        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
        FAIL() << "the first instance did not come up: " << ReadAll(base + "/first.txt");
    }
    TRun second = Run(100);
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_NE(second.Stderr.find(kAlreadyRunning), std::string::npos) << second.Stderr;

    // A killed first instance leaves no stale guard: the next start runs.
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    TRun third = Run(100);
    EXPECT_EQ(third.ExitCode, 0) << third.Stderr;
    EXPECT_EQ(third.Stderr.find(kAlreadyRunning), std::string::npos) << third.Stderr;
    EXPECT_TRUE(TIniFile(Ini()).ValueExists("SEQ", "CTRLPRECISION"));
}
