/*
 * Converts between notes, frequencies, cents, per mille, decibels and gains, mostly by way of the
 * shared power and logarithm helpers. Intermediate values are often held in Extended and then
 * narrowed to Single. A static object fills PositionGainTable before main starts. The random
 * functions share one generator, and each draw takes the lock.
 */
#include "foundation/base/qnmath.h"

#include <atomic>
#include <mutex>
#include <random>

namespace {

// Constants held in single precision: their rounding is part of the results.
constexpr Single kLn2Div12 = 0.0577622652f;
constexpr Single kSemitone = 1.0594631f;
constexpr Single kInv6875 = 0.14545454f;
constexpr Single kPoint05 = 0.05f;
constexpr Single kLn10 = 2.3025851f;
constexpr Single kPoint1 = 0.1f;
constexpr Extended kCentsBaseHz = 8.176L;

std::mutex gRandomLock;
// Call only with gRandomLock held: drawing and seeding both change the shared state.
std::mt19937& Generator() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}

std::atomic<int> gGainTableBuilt{0};

struct GainTableInit {
  GainTableInit() { BuildPositionGainTable(); }
} gGainTableInit;

}  // namespace

Single PositionGainTable[kPositionGainTableSize];

// Note 69 gives (69 + 3) / 12 = 6 octaves above 6.875 Hz, about 440 Hz.
Single NoteToFrequency(Single Note) {
  return static_cast<Single>(6.875L * std::exp((static_cast<Extended>(Note) + 3) * kLn2Div12));
}

// Inverse of NoteToFrequency: 440 Hz / 6.875 = 64, which is 72 semitones, less 3 is note 69. Zero
// gives minus infinity.
Single FrequencyToNote(Single Hz) {
  return static_cast<Single>(LogBase(kSemitone, static_cast<Extended>(Hz) * kInv6875) - 3);
}

Single CentsToFrequency(Single Cents) {
  Single Ratio = PowerOf(2.0f, static_cast<Single>(static_cast<Extended>(Cents) / 1200));
  return static_cast<Single>(Ratio * kCentsBaseHz);
}

Single RatioToCents(Single Ratio) { return static_cast<Single>(1200 * Log2Of(Ratio)); }

Single CentsToRatio(Single Cents) {
  return PowerOf(2.0f, static_cast<Single>(static_cast<Extended>(Cents) / 1200));
}

// Per mille is a frequency ratio times 1000: 2000 is ratio 2, or 1200 cents, and 1500 is about
// 702.
Single PerMilleToCents(Single PerMille) {
  return RatioToCents(static_cast<Single>(static_cast<Extended>(PerMille) / 1000));
}

Integer PerMilleToCentsRounded(Single PerMille) { return RoundToInt(PerMilleToCents(PerMille)); }

Single CentsToPerMille(Single Cents) {
  return static_cast<Single>(1000 * static_cast<Extended>(CentsToRatio(Cents)));
}

Integer CentsToPerMilleRounded(Single Cents) { return RoundToInt(CentsToPerMille(Cents)); }

Single GainToDb(Single Gain) { return static_cast<Single>(20 * Log10Of(Gain)); }

// This is 10^(Db / 20) written as an exponential: -20 dB gives about 0.1.
Single DbToGain(Single Db) {
  return static_cast<Single>(std::exp(static_cast<Extended>(Db) * kPoint05 * kLn10));
}

Single DeciDbToGain(Single DeciDb) {
  return DbToGain(static_cast<Single>(static_cast<Extended>(DeciDb) * kPoint1));
}

// Squares B for each bit of the exponent and multiplies in the set ones: 3^5 (binary 101) is 3 *
// 81 = 243. A negative exponent inverts the finished product, so base 0 then gives infinity.
Extended IntPowerOf(Single Base, Integer Exponent) {
  Extended Result = 1;
  Extended B = Base;
  // Unsigned so that the magnitude of INT32_MIN is representable.
  uint32_t E = Exponent < 0 ? 0u - static_cast<uint32_t>(Exponent) : static_cast<uint32_t>(Exponent);
  while (E > 0) {
    if (E & 1u) Result *= B;
    E >>= 1;
    B *= B;
  }
  return Exponent < 0 ? 1 / Result : Result;
}

Single PowerOf(Single Base, Single Exponent) {
  if (Exponent == 0) return 1;
  if (Base == 0 && Exponent > 0) return 0;
  // Whole exponents avoid the logarithm, which is what lets a negative base work: (-2)^3 is -8,
  // while (-2)^0.5 is NaN.
  if (std::fabs(Exponent) <= 2147483647.0f && FracPart(Exponent) == 0)
    return static_cast<Single>(IntPowerOf(Base, TruncToInt(Exponent)));
  return static_cast<Single>(std::exp(static_cast<Extended>(Exponent) * std::log(static_cast<Extended>(Base))));
}

Extended LogBase(Extended Base, Extended X) { return std::log2(X) / std::log2(Base); }
Extended Log2Of(Extended X) { return std::log2(X); }
Extended Log10Of(Extended X) { return 0.301029995663981195213738894724493026768L * std::log2(X); }
Extended Tangent(Extended X) { return std::tan(X); }
Extended Cotangent(Extended X) { return 1 / std::tan(X); }

void CalcSinCos(Extended Angle, Extended& Sin, Extended& Cos) {
  Sin = std::sin(Angle);
  Cos = std::cos(Angle);
}

// Picks the single-precision sin and cos, so results can differ slightly from the Extended
// overload.
void CalcSinCos(Single Angle, Single& Sin, Single& Cos) {
  Sin = std::sin(Angle);
  Cos = std::cos(Angle);
}

// Draws from 0..999 against ten times Percent: 25 wins on 0..249, a quarter of the values.
bool RandomPercentChance(ShortInt Percent) {
  return RandomInt(1000) < RoundToInt(static_cast<Single>(Percent) * 10.0f);
}

Integer CompareToOne(Single X) { return X > 1.0f ? 1 : -1; }

void BuildPositionGainTable() {
  // Only the first caller sees 0 here and fills the table.
  if (gGainTableBuilt.fetch_add(1) != 0) return;
  for (int i = 0; i < kPositionGainTableSize; ++i) {
    Single t = static_cast<Single>(i) / 2048.0f;
    t = 1.0f - t;
    Single d = -60.0f * t;
    // Entry 0 is -60 dB, a gain of 0.001 and not silence; entry 1024 is -30 dB and entry 2048 is
    // gain 1.
    PositionGainTable[i] = DbToGain(d);
  }
}

Integer RandomInt(Integer Range) {
  if (Range <= 0) return 0;
  std::lock_guard<std::mutex> Lock(gRandomLock);
  // The distribution includes both ends, hence Range - 1.
  return std::uniform_int_distribution<Integer>(0, Range - 1)(Generator());
}

Double RandomFloat() {
  std::lock_guard<std::mutex> Lock(gRandomLock);
  return std::uniform_real_distribution<Double>(0.0, 1.0)(Generator());
}

// RandomInt and RandomFloat draw from the same sequence, so a repeat needs the same calls in the
// same order.
void SetRandomSeed(uint32_t Seed) {
  std::lock_guard<std::mutex> Lock(gRandomLock);
  Generator().seed(Seed);
}
