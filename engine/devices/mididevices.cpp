/*
 * Wraps the system's MIDI ports as input and output devices, gathers them in lists and offers both
 * lists through one driver. An incoming short message goes from the system callback through
 * HandleData to the driver's DeliverInput before the callback returns. Outgoing messages bypass
 * the device objects and go straight to the handle the caller passes. Open does nothing for a
 * device that is not selected; input failures are shown to the user, while failures to open or
 * close an output are silent.
 */
#include "engine/devices/mididevices.h"
#include "foundation/base/hookregistry.h"

#include <atomic>

#include "engine/devices/mmerrors.h"
#include "engine/soundengine.h"
#include "foundation/base/qnmessages.h"

const char* const kNoMidiInputText =
    "No Midi Input Devices Found In System ! You will not be able to record midi ...\r\n"
    "Install a virtual MIDI loop-back port (the ALSA \"snd-virmidi\" module, or a JACK "
    "server with a2jmidid) from your distribution's packages.";
const char* const kNoMidiOutputText =
    "Cannot find any Midi Output Devices ! You will not be able to use any MIDI enabled "
    "synthesizers or sync other MIDI/AUDIO software ...\r\n"
    "Install a virtual MIDI loop-back port (the ALSA \"snd-virmidi\" module, or a JACK "
    "server with a2jmidid) from your distribution's packages.";

namespace {
std::atomic<TMidiSetupDialogProc> gSetupDialog{nullptr};
std::string Num(Integer n) { return std::to_string(n); }
}  // namespace

void SetMidiSetupDialogProc(TMidiSetupDialogProc Proc) { gSetupDialog.store(Proc); }
VORNA_REGISTER_HOOK("SetMidiSetupDialogProc", Program, gSetupDialog.load() != nullptr);

// ---- input -------------------------------------------------------------------

TMidiInDevice::TMidiInDevice(TKQDEvices* List) : TMidiDevice(List) {
  fCallback = &TMidiInDevice::Callback;
  fCallbackInstance = this;
}

// The system holds this object's address as the callback instance, so the handle has to be closed
// before the memory goes.
TMidiInDevice::~TMidiInDevice() { Close(); }

void TMidiInDevice::SetDeviceId(SmallInt Number) {
  TKQDevice::SetDeviceId(Number);
  // Cleared first so that a failed query, whose result is not checked, cannot leave the previous
  // port's capabilities behind.
  fCaps = TMidiCaps{};
  MidiInGetDevCaps(uint32_t(Number), fCaps);
}

void TMidiInDevice::Open() {
  if (fOpen) Close();
  if (!fSelected) return;
  TMidiResult r = MidiInOpen(fHandle, uint32_t(fDeviceNumber), fCallback, fCallbackInstance,
                             fOpenFlags);
  if (r != kMidiNoError) {
    fHandle = 0;
    ShowErrorMessage("MIDIINOPEN DEVICE " + Num(fDeviceNumber) + " Problem creating record handle");
    ShowMMError("MIDIINOPEN", r);
    return;
  }
  fOpen = true;
  r = MidiInStart(fHandle);
  if (r != kMidiNoError) {
    // From here Close would return at once because the device no longer counts as open, hence the
    // direct MidiInClose below.
    fOpen = false;
    ShowErrorMessage("MIDIINSTART " + Num(fDeviceNumber) + " Problem creating record handle");
    ShowMMError("MIDIINOPEN", r);
    // A handle that cannot start is of no use; it is not left behind.
    MidiInClose(fHandle);
    fHandle = 0;
  }
}

void TMidiInDevice::Close() {
  if (!fOpen) return;
  // A failed step is reported but does not end the sequence: reset and close are still tried, and
  // the device ends up marked closed whatever they return.
  TMidiResult r = MidiInStop(fHandle);
  if (r != kMidiNoError) {
    ShowErrorMessage("MIDIINSTOP " + Num(fDeviceNumber) + ", Problem stopping Midi Input");
    ShowMMError("MIDIINSTOP", r);
  }
  r = MidiInReset(fHandle);
  if (r != kMidiNoError) ShowMMError("MidiInStop", r);
  r = MidiInClose(fHandle);
  if (r != kMidiNoError) ShowMMError("MidiInClose", r);
  fHandle = 0;
  fOpen = false;
}

void TMidiInDevice::Callback(TMidiHandle, uint32_t Msg, void* Instance, uint32_t Param1,
                             uint32_t) {
  // Only short message data is taken; every other notification is dropped here.
  if (Msg != kMimData || Instance == nullptr) return;
  static_cast<TMidiInDevice*>(Instance)->HandleData(Param1);
}

void TMidiInDevice::HandleData(uint32_t Message) {
  // Lives on this stack for the length of the calls; nothing is queued.
  TSoundEngineMidiRecord record{0, fPortTableIndex, Integer(Message), 0, fHandle};
  // Without an owner list or a driver the message is dropped. A receiver that needs the record
  // later must copy it.
  if (fOwnerList != nullptr && fOwnerList->Driver() != nullptr)
    fOwnerList->Driver()->DeliverInput(&record);
}

// ---- output ------------------------------------------------------------------

TMidiOutDevice::TMidiOutDevice(TKQDEvices* List) : TMidiDevice(List) {
  fCallback = &TMidiOutDevice::Callback;
  fCallbackInstance = this;
}

TMidiOutDevice::~TMidiOutDevice() { Close(); }

void TMidiOutDevice::SetDeviceId(SmallInt Number) {
  TKQDevice::SetDeviceId(Number);
  fCaps = TMidiCaps{};
  MidiOutGetDevCaps(uint32_t(Number), fCaps);
}

// Gives the first attempt in Open a function to register. No notification is acted on, so Open can
// also settle for no callback.
void TMidiOutDevice::Callback(TMidiHandle, uint32_t, void*, uint32_t, uint32_t) {}

void TMidiOutDevice::Open() {
  if (fOpen) Close();
  if (!fSelected) return;
  const uint32_t id = uint32_t(fDeviceNumber);
  // The function callback first, then a notification window (MIDI devices
  // own none, so its handle is 0), then no callback at all.
  if (MidiOutOpen(fHandle, id, fCallback, fCallbackInstance, kMidiCallbackFunction) ==
          kMidiNoError ||
      MidiOutOpen(fHandle, id, nullptr, reinterpret_cast<void*>(fWindowHandle),
                  kMidiCallbackWindow) == kMidiNoError ||
      MidiOutOpen(fHandle, id, nullptr, nullptr, kMidiCallbackNull) == kMidiNoError) {
    fOpen = true;
    return;
  }
  // All three attempts failed. Unlike the input side nothing is shown, so a caller has to look at
  // the device's state.
  fHandle = 0;
}

void TMidiOutDevice::Close() {
  if (!fOpen) return;
  // A failed reset or close returns with fHandle and fOpen kept, so a later Close can try again.
  if (MidiOutReset(fHandle) != kMidiNoError) return;
  if (MidiOutClose(fHandle) != kMidiNoError) return;
  fHandle = 0;
  fOpen = false;
}

// ---- lists -------------------------------------------------------------------

bool TMidiDevices::DevicesUnchanged() {
  if (!TKQDEvices::DevicesUnchanged()) return false;
  // A negative driver version counts as a change even when the base comparison found none.
  for (Integer i = 0; i < DeviceCount(); ++i)
    if (Device(i)->GetDriverVersion() < 0) return false;
  return true;
}

TMidiInDevices::TMidiInDevices(TCustomKQDriver* Driver) : TMidiDevices(Driver) { CreateDevices(); }

void TMidiInDevices::CreateDevices() {
  // The old devices go first, so a repeated call replaces the list instead of adding to it. With
  // no ports a notice is shown and no device is added; ports beyond the first 1000 are ignored.
  FreeDevices();
  uint32_t n = MidiInGetNumDevs();
  if (n == 0) ShowDeviceNotice(kNoMidiInputText);
  for (uint32_t i = 0; i < n && i < 1000; ++i) AddDevice(new TMidiInDevice(this));
}

TMidiOutDevices::TMidiOutDevices(TCustomKQDriver* Driver) : TMidiDevices(Driver) {
  CreateDevices();
}

void TMidiOutDevices::CreateDevices() {
  FreeDevices();
  uint32_t n = MidiOutGetNumDevs();
  if (n == 0) ShowDeviceNotice(kNoMidiOutputText);
  for (uint32_t i = 0; i < n && i < 1000; ++i) AddDevice(new TMidiOutDevice(this));
}

// ---- driver ------------------------------------------------------------------

TKQSystemMidiDriver::TKQSystemMidiDriver(TKQSoundEngine* Engine) : TKQMidiDriver(Engine) {}

TKQSystemMidiDriver::~TKQSystemMidiDriver() { FreeDevices(); }

void TKQSystemMidiDriver::CreateDevices() {
  FreeDevices();
  // Each list constructor enumerates its ports at once, so a notice about missing devices appears
  // during this call, output before input.
  fOutputList = new TMidiOutDevices(this);
  fInputList = new TMidiInDevices(this);
  fListsCreated = true;
}

bool TKQSystemMidiDriver::ShowSetupDialog() {
  // Loaded once into a local, so a change made between the test and the call cannot turn it null.
  // With no procedure installed the result is false.
  TMidiSetupDialogProc p = gSetupDialog.load();
  return p != nullptr && p(this);
}

void TKQSystemMidiDriver::SendShortMessage(Integer Handle, Cardinal Message) {
  MidiOutShortMsg(Handle, Message);  // send errors are not reported
}

Integer TKQSystemMidiDriver::SendLongMessage(Integer Handle, const Byte* Data, Integer Size) {
  // Checked before the cast below: a Size of -1 would become a huge size_t.
  if (Data == nullptr || Size <= 0) return Integer(kMidiErrInvalidParam);
  return Integer(MidiOutLongMsg(Handle, Data, size_t(Size)));
}
