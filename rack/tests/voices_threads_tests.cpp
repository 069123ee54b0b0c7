// Note events, polyphony changes and type changes from other threads while
// the audio thread renders under the application lock. These are meant for
// the sanitizer build, where a voice or a kernel object reached after it
// was freed stops the test.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/app/vornaapp.h"
#include "rack/tests/voices_testcard.h"

namespace {

// The rack's render: one block under the application lock.
void RenderLoop(TTestSynthCard& Card, std::atomic<bool>& Done, std::atomic<int>& Blocks) {
  while (!Done.load()) {
    TAppLockGuard Guard;
    Card.ProcessBlock();
    ++Blocks;
  }
}

TEST(VoicesThreads, NotesWhilePolyphonyChanges) {
  TTestSynthCard Card(4);
  std::atomic<bool> Done{false};
  std::atomic<int> Blocks{0};
  std::thread Render(RenderLoop, std::ref(Card), std::ref(Done), std::ref(Blocks));
  std::thread Notes([&] {
    // MIDI input: notes without the lock.
    for (int i = 0; !Done.load(); ++i) {
      Play(Card, 40 + i % 30);
      if (i % 3 == 0) Stop(Card, 40 + (i + 7) % 30);
      if (i % 500 == 0) Card.StopAllVoices();
    }
  });
  std::thread Timer([&] {
    // The sequencer's timer thread: more notes without the lock.
    for (int i = 0; !Done.load(); ++i) {
      Play(Card, 70 + i % 10);
      Stop(Card, 70 + (i + 5) % 10);
    }
  });
  // The GUI changes the polyphony, sometimes to no voices at all.
  // At least as long as it takes the other threads to get going.
  int i = 0;
  for (; i < 400 || Blocks.load() < 200; ++i) {
    Card.SetPolyphony((i * 7) % 9);
    Card.ApplyPolyphony();
  }
  Card.SetPolyphony(5);
  Card.ApplyPolyphony();
  Done = true;
  Notes.join();
  Timer.join();
  Render.join();
  EXPECT_GT(Blocks.load(), 0);
  EXPECT_EQ(Card.FVoiceCount, 5);
  EXPECT_EQ(Card.FVoices.size(), 5u);
}

TEST(VoicesThreads, TypeChangesWhileRendering) {
  TTestSynthCard Card(4);
  Card.FFullChain = true;
  for (Integer n : {60, 64, 67, 71}) Play(Card, n);
  std::atomic<bool> Done{false};
  std::atomic<int> Blocks{0};
  std::thread Render(RenderLoop, std::ref(Card), std::ref(Done), std::ref(Blocks));
  int i = 0;
  for (; i < 300 || Blocks.load() < 200; ++i) {
    for (Integer v = 0; v < 4; ++v) {
      TDSPSynthVoice1* V = Card.V(v);
      V->SetOscillatorWave(1, static_cast<Single>((i + v) % 49));
      V->SetLfoWave(1, static_cast<Single>((i * 3 + v) % 49));
      V->SetFilterKind(1, static_cast<Single>((i + 2 * v) % 38));
      V->SetShaperKind(1, static_cast<Single>((i + v) % 35));
    }
    if (i % 50 == 0) Card.SetSampleRate(i % 100 == 0 ? 48000 : 44100, 1);
  }
  Done = true;
  Render.join();
  EXPECT_GT(Blocks.load(), 0);
  // The last settings stand.
  const int Last = i - 1;
  TDSPSynthVoice1* V = Card.V(0);
  EXPECT_EQ(V->FOsc1.FWaveIndex, Last % 49);
  EXPECT_EQ(V->FFilter1L.FilterType(), Last % 38);
  EXPECT_EQ(V->FShaperL.FType, Last % 35);
}

// A swapped oscillator keeps pitch and amplitude; a swapped filter keeps
// cutoff and resonance.
TEST(VoicesThreads, SwapsCarryTheSettings) {
  TDSPSynthVoice1 V;
  V.SetSampleRate(44100, 1);
  V.FOsc1.SetPitch(69);
  V.FOsc1.SetAmplitude(0.5f);
  V.SetOscillatorWave(1, 3);
  EXPECT_EQ(V.FOsc1.FWaveIndex, 3);
  EXPECT_FLOAT_EQ(V.FOsc1.FOscillator->FPitch, 69.0f);
  EXPECT_FLOAT_EQ(V.FOsc1.FOscillator->FAmplitude, 0.5f);
  EXPECT_NEAR(V.FOsc1.GetFrequency(), 440.0f, 0.01f);
  V.FFilter1L.Filter()->SetCutoff(1234.0f);
  V.FFilter1L.Filter()->SetResonance(0.3f);
  V.SetFilterKind(1, 20);
  EXPECT_EQ(V.FFilter1L.FilterType(), 20);
  EXPECT_FLOAT_EQ(V.FFilter1L.Filter()->FCutoff, 1234.0f);
  EXPECT_FLOAT_EQ(V.FFilter1L.Filter()->FResonance, 0.3f);
  // Shaper types without a class keep the current shaper.
  V.SetShaperKind(1, 5);
  const TDSPShaper* Five = V.FShaperL.Shaper();
  V.SetShaperKind(1, 13);
  EXPECT_EQ(V.FShaperL.Shaper(), Five);
  EXPECT_EQ(V.FShaperL.FType, 13);
  // Numbers outside the voice's objects are ignored.
  V.SetOscillatorWave(2, 5);
  V.SetFilterKind(0, 5);
  V.SetLfoWave(4, 5);
}

}  // namespace

// Whether a thread other than this one can take the application lock now.
bool LockFreeElsewhere() {
  bool Free = false;
  std::thread T([&] {
    Free = AppLock.try_lock();
    if (Free) AppLock.unlock();
  });
  T.join();
  return Free;
}

// A change of the voice count builds the new voices and frees the old ones
// with the lock free, so a render waits only for the swap.
TEST(VoicesThreads, APolyphonyChangeBuildsAndFreesItsVoicesOutsideTheLock) {
  struct TWatchedVoice : TDSPSynthVoice1 {
    std::atomic<int>* Locked;
    explicit TWatchedVoice(std::atomic<int>* L) : Locked(L) {}
    ~TWatchedVoice() override {
      if (!LockFreeElsewhere()) ++*Locked;
    }
  };
  struct TWatchedCard : TTestSynthCard {
    std::atomic<int> Made{0}, MadeLocked{0}, FreedLocked{0};
    TWatchedCard() : TTestSynthCard(0) {}
    TDSPXVoice* CreateVoice(Integer) override {
      ++Made;
      if (!LockFreeElsewhere()) ++MadeLocked;
      return new TWatchedVoice(&FreedLocked);
    }
  };
  TWatchedCard Card;
  for (Integer Count : {6, 3, 0, 4}) {
    Card.SetPolyphony(Count);
    Card.ApplyPolyphony();
    ASSERT_EQ(Card.FVoices.size(), size_t(Count));
    for (Integer I = 0; I < Count; ++I) {
      ASSERT_NE(Card.V(I), nullptr);
      EXPECT_EQ(Card.V(I)->FIndex, I);
      EXPECT_EQ(Card.V(I)->FVoiceCount, Count);
    }
  }
  EXPECT_EQ(Card.FVoiceCount, 4);
  EXPECT_EQ(Card.Made.load(), 13);
  EXPECT_EQ(Card.MadeLocked.load(), 0);
  EXPECT_EQ(Card.FreedLocked.load(), 0);
  Card.SetPolyphony(0);
  Card.ApplyPolyphony();
}
