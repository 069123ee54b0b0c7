#include "foundation/app/vornaapp.h"
#include "foundation/base/hookregistry.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "foundation/app/fpucontrol.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"

TAppMutex AppLock;
bool NoFPUErrorMessages = false;

TVornaApplication* VornaApp = nullptr;
std::string ProjectsPath;
std::string SamplerBanksPath;
std::string DesignsPath;
std::string DesignModulesPath;
std::string WavesPath;
std::string MidiPath;
std::string SynthConfigPath;
std::string SamplerConfigPath;
std::string ImagesPath;
std::string AppPath;

namespace {

TEngineRequestHandler gEngineRequest;
TShellStartupHandler gShellStartup;
TInputQueryHandler gInputQuery;

const char* const kMediaFolders[] = {
    "Media",
    "Media/Images",
    "Media/Images/BackGround",
    "Media/Waves",
    "Media/Waves/Drums",
    "Media/Waves/Drums/Percussion",
    "Media/Waves/Drums/Kick",
    "Media/Waves/Drums/Snare",
    "Media/Waves/Drums/Hats",
    "Media/Waves/Drums/Cymbals",
    "Media/Waves/Bass",
    "Media/Waves/Keyboard",
    "Media/Waves/Synth",
    "Media/Waves/Strings",
    "Media/Waves/Wind",
    "Media/Waves/FX",
    "Media/SamplerBanks",
    "Media/SamplerConfig",
    "Media/SynthConfig",
    "Media/Synth",
    "Media/Synth/Instrument",
    "Media/Synth/Effect",
    "Media/Synth/VST Instrument",
    "Media/Synth/VST Effect",
    "Media/Synth/Designs",
    "Media/Synth/Designs/Instr",
    "Media/Synth/Designs/Instr/Drums",
    "Media/Synth/Designs/Instr/FM",
    "Media/Synth/Designs/Instr/Organs",
    "Media/Synth/Designs/Instr/Other",
    "Media/Synth/Designs/Instr/Physical Models",
    "Media/Synth/Designs/Instr/Synths",
    "Media/Synth/Designs/FX",
    "Media/Synth/Designs/FX/Chorus",
    "Media/Synth/Designs/FX/Delay",
    "Media/Synth/Designs/FX/Dynamics",
    "Media/Synth/Designs/FX/Filter",
    "Media/Synth/Designs/FX/Multi",
    "Media/Synth/Designs/FX/Other",
    "Media/Synth/Designs/FX/Shaping",
    "Media/Synth/Designs/FX/Pan",
    "Media/Synth/Designs/FX/Reverb",
    "Media/Synth/Designs/Gen",
    "Media/Synth/Designs/Gen/Envelope",
    "Media/Synth/Designs/Gen/LFO",
    "Media/Synth/Designs/Gen/Oscillator",
    "Media/Synth/Designs/Gen/Waveguide",
    "Media/Synth/Designs/Math",
    "Media/Synth/Designs/Util",
    "Media/Work",
    "Media/Midi",
    "Media/Projects",
    "Templates",
};

struct TDefaultSearchPath {
    const char* Folder;
    TSearchPathKind Kind;
};

const TDefaultSearchPath kDefaultSearchPaths[] = {
    {"Media/Synth/Designs/Instr", pkTCDInstr},
    {"Media/Synth/Designs/Instr/Drums", pkTCDInstr},
    {"Media/Synth/Designs/Instr/FM", pkTCDInstr},
    {"Media/Synth/Designs/Instr/Organs", pkTCDInstr},
    {"Media/Synth/Designs/Instr/Other", pkTCDInstr},
    {"Media/Synth/Designs/Instr/Physical Models", pkTCDInstr},
    {"Media/Synth/Designs/Instr/Synths", pkTCDInstr},
    {"Media/Synth/Designs/FX", pkTCDFX},
    {"Media/Synth/Designs/FX/Chorus", pkTCDFX},
    {"Media/Synth/Designs/FX/Delay", pkTCDFX},
    {"Media/Synth/Designs/FX/Dynamics", pkTCDFX},
    {"Media/Synth/Designs/FX/Filter", pkTCDFX},
    {"Media/Synth/Designs/FX/Multi", pkTCDFX},
    {"Media/Synth/Designs/FX/Other", pkTCDFX},
    {"Media/Synth/Designs/FX/Pan", pkTCDFX},
    {"Media/Synth/Designs/FX/Reverb", pkTCDFX},
    {"Media/Synth/Designs/FX/Shaping", pkTCDFX},
    {"Media/Synth/Instrument", pkSynthInstr},
    {"Media/Synth/Effect", pkSynthFX},
    {"Media/Samplerbanks", pkSamplerBank},
    {"Media/Waves", pkAudioFile},
};

}  // namespace

void SetEngineRequestHandler(TEngineRequestHandler Handler) { gEngineRequest = std::move(Handler); }
VORNA_REGISTER_HOOK("SetEngineRequestHandler", Running, gEngineRequest);
void SetShellStartupHandler(TShellStartupHandler Handler) { gShellStartup = std::move(Handler); }
VORNA_REGISTER_HOOK("SetShellStartupHandler", Program, gShellStartup);
void SetInputQueryHandler(TInputQueryHandler Handler) { gInputQuery = std::move(Handler); }
VORNA_REGISTER_HOOK("SetInputQueryHandler", Program, gInputQuery);

// ---- TCustomQNApplication ---------------------------------------------------

TCustomQNApplication::TCustomQNApplication() = default;
TCustomQNApplication::~TCustomQNApplication() = default;

void TCustomQNApplication::SaveSettings() { WriteSettings(); }

void TCustomQNApplication::ShowAbout()
{
    if (OnShowAbout) OnShowAbout();
}

void TCustomQNApplication::ShowStructureColorsDialog()
{
    if (OnShowStructureColorsDialog) OnShowStructureColorsDialog();
}

void TCustomQNApplication::Lock() { AppLock.lock(); }
void TCustomQNApplication::Unlock() { AppLock.unlock(); }

// ---- TCustomVornaApplication --------------------------------------------------

TCustomVornaApplication::TCustomVornaApplication()
{
    Paths = std::make_unique<TPaths>();
    Paths->LoadFromConfig();
    SettingsFile = std::make_unique<TIniFile>(SystemDir + "VSSCONFIG.INI");
    InstrumentDefinitions = std::make_unique<TInstrFile>();
    LoadInstrumentDefinitions(*InstrumentDefinitions, SystemDir + "Config/envInstr.Ins",
                              InstrumentDefinitionsMessage);
    PortMap = std::make_unique<TPortMapFile>();
    PortMap->SetFileName(SystemDir + "Config/envPortMap.env");
    Version = std::string(kCurrentVersion);
    Colors = std::make_unique<TVornaColors>();
    Colors->LoadFromFile(EnvColorFileName());
    Images = std::make_unique<TAudioImages>();
    Images->LoadSettings();
    ResetSettings();
}

TCustomVornaApplication::~TCustomVornaApplication()
{
    FinishCpuSpeedTest(true);
    InstrumentDefinitions.reset();
    PortMap.reset();
    if (SettingsFile) SettingsFile->UpdateFile();
    SettingsFile.reset();
    Paths.reset();
}

void TCustomVornaApplication::Startup()
{
    ReadSettings();
    StartCpuSpeedTest();
    if (fForceDirs) ForceMediaFolders();
    AddDefaultSearchPaths();
    if (gShellStartup) gShellStartup(*this);
    // The box waits for start-up: the ui's message handler is in place by now.
    if (!InstrumentDefinitionsMessage.empty()) {
        Log(InstrumentDefinitionsMessage);
        ShowErrorMessage(InstrumentDefinitionsMessage);
        InstrumentDefinitionsMessage.clear();
    }
}

void TCustomVornaApplication::MeasureCpuSpeed()
{
    // A test of no runs or no length would divide by zero; such settings
    // take the reported clock like a switched-off test.
    if (cpuRunTest && xNumSpeedTests >= 1 && xSpeedTestLength >= 1)
        SetCpuSpeed(RunSpeedTest(xNumSpeedTests, xSpeedTestLength));
    else
        SetCpuSpeed(ReportedCpuMHz());
}

void TCustomVornaApplication::StartCpuSpeedTest()
{
    FinishCpuSpeedTest(true);
    SetCpuSpeed(ReportedCpuMHz());
    if (!(cpuRunTest && xNumSpeedTests >= 1 && xSpeedTestLength >= 1)) return;
    {
        std::lock_guard<std::mutex> g(FSpeedMutex);
        FSpeedStop = false;
    }
    // The settings are taken now: a later edit of them waits for the next start.
    const Integer tests = xNumSpeedTests;
    const Integer length = xSpeedTestLength;
    FSpeedTest = std::thread([this, tests, length] {
        Single mhz = RunSpeedTest(tests, length);
        // A test cut short by the shutdown leaves the reported clock.
        if (mhz > 0) SetCpuSpeed(mhz);
    });
}

void TCustomVornaApplication::FinishCpuSpeedTest(bool Cancel)
{
    if (!FSpeedTest.joinable()) return;
    if (Cancel) {
        std::lock_guard<std::mutex> g(FSpeedMutex);
        FSpeedStop = true;
    }
    FSpeedWake.notify_all();
    FSpeedTest.join();
}

bool TCustomVornaApplication::SpeedTestPause(Integer Ms)
{
    // Sleeps at least Ms (a wait ends early only for the stop flag), so the
    // measured rate never comes out below the tick source's own.
    std::unique_lock<std::mutex> l(FSpeedMutex);
    return !FSpeedWake.wait_for(l, std::chrono::milliseconds(Ms), [this] { return FSpeedStop; });
}

Single TCustomVornaApplication::RunSpeedTest(Integer Tests, Integer LengthMs)
{
    Single sum = 0;
    Integer done = 0;
    for (Integer i = 0; i < Tests; ++i) {
        uint64_t t0 = ReadTimeStampCounter();
        if (!SpeedTestPause(LengthMs)) break;
        uint64_t t1 = ReadTimeStampCounter();
        // The whole difference, not only its low 32 bits: those wrap
        // after about 4.3 s of ticks and would give a tiny clock for a
        // long test.
        uint64_t ticks = t1 - t0;
        sum += static_cast<Single>(ticks) / (static_cast<Single>(LengthMs) * 1000.0f);
        ++done;
        if (!SpeedTestPause(1)) break;
    }
    return done > 0 ? sum / static_cast<Single>(done) : 0.0f;
}

void TCustomVornaApplication::SetCpuSpeed(Single MHz)
{
    if (!(MHz > 0) || !std::isfinite(MHz)) MHz = ReportedCpuMHz();
    if (!(MHz > 0) || !std::isfinite(MHz)) MHz = static_cast<Single>(TimeStampTicksPerMicrosecond());
    CpuMHz = MHz;
    CpuGHz = MHz * 0.001f;
    CpuCyclesPerMs = RoundToInt(MHz * 1000.0f * 0.8f);
}

void TCustomVornaApplication::ApplyFPUSettings()
{
    NoFPUErrorMessages = xNoErrMsg;
    if (xNoFPUException)
        SetFPUControlWord(kFPUMaskAllExceptions);
    else
        RestoreDefaultFPUControl();
}

void TCustomVornaApplication::ForceMediaFolders()
{
    // A folder that cannot be made is skipped without a message.
    for (const char* f : kMediaFolders) ForceDirectories(ResolvePathNoCase(AppDir + f));
}

void TCustomVornaApplication::AddDefaultSearchPaths()
{
    if (!Paths) return;
    for (const TDefaultSearchPath& d : kDefaultSearchPaths) {
        // "Media/Samplerbanks" is the folder made as "Media/SamplerBanks":
        // one folder on a case-blind file system, so look it up that way.
        std::string dir = ResolvePathNoCase(AppDir + d.Folder);
        if (DirectoryExists(dir)) Paths->AddPath(d.Kind, dir);
    }
    // Plug-ins are installed where every Linux host looks for them; the
    // rack sorts instruments from effects by what each plug-in reports, so
    // both lists hold these folders.
    for (const std::string& dir : DefaultVSTFolders()) {
        if (!DirectoryExists(dir)) continue;
        Paths->AddPath(pkVSTInstr, dir);
        Paths->AddPath(pkVSTFX, dir);
    }
    Paths->SaveToConfig();
}

void TCustomVornaApplication::SendEngineRequest(Integer Msg)
{
    if (gEngineRequest) gEngineRequest(Msg);
}

bool TCustomVornaApplication::SuspendEngineForLoad()
{
    if (xSuspendOnLoad) SendEngineRequest(kEngineRequestSuspend);
    return true;
}

bool TCustomVornaApplication::ResumeEngineAfterLoad()
{
    if (xSuspendOnLoad) SendEngineRequest(kEngineRequestResume);
    return true;
}

void TCustomVornaApplication::Log(const ShortString& Msg)
{
    if (!DEBUGLOG) return;
    std::lock_guard<std::mutex> g(FLogMutex);
    LogLines.push_back(Msg);
    {
        // Through a temporary file like every other save: a kill in the
        // middle leaves the previous log whole rather than half written.
        std::string text;
        for (const std::string& l : LogLines) text += l + '\n';
        WriteFileAtomically(AppDir + "VornaLog.txt", text);
    }
    // The file above may hold one line more than is kept: the oldest line is
    // dropped only after the write.
    size_t keep = MaxLogLines > 0 ? static_cast<size_t>(MaxLogLines) : 0;
    if (LogLines.size() > keep) LogLines.erase(LogLines.begin(), LogLines.end() - static_cast<std::ptrdiff_t>(keep));
}

void TCustomVornaApplication::PromptGridSize()
{
    if (!gInputQuery) return;
    std::string text = std::to_string(GridSize);
    if (!gInputQuery("Gridsize", "Enter new gridsize...", text)) return;
    Integer v = 0;
    if (IniTextToInteger(text, v) && IsSignedDigitsStr(Trim(text))) SetGridSize(v);
}

// ---- Module start and end -----------------------------------------------------

void VornaApplicationStartup()
{
    if (!VornaApp) VornaApp = new TVornaApplication();
    ProjectsPath = AppDir + "Media/Projects";
    // Spelled as ForceMediaFolders makes it, so the path names that folder on
    // a file system that tells letter cases apart.
    SamplerBanksPath = AppDir + "Media/SamplerBanks";
    DesignsPath = AppDir + "Media/Synth/Designs";
    DesignModulesPath = AppDir + "Media/Synth/Designs";
    WavesPath = AppDir + "Media/Waves";
    MidiPath = AppDir + "Media/Midi";
    SynthConfigPath = AppDir + "Media/SynthConfig";
    SamplerConfigPath = AppDir + "Media/SamplerConfig";
    ImagesPath = AppDir + "Media/Images";
    AppPath = AppDir;
}

void VornaApplicationShutdown()
{
    delete VornaApp;
    VornaApp = nullptr;
    for (std::string* s : {&ProjectsPath, &SamplerBanksPath, &DesignsPath, &DesignModulesPath, &WavesPath,
                           &MidiPath, &SynthConfigPath, &SamplerConfigPath, &ImagesPath, &AppPath})
        s->clear();
}
