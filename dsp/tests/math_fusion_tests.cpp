// Chain fusion: which routine and count a run gets, the fused-chain table,
// and that a fused run computes what its separate steps compute.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/math/kernelsteps.h"
#include "dsp/math/mathoperators.h"

namespace {

using TRoutine = void (TDSPMathControl::*)();

// The index equals the routine number used in the expectations, with an empty slot 0 to keep the
// two aligned. A new routine needs the array size and the loop limit in RoutineNumber raised
// together.
const TRoutine Routines[28] = {
    nullptr,
    &TDSPMathControl::FusedRoutine1,  &TDSPMathControl::FusedRoutine2,  &TDSPMathControl::FusedRoutine3,
    &TDSPMathControl::FusedRoutine4,  &TDSPMathControl::FusedRoutine5,  &TDSPMathControl::FusedRoutine6,
    &TDSPMathControl::FusedRoutine7,  &TDSPMathControl::FusedRoutine8,  &TDSPMathControl::FusedRoutine9,
    &TDSPMathControl::FusedRoutine10, &TDSPMathControl::FusedRoutine11, &TDSPMathControl::FusedRoutine12,
    &TDSPMathControl::FusedRoutine13, &TDSPMathControl::FusedRoutine14, &TDSPMathControl::FusedRoutine15,
    &TDSPMathControl::FusedRoutine16, &TDSPMathControl::FusedRoutine17, &TDSPMathControl::FusedRoutine18,
    &TDSPMathControl::FusedRoutine19, &TDSPMathControl::FusedRoutine20, &TDSPMathControl::FusedRoutine21,
    &TDSPMathControl::FusedRoutine22, &TDSPMathControl::FusedRoutine23, &TDSPMathControl::FusedRoutine24,
    &TDSPMathControl::FusedRoutine25, &TDSPMathControl::FusedRoutine26, &TDSPMathControl::FusedRoutine27,
};

// The number of the routine Proc runs (0 when it is none of them).
int RoutineNumber(const TDSPMethod& Proc) {
  // The table holds pointers to members of the derived class while a method stores the base class
  // type, so each entry is cast before it is compared.
  for (int r = 1; r <= 27; ++r)
    if (Proc.Routine == static_cast<TDSPMethod::TRoutine>(Routines[r])) return r;
  // An unassigned method and an unlisted routine both end here, so a caller that must tell a
  // refusal apart also checks the count.
  return 0;
}

// Buffers and sample rate are set before the kernel is handed out, because TChain reads its output
// pointer straight away to wire the next kernel.
std::unique_ptr<TDSPControl> MakeKernel(char Kind) {
  std::unique_ptr<TDSPControl> K;
  switch (Kind) {
    case 'M': K = std::make_unique<TDSPMultiply2>(); break;
    case 'A': K = std::make_unique<TDSPAdd2>(); break;
    case 'S': K = std::make_unique<TDSPSubtract>(); break;
    case 'R': K = std::make_unique<TDSPRound>(); break;
    case 'B': K = std::make_unique<TDSPAbs>(); break;
    default: K = std::make_unique<TDSPSine>(); break;  // a math kernel that never fuses
  }
  K->SetOwnBuffers(true);
  K->SetSampleRate(44100, 1);
  return K;
}

// A chain of kernels, each feeding input 0 of the next; the first kernel's
// inputs and every second input read their own blocks of varied values.
struct TChain {
  // Owns the kernels, while Array lists the same objects as raw pointers in chain order. Growing
  // this vector moves only the owning pointers, so the kernels stay where they are.
  std::vector<std::unique_ptr<TDSPControl>> Kernels;
  // Kernels keep raw pointers into these blocks. When the outer vector grows, the inner vectors
  // are moved and their storage stays in place, so pointers handed out earlier remain valid.
  std::vector<std::vector<float>> Sources;
  TDSPControlArray Array;

  // The input values depend only on the seed and the position in the chain, so two chains built
  // with equal arguments start from identical data and can be compared sample by sample.
  explicit TChain(const std::string& Kinds, unsigned Seed = 1) {
    for (char C : Kinds) Kernels.push_back(MakeKernel(C));
    for (size_t k = 0; k < Kernels.size(); ++k) {
      TDSPControl* K = Kernels[k].get();
      if (k == 0) K->FInputs[0] = Source(Seed * 7 + 1);
      else K->FInputs[0] = Kernels[k - 1]->FOutBuf;
      K->FInputs[1] = Source(Seed * 13 + static_cast<unsigned>(k) * 3);
      Array.push_back(K);
    }
  }
  // Values run from -2.4 to about 2.44 in steps of 0.173, so both signs and fractional parts reach
  // the abs and round kernels. With Salt 0, sample 1 has 37 % 29 = 8, giving 1.384 - 2.4 = -1.016.
  // The 44 values cover one block.
  const float* Source(unsigned Salt) {
    std::vector<float> B(44);
    for (size_t i = 0; i < B.size(); ++i)
      B[i] = static_cast<float>(((i * 37 + Salt * 11) % 29)) * 0.173f - 2.4f;
    Sources.push_back(B);
    return Sources.back().data();
  }
  // Sets the flags only. The operand blocks keep their varied contents, so a test that runs a
  // static routine has to fill them with a constant itself.
  void SetStatic(size_t k, bool A, bool B) {
    Kernels[k]->FInputAStatic = A;
    Kernels[k]->FInputBStatic = B;
  }
};

// Count is the number of kernels fused after the first one, and -1 means that no fusion is
// offered. A pair therefore has count 1.
struct TDecision {
  std::string Kinds;
  int Mode;            // 1 block, 0 sample
  bool Static;         // the first two kernels have a static operand B
  bool OutputFlag;     // set on the first kernel
  int Routine;         // 0: declined
  int Count;
};

TEST(ChainFusion, DecisionPicksTheRoutineAndCount) {
  // The longest matching pattern has to win: AMAMAMA in block mode fuses its first six kernels by
  // routine 4 with count 5 and leaves the last A over, although its first two kernels alone would
  // match routine 2.
  const std::vector<TDecision> Cases = {
      {"MA", 1, false, false, 0, -1},
      {"MA", 0, false, false, 21, 1},
      {"AMAMAMA", 1, false, false, 4, 5},
      {"AMAMA", 1, false, false, 2, 1},       // too short for routine 4
      {"M", 1, false, false, 0, -1},
      {"M", 0, false, false, 0, -1},
      {"SA", 0, false, false, 0, -1},
      {"RA", 0, false, false, 0, -1},
      {"xA", 0, false, false, 0, -1},          // a math kernel that is not M or A
      {"AR", 1, false, false, 0, -1},
      {"AR", 0, false, false, 17, 1},
      {"MA", 1, true, true, 8, 1},
      {"MM", 1, true, true, 9, 1},
      {"MS", 1, true, true, 10, 1},
      {"AA", 1, true, true, 11, 1},
      {"AM", 1, true, true, 12, 1},
      {"AS", 1, true, true, 13, 1},
      {"MA", 1, true, false, 14, 1},           // no output flag: not chained
      {"MM", 1, true, false, 0, -1},
      {"MA", 0, true, true, 21, 1},            // static routines are block-only
      {"MMAMAMAM", 1, false, false, 7, 7},
      {"MAMAMAMA", 1, false, false, 6, 7},
      {"MAMAMAM", 1, false, false, 0, -1},     // seven kernels: neither 6 nor 7
      {"MASMAMA", 0, false, false, 27, 6},
      {"MBAMB", 1, false, false, 5, 4},
      {"MBAMB", 0, false, false, 0, -1},
      {"MMA", 0, false, false, 24, 2},
      {"MMS", 0, false, false, 25, 2},
      {"MAM", 0, false, false, 22, 2},
      {"MM", 0, false, false, 23, 1},
      {"MS", 0, false, false, 26, 1},
      {"MR", 0, false, false, 0, -1},
      {"ARA", 0, false, false, 18, 2},
      {"ARS", 0, false, false, 19, 2},
      {"AM", 1, false, false, 2, 1},
      {"AA", 1, false, false, 1, 1},
      {"AS", 1, false, false, 3, 1},
      {"AM", 0, false, false, 16, 1},
      {"AA", 0, false, false, 15, 1},
      {"AS", 0, false, false, 20, 1},
      {"AB", 0, false, false, 0, -1},
  };
  for (const TDecision& C : Cases) {
    TChain Chain(C.Kinds);
    if (C.Static) {
      Chain.SetStatic(0, false, true);
      Chain.SetStatic(1, false, true);
    }
    Chain.Kernels[0]->FOutputFlag = C.OutputFlag;
    // A start value that no case expects exposes a call that leaves the count unwritten when it
    // declines.
    Integer Count = 99;
    TDSPMethod Proc;
    Chain.Array[0]->GetFusedProcedure(Chain.Array, Count, Proc, static_cast<Byte>(C.Mode), 1);
    EXPECT_EQ(Count, C.Count) << C.Kinds << " mode " << C.Mode;
    EXPECT_EQ(RoutineNumber(Proc), C.Routine) << C.Kinds << " mode " << C.Mode;
    if (C.Routine != 0) {
      // The routine must be bound to the first kernel of the run, since that kernel holds the
      // chain table.
      EXPECT_EQ(Proc.Object, Chain.Array[0]) << C.Kinds;
    }
  }
}

// The last argument selects the query: 1 only asks for the decision, while 0 also records the
// buffer pointers in the first kernel's table. Query 1 has to come first here, as the sentinels
// could not show its effect once query 0 has filled the table.
TEST(ChainFusion, QueryOneRecordsNothingAndAgreesWithQueryZero) {
  TChain Chain("AMAMAM");
  auto* K0 = static_cast<TDSPMathControl*>(Chain.Array[0]);
  TDSPChainTable& T = K0->FChain;
  // Only the address of this array matters; it marks table entries that have not been written.
  float Sentinel[44] = {};
  for (auto& P : T.Out) P = Sentinel;
  for (auto& P : T.In) P = Sentinel;
  Integer Count1, Count0;
  TDSPMethod Proc1, Proc0;
  K0->GetFusedProcedure(Chain.Array, Count1, Proc1, 1, 1);
  for (auto* P : T.Out) EXPECT_EQ(P, Sentinel);
  for (auto* P : T.In) EXPECT_EQ(P, Sentinel);
  K0->GetFusedProcedure(Chain.Array, Count0, Proc0, 1, 0);
  EXPECT_EQ(Count1, Count0);
  EXPECT_EQ(Proc1, Proc0);
  // AMAMAM is a run of six, so six outputs are recorded, and the inputs lie in pairs: kernel k has
  // input 0 at 2k and input 1 at 2k + 1.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(T.Out[k], Chain.Array[k]->FOutBuf);
    EXPECT_EQ(T.In[2 * k], Chain.Array[k]->FInputs[0]);
    EXPECT_EQ(T.In[2 * k + 1], Chain.Array[k]->FInputs[1]);
  }
  EXPECT_EQ(T.Out[6], Sentinel);  // beyond the run: untouched
}

// Kernel 0 has both flags set and kernel 1 only flag A, so the two rows show both orders: input 1
// is the static operand in the first, input 0 in the second, and the other input becomes the live
// one.
TEST(ChainFusion, StaticOperandTableTakesBWhenBothFlagsAreSet) {
  TChain Chain("MA");
  Chain.SetStatic(0, true, true);
  Chain.SetStatic(1, true, false);
  // Without this flag the same pair would get routine 14 instead of 8.
  Chain.Kernels[0]->FOutputFlag = 1;
  Integer Count;
  TDSPMethod Proc;
  auto* K0 = static_cast<TDSPMathControl*>(Chain.Array[0]);
  K0->GetFusedProcedure(Chain.Array, Count, Proc, 1, 0);
  ASSERT_EQ(RoutineNumber(Proc), 8);
  EXPECT_EQ(K0->FChain.Static[0], Chain.Array[0]->FInputs[1]);
  EXPECT_EQ(K0->FChain.Live[0], Chain.Array[0]->FInputs[0]);
  EXPECT_EQ(K0->FChain.Static[1], Chain.Array[1]->FInputs[0]);
  EXPECT_EQ(K0->FChain.Live[1], Chain.Array[1]->FInputs[1]);
}

// Runs the chain's kernels as separate steps.
void RunSeparately(TChain& C, int Mode) {
  // In block mode each kernel finishes its whole block before the next starts, so the order of the
  // array matters: each later kernel reads the output block of the one before it.
  if (Mode == 1) {
    for (auto* K : C.Array) K->FBlockProc();
    return;
  }
  // In sample mode the samples form the outer loop and the whole chain runs once for each. The
  // kernels take their position from the global index, which must be set before they run, and
  // FBlockLast is inclusive.
  for (SmallInt i = 0; i <= C.Array[0]->FBlockLast; ++i) {
    CurrentSampleIndex = i;
    for (auto* K : C.Array) K->FSampleProc();
  }
  // The index is shared by all kernels, so it goes back to 0 for whatever runs next.
  CurrentSampleIndex = 0;
}

void RunFused(TChain& C, const TDSPMethod& Proc, int Mode) {
  if (Mode == 1) {
    Proc();
    return;
  }
  for (SmallInt i = 0; i <= C.Array[0]->FBlockLast; ++i) {
    CurrentSampleIndex = i;
    Proc();
  }
  CurrentSampleIndex = 0;
}

TEST(ChainFusion, FusedRunsEqualTheSeparateSteps) {
  struct Case {
    std::string Kinds;
    int Mode;
  };
  const std::vector<Case> Cases = {
      {"AA", 1}, {"AM", 1}, {"AS", 1}, {"AMAMAM", 1}, {"MBAMB", 1}, {"MAMAMAMA", 1},
      {"MMAMAMAM", 1}, {"AA", 0}, {"AM", 0}, {"AR", 0}, {"ARA", 0}, {"ARS", 0}, {"AS", 0},
      {"MA", 0}, {"MAM", 0}, {"MM", 0}, {"MMA", 0}, {"MMS", 0}, {"MS", 0}, {"MASMAMA", 0},
  };
  for (const Case& C : Cases) {
    TChain Plain(C.Kinds, 3), Fused(C.Kinds, 3);
    RunSeparately(Plain, C.Mode);
    Integer Count;
    TDSPMethod Proc;
    // Query 0 is needed here because the routine is really run afterwards and works from the
    // recorded pointers.
    Fused.Array[0]->GetFusedProcedure(Fused.Array, Count, Proc, static_cast<Byte>(C.Mode), 0);
    // The run must cover the whole chain. Kernels beyond it would not be executed, and the
    // comparison below would then read output blocks nobody had filled.
    ASSERT_EQ(Count + 1, static_cast<Integer>(C.Kinds.size())) << C.Kinds;
    RunFused(Fused, Proc, C.Mode);
    // Every kernel's block is compared, not just the last, so these routines must also store their
    // intermediate results.
    for (size_t k = 0; k < C.Kinds.size(); ++k)
      for (int i = 0; i < 44; ++i)
        ASSERT_FLOAT_EQ(Fused.Array[k]->FOutBuf[i], Plain.Array[k]->FOutBuf[i])
            << C.Kinds << " kernel " << k << " sample " << i;
  }
}

TEST(ChainFusion, StaticPairsWriteOnlyTheFinalBlock) {
  struct Case {
    std::string Kinds;
    bool Flag;
    int Routine;
  };
  for (const Case& C : {Case{"MA", true, 8}, Case{"MM", true, 9}, Case{"MS", true, 10}, Case{"AA", true, 11},
                        Case{"AM", true, 12}, Case{"AS", true, 13}, Case{"MA", false, 14}}) {
    TChain Plain(C.Kinds, 5), Fused(C.Kinds, 5);
    for (TChain* T : {&Plain, &Fused}) {
      // Static operands: constant blocks on input 1 of both kernels.
      T->Kernels[0]->FInputs[1] = T->Source(0);
      // The cast is legal because the pointer leads into a non-const vector owned by the chain.
      // The constant fill makes the static flag true to the data, so a routine gets the same
      // result whether it reads one element or the whole block.
      std::fill(const_cast<float*>(T->Kernels[0]->FInputs[1]), const_cast<float*>(T->Kernels[0]->FInputs[1]) + 44, 1.5f);
      T->Kernels[1]->FInputs[1] = T->Source(0);
      std::fill(const_cast<float*>(T->Kernels[1]->FInputs[1]), const_cast<float*>(T->Kernels[1]->FInputs[1]) + 44, -0.25f);
      T->SetStatic(0, false, true);
      T->SetStatic(1, false, true);
      T->Kernels[0]->FOutputFlag = C.Flag;
    }
    RunSeparately(Plain, 1);
    // No product or sum of these inputs comes near 777, so the value shows whether the fused
    // routine wrote to the first block.
    for (int i = 0; i < 44; ++i) Fused.Array[0]->FOutBuf[i] = 777.0f;
    Integer Count;
    TDSPMethod Proc;
    Fused.Array[0]->GetFusedProcedure(Fused.Array, Count, Proc, 1, 0);
    ASSERT_EQ(RoutineNumber(Proc), C.Routine) << C.Kinds;
    Proc();
    for (int i = 0; i < 44; ++i) {
      ASSERT_FLOAT_EQ(Fused.Array[1]->FOutBuf[i], Plain.Array[1]->FOutBuf[i]) << C.Kinds << " " << i;
      // Routine 14 is chosen when the output flag is clear and stores both blocks. Routines 8 to
      // 13 skip the intermediate one, so a reader of the first kernel's output would find old
      // data.
      if (C.Routine == 14)
        ASSERT_FLOAT_EQ(Fused.Array[0]->FOutBuf[i], Plain.Array[0]->FOutBuf[i]) << C.Kinds;
      else
        ASSERT_EQ(Fused.Array[0]->FOutBuf[i], 777.0f) << C.Kinds;  // the first block keeps its contents
    }
  }
}

TEST(ChainFusion, MergeTakesTheLargestRunAndRemovesTheStepsItCovers) {
  // Block mode: M, A cannot fuse without static operands; the run after the
  // kernel-less step fuses six kernels (routine 4).
  TChain Block("MAAMAMAMA", 9);
  std::vector<TDSPKernelStep> Steps;
  for (size_t k = 0; k < Block.Array.size(); ++k) Steps.push_back({Block.Array[k], Block.Array[k]->FBlockProc, 0});
  // The empty step splits the run. Without it kernels 1 and 2 would be neighbours and could fuse
  // as an AA pair, which would shift the start of the long run.
  Steps.insert(Steps.begin() + 2, TDSPKernelStep{});
  DSPMergeKernelSteps(Steps, 1);
  // Ten steps go in. The run starting at kernel 2 absorbs the five steps after it, which leaves
  // kernels 0 and 1, the empty step, the merged step and kernel 8.
  ASSERT_EQ(Steps.size(), 5u);
  EXPECT_EQ(Steps[3].Kernel, Block.Array[2]);
  EXPECT_EQ(RoutineNumber(Steps[3].Proc), 4);
  EXPECT_TRUE(Steps[3].Merged);
  EXPECT_EQ(Steps[4].Kernel, Block.Array[8]);
  EXPECT_FALSE(Steps[0].Merged);

  // Sample mode: M, A, M, A, A gives routine 22 first, then 15 for the rest.
  TChain Plain("MAMAA", 4), Fused("MAMAA", 4);
  std::vector<TDSPKernelStep> S;
  for (auto* K : Fused.Array) S.push_back({K, K->FSampleProc, 0});
  // MAM is preferred to the shorter MA, and the search then resumes after the covered steps, so
  // the remaining AA still becomes a pair.
  DSPMergeKernelSteps(S, 0);
  ASSERT_EQ(S.size(), 2u);
  EXPECT_EQ(RoutineNumber(S[0].Proc), 22);
  EXPECT_EQ(RoutineNumber(S[1].Proc), 15);
  RunSeparately(Plain, 0);
  // The merged list is run as it stands, sample by sample, so matching output also shows that
  // merging recorded the chain tables its routines need.
  for (SmallInt i = 0; i < 44; ++i) {
    CurrentSampleIndex = i;
    for (auto& Step : S) Step.Proc();
  }
  CurrentSampleIndex = 0;
  for (size_t k = 0; k < 5; ++k)
    for (int i = 0; i < 44; ++i) ASSERT_FLOAT_EQ(Fused.Array[k]->FOutBuf[i], Plain.Array[k]->FOutBuf[i]);
}

TEST(ChainFusion, KernelsOutsideTheMathFamilyDecline) {
  TDSPControl Plain;
  TChain Chain("AA");
  TDSPControlArray Array = {&Plain, Chain.Array[0]};
  // Count and method both start with values that look like a successful fusion, so the refusal
  // passes only if it overwrites both. The fusable kernel in second place must not change the
  // answer, which belongs to the first.
  Integer Count = 5;
  TDSPMethod Proc = TDSPMethod(Chain.Array[0], &TDSPControl::Process);
  Plain.GetFusedProcedure(Array, Count, Proc, 1, 0);
  EXPECT_EQ(Count, -1);
  EXPECT_FALSE(Proc.Assigned());
}

}  // namespace
