/*
 * Turns notes, controller values and sample-rate changes into settings for the reed and bore loop
 * that runs once per sample. A rate change must size the bore before a note arrives, because
 * SetFrequency clamps its delay to that length. A note then sets pitch, breath target and output
 * level, while its release only sends the breath toward zero.
 */
#include "physmodels/models/clarinet.h"

#include "dsp/base/dspbase.h"
#include "physmodels/blocks/modelsteps.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 10.0f;

}  // namespace

TDSPSTK_Clarinet::TDSPSTK_Clarinet() {
  FReedTable.SetOffset(0.7f);
  FReedTable.SetSlope(-0.3f);
  FVibrato.SetFrequency(5.735f);
  InitState();
}

void TDSPSTK_Clarinet::InitState() {
  FLength = DSPRoundEven(FSampleRate / 8.0 + 1.0);
  FDelayLine.SetMaxDelay(FLength, static_cast<Single>(FLength) * 0.5f);
}

void TDSPSTK_Clarinet::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FDelayLine, FReedTable, FFilter, FNoise, FEnvelope, FVibrato);
  RestepAtRate(FVibrato);
  // The next SetDelay applies even for the delay last set.
  FDelayLine.FLastSetDelay = -1000;
  InitState();
}

void TDSPSTK_Clarinet::SetFrequency(Single Frequency) {
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  // Control 8 makes the reflection negative, so the wave flips on each trip and one period takes
  // two trips. The line therefore holds half a period, less 1.5 samples for the rest of the loop:
  // at 44100 Hz, a 440 Hz note gives 50.11 - 1.5 = 48.61.
  Single Delay = static_cast<Single>(FSampleRate) / F * 0.5f - 1.5f;
  if (Delay <= 0)
    Delay = 0.3f;
  else if (Delay > static_cast<Single>(FLength))
    Delay = static_cast<Single>(FLength);
  FDelayLine.SetDelay(Delay);
}

void TDSPSTK_Clarinet::StartBlowing(Single Amplitude, Single Rate) {
  FEnvelope.SetRate(Rate);
  FEnvelope.SetTarget(Amplitude);
}

void TDSPSTK_Clarinet::StopBlowing(Single Rate) {
  FEnvelope.SetRate(Rate);
  FEnvelope.SetTarget(0);
}

void TDSPSTK_Clarinet::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  StartBlowing(0.55f + 0.3f * Amplitude, 0.005f * Amplitude);
  // The small offset keeps the gain above zero at amplitude 0.
  FOutputGain = Amplitude + 0.001f;
}

void TDSPSTK_Clarinet::NoteOff(Single Amplitude) { StopBlowing(0.01f * Amplitude); }

void TDSPSTK_Clarinet::ControlChange(SmallInt Number, Single Value) {
  // Not clamped: the card's rows stay within 0..127.
  const Single N = Value * CardValueScale;
  switch (Number) {
    case 1: FVibratoGain = 0.5f * N; break;
    case 2: FReedTable.SetSlope(-0.44f + 0.26f * N); break;
    case 4: FNoiseGain = 0.4f * N; break;
    // Goes from -0.9 at N = 0 to -0.999 at N = 1; a magnitude below one makes the wave lose
    // pressure on each trip.
    case 8: FReflectionGain = -0.9f - 0.099f * N; break;
    case 11: FVibrato.SetFrequency(Value); break;
    case 128: FEnvelope.SetValue(N); break;
    case 1090: FNoise.SetNoiseType(static_cast<Byte>(DSPRoundEven(Value))); break;
    case 5019: FNoise.SetRange(DSPRoundEven(25.0f * Value)); break;
    default: break;
  }
}
