// The sine of a phase counted in cycles, sin(2 pi x), computed inline in
// double precision: the phase is brought into a quarter cycle exactly (the
// whole cycles and the half-cycle mirror cost no precision) and a
// polynomial of the quarter-cycle sine gives the value to about 1e-16.
// Rounded to a Single, it is the value of the library's sine of the same
// phase except in the last-bit cases of rounding; it costs a few
// multiply-adds instead of a call that reduces the argument each time.
#pragma once

#include <cmath>

// sin(2 pi R) for R within a quarter cycle (-0.25 .. 0.25), for a double
// or a vector of doubles.
template <class T>
inline T SinCyclesPolynomial(T R) {
  // Taylor series of sin(2 pi r) in r, odd terms up to r^19: the first left
  // out is 2.6e-16 at a quarter cycle, a rounding step of the double.
  constexpr double kTwoPi = 6.283185307179586476925286766559;
  constexpr double kSq = kTwoPi * kTwoPi;
  constexpr double C1 = kTwoPi;
  constexpr double C3 = -C1 * kSq / (2.0 * 3.0);
  constexpr double C5 = -C3 * kSq / (4.0 * 5.0);
  constexpr double C7 = -C5 * kSq / (6.0 * 7.0);
  constexpr double C9 = -C7 * kSq / (8.0 * 9.0);
  constexpr double C11 = -C9 * kSq / (10.0 * 11.0);
  constexpr double C13 = -C11 * kSq / (12.0 * 13.0);
  constexpr double C15 = -C13 * kSq / (14.0 * 15.0);
  constexpr double C17 = -C15 * kSq / (16.0 * 17.0);
  constexpr double C19 = -C17 * kSq / (18.0 * 19.0);
  // Estrin's scheme: the pairs of terms are independent, so the value is a
  // few dependent steps away instead of ten.
  const T Z = R * R, Z2 = Z * Z, Z4 = Z2 * Z2, Z8 = Z4 * Z4;
  const T P0 = C1 + C3 * Z, P1 = C5 + C7 * Z, P2 = C9 + C11 * Z, P3 = C13 + C15 * Z, P4 = C17 + C19 * Z;
  const T P = (P0 + P1 * Z2) + (P2 + P3 * Z2) * Z4 + P4 * Z8;
  return P * R;
}

// sin(2 pi X). From 2^51 cycles on every double is a whole cycle and the
// answer is 0, as it is for a phase that is not a number. Without branches.
inline double SinCycles(double X) {
  // The nearest whole cycle by the round-to-nearest of an addition, which
  // needs no library call; the difference is exact: -0.5 .. 0.5.
  constexpr double kRound = 0x1.8p52;
  const double Whole = X - ((X + kRound) - kRound);
  // sin(2 pi r) = sin(2 pi (0.5 - r)) mirrors r into -0.25 .. 0.25; written
  // as a minimum, without a branch that the phases would mispredict.
  const double A = std::fabs(Whole), Mirror = 0.5 - A;
  const double R = std::copysign(A < Mirror ? A : Mirror, Whole);
  const double S = SinCyclesPolynomial(R);
  // Out of range the value above means nothing; chosen last, the test
  // stays off the path of the value.
  return std::fabs(X) < 0x1p51 ? S : 0.0;
}

// Two doubles in the two lanes of a vector register.
using TDouble2 = double __attribute__((vector_size(16)));

// SinCycles of both lanes, the same operations in the same order.
inline TDouble2 SinCycles(TDouble2 X) {
  using TBits = long long __attribute__((vector_size(16)));
  constexpr long long kSignBit = static_cast<long long>(0x8000000000000000ULL);
  const TBits kSign = {kSignBit, kSignBit};
  const auto Abs = [&](TDouble2 V) {
    return reinterpret_cast<TDouble2>(reinterpret_cast<TBits>(V) & ~kSign);
  };
  constexpr double kRound = 0x1.8p52;
  const TDouble2 Whole = X - ((X + kRound) - kRound);
  const TDouble2 A = Abs(Whole), Mirror = 0.5 - A;
  const TDouble2 Min = A < Mirror ? A : Mirror;
  const TDouble2 R =
      reinterpret_cast<TDouble2>(reinterpret_cast<TBits>(Min) | (reinterpret_cast<TBits>(Whole) & kSign));
  return Abs(X) < 0x1p51 ? SinCyclesPolynomial(R) : TDouble2{0.0, 0.0};
}
