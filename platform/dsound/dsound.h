// Looping sound buffers of the second audio driver: an output buffer that
// the audio server plays round and round from its play cursor, and a
// capture buffer that the server fills round and round at its capture
// cursor. The caller writes (or reads) a region by locking it, which gives
// one or two pieces (two when the region wraps past the buffer's end), and
// unlocking it. Drivers are the streams of the same audio servers as the
// wave devices (ALSA, JACK and PulseAudio), in the same order.
//
// The server's thread only moves the cursors and copies bytes; it never
// waits for the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results carry the codes the studio's error texts know.
using TDSResult = uint32_t;

constexpr TDSResult kDSOk = 0;
constexpr TDSResult kDSErrGeneric = 0x80004005u;
constexpr TDSResult kDSErrInvalidParam = 0x80070057u;
constexpr TDSResult kDSErrBadFormat = 0x88780064u;
constexpr TDSResult kDSErrNoDriver = 0x88780078u;
constexpr TDSResult kDSErrAllocated = 0x8878000Au;
constexpr TDSResult kDSErrBufferLost = 0x88780096u;  // the server stopped playing the buffer
constexpr TDSResult kDSErrNotOpen = 0x887800AAu;     // not created

// One driver of a direction as the enumeration gives it.
struct TDSDriverEntry {
  int Index = 0;            // position in the enumeration
  std::string Guid;         // empty for the first (primary) output driver
  std::string Description;  // what the user sees
};

// True when the audio-server layer is available.
bool DSoundPresent();
// The drivers of a direction; false when they cannot be listed.
bool DSoundEnumerate(bool Capture, std::vector<TDSDriverEntry>& Drivers);

// The 16-byte PCM description of a buffer's samples.
struct TDSFormat {
  uint16_t Channels = 2;
  uint32_t SamplesPerSec = 44100;
  uint16_t BitsPerSample = 16;  // 8 (unsigned), 16 or 32
};

class TDSBuffer {
 public:
  TDSBuffer();
  ~TDSBuffer();
  TDSBuffer(const TDSBuffer&) = delete;
  TDSBuffer& operator=(const TDSBuffer&) = delete;

  // Opens a buffer of Bytes bytes on the driver (capture or output).
  TDSResult Create(bool Capture, const TDSDriverEntry& Driver, const TDSFormat& Format,
                   uint32_t Bytes);
  // Starts the server (looping); the buffer starts silent.
  TDSResult Play();
  TDSResult Stop();
  void Release();

  // Output: the play cursor and the write cursor (the first byte that may
  // still be written). Capture: the capture cursor and the read cursor (the
  // end of what may be read). Both in bytes.
  TDSResult GetCurrentPosition(uint32_t& First, uint32_t& Second);
  // A region of Bytes bytes from Offset; the second piece is empty unless
  // the region wraps.
  TDSResult Lock(uint32_t Offset, uint32_t Bytes, void*& Ptr1, uint32_t& Bytes1, void*& Ptr2,
                 uint32_t& Bytes2);
  TDSResult Unlock(void* Ptr1, uint32_t Bytes1, void* Ptr2, uint32_t Bytes2);

  uint32_t Size() const { return uint32_t(fData.size()); }
  bool IsCreated() const { return fStream != nullptr; }

  struct TStream;

 private:
  std::vector<uint8_t> fData;
  std::unique_ptr<TStream> fStream;
  bool fLocked = false;
};
