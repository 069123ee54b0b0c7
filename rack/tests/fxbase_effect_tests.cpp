#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "rack/effectbases/effectbases.h"
#include "rack/tests/testcards.h"

namespace {

// An effect whose render writes a constant tail into its output block and
// counts how often it ran.
struct TRenderCount {
  virtual ~TRenderCount() = default;
  int Renders = 0;
};

template <class Base>
class TTestEffect : public Base, public TRenderCount {
 public:
  Single Tail = 0.25f;
  void RenderBlock() override {
    ++Renders;
    std::vector<Single>& B = this->FOutputs[0].OutputSum->FBlock;
    std::fill(B.begin(), B.end(), Tail);
  }
  bool OutputIsZero() const {
    for (Single S : this->FOutputs[0].OutputSum->FBlock)
      if (S != 0.0f) return false;
    return true;
  }
};

// A delay that takes its length from a note length in ticks.
class TTempoDelay : public TTestEffect<TToneCellDelay> {
 public:
  Double Ticks = 120;
  int TempoCalls = 0;
  void TempoChanged() override {
    ++TempoCalls;
    FRequestedLength = TicksToSamples(Ticks);
    FResizePending = 1;
  }
};

struct TRig {
  TTestSource Source{1, 0.5f, -0.5f};
  std::unique_ptr<TToneCell> Effect;
  explicit TRig(TToneCell* E, Integer Rate = 44100, Byte BlockMs = 1) : Effect(E) {
    Effect->FCardID = 2;
    Source.SetSampleRate(Rate, BlockMs);
    Effect->SetSampleRate(Rate, BlockMs);
    Prepare(Source);
    Prepare(*Effect);
    EXPECT_EQ(Link(Source, 0, *Effect, 0), 0);
  }
  ~TRig() { Effect->DisconnectAll(); }
};

}  // namespace

TEST(EffectBases, KindTimeoutAndPropertiesOfEachBase) {
  struct Case {
    std::unique_ptr<TTonecellFX> Card;
    Integer Timeout;
  };
  Case Cases[] = {{std::make_unique<TTonecellFX>(), 8192},
                  {std::make_unique<TToneCellDelay>(), 14000},
                  {std::make_unique<TTonecellReverb>(), 12000}};
  for (Case& C : Cases) {
    EXPECT_EQ(C.Card->CardKind(), kCardKindEffect);
    EXPECT_EQ(C.Card->FTimeout, C.Timeout);
    ASSERT_EQ(C.Card->FProperties.size(), 2u);
    EXPECT_TRUE(C.Card->FProperties[0].Name.Equals("Midi Channel"));
    const TSignalProcessorProperty& P = C.Card->FProperties[1];
    EXPECT_TRUE(P.Name.Equals("Timeout"));
    EXPECT_TRUE(P.Hint.Equals(
        "Period in milliseconds after which effect will stop processing to save CPU time ."));
    EXPECT_EQ(P.Kind, kPropertyInteger);
    EXPECT_EQ(P.IntValue, C.Timeout);
    EXPECT_FLOAT_EQ(C.Card->FWetLevel, 0.5f);
    EXPECT_FLOAT_EQ(C.Card->FDryLevel, 0.5f);
    EXPECT_FLOAT_EQ(C.Card->FFeedbackGain, 0.0f);
  }
}

// After the last block with input the effect renders while the silent time
// (block length per silent block) is below the timeout; it then sleeps, and
// the next block with input wakes it.
TEST(EffectBases, SleepsAfterTimeoutOfSilentInputAndWakesOnInput) {
  struct Case {
    const char* What;
    TToneCell* Card;
    Byte BlockMs;
    Integer UserTimeout;  // 0: the base's default
    Integer Expected;     // timeout in ms
  };
  Case Cases[] = {
      {"effect", new TTestEffect<TTonecellFX>, 1, 0, 8192},
      {"delay", new TTestEffect<TToneCellDelay>, 2, 0, 14000},
      {"reverb", new TTestEffect<TTonecellReverb>, 1, 0, 12000},
      {"user time", new TTestEffect<TTonecellFX>, 3, 100, 100},
  };
  for (Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TRig R(C.Card, 44100, C.BlockMs);
    auto* Fx = static_cast<TTonecellFX*>(R.Effect.get());
    if (C.UserTimeout) {
      Fx->TimeoutProperty()->IntValue = C.UserTimeout;
      EXPECT_EQ(Fx->HandleMessage(kCardMsgConfigApplied, 0, 0, 0, 0), 1);
    }
    ASSERT_EQ(Fx->FTimeout, C.Expected);
    int& Renders = dynamic_cast<TRenderCount&>(*Fx).Renders;

    EXPECT_TRUE(Fx->ProcessBlock());
    EXPECT_EQ(Renders, 1);
    R.Source.Silent = true;
    // Silent blocks that still render: silent time k x BlockMs < timeout.
    const int TailBlocks = (C.Expected - 1) / C.BlockMs;
    for (int k = 0; k < TailBlocks; ++k) ASSERT_TRUE(Fx->ProcessBlock()) << k;
    EXPECT_EQ(Renders, 1 + TailBlocks);
    // The tail ends in samples no earlier than the timeout.
    EXPECT_GE((TailBlocks + 1) * C.BlockMs * Fx->SamplesPerMs(),
              C.Expected * Fx->SamplesPerMs());
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(Fx->ProcessBlock());
    EXPECT_EQ(Renders, 1 + TailBlocks);
    R.Source.Silent = false;
    EXPECT_TRUE(Fx->ProcessBlock());
    EXPECT_EQ(Renders, 2 + TailBlocks);
  }
}

TEST(EffectBases, SleepMessageSilencesTheTailUntilInputReturns) {
  auto* Card = new TTestEffect<TToneCellDelay>;
  TRig R(Card);
  EXPECT_TRUE(Card->ProcessBlock());
  R.Source.Silent = true;
  EXPECT_TRUE(Card->ProcessBlock());  // the tail still rings
  EXPECT_FALSE(Card->OutputIsZero());
  EXPECT_EQ(Card->HandleMessage(kCardMsgSleep, 0, 0, 0, 0), 1);
  const int Before = Card->Renders;
  for (int k = 0; k < 50; ++k) {
    EXPECT_FALSE(Card->ProcessBlock());
    EXPECT_TRUE(Card->OutputIsZero());
  }
  EXPECT_EQ(Card->Renders, Before);
  R.Source.Silent = false;
  EXPECT_TRUE(Card->ProcessBlock());
  EXPECT_EQ(Card->Renders, Before + 1);
  EXPECT_FALSE(Card->OutputIsZero());
}

TEST(EffectBases, TimeoutPropertyMessages) {
  TTonecellFX Card;
  Card.TimeoutProperty()->IntValue = -5;
  EXPECT_EQ(Card.HandleMessage(kCardMsgConfigApplied, 0, 0, 0, 0), 1);
  EXPECT_EQ(Card.FTimeout, -5);  // taken as it is
  EXPECT_EQ(Card.HandleMessage(kCardMsgPropertiesEdited, 0, 0, 0, 0), 1);
  EXPECT_EQ(Card.FTimeout, 1);
  EXPECT_EQ(Card.TimeoutProperty()->IntValue, 1);
  Card.TimeoutProperty()->IntValue = 300;
  Card.HandleMessage(kCardMsgPropertiesEdited, 0, 0, 0, 0);
  EXPECT_EQ(Card.FTimeout, 300);
}

TEST(EffectBases, OtherMessagesReachTheCommonCard) {
  TTonecellFX Card;
  struct TSeen {
    int Refreshes = 0;
  } Seen;
  Card.FHostCallback.Data = &Seen;
  Card.FHostCallback.Code = [](void* D, TToneCell*, Integer Msg, Single, Integer,
                               Integer, Integer) -> Integer {
    if (Msg == kCardMsgRefreshPanel) ++static_cast<TSeen*>(D)->Refreshes;
    return 1;
  };
  EXPECT_EQ(Card.HandleMessage(kCardMsgDesignRefresh, 0, 0, 0, 0), 1);
  EXPECT_EQ(Seen.Refreshes, 1);
  EXPECT_EQ(Card.HandleMessage(kCardMsgKeyChanged, 0, 0, 0, 0), 1);
}

TEST(EffectBases, DelayBuffersFollowTheRateOnlyWhenResized) {
  TToneCellDelay Card;
  EXPECT_EQ(Card.FRequestedLength, 512);
  EXPECT_TRUE(Card.FDelayLeft.empty());
  Card.SetSampleRate(48000, 1);
  EXPECT_EQ(Card.FRequestedLength, 24576);  // 48 samples per ms x 512 ms
  EXPECT_TRUE(Card.FResizePending);
  EXPECT_TRUE(Card.FDelayLeft.empty());
  EXPECT_EQ(Card.FDelayLength, 0);
  Card.ResizeBuffers();
  EXPECT_FALSE(Card.FResizePending);
  EXPECT_TRUE(Card.FBuffersChanged);
  EXPECT_EQ(Card.FDelayLength, 24576);
  EXPECT_EQ(Card.FDelayLast, 24575);
  EXPECT_EQ(Card.FHalfLength, 12288);
  EXPECT_EQ(Card.FDelayLeft.size(), 24576u);
  EXPECT_EQ(Card.FDelayRight.size(), 24576u);

  // A shorter memory keeps the samples below its length; a write position
  // past the end starts again at 0.
  Card.FBuffersChanged = 0;
  Card.FDelayLeft[10] = 0.75f;
  Card.FDelayRight[22000] = 0.5f;
  Card.FDelayPos = 23000;
  Card.SetSampleRate(44100, 1);
  EXPECT_EQ(Card.FRequestedLength, 22528);
  EXPECT_EQ(Card.FDelayLeft.size(), 24576u);
  Card.ResizeBuffers();
  EXPECT_EQ(Card.FDelayLength, 22528);
  EXPECT_EQ(Card.FDelayPos, 0);
  EXPECT_FLOAT_EQ(Card.FDelayLeft[10], 0.75f);
  EXPECT_FLOAT_EQ(Card.FDelayRight[22000], 0.5f);
  EXPECT_TRUE(Card.FBuffersChanged);

  // Same length again: nothing changes.
  Card.FBuffersChanged = 0;
  Card.FResizePending = 1;
  Card.ResizeBuffers();
  EXPECT_FALSE(Card.FBuffersChanged);

  // After FreeBuffers a resize to the same length gives the memory back.
  Card.FreeBuffers();
  EXPECT_TRUE(Card.FDelayLeft.empty());
  Card.FResizePending = 1;
  Card.ResizeBuffers();
  EXPECT_EQ(Card.FDelayLeft.size(), 22528u);
  EXPECT_EQ(Card.FDelayRight.size(), 22528u);
}

TEST(EffectBases, TempoMessageRecomputesDelayTime) {
  TTempoDelay Card;
  Card.SetSampleRate(44100, 1);
  // 120 BPM at 120 ticks per quarter: a tick lasts 500/120 ms, so a quarter
  // note of 120 ticks is 500 ms = 500 x 44 samples.
  Card.FSongInfo[kSongInfoMsPerTick] = std::bit_cast<Integer>(Single(500.0f / 120.0f));
  EXPECT_EQ(Card.HandleMessage(kCardMsgTempoChanged, 0, 0, 0, 0), 1);
  EXPECT_EQ(Card.TempoCalls, 1);
  EXPECT_EQ(Card.FRequestedLength, 22000);
  Card.ResizeBuffers();
  EXPECT_EQ(Card.FDelayLength, 22000);
  // 90 BPM: 666.67 ms per quarter note.
  Card.FSongInfo[kSongInfoMsPerTick] = std::bit_cast<Integer>(Single(60000.0f / 90 / 120));
  Card.HandleMessage(kCardMsgTempoChanged, 0, 0, 0, 0);
  EXPECT_EQ(Card.FRequestedLength, 29333);  // 666.67 x 44 = 29333.3
  // Without a tempo record the length is 0 rather than garbage.
  Card.FSongInfo[kSongInfoMsPerTick] = 0;
  Card.HandleMessage(kCardMsgTempoChanged, 0, 0, 0, 0);
  EXPECT_EQ(Card.FRequestedLength, 0);
}
