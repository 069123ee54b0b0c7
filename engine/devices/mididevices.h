// System MIDI devices and the MIDI driver that owns them: every MIDI input
// and output port of the machine, opened when the engine asks. Incoming
// short messages go straight from the system's callback thread to the
// engine's MIDI destinations.
#pragma once

#include "engine/drivers/mididriver.h"
#include "platform/mididev/mididev.h"

class TMidiDevice : public TKQDevice {
 public:
  using TKQDevice::TKQDevice;

 protected:
  // What every MIDI device passes when it opens.
  TMidiCallback fCallback = nullptr;
  void* fCallbackInstance = nullptr;
  uint32_t fOpenFlags = kMidiCallbackFunction;
  TMidiCaps fCaps;
  TMidiHandle fHandle = 0;
};

class TMidiInDevice : public TMidiDevice {
 public:
  explicit TMidiInDevice(TKQDEvices* List);
  ~TMidiInDevice() override;
  void SetDeviceId(SmallInt Number) override;
  ShortString GetName() override { return fCaps.ProductName; }
  Integer GetDriverVersion() override { return Integer(fCaps.DriverVersion); }
  Integer GetHandle() override { return fOpen ? fHandle : 0; }
  void Open() override;
  void Close() override;
  // One short message from the system (its callback thread).
  void HandleData(uint32_t Message);

 private:
  static void Callback(TMidiHandle Handle, uint32_t Msg, void* Instance, uint32_t Param1,
                       uint32_t Param2);
};

class TMidiOutDevice : public TMidiDevice {
 public:
  explicit TMidiOutDevice(TKQDEvices* List);
  ~TMidiOutDevice() override;
  void SetDeviceId(SmallInt Number) override;
  ShortString GetName() override { return fCaps.ProductName; }
  Integer GetDriverVersion() override { return Integer(fCaps.DriverVersion); }
  Integer GetHandle() override { return fOpen ? fHandle : 0; }
  void Open() override;
  void Close() override;

 private:
  static void Callback(TMidiHandle Handle, uint32_t Msg, void* Instance, uint32_t Param1,
                       uint32_t Param2);
};

class TMidiDevices : public TKQDEvices {
 public:
  using TKQDEvices::TKQDEvices;
  bool DevicesUnchanged() override;
};

class TMidiInDevices : public TMidiDevices {
 public:
  explicit TMidiInDevices(TCustomKQDriver* Driver);
  std::string SectionName() const override { return "MIDI_IN"; }
  void CreateDevices() override;
};

class TMidiOutDevices : public TMidiDevices {
 public:
  explicit TMidiOutDevices(TCustomKQDriver* Driver);
  std::string SectionName() const override { return "MIDI_OUT"; }
  void CreateDevices() override;
};

// The MIDI driver with the system's devices.
class TKQSystemMidiDriver : public TKQMidiDriver {
 public:
  explicit TKQSystemMidiDriver(TKQSoundEngine* Engine);
  ~TKQSystemMidiDriver() override;
  void CreateDevices() override;
  bool ShowSetupDialog() override;
  void SendShortMessage(Integer Handle, Cardinal Message) override;
  Integer SendLongMessage(Integer Handle, const Byte* Data, Integer Size) override;
};

// The "Midi Setup" dialog lives in the ui and installs its launcher here.
using TMidiSetupDialogProc = bool (*)(TKQMidiDriver* Driver);
void SetMidiSetupDialogProc(TMidiSetupDialogProc Proc);

extern const char* const kNoMidiInputText;
extern const char* const kNoMidiOutputText;
