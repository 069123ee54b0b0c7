/*
 * Runs small card graphs block by block and checks what the cards pass on. A call of ProcessBlock
 * on the master pulls its inputs, which pull theirs, back to the source; a card with several
 * consumers must compute once and hand the same block to each. Links and the enabled state decide
 * the consumer counts, so muting a card also changes the cards before it. Controller events set
 * volume, mute and solo, and volume moves along a ramp.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rack/tests/testcards.h"

namespace {

// Source -> Middle -> (Left, Right) -> Master: the middle card has two
// consumers.
struct Chain {
  // Constant and different levels on left and right, so a swapped channel or a wrong gain shows in
  // any frame.
  TTestSource Src{1, 0.5f, -0.25f};
  TTestPass Middle{2};
  TTestPass Left{3}, Right{4};
  TTestPass Master{5, kCardKindMaster};
  Chain() {
    EXPECT_EQ(Link(Src, 0, Middle, 0), 0);
    EXPECT_EQ(Link(Middle, 0, Left, 0), 0);
    EXPECT_EQ(Link(Middle, 0, Right, 0), 0);
    EXPECT_EQ(Link(Left, 0, Master, 0), 0);
    EXPECT_EQ(Link(Right, 0, Master, 0), 0);
    // The cards are prepared after the links are made.
    for (TToneCell* C : {static_cast<TToneCell*>(&Src), static_cast<TToneCell*>(&Middle),
                         static_cast<TToneCell*>(&Left), static_cast<TToneCell*>(&Right),
                         static_cast<TToneCell*>(&Master)})
      Prepare(*C);
  }
};

}  // namespace

TEST(CardBlocks, CardFeedingTwoConsumersComputesOncePerCycle) {
  Chain C;
  EXPECT_EQ(C.Middle.FConsumerCount, 2);
  EXPECT_EQ(C.Src.FConsumerCount, 1);
  for (int Cycle = 1; Cycle <= 3; ++Cycle) {
    EXPECT_TRUE(C.Master.ProcessBlock());
    EXPECT_EQ(C.Middle.Gathers, Cycle);
    EXPECT_EQ(C.Src.Renders, Cycle);
    // The counter is back at 0 once both consumers have been served, so the next cycle computes
    // afresh.
    EXPECT_EQ(C.Middle.FCycleCounter, 0);
    EXPECT_EQ(C.Left.InSum(), C.Right.InSum());
  }
  // Without this, two silent sums would pass the comparison above.
  EXPECT_NE(C.Left.InSum()[0], 0.0f);
}

TEST(CardBlocks, SilentInputsAnswerFalseToEveryConsumerOfTheCycle) {
  Chain C;
  ASSERT_TRUE(C.Master.ProcessBlock());
  C.Src.Silent = true;  // its block is -0.0 on the right: still silent
  EXPECT_FALSE(C.Master.ProcessBlock());
  EXPECT_FALSE(C.Left.FOutputPresent);
  EXPECT_FALSE(C.Right.FOutputPresent);
  // One gather per cycle: the second consumer gets the stored answer false and does not start
  // another gather.
  EXPECT_EQ(C.Middle.Gathers, 2);
}

TEST(CardBlocks, CardOutsideAnyPathToTheMasterHasNoConsumers) {
  TTestSource Src(1, 1, 1);
  TTestPass Lone(2);
  ASSERT_EQ(Link(Src, 0, Lone, 0), 0);
  // The link alone does not count. Lone leads to no master and is inactive, so the source has no
  // consumer to serve.
  EXPECT_EQ(Src.FConsumerCount, 0);
  EXPECT_FALSE(Lone.IsActive());
}

TEST(CardBlocks, ControllerEventSetsVolumeWithAFourMillisecondRamp) {
  Chain C;
  for (int i = 0; i < 10; ++i) C.Master.ProcessBlock();  // the start-up ramps end

  struct Seen {
    int Count = 0;
    // X starts at -1 so that the 0.0 expected below can only come from the callback.
    Integer Msg = 0;
    Single X = -1;
  } Host;
  C.Middle.FHostCallback.Data = &Host;
  C.Middle.FHostCallback.Code = [](void* D, TToneCell*, Integer Msg, Single X, Integer,
                                   Integer, Integer) -> Integer {
    auto* H = static_cast<Seen*>(D);
    ++H->Count;
    H->Msg = Msg;
    H->X = X;
    return 1;
  };

  C.Middle.HandleEvent({kCardEventControlChange, 7, 127});
  EXPECT_EQ(C.Middle.FControllers[0].Value, 127);
  EXPECT_EQ(Host.Msg, kCardMsgParameterShown);
  EXPECT_EQ(Host.X, 0.0f);

  // 44 frames per block, ramp of 4 x 44 frames from 1.0 to 127/64.
  const double Pan = 64.0 / 127.0, Start = 1.0, Target = 127.0 / 64.0, Len = 176;
  int Frame = 0;
  for (int Block = 0; Block < 6; ++Block) {
    C.Master.ProcessBlock();
    const auto& Out = C.Middle.Out();
    for (size_t i = 0; i < Out.size(); i += 2, ++Frame) {
      double Vol = Frame <= Len ? Start + (Target - Start) * Frame / Len : Target;
      ASSERT_NEAR(Out[i], 0.5 * Vol * 2 * (1 - Pan), 1e-5) << "frame " << Frame;
      ASSERT_NEAR(Out[i + 1], -0.25 * Vol * 2 * Pan, 1e-5) << "frame " << Frame;
    }
  }
  EXPECT_FALSE(C.Middle.FRampVolume);
  EXPECT_NEAR(C.Middle.FGainLeft, 127.0 / 64.0 * 2 * 63.0 / 127.0, 1e-5);
}

TEST(CardBlocks, VolumeZeroSilencesAfterTheRamp) {
  Chain C;
  for (int i = 0; i < 10; ++i) C.Master.ProcessBlock();
  C.Middle.HandleEvent({kCardEventControlChange, 7, 0});
  // Five blocks are 220 frames, past the 176 of the ramp, so the last block is steady. A -0.0 from
  // the negative right channel compares equal to 0.0f.
  for (int i = 0; i < 5; ++i) C.Master.ProcessBlock();
  for (Single V : C.Middle.Out()) ASSERT_EQ(V, 0.0f);
}

TEST(CardBlocks, MuteAndSoloDecideWhetherTheCardPlays) {
  Chain C;
  C.Middle.HandleEvent({kCardEventControlChange, 18, 127});  // Mute -> 1
  EXPECT_FALSE(C.Middle.FEnabled);
  EXPECT_FALSE(C.Middle.IsActive());
  // A muted card drops out as a consumer, so the source before it is no longer asked to render.
  EXPECT_EQ(C.Src.FConsumerCount, 0);
  EXPECT_FALSE(C.Master.ProcessBlock());
  C.Middle.HandleEvent({kCardEventControlChange, 18, 0});
  EXPECT_TRUE(C.Middle.FEnabled);
  EXPECT_EQ(C.Src.FConsumerCount, 1);

  // Stands for a solo somewhere in the rack. Middle is not soloed itself and is disabled until its
  // own solo is switched on below.
  C.Middle.FSoloInRack = 1;
  EXPECT_FALSE(C.Middle.UpdateEnabled());
  C.Middle.HandleEvent({kCardEventControlChange, 19, 127});  // Solo -> 1
  EXPECT_TRUE(C.Middle.FEnabled);
}

TEST(CardBlocks, OutputModuleCountsNegativeZeroAsSilence) {
  TTestPass P(1);
  TTestSource S(2, -0.0f, -0.0f);
  ASSERT_EQ(Link(S, 0, P, 0), 0);
  // The input delivers a block, so gathering answers true; silence is judged by value afterwards.
  // A test on raw bits would fail here, as -0.0f is 0x80000000.
  EXPECT_TRUE(P.GatherInputs());
  EXPECT_FALSE(P.OutputHasSignal());
  // An output module with nothing on its inputs gives zeros.
  TTestSource Plain(3, 1, 1);
  EXPECT_FALSE(PullOutputChannels(Plain.FOutputs[0].OutputSum));
}

TEST(CardBlocks, InputModuleReadsSampleBySample) {
  TTestSource S(1, 0.75f, -0.5f);
  TTestPass P(2);
  ASSERT_EQ(Link(S, 0, P, 0), 0);
  P.GatherInputs();
  TInputChannelSum* In = P.FInputs[0].InputSum;
  In->FSum[2] = 9.0f;  // the second frame's left sample
  TKQValueRequest R;
  R.Index = 0;
  In->GetValue(R);
  EXPECT_EQ(R.Value, 0.75f);
  In->GetValue(R);
  EXPECT_EQ(R.Value, 9.0f);
  R.Index = 1;
  In->GetValue(R);  // the right channel has its own position
  EXPECT_EQ(R.Value, -0.5f);
  // Splits the interleaved sum from its first frame, although GetValue has already moved on:
  // FSum[2] becomes FLeft[1].
  In->Deinterleave();
  EXPECT_EQ(In->FLeft[1], 9.0f);
  EXPECT_EQ(In->FRight[0], -0.5f);
}
