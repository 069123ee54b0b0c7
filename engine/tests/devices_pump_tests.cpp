// The wave output pump without a system device: owed time, slice pairs,
// dither and the guard that keeps a stalled device's ring intact.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/devices/mmaudio.h"
#include "engine/tests/enginetestsupport.h"

namespace enginetest {
namespace {

class PumpWaveList : public TMMAudioDevices {
 public:
  explicit PumpWaveList(TCustomKQDriver* d) : TMMAudioDevices(d, MMOutputListDefaults()) {}
  std::string SectionName() const override { return "WINDOWSAUDIO_OUTPUT"; }
};

// An output device whose buffers are set up as an open one's, with no
// system handle behind it: every platform call fails with an invalid
// handle, which the pump reports and survives.
class BareOutDevice : public TMMAudioOutDevice {
 public:
  using TMMAudioOutDevice::TMMAudioOutDevice;
  void Prepare(Integer length, Integer count) {
    SetSampleRate(44100, 1);
    fFloatsPerSlice = 2 * SamplesPerMs();
    AllocateBuffers(length, count);
    fRunning.store(true);
  }
  ~BareOutDevice() override { fRunning.store(false); }
};

struct Calls {
  int N = 0;
};

void CountPairs(void* user, void* payload) {
  static_cast<Calls*>(user)->N++;
  auto* b = static_cast<TSoundEngineAudioBlock*>(payload);
  EXPECT_EQ(b->Count, 88);
  EXPECT_EQ(b->Size, 2);
}

using DevicesPump = EngineTest;

TEST_F(DevicesPump, FiveOwedMillisecondsRenderTwoPairsAndLeaveOne) {
  TKQNullAudioDriver driver(nullptr);
  Calls calls;
  driver.SetOutputCallback({&CountPairs, &calls});
  PumpWaveList list(&driver);
  BareOutDevice dev(&list);
  dev.Prepare(8192, 12);
  TSoundEngineTimerInfo tick{5, 5};
  dev.Pump(&tick);
  EXPECT_EQ(calls.N, 2);
  EXPECT_EQ(dev.Owed(), 44);
  EXPECT_EQ(dev.Queued(), 4 * 88);
  // A tick without elapsed time does nothing.
  TSoundEngineTimerInfo none{0, 5};
  dev.Pump(&none);
  EXPECT_EQ(calls.N, 2);
}

TEST_F(DevicesPump, StartUpIsTimedByTheTimerThenByTheDevicePosition) {
  TKQNullAudioDriver driver(nullptr);
  Calls calls;
  driver.SetOutputCallback({&CountPairs, &calls});
  PumpWaveList list(&driver);
  BareOutDevice dev(&list);
  dev.Prepare(8192, 12);
  TSoundEngineTimerInfo t1{390, 390};
  dev.Pump(&t1);
  // 390 ms owed: pairs while more than 2 ms are owed.
  EXPECT_EQ(calls.N, 194);
  EXPECT_EQ(dev.Owed(), 88);
  // 194 pairs are 34144 samples: four whole headers go out (and fail, as
  // there is no device), the rest waits.
  EXPECT_EQ(dev.Queued(), 34144 - 4 * 8192);
  EXPECT_EQ(dev.NextHeader(), 4);
  EXPECT_EQ(gErrors, std::vector<std::string>(4, "WaveOutWrite: Device handle is invalid ..."));
  TSoundEngineTimerInfo t2{20, 410};
  dev.Pump(&t2);
  EXPECT_EQ(calls.N, 204);
  // From 400 ms on only the device's position counts, and it never moved.
  TSoundEngineTimerInfo t3{10, 420};
  dev.Pump(&t3);
  EXPECT_EQ(calls.N, 204);
}

TEST_F(DevicesPump, StalledDeviceDoesNotOverwriteItsRing) {
  TKQNullAudioDriver driver(nullptr);
  Calls calls;
  driver.SetOutputCallback({&CountPairs, &calls});
  PumpWaveList list(&driver);
  BareOutDevice dev(&list);
  dev.Prepare(200, 2);  // a ring of 420 samples: two pairs fit, not three
  TSoundEngineTimerInfo tick{9, 9};
  dev.Pump(&tick);
  EXPECT_EQ(calls.N, 2);
  EXPECT_LE(dev.Queued(), dev.RingSize());
  EXPECT_EQ(dev.Owed(), 0);  // what did not fit is dropped, not owed
}

TEST_F(DevicesPump, DitheredSilenceStaysWithinOneStep) {
  TKQSoundEngine engine;
  engine.SetDither(true);
  engine.SetDitherDepth(1000);
  TKQNullAudioDriver driver(&engine);  // delivers nothing: the render buffer holds silence
  PumpWaveList list(&driver);
  BareOutDevice dev(&list);
  dev.Prepare(8192, 12);
  TSoundEngineTimerInfo tick{50, 50};
  dev.Pump(&tick);
  const Integer n = dev.Queued();
  ASSERT_GT(n, 0);
  int nonZero = 0;
  for (Integer i = 0; i < n; ++i) {
    SmallInt v = dev.RingSample(i);
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 1);
    nonZero += v != 0;
  }
  EXPECT_GT(nonZero, 0);
  EXPECT_LT(nonZero, n);
}

}  // namespace
}  // namespace enginetest
