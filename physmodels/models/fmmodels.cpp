/*
 * Gives each FM voice its ratios, gains, envelopes and note behaviour on top of the shared
 * four-operator base. Each InitState runs the base version first, since ApplyVoicing reads the
 * gain table filled there, and sets its vibrato afterwards because the base resets it. Most voices
 * start a note through StartNote, which rebuilds the gains from table indices and amplitude, sets
 * the pitch and keys the envelopes. FMVoices instead tunes three carriers to formants and puts the
 * amplitude into FTilt.
 */
#include "physmodels/models/fmmodels.h"

#include "dsp/base/dspbase.h"

// ---- Rhodey -----------------------------------------------------------------------

void TDSPSTK_Rhodey::InitState() {
  TDSPSTK_FM::InitState();
  // The second row indexes FmGains, where ten steps down halve the value: 99 is 1, 90 about 0.54
  // and 67 about 0.11. These gains hold only until the first note, when StartNote writes new ones.
  ApplyVoicing({{1.0f, 0.5f, 1.0f, 15.0f},
                {99, 90, 99, 67},
                {{0.001f, 1.5f, 0, 0.04f}, {0.001f, 1.5f, 0, 0.04f}, {0.001f, 1.0f, 0, 0.04f},
                 {0.001f, 0.25f, 0, 0.04f}},
                1.0f});
  FVibrato.SetFrequency(6.0f);
  FModDepth = 0;
}

void TDSPSTK_Rhodey::NoteOn(Single Frequency, Single Amplitude) { StartNote(Frequency, Amplitude, {99, 90, 99, 67}); }

void TDSPSTK_Rhodey::SetFrequency(Single Frequency) {
  // The doubled value is what gets stored: a 440 Hz note leaves 880 here, and operator 1 with its
  // ratio of 0.5 runs at 440 Hz.
  FBaseFrequency = 2.0f * Frequency;
  for (Integer I = 0; I < kOperators; ++I) FWaves[I]->SetFrequency(FBaseFrequency * FRatios[I]);
}

// ---- Wurley -----------------------------------------------------------------------

void TDSPSTK_Wurley::InitState() {
  TDSPSTK_FM::InitState();
  // A negative ratio is a fixed frequency, so operators 2 and 3 run at 510 Hz whatever the note.
  ApplyVoicing({{1.0f, 4.0f, -510.0f, -510.0f},
                {99, 82, 92, 68},
                {{0.001f, 1.5f, 0, 0.04f}, {0.001f, 1.5f, 0, 0.04f}, {0.001f, 0.25f, 0, 0.04f},
                 {0.001f, 0.15f, 0, 0.04f}},
                2.0f});
  FVibrato.SetFrequency(8.0f);
  FModDepth = 0;
}

// Operator 2's gain comes from index 82 at a note, 92 at start-up.
void TDSPSTK_Wurley::NoteOn(Single Frequency, Single Amplitude) { StartNote(Frequency, Amplitude, {99, 82, 82, 68}); }

void TDSPSTK_Wurley::SetFrequency(Single Frequency) {
  FBaseFrequency = Frequency;
  FWaves[0]->SetFrequency(Frequency * FRatios[0]);
  FWaves[1]->SetFrequency(Frequency * FRatios[1]);
  // A plain product would turn -510 into a negative frequency that moves with the note; SetRatio
  // passes on 510 Hz instead.
  for (Integer I = 2; I < kOperators; ++I) SetRatio(I, FRatios[I]);
}

// ---- TubeBell ---------------------------------------------------------------------

void TDSPSTK_TubeBell::InitState() {
  TDSPSTK_FM::InitState();
  // Carriers 0 and 2 sit just below and above the note, at 437.8 and 442.2 Hz for 440, so their
  // mix beats about 4.4 times a second.
  ApplyVoicing({{0.995f, 1.414f * 0.995f, 1.005f, 1.414f},
                {94, 76, 99, 71},
                {{0.005f, 4.0f, 0, 0.04f}, {0.005f, 4.0f, 0, 0.04f}, {0.001f, 2.0f, 0, 0.04f},
                 {0.004f, 4.0f, 0, 0.04f}},
                0.5f});
  FVibrato.SetFrequency(2.0f);
  FModDepth = 0;
}

void TDSPSTK_TubeBell::NoteOn(Single Frequency, Single Amplitude) {
  StartNote(Frequency, Amplitude, {94, 76, 99, 71});
}

// ---- PercFlut ---------------------------------------------------------------------

void TDSPSTK_PercFlut::InitState() {
  TDSPSTK_FM::InitState();
  ApplyVoicing({{1.5f, 3.0f * 0.995f, 2.99f * 1.005f, 6.0f * 0.997f},
                {99, 71, 93, 85},
                {{0.05f, 0.05f, S(14), 0.05f}, {0.02f, 0.5f, S(13), 0.5f}, {0.02f, 0.3f, S(11), 0.05f},
                 {0.02f, 0.05f, S(13), 0.01f}},
                0.0f});
  FVibrato.SetFrequency(6.0f);
  // Process scales this by 0.2, so a vibrato swing of one moves the pitch by 0.1 percent, or 0.44
  // Hz at 440.
  FModDepth = 0.005f;
}

void TDSPSTK_PercFlut::NoteOn(Single Frequency, Single Amplitude) {
  // The 0.5 halves all four gains, the modulators' as well as the output operator's, so it affects
  // timbre along with level.
  StartNote(Frequency, Amplitude, {99, 71, 93, 85}, 0.5f);
}

// ---- HevyMetl ---------------------------------------------------------------------

void TDSPSTK_HevyMetl::InitState() {
  TDSPSTK_FM::InitState();
  // Ratios slightly off 4, 3 and 0.5 let the partials drift against operator 0: at 440 Hz operator
  // 1 runs at 1758.24 Hz, not 1760.
  ApplyVoicing({{1.0f, 4.0f * 0.999f, 3.0f * 1.001f, 0.5f * 1.002f},
                {92, 76, 91, 68},
                {{0.001f, 0.001f, 1.0f, 0.01f}, {0.001f, 0.01f, 1.0f, 0.5f}, {0.01f, 0.005f, 1.0f, 0.2f},
                 {0.03f, 0.01f, 0.2f, 0.2f}},
                2.0f});
  FVibrato.SetFrequency(5.5f);
  FModDepth = 0;
}

void TDSPSTK_HevyMetl::NoteOn(Single Frequency, Single Amplitude) {
  StartNote(Frequency, Amplitude, {92, 76, 91, 68});
}

// ---- BeeThree ---------------------------------------------------------------------

void TDSPSTK_BeeThree::InitState() {
  TDSPSTK_FM::InitState();
  ApplyVoicing({{0.999f, 1.997f, 3.006f, 6.009f},
                {95, 95, 99, 95},
                {{0.005f, 0.003f, 1.0f, 0.01f}, {0.005f, 0.003f, 1.0f, 0.01f}, {0.005f, 0.003f, 1.0f, 0.01f},
                 {0.005f, 0.001f, 0.4f, 0.03f}},
                0.1f});
  FVibrato.SetFrequency(6.0f);
  // At zero depth Process does not retune the operators, so a note's pitch rests on the base
  // SetFrequency writing every oscillator.
  FModDepth = 0;
}

void TDSPSTK_BeeThree::NoteOn(Single Frequency, Single Amplitude) {
  StartNote(Frequency, Amplitude, {95, 95, 99, 95});
}

// ---- FMVoices ---------------------------------------------------------------------

// The first three formants of the toolkit's phoneme table.
const TDSPSTK_FMVoices::TPhoneme TDSPSTK_FMVoices::kPhonemes[32] = {
    {"eee", {273, 2086, 2754}},  {"ihh", {385, 2056, 2587}},  {"ehh", {515, 1805, 2526}},
    {"aaa", {773, 1676, 2380}},  {"ahh", {770, 1153, 2450}},  {"aww", {637, 895, 2556}},
    {"ohh", {637, 895, 2556}},   {"uhh", {561, 1084, 2541}},  {"uuu", {515, 1031, 2572}},
    {"ooo", {349, 918, 2350}},   {"rrr", {394, 1297, 1441}},  {"lll", {462, 1200, 2500}},
    {"mmm", {265, 1176, 2352}},  {"nnn", {204, 1570, 2481}},  {"nng", {204, 1570, 2481}},
    {"ngg", {204, 1570, 2481}},  {"fff", {1000, 2800, 7425}}, {"sss", {0, 2000, 5257}},
    {"thh", {100, 4000, 5500}},  {"shh", {2693, 4000, 6123}}, {"xxx", {1000, 2800, 7425}},
    {"hee", {273, 2086, 2754}},  {"hoo", {349, 918, 2350}},   {"hah", {770, 1153, 2450}},
    {"bbb", {2000, 5257, 7171}}, {"ddd", {100, 4000, 5500}},  {"jjj", {2693, 4000, 6123}},
    {"ggg", {2693, 4000, 6123}}, {"vvv", {2000, 5257, 7171}}, {"zzz", {100, 4000, 5500}},
    {"thz", {2693, 4000, 6123}}, {"zhh", {2693, 4000, 6123}},
};

void TDSPSTK_FMVoices::InitState() {
  TDSPSTK_FM::InitState();
  const Single S15 = S(15);
  ApplyVoicing({{2, 4, 12, 1},
                {99, 99, 99, 80},
                {{0.05f, 0.05f, S15, 0.05f}, {0.05f, 0.05f, S15, 0.05f}, {0.05f, 0.05f, S15, 0.05f},
                 {0.01f, 0.01f, S15, 0.5f}},
                0.0f});
  // Only operator 3's gain is the voice's own; the carriers' are set by
  // every SetFrequency.
  FGains[0] = FGains[1] = FGains[2] = 1.0f;
  FVibrato.SetFrequency(6.0f);
  FModDepth = 0.005f;
  FCurrentVowel = 0;
  FTilt[0] = 1.0f;
  FTilt[1] = 0.5f;
  FTilt[2] = 0.2f;
  FMods[0] = 1.0f;
  FMods[1] = 1.1f;
  FMods[2] = 1.1f;
  FBaseFrequency = 110;
  // Must follow the vowel, which selects the formants. It replaces the ratios 2, 4 and 12 given
  // above, while operator 3 keeps its ratio of 1.
  SetFrequency(110);
}

void TDSPSTK_FMVoices::SetFrequency(Single Frequency) {
  const Integer V = FCurrentVowel;
  // Four registers of the 32 phonemes; any other vowel plays nothing.
  static constexpr Single kFactors[4] = {0.9f, 1.0f, 1.1f, 1.2f};
  // Guards both table lookups. Vowel 40 gives row 8 and factor 1.0; an unknown vowel gives factor
  // 0, so each carrier's ratio rounds from 0.5 down to 0 and its frequency becomes 0 Hz.
  const bool Known = V >= 0 && V < 128;
  const Integer Row = Known ? V % 32 : 0;
  const Single Factor = Known ? kFactors[V / 32] : 0.0f;
  FBaseFrequency = Frequency;
  // Adding 0.5 before rounding picks the harmonic above the formant. For vowel 0 at 110 Hz, 0.9 *
  // 273 / 110 = 2.23, which becomes 2.73 and rounds to 3, so carrier 0 runs at 330 Hz.
  for (Integer K = 0; K < 3; ++K)
    SetRatio(K, static_cast<Single>(DSPRoundEven(Factor * kPhonemes[Row].Formants[K] / Frequency + 0.5f)));
  FGains[0] = FGains[1] = FGains[2] = 1.0f;
}

void TDSPSTK_FMVoices::NoteOn(Single Frequency, Single Amplitude) {
  SetFrequency(Frequency);
  // The upper formants fade faster as a note gets softer: amplitude 0.5 gives 0.5, 0.25 and 0.125.
  // FGains[3] stays as control 2 left it.
  FTilt[0] = Amplitude;
  FTilt[1] = Amplitude * Amplitude;
  FTilt[2] = Amplitude * Amplitude * Amplitude;
  KeyOn();
}

void TDSPSTK_FMVoices::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: SetModulationDepth(N); break;
    case 2: {
      Integer I = DSPRoundEven(100.0f * N);
      // N = 1 gives 100, one past the last table entry.
      if (I > 99) I = 99;
      FGains[3] = FmGains[I];
      break;
    }
    case 4: {
      const Integer V = DSPRoundEven(Value);
      FCurrentVowel = V < 0 ? 0 : V;
      // The ratios depend on the vowel, so they are worked out again at the current pitch without
      // restarting the envelopes.
      SetFrequency(FBaseFrequency);
      break;
    }
    case 11: SetModulationSpeed(Value); break;
    case 128:
      FTilt[0] = N;
      FTilt[1] = N * N;
      FTilt[2] = N * N * N;
      break;
    default: break;
  }
}
