// Rate geometry and math helpers of the DSP base block.
#include <cfenv>
#include <cmath>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "dsp/base/dspbase.h"

namespace {

// One row of inputs and the sizes they must give. For 44100 Hz and 3 ms: 44 whole samples per ms,
// 44 * 3 = 132 per block, 132 * 4 = 528 bytes, and double each block figure for stereo (264 and
// 1056). The control rate is 10000 / Ms rounded to the nearest integer, so 3 ms gives 3333 and 7
// ms gives 1429.
struct GeometryCase {
  Integer Rate;
  Byte Ms;
  Byte ExpectMs;
  Integer SamplesPerMs, BlockSize, BlockBytes, StereoMs, StereoBlock, StereoBytes, MsBytes;
  Integer ControlRate, Nyquist;
  // The samples of one millisecond split into groups of eight, with the group count stored less
  // one: 44 = 5 * 8 + 4 gives 4 and 4, while 48 = 6 * 8 gives 5 and 0. With no samples at all the
  // count of 0 less one wraps to 255 in a Byte.
  Byte Groups, Remainder;
};

std::ostream& operator<<(std::ostream& O, const GeometryCase& C) {
  // The cast makes the block length print as a number; a Byte would go to the stream as a
  // character.
  return O << C.Rate << " Hz, " << int(C.Ms) << " ms";
}

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, DerivesEverySizeFromRateAndBlockLength) {
  const GeometryCase& C = GetParam();
  TDSPBaseControl B;
  B.SetSampleRate(C.Rate, C.Ms);
  EXPECT_EQ(B.FSampleRate, C.Rate);
  EXPECT_EQ(B.FBlockMs, C.ExpectMs);
  EXPECT_EQ(B.FSamplesPerMs, C.SamplesPerMs);
  EXPECT_EQ(B.FSamplesPerMsLast, C.SamplesPerMs - 1);
  EXPECT_EQ(B.FBlockSize, C.BlockSize);
  // The "last" fields are inclusive loop bounds. At 500 Hz the block size is 0 and this one is -1,
  // so a loop running up to and including it does nothing.
  EXPECT_EQ(B.FBlockLast, C.BlockSize - 1);
  EXPECT_EQ(B.FBlockBytes, C.BlockBytes);
  EXPECT_EQ(B.FStereoMsSize, C.StereoMs);
  EXPECT_EQ(B.FStereoMsLast, C.StereoMs - 1);
  EXPECT_EQ(B.FStereoBlockSize, C.StereoBlock);
  EXPECT_EQ(B.FStereoBlockLast, C.StereoBlock - 1);
  EXPECT_EQ(B.FStereoBlockBytes, C.StereoBytes);
  EXPECT_EQ(B.FMsBytes, C.MsBytes);
  EXPECT_EQ(B.FControlRate, C.ControlRate);
  // The inverse belongs to the rounded integer rate: for 3 ms it is 1 / 3333, not 3 / 10000, and
  // the float comparison is tight enough to tell them apart.
  EXPECT_FLOAT_EQ(B.FInvControlRate, 1.0f / C.ControlRate);
  EXPECT_EQ(B.FNyquist, C.Nyquist);
  EXPECT_EQ(B.FGroupsMinusOne, C.Groups);
  EXPECT_EQ(B.FGroupRemainder, C.Remainder);
  EXPECT_FLOAT_EQ(B.FRateFactor, static_cast<float>(C.Rate / 44100.0));
  EXPECT_FLOAT_EQ(B.FInvSampleRate, 1.0f / C.Rate);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, GeometryTest,
    ::testing::Values(
        GeometryCase{44100, 1, 1, 44, 44, 176, 88, 88, 352, 176, 10000, 22050, 4, 4},
        GeometryCase{48000, 1, 1, 48, 48, 192, 96, 96, 384, 192, 10000, 24000, 5, 0},
        GeometryCase{96000, 1, 1, 96, 96, 384, 192, 192, 768, 384, 10000, 48000, 11, 0},
        // A block length of 0 behaves as 1 ms.
        GeometryCase{44100, 0, 1, 44, 44, 176, 88, 88, 352, 176, 10000, 22050, 4, 4},
        GeometryCase{44100, 3, 3, 44, 132, 528, 88, 264, 1056, 176, 3333, 22050, 4, 4},
        GeometryCase{44100, 7, 7, 44, 308, 1232, 88, 616, 2464, 176, 1429, 22050, 4, 4},
        // Long blocks: byte counts beyond 32767 must not wrap.
        GeometryCase{44100, 255, 255, 44, 11220, 44880, 88, 22440, 89760, 176, 39, 22050, 4, 4},
        // Below 1 kHz there are no whole samples per millisecond.
        GeometryCase{500, 1, 1, 0, 0, 0, 0, 0, 0, 0, 10000, 250, 255, 0},
        GeometryCase{22050, 2, 2, 22, 44, 176, 44, 88, 352, 88, 5000, 11025, 1, 6}));

// The defaults hold straight after construction, before any call of SetSampleRate.
TEST(DSPBaseControl, StartsAt44100HzWithOneMsBlocks) {
  TDSPBaseControl B;
  EXPECT_EQ(B.SampleRate(), 44100);
  EXPECT_EQ(B.BlockMs(), 1);
  EXPECT_EQ(B.BlockSize(), 44);
  EXPECT_EQ(B.SamplesPerMs(), 44);
}

TEST(DSPBaseControl, EveryRateChangeStartsAfresh) {
  TDSPBaseControl A, B;
  // The detour passes through a long block, a rate without whole samples per ms and a block length
  // of 0. Anything left over from these would make A differ from B, which goes to the final rate
  // directly.
  A.SetSampleRate(96000, 9);
  A.SetSampleRate(500, 0);
  A.SetSampleRate(48000, 2);
  B.SetSampleRate(48000, 2);
  EXPECT_EQ(A.FBlockSize, B.FBlockSize);
  EXPECT_EQ(A.FStereoBlockBytes, B.FStereoBlockBytes);
  EXPECT_EQ(A.FControlRate, B.FControlRate);
  EXPECT_EQ(A.FGroupsMinusOne, B.FGroupsMinusOne);
  EXPECT_EQ(A.FNyquist, B.FNyquist);
}

// Expected values of the truncation family. The argument is moved by half a
// step and rounded with ties to even, so exact odd integers land on the even
// neighbour; anything non-integral gets the ordinary result.
struct RoundingCase {
  Single X;
  // For 3.0, Trunc rounds 2.5 to 2 and Ceil rounds 3.5 to 4. For -3.0, Trunc moves towards zero
  // and rounds -2.5 to -2, while Floor rounds -3.5 to -4.
  Integer Trunc, Floor, Ceil;
  // Frac is X less Trunc and keeps the sign; FracPositive is X less Floor. So -0.3 gives -0.3 and
  // 0.7, and the exact -3.0 gives -1 and +1, since its Trunc is -2 and its Floor -4.
  Single Frac, FracPositive;
};

std::ostream& operator<<(std::ostream& O, const RoundingCase& C) { return O << "x = " << C.X; }

class RoundingTest : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(RoundingTest, TruncFloorCeilFrac) {
  const RoundingCase& C = GetParam();
  TDSPBaseControl B;
  EXPECT_EQ(B.Trunc(C.X), C.Trunc) << C.X;
  // The Double variant must agree with the Single one, ties included.
  EXPECT_EQ(B.TruncDouble(C.X), C.Trunc) << C.X;
  EXPECT_EQ(B.Floor(C.X), C.Floor) << C.X;
  EXPECT_EQ(B.Ceil(C.X), C.Ceil) << C.X;
  EXPECT_NEAR(B.Frac(C.X), C.Frac, 1e-6) << C.X;
  EXPECT_NEAR(B.FracPositive(C.X), C.FracPositive, 1e-6) << C.X;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundingTest,
    ::testing::Values(
        // Exact integers keep the tie behaviour.
        RoundingCase{3.0f, 2, 2, 4, 1.0f, 1.0f}, RoundingCase{2.0f, 2, 2, 2, 0.0f, 0.0f},
        RoundingCase{1.0f, 0, 0, 2, 1.0f, 1.0f}, RoundingCase{0.0f, 0, 0, 0, 0.0f, 0.0f},
        RoundingCase{-2.0f, -2, -2, -2, 0.0f, 0.0f},
        RoundingCase{-3.0f, -2, -4, -2, -1.0f, 1.0f},
        // Non-integral arguments: ordinary results for both signs.
        RoundingCase{2.7f, 2, 2, 3, 0.7f, 0.7f}, RoundingCase{0.3f, 0, 0, 1, 0.3f, 0.3f},
        RoundingCase{2.5f, 2, 2, 3, 0.5f, 0.5f}, RoundingCase{1000.25f, 1000, 1000, 1001, 0.25f, 0.25f},
        RoundingCase{-0.3f, 0, -1, 0, -0.3f, 0.7f}, RoundingCase{-2.7f, -2, -3, -2, -0.7f, 0.3f},
        RoundingCase{-1.5f, -1, -2, -1, -0.5f, 0.5f}));

TEST(DSPBaseControl, RoundGoesToEvenOnTies) {
  TDSPBaseControl B;
  const struct {
    Single X;
    Integer R;
  } Cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2},
               {-2.5f, -2}, {1.4999f, 1}, {-1.5001f, -2}, {7.0f, 7}};
  for (const auto& C : Cases) EXPECT_EQ(B.Round(C.X), C.R) << C.X;
}

TEST(DSPBaseControl, RoundingIgnoresTheFloatingPointRoundingMode) {
  TDSPBaseControl B;
  // The mode belongs to the thread's floating-point environment, so it is saved and put back
  // before the first EXPECT; the results are kept in variables so that the checks run under the
  // normal mode.
  const int Saved = std::fegetround();
  std::fesetround(FE_UPWARD);
  // Code that followed the mode would give 3 for 2.5, -3 for -3.5, and 3 for Trunc(2.7), where 2.2
  // is what gets rounded.
  const Integer R1 = B.Round(2.5f), R2 = B.Round(-3.5f), T = B.Trunc(2.7f);
  std::fesetround(FE_TOWARDZERO);
  // Cutting towards zero would turn 3.5 into 3 and the floor of -0.3, computed from -0.8, into 0.
  const Integer R3 = B.Round(3.5f), F = B.Floor(-0.3f);
  std::fesetround(Saved);
  EXPECT_EQ(R1, 2);
  EXPECT_EQ(R2, -4);
  EXPECT_EQ(T, 2);
  EXPECT_EQ(R3, 4);
  EXPECT_EQ(F, -1);
}

TEST(DSPBaseControl, RoundSaturatesOutsideTheIntegerRange) {
  EXPECT_EQ(DSPRoundEven(1e20), std::numeric_limits<Integer>::max());
  EXPECT_EQ(DSPRoundEven(-1e20), std::numeric_limits<Integer>::min());
  EXPECT_EQ(DSPRoundEven(std::numeric_limits<Double>::quiet_NaN()), 0);
  // Both limits are approached by a tie inside the range: 2147483646.5 goes down to the even
  // neighbour, and -2147483647.5 goes to the even minimum, which still fits.
  EXPECT_EQ(DSPRoundEven(2147483646.5), 2147483646);
  EXPECT_EQ(DSPRoundEven(-2147483647.5), -2147483648LL);
}

TEST(DSPBaseControl, SplitFracGivesWholeAndFractionalParts) {
  TDSPBaseControl B;
  // Starts at a value no case expects, so the first check proves that a whole part of 0 is really
  // written.
  Integer I = 99;
  EXPECT_EQ(B.SplitFrac(I, 0.0f), 0.0f);
  EXPECT_EQ(I, 0);
  EXPECT_NEAR(B.SplitFrac(I, 2.75f), 0.75f, 1e-6);
  EXPECT_EQ(I, 2);
  // The parts keep the argument's sign and add up to it: -1 and -0.25, not -2 and 0.75.
  EXPECT_NEAR(B.SplitFrac(I, -1.25f), -0.25f, 1e-6);
  EXPECT_EQ(I, -1);
}

// SplitFrac goes through the virtual operations, so a replacement is used.
class FloorTrunc : public TDSPBaseControl {
 public:
  // Rounds towards minus infinity, unlike the base class for negative arguments, so the two can be
  // told apart: -1.25 splits into -2 and 0.75 here.
  Integer Trunc(Single X) override { return static_cast<Integer>(std::floor(X)); }
  Single Frac(Single X) override { return X - std::floor(X); }
};

TEST(DSPBaseControl, SplitFracUsesTheReplacedOperations) {
  FloorTrunc B;
  Integer I = 0;
  EXPECT_NEAR(B.SplitFrac(I, -1.25f), 0.75f, 1e-6);
  EXPECT_EQ(I, -2);
}

TEST(DSPBaseControl, SignAndReciprocalOfZero) {
  TDSPBaseControl B;
  // Sign has no zero result: both zeros count as negative, and the smallest step above zero gives
  // 1.
  EXPECT_EQ(B.Sign(0.0f), -1);
  EXPECT_EQ(B.Sign(-0.0f), -1);
  EXPECT_EQ(B.Sign(1e-30f), 1);
  EXPECT_EQ(B.Sign(-7.0f), -1);
  // A zero of either sign gives 0 instead of an infinity, so callers need no test of their own
  // before dividing.
  EXPECT_EQ(B.SafeReciprocal(-0.0f), 0.0f);
  EXPECT_EQ(B.SafeReciprocal(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(B.SafeReciprocal(4.0f), 0.25f);
  EXPECT_FLOAT_EQ(B.SafeReciprocal(-0.5f), -2.0f);
}

TEST(DSPBaseControl, ClipTestsTheLowerLimitFirst) {
  TDSPBaseControl B;
  const struct {
    Integer V, Lo, Hi, Expect;
  } Cases[] = {{-5, 0, 10, 0}, {15, 0, 10, 10}, {7, 0, 10, 7}, {0, 0, 10, 0},
               // Lo above Hi: below Lo gives Lo, anything else Hi.
               {3, 10, 5, 10}, {20, 10, 5, 5}, {10, 10, 5, 5}, {7, 10, 5, 10}};
  for (const auto& C : Cases) {
    // The clip routines change their argument in place, so each type gets a fresh copy of the case
    // value. The same table must hold for all three types; its values are small whole numbers that
    // each type represents exactly.
    Integer I = C.V;
    B.ClipInteger(I, C.Lo, C.Hi);
    EXPECT_EQ(I, C.Expect) << C.V << " in " << C.Lo << ".." << C.Hi;
    SmallInt S = static_cast<SmallInt>(C.V);
    B.ClipSmallInt(S, static_cast<SmallInt>(C.Lo), static_cast<SmallInt>(C.Hi));
    EXPECT_EQ(S, C.Expect);
    Single F = static_cast<Single>(C.V);
    B.ClipSingle(F, static_cast<Single>(C.Lo), static_cast<Single>(C.Hi));
    EXPECT_EQ(F, static_cast<Single>(C.Expect));
  }
}

TEST(DSPBaseControl, PowerMapRangeAndLogs) {
  TDSPBaseControl B;
  EXPECT_EQ(B.Power(0, 2), 0.0f);
  EXPECT_EQ(B.Power(5, 0), 1.0f);
  // A zero exponent wins over a zero base: 0 to the power 0 is 1, while 0 to the power 2 is 0.
  EXPECT_EQ(B.Power(0, 0), 1.0f);
  EXPECT_NEAR(B.Power(2, 10), 1024.0f, 1e-2);
  EXPECT_NEAR(B.Power(9, 0.5f), 3.0f, 1e-5);
  // An empty source range would divide by zero; the start of the target range is returned whatever
  // the input.
  EXPECT_EQ(B.MapRange(123.0f, 4.0f, 4.0f, -1.0f, 1.0f), -1.0f);
  EXPECT_FLOAT_EQ(B.MapRange(5.0f, 0.0f, 10.0f, 100.0f, 200.0f), 150.0f);
  // A target range may run downwards: 0 lies halfway between -1 and 1, hence halfway from 1 to 0.
  EXPECT_FLOAT_EQ(B.MapRange(0.0f, -1.0f, 1.0f, 1.0f, 0.0f), 0.5f);
  EXPECT_NEAR(B.Log2(8.0f), 3.0f, 1e-6);
  EXPECT_NEAR(B.LogN(10.0f, 1000.0f), 3.0f, 1e-5);
  EXPECT_NEAR(B.Log10(1000.0f), 3.0f, 1e-5);
  EXPECT_NEAR(B.Log10(0.01f), -2.0f, 1e-5);
  // Accurate for tiny arguments, where log(1 + x) would lose every digit.
  EXPECT_NEAR(B.LnXP1(1e-7f) / 1e-7f, 1.0f, 1e-5);
  EXPECT_NEAR(B.LnXP1(1.0f), std::log(2.0), 1e-6);
}

TEST(DSPBaseControl, TrigonometryAndHyperbolic) {
  TDSPBaseControl B;
  const float Pi = 3.14159265f;
  EXPECT_FLOAT_EQ(B.Hypot(3, 4), 5.0f);
  EXPECT_FLOAT_EQ(B.Hypot(-4, 3), 5.0f);
  EXPECT_EQ(B.Hypot(0, 0), 0.0f);
  EXPECT_EQ(B.Hypot(-5, 0), 5.0f);
  EXPECT_NEAR(B.Hypot(1e20f, 1e20f), 1.41421356e20f, 1e14f);  // no overflow of the squares
  for (float X : {-1.0f, -0.5f, 0.0f, 0.3f, 1.0f}) {
    EXPECT_NEAR(B.ArcCos(X), std::acos(X), 1e-6) << X;
    EXPECT_NEAR(B.ArcSin(X), std::asin(X), 1e-6) << X;
  }
  EXPECT_NEAR(B.ArcTan2(1, 1), Pi / 4, 1e-6);
  EXPECT_NEAR(B.ArcTan2(-1, -1), -3 * Pi / 4, 1e-6);
  // The angle lies in (-pi, pi]: the negative axis is +pi for either zero.
  EXPECT_NEAR(B.ArcTan2(0.0f, -1.0f), Pi, 1e-6);
  // The standard atan2 returns -pi for a negative zero here, so a plain call of it would fail this
  // check.
  EXPECT_NEAR(B.ArcTan2(-0.0f, -1.0f), Pi, 1e-6);
  // The allowance grows with the result: sinh(10) is about 11013, where a fixed 1e-5 would be
  // finer than a Single can resolve.
  for (float X : {-3.0f, -0.5f, 0.0f, 0.25f, 2.0f, 10.0f})
    EXPECT_NEAR(B.Sinh(X), std::sinh(X), 1e-5 * (1 + std::fabs(std::sinh(X)))) << X;
  EXPECT_EQ(B.Sinh(-200.0f), 0.0f);  // e^X underflows to 0
  EXPECT_NEAR(B.Tan(Pi / 4), 1.0f, 1e-6);
  EXPECT_NEAR(B.Cotan(Pi / 4), 1.0f, 1e-6);
}

TEST(DSPBaseControl, FlushDenormalAndSmall) {
  TDSPBaseControl B;
  const struct {
    Single X;
    Single Denormal, Small;
  } Cases[] = {
      {1e-40f, 0, 0},           // denormal
      {-1e-40f, 0, 0},
      {5e-9f, 0, 0},            // inside (-1e-7, 1e-8)
      {-5e-8f, 0, 0},
      {2e-8f, 2e-8f, 0},        // above the narrow upper limit
      {-2e-7f, -2e-7f, 0},
      {-9e-6f, -9e-6f, 0},
      {2e-5f, 2e-5f, 2e-5f},
      {1.0f, 1.0f, 1.0f},
      {std::numeric_limits<Single>::min(), 0, 0},  // smallest normal, tiny anyway
  };
  for (const auto& C : Cases) {
    // Each routine works in place on its own copy, so the flush of one can't hide what the other
    // does. At 2e-8 they part: FlushDenormal keeps the value and FlushSmall clears it.
    Single D = C.X, S = C.X;
    B.FlushDenormal(D);
    B.FlushSmall(S);
    EXPECT_EQ(D, C.Denormal) << C.X;
    EXPECT_EQ(S, C.Small) << C.X;
  }
}

TEST(DSPBaseControl, NoteAndFrequencyConversions) {
  TDSPBaseControl B;
  const struct {
    Single Note, Hz;
  } Cases[] = {{69, 440}, {57, 220}, {81, 880}, {60, 261.625565f}, {0, 8.1757989f}, {-3, 6.875f}};
  for (const auto& C : Cases) {
    // Frequency is 440 * 2^((Note - 69) / 12). Note -3 lies 72 semitones, or six octaves, below
    // 69, giving 440 / 64 = 6.875 Hz, so notes below 0 are valid. The tolerance scales with the
    // frequency because a Single's precision is relative.
    EXPECT_NEAR(B.NoteToFrequency(C.Note), C.Hz, C.Hz * 2e-6) << C.Note;
    EXPECT_NEAR(B.FrequencyToNote(C.Hz), C.Note, 2e-4) << C.Hz;
  }
  EXPECT_NEAR(B.ScaledNoteFrequency(69, 0.5f), 220.0f, 1e-3);
}

TEST(DSPBaseControl, TableStepPlaysTheWantedNote) {
  TDSPBaseControl B;
  // A 100-sample cycle at 44100 Hz and step 1 sounds at 441 Hz.
  const Single Note441 = 69.0f + 12.0f * static_cast<Single>(std::log2(441.0 / 440.0));
  // The step is frequency * table length / rate: 441 * 100 / 44100 = 1. Twelve semitones up double
  // it, and twenty-four down quarter it.
  EXPECT_NEAR(B.NoteToTableStep(44100, Note441, 100.0f), 1.0f, 1e-4);
  EXPECT_NEAR(B.NoteToTableStep(44100, Note441 + 12, 100.0f), 2.0f, 2e-4);
  EXPECT_NEAR(B.NoteToTableStep(44100, Note441 - 24, 100.0f), 0.25f, 1e-4);
  // 440 Hz from a 2048-sample table at 48 kHz: step 440 * 2048 / 48000.
  EXPECT_NEAR(B.NoteToTableStep(48000, 69, 2048.0f), 440.0f * 2048 / 48000, 2e-3);
}

}  // namespace
