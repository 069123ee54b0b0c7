/*
 * Plays and records sound through RtAudio streams that loop over a ring of bytes which the caller
 * and RtAudio's thread share. Create picks a device, fills the ring with silence and opens the
 * stream; once Play has started it, each callback moves one period between ring and server and
 * publishes the new cursor. The caller polls GetCurrentPosition and reaches the ring through
 * pointers from Lock. Cursor, play flag and callback time are atomics, but no mutex guards the
 * ring's bytes, so the caller has to keep to the region the cursors leave free.
 */
#include "platform/dsound/dsound.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/wavedev/wavedev.h"

namespace {

// A buffer whose server has not called for this long counts as lost.
constexpr int64_t kLostAfterMs = 2000;
constexpr unsigned kPreferredFrames = 256;

// The steady clock keeps a change of the system time from making a buffer look lost.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The callback holds a raw pointer to this object, so it lives on the heap and keeps its address
// when Create moves the owning pointer into fStream. Data points into the buffer's fData, which
// must not be resized while the stream is open.
struct TDSBuffer::TStream {
  std::unique_ptr<RtAudio> Rt;
  bool Capture = false;
  uint8_t* Data = nullptr;
  uint32_t Size = 0;
  unsigned Channels = 2;
  unsigned Bits = 16;
  uint32_t PeriodBytes = 0;
  std::atomic<uint32_t> Cursor{0};
  std::atomic<bool> Playing{false};
  std::atomic<int64_t> LastCallbackMs{0};

  // Copies N bytes between the ring at the cursor and the server's
  // buffer, wrapping, and moves the cursor on.
  void Move(uint8_t* server, uint32_t n) {
    // Only this method stores the cursor, so a relaxed load is enough here.
    uint32_t at = Cursor.load(std::memory_order_relaxed);
    while (n > 0) {
      // With Size 4096, the cursor at 3840 and n 1024, the first pass copies 256 bytes to the
      // ring's end, the second 768 from its start, and the cursor ends at 768.
      uint32_t k = std::min(n, Size - at);
      if (Capture) {
        std::memcpy(Data + at, server, k);
        // The file format's 8-bit samples are unsigned, the server's signed.
        if (Bits == 8)
          for (uint32_t i = 0; i < k; ++i) Data[at + i] = uint8_t(Data[at + i] + 128);
      } else {
        std::memcpy(server, Data + at, k);
        // The shift is made in the server's copy, so the ring keeps its unsigned samples for the
        // next round.
        if (Bits == 8)
          for (uint32_t i = 0; i < k; ++i) server[i] = uint8_t(server[i] - 128);
      }
      server += k;
      n -= k;
      at = (at + k) % Size;
    }
    // Release pairs with the acquire load in GetCurrentPosition: a caller that sees the new
    // capture cursor also sees the bytes stored before it.
    Cursor.store(at, std::memory_order_release);
  }
};

namespace {

// Runs on RtAudio's thread. The time is stamped even when nothing is playing, and returning 0
// tells RtAudio to keep the stream going.
int Callback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* user) {
  auto& s = *static_cast<TDSBuffer::TStream*>(user);
  s.LastCallbackMs.store(NowMs(), std::memory_order_relaxed);
  const uint32_t bytes = frames * s.Channels * (s.Bits / 8);
  if (s.Capture) {
    if (in != nullptr && s.Playing.load()) s.Move(static_cast<uint8_t*>(in), bytes);
  } else if (s.Playing.load()) {
    s.Move(static_cast<uint8_t*>(out), bytes);
  } else {
    // Zero is silence in the server's signed formats, at 8 bits too, where the ring's own silence
    // is 128.
    std::memset(out, 0, bytes);
  }
  return 0;
}

}  // namespace

bool DSoundPresent() {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return !apis.empty();
}

bool DSoundEnumerate(bool Capture, std::vector<TDSDriverEntry>& Drivers) {
  Drivers.clear();
  std::vector<TAudioServerDevice> list;
  try {
    list = AudioServerDevices(!Capture);
  } catch (...) {
    return false;
  }
  // The first output driver is the primary one: the system's default
  // device, known by no name of its own.
  int index = 0;
  // The extra entry shifts the rest: two output devices get indexes 1 and 2, two capture devices 0
  // and 1.
  if (!Capture && !list.empty()) Drivers.push_back({index++, "", "Primary Sound Driver"});
  for (const auto& d : list) Drivers.push_back({index++, d.Name, d.Name});
  return true;
}

TDSBuffer::TDSBuffer() = default;
TDSBuffer::~TDSBuffer() { Release(); }

TDSResult TDSBuffer::Create(bool Capture, const TDSDriverEntry& Driver, const TDSFormat& Format,
                            uint32_t Bytes) {
  Release();
  const unsigned bits = Format.BitsPerSample;
  const uint32_t frame = Format.Channels * (bits / 8);
  // This test has to precede the size check, since it rules out a frame of 0 bytes, by which the %
  // would divide.
  if ((bits != 8 && bits != 16 && bits != 32) || Format.Channels == 0 ||
      Format.SamplesPerSec == 0)
    return kDSErrBadFormat;
  // Whole frames only, so the wrap never splits one: 16-bit stereo needs a multiple of 4 bytes.
  if (Bytes < frame || Bytes % frame != 0) return kDSErrInvalidParam;
  std::vector<TAudioServerDevice> list = AudioServerDevices(!Capture);
  size_t pick = list.size();
  if (Driver.Guid.empty()) {
    if (!list.empty()) pick = AudioServerDefaultDevice(list);
  } else {
    for (size_t i = 0; i < list.size() && pick == list.size(); ++i)
      if (list[i].Name == Driver.Guid) pick = i;
  }
  if (pick == list.size()) return kDSErrNoDriver;
  const TAudioServerDevice& dev = list[pick];

  auto s = std::make_unique<TStream>();
  // The ring gets its final size before Data takes its address.
  fData.assign(Bytes, bits == 8 ? 128 : 0);
  s->Capture = Capture;
  s->Data = fData.data();
  s->Size = Bytes;
  s->Channels = Format.Channels;
  s->Bits = bits;
  try {
    s->Rt = std::make_unique<RtAudio>(RtAudio::Api(dev.Api));
    s->Rt->showWarnings(false);
    // The index n stands for "not found". The device is looked up by its server name in this new
    // RtAudio instance, and must have channels in the wanted direction.
    unsigned n = s->Rt->getDeviceCount(), index = n;
    for (unsigned i = 0; i < n && index == n; ++i) {
      RtAudio::DeviceInfo info = s->Rt->getDeviceInfo(i);
      unsigned ch = Capture ? info.inputChannels : info.outputChannels;
      if (info.probed && info.name == dev.ServerName && ch > 0) index = i;
    }
    if (index == n) return kDSErrNoDriver;
    RtAudio::StreamParameters p;
    p.deviceId = index;
    p.nChannels = Format.Channels;
    RtAudio::StreamOptions o;
    o.streamName = Capture ? "VornaKQ-capture" : "VornaKQ-play";
    unsigned frames = kPreferredFrames;
    RtAudioFormat rf = bits == 8 ? RTAUDIO_SINT8 : bits == 16 ? RTAUDIO_SINT16 : RTAUDIO_SINT32;
    s->Rt->openStream(Capture ? nullptr : &p, Capture ? &p : nullptr, rf, Format.SamplesPerSec,
                      &frames, &Callback, s.get(), &o);
    // openStream may change frames to what the server accepts, so the period is computed only
    // afterwards.
    s->PeriodBytes = frames * frame;
  } catch (const RtAudioError& e) {
    fData.clear();
    return e.getType() == RtAudioError::INVALID_PARAMETER ? kDSErrBadFormat : kDSErrAllocated;
  } catch (...) {
    fData.clear();
    return kDSErrGeneric;
  }
  fStream = std::move(s);
  return kDSOk;
}

TDSResult TDSBuffer::Play() {
  if (!fStream) return kDSErrNotOpen;
  try {
    // Stamped before Playing is set; otherwise GetCurrentPosition could measure from an old time
    // and report the buffer lost at once. The cursor is not reset, so play resumes where it
    // stopped.
    fStream->LastCallbackMs.store(NowMs());
    fStream->Playing.store(true);
    if (!fStream->Rt->isStreamRunning()) fStream->Rt->startStream();
  } catch (...) {
    fStream->Playing.store(false);
    return kDSErrNoDriver;
  }
  return kDSOk;
}

TDSResult TDSBuffer::Stop() {
  if (!fStream) return kDSErrNotOpen;
  // Cleared first, so that a callback which still comes puts out silence and leaves the cursor
  // alone.
  fStream->Playing.store(false);
  try {
    // Abort, not stop: a stop waits for a server that may hang.
    if (fStream->Rt->isStreamOpen() && fStream->Rt->isStreamRunning()) fStream->Rt->abortStream();
  } catch (...) {
    return kDSErrGeneric;
  }
  return kDSOk;
}

// The stream is closed before the ring is cleared, because the callback copies through a pointer
// into it. Errors on closing are swallowed, as the destructor comes through here too.
void TDSBuffer::Release() {
  if (fStream) {
    Stop();
    try {
      if (fStream->Rt && fStream->Rt->isStreamOpen()) fStream->Rt->closeStream();
    } catch (...) {
    }
    fStream.reset();
  }
  fData.clear();
  fLocked = false;
}

TDSResult TDSBuffer::GetCurrentPosition(uint32_t& First, uint32_t& Second) {
  First = Second = 0;
  if (!fStream) return kDSErrNotOpen;
  TStream& s = *fStream;
  if (s.Playing.load()) {
    bool lost = false;
    try {
      lost = !s.Rt->isStreamRunning();
    } catch (...) {
      lost = true;
    }
    // Only a playing buffer can count as lost; a stopped one just reports its resting cursor.
    if (lost || NowMs() - s.LastCallbackMs.load(std::memory_order_relaxed) > kLostAfterMs)
      return kDSErrBufferLost;
  }
  const uint32_t at = s.Cursor.load(std::memory_order_acquire);
  First = at;
  // The server reads the next period at once; what lies in it is taken.
  Second = s.Capture ? at : (at + s.PeriodBytes) % s.Size;
  return kDSOk;
}

TDSResult TDSBuffer::Lock(uint32_t Offset, uint32_t Bytes, void*& Ptr1, uint32_t& Bytes1,
                          void*& Ptr2, uint32_t& Bytes2) {
  Ptr1 = Ptr2 = nullptr;
  Bytes1 = Bytes2 = 0;
  if (!fStream) return kDSErrNotOpen;
  if (Offset >= fData.size() || Bytes == 0 || Bytes > fData.size()) return kDSErrInvalidParam;
  Ptr1 = fData.data() + Offset;
  // In a 4096-byte ring, 1024 bytes from offset 3840 give 256 bytes there and 768 at the start.
  // The pointers lead straight into the ring and end with Release or a new Create.
  Bytes1 = std::min<uint32_t>(Bytes, uint32_t(fData.size()) - Offset);
  if (Bytes1 < Bytes) {
    Ptr2 = fData.data();
    Bytes2 = Bytes - Bytes1;
  }
  fLocked = true;
  return kDSOk;
}

// Nothing is copied back, since the caller wrote into the ring itself; this only ends the lock.
TDSResult TDSBuffer::Unlock(void* Ptr1, uint32_t, void*, uint32_t) {
  if (!fStream) return kDSErrNotOpen;
  if (!fLocked || Ptr1 == nullptr) return kDSErrInvalidParam;
  fLocked = false;
  return kDSOk;
}
