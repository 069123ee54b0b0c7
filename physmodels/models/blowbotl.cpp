/*
 * Holds the settings and note control of a jet-driven resonator. A note tunes the resonator, then
 * starts the breath envelope and sets the output gain; the release acts on the envelope alone.
 * FResonatorHz records the frequency the coefficients were made for, so code that sets the
 * resonance must set it too.
 */
#include "physmodels/models/blowbotl.h"

#include "dsp/base/dspbase.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 10.0f;
constexpr Single kRadius = 0.999f;

}  // namespace

void TDSPSTK_BlowBotl::InitState() {
  FJetTable.SetLimit(1.0f);
  FDcBlock.SetBlockZero(0.99f);
  FVibrato.SetFrequency(5.925f);
  FVibratoGain = 0;
  FResonator.SetResonance(500.0f, kRadius, true);
  FResonatorHz = 500.0f;
  FAdsr.SetAllTimes(0.005f, 0.01f, 0.8f, 0.01f);
  FNoiseGain = 20;
  FMaxPressure = 0;
}

void TDSPSTK_BlowBotl::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FJetTable, FResonator, FDcBlock, FNoise, FAdsr, FVibrato);
  RestepAtRate(FVibrato);
  // InitState sets the resonance directly. Going through SetFrequency could skip an unchanged
  // pitch and leave coefficients made for the old rate.
  InitState();
}

void TDSPSTK_BlowBotl::SetFrequency(Single Frequency) {
  // The card sets the pitch every block: the same pitch gives the same
  // coefficients, so the cosine is taken only for a new one.
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  if (F == FResonatorHz) return;
  FResonatorHz = F;
  FResonator.SetResonance(F, kRadius, true);
}

void TDSPSTK_BlowBotl::StartBlowing(Single Amplitude, Single Rate) {
  // The attack rate and the pressure are in place before KeyOn starts the envelope.
  FAdsr.SetAttackRate(Rate);
  FMaxPressure = Amplitude;
  FAdsr.KeyOn();
}

void TDSPSTK_BlowBotl::StopBlowing(Single Rate) {
  FAdsr.SetReleaseRate(Rate);
  FAdsr.KeyOff();
}

void TDSPSTK_BlowBotl::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  // Amplitude 0.5 blows at a pressure of 1.2 with an attack rate of 0.01 and an output gain of
  // 1.002.
  StartBlowing(1.1f + 0.2f * Amplitude, 0.02f * Amplitude);
  FOutputGain = 2.0f * (Amplitude + 0.001f);
}

void TDSPSTK_BlowBotl::NoteOff(Single Amplitude) { StopBlowing(0.02f * Amplitude); }

void TDSPSTK_BlowBotl::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: FVibratoGain = 0.4f * N; break;
    case 2: {
      const Integer Kind = DSPRoundEven(Value);
      FNoise.SetNoiseType(static_cast<Byte>(Kind >= 1 ? Kind : DSPRoundEven(Value + 1.0f)));
      break;
    }
    case 4: FNoiseGain = 30.0f * N; break;
    case 11: FVibrato.SetFrequency(Value); break;
    case 128: FAdsr.SetTarget(N); break;
    case 5019: FNoise.SetRange(DSPRoundEven(24.0f * Value)); break;
    default: break;
  }
}
