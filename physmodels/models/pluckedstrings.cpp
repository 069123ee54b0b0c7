/*
 * Tunes, plucks and damps three strings, each a delay line closed into a loop: the delay in
 * samples sets the pitch and the loop gain the decay. InitState sizes the lines, SetFrequency
 * derives delay and gain from the pitch, and NoteOff replaces the gain to damp the string. Plucked
 * and StifKarp fill the line with noise during the pluck itself, while Sitar only starts an
 * envelope there and takes its noise in sample by sample. NoteOn sets the frequency first, so that
 * the pluck runs at the new length.
 */
#include "physmodels/models/pluckedstrings.h"

#include <cmath>

#include "dsp/base/dspbase.h"
#include "physmodels/blocks/modelsteps.h"

namespace {

// Plucked and Sitar play a frequency of zero or below as this.
constexpr Single kLowestHz = 10.0f;

Single Clamp01(Single X) { return X < 0 ? 0.0f : X > 1 ? 1.0f : X; }

// The delay for a loop of Period samples less Less, kept within the line.
Single LoopDelay(Single Period, Single Less, Integer Length) {
  // Less allows for the delay of the loop filter: at 44100 Hz, 440 Hz is a period of 100.23
  // samples and a delay of 99.73. A pitch too low for the line gets the whole line.
  const Single D = Period - Less;
  if (D <= 0) return 0.3f;
  return D > static_cast<Single>(Length) ? static_cast<Single>(Length) : D;
}

}  // namespace

// ---- Plucked ----------------------------------------------------------------------

TDSPSTK_Plucked::TDSPSTK_Plucked() {
  // Seeded from the address, so that strings existing side by side draw different noise.
  FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
  InitState();
  ClearState();
}

void TDSPSTK_Plucked::ClearState() {
  FDelayLine.Clear();
  FLoopFilter.Clear();
  FPickFilter.Clear();
}

void TDSPSTK_Plucked::InitState() {
  // At 44100 Hz this is 4411 samples, enough for the 4409.5 that kLowestHz needs.
  FLength = DSPRoundEven(FSampleRate / 10.0 + 1.0);
  FLoopGain = 0.999f;
  FDelayLine.SetMaxDelay(FLength, static_cast<Single>(FLength / 2));
}

void TDSPSTK_Plucked::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FDelayLine, FLoopFilter, FPickFilter, FNoise);
  InitState();
}

void TDSPSTK_Plucked::SetFrequency(Single Frequency) {
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  FDelayLine.SetDelay(LoopDelay(static_cast<Single>(FSampleRate) / F, 0.5f, FLength));
  // A higher string goes round the loop more often per second, so it needs a gain nearer 1 to
  // last. 440 Hz gives 0.9972; from about 1000 Hz the sum reaches 1, where the loop would no
  // longer lose energy, and 0.999 is used.
  FLoopGain = 0.995f + 0.000005f * F;
  if (FLoopGain >= 1.0f) FLoopGain = 0.999f;
}

void TDSPSTK_Plucked::Pluck(Single Amplitude) {
  const Single A = Clamp01(Amplitude);
  // A harder pluck is brighter as well as louder: A = 1 gives a pole of 0.849 and a gain of 0.5, A
  // = 0.2 gives 0.969 and 0.1.
  FPickFilter.SetPole(0.999f - 0.15f * A);
  FPickFilter.SetGain(0.5f * A);
  // Runs for the whole line however short the delay is, so a string of 100 samples is gone over
  // about 44 times. Each pass keeps 0.6 of what was there, and the old note fades under the new
  // noise.
  for (Integer I = 0; I < FLength; ++I) {
    FPickFilter.FIn = 2.0f * FRandom.Next() - 1.0f;
    FPickFilter.TDSPSTK_OnePole::Process();
    FDelayLine.FIn = 0.6f * FDelayLine.FOut + FPickFilter.FOut;
    FDelayLine.TDSPSTK_DElayA::Process();
  }
}

void TDSPSTK_Plucked::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  Pluck(Amplitude);
}

void TDSPSTK_Plucked::NoteOff(Single Amplitude) {
  // An amplitude of 0.3 leaves 0.7 per pass; 0 leaves the loop filter as the only loss.
  FLoopGain = 1.0f - Amplitude;
  if (FLoopGain < 0) FLoopGain = 0;
  if (FLoopGain > 1) FLoopGain = 0.999f;
}

// ---- StifKarp ---------------------------------------------------------------------

TDSPSTK_StifKarp::TDSPSTK_StifKarp() {
  InitState();
  ClearState();
}

void TDSPSTK_StifKarp::ClearState() {
  FDelayLine.Clear();
  FCombDelay.Clear();
  FLoopFilter.Clear();
}

void TDSPSTK_StifKarp::InitState() {
  FLength = Trunc(static_cast<Single>(FSampleRate) / 6.0f + 1.0f);
  FDelayLine.SetMaxDelay(FLength, static_cast<Single>(FLength / 2));
  FCombDelay.SetMaxDelay(FLength, static_cast<Single>(DSPRoundEven(0.2 * FLength)));
  FPluckAmplitude = 0.3f;
  FPickupPosition = 0.4f;
  FLastFrequency = 12;
  FLastLength = 0.5f * static_cast<Single>(FLength);
  FStretching = 0.9999f;
  FBaseLoopGain = 0.995f;
  FLoopGain = 0.999f;
}

// InitState is not run, so the line keeps its length and the settings stay. A line made at 44100
// Hz has 7351 samples, which at 96000 Hz reach down to about 13 Hz. The delays and biquads follow
// the new rate at the next SetFrequency.
void TDSPSTK_StifKarp::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FDelayLine, FCombDelay, FLoopFilter, FNoise);
  for (TDSPSTK_BiQuad& B : FBiquads) B.SetSampleRate(SampleRate, BlockMs);
}

void TDSPSTK_StifKarp::SetFrequency(Single Frequency) {
  FLastFrequency = Frequency > 0 ? Frequency : 220.0f;
  FLastLength = static_cast<Single>(FSampleRate) / FLastFrequency;
  FDelayLine.SetDelay(LoopDelay(FLastLength, 0.5f, FLength));
  // The loop gain follows the frequency given, not the one played.
  FLoopGain = FBaseLoopGain + 0.000005f * Frequency;
  if (FLoopGain >= 1.0f) FLoopGain = 0.99999f;
  // Needs FLastFrequency, which places the biquads.
  SetStretch(FStretching);
  FCombDelay.SetDelay(0.5f * FPickupPosition * FLastLength);
}

void TDSPSTK_StifKarp::SetStretch(Single Stretch) {
  FStretching = Stretch;
  const Single Rate = static_cast<Single>(FSampleRate);
  Single G = 2.0f * FLastFrequency;
  // Spreads the four sections from twice the pitch towards Nyquist: 220 Hz at 44100 Hz gives steps
  // of 5402.5 and centres of 440, 5842.5, 11245 and 16647.5 Hz.
  const Single Step = (0.5f * Rate - G) * 0.25f;
  Single T = 0.5f + 0.5f * Stretch;
  // T is the radius of the poles and has to stay below 1 for the filters to be stable.
  if (T > 0.9999f) T = 0.9999f;
  for (TDSPSTK_BiQuad& B : FBiquads) {
    // The numerator mirrors the denominator, so a section passes every frequency at the same level
    // and shifts only its phase. That moves the partials off exact multiples, as stiffness does.
    B.SetA2(T * T);
    B.SetB0(T * T);
    B.SetB2(1.0f);
    const Single C = -2.0f * T * std::cos(6.2831855f * G / Rate);
    B.SetA1(C);
    B.SetB1(C);
    G += Step;
  }
}

void TDSPSTK_StifKarp::SetPickupPosition(Single Position) {
  FPickupPosition = Clamp01(Position);
  FCombDelay.SetDelay(0.5f * FPickupPosition * FLastLength);
}

void TDSPSTK_StifKarp::SetBaseLoopGain(Single Gain) {
  FBaseLoopGain = Gain;
  // Acts on the sounding string at once, and so also lifts the damping of an earlier NoteOff.
  FLoopGain = Gain + 0.000005f * FLastFrequency;
  if (FLoopGain > 0.99999f) FLoopGain = 0.99999f;
}

void TDSPSTK_StifKarp::Pluck(Single Amplitude) {
  FPluckAmplitude = Clamp01(Amplitude);
  for (Integer I = 0; I < FLength; ++I) {
    FNoise.Tick();
    FDelayLine.FIn = 0.4f * FNoise.FOut * FPluckAmplitude + 0.6f * FDelayLine.FOut;
    FDelayLine.TDSPSTK_DElayA::Process();
  }
}

void TDSPSTK_StifKarp::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  Pluck(0.5f * Amplitude);
}

// At most 0.5 per pass, so even an amplitude of 0 stops the string quickly.
void TDSPSTK_StifKarp::NoteOff(Single Amplitude) { FLoopGain = (1.0f - Clamp01(Amplitude)) * 0.5f; }

void TDSPSTK_StifKarp::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    // Runs backwards: N = 0 gives a stretch of 1 and N = 1 gives 0.9.
    case 1: SetStretch(0.9f + 0.1f * (1.0f - N)); break;
    case 4: SetPickupPosition(N); break;
    case 11: SetBaseLoopGain(0.97f + 0.03f * N); break;
    case 5019: FNoise.SetRange(DSPRoundEven(32.0f * Value)); break;
    default: break;
  }
}

// ---- Sitar ------------------------------------------------------------------------

TDSPSTK_Sitar::TDSPSTK_Sitar() {
  InitState();
  ClearState();
}

void TDSPSTK_Sitar::ClearState() {
  FDelayLine.Clear();
  FLoopFilter.Clear();
}

void TDSPSTK_Sitar::InitState() {
  FLoopSign = 1;
  FLength = DSPRoundEven(FSampleRate / 5.0 + 1.0);
  FLoopGain = 0.999f;
  FDelayLine.SetMaxDelay(FLength, static_cast<Single>(DSPRoundEven(FLength / 2.0)));
  FDelay = FTargetDelay = 0.5f * static_cast<Single>(FLength);
  FLoopFilter.SetZero(0.01f);
  // With a sustain of 0 the burst of noise ends by itself after attack and decay, without a
  // key-off.
  FEnvelope.SetAllTimes(0.001f, 0.04f, 0.0f, 0.5f);
  FNoise.SetNoiseType(0);
}

void TDSPSTK_Sitar::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FDelayLine, FLoopFilter, FNoise, FEnvelope);
  InitState();
}

void TDSPSTK_Sitar::SetFrequency(Single Frequency) {
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  FTargetDelay = static_cast<Single>(FSampleRate) / F;
  // At 44100 Hz, 220.5 Hz is 200 samples; a detune of 1 starts at 210, and Process shrinks that by
  // 0.1 % per sample, arriving after about 49.
  FDelay = FTargetDelay * (1.0f + 0.05f * FDetune);
  FDelayLine.SetDelay(FDelay);
  FLoopGain = 0.995f + 0.0000005f * F;
  if (FLoopGain > 0.9995f) FLoopGain = 0.9995f;
}

void TDSPSTK_Sitar::Pluck(Single) { FEnvelope.KeyOn(); }

void TDSPSTK_Sitar::NoteOn(Single Frequency, Single Amplitude) {
  // Silences the old string, where the other two mix it into the new pluck.
  ClearState();
  SetFrequency(Frequency);
  Pluck(Amplitude);
  FAmGain = 0.1f * Amplitude;
}

void TDSPSTK_Sitar::NoteOff(Single Amplitude) {
  FLoopGain = 1.0f - Amplitude;
  if (FLoopGain < 0) FLoopGain = 0;
  if (FLoopGain > 1) FLoopGain = 0.99999f;
}

// With -1 the wave is inverted on each pass and repeats only after two, which sounds an octave
// lower with odd harmonics.
void TDSPSTK_Sitar::SetLoopSign(Byte Value) { FLoopSign = Value != 0 ? -1 : 1; }

void TDSPSTK_Sitar::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 2: FNoise.SetNoiseType(static_cast<Byte>(DSPRoundEven(Value))); break;
    case 4: FDetune = N; break;
    case 8: SetLoopSign(static_cast<Byte>(DSPRoundEven(Value) & 0xFF)); break;
    case 11: FLoopFilter.SetZero((N + 0.001f) * 0.1f); break;
    case 5019: FNoise.SetRange(DSPRoundEven(64.0f * Value)); break;
    default: break;
  }
}
