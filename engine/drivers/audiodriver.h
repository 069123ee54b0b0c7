// The engine's audio driver, chosen by index (AUDIO DRIVERINDEX): 0 system
// wave devices, 1 the second system driver, 2 null, 4 silent. The null and
// silent drivers own no devices, open nothing and publish empty port tables,
// so the engine runs on a machine without a sound card. Drivers with real
// devices register a factory for their index; until one is registered the
// index runs the null driver.
#pragma once

#include <string>
#include <vector>

#include "engine/drivers/kqdriverbase.h"
#include "foundation/audio/wavehelpers.h"

class TKQAudioDriver : public TKQSoundDriver {
 public:
  explicit TKQAudioDriver(TKQSoundEngine* Engine);

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  virtual Integer GetLatencyBuffers() { return 1; }
  virtual void ListDevices(std::vector<std::string>& Strings) { Strings.clear(); }
  virtual Integer GetInputDeviceCount() { return 0; }
  virtual Integer GetInputBufferCount() { return 4; }
  virtual Integer GetInputBufferLength() { return 512; }
  virtual TWaveFormat* GetOutputFormat() { return &fDefaultFormat; }
  virtual Integer GetOutputLatency() { return 0; }
  virtual Integer GetInputLatency() { return 0; }

  // Selects the system's default output device when no output is
  // selected; the device selected, or nullptr.
  virtual TKQDevice* PreselectDefaultOutput() { return nullptr; }

  // The driver's index in the configuration.
  virtual Byte DriverIndex() const = 0;

 protected:
  TWaveFormat fDefaultFormat{};
};

class TKQNullAudioDriver : public TKQAudioDriver {
 public:
  using TKQAudioDriver::TKQAudioDriver;
  Byte DriverIndex() const override { return kAudioDriverNull; }
  bool ShowSetupDialog() override;
};

class TKQSilentDriver : public TKQAudioDriver {
 public:
  using TKQAudioDriver::TKQAudioDriver;
  Byte DriverIndex() const override { return kAudioDriverSilent; }
};

extern const char* const kNullDriverSetupText;

using TKQAudioDriverFactory = TKQAudioDriver* (*)(TKQSoundEngine* Engine);

// Installs (or with nullptr removes) the factory of a driver index. The
// engine calls CreateDevices on a new driver right after its construction. The null
// and silent drivers are built in and cannot be replaced.
void RegisterAudioDriverClass(Byte Index, TKQAudioDriverFactory Factory);
// True for the indices the configuration may hold: 0, 1, 2 and 4.
bool IsValidAudioDriverIndex(Integer Index);
bool AudioDriverClassRegistered(Byte Index);
// The driver of Index, or nullptr when no driver class serves it.
TKQAudioDriver* CreateAudioDriverOfIndex(Byte Index, TKQSoundEngine* Engine);
