// Starts the real program with an empty home folder and a private runtime
// folder, on the offscreen platform.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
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
    pid_t Start(int closeAfterMs, const std::string& errFile, const std::vector<std::string>& args = {})
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("VORNA_HOME", home.c_str(), 1);
            ::setenv("VORNA_RUNTIME", runtime.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // The desktop's file types go into the test's folder.
            ::setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
            ::setenv("VORNA_NO_DESKTOP_TOOLS", "1", 1);
            ::setenv("VORNA_TEST_CLOSE_AFTER_MS", std::to_string(closeAfterMs).c_str(), 1);
            int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
            std::vector<char*> argv{const_cast<char*>(VORNAKQ_EXE)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(VORNAKQ_EXE, argv.data());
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
    TRun Run(int closeAfterMs = 100, const std::vector<std::string>& args = {})
    {
        std::string err = base + "/err" + std::to_string(++runs) + ".txt";
        return Wait(Start(closeAfterMs, err, args), err);
    }
    // Starts an instance that stays up until it is told to go, and waits
    // until it holds the instance guard (its main window is up).
    pid_t StartRunning(const std::vector<std::string>& args = {})
    {
        pid_t pid = Start(600000, base + "/first.txt", args);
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

namespace {

// Counts the lines of the trace log that begin with Text.
int CountLogLines(const std::string& log, const std::string& text)
{
    int n = 0;
    std::istringstream in(log);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind(text, 0) == 0) ++n;
    return n;
}

// A raw command on the studio's socket, as any local program could send it.
std::string SendRaw(const std::string& socketPath, const std::string& text)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "no connection";
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char c = 0;
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = ::recv(fd, &c, 1, 0);
    ::close(fd);
    return n == 1 ? std::string(1, c) : "no answer";
}

class HandOverTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        fs::create_directories(home + "/System");
        std::ofstream(Ini()) << "[DEBUG]\nDEBUGLOG=1\n[CPU]\ncpuRunTest=0\n[APP]\nxAssociateFiles=0\n";
        song = base + "/My Song.CMC";
        std::ofstream(song) << "not a real song";
    }
    // Starts the first studio and waits until its main window is up.
    pid_t StartStudio(const std::vector<std::string>& args = {})
    {
        pid_t pid = Start(600000, base + "/first.txt", args);
        for (int i = 0; i < 1000 && !fs::exists(home + "/System/session.prev"); ++i) ::usleep(10000);
        ::usleep(300000);
        return pid;
    }
    TRun Stop(pid_t pid)
    {
        ::kill(pid, SIGTERM);
        return Wait(pid, base + "/first.txt");
    }
    std::string Log() const { return ReadAll(home + "/VornaLog.txt"); }
    // The log once it holds Count lines of Line (or after ten seconds): the
    // studio writes them when it gets to them, later on a busy machine.
    std::string LogWith(const std::string& Line, int Count = 1) const
    {
        std::string L = Log();
        for (int i = 0; i < 1000 && CountLogLines(L, Line) < Count; ++i) {
            ::usleep(10000);
            L = Log();
        }
        return L;
    }
    std::string Socket() const { return runtime + "/vorna-kq/open.sock"; }
    std::string song;
};

}  // namespace

TEST_F(HandOverTest, CommandLineOpensItsProjectOnce)
{
    pid_t first = StartStudio({song});
    LogWith("PROJLIST : OPENVORNAPROJECT BEGIN");
    ::usleep(500000);  // room for a second open, which must not come
    std::string log = Log();
    Stop(first);
    EXPECT_EQ(CountLogLines(log, "PROJLIST : OPENVORNAPROJECT BEGIN"), 1) << log;
}

TEST_F(HandOverTest, SecondLaunchHandsItsFileToTheRunningStudio)
{
    pid_t first = StartStudio();
    ASSERT_TRUE(fs::exists(Socket()));
    EXPECT_EQ(fs::status(Socket()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(CountLogLines(Log(), "PROJLIST : OPENVORNAPROJECT BEGIN"), 0);

    TRun second = Run(100, {song});
    EXPECT_EQ(second.ExitCode, 0) << second.Stderr;
    EXPECT_EQ(second.Stderr.find(kAlreadyRunning), std::string::npos) << second.Stderr;
    const std::string log = LogWith("PROJLIST : OPENVORNAPROJECT BEGIN");
    EXPECT_EQ(CountLogLines(log, "PROJLIST : OPENVORNAPROJECT BEGIN"), 1) << log;

    // Without a file there is nothing to hand over: the message stays.
    TRun third = Run(100);
    EXPECT_NE(third.Stderr.find(kAlreadyRunning), std::string::npos) << third.Stderr;
    Stop(first);
}

TEST_F(HandOverTest, MalformedAndOversizedCommandsAreRefusedAndLogged)
{
    pid_t first = StartStudio();
    const std::string cases[] = {
        "[open(\"" + song + "\")][open(\"" + song + "\")]",
        "[open(\"" + song + "\"",
        "[open(\"relative.cmc\")]",
        "[open(\"/" + std::string(10000, 'a') + ".cmc\")]",
    };
    for (const std::string& c : cases) EXPECT_EQ(SendRaw(Socket(), c), "0") << c.substr(0, 60);
    // A well-formed one after them is taken.
    EXPECT_EQ(SendRaw(Socket(), "[open(\"" + song + "\")]"), "1");
    std::string log = LogWith("PROJLIST : OPENVORNAPROJECT BEGIN");
    TRun r = Stop(first);
    EXPECT_EQ(CountLogLines(log, "DDE : COMMAND REFUSED"), 4) << log;
    EXPECT_EQ(CountLogLines(log, "PROJLIST : OPENVORNAPROJECT BEGIN"), 1) << log;
    EXPECT_NE(r.Stderr.find("open command refused: command longer than"), std::string::npos) << r.Stderr;
}

TEST_F(HandOverTest, DesktopTypesFollowTheAssociationSettings)
{
    std::ofstream(Ini()) << "[CPU]\ncpuRunTest=0\n[APP]\nxAssociateFiles=1\n[ASSOCIATE]\nxATCMC=1\nxATCMW=0\nxATWBF=0\nxATTCD=0\nxATMID=1\n";
    // No association yet: the question comes; the test's closer answers No,
    // which switches associations off and writes nothing.
    TRun r = Run();
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(TIniFile(Ini()).ReadString("APP", "xAssociateFiles", "?"), "0");
    EXPECT_FALSE(fs::exists(base + "/xdg/applications/vornakq.desktop"));

    // Once associated, every start brings the types in line without asking.
    fs::create_directories(base + "/xdg/applications");
    std::ofstream(base + "/xdg/applications/vornakq.desktop")
        << "[Desktop Entry]\nExec=\"/old/vornakq\" %f\nMimeType=application/x-vornacmcdoc;image/wmf;\n";
    {
        TIniFile ini(Ini());
        ini.WriteString("APP", "xAssociateFiles", "1");
        ini.UpdateFile();
    }
    r = Run();
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    std::string entry = ReadAll(base + "/xdg/applications/vornakq.desktop");
    EXPECT_NE(entry.find("MimeType=application/x-vornacmcdoc;audio/midi;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=\"" + fs::canonical(VORNAKQ_EXE).string() + "\" %f"), std::string::npos) << entry;
    EXPECT_NE(entry.find("--play %f"), std::string::npos) << entry;
    EXPECT_TRUE(fs::exists(base + "/xdg/mime/packages/vornakq-vornacmcdoc.xml"));
    EXPECT_FALSE(fs::exists(base + "/xdg/mime/packages/vornakq-vornawbfdoc.xml"));
}

namespace {

// The road of a start: the first start of a fresh home asks what it must
// (its device setup, accepted here); the next starts, with the devices as
// they were, bring the main window up without any dialog, and say so in
// the start-up report.
TEST_F(ProgramTest, AStartWithTheDevicesAsTheyWereShowsNoDialog)
{
    ::setenv("VORNA_STARTUP_REPORT", "1", 1);
    ::setenv("VORNA_TEST_ACCEPT_DIALOGS", "1", 1);
    TRun first = Run(50);
    ::unsetenv("VORNA_TEST_ACCEPT_DIALOGS");
    ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
    EXPECT_NE(first.Stderr.find("vornakq: main window up after "), std::string::npos) << first.Stderr;
    for (int i = 0; i < 2; ++i) {
        TRun again = Run(50);
        ASSERT_EQ(again.ExitCode, 0) << again.Stderr;
        EXPECT_NE(again.Stderr.find(" ms, 0 dialogs\n"), std::string::npos) << again.Stderr;
        EXPECT_EQ(again.Stderr.find("vornakq: dismissed"), std::string::npos) << again.Stderr;
    }
    ::unsetenv("VORNA_STARTUP_REPORT");
}

}  // namespace

TEST_F(HandOverTest, CommandLineOpensAWavFileInTheWaveEditor)
{
    // A WAV file of 1000 stereo frames; the editor works on a copy of its
    // data in the wave work folder while the page is open.
    const std::string wav = base + "/Take One.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        const unsigned char header[44] = {'R', 'I', 'F', 'F', 0xC4, 0x0F, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                          4, 0, 16, 0, 'd', 'a', 't', 'a', 0xA0, 0x0F, 0, 0};
        out.write(reinterpret_cast<const char*>(header), 44);
        for (int i = 0; i < 4000; ++i) out.put(char(i % 251));
    }
    pid_t first = StartStudio({wav});
    const std::string copy = home + "/Work/Wave/Temp/tmp_Take One1.wav";
    for (int i = 0; i < 500 && !fs::exists(copy); ++i) ::usleep(10000);
    const bool opened = fs::exists(copy);
    const auto size = opened ? fs::file_size(copy) : 0;
    TRun r = Stop(first);
    EXPECT_TRUE(opened) << r.Stderr;
    EXPECT_EQ(size, 4000u);
    EXPECT_EQ(r.Stderr.find("not available"), std::string::npos) << r.Stderr;
}

namespace {

// The dismissed boxes a run reported, by title, in order.
std::vector<std::string> DismissedTitles(const std::string& err)
{
    std::vector<std::string> titles;
    const std::string tag = "vornakq: dismissed \"";
    for (size_t at = err.find(tag); at != std::string::npos; at = err.find(tag, at + 1)) {
        const size_t from = at + tag.size();
        titles.push_back(err.substr(from, err.find('"', from) - from));
    }
    return titles;
}

// A new user's first start on a machine whose sound runs on a JACK server
// with no MIDI clients yet: the device setup comes up (and is accepted
// here), and no error box; the next start shows nothing at all.
TEST_F(ProgramTest, AFirstStartOnAJackServerWithoutMidiPortsShowsNoErrorBox)
{
    const char* server = std::getenv("VORNA_JACK_SERVER");
    if (server == nullptr || *server == 0) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to start on";
    ::setenv("JACK_DEFAULT_SERVER", server, 1);
    ::setenv("VORNA_STARTUP_REPORT", "1", 1);
    ::setenv("VORNA_TEST_ACCEPT_DIALOGS", "1", 1);
    TRun first = Run(50);
    ::unsetenv("VORNA_TEST_ACCEPT_DIALOGS");
    ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
    const std::vector<std::string> titles = DismissedTitles(first.Stderr);
    for (const std::string& t : titles) EXPECT_NE(t, "Error") << first.Stderr;
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Zedor Adirid"), 1) << first.Stderr;
    // The device setup said it, in one line, instead.
    TRun again = Run(50);
    ::unsetenv("VORNA_STARTUP_REPORT");
    ASSERT_EQ(again.ExitCode, 0) << again.Stderr;
    EXPECT_TRUE(DismissedTitles(again.Stderr).empty()) << again.Stderr;
}

// A design, a sample bank or a RIFF MIDI file on the first launch's
// command line is opened as it is when handed to a running studio: a
// broken one is refused with an error box, one more than a start without
// a file shows (the devices of the machine may show their own).
TEST_F(HandOverTest, CommandLineOpensDesignsBanksAndRiffFiles)
{
    const auto Errors = [](const std::string& err) {
        const std::vector<std::string> titles = DismissedTitles(err);
        return std::count(titles.begin(), titles.end(), "Error");
    };
    // A start without a file, twice: the first start writes the settings
    // (the studio ends on SIGTERM as on File > Exit) that every later one
    // starts from, with whatever boxes the machine's devices bring.
    Stop(StartStudio());
    pid_t plain = StartStudio();
    ::usleep(800000);
    const auto before = Errors(Stop(plain).Stderr);
    for (const char* name : {"Broken.tcd", "Broken.wbf", "Broken.riff"}) {
        const std::string file = base + "/" + name;
        std::ofstream(file) << "not what its name says";
        pid_t first = StartStudio({file});
        for (int i = 0; i < 150 && Errors(ReadAll(base + "/first.txt")) <= before; ++i) ::usleep(20000);
        ::usleep(300000);
        TRun r = Stop(first);
        EXPECT_EQ(Errors(r.Stderr), before + 1) << name << "\n" << r.Stderr;
    }
}

}  // namespace

namespace {

// A desktop logout ends programs with SIGTERM, a terminal with SIGINT: the
// studio ends as File > Exit does, so the next start finds its settings
// and a clean session and asks nothing.
TEST_F(ProgramTest, EndedBySignalTheNextStartAsksNothing)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("VORNA_TEST_ACCEPT_DIALOGS", "1", 1);
        const std::string err = base + "/signalled.txt";
        pid_t first = Start(600000, err);
        for (int i = 0; i < 1000 && !fs::exists(home + "/System/session.prev"); ++i) ::usleep(10000);
        ::usleep(300000);
        ::unsetenv("VORNA_TEST_ACCEPT_DIALOGS");
        ::kill(first, sig);
        TRun ended = Wait(first, err);
        EXPECT_EQ(ended.ExitCode, 0) << ended.Stderr;
        EXPECT_TRUE(TIniFile(Ini()).ValueExists("SEQ", "CTRLPRECISION"));

        ::setenv("VORNA_STARTUP_REPORT", "1", 1);
        TRun again = Run(50);
        ::unsetenv("VORNA_STARTUP_REPORT");
        ASSERT_EQ(again.ExitCode, 0) << again.Stderr;
        EXPECT_NE(again.Stderr.find(" ms, 0 dialogs\n"), std::string::npos) << again.Stderr;
        EXPECT_EQ(again.Stderr.find("vornakq: dismissed"), std::string::npos) << again.Stderr;
        EXPECT_EQ(again.Stderr.find(kAlreadyRunning), std::string::npos) << again.Stderr;
    }
}

}  // namespace

namespace {

// A second launch with the file a running studio has open brings that
// project forward; the studio opens no second live copy of it.
TEST_F(HandOverTest, ASecondLaunchWithAnOpenFileOpensNoCopy)
{
    const std::string real = base + "/Open Song.cmc";
    fs::copy_file(VORNA_SOURCE_DIR "/sequencer/tests/data/fuzz/project/seed-song.cmc", real);
    pid_t first = StartStudio({real});
    for (int i = 0; i < 500 && CountLogLines(Log(), "PROJLIST : OPENVORNAROJECT ALL OK") < 1; ++i) ::usleep(10000);
    ASSERT_EQ(CountLogLines(Log(), "PROJLIST : OPENVORNAROJECT ALL OK"), 1) << Log();
    TRun second = Run(100, {real});
    EXPECT_EQ(second.ExitCode, 0) << second.Stderr;
    EXPECT_EQ(second.Stderr.find(kAlreadyRunning), std::string::npos) << second.Stderr;
    // The hand-over is answered once the studio has handled it.
    ::usleep(500000);
    EXPECT_EQ(CountLogLines(Log(), "PROJLIST : OPENVORNAPROJECT BEGIN"), 1) << Log();
    Stop(first);
}

}  // namespace
