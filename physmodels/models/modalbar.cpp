/*
 * Tunes and strikes a bank of four resonances. A strike sets the level and brightness of the
 * excitation that Process sends through the filters, and each filter gets its frequency from its
 * ratio and the base frequency. FRatios and FRadii hold the undamped tuning: damping changes the
 * filters alone, so the next strike can restore the full ring from them. The bar fills all of this
 * from a preset, then lets controls change the stick and the strike position.
 */
#include "physmodels/models/modalbar.h"

#include <cmath>

#include "dsp/base/dspbase.h"

namespace {

constexpr Single kPi = 3.1415927f;

}  // namespace

void TDSPSTK_Modal::InitState() {
  // Fresh pass-through filters for every mode.
  for (TDSPSTK_BiQuad& F : FFilters) {
    F.SetB0(1);
    F.SetB1(0);
    F.SetB2(0);
    F.SetA1(0);
    F.SetA2(0);
    F.SetGain(1);
    F.Clear();
  }
  FVibrato.SetFrequency(6.0f);
  FVibratoGain = 0;
  FDirectGain = 0;
  FMasterGain = 1.0f;
  FBaseFrequency = 220;
  FStickHardness = 0.5f;
  FStrikePosition = 0.561f;
}

void TDSPSTK_Modal::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  RateAll(SampleRate, BlockMs, FEnvelope, FWave, FVibrato, FOnePole);
  for (TDSPSTK_BiQuad& F : FFilters) F.SetSampleRate(SampleRate, BlockMs);
  RestepAtRate(FWave);
  RestepAtRate(FVibrato);
  // InitState is virtual, so on a bar this loads preset 0 again and drops earlier control changes.
  // It comes last because the preset's ratios are checked against the new Nyquist frequency.
  InitState();
}

void TDSPSTK_Modal::Clear() {
  FOnePole.Clear();
  for (TDSPSTK_BiQuad& F : FFilters) F.Clear();
}

void TDSPSTK_Modal::SetRatioAndRadius(SmallInt Index, Single Ratio, Single Radius) {
  if (Index < 0 || Index >= kModes) return;
  const Single Nyquist = static_cast<Single>(FSampleRate) * 0.5f;
  Single Stored = Ratio;
  // At 44100 Hz a ratio of 14.37 on a base of 2000 Hz is 28740 Hz, above 22050, so 7.185 is
  // stored. Strike, Damp and the next SetFrequency start from the stored value.
  if (Ratio * FBaseFrequency >= Nyquist)
    while (Stored * FBaseFrequency > Nyquist) Stored *= 0.5f;
  FRatios[Index] = Stored;
  FRadii[Index] = Radius;
  // The filter takes the ratio as passed, before any halving.
  FFilters[Index].SetResonance(ModeHz(Ratio), Radius, true);
}

void TDSPSTK_Modal::SetModeGain(SmallInt Index, Single Gain) {
  if (Index < 0 || Index >= kModes) return;
  FFilters[Index].SetGain(Gain);
}

void TDSPSTK_Modal::SetFrequency(Single Frequency) {
  FBaseFrequency = Frequency;
  for (SmallInt I = 0; I < kModes; ++I) SetRatioAndRadius(I, FRatios[I], FRadii[I]);
}

void TDSPSTK_Modal::Strike(Single Amplitude) {
  const Single G = Amplitude < 0 ? 0.0f : Amplitude > 1 ? 1.0f : Amplitude;
  FEnvelope.SetRate(1.0f);
  FEnvelope.SetTarget(G);
  // A full strike puts the pole at 0 and leaves the excitation unfiltered; a strike of 0.2 puts it
  // at 0.8, which is duller.
  FOnePole.SetPole(1.0f - G);
  FEnvelope.TDSPSTK_Envelope::Process();
  // Gives back the full radii after a Damp.
  for (Integer I = 0; I < kModes; ++I) FFilters[I].SetResonance(ModeHz(FRatios[I]), FRadii[I], false);
}

void TDSPSTK_Modal::Damp(Single Amplitude) {
  for (Integer I = 0; I < kModes; ++I) FFilters[I].SetResonance(ModeHz(FRatios[I]), FRadii[I] * Amplitude, false);
}

void TDSPSTK_Modal::NoteOn(Single Frequency, Single Amplitude) {
  // Strike still tunes to the old base frequency, so SetFrequency must follow it to move the
  // filters to the new note.
  Strike(Amplitude);
  SetFrequency(Frequency);
}

// The radius is the decay per sample. An amplitude of 1 scales 0.9996 by 0.97 to about 0.9696,
// which cuts a fall of 60 dB from some 17000 samples to about 224. An amplitude of 0 lets the bar
// ring on.
void TDSPSTK_Modal::NoteOff(Single Amplitude) { Damp(1.0f - 0.03f * Amplitude); }

// marimba, vibraphone, agogo, wood, resonant wood, a second wood, beating
// modes, two fixed modes, clump.
const TModalBarPreset TDSPSTK_ModalBar::kPresetTable[kPresets] = {
    {{1.0f, 3.99f, 10.65f, -2443.0f},
     {0.9996f, 0.9994f, 0.9994f, 0.999f},
     {0.04f, 0.01f, 0.01f, 0.008f},
     0.429688f, 0.445312f, 0.09375f},
    {{1.0f, 2.01f, 3.9f, 14.37f},
     {0.99995f, 0.99991f, 0.99992f, 0.9999f},
     {0.025f, 0.015f, 0.015f, 0.015f},
     0.390625f, 0.570312f, 0.078125f},
    {{1.0f, 4.08f, 6.669f, -3725.0f},
     {0.999f, 0.999f, 0.999f, 0.999f},
     {0.06f, 0.05f, 0.03f, 0.02f},
     0.609375f, 0.359375f, 0.140625f},
    {{1.0f, 2.777f, 7.378f, 15.377f},
     {0.996f, 0.994f, 0.994f, 0.99f},
     {0.04f, 0.01f, 0.01f, 0.008f},
     0.460938f, 0.375f, 0.046875f},
    {{1.0f, 2.777f, 7.378f, 15.377f},
     {0.99996f, 0.99994f, 0.99994f, 0.9999f},
     {0.02f, 0.005f, 0.005f, 0.004f},
     0.453125f, 0.25f, 0.101562f},
    {{1.0f, 1.777f, 2.378f, 3.377f},
     {0.996f, 0.994f, 0.994f, 0.99f},
     {0.04f, 0.01f, 0.01f, 0.008f},
     0.3125f, 0.445312f, 0.109375f},
    {{1.0f, 1.004f, 1.013f, 2.377f},
     {0.9999f, 0.9999f, 0.9999f, 0.999f},
     {0.02f, 0.005f, 0.005f, 0.004f},
     0.398438f, 0.296875f, 0.070312f},
    {{1.0f, 4.0f, -1320.0f, -3960.0f},
     {0.9996f, 0.999f, 0.9994f, 0.999f},
     {0.04f, 0.01f, 0.01f, 0.008f},
     0.453125f, 0.453125f, 0.070312f},
    {{1.0f, 1.217f, 1.475f, 1.729f},
     {0.999f, 0.999f, 0.999f, 0.999f},
     {0.03f, 0.03f, 0.03f, 0.03f},
     0.390625f, 0.570312f, 0.078125f},
};

TDSPSTK_ModalBar::TDSPSTK_ModalBar() {
  InitState();
  Clear();
}

void TDSPSTK_ModalBar::InitState() {
  // Must run first: the preset's ratios need the base frequency set here, and the preset replaces
  // several of these defaults.
  TDSPSTK_Modal::InitState();
  SetPreset(0);
}

void TDSPSTK_ModalBar::SetStickHardness(Single Hardness) {
  FStickHardness = Hardness < 0 ? 0.0f : Hardness > 1 ? 1.0f : Hardness;
  // Runs from 0.25 at hardness 0 through 0.5 in the middle to 1, while the master gain goes from
  // 0.1 to 1.9.
  FWave.SetFrequency(0.25f * Power(4.0f, FStickHardness));
  FMasterGain = 0.1f + 1.8f * FStickHardness;
}

void TDSPSTK_ModalBar::SetStrikePosition(Single Position) {
  FStrikePosition = Position < 0 ? 0.0f : Position > 1 ? 1.0f : Position;
  // The argument as passed, not the kept value.
  const Single T = Position * kPi;
  // In the middle, at 0.5, mode 0 gets its full 0.12 and mode 1 only about 0.003. The fourth mode
  // is left as it was.
  SetModeGain(0, 0.12f * std::sin(T));
  SetModeGain(1, -0.03f * std::sin(0.05f + 3.9f * T));
  SetModeGain(2, 0.11f * std::sin(-0.05f + 11.0f * T));
}

void TDSPSTK_ModalBar::SetPreset(SmallInt Preset) {
  // A negative number takes the preset it is congruent to.
  const Integer K = ((Preset % kPresets) + kPresets) % kPresets;
  // A Preset of -1 gives K = 8, and 10 gives 1.
  const TModalBarPreset& P = kPresetTable[K];
  for (SmallInt I = 0; I < kModes; ++I) {
    SetRatioAndRadius(I, P.Ratios[I], P.Radii[I]);
    SetModeGain(I, P.Gains[I]);
  }
  SetStickHardness(P.Hardness);
  // Follows the loop on purpose of order: it replaces the first three gains, so only the fourth
  // mode keeps the preset's.
  SetStrikePosition(P.Position);
  FDirectGain = P.Direct;
  FVibratoGain = K == 1 ? 0.2f : 0.0f;
}

void TDSPSTK_ModalBar::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: FDirectGain = N; break;
    case 2: SetStickHardness(N); break;
    case 3: FVibratoGain = 0.3f * N; break;
    case 4: SetStrikePosition(N); break;
    case 11: FVibrato.SetFrequency(Value); break;
    case 16: SetPreset(static_cast<SmallInt>(DSPRoundEven(Value))); break;
    case 128: FEnvelope.SetTarget(N); break;
    default: break;
  }
}
