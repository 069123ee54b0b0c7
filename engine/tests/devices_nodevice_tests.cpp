// A machine without any audio or MIDI device: the engine runs on the null
// audio driver and says so, and a MIDI driver with empty lists.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/devices/mididevices.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "platform/wavedev/wavedev.h"

namespace enginetest {
namespace {

void Silence(TSoundEngineCallbackArg*) {}

// The JACK variables are set before the device count is taken, since that count decides whether
// the test can run here. A skip raised in SetUp keeps the test body from running, but TearDown
// still follows and puts the old server name back.
class DevicesNone : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Point the JACK layers at a server that does not exist.
    const char* old = std::getenv("JACK_DEFAULT_SERVER");
    // getenv gives null for an unset variable. Null and an empty value both become an empty string
    // here, and TearDown answers that by unsetting the variable.
    fOldServer = old != nullptr ? old : "";
    ::setenv("JACK_DEFAULT_SERVER", ("vorna-none-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    if (WaveOutGetNumDevs() + WaveInGetNumDevs() > 0)
      GTEST_SKIP() << "this machine has audio devices of its own";
  }
  void TearDown() override {
    EngineTest::TearDown();
    if (fOldServer.empty())
      ::unsetenv("JACK_DEFAULT_SERVER");
    else
      ::setenv("JACK_DEFAULT_SERVER", fOldServer.c_str(), 1);
  }
  std::string fOldServer;
};

TEST_F(DevicesNone, EngineRunsOnTheNullDriverAndSaysSo) {
  InstallSystemSoundDrivers();
  TSoundEngineClient client;
  ASSERT_EQ(SoundEngineOpenClient(&client, &Note), 0);
  TKQSoundEngine* e = SoundEngine();
  EXPECT_NE(dynamic_cast<TKQNullAudioDriver*>(e->AudioDriver()), nullptr);
  EXPECT_EQ(e->DriverIndex(), kAudioDriverWindowsMM);  // the stored choice is kept
  {
    // The log lock covers just these three lookups; the inner block releases it before the calls
    // that follow.
    std::lock_guard<std::mutex> g(gLogLock);
    EXPECT_NE(std::find(gErrors.begin(), gErrors.end(), kNullDriverSetupText), gErrors.end());
    EXPECT_NE(std::find(gErrors.begin(), gErrors.end(), kNoMidiInputText), gErrors.end());
    EXPECT_NE(std::find(gErrors.begin(), gErrors.end(), kNoMidiOutputText), gErrors.end());
  }
  // With a start position of 0, rfind can match at index 0 or not at all, which makes this a test
  // of how the text begins.
  EXPECT_EQ(std::string(kNoMidiInputText).rfind(
                "No Midi Input Devices Found In System ! You will not be able to record midi ...\r\n", 0),
            0u);
  EXPECT_NE(dynamic_cast<TKQSystemMidiDriver*>(e->MidiDriver()), nullptr);
  EXPECT_EQ(e->MidiDriver()->InputList()->DeviceCount(), 0);

  // A source can be added although no audio port exists. It is removed by its id while the client
  // is still open.
  Integer id = SoundEngineAddAudioSource(&client, &Silence, nullptr);
  EXPECT_EQ(client.PortTables->AudioOut->Count, 0);
  EXPECT_EQ(client.PortTables->MidiOut->Count, 0);
  EXPECT_EQ(SoundEngineOutputLatency(&client), 0);
  SoundEngineRemoveAudioSource(&client, id);
  SoundEngineCloseClient(&client);
}

}  // namespace
}  // namespace enginetest
