// Root of every signal-processing object: kernels, voices, devices, drivers,
// the engine, the rack, cards and modules. It owns the sample-rate geometry
// (sizes derived from a sample rate and a block length in milliseconds) and
// the math helpers the kernels call once per sample.
#pragma once

#include "foundation/base/qntypes.h"

// Single-precision constants of the note conversions. They are kept as
// Singles on purpose so that results match the rest of the signal path.
constexpr Single DSPSemitoneRatio = 1.0594631f;     // 2^(1/12)
constexpr Single DSPLn2Over12 = 0.05776227f;        // ln 2 / 12
constexpr Single DSPNoteBaseHz = 6.875f;            // frequency of note -3
constexpr Single DSPInvNoteBaseHz = 0.14545454f;    // 1 / 6.875
constexpr Single DSPLn2 = 0.6931472f;
constexpr Single DSPOneTwelfth = 0.083333336f;

// Default geometry of every object until its owner sets another.
constexpr Integer DSPDefaultSampleRate = 44100;
constexpr Byte DSPDefaultBlockMs = 1;

// Round to nearest, ties to even, independent of the floating-point
// environment (the program changes the control word at run time). Values
// outside the Integer range saturate; NaN gives 0.
// Inline, with its rounding family below: the oscillators' phase code and
// the delay reads round once per sample.
inline Integer DSPRoundEven(Double X) {
  // Done by hand rather than with rint: the result must not depend on the
  // rounding mode someone left in the floating-point environment. The
  // conversion to an integer truncates in every mode.
  if (!(X == X)) return 0;
  if (X >= 2147483647.0) return 2147483647;
  if (X <= -2147483648.0) return -2147483647 - 1;
  long long N = static_cast<long long>(X);
  const Double D = X - static_cast<Double>(N);  // exact: |X| < 2^31
  const Double A = D < 0 ? -D : D;
  if (A > 0.5 || (A == 0.5 && (N & 1) != 0)) N += (X < 0) ? -1 : 1;
  if (N > 2147483647) return 2147483647;
  return static_cast<Integer>(N);
}

// The truncation family moves the argument by half a step and rounds with
// ties to even. Non-integral arguments get the ordinary result; exact odd
// integers land on a tie and go to the even neighbour (Trunc(3) = 2), which
// the phase-wrapping code is written around. The shift is done in double
// precision so that it is exact for every Single. Ceil is upward for both
// signs: Ceil(-0.3) = 0.
inline Integer DSPCeil(Single X) { return DSPRoundEven(static_cast<Double>(X) + 0.5); }
inline Integer DSPTrunc(Single X) {
  return DSPRoundEven(X >= 0 ? static_cast<Double>(X) - 0.5 : static_cast<Double>(X) + 0.5);
}
inline Integer DSPTruncDouble(Double X) { return DSPRoundEven(X >= 0 ? X - 0.5 : X + 0.5); }
inline Integer DSPFloor(Single X) { return DSPRoundEven(static_cast<Double>(X) - 0.5); }
inline Single DSPFrac(Single X) { return X - static_cast<Single>(DSPTrunc(X)); }
inline Single DSPFracPositive(Single X) { return X - static_cast<Single>(DSPFloor(X)); }

class TDSPBaseControl {
 public:
  TDSPBaseControl();
  virtual ~TDSPBaseControl() = default;

  TDSPBaseControl(const TDSPBaseControl&) = default;
  TDSPBaseControl& operator=(const TDSPBaseControl&) = default;

  // Geometry; written only by SetupRate. Sizes are held as Integers so that
  // byte counts of long blocks (up to 255 ms) cannot wrap.
  Byte FGroupsMinusOne = 0;    // FSamplesPerMs div 8 - 1
  Byte FGroupRemainder = 0;    // FSamplesPerMs mod 8
  Byte FBlockMs = 0;           // 1..255
  Single FRateFactor = 0;      // FSampleRate / 44100
  Integer FSampleRate = 0;
  Integer FBlockSize = 0;      // samples per block
  Integer FBlockLast = 0;      // last sample index of a block
  Integer FBlockBytes = 0;     // bytes of one mono block of Singles
  Integer FStereoBlockSize = 0;
  Integer FStereoBlockLast = 0;
  Integer FStereoBlockBytes = 0;
  Integer FStereoMsSize = 0;
  Integer FMsBytes = 0;
  Integer FStereoMsLast = 0;
  Integer FSamplesPerMs = 0;   // whole samples per ms: 44 at 44100 Hz
  Integer FSamplesPerMsLast = 0;
  Single FInvSampleRate = 0;
  Integer FControlRate = 0;    // block rate x 10 (10000 for 1-ms blocks)
  Single FInvControlRate = 0;
  Integer FNyquist = 0;

  // Math helpers. Virtual so that a block may replace one; none touches the
  // object's state beyond the reference arguments.
  virtual Integer Ceil(Single X) { return DSPCeil(X); }
  virtual Single LnXP1(Single X);
  virtual Single Log2(Single X);
  virtual Single LogN(Single Base, Single X);
  virtual Single Tan(Single X);
  virtual Single Hypot(Single A, Single B);
  virtual Single ArcCos(Single X);
  virtual Single ArcSin(Single X);
  virtual Single ArcTan2(Single Y, Single X);
  virtual void ClipSmallInt(SmallInt& V, SmallInt Lo, SmallInt Hi);
  virtual void ClipInteger(Integer& V, Integer Lo, Integer Hi);
  virtual void ClipSingle(Single& V, Single Lo, Single Hi);
  virtual SmallInt Sign(Single X);
  virtual Single Sinh(Single X);
  virtual Single SplitFrac(Integer& IntPart, Single X);
  virtual Integer Round(Single X) { return DSPRoundEven(X); }
  virtual Single Frac(Single X) { return DSPFrac(X); }
  virtual Single FracPositive(Single X) { return DSPFracPositive(X); }
  virtual Integer Trunc(Single X) { return DSPTrunc(X); }
  virtual Integer TruncDouble(Double X) { return DSPTruncDouble(X); }
  virtual Integer Floor(Single X) { return DSPFloor(X); }
  virtual Single NoteToFrequency(Single Note);
  virtual Single FrequencyToNote(Single Hz);
  virtual Single NoteToTableStep(Integer Rate, Single Note, Single Length);
  // Owners of kernels, voices or buffers override this to pass the pair on
  // or reallocate after calling the inherited operation.
  virtual void SetSampleRate(Integer SampleRate, Byte BlockMs);

  // Recomputes every geometry field from the two arguments.
  void SetupRate(Integer SampleRate, Byte BlockMs);

  Single Power(Single Base, Single Exponent);
  Single Cotan(Single X);
  Single Log10(Single X);
  Single MapRange(Single X, Single InLo, Single InHi, Single OutLo, Single OutHi);
  Single ScaledNoteFrequency(Single Note, Single Factor);
  Single SafeReciprocal(Single X);
  void FlushDenormal(Single& X);
  void FlushSmall(Single& X);

  // Read access for owners that do not derive from the class.
  Integer SampleRate() const { return FSampleRate; }
  Byte BlockMs() const { return FBlockMs; }
  Integer BlockSize() const { return FBlockSize; }
  Integer SamplesPerMs() const { return FSamplesPerMs; }
};
