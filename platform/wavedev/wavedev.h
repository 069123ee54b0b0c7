// Wave output and input devices with a buffer-queue interface: the caller
// prepares headers, writes (output) or adds (input) them, and a done
// callback returns each header once it is played or filled. Positions are
// counted in sample frames. Devices are the streams of the audio servers
// the machine has (ALSA, JACK and PulseAudio through RtAudio), numbered
// from 0 in one list per direction.
//
// Callbacks run on the audio server's thread; they must not block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using TWaveResult = uint32_t;
using TWaveHandle = int32_t;  // 0 is never a valid handle

// Results, numbered as the studio's error texts expect them.
constexpr TWaveResult kWaveNoError = 0;
constexpr TWaveResult kWaveErrUnspecified = 1;
constexpr TWaveResult kWaveErrBadDeviceId = 2;
constexpr TWaveResult kWaveErrAllocated = 4;
constexpr TWaveResult kWaveErrInvalidHandle = 5;
constexpr TWaveResult kWaveErrNoDriver = 6;  // the device went away
constexpr TWaveResult kWaveErrNoMem = 7;
constexpr TWaveResult kWaveErrNotSupported = 8;
constexpr TWaveResult kWaveErrInvalidParam = 11;
constexpr TWaveResult kWaveErrBadFormat = 32;
constexpr TWaveResult kWaveErrStillPlaying = 33;
constexpr TWaveResult kWaveErrUnprepared = 34;

// Time formats of a position query.
constexpr uint32_t kWaveTimeMs = 1;
constexpr uint32_t kWaveTimeSamples = 2;
constexpr uint32_t kWaveTimeBytes = 4;

struct TWaveTime {
  uint32_t Type = kWaveTimeSamples;  // asked for; the answer's format on return
  uint32_t Value = 0;
};

// Header flags.
constexpr uint32_t kWaveHdrDone = 0x01;
constexpr uint32_t kWaveHdrPrepared = 0x02;
constexpr uint32_t kWaveHdrInQueue = 0x10;

// The size every header call passes.
constexpr uint32_t kWaveHdrSize = 32;

struct TWaveHdr {
  char* Data = nullptr;
  uint32_t BufferLength = 0;   // bytes
  uint32_t BytesRecorded = 0;  // input: bytes filled
  uintptr_t User = 0;
  uint32_t Flags = 0;
  uint32_t Loops = 0;
  TWaveHdr* Next = nullptr;
  uintptr_t Reserved = 0;
};

struct TWavePCMFormat {
  uint16_t FormatTag = 1;
  uint16_t Channels = 2;
  uint32_t SamplesPerSec = 44100;
  uint32_t AvgBytesPerSec = 176400;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
};

// Capability flags.
constexpr uint32_t kWaveCapsPitch = 0x01;
constexpr uint32_t kWaveCapsVolume = 0x04;
constexpr uint32_t kWaveCapsSync = 0x08;
constexpr uint32_t kWaveCapsSampleAccurate = 0x20;

struct TWaveCaps {
  std::string ProductName;  // at most 31 characters
  uint32_t DriverVersion = 0;
  uint16_t Channels = 0;
  uint32_t Support = 0;
};

// Callback messages.
constexpr uint32_t kWomDone = 0x3BD;
constexpr uint32_t kWimData = 0x3C0;

using TWaveCallback = void (*)(TWaveHandle Handle, uint32_t Msg, void* Instance, TWaveHdr* Header);

// One stream of an audio server as both device layers list it.
struct TAudioServerDevice {
  int Api = 0;             // the server library's API number
  std::string ServerName;  // the name the server gives the device
  std::string Name;        // what the studio shows: "<server>: <device>"
  unsigned Channels = 0;
  bool IsDefault = false;  // the server's own default device
};
// The audio servers this build reaches, as a caption names them:
// "ALSA / JACK / PulseAudio" (no probing, so it costs nothing at start).
std::string AudioServerApiNames();
// Every output (or input) stream of the servers present, in list order.
// Each call asks the servers anew, except inside a batch.
std::vector<TAudioServerDevice> AudioServerDevices(bool Output);
// While one lives, the lists come from one pass over the servers for both
// directions (an engine start asks for each list several times, and every
// question to JACK opens a client of its own).
class TAudioServerBatch {
 public:
  TAudioServerBatch();
  ~TAudioServerBatch();
  TAudioServerBatch(const TAudioServerBatch&) = delete;
  TAudioServerBatch& operator=(const TAudioServerBatch&) = delete;
};
// The index in List of the system's default device (0 for an empty list).
uint32_t AudioServerDefaultDevice(const std::vector<TAudioServerDevice>& List);

// Output.
uint32_t WaveOutGetNumDevs();
// The list index of the system's default output device (0 when there is
// none); valid after WaveOutGetNumDevs.
uint32_t WaveOutGetDefaultDevice();
// Frames per period of the server behind the output device where the
// server fixes it for every client (JACK); 0 for the others, and when the
// server cannot be reached. Valid after WaveOutGetNumDevs.
uint32_t WaveOutGetServerPeriod(uint32_t Device);
TWaveResult WaveOutGetDevCaps(uint32_t Device, TWaveCaps& Caps);
// Output supports 16-bit PCM only.
TWaveResult WaveOutOpen(TWaveHandle& Handle, uint32_t Device, const TWavePCMFormat& Format,
                        TWaveCallback Callback, void* Instance);
TWaveResult WaveOutPrepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size);
TWaveResult WaveOutUnprepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size);
TWaveResult WaveOutWrite(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size);
// Returns every queued header as done and sets the position to 0; playback
// goes on with the next write.
TWaveResult WaveOutReset(TWaveHandle Handle);
TWaveResult WaveOutClose(TWaveHandle Handle);
// kWaveErrNoDriver when the device has gone away (its server stopped, or
// it stopped calling for data).
TWaveResult WaveOutGetPosition(TWaveHandle Handle, TWaveTime& Time, uint32_t Size);
// Frames of silence the server got from outputs that ran dry while
// playing (nothing written in time), over all outputs since the start: an
// underrun count. Every later frame of such an output sounds that much late.
uint64_t WaveOutStarvedFrames();

// Input: 8-bit (unsigned), 16, 24 (packed) and 32-bit PCM.
uint32_t WaveInGetNumDevs();
TWaveResult WaveInGetDevCaps(uint32_t Device, TWaveCaps& Caps);
TWaveResult WaveInOpen(TWaveHandle& Handle, uint32_t Device, const TWavePCMFormat& Format,
                       TWaveCallback Callback, void* Instance);
TWaveResult WaveInPrepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size);
TWaveResult WaveInUnprepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size);
TWaveResult WaveInAddBuffer(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size);
TWaveResult WaveInStart(TWaveHandle Handle);
// Stops recording; a partly filled header is returned.
TWaveResult WaveInStop(TWaveHandle Handle);
// Stops recording and returns every queued header; the position goes to 0.
TWaveResult WaveInReset(TWaveHandle Handle);
TWaveResult WaveInClose(TWaveHandle Handle);
TWaveResult WaveInGetPosition(TWaveHandle Handle, TWaveTime& Time, uint32_t Size);
