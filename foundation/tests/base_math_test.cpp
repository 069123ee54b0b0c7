/*
 * Checks the numeric helpers and the note, key and scale functions against values worked out by
 * hand or by the standard library. Exact comparison is used where the result must be exact, and a
 * tolerance where single precision or a logarithm rounds. Apart from the random seed and the gain
 * table, which are global, the cases depend on nothing but their arguments. Music cases count keys
 * in sharps (positive) or flats (negative) and take pitch classes modulo 12.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/base/qnerrors.h"
#include "foundation/base/qnmath.h"

TEST(BaseMath, RoundingHelpers) {
  // Round sends ties to the even neighbour (2.5 to 2, 3.5 to 4), Floor goes down, and Up goes away
  // from zero: 2.1 gives 3 and -2.1 gives -3.
  struct { Single X; Integer Round, Trunc, Floor, Up; } Cases[] = {
      {2.5f, 2, 2, 2, 3},     {3.5f, 4, 3, 3, 4},     {-2.5f, -2, -2, -3, -3},
      {-3.5f, -4, -3, -4, -4}, {3.0f, 3, 3, 3, 3},    {-0.5f, 0, 0, -1, -1},
      {-2.7f, -3, -2, -3, -3}, {2.1f, 2, 2, 2, 3},    {-2.1f, -2, -2, -3, -3},
      {0.0f, 0, 0, 0, 0},     {-3.0f, -3, -3, -3, -3}, {1e9f, 1000000000, 1000000000, 1000000000, 1000000000},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.X);
    EXPECT_EQ(RoundToInt(C.X), C.Round);
    EXPECT_EQ(RoundDoubleToInt(C.X), C.Round);
    EXPECT_EQ(TruncToInt(C.X), C.Trunc);
    EXPECT_EQ(TruncDoubleToInt(C.X), C.Trunc);
    EXPECT_EQ(FloorToInt(C.X), C.Floor);
    EXPECT_EQ(FloorToInt64(C.X), C.Floor);
    EXPECT_EQ(RoundUpMagnitude(C.X), C.Up);
  }
  EXPECT_EQ(TruncDoubleToInt(-0.3), 0);
  // This value lies far outside 32 bits, so the 64-bit floor must not pass through an Integer.
  EXPECT_EQ(FloorToInt64(-5e12), -5000000000000LL);
  EXPECT_EQ(RoundDoubleToInt(0.5), 0);
  EXPECT_EQ(RoundDoubleToInt(1.5), 2);
  // The fraction keeps the sign of its argument: -2.25 less its truncation -2 is -0.25.
  EXPECT_FLOAT_EQ(FracPart(-2.25f), -0.25f);
  EXPECT_FLOAT_EQ(FracPart(2.75f), 0.75f);
  EXPECT_EQ(FracPart(3.0f), 0.0f);
  // Out of range is the unit's integer indefinite, not undefined behaviour.
  EXPECT_EQ(RoundToInt(3e9f), INT32_MIN);
  EXPECT_EQ(RoundToInt(std::numeric_limits<Single>::quiet_NaN()), INT32_MIN);
}

TEST(BaseMath, PitchAndLevel) {
  EXPECT_NEAR(NoteToFrequency(69), 440.0f, 440.0f * 2e-7f);
  EXPECT_NEAR(NoteToFrequency(57), 220.0f, 220.0f * 2e-7f);
  // Note -3 is 72 semitones, six octaves, below 69: 440 / 64 = 6.875.
  EXPECT_NEAR(NoteToFrequency(-3), 6.875f, 1e-6f);
  // The single-precision constants 2^(1/12) and 1/6.875 put 440 Hz at
  // 68.99994 (log(440 * 0.14545454f) / log(1.0594631f) - 3).
  EXPECT_NEAR(FrequencyToNote(440), 68.9999418f, 2e-5f);
  EXPECT_NEAR(FrequencyToNote(880), 81.0f, 1e-4f);
  EXPECT_FLOAT_EQ(CentsToFrequency(0), 8.176f);
  EXPECT_NEAR(CentsToFrequency(1200), 16.352f, 1e-5f);
  EXPECT_FLOAT_EQ(CentsToRatio(1200), 2.0f);
  EXPECT_NEAR(CentsToRatio(100), std::pow(2.0, 1.0 / 12), 1e-6);
  EXPECT_FLOAT_EQ(PerMilleToCents(2000), 1200.0f);
  // Per mille is a frequency ratio times 1000, so 2000 is an octave of 1200 cents and 1500 is a
  // fifth.
  EXPECT_EQ(PerMilleToCentsRounded(1500), 702);  // 1200*log2(1.5) = 701.955
  EXPECT_FLOAT_EQ(CentsToPerMille(-1200), 500.0f);
  EXPECT_EQ(CentsToPerMilleRounded(700), 1498);   // 2^(7/12) = 1.498307
  EXPECT_FLOAT_EQ(DbToGain(0), 1.0f);
  EXPECT_NEAR(DbToGain(-60), 0.001f, 1e-9f);
  EXPECT_NEAR(DbToGain(6), 1.9952623f, 1e-6f);
  EXPECT_FLOAT_EQ(GainToDb(1), 0.0f);
  EXPECT_NEAR(GainToDb(0.5f), -6.0205999f, 1e-5f);
  // The argument is in tenths of a decibel: -200 is -20 dB, a gain of 0.1.
  EXPECT_NEAR(DeciDbToGain(-200), 0.1f, 1e-7f);
  EXPECT_TRUE(std::isinf(GainToDb(0)) && GainToDb(0) < 0);
}

TEST(BaseMath, PositionGainTable) {
  // Position 0 stands for -60 dB and 1 for 0 dB, linear in decibels between them. Position 0.5
  // lands on entry 0.5 * 2048 = 1024, which is -30 dB.
  EXPECT_NEAR(PositionToGain(0), 0.001f, 1e-9f);
  EXPECT_FLOAT_EQ(PositionToGain(1), 1.0f);
  EXPECT_EQ(PositionToGain(0.5f), PositionGainTable[1024]);
  EXPECT_EQ(PositionToGain(-0.2f), PositionGainTable[0]);  // outside: the nearest end
  EXPECT_EQ(PositionToGain(1.5f), PositionGainTable[2048]);
  // NaN compares false with both bounds, so the lookup has to choose an end for it explicitly;
  // that end is entry 0.
  EXPECT_EQ(PositionToGain(std::numeric_limits<Single>::quiet_NaN()), PositionGainTable[0]);
  EXPECT_NEAR(PositionGainTable[1024], std::pow(10.0, -30.0 / 20), 1e-7);
  for (int i = 1; i < kPositionGainTableSize; ++i) ASSERT_GT(PositionGainTable[i], PositionGainTable[i - 1]);
  Single Before = PositionGainTable[100];
  BuildPositionGainTable();  // a second run changes nothing
  EXPECT_EQ(PositionGainTable[100], Before);
}

TEST(BaseMath, Powers) {
  EXPECT_EQ(PowerOf(5, 0), 1.0f);
  EXPECT_EQ(PowerOf(0, 2), 0.0f);
  EXPECT_EQ(PowerOf(-2, 3), -8.0f);
  EXPECT_EQ(PowerOf(2, -3), 0.125f);
  EXPECT_NEAR(PowerOf(2, 0.5f), std::sqrt(2.0f), 1e-6f);
  // A negative base has a real power only for whole exponents, so -2 to 0.5 is NaN while -2 to 3
  // is -8.
  EXPECT_TRUE(std::isnan(PowerOf(-2, 0.5f)));
  EXPECT_EQ(IntPowerOf(2, -2), 0.25L);
  EXPECT_EQ(IntPowerOf(3, 5), 243.0L);
  EXPECT_EQ(IntPowerOf(7, 0), 1.0L);
  EXPECT_NEAR(static_cast<double>(LogBase(10, 1000)), 3.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(Log10Of(0.01L)), -2.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(Cotangent(0.25L)), 1.0 / std::tan(0.25), 1e-15);
  Extended S, C;
  CalcSinCos(0.5L, S, C);
  EXPECT_NEAR(static_cast<double>(S), std::sin(0.5), 1e-15);
  EXPECT_NEAR(static_cast<double>(C), std::cos(0.5), 1e-15);
  // Equality gives -1, not 0.
  EXPECT_EQ(CompareToOne(1.0f), -1);
  EXPECT_EQ(CompareToOne(1.01f), 1);
}

TEST(BaseMath, RandomPercentChanceBounds) {
  SetRandomSeed(7);
  int Hits = 0;
  for (int i = 0; i < 2000; ++i) {
    EXPECT_FALSE(RandomPercentChance(0));
    EXPECT_FALSE(RandomPercentChance(-5));
    EXPECT_TRUE(RandomPercentChance(100));
    EXPECT_TRUE(RandomPercentChance(120));
    // Of 2000 draws at 50 percent about 1000 hit, with a standard deviation near 22, so the bounds
    // of 850 and 1150 leave wide room.
    Hits += RandomPercentChance(50);
  }
  EXPECT_GT(Hits, 850);
  EXPECT_LT(Hits, 1150);
}

TEST(BaseMusic, NoteNames) {
  // The octave is the note divided by 12, rounded down: 60 gives 5, and -13 gives -2 with pitch
  // class 11, hence "B -2". Naturals hold a space where sharps have "#".
  struct { Integer Note; const char* Name; } Cases[] = {
      {60, "C 5"}, {61, "C#5"}, {0, "C 0"}, {-1, "B -1"}, {-12, "C -1"}, {-13, "B -2"}, {127, "G 10"}, {69, "A 5"},
  };
  for (const auto& C : Cases) {
    ShortString N;
    NoteNumberToName(C.Note, N);
    EXPECT_EQ(N, C.Name);
  }
  // Plain numbers are taken as note numbers, letters may be lower case, and spaces are ignored,
  // even between digits.
  struct { const char* Name; Integer Note; } Back[] = {
      {"C 5", 60}, {"c#5", 61}, {"C-1", -12}, {"100", 100}, {"-24", -24}, {"127", 127},
      {"B -1", -1}, {"a 5", 69}, {"G#4", 56}, {"H5", 60}, {" 6 0 ", 60},
  };
  for (const auto& B : Back) EXPECT_EQ(NoteNameToNumber(B.Name), B.Note) << B.Name;
  EXPECT_THROW(NoteNameToNumber(""), EConvertError);
  EXPECT_THROW(NoteNameToNumber("-"), EConvertError);
  EXPECT_THROW(NoteNameToNumber("C"), EConvertError);
  EXPECT_THROW(NoteNameToNumber("C#x"), EConvertError);
  Integer N = 5;
  // The Try form reports failure by its result and leaves N alone, where the other form throws.
  EXPECT_FALSE(TryNoteNameToNumber("D", N));
  EXPECT_EQ(N, 5);
  EXPECT_TRUE(TryNoteNameToNumber("D5", N));
  EXPECT_EQ(N, 62);
}

TEST(BaseMusic, KeyNames) {
  ShortString N = "keep";
  KeySignatureName(8, N);
  EXPECT_EQ(N, "keep");
  KeySignatureName(-7, N);
  EXPECT_EQ(N, "7 Flats (C-Flat)");
  KeySignatureName(-1, N);
  EXPECT_EQ(N, "1 Flat (F)");
  KeySignatureName(0, N);
  EXPECT_EQ(N, "C");
  KeySignatureName(1, N);
  EXPECT_EQ(N, "1 Sharp (G)");
  KeySignatureName(2, N);
  EXPECT_EQ(N, "2 Sharps(D)");
  KeySignatureName(7, N);
  EXPECT_EQ(N, "7 Sharps(C-Sharp)");
  // The key is a signed count held in a byte: 249 is -7 and 255 is -1. 8 and 248 (-8) fall just
  // outside the range.
  struct { Byte Key; const char* Name; } Short[] = {
      {0, "C"}, {6, "F-Sharp"}, {7, "C-Sharp"}, {8, "Unknown"}, {248, "Unknown"},
      {249, "C-Flat"}, {254, "B-Flat"}, {255, "F"},
  };
  for (const auto& S : Short) {
    KeyShortName(S.Key, N);
    EXPECT_EQ(N, S.Name);
  }
}

TEST(BaseMusic, ScalesAndSteps) {
  // The tonic of each key is the pitch class of its major scale's first note.
  const Integer Tonics[15] = {11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};
  for (int K = -7; K <= 7; ++K) EXPECT_EQ(KeyToTonic(static_cast<SmallInt>(K)), Tonics[K + 7]) << K;
  EXPECT_EQ(KeyToTonic(9), 0);
  std::array<SmallInt, 7> D;
  // The scale starts at its tonic and wraps at 12, so the degrees are not in ascending order.
  BuildMajorScale(1, D);
  EXPECT_EQ(D, (std::array<SmallInt, 7>{7, 9, 11, 0, 2, 4, 6}));
  EXPECT_FALSE(IsNoteInKey(61, 0));
  EXPECT_TRUE(IsNoteInKey(66, 1));
  EXPECT_TRUE(IsNoteInKey(-1, 0));
  EXPECT_TRUE(IsPitchClass(-13, 11));
  EXPECT_EQ(DiatonicStep(0, 1, 60), 2);
  // The result is a distance in semitones, not a note: two steps up from E (64) reach G (67), so
  // 3.
  EXPECT_EQ(DiatonicStep(0, 2, 64), 3);
  EXPECT_EQ(DiatonicStep(0, -1, 60), -1);
  EXPECT_EQ(DiatonicStep(0, 7, 60), 12);
  EXPECT_EQ(DiatonicStep(0, -7, 60), -12);
  EXPECT_EQ(DiatonicStep(0, 0, 61), 0);
  EXPECT_EQ(SnapToKey(0, 61), 62);
  EXPECT_EQ(SnapToKey(0, 66), 65);
  EXPECT_EQ(SnapToKey(0, 60), 60);
}
