// Synthesis ToolKit base blocks: filter recursion, delay lines, reverb line
// lengths, chorus and pitch shifter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/stk/stkeffects.h"
#include "foundation/base/qnmessages.h"

namespace {

// Checks the Synthesis ToolKit blocks through impulse responses, constant input and their stored
// fields. Impulse feeds a 1 followed by zeros to anything derived from TDSPControl and returns one
// output per sample, so index n of the result is the response n samples later. It does not clear
// the block first, so whatever an earlier run left inside can still sound. The delay line tests
// come first, and the reverb and chorus tests then rely on the same convention of a buffer one
// sample longer than its longest delay.
std::vector<float> Impulse(TDSPControl& K, int Count) {
  std::vector<float> Out;
  for (int n = 0; n < Count; ++n) {
    K.FIn = n == 0 ? 1.0f : 0.0f;
    K.Process();
    Out.push_back(K.FOut);
  }
  return Out;
}

TEST(StkBlocks, FilterNormalisesAndRunsTheDirectForm) {
  TDSPSTK_Filter F;
  const Single B[] = {2, 4};
  const Single A[] = {2, 1};
  // Both sets are divided by A[0] = 2, giving B = {1, 2} and A = {1, 0.5}.
  F.SetCoefficients(2, B, 2, A);
  EXPECT_FLOAT_EQ(F.FB[0], 1);
  EXPECT_FLOAT_EQ(F.FB[1], 2);
  EXPECT_FLOAT_EQ(F.FA[0], 1);
  EXPECT_FLOAT_EQ(F.FA[1], 0.5f);
  // y[n] = x[n] + 2 x[n-1] - 0.5 y[n-1]
  const auto R = Impulse(F, 5);
  // Traced: y[1] = 2 - 0.5 x 1 = 1.5, y[2] = -0.5 x 1.5 = -0.75, and each later value is -0.5
  // times the one before.
  const float Want[] = {1, 1.5f, -0.75f, 0.375f, -0.1875f};
  for (int n = 0; n < 5; ++n) EXPECT_FLOAT_EQ(R[static_cast<size_t>(n)], Want[n]) << n;
  F.SetGain(2);
  // Without this the last output, -0.1875, would feed back and add 0.09375 to the next sample. The
  // result of 2 also shows that clearing keeps the gain.
  F.Clear();
  EXPECT_FLOAT_EQ(Impulse(F, 1)[0], 2.0f);
}

TEST(StkBlocks, IntegerDelayLimitsAndDelays) {
  TDSPSTK_DElay D;
  // One slot more than the longest delay, 4096, which is where the request for 5000 ends up.
  EXPECT_EQ(D.FSize, 4097);
  EXPECT_EQ(D.GetDelay(), 2000);
  D.SetDelay(5000);
  EXPECT_EQ(D.GetDelay(), 4096);
  D.SetDelay(-3);
  EXPECT_EQ(D.GetDelay(), 0);
  D.SetMaxDelay(20, 10);
  const auto R = Impulse(D, 25);
  for (int n = 0; n < 25; ++n) EXPECT_EQ(R[static_cast<size_t>(n)], n == 10 ? 1.0f : 0.0f) << n;
  D.SetMaxDelay(20, 50);  // beyond the line: its whole length
  EXPECT_EQ(D.GetDelay(), 20);
  const auto L = Impulse(D, 25);
  EXPECT_EQ(L[20], 1.0f);
}

TEST(StkBlocks, LinearDelaySplitsAFractionalDelay) {
  TDSPSTK_DelayL D;
  D.SetMaxDelay(20, 2.5f);
  EXPECT_FLOAT_EQ(D.GetDelay(), 2.5f);
  const auto R = Impulse(D, 6);
  // A delay of 2.5 puts half of the impulse at sample 2 and half at sample 3.
  const float Want[] = {0, 0, 0.5f, 0.5f, 0, 0};
  for (int n = 0; n < 6; ++n) EXPECT_FLOAT_EQ(R[static_cast<size_t>(n)], Want[n]) << n;
  // The same delay again changes nothing (the pointer is not moved).
  const Integer Read = D.FReadIndex;
  D.SetDelay(2.5f);
  EXPECT_EQ(D.FReadIndex, Read);
}

TEST(StkBlocks, AllPassDelayHasUnitDcGainAndAHalfSampleFloor) {
  TDSPSTK_DElayA D;
  EXPECT_EQ(D.FSize, 201);
  EXPECT_FLOAT_EQ(D.GetDelay(), 100);
  D.SetDelay(0.2f);
  EXPECT_FLOAT_EQ(D.GetDelay(), 0.5f);
  D.SetMaxDelay(50, 10.3f);
  // The fractional part is made by a first-order all-pass of coefficient
  // (1 - a) / (1 + a) with a in [0.5, 1.5).
  EXPECT_NEAR(D.FAllPassCoefficient, (1 - D.FAlpha) / (1 + D.FAlpha), 1e-7);
  // Over this range the coefficient runs from 1/3 down to just above -0.2, well inside the unit
  // circle, so the all-pass settles quickly. The floor of 0.5 on the delay keeps the range
  // reachable.
  EXPECT_GE(D.FAlpha, 0.5f);
  EXPECT_LT(D.FAlpha, 1.5f);
  float Y = 0;
  // 400 samples are many times the 10.3-sample delay, so only the steady value is left to compare
  // with 1.
  for (int n = 0; n < 400; ++n) {
    D.FIn = 1;
    D.Process();
    Y = D.FOut;
  }
  EXPECT_NEAR(Y, 1.0f, 1e-5);
}

TEST(StkBlocks, EmptyLineReportsItLoopInsteadOfHanging) {
  std::vector<std::string> Shown;
  // The handler holds a reference to Shown and is installed outside this test's scope, so it must
  // be removed before Shown is destroyed.
  SetErrorMessageHandler([&](const std::string& T) { Shown.push_back(T); });
  TDSPSTK_DElay D;
  D.SetMaxDelay(-1, 5);
  // Reset before the assertions: a failing ASSERT returns from the test at once and would leave
  // the handler pointing at a dead vector.
  SetErrorMessageHandler(nullptr);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "it loop");
}

TEST(StkBlocks, IsPrime) {
  struct Case {
    int N;
    bool Prime;
  };
  // The squares 9, 25 and 49 catch a divisor search that stops just short of the square root. 385
  // = 5 x 7 x 11 and 2465 = 5 x 17 x 29 are odd composites near the line lengths used below.
  for (const Case& C : {Case{2, true}, Case{3, true}, Case{9, false}, Case{25, false}, Case{49, false},
                        Case{353, true}, Case{389, true}, Case{385, false}, Case{2467, true}, Case{2465, false}}) {
    EXPECT_EQ(TDSPSTK_Reverb::IsPrime(C.N), C.Prime) << C.N;
  }
}

TEST(StkBlocks, ReverbLinesAreScaledToPrimes) {
  struct Case {
    int Rate;
    std::vector<int> PRC;
    std::vector<int> NRevCombs;
  };
  // The 48 kHz lengths are the 44.1 kHz ones scaled and raised to a prime: 353 x 48000 / 44100 =
  // 384.2, and the next prime is 389.
  const Case Cases[] = {
      {44100, {353, 1097, 1777, 2137}, {2467, 2753, 3217, 3533, 3877, 4127}},
      {48000, {389, 1201, 1949, 2333}, {2683, 2999, 3499, 3847, 4217, 4493}},
  };
  for (const Case& C : Cases) {
    TDSPSTK_PRCRev P;
    P.SetSampleRate(C.Rate, 1);
    EXPECT_EQ(P.FAllPassDelays[0].FSize, C.PRC[0] + 1) << C.Rate;
    EXPECT_EQ(P.FAllPassDelays[1].FSize, C.PRC[1] + 1) << C.Rate;
    EXPECT_EQ(P.FCombDelays[0].FSize, C.PRC[2] + 1) << C.Rate;
    EXPECT_EQ(P.FCombDelays[1].FSize, C.PRC[3] + 1) << C.Rate;
    EXPECT_EQ(P.FCombDelays[1].GetDelay(), C.PRC[3]) << C.Rate;
    // Comb gain for a 60-dB decay over T60 seconds.
    EXPECT_NEAR(P.FCombCoefficients[0], std::pow(10.0, -3.0 * C.PRC[2] / (0.05 * C.Rate)), 1e-6);
    EXPECT_FLOAT_EQ(P.FEffectMix, 0.5f);

    TDSPSTK_NRev N;
    N.SetSampleRate(C.Rate, 1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(N.FCombDelays[k].GetDelay(), C.NRevCombs[static_cast<size_t>(k)]) << C.Rate;
    // NRev starts fully dry while PRCRev starts at 0.5; the next two tests build on these
    // defaults.
    EXPECT_EQ(N.FEffectMix, 0.0f);
  }
}

TEST(StkBlocks, ReverbsWithoutEffectPassTheInput) {
  TDSPSTK_PRCRev P;
  // Only PRCRev needs this, as NRev already starts at 0.
  P.SetEffectMix(0);
  TDSPSTK_NRev N;
  for (float X : {0.5f, -0.25f, 1.0f}) {
    P.FIn = X;
    P.Process();
    EXPECT_FLOAT_EQ(P.FOut, X);
    N.FIn = X;
    N.Process();
    EXPECT_FLOAT_EQ(N.FOut, X);
  }
}

TEST(StkBlocks, PRCRevFirstSampleIsTheAllPassDirectTerm) {
  TDSPSTK_PRCRev P;
  // All lines empty: the all-passes pass -g x (g x 0 + x) terms into the
  // combs, whose outputs are still 0; only the dry half remains.
  P.FIn = 1;
  P.Process();
  EXPECT_FLOAT_EQ(P.FOut, 0.5f);
}

TEST(StkBlocks, ChorusAndPitchShifterSetters) {
  TDSPSTK_Chorus C;
  C.SetEffectMix(1.5f);
  EXPECT_EQ(C.FEffectMix, 1.0f);
  C.SetEffectMix(-1);
  EXPECT_EQ(C.FEffectMix, 0.0f);
  // 1.414 x 45 + 2 = 65.63 rounds to 66, plus the extra slot makes 67.
  EXPECT_EQ(C.FDelays[0].FSize, DSPRoundEven(1.414 * 45 + 2) + 1);
  EXPECT_EQ(C.FDelays[1].FSize, 48);
  C.SetModFrequency(2);
  EXPECT_FLOAT_EQ(C.FMods[1].FFrequency, 2 * 1.1111f);
  // Mix 0: the chorus is dry.
  C.FIn = 0.3f;
  // The mix is still 0 here from the clamped -1 above.
  C.Process();
  EXPECT_FLOAT_EQ(C.FOut, 0.3f);

  TDSPSTK_PitShift S;
  S.SetShift(1);
  // The rate is 1 minus the shift: a shift of 1 leaves both delays standing still, and 1.5 gives
  // -0.5.
  EXPECT_EQ(S.FRate, 0.0f);
  for (int n = 0; n < 10; ++n) {
    S.FIn = 1;
    S.Process();
  }
  // The two delays sit 500 apart, half of the 1000-sample range from 12 to 1012. The second is at
  // the end of the range, where its envelope is 0, so its jump back is not heard.
  EXPECT_EQ(S.FDelay1, 512.0f);
  EXPECT_EQ(S.FDelay2, 1012.0f);
  EXPECT_FLOAT_EQ(S.FEnvelope2, 0.0f);
  S.SetShift(1.5f);
  EXPECT_FLOAT_EQ(S.FRate, -0.5f);
  S.SetEffectMix(3);
  EXPECT_EQ(S.FEffectMix, 1.0f);
}

TEST(StkBlocks, ChorusSweepsItsDelaysWithTheModulators) {
  TDSPSTK_Chorus C;
  C.SetModFrequency(1000);  // a quarter cycle every 11 samples at 44.1 kHz
  C.SetModDepth(0.1f);
  const double B = 45;
  // Start values beyond any delay, so the first sample replaces both.
  double Low = 1e9, High = -1e9;
  for (int n = 0; n < 200; ++n) {
    C.FIn = 0;
    C.Process();
    Low = std::min<double>(Low, C.FDelays[0].GetDelay());
    High = std::max<double>(High, C.FDelays[0].GetDelay());
  }
  // Line 1 swings around 0.707 B by the depth times the modulator's peak
  // (the sine table's full scale of about 2).
  EXPECT_NEAR(High, 0.707 * B * (1 + 0.1 * 2), 0.2);
  // 0.707 x 45 = 31.8, so the swing runs from about 25.5 to 38.2. The tolerance allows for samples
  // that miss the exact peak.
  EXPECT_NEAR(Low, 0.707 * B * (1 - 0.1 * 2), 0.2);
}

TEST(StkBlocks, PitchShifterSweepsWithinItsRange) {
  TDSPSTK_PitShift S;
  S.SetShift(0.5f);  // rate 0.5 sample per sample
  // 5000 samples at 0.5 each move the delays by 2500, so both wrap at least twice within the run.
  for (int n = 0; n < 5000; ++n) {
    S.FIn = std::sin(n * 0.05f);
    S.Process();
    ASSERT_GE(S.FDelay1, 12.0f);
    ASSERT_LE(S.FDelay1, 1012.0f);
    ASSERT_GE(S.FDelay2, 12.0f);
    ASSERT_LE(S.FDelay2, 1012.0f);
    // The envelopes always add up to 1, so one delay fades in exactly as the other fades out.
    ASSERT_NEAR(S.FEnvelope1 + S.FEnvelope2, 1.0f, 1e-6);
  }
}

TEST(StkBlocks, InstrumentBaseStartsSilent) {
  TDSPSTK_Instrmnt I;
  // Neither call gives the base class anything to sound, so the output keeps its initial 0.
  I.NoteOn(440, 1);
  I.ControlChange(1, 64);
  EXPECT_EQ(I.FOut, 0.0f);
}

}  // namespace
