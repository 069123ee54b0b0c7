// Which voice a note gets, note-off matching, glide start, polyphony
// changes and the card's messages, without rendering.
#include <gtest/gtest.h>

#include "rack/tests/voices_testcard.h"

namespace {

struct TVoiceSetup {
  Byte State;
  Integer Age;
};

// Puts the voices of Card into the given states and ages.
void Arrange(TTestSynthCard& Card, std::initializer_list<TVoiceSetup> Setup) {
  Integer i = 0;
  for (const TVoiceSetup& S : Setup) {
    TDSPXVoice* V = Card.Voice(i++);
    V->FState = S.State;
    V->FAge = S.Age;
    V->FNote = 100 + i;
  }
}

TEST(VoicesAllocation, IdleVoicesAreTakenInIndexOrder) {
  TTestSynthCard Card(3);
  Arrange(Card, {{kVoiceHeld, 4}, {kVoiceIdle, 0}, {kVoiceIdle, 0}});
  Play(Card, 60);
  EXPECT_EQ(Card.FLastVoice, Card.Voice(1));
  Play(Card, 61);
  EXPECT_EQ(Card.FLastVoice, Card.Voice(2));
  EXPECT_EQ(Card.FNotesStarted, 2);
  for (Integer i : {1, 2}) {
    EXPECT_EQ(Card.Voice(i)->FState, kVoiceHeld);
    EXPECT_EQ(Card.Voice(i)->FAge, 0);
  }
}

// No idle voice: the oldest is stolen (ties to the higher index), unless a
// released voice was the oldest seen at some point of the scan; then the
// last such released voice is taken.
TEST(VoicesAllocation, StealingTable) {
  const Byte H = kVoiceHeld, R = kVoiceReleased;
  struct Case {
    std::initializer_list<TVoiceSetup> Voices;
    Integer Taken;
  };
  const Case Cases[] = {
      {{{H, 5}, {H, 9}, {H, 2}, {H, 7}}, 1},  // oldest held
      {{{H, 5}, {H, 9}, {H, 9}, {H, 7}}, 2},  // tie: the higher index
      {{{H, 5}, {R, 3}, {H, 9}, {H, 2}}, 2},  // the released voice was never the oldest
      {{{R, 3}, {H, 5}, {H, 1}, {H, 0}}, 0},  // released and oldest at its turn
      {{{H, 5}, {R, 7}, {H, 9}, {H, 1}}, 1},  // released and oldest at its turn
      {{{R, 4}, {R, 6}, {H, 9}, {H, 1}}, 1},  // the last released one to lead
      {{{H, 0}, {H, 0}, {H, 0}, {H, 0}}, 3},  // all just started
  };
  for (const Case& C : Cases) {
    TTestSynthCard Card(4);
    Arrange(Card, C.Voices);
    Play(Card, 60, 64, 3);
    const TDSPXVoice* V = Card.Voice(C.Taken);
    EXPECT_EQ(Card.FLastVoice, V) << "expected voice " << C.Taken;
    EXPECT_EQ(V->FNote, 60);
    EXPECT_EQ(V->FState, kVoiceHeld);
    EXPECT_FLOAT_EQ(V->FVelocity, 64 / 127.0f);
    EXPECT_EQ(V->FChannel, 3);
  }
}

TEST(VoicesAllocation, NoteOffReleasesOnlyTheFirstHeldMatch) {
  TTestSynthCard Card(4);
  Play(Card, 60);
  Play(Card, 60);
  Play(Card, 62);
  Stop(Card, 61);  // nobody plays it
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(Card.Voice(i)->FState, kVoiceHeld);
  Stop(Card, 60);
  EXPECT_EQ(Card.Voice(0)->FState, kVoiceReleased);
  EXPECT_EQ(Card.Voice(1)->FState, kVoiceHeld);
  EXPECT_EQ(Card.Voice(2)->FState, kVoiceHeld);
  Stop(Card, 60);
  EXPECT_EQ(Card.Voice(1)->FState, kVoiceReleased);
  // A released voice is not released again.
  Card.Voice(1)->FReleaseCount = 77;
  Stop(Card, 60);
  EXPECT_EQ(Card.Voice(1)->FReleaseCount, 77);
}

TEST(VoicesAllocation, CardWithoutVoicesIgnoresNotes) {
  TTestSynthCard Card(0);
  EXPECT_EQ(Card.FVoiceCount, 0);
  Play(Card, 60);
  Stop(Card, 60);
  EXPECT_EQ(Card.FNotesStarted, 0);
  EXPECT_EQ(Card.FLastVoice, nullptr);
}

TEST(VoicesAllocation, GlideStartsFromTheLastStartedVoice) {
  TTestSynthCard Card(3);
  Play(Card, 50);
  // No previous pitch: the first note starts at its own pitch.
  EXPECT_FLOAT_EQ(Card.Voice(0)->FGlideFrom, 50.0f);
  Card.Voice(0)->FCurrentPitch = 52.5f;  // where the card's glide stands
  Play(Card, 60);
  EXPECT_FLOAT_EQ(Card.Voice(1)->FGlideFrom, 52.5f);
  Card.StopAllVoices();
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(Card.Voice(i)->FState, kVoiceIdle);
  EXPECT_FLOAT_EQ(Card.FLastVoice->FCurrentPitch, kNoPreviousPitch);
  Play(Card, 70);
  EXPECT_FLOAT_EQ(Card.FLastVoice->FGlideFrom, 70.0f);
}

// Legato: a stolen held voice is neither continued nor retriggered.
TEST(VoicesAllocation, StolenVoiceInLegatoKeepsItsEnvelopes) {
  TTestSynthCard Card(2);
  Card.FLegato = 1;
  Play(Card, 60);
  Play(Card, 62);
  TDSPSynthVoice1* V = Card.V(0);
  V->FAge = 9;
  V->FPosition = 123;
  V->FEnv1.FLevel = 0.25f;
  V->FEnv1.FRising = 0;
  Play(Card, 64);
  EXPECT_EQ(Card.FLastVoice, V);
  EXPECT_EQ(V->FPosition, 123);
  EXPECT_FLOAT_EQ(V->FEnv1.FLevel, 0.25f);
  EXPECT_EQ(V->FEnv1.FRising, 0);
  // Without legato the stolen voice is retriggered.
  Card.FLegato = 0;
  V->FAge = 20;
  Play(Card, 65);
  EXPECT_EQ(Card.FLastVoice, V);
  EXPECT_EQ(V->FPosition, 0);
}

TEST(VoicesAllocation, PolyphonyChange) {
  TTestSynthCard Card(2);
  TDSPXVoice* First = Card.Voice(0);
  Card.SetPolyphony(2);
  Card.ApplyPolyphony();
  EXPECT_EQ(Card.Voice(0), First);  // same count: voices kept
  EXPECT_EQ(Card.FPolyphonyPending, 0);
  Card.SetPolyphony(5);
  Card.ApplyPolyphony();
  ASSERT_EQ(Card.FVoiceCount, 5);
  ASSERT_EQ(Card.FVoices.size(), 5u);
  for (Integer i = 0; i < 5; ++i) {
    const TDSPXVoice* V = Card.Voice(i);
    EXPECT_EQ(V->FIndex, i);
    EXPECT_EQ(V->FVoiceCount, 5);
    EXPECT_EQ(V->FOwner, &Card);
    EXPECT_EQ(V->FSampleRate, 44100);
    EXPECT_EQ(V->FState, kVoiceIdle);
  }
  EXPECT_EQ(Card.FLastVoice, Card.Voice(0));
  EXPECT_FLOAT_EQ(Card.Voice(0)->FCurrentPitch, kNoPreviousPitch);
  // Audio-rate kernels at the card's rate, LFOs at the control rate.
  Card.SetSampleRate(48000, 2);
  const TDSPSynthVoice1* V = Card.V(4);
  EXPECT_EQ(V->FOsc1.FSampleRate, 48000);
  EXPECT_EQ(V->FEnv1.FSampleRate, 48000);
  EXPECT_EQ(V->FFilter2R.FSampleRate, 48000);
  EXPECT_EQ(V->FShaperR.FSampleRate, 48000);
  EXPECT_EQ(V->FLfo3.FSampleRate, 5000);  // 500 blocks a second, ten ticks each
  EXPECT_EQ(V->FLfo3.FBlockMs, 2);
  Card.SetSampleRate(44100, 1);
  // New voices get the card's envelope settings again.
  EXPECT_FLOAT_EQ(Card.V(4)->FEnv1.FSustain, 1.0f);
  // Without a pending flag nothing happens.
  Card.FPendingVoices = 1;
  Card.ApplyPolyphony();
  EXPECT_EQ(Card.FVoiceCount, 5);
}

TEST(VoicesAllocation, CardOperations) {
  TTestSynthCard Card(2);
  EXPECT_EQ(Card.CardKind(), kCardKindInstrument);
  EXPECT_EQ(Card.FInputs[0].InUse, 0);
  Play(Card, 60);
  EXPECT_EQ(Card.Reset(), 1);
  EXPECT_EQ(Card.Voice(0)->FState, kVoiceIdle);
  struct TKeyCard : TTestSynthCard {
    TKeyCard() : TTestSynthCard(1) {}
    int Keys = 0;
    void KeyChanged() override { ++Keys; }
  } K;
  EXPECT_EQ(K.HandleMessage(kCardMsgKeyChanged, 0, 0, 0, 0), 1);
  EXPECT_EQ(K.Keys, 1);
  Single G = 0;
  TTonecellSynth::ModDepthGain(0.25f, 0.0f, G);
  EXPECT_FLOAT_EQ(G, 1.0f);
  TTonecellSynth::ModDepthGain(0.25f, 1.0f, G);
  EXPECT_FLOAT_EQ(G, 0.25f);
  TTonecellSynth::ModDepthGain(0.25f, 0.5f, G);
  EXPECT_FLOAT_EQ(G, 0.625f);
}

// A disabled card renders nothing; later consumers of a cycle get the
// first call's answer.
TEST(VoicesAllocation, BlockProtocol) {
  TTestSynthCard Card(2);
  Card.FConsumerCount = 2;
  Play(Card, 69);
  EXPECT_TRUE(Card.ProcessBlock());
  EXPECT_EQ(Card.V(0)->FAge, 1);
  EXPECT_TRUE(Card.ProcessBlock());  // second consumer: no render
  EXPECT_EQ(Card.V(0)->FAge, 1);
  EXPECT_TRUE(Card.ProcessBlock());
  EXPECT_EQ(Card.V(0)->FAge, 2);
  Card.ProcessBlock();
  Card.FEnabled = 0;
  EXPECT_FALSE(Card.ProcessBlock());
  EXPECT_FALSE(Card.ProcessBlock());
  EXPECT_EQ(Card.V(0)->FAge, 2);
}

}  // namespace
