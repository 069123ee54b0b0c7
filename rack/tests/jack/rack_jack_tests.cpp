// The rack end to end through a running JACK server: the rack renders its
// master card and a test card into the engine, the system wave driver plays
// it to a capturing client. Skips when no server is given.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackoutput.h"
#include "engine/tests/jack/jackprobe.h"
#include "rack/tests/rack_testsupport.h"

namespace {

using namespace std::chrono_literals;

class JackServerRack : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (jacktest::TestServer().empty())
      GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    jacktest::JackProbe probe(jacktest::UniqueName("rackprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
    RegisterToneCellFactory("NewCardForReverb", &racktest::NewRackSource);
  }
  void TearDown() override {
    fRack.reset();
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    RegisterToneCellFactory("NewCardForReverb", nullptr);
    EngineTest::TearDown();
  }
  TSoundEngineClient fClient;
  std::unique_ptr<TSynth> fRack;
};

int Steps(float x) { return int(std::nearbyint(double(x * 4096.0f))); }

TEST_F(JackServerRack, RackOutputReachesACapturingClient) {
  const std::string name = jacktest::UniqueName("rackcap");
  jacktest::JackProbe cap(name, jacktest::JackProbe::AudioCapture, 44100 * 4);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  TMMAudioOutDevices* out = jacktest::SelectJackOutput(name);
  ASSERT_NE(out, nullptr);

  fRack = std::make_unique<TSynth>(&fClient);
  fRack->Initialize();
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 2, false));
  auto* src = dynamic_cast<racktest::TRackSource*>(fRack->CardOfSlot(1));
  src->Left = 4.0f;
  src->Right = -2.0f;
  fRack->Connect(2, 0, fRack->MasterCard()->FCardID, 0);
  cap.Arm();
  fRack->SetRendering(true);
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (cap.Frames() < 44100 * 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  fRack->SetRendering(false);
  ASSERT_GE(cap.Frames(), size_t(44100 * 2));

  const int WantL = Steps(4.0f * racktest::kGainLeft);
  const int WantR = Steps(-2.0f * racktest::kGainRight);
  size_t first = 0;
  const auto& L = cap.Left();
  const auto& R = cap.Right();
  while (first < L.size() && L[first] == 0.0f) ++first;
  ASSERT_LT(first, size_t(44100)) << "nothing but silence arrived";
  size_t matched = 0;
  // Past the cards' 4-ms volume and pan ramps, every frame is the rack's
  // constant. The device's own conversion is tested with the devices; here
  // the level must arrive within 0.1 %.
  auto Near = [](float Got, int Want) {
    return std::fabs(double(Got) * 32768.0 - Want) <= 1.0 + std::abs(Want) * 0.001;
  };
  for (size_t k = first + 400; k < first + 400 + 44100; ++k)
    if (Near(L[k], WantL) && Near(R[k], WantR)) ++matched;
  EXPECT_GE(matched, size_t(44100 * 9 / 10));
}

}  // namespace
