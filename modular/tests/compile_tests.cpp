// Compiled designs: feedback loops through one-sample delays, block-wise
// runs, fusion, criticality and feedback marking.
#include <gtest/gtest.h>

#include <cmath>

#include "modular/tests/designfixture.h"

namespace {

std::vector<Single> Impulse() { return {1.0f}; }

// impulse -> Add2.X; Add2 -> Z^-1 -> Mul2.X; 0.5 -> Mul2.Y; Mul2 -> Add2.Y;
// Add2 -> output.
struct TFeedbackDesign : TDesign {
  TSignalSource* Source;
  TKQAdd2* Adder;
  TKQMultiply2* Gain;
  TKQOneSampleDelay* Delay;
  explicit TFeedbackDesign(Integer Undenormalize) {
    Source = Adopt(new TSignalSource(Impulse()));
    Adder = static_cast<TKQAdd2*>(Add(127));
    Gain = static_cast<TKQMultiply2*>(Add(27));
    Delay = static_cast<TKQOneSampleDelay*>(Add(170));
    Delay->Properties[2].IntValue = Undenormalize;
    TKQConstant* Half = Constant(0.5f);
    Adder->ConnectInput(0, 0, Source);
    Adder->ConnectInput(1, 0, Gain);
    Delay->ConnectInput(0, 0, Adder);
    Gain->ConnectInput(0, 0, Delay);
    Gain->ConnectInput(1, 0, Half);
    Out->ConnectInput(0, 0, Adder);
    Master.Recompile();
  }
};

TEST(DesignLoop, ImpulseThroughHalfFeedbackHalvesEverySampleAcrossBlocks) {
  // Undenormalize 0 keeps every value; 2 (the default) drops the delay's
  // value once it falls below 1e-7, so the tail ends after 2^-24.
  struct TCase {
    Integer Mode;
    // In mode 2 the delay still passes 2^-23 (1.19e-7) at sample 24, which the gain halves to
    // 2^-24; at sample 25 it holds 2^-24 (5.96e-8), drops it, and the output stays 0. In mode 0
    // the 1000 sets no limit of its own: ldexp itself gives 0 from n = 150, as the smallest float
    // is 2^-149.
    Integer LastNonZero;
  } Cases[] = {{0, 1000}, {2, 24}};
  for (const TCase& C : Cases) {
    TFeedbackDesign D(C.Mode);
    const std::vector<Single> Left = D.Render(4);
    ASSERT_EQ(static_cast<Integer>(Left.size()), 4 * D.BlockSize());
    for (Integer n = 0; n < static_cast<Integer>(Left.size()); ++n) {
      const Single Expected = n <= C.LastNonZero ? std::ldexp(1.0f, -n) : 0.0f;
      ASSERT_EQ(Left[n], Expected) << "mode " << C.Mode << " sample " << n;
    }
    // The adder and the gain left the block list for the delay's loop.
    EXPECT_GE(D.Delay->LoopIndex, 0);
    EXPECT_GE(D.Adder->LoopIndex, 0);
    EXPECT_GT(D.Delay->DelayKernel(0)->FLoopLength, 0);
    for (const TRTProcStep& S : D.Out->Steps) EXPECT_NE(S.Module, D.Adder);
  }
}

// The last sample of the first block, 2^-(N-1), sits in the delay during the recompile. Halved
// once it is 2^-N, the first sample afterwards; a delay cleared by the recompile would give 0
// there.
TEST(DesignLoop, DelayKeepsItsHeldSampleWhenTheDesignRecompiles) {
  TFeedbackDesign D(0);
  const std::vector<Single> First = D.Render(1);
  D.Master.Recompile();
  const std::vector<Single> Next = D.Render(1);
  const Integer N = D.BlockSize();
  EXPECT_EQ(Next[0], std::ldexp(1.0f, -N));
  EXPECT_EQ(First[N - 1], std::ldexp(1.0f, -(N - 1)));
}

TEST(DesignLoop, SeveralDelaysInOneLoopTheSmallestRunOrderOwnsIt) {
  // K delays in series: y[n] = x[n] + 0.5 y[n - K]; loops of 2 to 7 steps.
  for (Integer K : {2, 3, 4, 6}) {
    TDesign D;
    auto* Source = D.Adopt(new TSignalSource(Impulse()));
    auto* Adder = static_cast<TKQAdd2*>(D.Add(127));
    auto* Gain = static_cast<TKQMultiply2*>(D.Add(27));
    std::vector<TKQOneSampleDelay*> Delays;
    TKQBAse* Feed = Adder;
    // Each delay reads the one before it and the first reads the adder, so after the loop Feed is
    // the last delay, which closes the ring through the gain.
    for (Integer k = 0; k < K; ++k) {
      auto* Z = static_cast<TKQOneSampleDelay*>(D.Add(170));
      Z->Properties[2].IntValue = 0;
      Z->ConnectInput(0, 0, Feed);
      Feed = Z;
      Delays.push_back(Z);
    }
    Adder->ConnectInput(0, 0, Source);
    Adder->ConnectInput(1, 0, Gain);
    Gain->ConnectInput(0, 0, Feed);
    Gain->ConnectInput(1, 0, D.Constant(0.5f));
    D.Out->ConnectInput(0, 0, Adder);
    D.Master.Recompile();
    // RunOrder is read after the recompile; the check below then wants a loop on the owner's
    // kernel and none on the other delays.
    TKQOneSampleDelay* Owner = nullptr;
    for (TKQOneSampleDelay* Z : Delays) {
      ASSERT_GE(Z->RunOrder, 0);
      if (!Owner || Z->RunOrder < Owner->RunOrder) Owner = Z;
    }
    for (TKQOneSampleDelay* Z : Delays)
      EXPECT_EQ(Z->DelayKernel(0)->FLoopLength > 0, Z == Owner) << K;
    const std::vector<Single> Left = D.Render(3);
    // The impulse comes round once every K samples and is halved each time: with K = 3 the output
    // is 1 at 0, 0.5 at 3 and 0.25 at 6, with zeros between. The division is exact where n % K is
    // 0.
    for (Integer n = 0; n < static_cast<Integer>(Left.size()); ++n)
      ASSERT_EQ(Left[n], n % K ? 0.0f : std::ldexp(1.0f, -n / K)) << K << " " << n;
  }
}

TEST(DesignLoop, DelayWithoutFeedbackIsAPlainDelayAcrossTheBlockBoundary) {
  TDesign D;
  const Integer N = D.BlockSize();
  std::vector<Single> Signal(static_cast<size_t>(N), 0.0f);
  Signal[0] = 1.0f;
  // This value leaves the delay at sample N, the first of the second block, so it has to be held
  // over the block change; the 1 at sample 0 covers the shift within a block.
  Signal[static_cast<size_t>(N - 1)] = 2.0f;
  auto* Source = D.Adopt(new TSignalSource(Signal));
  auto* Delay = static_cast<TKQOneSampleDelay*>(D.Add(170));
  Delay->ConnectInput(0, 0, Source);
  D.Out->ConnectInput(0, 0, Delay);
  D.Master.Recompile();
  EXPECT_EQ(Delay->DelayKernel(0)->FLoopLength, 0);
  const std::vector<Single> Left = D.Render(2);
  for (Integer n = 0; n < 2 * N; ++n) {
    const Single Expected = n == 1 ? 1.0f : n == N ? 2.0f : 0.0f;
    ASSERT_EQ(Left[n], Expected) << n;
  }
}

TEST(DesignLoop, UndenormalizeModesOfTheDelaySample) {
  const Single Denormal = 1.0e-40f;  // zero exponent, mantissa set
  struct TCase {
    // Mode 0 passes even a denormal. Mode 1 zeroes it but keeps 5e-8, mode 2 zeroes 5e-8 but keeps
    // 2e-7, mode 3 zeroes a small negative value too, and mode 4 turns 0 into 1e-25 with a sign
    // that flips between the two samples.
    Integer Mode;
    Single In;
    Single Out0, Out1;  // two consecutive samples of a constant input
  } Cases[] = {
      {0, Denormal, Denormal, Denormal}, {1, Denormal, 0, 0},       {2, 5.0e-8f, 0, 0},
      {2, 2.0e-7f, 2.0e-7f, 2.0e-7f},    {3, Denormal, 0, 0},       {3, -5.0e-8f, 0, 0},
      {4, 0.0f, 1.0e-25f, -1.0e-25f},    {1, 5.0e-8f, 5.0e-8f, 5.0e-8f},
  };
  for (const TCase& C : Cases) {
    TDSPOneSampleDelay K;
    K.SetOwnBuffers(true);
    K.SetSampleRate(44100, 1);
    std::vector<Single> In(static_cast<size_t>(K.FBlockSize), C.In);
    K.FInputs[0] = In.data();
    K.SelectSampleRoutine(C.Mode);
    // The sample routine finds its place through this global, so the test steps it by hand and
    // puts it back to 0 for whatever runs next.
    CurrentSampleIndex = 1;
    K.FSampleProc();
    CurrentSampleIndex = 2;
    K.FSampleProc();
    CurrentSampleIndex = 0;
    EXPECT_EQ(K.FOutBuf[1], C.Out0) << "mode " << C.Mode;
    EXPECT_EQ(K.FOutBuf[2], C.Out1) << "mode " << C.Mode;
  }
}

// source -> Add2(+0.25) -> Mul2(x2) -> output: no feedback.
struct TChainDesign : TDesign {
  TSignalSource* Source;
  TKQAdd2* Adder;
  TKQMultiply2* Gain;
  std::vector<Single> Signal;
  TChainDesign() {
    // A ramp from -0.3 in steps of 0.01, so the first output is (-0.3 + 0.25) * 2 = -0.1. The
    // block test indexes Signal by output sample, so it must cover three blocks; 3 * 44 does so
    // for blocks of up to 44 samples.
    for (Integer n = 0; n < 3 * 44; ++n) Signal.push_back(0.01f * static_cast<Single>(n) - 0.3f);
    Source = Adopt(new TSignalSource(Signal));
    Adder = static_cast<TKQAdd2*>(Add(127));
    Gain = static_cast<TKQMultiply2*>(Add(27));
    Adder->ConnectInput(0, 0, Source);
    Adder->ConnectInput(1, 0, Constant(0.25f));
    Gain->ConnectInput(0, 0, Adder);
    Gain->ConnectInput(1, 0, Constant(2.0f));
    Out->ConnectInput(0, 0, Gain);
    Master.Recompile();
  }
};

TEST(DesignBlocks, BlockRunGivesTheSameOutputAsSampleBySample) {
  TChainDesign Blockwise;
  const std::vector<Single> Left = Blockwise.Render(3);

  // The same design computed one sample at a time through every module's
  // sample routine, in run order.
  TChainDesign Samplewise;
  std::vector<TDSPMethod> PerSample;
  // Source, adder, gain: each routine reads the sample the one before it has just written, so this
  // order matters.
  for (TKQBAse* M : {static_cast<TKQBAse*>(Samplewise.Source),
                     static_cast<TKQBAse*>(Samplewise.Adder),
                     static_cast<TKQBAse*>(Samplewise.Gain)})
    PerSample.push_back(static_cast<TSignalProcessor*>(M)->Kernels[0]->FSampleProc);
  std::vector<Single> Expected;
  for (Integer b = 0; b < 3; ++b)
    for (Integer i = 0; i < Samplewise.BlockSize(); ++i) {
      CurrentSampleIndex = static_cast<SmallInt>(i);
      for (const TDSPMethod& R : PerSample) R();
      Expected.push_back(Samplewise.Gain->Kernels[0]->FOutBuf[i]);
    }
  CurrentSampleIndex = 0;
  ASSERT_EQ(Left.size(), Expected.size());
  for (size_t n = 0; n < Left.size(); ++n) {
    // Both runs must agree exactly; the formula is compared with a tolerance, since its rounding
    // may differ from the modules'.
    ASSERT_EQ(Left[n], Expected[n]) << n;
    ASSERT_FLOAT_EQ(Left[n], (Blockwise.Signal[n] + 0.25f) * 2.0f) << n;
  }
}

TEST(DesignBlocks, AdjacentMathStepsAreFusedAndStaticModulesLeaveTheList) {
  TChainDesign D;
  // Source, one fused math step, the output sum; the constants are static.
  ASSERT_EQ(D.Out->Steps.size(), 3u);
  EXPECT_EQ(D.Out->Steps[0].Module, D.Source);
  // The fused step goes under its first module, the adder; the gain no longer has a step of its
  // own.
  EXPECT_EQ(D.Out->Steps[1].Module, D.Adder);
  EXPECT_TRUE(D.Out->Steps[1].Merged);
  EXPECT_EQ(D.Out->Steps[2].Module, D.Out);

  // A lone math step stays as it is.
  TDesign One;
  auto* Source = One.Adopt(new TSignalSource({1.0f}));
  auto* Adder = static_cast<TKQAdd2*>(One.Add(127));
  Adder->ConnectInput(0, 0, Source);
  One.Out->ConnectInput(0, 0, Adder);
  One.Master.Recompile();
  ASSERT_EQ(One.Out->Steps.size(), 3u);
  EXPECT_FALSE(One.Out->Steps[1].Merged);
  EXPECT_EQ(One.Out->Steps[1].Routine, Adder->Kernels[0]->FBlockProc);
}

TEST(DesignBlocks, MutedSourceIsNotCriticalAndItsConsumersBecomeStatic) {
  TDesign D;
  auto* Source = D.Adopt(new TSignalSource({1.0f}));
  auto* Adder = static_cast<TKQAdd2*>(D.Add(127));
  Adder->ConnectInput(0, 0, Source);
  Adder->ConnectInput(1, 0, D.Constant(3.0f));
  D.Out->ConnectInput(0, 0, Adder);
  // Muting has to come before the recompile, which then switches the source off; with a constant
  // as its other input, the adder has nothing left that changes per sample.
  Source->Muted = 1;
  D.Master.Recompile();
  EXPECT_FALSE(Source->Enabled);
  EXPECT_FALSE(Source->Critical);
  EXPECT_FALSE(Adder->Critical);
  ASSERT_EQ(D.Out->Steps.size(), 1u);  // the sum alone
  // The static value still arrives: 0 from the muted source plus 3.
  const std::vector<Single> Left = D.Render(1);
  for (Single V : Left) ASSERT_EQ(V, 3.0f);
}

TEST(DesignBlocks, CycleWithoutDelayIsCutWhereTheWalkReentersIt) {
  TDesign D;
  // Must be at least 3 * N samples long, as the expected values count on a 1 at every rendered
  // sample.
  auto* Source = D.Adopt(new TSignalSource(std::vector<Single>(200, 1.0f)));
  auto* A = static_cast<TKQAdd2*>(D.Add(127));
  auto* B = static_cast<TKQAdd2*>(D.Add(127));
  A->ConnectInput(0, 0, Source);
  A->ConnectInput(1, 0, B);
  B->ConnectInput(0, 0, A);
  D.Out->ConnectInput(0, 0, A);
  D.Master.Recompile();
  // B reads A's block of the previous pass: A = 1 + A(previous block).
  const std::vector<Single> Left = D.Render(3);
  const Integer N = D.BlockSize();
  // B first reads a block of zeros, so A is 1 throughout block 0, 2 in block 1 and 3 in block 2.
  for (Integer n = 0; n < 3 * N; ++n) ASSERT_EQ(Left[n], static_cast<Single>(n / N + 1)) << n;
  // The walk came back to A through B: B's input is the feedback wire.
  EXPECT_TRUE(B->Inputs[0]->FeedbackInput);
  EXPECT_FALSE(A->Inputs[0]->FeedbackInput);
  EXPECT_FALSE(A->Inputs[1]->FeedbackInput);
  EXPECT_TRUE(A->LoopReentered);
}

// Counts how often the feedback walk enters it.
class TCountingAdd : public TKQAdd2 {
 public:
  // Shared by all instances, so a test has to zero it just before the recompile it wants to count.
  static inline Integer Entries = 0;
  void MarkFeedbackConnections() override {
    ++Entries;
    TKQAdd2::MarkFeedbackConnections();
  }
  TCountingAdd() { TypeId = 127; }
};

TEST(DesignBlocks, FeedbackMarkingOfDiamondChainsIsLinear) {
  // Forty diamonds in a row: 2^40 paths, 120 modules.
  TDesign D;
  TKQBAse* Tip = D.Adopt(new TSignalSource({1.0f}));
  std::vector<TKQBAse*> Chain;
  for (Integer k = 0; k < 40; ++k) {
    auto* Left = D.Adopt(new TCountingAdd());
    auto* Right = D.Adopt(new TCountingAdd());
    auto* Join = D.Adopt(new TCountingAdd());
    Left->ConnectInput(0, 0, Tip);
    Right->ConnectInput(0, 0, Tip);
    Join->ConnectInput(0, 0, Left);
    Join->ConnectInput(1, 0, Right);
    Tip = Join;
  }
  D.Out->ConnectInput(0, 0, Tip);
  TCountingAdd::Entries = 0;
  D.Master.Recompile();
  // Three modules in each of 40 diamonds, each entered once, although a join feeding the next
  // diamond is reached over two wires.
  EXPECT_EQ(TCountingAdd::Entries, 120);
  const std::vector<Single> Left = D.Render(1);
  EXPECT_EQ(Left[0], std::ldexp(1.0f, 40));  // every path adds the impulse once
}

// Starting from the output, the walk enters Join, then Split1, whose input 0 leads back to Join,
// and later Split2, which does the same. Both wires must be marked, so whatever keeps the walk
// linear must not pass over Split2 because Join has already been seen.
TEST(DesignBlocks, FeedbackMarkingStillFindsEveryCycleBehindADiamond) {
  TDesign D;
  auto* Source = D.Adopt(new TSignalSource({1.0f}));
  auto* Split1 = static_cast<TKQAdd2*>(D.Add(127));
  auto* Split2 = static_cast<TKQAdd2*>(D.Add(127));
  auto* Join = static_cast<TKQAdd2*>(D.Add(127));
  Split1->ConnectInput(0, 0, Join);
  Split2->ConnectInput(0, 0, Join);
  Join->ConnectInput(0, 0, Split1);
  Join->ConnectInput(1, 0, Split2);
  Split1->ConnectInput(1, 0, Source);
  D.Out->ConnectInput(0, 0, Join);
  D.Master.Recompile();
  EXPECT_TRUE(Split1->Inputs[0]->FeedbackInput);
  EXPECT_TRUE(Split2->Inputs[0]->FeedbackInput);
  EXPECT_FALSE(Split1->Inputs[1]->FeedbackInput);
}

}  // namespace
