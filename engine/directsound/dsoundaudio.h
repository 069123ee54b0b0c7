// The devices of the second audio driver (index 1): one object per output
// driver and per capture driver of the looping-buffer layer. The output
// pump renders engine slices into a ring and copies the ring into the
// looping buffer a fixed distance ahead of the play cursor; the capture
// pump copies recorded bytes from behind the capture cursor and hands them
// to the engine in locks of BUFFERLENGTH samples.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/devices/audiodevices.h"
#include "engine/drivers/listaudiodriver.h"
#include "platform/dsound/dsound.h"

// True when the looping-buffer layer can be used.
bool DirectSoundPresent();

class TDSoundDevice : public TAudioDevice {
 public:
  using TAudioDevice::TAudioDevice;

  void SetDriverEntry(const TDSDriverEntry& Entry) { fEntry = Entry; }
  ShortString GetName() override { return fEntry.Description; }
  Integer GetDriverVersion() override { return fEntry.Index; }
  Integer GetHandle() override { return 0; }

  // State the tests look at.
  Integer BytesPerSample() const { return fBytesPerSample; }
  Integer LockSize() const { return fLockSize; }
  Integer BufferBytes() const { return fBufferBytes; }
  Integer Offset() const { return fOffset; }
  Integer Threshold() const { return fThreshold; }

 protected:
  Integer fBytesPerSample = 2;
  Integer fLockSize = 0;
  Integer fBufferBytes = 0;
  Integer fOffset = 0;  // next write (output) or next read (capture), bytes
  bool fExclusive = false;
  TDSDriverEntry fEntry;
  TDSBuffer fBuffer;
};

class TDSoundOutDevice : public TDSoundDevice {
 public:
  explicit TDSoundOutDevice(TKQDEvices* List);
  ~TDSoundOutDevice() override;

  void Open() override;
  void Close() override;
  void Pump(TSoundEngineTimerInfo* TickInfo) override;

  // Renders Slices engine slices and converts them into the ring (a step
  // of the pump, open to the tests).
  void RenderSlices(Integer Slices);
  // Sizes and buffers as an open allocates them, without a server buffer.
  void PrepareBuffers();
  Integer RingSamples() const { return fRingSamples; }
  Integer Pending() const { return fPending; }
  Integer WritePos() const { return fWritePos; }
  const std::vector<uint8_t>& Ring() const { return fRing; }
  Integer FloatsPerSlice() const { return fFloatsPerSlice; }
  // The render buffer, which the tests fill in place of the engine.
  std::vector<float>& RenderBuffer() { return fRenderBuffer; }
  // The engine is not asked for audio (the tests fill the render buffer).
  void SetRenderFromEngine(bool On) { fRenderFromEngine = On; }

 private:
  void FreeBuffers();
  Single DrawDither(Single Amplitude);
  // Copies Bytes bytes of the ring, from its read position, to Dst.
  void CopyFromRing(uint8_t* Dst, uint32_t Bytes);

  std::vector<uint8_t> fRing;
  std::vector<float> fMixScratch;
  Integer fRingSamples = 0;
  Integer fPending = 0;
  Integer fFloatsPerSlice = 88;
  uint32_t fRandom = 0x2545F491u;
  bool fRenderFromEngine = true;
};

class TDSoundInDevice : public TDSoundDevice {
 public:
  explicit TDSoundInDevice(TKQDEvices* List);
  ~TDSoundInDevice() override;

  void Open() override;
  void Close() override;
  void Pump(TSoundEngineTimerInfo* TickInfo) override;

  Integer BlockBytes() const { return Integer(fBlock.size()); }

 private:
  std::vector<uint8_t> fBlock;
};

TAudioListDefaults DSOutputListDefaults();
TAudioListDefaults DSInputListDefaults();

class TDSoundOutDevices : public TKQAudioDevices {
 public:
  explicit TDSoundOutDevices(TCustomKQDriver* Driver);
  std::string SectionName() const override { return "DIRECTSOUND_OUTPUT"; }
  void CreateDevices() override;
};

class TDSoundInDevices : public TKQAudioDevices {
 public:
  explicit TDSoundInDevices(TCustomKQDriver* Driver);
  std::string SectionName() const override { return "DIRECTSOUND_INPUT"; }
  void CreateDevices() override;
};

class TKQDirectSoundDriver : public TKQListAudioDriver {
 public:
  using TKQListAudioDriver::TKQListAudioDriver;
  ~TKQDirectSoundDriver() override { FreeDevices(); }

  Byte DriverIndex() const override { return kAudioDriverDirectSound; }
  bool ShowSetupDialog() override;

  TDSoundInDevices* InputList() const { return static_cast<TDSoundInDevices*>(fIn); }
  TDSoundOutDevices* OutputList() const { return static_cast<TDSoundOutDevices*>(fOut); }

 protected:
  void NewLists(TKQAudioDevices*& In, TKQAudioDevices*& Out) override;
};

// The "DirectX DirectSound Setup" dialog lives in the ui and installs its
// launcher here; true when it closed with OK.
using TDSSetupDialogProc = bool (*)(TKQDirectSoundDriver* Driver);
void SetDSSetupDialogProc(TDSSetupDialogProc Proc);

extern const char* const kDSNoOutputDriversText;
extern const char* const kDSNoInputDriversText;
