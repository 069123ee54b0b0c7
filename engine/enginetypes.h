// Records that cross the sound engine's boundary: what timer, audio and MIDI
// callbacks receive, the port tables clients read, and the request and
// notification codes. They live in memory only (no file holds them), so
// pointer fields keep the machine's own width.
#pragma once

#include <cstdint>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qntypes.h"

// Request codes (Msg of a request sent to the engine).
constexpr Integer kSERequestShowSetup = 1537;
constexpr Integer kSERequestOutputLatency = 1540;
constexpr Integer kSERequestAddTimer = 1541;
constexpr Integer kSERequestRemoveTimer = 1542;
constexpr Integer kSERequestInputLatency = 1543;
constexpr Integer kSERequestAddAudioSource = 1544;
constexpr Integer kSERequestRemoveAudioSource = 1545;
constexpr Integer kSERequestPauseClient = 1546;
constexpr Integer kSERequestResumeClient = 1547;
constexpr Integer kSERequestSuspend = 1548;
constexpr Integer kSERequestResume = 1549;
constexpr Integer kSERequestAddAudioDestination = 1553;
constexpr Integer kSERequestRemoveAudioDestination = 1554;
constexpr Integer kSERequestAudioInputIdle = 1555;
constexpr Integer kSERequestAddMidiDestination = 1558;
constexpr Integer kSERequestRemoveMidiDestination = 1559;

// Notification codes (Msg of a notification sent by the engine).
constexpr Integer kSENotifyRestarted = 1538;
constexpr Integer kSENotifyDriverChanged = 1550;
constexpr Integer kSENotifySuspended = 1551;
constexpr Integer kSENotifyResumed = 1552;
constexpr Integer kSENotifySetupConfirmed = 1557;

// Audio driver indices of the configuration (AUDIO DRIVERINDEX).
constexpr Byte kAudioDriverWindowsMM = 0;
constexpr Byte kAudioDriverDirectSound = 1;
constexpr Byte kAudioDriverNull = 2;
constexpr Byte kAudioDriverSilent = 4;
constexpr Byte kAudioDriverNone = 240;

// The one argument of every engine callback.
struct TSoundEngineCallbackArg {
  void* UserData;
  void* Payload;
};

using TSoundEngineCallback = void (*)(TSoundEngineCallbackArg* Arg);

// Payload of timer callbacks.
struct TSoundEngineTimerInfo {
  Integer Elapsed;  // ms since the previous tick, 0 on the first after a start
  Integer Total;    // ms since the start
};

// Payload of audio callbacks: an output block from a pump, a one-slice
// request to a source, or an input block for the destinations. An output
// pump also hands the mixer its own scratch (at least two floats per float
// of a slice): pumps run on threads of their own, and a scratch shared
// between them would mix one device's sources into another's.
struct TSoundEngineAudioBlock {
  void* Data;
  Integer Count;
  Integer Size;
  void* Format;
  Integer Port;
  float* Scratch = nullptr;
  Integer ScratchCount = 0;
};

// Payload of MIDI destinations and argument of the MIDI entry.
struct TSoundEngineMidiRecord {
  Integer Kind;     // 0 = short message, the only kind in use
  Integer Port;     // input port-table index on input, output port on output
  Integer Message;  // status | data1 << 8 | data2 << 16
  Integer Reserved;
  Integer Handle;   // input device's handle on input, 0 on output
};

// One selected device as clients see it (528 bytes in the stored layout:
// name as a length byte and 255 characters, version, two reserved words,
// handle, 256 reserved bytes).
struct TSoundEnginePortEntry {
  Byte Name[256];
  Integer DriverVersion;
  Integer Reserved1;
  Integer Reserved2;
  Integer Handle;
  Byte Reserved[256];
};
static_assert(sizeof(TSoundEnginePortEntry) == 528, "port entry is 528 bytes");

// The selected devices of one direction.
struct TSoundEnginePortTable {
  Integer Count;
  TSoundEnginePortEntry* Entries;
  void* Format;  // the list's 18-byte wave format (audio), nullptr (MIDI)
  Integer BufferCount;
  Integer BufferLength;
  Integer LatencyBuffers;
};

// The four current tables in the order clients index them.
struct TSoundEnginePortTables {
  TSoundEnginePortTable* AudioIn;
  TSoundEnginePortTable* AudioOut;
  TSoundEnginePortTable* MidiIn;
  TSoundEnginePortTable* MidiOut;
};

class TKQSoundEngine;

// A request as it reaches the engine. Message is the 24-byte record: Target
// the sender's client id, Msg the code, Param1 an entry id (remove
// requests), Param2 and Param3 zero, Result zero. The callback and its user
// data of an add request ride beside it, since a 32-bit field cannot hold a
// pointer.
struct TSoundEngineRequest {
  TQNMessage Message;
  TSoundEngineCallback Callback = nullptr;
  void* UserData = nullptr;
};

// A client's notification callback. The record's Target is the receiving
// client's id, Msg the code, Param1..Param3 and Result zero.
using TSoundEngineNotifyCallback = void (*)(TQNMessage* Notification);

// A client's registration with the engine, filled by the engine.
struct TSoundEngineClient {
  Integer ClientId = 0;
  TKQSoundEngine* Engine = nullptr;
  TSoundEnginePortTables* PortTables = nullptr;
  Integer (*RequestEntry)(TSoundEngineRequest* Request) = nullptr;
  Integer (*MidiEntry)(TSoundEngineMidiRecord* MidiRecord) = nullptr;
  // One whole SysEx message (F0 .. F7) to output port Port; answers the
  // multimedia result code, 0 when it was sent.
  Integer (*LongMidiEntry)(Integer Port, const Byte* Data, Integer Size) = nullptr;
};

// Reads the name of a port entry as a byte string.
inline ShortString PortEntryName(const TSoundEnginePortEntry& e) {
  return ShortString(reinterpret_cast<const char*>(e.Name + 1), e.Name[0]);
}
