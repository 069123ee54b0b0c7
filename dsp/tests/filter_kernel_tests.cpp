// Filter parameters, type numbers and block handling.
#include <gtest/gtest.h>

#include <cmath>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "dsp/filters/biquadfilters.h"
#include "dsp/filters/butterworth.h"
#include "dsp/filters/multifilter.h"
#include "dsp/filters/onepolefilters.h"
#include "dsp/filters/rbjfilters.h"
#include "dsp/filters/resonantfilters.h"

namespace {

// Counts coefficient updates.
class TCountingFilter : public TRBJFilterLP {
 public:
  int Updates = 0;
  // Still runs the real update, so the filter behaves as usual while its updates are counted.
  void UpdateCoefficients() override {
    ++Updates;
    TRBJFilterLP::UpdateCoefficients();
  }
};

TEST(FilterParameters, SettersClampAndSkipUnchangedValues) {
  TCountingFilter F;
  F.SetSampleRate(44100, 1);
  // Setting the sample rate may update the coefficients as well, so counting starts only after it.
  F.Updates = 0;
  F.SetCutoff(1234);
  // The repeated value must not cost a second update, which is why the count below is 1 and not 2.
  F.SetCutoff(1234);
  EXPECT_EQ(F.Updates, 1);
  F.SetCutoff(30000);
  // The upper limit is half the sample rate.
  EXPECT_FLOAT_EQ(F.Cutoff(), 22050.0f);
  F.SetResonance(0);
  EXPECT_FLOAT_EQ(F.Resonance(), 0.001f);
  F.SetBandwidth(2);
  EXPECT_FLOAT_EQ(F.Bandwidth(), 0.999f);
}

TEST(FilterParameters, CookbookWithZeroA0OutputsZero) {
  TRBJFilterLP F;
  F.SetSampleRate(44100, 1);
  // Normalising divides by this coefficient. With 0 the filter must fall silent rather than pass
  // on infinities or NaN, and a NaN would fail the comparison with 0 as well.
  F.FA0 = 0;
  F.NormalizeCoefficients();
  for (float X : {1.0f, -0.5f, 0.25f}) {
    F.FIn = X;
    F.Process();
    EXPECT_EQ(F.FOut, 0.0f);
  }
}

TEST(FilterBlocks, ProcessBufferWritesExactZerosForDenormals) {
  TButterworthFilter2LP F;
  F.SetOwnBuffers(true);
  F.SetSampleRate(44100, 1);
  F.SetCutoff(5000);
  // 1e-39 lies below the smallest normal float, about 1.18e-38. Such values can slow the
  // arithmetic down badly, so the block must come out as exact zeros, not merely as small numbers.
  for (int I = 0; I < F.FBlockSize; ++I) F.FInBuf[I] = 1e-39f;  // denormal input
  F.ProcessBuffer();
  for (int I = 0; I < F.FBlockSize; ++I) EXPECT_EQ(F.FOutBuf[I], 0.0f) << I;
}

TEST(FilterBlocks, ParameterBlockTakesSampleZero) {
  // FInputs holds a plain pointer to this array, so the array must live as long as the filter may
  // read it.
  static float Cutoff[ConstBlockCapacity];
  for (float& V : Cutoff) V = 3000;
  Cutoff[1] = 9000;  // only sample 0 counts
  TRBJFilterLP F;
  F.SetOwnBuffers(true);
  F.SetSampleRate(44100, 1);
  F.FInputs[1] = Cutoff;
  // The cutoff is read once for the whole block. Had sample 1 been used instead, the result would
  // be 9000.
  F.ProcessCutoffInputBlock();
  EXPECT_FLOAT_EQ(F.Cutoff(), 3000.0f);
}

TEST(FilterSpecial, OutputLimits) {
  TIIRNotchFilter1 Notch;
  Notch.SetSampleRate(44100, 1);
  Notch.SetCutoff(1000);
  TBiquadFilter14PoleLP Biquad;
  Biquad.SetSampleRate(44100, 1);
  Biquad.SetCutoff(2000);
  Biquad.SetResonance(0.9f);
  for (int N = 0; N < 2000; ++N) {
    // Full swings on every sample for the notch, and a three-sample pattern for the other filter,
    // both far above the limits. Each output is clamped at a bound of its own.
    Notch.FIn = N % 2 ? 1e7f : -1e7f;
    Notch.Process();
    EXPECT_LE(std::fabs(Notch.FOut), 32768.0f);
    Biquad.FIn = N % 3 ? 5e6f : -5e6f;
    Biquad.Process();
    EXPECT_LE(std::fabs(Biquad.FOut), 900000.0f);
  }
  TCFilterXBP Bp;
  Bp.SetSampleRate(44100, 1);
  Bp.SetCutoff(1000);
  Bp.SetResonance(0.5f);
  Bp.FIn = 1;
  Bp.Process();
  // The very first sample must already be a usable number, and not 0, when the history is still
  // empty.
  EXPECT_TRUE(std::isfinite(Bp.FOut));
  EXPECT_NE(Bp.FOut, 0.0f);
}

TEST(FilterSpecial, ResonantFilter2ScalesItsInputAndOutput) {
  // Out = 1000 x (the section run on 0.001 x input): with a small input
  // the cubic term vanishes, so the filter is linear and a doubled input
  // doubles the output.
  T24DBResonantFilter2LP A, B;
  for (T24DBResonantFilter2LP* F : {&A, &B}) {
    F->SetSampleRate(44100, 1);
    F->SetCutoff(3000);
    F->SetResonance(0.3f);
  }
  for (int N = 0; N < 200; ++N) {
    const float X = std::sin(0.05f * N);
    A.FIn = X;
    A.Process();
    B.FIn = 2 * X;
    B.Process();
    // The cubic term is tiny but not quite zero, so the doubling holds only within an absolute and
    // a relative tolerance.
    EXPECT_NEAR(B.FOut, 2 * A.FOut, 1e-3f + 1e-3f * std::fabs(A.FOut));
  }
}

// A run filtered in one call gives the samples, state and last FIn/FOut
// of the same samples filtered one at a time, to the bit (loud enough for
// the cubic term to matter, resonant enough to ring).
TEST(FilterSpecial, ProcessRunEqualsOneSampleAtATime) {
  T24DBResonantFilter2LP Fast, Slow;
  TRBJFilterLP Plain, PlainRef;
  auto Setup = [](TDSPFilter& F) {
    F.SetSampleRate(44100, 1);
    F.SetCutoff(1500);
    F.SetResonance(0.9f);
  };
  for (TDSPFilter* F : std::initializer_list<TDSPFilter*>{&Fast, &Slow, &Plain, &PlainRef}) Setup(*F);
  struct TPair { TDSPFilter* Run; TDSPFilter* Ref; };
  // The second pair puts a filter of another class through the same calls of the common base type.
  for (TPair P : {TPair{&Fast, &Slow}, TPair{&Plain, &PlainRef}}) {
    std::vector<float> Buf(300), Want(300);
    for (int Round = 0; Round < 3; ++Round) {
      // The phase carries on from round to round, and every 37th sample is doubled to add sudden
      // jumps up to about 1600.
      for (int N = 0; N < 300; ++N) Buf[N] = 800.0f * std::sin(0.07f * (N + 300 * Round)) * (N % 37 == 0 ? 2 : 1);
      // The reference filter skips this round as well. If an empty run touched the history, round
      // 2 would no longer match.
      if (Round == 1) {  // an empty run changes nothing
        P.Run->ProcessRun(Buf.data(), 0);
        continue;
      }
      for (int N = 0; N < 300; ++N) {
        P.Ref->FIn = Buf[N];
        P.Ref->Process();
        Want[N] = P.Ref->FOut;
      }
      // The run overwrites its input, so the reference had to read Buf first.
      P.Run->ProcessRun(Buf.data(), 300);
      // An exact comparison on purpose: a reordered sum that differs in the last bit counts as a
      // failure.
      for (int N = 0; N < 300; ++N) ASSERT_EQ(Buf[N], Want[N]) << Round << " " << N;
      EXPECT_EQ(P.Run->FOut, P.Ref->FOut);
      EXPECT_EQ(P.Run->FIn, P.Ref->FIn);
    }
  }
}

// Two copies on one signal may run as one while they are in step.
TEST(FilterSpecial, ResonantFilter2KnowsWhenACopyIsInStep) {
  T24DBResonantFilter2LP A, B;
  TRBJFilterLP Other;
  for (TDSPFilter* F : std::initializer_list<TDSPFilter*>{&A, &B, &Other}) {
    F->SetSampleRate(44100, 1);
    F->SetCutoff(2000);
    F->SetResonance(0.5f);
  }
  // Equal settings and untouched histories are enough to be in step; no copying is needed first.
  EXPECT_TRUE(B.InStepWith(A));
  // A filter of another class is never in step, whichever of the two is asked.
  EXPECT_FALSE(Other.InStepWith(A));
  EXPECT_FALSE(B.InStepWith(Other));
  float X[8] = {1, -2, 3, 0, 5, 0, -1, 2};
  A.ProcessRun(X, 8);
  // A has heard eight samples that B has not, so their histories differ although their settings
  // agree.
  EXPECT_FALSE(B.InStepWith(A));
  // Brings over the history and the last output, which lets B carry on as if it had filtered the
  // signal itself.
  B.CopyStateFrom(A);
  EXPECT_TRUE(B.InStepWith(A));
  EXPECT_EQ(B.FOut, A.FOut);
  B.SetCutoff(3000);
  // Equal histories are not enough: with another cutoff the next sample would already differ.
  EXPECT_FALSE(B.InStepWith(A)) << "other coefficients";
}

// Filters run side by side give each one what its own run gives: output,
// history, last input and output, for every count of filters (a lane group
// and a rest) and run lengths with and without a tail of fewer than four.
TEST(FilterSpecial, ResonantFilter2RunsSideBySideAsAlone) {
  for (int Count : {1, 2, 3, 4, 5, 7, 8, 9, 14}) {
    // 44 divides evenly by four, 63 leaves a tail of three, and 1 and 3 are nothing but tail.
    for (int N : {1, 3, 4, 44, 63}) {
      std::vector<T24DBResonantFilter2LP> Side(Count), Alone(Count);
      std::vector<std::vector<float>> Buf(Count), Want(Count);
      for (int K = 0; K < Count; ++K) {
        // Both copies get the same settings and warm-up, so any later difference comes from
        // running side by side. Cutoff and resonance change with K, so filters that swapped their
        // coefficients would be found out.
        for (T24DBResonantFilter2LP* F : {&Side[K], &Alone[K]}) {
          F->SetSampleRate(44100, 1);
          F->SetCutoff(400.0f + 600.0f * K);
          F->SetResonance(0.2f + 0.04f * K);
          // Histories of their own: each filter has heard another signal.
          float Warm[17];
          for (int I = 0; I < 17; ++I) Warm[I] = 3000.0f * std::sin(0.3f * (I + 1) * (K + 1));
          F->ProcessRun(Warm, 17);
        }
        Buf[K].resize(N);
        for (int I = 0; I < N; ++I) Buf[K][I] = 900.0f * std::sin(0.05f * (I + 1) * (K + 2)) + 50.0f * K;
        // Both runs work in place, so each needs its own copy of the input.
        Want[K] = Buf[K];
        Alone[K].ProcessRun(Want[K].data(), N);
      }
      std::vector<T24DBResonantFilter2LP*> Fs;
      std::vector<float*> Bs;
      for (int K = 0; K < Count; ++K) {
        // These pointers stay valid because Side and the buffers are not resized after this point.
        Fs.push_back(&Side[K]);
        Bs.push_back(Buf[K].data());
      }
      T24DBResonantFilter2LP::ProcessRuns(Fs.data(), Bs.data(), Count, N);
      for (int K = 0; K < Count; ++K) {
        SCOPED_TRACE(testing::Message() << Count << " filters, " << N << " samples, filter " << K);
        for (int I = 0; I < N; ++I) ASSERT_EQ(Buf[K][I], Want[K][I]) << I;
        // Compares the histories, which matching outputs alone would not prove equal.
        EXPECT_TRUE(Side[K].InStepWith(Alone[K]));
        EXPECT_EQ(Side[K].FIn, Alone[K].FIn);
        EXPECT_EQ(Side[K].FOut, Alone[K].FOut);
      }
    }
  }
}

TEST(FilterSpecial, StateVariableNotchDamping) {
  TStateVariableFilter1NOTCH F;
  F.SetSampleRate(44100, 1);
  F.SetResonance(0.001f);
  F.UpdateCoefficients();
  // The expected damping is 0.95 - 0.30035 = 0.64965, taken at the smallest resonance the setter
  // allows.
  EXPECT_NEAR(F.FDamping, 0.65f + 0.3f - (0.3f + 0.35f * 0.001f), 1e-6);
}

TEST(FilterSpecial, PinkNoiseAtTheSmallestCutoff) {
  TPinkNoiseFilter F;
  F.SetSampleRate(44100, 1);
  F.SetCutoff(0.001f);
  F.FIn = 1;
  F.Process();
  // The two cutoff-scaled paths give almost nothing: 0.2965164 + 0.1848.
  EXPECT_NEAR(F.FOut, 0.2965164f + 0.1848f, 1e-5);
}

TEST(MultiFilter, TypeNumbersBuildTheirKinds) {
  struct Case {
    float Type;
    // type_info objects cannot be copied, so the table holds type_index values, which can be
    // stored and compared.
    std::type_index Kind;
  };
  // Numbers are rounded, so 37.4 counts as 37. Those with no kind of their own, such as 38, 50, 60
  // and -5, give the same filter as 0.
  const Case Cases[] = {
      {0, typeid(TButterworthFilter1LP)},        {1, typeid(TButterworthFilter1HP)},
      {2, typeid(TButterworthFilter2LP)},        {3, typeid(TButterworthFilter2HP)},
      {4, typeid(TButterworthFilter2BP)},        {5, typeid(TButterworthFilter2BR)},
      {6, typeid(TDSPOnePoleFilterLP)},          {7, typeid(T24DBResonantLPFilter1)},
      {8, typeid(T24DBResonantFilter3)},         {9, typeid(T24DBResonantFilter2LP)},
      {10, typeid(T24DBResonantFilter2HP)},      {11, typeid(T24DBResonantFilter2BP)},
      {12, typeid(TXResonantFilter1)},           {13, typeid(TStateVariableFilter1LP)},
      {14, typeid(TStateVariableFilter1HP)},     {15, typeid(TStateVariableFilter1BP)},
      {16, typeid(TStateVariableFilter1NOTCH)},  {17, typeid(TStateVariableFilter1PEAKING)},
      {18, typeid(TIIRNotchFilter1)},            {19, typeid(TResonatorFilter2)},
      {20, typeid(TRBJFilterLP)},                {21, typeid(TRBJFilterHP)},
      {22, typeid(TRBJFilterBPFS)},              {23, typeid(TRBJFilterBPFP)},
      {24, typeid(TRBJFilterNotch)},             {25, typeid(TRBJFilterAPF)},
      {26, typeid(TRBJFilterPeakIngEQ)},         {27, typeid(TRBJFilterLowShelf)},
      {28, typeid(TRBJFilterHighShelf)},         {29, typeid(TCFilterXBP)},
      {30, typeid(TCFilterXPhaser)},             {31, typeid(TBiquadFilter14PoleEQ1)},
      {32, typeid(TBiquadFilter14PoleEQ2)},      {33, typeid(TBiquadFilter14PoleLP)},
      {34, typeid(TBiquadFilter1Vocal1)},        {35, typeid(TBiquadFilter1Vocal2)},
      {36, typeid(TPinkNoiseFilter)},            {37.4f, typeid(TPinkNoiseFilter)},
      {38, typeid(TButterworthFilter1LP)},       {50, typeid(TButterworthFilter1LP)},
      {60, typeid(TButterworthFilter1LP)},       {-5, typeid(TButterworthFilter1LP)}};
  for (const Case& C : Cases) {
    // A new object for each row, so no row can pass on a filter left over from the one before.
    TDSPMultiFilter M;
    M.SetFilterType(C.Type);
    // Must stop the test here: typeid of a dereferenced null pointer throws.
    ASSERT_NE(M.Filter(), nullptr);
    EXPECT_EQ(std::type_index(typeid(*M.Filter())), C.Kind) << "type " << C.Type;
  }
  TDSPMultiFilter M;
  M.SetFilterType(60);
  // The stored number is limited to 50, although 38 to 50 already share the fallback filter.
  EXPECT_EQ(M.FilterType(), 50);
}

TEST(MultiFilter, ParametersSurviveATypeChange) {
  TDSPMultiFilter M;
  M.SetSampleRate(44100, 1);
  M.SetFilterType(20);
  // The values are set on the owned filter, so the type change has to read them back from it
  // before replacing it. A pointer kept from before the change must not be used afterwards, hence
  // the repeated calls to Filter.
  M.Filter()->SetCutoff(1500);
  M.Filter()->SetResonance(0.3f);
  M.Filter()->SetBandwidth(0.7f);
  M.SetFilterType(27);
  EXPECT_EQ(typeid(*M.Filter()), typeid(TRBJFilterLowShelf));
  EXPECT_FLOAT_EQ(M.Filter()->Cutoff(), 1500.0f);
  EXPECT_FLOAT_EQ(M.Filter()->Resonance(), 0.3f);
  EXPECT_FLOAT_EQ(M.Filter()->Bandwidth(), 0.7f);
}

TEST(MultiFilter, SameTypeDoesNotRebuild) {
  TDSPMultiFilter M;
  M.SetFilterType(20);
  const TDSPFilter* Before = M.Filter();
  M.SetFilterType(20);
  // The same address shows that the filter, and with it the history, was kept.
  EXPECT_EQ(M.Filter(), Before);
  M.SetFilterType(21);
  // Not compared with Before: a new filter may be placed at the address the old one has just given
  // up.
  EXPECT_NE(M.Filter(), nullptr);
}

TEST(MultiFilter, ForwardsProcessingToTheOwnedFilter) {
  TDSPMultiFilter M;
  M.SetOwnBuffers(true);
  M.SetSampleRate(44100, 1);
  M.SetFilterType(6);
  M.Filter()->SetCutoff(22050);  // one-pole with pole 0: passes the input
  // First the path of single samples, through FIn and FOut of the outer object; the block path
  // through its buffers follows.
  M.FIn = 0.42f;
  M.Process();
  EXPECT_FLOAT_EQ(M.FOut, 0.42f);
  for (int I = 0; I < M.FBlockSize; ++I) M.FInBuf[I] = static_cast<float>(I);
  M.ProcessBuffer();
  // With the pole at 0 no history enters the output, so the 0.42 filtered above cannot disturb the
  // block.
  for (int I = 0; I < M.FBlockSize; ++I) EXPECT_FLOAT_EQ(M.FOutBuf[I], static_cast<float>(I));
}

}  // namespace
