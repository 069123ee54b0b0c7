/*
 * Sets the controls that the per-sample loop in the header reads: two delay lengths, the reed
 * table, the gains and the breath envelope. A note retunes the delays and starts the breath ramp;
 * note-off ramps the breath back to 0. FPosition splits the loop between the two delays, so
 * SetFrequency and SetBlowPosition both write the pair together.
 */
#include "physmodels/models/saxofony.h"

#include "dsp/base/dspbase.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 10.0f;

}  // namespace

TDSPSTK_Saxofony::TDSPSTK_Saxofony() { InitState(); }

void TDSPSTK_Saxofony::InitState() {
  FLength = DSPRoundEven(FSampleRate / 7.5 + 1.0);
  FPosition = 0.2f;
  const Single Half = static_cast<Single>(FLength / 2);
  FDelays[0].SetMaxDelay(FLength, (1.0f - FPosition) * Half);
  FDelays[1].SetMaxDelay(FLength, FPosition * Half);
  FReedTable.SetOffset(0.7f);
  FReedTable.SetSlope(0.3f);
  FOutputGain = 0.3f;
  FNoiseGain = 0.2f;
  FVibratoGain = 0.1f;
  FVibrato.SetFrequency(5.735f);
}

// InitState comes last because it sizes the delays from the new rate. It also puts the gains,
// reed, vibrato and blow position back to their starting values.
void TDSPSTK_Saxofony::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FDelays[0], FDelays[1], FReedTable, FFilter, FEnvelope, FNoise, FVibrato);
  RestepAtRate(FVibrato);
  ForgetLastDelays(FDelays[0], FDelays[1]);
  InitState();
}

void TDSPSTK_Saxofony::SetFrequency(Single Frequency) {
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  // At 44100, 441 Hz gives 100 - 3 = 97 samples, split 77.6 and 19.4 at position 0.2.
  Single Delay = static_cast<Single>(FSampleRate) / F - 3.0f;
  if (Delay <= 0)
    Delay = 0.3f;
  else if (Delay > static_cast<Single>(FLength))
    Delay = static_cast<Single>(FLength);
  FDelays[0].SetDelay((1.0f - FPosition) * Delay);
  FDelays[1].SetDelay(FPosition * Delay);
}

void TDSPSTK_Saxofony::SetBlowPosition(Single Position) {
  FPosition = Position < 0.001f ? 0.001f : Position > 0.999f ? 0.999f : Position;
  const Single Total = FDelays[0].GetDelay() + FDelays[1].GetDelay();
  FDelays[0].SetDelay((1.0f - FPosition) * Total);
  FDelays[1].SetDelay(FPosition * Total);
}

void TDSPSTK_Saxofony::StartBlowing(Single Amplitude, Single Rate) {
  RampTo(FEnvelope, Amplitude, Rate);
}

void TDSPSTK_Saxofony::StopBlowing(Single Rate) {
  RampTo(FEnvelope, 0, Rate);
}

void TDSPSTK_Saxofony::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  StartBlowing(0.55f + 0.3f * Amplitude, 0.005f * Amplitude);
  FOutputGain = Amplitude + 0.001f;
}

void TDSPSTK_Saxofony::NoteOff(Single Amplitude) { StopBlowing(0.01f * Amplitude); }

void TDSPSTK_Saxofony::ControlChange(SmallInt Number, Single Value) {
  // N = 0.5 gives back the starting noise gain 0.2, slope 0.3 and offset 0.7; cases 11, 1090 and
  // 5019 take the raw Value.
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: FVibratoGain = 0.5f * N; break;
    case 2: FReedTable.SetSlope(0.1f + 0.4f * N); break;
    case 4: FNoiseGain = 0.4f * N; break;
    case 11: FVibrato.SetFrequency(Value); break;
    case 26: FReedTable.SetOffset(0.4f + 0.6f * N); break;
    case 128: FEnvelope.SetValue(N); break;
    case 1090: FNoise.SetNoiseType(static_cast<Byte>(DSPRoundEven(Value))); break;
    case 5019: FNoise.SetRange(DSPRoundEven(24.0f * Value)); break;
    case 5020: SetBlowPosition(N); break;
    default: break;
  }
}
