// The per-sample kernel: construction, own blocks, the bound block and
// sample routines, tick counters, the fusion answer of the base class, the
// per-thread sample index and the rule that computing never allocates.
#include <barrier>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/base/dspcontrol.h"
#include "dsp/tests/base_alloccount.h"

namespace {

// y = 2x + 1: an affine map shows both that the input was read and that
// Process ran (an unfed input gives 1, not 0).
class TAffine : public TDSPControl {
 public:
  // Handles one value from FIn to FOut and knows nothing of blocks; the inherited block and sample
  // routines move the values between the buffers and these two fields.
  void Process() override { FOut = 2.0f * FIn + 1.0f; }
};

// A two-input kernel that rebinds both routines to routines of its own.
class TAdder : public TDSPControl {
 public:
  TAdder() {
    // The second input reads ones until a test feeds it, so an unfed adder gives 0 + 1 = 1.
    FInputs[1] = OneBlock;
    FBlockProc = TDSPMethod::Bind(this, &TAdder::AddBlock);
    FSampleProc = TDSPMethod::Bind(this, &TAdder::AddSample);
  }
  void AddBlock() {
    // FBlockLast is inclusive and is -1 for an empty block, in which case nothing is read or
    // written.
    for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = FInputs[0][i] + FInputs[1][i];
  }
  void AddSample() {
    // The caller chooses the sample through the per-thread index; it must be set to a valid
    // position in the block before this routine runs.
    const SmallInt i = CurrentSampleIndex;
    FOutBuf[i] = FInputs[0][i] + FInputs[1][i];
  }
};

// Overrides the routine itself; the binding made by the base constructor
// must reach it.
class TBlockOverride : public TDSPControl {
 public:
  int Calls = 0;
  void ProcessInputBlock() override { ++Calls; }
};

// N values rising by 1 from Start. Every entry differs, so a routine that reads the wrong index
// shows up in the result.
std::vector<Single> Ramp(Integer N, Single Start) {
  std::vector<Single> R(static_cast<size_t>(N));
  for (Integer i = 0; i < N; ++i) R[static_cast<size_t>(i)] = Start + static_cast<Single>(i);
  return R;
}

TEST(DSPControl, FreshKernelReadsZeroAndHasNoBlocks) {
  TDSPControl K;
  for (const Single* Input : K.FInputs) {
    EXPECT_EQ(Input, &ZeroBlock[0]);
    EXPECT_EQ(Input[0], 0.0f);
    // Reading up to the end of the default block proves that the shared zero block covers it, so
    // an unfed kernel can run without a null test.
    EXPECT_EQ(Input[K.FBlockLast], 0.0f);
  }
  EXPECT_EQ(K.FInBuf, nullptr);
  EXPECT_EQ(K.FOutBuf, nullptr);
  EXPECT_FALSE(K.FOwnBuffers);
  EXPECT_EQ(K.FInputAStatic, 0);
  EXPECT_EQ(K.FInputBStatic, 0);
  EXPECT_EQ(K.FOutputFlag, 0);
  EXPECT_TRUE(K.FVoiceTicks.empty());
  EXPECT_EQ(K.FOut, 0.0f);
  EXPECT_EQ(K.FTick, 0);
  EXPECT_EQ(K.FBlockSize, 44);
  // Both routines are bound to this very object at construction and can be called without further
  // set-up.
  EXPECT_EQ(K.FBlockProc.Object, &K);
  EXPECT_EQ(K.FSampleProc.Object, &K);
  EXPECT_TRUE(K.FBlockProc.Assigned());
  EXPECT_TRUE(K.FSampleProc.Assigned());
}

TEST(DSPControl, OwnBlocksFollowTheRate) {
  TAffine K;
  K.SetOwnBuffers(true);
  EXPECT_EQ(K.FOutBuf, nullptr);  // nothing before the first rate
  K.SetSampleRate(48000, 1);
  ASSERT_NE(K.FInBuf, nullptr);
  ASSERT_NE(K.FOutBuf, nullptr);
  EXPECT_EQ(K.FBlockSize, 48);
  for (Integer i = 0; i < 48; ++i) EXPECT_EQ(K.FOutBuf[i], 0.0f);
  // Fills the own input block, which ProcessBuffer then takes through Process: 2 * 3 + 1 = 7 at
  // each index.
  K.SetInputAll(3.0f);
  K.ProcessBuffer();
  for (Integer i = 0; i < 48; ++i) ASSERT_EQ(K.FOutBuf[i], 7.0f);
  // A new rate gives fresh blocks of the new size: the old contents go.
  K.SetSampleRate(96000, 1);
  EXPECT_EQ(K.FBlockSize, 96);
  for (Integer i = 0; i < 96; ++i) ASSERT_EQ(K.FOutBuf[i], 0.0f);
}

TEST(DSPControl, WithoutOwnBlocksARateChangeAllocatesNothing) {
  TAffine K;
  // Own blocks are off by default. The kernel then has nowhere to write, and its output pointer
  // stays null even after a rate is set.
  K.SetSampleRate(48000, 1);
  EXPECT_EQ(K.FInBuf, nullptr);
  EXPECT_EQ(K.FOutBuf, nullptr);
}

TEST(DSPControl, EmptyBlocksBelowOneKilohertz) {
  TAffine K;
  K.SetOwnBuffers(true);
  K.SetSampleRate(800, 1);
  EXPECT_EQ(K.FBlockLast, -1);
  // Even with no samples the pointer is not null, so an empty block can be told from a kernel
  // without own blocks.
  ASSERT_NE(K.FOutBuf, nullptr);
  K.ProcessBuffer();  // runs zero times
  K.ProcessInputBlock();
  EXPECT_EQ(K.FIn, 0.0f);
  // A single run of Process would have left 1 here, so the 0 proves that neither call entered it.
  EXPECT_EQ(K.FOut, 0.0f);
}

TEST(DSPControl, DrivenPerSampleAndPerBlock) {
  TAffine K;
  K.SetOwnBuffers(true);
  K.SetSampleRate(44100, 1);
  K.SetInput(4.0f);
  K.Process();
  EXPECT_EQ(K.FOut, 9.0f);

  const std::vector<Single> In = Ramp(44, -10.0f);
  K.CopyToInputBuffer(In.data());
  K.ProcessBuffer();
  for (Integer i = 0; i < 44; ++i) EXPECT_EQ(K.FOutBuf[i], 2.0f * In[i] + 1.0f) << i;

  K.SetInputAt(100.0f, 5);
  EXPECT_EQ(K.FIn, 100.0f);
  // A marker: recomputing this index would give 2 * -4 + 1 = -7, so the surviving -1 shows that
  // index 6 was left alone.
  K.FOutBuf[6] = -1.0f;
  K.ProcessBufferAt(5);
  EXPECT_EQ(K.FOutBuf[5], 201.0f);
  EXPECT_EQ(K.FOutBuf[6], -1.0f);  // only the one index

  K.SetOutput(12.5f);
  EXPECT_EQ(K.FOut, 12.5f);
  K.Reset();
  EXPECT_EQ(K.FIn, 0.0f);
  EXPECT_EQ(K.FOut, 0.0f);
}

TEST(DSPControl, BlockRoutineReadsInputZero) {
  TAffine K;
  K.SetOwnBuffers(true);
  K.SetSampleRate(44100, 1);
  // Unlike ProcessBuffer, which reads the kernel's own input block, the bound routine reads
  // through FInputs[0].
  K.FBlockProc();  // unfed: reads the zero block
  for (Integer i = 0; i < 44; ++i) ASSERT_EQ(K.FOutBuf[i], 1.0f);
  const std::vector<Single> In = Ramp(44, 0.5f);
  // The kernel borrows this pointer, so the vector must outlive the calls that read it.
  K.FInputs[0] = In.data();
  K.FBlockProc();
  for (Integer i = 0; i < 44; ++i) EXPECT_EQ(K.FOutBuf[i], 2.0f * In[i] + 1.0f) << i;
}

TEST(DSPControl, SampleRoutineComputesOnlyTheCurrentIndex) {
  TAffine K;
  K.SetOwnBuffers(true);
  K.SetSampleRate(44100, 1);
  const std::vector<Single> In = Ramp(44, 1.0f);
  K.FInputs[0] = In.data();
  // The index is shared by all kernels on this thread, so it is put back for whatever runs next.
  const SmallInt Saved = CurrentSampleIndex;
  CurrentSampleIndex = 17;
  K.FSampleProc();
  CurrentSampleIndex = Saved;
  // Index 17 holds 18 and becomes 37; the others keep the 0 of the fresh block.
  for (Integer i = 0; i < 44; ++i) EXPECT_EQ(K.FOutBuf[i], i == 17 ? 2.0f * In[17] + 1.0f : 0.0f) << i;
}

TEST(DSPControl, BoundRoutinesReachTheSubclass) {
  TBlockOverride O;
  O.FBlockProc();
  EXPECT_EQ(O.Calls, 1);

  TAdder A;
  A.SetOwnBuffers(true);
  A.SetSampleRate(44100, 1);
  A.FBlockProc();  // unfed: 0 + 1
  for (Integer i = 0; i < 44; ++i) ASSERT_EQ(A.FOutBuf[i], 1.0f);
  const std::vector<Single> X = Ramp(44, 0.0f), Y = Ramp(44, 100.0f);
  A.FInputs[0] = X.data();
  A.FInputs[1] = Y.data();
  // A feedback loop steps the index through the block, one sample at a time.
  for (CurrentSampleIndex = 0; CurrentSampleIndex < A.FBlockSize; ++CurrentSampleIndex)
    A.FSampleProc();
  CurrentSampleIndex = 0;
  // The first input gives i and the second 100 + i. The block held ones before the loop, so each
  // entry was rewritten by its own sample call.
  for (Integer i = 0; i < 44; ++i) EXPECT_EQ(A.FOutBuf[i], 100.0f + 2.0f * i) << i;

  // A derived kernel can bind a routine it inherits.
  struct TScaledAdder : TAdder {
    void Scale() { FOutBuf[0] *= 10.0f; }
  } S;
  S.SetOwnBuffers(true);
  S.SetSampleRate(44100, 1);
  // The object is the derived kernel and the routine comes from its base; binding must accept that
  // mix. The block call fills with 1, then Scale touches index 0 alone and makes it 10.
  S.FBlockProc = TDSPMethod::Bind(&S, &TAdder::AddBlock);
  S.FSampleProc = TDSPMethod::Bind(&S, &TScaledAdder::Scale);
  S.FBlockProc();
  S.FSampleProc();
  EXPECT_EQ(S.FOutBuf[0], 10.0f);
  EXPECT_EQ(S.FOutBuf[1], 1.0f);
}

TEST(DSPControl, TickCountersWrapAtTheirPeriod) {
  const struct {
    SmallInt Period;
    // A counter goes up by one and returns to 0 on reaching its period: with 3 it runs 1, 2, 0.
    // Periods 0 and 1 both keep it at 0.
    std::vector<SmallInt> Sequence;
  } Cases[] = {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {2, {1, 0, 1, 0}}, {3, {1, 2, 0, 1, 2, 0}}};
  for (const auto& C : Cases) {
    TDSPControl K;
    K.FTickPeriod = C.Period;
    K.FSubTickPeriod = C.Period;
    K.FVoiceTicks.assign(3, TDSPVoiceTick{0, C.Period});
    for (SmallInt Expect : C.Sequence) {
      K.AdvanceTick();
      K.AdvanceSubTick();
      K.AdvanceVoiceTick(2);
      EXPECT_EQ(K.FTick, Expect) << "period " << C.Period;
      EXPECT_EQ(K.FSubTick, Expect) << "period " << C.Period;
      EXPECT_EQ(K.FVoiceTicks[2].Count, Expect) << "period " << C.Period;
    }
    EXPECT_EQ(K.FVoiceTicks[0].Count, 0);  // other voices untouched
  }
}

TEST(DSPControl, BaseKernelFusesNothing) {
  TDSPControl A, B, C;
  TAffine D;
  TDSPControlArray Chain{&A, &B, &C, &D};
  for (Byte Mode : {Byte(0), Byte(1)}) {
    for (Byte Query : {Byte(0), Byte(1)}) {
      // The count and the routine start with valid-looking values, so the checks prove that both
      // are overwritten: -1 and an empty method mean that no fusion was found.
      Integer Count = 5;
      TDSPMethod Proc = A.FBlockProc;
      A.GetFusedProcedure(Chain, Count, Proc, Mode, Query);
      EXPECT_EQ(Count, -1);
      EXPECT_EQ(Proc.Routine, nullptr);
      EXPECT_EQ(Proc.Object, nullptr);
      EXPECT_FALSE(Proc);
    }
  }
}

TEST(DSPControl, PhaseStepAndPitchHelpers) {
  TDSPControl K;
  // The step is the part of a cycle covered per sample: 441 / 44100 = 0.01. It follows the current
  // rate, so the next check first changes that.
  EXPECT_FLOAT_EQ(K.FrequencyToPhaseStep(441.0f), 0.01f);
  K.SetSampleRate(48000, 1);
  EXPECT_FLOAT_EQ(K.FrequencyToPhaseStep(12000.0f), 0.25f);
  EXPECT_NEAR(K.PitchToFrequency(69), 440.0f, 1e-3);
  EXPECT_NEAR(K.FrequencyToPitch(880), 81.0f, 2e-4);
  // Zero has no logarithm; the result is 0 instead of minus infinity.
  EXPECT_EQ(K.FrequencyToPitch(0), 0.0f);
}

// Two rendering threads (a live render and an offline export) step their
// feedback loops at the same time; with one shared index they would compute
// each other's samples.
TEST(CurrentSampleIndex, EachRenderingThreadKeepsItsOwn) {
  constexpr Integer N = 44;
  std::barrier Sync(2);
  struct Result {
    std::vector<Single> Out;
    bool IndexKept = true;
  } Live, Export;

  // One thread walks up and the other down. With N = 44 the two indices add up to 43 at each step
  // and so are never equal; a shared index would send at least one thread to the wrong sample.
  auto Render = [&](bool Descending, Single Start, Result& R) {
    TAffine K;
    K.SetOwnBuffers(true);
    K.SetSampleRate(44100, 1);
    const std::vector<Single> In = Ramp(N, Start);
    K.FInputs[0] = In.data();
    for (Integer Step = 0; Step < N; ++Step) {
      const SmallInt Index = static_cast<SmallInt>(Descending ? N - 1 - Step : Step);
      CurrentSampleIndex = Index;
      Sync.arrive_and_wait();  // both threads have set their index
      K.FSampleProc();
      if (CurrentSampleIndex != Index) R.IndexKept = false;
      // Holds both threads until each has computed and checked. Without this second wait one could
      // set its next index while the other was still using the current one, and a shared index
      // might go unnoticed.
      Sync.arrive_and_wait();
    }
    // The kernel and its blocks end with this call, so the output is copied out.
    R.Out.assign(K.FOutBuf, K.FOutBuf + N);
  };

  // A third value on the main thread, checked after the joins, shows that the workers have indices
  // apart from their creator's.
  CurrentSampleIndex = 7;
  std::thread A(Render, false, 0.0f, std::ref(Live));
  std::thread B(Render, true, 1000.0f, std::ref(Export));
  A.join();
  B.join();
  EXPECT_EQ(CurrentSampleIndex, 7);  // this thread's index is untouched
  CurrentSampleIndex = 0;

  EXPECT_TRUE(Live.IndexKept);
  EXPECT_TRUE(Export.IndexKept);
  for (Integer i = 0; i < N; ++i) {
    EXPECT_EQ(Live.Out[i], 2.0f * i + 1.0f) << i;
    EXPECT_EQ(Export.Out[i], 2.0f * (1000.0f + i) + 1.0f) << i;
  }
}

TEST(DSPControl, ComputingAllocatesNothing) {
  TAffine K;
  TAdder A;
  K.SetOwnBuffers(true);
  K.SetSampleRate(44100, 1);
  A.SetOwnBuffers(true);
  A.SetSampleRate(44100, 1);
  // Taken after SetSampleRate, which creates the output block; a later rate change of K would
  // leave A with an outdated pointer.
  A.FInputs[0] = K.FOutBuf;
  K.FVoiceTicks.assign(4, TDSPVoiceTick{0, 3});
  const std::vector<Single> In = Ramp(44, 0.0f);
  Integer Part = 0;
  Single Sum = 0;

  // Everything that may allocate, the voice counters and the input vector included, is done above
  // this line.
  const int64_t Before = DSPTestAllocationCount();
  for (int Pass = 0; Pass < 10; ++Pass) {
    K.CopyToInputBuffer(In.data());
    K.ProcessBuffer();
    K.SetInputAll(0.25f);
    K.FBlockProc();
    A.FBlockProc();
    for (CurrentSampleIndex = 0; CurrentSampleIndex <= K.FBlockLast; ++CurrentSampleIndex) {
      K.FSampleProc();
      A.FSampleProc();
    }
    CurrentSampleIndex = 0;
    K.AdvanceTick();
    K.AdvanceSubTick();
    K.AdvanceVoiceTick(3);
    // The helpers' results are gathered in Sum, which is tested at the end, so the calls are not
    // left without a use.
    Sum += K.NoteToFrequency(60) + K.FracPositive(Sum) + K.SplitFrac(Part, 3.25f) +
           K.Hypot(3, 4) + K.Power(2, 0.5f);
  }
  EXPECT_EQ(DSPTestAllocationCount() - Before, 0);
  EXPECT_GT(Sum, 0.0f);
}

}  // namespace
