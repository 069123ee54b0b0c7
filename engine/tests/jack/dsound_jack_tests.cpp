// The second audio driver end to end through a running JACK server: a sine
// rendered by the engine reaches a capturing client as 16-bit steps, and
// what a client plays is recorded into a temporary WAV file in locks of
// BUFFERLENGTH samples. Skips when no server is given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/devices/systemdrivers.h"
#include "engine/directsound/dsoundaudio.h"
#include "engine/engineclient.h"
#include "engine/recorders/audioinrecorder.h"
#include "engine/recorders/soundenginerecorder.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackprobe.h"
#include "engine/tests/jack/sinematch.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;
using jacktest::WaitFor;

class DSoundJack : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set";
    InstallSystemSoundDrivers();
  }
  void TearDown() override {
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    EngineTest::TearDown();
  }
  TKQDirectSoundDriver* Start() {
    if (SoundEngineOpenClient(&fClient, &Note) != 0) return nullptr;
    SoundEngine()->SetDriverIndex(kAudioDriverDirectSound);
    return dynamic_cast<TKQDirectSoundDriver*>(SoundEngine()->AudioDriver());
  }
  TSoundEngineClient fClient;
};

TEST_F(DSoundJack, ASinePlaysThroughTheLoopingBufferAsSixteenBitSteps) {
  const std::string name = jacktest::UniqueName("vornadscap");
  JackProbe cap(name, JackProbe::AudioCapture, 44100 * 4);
  ASSERT_TRUE(cap.Ok());
  TKQDirectSoundDriver* d = Start();
  ASSERT_NE(d, nullptr);
  TDSoundOutDevices* out = d->OutputList();
  // The first entry is the primary driver, the system's default.
  ASSERT_GT(out->DeviceCount(), 1);
  EXPECT_EQ(out->Device(0)->GetName(), "Primary Sound Driver");
  ASSERT_TRUE(out->SelectOnly("JACK: " + name));
  // The stored defaults: locks of 4 samples, 8096 of them, 4096 ahead.
  EXPECT_EQ(out->BufferLength(), 4);
  EXPECT_EQ(out->BufferCount(), 8096);
  EXPECT_EQ(out->LatencyBuffers(), 4096);

  Sine sine;
  cap.Arm();
  Integer id = SoundEngineAddAudioSource(&fClient, &SineSource, &sine);
  TDSoundDevice* dev = nullptr;
  for (Integer i = 0; i < out->DeviceCount(); ++i)
    if (out->Device(i)->Selected()) dev = static_cast<TDSoundDevice*>(out->Device(i));
  ASSERT_NE(dev, nullptr);
  ASSERT_TRUE(dev->IsOpen());
  EXPECT_EQ(dev->BufferBytes(), 64768);
  ASSERT_TRUE(WaitFor([&] { return cap.Frames() >= 44100 * 2; }, 15s)) << cap.Frames();
  SoundEngineRemoveAudioSource(&fClient, id);
  EXPECT_FALSE(dev->IsOpen());

  const auto& L = cap.Left();
  const auto& R = cap.Right();
  size_t first = 0;
  while (first < L.size() && L[first] == 0.0f) ++first;
  ASSERT_LT(first, size_t(44100)) << "nothing but silence arrived";
  const SineMatch m = MatchSine(L, R, first, first + 44100);
  EXPECT_GE(m.Matched, 44100u * 9 / 10) << "resyncs: " << m.Resyncs;
  EXPECT_GE(m.LongestRun, 22050u) << "resyncs: " << m.Resyncs;
}

struct Capture {
  TAudioInRecorder* Recorder = nullptr;
  std::atomic<int> Blocks{0};
  std::atomic<Integer> Count{0}, Size{0};
};

Integer KeepBlock(void* owner, void* record) {
  auto* c = static_cast<Capture*>(owner);
  auto* b = static_cast<TSoundEngineAudioBlock*>(record);
  c->Count = b->Count;
  c->Size = b->Size;
  c->Blocks++;
  c->Recorder->WriteBlock(*b);
  return 0;
}

TEST_F(DSoundJack, WhatAClientPlaysIsRecordedIntoATemporaryWaveFile) {
  const std::string name = jacktest::UniqueName("vornadssrc");
  JackProbe src(name, JackProbe::AudioSource, 1);
  ASSERT_TRUE(src.Ok());
  TKQDirectSoundDriver* d = Start();
  ASSERT_NE(d, nullptr);
  TDSoundInDevices* in = d->InputList();
  ASSERT_TRUE(in->SelectOnly("JACK: " + name));
  in->SetFormat(2, 44100, 16);  // the server's rate
  EXPECT_EQ(in->BufferLength(), 512);
  EXPECT_EQ(in->LatencyBuffers(), 4);
  SoundEngine()->BuildPortTables();

  TAudioInRecorder::SetTempFolder(fHome.string());
  TAudioInRecorder rec;
  ASSERT_TRUE(rec.OpenTempFiles(&fClient));
  ASSERT_EQ(rec.FileCount(), 1);
  Capture cap;
  cap.Recorder = &rec;
  TVSEAudioRecorder arec(&fClient);
  arec.SetOnData(&KeepBlock, &cap);
  arec.SetActive(true);
  ASSERT_TRUE(arec.Registered());
  ASSERT_TRUE(WaitFor([&] { return cap.Blocks.load() >= 120; }, 15s)) << cap.Blocks.load();
  arec.SetActive(false);
  rec.CloseFiles();
  // Locks of BUFFERLENGTH samples, 2 bytes each.
  EXPECT_EQ(cap.Count.load(), 512);
  EXPECT_EQ(cap.Size.load(), 1024);

  const std::vector<Byte> b = FileBytes(rec.File(0)->FileName());
  ASSERT_GE(b.size(), 44u + 120u * 1024u);
  auto le32 = [&](size_t at) { return LE32(b, at); };
  EXPECT_EQ(le32(40), Cardinal(b.size() - 44));
  EXPECT_EQ(le32(4), Cardinal(b.size() - 8));
  EXPECT_EQ(b[22], 2);
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(b[34], 16);

  // Find the source's phase, then every frame must be its 16-bit step.
  const size_t frames = (b.size() - 44) / 4;
  auto sample = [&](size_t i) {
    SmallInt v;
    std::memcpy(&v, b.data() + 44 + 2 * i, 2);
    return int(v);
  };
  auto matches = [&](size_t k, size_t phase) {
    const double l = JackProbe::SourceValue(k + phase) * 32768.0;
    return std::abs(sample(2 * k) - l) <= 2 && std::abs(sample(2 * k + 1) + 0.5 * l) <= 2;
  };
  size_t start = 0;
  while (start < frames && sample(2 * start) == 0 && sample(2 * start + 1) == 0) ++start;
  ASSERT_LT(start + 200, frames);
  start += 10;
  size_t phase = 100;
  for (size_t p = 0; p < 100 && phase == 100; ++p) {
    bool all = true;
    for (size_t k = start; k < start + 50 && all; ++k) all = matches(k, p);
    if (all) phase = p;
  }
  ASSERT_LT(phase, 100u) << "the recording is not the client's sine";
  // A cycle the server skips on a loaded machine moves the phase; the
  // recording then goes on as the same sine from a new phase, which is
  // found again. Nearly every frame must be the client's, in long runs.
  auto phaseAt = [&](size_t k) {
    for (size_t p = 0; p < 100; ++p) {
      bool all = true;
      for (size_t j = k; j < k + 50 && j < frames && all; ++j) all = matches(j, p);
      if (all) return p;
    }
    return size_t(100);
  };
  size_t good = 0, jumps = 0;
  for (size_t k = start; k < frames; ++k) {
    if (matches(k, phase)) {
      ++good;
      continue;
    }
    if (k + 50 >= frames) continue;
    const size_t p = phaseAt(k);
    if (p < 100) {
      phase = p;
      ++jumps;
      ++good;
    }
  }
  EXPECT_GE(good, (frames - start) * 9 / 10);
  EXPECT_LE(jumps, 8u) << "the recording is broken up";
  TAudioInRecorder::SetTempFolder("");
}

}  // namespace
}  // namespace enginetest
