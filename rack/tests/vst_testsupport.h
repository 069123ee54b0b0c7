// Set-up of the VST host tests: a rack whose VST folder holds copies of the
// test plug-in, and a probe that reads the plug-in's log through the same
// loaded library the host card uses.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "rack/tests/rack_testsupport.h"
#include "rack/vst/vsthostcard.h"

namespace racktest {

// The test plug-in's exports, looked up in the library loaded from Path.
struct TVstProbe {
  explicit TVstProbe(const std::string& Path) {
    Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    auto Get = [this](auto& F, const char* Name) { F = reinterpret_cast<std::decay_t<decltype(F)>>(dlsym(Handle, Name)); };
    Get(LogCount, "testvst_log_count");
    Get(LogEntry, "testvst_log_entry");
    Get(ClearLog, "testvst_clear_log");
    Get(ProcessCalls, "testvst_process_calls");
    Get(Frames, "testvst_frames");
    Get(Calls, "testvst_calls");
    Get(UnmaskedCalls, "testvst_unmasked_calls");
    Get(OpenCount, "testvst_open_count");
    Get(BadMains, "testvst_bad_mains");
    Get(SetEcho, "testvst_set_echo");
    Get(Echoes, "testvst_echoes");
    Get(SampleRate, "testvst_sample_rate");
    Get(BlockSize, "testvst_block_size");
    Get(EditorWindow, "testvst_editor_window");
    Get(Program, "testvst_program");
    Get(EditOpens, "testvst_edit_opens");
    Get(EditCloses, "testvst_edit_closes");
    Get(LastProgramName, "testvst_last_program_name");
    Get(Automate, "testvst_automate");
    Get(AskHost, "testvst_ask_host");
  }
  ~TVstProbe() {
    if (Handle) dlclose(Handle);
  }
  TVstProbe(const TVstProbe&) = delete;
  TVstProbe& operator=(const TVstProbe&) = delete;

  struct TEntry {
    int Kind, A, B, C;
  };
  std::vector<TEntry> Log() const {
    std::vector<TEntry> R;
    for (int i = 0; i < LogCount(); ++i) {
      TEntry E{};
      LogEntry(i, &E.Kind, &E.A, &E.B, &E.C);
      R.push_back(E);
    }
    return R;
  }
  // The MIDI messages of the log as (status, data 1, data 2).
  std::vector<std::array<int, 3>> Midi() const {
    std::vector<std::array<int, 3>> R;
    for (const TEntry& E : Log())
      if (E.Kind == 0) R.push_back({E.A, E.B, E.C});
    return R;
  }

  void* Handle = nullptr;
  int (*LogCount)() = nullptr;
  void (*LogEntry)(int, int*, int*, int*, int*) = nullptr;
  void (*ClearLog)() = nullptr;
  int (*ProcessCalls)() = nullptr;
  int (*Frames)() = nullptr;
  int (*Calls)() = nullptr;
  int (*UnmaskedCalls)() = nullptr;
  int (*OpenCount)() = nullptr;
  int (*BadMains)() = nullptr;
  void (*SetEcho)(int) = nullptr;
  int (*Echoes)() = nullptr;
  float (*SampleRate)() = nullptr;
  int (*BlockSize)() = nullptr;
  unsigned long (*EditorWindow)() = nullptr;
  int (*Program)() = nullptr;
  int (*EditOpens)() = nullptr;
  int (*EditCloses)() = nullptr;
  const char* (*LastProgramName)() = nullptr;
  void (*Automate)(int, float) = nullptr;
  intptr_t (*AskHost)(int32_t, void*) = nullptr;
};

// Whether a library of that path is mapped into this process.
inline bool LibraryMapped(const std::string& Path) {
  std::ifstream Maps("/proc/self/maps");
  const std::string Canon = std::filesystem::weakly_canonical(Path).string();
  for (std::string Line; std::getline(Maps, Line);)
    if (Line.find(Canon) != std::string::npos) return true;
  return false;
}

class VstRackTest : public RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    VornaApplicationStartup();
    fVst = fHome / "vst";
    std::filesystem::create_directories(fVst);
    ASSERT_TRUE(VornaApp->Paths->AddPath(pkVSTInstr, fVst.string()));
    fRack = std::make_unique<TSynth>();
    fRack->Initialize();
  }
  void TearDown() override {
    fRack.reset();
    VornaApplicationShutdown();
    RackTest::TearDown();
  }
  // A copy of a built test plug-in in Dir (the VST folder by default).
  std::string Install(const char* Built, const std::string& Name, std::filesystem::path Dir = {}) {
    if (Dir.empty()) Dir = fVst;
    std::filesystem::create_directories(Dir);
    const auto To = Dir / Name;
    std::filesystem::copy_file(Built, To, std::filesystem::copy_options::overwrite_existing);
    return To.string();
  }
  InstrVSTMaster1::TToneCellInstrument* Host(Integer ID) {
    TToneCellSlot* S = fRack->FindSlotByID(ID);
    return S ? dynamic_cast<InstrVSTMaster1::TToneCellInstrument*>(CardOf(S->Card)) : nullptr;
  }
  std::filesystem::path fVst;
  std::unique_ptr<TSynth> fRack;
};

}  // namespace racktest
