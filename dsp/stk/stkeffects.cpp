/*
 * Computes two reverbs, a chorus and a pitch shifter one sample at a time, each by feeding FIn
 * through delay lines and blending the result with the dry input by FEffectMix. The reverbs and
 * the chorus keep a left and a right output and return their mean in FOut. In the reverbs a line's
 * FOut is read before its Process call, so it still holds the previous tick's value and closes the
 * feedback loop. Changing the sample rate resizes and clears the reverb lines and puts the chorus
 * back to its starting settings.
 */
#include "dsp/stk/stkeffects.h"

#include <cmath>

namespace {

constexpr Single AllPassGain = 0.7f;

inline Single Clamp01(Single X) {
  if (X < 0) return 0;
  if (X > 1) return 1;
  return X;
}

// Brings X into [12, 1012] by steps of 1000.
inline Single IntoShiftRange(Single X) {
  while (X > 1012.0f) X -= 1000.0f;
  while (X < 12.0f) X += 1000.0f;
  // Both ends are left alone: 1012 stays 1012, while 1012.5 becomes 12.5 and 11 becomes 1011.
  return X;
}

}  // namespace

// The extra 1 in the limit makes sure the root of a square is tried: for 9 the limit is 4, so 3 is
// tested. 1 passes as prime, which lets PrimeLength end at 1 when a length scales down to 0.
bool TDSPSTK_Reverb::IsPrime(Integer N) {
  if (N == 2) return true;
  if (N % 2 == 0) return false;
  const Double Limit = std::sqrt(static_cast<Double>(N)) + 1.0;
  for (Integer i = 3; i < Limit; ++i)
    if (N % i == 0) return false;
  return true;
}

// Prime lengths share no factors, so the echoes of different lines seldom coincide. For example,
// 353 at 48000 Hz scales to 384.2, is cut to 384, made odd as 385, and passes 387 to end at 389.
Integer TDSPSTK_Reverb::PrimeLength(Integer Length, Double Ratio) {
  Integer L = TruncDouble(static_cast<Double>(Length) * Ratio);
  if (L % 2 == 0) ++L;
  while (!IsPrime(L)) L += 2;
  return L;
}

// ---- PRCRev ---------------------------------------------------------------

TDSPSTK_PRCRev::TDSPSTK_PRCRev() { SetT60(FT60); }

void TDSPSTK_PRCRev::SetT60(Single Seconds) {
  static constexpr Integer Base[4] = {353, 1097, 1777, 2137};
  FT60 = Seconds;
  const Double Ratio = static_cast<Double>(FSampleRate) / 44100.0;
  // The base lengths are already prime, so at 44100 Hz they are used as they stand.
  for (Integer k = 0; k < 4; ++k) FLengths[k] = Ratio != 1.0 ? PrimeLength(Base[k], Ratio) : Base[k];
  for (Integer k = 0; k < 2; ++k) {
    FAllPassDelays[k].SetMaxDelay(FLengths[k], static_cast<Single>(FLengths[k]));
    FCombDelays[k].SetMaxDelay(FLengths[k + 2], static_cast<Single>(FLengths[k + 2]));
    // The gain per pass that brings the comb down by 60 dB in Seconds. With 0.05 s at 44100 Hz, a
    // length of 1777 gives 10^(-3 x 1777 / 2205), about 0.0038. Seconds must not be negative, or
    // the gain would exceed 1 and the loop would grow.
    FCombCoefficients[k] = static_cast<Single>(
        std::pow(10.0, -3.0 * FLengths[k + 2] / (static_cast<Double>(Seconds) * FSampleRate)));
  }
  FAllPassCoefficient = AllPassGain;
  FEffectMix = 0.5f;
  for (auto& D : FAllPassDelays) D.Clear();
  for (auto& D : FCombDelays) D.Clear();
  FLastOutputLeft = 0;
  FLastOutputRight = 0;
}

// The base call goes first because SetT60 reads FSampleRate. SetT60 also resets the mix, so a
// caller's own mix has to be set again after a rate change.
void TDSPSTK_PRCRev::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Reverb::SetSampleRate(SampleRate, BlockMs);
  for (auto& D : FAllPassDelays) D.SetSampleRate(SampleRate, BlockMs);
  for (auto& D : FCombDelays) D.SetSampleRate(SampleRate, BlockMs);
  SetT60(FT60);
}

void TDSPSTK_PRCRev::Process() {
  const Single G = FAllPassCoefficient;
  TDSPSTK_DElay& A1 = FAllPassDelays[0];
  TDSPSTK_DElay& A2 = FAllPassDelays[1];
  // All-pass step: the line is fed V = G T + input and the stage gives T - G V. A single 1 comes
  // out as -0.7 at once and as 1 - 0.49 = 0.51 when it returns from the line.
  Single T = A1.FOut;
  Single V = G * T + FIn;
  A1.FIn = V;
  A1.TDSPSTK_DElay::Process();
  V = T - G * V;
  T = A2.FOut;
  Single W = G * T + V;
  A2.FIn = W;
  A2.TDSPSTK_DElay::Process();
  W = T - G * W;
  for (Integer k = 0; k < 2; ++k) {
    TDSPSTK_DElay& C = FCombDelays[k];
    // Because C.FOut is one tick old here, the loop is one sample longer than the line's delay.
    C.FIn = W + FCombCoefficients[k] * C.FOut;
    C.TDSPSTK_DElay::Process();
  }
  const Single Mix = FEffectMix;
  FLastOutputLeft = Mix * FCombDelays[0].FOut + (1.0f - Mix) * FIn;
  FLastOutputRight = Mix * FCombDelays[1].FOut + (1.0f - Mix) * FIn;
  FOut = (FLastOutputLeft + FLastOutputRight) * 0.5f;
}

// ---- NRev -----------------------------------------------------------------

TDSPSTK_NRev::TDSPSTK_NRev() {
  SetT60(FT60);
  // SetT60 leaves the mix alone in this class, so it starts fully dry here and a later mix
  // survives a change of rate or decay time.
  FEffectMix = 0;
}

void TDSPSTK_NRev::SetT60(Single Seconds) {
  static constexpr Integer Base[15] = {1433, 1601, 1867, 2053, 2251, 2399, 347, 113,
                                       37,   59,   53,   43,   37,   29,   19};
  FT60 = Seconds;
  const Double Ratio = static_cast<Double>(FSampleRate) / 25641.0;
  // The base lengths belong to a rate of 25641 Hz, so at 44100 Hz each is stretched about 1.72
  // times before it is moved to a prime.
  for (Integer k = 0; k < 15; ++k) FLengths[k] = PrimeLength(Base[k], Ratio);
  for (Integer k = 0; k < 6; ++k) {
    FCombDelays[k].SetSampleRate(FSampleRate, FBlockMs);
    FCombDelays[k].SetMaxDelay(FLengths[k], static_cast<Single>(FLengths[k]));
    FCombCoefficients[k] = static_cast<Single>(
        std::pow(10.0, -3.0 * FLengths[k] / (static_cast<Double>(Seconds) * FSampleRate)));
  }
  for (Integer k = 0; k < 8; ++k) {
    FAllPassDelays[k].SetSampleRate(FSampleRate, FBlockMs);
    FAllPassDelays[k].SetMaxDelay(FLengths[6 + k], static_cast<Single>(FLengths[6 + k]));
  }
  FAllPassCoefficient = AllPassGain;
  for (auto& D : FAllPassDelays) D.Clear();
  for (auto& D : FCombDelays) D.Clear();
  FLowPassState = 0;
  FLastOutputLeft = 0;
  FLastOutputRight = 0;
}

void TDSPSTK_NRev::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Reverb::SetSampleRate(SampleRate, BlockMs);
  SetT60(FT60);
}

void TDSPSTK_NRev::Process() {
  const Single G = FAllPassCoefficient;
  Single S = 0;
  // The combs run in parallel on the same input and are summed; the all-passes after them run in
  // series on that sum.
  for (Integer k = 0; k < 6; ++k) {
    TDSPSTK_DElay& C = FCombDelays[k];
    C.FIn = FIn + FCombCoefficients[k] * C.FOut;
    C.TDSPSTK_DElay::Process();
    S += C.FOut;
  }
  for (Integer k = 0; k < 3; ++k) {
    TDSPSTK_DElay& A = FAllPassDelays[k];
    const Single T = A.FOut;
    const Single W = G * T + S;
    A.FIn = W;
    A.TDSPSTK_DElay::Process();
    S = T - G * W;
  }
  // The two weights add up to 1, so a steady signal passes at full level while fast changes are
  // softened.
  FLowPassState = 0.7f * FLowPassState + 0.3f * S;
  TDSPSTK_DElay& A4 = FAllPassDelays[3];
  Single T = A4.FOut;
  Single W = G * T + FLowPassState;
  A4.FIn = W;
  A4.TDSPSTK_DElay::Process();
  const Single U = T - G * W;
  const Single Mix = FEffectMix;
  // From here the signal splits: both sides take the same U, but through all-passes of different
  // lengths, so left and right differ.
  TDSPSTK_DElay& A5 = FAllPassDelays[4];
  T = A5.FOut;
  W = G * T + U;
  A5.FIn = W;
  A5.TDSPSTK_DElay::Process();
  FLastOutputLeft = Mix * (T - G * W);
  TDSPSTK_DElay& A6 = FAllPassDelays[5];
  T = A6.FOut;
  W = G * T + U;
  A6.FIn = W;
  A6.TDSPSTK_DElay::Process();
  FLastOutputRight = Mix * (T - G * W);
  FLastOutputLeft += (1.0f - Mix) * FIn;
  FLastOutputRight += (1.0f - Mix) * FIn;
  FOut = (FLastOutputLeft + FLastOutputRight) * 0.5f;
}

// ---- Chorus ---------------------------------------------------------------

TDSPSTK_Chorus::TDSPSTK_Chorus() { InitState(); }

void TDSPSTK_Chorus::InitState() {
  const Single B = FBaseLength;
  // The room is sized for the sweep in Process: 0.707 B doubled is 1.414 B, and 0.5 B doubled is
  // B. A depth of up to 1 therefore fits while the modulators stay within -1..1.
  FDelays[0].SetMaxDelay(DSPRoundEven(1.414 * B + 2.0), static_cast<Single>(DSPRoundEven(B)));
  FDelays[1].SetMaxDelay(DSPRoundEven(B + 2.0), static_cast<Single>(DSPRoundEven(B)));
  FWorkBaseLength = B;
  FMods[0].SetFrequency(0.2f);
  FMods[1].SetFrequency(0.222222f);
  FModDepth = 0.05f;
  FEffectMix = 0.5f;
}

void TDSPSTK_Chorus::SetEffectMix(Single X) { FEffectMix = Clamp01(X); }

void TDSPSTK_Chorus::SetModFrequency(Single Hz) {
  FMods[0].SetFrequency(Hz);
  // The slightly faster second modulator keeps the two sides drifting against each other.
  FMods[1].SetFrequency(Hz * 1.1111f);
}

void TDSPSTK_Chorus::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Stk::SetSampleRate(SampleRate, BlockMs);
  for (auto& D : FDelays) D.SetSampleRate(SampleRate, BlockMs);
  for (auto& M : FMods) M.SetSampleRate(SampleRate, BlockMs);
  InitState();
}

void TDSPSTK_Chorus::Process() {
  // Read the wave, then step the oscillator's phase.
  for (auto& M : FMods) {
    M.Process();
    M.AdvancePhase();
  }
  const Single B = FWorkBaseLength;
  // The opposite signs lengthen one line while the other shortens for modulator values of equal
  // sign. With B = 45 the centres are about 31.8 and 22.5 samples, each moved by up to 5 percent
  // at the starting depth.
  FDelays[0].SetDelay(0.707f * B * (1.0f + FModDepth * FMods[0].FOut));
  FDelays[1].SetDelay(0.5f * B * (1.0f - FModDepth * FMods[1].FOut));
  const Single Mix = FEffectMix;
  FDelays[0].FIn = FIn;
  FDelays[0].TDSPSTK_DelayL::Process();
  FDelays[1].FIn = FIn;
  FDelays[1].TDSPSTK_DelayL::Process();
  FLastOutputLeft = (1.0f - Mix) * FIn + Mix * FDelays[0].FOut;
  FLastOutputRight = (1.0f - Mix) * FIn + Mix * FDelays[1].FOut;
  FOut = (FLastOutputLeft + FLastOutputRight) * 0.5f;
}

// ---- Pitch shifter --------------------------------------------------------

TDSPSTK_PitShift::TDSPSTK_PitShift() {
  // 1024 leaves room for the longest swept delay, 1012.
  FDelayLines[0].SetMaxDelay(1024, FDelay1);
  FDelayLines[1].SetMaxDelay(1024, FDelay2);
}

void TDSPSTK_PitShift::SetEffectMix(Single X) { FEffectMix = Clamp01(X); }

void TDSPSTK_PitShift::SetShift(Single Ratio) {
  if (Ratio == 1.0f) {
    FRate = 0;
    FDelay1 = 512;
  } else {
    // The change of delay per sample. A ratio of 2 gives -1: the delay shrinks by one each tick,
    // so the line is read at twice the speed.
    FRate = 1.0f - Ratio;
  }
}

void TDSPSTK_PitShift::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Stk::SetSampleRate(SampleRate, BlockMs);
  for (auto& D : FDelayLines) D.SetSampleRate(SampleRate, BlockMs);
}

void TDSPSTK_PitShift::Process() {
  FDelay1 = IntoShiftRange(FDelay1 + FRate);
  // Half of the 1000-sample sweep away from the first delay, so the two lines never jump together.
  FDelay2 = IntoShiftRange(FDelay1 + 500.0f);
  FDelayLines[0].SetDelay(FDelay1);
  FDelayLines[1].SetDelay(FDelay2);
  // Each line is silent where its delay jumps: at FDelay1 = 12 or 1012 the second line has all the
  // weight, and at 512, where the second delay wraps, the first has it. At 762 both have 0.5. The
  // weights add up to 1.
  FEnvelope2 = std::fabs(FDelay1 - 512.0f) * 0.002f;
  FEnvelope1 = 1.0f - FEnvelope2;
  FDelayLines[0].FIn = FIn;
  FDelayLines[0].TDSPSTK_DelayL::Process();
  FDelayLines[1].FIn = FIn;
  FDelayLines[1].TDSPSTK_DelayL::Process();
  const Single Y = FEnvelope1 * FDelayLines[0].FOut + FEnvelope2 * FDelayLines[1].FOut;
  FOut = FEffectMix * Y + (1.0f - FEffectMix) * FIn;
}
