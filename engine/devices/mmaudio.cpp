/*
 * Plays and records through the system's wave devices, with a ring of samples between the engine
 * and the device's headers in each direction. For output, a timer tick turns device progress into
 * frames owed, renders them into the ring and writes full headers, which the done callback later
 * marks free. For input, the system's callback fills the ring and the tick drains it. fQueued
 * counts the samples waiting in the ring, fRunning gates the ticks and the recording callback, and
 * fStateLock keeps Open, Close and DeviceLost apart. The device lists further down create the
 * devices and choose their buffer sizes.
 */
#include "engine/devices/mmaudio.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/devices/mmerrors.h"
#include "engine/soundengine.h"
#include "foundation/base/qnmath.h"
#include "foundation/app/inifile.h"
#include "foundation/base/qnmessages.h"

const char* const kWaveSyncDriverText = "The audio driver is synchronous and might not work properly.";
const char* const kWaveNotSampleAccurateText =
    "The audio driver does is not sample accurate and might not work properly.";

namespace {

std::atomic<TMMESetupDialogProc> gSetupDialog{nullptr};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TWavePCMFormat ToPCM(const TWaveFormat& f) {
  TWavePCMFormat p;
  p.FormatTag = f.wFormatTag;
  p.Channels = f.nChannels;
  p.SamplesPerSec = f.nSamplesPerSec;
  p.AvgBytesPerSec = f.nAvgBytesPerSec;
  p.BlockAlign = f.nBlockAlign;
  p.BitsPerSample = f.wBitsPerSample;
  return p;
}

std::string Num(Integer n) { return std::to_string(n); }

}  // namespace

void SetMMESetupDialogProc(TMMESetupDialogProc Proc) { gSetupDialog.store(Proc); }
VORNA_REGISTER_HOOK("SetMMESetupDialogProc", Program, gSetupDialog.load() != nullptr);

// With no dither 0.5 becomes 2048, and 8.0 is the first level to clip (32768 steps, stored as
// 32767), so an engine level of 1.0 sits about 18 dB below full scale.
SmallInt ConvertToPCM16(Single X, Single Dither) {
  Single v = X * 4096.0f + Dither;
  // Tested first because every comparison with NaN is false: it would pass both clips below and
  // reach the integer conversion.
  if (v != v) return 0;  // NaN carries no signal
  // Clipped before rounding: far outside the 32-bit range the conversion
  // would give the most negative integer for a huge positive value.
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<SmallInt>(RoundToInt(v));
}

// ---- shared ------------------------------------------------------------------

void TMMAudioDevice::DeviceLost(bool Output) {
  // Only tried, not waited for: Close holds this lock while it stops the timer whose tick is
  // running here, so waiting could leave each side blocked on the other.
  std::unique_lock<std::mutex> lock(fStateLock, std::try_to_lock);
  if (!lock.owns_lock()) return;  // the engine's thread is opening or closing it
  // The exchange lets one caller alone go on, so the handle is released and the loss reported
  // once.
  if (!fRunning.exchange(false)) return;
  // Stopping the timer from its own tick lets this tick finish and no
  // other follow; the timer object stays until the next open or close.
  if (fPumpTimer) fPumpTimer->SetEnabled(false);
  std::string name = GetName();
  // Only the handle goes here. The buffers stay allocated until a later Open replaces them or the
  // destructor frees them.
  ReleaseHandle();
  fOpen = false;
  lock.unlock();  // a slow error handler must not hold up a close
  ShowErrorMessage((Output ? kAudioOutLostText : kAudioInLostText) + name);
}

// ---- output ------------------------------------------------------------------

TMMAudioOutDevice::TMMAudioOutDevice(TKQDEvices* List) : TMMAudioDevice(List) {}

TMMAudioOutDevice::~TMMAudioOutDevice() {
  Close();
  StopPumpTimer();
  // Needed even after Close, which returns early for a device that DeviceLost has already given up
  // and leaves its buffers in place.
  FreeBuffers();
}

void TMMAudioOutDevice::SetDeviceId(SmallInt Number) {
  TKQDevice::SetDeviceId(Number);
  // Cleared before the query so that no name or capability of a previously set device number
  // survives a failure.
  fCaps = TWaveCaps{};
  // Without capabilities the two tests below would mean nothing, so a failed query ends here with
  // no warning.
  if (WaveOutGetDevCaps(uint32_t(Number), fCaps) != kWaveNoError) return;
  if (fCaps.Support & kWaveCapsSync) ShowErrorMessage(kWaveSyncDriverText);
  if (!(fCaps.Support & kWaveCapsSampleAccurate)) ShowErrorMessage(kWaveNotSampleAccurateText);
}

// Header->User is the header's index, stored by AllocateBuffers. Clearing that header's fInUse
// flag is all that happens here; Pump finds the flag clear on a later pass and does the refill and
// the write itself, so no wave call is made from inside the callback.
void TMMAudioOutDevice::DoneCallback(TWaveHandle, uint32_t Msg, void* Instance, TWaveHdr* Header) {
  if (Msg != kWomDone || Instance == nullptr || Header == nullptr) return;
  auto* d = static_cast<TMMAudioOutDevice*>(Instance);
  size_t i = size_t(Header->User);
  if (d->fInUse && i < d->fHeaders.size()) d->fInUse[i].store(false);
}

// Call this only when the device has let go of its headers: each header's Data points into
// fHeaderData, and the device works on both while a header is queued.
void TMMAudioOutDevice::FreeBuffers() {
  fHeaders.clear();
  fHeaderData.clear();
  fRing.clear();
  fRenderBuffer.clear();
  fMixScratch.clear();
  fInUse.reset();
  fBuffersAllocated = false;
  fHeadersPrepared = false;
}

// fFloatsPerSlice must be set before this, since the render and scratch buffers are sized from it.
// Lengths count 16-bit samples of all channels: with 8192 samples and 12 headers the ring holds
// 8202 * 12 = 98424 samples, and each header covers 16384 bytes of a 17408-byte area.
void TMMAudioOutDevice::AllocateBuffers(Integer len, Integer count) {
  FreeBuffers();
  fRenderBuffer.assign(size_t(std::max(len + 100, 2 * fFloatsPerSlice)), 0.0f);
  fMixScratch.assign(size_t(2 * std::max<Integer>(fFloatsPerSlice, 1)), 0.0f);
  fRing.assign(size_t(len + 10) * size_t(count), 0);
  const size_t area = size_t(len) * 2 + 1024;
  fHeaderData.assign(area * size_t(count), 0);
  fHeaders.assign(size_t(count), TWaveHdr{});
  fInUse = std::make_unique<std::atomic<bool>[]>(size_t(count));
  for (Integer i = 0; i < count; ++i) {
    TWaveHdr& h = fHeaders[size_t(i)];
    h.Data = fHeaderData.data() + area * size_t(i);
    h.BufferLength = Cardinal(len) * 2;
    h.User = uintptr_t(i);
    fInUse[size_t(i)].store(false);
  }
  fThreshold = len;
  fBuffersAllocated = true;
}

// Checks nothing and leaves fQueued alone: Pump makes sure enough samples wait and subtracts them
// afterwards. The ring is no multiple of Length, so a header may straddle its end. With 98424
// samples and headers of 8192, the thirteenth takes the last 120 samples and then 8072 from the
// start.
void TMMAudioOutDevice::FillHeader(TWaveHdr& Header, Integer Length) {
  const Integer ringSize = Integer(fRing.size());
  auto* dst = reinterpret_cast<SmallInt*>(Header.Data);
  for (Integer i = 0; i < Length; ++i) {
    dst[i] = fRing[size_t(fReadPos)];
    if (++fReadPos >= ringSize) fReadPos = 0;
  }
}

void TMMAudioOutDevice::Open() {
  // Closed before the lock is taken, because Close locks the same non-recursive mutex.
  if (fOpen) Close();
  if (!fSelected || fSettingsList == nullptr) return;
  std::lock_guard<std::mutex> lock(fStateLock);
  TKQAudioDevices& L = *fSettingsList;
  TWaveFormat* wf = L.GetFormat();
  SetSampleRate(Integer(wf->nSamplesPerSec), 1);
  // One slice is a millisecond of stereo: 44 samples per ms give 88 floats. It follows the rate
  // just set and has to be known before AllocateBuffers runs.
  fFloatsPerSlice = 2 * SamplesPerMs();

  TWaveResult r = WaveOutOpen(fHandle, uint32_t(fDeviceNumber), ToPCM(*wf), &DoneCallback, this);
  if (r != kWaveNoError) {
    ShowErrorMessage("WAVEOUTOPEN DEVICE " + Num(fDeviceNumber) + " Problem creating play handle");
    ShowMMError("WAVEOUTOPEN", r);
    fHandle = 0;
    return;
  }
  TWaveTime t;
  t.Type = kWaveTimeSamples;
  r = WaveOutGetPosition(fHandle, t, sizeof t);
  if (r != kWaveNoError) ShowMMError("WaveOutGetPosition", r);
  // The type is read back because the call may answer in another unit than the one asked for. Pump
  // derives the audio it owes from this position, so a device that cannot count samples is
  // refused.
  if (t.Type != kWaveTimeSamples) {
    ShowErrorMessage(
        "Audio out does not support sample position .\r\nThe audio device cannot be used for "
        "audio out.");
    WaveOutClose(fHandle);  // a handle of no use is not kept open
    fHandle = 0;
    return;
  }

  const Integer len = std::max(L.BufferLength(), 2);
  const Integer count = std::max(L.BufferCount(), 2);
  AllocateBuffers(len, count);

  for (Integer i = 0; i < count; ++i) {
    int failures = 0;
    while ((r = WaveOutPrepareHeader(fHandle, &fHeaders[size_t(i)], kWaveHdrSize)) != kWaveNoError) {
      ShowMMError("WaveOutPrepareHeader", r);
      if (++failures > 3) break;
    }
  }
  fHeadersPrepared = true;

  // Pump returns while fRunning is false, so ticks that come before the end of Open leave the
  // counters reset below alone.
  StartPumpTimer();

  // Pre-roll: the last LATENCYBUFFERS headers go out with their silence,
  // so the pump starts filling at header 0.
  const Integer first = std::max(count - L.LatencyBuffers(), 0);
  // With 12 headers and a latency of 6, headers 6 to 11 are queued and 0 to 5 are free. When the
  // pump comes round to header 6 it has to wait for DoneCallback to release it.
  for (Integer i = first; i < count; ++i) {
    fInUse[size_t(i)].store(true);
    r = WaveOutWrite(fHandle, &fHeaders[size_t(i)], kWaveHdrSize);
    if (r != kWaveNoError) {
      fInUse[size_t(i)].store(false);
      ShowMMError("WaveoutWrite", r);
    }
  }

  fMoved = 0;
  fOwed = 0;
  fReadPos = 0;
  fWritePos = 0;
  fPreviousPosition = 0;
  fQueued.store(0);
  fNextHeader = 0;
  fMsCounter = 0;
  fThreshold = len;
  fOpen = true;
  fRunning.store(true);
}

// The reset comes first because it makes the device return its queued headers, and a queued header
// cannot be unprepared. Results are ignored, since this also runs when the device no longer
// answers.
void TMMAudioOutDevice::ReleaseHandle() {
  WaveOutReset(fHandle);
  for (auto& h : fHeaders) WaveOutUnprepareHeader(fHandle, &h, kWaveHdrSize);
  fHeadersPrepared = false;
  WaveOutClose(fHandle);
  fHandle = 0;
}

void TMMAudioOutDevice::Close() {
  std::lock_guard<std::mutex> lock(fStateLock);
  if (!fOpen) {
    StopPumpTimer();  // a device given up by its pump still has its timer
    return;
  }
  // Stops new ticks from doing work. A tick already past its own check gets the 60 ms below to
  // finish.
  fRunning.store(false);
  // Callbacks in flight finish before the buffers change.
  Sleep(10);
  Sleep(10);
  Sleep(40);
  StopPumpTimer();
  TWaveResult r = WaveOutReset(fHandle);
  if (r != kWaveNoError) ShowMMError("WaveOutReset", r);
  Sleep(40);
  // Bounded: a device that never lets go of a header must not hang the
  // engine's thread.
  for (int pass = 0; pass < 500; ++pass) {
    bool failed = false;
    for (auto& h : fHeaders) {
      // Unpreparing clears this flag, so later passes retry only the headers that failed. With 1
      // ms of sleep after each failed pass, the loop gives up after roughly half a second or a
      // little more.
      if (!(h.Flags & kWaveHdrPrepared)) continue;
      r = WaveOutUnprepareHeader(fHandle, &h, kWaveHdrSize);
      if (r != kWaveNoError) {
        ShowMMError("WaveOutUnPrepareHeader", r);
        failed = true;
      }
    }
    if (!failed) break;
    Sleep(1);
  }
  fHeadersPrepared = false;
  r = WaveOutClose(fHandle);
  if (r != kWaveNoError) ShowMMError("WAVEOUTCLOSE - ", r);
  fHandle = 0;
  fOpen = false;
  // Comes after WaveOutClose, when the device no longer refers to the headers or their data.
  FreeBuffers();
}

void TMMAudioOutDevice::RenderPair() {
  TSoundEngineAudioBlock block{fRenderBuffer.data(), fFloatsPerSlice, 2,
                               fSettingsList->GetFormat(), 0,
                               fMixScratch.data(), Integer(fMixScratch.size())};
  if (fSettingsList->Driver() != nullptr) fSettingsList->Driver()->DeliverOutput(&block);
  TKQSoundEngine* engine = fSettingsList->Engine();
  const bool dither = engine != nullptr && engine->Dither();
  const Single depth = engine != nullptr ? engine->DitherAmplitude() : 0.0f;
  const Integer n = 2 * fFloatsPerSlice;
  const Integer ringSize = Integer(fRing.size());
  for (Integer i = 0; i < n; ++i) {
    Single d = 0.0f;
    if (dither) {
      // A linear congruential step; the unsigned product wraps at 32 bits by design. The low 8
      // bits, the least random ones, are dropped, and the 24 that remain fit a float exactly, so
      // the result never rounds up to 1. With a depth of 0.5 the dither lies from -0.5 up to just
      // below 0.5.
      fRandom = fRandom * 1664525u + 1013904223u;
      Single random = Single(fRandom >> 8) * (1.0f / 16777216.0f);  // 0 <= random < 1
      d = (random * 2.0f - 1.0f) * depth;
    }
    fRing[size_t(fWritePos)] = ConvertToPCM16(fRenderBuffer[size_t(i)], d);
    if (++fWritePos >= ringSize) fWritePos = 0;
  }
}

// Two units meet here: fOwed and the device position count frames, while fQueued, fThreshold and
// the ring positions count samples of all channels. The first half decides how much to render into
// the ring, the second moves full headers from the ring to the device.
void TMMAudioOutDevice::Pump(TSoundEngineTimerInfo* TickInfo) {
  if (TickInfo == nullptr || TickInfo->Elapsed == 0 || !fRunning.load()) return;
  TWaveTime t;
  t.Type = kWaveTimeSamples;
  TWaveResult r = WaveOutGetPosition(fHandle, t, sizeof t);
  if (r == kWaveErrNoDriver) {
    DeviceLost(true);
    return;
  }
  // A failed query repeats the last position, so it is handled below like a device that stands
  // still.
  fCurrentPosition = r == kWaveNoError ? t.Value : fPreviousPosition;
  const Integer framesPerMs = std::max(SamplesPerMs(), 1);
  if (fMsCounter < 400) {
    // The device's position is not trusted while it starts up.
    fMsCounter += TickInfo->Elapsed;
    fOwed += framesPerMs * TickInfo->Elapsed;
    fPreviousPosition = 0;
  } else {
    // A previous position of 0 means there is no reference yet, as after the start-up phase; this
    // tick then only records one.
    fMoved = fPreviousPosition == 0 ? 0 : Integer(fCurrentPosition - fPreviousPosition);
    // A position that has not moved still earns 4 ms of audio, so rendering goes on when the
    // device reports its progress in coarse steps.
    if (fCurrentPosition != 0 && fCurrentPosition == fPreviousPosition) fMoved = 4 * framesPerMs;
    fPreviousPosition = fCurrentPosition;
    fOwed += fMoved;
  }

  const Integer floats = 2 * fFloatsPerSlice;
  const Integer ringSize = Integer(fRing.size());
  Integer msOwed = fOwed / framesPerMs;
  // Each round renders 2 ms. At 44 frames per ms, 440 owed frames are 10 ms: four rounds of 88
  // frames run, and the 88 frames left stay in fOwed for the next tick.
  while (msOwed > 2) {
    // A stalled device must not make the pump overwrite samples it has
    // not written out yet; what does not fit is not owed any more.
    if (fQueued.load() + floats > ringSize) {
      fOwed = 0;
      break;
    }
    RenderPair();
    // RenderPair writes interleaved stereo, so the frames paid off are half the floats rendered.
    fOwed -= floats / 2;
    fQueued.fetch_add(floats);
    msOwed -= 2;
  }

  const Integer len = fThreshold;
  const Integer count = Integer(fHeaders.size());
  while (fQueued.load() > fThreshold) {
    TWaveHdr& h = fHeaders[size_t(fNextHeader)];
    // Headers are used strictly in turn. Skipping a busy one would break the order that
    // fNextHeader relies on, so the samples wait in the ring for a later tick.
    if (fInUse[size_t(fNextHeader)].load()) break;
    FillHeader(h, len);
    h.Flags &= ~kWaveHdrDone;
    h.Loops = 0;
    // In use before the write: the device may hand it back at once.
    fInUse[size_t(fNextHeader)].store(true);
    r = WaveOutWrite(fHandle, &h, kWaveHdrSize);
    if (r != kWaveNoError) {
      // No callback will come for a header that was not accepted; left marked, it would block the
      // pump at this index.
      fInUse[size_t(fNextHeader)].store(false);
      ShowMMError("WaveOutWrite", r);
    }
    // Also done after a failed write, because FillHeader has already moved fReadPos past these
    // samples.
    fQueued.fetch_sub(len);
    fNextHeader = (fNextHeader + 1) % count;
  }
}

// ---- input -------------------------------------------------------------------

TMMAudioInDevice::TMMAudioInDevice(TKQDEvices* List) : TMMAudioDevice(List) {}

TMMAudioInDevice::~TMMAudioInDevice() {
  Close();
  StopPumpTimer();
  FreeBuffers();
}

void TMMAudioInDevice::SetDeviceId(SmallInt Number) {
  TKQDevice::SetDeviceId(Number);
  fCaps = TWaveCaps{};
  WaveInGetDevCaps(uint32_t(Number), fCaps);
}

void TMMAudioInDevice::DataCallback(TWaveHandle, uint32_t Msg, void* Instance, TWaveHdr* Header) {
  if (Msg != kWimData || Instance == nullptr) return;
  static_cast<TMMAudioInDevice*>(Instance)->HandleData(Header);
}

void TMMAudioInDevice::FreeBuffers() {
  fRing.clear();
  fBlock.clear();
  fHeaders.clear();
  fHeaderData.clear();
  fUser.clear();
  fBuffersAllocated = false;
  fHeadersPrepared = false;
}

void TMMAudioInDevice::Open() {
  if (fOpen) Close();
  if (!fSelected || fSettingsList == nullptr) return;
  std::lock_guard<std::mutex> lock(fStateLock);
  TKQAudioDevices& L = *fSettingsList;
  TWaveFormat* wf = L.GetFormat();
  SetSampleRate(Integer(wf->nSamplesPerSec), 1);

  TWaveResult r = WaveInOpen(fHandle, uint32_t(fDeviceNumber), ToPCM(*wf), &DataCallback, this);
  if (r != kWaveNoError) {
    ShowErrorMessage("WAVEINOPEN DEVICE " + Num(fDeviceNumber) + " Problem creating record handle");
    ShowMMError("WAVEINOPEN", r);
    fHandle = 0;
    return;
  }

  // Every width the format may name gets room for its whole samples, not
  // only 8 and 16 bits.
  fSampleBytes = std::max<Integer>(1, (wf->wBitsPerSample + 7) / 8);
  // One frame in bytes, and at least one sample, so the division by it below cannot be by zero.
  const Integer align = std::max<Integer>(wf->nBlockAlign, fSampleBytes);
  const Integer len = std::max(L.BufferLength(), 2);
  const Integer count = std::max(L.BufferCount(), 2);
  FreeBuffers();
  fRing.assign(size_t(count) * size_t(len) * size_t(fSampleBytes), 0);
  // Pump copies 1024 samples at a time into this block, hence the lower bound.
  fBlock.assign(size_t(std::max(2 * len, 1024)) * size_t(fSampleBytes), 0);
  // The spare 1024 bytes also cover a length shorter than one frame: with 2 samples asked for and
  // 4-byte frames, the header length is raised to 4.
  const size_t area = size_t(len) * size_t(fSampleBytes) + 1024;
  fHeaderData.assign(area * size_t(count), 0);
  fHeaders.assign(size_t(count), TWaveHdr{});
  fUser.assign(size_t(count), UserRecord{fHandle, wf, fDeviceNumber});
  // BUFFERLENGTH bytes per buffer, in whole frames.
  const Cardinal length = Cardinal(std::max(len / align, Integer(1)) * align);
  for (Integer i = 0; i < count; ++i) {
    TWaveHdr& h = fHeaders[size_t(i)];
    h.Data = fHeaderData.data() + area * size_t(i);
    h.BufferLength = length;
    // Points into fUser, which must not be resized while the headers are in use.
    h.User = reinterpret_cast<uintptr_t>(&fUser[size_t(i)]);
  }
  fBuffersAllocated = true;

  for (Integer i = 0; i < count; ++i) {
    int failures = 0;
    while ((r = WaveInPrepareHeader(fHandle, &fHeaders[size_t(i)], kWaveHdrSize)) != kWaveNoError) {
      ShowMMError("WaveInPrepareHeader", r);
      if (++failures > 20) {
        ShowErrorMessage("Error preparing wave buffers . Wave device cannot start ...");
        // fOpen is still false, so a later Close would not release the handle; it has to happen
        // here. It goes before FreeBuffers because it walks fHeaders to unprepare them.
        ReleaseHandle();
        FreeBuffers();
        return;
      }
    }
  }
  fHeadersPrepared = true;

  fQueued.store(0);
  fReadPos = 0;
  fWritePos = 0;
  fPreviousPosition = 0;
  fOwed = 0;
  // In samples: a length of 2048 and a latency of 1 make Pump hold its blocks back until more than
  // 2048 samples wait.
  fThreshold = len * L.LatencyBuffers();

  for (Integer i = 0; i < count; ++i) {
    int failures = 0;
    while ((r = WaveInAddBuffer(fHandle, &fHeaders[size_t(i)], kWaveHdrSize)) != kWaveNoError) {
      ShowMMError("WaveInAddBuffer", r);
      if (++failures > 3) {
        ShowErrorMessage("Error writing buffers");
        ReleaseHandle();
        FreeBuffers();
        return;
      }
    }
  }

  StartPumpTimer();
  if (!PumpTimerRunning()) ShowErrorMessage("Error starting Wave In Timer");
  // Running before the start: the first buffer may come back at once.
  fRunning.store(true);
  r = WaveInStart(fHandle);
  if (r != kWaveNoError) {
    fRunning.store(false);
    ShowMMError("WAVEINSTART : DEVICE " + Num(fDeviceNumber), r);
    return;
  }
  fOpen = true;
}

// Copies the whole samples of a recorded buffer into the ring, then gives the buffer back to the
// device. It takes no lock, so it cannot block against a Close that is waiting for the device.
void TMMAudioInDevice::HandleData(TWaveHdr* Header) {
  if (!fRunning.load() || Header == nullptr || fRing.empty()) return;
  const Integer samples = Integer(Header->BytesRecorded) / fSampleBytes;
  const size_t ringBytes = fRing.size();
  size_t pos = size_t(fWritePos) * size_t(fSampleBytes);
  const Byte* src = reinterpret_cast<const Byte*>(Header->Data);
  size_t bytes = size_t(samples) * size_t(fSampleBytes);
  while (bytes > 0) {
    size_t n = std::min(bytes, ringBytes - pos);
    std::memcpy(fRing.data() + pos, src, n);
    src += n;
    bytes -= n;
    pos = (pos + n) % ringBytes;
  }
  // The ring is a whole number of samples long, so the byte position divides evenly even after a
  // wrap.
  fWritePos = Integer(pos / size_t(fSampleBytes));
  // Counted only after the copy, so the pump does not see samples that are still being written.
  fQueued.fetch_add(samples);

  TWaveResult r = WaveInUnprepareHeader(fHandle, Header, kWaveHdrSize);
  if (r != kWaveNoError) {
    ShowMMError("WaveInUnPrepareHeader", r);
    return;
  }
  // Recording may have been stopped during the copy. A buffer queued again now would be one more
  // for Close to get back.
  if (!fRunning.load()) return;
  r = WaveInPrepareHeader(fHandle, Header, kWaveHdrSize);
  if (r != kWaveNoError) ShowMMError("WaveInPrepareHeader", r);
  r = WaveInAddBuffer(fHandle, Header, kWaveHdrSize);
  if (r != kWaveNoError) ShowMMError("WaveInAddBuffer", r);
}

void TMMAudioInDevice::Pump(TSoundEngineTimerInfo*) {
  if (!fRunning.load()) return;
  TWaveTime t;
  t.Type = kWaveTimeSamples;
  TWaveResult r = WaveInGetPosition(fHandle, t, sizeof t);
  if (r == kWaveErrNoDriver) {
    DeviceLost(false);
    return;
  }
  // fPreviousPosition is left as it was, so the next good reading covers the time missed here.
  if (r != kWaveNoError) return;
  fCurrentPosition = t.Value;
  fMoved = fPreviousPosition == 0 ? 0 : Integer(fCurrentPosition - fPreviousPosition);
  fPreviousPosition = fCurrentPosition;
  // Added up before the early return below, so progress made while too few samples wait is not
  // lost.
  fOwed += fMoved;
  const Integer len = fSettingsList->BufferLength();
  if (fQueued.load() <= len) return;
  const Integer channels = std::max<Integer>(fSettingsList->GetFormat()->nChannels, 1);
  const size_t ringBytes = fRing.size();
  const size_t blockBytes = 1024 * size_t(fSampleBytes);
  // A block needs both enough device progress and enough recorded samples, which evens out the
  // bursts in which buffers arrive.
  while (fOwed > 1024 && fQueued.load() > fThreshold) {
    size_t pos = size_t(fReadPos) * size_t(fSampleBytes);
    for (size_t done = 0; done < blockBytes;) {
      size_t n = std::min(blockBytes - done, ringBytes - pos);
      std::memcpy(fBlock.data() + done, fRing.data() + pos, n);
      done += n;
      pos = (pos + n) % ringBytes;
    }
    fReadPos = Integer(pos / size_t(fSampleBytes));
    // The block refers to fBlock, which the next round overwrites, so its data holds only for the
    // duration of the delivery.
    TSoundEngineAudioBlock block{fBlock.data(), 1024, Integer(blockBytes),
                                 fSettingsList->GetFormat(), fPortTableIndex};
    if (fSettingsList->Driver() != nullptr) fSettingsList->Driver()->DeliverInput(&block);
    // A block is 1024 samples of all channels: 1024 frames in mono, 512 in stereo. fQueued counts
    // samples and drops by the full 1024.
    fOwed -= 1024 / channels;
    fQueued.fetch_sub(1024);
  }
}

void TMMAudioInDevice::ReleaseHandle() {
  WaveInReset(fHandle);
  for (auto& h : fHeaders) WaveInUnprepareHeader(fHandle, &h, kWaveHdrSize);
  fHeadersPrepared = false;
  WaveInClose(fHandle);
  fHandle = 0;
}

// Steps run in order: stop, reset, unprepare, close, free. A failing step returns with fOpen still
// true and the handle and buffers kept, because the device may still refer to them; a later Close
// then starts over.
void TMMAudioInDevice::Close() {
  std::lock_guard<std::mutex> lock(fStateLock);
  if (!fOpen) {
    StopPumpTimer();
    return;
  }
  fRunning.store(false);
  StopPumpTimer();
  const std::string n = Num(fDeviceNumber);
  TWaveResult r = WaveInStop(fHandle);
  if (r != kWaveNoError) {
    ShowMMError("WAVEINSTOP : DEVICE " + n, r);
    return;
  }
  // The reset returns the buffers still queued. HandleData ignores them because fRunning is
  // already false, so they are not queued again. The result is judged only after the headers have
  // been unprepared.
  TWaveResult reset = WaveInReset(fHandle);
  bool unprepared = false;
  for (int pass = 0; pass < 500 && !unprepared; ++pass) {
    unprepared = true;
    for (auto& h : fHeaders)
      if ((h.Flags & kWaveHdrPrepared) && WaveInUnprepareHeader(fHandle, &h, kWaveHdrSize) != 0)
        unprepared = false;
  }
  if (!unprepared) {
    ShowErrorMessage("Error unpreparing wave input headers");
    return;
  }
  fHeadersPrepared = false;
  if (reset != kWaveNoError) {
    ShowMMError("WAVEINRESET : DEVICE " + n, reset);
    return;
  }
  r = WaveInClose(fHandle);
  if (r != kWaveNoError) {
    ShowMMError("WAVEINCLOSE : DEVICE " + n, r);
    return;
  }
  FreeBuffers();
  fHandle = 0;
  fOpen = false;
}

// ---- lists -------------------------------------------------------------------

TMMAudioDevices::TMMAudioDevices(TCustomKQDriver* Driver, const TAudioListDefaults& Defaults)
    : TKQAudioDevices(Driver, Defaults) {
  // The file's defaults replace these when the settings are read.
  fBufferLength = 512;
  fBufferCount = 4;
}

// 8192 samples are 4096 stereo frames, about 93 ms at 44100 Hz; the 6 buffers queued by Open make
// about 557 ms.
TAudioListDefaults MMOutputListDefaults() {
  TAudioListDefaults d;
  d.Channels = 2;
  d.BufferLength = 8192;
  d.BufferCount = 12;
  d.LatencyBuffers = 6;
  d.WritesResolution = true;
  d.SetsRateAfterRead = true;
  d.ClearsExtraSize = true;
  return d;
}

TAudioListDefaults MMInputListDefaults() {
  TAudioListDefaults d;
  d.Channels = 1;
  d.BufferLength = 2048;
  d.BufferCount = 8;
  d.LatencyBuffers = 1;
  d.SetsRateAfterRead = false;
  return d;
}

TMMAudioOutDevices::TMMAudioOutDevices(TCustomKQDriver* Driver)
    : TMMAudioDevices(Driver, MMOutputListDefaults()) {
  // Called here and not in a base constructor, where the virtual call would not reach this class's
  // version.
  CreateDevices();
}

void TMMAudioOutDevices::CreateDevices() {
  // The old devices go first, so a repeated scan does not list a device twice.
  FreeDevices();
  uint32_t n = WaveOutGetNumDevs();
  for (uint32_t i = 0; i < n && i < 1000; ++i) AddDevice(new TMMAudioOutDevice(this));
}

Integer TMMAudioOutDevices::DefaultDeviceIndex() const { return Integer(WaveOutGetDefaultDevice()); }

namespace {

// The output buffers a first start uses on a server that fixes its period
// (JACK): one period per buffer, a few of them ahead of what is heard.
struct TServerPeriodBuffers {
  Integer Length = 0;  // samples of all channels
  Integer Count = 0;
  Integer Latency = 0;
};

// A period of 1024 frames in stereo gives 2048 samples per buffer, and 4 buffers ahead are 4096
// frames, about 85 ms at 48000 Hz. A period of 64 is raised to 256 frames, which makes 512
// samples.
TServerPeriodBuffers BuffersForServerPeriod(Integer PeriodFrames, Integer Channels) {
  // Never shorter than the pump can keep filled between its ticks on a
  // busy machine; a period of the common sizes and longer is taken as is.
  const Integer frames = std::clamp<Integer>(PeriodFrames, 256, 8192);
  TServerPeriodBuffers b;
  b.Length = frames * std::max(Channels, Integer(1));
  b.Count = 8;
  b.Latency = 4;
  return b;
}

}  // namespace

void TMMAudioOutDevices::LoadSettings() {
  TMMAudioDevices::LoadSettings();
  OpenConfig();
  // The settings are asked for the key itself, because the loaded length does not show whether it
  // was stored or is the default.
  const bool stored = fSettings->ValueExists(SectionName(), fDefaults.BufferLengthKey);
  CloseConfig();
  if (stored) return;
  // Nothing stored yet: the device the list plays on (the chosen one, else
  // the system's default) decides. A server that runs every client at one
  // period plays a buffer per period; the fixed defaults would hold half a
  // second of sound on it before the first sample is heard.
  Integer device = -1;
  for (Integer i = 0; i < DeviceCount() && device < 0; ++i)
    if (Device(i)->Selected()) device = i;
  if (device < 0) device = DefaultDeviceIndex();
  // The default index may be negative or lie outside this list, for example when the list is
  // empty.
  if (device < 0 || device >= DeviceCount()) return;
  const uint32_t period = WaveOutGetServerPeriod(uint32_t(device));
  // Zero means no fixed period, so the values already loaded stay.
  if (period == 0) return;
  const TServerPeriodBuffers b = BuffersForServerPeriod(Integer(period), fFormat.nChannels);
  SetBufferLength(b.Length);
  fBufferCount = b.Count;
  fLatencyBuffers = b.Latency;
}

TMMAudioInDevices::TMMAudioInDevices(TCustomKQDriver* Driver)
    : TMMAudioDevices(Driver, MMInputListDefaults()) {
  SetFormat(1, 44100, 16);
  CreateDevices();
}

void TMMAudioInDevices::CreateDevices() {
  FreeDevices();
  uint32_t n = WaveInGetNumDevs();
  for (uint32_t i = 0; i < n && i < 1000; ++i) AddDevice(new TMMAudioInDevice(this));
}

// ---- driver ------------------------------------------------------------------

void TKQWindowsMMDriver::NewLists(TKQAudioDevices*& In, TKQAudioDevices*& Out) {
  // InputList and OutputList cast to exactly these classes without a check, so a list of another
  // type must not be put here.
  In = new TMMAudioInDevices(this);
  Out = new TMMAudioOutDevices(this);
}

bool TKQWindowsMMDriver::ShowSetupDialog() {
  // Loaded once, so the pointer tested is the pointer called even if another one is installed in
  // between.
  TMMESetupDialogProc p = gSetupDialog.load();
  return p != nullptr && p(this);
}
