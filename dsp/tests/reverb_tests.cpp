// Reverb kernels: line lengths at both rates, limits, and responses against
// textbook comb and all-pass recursions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/reverbs/reverbs.h"

namespace {

// Textbook feedback comb (y = v[n - D], v = x + g v[n - D]) and the
// all-pass of the same delay (y = v[n - D] - g v, v = x + g v[n - D]), run
// over whole signals.
std::vector<double> Comb(const std::vector<double>& X, int D, double G) {
  std::vector<double> V(X.size()), Y(X.size());
  for (size_t n = 0; n < X.size(); ++n) {
    const double Back = n >= static_cast<size_t>(D) ? V[n - D] : 0.0;
    V[n] = X[n] + G * Back;
    Y[n] = Back;
  }
  return Y;
}

std::vector<double> AllPass(const std::vector<double>& X, int D, double G) {
  std::vector<double> V(X.size()), Y(X.size());
  for (size_t n = 0; n < X.size(); ++n) {
    const double Back = n >= static_cast<size_t>(D) ? V[n - D] : 0.0;
    V[n] = X[n] + G * Back;
    Y[n] = Back - G * V[n];
  }
  return Y;
}

TEST(Reverbs, SchroederLinesFollowTheRate) {
  for (int Rate : {44100, 48000}) {
    TDSPSchroederReverb R;
    R.SetSampleRate(Rate, 1);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(R.Delay(k).FBufferLength, 2048 * (Rate / 1000)) << Rate << " delay " << k;
      EXPECT_EQ(R.Delay(k).FDelayLength, 100.0f * (Rate / 1000)) << Rate << " delay " << k;
    }
    R.SetMaxLengthAll(50);
    EXPECT_EQ(R.Delay(5).FBufferLength, 50 * (Rate / 1000));
    // The 100-ms time no longer fits: the longest delay the buffer holds.
    EXPECT_EQ(R.Delay(5).FDelayLength, static_cast<float>(50 * (Rate / 1000) - 2));
  }
}

TEST(Reverbs, SchroederMixLimitsAndInputs) {
  TDSPSchroederReverb R;
  R.SetMix(1.5f);
  EXPECT_FLOAT_EQ(R.FMix, 0.9999f);
  R.SetMix(-1);
  EXPECT_FLOAT_EQ(R.FMix, 0.0001f);
  EXPECT_EQ(R.FInputs[1], HundredBlock);
  EXPECT_EQ(R.FInputs[12], HalfBlock);

  R.SetOwnBuffers(true);
  R.SetSampleRate(44100, 1);
  std::vector<float> In(44, 0.0f);
  std::vector<std::vector<float>> Params;
  for (int k = 0; k < 6; ++k) {
    Params.push_back(std::vector<float>(44, 1.0f + k));      // time, ms
    Params.push_back(std::vector<float>(44, 0.1f * (k + 1)));  // feedback
  }
  R.FInputs[0] = In.data();
  for (int k = 0; k < 12; ++k) R.FInputs[k + 1] = Params[static_cast<size_t>(k)].data();
  R.ProcessInputBlock2();
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(R.Delay(k).FDelayLength, 44.0f * (1 + k));
    EXPECT_FLOAT_EQ(R.Delay(k).FFeedback, 0.1f * (k + 1));
  }
  Params[1][0] = 0.9f;  // feedback of comb 0
  Params[0][0] = 9.0f;  // its time: not read by the feedback-only routine
  R.ProcessInputBlock3();
  EXPECT_FLOAT_EQ(R.Delay(0).FFeedback, 0.9f);
  EXPECT_EQ(R.Delay(0).FDelayLength, 44.0f);
}

TEST(Reverbs, SchroederMatchesCombsIntoAllPasses) {
  TDSPSchroederReverb R;
  R.SetSampleRate(44100, 1);
  R.SetMaxLengthAll(20);
  const int Times[6] = {1, 2, 3, 5, 1, 2};  // ms: 44, 88, 132, 220 and 44, 88 samples
  const float Gains[6] = {0.7f, 0.6f, 0.5f, 0.4f, 0.5f, 0.3f};
  for (int k = 0; k < 6; ++k) {
    R.Delay(k).SetDelayTime(static_cast<float>(Times[k]));
    R.Delay(k).SetFeedback(Gains[k]);
  }
  R.SetMix(0.6f);
  std::vector<double> X(2000, 0.0);
  X[0] = 1;
  X[7] = -0.5;
  std::vector<double> Sum(X.size(), 0.0);
  for (int k = 0; k < 4; ++k) {
    auto C = Comb(X, Times[k] * 44, Gains[k]);
    for (size_t n = 0; n < X.size(); ++n) Sum[n] += C[n];
  }
  for (double& S : Sum) S *= 0.25 * 0.6;
  const auto Want = AllPass(AllPass(Sum, Times[4] * 44, Gains[4]), Times[5] * 44, Gains[5]);
  for (size_t n = 0; n < X.size(); ++n) {
    R.FIn = static_cast<float>(X[n]);
    R.Process();
    const double W = std::fabs(Want[n]) < 1e-7 ? 0.0 : Want[n];
    ASSERT_NEAR(R.FOut, W, 1e-5) << n;
  }
}

TEST(Reverbs, SchroederFlushesOutputsBelowTheFloor) {
  TDSPSchroederReverb R;
  R.SetSampleRate(44100, 1);
  R.SetMaxLengthAll(10);
  for (int k = 0; k < 6; ++k) {
    R.Delay(k).SetDelayTime(0.1f);
    R.Delay(k).SetFeedback(0.5f);
  }
  for (int n = 0; n < 200; ++n) {
    R.FIn = 1e-8f;
    R.Process();
    ASSERT_EQ(R.FOut, 0.0f) << n;
  }
}

TEST(Reverbs, QNReverb1LinesAtBothRates) {
  const int MaxMs[8] = {50, 60, 100, 170, 20, 90, 50, 160};
  const int TimeMs[8] = {20, 40, 80, 160, 10, 80, 40, 150};
  for (int Rate : {44100, 48000}) {
    TDSPQNReverb1 R;
    R.SetSampleRate(Rate, 1);
    const int PerMs = Rate / 1000;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(R.FCombs[k].FBufferLength, MaxMs[k] * PerMs) << Rate << " comb " << k;
      EXPECT_EQ(R.FCombs[k].FLoopLength, TimeMs[k] * PerMs) << Rate << " comb " << k;
      EXPECT_EQ(R.FAllPasses[k].FBufferLength, MaxMs[4 + k] * PerMs) << Rate << " all-pass " << k;
      EXPECT_EQ(R.FAllPasses[k].FLoopLength, TimeMs[4 + k] * PerMs) << Rate << " all-pass " << k;
    }
  }
}

TEST(Reverbs, QNReverb1SettersClampAndApplyDecay) {
  TDSPQNReverb1 R;
  const float Cutoff = R.FLowPass.Cutoff();
  R.SetDampFrequency(256);  // already stored: the low-pass keeps its own cutoff
  EXPECT_EQ(R.FLowPass.Cutoff(), Cutoff);
  R.SetDampFrequency(5);
  EXPECT_EQ(R.FDampFrequency, 10.0f);
  EXPECT_EQ(R.FLowPass.Cutoff(), 10.0f);
  R.SetDampFrequency(1000);
  EXPECT_EQ(R.FLowPass.Cutoff(), 1000.0f);
  R.SetFeedback(3);
  EXPECT_FLOAT_EQ(R.FFeedback, 0.999f);
  R.SetDecay(2);
  EXPECT_FLOAT_EQ(R.FDecay, 0.999f);
  EXPECT_FLOAT_EQ(R.FCombs[0].FFeedback, 0.5f);
  EXPECT_FLOAT_EQ(R.FCombs[1].FFeedback, 0.999f);
  EXPECT_FLOAT_EQ(R.FCombs[2].FFeedback, 0.5f);
  EXPECT_FLOAT_EQ(R.FCombs[3].FFeedback, 0.999f);
  EXPECT_FLOAT_EQ(R.FAllPasses[0].FFeedback, 0.999f);
  EXPECT_FLOAT_EQ(R.FAllPasses[1].FFeedback, 0.5f);
  EXPECT_FLOAT_EQ(R.FAllPasses[2].FFeedback, 0.999f);
  EXPECT_FLOAT_EQ(R.FAllPasses[3].FFeedback, 0.5f);
}

TEST(Reverbs, QNReverb1FirstEchoesFollowTheNetwork) {
  // Nothing reaches the output before the shortest path (comb 1, 20 ms, and
  // all-pass 3) except the direct term through all-passes 3 and 4.
  TDSPQNReverb1 R;
  R.SetSampleRate(44100, 1);
  R.SetFeedback(0);
  // Sample 0: combs and all-passes 1, 2 give 0; f = 1.3; all-pass 3 gets
  // 0.65 and gives -g x 0.65; all-pass 4 gets (0 - 1.3 + that) x 0.333.
  R.FIn = 1;
  R.Process();
  const double G = 0.175;   // all-pass 3's feedback is the decay
  const double A3 = -G * 0.65;
  const double In4 = (0 - 1.3 + A3) * 0.333;
  EXPECT_NEAR(R.FOut, -0.5 * In4, 1e-6);  // all-pass 4's feedback is 0.5
}

TEST(Reverbs, FreeverbCoefficientsAndLines) {
  TDSPFreeverb F;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(F.FCombs[k].FSize, TDSPFreeverb::CombTuning[k]);
  EXPECT_EQ(F.FCombs[0].FSize, 1116);
  EXPECT_EQ(F.FAllpasses[3].FSize, 225);
  EXPECT_EQ(F.FCombs[0].FFeedback, 0.0f);
  F.SetRoomSize(1);
  EXPECT_FLOAT_EQ(F.FRoomSize, 0.9999f);
  F.SetRoomSize(2);
  EXPECT_FLOAT_EQ(F.FRoomSize, 1.0f);
  F.SetDamp(0.25f);
  EXPECT_FLOAT_EQ(F.FDamping, 0.3f);
  for (auto& C : F.FCombs) {
    EXPECT_FLOAT_EQ(C.FFeedback, 1.0f);
    EXPECT_FLOAT_EQ(C.FDamp1, 0.3f);
    EXPECT_FLOAT_EQ(C.FDamp2, 0.7f);
  }
  F.SetRoomSize(0.5f);
  F.SetFreeze(0.5f);
  for (auto& C : F.FCombs) {
    EXPECT_EQ(C.FFeedback, 1.0f);
    EXPECT_EQ(C.FDamp1, 0.0f);
    EXPECT_EQ(C.FDamp2, 1.0f);
  }
  F.SetFreeze(0);
  EXPECT_FLOAT_EQ(F.FCombs[2].FFeedback, 0.84995f);
  for (auto& A : F.FAllpasses) EXPECT_EQ(A.FFeedback, 0.0f);

  // The spread is added at the next build; the lines do not follow the rate.
  F.FSpread = 23;
  F.SetSampleRate(48000, 1);
  EXPECT_EQ(F.FCombs[7].FSize, 1617);
  F.BuildDelayLines();
  EXPECT_EQ(F.FCombs[7].FSize, 1640);
  EXPECT_EQ(F.FAllpasses[0].FSize, 579);
}

TEST(Reverbs, FreeverbCombIsADampedFeedbackComb) {
  TDSPComb C;
  C.SetBufferSize(10);
  C.SetFeedback(0.5f);
  C.SetDamp(0.5f);
  // Out at 10 is the impulse; the store (a one-pole of the output) is fed
  // back: slot k gets 0.5 x store, store = 0.5 o + 0.5 store.
  std::vector<float> Out;
  for (int n = 0; n < 25; ++n) {
    C.FIn = n == 0 ? 1.0f : 0.0f;
    C.Process();
    Out.push_back(C.FOut);
  }
  EXPECT_EQ(Out[9], 0.0f);
  EXPECT_FLOAT_EQ(Out[10], 1.0f);
  EXPECT_FLOAT_EQ(Out[20], 0.25f);    // store 0.5 at n = 10, times feedback
  EXPECT_FLOAT_EQ(Out[21], 0.125f);   // store 0.25 at n = 11
  EXPECT_FLOAT_EQ(Out[22], 0.0625f);

  TDSPAllpass A;
  A.SetBufferSize(4);
  std::vector<float> AOut;
  for (int n = 0; n < 9; ++n) {
    A.FIn = n == 0 ? 1.0f : 0.0f;
    A.Process();
    AOut.push_back(A.FOut);
  }
  EXPECT_EQ(AOut[0], -1.0f);  // feedback 0: the delayed input less the input
  EXPECT_EQ(AOut[4], 1.0f);
  EXPECT_EQ(AOut[8], 0.0f);

  // Shrinking restarts a position past the end and keeps the contents.
  C.FPosition = 8;
  C.FBuffer[2] = 0.75f;
  C.SetBufferSize(5);
  EXPECT_EQ(C.FPosition, 0);
  EXPECT_EQ(C.FBuffer[2], 0.75f);
}

TEST(Reverbs, FreeverbSumsTheCombsIntoTheAllPasses) {
  TDSPFreeverb F;
  F.SetRoomSize(0.5f);
  F.SetDamp(0.5f);
  // The first echo of every comb arrives at its length; nothing before the
  // shortest one except the all-passes' direct terms.
  std::vector<float> Out;
  for (int n = 0; n < 1200; ++n) {
    F.FIn = n == 0 ? 1.0f : 0.0f;
    F.Process();
    Out.push_back(F.FOut);
  }
  // The combs give 0 until the shortest of them returns the impulse, so the
  // all-passes (feedback 0: delayed input less input) give 0 as well.
  for (int n = 0; n < 1116; ++n) ASSERT_EQ(Out[static_cast<size_t>(n)], 0.0f) << n;
  // At 1116 the first comb's impulse enters the chain: four all-passes of
  // feedback 0 pass it as -1 x -1 x -1 x -1.
  EXPECT_FLOAT_EQ(Out[1116], 1.0f);
}

}  // namespace
