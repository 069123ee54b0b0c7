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
    THiddenSampler::Playing = false;
    gFakeTicks = 0;
  }
  void TearDown() override {
    RegisterToneCellFactory("NewCardForSampler1", nullptr);
    RegisterToneCellFactory("NewCardForReverb", nullptr);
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
  static Integer MasterID(TSynth& Rack) { return Rack.MasterCard()->FCardID; }

  std::filesystem::path fHome;
};

// Left and right gains of a card at volume 64 and pan 64 once its ramps
// are over: volume 1, pan 64/127, gain = volume x 2 x (1 - pan) and
// volume x 2 x pan.
constexpr Single kGainLeft = 1.0f * 2 * (1 - 64.0f / 127.0f);
constexpr Single kGainRight = 1.0f * 2 * (64.0f / 127.0f);

}  // namespace racktest
