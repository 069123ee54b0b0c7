/*
 * Tunes and plays a bank of resonant loops, each a delay with a band-pass filter. Setting the
 * sample rate resets the model and loads a preset, which fills the mode ratios and gains and then
 * tunes the loops. A note retunes them, then strikes them or starts the bow envelope, as FDoPluck
 * says. Only the first FNModes loops sound, a count that tuning may leave below FPresetModes.
 */
#include "physmodels/models/bandedwg.h"

#include "dsp/base/dspbase.h"

namespace {

// A frequency of zero or below plays as this.
constexpr Single kLowestHz = 10.0f;
constexpr Single kPi = 3.1415927f;
constexpr Integer kDelayCapacity = 4096;

struct TBandedPreset {
  SmallInt Modes;
  Single Ratios[TDSPSTK_BandedWG::kMaxModes];
  Single Gain;  // per mode: Gain to the power of its index, or Gain alike
  bool GainPerIndex;
};

const TBandedPreset kUniformBar = {4, {1, 2.756f, 5.404f, 8.933f}, 0.9f, true};
const TBandedPreset kPresets[] = {
    kUniformBar,
    {4, {1, 4.0198393f, 10.718498f, 18.069706f}, 0.999f, true},
    {5, {1, 2.32f, 4.25f, 6.63f, 9.38f}, 0.999f, true},
    {17,
     {1, 1.135f, 2.329f, 3.21f, 6.046f, 6.106f, 6.419f, 9.689f, 12.212f, 13.869f, 15.735f, 15.795f, 18.601f,
      18.661f, 19.363f, 23.901f, 32.47f},
     0.9995f, false},
};

}  // namespace

TDSPSTK_BandedWG::TDSPSTK_BandedWG() {
  for (TDSPSTK_DElay& D : FDelay) D.SetMaxDelay(kDelayCapacity, 0);
  InitState();
}

void TDSPSTK_BandedWG::InitState() {
  FNModes = 4;
  FDoPluck = true;
  FBowTable.SetSlope(3.0f);
  FAdsr.SetAllTimes(0.02f, 0.005f, 0.9f, 0.01f);
  FFreakency = 220;
  SetPreset(0);
  FBowPosition = 0;
  FBaseGain = 0.999f;
  FIntegrationConstant = 0;
  FTrackVelocity = false;
  FBowVelocity = FBowTarget = FVelocityInput = 0;
}

void TDSPSTK_BandedWG::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  for (SmallInt I = 0; I < kMaxModes; ++I) RateAll(SampleRate, BlockMs, FDelay[I], FBandpass[I]);
  RateAll(SampleRate, BlockMs, FBowTable, FAdsr);
  InitState();
}

// With GainPerIndex the gains fall by powers, so 0.9 gives 1, 0.9, 0.81 and 0.729 for the uniform
// bar.
void TDSPSTK_BandedWG::SetPreset(SmallInt Preset) {
  const TBandedPreset& P = Preset >= 1 && Preset <= 3 ? kPresets[Preset] : kUniformBar;
  FPresetModes = P.Modes;
  for (SmallInt I = 0; I < P.Modes; ++I) {
    FModes[I] = P.Ratios[I];
    FGains[I] = P.GainPerIndex ? Power(P.Gain, static_cast<Single>(I)) : P.Gain;
  }
  // The full count must be back before tuning, because SetFrequency writes FNModes only when it
  // drops modes.
  FNModes = FPresetModes;
  SetFrequency(FFreakency);
}

void TDSPSTK_BandedWG::SetFrequency(Single Frequency) {
  Single F = Frequency > 0 ? Frequency : kLowestHz;
  if (F > kHighestHz) F = kHighestHz;
  const Single Rate = static_cast<Single>(FSampleRate);
  const Single Base = Rate / F;
  for (SmallInt I = 0; I < FPresetModes; ++I) {
    const Integer D = DSPRoundEven(Base / FModes[I]);
    // The ratios ascend in each preset, so once one mode is too short the rest are too. At 44100
    // Hz a note of 1568 Hz has a base period of 28.125 samples: the tuned bar's ratio of 10.72
    // rounds to 3 and stays, while 18.07 rounds to 2 and leaves three modes.
    if (D <= 2) {
      // Modes whose period is this short are left out, for this note and
      // the lower ones after it, until a preset is chosen again.
      FNModes = I;
      break;
    }
    FDelay[I].SetDelay(static_cast<Single>(D));
    Single Radius = 1.0f - kPi * F * FModes[I] / Rate;
    // A rounded delay of 3 can stand for a period below pi samples, where the radius would turn
    // negative: 2.62 gives about -0.2.
    if (Radius < 0) Radius = 0;
    FBandpass[I].SetResonance(F * FModes[I], Radius, true);
    FDelay[I].Clear();
    FBandpass[I].Clear();
  }
}

void TDSPSTK_BandedWG::Pluck(Single Amplitude) {
  const Single A = Amplitude / static_cast<Single>(FNModes);
  for (SmallInt I = 0; I < FNModes; ++I) {
    FDelay[I].FIn = A;
    FDelay[I].TDSPSTK_DElay::Process();
  }
}

void TDSPSTK_BandedWG::StartBowing(Single Amplitude, Single Rate) {
  FAdsr.SetRate(Rate);
  FAdsr.KeyOn();
  FMaxVelocity = 0.03f + 0.1f * Amplitude;
}

void TDSPSTK_BandedWG::StopBowing(Single Rate) {
  FAdsr.SetRate(Rate);
  FAdsr.KeyOff();
}

void TDSPSTK_BandedWG::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  if (FDoPluck)
    Pluck(Amplitude);
  else
    StartBowing(Amplitude, 0.001f * Amplitude);
}

void TDSPSTK_BandedWG::NoteOff(Single Amplitude) {
  // A struck note has no envelope to release, so it rings out through its loop gains.
  if (!FDoPluck) StopBowing((1.0f - Amplitude) * 0.005f);
}

void TDSPSTK_BandedWG::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1:
      FBaseGain = 0.9989999999f + 0.001f * N;
      // The gain is a power of the loop's length, so longer loops lose more on each pass: 100
      // samples at 0.999 give about 0.905 for mode 0. Later notes keep these gains until a preset
      // or this control replaces them.
      for (SmallInt K = 0; K < FNModes; ++K)
        FGains[K] = Power(FBaseGain, FDelay[K].GetDelay() + static_cast<Single>(K));
      break;
    case 2:
      if (N == 0) {
        FDoPluck = true;
      } else {
        FDoPluck = false;
        FBowTable.SetSlope(10.0f - 9.0f * N);
      }
      break;
    case 4:
      FTrackVelocity = true;
      // Adds the change of position, not the position itself: a move from 0.2 to 0.6 adds 0.002,
      // which Process feeds into the bow velocity while it dies away.
      FBowTarget += 0.005f * (N - FBowPosition);
      FBowPosition = N;
      break;
    case 11: FIntegrationConstant = N; break;
    case 16: SetPreset(static_cast<SmallInt>(DSPRoundEven(Value))); break;
    case 64: FDoPluck = Value < 65; break;
    case 65: FTrackVelocity = Value >= 65; break;
    case 128:
      FTrackVelocity = false;
      FMaxVelocity = 0.13f * N;
      FAdsr.SetTarget(N);
      break;
    default: break;
  }
}
