// MIDI input and output devices: the ports of the ALSA sequencer and of a
// JACK server (through RtMidi), numbered from 0 in one list per direction.
// Short messages travel packed as status | data1 << 8 | data2 << 16. Input
// reaches the open callback on the server's thread once the device is
// started; every short message passes, the timing messages F8 to FC
// included. System-exclusive input is not passed on; system-exclusive
// output goes whole, F0 to F7, as one long message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using TMidiResult = uint32_t;
using TMidiHandle = int32_t;  // 0 is never a valid handle

constexpr TMidiResult kMidiNoError = 0;
constexpr TMidiResult kMidiErrUnspecified = 1;
constexpr TMidiResult kMidiErrBadDeviceId = 2;
constexpr TMidiResult kMidiErrAllocated = 4;
constexpr TMidiResult kMidiErrInvalidHandle = 5;
constexpr TMidiResult kMidiErrNoDriver = 6;
constexpr TMidiResult kMidiErrInvalidFlag = 10;
constexpr TMidiResult kMidiErrInvalidParam = 11;
constexpr TMidiResult kMidiErrNoDevice = 68;  // the port is no longer connected

// Open flags: how the device reports to its owner.
constexpr uint32_t kMidiCallbackNull = 0x00000;
constexpr uint32_t kMidiCallbackWindow = 0x10000;
constexpr uint32_t kMidiCallbackFunction = 0x30000;

// Callback messages.
constexpr uint32_t kMimOpen = 0x3C1;
constexpr uint32_t kMimClose = 0x3C2;
constexpr uint32_t kMimData = 0x3C3;

// Param1 is the packed message, Param2 the milliseconds since the start.
using TMidiCallback = void (*)(TMidiHandle Handle, uint32_t Msg, void* Instance, uint32_t Param1,
                               uint32_t Param2);

struct TMidiCaps {
  std::string ProductName;  // at most 31 characters
  uint32_t DriverVersion = 0;
  uint32_t Support = 0;
};

uint32_t MidiInGetNumDevs();
TMidiResult MidiInGetDevCaps(uint32_t Device, TMidiCaps& Caps);
TMidiResult MidiInOpen(TMidiHandle& Handle, uint32_t Device, TMidiCallback Callback, void* Instance,
                       uint32_t Flags);
TMidiResult MidiInStart(TMidiHandle Handle);
TMidiResult MidiInStop(TMidiHandle Handle);
TMidiResult MidiInReset(TMidiHandle Handle);
TMidiResult MidiInClose(TMidiHandle Handle);

uint32_t MidiOutGetNumDevs();
TMidiResult MidiOutGetDevCaps(uint32_t Device, TMidiCaps& Caps);
// A window callback needs a window: with Instance 0 it is refused.
TMidiResult MidiOutOpen(TMidiHandle& Handle, uint32_t Device, TMidiCallback Callback,
                        void* Instance, uint32_t Flags);
TMidiResult MidiOutShortMsg(TMidiHandle Handle, uint32_t Message);
// Sends one whole system-exclusive message. Data that is empty, or does not
// start with F0 and end with F7, is refused (kMidiErrInvalidParam) before
// the handle is looked at, and nothing is sent.
TMidiResult MidiOutLongMsg(TMidiHandle Handle, const uint8_t* Data, size_t Size);
// Sends "all notes off" and "sustain off" on every channel.
TMidiResult MidiOutReset(TMidiHandle Handle);
TMidiResult MidiOutClose(TMidiHandle Handle);

// The byte count of a short message from its status byte (1 to 3).
int MidiShortMessageLength(uint8_t Status);
