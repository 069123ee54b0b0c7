// Copies of a block's state for the length of a block loop. A model's
// Process keeps its state in the blocks' members and buffers; every store
// into a delay line's buffer may alias those members, so the compiler
// reloads each of them sample by sample. A model's ProcessBlock takes its
// blocks' state into these locals, runs the same steps in the same order,
// and stores the state back once at the end.
#pragma once

#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

// One zero: Out = b1 x[n-1] + b0 x[n], x = gain x input.
struct TOneZeroLocal {
  TDSPSTK_OneZero& Block;
  const Single Gain, B0, B1;
  Single X0, X1, Out, In;

  explicit TOneZeroLocal(TDSPSTK_OneZero& Z)
      : Block(Z), Gain(Z.FGain), B0(Z.FB[0]), B1(Z.FB[1]), X0(Z.FInputsBuf[0]), X1(Z.FInputsBuf[1]),
        Out(Z.FOut), In(Z.FIn) {}
  Single Tick(Single X) {
    In = X;
    X0 = Gain * In;
    Out = B1 * X1 + B0 * X0;
    X1 = X0;
    return Out;
  }
  void Store() const {
    Block.FIn = In;
    Block.FInputsBuf[0] = X0;
    Block.FInputsBuf[1] = X1;
    Block.FOutputsBuf[0] = Out;
    Block.FOut = Out;
  }
};

// The linear-interpolation delay.
struct TDelayLLocal {
  TDSPSTK_DelayL& Block;
  Single* const Buf;
  const Integer Size;
  const Single Alpha, OneMinusAlpha;
  Integer W, R;
  Single Out, In;

  explicit TDelayLLocal(TDSPSTK_DelayL& D)
      : Block(D), Buf(D.FInputsBuf.data()), Size(D.FSize), Alpha(D.FAlpha), OneMinusAlpha(D.FOneMinusAlpha),
        W(D.FWriteIndex), R(D.FReadIndex), Out(D.FOut), In(D.FIn) {}
  Single Tick(Single X) {
    In = X;
    if (++W >= Size) W = 0;
    Buf[W] = In;
    if (++R >= Size) R = 0;
    const Integer Next = R + 1 >= Size ? 0 : R + 1;
    Out = Buf[R] * OneMinusAlpha + Alpha * Buf[Next];
    return Out;
  }
  void Store() const {
    Block.FIn = In;
    Block.FWriteIndex = W;
    Block.FReadIndex = R;
    Block.FOut = Out;
  }
};

// The all-pass-interpolation delay.
struct TDelayALocal {
  TDSPSTK_DElayA& Block;
  Single* const Buf;
  const Integer Size;
  const Single C;
  Integer W, R;
  Single Out, In, Last;

  explicit TDelayALocal(TDSPSTK_DElayA& D)
      : Block(D), Buf(D.FInputsBuf.data()), Size(D.FSize), C(D.FAllPassCoefficient), W(D.FWriteIndex),
        R(D.FReadIndex), Out(D.FOut), In(D.FIn), Last(D.FLastAllPassInput) {}
  Single Tick(Single X) {
    In = X;
    Buf[W] = In;
    if (++W >= Size) W = 0;
    const Single T = Buf[R];
    if (++R >= Size) R = 0;
    Out = -C * Out + Last + C * T;
    Last = T;
    return Out;
  }
  void Store() const {
    Block.FIn = In;
    Block.FWriteIndex = W;
    Block.FReadIndex = R;
    Block.FOut = Out;
    Block.FLastAllPassInput = Last;
  }
};

// Two poles, two zeros.
struct TBiQuadLocal {
  TDSPSTK_BiQuad& Block;
  const Single Gain, B0, B1, B2, A1, A2;
  Single X0, X1, X2, Y1, Y2, Out, In;

  explicit TBiQuadLocal(TDSPSTK_BiQuad& Q)
      : Block(Q), Gain(Q.FGain), B0(Q.FB[0]), B1(Q.FB[1]), B2(Q.FB[2]), A1(Q.FA[1]), A2(Q.FA[2]),
        X0(Q.FInputsBuf[0]), X1(Q.FInputsBuf[1]), X2(Q.FInputsBuf[2]), Y1(Q.FOutputsBuf[1]),
        Y2(Q.FOutputsBuf[2]), Out(Q.FOut), In(Q.FIn) {}
  Single Tick(Single X) {
    In = X;
    X0 = Gain * In;
    Out = B0 * X0 + B1 * X1 + B2 * X2 - A2 * Y2 - A1 * Y1;
    X2 = X1;
    X1 = X0;
    Y2 = Y1;
    Y1 = Out;
    return Out;
  }
  void Store() const {
    Block.FIn = In;
    Single* X = Block.FInputsBuf.data();
    Single* Y = Block.FOutputsBuf.data();
    X[0] = X0;
    X[1] = X1;
    X[2] = X2;
    Y[0] = Out;
    Y[1] = Y1;
    Y[2] = Y2;
    Block.FOut = Out;
  }
};

// The integer delay.
struct TDelayLocal {
  TDSPSTK_DElay& Block;
  Single* const Buf;
  const Integer Size;
  Integer W, R;
  Single Out, In;

  explicit TDelayLocal(TDSPSTK_DElay& D)
      : Block(D), Buf(D.FInputsBuf.data()), Size(D.FSize), W(D.FWriteIndex), R(D.FReadIndex), Out(D.FOut),
        In(D.FIn) {}
  Single Tick(Single X) {
    In = X;
    if (++W >= Size) W = 0;
    Buf[W] = In;
    if (++R >= Size) R = 0;
    Out = Buf[R];
    return Out;
  }
  void Store() const {
    Block.FIn = In;
    Block.FWriteIndex = W;
    Block.FReadIndex = R;
    Block.FOut = Out;
  }
};

// One pole, one zero.
struct TPoleZeroLocal {
  TDSPSTK_PoleZero& Block;
  const Single Gain, B0, B1, A1;
  Single X0, X1, Y1, Out, In;

  explicit TPoleZeroLocal(TDSPSTK_PoleZero& Q)
      : Block(Q), Gain(Q.FGain), B0(Q.FB[0]), B1(Q.FB[1]), A1(Q.FA[1]), X0(Q.FInputsBuf[0]), X1(Q.FInputsBuf[1]),
        Y1(Q.FOutputsBuf[1]), Out(Q.FOut), In(Q.FIn) {}
  Single Tick(Single X) {
    In = X;
    X0 = Gain * In;
    Out = B0 * X0 + B1 * X1 - A1 * Y1;
    X1 = X0;
    Y1 = Out;
    return Out;
  }
  void Store() const {
    Block.FIn = In;
    Block.FInputsBuf[0] = X0;
    Block.FInputsBuf[1] = X1;
    Block.FOutputsBuf[0] = Out;
    Block.FOutputsBuf[1] = Y1;
    Block.FOut = Out;
  }
};

// One pole.
struct TOnePoleLocal {
  TDSPSTK_OnePole& Block;
  const Single Gain, B0, A1;
  Single X0, Y1, Out, In;

  explicit TOnePoleLocal(TDSPSTK_OnePole& Q)
      : Block(Q), Gain(Q.FGain), B0(Q.FB[0]), A1(Q.FA[1]), X0(Q.FInputsBuf[0]), Y1(Q.FOutputsBuf[1]), Out(Q.FOut),
        In(Q.FIn) {}
  Single Tick(Single X) {
    In = X;
    X0 = Gain * In;
    Out = B0 * X0 - A1 * Y1;
    Y1 = Out;
    return Out;
  }
  void Store() const {
    Block.FIn = In;
    Block.FInputsBuf[0] = X0;
    Block.FOutputsBuf[0] = Out;
    Block.FOutputsBuf[1] = Y1;
    Block.FOut = Out;
  }
};

// The noise source: its kind, levels, seeds and last value.
struct TNoiseLocal {
  TDSPSTK_Noise& Block;
  const int8_t FKind;
  const Integer FRange;
  const Single FLevel, FNewWeight, FLastWeight;
  uint32_t FSeed;
  TDSPRandom FRandom;
  Single FOut;

  explicit TNoiseLocal(TDSPSTK_Noise& N)
      : Block(N), FKind(N.FKind), FRange(N.FRange), FLevel(N.FLevel), FNewWeight(N.FNewWeight),
        FLastWeight(N.FLastWeight), FSeed(N.FSeed), FRandom(N.FRandom), FOut(N.FOut) {}
  Single Tick() {
    TDSPSTK_Noise::Step(*this);
    return FOut;
  }
  void Store() const {
    Block.FSeed = FSeed;
    Block.FRandom = FRandom;
    Block.FOut = FOut;
  }
};
