/*
 * Sets up and steers a string split at the bow into a neck delay and a bridge delay. The pitch
 * fixes FBaseDelay and FBetaRatio divides it, so a change to either needs SplitString to reach
 * both delays. Notes start and release the ADSR that shapes the bow's velocity.
 */
#include "physmodels/models/bowed.h"

#include "dsp/base/dspbase.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 10.0f;

}  // namespace

TDSPSTK_Bowed::TDSPSTK_Bowed() { InitState(); }

void TDSPSTK_Bowed::InitState() {
  const Integer L = DSPRoundEven(FSampleRate / 8.0 + 1.0);
  FNeckDelay.SetMaxDelay(L, 100);
  FBridgeDelay.SetMaxDelay(L / 2, 29);
  FBowTable.SetSlope(3.0f);
  FVibrato.SetFrequency(6.12723f);
  FVibratoGain = 0;
  // The pole follows the rate: 0.5 at 22050 Hz, 0.55 at 44100 Hz.
  FStringFilter.SetPole(0.6f - 2205.0f / static_cast<Single>(FSampleRate));
  FStringFilter.SetGain(0.95f);
  FBodyFilter.SetResonance(500.0f, 0.85f, true);
  FBodyFilter.SetGain(0.4f);
  FAdsr.SetAllTimes(0.02f, 0.005f, 0.9f, 0.01f);
  FBetaRatio = 0.127236f;
}

void TDSPSTK_Bowed::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FNeckDelay, FBridgeDelay, FBowTable, FStringFilter, FBodyFilter, FVibrato, FAdsr);
  RestepAtRate(FVibrato);
  ForgetLastDelays(FNeckDelay, FBridgeDelay);
  InitState();
}

// The two parts add up to FBaseDelay: 96 samples at the default ratio give about 12.2 to the
// bridge and 83.8 to the neck.
void TDSPSTK_Bowed::SplitString() {
  FBridgeDelay.SetDelay(FBaseDelay * FBetaRatio);
  FNeckDelay.SetDelay((1.0f - FBetaRatio) * FBaseDelay);
}

void TDSPSTK_Bowed::SetFrequency(Single Frequency) {
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  FBaseDelay = static_cast<Single>(FSampleRate) / F - 4.0f;
  // A period of 4 samples or less would leave no string, so a short positive length stands in.
  if (FBaseDelay <= 0) FBaseDelay = 0.3f;
  SplitString();
}

void TDSPSTK_Bowed::StartBowing(Single Amplitude, Single Rate) {
  FAdsr.SetRate(Rate);
  FAdsr.KeyOn();
  FMaxVelocity = 0.03f + 0.2f * Amplitude;
}

void TDSPSTK_Bowed::StopBowing(Single Rate) {
  FAdsr.SetRate(Rate);
  FAdsr.KeyOff();
}

void TDSPSTK_Bowed::NoteOn(Single Frequency, Single Amplitude) {
  StartBowing(Amplitude, 0.001f * Amplitude);
  SetFrequency(Frequency);
}

// A higher amplitude gives a lower release rate: 0.2 gives 0.004 and 0.8 gives 0.001.
void TDSPSTK_Bowed::NoteOff(Single Amplitude) { StopBowing((1.0f - Amplitude) * 0.005f); }

void TDSPSTK_Bowed::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: FVibratoGain = 0.4f * N; break;
    case 2: FBowTable.SetSlope(5.0f - 4.0f * N); break;
    case 4:
      // For N from 0 to 1 the ratio runs from 0.027236 to 0.227236, with the default at 0.5.
      FBetaRatio = 0.027236f + 0.2f * N;
      SplitString();
      break;
    case 11: FVibrato.SetFrequency(Value); break;
    case 64: FStringFilter.SetPole(N); break;
    case 65: FBodyFilter.SetResonance(500.0f, N, true); break;
    case 128: FAdsr.SetTarget(N); break;
    default: break;
  }
}
