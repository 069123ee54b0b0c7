// The sine of a phase counted in cycles, sin(2 pi x), computed inline in
// double precision: the phase is brought into a quarter cycle exactly (the
// whole cycles and the half-cycle mirror cost no precision) and a
// polynomial of the quarter-cycle sine gives the value to about 1e-16.
// Rounded to a Single, it is the value of the library's sine of the same
// phase except in the last-bit cases of rounding; it costs a few
// multiply-adds instead of a call that reduces the argument each time.
#pragma once

#include <cmath>

// sin(2 pi X). From 2^51 cycles on every double is a whole cycle and the
// answer is 0, as it is for a phase that is not a number.
inline double SinCycles(double X) {
  if (!(std::fabs(X) < 0x1p51)) return 0.0;
  // The nearest whole cycle by the round-to-nearest of an addition, which
  // needs no library call; the difference is exact: -0.5 .. 0.5.
  constexpr double kRound = 0x1.8p52;
  double R = X - ((X + kRound) - kRound);
  // sin(2 pi r) = sin(2 pi (0.5 - r)) mirrors r into -0.25 .. 0.25.
  if (R > 0.25)
    R = 0.5 - R;
  else if (R < -0.25)
    R = -0.5 - R;
  // Taylor series of sin(2 pi r) in r, odd terms up to r^23: the first left
  // out is below 1e-19 at a quarter cycle.
  constexpr double kTwoPi = 6.283185307179586476925286766559;
  constexpr double C1 = kTwoPi;
  constexpr double C3 = -C1 * kTwoPi * kTwoPi / (2.0 * 3.0);
  constexpr double C5 = -C3 * kTwoPi * kTwoPi / (4.0 * 5.0);
  constexpr double C7 = -C5 * kTwoPi * kTwoPi / (6.0 * 7.0);
  constexpr double C9 = -C7 * kTwoPi * kTwoPi / (8.0 * 9.0);
  constexpr double C11 = -C9 * kTwoPi * kTwoPi / (10.0 * 11.0);
  constexpr double C13 = -C11 * kTwoPi * kTwoPi / (12.0 * 13.0);
  constexpr double C15 = -C13 * kTwoPi * kTwoPi / (14.0 * 15.0);
  constexpr double C17 = -C15 * kTwoPi * kTwoPi / (16.0 * 17.0);
  constexpr double C19 = -C17 * kTwoPi * kTwoPi / (18.0 * 19.0);
  constexpr double C21 = -C19 * kTwoPi * kTwoPi / (20.0 * 21.0);
  constexpr double C23 = -C21 * kTwoPi * kTwoPi / (22.0 * 23.0);
  // Estrin's scheme: the pairs of terms are independent, so the value is a
  // few dependent steps away instead of a dozen.
  const double Z = R * R, Z2 = Z * Z, Z4 = Z2 * Z2, Z8 = Z4 * Z4;
  const double P0 = C1 + C3 * Z, P1 = C5 + C7 * Z, P2 = C9 + C11 * Z, P3 = C13 + C15 * Z,
               P4 = C17 + C19 * Z, P5 = C21 + C23 * Z;
  const double Q0 = P0 + P1 * Z2, Q1 = P2 + P3 * Z2, Q2 = P4 + P5 * Z2;
  const double P = (Q0 + Q1 * Z4) + Q2 * Z8;
  return P * R;
}
