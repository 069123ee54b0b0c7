// The audio device list base (buffer settings and the wave format of one
// direction) and the audio device base with its pump timer. Concrete lists
// say which section and defaults they use; concrete devices move the data.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/drivers/kqdriverbase.h"
#include "engine/timer/mmtimer.h"
#include "foundation/audio/wavehelpers.h"

// The largest buffers a stored configuration may ask for: a device open
// allocates count x length samples and indexes them in 32 bits. Larger
// stored values (only a damaged file has them) read as the list's default.
constexpr Integer kMaxAudioBufferLength = 1 << 20;
constexpr Integer kMaxAudioBufferCount = 1 << 16;
constexpr Int64 kMaxAudioBufferSamples = Int64(1) << 24;

// What a list stores and starts with when its section has no value.
struct TAudioListDefaults {
  Word Channels = 2;
  Cardinal SampleRate = 44100;
  Word Bits = 16;
  const char* BufferLengthKey = "BUFFERLENGTH";
  Integer BufferLength = 8192;
  Integer BufferCount = 12;
  Integer LatencyBuffers = 6;
  Integer MinBufferLengthWritten = 22;
  bool WritesResolution = false;   // the latency buffers limited to 1..225
  bool WritesExclusive = false;
  bool SetsRateAfterRead = true;   // the list's own rate follows the file
  bool ClearsExtraSize = false;
  bool RejectsNegativeVersion = true;
};

class TKQAudioDevices : public TKQDEvices {
 public:
  TKQAudioDevices(TCustomKQDriver* Driver, const TAudioListDefaults& Defaults);

  virtual TWaveFormat* GetFormat() { return &fFormat; }
  // Copies the rate into the format and derives block align and bytes per
  // second from it.
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void BuildPortTable(TSoundEnginePortTable& Table) override;
  void LoadSettings() override;
  void SaveSettings() override;
  bool DevicesUnchanged() override;

  // The device the system itself uses by default (output lists).
  virtual Integer DefaultDeviceIndex() const { return 0; }

  // Output latency of the list in milliseconds.
  Integer LatencyMs() const;

  Integer TimerInterval() const { return fTimerInterval; }
  Integer TimerResolution() const { return fTimerResolution; }
  Integer BufferCount() const { return fBufferCount; }
  Integer BufferLength() const { return fBufferLength; }
  Integer LatencyBuffers() const { return fLatencyBuffers; }
  bool Exclusive() const { return fExclusive; }
  void SetTimerInterval(Integer Value) { fTimerInterval = Value; }
  void SetTimerResolution(Integer Value) { fTimerResolution = Value; }
  void SetBufferCount(Integer Value) { fBufferCount = Value; }
  // Rounded up to even; a value past kMaxAudioBufferLength is cut to it.
  void SetBufferLength(Integer Value) {
    if (Value > kMaxAudioBufferLength) Value = kMaxAudioBufferLength;
    fBufferLength = Value + (Value & 1);
  }
  void SetLatencyBuffers(Integer Value) { fLatencyBuffers = Value; }
  void SetExclusive(bool Value) { fExclusive = Value; }
  // Sets channels, rate and bits and derives the rest of the format.
  void SetFormat(Word Channels, Cardinal SampleRate, Word Bits);

  // The engine whose dither settings the output pumps follow.
  TKQSoundEngine* Engine() const { return fDriver != nullptr ? fDriver->Engine() : nullptr; }

 protected:
  bool TrimNamesForCheck() const override { return true; }

  TAudioListDefaults fDefaults;
  Integer fTimerInterval = 3;
  Integer fTimerResolution = 3;
  Integer fBufferCount = 4;
  Integer fBufferLength = 512;
  Integer fLatencyBuffers = 1;
  bool fExclusive = false;
  TWaveFormat fFormat{};
};

// Shown when a device stops answering while open (its server stopped, or
// the hardware went away); the device name follows.
extern const char* const kAudioOutLostText;
extern const char* const kAudioInLostText;

class TAudioDevice : public TKQDevice {
 public:
  explicit TAudioDevice(TKQDEvices* List);
  ~TAudioDevice() override;

  void SetOwnerList(TKQDEvices* List) override;
  // The pump timer's handler.
  virtual void Pump(TSoundEngineTimerInfo* TickInfo) {}

  void StartPumpTimer();
  void StopPumpTimer();
  bool PumpTimerRunning() const { return fPumpTimer && fPumpTimer->Enabled(); }
  bool Running() const { return fRunning.load(); }
  TKQAudioDevices* SettingsList() const { return fSettingsList; }

 protected:
  static void OnPumpTick(void* Owner, TSoundEngineTimerInfo* Info);

  TKQAudioDevices* fSettingsList = nullptr;
  std::atomic<bool> fRunning{false};
  std::unique_ptr<TMMTimer> fPumpTimer;
  // Open and Close on the engine's thread, and a pump that finds its
  // device gone, take this; the pump only tries.
  std::mutex fStateLock;

  Cardinal fCurrentPosition = 0;
  Cardinal fPreviousPosition = 0;
  Integer fMoved = 0;
  Integer fOwed = 0;
  Integer fWritePos = 0;
  Integer fReadPos = 0;
  std::vector<float> fRenderBuffer;
  // Output: samples rendered and not yet written. Input: samples recorded
  // and not yet delivered, changed by the system's callback and the pump.
  std::atomic<Integer> fQueued{0};
  Integer fThreshold = 0;
};
