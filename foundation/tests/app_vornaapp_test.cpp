/*
 * Runs the application object through its life: construction, reading and saving settings,
 * start-up, logging, clock measurement and shutdown. Most tests build an object in a temporary
 * home, change its fields or the INI file, call one operation and then look at both the fields and
 * the files left on disk. Construction alone does not bring in stored settings, so tests that need
 * them call ReadSettings first. The INI file is the state shared between successive objects, which
 * is how values are shown to survive a restart. Engine requests go to a global handler that the
 * fixture removes after each test.
 */
#include "foundation/app/vornaapp.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/app/fpucontrol.h"
#include "foundation/base/qnsystem.h"
#include "foundation/tests/apptestfiles.h"

namespace fs = std::filesystem;
using apptest::ReadAll;

namespace {

// Counts a last line without a line break too, and gives 0 for a file that cannot be opened.
int CountLines(const std::string& path)
{
    std::ifstream in(path);
    int n = 0;
    std::string l;
    while (std::getline(in, l)) ++n;
    return n;
}

class VornaAppTest : public apptest::TempHomeTest {
protected:
    VornaAppTest() : TempHomeTest("vorna-app") {}
    void TearDown() override
    {
        // The loading test installs a handler that refers to its own local vector, so it must not
        // stay installed after that test.
        SetEngineRequestHandler(nullptr);
        TempHomeTest::TearDown();
    }
    std::string IniPath() const { return SystemDir + "VSSCONFIG.INI"; }
    // Replaces the whole file. The stream closes on return, so the text is on disk before an
    // application object reads it.
    void WriteIni(const std::string& text)
    {
        std::ofstream out(IniPath(), std::ios::binary);
        out << text;
    }
};

}  // namespace

TEST_F(VornaAppTest, ConstructionWritesOnlyTheNoteAndPathSections)
{
    TVornaApplication app;
    EXPECT_EQ(app.Version, "1.51");
    TIniFile ini(IniPath());
    // The comparison is exact, so a settings section written by the constructor would fail it.
    // Settings reach the file only when they are saved.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"PLEASE NOTE", "PATHS"}));
    EXPECT_EQ(ini.ReadString("PLEASE NOTE", "AND RESTART", ""),
              "the application . This will reset everything to default state .");
    EXPECT_EQ(ini.ReadString("PATHS", "SAMPLERCONFIGPATH", ""), AppDir + "Media/WavetableConfig");
    // The configuration files the object loads exist afterwards.
    EXPECT_TRUE(fs::exists(SystemDir + "Config/envInstr.Ins"));
    EXPECT_EQ(app.PortMap->Instrument(3, 10), "General Midi");
}

TEST_F(VornaAppTest, WrittenSettingsReadBackAndKeepTheirStoredForms)
{
    {
        TVornaApplication app;
        app.ReadSettings();
        app.CTRLPRECISION = 9;
        app.WaveXZoomValue = 0.5f;
        app.xmidiadjust = 0.1f;
        app.xSuspendOnLoad = false;
        // Values at the edges of a number type: 65535 would return as -1 from a signed 16-bit
        // store, and the negative undo count would be lost in an unsigned one.
        app.AutoSaveTime = 65535;
        app.NumUndos = -3;
        app.StructureFont.Name = "Mono";
        app.SaveSettings();
    }
    std::string text = ReadAll(IniPath());
    // This value was never changed, so saving writes defaults as well as edited settings. Decimals
    // use a point and the short form: 0.1f is stored as 0.1, without the digits of its binary
    // rounding.
    EXPECT_NE(text.find("WaveYZoomValue=1\n"), std::string::npos);
    EXPECT_NE(text.find("WaveXZoomValue=0.5\n"), std::string::npos);
    EXPECT_NE(text.find("xmidiadjust=0.1\n"), std::string::npos);
    EXPECT_NE(text.find("REMEMBERLAYOUT=1\n"), std::string::npos);
    EXPECT_NE(text.find("xSuspendOnLoad=0\n"), std::string::npos);
    EXPECT_EQ(text.find("[App]"), std::string::npos) << "APP and App are one section";

    TVornaApplication app;
    app.ReadSettings();
    EXPECT_EQ(app.CTRLPRECISION, 9);
    EXPECT_FLOAT_EQ(app.WaveXZoomValue, 0.5f);
    EXPECT_FLOAT_EQ(app.xmidiadjust, 0.1f);
    EXPECT_FALSE(app.xSuspendOnLoad);
    EXPECT_EQ(app.AutoSaveTime, 65535);
    EXPECT_EQ(app.NumUndos, -3);
    EXPECT_EQ(app.StructureFont.Name, "Mono");
    // The reset at construction leaves the stored keys alone.
    EXPECT_EQ(TIniFile(IniPath()).ReadInteger("SEQ", "CTRLPRECISION", 0), 9);
}

TEST_F(VornaAppTest, JunkValuesTakeTheDefaultsAndWideNumbersKeepTheirLowBits)
{
    // Each line is bad in its own way: too wide, not a number, a decimal comma, an empty value or
    // a word for a switch. A number that parses but lies out of range is clamped or cut instead of
    // replaced by the default. The second CPU section differs only in letter case and is still
    // read.
    WriteIni("[SEQ]\nCTRLPRECISION=260\nTEMPOPRECISION=abc\nWaveXZoomValue=0,5\n"
             "WaveYZoomValue=2.25\nxmidiadjust=x1\nNumUndos=\nREMEMBERLAYOUT=no\n"
             "[CPU]\nxNumSpeedTests=many\n[TCD]\nGridSize=0\n[cpu]\nCPUOverloadPercent=150\n"
             "[TCDFONT]\nSIZE=big\n");
    TVornaApplication app;
    app.ReadSettings();
    EXPECT_EQ(app.CTRLPRECISION, 4);  // 260 in eight bits
    EXPECT_EQ(app.TEMPOPRECISION, 16);
    EXPECT_FLOAT_EQ(app.WaveXZoomValue, 1.0f);
    EXPECT_FLOAT_EQ(app.WaveYZoomValue, 2.25f);
    EXPECT_FLOAT_EQ(app.xmidiadjust, 0.0f);
    EXPECT_EQ(app.NumUndos, 42);
    EXPECT_TRUE(app.REMEMBERLAYOUT);
    EXPECT_EQ(app.xNumSpeedTests, 20);
    EXPECT_EQ(app.GridSize, 1);  // held in the range the structure editor needs
    EXPECT_EQ(app.CPUOverloadPercent, 100);
    EXPECT_EQ(app.StructureFont.Size, 8);
}

// Start-up runs the clock test for count x (length + 1) ms: whatever the
// file says, that stays within about ten seconds.
TEST_F(VornaAppTest, SpeedTestSettingsAreClampedOnRead)
{
    // The length is capped at 1000 and the runs at 100, then the runs are cut to 10000 / (length +
    // 1), rounded down. For 50 x 500 that is 10000 / 501 = 19, for the damaged file 10000 / 1001 =
    // 9, while 100 x 99 reaches exactly 10000 and stays. Zero and negative values pass through,
    // since the measurement handles them itself.
    struct Case {
        const char* tests;
        const char* length;
        Integer wantTests, wantLength;
    } cases[] = {
        {"1000000", "100000", 9, 1000},  // the damaged file in the field
        {"20", "100", 20, 100},          // the defaults are untouched
        {"100", "99", 100, 99},
        {"2147483647", "1", 100, 1},
        {"50", "500", 19, 500},
        {"0", "2147483647", 0, 1000},    // no runs: the test itself falls back
        {"-5", "-5", -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tests) + " x " + c.length);
        WriteIni(std::string("[CPU]\nxNumSpeedTests=") + c.tests + "\nxSpeedTestLength=" + c.length + "\n");
        TVornaApplication app;
        app.ReadSettings();
        EXPECT_EQ(app.xNumSpeedTests, c.wantTests);
        EXPECT_EQ(app.xSpeedTestLength, c.wantLength);
        // Widened before the multiplication, so that a large product is compared as it is and
        // cannot wrap to a small number.
        EXPECT_LE(Int64(app.xNumSpeedTests) * (app.xSpeedTestLength + 1), 10000);
    }
}

// The log is replaced through a temporary file, never rewritten in place:
// a second name for the old file keeps the old text whole.
TEST_F(VornaAppTest, TraceLogIsReplacedWholeNotRewrittenInPlace)
{
    TVornaApplication app;
    app.DEBUGLOG = true;
    std::string log = AppDir + "VornaLog.txt";
    app.Log("FIRST");
    ASSERT_EQ(ReadAll(log), "FIRST\n");
    // A copy would keep the old text in either case. A hard link shares its data with the log, so
    // writing in place would show up under both names.
    fs::create_hard_link(log, log + ".old");
    app.Log("SECOND");
    EXPECT_EQ(ReadAll(log), "FIRST\nSECOND\n");
    EXPECT_EQ(ReadAll(log + ".old"), "FIRST\n");
}

TEST_F(VornaAppTest, ClampingSetters)
{
    TVornaApplication app;
    // Each row pairs a setter with the field it must change, as member pointers into the base
    // class, so one loop covers them all. A new clamping setter needs only a new row.
    struct Case { void (TCustomVornaApplication::*Set)(Integer); Integer TCustomVornaApplication::*Field;
                  Integer In, Out; } cases[] = {
        {&TCustomVornaApplication::SetGridSize, &TCustomVornaApplication::GridSize, 0, 1},
        {&TCustomVornaApplication::SetGridSize, &TCustomVornaApplication::GridSize, 250, 100},
        {&TCustomVornaApplication::SetGridSize, &TCustomVornaApplication::GridSize, 37, 37},
        {&TCustomVornaApplication::SetCPUOverloadPercent, &TCustomVornaApplication::CPUOverloadPercent, -5, 0},
        {&TCustomVornaApplication::SetCPUOverloadPercent, &TCustomVornaApplication::CPUOverloadPercent, 101, 100},
        {&TCustomVornaApplication::SetCPUOverloadRatio, &TCustomVornaApplication::CPUOverloadRatio, 0, 1},
        {&TCustomVornaApplication::SetMaxCPUOverloadedTime, &TCustomVornaApplication::MaxCPUOverloadedTime, -1, 1},
        {&TCustomVornaApplication::SetCPUOverloadsBeforeArming, &TCustomVornaApplication::CPUOverloadsBeforeArming, 0, 1},
    };
    for (const Case& c : cases) {
        (app.*c.Set)(c.In);
        EXPECT_EQ(app.*c.Field, c.Out) << c.In;
    }
}

TEST_F(VornaAppTest, StructureColorPresetsAndWindowsColors)
{
    TVornaApplication app;
    // The font and the Windows colour switch start at values the preset must undo, so the checks
    // below cannot pass by leaving them alone.
    app.StructureFont = {"Courier", 5, 12, 3};
    app.SetUseWindowsColors(true);
    app.SetStructureColors3();
    TStructureColors c;
    app.GetStructureColors(c);
    const Integer third[] = {15787262, 16501974, 0, 255, 16711680, 8421376, 12540992, 13470514, 12382200, 16777215, 0};
    for (int i = 0; i < kStructureColorCount; ++i) EXPECT_EQ(c[i], third[i]) << i;
    EXPECT_EQ(app.StructureFont.Name, "Arial");
    EXPECT_EQ(app.StructureFont.Size, 8);
    EXPECT_EQ(app.StructureFont.Style, 0);
    EXPECT_FALSE(app.TCDUSEWINDOWSCOLORS);

    // Windows colours are given out, the stored ones kept and written back.
    app.SetUseWindowsColors(true);
    app.GetStructureColors(c);
    // Only some entries are replaced by system colours: 0 and 10 are, while 3 and 4 keep their
    // preset values. BKGND itself must not change, or the next save would overwrite the user's
    // colour.
    EXPECT_EQ(c[0], clBtnFace);
    EXPECT_EQ(c[3], 255);
    EXPECT_EQ(c[4], 16711680);
    EXPECT_EQ(c[10], clBtnText);
    EXPECT_EQ(app.BKGND, 15787262);
    app.SaveSettings();
    EXPECT_EQ(TIniFile(IniPath()).ReadInteger("TCDCOLORS", "BKGND", 0), 15787262);
}

TEST_F(VornaAppTest, IniHelpersFlushEveryWrite)
{
    TVornaApplication app;
    app.WriteIniInteger("RACK", "Slots", 12);
    app.WriteIniBool("RACK", "Show", true);
    // Longer than a short string can hold, so the stored text is cut to kShortStringMax.
    std::string longText(300, 'x');
    app.WriteIniString("RACK", "Name", longText);
    // A second reader opened while the application object is still alive: it sees the values only
    // if each write has already reached the disk.
    TIniFile disk(IniPath());
    EXPECT_EQ(disk.ReadInteger("rack", "slots", 0), 12);
    EXPECT_EQ(disk.ReadString("RACK", "Show", ""), "1");
    EXPECT_EQ(disk.ReadString("RACK", "Name", "").size(), kShortStringMax);
    EXPECT_EQ(app.ReadIniInteger("Rack", "Slots", 0), 12);
    EXPECT_TRUE(app.ReadIniBool("Rack", "Show", false));
    EXPECT_EQ(app.ReadIniInteger("Rack", "Missing", -4), -4);
    ShortString s;
    app.ReadIniString("Rack", "Missing", "dflt", s);
    EXPECT_EQ(s, "dflt");
}

TEST_F(VornaAppTest, TraceLogKeepsAtMostOneLineMoreThanItsLimit)
{
    TVornaApplication app;
    std::string log = AppDir + "VornaLog.txt";
    app.Log("PROJLIST : OFF");
    EXPECT_FALSE(fs::exists(log)) << "DEBUGLOG off writes nothing";

    app.DEBUGLOG = true;
    for (int i = 1; i <= 1001; ++i) app.Log("LINE " + std::to_string(i));
    EXPECT_EQ(CountLines(log), 1001);
    EXPECT_EQ(app.LogLines.size(), 1000u);
    app.Log("LINE 1002");
    EXPECT_EQ(CountLines(log), 1001);
    std::string text = ReadAll(log);
    EXPECT_EQ(text.rfind("LINE 2\n", 0), 0u);
    EXPECT_EQ(text.find("LINE 1\n"), std::string::npos);
    EXPECT_NE(text.find("LINE 1002\n"), std::string::npos);
}

TEST_F(VornaAppTest, SpeedTestWithoutRunsOrLengthFallsBackToTheReportedClock)
{
    TVornaApplication app;
    // No runs, no length, and both negative: averaging over these would divide by zero or give a
    // meaningless rate, so the finite check matters as much as the sign.
    for (auto [tests, length] : {std::pair{0, 100}, {20, 0}, {-1, -1}}) {
        app.xNumSpeedTests = tests;
        app.xSpeedTestLength = length;
        app.MeasureCpuSpeed();
        EXPECT_GT(app.CpuMHz, 0) << tests << "/" << length;
        EXPECT_TRUE(std::isfinite(app.CpuMHz));
    }
    app.cpuRunTest = false;
    app.MeasureCpuSpeed();
    // Ticks per microsecond are numerically megahertz, so the tick rate can stand in when the
    // system reports no clock.
    Single reported = ReportedCpuMHz() > 0 ? ReportedCpuMHz() : static_cast<Single>(TimeStampTicksPerMicrosecond());
    EXPECT_FLOAT_EQ(app.CpuMHz, reported);
    EXPECT_FLOAT_EQ(app.CpuGHz, app.CpuMHz * 0.001f);
    // 80 % of the clock in cycles per millisecond, to within the float rounding of the product.
    EXPECT_NEAR(app.CpuCyclesPerMs, std::lrint(double(app.CpuMHz) * 800.0), 1);
}

TEST_F(VornaAppTest, SpeedTestMeasuresTheTickRate)
{
    TVornaApplication app;
    app.xNumSpeedTests = 3;
    app.xSpeedTestLength = 20;
    app.MeasureCpuSpeed();
    // The sleeps overrun a little, never undershoot: the measured rate sits
    // at or somewhat above the tick source's own rate.
    double rate = TimeStampTicksPerMicrosecond();
    EXPECT_GE(app.CpuMHz, rate * 0.99);
    // The upper bound is wide because a busy machine can wake the sleeping thread late, which adds
    // ticks to a run.
    EXPECT_LE(app.CpuMHz, rate * 1.5);
}

TEST_F(VornaAppTest, LoadingBracketsSendRequestsOnlyWhenAsked)
{
    TVornaApplication app;
    std::vector<Integer> sent;
    SetEngineRequestHandler([&](Integer msg) { sent.push_back(msg); });
    // With the option off both calls still report success, so callers need not check the setting
    // themselves.
    app.xSuspendOnLoad = false;
    EXPECT_TRUE(app.SuspendEngineForLoad());
    EXPECT_TRUE(app.ResumeEngineAfterLoad());
    EXPECT_TRUE(sent.empty());
    app.xSuspendOnLoad = true;
    EXPECT_TRUE(app.SuspendEngineForLoad());
    EXPECT_TRUE(app.ResumeEngineAfterLoad());
    // The suspend request must come first and the resume request second. The vector comparison
    // checks the order as well as the numbers.
    EXPECT_EQ(sent, (std::vector<Integer>{1548, 1549}));
}

TEST_F(VornaAppTest, StartupMakesMediaFoldersAndAddsThemOnce)
{
    // The second run starts on the folders and path lists the first one left behind. Sizes that
    // stay the same show that start-up does not add a folder twice.
    for (int run = 0; run < 2; ++run) {
        TVornaApplication app;
        app.cpuRunTest = false;
        // The flag is set in the field and in the file, so the timed test is skipped even when
        // start-up reads the settings again. The temporary stream closes at the end of this
        // statement, before that read.
        std::ofstream(IniPath(), std::ios::app) << "[CPU]\ncpuRunTest=0\n";
        app.Startup();
        EXPECT_TRUE(fs::is_directory(AppDir + "Media/Synth/Designs/Instr/Physical Models"));
        EXPECT_TRUE(fs::is_directory(AppDir + "Templates"));
        const TStringList* waves = app.Paths->GetPathList(pkAudioFile);
        ASSERT_EQ(waves->size(), 1u) << "run " << run;
        EXPECT_EQ((*waves)[0], AppDir + "Media/Waves");
        // The bank folder is found whatever its letter case.
        EXPECT_EQ(app.Paths->GetPathList(pkSamplerBank)->size(), 1u);
        EXPECT_EQ(app.Paths->GetPathList(pkTCDFX)->size(), 10u);
    }
}

// A fresh home finds the plug-ins where Linux hosts look for them, in
// both VST lists, beside the folders the user gave, each once.
TEST_F(VornaAppTest, StartupAddsTheVstFoldersOfTheSystem)
{
    const fs::path home = fs::path(AppDir).parent_path() / "home";
    // Only the first of these two folders is created. The other stays missing, to separate the
    // list of candidates from the folders really added.
    const fs::path mine = fs::path(AppDir).parent_path() / "my-vst", gone = fs::path(AppDir).parent_path() / "gone";
    fs::create_directories(home / ".vst");
    fs::create_directories(mine);
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv. Whether
    // the variable existed is remembered too, so that it can be removed again instead of being
    // left empty.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("VST_PATH", (mine.string() + ":" + gone.string() + "::relative/vst").c_str(), 1);
    // Folders from VST_PATH come first, then the one in the home folder, then the system ones. The
    // empty and the relative entry are skipped, which puts .vst at index 2, but a missing absolute
    // folder is still listed.
    const std::vector<std::string> defaults = DefaultVSTFolders();
    ASSERT_GE(defaults.size(), 5u);
    EXPECT_EQ(defaults[0], mine.string());
    EXPECT_EQ(defaults[1], gone.string());
    EXPECT_EQ(defaults[2], (home / ".vst").string());
    EXPECT_EQ(defaults[3], "/usr/local/lib/vst");
    EXPECT_EQ(defaults[4], "/usr/lib/vst");
#if defined(__x86_64__)
    EXPECT_EQ(defaults.back(), "/usr/lib/x86_64-linux-gnu/vst");
#endif
    const std::string own = (fs::path(AppDir).parent_path() / "own").string();
    fs::create_directories(own);
    for (int run = 0; run < 2; ++run) {
        TVornaApplication app;
        app.cpuRunTest = false;
        // The user's folder is saved only before the first start. The second run must find it
        // through the stored configuration.
        if (run == 0) {
            app.Paths->AddPath(pkVSTInstr, own);
            app.Paths->SaveToConfig();
        }
        app.Startup();
        for (Byte kind : {pkVSTInstr, pkVSTFX}) {
            const TStringList& list = *app.Paths->GetPathList(kind);
            std::vector<std::string> expected;
            if (kind == pkVSTInstr) expected.push_back(own);
            // The user's folder keeps its place at the front, and the defaults follow in their own
            // order, without those that do not exist.
            for (const std::string& d : defaults)
                if (fs::is_directory(d)) expected.push_back(d);
            EXPECT_EQ(list, expected) << "run " << run << " kind " << int(kind);
        }
    }
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    ::unsetenv("VST_PATH");
}

TEST_F(VornaAppTest, ApplicationLockIsRecursive)
{
    TVornaApplication app;
    // Every lock needs its own unlock: two calls here, and a guard that releases at its closing
    // brace. With a plain mutex the second call would hang the thread.
    app.Lock();
    app.Lock();
    { TAppLockGuard g; }
    app.Unlock();
    app.Unlock();
    EXPECT_TRUE(AppLock.try_lock());
    AppLock.unlock();
}

TEST_F(VornaAppTest, FpuSettingsMaskExceptions)
{
    TVornaApplication app;
    app.xNoFPUException = true;
    app.xNoErrMsg = true;
    app.ApplyFPUSettings();
    EXPECT_TRUE(NoFPUErrorMessages);
#if defined(__x86_64__) || defined(__i386__)
    // The low six bits of the x87 control word mask its six exceptions, so 0x3F means that none of
    // them can trap.
    EXPECT_EQ(GetFPUControlWord() & 0x3F, 0x3F);
#endif
    // Volatile keeps the compiler from working out the division in advance, so it really runs
    // under the settings just applied.
    volatile double zero = 0.0;
    volatile double r = 1.0 / zero;  // masked: gives infinity, no trap
    EXPECT_TRUE(std::isinf(r));
    // The message switch is a global, so turning it off again also keeps this test from affecting
    // later ones.
    app.xNoFPUException = false;
    app.xNoErrMsg = false;
    app.ApplyFPUSettings();
    EXPECT_FALSE(NoFPUErrorMessages);
}

TEST_F(VornaAppTest, ModuleStartSetsThePathGlobals)
{
    // The module pair owns the global object: start-up creates it and fills the path globals, and
    // shutdown resets the pointer and empties ProjectsPath. Code that uses these globals must run
    // between the two calls.
    VornaApplicationStartup();
    ASSERT_NE(VornaApp, nullptr);
    EXPECT_EQ(ProjectsPath, AppDir + "Media/Projects");
    EXPECT_EQ(DesignModulesPath, DesignsPath);
    EXPECT_EQ(AppPath, AppDir);
    VornaApplicationShutdown();
    EXPECT_EQ(VornaApp, nullptr);
    EXPECT_TRUE(ProjectsPath.empty());
}

TEST_F(VornaAppTest, LongSpeedTestIsNotCutByCounterWrap)
{
    // 4.4 s of nanosecond ticks pass 2^32: a clock from the low 32 bits
    // alone would come out near 24 MHz instead of the tick rate.
    TVornaApplication app;
    app.xNumSpeedTests = 1;
    // Assigned directly, so the limit of 1000 that ReadSettings applies does not shorten it. The
    // run takes 4.4e9 ticks, and 2^32 is about 4.295e9: the low 32 bits would leave some 105
    // million over 4.4 million microseconds, or about 24.
    app.xSpeedTestLength = 4400;
    app.MeasureCpuSpeed();
    EXPECT_GE(app.CpuMHz, TimeStampTicksPerMicrosecond() * 0.99);
}
