/*
 * Runs one shared engine that stands between its clients and the audio, MIDI and timer devices.
 * Clients add callbacks through HandleRequest, ApplyState opens or closes devices to match the
 * lists, and the drivers' callbacks then dispatch data to those lists. Changes of driver are
 * wrapped in SuspendEngine and ResumeEngine, which nest, so devices are closed while drivers are
 * replaced. The first registration creates and starts the engine and the last release deletes it;
 * between the two, clients reach it through function pointers and port tables placed in their own
 * structure.
 */
#include "engine/soundengine.h"
#include "foundation/base/hookregistry.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>

#include "foundation/base/qnmessages.h"
#include "platform/wavedev/wavedev.h"

const char* const kDevicesChangedText =
    "System sound devices have changed . Please select appropriate audio and midi devices .";
const char* const kNoMidiPortsYetText =
    "No MIDI ports were found yet : the MIDI ports of JACK clients and of the ALSA sequencer "
    "started later are listed in Midi Setup .";
const char* const kDirectSoundMissingText =
    "The audio ring buffer driver has no audio server to run on here , the audio devices driver "
    "is used instead .";
const char* const kBadDriverIndexText =
    "The sound engine configuration names no valid audio driver , the null audio driver is "
    "used instead . Driver index : ";

namespace {

// Multimedia result codes of SysEx sends, as MMErrorText words them.
constexpr Integer kMMUnspecified = 1;
constexpr Integer kMMBadDeviceId = 2;
constexpr Integer kMMInvalidHandle = 5;
constexpr Integer kMMNoDriver = 6;
constexpr Integer kMMInvalidParam = 11;

TKQSoundEngine* gEngine = nullptr;
// Counts the open registrations; the engine lives while this is above zero.
Integer gRegistrations = 0;
std::atomic<TSoundSetupDialogProc> gSetupDialog{nullptr};
std::atomic<TSoundEngineInfoProc> gInfoProc{nullptr};

// Without an installed procedure, the text is shown through the error message path so it is not
// lost.
void ShowInformation(const std::string& Text) {
  TSoundEngineInfoProc p = gInfoProc.load();
  if (p != nullptr)
    p(Text);
  else
    ShowErrorMessage(Text);
}

}  // namespace

namespace {
// Notices of the device lists made while the engine starts (no MIDI device
// found): held until the start knows whether the devices are as they were.
bool gHoldNotices = false;
std::vector<std::string> gHeldNotices;
std::string gStartNote;

// Where MIDI runs through a JACK server, its clients (and their ports) come
// and go after the studio starts, so finding none at the first start is
// usual and not an error.
bool JackServerRuns() {
  // A search from the back limited to position 0 tests for the prefix alone.
  for (const TAudioServerDevice& d : AudioServerDevices(true))
    if (d.Name.rfind("JACK: ", 0) == 0) return true;
  return false;
}
}  // namespace

std::string SoundEngineStartNote() { return gStartNote; }

// During a start the text is queued, and AcquireSoundEngine decides afterwards whether it is
// shown.
void ShowDeviceNotice(const std::string& Text) {
  if (gHoldNotices)
    gHeldNotices.push_back(Text);
  else
    ShowErrorMessage(Text);
}

void SetSoundSetupDialogProc(TSoundSetupDialogProc Proc) { gSetupDialog.store(Proc); }
VORNA_REGISTER_HOOK("SetSoundSetupDialogProc", Program, gSetupDialog.load() != nullptr);
bool SoundSetupDialogInstalled() { return gSetupDialog.load() != nullptr; }
void SetSoundEngineInfoProc(TSoundEngineInfoProc Proc) { gInfoProc.store(Proc); }
VORNA_REGISTER_HOOK("SetSoundEngineInfoProc", Program, gInfoProc.load() != nullptr);

// ---- creation and life ------------------------------------------------------

TKQSoundEngine::TKQSoundEngine() {
  fAudioSources.SetScratchSize(32768);
  for (auto& t : fEmptyTables) t.LatencyBuffers = 1;
  // The table pointers refer to empty tables whenever a driver is absent, so a client can read a
  // port count of zero without testing for a driver.
  fPortTables = {&fEmptyTables[0], &fEmptyTables[1], &fEmptyTables[2], &fEmptyTables[3]};
  fDitherAmplitude = static_cast<Single>(fDitherDepth) * 0.001f;
}

TKQSoundEngine::~TKQSoundEngine() { Stop(); }

void TKQSoundEngine::Start() {
  // Starting a running engine stops it first, which also saves its configuration before it is
  // loaded again.
  if (fStarted) Stop();
  LoadConfig();
  fTimer = std::make_unique<TMMTimer>();
  fTimer->SetOnTick(&TKQSoundEngine::OnTimerTick, this);
  // The drivers' device lists (and their second driver's) come from one
  // look at the audio servers.
  TAudioServerBatch servers;
  CreateMidiDriver();
  CreateAudioDriver();
  BuildPortTables();
  // No device is switched on here. ApplyState does that at the next request or resume, and returns
  // early until this flag is set.
  fStarted = true;
}

// The client and callback lists are left alone, so Restart finds the same clients and callbacks
// after the new drivers are made.
void TKQSoundEngine::Stop() {
  if (!fStarted) return;
  // Nothing may call into the drivers or the lists once they go.
  StopAll();
  FreeAudioDriver();
  FreeMidiDriver();
  fTimer.reset();
  SaveConfig();
  fStarted = false;
}

void TKQSoundEngine::CreateAudioDriver() {
  FreeAudioDriver();
  if (!IsValidAudioDriverIndex(fAudioDriverIndex)) {
    ShowErrorMessage(std::string(kBadDriverIndexText) + std::to_string(fAudioDriverIndex));
    // The null driver replaces the stored index here, unlike the case below, where a valid index
    // is kept.
    fAudioDriverIndex = kAudioDriverNull;
  }
  // While the hold is on, the null driver runs whatever the index says, and the index still names
  // the chosen driver.
  fAudioDriver = fHoldOnNull ? nullptr : CreateAudioDriverOfIndex(fAudioDriverIndex, this);
  // A valid index whose device layer is not installed runs the null driver
  // but keeps its index, so the stored choice survives.
  if (fAudioDriver == nullptr) fAudioDriver = new TKQNullAudioDriver(this);
  fAudioDriver->CreateDevices();
  fAudioDriver->SetOutputCallback({&TKQSoundEngine::OnAudioOutput, this});
  fAudioDriver->SetInputCallback({&TKQSoundEngine::OnAudioInput, this});
  fAudioDriver->LoadSettings();
  fPortTables.AudioIn = fAudioDriver->InputPortTable();
  fPortTables.AudioOut = fAudioDriver->OutputPortTable();
}

void TKQSoundEngine::FreeAudioDriver(bool Save) {
  if (fAudioDriver == nullptr) return;
  if (Save) fAudioDriver->SaveSettings();
  // Clients hold a pointer to fPortTables, so its entries are turned to the empty tables before
  // the driver that owns the real ones is deleted.
  fPortTables.AudioIn = &fEmptyTables[0];
  fPortTables.AudioOut = &fEmptyTables[1];
  delete fAudioDriver;
  fAudioDriver = nullptr;
}

void TKQSoundEngine::CreateMidiDriver() {
  FreeMidiDriver();
  fMidiDriver = ::CreateMidiDriver(this);
  fMidiDriver->CreateDevices();
  fMidiDriver->SetInputCallback({&TKQSoundEngine::OnMidiInput, this});
  fMidiDriver->LoadSettings();
  fPortTables.MidiIn = fMidiDriver->InputPortTable();
  fPortTables.MidiOut = fMidiDriver->OutputPortTable();
}

void TKQSoundEngine::FreeMidiDriver() {
  if (fMidiDriver == nullptr) return;
  fMidiDriver->SaveSettings();
  fPortTables.MidiIn = &fEmptyTables[2];
  fPortTables.MidiOut = &fEmptyTables[3];
  // The published handles are emptied before the driver is deleted, so a send that starts
  // afterwards finds no handle and does not call the driver.
  fMidiOutHandles.Change([](std::vector<Integer>& h) {
    h.clear();
    return true;
  });
  delete fMidiDriver;
  fMidiDriver = nullptr;
}

bool TKQSoundEngine::DirectSoundPresent() const {
  return AudioDriverClassRegistered(kAudioDriverDirectSound);
}

void TKQSoundEngine::SetDriverIndex(Byte Index) {
  // The same index still goes through when the null driver is held, because the chosen driver is
  // then not the one running.
  if (Index == fAudioDriverIndex && !fHoldOnNull) return;
  // Everything up to the resume happens with the devices closed. Clients hear of the change after
  // the port tables are rebuilt, so they can read the new ports from within the notification.
  SuspendEngine();
  fHoldOnNull = false;
  if (Index == kAudioDriverDirectSound && !DirectSoundPresent()) {
    ShowErrorMessage(kDirectSoundMissingText);
    Index = kAudioDriverWindowsMM;
  }
  fAudioDriverIndex = Index;
  CreateAudioDriver();
  BuildPortTables();
  Broadcast(MakeQNMessage(0, kSENotifyDriverChanged, 0, 0, 0));
  ResumeEngine();
}

bool TKQSoundEngine::ShowSetupDialog() {
  // The dialog receives the engine itself and may change these values directly, so they are kept
  // for a cancel.
  fSavedResolution = fMidiResolution;
  fSavedInterval = fMidiInterval;
  fSavedDriverIndex = fAudioDriverIndex;
  TSoundSetupDialogProc dialog = gSetupDialog.load();
  // The dialog shows the chosen driver's devices, not the stand-in's.
  const bool wasHeld = fHoldOnNull && dialog != nullptr;
  if (wasHeld) ReleaseNullHold();
  // A missing dialog counts as a cancel and takes the restoring path below.
  bool ok = dialog != nullptr && dialog(this);
  if (!ok) {
    fMidiResolution = fSavedResolution;
    fMidiInterval = fSavedInterval;
    // Returns at once when the index is unchanged and no hold is on, so the devices are then not
    // interrupted.
    SetDriverIndex(fSavedDriverIndex);
    // The hold was lifted for the dialog, so a cancel puts it back.
    if (wasHeld) HoldOnNullDriver();
  }
  return ok;
}

void TKQSoundEngine::HoldOnNullDriver() {
  SuspendEngine();
  // The unconfirmed device choice is dropped, not stored.
  FreeAudioDriver(false);
  // Must be set before CreateAudioDriver, which reads it to decide on the null driver. The driver
  // index is not touched, and ReleaseNullHold uses it to bring the chosen driver back.
  fHoldOnNull = true;
  CreateAudioDriver();
  BuildPortTables();
  ResumeEngine();
}

void TKQSoundEngine::ReleaseNullHold() {
  SuspendEngine();
  fHoldOnNull = false;
  CreateAudioDriver();
  BuildPortTables();
  ResumeEngine();
}

bool TKQSoundEngine::ChooseDevicesAtStart() {
  // Without a dialog nobody can choose: the stored choice stands.
  if (gSetupDialog.load() == nullptr) return ShowSetupDialog();
  TKQDevice* midi = nullptr;
  // The audio preselection is undone with the driver on a cancel.
  if (fAudioDriver != nullptr) fAudioDriver->PreselectDefaultOutput();
  if (fMidiDriver != nullptr && fMidiDriver->OutputList() != nullptr) {
    TKQDEvices* outs = fMidiDriver->OutputList();
    // The first MIDI output is proposed when the user has none selected. The pointer is remembered
    // so that a cancel undoes this selection and no other.
    if (outs->CountSelected() == 0 && outs->DeviceCount() > 0) {
      midi = outs->Device(0);
      midi->SetSelected(true);
    }
  }
  BuildPortTables();
  if (ShowSetupDialog()) return true;
  // The driver the dialog left may be another one; the preselection is
  // undone only where its device still exists.
  if (midi != nullptr && fMidiDriver != nullptr && fMidiDriver->OutputList() != nullptr) {
    TKQDEvices* outs = fMidiDriver->OutputList();
    for (Integer i = 0; i < outs->DeviceCount(); ++i)
      if (outs->Device(i) == midi) midi->SetSelected(false);
    // The MIDI lists are not stored either: the next start asks again.
    fMidiDriver->LoadSettings();
  }
  // After a cancel the engine keeps running without an audio device, and the audio choice proposed
  // above is dropped with its driver.
  HoldOnNullDriver();
  return false;
}

void TKQSoundEngine::SetDefaults() {
  fMidiResolution = 3;
  fMidiInterval = 3;
  SetDriverIndex(kAudioDriverWindowsMM);
}

void TKQSoundEngine::Restart() {
  // This outer suspension keeps the count above zero through Stop and Start, so devices open once,
  // at the final resume. If a client had already suspended the engine, they stay closed until that
  // client resumes too.
  SuspendEngine();
  Stop();
  Start();
  Broadcast(MakeQNMessage(0, kSENotifyDriverChanged, 0, 0, 0));
  Broadcast(MakeQNMessage(0, kSENotifyRestarted, 0, 0, 0));
  ResumeEngine();
}

void TKQSoundEngine::SuspendEngine() {
  // Suspensions nest: after two calls the first resume takes the count from 2 to 1 and opens
  // nothing, the second reaches 0 and opens the devices. Clients are told at the outermost pair
  // alone, after the devices have closed or reopened.
  if (fSuspendCount == 0) {
    StopAll();
    Broadcast(MakeQNMessage(0, kSENotifySuspended, 0, 0, 0));
  }
  ++fSuspendCount;
}

void TKQSoundEngine::ResumeEngine() {
  // An unmatched resume must not drive the count below zero, or the next
  // suspension would not close anything.
  if (fSuspendCount <= 0) {
    fSuspendCount = 0;
    return;
  }
  --fSuspendCount;
  if (fSuspendCount == 0) {
    ApplyState();
    Broadcast(MakeQNMessage(0, kSENotifyResumed, 0, 0, 0));
  }
}

bool TKQSoundEngine::DevicesUnchanged() {
  std::error_code ec;
  // With no configuration file there is nothing to compare with, so the devices count as changed
  // and the setup is offered.
  if (!std::filesystem::exists(SoundEngineConfigPath(), ec)) return false;
  if (fMidiDriver != nullptr && !fMidiDriver->DevicesUnchanged()) return false;
  if (fAudioDriver != nullptr && !fAudioDriver->DevicesUnchanged()) return false;
  return true;
}

// ---- clients ----------------------------------------------------------------

Integer TKQSoundEngine::NewClientId() {
  // Static, so it is seeded once and later calls continue the same sequence.
  static std::mt19937 random(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<Integer> draw(1, 100000);
  draw(random);  // the first draw is discarded
  for (;;) {
    // Drawn again until no registered client has the number. Ids run from 1 to 100000, so a zero
    // is not mistaken for a client.
    Integer id = draw(random);
    bool used = false;
    for (const auto& c : fClients) used = used || c.Client->ClientId == id;
    if (!used) return id;
  }
}

Integer TKQSoundEngine::AddClient(TSoundEngineClient* Client,
                                  TSoundEngineNotifyCallback NotifyCallback) {
  if (Client == nullptr) return 0;
  Client->ClientId = NewClientId();
  // The engine keeps the pointer and not a copy, so the client's structure must outlive its
  // registration.
  fClients.push_back({Client, NotifyCallback});
  Client->Engine = this;
  // Points at the engine's own set of tables, so later driver changes show through without a new
  // call. The result is 0 in any case; the new id is in ClientId.
  Client->PortTables = &fPortTables;
  Client->RequestEntry = &SoundEngineRequestEntry;
  Client->MidiEntry = &SoundEngineMidiEntry;
  Client->LongMidiEntry = &SoundEngineLongMidiEntry;
  return 0;
}

Integer TKQSoundEngine::RemoveClient(TSoundEngineClient* Client) {
  if (Client == nullptr) return 0;
  for (size_t i = 0; i < fClients.size(); ++i) {
    // Matched by id and not by address, so the id must be unchanged since AddClient. A client that
    // is not found is ignored.
    if (fClients[i].Client->ClientId == Client->ClientId) {
      fClients.erase(fClients.begin() + static_cast<long>(i));
      break;
    }
  }
  return 0;
}

void TKQSoundEngine::Broadcast(const TQNMessage& Notification) {
  // A callback may remove its client; walk a copy.
  std::vector<TSoundEngineClientEntry> clients = fClients;
  for (const auto& c : clients) {
    // Each client gets a fresh message with its own id as target, so the zero given by the callers
    // is replaced and one callback's edits do not reach the next client.
    TQNMessage m = MakeQNMessage(c.Client->ClientId, Notification.Msg, Notification.Param1,
                                 Notification.Param2, Notification.Param3);
    if (c.Notify != nullptr) c.Notify(&m);
  }
}

// ---- requests ---------------------------------------------------------------

Integer TKQSoundEngine::HandleRequest(TSoundEngineRequest* Request) {
  if (Request == nullptr) return 0;
  const TQNMessage& m = Request->Message;
  const Integer client = m.Target;
  // The list is changed before ApplyState looks at it: the first audio source opens the output and
  // removing the last one closes it.
  auto add = [&](TKQCallbackList& list) {
    Integer id = list.Add(client, Request->Callback, Request->UserData);
    ApplyState();
    return id;
  };
  // Param1 carries the id that the add request returned. The answer is 1 when the entry was found
  // and 0 otherwise, and the state is applied in both cases.
  auto remove = [&](TKQCallbackList& list) {
    Integer r = list.Remove(m.Param1) ? 1 : 0;
    ApplyState();
    return r;
  };
  switch (m.Msg) {
    case kSERequestShowSetup:
      if (ShowSetupDialog()) Broadcast(MakeQNMessage(0, kSENotifySetupConfirmed, 0, 0, 0));
      return 0;
    case kSERequestOutputLatency:
      return fAudioDriver != nullptr ? fAudioDriver->GetOutputLatency() : 0;
    case kSERequestInputLatency:
      return fAudioDriver != nullptr ? fAudioDriver->GetInputLatency() : 0;
    case kSERequestAddTimer:
      return add(fTimerList);
    case kSERequestRemoveTimer:
      return remove(fTimerList);
    case kSERequestAddAudioSource:
      return add(fAudioSources);
    case kSERequestRemoveAudioSource:
      return remove(fAudioSources);
    case kSERequestAddAudioDestination:
      return add(fAudioDestinations);
    case kSERequestRemoveAudioDestination:
      return remove(fAudioDestinations);
    case kSERequestAddMidiDestination:
      return add(fMidiDestinations);
    case kSERequestRemoveMidiDestination:
      return remove(fMidiDestinations);
    case kSERequestPauseClient:
      // Pausing covers the audio and timer lists, not the MIDI destinations. ApplyState is not
      // called, so the devices stay as they are.
      fAudioSources.PauseClient(client);
      fAudioDestinations.PauseClient(client);
      fTimerList.PauseClient(client);
      return 0;
    case kSERequestResumeClient:
      fAudioSources.ResumeClient(client);
      fAudioDestinations.ResumeClient(client);
      fTimerList.ResumeClient(client);
      return 0;
    case kSERequestSuspend:
      SuspendEngine();
      return 0;
    case kSERequestResume:
      ResumeEngine();
      return 0;
    case kSERequestAudioInputIdle:
      // A missing driver counts as idle.
      return (fAudioDriver == nullptr || !fAudioDriver->InputRequested()) ? 1 : 0;
    default:
      return 0;
  }
}

// ---- device state -----------------------------------------------------------

void TKQSoundEngine::ApplyState() {
  // Requests made during a suspension still change the lists; the last resume calls this again and
  // brings the devices in line.
  if (fSuspendCount > 0 || !fStarted) return;
  const bool audioOn = fAudioEnabled;
  if (fAudioDriver != nullptr) {
    const bool in = !fAudioDestinations.Empty() && audioOn;
    const bool out = !fAudioSources.Empty() && audioOn;
    if (fOpenInputFirst) {
      // The input opens before the output: an open output closes first and
      // reopens after it. Requests that leave the input as it is do not
      // interrupt a running output.
      if (in && !fAudioDriver->InputRequested()) fAudioDriver->SetOutputActive(false);
      fAudioDriver->SetInputActive(in);
      fAudioDriver->SetOutputActive(out);
    } else {
      // The input is closed while the output is set and reopens after it, so in this order the
      // output comes first.
      fAudioDriver->SetInputActive(false);
      fAudioDriver->SetOutputActive(out);
      fAudioDriver->SetInputActive(in);
    }
  }
  if (fMidiDriver != nullptr)
    fMidiDriver->SetInputActive(!fMidiDestinations.Empty() && fMidiEnabled);
  if (fTimer) {
    if (!fTimer->Enabled()) {
      fTimer->SetInterval(static_cast<Byte>(fMidiResolution));
      fTimer->SetResolution(static_cast<Byte>(fMidiInterval));
    }
    // The timer runs only while a timer callback is registered.
    fTimer->SetEnabled(!fTimerList.Empty());
  }
  // MIDI output follows the enable flag alone, because sending needs no registered callback.
  if (fMidiDriver != nullptr) fMidiDriver->SetOutputActive(fMidiEnabled);
  // Rebuilt after the devices were switched, as a MIDI output that is not open has a handle of 0
  // and the published handles must show the present state.
  BuildPortTables();
}

void TKQSoundEngine::StopAll() {
  // The callback lists keep their entries, which lets ApplyState reopen the same devices later.
  if (fAudioDriver != nullptr) {
    fAudioDriver->SetInputActive(false);
    fAudioDriver->SetOutputActive(false);
  }
  if (fMidiDriver != nullptr) {
    fMidiDriver->SetInputActive(false);
    fMidiDriver->SetOutputActive(false);
  }
  if (fTimer) fTimer->SetEnabled(false);
}

void TKQSoundEngine::BuildPortTables() {
  if (fAudioDriver != nullptr) {
    fAudioDriver->BuildPortTables();
    fPortTables.AudioIn = fAudioDriver->InputPortTable();
    fPortTables.AudioOut = fAudioDriver->OutputPortTable();
  }
  if (fMidiDriver != nullptr) {
    fMidiDriver->BuildPortTables();
    fPortTables.MidiIn = fMidiDriver->InputPortTable();
    fPortTables.MidiOut = fMidiDriver->OutputPortTable();
  }
  PublishMidiOutHandles();
}

void TKQSoundEngine::PublishMidiOutHandles() {
  std::vector<Integer> handles;
  const TSoundEnginePortTable* t = fPortTables.MidiOut;
  // A handle's place in this list is its port number, so zero handles are kept; leaving them out
  // would shift the ports behind them.
  for (Integer i = 0; t != nullptr && i < t->Count; ++i) handles.push_back(t->Entries[i].Handle);
  fMidiOutHandles.Change([&](std::vector<Integer>& h) {
    // An unchanged list is reported as such and not replaced, which is the usual case when a
    // request touches audio or timers.
    if (h == handles) return false;
    h = handles;
    return true;
  });
}

void TKQSoundEngine::SetDitherDepth(Integer Depth) {
  if (Depth == fDitherDepth) return;
  fDitherDepth = Depth;
  // The depth is in thousandths: 20 gives an amplitude of 0.02.
  fDitherAmplitude = static_cast<Single>(Depth) * 0.001f;
}

// ---- thread entry points ---------------------------------------------------

void TKQSoundEngine::TimerTick(TSoundEngineTimerInfo* Info) { fTimerList.Dispatch(Info); }

void TKQSoundEngine::AudioOutput(TSoundEngineAudioBlock* Block) { fAudioSources.Dispatch(Block); }

void TKQSoundEngine::AudioInput(TSoundEngineAudioBlock* Block) {
  fAudioDestinations.Dispatch(Block);
}

void TKQSoundEngine::MidiInput(TSoundEngineMidiRecord* Record) {
  fMidiDestinations.Dispatch(Record);
}

Integer TKQSoundEngine::SendShortMidi(TSoundEngineMidiRecord* Record) {
  // Other kinds of record are ignored, with the same result of 0.
  if (Record == nullptr || Record->Kind != 0) return 0;
  const std::vector<Integer>* handles = fMidiOutHandles.Enter();
  if (!handles->empty() && fMidiDriver != nullptr) {
    // Unsigned, so a negative port cannot give a negative index. Ports beyond the list wrap
    // around: with 3 handles port 4 uses handle 1, and port -1, read as 4294967295, uses handle 0.
    const uint32_t port = static_cast<uint32_t>(Record->Port);
    Integer handle = (*handles)[port % handles->size()];
    // A selected device that is not open has no handle; the platform would
    // refuse the message, and send errors are not reported.
    if (handle != 0) try {
      fMidiDriver->SendShortMessage(handle, static_cast<Cardinal>(Record->Message));
    } catch (...) {
    }
  }
  // Reached even when the driver throws, because the exception is swallowed above; Enter and Leave
  // must stay paired.
  fMidiOutHandles.Leave();
  return 0;
}

Integer TKQSoundEngine::SendLongMidi(Integer Port, const Byte* Data, Integer Size) {
  // Refused before any device is looked at, so a malformed message gives
  // the same answer whatever is open.
  if (Data == nullptr || Size < 2 || Data[0] != 0xF0 || Data[Size - 1] != 0xF7)
    return kMMInvalidParam;
  // Stands when no output is selected or no driver exists. The shortest message that gets this far
  // is F0 F7, the SysEx start and end bytes.
  Integer result = kMMBadDeviceId;
  const std::vector<Integer>* handles = fMidiOutHandles.Enter();
  if (!handles->empty() && fMidiDriver != nullptr) {
    Integer handle = (*handles)[static_cast<uint32_t>(Port) % handles->size()];
    if (handle == 0) {
      result = kMMInvalidHandle;  // selected but not open
    } else {
      try {
        result = fMidiDriver->SendLongMessage(handle, Data, Size);
      } catch (...) {
        // The exception becomes a result code, so the caller gets an answer and Leave is still
        // called.
        result = kMMUnspecified;
      }
    }
  }
  fMidiOutHandles.Leave();
  return result;
}

void TKQSoundEngine::OnTimerTick(void* Owner, TSoundEngineTimerInfo* Info) {
  // Exceptions from client callbacks end here and do not run on into the timer code that made the
  // call. The three entries below do the same for the drivers, and the rest of that dispatch is
  // lost.
  try {
    static_cast<TKQSoundEngine*>(Owner)->TimerTick(Info);
  } catch (...) {
  }
}

void TKQSoundEngine::OnAudioOutput(void* User, void* Payload) {
  try {
    static_cast<TKQSoundEngine*>(User)->AudioOutput(static_cast<TSoundEngineAudioBlock*>(Payload));
  } catch (...) {
  }
}

void TKQSoundEngine::OnAudioInput(void* User, void* Payload) {
  try {
    static_cast<TKQSoundEngine*>(User)->AudioInput(static_cast<TSoundEngineAudioBlock*>(Payload));
  } catch (...) {
  }
}

void TKQSoundEngine::OnMidiInput(void* User, void* Payload) {
  try {
    static_cast<TKQSoundEngine*>(User)->MidiInput(static_cast<TSoundEngineMidiRecord*>(Payload));
  } catch (...) {
  }
}

// ---- the singleton ------------------------------------------------------------

bool AcquireSoundEngine() {
  if (gEngine == nullptr && gRegistrations == 0) {
    gEngine = new TKQSoundEngine();
    // Without a configuration nothing was recorded to compare with: a first
    // start opens the setup, but tells of no change.
    std::error_code ec;
    // Looked up before Start, so that nothing the start does to the file can hide a first start.
    const bool firstStart = !std::filesystem::exists(SoundEngineConfigPath(), ec);
    gHoldNotices = true;
    gEngine->Start();
    gHoldNotices = false;
    std::vector<std::string> notices;
    // The swap also empties the held list, so a later start does not repeat these texts.
    notices.swap(gHeldNotices);
    // What was said at the start that recorded these devices is not said
    // again while they stay as they were.
    gStartNote.clear();
    // Compared after Start, when both drivers have their device lists, and before the setup dialog
    // can change the selection.
    if (!gEngine->DevicesUnchanged()) {
      if (firstStart && !notices.empty() && JackServerRuns()) {
        gStartNote = kNoMidiPortsYetText;
        // With a dialog installed the note is not shown here; SoundEngineStartNote hands it out
        // for as long as it is kept.
        if (!SoundSetupDialogInstalled()) ShowInformation(gStartNote);
      } else {
        for (const std::string& n : notices) ShowErrorMessage(n);
      }
      if (!firstStart) ShowInformation(kDevicesChangedText);
      gEngine->ChooseDevicesAtStart();
    }
  }
  ++gRegistrations;
  return true;
}

bool ReleaseSoundEngine() {
  if (gRegistrations <= 0) return false;
  if (--gRegistrations == 0) {
    // The destructor calls Stop, which closes the devices and saves the settings.
    delete gEngine;
    gEngine = nullptr;
    return true;
  }
  return false;
}

// Null before the first registration and after the last release.
TKQSoundEngine* SoundEngine() { return gEngine; }

Integer SoundEngineOpenClient(TSoundEngineClient* Client,
                              TSoundEngineNotifyCallback NotifyCallback) {
  // Every open takes a registration, so each must be matched by one close or the engine stays
  // alive.
  AcquireSoundEngine();
  return gEngine->AddClient(Client, NotifyCallback);
}

Integer SoundEngineCloseClient(TSoundEngineClient* Client) {
  // The client leaves the list first, as the release may delete the engine.
  if (gEngine != nullptr) gEngine->RemoveClient(Client);
  ReleaseSoundEngine();
  return 0;
}

Integer ConnectSoundEngine(TSoundEngineClient* Client, TSoundEngineNotifyCallback NotifyCallback) {
  return SoundEngineOpenClient(Client, NotifyCallback);
}

Integer DisconnectSoundEngine(TSoundEngineClient* Client) { return SoundEngineCloseClient(Client); }

Integer SoundEngineRequestEntry(TSoundEngineRequest* Request) {
  // Clients keep this function's address and may call it after the engine is gone; the request is
  // then answered with 0.
  return gEngine != nullptr ? gEngine->HandleRequest(Request) : 0;
}

Integer SoundEngineMidiEntry(TSoundEngineMidiRecord* MidiRecord) {
  return gEngine != nullptr ? gEngine->SendShortMidi(MidiRecord) : 0;
}

Integer SoundEngineLongMidiEntry(Integer Port, const Byte* Data, Integer Size) {
  // Unlike the two entries above, a missing engine gives an error code here, since SysEx senders
  // are told how the send went.
  return gEngine != nullptr ? gEngine->SendLongMidi(Port, Data, Size) : kMMNoDriver;
}
