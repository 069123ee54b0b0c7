/*
 * Drives single cards and channel sums by hand, with no rack around them, and checks the counters
 * and blocks they leave behind. TTimedCard adds only a render that writes ones and a reset that
 * counts, so the sleep, overload and stream behaviour comes from its base class. The channel sum
 * tests feed an output sum through its kernel inputs, run its steps and read the interleaved
 * block.
 */
#include <gtest/gtest.h>

#include "dsp/base/constblocks.h"
#include "rack/tests/testcards.h"

namespace {

// Renders a constant through the timed protocol of the effect cards.
class TTimedCard : public TToneCellBase {
 public:
  int Renders = 0, Resets = 0;
  TTimedCard() { FKind = kCardKindMaster; }
  bool ProcessBlock() override { return ProcessBlockTimed(); }
  void RenderBlock() override {
    ++Renders;
    auto& B = FOutputs[0].OutputSum->FBlock;
    std::fill(B.begin(), B.end(), 1.0f);
  }
  Integer Reset() override {
    ++Resets;
    return 1;
  }
};

}  // namespace

TEST(CardProtocol, TimedCardSleepsAfterItsTimeoutOfSilentInput) {
  TTimedCard C;
  Prepare(C);
  C.FTimeout = 3;
  int Answers = 0;
  for (int i = 0; i < 6; ++i) Answers += C.ProcessBlock();
  // Each silent block counts before the check: 1 and 2 ms render, 3 ms sleeps.
  EXPECT_EQ(C.Renders, 2);
  EXPECT_EQ(Answers, 2);
  // The count goes on while the card sleeps, so it reaches 6 although rendering stopped after 2.
  EXPECT_EQ(C.FSilentTime, 6);

  // Input with signal wakes it.
  TTestSource S(2, 0.5f, 0.5f);
  ASSERT_EQ(Link(S, 0, C, 0), 0);
  EXPECT_TRUE(C.ProcessBlock());
  EXPECT_EQ(C.Renders, 3);
  EXPECT_EQ(C.FSilentTime, 0);
}

TEST(CardProtocol, OverloadPastTheLimitResetsTheCard) {
  TTimedCard C;
  C.FOverloadLimit = 3;
  C.FCPUBudget = 10;
  C.FBlockTicks = 11;
  // Each call sees 11 ticks against a budget of 10. Three calls only reach the limit of 3; the
  // fourth passes it, which resets the card and clears the count.
  for (int i = 0; i < 3; ++i) C.CheckOverload();
  EXPECT_EQ(C.FOverloadCount, 3);
  EXPECT_EQ(C.Resets, 0);
  C.CheckOverload();
  EXPECT_EQ(C.Resets, 1);
  EXPECT_EQ(C.FOverloadCount, 0);
  C.FOverloadCount = 2;
  C.FBlockTicks = 5;  // within budget: the count falls back
  C.CheckOverload();
  EXPECT_EQ(C.FOverloadCount, 1);
}

TEST(CardProtocol, StreamConsumerReadsOneMillisecondAtATimeAndSkipsWhenFarBehind) {
  TTimedCard C;
  Prepare(C);
  // No input is linked, so a short timeout would put the card to sleep during the stream.
  C.FTimeout = 1000000;
  int Hooked = 0;
  C.FStreamHookOn = 1;
  C.FMonitorHook.Data = &Hooked;
  C.FMonitorHook.Code = [](void* D, Integer) { ++*static_cast<int*>(D); };
  // The argument is the position to reach, not a number of blocks: going from 0 to 5 takes five
  // renders.
  C.RenderSamples(5);
  EXPECT_EQ(C.FStreamPos, 5);
  EXPECT_EQ(C.Renders, 5);
  EXPECT_EQ(Hooked, 5);
  EXPECT_FALSE(C.FStreamBlockSilent);
  EXPECT_NE(C.FStreamBlock[0], 0.0f);
  EXPECT_FALSE(C.FStreaming);

  C.RenderSamples(5 + 1501);  // more than the safety time behind: one step only
  EXPECT_EQ(C.FStreamPos, 1506);
  EXPECT_EQ(C.Renders, 6);
}

TEST(ChannelSums, OutputSumInterleavesItsSourcesInADesign) {
  TOutPutChannelSum Out;
  Single L[44], R[44];
  for (int k = 0; k < 44; ++k) {
    // The sign tells the channel and the size tells the frame, so a swapped or shifted sample
    // shows.
    L[k] = k;
    R[k] = -k;
  }
  Out.SetKernelInput(L, 0, 0);
  Out.SetKernelInput(R, 1, 0);
  Out.SetKernelInput(R, 0, 1);  // other voices are not the card's output
  TRTProcStep Step;
  ASSERT_TRUE(Out.GetRunStep(Step, 0));
  Out.Steps.push_back(Step);
  EXPECT_TRUE(Out.RunSteps());
  EXPECT_EQ(Out.FBlock[2 * 5], 5.0f);
  EXPECT_EQ(Out.FBlock[2 * 5 + 1], -5.0f);

  Out.Notify(nullptr, kqnResetCompile, 0, nullptr, 0, 0);
  EXPECT_EQ(Out.FLeftSource, &ZeroBlock[0]);
  EXPECT_TRUE(Out.Steps.empty());
  // With its source back on the zero block, the sum answers false even when a step is queued
  // again.
  Out.Steps.push_back(Step);
  EXPECT_FALSE(Out.RunSteps());
}

TEST(ChannelSums, ModuleTextsAndPorts) {
  TOutPutChannelSum Out;
  TInputChannelSum In;
  EXPECT_EQ(Out.Name, "Stereo Output Channel");
  EXPECT_EQ(Out.Caption, "Out");
  EXPECT_EQ(Out.HelpId, 1199);
  ASSERT_EQ(Out.InputCount, 2);
  EXPECT_EQ(Out.Inputs[1]->Name, "Right In");
  EXPECT_EQ(Out.Outputs[0]->ShortName, "O");
  EXPECT_EQ(In.Name, "Stereo Input Channel");
  EXPECT_EQ(In.Description, "Stereo Tonecell Input channel");
  EXPECT_EQ(In.HelpId, 1198);
  ASSERT_EQ(In.OutputCount, 2);
  EXPECT_EQ(In.Outputs[0]->Name, "Audio Out Left");
  EXPECT_EQ(In.VoiceCount, 1);
  Single* A = nullptr;
  EXPECT_TRUE(In.GetOutputAddress(A, 1, 0));
  EXPECT_EQ(A, In.FRight.data());
  EXPECT_FALSE(In.GetOutputAddress(A, 2, 0));
  EXPECT_TRUE(In.MarkCritical(0));
  EXPECT_EQ(In.Critical, 1);
}

TEST(ChannelSums, GainAndPanOfTheOutputSum) {
  TOutPutChannelSum Out;
  std::fill(Out.FBlock.begin(), Out.FBlock.end(), 1.0f);
  Out.FGain = 0.5f;
  Out.FPan = 0.25f;
  Out.ApplyGainPan();
  // Pan 0.25 weighs left by 0.75 and right by 0.25; the factor 2 makes a centred pan neutral.
  EXPECT_FLOAT_EQ(Out.FBlock[0], 2 * 0.5f * 0.75f);
  EXPECT_FLOAT_EQ(Out.FBlock[1], 2 * 0.5f * 0.25f);
}
