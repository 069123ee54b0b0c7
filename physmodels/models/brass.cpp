/*
 * Tunes a bore delay and a lip resonance to the note and drives them with a breath envelope. A
 * note sets the delay and the lip first, then starts the breath. FSlideTarget and FLipTarget keep
 * the note's own tuning, so the slide and lip controls bend from it and repeated changes do not
 * pile up. A rate change runs InitState, after which the bore and lip need SetFrequency again.
 */
#include "physmodels/models/brass.h"

#include <cmath>

#include "dsp/base/dspbase.h"
#include "physmodels/blocks/cardvalues.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 12.0f;
constexpr Single kLipRadius = 0.997f;

}  // namespace

TDSPSTK_Brass::TDSPSTK_Brass() {
  InitState();
  Clear();
}

void TDSPSTK_Brass::InitState() {
  FMouthFactor = 0.3f;
  FBoreFactor = 0.85f;
  // The lowest playable frequency is 3 Hz.
  FLength = FSampleRate / 3.0 + 1.0;
  const Integer Length = DSPRoundEven(FLength);
  FBore.SetMaxDelay(Length, static_cast<Single>(DSPRoundEven(0.5 * FLength)));
  FLip.SetGain(0.03f);
  FDCBlock.SetBlockZero(0.99f);
  FBreath.SetAllTimes(0.005f, 0.001f, 1.0f, 0.01f);
  // The oscillator skips a frequency it already has, and its step belongs
  // to the rate it had then.
  FVibrato.FFrequency = 0;
  FVibrato.SetFrequency(6.137f);
  FVibratoGain = 1.0f;
  FMaxPressure = 0;
  FLipTarget = 0;
}

// Empties the bore and the two filters; the envelope, the vibrato and the control settings stay as
// they are.
void TDSPSTK_Brass::Clear() {
  FBore.Clear();
  FLip.Clear();
  FDCBlock.Clear();
}

void TDSPSTK_Brass::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  FBore.SetSampleRate(SampleRate, BlockMs);
  FLip.SetSampleRate(SampleRate, BlockMs);
  FDCBlock.SetSampleRate(SampleRate, BlockMs);
  FVibrato.SetSampleRate(SampleRate, BlockMs);
  InitState();
}

void TDSPSTK_Brass::SetFrequency(Single Frequency) {
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  // The bore holds two periods and three samples: 441 Hz at a rate of 44100 Hz gives 203.
  FSlideTarget = static_cast<Single>(FSampleRate) / F * 2.0f + 3.0f;
  FBore.SetDelay(FSlideTarget);
  FLipTarget = F;
  FLip.SetResonance(F, kLipRadius, false);
}

void TDSPSTK_Brass::SetLip(Single Frequency) {
  FLip.SetResonance(Frequency > 0 ? Frequency : kLowestHz, kLipRadius, false);
}

void TDSPSTK_Brass::StartBlowing(Single Amplitude, Single Rate) {
  FBreath.SetAttackRate(Rate);
  FMaxPressure = Amplitude;
  FBreath.KeyOn();
}

void TDSPSTK_Brass::StopBlowing(Single Rate) {
  FBreath.SetReleaseRate(Rate);
  FBreath.KeyOff();
}

void TDSPSTK_Brass::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  StartBlowing(Amplitude, Amplitude * 0.001f);
}

void TDSPSTK_Brass::NoteOff(Single Amplitude) { StopBlowing(Amplitude * 0.005f); }

void TDSPSTK_Brass::ControlChange(SmallInt Number, Single Value) {
  Single N = Value * CardValueScale;
  if (N < 0) N = 0;
  switch (Number) {
    case 1: FVibratoGain = N * 0.4f; break;
    // The lip moves up to two octaves either way: N of 0 gives a quarter of the note's frequency,
    // 0.5 the note itself and 1 four times it. Before the first tuning FLipTarget is 0, so SetLip
    // uses its lowest frequency.
    case 2: SetLip(FLipTarget * std::pow(4.0f, 2.0f * N - 1.0f)); break;
    // The delay runs from half the note's own at N of 0, through the note's own at 0.5, to one and
    // a half times it at 1.
    case 4: FBore.SetDelay((0.5f + N) * FSlideTarget); break;
    case 8: FBoreFactor = N; break;
    case 11: FVibrato.SetFrequency(Value); break;
    case 128: FBreath.SetTarget(N); break;
    case 5019: FMouthFactor = N; break;
    default: break;
  }
}
