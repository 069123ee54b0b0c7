// The MIDI driver's sections of SoundEngine.CFG ("MIDIVARS", "MIDI_IN",
// "MIDI_OUT"), read as the engine reads them when it makes its MIDI driver:
// the numbers of the MIDI setup, which devices are chosen, the check that
// the system's devices are still the stored ones, and the port tables.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/drivers/mididriver.h"
#include "engine/soundengine.h"
#include "foundation/fuzz/fuzzsupport.h"

namespace {

class TFuzzMidiDevice : public TKQDevice {
 public:
  TFuzzMidiDevice(TKQDEvices* List, std::string Name, Integer Handle)
      : TKQDevice(List), FName(std::move(Name)), FHandle(Handle) {}
  ShortString GetName() override { return FName; }
  Integer GetHandle() override { return fOpen ? FHandle : 0; }
  void Open() override { fOpen = fSelected; }
  void Close() override { fOpen = false; }

 private:
  std::string FName;
  Integer FHandle;
};

class TFuzzMidiList : public TKQDEvices {
 public:
  TFuzzMidiList(TCustomKQDriver* Driver, std::string Section, std::vector<std::string> Names)
      : TKQDEvices(Driver), FSection(std::move(Section)) {
    for (size_t i = 0; i < Names.size(); ++i) AddDevice(new TFuzzMidiDevice(this, Names[i], 100 + Integer(i)));
  }
  std::string SectionName() const override { return FSection; }

 private:
  std::string FSection;
};

// Two inputs and three outputs, as a system with a few ports has.
class TFuzzMidiDriver : public TKQMidiDriver {
 public:
  using TKQMidiDriver::TKQMidiDriver;
  void CreateDevices() override {
    FreeDevices();
    fInputList = new TFuzzMidiList(this, "MIDI_IN", {"keys", "pads"});
    fOutputList = new TFuzzMidiList(this, "MIDI_OUT", {"synth", "drums", "Midi Through Port-0"});
    fListsCreated = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  SetMidiDriverFactory([](TKQSoundEngine* E) -> TKQMidiDriver* { return new TFuzzMidiDriver(E); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vornafuzz::WriteBytes(SoundEngineConfigPath(), Data, Size);
  TKQSoundEngine Engine;
  Engine.LoadConfig();
  Engine.CreateMidiDriver();
  TKQMidiDriver* Midi = Engine.MidiDriver();
  vornafuzz::Require(Midi != nullptr, "a MIDI driver");
  Midi->DevicesUnchanged();
  Midi->BuildPortTables();
  Midi->SetOutputActive(true);
  Midi->SetInputActive(true);
  Midi->SetInputActive(false);
  Midi->SetOutputActive(false);
  // The settings written back (with whatever else the file held) read
  // again as the same choice of devices.
  std::vector<bool> Chosen;
  for (TKQDEvices* L : {Midi->InputList(), Midi->OutputList()})
    for (Integer i = 0; i < L->DeviceCount(); ++i) Chosen.push_back(L->Device(i)->Selected());
  Engine.FreeMidiDriver();
  Engine.CreateMidiDriver();
  Midi = Engine.MidiDriver();
  std::vector<bool> Again;
  for (TKQDEvices* L : {Midi->InputList(), Midi->OutputList()})
    for (Integer i = 0; i < L->DeviceCount(); ++i) Again.push_back(L->Device(i)->Selected());
  vornafuzz::Require(Chosen == Again, "the chosen devices read back");
  Engine.FreeMidiDriver();
  return 0;
}
