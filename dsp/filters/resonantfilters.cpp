/*
 * Implements recursive audio filters that turn FIn into FOut, one sample per Process call.
 * UpdateCoefficients maps the raw controls and derives the per-sample factors, so it has to run
 * after a control or the sample rate changes and before the next Process; the history between
 * samples lives in the filter's own members. The low pass of the second 24 dB design can also work
 * on whole buffers, alone or several filters at a time. Those paths repeat the arithmetic of
 * SectionStep in the same order, so a change to one must be made in all of them to keep their
 * results identical.
 */
#include "dsp/filters/resonantfilters.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <typeinfo>

#include <algorithm>
#include <cmath>

namespace {
constexpr Double Pi = 3.14159265358979323846;
// A zero or negative rate becomes 1, so the divisions by Fs in the designs stay finite.
Double RateOf(Integer SampleRate) { return SampleRate > 0 ? SampleRate : 1; }
}  // namespace

// ---- State-variable -----------------------------------------------------------------

TStateVariableFilter1::TStateVariableFilter1() { SetRanges(0.001f, 0.999f, 0.03, 0.999f); }
TStateVariableFilter1LP::TStateVariableFilter1LP() {
  FMode = 0;
  SetRanges(0.001f, 6000, 0.03, 0.4f);
}
TStateVariableFilter1HP::TStateVariableFilter1HP() {
  FMode = 1;
  SetRanges(0.001f, 3100, 0.33, 0.55f);
}
TStateVariableFilter1BP::TStateVariableFilter1BP() {
  FMode = 2;
  SetRanges(0.001f, 5000, 0.395, 0.55f);
}
TStateVariableFilter1NOTCH::TStateVariableFilter1NOTCH() {
  FMode = 3;
  SetRanges(0, 3333, 0.3, 0.65f);
}
// UpdateCoefficients reads this mode's frequency limits directly and maps the cutoff onto
// 3000..5000; in the other modes it scales FCutoff itself.
TStateVariableFilter1PEAKING::TStateVariableFilter1PEAKING() {
  FMode = 4;
  SetRanges(3000, 5000, 0.7, 0.999f);
}

// Maps the resonance itself through MapResonance instead of calling the base design.
void TStateVariableFilter1::UpdateCoefficients() {
  const Double Fs = RateOf(FSampleRate);
  Double K = 2.2e-5;
  if (FMode == 1 || FMode == 4)
    K = 4e-6;
  else if (FMode == 2)
    K = 6e-6;
  else if (FMode == 3)
    K = 3.6e-6;
  // Fs cancels out of the second form, leaving FCutoff x K / 2.8: a low-pass cutoff of 22050 gives
  // 7875 x 2.2e-5 = 0.17325.
  Double W;
  if (FMode == 4)
    W = MapRange(FCutoff, 0, static_cast<Single>(0.48 * Fs), FFrequencyLow, FFrequencyHigh) /
        (3 * Fs) * K * Fs;
  else
    W = FCutoff / (2.8 * Fs) * K * Fs;
  MapResonance();
  // Mirrors the resonance within its range, so more resonance means less damping: with the low
  // pass's 0.03..0.4, a mapped 0.4 gives a damping of 0.03.
  FDamping = static_cast<Single>(FResonanceHigh + FResonanceLow - FMappedResonance);
  const Double Passes = 2;
  Double Fc = std::exp((W * 0.00387586374 - 69) * 0.0577622652) * (0.01 * Fs);
  // Written as a negated test so that a NaN is replaced too; Fc is a divisor in the next step.
  if (!(Fc > 0)) Fc = 0.001;
  FF = static_cast<Single>(2 * std::sin((Pi * Fs) / (Passes * Fc)));
  // The gain drops as damping rises: a damping of 0.03 gives about 0.68 and 0.4 about 0.38. Above
  // a damping of 1 the cosine turns negative, and the max keeps the square root's argument from
  // following it.
  const Double CosTerm = 2 * std::cos(std::pow(static_cast<Double>(FDamping), 0.1) * Pi / 2);
  FGain = CosTerm == 0 ? 0.0f : static_cast<Single>(std::sqrt(std::max(0.0, CosTerm * 0.5 + 0.01)));
}

// Both passes share one set of state variables, so the section advances twice per sample, and the
// output chosen by the mode in the first pass is the input of the second.
void TStateVariableFilter1::Process() {
  Single V = FGain * FIn;
  for (int Pass = 0; Pass < 2; ++Pass) {
    FlushDenormal(V);
    FlushDenormal(FLow);
    // The cubic term pulls large band values back while leaving small ones nearly alone: 10
    // becomes 9, but 0.1 changes by only a millionth.
    FBand = FBand - FBand * FBand * FBand * 0.001f;
    // The order matters: the high output uses the low value of the previous pass, the band then
    // takes in the new high, and the low takes in the new band.
    FHigh = V - FLow - FDamping * FBand;
    FBand = FBand + FF * FHigh;
    FLow = FLow + FF * FBand;
    FNotch = FHigh + FLow;
    FPeak = FLow - FHigh;
    switch (FMode) {
      case 1: FOut = FHigh; break;
      case 2: FOut = FBand; break;
      case 3: FOut = FNotch; break;
      case 4: FOut = FPeak; break;
      // Mode 0 and any unlisted mode give the low-pass output.
      default: FOut = FLow; break;
    }
    V = FOut;
  }
}

void TStateVariableFilter1::Reset() {
  TDSPFilter::Reset();
  FLow = FHigh = FBand = FNotch = FPeak = 0;
}

// ---- IIR notch ------------------------------------------------------------------------

TIIRNotchFilter1::TIIRNotchFilter1() { SetRanges(FFrequencyLow, FFrequencyHigh, 0.001, 0.999f); }

void TIIRNotchFilter1::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Double Fs = RateOf(FSampleRate);
  const Double R = FMappedResonance;
  const Double C = std::cos(2 * Pi * NyquistCutoff() / Fs);
  // The zeros lie on the unit circle at the cutoff angle and the poles behind them at radius R. G
  // evens out the level around the notch: with C = 0 and R = 0.5 it is 0.5 + 0.25 / 2 = 0.625, and
  // the gain at DC is 2 x 0.625 / 1.25 = 1.
  const Double G = R + (1 - R) * (1 - R) / (2 * (std::fabs(C) + 1));
  FGainG = static_cast<Single>(G);
  FC2G = static_cast<Single>(-2 * C * G);
  FC2R = static_cast<Single>(-2 * C * R);
  FR2 = static_cast<Single>(R * R);
}

void TIIRNotchFilter1::Process() {
  const Single X = FIn;
  // FC2G and FC2R already carry the minus sign of -2C, so subtracting FC2R * FY1 adds the feedback
  // 2CR x FY1.
  const Single Y = FGainG * (X + FX2) + FC2G * FX1 - FC2R * FY1 - FR2 * FY2;
  // The older sample is overwritten first; the other way round both slots would hold the newest
  // one.
  FX2 = FX1;
  FX1 = X;
  FY2 = FY1;
  FY1 = Y;
  FOut = std::clamp(Y, -32768.0f, 32767.0f);
}

void TIIRNotchFilter1::Reset() {
  TDSPFilter::Reset();
  FX1 = FX2 = FY1 = FY2 = 0;
}

// ---- Single-stage resonant low pass -----------------------------------------------

TXResonantFilter1::TXResonantFilter1() { SetRanges(0.001f, 0.999f, 0.001, 0.999f); }

void TXResonantFilter1::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Single Fs = static_cast<Single>(RateOf(FSampleRate));
  FF = MapRange(FCutoff, 0.001f, 0.24f * Fs, 0.001f, 0.999f);
  const Single Q = FMappedResonance;
  Single Den = 1.0f - FF;
  if (Den == 0) Den = 1e-6f;  // a cutoff mapped to exactly 1 would divide by zero
  // Feedback grows as the cutoff nears the top of its range: with Q = 0.5, an FF of 0.5 gives 1.5
  // and an FF of 0.9 gives 5.5.
  FFeedback = Q + Q / Den;
}

void TXResonantFilter1::Process() {
  // The difference of the two stages is fed back into the first, which makes the resonance. The
  // second stage then follows the already updated FB0.
  FB0 = FB0 + (FIn - FB0 + (FB0 - FB1) * FFeedback) * FF;
  FB1 = FB1 + FF * (FB0 - FB1);
  FOut = FB1;
}

void TXResonantFilter1::Reset() {
  TDSPFilter::Reset();
  FB0 = FB1 = 0;
}

// ---- 24 dB low pass, first design --------------------------------------------------

T24DBResonantLPFilter1::T24DBResonantLPFilter1() {
  SetRanges(0.1f, 1, 0.001, 3.999f);
  // Designs at once, so the coefficients are set before the first Process. It has to follow
  // SetRanges, whose limits the mapping needs, and as a call from a constructor it runs this
  // class's version.
  UpdateCoefficients();
}

void T24DBResonantLPFilter1::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Single Fs = static_cast<Single>(RateOf(FSampleRate));
  // A cutoff of 22050 scales to 0.24 x Fs, the top of the input range, and so maps to 1; FF is
  // then 1.16.
  const Single Fc = MapRange(FCutoff * 0.24f * Fs / 22050.0f, 0.001f, 0.24f * Fs, 0.1f, 1.0f);
  FF = 1.16f * Fc;
  FFeedback = FMappedResonance * (1.0f - 0.15f * FF * FF);
  // Each stage has a DC gain of 1.3 / FF, so four give 2.8561 / FF^4. The factor 0.35013 is the
  // inverse of 2.8561, which brings the chain back to unity at DC when there is no feedback.
  FGain = 0.35013f * FF * FF * FF * FF;
}

void T24DBResonantLPFilter1::Process() {
  // FY4 is still the output of the previous sample here, so the feedback loop has one sample of
  // delay.
  const Single V = (FIn - FY4 * FFeedback) * FGain;
  const Single D = 1.0f - FF;
  FY1 = V + 0.3f * FI1 + D * FY1;
  // FI1..FI4 hold each stage's input from the previous sample, so each is replaced only after its
  // stage has used it.
  FI1 = V;
  FY2 = FY1 + 0.3f * FI2 + D * FY2;
  FI2 = FY1;
  FY3 = FY2 + 0.3f * FI3 + D * FY3;
  FI3 = FY2;
  FY4 = FY3 + 0.3f * FI4 + D * FY4;
  FI4 = FY3;
  FOut = FY4;
}

void T24DBResonantLPFilter1::Reset() {
  TDSPFilter::Reset();
  FY1 = FY2 = FY3 = FY4 = FI1 = FI2 = FI3 = FI4 = 0;
}

// ---- 24 dB filter, second design ---------------------------------------------------

T24DBResonantFilter2::T24DBResonantFilter2() { SetRanges(FFrequencyLow, FFrequencyHigh, 0.001, 0.88f); }

void T24DBResonantFilter2::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Single F = FCutoff / 22050.0f;
  const Single C = 1.0f - F;
  // With a cutoff of 11025, F and C are 0.5, FP is 0.5 + 0.2 = 0.7, FK is 0.4 and the resonance is
  // multiplied by 1 + 0.25 x 1.9 = 1.475. At 22050 C is 0, so FP and FK are 1 and the resonance
  // passes unchanged.
  FP = F + 0.8f * F * C;
  // Ties FK to FP so that each pole's DC gain, 2 FP / (1 + FK), is 1.
  FK = 2.0f * FP - 1.0f;
  FFeedback = FMappedResonance * (1.0f + 0.5f * C * (1.0f - C + 5.6f * C * C));
}

namespace {
// One step of the four-pole section on X; returns v (the section's input).
// The history is passed in so that a run can keep it in registers.
inline Single SectionStep(Single X, Single P, Single K, Single Feedback, Single& B0, Single& B1,
                          Single& B2, Single& B3, Single& B4, Single& T1, Single& T2) {
  // B4 is the limited output of the previous step, which closes the resonance loop.
  const Single V = 0.001f * X - Feedback * B4;
  // Each pole adds its input's present and previous values, so the old value is saved before it is
  // overwritten. T1 serves twice, first for B1 and then for B3. Both temporaries are written
  // before they are read in a step, so they carry nothing audible into the next one.
  T1 = B1;
  B1 = (V + B0) * P - B1 * K;
  T2 = B2;
  B2 = (B1 + T1) * P - B2 * K;
  T1 = B3;
  B3 = (B2 + T2) * P - B3 * K;
  B4 = (B3 + T1) * P - B4 * K;
  // Soft limit x - x^3 / 6, applied before the value feeds back, so that it also tames the
  // resonance: 0.1 stays at about 0.0998, while 1 drops to about 0.833.
  B4 = B4 - B4 * B4 * B4 * 0.166667f;
  // Stored last, because the first pole above needs the previous section input.
  B0 = V;
  return V;
}
}  // namespace

Single T24DBResonantFilter2::Step(Single X) {
  return SectionStep(X, FP, FK, FFeedback, FB0, FB1, FB2, FB3, FB4, FT1, FT2);
}

void T24DBResonantFilter2::Process() {
  const Single V = Step(FIn);
  switch (FMode) {
    case 0: FOut = 1000.0f * FB4; break;
    case 1: FOut = 1000.0f * (V - FB4); break;
    case 2: FOut = 1000.0f * 3.0f * (FB3 - FB4); break;
    // An unlisted mode is silent, but the section has already advanced.
    default: FOut = 0; break;
  }
}

void T24DBResonantFilter2LP::Process() {
  Step(FIn);
  FOut = 1000.0f * FB4;
}

// The section with its history in registers over the run: the same steps as
// Process, so the output is the same to the bit.
void T24DBResonantFilter2LP::ProcessRun(Single* Buf, Integer N) {
  // An empty run leaves the state alone, and Buf[N - 1] at the end needs at least one sample.
  if (N <= 0) return;
  Single B0 = FB0, B1 = FB1, B2 = FB2, B3 = FB3, B4 = FB4, T1 = FT1, T2 = FT2;
  const Single P = FP, K = FK, Feedback = FFeedback;
  Single X = 0;
  for (Integer I = 0; I < N; ++I) {
    // The input is kept apart because Buf[I] is overwritten with the output; the last one goes to
    // FIn, as single Process calls would leave it.
    X = Buf[I];
    SectionStep(X, P, K, Feedback, B0, B1, B2, B3, B4, T1, T2);
    Buf[I] = 1000.0f * B4;
  }
  FB0 = B0, FB1 = B1, FB2 = B2, FB3 = B3, FB4 = B4, FT1 = T1, FT2 = T2;
  FIn = X;
  FOut = Buf[N - 1];
}

#if defined(__SSE2__)
namespace {
// W filters side by side: each lane's filter and run (lanes past Lanes
// run a copy of the first one's state on its input, and their results are
// dropped), and the filters' coefficients and history lane by lane.
template <int W>
struct TLadderLanes {
  T24DBResonantFilter2LP* F[W];
  Single* B[W];
  Integer Lanes;
  // FP, FK, FFeedback, FB0..FB4, FT1, FT2, each W wide.
  alignas(32) Single S[10][W];

  TLadderLanes(T24DBResonantFilter2LP* const* Filters, Single* const* Bufs, Integer Count) : Lanes(Count) {
    for (Integer K = 0; K < W; ++K) {
      // Spare lanes point at the first filter and its buffer, so their loads stay within valid
      // memory: with five filters in eight lanes, lanes 5 to 7 read filter 0.
      F[K] = Filters[K < Lanes ? K : 0];
      B[K] = Bufs[K < Lanes ? K : 0];
      const T24DBResonantFilter2LP& G = *F[K];
      // Rows are quantities and columns are lanes, so one row loads straight into one vector. The
      // 32-byte alignment of S is required by the aligned 256-bit loads and stores.
      S[0][K] = G.FP, S[1][K] = G.FK, S[2][K] = G.FFeedback;
      S[3][K] = G.FB0, S[4][K] = G.FB1, S[5][K] = G.FB2, S[6][K] = G.FB3, S[7][K] = G.FB4;
      S[8][K] = G.FT1, S[9][K] = G.FT2;
    }
  }
  // The history in S[3..9] back into the filters, with each one's last
  // input and output of its run of N samples.
  void Store(const Single* LastIn, Integer N) {
    for (Integer L = 0; L < Lanes; ++L) {
      T24DBResonantFilter2LP& G = *F[L];
      G.FB0 = S[3][L], G.FB1 = S[4][L], G.FB2 = S[5][L], G.FB3 = S[6][L], G.FB4 = S[7][L];
      G.FT1 = S[8][L], G.FT2 = S[9][L];
      G.FIn = LastIn[L];
      // Read from the buffer, so the run's outputs must have been written before Store is called,
      // and N must be at least 1.
      G.FOut = B[L][N - 1];
    }
  }
};
}  // namespace
#endif

#if defined(__x86_64__)
namespace {
// Asked once at start, so that the audio thread never waits on a first
// use.
const bool GHasAvx = [] {
  // This runs during static initialisation, so the processor data is set up before it is queried.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();

// Eight filters side by side, for processors with 256-bit vectors: the same
// steps as ProcessRun lane by lane (no fused multiply-adds, so the results
// are those of the scalar steps). The section's steps wait on each other,
// so gathering each sample's inputs lane by lane costs nothing.
__attribute__((target("avx"))) void LadderRuns8(T24DBResonantFilter2LP* const* Filters, Single* const* Bufs,
                                                 Integer Lanes, Integer N) {
  // The body uses AVX instructions whatever the rest of the build targets, so callers must check
  // GHasAvx first. Lanes must be 1 to 8 and N at least 1, since X would otherwise be unset when it
  // reaches Store.
  TLadderLanes<8> R(Filters, Bufs, Lanes);
  Single* const* B = R.B;
  const __m256 P = _mm256_load_ps(R.S[0]), K = _mm256_load_ps(R.S[1]), Feedback = _mm256_load_ps(R.S[2]);
  __m256 B0 = _mm256_load_ps(R.S[3]), B1 = _mm256_load_ps(R.S[4]), B2 = _mm256_load_ps(R.S[5]),
         B3 = _mm256_load_ps(R.S[6]), B4 = _mm256_load_ps(R.S[7]), T1 = _mm256_load_ps(R.S[8]),
         T2 = _mm256_load_ps(R.S[9]);
  const __m256 InScale = _mm256_set1_ps(0.001f), OutScale = _mm256_set1_ps(1000.0f),
               Cubic = _mm256_set1_ps(0.166667f);
  alignas(32) Single X[8], Y[8];
  for (Integer I = 0; I < N; ++I) {
    // All eight inputs are gathered before any output is written, so spare lanes still see the
    // first run's input and not its output.
    for (Integer L = 0; L < 8; ++L) X[L] = B[L][I];
    // Multiplies and subtracts stay separate and in SectionStep's order; fusing or regrouping them
    // would round differently from the scalar path.
    const __m256 V = _mm256_sub_ps(_mm256_mul_ps(InScale, _mm256_load_ps(X)), _mm256_mul_ps(Feedback, B4));
    T1 = B1;
    B1 = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(V, B0), P), _mm256_mul_ps(B1, K));
    T2 = B2;
    B2 = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(B1, T1), P), _mm256_mul_ps(B2, K));
    T1 = B3;
    B3 = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(B2, T2), P), _mm256_mul_ps(B3, K));
    B4 = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(B3, T1), P), _mm256_mul_ps(B4, K));
    B4 = _mm256_sub_ps(B4, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(B4, B4), B4), Cubic));
    B0 = V;
    _mm256_store_ps(Y, _mm256_mul_ps(OutScale, B4));
    for (Integer L = 0; L < Lanes; ++L) B[L][I] = Y[L];
  }
  _mm256_store_ps(R.S[3], B0);
  _mm256_store_ps(R.S[4], B1);
  _mm256_store_ps(R.S[5], B2);
  _mm256_store_ps(R.S[6], B3);
  _mm256_store_ps(R.S[7], B4);
  _mm256_store_ps(R.S[8], T1);
  _mm256_store_ps(R.S[9], T2);
  // X still holds the inputs of the final sample, which become each filter's FIn.
  R.Store(X, N);
}
}  // namespace
#endif

void T24DBResonantFilter2LP::ProcessRuns(T24DBResonantFilter2LP* const* Filters, Single* const* Bufs,
                                         Integer Count, Integer N) {
  if (N <= 0) return;
#if defined(__x86_64__)
  // Groups of five or more go to the eight-wide path, and four or fewer fit the narrower one. For
  // example, 13 filters run as 8 and then 5 with three spare lanes, while 11 run as 8 and then 3
  // in the four-wide loop.
  while (GHasAvx && Count > 4) {
    const Integer Lanes = std::min<Integer>(Count, 8);
    LadderRuns8(Filters, Bufs, Lanes, N);
    Filters += Lanes;
    Bufs += Lanes;
    Count -= Lanes;
  }
#endif
#if defined(__SSE2__)
  // A single remaining filter gains nothing from lanes and is left to ProcessRun at the end.
  while (Count >= 2) {
    const Integer Lanes = std::min<Integer>(Count, 4);
    TLadderLanes<4> R(Filters, Bufs, Lanes);
    Single* const* B = R.B;
    const __m128 P = _mm_load_ps(R.S[0]), K = _mm_load_ps(R.S[1]), Feedback = _mm_load_ps(R.S[2]);
    __m128 B0 = _mm_load_ps(R.S[3]), B1 = _mm_load_ps(R.S[4]), B2 = _mm_load_ps(R.S[5]), B3 = _mm_load_ps(R.S[6]),
           B4 = _mm_load_ps(R.S[7]), T1 = _mm_load_ps(R.S[8]), T2 = _mm_load_ps(R.S[9]);
    const __m128 InScale = _mm_set1_ps(0.001f), OutScale = _mm_set1_ps(1000.0f),
                 Cubic = _mm_set1_ps(0.166667f);
    alignas(16) Single LastIn[4];
    // SectionStep, lane by lane, in its order of operations.
    auto Step = [&](__m128 X) __attribute__((always_inline)) {
      const __m128 V = _mm_sub_ps(_mm_mul_ps(InScale, X), _mm_mul_ps(Feedback, B4));
      T1 = B1;
      B1 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(V, B0), P), _mm_mul_ps(B1, K));
      T2 = B2;
      B2 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(B1, T1), P), _mm_mul_ps(B2, K));
      T1 = B3;
      B3 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(B2, T2), P), _mm_mul_ps(B3, K));
      B4 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(B3, T1), P), _mm_mul_ps(B4, K));
      B4 = _mm_sub_ps(B4, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(B4, B4), B4), Cubic));
      B0 = V;
      return _mm_mul_ps(OutScale, B4);
    };
    Integer I = 0;
    // Four samples of each run at a time, turned into four samples of all
    // runs and back.
    for (; I + 4 <= N; I += 4) {
      __m128 R0 = _mm_loadu_ps(B[0] + I), R1 = _mm_loadu_ps(B[1] + I), R2 = _mm_loadu_ps(B[2] + I),
             R3 = _mm_loadu_ps(B[3] + I);
      _MM_TRANSPOSE4_PS(R0, R1, R2, R3);
      // Saved before R3 is replaced by its output. Each later block or single sample overwrites
      // it, so at the end it holds the last input of each run.
      _mm_store_ps(LastIn, R3);
      R0 = Step(R0);
      R1 = Step(R1);
      R2 = Step(R2);
      R3 = Step(R3);
      // The same transpose turns the outputs back into one vector per run, so that Y[L] belongs to
      // run L.
      _MM_TRANSPOSE4_PS(R0, R1, R2, R3);
      const __m128 Y[4] = {R0, R1, R2, R3};
      for (Integer L = Lanes - 1; L >= 0; --L) _mm_storeu_ps(B[L] + I, Y[L]);
    }
    // Finishes the samples left over from the blocks of four: a run of 10 takes two blocks and two
    // single steps.
    for (; I < N; ++I) {
      const __m128 X = _mm_setr_ps(B[0][I], B[1][I], B[2][I], B[3][I]);
      _mm_store_ps(LastIn, X);
      alignas(16) Single Y[4];
      _mm_store_ps(Y, Step(X));
      for (Integer L = Lanes - 1; L >= 0; --L) B[L][I] = Y[L];
    }
    // The history has to be back in S before Store copies it to the filters.
    _mm_store_ps(R.S[3], B0);
    _mm_store_ps(R.S[4], B1);
    _mm_store_ps(R.S[5], B2);
    _mm_store_ps(R.S[6], B3);
    _mm_store_ps(R.S[7], B4);
    _mm_store_ps(R.S[8], T1);
    _mm_store_ps(R.S[9], T2);
    R.Store(LastIn, N);
    Filters += Lanes;
    Bufs += Lanes;
    Count -= Lanes;
  }
#endif
  // Handles a last single filter, or all of them in a build without SSE2.
  for (Integer K = 0; K < Count; ++K) Filters[K]->ProcessRun(Bufs[K], N);
}

// True when both filters would give the same output for the same further input: equal coefficients
// and equal history, compared exactly. FIn and FOut are left out because the next step does not
// depend on their old values. The exact class match is what makes the cast below valid.
bool T24DBResonantFilter2LP::InStepWith(const TDSPFilter& Twin) const {
  if (typeid(Twin) != typeid(*this)) return false;
  const auto& T = static_cast<const T24DBResonantFilter2LP&>(Twin);
  return FP == T.FP && FK == T.FK && FFeedback == T.FFeedback && FB0 == T.FB0 && FB1 == T.FB1 &&
         FB2 == T.FB2 && FB3 == T.FB3 && FB4 == T.FB4 && FT1 == T.FT1 && FT2 == T.FT2;
}

// Copies history and the last samples but not the coefficients, so the two filters stay in step
// only if their designs match as well. A filter of another class is ignored.
void T24DBResonantFilter2LP::CopyStateFrom(const TDSPFilter& Twin) {
  if (typeid(Twin) != typeid(*this)) return;
  const auto& T = static_cast<const T24DBResonantFilter2LP&>(Twin);
  FB0 = T.FB0, FB1 = T.FB1, FB2 = T.FB2, FB3 = T.FB3, FB4 = T.FB4, FT1 = T.FT1, FT2 = T.FT2;
  FIn = T.FIn;
  FOut = T.FOut;
}

void T24DBResonantFilter2HP::Process() {
  const Single V = Step(FIn);
  // V is the section's input with the feedback already taken off, so subtracting the low-pass
  // output leaves the upper part.
  FOut = 1000.0f * (V - FB4);
}

void T24DBResonantFilter2BP::Process() {
  Step(FIn);
  FOut = 1000.0f * 3.0f * (FB3 - FB4);
}

void T24DBResonantFilter2::Reset() {
  TDSPFilter::Reset();
  FB0 = FB1 = FB2 = FB3 = FB4 = FT1 = FT2 = 0;
}

// ---- 24 dB filter, third design ------------------------------------------------------

T24DBResonantFilter3::T24DBResonantFilter3() { SetRanges(10.001f, 16384, 0.001, 1); }

void T24DBResonantFilter3::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Double Fs = RateOf(FSampleRate);
  Double F = FCutoff * 0.12 * Fs / 22050.0;
  // Holds the scaled cutoff above zero and at most 0.12 x Fs, so N stays within (0, 0.24].
  F = std::clamp(F, 0.001, 0.12 * Fs);
  const Double N = F * 2 / Fs;
  // At the upper limit N = 0.24, giving K = 0.864 - 0.09216 - 1 = -0.22816 and P = 0.38592. P is
  // half of K + 1, so each pole has a DC gain of 2P / (1 + K) = 1.
  const Double K = 3.6 * N - 1.6 * N * N - 1;
  const Double P = (K + 1) * 0.5;
  const Double Scale = N > 0 ? std::pow(N, (1 - P) * 1.386249) : 0;
  FK = static_cast<Single>(K);
  FP = static_cast<Single>(P);
  FR = static_cast<Single>(FMappedResonance * Scale);
}

void T24DBResonantFilter3::Process() {
  const Single V = FIn - FR * FY4;
  // Each pole adds its present input and that of the previous sample. FOx and FO1..FO3 hold the
  // previous ones and are therefore refreshed only after all four poles have run.
  FY1 = V * FP + FOx * FP - FK * FY1;
  FY2 = FY1 * FP + FO1 * FP - FK * FY2;
  FY3 = FY2 * FP + FO2 * FP - FK * FY3;
  FY4 = FY3 * FP + FO3 * FP - FK * FY4;
  FOx = V;
  FO1 = FY1;
  FO2 = FY2;
  FO3 = FY3;
  FOut = FY4;
}

void T24DBResonantFilter3::Reset() {
  TDSPFilter::Reset();
  FY1 = FY2 = FY3 = FY4 = FOx = FO1 = FO2 = FO3 = 0;
}

// ---- Resonator ---------------------------------------------------------------------------

TResonatorFilter2::TResonatorFilter2() {
  SetRanges(0.001f, 22050, FResonanceLow, FResonanceHigh);
  FBandwidthLow = 1;
  FBandwidthHigh = 22050;
}

void TResonatorFilter2::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Double Fs = RateOf(FSampleRate);
  // C is the square of the pole radius: a wider bandwidth makes it smaller, and the ringing dies
  // away sooner.
  const Double C = std::exp(-2 * Pi * FMappedBandwidth / Fs);
  // The factor 4C / (1 + C), rather than twice the pole radius, puts the peak of the response at
  // the cutoff itself.
  const Double B1 = -4 * C / (1 + C) * std::cos(2 * Pi * NyquistCutoff() / Fs);
  const Double Root = 1 - B1 * B1 / (4 * C);
  FC = static_cast<Single>(C);
  FB1 = static_cast<Single>(B1);
  // Scales the peak to unity gain. Root can reach zero, where rounding could push it slightly
  // negative, hence the max.
  FA0 = static_cast<Single>((1 - C) * std::sqrt(std::max(0.0, Root)));
}

void TResonatorFilter2::Process() {
  const Single Y = FA0 * FIn - FB1 * FY1 - FC * FY2;
  FY2 = FY1;
  FY1 = Y;
  FOut = Y;
}

// ---- Resonant band pass and phaser stage -------------------------------------------

TCFilterX::TCFilterX() { SetRanges(0.001f, 22050, 1, 255); }

// Shared by the derived designs, which call it first and then add what they need.
void TCFilterX::Coefficients() {
  TDSPFilter::UpdateCoefficients();
  const Double Fs = RateOf(FSampleRate);
  const Double W = 2 * Pi * NyquistCutoff() / Fs;
  // Dividing by 256 keeps the pole radius below 1, since the top of the range, 255, gives about
  // 0.996; at 1 the ringing would no longer decay.
  FR = FMappedResonance / 256.0f;
  FCos = static_cast<Single>(std::cos(W));
  FSin = static_cast<Single>(std::sin(W));
}

void TCFilterX::Reset() {
  TDSPFilter::Reset();
  // The factors are cleared as well, and the virtual call at the end lets the derived class
  // restore the ones it uses.
  FR = FCos = FSin = FGain = 0;
  FX1 = FX2 = FY1 = FY2 = 0;
  for (Single& S : FState) S = 0;
  // The coefficients are recomputed at once; Reset clears history only.
  UpdateCoefficients();
}

void TCFilterXBP::UpdateCoefficients() {
  Coefficients();
  const Double R = FR, C = FCos;
  // The inverse of the two-pole response at the cutoff, so a tone there passes at unity gain. With
  // C = 0 and R = 0.5 it is 0.5 x sqrt(2.25) = 0.75.
  FGain = static_cast<Single>((1 - R) * std::sqrt(std::max(0.0, R * (R - 4 * C * C + 2) + 1)));
}

void TCFilterXBP::Process() {
  const Single Y = FGain * FIn + 2 * FR * FCos * FY1 - FR * FR * FY2;
  FY2 = FY1;
  FY1 = Y;
  FOut = Y;
}

void TCFilterXPhaser::UpdateCoefficients() { Coefficients(); }

void TCFilterXPhaser::Process() {
  const Single X = FIn;
  const Single RC2 = 2 * FR * FCos;
  const Single R2 = FR * FR;
  // The feed-forward factors are the feedback factors in reverse order, which keeps the gain at 1
  // and changes only the phase. Altering one side without the other would colour the level.
  const Single Y = R2 * X - RC2 * FX1 + FX2 + RC2 * FY1 - R2 * FY2;
  FX2 = FX1;
  FX1 = X;
  FY2 = FY1;
  FY1 = Y;
  FOut = Y;
}

// ---- Pink noise --------------------------------------------------------------------------

TPinkNoiseFilter::TPinkNoiseFilter() { SetRanges(0.01f, 4, FResonanceLow, FResonanceHigh); }

void TPinkNoiseFilter::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  // A raw cutoff of 5512.5 gives a factor of 1 and 22050 gives 4.
  FF = FCutoff * 4.0f / 22050.0f;
}

void TPinkNoiseFilter::Process() {
  const Single X = FIn;
  // Three one-pole low passes with long, medium and short memory are summed with some direct input
  // to approximate a falling spectrum. FF weights the first and third only, so it changes the
  // colour as well as the level.
  FP0 = 0.99765f * FP0 + 0.099046f * FF * X;
  FP1 = 0.963f * FP1 + 0.2965164f * X;
  FP2 = 0.57f * FP2 + 1.0526913f * FF * X;
  FOut = FP0 + FP1 + FP2 + 0.1848f * X;
}

void TPinkNoiseFilter::Reset() {
  TDSPFilter::Reset();
  FP0 = FP1 = FP2 = 0;
}
