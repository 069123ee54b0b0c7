// Shared set-up of the rack tests: a fresh home folder, captured error
// boxes, test cards registered under built-in names, and a fake clock for
// the CPU guard.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/channelsums.h"
#include "rack/tonecellbase.h"

namespace racktest {

inline std::vector<std::string> gErrors;
inline std::mutex gErrorLock;

inline std::atomic<uint64_t> gFakeTicks{0};
inline uint64_t FakeClock() { return gFakeTicks.load(); }

// Writes a fixed stereo frame into its output block once per cycle; counts
// resets and sleep messages; may advance the fake clock per render.
class TRackSource : public TToneCellBase {
 public:
  TRackSource() { FKind = kCardKindInstrument; FName = "RackSource"; }
  Single Left = 0.5f, Right = -0.25f;
  Single Left1 = 0.75f, Right1 = -0.5f;
  uint64_t TicksPerRender = 0;
  std::atomic<int> Resets{0}, Sleeps{0}, Renders{0};
  TSynth* RenderOnDestroy = nullptr;
  bool* DestroyRenderUntouched = nullptr;

  ~TRackSource() override {
    if (RenderOnDestroy && DestroyRenderUntouched) {
      // A render that arrives while the rack deletes this card.
      std::vector<Single> Buf(88, 9.0f);
      TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
      RenderOnDestroy->RenderBuffer(R);
      bool Same = true;
      for (Single V : Buf) Same = Same && V == 9.0f;
      *DestroyRenderUntouched = Same;
    }
  }
  bool ProcessBlock() override {
    if (!FEnabled) return false;
    if (FCycleCounter == 0) {
      ++Renders;
      gFakeTicks += TicksPerRender;
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      for (size_t i = 0; i + 1 < B.size(); i += 2) {
        B[i] = Left;
        B[i + 1] = Right;
      }
      // A second output port, when given one, carries its own frame.
      if (FOutputs.size() > 1 && FOutputs[1].OutputSum) {
        std::vector<Single>& B1 = FOutputs[1].OutputSum->FBlock;
        for (size_t i = 0; i + 1 < B1.size(); i += 2) {
          B1[i] = Left1;
          B1[i + 1] = Right1;
        }
      }
    }
    AdvanceCycle();
    return true;
  }
  Integer Reset() override {
    ++Resets;
    return 1;
  }
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override {
    if (Code == kCardMsgSleep) ++Sleeps;
    return TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
  }
};

// Stands in for the sampler card behind the hidden slot: it plays by itself.
class THiddenSampler : public TToneCellBase {
 public:
  THiddenSampler() { FKind = kCardKindInstrument; FName = "HiddenSampler"; }
  static inline std::atomic<bool> Playing{false};
  static inline Single Level = 0.125f;
  static inline std::atomic<int> Sleeps{0};
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override {
    if (Code == kCardMsgSleep) ++Sleeps;
    return TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
  }
  bool ProcessStandalone() override {
    if (!Playing) return false;
    std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
    for (size_t i = 0; i < B.size(); ++i) B[i] = (i % 2) ? -Level : Level;
    return true;
  }
};

inline TToneCellHandle NewRackSource() { return (new TRackSource)->GetHandle(); }
inline TToneCellHandle NewHiddenSampler() { return (new THiddenSampler)->GetHandle(); }

// A card that keeps what a configuration stores: eight parameters (four of
// its own on CCs 20..23), two string parameters, a private state text and
// a record of every event, song message and close query it got.
class TConfigCard : public TToneCellBase {
 public:
  TConfigCard() {
    FKind = kCardKindEffect;
    FName = "ConfigCard";
    FParamCount = 8;
    FStringParamCount = 2;
    AllocStringParams();
  }
  std::string State = "state";
  std::vector<TToneCellEvent> Events;
  std::vector<Integer> Messages;
  std::vector<Integer> Applied;  // parameter values when 8031 arrived
  Integer MayClearAnswer = 1;
  Integer Broadcast[4] = {};
  static inline bool SendDesignChangedOnRead = false;

  Integer DefineParameters() override {
    TToneCellBase::DefineParameters();
    for (int i = 0; i < 4; ++i) {
      TToneCellController& C = FControllers[4 + i];
      C.ControllerKind = kControllerKindCC;
      C.ControllerNumber = static_cast<SmallInt>(20 + i);
      SetControllerInfo(10, C, "P", 0, 0, 0, 1000, "");
    }
    return 1;
  }
  Integer HandleEvent(const TToneCellEvent& E) override {
    Events.push_back(E);
    return TToneCellBase::HandleEvent(E);
  }
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override {
    Messages.push_back(Code);
    if (Code == kCardMsgWriteState && P1) {
      reinterpret_cast<TStream*>(P1)->WriteBuffer(State.data(), static_cast<Int64>(State.size()));
    } else if (Code == kCardMsgReadState && P1) {
      TStream* S = reinterpret_cast<TStream*>(P1);
      State.assign(static_cast<size_t>(S->Remaining()), '\0');
      S->ReadBuffer(State.data(), static_cast<Int64>(State.size()));
      if (SendDesignChangedOnRead) CallHost(kCardMsgDesignChanged, 1.0f);
    } else if (Code == kCardMsgConfigApplied) {
      Applied.clear();
      for (const TToneCellController& C : FControllers) Applied.push_back(C.Value);
    } else if (Code == kCardMsgMayClear) {
      return MayClearAnswer;
    } else if (Code == 7777) {
      Broadcast[0] = static_cast<Integer>(P1);
      Broadcast[1] = static_cast<Integer>(P2);
      Broadcast[2] = static_cast<Integer>(P3);
      Broadcast[3] = static_cast<Integer>(P4);
    }
    return TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
  }
  void SetMidiChannel(Integer Channel) {
    for (TSignalProcessorProperty& P : FProperties)
      if (P.Name.Equals("Midi Channel")) P.IntValue = Channel;
  }
};

// The design host card: a configuration restores only its first four values.
class TConfigDesignCard : public TConfigCard {
 public:
  TConfigDesignCard() { FIsDesign = 1; FName = "ConfigDesign"; }
};

inline TToneCellHandle NewConfigCard() { return (new TConfigCard)->GetHandle(); }
inline TToneCellHandle NewConfigDesignCard() { return (new TConfigDesignCard)->GetHandle(); }

// Library names the config cards load under.
constexpr const char* kConfigCardName = "KQECHODELAY1LIB.DLL";
constexpr const char* kDesignCardName = "KQTCDESIGN1LIB.DLL";

class RackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    fHome = std::filesystem::temp_directory_path() /
            ("vorna-rack-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(fHome);
    std::filesystem::create_directories(fHome);
    ::setenv("VORNA_HOME", fHome.c_str(), 1);
    InitializeBaseFolders();
    {
      std::lock_guard<std::mutex> G(gErrorLock);
      gErrors.clear();
    }
    SetErrorMessageHandler([](const std::string& T) {
      std::lock_guard<std::mutex> G(gErrorLock);
      gErrors.push_back(T);
    });
    RegisterToneCellFactory("NewCardForSampler1", &NewHiddenSampler);
    // The reverb's library name makes a test source in these tests.
    RegisterToneCellFactory("NewCardForReverb", &NewRackSource);
    RegisterToneCellFactory("NewCardForEchoDelay", &NewConfigCard);
    RegisterToneCellFactory("NewCardForDesignHost", &NewConfigDesignCard);
    THiddenSampler::Playing = false;
    gFakeTicks = 0;
  }
  void TearDown() override {
    RegisterToneCellFactory("NewCardForSampler1", nullptr);
    RegisterToneCellFactory("NewCardForReverb", nullptr);
    RegisterToneCellFactory("NewCardForEchoDelay", nullptr);
    RegisterToneCellFactory("NewCardForDesignHost", nullptr);
    SetErrorMessageHandler(nullptr);
    std::filesystem::remove_all(fHome);
  }
  static std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> G(gErrorLock);
    return gErrors;
  }
  static TRackSource* Source(TSynth& Rack, Integer ID) {
    TToneCellSlot* S = Rack.FindSlotByID(ID);
    return S ? dynamic_cast<TRackSource*>(CardOf(S->Card)) : nullptr;
  }
  template <class T = TConfigCard>
  static T* Card(TSynth& Rack, Integer ID) {
    TToneCellSlot* S = Rack.FindSlotByID(ID);
    return S ? dynamic_cast<T*>(CardOf(S->Card)) : nullptr;
  }
  static Integer MasterID(TSynth& Rack) { return Rack.MasterCard()->FCardID; }

  std::filesystem::path fHome;
};

// Left and right gains of a card at volume 64 and pan 64 once its ramps
// are over: volume 1, pan 64/127, gain = volume x 2 x (1 - pan) and
// volume x 2 x pan.
constexpr Single kGainLeft = 1.0f * 2 * (1 - 64.0f / 127.0f);
constexpr Single kGainRight = 1.0f * 2 * (64.0f / 127.0f);

}  // namespace racktest
