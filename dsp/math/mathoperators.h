// The math operator kernels behind the modular engine's math modules:
// arithmetic on one or two operands, N-input sums and products,
// trigonometry and its polynomial approximations, rounding, logarithms, unit
// conversions, phase accumulators and small FM operators.
#pragma once

#include <cmath>

#include "dsp/math/dspmathcontrol.h"

// Phase in cycles within [-0.5, 0.5] to sin(2 pi phase), ever closer.
inline Single DSPParabolicSine(Single A) { return A * (8.0f - 16.0f * std::fabs(A)); }

inline Single DSP4thOrderSine(Single A) {
  const Single B = std::fabs(A);
  return 68.5949f * A * (B + 0.232963f) * (B - 0.5f) * (B - 0.732963f);
}

inline Single DSP6thOrderSine(Single A) {
  const Single B = std::fabs(A);
  return 85.1666f * A * (0.5f - B) * (B * B + 0.751057f * B + 0.183172f) *
         (B * B - 1.75106f * B + 0.808701f);
}

inline Single DSP8thOrderSine(Single A) {
  const Single B = std::fabs(A);
  return 60.2522f * A * (B - 0.5f) * (B - 0.924933f) * (B + 0.424933f) *
         (B * B + 1.05802f * B + 0.436501f) * (B * B - 2.05802f * B + 1.21551f);
}

inline Single DSPRoundSingle(Single X) { return static_cast<Single>(DSPRoundEven(X)); }

constexpr Single DSPTwoPi = 6.2831855f;
constexpr Single DSPInvTwoPi = 0.15915494f;

// ---- Multi-input ----------------------------------------------------------

// Unfed summands count as 0.
class TDSPMultiAdd : public TDSPMultiOp {
 public:
  void Process() override;
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void Process3Block() override;
  void Process3Sample() override;
};

// Unfed factors count as 1.
class TDSPMultiMultiply : public TDSPMultiOp {
 public:
  void SetInputCount(SmallInt N) override;
  void Process() override;
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  void Process3Block() override;
  void Process3Sample() override;
};

// ---- One operand ----------------------------------------------------------

#define DSP_ONE_OP(Name, Expr)                                  \
  class Name final : public TDSPOneOpKernel<Name> {            \
   public:                                                      \
    void Process() override { FOut = (Expr); }                  \
  }

DSP_ONE_OP(TDSPSquareRoot, std::sqrt(FA));
DSP_ONE_OP(TDSPSine, std::sin(FA));
DSP_ONE_OP(TDSPCosine, std::cos(FA));
DSP_ONE_OP(TDSPTan, std::tan(FA));
DSP_ONE_OP(TDSPArctan, std::atan(FA));
DSP_ONE_OP(TDSPArcCosine, ArcCos(FA));
DSP_ONE_OP(TDSPArcSine, ArcSin(FA));
DSP_ONE_OP(TDSPWrap, FA - DSPRoundSingle(FA));
DSP_ONE_OP(TDSPParabolicSine, DSPParabolicSine(FA));
DSP_ONE_OP(TDSP4ThOrderSine, DSP4thOrderSine(FA));
DSP_ONE_OP(TDSP6ThOrderSine, DSP6thOrderSine(FA));
DSP_ONE_OP(TDSP8ThOrderSine, DSP8thOrderSine(FA));
DSP_ONE_OP(TDSPRound, DSPRoundSingle(FA));
// The base's truncation family: a tie after the half-step shift goes to the
// even neighbour (Floor of 3.0 is 2), as everywhere else in the library.
DSP_ONE_OP(TDSPFloor, static_cast<Single>(TDSPBaseControl::Trunc(FA)));
DSP_ONE_OP(TDSPFrac, TDSPBaseControl::Frac(FA));
DSP_ONE_OP(TDSPCeil, static_cast<Single>(TDSPBaseControl::Ceil(FA)));
DSP_ONE_OP(TDSPInvert, FA * -1.0f);
DSP_ONE_OP(TDSPSign, static_cast<Single>(FA > 0 ? 1 : -1));
DSP_ONE_OP(TDSPSquare, FA * FA);
DSP_ONE_OP(TDSPAbs, std::fabs(FA));
DSP_ONE_OP(TDSPCycleToRad, FA * 6.2831855f);
DSP_ONE_OP(TDSPDegToRad, FA * 0.017453292f);
DSP_ONE_OP(TDSPGradToRad, FA * 0.015707964f);
DSP_ONE_OP(TDSPRadToCycle, FA * 0.15915494f);
DSP_ONE_OP(TDSPRadToDeg, FA * 57.29578f);
DSP_ONE_OP(TDSPRadToGrad, FA * 63.661976f);
DSP_ONE_OP(TDSPUnDenormalize, std::fabs(FA) < 1e-7f ? 0.0f : FA);
#undef DSP_ONE_OP

// 0 while the operand was 0 when last set. An operand of 0 fed by the
// routines also gives 0 instead of an infinite output.
class TDSPCotan final : public TDSPOneOpKernel<TDSPCotan> {
 public:
  Byte FANonZero = 0;
  void UpdateCoefficients() override;
  void Process() override {
    if (!FANonZero) return;
    const Single T = std::tan(FA);
    FOut = T != 0 ? 1.0f / T : 0.0f;
  }
};

// A phase in cycles within [-0.5, 0.5] advancing at FA Hz.
class TDSPPhase final : public TDSPOneOpKernel<TDSPPhase> {
 public:
  void Process() override {
    const Single P = FA * FInvSampleRate + FState;
    FOut = P - DSPRoundSingle(P);
    FState = FOut;
  }
};

// A tiny alternating offset added to every sample keeps feedback paths out
// of the denormal range.
class TDSPUnDenormalize2 final : public TDSPOneOpKernel<TDSPUnDenormalize2> {
 public:
  Single FDither = 1e-25f;
  void Process() override {
    FOut = FA + FDither;
    FDither = -FDither;
  }
};

// ---- Only positive operands -----------------------------------------------

// Log2 and Log10 are computed whatever the operand's sign.
class TDSPLog2 final : public TDSPOneOpKernel<TDSPLog2, TDSPOnlyPos1Op> {
 public:
  void Process() override { FOut = std::log2(FA); }
};

class TDSPLog10 final : public TDSPOneOpKernel<TDSPLog10, TDSPOnlyPos1Op> {
 public:
  void Process() override { FOut = 0.30102999566f * std::log2(FA); }
};

// Keeps its output while the operand is not positive (0 after a setter
// found it so); the routines' operands are tested per sample as well, so a
// non-positive operand never yields an undefined logarithm.
class TDSPLn final : public TDSPOneOpKernel<TDSPLn, TDSPOnlyPos1Op> {
 public:
  void Process() override {
    if (FAPositive && FA > 0) FOut = std::log(FA);
  }
};

class TDSPExp final : public TDSPOneOpKernel<TDSPExp, TDSPOnlyPos1Op> {
 public:
  void Process() override { FOut = std::exp(FA); }
};

// ---- Two operands ---------------------------------------------------------

#define DSP_TWO_OP(Name, Expr)                                  \
  class Name final : public TDSPTwoOpKernel<Name> {            \
   public:                                                      \
    void Process() override { FOut = (Expr); }                  \
  }

// Unfed inputs read ZeroBlock, so an unconnected adder adds 0.
DSP_TWO_OP(TDSPAdd2, FA + FB);
DSP_TWO_OP(TDSPSubtract, FA - FB);
DSP_TWO_OP(TDSPPower, Power(FA, FB));
DSP_TWO_OP(TDSPMax, FA > FB ? FA : FB);
DSP_TWO_OP(TDSPMin, FA >= FB ? FB : FA);
#undef DSP_TWO_OP

// Both inputs start at OneBlock: an unconnected multiplier gives 1 x 1.
class TDSPMultiply2 final : public TDSPTwoOpKernel<TDSPMultiply2> {
 public:
  TDSPMultiply2();
  void Process() override { FOut = FA * FB; }
};

// A second subtracter; every path computes A - B.
class TDSPSubtract2 final : public TDSPTwoOpKernel<TDSPSubtract2> {
 public:
  void Process() override { FOut = FA - FB; }
};

// 0 while the divisor was 0 when last set; a divisor of 0 on any path gives 0.
class TDSPDivide final : public TDSPTwoOpKernel<TDSPDivide> {
 public:
  Byte FBNonZero = 0;
  void UpdateCoefficients() override;
  void Process() override {
    if (FBNonZero) FOut = FB != 0 ? FA / FB : 0.0f;
  }
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// The logarithm of FA to base FB; keeps its output while FB (or FA) is not
// positive.
class TDSPLogN final : public TDSPTwoOpKernel<TDSPLogN, TDSPOnlyPos2Op> {
 public:
  void Process() override {
    if (FBPositive && FB > 0 && FA > 0) FOut = LogN(FB, FA);
  }
};

// Holds FB from the sample at which FA rises above 0 until the next rise.
class TDSPSampleAndHold final : public TDSPTwoOpKernel<TDSPSampleAndHold> {
 public:
  Byte FArmed = 1;
  void Process() override {
    if (FArmed && FA > 0) FOut = FB;
    FArmed = FA <= 0 ? 1 : 0;
  }
};

// FIn clamped into [FA, FB], the lower limit tested first. The routines take
// three inputs: signal 0, lower limit 1, upper limit 2.
class TDSPClipper final : public TDSPMathControlTwoOperands {
 public:
  void Process() override {
    Single V = FIn;
    if (V < FA)
      V = FA;
    else if (V > FB)
      V = FB;
    FOut = V;
  }
  void ProcessBuffer() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
};

// Carrier FA in Hz, phase modulation FB in radians, parabolic sine output.
class TDSPFMOp final : public TDSPTwoOpKernel<TDSPFMOp> {
 public:
  void Process() override {
    const Single P = FA * FInvSampleRate + FState;
    FState = P - DSPRoundSingle(P);
    Single Q = FB * DSPInvTwoPi + FState;
    Q = Q - DSPRoundSingle(Q);
    FOut = DSPParabolicSine(Q);
  }
};

class TDSPFMOp6thOrder final : public TDSPTwoOpKernel<TDSPFMOp6thOrder> {
 public:
  void Process() override {
    const Single P = FA * FInvSampleRate + FState;
    FState = P - DSPRoundSingle(P);
    Single Q = FB * DSPInvTwoPi + FState;
    Q = Q - DSPRoundSingle(Q);
    FOut = DSP6thOrderSine(Q);
  }
};

// The phase is in radians and advances FA / sample rate per sample.
class TDSPFMSineOp final : public TDSPTwoOpKernel<TDSPFMSineOp> {
 public:
  void Process() override {
    FOut = std::sin(FState + FB);
    FState = FA * FInvSampleRate + FState;
    if (FState > DSPTwoPi) FState -= DSPTwoPi;
  }
};
