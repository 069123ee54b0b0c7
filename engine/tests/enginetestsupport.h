// Shared set-up of the engine tests: a fresh home folder, captured message
// boxes and notifications, and fake device drivers that record what opens.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/soundengine.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"

namespace enginetest {

// Lets engine tests run without sound hardware, on drivers kept in memory. A driver builds lists
// of fake devices, whose opening and closing goes to gEvents, while MIDI sends go to gSent and
// gLongSent and the engine's messages to gErrors and gInfos. The message, note and event logs are
// guarded by gLogLock. The fixture empties the logs and makes a new home folder before a test,
// then releases the engine before it removes handlers, drivers and folder.
inline std::vector<std::string> gErrors, gInfos, gEvents;
inline std::vector<TQNMessage> gNotes;
inline std::mutex gLogLock;

// Stores a copy, so a test can look at the note after the sender's own message is gone.
inline void Note(TQNMessage* m) {
  std::lock_guard<std::mutex> g(gLogLock);
  gNotes.push_back(*m);
}

inline std::vector<Integer> NoteCodes() {
  std::lock_guard<std::mutex> g(gLogLock);
  std::vector<Integer> out;
  for (const auto& m : gNotes) out.push_back(m.Msg);
  return out;
}

inline void Event(const std::string& e) {
  std::lock_guard<std::mutex> g(gLogLock);
  gEvents.push_back(e);
}

// A device that opens when selected and logs "<name>+" / "<name>-".
class FakeDevice : public TKQDevice {
 public:
  FakeDevice(TKQDEvices* list, std::string name, Integer handle)
      : TKQDevice(list), fName(std::move(name)), fHandle(handle) {}
  // The base destructor can no longer reach this class's Close, so it is called here; deleting an
  // open device still logs its "-".
  ~FakeDevice() override { Close(); }
  ShortString GetName() override { return fName; }
  // A closed device gives 0, but so does an open one numbered 0, as the audio devices are. Only
  // the MIDI outputs (100 to 102) tell open from closed by their handle.
  Integer GetHandle() override { return fOpen ? fHandle : 0; }
  void Open() override {
    // Opening an open device logs "-" and then "+". If it was deselected meanwhile, only the "-"
    // appears and it stays closed.
    if (fOpen) Close();
    if (!fSelected) return;
    fOpen = true;
    Event(fName + "+");
  }
  void Close() override {
    // A second Close logs nothing, so each "-" in gEvents answers one "+".
    if (!fOpen) return;
    fOpen = false;
    Event(fName + "-");
  }

 private:
  std::string fName;
  Integer fHandle;
};

class FakeList : public TKQDEvices {
 public:
  FakeList(TCustomKQDriver* driver, std::string section, std::vector<std::string> names,
           Integer firstHandle)
      : TKQDEvices(driver), fSection(std::move(section)) {
    for (size_t i = 0; i < names.size(); ++i)
      AddDevice(new FakeDevice(this, names[i], firstHandle + Integer(i)));
  }
  std::string SectionName() const override { return fSection; }
  // Selecting comes after the stored settings are read, so whatever they say about selection, Open
  // will not turn a device away.
  void LoadSettings() override {
    TKQDEvices::LoadSettings();
    for (Integer i = 0; i < DeviceCount(); ++i) Device(i)->SetSelected(true);
  }

 private:
  std::string fSection;
};

// Stands where the system wave-device driver will register (index 0).
class FakeAudioDriver : public TKQAudioDriver {
 public:
  using TKQAudioDriver::TKQAudioDriver;
  ~FakeAudioDriver() override { FreeDevices(); }
  Byte DriverIndex() const override { return kAudioDriverWindowsMM; }
  void CreateDevices() override {
    // Makes a repeated call replace the old lists instead of leaking them.
    FreeDevices();
    fIn = new FakeList(this, "TEST_AUDIO_IN", {"ain"}, 0);
    fOut = new FakeList(this, "TEST_AUDIO_OUT", {"aout"}, 0);
    fListsCreated = true;
  }
  void FreeDevices() override {
    delete fIn;
    delete fOut;
    fIn = fOut = nullptr;
    fListsCreated = false;
  }
  void LoadSettings() override { fIn->LoadSettings(), fOut->LoadSettings(); }
  void SaveSettings() override { fIn->SaveSettings(), fOut->SaveSettings(); }
  bool DevicesUnchanged() override { return fIn->DevicesUnchanged() && fOut->DevicesUnchanged(); }
  void StartOutput() override {
    // Without a request the driver does not count as started, so a later StopOutput closes nothing
    // and logs no event.
    fOutputStarted = fOutputRequested;
    if (fOutputRequested) fOut->OpenAll();
  }
  void StopOutput() override {
    if (fOutputStarted) fOut->CloseAll();
    fOutputStarted = false;
  }
  void StartInput() override {
    fInputStarted = fInputRequested;
    if (fInputRequested) fIn->OpenAll();
  }
  void StopInput() override {
    if (fInputStarted) fIn->CloseAll();
    fInputStarted = false;
  }
  void BuildPortTables() override {
    FreePortTables();
    FillPortTable(fIn, fInputPortTable);
    FillPortTable(fOut, fOutputPortTable);
    fPortTablesBuilt = true;
  }
  Integer GetOutputLatency() override { return 557; }

  FakeList* fIn = nullptr;
  FakeList* fOut = nullptr;
};

inline TKQAudioDriver* MakeFakeAudioDriver(TKQSoundEngine* e) { return new FakeAudioDriver(e); }

inline std::vector<std::pair<Integer, Cardinal>> gSent;
inline std::vector<std::pair<Integer, std::vector<Byte>>> gLongSent;
inline Integer gLongResult = 0;  // what the fake driver answers a SysEx send

class FakeMidiDriver : public TKQMidiDriver {
 public:
  using TKQMidiDriver::TKQMidiDriver;
  void CreateDevices() override {
    FreeDevices();
    fInputList = new FakeList(this, "MIDI_IN", {"min"}, 0);
    // Handles run on from 100, so "mout2" has 102 and gSent shows which port a message went to.
    fOutputList = new FakeList(this, "MIDI_OUT", {"mout0", "mout1", "mout2"}, 100);
    fListsCreated = true;
  }
  void SendShortMessage(Integer handle, Cardinal message) override {
    gSent.push_back({handle, message});
  }
  Integer SendLongMessage(Integer handle, const Byte* data, Integer size) override {
    // The bytes are copied and logged before the answer is given, so a send refused through
    // gLongResult is still recorded.
    gLongSent.push_back({handle, std::vector<Byte>(data, data + size)});
    return gLongResult;
  }
};

inline TKQMidiDriver* MakeFakeMidiDriver(TKQSoundEngine* e) { return new FakeMidiDriver(e); }

// A file's bytes, and a little-endian 32-bit value among them.
inline std::vector<Byte> FileBytes(const std::string& Name) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream f(Name, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
}
inline Cardinal LE32(const std::vector<Byte>& b, size_t at) {
  // Needs four bytes from at onwards. Bytes 78 56 34 12 give 0x12345678. The casts come before the
  // shifts so that a top byte of 0x80 or more does not overflow a signed int.
  return Cardinal(b[at]) | Cardinal(b[at + 1]) << 8 | Cardinal(b[at + 2]) << 16 |
         Cardinal(b[at + 3]) << 24;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates tests within one process and the process id separates test programs
    // running side by side.
    static int serial = 0;
    fHome = std::filesystem::temp_directory_path() /
            ("vorna-engine-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // A process id can come round again, so a folder left by an earlier run is emptied first.
    std::filesystem::remove_all(fHome);
    std::filesystem::create_directories(fHome);
    ::setenv("VORNA_HOME", fHome.c_str(), 1);
    InitializeBaseFolders();
    // These logs are global and would otherwise carry one test's entries into the next.
    gErrors.clear(), gInfos.clear(), gEvents.clear(), gNotes.clear(), gSent.clear();
    gLongSent.clear(), gLongResult = 0;
    SetErrorMessageHandler([](const std::string& t) {
      std::lock_guard<std::mutex> g(gLogLock);
      gErrors.push_back(t);
    });
    SetSoundEngineInfoProc([](const std::string& t) {
      std::lock_guard<std::mutex> g(gLogLock);
      gInfos.push_back(t);
    });
  }
  // Releases until no engine is left, since a test that stopped early may still hold clients. This
  // goes first, while the message handlers and the home folder still exist for whatever the engine
  // does as it closes.
  void TearDown() override {
    while (SoundEngine() != nullptr) ReleaseSoundEngine();
    SetErrorMessageHandler(nullptr);
    SetSoundEngineInfoProc(nullptr);
    SetSoundSetupDialogProc(nullptr);
    RegisterAudioDriverClass(kAudioDriverWindowsMM, nullptr);
    RegisterAudioDriverClass(kAudioDriverDirectSound, nullptr);
    SetMidiDriverFactory(nullptr);
    std::filesystem::remove_all(fHome);
  }

  std::string ConfigPath() const { return SystemDir + "Config/SoundEngine.CFG"; }
  void WriteConfig(const std::string& text) const {
    // Binary mode keeps "\r\n" as the test wrote it. The temporary stream closes at the end of the
    // statement, so the text is on disk before the engine is started.
    std::ofstream(ConfigPath(), std::ios::binary) << text;
  }
  std::string ReadConfig() const {
    std::ifstream f(ConfigPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::filesystem::path fHome;
};

}  // namespace enginetest
