// Fakes of a driver with an input and an output list and of a MIDI driver
// whose devices start unselected, as a new system's devices are.
#pragma once

#include "engine/drivers/listaudiodriver.h"
#include "engine/drivers/mididriver.h"
#include "engine/tests/enginetestsupport.h"

namespace enginetest {

// Lists whose devices start unselected; the system's default is the
// second of three.
class StartList : public TKQAudioDevices {
 public:
  StartList(TCustomKQDriver* d, std::string section, std::vector<std::string> names)
      : TKQAudioDevices(d, TAudioListDefaults{}), fSection(std::move(section)) {
    for (size_t i = 0; i < names.size(); ++i) AddDevice(new FakeDevice(this, names[i], Integer(i) + 1));
  }
  std::string SectionName() const override { return fSection; }
  Integer DefaultDeviceIndex() const override { return 1; }

 private:
  std::string fSection;
};

class StartDriver : public TKQListAudioDriver {
 public:
  explicit StartDriver(TKQSoundEngine* e, Byte Index = kAudioDriverWindowsMM) : TKQListAudioDriver(e), fIndex(Index) {}
  ~StartDriver() override { FreeDevices(); }
  Byte DriverIndex() const override { return fIndex; }

 protected:
  void NewLists(TKQAudioDevices*& In, TKQAudioDevices*& Out) override {
    In = new StartList(this, "START_IN", {"mic"});
    Out = new StartList(this, "START_OUT", {"hdmi", "speakers", "usb"});
  }
  Byte fIndex;
};

class PlainMidiList : public TKQDEvices {
 public:
  PlainMidiList(TCustomKQDriver* d, std::string section, std::vector<std::string> names)
      : TKQDEvices(d), fSection(std::move(section)) {
    for (size_t i = 0; i < names.size(); ++i) AddDevice(new FakeDevice(this, names[i], 100 + Integer(i)));
  }
  std::string SectionName() const override { return fSection; }

 private:
  std::string fSection;
};

class StartMidiDriver : public TKQMidiDriver {
 public:
  using TKQMidiDriver::TKQMidiDriver;
  void CreateDevices() override {
    FreeDevices();
    fInputList = new PlainMidiList(this, "MIDI_IN", {"keys"});
    fOutputList = new PlainMidiList(this, "MIDI_OUT", {"synth", "drums"});
    fListsCreated = true;
  }
};

}  // namespace enginetest
