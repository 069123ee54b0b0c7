// Levels through real plug-ins (Debian's dpf-plugins-vst): an effect at its
// neutral settings passes its input at the input's level, and an
// instrument plays as loud in the rack as in a minimal host of the test's
// own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "platform/vst2/vst2abi.h"
#include "rack/tests/vst_testsupport.h"

namespace racktest {
namespace {

namespace fs = std::filesystem;
using InstrVSTMaster1::TToneCellInstrument;
using InstrVSTMaster1::kFirstPluginParam;

constexpr const char* kDpf = "/usr/lib/vst";

bool DpfInstalled() { return fs::exists(std::string(kDpf) + "/3BandEQ-vst.so"); }

// A source card that plays one signal per channel, frame by frame.
class TSignalCard : public TToneCellBase {
 public:
  TSignalCard() {
    FKind = kCardKindInstrument;
    FName = "SignalCard";
  }
  static inline std::function<void(int64_t Frame, Single& L, Single& R)> Signal;
  bool ProcessBlock() override {
    if (!FEnabled) return false;
    if (FCycleCounter == 0) {
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      for (size_t i = 0; i + 1 < B.size(); i += 2) Signal(FFrame++, B[i], B[i + 1]);
    }
    AdvanceCycle();
    return true;
  }
  int64_t FFrame = 0;
};
TToneCellHandle NewSignalCard() { return (new TSignalCard)->GetHandle(); }

struct TLevels {
  double Left = 0, Right = 0;  // RMS
  bool Finite = true;
  Single Peak = 0;
};

class VstLevelTest : public VstRackTest {
 protected:
  void SetUp() override {
    VstRackTest::SetUp();
    RegisterToneCellFactory("NewCardForReverb", &NewSignalCard);
  }
  // Renders Ms milliseconds of the master's output and measures the part
  // after Skip milliseconds.
  TLevels Render(int Ms, int Skip) {
    TLevels L;
    std::vector<Single> Buf(static_cast<size_t>(2 * fRate / 1000));
    double SL = 0, SR = 0;
    int64_t N = 0;
    for (int i = 0; i < Ms; ++i) {
      TSoundEngineAudioBlock R{Buf.data(), static_cast<Integer>(Buf.size()),
                               static_cast<Integer>(Buf.size() * 4), nullptr, 0};
      fRack->RenderBuffer(R);
      if (i < Skip) continue;
      for (size_t f = 0; f + 1 < Buf.size(); f += 2) {
        L.Finite = L.Finite && std::isfinite(Buf[f]) && std::isfinite(Buf[f + 1]);
        L.Peak = std::max({L.Peak, std::fabs(Buf[f]), std::fabs(Buf[f + 1])});
        SL += double(Buf[f]) * Buf[f];
        SR += double(Buf[f + 1]) * Buf[f + 1];
        ++N;
      }
    }
    L.Left = std::sqrt(SL / std::max<int64_t>(1, N));
    L.Right = std::sqrt(SR / std::max<int64_t>(1, N));
    return L;
  }
  void SetRate(Integer Rate) {
    fRate = Rate;
    fRack->SetSampleRate(Rate);
  }
  static double Db(double A, double B) { return 20 * std::log10(std::max(A, 1e-12) / std::max(B, 1e-12)); }
  Integer fRate = 44100;
};

// Sets the plug-in parameter of that name to a plain value through the
// card, as the card window does.
void SetPluginParam(TToneCellInstrument* C, const std::string& Name, Single Value) {
  TVSTPlugin& P = C->Plugin();
  for (Integer i = 0; i < P.NumParams(); ++i)
    if (P.GetParamName(i) == Name) {
      C->FControllers[static_cast<size_t>(kFirstPluginParam + i)].Value = VSTParamToInt(Value);
      C->ParameterChanged(kFirstPluginParam + i);
      return;
    }
  ADD_FAILURE() << "no parameter " << Name;
}

TEST_F(VstLevelTest, EffectsAtNeutralSettingsPassTheInputLevel) {
  if (!DpfInstalled()) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  struct Effect {
    const char* File;
    std::vector<std::pair<const char*, Single>> Neutral;  // beside the defaults
  } Effects[] = {
      {"3BandEQ-vst.so", {}},  // every band and the master at 0 dB
      {"ProM.vst/ProM.so", {}},
      {"glBars-vst.so", {}},
      {"MVerb-vst.so", {{"Mix", 0.0f}}},
      {"MaBitcrush-vst.so", {{"resolution", 1.0f}}},  // 16 bits
  };
  struct Signal {
    const char* Name;
    std::function<void(int64_t, Single&, Single&)> Make;
    bool Stereo;
  };
  std::mt19937 Rng(7);
  std::uniform_real_distribution<float> U(-0.5f, 0.5f);
  const Signal Signals[] = {
      {"mono sine", [this](int64_t F, Single& L, Single& R) { L = R = 0.5f * std::sin(2 * M_PI * 1000.0 * F / fRate); }, false},
      {"mono noise", [&](int64_t, Single& L, Single& R) { L = R = U(Rng); }, false},
      {"stereo sine", [this](int64_t F, Single& L, Single& R) {
         L = 0.5f * std::sin(2 * M_PI * 1000.0 * F / fRate);
         R = 0.25f * std::sin(2 * M_PI * 440.0 * F / fRate);
       }, true},
      {"stereo noise", [&](int64_t, Single& L, Single& R) { L = U(Rng); R = 0.5f * U(Rng); }, true},
  };
  for (Integer Rate : {44100, 48000}) {
    SetRate(Rate);
    for (const Signal& S : Signals) {
      TSignalCard::Signal = S.Make;
      // The input level: the source straight into the master.
      ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 20, false));
      fRack->Connect(20, 0, MasterID(*fRack), 0);
      const TLevels Dry = Render(600, 200);
      ASSERT_TRUE(fRack->DeleteCard(20));
      for (const Effect& E : Effects) {
        const std::string Path = std::string(kDpf) + "/" + E.File;
        if (!fs::exists(Path)) continue;
        const std::string Copy = Install(Path.c_str(), fs::path(Path).filename().string());
        ASSERT_TRUE(fRack->AddCard(Copy, 0, 0, 21, false)) << (Errors().empty() ? Path : Errors()[0]);
        TToneCellInstrument* C = Host(21);
        ASSERT_NE(C, nullptr);
        // A mono plug-in hears the sum of both sides: only mono input
        // keeps its level through it.
        if (S.Stereo && C->Plugin().NumInputs() < 2) {
          ASSERT_TRUE(fRack->DeleteCard(21));
          continue;
        }
        for (const auto& [Name, Value] : E.Neutral) SetPluginParam(C, Name, Value);
        ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 20, false));
        fRack->Connect(20, 0, 21, 0);
        fRack->Connect(21, 0, MasterID(*fRack), 0);
        const TLevels Wet = Render(600, 200);
        const std::string What = std::string(E.File) + ", " + S.Name + ", " + std::to_string(Rate) + " Hz";
        EXPECT_TRUE(Wet.Finite) << What;
        EXPECT_LT(Wet.Peak, 1.0f) << What;
        EXPECT_NEAR(Db(Wet.Left, Dry.Left), 0.0, 0.5) << What;
        EXPECT_NEAR(Db(Wet.Right, Dry.Right), 0.0, 0.5) << What;
        ASSERT_TRUE(fRack->DeleteCard(20));
        ASSERT_TRUE(fRack->DeleteCard(21));
      }
    }
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// The notes both hosts play: one every NoteBlocks blocks, held.
constexpr int kNotes = 1, kNoteBlocks = 500;
int NoteAt(int Block) { return Block % kNoteBlocks == 0 ? 48 + 2 * (Block / kNoteBlocks) : -1; }

// The least a host does to play notes: open, rate, block size, resume,
// each note as one event, and replacing blocks of Frames.
double MinimalHostRms(const std::string& Path, float Rate, int Frames, int Blocks) {
  void* H = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!H) return -1;
  auto Main = reinterpret_cast<vst2::TEntry>(dlsym(H, "main"));
  auto Host = [](vst2::TEffect*, int32_t Op, int32_t, intptr_t, void*, float) -> intptr_t {
    return Op == vst2::hostVersion ? 2400 : 0;
  };
  vst2::TEffect* E = Main(Host);
  E->Dispatcher(E, vst2::effOpen, 0, 0, nullptr, 0);
  E->Dispatcher(E, vst2::effSetSampleRate, 0, 0, nullptr, Rate);
  E->Dispatcher(E, vst2::effSetBlockSize, 0, Frames, nullptr, 0);
  E->Dispatcher(E, vst2::effMainsChanged, 0, 1, nullptr, 0);
  vst2::TMidiEvent Note{};
  Note.Type = vst2::kMidiEventType;
  Note.ByteSize = vst2::kMidiEventByteSize;
  Note.MidiData[0] = 0x90;
  Note.MidiData[2] = 110;
  vst2::TEvents Events{};
  Events.NumEvents = 1;
  Events.Events[0] = &Note;
  std::vector<std::vector<float>> In(8, std::vector<float>(Frames)), Out(8, std::vector<float>(Frames));
  std::vector<float*> Ins, Outs;
  for (auto& B : In) Ins.push_back(B.data());
  for (auto& B : Out) Outs.push_back(B.data());
  double S = 0;
  int64_t N = 0;
  for (int b = 0; b < Blocks; ++b) {
    if (NoteAt(b) >= 0) {
      Note.MidiData[1] = static_cast<uint8_t>(NoteAt(b));
      E->Dispatcher(E, vst2::effProcessEvents, 0, 0, &Events, 0);
    }
    E->ProcessReplacing(E, Ins.data(), Outs.data(), Frames);
    for (int f = 0; f < Frames; ++f) {
      S += double(Out[0][f]) * Out[0][f];
      ++N;
    }
  }
  E->Dispatcher(E, vst2::effMainsChanged, 0, 0, nullptr, 0);
  E->Dispatcher(E, vst2::effClose, 0, 0, nullptr, 0);
  dlclose(H);
  return std::sqrt(S / std::max<int64_t>(1, N));
}

TEST_F(VstLevelTest, InstrumentNoteMatchesAMinimalHost) {
  // Nekobi plays a note alike every time (Kars plucks each from fresh
  // noise, which no two runs share).
  const std::string Synth = std::string(kDpf) + "/Nekobi-vst.so";
  if (!fs::exists(Synth)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  const double Reference = MinimalHostRms(Synth, 44100, 44, kNotes * kNoteBlocks);
  ASSERT_GT(Reference, 0.001);
  const std::string Copy = Install(Synth.c_str(), "Nekobi-vst.so");
  ASSERT_TRUE(fRack->AddCard(Copy, 0, 0, 30, false)) << (Errors().empty() ? "" : Errors()[0]);
  TToneCellInstrument* C = Host(30);
  ASSERT_NE(C, nullptr);
  fRack->Connect(30, 0, MasterID(*fRack), 0);
  TLevels L;
  double SL = 0, SR = 0;
  for (int b = 0; b < kNotes * kNoteBlocks; b += kNoteBlocks) {
    C->HandleEvent(MakeNoteEvent(kCardEventNoteOn, NoteAt(b), 110, 1));
    const TLevels N = Render(kNoteBlocks, 0);
    SL += N.Left * N.Left;
    SR += N.Right * N.Right;
    L.Peak = std::max(L.Peak, N.Peak);
  }
  L.Left = std::sqrt(SL / kNotes);
  L.Right = std::sqrt(SR / kNotes);
  // The card's mono output goes to both sides at the plug-in's level.
  EXPECT_NEAR(Db(L.Left, Reference), 0.0, 3.0);
  EXPECT_NEAR(Db(L.Right, Reference), 0.0, 3.0);
}

// The chain users reported: an instrument through an EQ at 0 dB into the
// master is as loud as the instrument alone; a reverb at its defaults does
// not clip what it is given at -6 dB.
TEST_F(VstLevelTest, AZeroDbEqAfterAnInstrumentKeepsItsLevel) {
  const std::string Kars = std::string(kDpf) + "/Kars-vst.so", Eq = std::string(kDpf) + "/3BandEQ-vst.so";
  if (!fs::exists(Kars) || !fs::exists(Eq)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  ASSERT_TRUE(fRack->AddCard(Install(Kars.c_str(), "Kars-vst.so"), 0, 0, 40, false));
  ASSERT_TRUE(fRack->AddCard(Install(Eq.c_str(), "3BandEQ-vst.so"), 0, 0, 41, false));
  fRack->Connect(40, 0, 41, 0);
  fRack->Connect(41, 0, MasterID(*fRack), 0);
  // Each of its notes is plucked from fresh noise: the instrument's own
  // output and the master's are measured in the same passes.
  TToneCellInstrument* K = Host(40);
  std::vector<Single> Buf(88);
  double In = 0, Out = 0;
  Single PeakIn = 0, PeakOut = 0;
  for (int i = 0; i < 3000; ++i) {
    if (i % 500 == 0) K->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 48 + i / 250, 100, 1));
    TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
    fRack->RenderBuffer(R);
    for (Single V : K->FOutputs[0].OutputSum->FBlock) {
      In += double(V) * V;
      PeakIn = std::max(PeakIn, std::fabs(V));
    }
    for (Single V : Buf) {
      Out += double(V) * V;
      PeakOut = std::max(PeakOut, std::fabs(V));
    }
  }
  ASSERT_GT(In, 0);
  EXPECT_NEAR(Db(std::sqrt(Out), std::sqrt(In)), 0.0, 0.5);
  EXPECT_NEAR(Db(PeakOut, PeakIn), 0.0, 1.0);
}

TEST_F(VstLevelTest, AReverbAtItsDefaultsDoesNotClip) {
  const std::string Verb = std::string(kDpf) + "/MVerb-vst.so";
  if (!fs::exists(Verb)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  TSignalCard::Signal = [this](int64_t F, Single& L, Single& R) {
    L = R = 0.5f * std::sin(2 * M_PI * 440.0 * F / fRate);
  };
  ASSERT_TRUE(fRack->AddCard(Install(Verb.c_str(), "MVerb-vst.so"), 0, 0, 21, false));
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 20, false));
  fRack->Connect(20, 0, 21, 0);
  fRack->Connect(21, 0, MasterID(*fRack), 0);
  const TLevels L = Render(3000, 0);
  EXPECT_TRUE(L.Finite);
  EXPECT_LT(L.Peak, 1.0f);
  EXPECT_GT(L.Left, 0.05);
}

}  // namespace
}  // namespace racktest
