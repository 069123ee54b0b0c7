/*
 * Seeds and configures the noise source and computes the bow table's output.
 */
#include "physmodels/blocks/stknoise.h"

#include <cmath>

// Seeding from the object's address gives sources that exist side by side different seeds.
TDSPSTK_Noise::TDSPSTK_Noise() { FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this)); }

void TDSPSTK_Noise::SetRange(Integer Range) {
  FRange = Range;
  FLevel = static_cast<Single>(Range) * 0.02f;
}

void TDSPSTK_Noise::SetNoiseType(Byte Kind) {
  int8_t K = static_cast<int8_t>(Kind);
  if (K < 0) K = 0;
  if (K > 32) K = 32;
  FKind = K;
}

void TDSPSTK_BowTabl::Process() {
  // The curve is flat at 1 while the scaled input stays within 0.25 of zero; at 1.25 it is 2^-4 =
  // 0.0625.
  const Single Y = Power(std::fabs((FIn + FOffset) * FSlope) + 0.75f, -4.0f);
  FOut = Y > 1.0f ? 1.0f : Y;
}
