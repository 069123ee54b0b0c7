/*
 * Checks how a parameter's number becomes the text shown for it. Show seeds a string, hands it to
 * ParameterValueToText with a kind, a value and a range, and returns what is left, so a kind that
 * writes nothing gives the seed back. The table test walks the kinds this way, and the next two
 * tests use Show for the length limit and for ranges of zero width. The last two call the building
 * blocks directly: the two-decimal formatter and the name tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsp/cardparams/paramtext.h"

namespace {

// Kind picks the text format and Min and Max give the parameter's range. An Expected of "<old>"
// means the call must leave the text alone, which differs from an empty text: kind 55 with value 2
// does write "".
struct TextCase {
  SmallInt Kind;
  float Value, Min, Max;
  const char* Expected;
};

// The text is passed in and changed in place, so Before must be something no kind writes;
// otherwise an untouched text could not be told from a written one.
std::string Show(SmallInt Kind, float V, float Min, float Max,
                 const std::string& Before = "<old>") {
  std::string T = Before;
  ParameterValueToText(Kind, T, V, Min, Max);
  return T;
}

}  // namespace

TEST(CardParamText, EveryDisplayKindGivesItsText) {
  // Some rows carry arithmetic. Kind 30 counts right from 63 and left from 64, so 96 gives 33/64 =
  // 51.56% and 32 gives 32/64 = 50%. Kind 28 is 440 x 2^((n - 69) / 12), so 57 lies an octave down
  // at 220 Hz. Kind 44 takes 249 as the signed byte -7. Kind 37 shows 1.00 for 1.005f because the
  // nearest float lies just below 1.005.
  const TextCase Cases[] = {
      {0, 5, 0, 127, "<old>"},
      {7, 5, 0, 127, "<old>"},
      {8, 64, 0, 127, "64.00"},
      {8, -3.5f, 0, 127, "-3.50"},
      {9, 5, 0, 127, "<old>"},
      {10, 2.5f, 0, 127, "2"},
      {10, -7.6f, 0, 127, "-8"},
      {11, 0.4f, 0, 1, "Off"},
      {11, 0.5f, 0, 1, "Off"},  // ties to even
      {11, 1, 0, 1, "On"},
      {11, 1.5f, 0, 1, "<old>"},  // R = 2 has no name
      {12, 0, 0, 48, "Saw"},
      {12, 48, 0, 48, "RoseCurve1"},
      {12, 60, 0, 48, "Sine"},
      {13, 1, 0, 1, "HP"},
      {14, 0, 0, 1, "VCF->LP/HP"},
      {14, 1, 0, 1, "LP/HP->VCF"},
      {15, 1, 1, 9, "LPF"},
      {15, 3, 1, 9, "BPF Skirt Gain"},
      {15, 9, 1, 9, "High Shelf"},
      {15, 0, 1, 9, "<old>"},
      {16, 0, 0, 1, "ms"},
      {16, 1, 0, 1, "Tick"},
      {17, 4, 1, 4, "Both"},
      {17, 0, 1, 4, "<old>"},
      {18, 2, 1, 2, "Auto"},
      {19, 3, 0, 16, "-3/16"},
      {20, 5, 0, 16, "5/16"},
      {21, 125, 0, 1000, "12.50 ms"},
      {22, 4, 1, 4, "Notch"},
      {23, 0, 0, 100, "Inertia Off"},
      {23, 12.25f, 0, 100, "12.25"},
      {24, 2, -12, 12, "2.00 semiTones"},
      {25, -1, -12, 12, "-1.00 semi-tones"},
      {26, 50, -100, 100, "50.00 cents"},
      {27, 127, 0, 127, "200.00%"},
      {28, 69, 0, 127, "440.00 Hz"},
      {28, 57, 0, 127, "220.00 Hz"},
      {29, 7, 0, 24, "7.00 semi-tones"},
      {30, 64, 0, 127, "Center"},
      {30, 127, 0, 127, "100.00% Right"},
      {30, 96, 0, 127, "51.56% Right"},
      {30, 0, 0, 127, "100.00% Left"},
      {30, 32, 0, 127, "50.00% Left"},
      {31, 16383, 0, 32767, "Center"},
      {31, 32767, 0, 32767, "100.00% Right"},
      {31, 0, 0, 32767, "100.00% Left"},
      {32, 64, 0, 127, "100.00%"},
      {32, 127, 0, 127, "198.44%"},
      {33, 5, 0, 127, "<old>"},
      {34, 127, 0, 127, "100.00%"},
      {34, 0, 0, 127, "0.00%"},
      {35, 5, 0, 127, "<old>"},
      {36, 5, 0, 127, "<old>"},
      {37, 1.005f, 0, 2, "1.00"},
      {38, 0, 0, 34, "Shape Off"},
      {38, 29, 0, 34, "default"},
      {38, 34, 0, 34, "Fuzz5"},
      {39, 26, 0, 37, "RBJ PEAKING EQ"},
      {39, 40, 0, 37, "default"},
      {40, 250, 0, 1000, "250.00 ms"},
      {41, 1, 0, 1, "<old>"},
      {43, 1, 0, 1, "<old>"},
      {44, 0, 0, 255, "C"},
      {44, 7, 0, 255, "C-Sharp"},
      {44, 249, 0, 255, "C-Flat"},
      {44, 255, 0, 255, "F"},
      {44, -1, -7, 7, "F"},
      {44, 8, 0, 255, "Unknown"},
      {45, 440, 0, 20000, "440.00 Hz"},
      {46, 1234, 0, 10000, "12.34"},
      {47, 1, 0, 1, "<old>"},
      {48, 2500, 0, 20000, "2.50 Hz"},
      {49, 12000, 0, 20000, "12.00 khz"},
      {50, 0, 0, 1, "Mod Frq"},
      {50, 1, 0, 1, "Mod Pitch"},
      {51, 4, 0, 4, "Cubic"},
      {51, 9, 0, 4, "2 Point"},
      {52, 3, 0, 3, "O(M+M(M))"},
      {52, 4, 0, 3, "None"},
      {53, 110, -127, 127, "86.61%"},
      {53, -50, -127, 127, "-39.37%"},
      {53, 1, -127, 127, "0.79%"},
      {54, 1, 0, 1, "Do Not Use"},
      {55, 0, 0, 1, "Pre-Filter"},
      {55, 1, 0, 1, "Post-Filter"},
      {55, 2, 0, 1, ""},
      {56, 10, 0, 16, "1024.00"},
      {57, 1, 0, 4, "LP"},
      {57, 4, 0, 4, "BR"},
      {57, 0, 0, 4, "RND"},
      {58, 1, 0, 1, "<old>"},
      {200, 1, 0, 1, "<old>"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message names
  // the row by its kind and value.
  for (const TextCase& C : Cases)
    EXPECT_EQ(Show(C.Kind, C.Value, C.Min, C.Max), C.Expected)
        << "kind " << C.Kind << " value " << C.Value;
}

TEST(CardParamText, LongTextsAreCutToTwentyCharacters) {
  EXPECT_EQ(Show(24, 12345.5f, 0, 20000), "12345.50 semiTones");
  // The full text would be 21 characters: 10 for the number, a space and 10 for the unit. The cut
  // therefore takes just the final "s", while the 18 characters of the line above stay whole.
  EXPECT_EQ(Show(25, -123456.5f, -200000, 200000), "-123456.50 semi-tone");
  // A text the formatter does not touch keeps its length.
  const std::string Long(30, 'x');
  EXPECT_EQ(Show(0, 1, 0, 1, Long), Long);
}

// These kinds show a share of the range, and a range of zero width leaves nothing to divide by.
// The old text must survive instead of becoming an infinity or a NaN.
TEST(CardParamText, EmptyRangesLeaveTheTextAlone) {
  EXPECT_EQ(Show(27, 5, 3, 3), "<old>");
  EXPECT_EQ(Show(34, 5, 3, 3), "<old>");
  EXPECT_EQ(Show(53, 5, 0, 0), "<old>");
}

TEST(CardParamText, FixedFormatRoundsDecimalDigitsHalfUp) {
  EXPECT_EQ(FormatFixed2(0), "0.00");
  // 0.125 is exact in binary, so this is a true tie: rounding half to even would give 0.12. The
  // negative twin below shows that ties move away from zero on both sides.
  EXPECT_EQ(FormatFixed2(0.125), "0.13");
  EXPECT_EQ(FormatFixed2(-0.125), "-0.13");
  EXPECT_EQ(FormatFixed2(0.005), "0.01");
  EXPECT_EQ(FormatFixed2(0.004), "0.00");
  // A negative value that rounds to zero must lose its minus sign.
  EXPECT_EQ(FormatFixed2(-0.001), "0.00");
  // The carry runs through every digit and adds a new one in front.
  EXPECT_EQ(FormatFixed2(99.995), "100.00");
  EXPECT_EQ(FormatFixed2(1e-9), "0.00");
  EXPECT_EQ(FormatFixed2(123456789.0), "123456789.00");
}

// The fallback differs by table: "default" for filters and shapers, "Sine" for waveforms, "2
// Point" for interpolation. N is reused, but each expected name differs from the one before it, so
// a call that wrote nothing would be noticed.
TEST(CardParamText, NameTablesAnswerTheirDefaultsOutsideTheRange) {
  std::string N;
  FilterTypeName(0, N);
  EXPECT_EQ(N, "BW LP1");
  FilterTypeName(37, N);
  EXPECT_EQ(N, "Pink2");
  FilterTypeName(-1, N);
  EXPECT_EQ(N, "default");
  WaveformName(28, N);
  EXPECT_EQ(N, "Noise");
  // 48 is the last waveform with a name of its own, so 49 is the first to fall back.
  WaveformName(49, N);
  EXPECT_EQ(N, "Sine");
  ShaperTypeName(28, N);
  EXPECT_EQ(N, "Sqrt2");
  ShaperTypeName(30, N);
  EXPECT_EQ(N, "Fuzz1");
  ShaperTypeName(35, N);
  EXPECT_EQ(N, "default");
  FMAlgorithmName(0, N);
  EXPECT_EQ(N, "O(M(M(M)))");
  InterpolationName(0, N);
  EXPECT_EQ(N, "None");
  InterpolationName(-3, N);
  EXPECT_EQ(N, "2 Point");
}
