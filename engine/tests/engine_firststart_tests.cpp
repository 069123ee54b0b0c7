// A start whose devices changed (or the first start) opens the setup with
// the system's default output and the first MIDI output chosen; a cancel
// keeps the engine on the null driver and stores no device choice.
#include <gtest/gtest.h>

#include "engine/drivers/listaudiodriver.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/listdriverfakes.h"

namespace enginetest {
namespace {

std::vector<std::string> gSelectedAtDialog;
bool gConfirm = false;

bool Dialog(TKQSoundEngine* e) {
  gSelectedAtDialog.clear();
  TKQListAudioDriver* d = dynamic_cast<TKQListAudioDriver*>(e->AudioDriver());
  if (d != nullptr)
    for (Integer i = 0; i < d->OutputDevices()->DeviceCount(); ++i)
      if (d->OutputDevices()->Device(i)->Selected())
        gSelectedAtDialog.push_back(d->OutputDevices()->Device(i)->GetName());
  TKQDEvices* m = e->MidiDriver()->OutputList();
  for (Integer i = 0; i < m->DeviceCount(); ++i)
    if (m->Device(i)->Selected()) gSelectedAtDialog.push_back(m->Device(i)->GetName());
  return gConfirm;
}

void SilentSource(TSoundEngineCallbackArg*) {}

class FirstStart : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterAudioDriverClass(kAudioDriverWindowsMM,
                             [](TKQSoundEngine* e) -> TKQAudioDriver* { return new StartDriver(e); });
    SetMidiDriverFactory([](TKQSoundEngine* e) -> TKQMidiDriver* { return new StartMidiDriver(e); });
    SetSoundSetupDialogProc(&Dialog);
  }
};

TEST_F(FirstStart, OkWithThePreselectionPlaysOnTheDefaultDevice) {
  gConfirm = true;
  TSoundEngineClient c;
  ASSERT_EQ(SoundEngineOpenClient(&c, &Note), 0);
  // The setup opens, but a first start has no changed devices to tell of.
  EXPECT_TRUE(gInfos.empty());
  EXPECT_EQ(gSelectedAtDialog, (std::vector<std::string>{"speakers", "synth"}));
  EXPECT_FALSE(SoundEngine()->HeldOnNullDriver());
  gEvents.clear();
  Integer id = SoundEngineAddAudioSource(&c, &SilentSource, nullptr);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"speakers+", "synth+"}));
  SoundEngineRemoveAudioSource(&c, id);
  SoundEngineCloseClient(&c);
  // The choice is stored: the next start has nothing to ask.
  gInfos.clear();
  gSelectedAtDialog.clear();
  ASSERT_EQ(SoundEngineOpenClient(&c, &Note), 0);
  EXPECT_TRUE(gInfos.empty());
  SoundEngineCloseClient(&c);
}

TEST_F(FirstStart, ACancelRunsTheNullDriverAndTheNextStartAsksAgain) {
  gConfirm = false;
  TSoundEngineClient c;
  ASSERT_EQ(SoundEngineOpenClient(&c, &Note), 0);
  EXPECT_EQ(gSelectedAtDialog, (std::vector<std::string>{"speakers", "synth"}));
  TKQSoundEngine* e = SoundEngine();
  EXPECT_TRUE(e->HeldOnNullDriver());
  EXPECT_NE(dynamic_cast<TKQNullAudioDriver*>(e->AudioDriver()), nullptr);
  EXPECT_EQ(e->DriverIndex(), kAudioDriverWindowsMM);  // the choice itself is kept
  gEvents.clear();
  Integer id = SoundEngineAddAudioSource(&c, &SilentSource, nullptr);
  EXPECT_EQ(gEvents, std::vector<std::string>{});  // no audio device, no MIDI output chosen
  SoundEngineRemoveAudioSource(&c, id);

  // The setup shown later works on the real driver again; OK keeps it.
  gConfirm = true;
  EXPECT_EQ(SoundEngineShowSetup(&c), 0);
  EXPECT_FALSE(e->HeldOnNullDriver());
  EXPECT_NE(dynamic_cast<StartDriver*>(e->AudioDriver()), nullptr);
  SoundEngineCloseClient(&c);
}

TEST_F(FirstStart, ACancelledFirstStartStoresNoDeviceChoice) {
  gConfirm = false;
  TSoundEngineClient c;
  ASSERT_EQ(SoundEngineOpenClient(&c, &Note), 0);
  SoundEngineCloseClient(&c);
  gInfos.clear();
  ASSERT_EQ(SoundEngineOpenClient(&c, &Note), 0);
  EXPECT_EQ(gInfos, std::vector<std::string>{kDevicesChangedText});
  SoundEngineCloseClient(&c);
}

}  // namespace
}  // namespace enginetest
