// The one application object, VornaApp: the user's settings (VSSCONFIG.INI in
// SystemDir), the search paths, the instrument definitions and port map, the
// measured processor clock, the optional trace log, the start-up steps the
// main window asks for, and the way in and out of the application lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/audioimages.h"
#include "foundation/app/inifile.h"
#include "foundation/app/instrfile.h"
#include "foundation/app/searchpaths.h"
#include "foundation/app/vornacolors.h"
#include "foundation/base/pimutex.h"
#include "foundation/base/qntypes.h"

// The application-wide lock guarding the song and the rack. Recursive: the
// rack takes it around a render that may call back into code that takes it
// again. Priority-inheriting: an edit holding it while the real-time render
// waits runs at the render's priority, so it cannot be pushed off its
// processor by ordinary threads meanwhile. Enter it through
// VornaApp->Lock()/Unlock(), TAppLockGuard or std::lock_guard<TAppMutex>.
using TAppMutex = TPiRecursiveMutex;
extern TAppMutex AppLock;

class TAppLockGuard {
public:
    TAppLockGuard() { AppLock.lock(); }
    ~TAppLockGuard() { AppLock.unlock(); }
    TAppLockGuard(const TAppLockGuard&) = delete;
    TAppLockGuard& operator=(const TAppLockGuard&) = delete;
};

// Set from the setting xNoErrMsg by ApplyFPUSettings.
extern bool NoFPUErrorMessages;

// Structure editor font (TCDFONT keys). Style bits: 0 bold, 1 italic,
// 2 underline, 3 strike-out.
struct TStructureFont {
    ShortString Name = "Arial";
    Integer Color = 0;
    Integer Size = 8;
    Byte Style = 0;
};

// Colour numbers of the GUI library: 0x00BBGGRR, or from 0x80000000 on one
// of the desktop's system colours (the ui maps them to its palette).
constexpr Integer clSystemColor = static_cast<Integer>(0x80000000u);
constexpr Integer clActiveCaption = clSystemColor | 2;
constexpr Integer clInactiveCaption = clSystemColor | 3;
constexpr Integer clCaptionText = clSystemColor | 9;
constexpr Integer clBtnFace = clSystemColor | 15;
constexpr Integer clBtnText = clSystemColor | 18;
constexpr Integer clInactiveCaptionText = clSystemColor | 19;

constexpr int kStructureColorCount = 11;
using TStructureColors = Integer[kStructureColorCount];

// Engine requests the application object sends around loading.
constexpr Integer kEngineRequestSuspend = 1548;
constexpr Integer kEngineRequestResume = 1549;

class TCustomQNApplication {
public:
    TCustomQNApplication();
    virtual ~TCustomQNApplication();

    // The current version of the stored files, also shown as the program's.
    std::string Version;

    // Writes the settings; called by the main window's close handler.
    void SaveSettings();
    void ShowAbout();
    void ShowStructureColorsDialog();
    void Lock();
    void Unlock();

    // What the ui does for the about box and the structure colour dialog.
    std::function<void()> OnShowAbout;
    std::function<void()> OnShowStructureColorsDialog;

protected:
    virtual void WriteSettings() = 0;
};

class TQNApplication : public TCustomQNApplication {};

class TCustomVornaApplication : public TQNApplication {
public:
    // Loads the search paths, opens the settings file, loads the instrument
    // definitions and port map and resets the settings in memory (writing the
    // PLEASE NOTE and PATHS sections). Needs AppDir and SystemDir fixed.
    TCustomVornaApplication();
    ~TCustomVornaApplication() override;

    // ---- Start-up and the clock ----------------------------------------
    // Settings, clock, media folders, default search paths, shell
    // integration; called once by the main window's creation.
    void Startup();
    // Runs the clock test of the CPU settings here and now.
    void MeasureCpuSpeed();
    // The clock test on a worker thread: until it ends the reported clock
    // stands in, so the first window does not wait for its 2 s of sleeps.
    void StartCpuSpeedTest();
    // Waits for a running clock test (and ends it early when Cancel is set).
    void FinishCpuSpeedTest(bool Cancel = false);
    void ApplyFPUSettings();
    void ForceMediaFolders();
    void AddDefaultSearchPaths();

    // ---- Loading brackets ----------------------------------------------
    // With xSuspendOnLoad on, send engine request 1548 / 1549; true always.
    bool SuspendEngineForLoad();
    bool ResumeEngineAfterLoad();

    // ---- Trace log -------------------------------------------------------
    // With DEBUGLOG on: appends Msg and rewrites AppDir + "VornaLog.txt" with
    // every kept line, then drops the oldest lines beyond MaxLogLines.
    void Log(const ShortString& Msg);

    // ---- Settings --------------------------------------------------------
    void SetDefaultSettings();
    void ReadSettings();
    void WriteSettings() override;
    void ResetSettings();
    void SetStructureColors1();
    void SetStructureColors2();
    void SetStructureColors3();
    void SetStructureColors4();
    void GetStructureColors(TStructureColors& Colors) const;
    void SetUseWindowsColors(bool Value);
    void SetGridSize(Integer Value);
    void SetCPUOverloadRatio(Integer Value);
    void SetCPUOverloadPercent(Integer Value);
    void SetMaxCPUOverloadedTime(Integer Value);
    void SetCPUOverloadsBeforeArming(Integer Value);
    void PromptGridSize();

    // ---- Ini operations for other areas' own sections ---------------------
    void ReadIniString(const ShortString& Section, const ShortString& Key, const ShortString& Default,
                       ShortString& Value);
    void WriteIniString(const ShortString& Section, const ShortString& Key, const ShortString& Value);
    bool ReadIniBool(const ShortString& Section, const ShortString& Key, bool Default);
    void WriteIniBool(const ShortString& Section, const ShortString& Key, bool Value);
    Integer ReadIniInteger(const ShortString& Section, const ShortString& Key, Integer Default);
    void WriteIniInteger(const ShortString& Section, const ShortString& Key, Integer Value);

    // ---- Owned objects and measured values ---------------------------------
    Integer MaxLogLines = 1000;
    std::vector<std::string> LogLines;
    std::unique_ptr<TIniFile> SettingsFile;
    TStructureFont StructureFont;
    Integer SampleChunkSize = 2048;
    // Written by the clock test's worker, read by meters and the render.
    std::atomic<Single> CpuMHz{0};
    std::atomic<Single> CpuGHz{0};
    std::atomic<Integer> CpuCyclesPerMs{0};
    std::unique_ptr<TInstrFile> InstrumentDefinitions;
    std::unique_ptr<TPortMapFile> PortMap;
    // What was wrong with the definitions file at start; shown once by Startup.
    std::string InstrumentDefinitionsMessage;
    std::unique_ptr<TPaths> Paths;
    // The environment colours (from the colour file, else built in) and the
    // rack window's background picture.
    std::unique_ptr<TVornaColors> Colors;
    std::unique_ptr<TAudioImages> Images;

    // ---- Settings fields, one per key (see settings.cpp for sections) ----
    // SEQ
    Byte CTRLPRECISION = 4;
    Byte TEMPOPRECISION = 16;
    bool REMEMBERLAYOUT = true;
    Byte XZoomValue = 2;
    Byte YZoomValue = 11;
    Byte CtrlXZoomValue = 2;
    Byte CtrlYZoomValue = 11;
    Byte TempoXZoomValue = 2;
    Byte TempoYZoomValue = 3;
    Single WaveXZoomValue = 1.0f;
    Single WaveYZoomValue = 1.0f;
    Byte NSScrollBy = 4;
    Byte CtrlScrollBy = 4;
    Byte TempoScrollBy = 4;
    bool Autosave = false;
    Word AutoSaveTime = 7;
    bool AutoSavePowerSafe = false;
    SmallInt NumUndos = 42;
    Byte TrackHeights = 16;
    Byte BarWidths = 16;
    bool RememberEditParams = true;
    Single xmidiadjust = 0.0f;
    bool xClearSynthOnNewSong = true;
    bool xClearWTOnNewSong = true;
    bool xAlternateParamFonts = false;
    bool xAutoSavePrompt = true;
    // CPU
    SmallInt cpuDlgUpdatePeriod = 250;
    Integer cpuKnownSpeed = 1000;
    bool cpuUseKnownSpeed = false;
    bool cpuRunTest = true;
    Integer CPUOverloadRatio = 400;
    Integer MaxCPUOverloadedTime = 500;
    Integer CPUOverloadPercent = 80;
    bool CPUGuardEnabled = true;
    Integer CPUOverloadsBeforeArming = 8;
    Integer xNumSpeedTests = 20;
    Integer xSpeedTestLength = 100;
    // FPU
    bool xNoErrMsg = false;
    bool xNoFPUException = true;
    // GDI
    bool AllowDoubleBuffering = true;
    bool xAllowFade = true;
    Byte xFadeDirection = 0;
    bool xFadeNotes = false;
    Byte xFadeNotesDirection = 0;
    bool xDrawNotesBorder = true;
    // TCD
    Integer GridSize = 4;
    bool fKeepTCDOnTop = false;
    bool TCDUSEWINDOWSCOLORS = false;
    // APP
    bool xAssociateFiles = true;
    bool xCreateContextMenu = true;
    bool xVozivArudideQuickBar = true;
    bool fForceDirs = true;
    bool xMixersActive = false;
    bool xSuspendOnLoad = true;
    // ASSOCIATE
    bool xATCMC = true;
    bool xATCMW = true;
    bool xATWBF = true;
    bool xATTCD = true;
    bool xATWAV = false;
    bool xATMP3 = false;
    bool xATAIF = false;
    bool xATWMF = false;
    bool xATMID = false;
    // WINDOW
    bool MDISynth = true;
    bool MDISampler = true;
    bool MDITrackEditor = true;
    bool MDITempoView = true;
    bool MDITCDStructure = true;
    // DEBUG
    bool DEBUGLOG = false;
    // TCDCOLORS
    Integer BKGND = 9739873;
    Integer FGND = 11587791;
    Integer WIRE = 16777215;
    Integer FBKWIRE = 255;
    Integer CRITICALWIRE = 10901859;
    Integer LIVEWIRE = 11918768;
    Integer SELECTED = 9995879;
    Integer UNSELECTED = 2452499;
    Integer SELECTEDTEXT = 16634065;
    Integer UNSELECTEDTEXT = 13434347;
    Integer IO = 0;

private:
    void SetStructureColorsFrom(const Integer (&Preset)[kStructureColorCount]);
    void SendEngineRequest(Integer Msg);
    std::mutex FLogMutex;
    void SetCpuSpeed(Single MHz);
    Single RunSpeedTest(Integer Tests, Integer LengthMs);
    bool SpeedTestPause(Integer Ms);
    std::thread FSpeedTest;
    std::mutex FSpeedMutex;
    std::condition_variable FSpeedWake;
    bool FSpeedStop = false;
};

class TVornaApplication : public TCustomVornaApplication {};

// ---- Hooks the program installs -------------------------------------------

// Sends one request to the sound engine through the application's engine
// client; installed when the engine is connected (nothing is sent before).
using TEngineRequestHandler = std::function<void(Integer Msg)>;
void SetEngineRequestHandler(TEngineRequestHandler Handler);

// Shell integration of the start-up steps (file associations, context menu,
// install information); the program installs it.
using TShellStartupHandler = std::function<void(TCustomVornaApplication& App)>;
void SetShellStartupHandler(TShellStartupHandler Handler);

// A one-line text input box; true on OK with Value holding the text.
using TInputQueryHandler =
    std::function<bool(const std::string& Caption, const std::string& Prompt, std::string& Value)>;
void SetInputQueryHandler(TInputQueryHandler Handler);

// ---- Module globals --------------------------------------------------------

extern TVornaApplication* VornaApp;
extern std::string ProjectsPath;
extern std::string SamplerBanksPath;
extern std::string DesignsPath;
extern std::string DesignModulesPath;
extern std::string WavesPath;
extern std::string MidiPath;
extern std::string SynthConfigPath;
extern std::string SamplerConfigPath;
extern std::string ImagesPath;
extern std::string AppPath;

// The application module's start and end: creates VornaApp and sets the path
// globals (AppDir must be fixed first); frees VornaApp (which flushes the
// settings file) and clears the globals.
void VornaApplicationStartup();
void VornaApplicationShutdown();
