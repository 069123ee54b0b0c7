// Chain fusion of the arithmetic kernels: the decision procedure that picks
// one routine for a run of multiply (M), add (A), subtract (S), round (R)
// and absolute-value (B) kernels, the fused-chain table the routine reads,
// and the routines themselves.
#include <cmath>
#include <typeinfo>

#include "dsp/math/dspmathcontrol.h"
#include "dsp/math/mathoperators.h"

namespace {

// Each value is its own pattern letter, so a kind compares directly with a character of a pattern
// string. ckOther is 0, the string terminator, and therefore never equals a letter.
enum TChainKind : char { ckOther = 0, ckM = 'M', ckA = 'A', ckS = 'S', ckR = 'R', ckB = 'B' };

// Only instances of exactly these classes are recognised.
TChainKind KindOf(const TDSPControl* K) {
  // This test has to come first, because typeid on a dereferenced null pointer throws
  // std::bad_typeid.
  if (K == nullptr) return ckOther;
  const std::type_info& T = typeid(*K);
  if (T == typeid(TDSPMultiply2)) return ckM;
  if (T == typeid(TDSPAdd2)) return ckA;
  if (T == typeid(TDSPSubtract)) return ckS;
  if (T == typeid(TDSPRound)) return ckR;
  if (T == typeid(TDSPAbs)) return ckB;
  return ckOther;
}

// One static operand is enough here. Which side it is on matters later, when FillChainTable sorts
// the operands into Static and Live.
bool HasStatic(const TDSPControl* K) { return K->FInputAStatic || K->FInputBStatic; }

// A connection is found by comparing block addresses, not contents. The null test keeps two unset
// pointers from passing as a connection.
bool Feeds(const TDSPControl* From, const TDSPControl* To) {
  return From->FOutBuf != nullptr &&
         (To->FInputs[0] == From->FOutBuf || To->FInputs[1] == From->FOutBuf);
}

// Kernels 1 .. Pattern length of Chain have the kinds of Pattern.
bool Follows(const TDSPControlArray& Chain, const char* Pattern) {
  // Kernel 0 is skipped because the caller has already tested its kind. For a run starting with M,
  // the pattern "ASMAMA" therefore means the seven kernels MASMAMA. Kernels beyond the pattern are
  // ignored, so this is a prefix match.
  size_t k = 1;
  for (const char* P = Pattern; *P; ++P, ++k) {
    if (k >= Chain.size() || KindOf(Chain[k]) != *P) return false;
  }
  return true;
}

// Computes kernel K of the run at index i. With K = 2 and 'M' it multiplies In[4][i] by In[5][i]
// and stores into Out[2][i]. Round and absolute value use only the even input.
template <char Op, int K>
inline void ChainStep(const Single* const* In, Single* const* Out, Integer i) {
  const Single A = In[2 * K][i];
  if constexpr (Op == 'M') {
    Out[K][i] = A * In[2 * K + 1][i];
  } else if constexpr (Op == 'A') {
    Out[K][i] = A + In[2 * K + 1][i];
  } else if constexpr (Op == 'S') {
    Out[K][i] = A - In[2 * K + 1][i];
  } else if constexpr (Op == 'R') {
    Out[K][i] = DSPRoundSingle(A);
  } else {
    static_assert(Op == 'B', "unknown chain kernel");
    Out[K][i] = std::fabs(A);
  }
}

// The comma fold runs strictly left to right, so kernel k has stored its sample before kernel k +
// 1 loads the same index. The chained value travels through the output block, which is why the
// order of Ops must be the run order.
template <char... Ops, int... Ks>
inline void ChainIndex(const Single* const* In, Single* const* Out, Integer i,
                       std::integer_sequence<int, Ks...>) {
  (ChainStep<Ops, Ks>(In, Out, i), ...);
}

}  // namespace

// Every kernel of the run from its own inputs into its own output block, in
// run order, index by index: the same values the separate steps give, in one
// pass and with the block pointers held in locals.
template <bool Block, char... Ops>
void TDSPMathControl::RunChain() {
  // N may be at most DSPChainKernels (8), the number of outputs the table holds.
  constexpr int N = sizeof...(Ops);
  if constexpr (Block) {
    // Locals for the block, so the compiler need not reload the table after
    // every store.
    const Single* In[2 * N];
    Single* Out[N];
    const TDSPChainTable& T = FChain;
    for (int k = 0; k < 2 * N; ++k) In[k] = T.In[k];
    for (int k = 0; k < N; ++k) Out[k] = T.Out[k];
    // FBlockLast is the index of the last sample, not a count, so the loop includes it.
    const Integer Last = FBlockLast;
    for (Integer i = 0; i <= Last; ++i)
      ChainIndex<Ops...>(In, Out, i, std::make_integer_sequence<int, N>());
  } else {
    // Only the sample at CurrentSampleIndex is computed; the caller moves the index between calls.
    ChainIndex<Ops...>(FChain.In, FChain.Out, CurrentSampleIndex, std::make_integer_sequence<int, N>());
  }
}

// The letters here must agree with the pattern and the kernel count given to Pick. Routine 7, for
// example, is M followed by "MAMAMAM" and is picked with 8.
void TDSPMathControl::FusedRoutine1() { RunChain<true, 'A', 'A'>(); }
void TDSPMathControl::FusedRoutine2() { RunChain<true, 'A', 'M'>(); }
void TDSPMathControl::FusedRoutine3() { RunChain<true, 'A', 'S'>(); }
void TDSPMathControl::FusedRoutine4() { RunChain<true, 'A', 'M', 'A', 'M', 'A', 'M'>(); }
void TDSPMathControl::FusedRoutine5() { RunChain<true, 'M', 'B', 'A', 'M', 'B'>(); }
void TDSPMathControl::FusedRoutine6() { RunChain<true, 'M', 'A', 'M', 'A', 'M', 'A', 'M', 'A'>(); }
void TDSPMathControl::FusedRoutine7() { RunChain<true, 'M', 'M', 'A', 'M', 'A', 'M', 'A', 'M'>(); }

// The static-operand pairs read each static operand once per call and write
// only the final block of the pair (8 to 13) or both blocks (14).
void TDSPMathControl::FusedRoutine8() {
  const Single* L0 = FChain.Live[0];
  // Element 0 stands for the whole static block. With L0[i] = 0.5, S0 = 4 and S1 = 1 the result is
  // 3, computed without the intermediate block.
  const Single S0 = FChain.Static[0][0], S1 = FChain.Static[1][0];
  Single* Out1 = FChain.Out[1];
  for (Integer i = 0; i <= FBlockLast; ++i) Out1[i] = L0[i] * S0 + S1;
}

void TDSPMathControl::FusedRoutine9() {
  const Single* L0 = FChain.Live[0];
  // Both factors are combined once before the loop, leaving one multiplication per sample. The
  // last bits can differ from multiplying in two rounded steps.
  const Single S = FChain.Static[0][0] * FChain.Static[1][0];
  Single* Out1 = FChain.Out[1];
  for (Integer i = 0; i <= FBlockLast; ++i) Out1[i] = L0[i] * S;
}

// 10 and 13 take the chained value as the minuend, whichever operand of the
// subtracting kernel it feeds.
void TDSPMathControl::FusedRoutine10() {
  const Single* L0 = FChain.Live[0];
  const Single S0 = FChain.Static[0][0], S1 = FChain.Static[1][0];
  Single* Out1 = FChain.Out[1];
  for (Integer i = 0; i <= FBlockLast; ++i) Out1[i] = L0[i] * S0 - S1;
}

void TDSPMathControl::FusedRoutine11() {
  const Single* L0 = FChain.Live[0];
  // The static operands are added first, so rounding follows L0 + (S0 + S1) rather than the order
  // of the separate kernels.
  const Single S = FChain.Static[0][0] + FChain.Static[1][0];
  Single* Out1 = FChain.Out[1];
  for (Integer i = 0; i <= FBlockLast; ++i) Out1[i] = L0[i] + S;
}

void TDSPMathControl::FusedRoutine12() {
  const Single* L0 = FChain.Live[0];
  const Single S0 = FChain.Static[0][0], S1 = FChain.Static[1][0];
  Single* Out1 = FChain.Out[1];
  for (Integer i = 0; i <= FBlockLast; ++i) Out1[i] = (L0[i] + S0) * S1;
}

void TDSPMathControl::FusedRoutine13() {
  const Single* L0 = FChain.Live[0];
  const Single S0 = FChain.Static[0][0], S1 = FChain.Static[1][0];
  Single* Out1 = FChain.Out[1];
  for (Integer i = 0; i <= FBlockLast; ++i) Out1[i] = L0[i] + S0 - S1;
}

void TDSPMathControl::FusedRoutine14() {
  const Single* L0 = FChain.Live[0];
  const Single* L1 = FChain.Live[1];
  const Single S0 = FChain.Static[0][0], S1 = FChain.Static[1][0];
  Single* Out0 = FChain.Out[0];
  Single* Out1 = FChain.Out[1];
  // This pair need not be connected, so each kernel has its own live block and both outputs are
  // written. If L1 is the first kernel's output block, the store to Out0[i] still comes before the
  // load of L1[i], so the order of the two lines matters.
  for (Integer i = 0; i <= FBlockLast; ++i) {
    Out0[i] = L0[i] * S0;
    Out1[i] = L1[i] + S1;
  }
}

// The sample routines have no static shortcut: they read every operand through In at the current
// index.
void TDSPMathControl::FusedRoutine15() { RunChain<false, 'A', 'A'>(); }
void TDSPMathControl::FusedRoutine16() { RunChain<false, 'A', 'M'>(); }
void TDSPMathControl::FusedRoutine17() { RunChain<false, 'A', 'R'>(); }
void TDSPMathControl::FusedRoutine18() { RunChain<false, 'A', 'R', 'A'>(); }
void TDSPMathControl::FusedRoutine19() { RunChain<false, 'A', 'R', 'S'>(); }
void TDSPMathControl::FusedRoutine20() { RunChain<false, 'A', 'S'>(); }
void TDSPMathControl::FusedRoutine21() { RunChain<false, 'M', 'A'>(); }
void TDSPMathControl::FusedRoutine22() { RunChain<false, 'M', 'A', 'M'>(); }
void TDSPMathControl::FusedRoutine23() { RunChain<false, 'M', 'M'>(); }
void TDSPMathControl::FusedRoutine24() { RunChain<false, 'M', 'M', 'A'>(); }
void TDSPMathControl::FusedRoutine25() { RunChain<false, 'M', 'M', 'S'>(); }
void TDSPMathControl::FusedRoutine26() { RunChain<false, 'M', 'S'>(); }
void TDSPMathControl::FusedRoutine27() { RunChain<false, 'M', 'A', 'S', 'M', 'A', 'M', 'A'>(); }

// Copies the block pointers of the first Kernels kernels into this kernel's table. It is a
// snapshot: after an input or output block is repointed, the table must be filled again. Entries
// past the run keep their earlier contents, which the chosen routine does not read.
void TDSPMathControl::FillChainTable(const TDSPControlArray& Chain, Integer Kernels) {
  TDSPChainTable& T = FChain;
  for (Integer k = 0; k < Kernels; ++k) {
    const TDSPControl* K = Chain[static_cast<size_t>(k)];
    T.Out[k] = K->FOutBuf;
    T.In[2 * k] = K->FInputs[0];
    T.In[2 * k + 1] = K->FInputs[1];
    // In and Out have room for eight kernels but Static and Live for six, so this test keeps
    // kernels 6 and 7 of a long run from writing past the arrays. A kernel without a static flag
    // leaves its two entries as they were.
    if (k < DSPChainOperands) {
      // Both flags set: B wins.
      if (K->FInputAStatic) {
        T.Static[k] = K->FInputs[0];
        T.Live[k] = K->FInputs[1];
      }
      if (K->FInputBStatic) {
        T.Static[k] = K->FInputs[1];
        T.Live[k] = K->FInputs[0];
      }
    }
  }
}

// Count returns the number of kernels absorbed after the first, so a run of three gives 2, and -1
// means that nothing fuses. A nonzero Query only asks and leaves the table alone. Modes other than
// 0 and 1 match no routine.
void TDSPMathControl::GetFusedProcedure(TDSPControlArray& Chain, Integer& Count, TDSPMethod& Proc,
                                        Byte Mode, Byte Query) {
  Count = -1;
  if (Chain.size() < 2) return;
  const size_t n = Chain.size();
  const bool Block = Mode == 1;
  const bool Sample = Mode == 0;
  TDSPControl* K0 = Chain[0];
  TDSPControl* K1 = Chain[1];
  const TChainKind Kind0 = KindOf(K0);
  const TChainKind Kind1 = KindOf(K1);
  const bool BothStatic = HasStatic(K0) && HasStatic(K1);
  // Routines 8 to 13 use Live[0] and never look at Live[1], so they apply only when the second
  // kernel reads the first one's output.
  const bool StaticPair = Block && BothStatic && K0->FOutputFlag && Feeds(K0, K1);

  void (TDSPMathControl::*Routine)() = nullptr;
  Integer Fused = 0;  // kernels computed by the routine
  auto Pick = [&](void (TDSPMathControl::*R)(), Integer Kernels) {
    Routine = R;
    Fused = Kernels;
  };

  // The first match wins, so order decides. Static pairs come first, even when a longer run would
  // match; then longer patterns precede their own beginnings. In sample mode MMA reaches routine
  // 24 with Count 2; testing the plain MM pair earlier would stop at routine 23 with Count 1.
  if (Kind0 == ckM) {
    if (StaticPair && Kind1 == ckA) Pick(&TDSPMathControl::FusedRoutine8, 2);
    else if (StaticPair && Kind1 == ckM) Pick(&TDSPMathControl::FusedRoutine9, 2);
    else if (StaticPair && Kind1 == ckS) Pick(&TDSPMathControl::FusedRoutine10, 2);
    else if (BothStatic && Block && Kind1 == ckA) Pick(&TDSPMathControl::FusedRoutine14, 2);
    else if (n >= 8 && Block && Follows(Chain, "MAMAMAM")) Pick(&TDSPMathControl::FusedRoutine7, 8);
    else if (n >= 8 && Block && Follows(Chain, "AMAMAMA")) Pick(&TDSPMathControl::FusedRoutine6, 8);
    else if (n >= 7 && Sample && Follows(Chain, "ASMAMA")) Pick(&TDSPMathControl::FusedRoutine27, 7);
    else if (n >= 5 && Block && Follows(Chain, "BAMB")) Pick(&TDSPMathControl::FusedRoutine5, 5);
    else if (n >= 3 && Sample && Follows(Chain, "MA")) Pick(&TDSPMathControl::FusedRoutine24, 3);
    else if (n >= 3 && Sample && Follows(Chain, "MS")) Pick(&TDSPMathControl::FusedRoutine25, 3);
    else if (n >= 3 && Sample && Follows(Chain, "AM")) Pick(&TDSPMathControl::FusedRoutine22, 3);
    else if (Sample && Kind1 == ckM) Pick(&TDSPMathControl::FusedRoutine23, 2);
    else if (Sample && Kind1 == ckA) Pick(&TDSPMathControl::FusedRoutine21, 2);
    else if (Sample && Kind1 == ckS) Pick(&TDSPMathControl::FusedRoutine26, 2);
  } else if (Kind0 == ckA) {
    // Unlike runs starting with M, these also fuse plain block pairs without static operands. In
    // block mode, without a static pair, AMAMAM gives routine 4 with Count 5, while AMA falls back
    // to routine 2 with Count 1.
    if (StaticPair && Kind1 == ckA) Pick(&TDSPMathControl::FusedRoutine11, 2);
    else if (StaticPair && Kind1 == ckM) Pick(&TDSPMathControl::FusedRoutine12, 2);
    else if (StaticPair && Kind1 == ckS) Pick(&TDSPMathControl::FusedRoutine13, 2);
    else if (n >= 6 && Block && Follows(Chain, "MAMAM")) Pick(&TDSPMathControl::FusedRoutine4, 6);
    else if (n >= 3 && Sample && Follows(Chain, "RA")) Pick(&TDSPMathControl::FusedRoutine18, 3);
    else if (n >= 3 && Sample && Follows(Chain, "RS")) Pick(&TDSPMathControl::FusedRoutine19, 3);
    else if (Block && Kind1 == ckM) Pick(&TDSPMathControl::FusedRoutine2, 2);
    else if (Block && Kind1 == ckA) Pick(&TDSPMathControl::FusedRoutine1, 2);
    else if (Block && Kind1 == ckS) Pick(&TDSPMathControl::FusedRoutine3, 2);
    else if (Sample && Kind1 == ckM) Pick(&TDSPMathControl::FusedRoutine16, 2);
    else if (Sample && Kind1 == ckA) Pick(&TDSPMathControl::FusedRoutine15, 2);
    else if (Sample && Kind1 == ckS) Pick(&TDSPMathControl::FusedRoutine20, 2);
    else if (Sample && Kind1 == ckR) Pick(&TDSPMathControl::FusedRoutine17, 2);
  }
  // Count is still -1 and Proc is untouched here. Runs that start with a subtract, round,
  // absolute-value or unrecognised kernel end at this point.
  if (Routine == nullptr) return;

  Count = Fused - 1;
  // The routine reads the table of the object it is bound to, so this method has to be called on
  // Chain[0].
  Proc = TDSPMethod::Bind(this, Routine);
  if (Query == 0) FillChainTable(Chain, Fused);
}
