// The math modules: thin modules around one math kernel per voice, critical
// only when a per-sample source feeds them, and the constant.
#pragma once

#include "modular/kqprocessor.h"

// Static evaluation of the math bases: the kernel computes its block from
// the values at its inputs and its value is the block's first sample.
class TKQMathModule : public TSignalProcessor {
 public:
  void InputChanged(TKQValueRequest& Request) override;
  void EvaluateStatic() override;

 protected:
  // The multi-operand kernels have no coefficients to update.
  Byte UpdatesCoefficients = 1;
  void ComputeStatic(Integer Voice);
};

class TKQMathOneOperand : public TKQMathModule {
 public:
  TKQMathOneOperand();
};

class TKQMathTwoOperands : public TKQMathModule {
 public:
  TKQMathTwoOperands();
};

// Sums and products of "Input Count" inputs.
class TKQMultiOp : public TKQMathModule {
 public:
  bool TakesStoredPortCounts() const override { return true; }
  TKQMultiOp();
  void KernelsCreated() override;
  void PropertiesChanged() override;
  void SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) override;
  Integer WantedInputs() const;

 protected:
  void ResizeInputs();
};

// Identity of a math module: its texts and the texts of the ports that
// differ from the base's.
struct TKQMathText {
  const char* Name;
  const char* Caption;  // null: the name
  Integer Help;
  const char* Description;
  const char* In0Name = nullptr;
  const char* In0Short = nullptr;
  const char* In0Desc = nullptr;
  const char* In1Name = nullptr;
  const char* In1Short = nullptr;
  const char* In1Desc = nullptr;
  const char* OutName = nullptr;
  const char* OutShort = nullptr;
  const char* OutDesc = nullptr;
};

void ApplyMathText(TKQBAse& M, const TKQMathText& T);

#define KQ_MATH_MODULE(Class, Base)        \
  class Class : public Base {              \
   public:                                 \
    Class();                               \
    void CreateKernel(Integer Voice) override; \
  }

KQ_MATH_MODULE(TKQMultiply2, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQSubtract, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQSubtract2, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQDivide, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQMin, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQMax, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQPower, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQLogN, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQSampleAndHold, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQFMop, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQFMop6ThOrder, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQFMSineop, TKQMathTwoOperands);
KQ_MATH_MODULE(TKQMultiAdd, TKQMultiOp);
KQ_MATH_MODULE(TKQMultiMultiply, TKQMultiOp);
KQ_MATH_MODULE(TKQSine, TKQMathOneOperand);
KQ_MATH_MODULE(TKQCosine, TKQMathOneOperand);
KQ_MATH_MODULE(TKQTan, TKQMathOneOperand);
KQ_MATH_MODULE(TKQCotan, TKQMathOneOperand);
KQ_MATH_MODULE(TKQArctan, TKQMathOneOperand);
KQ_MATH_MODULE(TKQArcSine, TKQMathOneOperand);
KQ_MATH_MODULE(TKQArcCos, TKQMathOneOperand);
KQ_MATH_MODULE(TKQSquareRoot, TKQMathOneOperand);
KQ_MATH_MODULE(TKQSquare, TKQMathOneOperand);
KQ_MATH_MODULE(TKQFloor, TKQMathOneOperand);
KQ_MATH_MODULE(TKQCeil, TKQMathOneOperand);
KQ_MATH_MODULE(TKQRound, TKQMathOneOperand);
KQ_MATH_MODULE(TKQFrac, TKQMathOneOperand);
KQ_MATH_MODULE(TKQAbs, TKQMathOneOperand);
KQ_MATH_MODULE(TKQSign, TKQMathOneOperand);
KQ_MATH_MODULE(TKQInvert, TKQMathOneOperand);
KQ_MATH_MODULE(TKQExp, TKQMathOneOperand);
KQ_MATH_MODULE(TKQLn, TKQMathOneOperand);
KQ_MATH_MODULE(TKQLog2, TKQMathOneOperand);
KQ_MATH_MODULE(TKQLog10, TKQMathOneOperand);
KQ_MATH_MODULE(TKQWrap, TKQMathOneOperand);
KQ_MATH_MODULE(TKQPhase, TKQMathOneOperand);
KQ_MATH_MODULE(TKQParabolicSine, TKQMathOneOperand);
KQ_MATH_MODULE(TKQ4ThOrderSine, TKQMathOneOperand);
KQ_MATH_MODULE(TKQ6ThOrderSine, TKQMathOneOperand);
KQ_MATH_MODULE(TKQ8ThOrderSine, TKQMathOneOperand);
KQ_MATH_MODULE(TKQCycleToRad, TKQMathOneOperand);
KQ_MATH_MODULE(TKQDegToRad, TKQMathOneOperand);
KQ_MATH_MODULE(TKQGradToRad, TKQMathOneOperand);
KQ_MATH_MODULE(TKQRadToCycle, TKQMathOneOperand);
KQ_MATH_MODULE(TKQRadToDeg, TKQMathOneOperand);
KQ_MATH_MODULE(TKQRadToGrad, TKQMathOneOperand);
KQ_MATH_MODULE(TKQUnDenormalize, TKQMathOneOperand);
KQ_MATH_MODULE(TKQUnDenormalize2, TKQMathOneOperand);

class TKQAdd2 : public TKQMathTwoOperands {
 public:
  TKQAdd2();
  void CreateKernel(Integer Voice) override;
  void GetValue(TKQValueRequest& Request) override;
};

class TKQConstant : public TSignalProcessor {
 public:
  TKQConstant();
  Single ConstantValue() const;
  void GetValue(TKQValueRequest& Request) override;
  void EvaluateStatic() override;
  void PropertiesChanged() override;
};
