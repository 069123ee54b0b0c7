// The fixed-order filters the physical models are assembled from, after the
// Synthesis ToolKit classes of the same names. Each keeps its coefficients,
// histories and gain in the direct-form filter it derives from and runs a
// Process of its own order: x0 = gain x input, then the difference
// equation, then the histories shift by one sample.
#pragma once

#include "dsp/stk/stkbase.h"

// Two poles, two zeros: b = 1, 0, 0 and a = 1, 0, 0 when created.
class TDSPSTK_BiQuad : public TDSPSTK_Filter {
 public:
  TDSPSTK_BiQuad();
  // A resonance of the given radius at Frequency (Hz); Normalize puts zeros
  // at DC and Nyquist for a constant peak gain.
  void SetResonance(Single Frequency, Single Radius, bool Normalize);
  void Process() override {
    Single* X = FInputsBuf.data();
    Single* Y = FOutputsBuf.data();
    X[0] = FGain * FIn;
    const Single Out = FB[0] * X[0] + FB[1] * X[1] + FB[2] * X[2] - FA[2] * Y[2] - FA[1] * Y[1];
    X[2] = X[1];
    X[1] = X[0];
    Y[2] = Y[1];
    Y[1] = Out;
    Y[0] = Out;
    FOut = Out;
  }
};

// One pole, one zero: b = 1, 0 and a = 1, 0 when created.
class TDSPSTK_PoleZero : public TDSPSTK_Filter {
 public:
  TDSPSTK_PoleZero();
  // A DC blocker with its pole at Pole.
  void SetBlockZero(Single Pole);
  void Process() override {
    Single* X = FInputsBuf.data();
    Single* Y = FOutputsBuf.data();
    X[0] = FGain * FIn;
    const Single Out = FB[0] * X[0] + FB[1] * X[1] - FA[1] * Y[1];
    X[1] = X[0];
    Y[1] = Out;
    Y[0] = Out;
    FOut = Out;
  }
};

// One pole at 0.9 with gain 0.1 (unity at DC) when created.
class TDSPSTK_OnePole : public TDSPSTK_Filter {
 public:
  TDSPSTK_OnePole();
  // The pole, with b0 chosen for unity gain at DC (Pole > 0) or Nyquist.
  void SetPole(Single Pole);
  // Gives the filter one b and two a coefficients again, then SetPole.
  void InitWithPole(Single Pole);
  void Process() override {
    Single* X = FInputsBuf.data();
    Single* Y = FOutputsBuf.data();
    X[0] = FGain * FIn;
    const Single Out = FB[0] * X[0] - FA[1] * Y[1];
    Y[1] = Out;
    Y[0] = Out;
    FOut = Out;
  }
};

// One zero at -1 when created: the average of two samples.
class TDSPSTK_OneZero : public TDSPSTK_Filter {
 public:
  TDSPSTK_OneZero();
  // The zero, with b0 chosen for unity gain at DC (Zero <= 0) or Nyquist.
  void SetZero(Single Zero);
  void Process() override {
    Single* X = FInputsBuf.data();
    X[0] = FGain * FIn;
    const Single Out = FB[1] * X[1] + FB[0] * X[0];
    X[1] = X[0];
    FOutputsBuf[0] = Out;
    FOut = Out;
  }
};

// Two zeros: b = 1, 0, 0 when created; users set b through SetB0..SetB2.
class TDSPSTK_TwoZero : public TDSPSTK_Filter {
 public:
  TDSPSTK_TwoZero();
  void Process() override {
    Single* X = FInputsBuf.data();
    X[0] = FGain * FIn;
    const Single Out = FB[2] * X[2] + FB[1] * X[1] + FB[0] * X[0];
    X[2] = X[1];
    X[1] = X[0];
    FOutputsBuf[0] = Out;
    FOut = Out;
  }
};
