/*
 * Turns notes and controllers into delays, breath rates and gains for the flute's jet and bore
 * loop. The bore delay sets the pitch and the jet delay is a fraction of it, so SetFrequency moves
 * both. FLastFrequency carries the current pitch to SetJetDelay, which can change that fraction
 * during a note. InitState returns delays, filters and envelope to their start values but leaves
 * the controller gains as they are.
 */
#include "physmodels/models/flute.h"

#include "dsp/base/dspbase.h"
#include "physmodels/blocks/modelsteps.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 12.0f;

}  // namespace

TDSPSTK_Flute::TDSPSTK_Flute() {
  FVibrato.SetFrequency(5.925f);
  Clear();
  InitState();
}

void TDSPSTK_Flute::Clear() {
  FJetDelay.Clear();
  FBoreDelay.Clear();
  FFilter.Clear();
  FDCBlock.Clear();
}

void TDSPSTK_Flute::InitState() {
  FLastFrequency = 440;
  FLength = DSPRoundEven(FSampleRate / 8.0 + 1.0);
  // A fresh line must take its delay even when the value is the last one set.
  FBoreDelay.FLastSetDelay = -1000;
  FJetDelay.FLastSetDelay = -1000;
  FBoreDelay.SetMaxDelay(FLength, 100);
  FJetDelay.SetMaxDelay(FLength, 49);
  FDCBlock.SetBlockZero(0.99f);
  // The pole follows the rate: 0.65 at 44100 Hz, 0.6 at 22050 Hz.
  FFilter.SetPole(0.7f - 2205.0f / static_cast<Single>(FSampleRate));
  FFilter.SetGain(-1.0f);
  FAdsr.SetAllTimes(0.005f, 0.01f, 0.8f, 0.01f);
}

void TDSPSTK_Flute::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FJetDelay, FBoreDelay, FJetTable, FFilter, FDCBlock, FNoise, FAdsr, FVibrato);
  RestepAtRate(FVibrato);
  InitState();
}

void TDSPSTK_Flute::SetFrequency(Single Frequency) {
  FLastFrequency = Frequency > 0 ? Frequency : kLowestHz;
  // At 44100 Hz, 440 Hz gives 100.23 - 2 = 98.23 samples of bore and, at the default ratio of
  // 0.32, 31.43 of jet. From half the sample rate up the result is zero or less, and 0.3 is used.
  Single Delay = static_cast<Single>(FSampleRate) / FLastFrequency - 2.0f;
  if (Delay > 0) {
    if (Delay > static_cast<Single>(FLength)) Delay = static_cast<Single>(FLength);
  } else {
    Delay = 0.3f;
  }
  FBoreDelay.SetDelay(Delay);
  FJetDelay.SetDelay(Delay * FJetRatio);
}

void TDSPSTK_Flute::SetJetDelay(Single Ratio) {
  FJetRatio = Ratio;
  FJetDelay.SetDelay(Ratio * (static_cast<Single>(FSampleRate) / FLastFrequency - 2.0f));
}

void TDSPSTK_Flute::StartBlowing(Single Amplitude, Single Rate) {
  FAdsr.SetAttackRate(Rate);
  // The envelope sustains at 0.8, so dividing by it makes the held breath equal Amplitude: 1.3 is
  // stored as 1.625, and 1.625 * 0.8 = 1.3.
  FMaxPressure = Amplitude / 0.8f;
  FAdsr.KeyOn();
}

void TDSPSTK_Flute::StopBlowing(Single Rate) {
  FAdsr.SetReleaseRate(Rate);
  FAdsr.KeyOff();
}

void TDSPSTK_Flute::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  StartBlowing(1.1f + 0.2f * Amplitude, 0.02f * Amplitude);
  FOutputGain = (Amplitude + 0.001f) * 0.07f;
}

void TDSPSTK_Flute::NoteOff(Single Amplitude) { StopBlowing(0.02f * Amplitude); }

void TDSPSTK_Flute::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: FVibratoGain = 0.4f * N; break;
    case 2: SetJetDelay(0.08f + 0.48f * N); break;
    case 4: FNoiseGain = 0.4f * N; break;
    case 8: FJetTable.SetLimit(Value / 16.0f); break;
    case 11: FVibrato.SetFrequency(Value); break;
    // The level multiplies FMaxPressure, which is 0 until the first StartBlowing, so this control
    // alone gives no breath before a note.
    case 128: FAdsr.SetTarget(N); break;
    case 1090: FNoise.SetNoiseType(static_cast<Byte>(DSPRoundEven(Value))); break;
    case 5019: FNoise.SetRange(DSPRoundEven(Value * 44.0f)); break;
    default: break;
  }
}
