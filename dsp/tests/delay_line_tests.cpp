// Delay lines: buffer geometry, limits, and impulse responses against the
// textbook responses of each structure.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/delays/dspdelay.h"

namespace {

// Process's output for an impulse followed by zeros.
std::vector<float> Impulse(TDSPDelay& D, int Count) {
  std::vector<float> Out;
  for (int n = 0; n < Count; ++n) {
    D.FIn = n == 0 ? 1.0f : 0.0f;
    D.Process();
    Out.push_back(D.FOut);
  }
  return Out;
}

// Expected response: zeros except the given taps.
std::vector<float> Taps(int Count, std::initializer_list<std::pair<int, float>> T) {
  std::vector<float> R(static_cast<size_t>(Count), 0.0f);
  for (auto [At, V] : T) R[static_cast<size_t>(At)] = V;
  return R;
}

void ExpectResponse(const std::vector<float>& Got, const std::vector<float>& Want, const char* Name) {
  ASSERT_EQ(Got.size(), Want.size());
  for (size_t n = 0; n < Got.size(); ++n) ASSERT_NEAR(Got[n], Want[n], 1e-6) << Name << " sample " << n;
}

template <class D>
std::unique_ptr<D> At(int Rate) {
  auto P = std::make_unique<D>();
  P->SetOwnBuffers(true);
  P->SetSampleRate(Rate, 1);
  P->SetMaxLength(2048);
  return P;
}

TEST(DelayLines, GeometryAndLimitsAtBothRates) {
  struct Case {
    int Rate;
    int Buffer;
    float Default;  // 100 ms
  };
  for (const Case& C : {Case{44100, 90112, 4400}, Case{48000, 98304, 4800}}) {
    auto D = At<TDSPCombFilter>(C.Rate);
    EXPECT_EQ(D->FBufferLength, C.Buffer) << C.Rate;
    EXPECT_EQ(D->FBuffer.size(), static_cast<size_t>(C.Buffer + 18));
    EXPECT_EQ(D->FDelayLength, C.Default) << C.Rate;
    EXPECT_EQ(D->FLoopLength, static_cast<Integer>(C.Default));
    D->SetDelayTime(5000);  // past the 2048-ms buffer
    EXPECT_EQ(D->FDelayLength, C.Buffer - 2) << C.Rate;
    D->SetDelayTime(0);
    EXPECT_NEAR(D->FDelayLength, 1e-7 * (C.Rate / 1000), 1e-9);
    D->SetTimeUnit(1);
    D->SetDelayTime(0.5f);
    EXPECT_EQ(D->FDelayLength, C.Rate / 1000 * 500.0f) << C.Rate;
    D->SetFeedback(1.5f);
    EXPECT_FLOAT_EQ(D->FFeedback, 0.999f);
    D->SetFeedback(-3);
    EXPECT_FLOAT_EQ(D->FFeedback, -0.999f);
    D->SetMix(2);
    EXPECT_EQ(D->FWet, 1.0f);
    EXPECT_EQ(D->FDry, 0.0f);
    D->SetDecayProbability(-1);
    EXPECT_EQ(D->FDecayProbability, 0.0f);
  }
  // A new delay, before any rate is set, is the 44.1-kHz geometry.
  TDSPIntegerDelay Fresh;
  EXPECT_EQ(Fresh.FBufferLength, 90112);
  EXPECT_EQ(Fresh.FDelayLength, 4400);
}

TEST(DelayLines, ResizedBufferKeepsTheTimeLastSet) {
  auto D = At<TDSPIntegerDelay>(44100);
  D->SetDelayTime(10);
  D->SetMaxLength(20);
  EXPECT_EQ(D->FBufferLength, 880);
  EXPECT_EQ(D->FDelayLength, 440);
  D->SetDelayTime(500);
  EXPECT_EQ(D->FDelayLength, 878);
}

TEST(DelayLines, IntegerStructuresGiveTheirTextbookResponses) {
  const float G = 0.5f;
  // 1 ms = 44 samples.
  {
    auto D = At<TDSPIntegerDelay>(44100);
    D->SetDelayTime(1);
    ExpectResponse(Impulse(*D, 100), Taps(100, {{44, 1}}), "integer");
  }
  {
    auto D = At<TDSPLoopDelay>(44100);
    D->SetDelayTime(1);
    ExpectResponse(Impulse(*D, 100), Taps(100, {{44, 1}, {88, 0}}), "loop");
  }
  {
    auto D = At<TDSPCombFilter>(44100);
    D->SetDelayTime(1);
    D->SetFeedback(G);
    ExpectResponse(Impulse(*D, 140), Taps(140, {{44, 1}, {88, G}, {132, G * G}}), "comb");
  }
  {
    // All-pass: -g at once, then (1 - g^2) g^(k-1) every D samples.
    auto D = At<TDSPAllPassFilter>(44100);
    D->SetDelayTime(1);
    D->SetFeedback(G);
    ExpectResponse(Impulse(*D, 140), Taps(140, {{0, -G}, {44, 1 - G * G}, {88, (1 - G * G) * G}, {132, (1 - G * G) * G * G}}),
                   "all-pass");
  }
  {
    auto D = At<TDSPAllPassFilter2>(44100);
    D->SetDelayTime(1);
    D->SetFeedback(G);
    ExpectResponse(Impulse(*D, 140), Taps(140, {{0, -1}, {44, 1}, {88, G}, {132, G * G}}), "all-pass 2");
  }
  {
    // The loop is smoothed by a one-pole of wet/dry before the feedback.
    auto D = At<TDSPCombFilter2>(44100);
    D->SetDelayTime(1);
    D->SetFeedback(G);
    D->SetMix(0.5f);
    // Out at 44 is 1; the state becomes 0.5 and is fed back as 0.25 into
    // slot 0; at 45 .. 87 the state halves each sample and is fed back.
    auto R = Impulse(*D, 92);
    EXPECT_NEAR(R[44], 1.0f, 1e-6);
    EXPECT_NEAR(R[88], 0.25f, 1e-6);
    EXPECT_NEAR(R[89], 0.125f, 1e-6);
    EXPECT_NEAR(R[90], 0.0625f, 1e-6);
  }
}

TEST(DelayLines, FractionalDelaysInterpolateBetweenNeighbours) {
  // 0.125 ms = 5.5 samples: half the impulse at 5 and half at 6, on the
  // sample path and the inline time routine alike.
  auto D = At<TDSPFractionalDelay>(44100);
  D->SetDelayTime(0.125f);
  ExpectResponse(Impulse(*D, 12), Taps(12, {{5, 0.5f}, {6, 0.5f}}), "fractional");

  auto R = At<TDSPFractionalDelay>(44100);
  std::vector<float> In(44, 0.0f), Time(44, 0.125f);
  In[0] = 1;
  R->FInputs[0] = In.data();
  R->FInputs[1] = Time.data();
  std::vector<float> Got;
  for (SmallInt i = 0; i < 12; ++i) {
    CurrentSampleIndex = i;
    R->ProcessTimeInputSample();
    Got.push_back(R->FOutBuf[i]);
  }
  CurrentSampleIndex = 0;
  ExpectResponse(Got, Taps(12, {{5, 0.5f}, {6, 0.5f}}), "fractional routine");

  // A delay below one sample reads between the newest two samples.
  auto Short = At<TDSPFractionalDelay>(44100);
  Short->SetTimeUnit(1);
  Short->SetDelayTime(0.25f / 44000.0f);
  ExpectResponse(Impulse(*Short, 4), Taps(4, {{0, 0.75f}, {1, 0.25f}}), "sub-sample");
}

TEST(DelayLines, FractionalLoopsOfWholeLengthActLikeTheirIntegerForms) {
  // 0.25 ms = 11 samples; the loop holds 11 slots read at step 1.
  const float G = 0.5f;
  {
    auto D = At<TDSPFractionalLoopDelay>(44100);
    D->SetDelayTime(0.25f);
    EXPECT_EQ(D->FLoopLength, 11);
    EXPECT_FLOAT_EQ(D->FReadStep, 1.0f);
    ExpectResponse(Impulse(*D, 30), Taps(30, {{11, 1}, {22, 0}}), "fractional loop");
  }
  {
    auto D = At<TDSPCombFilterFrac>(44100);
    D->SetDelayTime(0.25f);
    D->SetFeedback(G);
    ExpectResponse(Impulse(*D, 40), Taps(40, {{11, 1}, {22, G}, {33, G * G}}), "comb frac");
  }
  {
    auto D = At<TDSPAllPassFilterFrac>(44100);
    D->SetDelayTime(0.25f);
    D->SetFeedback(G);
    ExpectResponse(Impulse(*D, 40), Taps(40, {{0, -G}, {11, 1 - G * G}, {22, (1 - G * G) * G}, {33, (1 - G * G) * G * G}}),
                   "all-pass frac");
  }
  {
    auto D = At<TDSPAllPassFilter2Frac>(44100);
    D->SetDelayTime(0.25f);
    D->SetFeedback(G);
    ExpectResponse(Impulse(*D, 40), Taps(40, {{0, -1}, {11, 1}, {22, G}, {33, G * G}}), "all-pass 2 frac");
  }
  {
    // A fractional length reads the loop faster than one slot per sample,
    // so the impulse returns after the delay length.
    auto D = At<TDSPFractionalLoopDelay>(44100);
    D->SetDelayTime(1);
    EXPECT_EQ(D->FLoopLength, 45);
    EXPECT_FLOAT_EQ(D->FReadStep, 45.0f / 44.0f);
    auto R = Impulse(*D, 60);
    int Peak = 1;
    for (int n = 1; n < 60; ++n)
      if (R[static_cast<size_t>(n)] > R[static_cast<size_t>(Peak)]) Peak = n;
    EXPECT_EQ(Peak, 44);
    EXPECT_NEAR(R[44], 1.0f, 1e-3);
  }
}

TEST(DelayLines, WaveguideTuningAndLoop) {
  auto W = At<TDSPWaveguideDelay>(44100);
  W->SetDelayTime(1);  // 44 samples
  W->SetTuneNote(69);
  // A table played at step 1 sounds at rate / length Hz.
  EXPECT_NEAR(W->FReadStep, 440.0 * 44.0 / 44100.0, 1e-5);
  EXPECT_EQ(W->FTuneNote, 69.0f);

  // The loop is written before it is read, and read at the slot just
  // written: with feedback 0 the output is the input itself, and the slot is
  // overwritten one loop later.
  auto Plain = At<TDSPWaveguideDelay>(44100);
  Plain->SetDelayTime(0.25f);  // 11 samples, loop of 11, step 1
  Plain->SetFeedback(0);
  ExpectResponse(Impulse(*Plain, 30), Taps(30, {{0, 1}}), "waveguide");
  // With feedback each slot is rewritten as the mean of itself and the slot
  // before it, times the feedback: a one-pole smear along the loop.
  auto Fb = At<TDSPWaveguideDelay>(44100);
  Fb->SetDelayTime(0.25f);
  Fb->SetFeedback(0.9f);
  auto R = Impulse(*Fb, 24);
  const double H = 0.45;  // 0.5 x feedback
  EXPECT_NEAR(R[0], 1.0, 1e-6);
  EXPECT_NEAR(R[1], H, 1e-6);
  EXPECT_NEAR(R[2], H * H, 1e-6);
  EXPECT_NEAR(R[11], (1 + std::pow(H, 10)) * H, 1e-6);
}

TEST(DelayLines, WaveguideWithoutDecayReplaysItsLoop) {
  for (int Kind = 0; Kind < 2; ++Kind) {
    std::unique_ptr<TDSPWaveguideDelay> W;
    if (Kind == 0) W = At<TDSPWaveGuideDelay2>(44100);
    else W = At<TDSPWaveGuideDelayFM2>(44100);
    W->SetDelayTime(0.25f);
    W->SetFeedback(0.99f);
    for (int n = 0; n < 11; ++n) {
      W->FIn = static_cast<float>(n + 1);
      W->Process();
    }
    W->SetDecayProbability(0);
    const std::vector<float> Loop(W->FBuffer.begin(), W->FBuffer.begin() + 11);
    std::vector<float> First, Second;
    for (int n = 0; n < 22; ++n) {
      W->FIn = 100.0f;  // ignored: nothing is written
      W->Process();
      (n < 11 ? First : Second).push_back(W->FOut);
    }
    EXPECT_EQ(First, Second) << Kind;
    EXPECT_EQ(std::vector<float>(W->FBuffer.begin(), W->FBuffer.begin() + 11), Loop) << Kind;
  }
}

TEST(DelayLines, ModulatedWaveguideOffsetOfOneLoopReadsTheSame) {
  auto A = At<TDSPWaveGuideDelayFM1>(44100);
  auto B = At<TDSPWaveGuideDelayFM1>(44100);
  for (auto* W : {A.get(), B.get()}) {
    W->SetDelayTime(1);
    W->SetFeedback(0.95f);
  }
  A->SetReadOffset(0);
  B->SetReadOffset(static_cast<float>(B->FLoopLength));
  for (int n = 0; n < 300; ++n) {
    const float X = std::sin(n * 0.3f);
    A->FIn = X;
    B->FIn = X;
    A->Process();
    B->Process();
    ASSERT_NEAR(A->FOut, B->FOut, 1e-5) << n;
  }
  // A negative offset wraps into the loop as well.
  B->SetReadOffset(-static_cast<float>(B->FLoopLength));
  A->Process();
  B->Process();
  EXPECT_NEAR(A->FOut, B->FOut, 1e-5);
}

TEST(DelayLines, InputRoutinesApplyParametersOnChange) {
  auto D = At<TDSPCombFilter>(44100);
  std::vector<float> In(44, 0.0f), Time(44, 1.0f), Feedback(44, 2.0f), Mix(44, 0.25f);
  D->FInputs[0] = In.data();
  D->FInputs[1] = Time.data();
  D->FInputs[2] = Feedback.data();
  D->FInputs[3] = Mix.data();
  D->ProcessTimeFeedbackMixInputBlock();
  EXPECT_EQ(D->FDelayLength, 44.0f);
  EXPECT_FLOAT_EQ(D->FFeedback, 0.999f);
  EXPECT_EQ(D->FWet, 0.25f);

  auto W = At<TDSPWaveGuideDelayFM1>(44100);
  std::vector<float> Tune(44, 69.0f), Offset(44, 3.0f), Decay(44, 2.0f);
  W->FInputs[0] = In.data();
  W->FInputs[1] = Time.data();
  W->FInputs[2] = Feedback.data();
  W->FInputs[3] = Tune.data();
  W->FInputs[4] = Offset.data();
  W->FInputs[5] = Decay.data();
  W->ProcessAllInputsBlock();
  EXPECT_EQ(W->FTuneNote, 69.0f);
  EXPECT_EQ(W->FReadOffset, 3.0f);
  EXPECT_EQ(W->FDecayProbability, 2.0f);  // the all-inputs routine does not clamp
  EXPECT_NEAR(W->FReadStep, 440.0 * 44.0 / 44100.0, 1e-5);
}

TEST(DelayLines, ResetKeepsTheBuffer) {
  auto D = At<TDSPIntegerDelay>(44100);
  D->SetDelayTime(1);
  D->FIn = 1;
  D->Process();
  D->Reset();
  EXPECT_EQ(D->FOut, 0.0f);
  std::vector<float> R;
  for (int n = 1; n <= 44; ++n) {
    D->FIn = 0;
    D->Process();
    R.push_back(D->FOut);
  }
  EXPECT_EQ(R.back(), 1.0f);
}

}  // namespace
