// Plug-in libraries that lie, are damaged or misbehave: each is refused
// with a message naming the file and saying why, or hosted safely; the
// host keeps running in every case.
#include <fcntl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "foundation/app/vornaapp.h"
#include "platform/dynlib/dynlib.h"
#include "rack/rack/cardfiles.h"
#include "rack/tests/vst_testsupport.h"
#include "rack/vst/vstcrash.h"

namespace racktest {
namespace {

namespace fs = std::filesystem;
using InstrVSTMaster1::kFirstPluginParam;
using InstrVSTMaster1::TToneCellInstrument;

std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteAll(const fs::path& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

// The first Size bytes of a built library, as a copy cut short leaves it.
std::string Cut(const char* Built, size_t Size) { return ReadAll(Built).substr(0, Size); }

TEST(LibraryFileCheck, DamagedLibrariesAreRefusedBeforeMapping) {
  const std::string Good = ReadAll(VORNA_TEST_VST_EFFECT);
  ASSERT_GT(Good.size(), 4096u);
  std::string Why;
  ASSERT_TRUE(CheckLibraryFile(VORNA_TEST_VST_EFFECT, Why)) << Why;
  // Section headers pointing past the end of the file.
  std::string FarSections = Good;
  const uint64_t Far = uint64_t(1) << 40;
  std::memcpy(&FarSections[0x28], &Far, sizeof Far);
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Why;
  } Cases[] = {
      {"empty", "", "it is empty"},
      {"text", "#!/bin/sh\necho not a library\n", "no ELF header"},
      {"header only", Good.substr(0, 64), "outside the file"},
      {"a quarter", Good.substr(0, Good.size() / 4), "cut short"},
      {"half", Good.substr(0, Good.size() / 2), "cut short"},
      {"one byte short", Good.substr(0, Good.size() - 1), "cut short"},
      {"far sections", FarSections, "section headers"},
  };
  const fs::path Dir = fs::temp_directory_path() / ("vorna-elf-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  for (const Case& C : Cases) {
    const fs::path P = Dir / (std::string(C.Name) + ".so");
    WriteAll(P, C.Bytes);
    EXPECT_FALSE(CheckLibraryFile(P.string(), Why)) << C.Name;
    EXPECT_NE(Why.find(C.Why), std::string::npos) << C.Name << ": " << Why;
    std::string Error;
    EXPECT_EQ(LoadDynLib(P.string(), Error), nullptr) << C.Name;
    EXPECT_EQ(Error, Why) << C.Name;
  }
  fs::remove_all(Dir);
}

// Libraries nobody here wrote: every shared library of the system's lib
// folder and every installed plug-in passes the check whole.
TEST(LibraryFileCheck, TheSystemsLibrariesPass) {
  std::vector<std::string> Files;
  std::error_code Ec;
  for (const char* Dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/vst"})
    for (const auto& E : fs::recursive_directory_iterator(Dir, fs::directory_options::skip_permission_denied, Ec)) {
      if (Files.size() >= 400) break;
      const std::string P = E.path().string();
      if (!E.is_regular_file(Ec) || E.is_symlink(Ec) || P.find(".so") == std::string::npos) continue;
      char Magic[4] = {};
      std::ifstream(P, std::ios::binary).read(Magic, 4);
      if (std::memcmp(Magic, "\x7f" "ELF", 4) == 0) Files.push_back(P);
    }
  if (Files.size() < 10) GTEST_SKIP() << "no system libraries to look at";
  int Refused = 0;
  for (const std::string& F : Files) {
    std::string Why;
    if (!CheckLibraryFile(F, Why) && Why.find("another kind of machine") == std::string::npos) {
      ++Refused;
      ADD_FAILURE() << F << ": " << Why;
    }
  }
  EXPECT_EQ(Refused, 0);
}

// Memory the process has, and memory it does not.
TEST(LibraryFileCheck, AddressesAreCheckedAgainstTheProcessMemory) {
  static int Data = 0;
  int Stack[64] = {};
  EXPECT_TRUE(AddressRangeMapped(&Data, sizeof Data, TMapAccess::ReadWrite));
  EXPECT_TRUE(AddressRangeMapped(Stack, sizeof Stack, TMapAccess::ReadWrite));
  EXPECT_TRUE(AddressRangeMapped(reinterpret_cast<const void*>(&ReadAll), 1, TMapAccess::Execute));
  EXPECT_FALSE(AddressRangeMapped(&Data, sizeof Data, TMapAccess::Execute));
  EXPECT_FALSE(AddressRangeMapped(reinterpret_cast<const void*>(0x10), 8, TMapAccess::Read));
  EXPECT_FALSE(AddressRangeMapped(nullptr, 8, TMapAccess::Read));
  EXPECT_FALSE(AddressRangeMapped(reinterpret_cast<const void*>(~uintptr_t(0) - 4), 8, TMapAccess::Read));
}

class VstBadPluginTest : public VstRackTest {};

TEST_F(VstBadPluginTest, BadLibrariesAreRefusedWithTheFileAndTheReason) {
  struct Case {
    std::string Path;
    const char* Why;
  } Cases[] = {
      {Install(VORNA_TEST_VST_BADPOINTER, "BadPointer.so"), "answered a pointer outside the program's memory"},
      {Install(VORNA_TEST_VST_HUGEPARAMS, "HugeParams.so"), "claims 2147483647 parameters"},
      {Install(VORNA_TEST_VST_HUGEPROGRAMS, "HugePrograms.so"), "claims 2147483647 programs"},
      {Install(VORNA_TEST_VST_PLAIN, "Plain.so"), "exports no \"main\""},
      {Install(VORNA_TEST_VST_BADMAGIC, "BadMagic.so"), "is not a VST 2 effect"},
  };
  // Damaged files of the VST folder: cut short, empty and not a library.
  const fs::path Cut1 = fVst / "CutShort.so", Empty = fVst / "Empty.so", Text = fVst / "Text.so";
  WriteAll(Cut1, Cut(VORNA_TEST_VST_EFFECT, ReadAll(VORNA_TEST_VST_EFFECT).size() / 2));
  WriteAll(Empty, "");
  WriteAll(Text, "not a library at all\n");
  const Case Damaged[] = {
      {Cut1.string(), "cut short"}, {Empty.string(), "it is empty"}, {Text.string(), "no ELF header"}};
  const Integer Before = LivingToneCells();
  auto Check = [&](const Case& C) {
    gErrors.clear();
    EXPECT_FALSE(fRack->AddCard(C.Path, 0, 0, 5, false)) << C.Path;
    ASSERT_EQ(Errors().size(), 1u) << C.Path;
    const std::string E = Errors()[0];
    EXPECT_NE(E.find(C.Path), std::string::npos) << E;
    EXPECT_NE(E.find(C.Why), std::string::npos) << E;
    EXPECT_EQ(E.find("outside the card search folders"), std::string::npos) << E;
    EXPECT_EQ(fRack->FindSlotByID(5), nullptr);
    EXPECT_FALSE(LibraryMapped(C.Path)) << C.Path;
  };
  for (const Case& C : Cases) Check(C);
  for (const Case& C : Damaged) Check(C);
  EXPECT_EQ(LivingToneCells(), Before);
  EXPECT_EQ(fRack->CardCount(), 1);
  // The same files are told apart without being hosted.
  for (const Case& C : Damaged) {
    std::string Why;
    EXPECT_FALSE(CardFileRecognised(ClassifyCardFile(C.Path, Why))) << C.Path;
    EXPECT_NE(Why.find(C.Why), std::string::npos) << Why;
  }
}

TEST_F(VstBadPluginTest, AThousandCharacterNameIsKeptToTheNameLength) {
  const std::string Path = Install(VORNA_TEST_VST_LONGNAME, "LongName.so");
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 5, false)) << (Errors().empty() ? "" : Errors()[0]);
  TToneCellInstrument* C = Host(5);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->Plugin().FPluginName, std::string(TVSTPlugin::kMaxNameLength, 'N'));
  EXPECT_EQ(C->Plugin().FVendor, std::string(TVSTPlugin::kMaxNameLength, 'V'));
  EXPECT_EQ(C->FLabel.size(), 255u);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(fRack->DeleteCard(5));
}

TEST_F(VstBadPluginTest, NonFiniteOutputIsSilencedAtTheCardAndSaidOnce) {
  const std::string Path = Install(VORNA_TEST_VST_NAN, "Nan.so");
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 5, false)) << (Errors().empty() ? "" : Errors()[0]);
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 6, false));
  fRack->Connect(6, 0, 5, 0);
  fRack->Connect(5, 0, MasterID(*fRack), 0);
  TToneCellInstrument* C = Host(5);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->TakeNonFiniteMessage(), "");
  std::vector<Single> Buf(88);
  bool Finite = true;
  for (int i = 0; i < 100; ++i) {
    TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
    fRack->RenderBuffer(R);
    for (Single V : Buf) Finite = Finite && std::isfinite(V);
    for (Single V : C->FOutputs[0].OutputSum->FBlock) Finite = Finite && V == 0.0f;
  }
  EXPECT_TRUE(Finite);
  EXPECT_GE(C->NonFiniteBlocks(), 99);
  const std::string M = C->TakeNonFiniteMessage();
  EXPECT_NE(M.find(Path), std::string::npos) << M;
  EXPECT_EQ(C->TakeNonFiniteMessage(), "");
}

// Plug-ins that check the order of suspend and resume see every switch of
// the mains change them: load, play, reset, a new rate and the unload.
TEST_F(VstBadPluginTest, MainsAreSwitchedOnlyWhenTheyChange) {
  const std::string Path = Install(VORNA_TEST_VST_EFFECT, "Order.so");
  TVstProbe Probe(Path);
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 5, false));
  TToneCellInstrument* C = Host(5);
  ASSERT_NE(C, nullptr);
  EXPECT_TRUE(C->Plugin().MainsOn());
  for (int i = 0; i < 5; ++i) C->ProcessBlock();
  C->Reset();
  fRack->SetSampleRate(48000);
  EXPECT_TRUE(C->Plugin().MainsOn());
  EXPECT_TRUE(fRack->DeleteCard(5));
  EXPECT_EQ(Probe.BadMains(), 0);
}

// Debian's plug-ins assert on a suspend of a plug-in that never ran: their
// stderr stays free of assertions through load, play and unload.
TEST_F(VstBadPluginTest, RealPluginsPrintNoAssertions) {
  std::vector<std::string> Files;
  std::error_code Ec;
  for (const auto& E : fs::recursive_directory_iterator("/usr/lib/vst", Ec))
    if (E.path().extension() == ".so") Files.push_back(E.path().string());
  if (Files.empty()) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  const fs::path Log = fHome / "stderr.txt";
  fflush(stderr);
  const int Saved = dup(2);
  const int Fd = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(Fd, 0);
  dup2(Fd, 2);
  close(Fd);
  int Loaded = 0;
  for (const std::string& F : Files) {
    const std::string Copy = Install(F.c_str(), fs::path(F).filename().string());
    if (!fRack->AddCard(Copy, 0, 0, 5, false)) continue;
    ++Loaded;
    TToneCellInstrument* C = Host(5);
    C->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 60, 100, 1));
    for (int i = 0; i < 20; ++i) C->ProcessBlock();
    C->HandleEvent(MakeNoteEvent(kCardEventNoteOff, 60, 0, 1));
    C->Reset();
    for (int i = 0; i < 5; ++i) C->ProcessBlock();
    fRack->DeleteCard(5);
  }
  fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  const std::string Said = ReadAll(Log.string());
  EXPECT_EQ(Loaded, static_cast<int>(Files.size())) << (Errors().empty() ? "" : Errors()[0]);
  EXPECT_EQ(Said.find("assertion"), std::string::npos) << Said;
}

// A plug-in's editor reports its control moves from its own thread while
// the render and the card window use the same values under the card lock:
// the report waits for the lock, and a storm of them from another thread
// leaves the card and the plug-in agreeing.
TEST_F(VstBadPluginTest, AutomationWritesUnderTheCardLock) {
  const std::string Path = Install(VORNA_TEST_VST_EFFECT, "Auto.so");
  TVstProbe Probe(Path);
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 5, false));
  TToneCellInstrument* C = Host(5);
  ASSERT_NE(C, nullptr);
  const size_t Mix = kFirstPluginParam + 2;
  {
    std::atomic<bool> Done{false};
    AppLock.lock();
    const Integer Held = C->FControllers[Mix].Value;
    std::thread Editor([&] {
      Probe.Automate(2, 0.125f);
      Done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Done.load());
    EXPECT_EQ(C->FControllers[Mix].Value, Held);
    AppLock.unlock();
    Editor.join();
    EXPECT_EQ(C->FControllers[Mix].Value, VSTParamToInt(0.125f));
  }
  std::atomic<bool> Stop{false};
  std::thread Editor([&] {
    for (int i = 0; i < 20000 && !Stop; ++i) Probe.Automate(i % 3, (i % 100) / 100.0f);
    Probe.Automate(2, 0.75f);
  });
  for (int i = 0; i < 2000; ++i) {
    TAppLockGuard G;
    C->ProcessBlock();
    C->FControllers[kFirstPluginParam].Value = i % 32768;
    C->ParameterChanged(kFirstPluginParam);
  }
  Editor.join();
  Single V = 0;
  ASSERT_TRUE(C->Plugin().GetParameter(2, V));
  EXPECT_EQ(C->FControllers[Mix].Value, VSTParamToInt(0.75f));
  EXPECT_EQ(VSTParamToInt(V), VSTParamToInt(0.75f));
  // A plug-in that reports the host's own changes back is told once.
  Probe.SetEcho(1);
  C->FControllers[Mix].Value = VSTParamToInt(0.5f);
  C->ParameterChanged(static_cast<Integer>(Mix));
  EXPECT_EQ(Probe.Echoes(), 2);
  EXPECT_EQ(C->FControllers[Mix].Value, VSTParamToInt(0.5f));
}

}  // namespace
}  // namespace racktest

namespace racktest {
namespace {

// A project whose plug-in file was damaged since it was saved opens with
// that card kept (and written back) and a message that says why.
TEST_F(VstBadPluginTest, ADamagedPluginFileInAProjectIsKeptAndSaidWhy) {
  const std::string Path = Install(VORNA_TEST_VST_EFFECT, "Later.so");
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 6, false));
  const TSynthConfig Config = fRack->BuildConfig();
  fRack->DeleteCard(6);
  WriteAll(Path, Cut(VORNA_TEST_VST_EFFECT, 3000));
  gErrors.clear();
  ASSERT_TRUE(fRack->ApplyConfig(Config));
  EXPECT_EQ(Host(6), nullptr);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(Path), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find("cut short"), std::string::npos) << Errors()[0];
  bool Kept = false;
  for (const TSynthConfigParms& R : fRack->BuildConfig()) Kept = Kept || (R.LibraryName == Path && R.CardID == 6);
  EXPECT_TRUE(Kept);
}

}  // namespace
}  // namespace racktest

namespace racktest {
namespace {

// A plug-in that ends the program as it loads cannot be caught in the
// process; the next open of a project that uses it keeps its card without
// running it again, and says so.
TEST_F(VstBadPluginTest, APluginThatBroughtTheStudioDownIsKeptUnloadedNextTime) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  const std::string Path = Install(VORNA_TEST_VST_CRASH, "Crash.so");
  EXPECT_FALSE(VSTPluginCrashedBefore(Path));
  // Killed by the signal (a sanitizer build reports it and exits instead).
  auto Crashed = [](int Status) { return WIFSIGNALED(Status) || (WIFEXITED(Status) && WEXITSTATUS(Status) != 0); };
  EXPECT_EXIT(fRack->AddCard(Path, 0, 0, 7, false), Crashed, "");
  EXPECT_TRUE(VSTPluginCrashedBefore(Path));
  TSynthConfigParms R;
  R.CardID = 7;
  R.LibraryName = Path;
  gErrors.clear();
  ASSERT_TRUE(fRack->ApplyConfig({R}));
  EXPECT_EQ(fRack->FindSlotByID(7), nullptr);
  EXPECT_FALSE(LibraryMapped(Path));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(VSTCrashedText(Path)), std::string::npos) << Errors()[0];
  bool Kept = false;
  for (const TSynthConfigParms& C : fRack->BuildConfig()) Kept = Kept || (C.LibraryName == Path && C.CardID == 7);
  EXPECT_TRUE(Kept);
  // Other plug-ins load as before, and the mark goes when the user asks
  // for the plug-in again.
  const std::string Good = Install(VORNA_TEST_VST_EFFECT, "Fine.so");
  EXPECT_TRUE(fRack->AddCard(Good, 0, 0, 8, false));
  EXPECT_FALSE(VSTPluginCrashedBefore(Good));
  ForgetVSTCrash(Path);
  EXPECT_FALSE(VSTPluginCrashedBefore(Path));
}

}  // namespace
}  // namespace racktest
