// Audio and music math shared by every layer: rounding, pitch, frequency,
// level and power helpers, and the position-to-gain table.
//
// Rounding is the floating-point unit's: to nearest, ties to even. The
// rounding helpers are inline single conversions because they sit inside
// per-sample loops; out-of-range values give the unit's "integer
// indefinite" (INT32_MIN) instead of undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/base/qntypes.h"

#if defined(__SSE2__)
// SSE2's header only: immintrin.h, all the extensions' intrinsics, takes
// longer to compile than most files that include this one.
#include <emmintrin.h>
#endif

using Extended = long double;

// ---- Rounding -------------------------------------------------------------

inline Integer RoundToInt(Single X) {
#if defined(__SSE2__)
  return _mm_cvtss_si32(_mm_set_ss(X));
#else
  if (!(X >= -2147483648.0f && X < 2147483648.0f)) return INT32_MIN;
  return static_cast<Integer>(std::nearbyint(X));
#endif
}

inline Integer RoundDoubleToInt(Double X) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(X));
#else
  if (!(X >= -2147483648.5 && X < 2147483647.5)) return INT32_MIN;
  return static_cast<Integer>(std::nearbyint(X));
#endif
}

inline Integer TruncDoubleToInt(Double X) {
#if defined(__SSE2__)
  return _mm_cvttsd_si32(_mm_set_sd(X));
#else
  if (!(X > -2147483649.0 && X < 2147483648.0)) return INT32_MIN;
  return static_cast<Integer>(X);
#endif
}

inline Integer TruncToInt(Single X) {
#if defined(__SSE2__)
  return _mm_cvttss_si32(_mm_set_ss(X));
#else
  if (!(X >= -2147483648.0f && X < 2147483648.0f)) return INT32_MIN;
  return static_cast<Integer>(X);
#endif
}

inline Integer FloorToInt(Single X) {
  Integer T = TruncToInt(X);
  if (static_cast<Single>(T) > X && T != INT32_MIN) --T;
  return T;
}

inline Int64 FloorToInt64(Double X) {
  Double F = std::floor(X);
  if (!(F >= -9223372036854775808.0 && F < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<Int64>(F);
}

// Away from zero: ceiling for positive values, floor for negative ones.
inline Integer RoundUpMagnitude(Single X) {
  Integer T = TruncToInt(X);
  if (T == INT32_MIN) return T;
  if (static_cast<Single>(T) == X) return T;
  return X > 0 ? T + 1 : T - 1;
}

// X - TruncToInt(X); the sign follows X (-2.25 -> -0.25).
inline Single FracPart(Single X) {
  return static_cast<Single>(static_cast<Extended>(X) - static_cast<Extended>(std::trunc(X)));
}

// ---- Pitch and level ------------------------------------------------------

Single NoteToFrequency(Single Note);
Single FrequencyToNote(Single Hz);
Single CentsToFrequency(Single Cents);
Single RatioToCents(Single Ratio);
Single CentsToRatio(Single Cents);
Single PerMilleToCents(Single PerMille);
Integer PerMilleToCentsRounded(Single PerMille);
Single CentsToPerMille(Single Cents);
Integer CentsToPerMilleRounded(Single Cents);
Single GainToDb(Single Gain);
Single DbToGain(Single Db);
Single DeciDbToGain(Single DeciDb);

constexpr int kPositionGainTableSize = 2049;
// Entry i is the gain of (1 - i/2048) * -60 dB; filled once at start-up.
extern Single PositionGainTable[kPositionGainTableSize];

// Position in 0..1. A position outside (or NaN) reads the nearest end of
// the table instead of memory beside it.
inline Single PositionToGain(Single Position) {
  Integer I = RoundToInt(2048.0f * Position);
  if (I < 0) I = 0;
  if (I > kPositionGainTableSize - 1) I = kPositionGainTableSize - 1;
  return PositionGainTable[I];
}

// ---- Powers, logarithms and angles ----------------------------------------

Single PowerOf(Single Base, Single Exponent);
Extended IntPowerOf(Single Base, Integer Exponent);
Extended LogBase(Extended Base, Extended X);
Extended Log2Of(Extended X);
Extended Log10Of(Extended X);
Extended Tangent(Extended X);
Extended Cotangent(Extended X);
void CalcSinCos(Extended Angle, Extended& Sin, Extended& Cos);
void CalcSinCos(Single Angle, Single& Sin, Single& Cos);

// ---- Other helpers --------------------------------------------------------

// True with probability Percent/100 (0 or less never, 100 or more always).
bool RandomPercentChance(ShortInt Percent);
// 1 when X > 1.0, otherwise -1.
Integer CompareToOne(Single X);
// Fills PositionGainTable; later calls do nothing.
void BuildPositionGainTable();

// The process-wide random generator (thread-safe): an integer in
// 0..Range-1 (0 when Range <= 0) and a float in [0, 1).
Integer RandomInt(Integer Range);
Double RandomFloat();
// Makes the sequence repeatable (tests).
void SetRandomSeed(uint32_t Seed);

#include "foundation/base/qnmusic.h"
