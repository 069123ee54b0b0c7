/*
 * Plays and records through looping buffers that are serviced by a timer tick. Open sizes the
 * buffers, creates and starts the looping buffer, starts the timer and lets Pump run; Close undoes
 * this in reverse. Each Pump turns the cursor's movement into an amount owed, then moves whole
 * locks: output goes from engine slices through fRing to the buffer, capture from the buffer
 * through fBlock to the engine. Open and Close take fStateLock, while Pump is gated by fRunning
 * alone. The list classes create one device per enumerated driver, and the driver class creates
 * the two lists.
 */
#include "engine/directsound/dsoundaudio.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/devices/mmaudio.h"
#include "engine/devices/mmerrors.h"
#include "engine/soundengine.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"

const char* const kDSNoOutputDriversText =
    "No audio server shows an output device for the ring buffer driver .\r\nStart a sound "
    "server (PulseAudio , JACK) or check that a sound card is enabled .";
const char* const kDSNoInputDriversText =
    "No audio server shows an input device for the ring buffer driver .\r\nStart a sound "
    "server (PulseAudio , JACK) or check that a sound card is enabled .";

namespace {

// Atomic, so the launcher can be installed on one thread while another opens the dialog.
std::atomic<TDSSetupDialogProc> gSetupDialog{nullptr};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TDSFormat ToDS(const TWaveFormat& f) {
  TDSFormat d;
  d.Channels = f.nChannels;
  d.SamplesPerSec = f.nSamplesPerSec;
  d.BitsPerSample = f.wBitsPerSample;
  return d;
}

Integer BytesOf(Word Bits) { return Integer(BytesPerSample(Byte(Bits))); }

}  // namespace

bool DirectSoundPresent() { return DSoundPresent(); }

void SetDSSetupDialogProc(TDSSetupDialogProc Proc) { gSetupDialog.store(Proc); }
VORNA_REGISTER_HOOK("SetDSSetupDialogProc", Program, gSetupDialog.load() != nullptr);

// ---- output ------------------------------------------------------------------

TDSoundOutDevice::TDSoundOutDevice(TKQDEvices* List) : TDSoundDevice(List) {}

// Closing happens here because the buffers and this class's Close are gone by the time the base
// destructor runs.
TDSoundOutDevice::~TDSoundOutDevice() {
  Close();
  StopPumpTimer();
}

void TDSoundOutDevice::FreeBuffers() {
  fRing.clear();
  fRenderBuffer.clear();
  fMixScratch.clear();
}

void TDSoundOutDevice::PrepareBuffers() {
  TKQAudioDevices& L = *fSettingsList;
  TWaveFormat* wf = L.GetFormat();
  SetSampleRate(Integer(wf->nSamplesPerSec), 1);
  // Two floats per frame for stereo. The lower limit of 1 keeps the slice size above zero, because
  // Pump divides by it.
  fFloatsPerSlice = 2 * std::max(SamplesPerMs(), 1);
  fBytesPerSample = BytesOf(wf->wBitsPerSample);
  // The minimum of 2 for both values keeps the ring and the looping buffer from being empty, which
  // the modulo in Pump relies on.
  const Integer len = std::max(L.BufferLength(), 2);
  const Integer count = std::max(L.BufferCount(), 2);
  fRingSamples = len * count;
  // With 4 samples times 8096 buffers at 16 bits, the ring holds 32384 samples, the looping buffer
  // 64768 bytes and one lock 8 bytes. A latency of 4096 locks then starts fOffset at 32768.
  fBufferBytes = fRingSamples * fBytesPerSample;
  fLockSize = len * fBytesPerSample;
  // Positions wrap at fRingSamples, so the 512 samples beyond it are slack. They keep the
  // two-sample write in RenderSlices inside the vector when the ring size is odd.
  fRing.assign(size_t(fRingSamples + 512) * size_t(fBytesPerSample), 0);
  fRenderBuffer.assign(size_t(14 * fFloatsPerSlice), 0.0f);
  fMixScratch.assign(size_t(2 * fFloatsPerSlice), 0.0f);
  fThreshold = len;
  fPending = 0;
  fWritePos = 0;
  fReadPos = 0;
  fOwed = 0;
  fPreviousPosition = 0;
  // The write cursor starts LATENCYBUFFERS locks ahead of the play cursor.
  fOffset = Integer((Int64(L.LatencyBuffers()) * fLockSize) % std::max(fBufferBytes, 1));
}

void TDSoundOutDevice::Open() {
  // This must come before the lock is taken: Close locks the same mutex, and std::mutex cannot be
  // locked twice by one thread.
  if (fOpen) Close();
  if (!fSelected || fSettingsList == nullptr) return;
  std::lock_guard<std::mutex> lock(fStateLock);
  TKQAudioDevices& L = *fSettingsList;
  fExclusive = L.Exclusive();
  PrepareBuffers();
  // The layer has no exclusive mode: both modes play a buffer of the
  // list's format and size.
  TDSResult r = fBuffer.Create(false, fEntry, ToDS(*L.GetFormat()), Cardinal(fBufferBytes));
  // No timer runs yet at this point, so the buffers can be freed at once and the device simply
  // stays closed.
  if (r != kDSOk) {
    ShowErrorMessage("DirectSoundCreate failed during initialization of " + fEntry.Description +
                     " .");
    FreeBuffers();
    return;
  }
  r = fBuffer.Play();
  if (r != kDSOk) ShowDSError("IDirectSoundBuffer.Play", r);
  StartPumpTimer();
  fOpen = true;
  // Set last, so a tick that arrives while the device is still being opened returns at the top of
  // Pump.
  fRunning.store(true);
}

void TDSoundOutDevice::Close() {
  std::lock_guard<std::mutex> lock(fStateLock);
  if (!fOpen) {
    StopPumpTimer();
    return;
  }
  // New ticks return at once from here on. The pauses around stopping the timer give a tick
  // already inside Pump time to leave before the buffers it uses are released.
  fRunning.store(false);
  Sleep(50);
  StopPumpTimer();
  Sleep(50);
  TDSResult r = fBuffer.Stop();
  if (r != kDSOk) ShowDSError("IDirectSoundBuffer.Stop", r);
  fBuffer.Release();
  FreeBuffers();
  fOpen = false;
}

// Steps a linear congruential generator whose unsigned overflow is the intended wrap at 32 bits.
// The top 24 bits fit a float exactly, so the result lies from -Amplitude up to, but not
// including, Amplitude; a shifted value of 8388608 gives 0.5 and thus a dither of 0.
Single TDSoundOutDevice::DrawDither(Single Amplitude) {
  fRandom = fRandom * 1664525u + 1013904223u;
  Single random = Single(fRandom >> 8) * (1.0f / 16777216.0f);  // 0 <= random < 1
  return (random * 2.0f - 1.0f) * Amplitude;
}

// Asks the engine for one slice at a time and converts it to the device format at fWritePos. Free
// space is not checked here: the caller must keep Slices within the room left in the ring, as Pump
// does by capping fOwed.
void TDSoundOutDevice::RenderSlices(Integer Slices) {
  TKQSoundEngine* engine = fSettingsList->Engine();
  const bool dither = engine != nullptr && engine->Dither();
  const bool quantize = engine != nullptr && engine->Quantize();
  const Single depth = engine != nullptr ? engine->DitherAmplitude() : 0.0f;
  const Integer bits = fSettingsList->GetFormat()->wBitsPerSample;
  const Integer n = fFloatsPerSlice;
  for (Integer s = 0; s < Slices; ++s) {
    if (fRenderFromEngine) {
      TSoundEngineAudioBlock block{fRenderBuffer.data(), n, 1, fSettingsList->GetFormat(), 0,
                                   fMixScratch.data(), Integer(fMixScratch.size())};
      if (fSettingsList->Driver() != nullptr) fSettingsList->Driver()->DeliverOutput(&block);
    }
    const float* x = fRenderBuffer.data();
    uint8_t* ring = fRing.data();
    if (bits == 16 && quantize) {
      // One dither value for both channels of a frame.
      for (Integer i = 0; i + 1 < n; i += 2) {
        const Single d = dither ? DrawDither(depth) : 0.0f;
        const SmallInt pair[2] = {ConvertToPCM16(x[i], d), ConvertToPCM16(x[i + 1], d)};
        std::memcpy(ring + size_t(fWritePos) * 2, pair, 4);
        fWritePos += 2;
        if (fWritePos >= fRingSamples) fWritePos = 0;
      }
    } else {
      // On this path each 16-bit sample draws its own dither value, and the 8-bit and float
      // formats get none.
      for (Integer i = 0; i < n; ++i) {
        if (bits == 16) {
          const SmallInt v = ConvertToPCM16(x[i], dither ? DrawDither(depth) : 0.0f);
          std::memcpy(ring + size_t(fWritePos) * 2, &v, 2);
        } else if (bits == 8) {
          const Single f = x[i] * 32.0f;
          // The NaN test comes first because NaN fails both range comparisons and would otherwise
          // reach RoundToInt. Eight-bit audio is unsigned around 128, so silence is stored as 128
          // and a value of 200 is clamped to 127 and stored as 255.
          Integer v = f != f ? 0 : f >= 127.0f ? 127 : f <= -128.0f ? -128 : RoundToInt(f);
          ring[fWritePos] = uint8_t(v + 128);
        } else {
          const Single v = x[i] * 2000.0f;
          std::memcpy(ring + size_t(fWritePos) * 4, &v, 4);
        }
        if (++fWritePos >= fRingSamples) fWritePos = 0;
      }
    }
    // Both counters are in samples, and what leaves fOwed enters fPending.
    fOwed -= n;
    fPending += n;
  }
}

// Copies sample by sample because the read position can wrap in the middle of a request. It
// advances fReadPos but leaves fPending to the caller.
void TDSoundOutDevice::CopyFromRing(uint8_t* Dst, uint32_t Bytes) {
  const Integer samples = Integer(Bytes) / fBytesPerSample;
  for (Integer i = 0; i < samples; ++i) {
    std::memcpy(Dst + size_t(i) * size_t(fBytesPerSample),
                fRing.data() + size_t(fReadPos) * size_t(fBytesPerSample), size_t(fBytesPerSample));
    if (++fReadPos >= fRingSamples) fReadPos = 0;
  }
}

void TDSoundOutDevice::Pump(TSoundEngineTimerInfo*) {
  if (!fRunning.load()) return;
  Cardinal play = 0, write = 0;
  TDSResult r = fBuffer.GetCurrentPosition(play, write);
  if (r != kDSOk) {
    if (r != kDSErrBufferLost) ShowDSError("IDirectSoundBuffer.GetCurrentPosition", r);
    return;
  }
  // A cursor that has wrapped gives a negative difference, which one buffer length corrects. With
  // 64768 bytes, going from 64000 to 232 gives -63768 + 64768 = 1000 bytes, or 500 samples at 16
  // bits.
  Integer moved = Integer(play) - Integer(fPreviousPosition);
  if (play < fPreviousPosition) moved += fBufferBytes;
  fPreviousPosition = play;
  fOwed += moved / fBytesPerSample;
  // More than the ring holds cannot be owed: after a stall the pump starts
  // again from what fits.
  fOwed = std::min(fOwed, fRingSamples - fPending);
  // The division drops a partial slice, which stays owed for a later tick: 200 samples with slices
  // of 88 render two slices and leave 24.
  RenderSlices(fOwed / fFloatsPerSlice);

  const Integer len = fThreshold;
  // Less than one lock stays pending in the ring until later slices complete it.
  while (fPending >= len) {
    void *p1 = nullptr, *p2 = nullptr;
    Cardinal n1 = 0, n2 = 0;
    r = fBuffer.Lock(Cardinal(fOffset), Cardinal(fLockSize), p1, n1, p2, n2);
    // Neither fPending nor fOffset has changed yet, so the next tick tries the same region again.
    if (r != kDSOk) {
      ShowDSError("IDirectSoundBuffer.Lock", r);
      if (r == kDSErrBufferLost) ShowErrorMessage("Buffer Lost");
      return;
    }
    // A region that crosses the buffer end comes back in two parts. The first must be filled
    // first, because each copy advances the ring's read position.
    CopyFromRing(static_cast<uint8_t*>(p1), n1);
    if (p2 != nullptr) CopyFromRing(static_cast<uint8_t*>(p2), n2);
    r = fBuffer.Unlock(p1, n1, p2, n2);
    // A failed unlock does not stop the loop: the samples have already left the ring, so the
    // offset and the pending count must still move on.
    if (r != kDSOk) {
      ShowDSError("IDirectSoundBuffer.UnLock", r);
      ShowErrorMessage("Failed to unlock buffer");
    }
    fOffset = Integer((Int64(fOffset) + n1 + n2) % fBufferBytes);
    fPending -= len;
  }
}

// ---- capture -----------------------------------------------------------------

TDSoundInDevice::TDSoundInDevice(TKQDEvices* List) : TDSoundDevice(List) {}

TDSoundInDevice::~TDSoundInDevice() {
  Close();
  StopPumpTimer();
}

void TDSoundInDevice::Open() {
  if (fOpen) Close();
  if (!fSelected || fSettingsList == nullptr) return;
  std::lock_guard<std::mutex> lock(fStateLock);
  TKQAudioDevices& L = *fSettingsList;
  TWaveFormat* wf = L.GetFormat();
  SetSampleRate(Integer(wf->nSamplesPerSec), 1);
  fBytesPerSample = BytesOf(wf->wBitsPerSample);
  const Integer len = std::max(L.BufferLength(), 2);
  const Integer count = std::max(L.BufferCount(), 2);
  fLockSize = len * fBytesPerSample;
  fBufferBytes = len * count * fBytesPerSample;
  // Whole frames only, so a lock never ends inside one.
  const Integer align = std::max<Integer>(wf->nBlockAlign, 1);
  // For example, 3 samples times 3 buffers at 16 bits make 18 bytes, which stereo frames of 4
  // bytes cut down to 16.
  fBufferBytes -= fBufferBytes % align;
  // In bytes, like fOwed in the capture pump, while the output device counts both in samples. The
  // defaults give 4 locks of 1024 bytes, about 46 ms at 22050 Hz stereo.
  fThreshold = L.LatencyBuffers() * fLockSize;
  const Integer blockSamples = 2 * std::max(SamplesPerMs(), 1) * 100;
  // The block must hold at least one whole lock, because Pump joins both parts of a locked region
  // in it.
  fBlock.assign(size_t(std::max(blockSamples * fBytesPerSample, fLockSize)), 0);
  TDSResult r = fBuffer.Create(true, fEntry, ToDS(*wf), Cardinal(fBufferBytes));
  if (r != kDSOk) {
    ShowDSError("IDirectSoundCapture.CreateCaptureBuffer", r);
    ShowErrorMessage("Could not create DirectSound Capture buffer .");
    fBlock.clear();
    return;
  }
  r = fBuffer.Play();
  if (r != kDSOk) ShowDSError("IDirectSoundBuffer.Play", r);
  // These are reset before fRunning is set, because Pump reads and changes them without taking
  // fStateLock.
  fPreviousPosition = 0;
  fOwed = 0;
  fOffset = 0;
  StartPumpTimer();
  fOpen = true;
  fRunning.store(true);
}

void TDSoundInDevice::Close() {
  std::lock_guard<std::mutex> lock(fStateLock);
  if (!fOpen) {
    StopPumpTimer();
    return;
  }
  fRunning.store(false);
  StopPumpTimer();
  Sleep(10);
  Sleep(10);
  Sleep(10);
  TDSResult r = fBuffer.Stop();
  if (r != kDSOk) ShowDSError("IDirectSoundCaptureBuffer.Stop", r);
  fBuffer.Release();
  fBlock.clear();
  fOpen = false;
}

void TDSoundInDevice::Pump(TSoundEngineTimerInfo*) {
  if (!fRunning.load()) return;
  Cardinal capture = 0, read = 0;
  TDSResult r = fBuffer.GetCurrentPosition(capture, read);
  if (r != kDSOk) {
    if (r != kDSErrBufferLost) ShowDSError("IDirectSoundCaptureBuffer.GetCurrentPosition", r);
    return;
  }
  // Measured with the read cursor, not the capture cursor, because the data between the two may
  // still be in the process of being written.
  Integer moved = Integer(read) - Integer(fPreviousPosition);
  if (read < fPreviousPosition) moved += fBufferBytes;
  fPreviousPosition = read;
  fOwed += moved;
  // Must follow the same lower limit as Open, so that the sample count handed over matches
  // fLockSize.
  const Integer len = std::max(fSettingsList->BufferLength(), 2);
  // The strict comparison keeps a reserve behind the cursor. With a threshold of 4096, 4096 bytes
  // owed deliver nothing, while 5000 deliver one lock of 1024 and leave 3976.
  while (fOwed > fThreshold) {
    void *p1 = nullptr, *p2 = nullptr;
    Cardinal n1 = 0, n2 = 0;
    r = fBuffer.Lock(Cardinal(fOffset), Cardinal(fLockSize), p1, n1, p2, n2);
    if (r != kDSOk) {
      ShowDSError("IDirectSoundCaptureBuffer.Lock", r);
      ShowErrorMessage(r == kDSErrBufferLost ? "Buffer Lost" : "Failed to lock directsound buffer");
      return;
    }
    std::memcpy(fBlock.data(), p1, n1);
    if (p2 != nullptr) std::memcpy(fBlock.data() + n1, p2, n2);
    // The block points into fBlock, which the next pass of this loop overwrites.
    TSoundEngineAudioBlock block{fBlock.data(), len, fLockSize, fSettingsList->GetFormat(),
                                 fPortTableIndex};
    if (fSettingsList->Driver() != nullptr) fSettingsList->Driver()->DeliverInput(&block);
    r = fBuffer.Unlock(p1, n1, p2, n2);
    if (r != kDSOk) ShowDSError("IDirectSoundCaptureBuffer.UnLock", r);
    fOffset = Integer((Int64(fOffset) + n1 + n2) % fBufferBytes);
    fOwed -= fLockSize;
  }
}

// ---- lists -------------------------------------------------------------------

TAudioListDefaults DSOutputListDefaults() {
  TAudioListDefaults d;
  d.Channels = 2;
  d.SampleRate = 44100;
  d.BufferLengthKey = "BUFFERSIZE";
  // Together with the next two values this makes a ring of about 367 ms at 44100 Hz stereo, with
  // the write position starting about 186 ms ahead.
  d.BufferLength = 4;
  d.BufferCount = 8096;
  d.LatencyBuffers = 4096;
  d.MinBufferLengthWritten = 2;
  d.WritesExclusive = true;
  d.SetsRateAfterRead = true;
  d.RejectsNegativeVersion = false;
  return d;
}

TAudioListDefaults DSInputListDefaults() {
  // Starts from the output values, so the channel count and the flags below it are shared and a
  // change to them there reaches capture too.
  TAudioListDefaults d = DSOutputListDefaults();
  d.SampleRate = 22050;
  d.BufferLengthKey = "BUFFERLENGTH";
  d.BufferLength = 512;
  d.BufferCount = 64;
  d.LatencyBuffers = 4;
  return d;
}

namespace {

// Creates one device per enumerated driver and appends it to Out. A failed or empty enumeration
// shows its own text and leaves Out as it was. The new devices belong to nobody until the caller
// passes them to AddDevice.
template <class Device>
void EnumerateInto(TKQAudioDevices* List, bool Capture, std::vector<TKQDevice*>& Out,
                   const char* FailText, const char* NoneText) {
  std::vector<TDSDriverEntry> drivers;
  if (!DSoundEnumerate(Capture, drivers)) {
    ShowErrorMessage(FailText);
    return;
  }
  if (drivers.empty()) {
    ShowErrorMessage(NoneText);
    return;
  }
  for (size_t i = 0; i < drivers.size(); ++i) {
    auto* d = new Device(List);
    d->SetDriverEntry(drivers[i]);
    d->SetDeviceId(SmallInt(i));
    Out.push_back(d);
  }
}

}  // namespace

TDSoundOutDevices::TDSoundOutDevices(TCustomKQDriver* Driver)
    : TKQAudioDevices(Driver, DSOutputListDefaults()) {
  fBufferLength = 4;
  fBufferCount = 8096;
  fLatencyBuffers = 4096;
  // While a constructor runs, the virtual call resolves to this class's own version, so each list
  // class has to make this call itself.
  CreateDevices();
}

void TDSoundOutDevices::CreateDevices() {
  // Closes and deletes the devices of an earlier call, so a repeated call rebuilds the list and
  // older device pointers become invalid.
  FreeDevices();
  std::vector<TKQDevice*> made;
  EnumerateInto<TDSoundOutDevice>(this, false, made, "Error creating directsound drivers .",
                                  kDSNoOutputDriversText);
  for (TKQDevice* d : made) AddDevice(d);
}

TDSoundInDevices::TDSoundInDevices(TCustomKQDriver* Driver)
    : TKQAudioDevices(Driver, DSInputListDefaults()) {
  SetFormat(2, 22050, 16);
  fBufferLength = 512;
  fBufferCount = 64;
  fLatencyBuffers = 4;
  CreateDevices();
}

void TDSoundInDevices::CreateDevices() {
  FreeDevices();
  std::vector<TKQDevice*> made;
  EnumerateInto<TDSoundInDevice>(this, true, made, "Error creating DirectSoundCapture device.",
                                 kDSNoInputDriversText);
  for (TKQDevice* d : made) AddDevice(d);
}

// ---- driver ------------------------------------------------------------------

void TKQDirectSoundDriver::NewLists(TKQAudioDevices*& In, TKQAudioDevices*& Out) {
  In = new TDSoundInDevices(this);
  Out = new TDSoundOutDevices(this);
}

bool TKQDirectSoundDriver::ShowSetupDialog() {
  // Loaded once, so the pointer tested is the one called even if another thread replaces it in
  // between.
  TDSSetupDialogProc p = gSetupDialog.load();
  return p != nullptr && p(this);
}
