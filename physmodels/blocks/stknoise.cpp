#include "physmodels/blocks/stknoise.h"

#include <cmath>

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
  switch (K) {
    case 1: FTick = &TDSPSTK_Noise::TickLevel; break;
    case 2: FTick = &TDSPSTK_Noise::TickLevelSmooth; break;
    case 3: FTick = &TDSPSTK_Noise::TickSeed; break;
    case 4: FTick = &TDSPSTK_Noise::TickSeedSmooth; break;
    case 5: FTick = &TDSPSTK_Noise::TickSeed5; break;
    case 6: FTick = &TDSPSTK_Noise::TickSeed6; break;
    case 7: FTick = &TDSPSTK_Noise::TickTilted; break;
    case 8: FTick = &TDSPSTK_Noise::TickTiltedSmooth; break;
    case 9: FTick = &TDSPSTK_Noise::TickPlain; break;
    default: FTick = &TDSPSTK_Noise::TickRange; break;
  }
}

Single TDSPSTK_Noise::SeedValue() const {
  return static_cast<Single>(static_cast<double>(FSeed) / 4294967295.0 * 0.9999999 * 2.0 - 1.0);
}

void TDSPSTK_Noise::TickRange() {
  // A whole number 0..99999 from the uniform draw.
  Integer N = static_cast<Integer>(static_cast<double>(Uniform()) * 100000.0);
  if (N > 99999) N = 99999;
  FOut = static_cast<Single>(N) * 2.0f / static_cast<Single>(FRange + 1) - 1.0f;
}

void TDSPSTK_Noise::TickLevel() { FOut = (2.0f * Uniform() - 1.0f) * FLevel; }

void TDSPSTK_Noise::TickLevelSmooth() { Smooth((2.0f * Uniform() - 1.0f) * FLevel); }

void TDSPSTK_Noise::TickSeed() {
  FSeed = FSeed * 1234567u + 890123u;
  FOut = SeedValue();
}

void TDSPSTK_Noise::TickSeedSmooth() {
  FSeed = FSeed * 1234567u + 890123u;
  Smooth(SeedValue());
}

void TDSPSTK_Noise::TickSeed5() {
  FSeed = (FSeed * 1672311291u + 268528396u) * 4321u;
  FOut = SeedValue();
}

void TDSPSTK_Noise::TickSeed6() {
  FSeed = (((FSeed * 100000u) >> 1) + 1000000u) * 2u;
  Smooth(SeedValue());
}

namespace {

// The positive half doubled, the negative half halved.
Single Tilt(Single Y) { return Y >= 0 ? Y * 2.0f : Y * 0.5f; }

}  // namespace

void TDSPSTK_Noise::TickTilted() { FOut = Tilt(2.0f * Uniform() - 1.0f) * FLevel; }

void TDSPSTK_Noise::TickTiltedSmooth() { Smooth(Tilt(2.0f * Uniform() - 1.0f) * FLevel); }

void TDSPSTK_Noise::TickPlain() { FOut = 2.0f * Uniform() - 1.0f; }

void TDSPSTK_BowTabl::Process() {
  const Single Y = Power(std::fabs((FIn + FOffset) * FSlope) + 0.75f, -4.0f);
  FOut = Y > 1.0f ? 1.0f : Y;
}
