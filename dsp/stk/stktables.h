// The two memoryless non-linear tables of the wind models, after the
// Synthesis ToolKit's JetTable and ReedTable. They sit here, below the
// physical models and the modular engine, because both use them: the
// flute and reed instruments inside their loops, the modular engine as
// modules of their own.
#pragma once

#include "dsp/stk/stkbase.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// X kept in -Limit..Limit (Limit >= 0) with min and max instructions, not
// branches: a loud wind loop sits at its bounds often, and a branch there
// mispredicts. NaN passes through.
inline Single StkBound(Single X, Single Limit) {
#if defined(__SSE__) && !defined(__AVX__)
  // On the scalars themselves: building vectors for the intrinsics sends X
  // through an integer register, cycles on the feedback path of every
  // sample of a wind loop.
  Single Low = -Limit;  // -Limit > X ? -Limit : X
  asm("maxss %1, %0" : "+x"(Low) : "xm"(X));
  Single Y = Limit;  // Limit < Low ? Limit : Low
  asm("minss %1, %0" : "+x"(Y) : "xm"(Low));
  return Y;
#elif defined(__SSE__)
  const __m128 Low = _mm_max_ss(_mm_set_ss(-Limit), _mm_set_ss(X));
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(Limit), Low));
#else
  return X > Limit ? Limit : X < -Limit ? -Limit : X;
#endif
}

// X, at most Limit: Limit < X ? Limit : X, as one min instruction.
inline Single StkAtMost(Single X, Single Limit) {
#if defined(__SSE__) && !defined(__AVX__)
  Single Y = Limit;
  asm("minss %1, %0" : "+x"(Y) : "xm"(X));
  return Y;
#elif defined(__SSE__)
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(Limit), _mm_set_ss(X)));
#else
  return X > Limit ? Limit : X;
#endif
}

// y = x (x^2 - 1), clamped to +-limit; the limit is 0 when created.
class TDSPSTK_JetTabl : public TDSPSTK_Stk {
 public:
  Single FLimit = 0;
  void SetLimit(Single Limit) { FLimit = Limit; }
  void Process() override { FOut = Shape(FIn, FLimit); }
  // The table at X for a limit, for loops that keep the limit in a local.
  static Single Shape(Single X, Single Limit) {
    Single Y = X * (X * X - 1.0f);
    if (Y > Limit) Y = Limit;
    if (Y < -Limit) Y = -Limit;
    return Y;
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
    FOut = StkBound(FOffset + FSlope * FIn, 1.0f);
  }
};
