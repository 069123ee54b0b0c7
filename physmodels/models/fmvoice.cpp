/*
 * Holds what the four-operator voices share: level tables, tuning by ratio, keying and the common
 * controllers. InitState fills the tables and sets neutral values, and a voice's own InitState
 * then calls ApplyVoicing, which relies on both. At a note, StartNote sets the gains, then the
 * pitch through the virtual SetFrequency, and starts the envelopes last.
 */
#include "physmodels/models/fmvoice.h"

#include <cmath>

TDSPSTK_FM::TDSPSTK_FM() = default;

void TDSPSTK_FM::InitState() {
  FFeedbackFilter.SetB2(-1.0f);
  FFeedbackFilter.SetGain(0.0f);
  FVibrato.SetFrequency(6.0f);
  for (Integer I = 0; I < kOperators; ++I) {
    FRatios[I] = 1;
    FGains[I] = 1;
  }
  FModDepth = 0;
  FControl1 = 1;
  FControl2 = 1;
  FControl2Twice = 2;
  FBaseFrequency = 440;
  // Single products, from the top of each table down.
  FmGains[99] = 1.0f;
  // The factor is close to 2 to the power -0.1, so ten steps halve the gain: entry 89 is about
  // 0.5.
  for (Integer I = 98; I >= 0; --I) FmGains[I] = FmGains[I + 1] * 0.933033f;
  FmSusLevels[15] = 10.0f;
  // Here two steps halve the level: entry 13 is about 5.
  for (Integer I = 14; I >= 0; --I) FmSusLevels[I] = FmSusLevels[I + 1] * 0.707101f;
}

void TDSPSTK_FM::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  for (TDSPSTK_ADSR& E : FEnvelopes) E.SetSampleRate(SampleRate, BlockMs);
  for (TDSPTableOscillator* W : FWaves) {
    W->SetSampleRate(SampleRate, BlockMs);
    RestepAtRate(*W);
  }
  RateAll(SampleRate, BlockMs, FVibrato, FFeedbackFilter);
  RestepAtRate(FVibrato);
  // The call is virtual, so the voice's own setup runs, now at the new rate. It also resets
  // modulation depth and both controls to their start values.
  InitState();
}

void TDSPSTK_FM::SetFrequency(Single Frequency) {
  FBaseFrequency = Frequency;
  // Expects positive ratios; Wurley overrides this because two of its operators have fixed
  // frequencies.
  for (Integer I = 0; I < FOperatorCount; ++I) FWaves[I]->SetFrequency(FBaseFrequency * FRatios[I]);
}

void TDSPSTK_FM::SetRatio(Integer Index, Single Ratio) {
  if (Index < 0 || Index >= FOperatorCount) return;
  FRatios[Index] = Ratio;
  // The toolkit's negative ratios are fixed frequencies; the oscillator
  // plays only positive ones, so the size is the frequency.
  FWaves[Index]->SetFrequency(Ratio > 0 ? Ratio * FBaseFrequency : std::fabs(Ratio));
}

void TDSPSTK_FM::SetModulationSpeed(Single Hz) { FVibrato.SetFrequency(Hz); }

void TDSPSTK_FM::KeyOn() {
  for (TDSPSTK_ADSR& E : FEnvelopes) E.KeyOn();
}

void TDSPSTK_FM::KeyOff() {
  for (TDSPSTK_ADSR& E : FEnvelopes) E.KeyOff();
}

void TDSPSTK_FM::NoteOff(Single) { KeyOff(); }

void TDSPSTK_FM::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: SetModulationDepth(N); break;
    case 2: SetControl1(N); break;
    case 4: SetControl2(N); break;
    case 11: SetModulationSpeed(Value); break;
    case 128:
      // In the two-carrier voices operators 1 and 3 are the modulators, so this control changes
      // their brightness rather than their loudness.
      FEnvelopes[1].SetTarget(N);
      FEnvelopes[3].SetTarget(N);
      break;
    default: break;
  }
}

void TDSPSTK_FM::StartNote(Single Frequency, Single Amplitude, const Integer (&Index)[kOperators],
                           Single Scale) {
  for (Integer I = 0; I < kOperators; ++I) FGains[I] = Amplitude * FmGains[Index[I]] * Scale;
  SetFrequency(Frequency);
  KeyOn();
}

void TDSPSTK_FM::ApplyVoicing(const TFMVoicing& V) {
  for (Integer I = 0; I < kOperators; ++I) {
    // Tunes against the current FBaseFrequency, which is 440 straight after the base InitState, so
    // a ratio of 0.5 starts at 220 Hz.
    SetRatio(I, V.Ratios[I]);
    FGains[I] = FmGains[V.Gains[I]];
    const Single(&E)[4] = V.Envelopes[I];
    FEnvelopes[I].SetAllTimes(E[0], E[1], E[2], E[3]);
  }
  FFeedbackFilter.SetGain(V.FeedbackGain);
}
