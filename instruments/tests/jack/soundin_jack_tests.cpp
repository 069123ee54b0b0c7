// The SoundIn card through a running JACK server: a client plays a sine
// into the studio's audio input, the engine hands the blocks to the rack,
// the SoundIn card scales them by its gain, and the rack's output reaches a
// capturing client. Skips when no server is given.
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
#include "foundation/app/vornaapp.h"
#include "instruments/soundin/soundincard.h"
#include "rack/rack/synth.h"
#include "rack/tests/rack_testsupport.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;

class JackSoundIn : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (jacktest::TestServer().empty())
      GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    JackProbe probe(jacktest::UniqueName("soundinprobe"), JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
    ASSERT_TRUE(RegisterSoundInCard());
  }
  void TearDown() override {
    if (fRack) fRack->SetRendering(false);
    if (fClient.Engine != nullptr && fInputId) SoundEngineRemoveAudioDestination(&fClient, fInputId);
    if (fRack) fRack->SetAudioInput(false);
    fRack.reset();
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    EngineTest::TearDown();
  }
  // The project window's audio-input road, cut to the rack.
  static void AudioIn(TSoundEngineCallbackArg* Arg) {
    static_cast<TSynth*>(Arg->UserData)->WriteAudioInput(*static_cast<TSoundEngineAudioBlock*>(Arg->Payload));
  }
  TSoundEngineClient fClient;
  std::unique_ptr<TSynth> fRack;
  Integer fInputId = 0;
};

TEST_F(JackSoundIn, ClientInputComesOutOfTheCardWithItsGain) {
  const std::string srcName = jacktest::UniqueName("soundinsrc");
  const std::string capName = jacktest::UniqueName("soundincap");
  JackProbe src(srcName, JackProbe::AudioSource, 1);
  JackProbe cap(capName, JackProbe::AudioCapture, 44100 * 4);
  ASSERT_TRUE(src.Ok());
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  auto* driver = dynamic_cast<TKQWindowsMMDriver*>(SoundEngine()->AudioDriver());
  ASSERT_NE(driver, nullptr);
  // Short output buffers, as for playing live through the card: the rack
  // renders little ahead of the input it reads.
  ASSERT_NE(jacktest::SelectJackOutput(capName, 512, 4, 2), nullptr);
  TMMAudioInDevices* in = driver->InputList();
  ASSERT_TRUE(in->SelectOnly("JACK: " + srcName));
  in->SetFormat(2, 44100, 16);
  SoundEngine()->BuildPortTables();

  fRack = std::make_unique<TSynth>(&fClient);
  fRack->Initialize();
  ASSERT_TRUE(fRack->AddCard(kSoundInLibraryName, 0, 0, 2, false));
  auto* card = dynamic_cast<TSoundInCard*>(fRack->CardOfSlot(1));
  ASSERT_NE(card, nullptr);
  {
    TAppLockGuard G;
    card->FControllers[4].Value = 150;  // gain 1.5
    card->ParameterChanged(4);
  }
  fRack->Connect(2, 0, fRack->MasterCard()->FCardID, 0);
  fRack->SetAudioInput(true);
  fInputId = SoundEngineAddAudioDestination(&fClient, &AudioIn, fRack.get());
  ASSERT_NE(fInputId, 0);

  cap.Arm();
  fRack->SetRendering(true);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (cap.Frames() < 44100 * 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  fRack->SetRendering(false);
  ASSERT_GE(cap.Frames(), size_t(44100 * 3));

  const auto& L = cap.Left();
  const auto& R = cap.Right();
  size_t first = 0;
  while (first < L.size() && std::fabs(L[first]) < 0.01f) ++first;
  ASSERT_LT(first, size_t(44100 * 2)) << "no input arrived at the output";
  // Past the start (the volume ramps and the first blocks), the output is
  // the source times the card's gain, the default volume and pan of the card
  // and of the master card, and the wave driver's output scale (4096 rack
  // steps to 32768 device steps, as the rack's own device test has it).
  // The input ring may hand a block over twice or skip one when the input
  // and output cycles drift, so the level and each frame's two channels are
  // checked rather than a sample-exact copy.
  const size_t from = first + 4410;
  constexpr float kDeviceScale = 4096.0f / 32768.0f;
  const float gl = 1.5f * racktest::kGainLeft * racktest::kGainLeft * kDeviceScale;
  const float gr = 1.5f * racktest::kGainRight * racktest::kGainRight * kDeviceScale;
  float peakL = 0, peakR = 0;
  size_t pairs = 0, crossings = 0;
  const size_t to = std::min(L.size(), from + 44100);
  for (size_t k = from; k < to; ++k) {
    peakL = std::max(peakL, std::fabs(L[k]));
    peakR = std::max(peakR, std::fabs(R[k]));
    // Left plays s, right -s/2: the channels of one frame come from one
    // source frame.
    if (std::fabs(R[k] + 0.5f * gr / gl * L[k]) < 1e-4f) ++pairs;
    if (k > from && (L[k - 1] < 0) != (L[k] < 0)) ++crossings;
  }
  const size_t total = to - from;
  EXPECT_NEAR(peakL, 0.5f * gl, 2e-4f);
  EXPECT_NEAR(peakR, 0.25f * gr, 2e-4f);
  EXPECT_GE(pairs, total * 99 / 100) << "of " << total << " frames";
  // 441 Hz: two zero crossings a period.
  EXPECT_NEAR(double(crossings), 2.0 * 441.0 * double(total) / 44100.0, 20.0);
}

}  // namespace
