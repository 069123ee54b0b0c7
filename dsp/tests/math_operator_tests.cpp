// Math operator kernels against the formulas they compute.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/math/mathoperators.h"

namespace {

constexpr double kPiMath = 3.14159265358979323846;

// Builds a kernel ready to run: it gets its own buffers and then the 44100 rate. The tests that
// feed fixed vectors of 44 samples rely on one block at this rate being no longer than that.
template <class K>
std::unique_ptr<K> Make() {
  auto P = std::make_unique<K>();
  P->SetOwnBuffers(true);
  P->SetSampleRate(44100, 1);
  return P;
}

// A is a float while Expected is worked out in double, so 0.3f against std::acos(0.3) already
// differs by about 1e-8. The 1e-5 tolerance used below absorbs that.
struct OneCase {
  std::string Name;
  std::function<std::unique_ptr<TDSPMathControlOneOperand>()> Create;
  float A;
  double Expected;
};

// Returns a factory rather than a kernel, so the case table holds no live objects and each case
// starts from fresh state. The pointer is handed from a unique_ptr<K> to one of the base type, so
// the kernel is later destroyed through the base class.
template <class K>
std::function<std::unique_ptr<TDSPMathControlOneOperand>()> One() {
  return [] { return std::unique_ptr<TDSPMathControlOneOperand>(Make<K>().release()); };
}

// Runs each kernel three ways with the same operand: a single Process, ProcessBuffer over the
// operand's own block, and ProcessInputBlock over an outside block. A formula changed in one path
// but not in the others fails here under its own label.
TEST(MathOperators, OneOperandKernelsComputeTheirFormulas) {
  // The tie rows fix rounding to the nearest even integer: 2.5 rounds to 2 and 3.5 to 4, so
  // wrapping 2.5 leaves 2.5 - 2 = 0.5 and wrapping 2.7 leaves 2.7 - 3 = -0.3. The parabola takes
  // its phase in cycles and peaks at 0.25, where 0.25 x (8 - 16 x 0.25) = 1. A zero operand counts
  // as negative for the sign kernel.
  const std::vector<OneCase> Cases = {
      {"sqrt", One<TDSPSquareRoot>(), 2.0f, std::sqrt(2.0)},
      {"sin", One<TDSPSine>(), 0.5f, std::sin(0.5)},
      {"cos", One<TDSPCosine>(), 0.5f, std::cos(0.5)},
      {"tan", One<TDSPTan>(), 0.5f, std::tan(0.5)},
      {"cotan", One<TDSPCotan>(), 0.5f, 1.0 / std::tan(0.5)},
      {"arctan", One<TDSPArctan>(), 2.0f, std::atan(2.0)},
      {"arccos", One<TDSPArcCosine>(), 0.3f, std::acos(0.3)},
      {"arcsin", One<TDSPArcSine>(), 0.3f, std::asin(0.3)},
      {"wrap", One<TDSPWrap>(), 2.7f, 2.7 - 3.0},
      {"wrap tie", One<TDSPWrap>(), 2.5f, 0.5},
      {"parabolic", One<TDSPParabolicSine>(), 0.25f, 1.0},
      {"round tie down", One<TDSPRound>(), 2.5f, 2.0},
      {"round tie up", One<TDSPRound>(), 3.5f, 4.0},
      {"floor", One<TDSPFloor>(), 2.7f, 2.0},
      {"floor negative", One<TDSPFloor>(), -2.7f, -2.0},
      {"floor odd integer", One<TDSPFloor>(), 3.0f, 2.0},
      {"frac", One<TDSPFrac>(), 2.75f, 0.75},
      {"frac negative", One<TDSPFrac>(), -2.75f, -0.75},
      {"ceil", One<TDSPCeil>(), 2.2f, 3.0},
      {"ceil negative", One<TDSPCeil>(), -2.2f, -2.0},
      {"log2", One<TDSPLog2>(), 8.0f, 3.0},
      {"log10", One<TDSPLog10>(), 1000.0f, 3.0},
      {"ln", One<TDSPLn>(), 10.0f, std::log(10.0)},
      {"exp", One<TDSPExp>(), 1.5f, std::exp(1.5)},
      {"invert", One<TDSPInvert>(), 0.75f, -0.75},
      {"sign positive", One<TDSPSign>(), 0.1f, 1.0},
      {"sign zero", One<TDSPSign>(), 0.0f, -1.0},
      {"square", One<TDSPSquare>(), -3.0f, 9.0},
      {"abs", One<TDSPAbs>(), -3.5f, 3.5},
      {"cycle to rad", One<TDSPCycleToRad>(), 0.5f, kPiMath},
      {"deg to rad", One<TDSPDegToRad>(), 90.0f, kPiMath / 2},
      {"grad to rad", One<TDSPGradToRad>(), 100.0f, kPiMath / 2},
      {"rad to cycle", One<TDSPRadToCycle>(), static_cast<float>(kPiMath), 0.5},
      {"rad to deg", One<TDSPRadToDeg>(), static_cast<float>(kPiMath), 180.0},
      {"rad to grad", One<TDSPRadToGrad>(), static_cast<float>(kPiMath), 200.0},
      {"undenormalize small", One<TDSPUnDenormalize>(), 5e-8f, 0.0},
      {"undenormalize keeps", One<TDSPUnDenormalize>(), 2e-7f, 2e-7},
  };
  for (const OneCase& C : Cases) {
    auto K = C.Create();
    // Setter path.
    K->SetOperandA(C.A);
    K->Process();
    // The tolerance is absolute up to an expected size of 1 and relative above it: 1e-5 for the
    // sine of 0.5, but 1.8e-3 for the 180 degrees case, where a float cannot hold a fixed 1e-5.
    EXPECT_NEAR(K->FOut, C.Expected, 1e-5 * std::max(1.0, std::fabs(C.Expected))) << C.Name;
    // Own-block path and the block routine over an input block.
    K->SetOperandA(C.A);
    K->SetOperandAAll(C.A);
    K->ProcessBuffer();
    // Reading the last sample shows that the loop ran to the end of the block, which the first
    // sample would not.
    EXPECT_NEAR(K->FOutBuf[K->FBlockLast], C.Expected, 1e-5 * std::max(1.0, std::fabs(C.Expected)))
        << C.Name << " (buffer)";
    std::vector<float> In(static_cast<size_t>(K->FBlockSize), C.A);
    // The kernel receives a bare pointer, so In has to stay alive until ProcessInputBlock has
    // returned.
    K->FInputs[0] = In.data();
    // The input routine does not run the setter, yet the cotangent and logarithm kernels output 0
    // from it after a non-positive setting. Setting the operand first keeps them out of that
    // state.
    K->SetOperandA(C.A);
    K->ProcessInputBlock();
    EXPECT_NEAR(K->FOutBuf[0], C.Expected, 1e-5 * std::max(1.0, std::fabs(C.Expected)))
        << C.Name << " (routine)";
  }
}

struct TwoCase {
  std::string Name;
  std::function<std::unique_ptr<TDSPMathControlTwoOperands>()> Create;
  float A, B;
  double Expected;
};

// Counterpart of One for kernels with two operands, with the same hand-over of ownership to the
// base type.
template <class K>
std::function<std::unique_ptr<TDSPMathControlTwoOperands>()> Two() {
  return [] { return std::unique_ptr<TDSPMathControlTwoOperands>(Make<K>().release()); };
}

// Takes each kernel through Process, the block routine and the single-sample routine. The inputs
// stay connected between the last two, so both work from the same A and B blocks.
TEST(MathOperators, TwoOperandKernelsComputeTheirFormulas) {
  // Operand order matters in several rows. For logN, A is the argument and B the base, so 81 and 3
  // give 4; for power, A is the base and B the exponent. Division by zero is defined as 0 here,
  // not as infinity.
  const std::vector<TwoCase> Cases = {
      {"add", Two<TDSPAdd2>(), 1.5f, 2.25f, 3.75},
      {"multiply", Two<TDSPMultiply2>(), 1.5f, -2.0f, -3.0},
      {"subtract", Two<TDSPSubtract>(), 1.5f, 2.25f, -0.75},
      {"subtract2", Two<TDSPSubtract2>(), 1.5f, 2.25f, -0.75},
      {"divide", Two<TDSPDivide>(), 3.0f, 4.0f, 0.75},
      {"divide by zero", Two<TDSPDivide>(), 3.0f, 0.0f, 0.0},
      {"logN", Two<TDSPLogN>(), 81.0f, 3.0f, 4.0},
      {"power", Two<TDSPPower>(), 2.0f, 10.0f, 1024.0},
      {"power zero base", Two<TDSPPower>(), 0.0f, 2.0f, 0.0},
      {"power zero exponent", Two<TDSPPower>(), 5.0f, 0.0f, 1.0},
      {"max", Two<TDSPMax>(), 1.0f, 2.0f, 2.0},
      {"min", Two<TDSPMin>(), 1.0f, 2.0f, 1.0},
  };
  for (const TwoCase& C : Cases) {
    auto K = C.Create();
    K->SetOperandA(C.A);
    K->SetOperandB(C.B);
    K->Process();
    EXPECT_NEAR(K->FOut, C.Expected, 1e-4) << C.Name;
    std::vector<float> A(static_cast<size_t>(K->FBlockSize), C.A);
    std::vector<float> B(static_cast<size_t>(K->FBlockSize), C.B);
    K->FInputs[0] = A.data();
    K->FInputs[1] = B.data();
    K->ProcessInputBlock();
    EXPECT_NEAR(K->FOutBuf[K->FBlockLast], C.Expected, 1e-4) << C.Name << " (block)";
    // ProcessInputSample works on the element chosen by CurrentSampleIndex, which is shared and
    // not part of the kernel.
    CurrentSampleIndex = 3;
    // The block pass has already left the right answer in this element. Overwriting it with -99,
    // which no case expects, proves that the sample routine wrote the result itself.
    K->FOutBuf[3] = -99;
    K->ProcessInputSample();
    EXPECT_NEAR(K->FOutBuf[3], C.Expected, 1e-4) << C.Name << " (sample)";
    // Puts the shared index back so that later cases and tests do not start at sample 3. The
    // EXPECT checks above do not leave the loop early, so a failed comparison still reaches this
    // line.
    CurrentSampleIndex = 0;
  }
}

// An unconnected input must act as the neutral element of its operation: 0 for a sum and 1 for a
// product. Dividing 5 by an unconnected divisor gives 0, the same result as the divide by zero
// case above.
TEST(MathOperators, UnfedInputsReadTheirDefaults) {
  auto Add = Make<TDSPAdd2>();
  Add->ProcessInputBlock();
  EXPECT_EQ(Add->FOutBuf[0], 0.0f);
  auto Mul = Make<TDSPMultiply2>();
  Mul->ProcessInputBlock();
  EXPECT_EQ(Mul->FOutBuf[0], 1.0f);
  auto Div = Make<TDSPDivide>();
  std::vector<float> A(44, 5.0f);
  Div->FInputs[0] = A.data();
  Div->ProcessInputBlock();
  EXPECT_EQ(Div->FOutBuf[10], 0.0f);

  TDSPMultiAdd Sum;
  Sum.SetOwnBuffers(true);
  Sum.SetSampleRate(44100, 1);
  // With four inputs and only one connected, the result must equal that one input: 2 + 0 + 0 + 0
  // for the sum and 2 x 1 x 1 x 1 for the product below. The call goes through FBlockProc, so it
  // runs whichever routine the input count selected.
  Sum.SetInputCount(4);
  std::vector<float> Two(44, 2.0f);
  Sum.SetMultiInput(1, Two.data());
  Sum.FBlockProc();
  EXPECT_EQ(Sum.FOutBuf[0], 2.0f);
  TDSPMultiMultiply Product;
  Product.SetOwnBuffers(true);
  Product.SetSampleRate(44100, 1);
  Product.SetInputCount(4);
  Product.SetMultiInput(2, Two.data());
  Product.FBlockProc();
  EXPECT_EQ(Product.FOutBuf[0], 2.0f);
}

// SetInputCount also chooses the routines: three inputs bind the dedicated Process3 pair, four
// bind the general pair. The bound methods are compared directly because both pairs could give the
// same numbers.
TEST(MathOperators, MultiOpsPickThreeInputRoutinesForThreeInputs) {
  TDSPMultiMultiply K;
  K.SetOwnBuffers(true);
  K.SetSampleRate(44100, 1);
  K.SetInputCount(3);
  EXPECT_EQ(K.FBlockProc, TDSPMethod::Bind(&K, &TDSPMultiOp::Process3Block));
  EXPECT_EQ(K.FSampleProc, TDSPMethod::Bind(&K, &TDSPMultiOp::Process3Sample));
  std::vector<float> A(44, 2.0f), B(44, 3.0f), C(44, -1.0f);
  K.SetMultiInput(0, A.data());
  K.SetMultiInput(1, B.data());
  K.SetMultiInput(2, C.data());
  K.FBlockProc();
  // 2 x 3 x -1 = -6, read at index 43 so that the whole 44-sample block is covered.
  EXPECT_EQ(K.FOutBuf[43], -6.0f);
  // Raising the count on a live object must replace the three-input routines, or the fourth input
  // would be left out.
  K.SetInputCount(4);
  EXPECT_EQ(K.FBlockProc, TDSPMethod::Bind(&K, &TDSPMultiOp::ProcessInputBlock));
  EXPECT_EQ(K.FSampleProc, TDSPMethod::Bind(&K, &TDSPMultiOp::ProcessInputSample));

  // Values and value blocks.
  TDSPMultiAdd S;
  S.SetOwnBuffers(true);
  S.SetSampleRate(44100, 1);
  S.SetInputCount(3);
  S.SetValue(0, 1);
  S.SetValue(1, 2);
  S.SetValue(2, 4);
  S.Process();
  EXPECT_EQ(S.FOut, 7.0f);
  // SetValue feeds Process only and does not fill the value blocks. Input 1 was set to 2 above,
  // yet sample 5 is expected to be 0.5 + 0 + 0.25 = 0.75; a value copied into the block would make
  // it 2.75.
  S.FValueBufs[0][5] = 0.5f;
  S.FValueBufs[2][5] = 0.25f;
  S.ProcessBuffer();
  EXPECT_EQ(S.FOutBuf[5], 0.75f);
}

// A non-positive setting puts these kernels into a state that outlasts the setter call: later
// blocks of valid input still give 0. The cotangent of 0.5 would otherwise be about 1.83 and its
// logarithm about -0.69.
TEST(MathOperators, CotanAndLnHoldZeroAfterANonPositiveSetting) {
  auto Cot = Make<TDSPCotan>();
  Cot->SetOperandA(0);
  Cot->Process();
  EXPECT_EQ(Cot->FOut, 0.0f);
  std::vector<float> In(44, 0.5f);
  Cot->FInputs[0] = In.data();
  Cot->ProcessInputBlock();  // routines do not run the setter
  EXPECT_EQ(Cot->FOutBuf[0], 0.0f);

  for (float A : {0.0f, -2.0f}) {
    auto Ln = Make<TDSPLn>();
    Ln->SetOperandA(A);
    Ln->Process();
    EXPECT_EQ(Ln->FOut, 0.0f);
    Ln->FInputs[0] = In.data();
    Ln->ProcessInputBlock();
    EXPECT_EQ(Ln->FOutBuf[0], 0.0f);
  }
  // A positive setting followed by a non-positive operand from the routine
  // keeps the last value instead of an undefined logarithm.
  auto Ln = Make<TDSPLn>();
  Ln->SetOperandA(1.0f);
  // The expected run is ln(e) = 1, then 1 held through both -1 and 0, then ln(1) = 0. The last
  // value shows that the hold ends at the next positive sample.
  std::vector<float> Mixed = {std::exp(1.0f), -1.0f, 0.0f};
  Mixed.resize(44, 1.0f);
  Ln->FInputs[0] = Mixed.data();
  Ln->ProcessInputBlock();
  EXPECT_FLOAT_EQ(Ln->FOutBuf[0], 1.0f);
  EXPECT_FLOAT_EQ(Ln->FOutBuf[1], 1.0f);
  EXPECT_FLOAT_EQ(Ln->FOutBuf[2], 1.0f);
  EXPECT_FLOAT_EQ(Ln->FOutBuf[3], 0.0f);
}

// Phases are in cycles, from -0.5 to 0.5. The quarter, zero and half points are held to much
// tighter limits than the 4th-order curve as a whole, so a coefficient change that lowers the
// average error but moves the peak off 1 still fails.
TEST(MathOperators, PolynomialSinesMatchTheSineWithinTheirOrder) {
  struct Case {
    const char* Name;
    Single (*F)(Single);
    double Tolerance;
  };
  for (const Case& C : {Case{"4th", DSP4thOrderSine, 0.012}, Case{"6th", DSP6thOrderSine, 0.001},
                        Case{"8th", DSP8thOrderSine, 0.0001}}) {
    EXPECT_NEAR(C.F(0.25f), 1.0, 1e-4) << C.Name;
    EXPECT_NEAR(C.F(-0.25f), -1.0, 1e-4) << C.Name;
    EXPECT_NEAR(C.F(0.0f), 0.0, 1e-7) << C.Name;
    EXPECT_NEAR(C.F(0.5f), 0.0, 1e-6) << C.Name;
    EXPECT_NEAR(C.F(-0.5f), 0.0, 1e-6) << C.Name;
    double Worst = 0;
    // Samples the full cycle at 1001 points, 0.001 apart and with both ends included, and keeps
    // only the worst error for the comparison with the tolerance.
    for (int i = -500; i <= 500; ++i) {
      const double P = i / 1000.0;
      Worst = std::max(Worst, std::fabs(C.F(static_cast<Single>(P)) - std::sin(2 * kPiMath * P)));
    }
    EXPECT_LT(Worst, C.Tolerance) << C.Name;
  }
  // The kernels compute the same polynomials.
  auto K = Make<TDSP6ThOrderSine>();
  K->SetOperandA(0.1f);
  K->Process();
  EXPECT_NEAR(K->FOut, std::sin(2 * kPiMath * 0.1), 0.001);
}

// 441 Hz at 44100 samples per second is 0.01 cycle per sample. The phase advances before it is
// output, so call n yields n / 100 wrapped to the nearest cycle: 0.01 first, and about 0 at n =
// 100.
TEST(MathOperators, PhaseAdvancesInCyclesAndWraps) {
  auto K = Make<TDSPPhase>();
  K->SetOperandA(441);
  for (int n = 1; n <= 250; ++n) {
    K->Process();
    ASSERT_GE(K->FOut, -0.5f);
    ASSERT_LE(K->FOut, 0.5f);
    const double Expected = n / 100.0 - std::nearbyint(n / 100.0);
    // The range is checked on each call but the value only at chosen ones. Near half a cycle, as
    // at n = 50, accumulated rounding decides whether the output is 0.5 or -0.5, so a comparison
    // there would be unstable.
    if (n <= 10 || n == 100 || n == 200) {
      EXPECT_NEAR(K->FOut, Expected, 1e-4) << n;
    }
  }
  // Setting the operand restarts the phase.
  K->SetOperandA(441);
  K->Process();
  EXPECT_NEAR(K->FOut, 0.01, 1e-6);
}

// FA is the gate and FB the signal. The first high gate counts as a rise and takes 5; a gate that
// stays high does not follow the signal to 6, a low gate keeps 5, and the next rise takes 8.
TEST(MathOperators, SampleAndHoldHoldsFromEachRise) {
  auto K = Make<TDSPSampleAndHold>();
  const float A[] = {1, 1, 0, 1};
  const float B[] = {5, 6, 7, 8};
  const float Expected[] = {5, 5, 5, 8};
  for (int i = 0; i < 4; ++i) {
    K->FA = A[i];
    K->FB = B[i];
    K->Process();
    EXPECT_EQ(K->FOut, Expected[i]) << i;
  }
}

// The offset changes sign on each call, starting positive, so it cancels over two samples.
TEST(MathOperators, UnDenormalize2AddsAnAlternatingOffset) {
  auto K = Make<TDSPUnDenormalize2>();
  K->SetOperandA(0);
  K->Process();
  EXPECT_EQ(K->FOut, 1e-25f);
  K->Process();
  EXPECT_EQ(K->FOut, -1e-25f);
}

// Input 0 carries the signal, input 1 the lower limit and input 2 the upper. Only the first three
// samples matter; the resizing pads the vectors to a full block.
TEST(MathOperators, ClipperRoutinesClampSignalBetweenInputsOneAndTwo) {
  auto K = Make<TDSPClipper>();
  std::vector<float> S = {-5, 0.5f, 5}, Lo(3, -1.0f), Hi(3, 1.0f);
  S.resize(44, 0);
  Lo.resize(44, -1);
  Hi.resize(44, 1);
  K->FInputs[0] = S.data();
  K->FInputs[1] = Lo.data();
  K->FInputs[2] = Hi.data();
  K->ProcessInputBlock();
  EXPECT_EQ(K->FOutBuf[0], -1.0f);
  EXPECT_EQ(K->FOutBuf[1], 0.5f);
  EXPECT_EQ(K->FOutBuf[2], 1.0f);
  // Lower limit above the upper: the lower limit is tested first.
  K->FA = 2;
  K->FB = 1;
  const float In[] = {-3, 1.5f, 3};
  // With a lower limit of 2 and an upper of 1, -3 and 1.5 are both below 2 and become 2, while 3
  // passes the first test and is cut to 1.
  const float Out[] = {2, 2, 1};
  for (int i = 0; i < 3; ++i) {
    K->FIn = In[i];
    K->Process();
    EXPECT_EQ(K->FOut, Out[i]) << In[i];
  }
}

TEST(MathOperators, FMOperatorsFollowTheirPhaseFormulas) {
  const double Rate = 44100, Carrier = 1000, Mod = 0.7;
  auto Par = Make<TDSPFMOp>();
  auto Six = Make<TDSPFMOp6thOrder>();
  auto Sine = Make<TDSPFMSineOp>();
  for (auto* K : std::initializer_list<TDSPMathControlTwoOperands*>{Par.get(), Six.get(), Sine.get()}) {
    K->SetOperandA(static_cast<Single>(Carrier));
    K->SetOperandB(static_cast<Single>(Mod));
  }
  double Phase = 0;       // cycles, kept within [-0.5, 0.5]
  double SinePhase = 0;   // radians
  for (int n = 0; n < 200; ++n) {
    Phase += Carrier / Rate;
    Phase -= std::nearbyint(Phase);
    double Q = Mod / (2 * kPiMath) + Phase;
    // The sum needs its own wrap, since adding the modulation can push a wrapped phase past half a
    // cycle: 0.45 + 0.1114 = 0.5614 becomes -0.4386. The parabola only holds within [-0.5, 0.5].
    Q -= std::nearbyint(Q);
    Par->Process();
    Six->Process();
    Sine->Process();
    ASSERT_NEAR(Par->FOut, Q * (8 - 16 * std::fabs(Q)), 2e-4) << n;
    ASSERT_NEAR(Six->FOut, std::sin(2 * kPiMath * Q), 2e-3) << n;
    ASSERT_NEAR(Sine->FOut, std::sin(SinePhase + Mod), 1e-3) << n;
    // Advanced after the comparison because TDSPFMSineOp outputs before it steps, while the other
    // two kernels step first.
    SinePhase += Carrier / Rate;
  }
}

}  // namespace
