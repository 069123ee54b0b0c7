#include "platform/wavedev/wavedev.h"

#include <jack/jack.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A device that has not called for data for this long counts as gone: its
// server stopped or the hardware was removed.
constexpr int64_t kLostAfterMs = 2000;
// Frames per server period where the server lets the client choose.
constexpr unsigned kPreferredFrames = 256;
constexpr size_t kQueueCapacity = 1024;
const char* const kClientName = "VornaKQ";

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using DeviceEntry = TAudioServerDevice;

const char* ApiTag(RtAudio::Api api) {
  switch (api) {
    case RtAudio::LINUX_ALSA:
      return "ALSA";
    case RtAudio::UNIX_JACK:
      return "JACK";
    case RtAudio::LINUX_PULSE:
      return "Pulse";
    case RtAudio::LINUX_OSS:
      return "OSS";
    default:
      return "Audio";
  }
}

std::vector<RtAudio::Api> ServerApis() {
  std::vector<RtAudio::Api> compiled, out;
  RtAudio::getCompiledApi(compiled);
  for (RtAudio::Api a : {RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE})
    if (std::find(compiled.begin(), compiled.end(), a) != compiled.end()) out.push_back(a);
  return out;
}

}  // namespace

std::string AudioServerApiNames() {
  std::string out;
  for (RtAudio::Api api : ServerApis()) {
    if (!out.empty()) out += " / ";
    out += api == RtAudio::LINUX_PULSE ? "PulseAudio" : ApiTag(api);
  }
  return out.empty() ? std::string("no audio server") : out;
}

namespace {

struct TServerSnapshot {
  std::chrono::steady_clock::time_point Taken;
  bool Valid = false;
  std::vector<DeviceEntry> Out, In;
};

std::mutex gSnapshotLock;
TServerSnapshot gSnapshot;

// One pass over the servers for both directions. Each question to the JACK
// API opens a client of its own (tens to hundreds of milliseconds, with a
// lock of its memory), so the defaults are asked once per server, not once
// per device.
TServerSnapshot TakeSnapshot() {
  TServerSnapshot snap;
  for (RtAudio::Api api : ServerApis()) {
    try {
      RtAudio rt(api);
      rt.showWarnings(false);
      const unsigned n = rt.getDeviceCount();
      if (n == 0) continue;
      // JACK's default is its first client (the system ports); asking the
      // library would open two more clients only to be told so.
      const bool jack = api == RtAudio::UNIX_JACK;
      const unsigned defOut = jack ? 0 : rt.getDefaultOutputDevice();
      const unsigned defIn = jack ? 0 : rt.getDefaultInputDevice();
      for (unsigned i = 0; i < n; ++i) {
        RtAudio::DeviceInfo info = rt.getDeviceInfo(i);
        if (!info.probed) continue;
        // The studio's own streams are not devices to play into.
        if (info.name.rfind(kClientName, 0) == 0) continue;
        for (bool output : {true, false}) {
          const unsigned ch = output ? info.outputChannels : info.inputChannels;
          if (ch == 0) continue;
          DeviceEntry e;
          e.Api = int(api);
          e.IsDefault = i == (output ? defOut : defIn);
          e.ServerName = info.name;
          e.Name = std::string(ApiTag(api)) + ": " + info.name;
          if (e.Name.size() > 31) e.Name.resize(31);
          e.Channels = ch;
          (output ? snap.Out : snap.In).push_back(e);
        }
      }
    } catch (...) {
      // A server that is not there offers no devices.
    }
  }
  snap.Taken = std::chrono::steady_clock::now();
  snap.Valid = true;
  return snap;
}

int gBatchDepth = 0;

}  // namespace

std::vector<TAudioServerDevice> AudioServerDevices(bool output) {
  std::lock_guard<std::mutex> g(gSnapshotLock);
  if (gBatchDepth == 0 || !gSnapshot.Valid) gSnapshot = TakeSnapshot();
  return output ? gSnapshot.Out : gSnapshot.In;
}

TAudioServerBatch::TAudioServerBatch() {
  std::lock_guard<std::mutex> g(gSnapshotLock);
  if (gBatchDepth++ == 0) gSnapshot.Valid = false;
}

TAudioServerBatch::~TAudioServerBatch() {
  std::lock_guard<std::mutex> g(gSnapshotLock);
  if (--gBatchDepth == 0) gSnapshot.Valid = false;
}

// The system's default: the default device of the first server, in the
// order Pulse, JACK, ALSA, that offers one. A running sound server owns
// the hardware, so its default is where the desktop's sound goes.
uint32_t AudioServerDefaultDevice(const std::vector<TAudioServerDevice>& list) {
  for (RtAudio::Api api : {RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK, RtAudio::LINUX_ALSA}) {
    uint32_t first = uint32_t(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) {
      if (list[i].Api != int(api)) continue;
      if (list[i].IsDefault) return i;
      if (first == list.size()) first = i;
    }
    if (first < list.size()) return first;
  }
  return 0;
}

namespace {

std::mutex gListLock;
std::vector<DeviceEntry> gOutDevices, gInDevices;

struct Stream {
  bool Output = true;
  TWaveHandle Handle = 0;
  std::unique_ptr<RtAudio> Rt;
  TWavePCMFormat Format;
  unsigned Channels = 2;
  unsigned SampleBytes = 2;  // bytes of one sample in the caller's buffers
  TWaveCallback Callback = nullptr;
  void* Instance = nullptr;

  // Headers in play order: written by the caller's thread, taken by the
  // server's thread.
  std::array<TWaveHdr*, kQueueCapacity> Queue{};
  std::atomic<uint32_t> Head{0};
  std::atomic<uint32_t> Tail{0};
  uint32_t Offset = 0;  // bytes of the head header already played or filled

  std::atomic<uint64_t> Samples{0};
  std::atomic<int64_t> LastCallbackMs{0};
  // The server moves the position a whole period at a time; between its
  // callbacks the position runs on by the clock (see Position).
  std::atomic<uint64_t> PeriodStartFrames{0};
  std::atomic<uint32_t> PeriodFrames{0};
  std::atomic<int64_t> PeriodStartNs{0};
  uint64_t LastReported = 0;  // read by the caller's thread only
  std::atomic<bool> Started{false};
  std::atomic<bool> Paused{false};
  std::atomic<bool> InCallback{false};
  // The device stopped answering; its server's stream is not touched any
  // more except to let it go.
  std::atomic<bool> Gone{false};
  RtAudio::Api Api = RtAudio::UNSPECIFIED;

  bool QueueEmpty() const { return Head.load() == Tail.load(); }
  // The server's stream goes first: its callback uses the fields below.
  ~Stream() { Rt.reset(); }
};

std::mutex gStreamLock;
std::atomic<uint64_t> gStarvedFrames{0};
std::map<TWaveHandle, std::shared_ptr<Stream>> gStreams;
TWaveHandle gNextHandle = 1;

std::shared_ptr<Stream> Find(TWaveHandle h, bool output) {
  std::lock_guard<std::mutex> g(gStreamLock);
  auto it = gStreams.find(h);
  if (it == gStreams.end() || it->second->Output != output) return nullptr;
  return it->second;
}

// Hands a header back to its owner through the done callback.
void ReturnHeader(Stream& s, TWaveHdr* h) {
  h->Flags = (h->Flags & ~kWaveHdrInQueue) | kWaveHdrDone;
  s.Offset = 0;
  s.Head.fetch_add(1, std::memory_order_release);
  if (s.Callback != nullptr) s.Callback(s.Handle, s.Output ? kWomDone : kWimData, s.Instance, h);
}

// Keeps the server's thread out of the queue while the caller's thread
// empties it. Both flags are sequentially consistent: either the callback
// sees the pause, or this side sees the callback running and waits.
void HoldCallback(Stream& s) {
  s.Paused.store(true);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (s.InCallback.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
}

void DrainQueue(Stream& s) {
  while (!s.QueueEmpty()) ReturnHeader(s, s.Queue[s.Head.load() % kQueueCapacity]);
  s.Offset = 0;
}

// Where this callback's frames start and how many it moved, for the
// position between callbacks.
void NotePeriod(Stream& s, uint32_t Frames) {
  s.PeriodStartFrames.store(s.Samples.load(std::memory_order_relaxed) / s.Channels - Frames,
                            std::memory_order_relaxed);
  s.PeriodFrames.store(Frames, std::memory_order_relaxed);
  s.PeriodStartNs.store(NowNs(), std::memory_order_release);
}

int OutputCallback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
  Stream& s = *static_cast<Stream*>(user);
  s.InCallback.store(true);
  s.LastCallbackMs.store(NowMs(), std::memory_order_relaxed);
  auto* dst = static_cast<char*>(out);
  size_t need = size_t(frames) * s.Channels * 2;
  if (!s.Paused.load()) {
    while (need > 0) {
      uint32_t head = s.Head.load(std::memory_order_relaxed);
      if (head == s.Tail.load(std::memory_order_acquire)) break;
      TWaveHdr* h = s.Queue[head % kQueueCapacity];
      size_t avail = h->BufferLength > s.Offset ? h->BufferLength - s.Offset : 0;
      size_t n = std::min(avail, need);
      std::memcpy(dst, h->Data + s.Offset, n);
      dst += n;
      need -= n;
      s.Offset += uint32_t(n);
      s.Samples.fetch_add(n / 2, std::memory_order_relaxed);
      if (s.Offset >= h->BufferLength) ReturnHeader(s, h);
    }
  }
  if (need > 0) {
    std::memset(dst, 0, need);  // nothing queued: silence
    // An output that has played and is not held ran dry: an underrun.
    if (!s.Paused.load() && s.Samples.load(std::memory_order_relaxed) > 0)
      gStarvedFrames.fetch_add(need / (s.Channels * 2), std::memory_order_relaxed);
  }
  NotePeriod(s, uint32_t((size_t(frames) * s.Channels * 2 - need) / (s.Channels * 2)));
  s.InCallback.store(false);
  return 0;
}

// Stores one recorded sample in the caller's format.
inline void StoreSample(const Stream& s, const void* src, size_t i, char* dst) {
  switch (s.Format.BitsPerSample) {
    case 8:  // the file format's 8-bit samples are unsigned
      dst[0] = char(uint8_t(static_cast<const int8_t*>(src)[i] + 128));
      break;
    case 16:
      std::memcpy(dst, static_cast<const int16_t*>(src) + i, 2);
      break;
    case 24: {  // the top three bytes of the server's 32-bit sample
      int32_t v = static_cast<const int32_t*>(src)[i];
      dst[0] = char(v >> 8), dst[1] = char(v >> 16), dst[2] = char(v >> 24);
      break;
    }
    default:
      std::memcpy(dst, static_cast<const int32_t*>(src) + i, 4);
  }
}

int InputCallback(void*, void* in, unsigned frames, double, RtAudioStreamStatus, void* user) {
  Stream& s = *static_cast<Stream*>(user);
  s.InCallback.store(true);
  s.LastCallbackMs.store(NowMs(), std::memory_order_relaxed);
  if (!s.Paused.load() && s.Started.load() && in != nullptr) {
    const size_t total = size_t(frames) * s.Channels;
    const uint32_t align = s.Format.BlockAlign;
    size_t i = 0;
    while (i < total) {
      uint32_t head = s.Head.load(std::memory_order_relaxed);
      if (head == s.Tail.load(std::memory_order_acquire)) break;  // no buffer: dropped
      TWaveHdr* h = s.Queue[head % kQueueCapacity];
      // Whole frames only, so a buffer never ends inside a frame.
      size_t roomFrames = (h->BufferLength - h->BytesRecorded) / align;
      size_t n = std::min(roomFrames * s.Channels, total - i);
      char* dst = h->Data + h->BytesRecorded;
      for (size_t k = 0; k < n; ++k, dst += s.SampleBytes) StoreSample(s, in, i + k, dst);
      h->BytesRecorded += uint32_t(n * s.SampleBytes);
      i += n;
      if (h->BufferLength - h->BytesRecorded < align) ReturnHeader(s, h);
    }
    s.Samples.fetch_add(total, std::memory_order_relaxed);
    NotePeriod(s, uint32_t(frames));
  }
  s.InCallback.store(false);
  return 0;
}

TWaveResult FillCaps(const std::vector<DeviceEntry>& list, uint32_t device, TWaveCaps& caps) {
  if (device >= list.size()) return kWaveErrBadDeviceId;
  caps.ProductName = list[device].Name;
  caps.DriverVersion = 1;
  caps.Channels = uint16_t(std::min(list[device].Channels, 65535u));
  // The stream is driven by the server's own clock and counts every frame.
  caps.Support = kWaveCapsSampleAccurate | kWaveCapsVolume;
  return kWaveNoError;
}

TWaveResult Open(bool output, TWaveHandle& handle, uint32_t device, const TWavePCMFormat& f,
                 TWaveCallback cb, void* instance) {
  handle = 0;
  const unsigned bits = f.BitsPerSample;
  const bool bitsOk = output ? bits == 16 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (f.FormatTag != 1 || !bitsOk || f.Channels == 0 || f.SamplesPerSec == 0 ||
      f.BlockAlign != f.Channels * (bits / 8))
    return kWaveErrBadFormat;
  DeviceEntry e;
  {
    std::lock_guard<std::mutex> g(gListLock);
    const auto& list = output ? gOutDevices : gInDevices;
    if (device >= list.size()) return kWaveErrBadDeviceId;
    e = list[device];
  }
  auto s = std::make_shared<Stream>();
  s->Output = output;
  s->Format = f;
  s->Channels = f.Channels;
  s->SampleBytes = bits / 8;
  s->Callback = cb;
  s->Instance = instance;
  s->Api = RtAudio::Api(e.Api);
  try {
    s->Rt = std::make_unique<RtAudio>(s->Api);
    s->Rt->showWarnings(false);
    // Server numbers change as devices come and go; find it by name.
    unsigned n = s->Rt->getDeviceCount(), index = n;
    for (unsigned i = 0; i < n && index == n; ++i) {
      RtAudio::DeviceInfo info = s->Rt->getDeviceInfo(i);
      unsigned ch = output ? info.outputChannels : info.inputChannels;
      if (info.probed && info.name == e.ServerName && ch > 0) index = i;
    }
    if (index == n) return kWaveErrNoDriver;
    RtAudio::StreamParameters p;
    p.deviceId = index;
    p.nChannels = f.Channels;
    RtAudio::StreamOptions o;
    o.streamName = std::string(kClientName) + (output ? "-out" : "-in");
    unsigned frames = kPreferredFrames;
    RtAudioFormat rf = bits == 8 ? RTAUDIO_SINT8 : bits == 16 ? RTAUDIO_SINT16 : RTAUDIO_SINT32;
    s->Rt->openStream(output ? &p : nullptr, output ? nullptr : &p, rf, f.SamplesPerSec, &frames,
                      output ? &OutputCallback : &InputCallback, s.get(), &o);
    if (output) {
      s->LastCallbackMs.store(NowMs());
      s->Rt->startStream();
      s->Started.store(true);
    }
  } catch (const RtAudioError& err) {
    return err.getType() == RtAudioError::INVALID_PARAMETER ? kWaveErrBadFormat
                                                            : kWaveErrAllocated;
  } catch (...) {
    return kWaveErrUnspecified;
  }
  std::lock_guard<std::mutex> g(gStreamLock);
  s->Handle = gNextHandle++;
  if (gNextHandle <= 0) gNextHandle = 1;
  handle = s->Handle;
  gStreams[handle] = s;
  return kWaveNoError;
}

void StopServerStream(Stream& s) {
  if (s.Gone.load()) return;
  try {
    // Abort, not stop: a stop waits for the server to drain the stream,
    // and a server that hangs would never let it return.
    if (s.Rt && s.Rt->isStreamOpen() && s.Rt->isStreamRunning()) s.Rt->abortStream();
  } catch (...) {
  }
}

// When a JACK server shuts down, the library closes the stream on a
// thread of its own; closing it here as well at the same time can hang
// both in the server's client library. So a gone JACK stream is only
// waited for, and left to the library (its object is given up) when it
// does not close in time.
void ReleaseGoneStream(Stream& s) {
  if (!s.Rt) return;
  if (s.Api == RtAudio::UNIX_JACK) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (s.Rt->isStreamOpen() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (s.Rt->isStreamOpen())
      (void)s.Rt.release();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its thread returns
    return;
  }
  try {
    if (s.Rt->isStreamOpen()) s.Rt->closeStream();
  } catch (...) {
  }
}

TWaveResult Close(bool output, TWaveHandle h) {
  std::shared_ptr<Stream> s = Find(h, output);
  if (!s) return kWaveErrInvalidHandle;
  if (!s->QueueEmpty()) return kWaveErrStillPlaying;
  {
    std::lock_guard<std::mutex> g(gStreamLock);
    gStreams.erase(h);
  }
  s->Started.store(false);
  if (s->Gone.load()) {
    ReleaseGoneStream(*s);
    return kWaveNoError;
  }
  StopServerStream(*s);
  try {
    if (s->Rt && s->Rt->isStreamOpen()) s->Rt->closeStream();
  } catch (...) {
  }
  return kWaveNoError;
}

TWaveResult Prepare(bool output, TWaveHandle h, TWaveHdr* hdr, uint32_t size) {
  if (!Find(h, output)) return kWaveErrInvalidHandle;
  if (hdr == nullptr || size < kWaveHdrSize || hdr->Data == nullptr || hdr->BufferLength == 0)
    return kWaveErrInvalidParam;
  hdr->Flags |= kWaveHdrPrepared;
  return kWaveNoError;
}

TWaveResult Unprepare(bool output, TWaveHandle h, TWaveHdr* hdr, uint32_t size) {
  if (!Find(h, output)) return kWaveErrInvalidHandle;
  if (hdr == nullptr || size < kWaveHdrSize) return kWaveErrInvalidParam;
  if (hdr->Flags & kWaveHdrInQueue) return kWaveErrStillPlaying;
  hdr->Flags &= ~kWaveHdrPrepared;
  return kWaveNoError;
}

TWaveResult Queue(bool output, TWaveHandle h, TWaveHdr* hdr, uint32_t size) {
  std::shared_ptr<Stream> s = Find(h, output);
  if (!s) return kWaveErrInvalidHandle;
  if (hdr == nullptr || size < kWaveHdrSize) return kWaveErrInvalidParam;
  if (!(hdr->Flags & kWaveHdrPrepared)) return kWaveErrUnprepared;
  if (hdr->Flags & kWaveHdrInQueue) return kWaveErrStillPlaying;
  if (!output && hdr->BufferLength < s->Format.BlockAlign) return kWaveErrInvalidParam;
  uint32_t tail = s->Tail.load(std::memory_order_relaxed);
  if (tail - s->Head.load(std::memory_order_acquire) >= kQueueCapacity) return kWaveErrNoMem;
  if (!output) hdr->BytesRecorded = 0;
  hdr->Flags = (hdr->Flags & ~kWaveHdrDone) | kWaveHdrInQueue;
  s->Queue[tail % kQueueCapacity] = hdr;
  s->Tail.store(tail + 1, std::memory_order_release);
  return kWaveNoError;
}

bool Lost(Stream& s) {
  if (s.Gone.load()) return true;
  if (!s.Started.load()) return false;
  bool lost = false;
  try {
    lost = !s.Rt->isStreamOpen() || !s.Rt->isStreamRunning();
  } catch (...) {
    lost = true;
  }
  lost = lost || NowMs() - s.LastCallbackMs.load(std::memory_order_relaxed) > kLostAfterMs;
  if (lost) s.Gone.store(true);
  return lost;
}

TWaveResult Position(bool output, TWaveHandle h, TWaveTime& t, uint32_t size) {
  std::shared_ptr<Stream> s = Find(h, output);
  if (!s) return kWaveErrInvalidHandle;
  if (size < sizeof(TWaveTime)) return kWaveErrInvalidParam;
  if (Lost(*s)) return kWaveErrNoDriver;
  // A device's position runs on smoothly as it plays; the server's only
  // moves once a period (5.8 ms and more), and a caller ticking faster
  // would see it stand still and take the device for stalled. So the
  // frames of the last period are counted in as the clock passes, never
  // beyond what the server has taken.
  const int64_t since = NowNs() - s->PeriodStartNs.load(std::memory_order_acquire);
  const uint64_t start = s->PeriodStartFrames.load(std::memory_order_relaxed);
  const uint64_t period = s->PeriodFrames.load(std::memory_order_relaxed);
  const uint64_t total = s->Samples.load(std::memory_order_relaxed) / s->Channels;
  uint64_t frames = total;
  if (since >= 0 && start + period == total)
    frames = start + std::min<uint64_t>(period, uint64_t(since) * s->Format.SamplesPerSec / 1000000000ull);
  frames = std::max(frames, std::min(s->LastReported, total));
  s->LastReported = frames;
  switch (t.Type) {
    case kWaveTimeBytes:
      t.Value = uint32_t(frames * s->Format.BlockAlign);
      break;
    case kWaveTimeMs:
      t.Value = uint32_t(frames * 1000 / s->Format.SamplesPerSec);
      break;
    default:
      t.Type = kWaveTimeSamples;
      t.Value = uint32_t(frames);
  }
  return kWaveNoError;
}

}  // namespace

uint32_t WaveOutGetDefaultDevice() {
  std::lock_guard<std::mutex> g(gListLock);
  return AudioServerDefaultDevice(gOutDevices);
}

uint32_t WaveOutGetServerPeriod(uint32_t Device) {
  int api = 0;
  {
    std::lock_guard<std::mutex> g(gListLock);
    if (Device >= gOutDevices.size()) return 0;
    api = gOutDevices[Device].Api;
  }
  if (api != int(RtAudio::UNIX_JACK)) return 0;
  // A client of its own for the one question: the server fixes the period
  // for all its clients, so any client is told the same.
  jack_status_t status;
  jack_client_t* c = jack_client_open(kClientName, JackNoStartServer, &status);
  if (c == nullptr) return 0;
  const uint32_t frames = jack_get_buffer_size(c);
  jack_client_close(c);
  return frames;
}

uint32_t WaveOutGetNumDevs() {
  std::vector<DeviceEntry> list = AudioServerDevices(true);
  std::lock_guard<std::mutex> g(gListLock);
  gOutDevices = std::move(list);
  return uint32_t(gOutDevices.size());
}

TWaveResult WaveOutGetDevCaps(uint32_t Device, TWaveCaps& Caps) {
  std::lock_guard<std::mutex> g(gListLock);
  return FillCaps(gOutDevices, Device, Caps);
}

TWaveResult WaveOutOpen(TWaveHandle& Handle, uint32_t Device, const TWavePCMFormat& Format,
                        TWaveCallback Callback, void* Instance) {
  return Open(true, Handle, Device, Format, Callback, Instance);
}

TWaveResult WaveOutPrepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size) {
  return Prepare(true, Handle, Header, Size);
}

TWaveResult WaveOutUnprepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size) {
  return Unprepare(true, Handle, Header, Size);
}

TWaveResult WaveOutWrite(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size) {
  return Queue(true, Handle, Header, Size);
}

TWaveResult WaveOutReset(TWaveHandle Handle) {
  std::shared_ptr<Stream> s = Find(Handle, true);
  if (!s) return kWaveErrInvalidHandle;
  HoldCallback(*s);
  DrainQueue(*s);
  s->Samples.store(0);
  s->PeriodStartFrames.store(0);
  s->PeriodFrames.store(0);
  s->LastReported = 0;
  s->Paused.store(false);
  return kWaveNoError;
}

TWaveResult WaveOutClose(TWaveHandle Handle) { return Close(true, Handle); }

TWaveResult WaveOutGetPosition(TWaveHandle Handle, TWaveTime& Time, uint32_t Size) {
  return Position(true, Handle, Time, Size);
}

uint64_t WaveOutStarvedFrames() { return gStarvedFrames.load(std::memory_order_relaxed); }

uint32_t WaveInGetNumDevs() {
  std::vector<DeviceEntry> list = AudioServerDevices(false);
  std::lock_guard<std::mutex> g(gListLock);
  gInDevices = std::move(list);
  return uint32_t(gInDevices.size());
}

TWaveResult WaveInGetDevCaps(uint32_t Device, TWaveCaps& Caps) {
  std::lock_guard<std::mutex> g(gListLock);
  return FillCaps(gInDevices, Device, Caps);
}

TWaveResult WaveInOpen(TWaveHandle& Handle, uint32_t Device, const TWavePCMFormat& Format,
                       TWaveCallback Callback, void* Instance) {
  return Open(false, Handle, Device, Format, Callback, Instance);
}

TWaveResult WaveInPrepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size) {
  return Prepare(false, Handle, Header, Size);
}

TWaveResult WaveInUnprepareHeader(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size) {
  return Unprepare(false, Handle, Header, Size);
}

TWaveResult WaveInAddBuffer(TWaveHandle Handle, TWaveHdr* Header, uint32_t Size) {
  return Queue(false, Handle, Header, Size);
}

TWaveResult WaveInStart(TWaveHandle Handle) {
  std::shared_ptr<Stream> s = Find(Handle, false);
  if (!s) return kWaveErrInvalidHandle;
  try {
    s->LastCallbackMs.store(NowMs());
    if (!s->Rt->isStreamRunning()) s->Rt->startStream();
    // Only a running stream can be found gone.
    s->Started.store(true);
  } catch (...) {
    s->Started.store(false);
    return kWaveErrNoDriver;
  }
  return kWaveNoError;
}

TWaveResult WaveInStop(TWaveHandle Handle) {
  std::shared_ptr<Stream> s = Find(Handle, false);
  if (!s) return kWaveErrInvalidHandle;
  s->Started.store(false);
  StopServerStream(*s);
  HoldCallback(*s);
  // The buffer being filled goes back with what it holds.
  if (!s->QueueEmpty()) {
    TWaveHdr* h = s->Queue[s->Head.load() % kQueueCapacity];
    if (h->BytesRecorded > 0) ReturnHeader(*s, h);
  }
  s->Paused.store(false);
  return kWaveNoError;
}

TWaveResult WaveInReset(TWaveHandle Handle) {
  std::shared_ptr<Stream> s = Find(Handle, false);
  if (!s) return kWaveErrInvalidHandle;
  s->Started.store(false);
  StopServerStream(*s);
  HoldCallback(*s);
  DrainQueue(*s);
  s->Samples.store(0);
  s->PeriodStartFrames.store(0);
  s->PeriodFrames.store(0);
  s->LastReported = 0;
  s->Paused.store(false);
  return kWaveNoError;
}

TWaveResult WaveInClose(TWaveHandle Handle) { return Close(false, Handle); }

TWaveResult WaveInGetPosition(TWaveHandle Handle, TWaveTime& Time, uint32_t Size) {
  return Position(false, Handle, Time, Size);
}
