/*
 * Derives block and rate sizes from a sample rate and a block length, and supplies the math
 * helpers for the signal code. Construction passes the default rate to SetupRate, and
 * SetSampleRate runs the same routine for a new pair, so all sizes change together. The note
 * conversions build on one another: NoteToTableStep calls FrequencyToNote, which goes through LogN
 * and Log2, so overriding one of those virtual helpers also changes its callers. The helpers keep
 * no state and answer through return values or reference arguments.
 */
#include "dsp/base/dspbase.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr Single kPi = 3.14159265358979f;
constexpr Single kLog10Of2 = 0.30102999566f;  // log10(2)

}  // namespace

TDSPBaseControl::TDSPBaseControl() { SetupRate(DSPDefaultSampleRate, DSPDefaultBlockMs); }

void TDSPBaseControl::SetupRate(Integer SampleRate, Byte BlockMs) {
  if (BlockMs < 1) BlockMs = 1;
  FSampleRate = SampleRate;
  FBlockMs = BlockMs;
  FInvSampleRate = 1.0f / static_cast<Single>(SampleRate);
  // The fraction is dropped per millisecond, not per block, and the sizes below are built on this
  // number: 44100 Hz with 10 ms gives 44, then 440 samples rather than 441.
  FSamplesPerMs = SampleRate / 1000;
  FSamplesPerMsLast = FSamplesPerMs - 1;
  FStereoMsSize = 2 * FSamplesPerMs;
  FStereoMsLast = FStereoMsSize - 1;
  FMsBytes = 4 * FSamplesPerMs;
  FRateFactor = static_cast<Single>(SampleRate / 44100.0);
  FBlockSize = BlockMs * FSamplesPerMs;
  FBlockLast = FBlockSize - 1;
  FBlockBytes = 4 * FBlockSize;
  FStereoBlockSize = BlockMs * FStereoMsSize;
  FStereoBlockLast = FStereoBlockSize - 1;
  FStereoBlockBytes = 4 * FStereoBlockSize;
  // The block rate is formed in single precision before rounding, as every
  // other quantity stepped once per block expects (3 ms gives 3333).
  const Single BlockRate = static_cast<Single>(static_cast<Single>(1000.0f / BlockMs) * 10.0f);
  FControlRate = Round(BlockRate);
  // Even the longest block, 255 ms, gives a rate of 39, so this never divides by zero.
  FInvControlRate = 1.0f / static_cast<Single>(FControlRate);
  FNyquist = SampleRate / 2;
  // 44 samples per ms hold 5 groups of eight, stored as 4, with 4 samples left over.
  FGroupsMinusOne = static_cast<Byte>(FSamplesPerMs / 8 - 1);
  FGroupRemainder = static_cast<Byte>(FSamplesPerMs % 8);
}

void TDSPBaseControl::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  SetupRate(SampleRate, BlockMs);
}

// The base Trunc and Frac agree with each other, so the two parts add up to X again even at odd
// integers: 3.0 splits into 2 and 1.0.
Single TDSPBaseControl::SplitFrac(Integer& IntPart, Single X) {
  if (X == 0) {
    IntPart = 0;
    return 0;
  }
  IntPart = Trunc(X);
  return Frac(X);
}

Single TDSPBaseControl::LnXP1(Single X) { return std::log1p(X); }

Single TDSPBaseControl::Log2(Single X) { return std::log2(X); }

Single TDSPBaseControl::LogN(Single Base, Single X) { return Log2(X) / Log2(Base); }

Single TDSPBaseControl::Tan(Single X) { return std::tan(X); }

// Dividing by the larger side keeps the squares from overflowing. For 3 and 4, Q is 0.75, the root
// is 1.25 and the result 5.
Single TDSPBaseControl::Hypot(Single A, Single B) {
  Single Big = std::fabs(A);
  Single Small = std::fabs(B);
  if (Small > Big) {
    const Single T = Big;
    Big = Small;
    Small = T;
  }
  if (Small == 0) return Big;
  const Single Q = Small / Big;
  return Big * std::sqrt(1.0f + Q * Q);
}

Single TDSPBaseControl::ArcCos(Single X) { return ArcTan2(std::sqrt(1.0f - X * X), X); }

Single TDSPBaseControl::ArcSin(Single X) { return ArcTan2(X, std::sqrt(1.0f - X * X)); }

Single TDSPBaseControl::ArcTan2(Single Y, Single X) {
  const Single A = std::atan2(Y, X);
  // atan2 gives -pi for a negative zero Y on the negative axis; the angle
  // of that point is +pi.
  return (A <= -kPi) ? kPi : A;
}

void TDSPBaseControl::ClipSmallInt(SmallInt& V, SmallInt Lo, SmallInt Hi) {
  if (V < Lo)
    V = Lo;
  else if (V > Hi)
    V = Hi;
}

void TDSPBaseControl::ClipInteger(Integer& V, Integer Lo, Integer Hi) {
  if (V < Lo)
    V = Lo;
  else if (V > Hi)
    V = Hi;
}

// NaN fails both comparisons and passes through unchanged.
void TDSPBaseControl::ClipSingle(Single& V, Single Lo, Single Hi) {
  if (V < Lo)
    V = Lo;
  else if (V > Hi)
    V = Hi;
}

// Zero counts as negative and gives -1.
SmallInt TDSPBaseControl::Sign(Single X) { return X > 0 ? 1 : -1; }

// With H as half of exp(X), 0.25 / H is half of exp(-X), so one exp call serves both terms.
Single TDSPBaseControl::Sinh(Single X) {
  const Single H = 0.5f * std::exp(X);
  if (H == 0) return 0;
  return H - 0.25f / H;
}

Single TDSPBaseControl::NoteToFrequency(Single Note) {
  return DSPNoteBaseHz * std::exp((Note + 3.0f) * DSPLn2Over12);
}

// Inverse of NoteToFrequency: 440 Hz is 64 times the base, 72 semitones up, and less 3 gives note
// 69.
Single TDSPBaseControl::FrequencyToNote(Single Hz) {
  return LogN(DSPSemitoneRatio, Hz * DSPInvNoteBaseHz) - 3.0f;
}

// Rate / Length is the pitch of a table read at step 1; a note one octave above it gives step 2.
Single TDSPBaseControl::NoteToTableStep(Integer Rate, Single Note, Single Length) {
  const Single TableNote = FrequencyToNote(static_cast<Single>(Rate) / Length);
  return std::exp((Note - TableNote) * DSPOneTwelfth * DSPLn2);
}

Single TDSPBaseControl::Power(Single Base, Single Exponent) {
  if (Exponent == 0) return 1;
  if (Base == 0 && Exponent > 0) return 0;
  return std::exp(Exponent * std::log(Base));
}

Single TDSPBaseControl::Cotan(Single X) { return 1.0f / std::tan(X); }

Single TDSPBaseControl::Log10(Single X) { return kLog10Of2 * std::log2(X); }

// X is not clamped, so values outside the input range extrapolate. An empty input range gives
// OutLo instead of dividing by zero.
Single TDSPBaseControl::MapRange(Single X, Single InLo, Single InHi, Single OutLo, Single OutHi) {
  if (InHi == InLo) return OutLo;
  return OutLo + (X - InLo) / (InHi - InLo) * (OutHi - OutLo);
}

Single TDSPBaseControl::ScaledNoteFrequency(Single Note, Single Factor) {
  return NoteToFrequency(Note) * Factor;
}

Single TDSPBaseControl::SafeReciprocal(Single X) {
  if (X == 0) return 0;  // +0 and -0 alike
  return 1.0f / X;
}

void TDSPBaseControl::FlushDenormal(Single& X) {
  uint32_t Bits;
  std::memcpy(&Bits, &X, sizeof Bits);
  // A zero exponent field with a non-zero fraction is the bit pattern of a denormal.
  if ((Bits & 0x7F800000u) == 0 && (Bits & 0x007FFFFFu) != 0) X = 0;
  if (X > -1e-7f && X < 1e-8f) X = 0;
}

void TDSPBaseControl::FlushSmall(Single& X) {
  if (X > -1e-5f && X < 1e-5f) X = 0;
}
