// System wave devices (the audio driver of index 0): one object per wave
// output or input of the machine, each pumped by its own timer. The output
// pump asks the engine for audio two slices at a time, converts it to
// 16-bit samples and keeps the device's buffer queue filled; the input pump
// hands recorded samples to the engine in blocks of 1024.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/devices/audiodevices.h"
#include "engine/drivers/audiodriver.h"
#include "engine/drivers/listaudiodriver.h"
#include "platform/wavedev/wavedev.h"

// The conversion of one engine float to a 16-bit sample: 1.0 is 4096 steps,
// Dither (in steps) is added, the result rounds to nearest (ties to even)
// and clips to the 16-bit range.
SmallInt ConvertToPCM16(Single X, Single Dither);

class TMMAudioDevice : public TAudioDevice {
 public:
  using TAudioDevice::TAudioDevice;
  bool BuffersAllocated() const { return fBuffersAllocated; }
  bool HeadersPrepared() const { return fHeadersPrepared; }

 protected:
  // Gives up the device after its server stopped answering; runs on the
  // pump's own thread and never waits for the engine's.
  void DeviceLost(bool Output);
  virtual void ReleaseHandle() = 0;

  bool fBuffersAllocated = false;
  bool fHeadersPrepared = false;
  TWaveHandle fHandle = 0;
  TWaveCaps fCaps;
  std::vector<TWaveHdr> fHeaders;
  std::vector<char> fHeaderData;
};

class TMMAudioOutDevice : public TMMAudioDevice {
 public:
  explicit TMMAudioOutDevice(TKQDEvices* List);
  ~TMMAudioOutDevice() override;

  void SetDeviceId(SmallInt Number) override;
  ShortString GetName() override { return fCaps.ProductName; }
  Integer GetDriverVersion() override { return Integer(fCaps.DriverVersion); }
  Integer GetHandle() override { return fOpen ? fHandle : 0; }
  void Open() override;
  void Close() override;
  void Pump(TSoundEngineTimerInfo* TickInfo) override;

  // State the tests look at.
  Integer Owed() const { return fOwed; }
  Integer Queued() const { return fQueued.load(); }
  Integer NextHeader() const { return fNextHeader; }
  bool HeaderInUse(Integer I) const { return fInUse[size_t(I)].load(); }
  Integer RingSize() const { return Integer(fRing.size()); }
  SmallInt RingSample(Integer I) const { return fRing[size_t(I)]; }
  Integer FloatsPerSlice() const { return fFloatsPerSlice; }

 protected:
  // The render buffer, ring and headers for Length samples per header.
  void AllocateBuffers(Integer Length, Integer Count);
  // Moves the next Length samples of the ring into a header's data.
  void FillHeader(TWaveHdr& Header, Integer Length);
  void ReleaseHandle() override;
  static void DoneCallback(TWaveHandle Handle, uint32_t Msg, void* Instance, TWaveHdr* Header);
  void FreeBuffers();
  // Renders and converts two slices into the ring.
  void RenderPair();

  std::vector<SmallInt> fRing;
  // The mixer's scratch for this device's pump alone.
  std::vector<float> fMixScratch;
  std::unique_ptr<std::atomic<bool>[]> fInUse;
  Integer fNextHeader = 0;
  Integer fMsCounter = 0;
  Integer fFloatsPerSlice = 88;
  uint32_t fRandom = 0x2545F491u;
};

class TMMAudioInDevice : public TMMAudioDevice {
 public:
  explicit TMMAudioInDevice(TKQDEvices* List);
  ~TMMAudioInDevice() override;

  void SetDeviceId(SmallInt Number) override;
  ShortString GetName() override { return fCaps.ProductName; }
  Integer GetDriverVersion() override { return Integer(fCaps.DriverVersion); }
  Integer GetHandle() override { return fOpen ? fHandle : 0; }
  void Open() override;
  void Close() override;
  void Pump(TSoundEngineTimerInfo* TickInfo) override;
  // A filled buffer from the system (its callback thread).
  void HandleData(TWaveHdr* Header);

  // Bytes of one recorded sample and of the whole ring.
  Integer SampleBytes() const { return fSampleBytes; }
  Integer RingBytes() const { return Integer(fRing.size()); }
  Integer Available() const { return fQueued.load(); }

 protected:
  struct UserRecord {
    TWaveHandle Handle;
    TWaveFormat* Format;
    Integer Device;
  };
  void ReleaseHandle() override;
  static void DataCallback(TWaveHandle Handle, uint32_t Msg, void* Instance, TWaveHdr* Header);
  void FreeBuffers();

  std::vector<Byte> fRing;  // BUFFERCOUNT x BUFFERLENGTH samples
  std::vector<Byte> fBlock;
  std::vector<UserRecord> fUser;
  Integer fSampleBytes = 2;
};

// What the two system wave lists store and start with.
TAudioListDefaults MMOutputListDefaults();
TAudioListDefaults MMInputListDefaults();

class TMMAudioDevices : public TKQAudioDevices {
 public:
  TMMAudioDevices(TCustomKQDriver* Driver, const TAudioListDefaults& Defaults);
};

class TMMAudioOutDevices : public TMMAudioDevices {
 public:
  explicit TMMAudioOutDevices(TCustomKQDriver* Driver);
  std::string SectionName() const override { return "WINDOWSAUDIO_OUTPUT"; }
  void CreateDevices() override;
  Integer DefaultDeviceIndex() const override;
  // As the base, but on a first start (no stored buffer length) on a server
  // with a fixed period the buffers follow that period.
  void LoadSettings() override;
};

class TMMAudioInDevices : public TMMAudioDevices {
 public:
  explicit TMMAudioInDevices(TCustomKQDriver* Driver);
  std::string SectionName() const override { return "WINDOWSAUDIO_INPUT"; }
  void CreateDevices() override;
};

class TKQWindowsMMDriver : public TKQListAudioDriver {
 public:
  using TKQListAudioDriver::TKQListAudioDriver;
  ~TKQWindowsMMDriver() override { FreeDevices(); }

  Byte DriverIndex() const override { return kAudioDriverWindowsMM; }
  bool ShowSetupDialog() override;
  void ListDevices(std::vector<std::string>& Strings) override {}

  TMMAudioInDevices* InputList() const { return static_cast<TMMAudioInDevices*>(fIn); }
  TMMAudioOutDevices* OutputList() const { return static_cast<TMMAudioOutDevices*>(fOut); }

 protected:
  void NewLists(TKQAudioDevices*& In, TKQAudioDevices*& Out) override;
};

// The "Windows MME Audio Setup" dialog lives in the ui and installs its
// launcher here; it returns true when closed with OK. Without one the
// dialog counts as cancelled.
using TMMESetupDialogProc = bool (*)(TKQWindowsMMDriver* Driver);
void SetMMESetupDialogProc(TMMESetupDialogProc Proc);

extern const char* const kWaveSyncDriverText;
extern const char* const kWaveNotSampleAccurateText;
