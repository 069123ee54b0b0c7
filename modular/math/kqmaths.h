// The math modules: thin modules around one math kernel per voice, critical
// only when a per-sample source feeds them, and the constant.
#pragma once

#include "modular/kqprocessor.h"

class TKQMathTwoOperands : public TSignalProcessor {
 public:
  TKQMathTwoOperands();
};

class TKQMultiply2 : public TKQMathTwoOperands {
 public:
  TKQMultiply2();
  void CreateKernel(Integer Voice) override;
};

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
