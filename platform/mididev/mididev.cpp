/*
 * Presents RtMidi ports as numbered devices and opened ports as integer handles. A count call asks
 * the servers for their ports and stores the list; caps and open calls only index that stored
 * list, so a count must come first. Opening makes a new RtMidi client and files the port in a map
 * under its handle, where the later calls find it. Output is sent on the caller's thread, while
 * input comes in on a server thread and goes to the owner's callback. One lock guards the device
 * lists, another the handle maps, and no two locks here are held at once.
 */
#include "platform/mididev/mididev.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

const char* const kClientName = "VornaKQ";

// PortName keeps the full text because OpenPort searches by it; Name is the shortened form shown
// to callers, so two long names may look alike there.
struct DeviceEntry {
  RtMidi::Api Api = RtMidi::UNSPECIFIED;
  std::string PortName;  // as the server names the port
  std::string Name;      // at most 31 characters
};

// Errors and warnings come back as results; nothing is printed.
void QuietErrors(RtMidiError::Type, const std::string&, void*) {}

// The order fixes the device numbers: ALSA ports come first, JACK ports after them.
std::vector<RtMidi::Api> ServerApis() {
  std::vector<RtMidi::Api> compiled, out;
  RtMidi::getCompiledApi(compiled);
  for (RtMidi::Api a : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK})
    if (std::find(compiled.begin(), compiled.end(), a) != compiled.end()) out.push_back(a);
  return out;
}

template <class Port>
std::vector<std::string> PortNames(Port& p) {
  std::vector<std::string> names;
  unsigned n = p.getPortCount();
  // The position in the result is the RtMidi port number, which OpenPort relies on when it turns a
  // match into a number.
  for (unsigned i = 0; i < n; ++i) names.push_back(p.getPortName(i));
  return names;
}

template <class Port>
std::unique_ptr<Port> MakePort(RtMidi::Api api) {
  try {
    auto p = std::make_unique<Port>(api, kClientName);
    // From here on RtMidi reports errors to the callback instead of throwing them, so callers must
    // check the outcome themselves, as OpenPort does with isPortOpen.
    p->setErrorCallback(&QuietErrors, nullptr);
    return p;
  } catch (...) {
    return nullptr;  // no sequencer or server
  }
}

template <class Port>
std::vector<DeviceEntry> Enumerate() {
  std::vector<DeviceEntry> list;
  for (RtMidi::Api api : ServerApis()) {
    auto p = MakePort<Port>(api);
    if (!p) continue;
    // A server that fails halfway costs only its remaining ports; the entries already gathered
    // stay in the list.
    try {
      for (const std::string& n : PortNames(*p)) {
        // The studio's own ports would only loop its output back to it.
        if (n.rfind(kClientName, 0) == 0) continue;
        DeviceEntry e{api, n, n};
        if (e.Name.size() > 31) e.Name.resize(31);
        list.push_back(e);
      }
    } catch (...) {
    }
  }
  return list;
}

std::mutex gListLock;
std::vector<DeviceEntry> gInDevices, gOutDevices;

struct InPort {
  TMidiHandle Handle = 0;
  std::unique_ptr<RtMidiIn> Rt;
  TMidiCallback Callback = nullptr;
  void* Instance = nullptr;
  std::atomic<bool> Started{false};
  std::chrono::steady_clock::time_point StartTime;
};

struct OutPort {
  std::unique_ptr<RtMidiOut> Rt;
  std::mutex SendLock;  // one message at a time per port
};

std::mutex gPortLock;
std::map<TMidiHandle, std::shared_ptr<InPort>> gInPorts;
std::map<TMidiHandle, std::shared_ptr<OutPort>> gOutPorts;
TMidiHandle gNextHandle = 1;

// The caller must hold gPortLock. Inputs and outputs draw from the same counter, so an input
// handle does not also name an output.
TMidiHandle NewHandle() {
  TMidiHandle h = gNextHandle++;
  if (gNextHandle <= 0) gNextHandle = 1;
  return h;
}

// Hands back a shared reference, so the port object outlives the lock even if another thread
// closes the handle meanwhile. An unknown or closed handle gives null.
template <class Port>
std::shared_ptr<Port> Find(std::map<TMidiHandle, std::shared_ptr<Port>>& m, TMidiHandle h) {
  std::lock_guard<std::mutex> g(gPortLock);
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second;
}

void InputArrived(double, std::vector<unsigned char>* message, void* user) {
  auto* p = static_cast<InPort*>(user);
  if (message == nullptr || message->empty() || message->size() > 3) return;
  if (!p->Started.load() || p->Callback == nullptr) return;
  uint32_t packed = 0;
  // The first byte goes lowest: 90 3C 64 becomes 0x00643C90, and a lone F8 becomes 0x000000F8.
  for (size_t i = 0; i < message->size(); ++i) packed |= uint32_t((*message)[i]) << (8 * i);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - p->StartTime)
                .count();
  // An exception must not escape into the server's thread, where nothing here could catch it.
  try {
    p->Callback(p->Handle, kMimData, p->Instance, packed, uint32_t(ms));
  } catch (...) {
  }
}

// Opens port Device of the list on a fresh client, found again by name
// since port numbers move as other clients come and go.
template <class Port>
TMidiResult OpenPort(const std::vector<DeviceEntry>& list, uint32_t device,
                     std::unique_ptr<Port>& out) {
  DeviceEntry e;
  {
    // The entry is copied out so that the slow work with the server runs without the lock. The
    // size is tested under it because a count call may replace the list.
    std::lock_guard<std::mutex> g(gListLock);
    if (device >= list.size()) return kMidiErrBadDeviceId;
    e = list[device];
  }
  auto p = MakePort<Port>(e.Api);
  if (!p) return kMidiErrNoDriver;
  try {
    std::vector<std::string> names = PortNames(*p);
    // If the list was A, B, C and A has since gone, C is found at 1 instead of 2. Of several ports
    // with the same name the first is taken.
    auto it = std::find(names.begin(), names.end(), e.PortName);
    if (it == names.end()) return kMidiErrNoDevice;
    p->openPort(unsigned(it - names.begin()), std::is_same_v<Port, RtMidiIn> ? "in" : "out");
    if (!p->isPortOpen()) return kMidiErrAllocated;
  } catch (...) {
    return kMidiErrAllocated;
  }
  out = std::move(p);
  return kMidiNoError;
}

}  // namespace

// Expects a real status byte: a data byte such as 0x3C would also give 3, so MidiOutShortMsg
// rejects those before asking.
int MidiShortMessageLength(uint8_t Status) {
  if (Status < 0xF0) {
    switch (Status & 0xF0) {
      case 0xC0:
      case 0xD0:
        return 2;
      default:
        return 3;
    }
  }
  switch (Status) {
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    default:
      return 1;
  }
}

uint32_t MidiInGetNumDevs() {
  auto list = Enumerate<RtMidiIn>();
  std::lock_guard<std::mutex> g(gListLock);
  // The new list replaces the old one whole, so a device number from an earlier count may now mean
  // another port.
  gInDevices = std::move(list);
  return uint32_t(gInDevices.size());
}

uint32_t MidiOutGetNumDevs() {
  auto list = Enumerate<RtMidiOut>();
  std::lock_guard<std::mutex> g(gListLock);
  gOutDevices = std::move(list);
  return uint32_t(gOutDevices.size());
}

static TMidiResult Caps(const std::vector<DeviceEntry>& list, uint32_t device, TMidiCaps& caps) {
  std::lock_guard<std::mutex> g(gListLock);
  // Before the first count the list is empty and every number is refused; caps is then left as it
  // was.
  if (device >= list.size()) return kMidiErrBadDeviceId;
  caps.ProductName = list[device].Name;
  caps.DriverVersion = 1;
  caps.Support = 0;
  return kMidiNoError;
}

TMidiResult MidiInGetDevCaps(uint32_t Device, TMidiCaps& C) { return Caps(gInDevices, Device, C); }
TMidiResult MidiOutGetDevCaps(uint32_t Device, TMidiCaps& C) {
  return Caps(gOutDevices, Device, C);
}

TMidiResult MidiInOpen(TMidiHandle& Handle, uint32_t Device, TMidiCallback Callback,
                       void* Instance, uint32_t Flags) {
  Handle = 0;
  if (Flags != kMidiCallbackFunction && Flags != kMidiCallbackNull) return kMidiErrInvalidFlag;
  auto p = std::make_shared<InPort>();
  // With the null flag a function passed along is dropped, and InputArrived then discards each
  // message.
  p->Callback = Flags == kMidiCallbackFunction ? Callback : nullptr;
  p->Instance = Instance;
  {
    // The handle is known before the first message can arrive.
    std::lock_guard<std::mutex> g(gPortLock);
    p->Handle = NewHandle();
  }
  TMidiResult r = OpenPort(gInDevices, Device, p->Rt);
  if (r != kMidiNoError) return r;
  try {
    p->Rt->ignoreTypes(true, false, false);  // timing and active sensing pass
    // RtMidi gets a bare pointer. The map entry made below keeps the InPort alive until
    // MidiInClose, which cancels the callback before letting go.
    p->Rt->setCallback(&InputArrived, p.get());
  } catch (...) {
    return kMidiErrUnspecified;
  }
  std::lock_guard<std::mutex> g(gPortLock);
  gInPorts[p->Handle] = p;
  Handle = p->Handle;
  return kMidiNoError;
}

TMidiResult MidiInStart(TMidiHandle Handle) {
  auto p = Find(gInPorts, Handle);
  if (!p) return kMidiErrInvalidHandle;
  // Set before the flag is raised, since InputArrived tests the flag first and then measures from
  // this time.
  p->StartTime = std::chrono::steady_clock::now();
  p->Started.store(true);
  return kMidiNoError;
}

TMidiResult MidiInStop(TMidiHandle Handle) {
  auto p = Find(gInPorts, Handle);
  if (!p) return kMidiErrInvalidHandle;
  // The port stays connected and later input is dropped, not queued. A callback already past its
  // check may still finish after this returns.
  p->Started.store(false);
  return kMidiNoError;
}

TMidiResult MidiInReset(TMidiHandle Handle) { return MidiInStop(Handle); }

TMidiResult MidiInClose(TMidiHandle Handle) {
  std::shared_ptr<InPort> p;
  {
    std::lock_guard<std::mutex> g(gPortLock);
    auto it = gInPorts.find(Handle);
    if (it == gInPorts.end()) return kMidiErrInvalidHandle;
    p = it->second;
    gInPorts.erase(it);
  }
  p->Started.store(false);
  try {
    // Closing joins the server's thread: no callback runs after this.
    p->Rt->cancelCallback();
    p->Rt->closePort();
  } catch (...) {
  }
  // A start or stop on another thread may still hold the InPort, but those touch only the flag and
  // the start time, not Rt.
  p->Rt.reset();
  return kMidiNoError;
}

TMidiResult MidiOutOpen(TMidiHandle& Handle, uint32_t Device, TMidiCallback Callback,
                        void* Instance, uint32_t Flags) {
  Handle = 0;
  if (Flags == kMidiCallbackWindow && Instance == nullptr) return kMidiErrInvalidParam;
  if (Flags != kMidiCallbackFunction && Flags != kMidiCallbackWindow &&
      Flags != kMidiCallbackNull)
    return kMidiErrInvalidFlag;
  (void)Callback;  // output notifications are not sent
  auto p = std::make_shared<OutPort>();
  TMidiResult r = OpenPort(gOutDevices, Device, p->Rt);
  if (r != kMidiNoError) return r;
  std::lock_guard<std::mutex> g(gPortLock);
  // Drawn only after the port has opened, unlike for input, because no callback needs the number
  // earlier.
  Handle = NewHandle();
  gOutPorts[Handle] = p;
  return kMidiNoError;
}

TMidiResult MidiOutShortMsg(TMidiHandle Handle, uint32_t Message) {
  auto p = Find(gOutPorts, Handle);
  if (!p) return kMidiErrInvalidHandle;
  uint8_t bytes[3] = {uint8_t(Message), uint8_t(Message >> 8), uint8_t(Message >> 16)};
  // Refuses a message without a status byte, and both SysEx marks, which belong to MidiOutLongMsg.
  if (bytes[0] < 0x80 || bytes[0] == 0xF0 || bytes[0] == 0xF7) return kMidiErrInvalidParam;
  // For 0x000005C4 the length is 2, so C4 05 is sent and the unused third byte stays behind.
  int n = MidiShortMessageLength(bytes[0]);
  std::lock_guard<std::mutex> g(p->SendLock);
  try {
    p->Rt->sendMessage(bytes, size_t(n));
  } catch (...) {
    return kMidiErrNoDevice;
  }
  return kMidiNoError;
}

TMidiResult MidiOutLongMsg(TMidiHandle Handle, const uint8_t* Data, size_t Size) {
  // The servers take a SysEx message only whole; a piece of one would leave
  // the receiving device waiting for its end.
  if (Data == nullptr || Size < 2 || Data[0] != 0xF0 || Data[Size - 1] != 0xF7)
    return kMidiErrInvalidParam;
  auto p = Find(gOutPorts, Handle);
  if (!p) return kMidiErrInvalidHandle;
  std::lock_guard<std::mutex> g(p->SendLock);
  try {
    p->Rt->sendMessage(Data, Size);
  } catch (...) {
    return kMidiErrNoDevice;
  }
  return kMidiNoError;
}

TMidiResult MidiOutReset(TMidiHandle Handle) {
  auto p = Find(gOutPorts, Handle);
  if (!p) return kMidiErrInvalidHandle;
  // Channel index 2 gets B2 7B 00, then B2 40 00. Each call takes SendLock itself, so it must not
  // be held around this loop. Results of the single sends are not passed on.
  for (uint32_t ch = 0; ch < 16; ++ch) {
    MidiOutShortMsg(Handle, (0xB0 | ch) | (123u << 8));
    MidiOutShortMsg(Handle, (0xB0 | ch) | (64u << 8));
  }
  return kMidiNoError;
}

TMidiResult MidiOutClose(TMidiHandle Handle) {
  // Declared ahead of the SendLock guard, so the guard lets go before the last reference can
  // destroy the port and the mutex in it.
  std::shared_ptr<OutPort> p;
  {
    std::lock_guard<std::mutex> g(gPortLock);
    auto it = gOutPorts.find(Handle);
    if (it == gOutPorts.end()) return kMidiErrInvalidHandle;
    p = it->second;
    gOutPorts.erase(it);
  }
  // A sender that still holds the port finishes before it goes.
  std::lock_guard<std::mutex> g(p->SendLock);
  try {
    p->Rt->closePort();
  } catch (...) {
  }
  return kMidiNoError;
}
