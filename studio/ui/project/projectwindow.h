// The project window: the MDI frame of one song project with its transport
// bar, menus and actions, timers, and the MIDI and audio input roads.
#pragma once

#include <QPointer>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "foundation/ui/qnforms.h"
#include "sequencer/song/songnotices.h"
#include "sequencer/ui/seqforms.h"
#include "studio/projects/project.h"
#include "studio/ui/project/projectseams.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QFrame;
class QLabel;
class QMenu;
class QMdiArea;
class QScrollBar;
class QTimer;
class QToolButton;
class TAudioEdit;
class TQNSpeedButton;
class TTimeEdit;
class TWaitSyncPanel;
class TAForm_Main;
struct TProjectCommandRow;
class TSequencer;
class TSequencerEngine;
class TSynth;
class TSampler;
struct TSoundEngineClient;
struct TSoundEngineMidiRecord;
struct TSoundEngineAudioBlock;
struct TEventRecord;

// Window messages of the project window besides the sequencer's notices
// (the clipboard and delete-selection commands are in seqforms.h).
enum : Integer {
  kMsgColorsChanged = 1576,
  kMsgDeferredMidiStop = 8007,
};

// Decodes one raw short MIDI input message into events; each finished one
// goes to Emit. Runs on the MIDI-input callback thread.
using TMidiInputDecoder =
    std::function<void(Integer Message, Integer Port, const std::function<void(const TEventRecord&, Integer)>& Emit)>;
// A plain decoder of channel and system messages (no RPN/NRPN assembly).
void DecodeShortMidi(Integer Message, Integer Port,
                     const std::function<void(const TEventRecord&, Integer)>& Emit);

// The project window of a song project, set up and shown: the window the
// project list's window factory makes (InstallProjectWindowFactory).
std::unique_ptr<TAForm_Main> CreateProjectMainWindow(TVornaProject& Project);

// Information boxes of the window (tests put a handler of their own in
// place of the box; an empty one restores it).
using TInformationHandler = std::function<void(const std::string& Text)>;
void SetInformationHandler(TInformationHandler Handler);
// An information box with OK (or the handler in its place).
void ShowInformation(QWidget* Parent, const QString& Text);

class TAForm_Main : public TVornaForm, public TSequencerNoticeSink, public TProjectWindow {
  Q_OBJECT
 public:
  explicit TAForm_Main(QWidget* Owner = nullptr);
  ~TAForm_Main() override;

  // The project's objects (not owned); set before InitializeForm.
  void SetProjectObjects(TSequencer* Sequencer, TSynth* Synth, TSampler* Sampler,
                         TSoundEngineClient* Client = nullptr);
  // Replaces the transport (the default works on the song model alone).
  void SetTransport(TProjectTransport* Transport);
  void SetHost(TProjectHost* Host);
  // Binds the windows and dialogs of other windows to actions by name;
  // "CreateSequenceWindow" is run once by the set-up.
  void SetCommand(const std::string& ActionName, TProjectCommand Command);
  void SetMidiInputDecoder(TMidiInputDecoder Decoder);
  // The program's parameters that step 1 of the set-up looks at.
  static void SetCommandLine(const std::vector<std::string>& Parameters);

  TSequencer* Sequencer() const { return FSequencer; }
  TSynth* Synth() const { return FSynth; }
  TSampler* Sampler() const { return FSampler; }
  TProjectTransport* Transport() const { return FTransport; }
  bool AskOnClose() const { return FAskOnClose; }
  void SetAskOnClose(bool Value) { FAskOnClose = Value; }

  void InitializeForm() override;

  // What the project asks of its window.
  void BringToFront() override;
  void HandleNotification(const TQNMessage& Message) override { HandleAppMessage(Message); }
  void SetProjectHandle(Integer Handle) override { SetProjectIndex(Handle); }
  void SongChanged() override { SongChanged(false); }
  // Offers "Convert Midi File" (the "ConvertMidiFile" command).
  void MidiFileOpened() override { RunCommand("ConvertMidiFile"); }
  bool HandleAppMessage(const TQNMessage& Message) override;
  // Window messages (1560, 1564, 1570, 1574, 1576, 8007).
  void HandleNotice(Integer Message, Integer WParam, Integer LParam) override;
  bool IsDestroying() const override { return FClosing.load(); }
  // Posts a window message to the window from any thread.
  void PostWindowMessage(Integer Message);

  void SongChanged(bool AddToHistory);
  using TProjectWindow::SongChanged;
  void RefreshDisplay();
  void RefreshAll();
  void UpdatePositionDisplay();
  void UpdateTransportState();
  void UpdateTransportButtons();
  void UpdateActionStates();
  void UpdateMeterKeyLabel();
  void UpdateSongLength();
  void UpdateUndoMenu();
  void ShowCPULoad();
  void BuildSongReopenMenu();
  void BuildWindowMenu();
  void ReopenSong(const QString& FileName);

  // The MIDI-input road (MIDI-input callback thread).
  void MidiInData(const TSoundEngineMidiRecord& Record);
  void MidiInputEvent(const TEventRecord& Event, Integer Port);
  // The audio-input road (audio device thread).
  void AudioInData(const TSoundEngineAudioBlock& Block);
  bool StartAudioInput();
  void StopAudioInput();
  void RestartAudioInput();
  bool AudioInputOn() const { return FAudioInputOn; }

  // Commands of the action list with logic of their own.
  void ForwardOrDo(Integer Message, const std::function<void()>& Own);
  void ShowFirstTrackEditor();
  void ResetAudioMidi();
  void ToggleAudioIn();
  void ToggleLoop();
  void ShowKeyboard();
  // The wait for external MIDI sync: the panel, the modal lock and ESC.
  void ShowWaitSync();
  void CancelWaitSync();
  void HideWaitSync();
  bool WaitingForSync() const { return FWaitingSync; }

  // One 150-ms and one 50-ms tick (tests step them without waiting).
  void NTTimerTick();
  void StatusTimerTick();
  // The millisecond clock the autosave counts by (tests replace it).
  void SetClock(std::function<Cardinal()> Clock) { FClock = std::move(Clock); }
  Cardinal AutosaveElapsed() const { return FAutosaveElapsed; }
  Integer LayoutValue() const { return FLayoutValue; }
  bool SettingUp() const { return FSettingUp; }
  bool MidiLedLit() const { return FMidiLedLit; }
  bool AudioLedLit() const { return FAudioLedLit; }
  bool FFHeld() const { return FFFHeld; }
  bool RewindHeld() const { return FRewindHeld; }

  QAction* Action(const char* Name) const;
  // The last action whose handler ran and the last bound command that ran
  // (the table test of the actions reads them).
  const std::string& LastAction() const { return FLastAction; }
  const std::string& LastCommand() const { return FLastCommand; }
  // The names under which commands are bound.
  std::vector<std::string> BoundCommands() const;
  // An action that stays disabled until its command is bound says why in
  // its "disabledReason" property.
  void SetDisabledReason(const char* Name, const char* Reason);
  QMdiArea* MdiArea() const { return FMdiArea; }

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateComponents();
  // The actions, menus and transport buttons, built from the command table.
  friend struct TProjectCommandTable;
  void CreateCommands();
  QAction* AddAction(const TProjectCommandRow& Row);
  void RunCommand(const char* Name, std::function<void(bool)> After = nullptr);
  bool HasCommand(const char* Name) const;
  void BindSequencerEvents();
  void ReloadInstrumentNames();
  void SetLight(QLabel* Light, const char* Picture);
  void FormDestroy();
  void AutosaveStep();
  void TempoBoxChanged();
  void TempoPercentChanged();
  void SongPosMoved(int Value);
  void WindowMinimizeAll();
  void TileMDI(bool Vertical);
  QString SongFileName() const;

  TSequencer* FSequencer = nullptr;
  TSynth* FSynth = nullptr;
  TSampler* FSampler = nullptr;
  TSoundEngineClient* FClient = nullptr;
  std::unique_ptr<TProjectTransport> FOwnTransport;
  TProjectTransport* FTransport = nullptr;
  std::unique_ptr<TProjectHost> FOwnHost;
  std::unique_ptr<TSequencerEngine> FOwnEngine;
  TProjectHost* FHost = nullptr;
  TProjectCommands FCommands;
  TMidiInputDecoder FDecoder;
  std::function<Cardinal()> FClock;

  bool FAskOnClose = true;
  Integer FLayoutValue = 250;
  bool FFFHeld = false, FRewindHeld = false;
  bool FSettingUp = false;
  std::atomic<bool> FClosing{false};
  bool FAutosaveBusy = false;
  bool FKeyboardShown = false;
  bool FMidiLedLit = false;
  bool FAudioLedLit = false;
  std::atomic<bool> FMidiInputSeen{false};
  bool FAudioInputOn = false;
  bool FOnNoticeList = false;
  bool FDestroyed = false;
  bool FWaitingSync = false;
  Integer FMidiDestinationId = 0;
  Integer FAudioDestinationId = 0;
  Cardinal FAutosaveLastTime = 0;
  Cardinal FAutosaveElapsed = 0;
  std::string FCommandLineFile;
  std::string FLastAction, FLastCommand;

  // Components.
  QMdiArea* FMdiArea = nullptr;
  QDockWidget* pnlTransport = nullptr;
  QLabel* PosPanel = nullptr;
  QLabel* pnlSMPTE = nullptr;
  TQNSpeedButton* btnRecord = nullptr;
  TQNSpeedButton* btnPlay = nullptr;
  TQNSpeedButton* btnFullRewind = nullptr;
  TQNSpeedButton* btnRewind = nullptr;
  TQNSpeedButton* btnFF = nullptr;
  TQNSpeedButton* btnStop = nullptr;
  TQNSpeedButton* btnPause = nullptr;
  QScrollBar* SBSongPos = nullptr;
  TTimeEdit* LoopStartEdit = nullptr;
  TTimeEdit* LoopEndEdit = nullptr;
  TAudioEdit* aeTempo = nullptr;
  TAudioEdit* aeTempoPercent = nullptr;
  QLabel* lblMeterKey = nullptr;
  QLabel* imgAudioIn = nullptr;
  QLabel* imgMidiIn = nullptr;
  QLabel* pnlCPU = nullptr;
  QToolButton* btnReset = nullptr;
  QToolButton* btnAudioIn = nullptr;
  QToolButton* btnLoopOn = nullptr;
  QToolButton* btnSequencer = nullptr;
  QToolButton* btnSampler = nullptr;
  QToolButton* btnSynth = nullptr;
  QToolButton* btnTrackEditor = nullptr;
  QToolButton* btnMain = nullptr;
  QMenu* pmWindows = nullptr;
  QMenu* pmProj = nullptr;
  QLabel* lblProg = nullptr;
  QMenu* pmSequence = nullptr;
  QMenu* pmTrackEditor = nullptr;
  QMenu* miFile1 = nullptr;
  QMenu* miReopen = nullptr;
  QMenu* miWindow = nullptr;
  QMenu* miProjects = nullptr;
  QAction* miUndo = nullptr;
  QTimer* NT_Timer = nullptr;
  QTimer* StatusTimer = nullptr;
  std::map<std::string, QAction*> FActions;
  std::vector<QAction*> FWindowItems;
  QPointer<QWidget> FKeyboardForm;
  TWaitSyncPanel* WaitPanel = nullptr;
};
