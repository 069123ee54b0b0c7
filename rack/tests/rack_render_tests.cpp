/*
 * Renders a whole rack and checks the samples, the card life cycle and the CPU guard. The fixture
 * opens a sound engine client, builds the rack on it and pulls blocks either through the engine's
 * driver (Pump) or straight from RenderBuffer, which gives one pass per call. Test sources write
 * fixed frames, so the expected output follows from the gains alone. They also advance a fake
 * clock, so overload depends on set tick counts and not on the machine. Two tests add a second
 * thread to bring rendering up against card deletion and a held application lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "foundation/app/vornaapp.h"
#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

void Note(TQNMessage*) {}

class RackRender : public RackTest {
 protected:
  void SetUp() override {
    RackTest::SetUp();
    // The base set-up has to run first because it creates the home folder, and the file has to
    // exist before the client opens the engine.
    std::ofstream(SystemDir + "Config/SoundEngine.CFG", std::ios::binary) << "[AUDIO]\nDRIVERINDEX=2\n";
    ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  }
  void TearDown() override {
    // The rack was built on the address of fClient, so it goes before the client is closed; the
    // engine is released after both, and the home folder last.
    fRack.reset();
    if (fClient.Engine) SoundEngineCloseClient(&fClient);
    while (SoundEngine()) ReleaseSoundEngine();
    RackTest::TearDown();
  }
  // One output block of two slices, as the null driver's pump asks for it.
  std::vector<float> Pump() {
    // The -7 filling makes silence provable: a zero in the result was written by the engine, not
    // left over.
    std::vector<float> Data(88 * 2, -7.0f);
    TSoundEngineAudioBlock B{Data.data(), 88, 2, nullptr, 0};
    SoundEngine()->AudioDriver()->DeliverOutput(&B);
    return Data;
  }
  TSynth& MakeRack() {
    fRack = std::make_unique<TSynth>(&fClient);
    fRack->Initialize();
    return *fRack;
  }
  TSoundEngineClient fClient;
  std::unique_ptr<TSynth> fRack;
};

TEST_F(RackRender, HiddenSamplerMasterAndCardRenderIntoTheEngineSampleBySample) {
  TSynth& Rack = MakeRack();
  ASSERT_NE(Rack.HiddenSlot(), nullptr);
  ASSERT_NE(Rack.MasterCard(), nullptr);
  // The master holds the hidden card directly, which is how a preview can sound without a
  // connection.
  EXPECT_EQ(Rack.MasterCard()->FHiddenCard, CardOf(Rack.HiddenSlot()->Card));
  ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 10, 10, Rack.NextCardID(), false));
  const Integer Src = Rack.CardOfSlot(1)->FCardID;
  Rack.Connect(Src, 0, MasterID(Rack), 0);

  // Not hooked: the engine hears silence.
  for (float V : Pump()) EXPECT_EQ(V, 0.0f);
  Rack.SetRendering(true);
  // Let the volume and pan ramps (4 ms) run out.
  for (int i = 0; i < 4; ++i) Pump();
  // Four pumps of two slices ran eight slices, so the gains are steady: left 0.5 x 0.99213 =
  // 0.49606, right -0.25 x 1.00787 = -0.25197.
  std::vector<float> Out = Pump();
  for (size_t i = 0; i < Out.size(); i += 2) {
    EXPECT_NEAR(Out[i], 0.5f * kGainLeft, 1e-6) << i;
    EXPECT_NEAR(Out[i + 1], -0.25f * kGainRight, 1e-6) << i;
  }
  // While the hidden sampler previews, its block replaces the rack's.
  THiddenSampler::Playing = true;
  Out = Pump();
  for (size_t i = 0; i < Out.size(); i += 2) {
    // The preview arrives at its own level of 0.125, without the volume and pan gains applied to
    // the source.
    EXPECT_NEAR(Out[i], 0.125f, 1e-6) << i;
    EXPECT_NEAR(Out[i + 1], -0.125f, 1e-6) << i;
  }
  // Mono folds the channels to their mean (master FX on).
  THiddenSampler::Playing = false;
  TToneCellMaster* M = Rack.MasterCard();
  // Value is written directly, so each change has to be followed by ParameterChanged for the
  // master to take it up.
  M->FControllers[4].Value = 1;
  M->ParameterChanged(4);
  M->FControllers[13].Value = 1;
  M->ParameterChanged(13);
  Out = Pump();
  // (0.49606 - 0.25197) / 2 gives about 0.12205 on both channels.
  const float Mean = (0.5f * kGainLeft + -0.25f * kGainRight) * 0.5f;
  for (float V : Out) EXPECT_NEAR(V, Mean, 1e-6);

  Rack.SetRendering(false);
  for (float V : Pump()) EXPECT_EQ(V, 0.0f);
}

TEST_F(RackRender, BroadcastReachesTheHiddenSamplerToo) {
  TSynth& Rack = MakeRack();
  // The counter is static and the fixture does not clear it, so it is zeroed here after the rack
  // is built.
  THiddenSampler::Sleeps = 0;
  Rack.BroadcastMessage(kCardMsgSleep);
  EXPECT_EQ(THiddenSampler::Sleeps.load(), 1);
}

TEST_F(RackRender, MasterHandsOutZeroSlicesWhenNothingSounds) {
  TSynth& Rack = MakeRack();
  Rack.SetRendering(true);
  for (int i = 0; i < 3; ++i)
    for (float V : Pump()) EXPECT_EQ(V, 0.0f);
}

TEST_F(RackRender, DeletionPausesTheRackAndARenderMeanwhileWritesNothing) {
  TSynth& Rack = MakeRack();
  ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 10, 10, Rack.NextCardID(), false));
  TRackSource* S = dynamic_cast<TRackSource*>(Rack.CardOfSlot(1));
  ASSERT_NE(S, nullptr);
  Rack.Connect(S->FCardID, 0, MasterID(Rack), 0);
  bool Untouched = false;
  S->RenderOnDestroy = &Rack;
  // The flag lives outside the card because the card's destructor sets it, from a render into a
  // buffer filled with 9. S dangles once DeleteCard returns.
  S->DestroyRenderUntouched = &Untouched;
  EXPECT_TRUE(Rack.DeleteCard(S->FCardID));
  EXPECT_TRUE(Untouched);
  EXPECT_FALSE(Rack.Paused());
  EXPECT_FALSE(Rack.DeleteCard(999));
}

TEST_F(RackRender, DeletingCardsWhileTheRackPlaysNeverTouchesFreedCards) {
  TSynth& Rack = MakeRack();
  Rack.SetRendering(true);
  std::atomic<bool> Stop{false};
  // Counts finished pumps, so the test can wait until the render thread has really run before it
  // stops it.
  std::atomic<int> Blocks{0};
  std::thread Pumper([&] {
    while (!Stop) {
      Pump();
      ++Blocks;
    }
  });
  const Integer Master = MasterID(Rack);
  for (int Round = 0; Round < 150; ++Round) {
    std::vector<Integer> IDs;
    for (int k = 0; k < 3; ++k) {
      const Integer ID = Rack.NextCardID();
      ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, ID, false));
      Rack.Connect(ID, 0, Master, 0);
      IDs.push_back(ID);
    }
    for (Integer ID : IDs) EXPECT_TRUE(Rack.DeleteCard(ID));
    // The master itself may go while rendering: the render skips it.
    if (Round == 100) {
      EXPECT_TRUE(Rack.DeleteCard(Master));
      EXPECT_EQ(Rack.MasterCard(), nullptr);
      Rack.AddMasterCard();
      ASSERT_NE(Rack.MasterCard(), nullptr);
    }
  }
  while (Blocks < 20) std::this_thread::yield();
  Stop = true;
  Pumper.join();
  // All 450 sources are gone again, which leaves the master alone.
  EXPECT_EQ(Rack.CardCount(), 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(RackRender, RepeatedOverrunsResetEveryCardAndPutEffectsToSleep) {
  TSynth& Rack = MakeRack();
  TCPUGuard& G = Rack.CPUGuard();
  G.SetClock(&FakeClock);
  // 1000 ticks per microsecond: a 1-ms pass may take 800000 ticks.
  G.SetBudgetPercent(80);
  G.SetCpuSpeed(1000.0f);
  ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, Rack.NextCardID(), false));
  ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, Rack.NextCardID(), false));
  TRackSource* A = dynamic_cast<TRackSource*>(Rack.CardOfSlot(1));
  // B adds no ticks of its own, yet it is reset and put to sleep with A: the guard acts on the
  // whole rack.
  TRackSource* B = dynamic_cast<TRackSource*>(Rack.CardOfSlot(2));
  Rack.Connect(A->FCardID, 0, MasterID(Rack), 0);
  Rack.Connect(B->FCardID, 0, MasterID(Rack), 0);
  A->TicksPerRender = 2000000;  // every pass takes 2.5 budgets
  std::vector<Single> Buf(88);
  auto Render = [&](int N) {
    for (int i = 0; i < N; ++i) {
      // 88 samples are one slice of 44 stereo frames, so each call is one pass for the guard.
      TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
      Rack.RenderBuffer(R);
    }
  };
  // Eight passes over budget arm the watch (count 1 -> 9 > 8); the 501st
  // pass of the window evaluates it: pass 509 in all.
  Render(8);
  EXPECT_TRUE(G.WatchMode());
  Render(500);
  EXPECT_EQ(A->Resets, 0);
  EXPECT_EQ(B->Sleeps, 0);
  Render(1);
  EXPECT_FALSE(G.WatchMode());
  EXPECT_EQ(A->Resets, 1);
  EXPECT_EQ(B->Resets, 1);
  EXPECT_EQ(A->Sleeps, 1);
  EXPECT_EQ(B->Sleeps, 1);

  // Within budget nothing happens however long it runs.
  A->TicksPerRender = 1000;
  // 1000 ticks are far below the 800000 allowed, and 1200 passes would span two windows of 501.
  Render(1200);
  EXPECT_EQ(A->Resets, 1);
  EXPECT_EQ(B->Sleeps, 1);
}

// A render that waits for a GUI edit's lock times only its own work: the
// edit's ticks fall before the pass starts.
TEST_F(RackRender, TheGuardTimesThePassNotTheWaitForTheLock) {
  TSynth& Rack = MakeRack();
  TCPUGuard& G = Rack.CPUGuard();
  G.SetClock(&FakeClock);
  G.SetBudgetPercent(80);
  G.SetCpuSpeed(1000.0f);
  ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, Rack.NextCardID(), false));
  TRackSource* A = dynamic_cast<TRackSource*>(Rack.CardOfSlot(1));
  Rack.Connect(A->FCardID, 0, MasterID(Rack), 0);
  A->TicksPerRender = 1000;
  std::vector<Single> Buf(88);
  for (int Pass = 0; Pass < 20; ++Pass) {
    std::atomic<bool> Held{false};
    std::thread Edit([&] {
      TAppLockGuard L;
      // Set only once the lock is held, so the render below is certain to meet a locked rack.
      Held = true;
      // The edit holds the lock far past a block's budget while the
      // render waits for it.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // 62.5 budgets of ticks, added before the lock is released. If the pass were timed from
      // before the wait, Load would rise far above 1.
      gFakeTicks += 50000000;
    });
    while (!Held) std::this_thread::yield();
    TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
    Rack.RenderBuffer(R);
    Edit.join();
    EXPECT_LE(G.Load(), 1.0f) << "pass " << Pass;
  }
  // Twenty passes are more than the eight overruns that arm the watch, so counting the wait would
  // show here.
  EXPECT_FALSE(G.WatchMode());
  EXPECT_EQ(A->Resets, 0);
}

TEST_F(RackRender, SyncSampleRateTakesTheEngineRateOrSaysWhyNot) {
  TSynth& Rack = MakeRack();
  Rack.SyncSampleRate();
  TWaveFormat* F = SoundEngine()->AudioDriver()->GetOutputFormat();
  // Either outcome is accepted, since it depends on whether the driver offers a format: its rate
  // is taken over, or one error is reported.
  if (F && F->nSamplesPerSec > 0) {
    EXPECT_EQ(Rack.GetSampleRate(), static_cast<Integer>(F->nSamplesPerSec));
    EXPECT_EQ(Rack.Format().nSamplesPerSec, F->nSamplesPerSec);
    EXPECT_EQ(Rack.Format().wBitsPerSample, 16);
    EXPECT_EQ(Rack.Format().nChannels, 2);
  } else {
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], kNoOutputFormatText);
  }
  Rack.SetSampleRate(48000);
  EXPECT_EQ(Rack.MasterCard()->FSampleRate, 48000);
  // One millisecond at 48000 Hz is 48 frames, or 96 samples in stereo; at 16 bits a frame takes 4
  // bytes.
  EXPECT_EQ(Rack.MasterCard()->FSliceBuffer.size(), 96u);
  EXPECT_EQ(Rack.Format().nAvgBytesPerSec, 48000u * 4);
}

}  // namespace
}  // namespace racktest
