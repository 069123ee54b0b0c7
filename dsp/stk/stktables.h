// The two memoryless non-linear tables of the wind models, after the
// Synthesis ToolKit's JetTable and ReedTable. They sit here, below the
// physical models and the modular engine, because both use them: the
// flute and reed instruments inside their loops, the modular engine as
// modules of their own.
#pragma once

#include "dsp/stk/stkbase.h"

// y = x (x^2 - 1), clamped to +-limit; the limit is 0 when created.
class TDSPSTK_JetTabl : public TDSPSTK_Stk {
 public:
  Single FLimit = 0;
  void SetLimit(Single Limit) { FLimit = Limit; }
  void Process() override {
    Single Y = FIn * (FIn * FIn - 1.0f);
    if (Y > FLimit) Y = FLimit;
    if (Y < -FLimit) Y = -FLimit;
    FOut = Y;
  }
};

// y = offset + slope x, clamped to [-1, 1].
class TDSPSTK_ReedTabl : public TDSPSTK_Stk {
 public:
  Single FOffset = 0.6f;
  Single FSlope = -0.8f;
  void SetOffset(Single Offset) { FOffset = Offset; }
  void SetSlope(Single Slope) { FSlope = Slope; }
  void Process() override {
    Single Y = FOffset + FSlope * FIn;
    if (Y > 1) Y = 1;
    if (Y < -1) Y = -1;
    FOut = Y;
  }
};
