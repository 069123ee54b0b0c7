/*
 * Derives the coefficients of a bore with a tonehole and a vent from its dimensions and the sample
 * rate, and steers it while it plays. InitState must follow a rate change, since the delays and
 * both junctions depend on the rate; it leaves the tonehole open and the vent closed. A note sets
 * only the middle delay, while the controls move each junction between closed and the open values
 * worked out there.
 */
#include "physmodels/models/blowhole.h"

#include "dsp/base/dspbase.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 5.0f;
// The bore's and the vent's radii (m), the speed of sound (m/s) and the
// air density (kg/m3).
constexpr Single kBoreRadius = 0.0075f;
constexpr Single kVentRadius = 0.0015f;
constexpr Single kSoundSpeed = 347.23f;
constexpr Single kAirDensity = 1.1769f;
constexpr Single kPi = 3.1415927f;
// The closed tonehole's coefficient.
constexpr Single kClosedHole = 0.9995f;

}  // namespace

TDSPSTK_Blowhole::TDSPSTK_Blowhole() {
  FReedTable.SetOffset(0.7f);
  FReedTable.SetSlope(-0.3f);
  InitState();
}

void TDSPSTK_Blowhole::InitState() {
  const Single R = static_cast<Single>(FSampleRate);
  FLength = DSPRoundEven(FSampleRate / 24.0 + 1.0);
  // The outer sections scale with the rate to keep their duration: 5 samples at 22050 Hz become 10
  // at 44100 Hz.
  FDelays[0].SetMaxDelay(100, 5.0f * R / 22050.0f);
  FDelays[1].SetMaxDelay(FLength, static_cast<Single>(FLength / 2));
  FDelays[2].SetMaxDelay(100, 4.0f * R / 22050.0f);
  FReedTable.SetOffset(0.6f);
  FReedTable.SetSlope(-0.4f);

  // The tonehole's three-port junction, open.
  FToneholeRadius = 0.003f;
  const Single Rth2 = Power(FToneholeRadius, 2);
  const Single Rb2 = Power(kBoreRadius, 2);
  FScatter = -Rth2 / (Rth2 + 2.0f * Rb2);
  const Single Te = 1.4f * FToneholeRadius;
  // At 44100 Hz this is (370.4 - 347.2) / (370.4 + 347.2), about 0.032. With B0 and A1 tied to it
  // and B1 at -1 the filter is all-pass: it shifts phase without changing the level.
  FThCoeff = (2.0f * Te * R - kSoundSpeed) / (2.0f * Te * R + kSoundSpeed);
  FTonehole.SetA1(-FThCoeff);
  FTonehole.SetB0(FThCoeff);
  FTonehole.SetB1(-1.0f);

  // The register vent, closed (no series resistance).
  const Single VentTe = 1.4f * kVentRadius;
  const Single Xi = 0;
  const Single Zeta = kSoundSpeed + 2.0f * kPi * kBoreRadius * kBoreRadius * Xi / kAirDensity;
  const Single Psi = 2.0f * kPi * kBoreRadius * kBoreRadius * VentTe / (kPi * kVentRadius * kVentRadius);
  // With Xi at zero, Zeta is just the speed of sound. At 44100 Hz the pole comes to about -0.928
  // and the open gain to about -0.036.
  FRhCoeff = (Zeta - 2.0f * R * Psi) / (Zeta + 2.0f * R * Psi);
  FRhGain = -kSoundSpeed / (Zeta + 2.0f * R * Psi);
  FVent.SetGain(0);
  FVent.SetA1(FRhCoeff);
  FVent.SetB0(1.0f);
  FVent.SetB1(1.0f);

  FVibrato.SetFrequency(5.735f);
  FOutputGain = 1.0f;
  FNoiseGain = 0.2f;
  FVibratoGain = 0;
}

void TDSPSTK_Blowhole::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FDelays[0], FDelays[1], FDelays[2], FReedTable, FFilter, FTonehole, FVent, FEnvelope,
          FNoise, FVibrato);
  RestepAtRate(FVibrato);
  ForgetLastDelays(FDelays[0], FDelays[1], FDelays[2]);
  InitState();
}

void TDSPSTK_Blowhole::SetFrequency(Single Frequency) {
  const Single F = Frequency > 0 ? Frequency : kLowestHz;
  // The middle section takes what is left of half a period after 3.5 samples and the outer
  // sections: 220 Hz at a rate of 44100 Hz leaves 100.2 - 3.5 - 10 - 8, about 78.7. Above roughly
  // 1026 Hz nothing is left and the delay stays at 0.3.
  Single Delay = (static_cast<Single>(FSampleRate) / F) * 0.5f - 3.5f - FDelays[0].GetDelay() - FDelays[2].GetDelay();
  if (Delay <= 0)
    Delay = 0.3f;
  else if (Delay > static_cast<Single>(FLength))
    Delay = static_cast<Single>(FLength);
  FDelays[1].SetDelay(Delay);
}

// A1 and B0 must move together to keep the filter all-pass. At 44100 Hz an Amount of 0.5 gives
// about 0.516.
void TDSPSTK_Blowhole::SetTonehole(Single Amount) {
  const Single C = Amount <= 0 ? kClosedHole : Amount >= 1 ? FThCoeff : Amount * (FThCoeff - kClosedHole) + kClosedHole;
  FTonehole.SetA1(-C);
  FTonehole.SetB0(C);
}

// Only the gain moves; the pole keeps its value from InitState.
void TDSPSTK_Blowhole::SetVent(Single Amount) {
  FVent.SetGain(Amount <= 0 ? 0.0f : Amount >= 1 ? FRhGain : Amount * FRhGain);
}

void TDSPSTK_Blowhole::StartBlowing(Single Amplitude, Single Rate) {
  RampTo(FEnvelope, Amplitude, Rate);
}

void TDSPSTK_Blowhole::StopBlowing(Single Rate) {
  RampTo(FEnvelope, 0, Rate);
}

void TDSPSTK_Blowhole::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  StartBlowing(0.55f + 0.3f * Amplitude, 0.005f * Amplitude);
  FOutputGain = Amplitude + 0.001f;
}

void TDSPSTK_Blowhole::NoteOff(Single Amplitude) { StopBlowing(0.01f * Amplitude); }

void TDSPSTK_Blowhole::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: SetVent(N); break;
    case 2: FReedTable.SetSlope(-0.44f + 0.26f * N); break;
    case 4: FNoiseGain = 2.0f * N; break;
    case 11: SetTonehole(N); break;
    case 128: FEnvelope.SetValue(N); break;
    case 1090: FNoise.SetNoiseType(static_cast<Byte>(DSPRoundEven(Value))); break;
    case 5019: FNoise.SetRange(DSPRoundEven(24.0f * Value)); break;
    default: break;
  }
}
