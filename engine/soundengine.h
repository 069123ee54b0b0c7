// The process-wide sound engine ("Zedor Adirid"). It owns the engine timer,
// one MIDI driver and one audio driver, and the four callback lists. Clients
// register a record and a notification callback, send requests through the
// request entry of their record and short MIDI messages through its MIDI
// entry. Devices open only as callbacks are registered; suspensions nest and
// close everything until the last resume.
//
// Requests run on the caller's thread (the GUI thread); the lists are walked
// on the timer, audio pump and MIDI input threads without waiting for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsp/base/dspcontrol.h"
#include "engine/callbacks/callbacklists.h"
#include "engine/callbacks/published.h"
#include "engine/drivers/audiodriver.h"
#include "engine/drivers/mididriver.h"
#include "engine/enginetypes.h"
#include "engine/timer/mmtimer.h"

struct TSoundEngineClientEntry {
  TSoundEngineClient* Client;
  TSoundEngineNotifyCallback Notify;
};

class TKQSoundEngine : public TDSPControl {
 public:
  TKQSoundEngine();
  ~TKQSoundEngine() override;

  void Start();
  void Stop();
  void CreateAudioDriver();
  // Save false drops the driver's device settings instead of storing them.
  void FreeAudioDriver(bool Save = true);
  void CreateMidiDriver();
  void FreeMidiDriver();
  void SetDriverIndex(Byte Index);
  bool ShowSetupDialog();
  // The setup at a start whose devices changed (or a first start): the
  // system's default output and the first MIDI output are preselected where
  // nothing is, so OK gives sound. Until the user confirms, nothing of
  // that is kept: a cancel leaves the engine on the null driver for this
  // run and stores nothing of the devices, so the next start asks again.
  bool ChooseDevicesAtStart();
  // True while the engine runs the null driver in place of its chosen one.
  bool HeldOnNullDriver() const { return fHoldOnNull; }
  void SetDefaults();
  void Restart();
  void SuspendEngine();
  void ResumeEngine();
  bool DevicesUnchanged();

  Integer AddClient(TSoundEngineClient* Client, TSoundEngineNotifyCallback NotifyCallback);
  Integer RemoveClient(TSoundEngineClient* Client);
  Integer NewClientId();
  void Broadcast(const TQNMessage& Notification);
  Integer HandleRequest(TSoundEngineRequest* Request);
  void BuildPortTables();
  void ApplyState();
  void StopAll();

  // Entry points of the timer, the drivers and the MIDI entry; they run on
  // the timer, pump and MIDI threads.
  void TimerTick(TSoundEngineTimerInfo* Info);
  void AudioOutput(TSoundEngineAudioBlock* Block);
  void AudioInput(TSoundEngineAudioBlock* Block);
  void MidiInput(TSoundEngineMidiRecord* Record);
  Integer SendShortMidi(TSoundEngineMidiRecord* Record);
  // Unlike short messages, a SysEx message reports why it was not sent: a
  // bank the user sends by hand must not vanish without a word.
  Integer SendLongMidi(Integer Port, const Byte* Data, Integer Size);

  // The configuration file (Config/SoundEngine.CFG in SystemDir).
  void LoadConfig();
  void SaveConfig();

  // Setters of the configuration reader and the options dialog; none
  // applies anything by itself.
  void SetMidiResolution(Integer Value) { fMidiResolution = Value; }
  void SetMidiInterval(Integer Value) { fMidiInterval = Value; }
  void SetMidiEnabled(bool Value) { fMidiEnabled = Value; }
  void SetAudioEnabled(bool Value) { fAudioEnabled = Value; }
  void SetOpenInputFirst(bool Value) { fOpenInputFirst = Value; }
  void SetStartInputFirst(bool Value) { fStartInputFirst = Value; }
  void SetDitherDepth(Integer Depth);
  void SetQuantize(bool Value) { fQuantize = Value; }
  void SetDither(bool Value) { fDither = Value; }

  Integer MidiResolution() const { return fMidiResolution; }
  Integer MidiInterval() const { return fMidiInterval; }
  bool MidiEnabled() const { return fMidiEnabled; }
  bool AudioEnabled() const { return fAudioEnabled; }
  bool OpenInputFirst() const { return fOpenInputFirst; }
  bool StartInputFirst() const { return fStartInputFirst; }
  bool Quantize() const { return fQuantize; }
  bool Dither() const { return fDither; }
  Integer DitherDepth() const { return fDitherDepth; }
  Single DitherAmplitude() const { return fDitherAmplitude; }
  Byte DriverIndex() const { return fAudioDriverIndex; }
  Integer SuspendCount() const { return fSuspendCount; }
  bool Started() const { return fStarted; }
  Integer ClientCount() const { return static_cast<Integer>(fClients.size()); }
  const std::vector<TSoundEngineClientEntry>& Clients() const { return fClients; }

  TMMTimer* Timer() const { return fTimer.get(); }
  TKQAudioDriver* AudioDriver() const { return fAudioDriver; }
  TKQMidiDriver* MidiDriver() const { return fMidiDriver; }
  TSoundEnginePortTables* PortTables() { return &fPortTables; }
  TKQTimerCallbacks& TimerList() { return fTimerList; }
  TKQAudioDestinations& AudioDestinations() { return fAudioDestinations; }
  TKQAudioSources& AudioSources() { return fAudioSources; }
  TKQMidiDestinations& MidiDestinations() { return fMidiDestinations; }

 private:
  static void OnTimerTick(void* Owner, TSoundEngineTimerInfo* Info);
  static void OnAudioOutput(void* User, void* Payload);
  static void OnAudioInput(void* User, void* Payload);
  static void OnMidiInput(void* User, void* Payload);
  bool DirectSoundPresent() const;
  void PublishMidiOutHandles();

  void HoldOnNullDriver();
  void ReleaseNullHold();

  bool fHoldOnNull = false;
  TSoundEnginePortTables fPortTables{};
  Integer fSuspendCount = 0;
  std::unique_ptr<TMMTimer> fTimer;
  Integer fSavedResolution = 0;
  Integer fSavedInterval = 0;
  Byte fSavedDriverIndex = 0;
  Integer fMidiResolution = 3;  // the engine timer's period in ms
  Integer fMidiInterval = 3;    // the engine timer's resolution in ms
  bool fMidiEnabled = true;
  bool fQuantize = false;
  bool fDither = false;
  Integer fDitherDepth = 1000;
  bool fAudioEnabled = true;
  bool fOpenInputFirst = true;
  bool fStartInputFirst = true;
  TKQTimerCallbacks fTimerList;
  TKQAudioDestinations fAudioDestinations;
  TKQAudioSources fAudioSources;
  TKQMidiDestinations fMidiDestinations;
  std::vector<TSoundEngineClientEntry> fClients;
  bool fStarted = false;
  Byte fAudioDriverIndex = kAudioDriverNone;
  TKQMidiDriver* fMidiDriver = nullptr;
  TKQAudioDriver* fAudioDriver = nullptr;
  Single fDitherAmplitude = 1.0f;

  // Stand-ins while a driver is missing, so clients always read a table.
  TSoundEnginePortTable fEmptyTables[4]{};
  // Handles of the MIDI output ports, for senders on any thread.
  TPublished<std::vector<Integer>> fMidiOutHandles;
};

// The singleton and its registration count.
bool AcquireSoundEngine();
bool ReleaseSoundEngine();
TKQSoundEngine* SoundEngine();
Integer SoundEngineOpenClient(TSoundEngineClient* Client, TSoundEngineNotifyCallback NotifyCallback);
Integer SoundEngineCloseClient(TSoundEngineClient* Client);
Integer ConnectSoundEngine(TSoundEngineClient* Client, TSoundEngineNotifyCallback NotifyCallback);
Integer DisconnectSoundEngine(TSoundEngineClient* Client);
Integer SoundEngineRequestEntry(TSoundEngineRequest* Request);
Integer SoundEngineMidiEntry(TSoundEngineMidiRecord* MidiRecord);
Integer SoundEngineLongMidiEntry(Integer Port, const Byte* Data, Integer Size);

// The "Zedor Adirid" setup dialog lives in the ui; it installs its launcher
// here. It returns true when the dialog closed with OK. Without one the
// dialog counts as cancelled.
using TSoundSetupDialogProc = bool (*)(TKQSoundEngine* Engine);
// A device list's notice (no MIDI device found): an error box, or during an
// engine start held until the start knows whether the devices changed.
void ShowDeviceNotice(const std::string& Text);
void SetSoundSetupDialogProc(TSoundSetupDialogProc Proc);
bool SoundSetupDialogInstalled();

// Information boxes of the engine (information icon, OK). Without a
// handler they go to the error box.
using TSoundEngineInfoProc = void (*)(const std::string& Text);
void SetSoundEngineInfoProc(TSoundEngineInfoProc Proc);

extern const char* const kDevicesChangedText;
// A first start on a JACK server that has no MIDI ports yet (its MIDI
// clients are started later): instead of the two no-MIDI-device boxes, this
// one line, which the sound setup shows (or an information box without it).
extern const char* const kNoMidiPortsYetText;
// The line the last engine start left for the sound setup to show ("" for
// none).
std::string SoundEngineStartNote();
extern const char* const kDirectSoundMissingText;
// The message shown when the configuration names no known audio driver;
// it is followed by the index found.
extern const char* const kBadDriverIndexText;
