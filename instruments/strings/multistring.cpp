/*
 * Plays plucked strings as recirculating delay lines, four to a note. Parameter changes are
 * converted into FSet, which all notes share; NoteOn only claims a slot in FNotes, and the note's
 * first Block call runs Setup to fix pitch, line lengths and loop gains. RenderBlock advances the
 * LFOs once, then lets each used slot add its strings to the mix. Exciters feed the lines for a
 * short while, after which a string lives on its loop gain alone. A note-off only lowers that
 * gain, and the slot is freed once all four strings have gone quiet.
 */
#include "instruments/strings/multistring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "dsp/cardparams/cardcontroller.h"
#include "dsp/fm/fmwave.h"
#include "foundation/base/qnmath.h"
#include "instruments/synthcommon.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace InstrKPSSynthMulti1 {

namespace {

// The lowest pitch a string plays: the longest line a rate can ask for.
constexpr Single kLowestPitch = 0.1f;

// With the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
inline Integer RoundEven(Single X) { return static_cast<Integer>(std::nearbyint(X)); }

Integer LongestLine(Integer SampleRate) {
  return static_cast<Integer>(std::ceil(static_cast<Single>(SampleRate) / NoteToFrequency(kLowestPitch))) + 2;
}

// Formats one or two numbers into a label. A format with a single number ignores B, and text
// beyond 95 characters is cut off.
std::string Str(const char* Format, Integer A, Integer B = 0) {
  char Text[96];
  std::snprintf(Text, sizeof Text, Format, A, B);
  return Text;
}

// The excitation-depth rows keep the names they have always shown.
const char* const kExciteDepthNames[36] = {
    "String1>Excite1>LFO1", "String1>Excite2>LFO1", "String1>Excite3>LFO1", "String1>Excite1>LFO2",
    "String1>Excite2>LFO1", "String1>Excite3>LFO1", "String1>Excite1>LFO1", "String1>Excite2>LFO1",
    "String1>Excite3>LFO1", "String2>Excite1>LFO1", "String2>Excite2>LFO1", "String2>Excite3>LFO1",
    "String2>Excite1>LFO2", "String2>Excite2>LFO1", "String2>Excite3>LFO1", "String2>Excite1>LFO1",
    "String2>Excite2>LFO1", "String2>Excite3>LFO1", "String3>Excite1>LFO1", "String3>Excite2>LFO1",
    "String>Excite3>LFO1",  "String3>Excite1>LFO2", "String3>Excite2>LFO1", "String3>Excite3>LFO1",
    "String3>Excite1>LFO1", "String3>Excite2>LFO1", "String3>Excite3>LFO1", "String4>Excite1>LFO1",
    "String4>Excite2>LFO1", "String>Excite3>LFO1",  "String4>Excite1>LFO2", "String4>Excite2>LFO2",
    "String4>Excite3>LFO2", "String4>Excite1>LFO3", "String4>Excite2>LFO3", "String4>Excite3>LFO3",
};

}  // namespace

// ---- The note -------------------------------------------------------------------

void TKSNote::Setup(const TMultiSettings& S, const Single (&Lfo)[kLfos], Integer SampleRate) {
  // Runs once a note. Apart from pan, the LFO values of this moment are frozen into the note, so
  // later LFO movement does not bend its pitch, release, attack or excitation.
  for (Integer St = 0; St < kStrings; ++St) {
    Single Pitch = static_cast<Single>(Note) + static_cast<Single>(S.Tune[St]) + S.Fine[St];
    // A full depth is about 2, so an LFO at 1 raises the pitch by about 6 semitones.
    for (Integer K = 0; K < kLfos; ++K) Pitch += Lfo[K] * S.PitchDepth[St][K] * 3.0f;
    if (Pitch < 0) Pitch = kLowestPitch;
    if (Pitch > 127) Pitch = 127;
    // One period in samples. At 44100 and 441 Hz, L and N are both 100; a fractional string then
    // steps 100 / 100.5, about 0.995 cells a sample, while a whole-cell string steps 1 and sounds
    // at SampleRate / N. The clamp also covers pitches from 0 up to 0.1, which are not raised to
    // kLowestPitch and can ask for more cells than the line has.
    const Single L = static_cast<Single>(SampleRate) / NoteToFrequency(Pitch);
    const Integer N = std::clamp<Integer>(RoundEven(L), 1, static_cast<Integer>(Line[St].size()));
    Exact[St] = L;
    Length[St] = N;
    Fractional[St] = S.Fractional[St];
    // A fractional line is meant to loop in L samples, not N. Its N cells
    // are read in L + 1/2 samples: reading between a cell and the next,
    // which is half a sample newer on average, shortens the loop by that.
    Step[St] = Fractional[St] ? static_cast<Single>(N) / (L + 0.5f) : 1.0f;
    // Higher strings pass through their loop more often a second and would die away sooner, so the
    // gain rises with pitch. At pitch 60 the scale has no effect; at 120 a ReleaseScale of 0.125
    // multiplies the gain by 1.125.
    Single G = S.ReleaseFactor[St] * (1.0f + S.ReleaseScale[St] * (Pitch / 60.0f - 1.0f));
    if (G > 1) G = 1;
    ReadPos[St] = 0;
    ExciteCount[St] = 0;
    // The slot's previous note left its sound in the line. Only the first N cells are cleared
    // because Block reads and writes no others.
    std::fill_n(Line[St].begin(), N, 0.0f);
    Finished[St] = 0;
    QuietCount[St] = 0;
    AttackCount[St] = 0;
    AttackLength[St] = S.Attack[St];
    for (Integer K = 0; K < kLfos; ++K) {
      if (S.AttackDepth[St][K] != 0) AttackLength[St] += RoundEven(Lfo[K] * S.AttackDepth[St][K]);
      if (S.ReleaseDepth[St][K] != 0) G += Lfo[K] * S.ReleaseDepth[St][K] * 0.1f;
    }
    if (AttackLength[St] < 1) AttackLength[St] = 1;
    // Clamped again after the LFOs: a loop gain above 1 would let the string grow on every pass,
    // and one below 0 would flip its sign.
    Gain[St] = std::clamp(G, 0.000001f, 1.0f);
    for (Integer E = 0; E < kExciters; ++E) {
      Single X = S.Excite[St][E];
      for (Integer K = 0; K < kLfos; ++K) X += Lfo[K] * S.ExciteDepth[St][E][K];
      ExciteGain[St][E] = X;
      Phase[St][E] = 0.0000001;
      // Each string writes the same card values here. The LFO shares are added after this loop, so
      // that they count once and not four times.
      ExciterLength[E] = S.ExciterLength[E];
      ExciterStep[E] = S.ExciterTone[E];
    }
  }
  for (Integer E = 0; E < kExciters; ++E) {
    Integer Len = ExciterLength[E];
    for (Integer K = 0; K < kLfos; ++K) {
      ExciterStep[E] += Lfo[K] * S.ToneDepth[E][K] * 0.05f;
      // LengthDepth holds the raw parameter: at 32767 an LFO at 1 adds 410 samples. Three such
      // LFOs on a length of 512 would give 1742, which the clamp below holds at 1024.
      Len += RoundEven(Lfo[K] * S.LengthDepth[E][K] * 0.0125f);
    }
    ExciterLength[E] = static_cast<SmallInt>(std::clamp<Integer>(Len, 1, 1024));
  }
}

// Adds one block of the note to Mix and returns true once all four strings have finished, which
// tells the card to free the slot.
bool TKSNote::Block(const TMultiSettings& S, const Single (&Lfo)[kLfos], Integer SampleRate, Single* Mix,
                    Integer Frames) {
  if (!Started) {
    Setup(S, Lfo, SampleRate);
    Started = 1;
  } else if (Release == 1) {
    // The gain is lowered once, and Release = 2 keeps later blocks from lowering it again. A note
    // released before its first block runs Setup first and takes the factor one block later, since
    // Setup would overwrite the gain.
    for (Single& G : Gain) G *= S.NoteOffFactor;
    Release = 2;
  }
  for (Integer St = 0; St < kStrings; ++St) {
    if (Finished[St]) continue;
    Single P = S.Pan[St];
    // Pan follows the LFOs in every block, unlike the values fixed in Setup. With Pan 0.25 and
    // Amount 1 the left gain is 0.75 and the right 0.25; the clamp keeps both from going negative.
    for (Integer K = 0; K < kLfos; ++K) P += Lfo[K] * S.PanDepth[St][K];
    Pan[St] = std::clamp(P, 0.0f, 1.0f);
    const Single Left = (1.0f - Pan[St]) * S.Amount[St], Right = Pan[St] * S.Amount[St];
    Single* B = Line[St].data();
    const Integer N = Length[St];
    for (Integer F = 0; F < Frames; ++F) {
      Single Env = 1;
      // The attack fades only what is heard; the line itself circulates at full strength. The
      // count is raised before the division, so the ramp ends at exactly 1.
      if (S.Attack[St] != 0 && AttackCount[St] < AttackLength[St]) {
        ++AttackCount[St];
        Env = static_cast<Single>(AttackCount[St]) / static_cast<Single>(AttackLength[St]);
      }
      // The three exciters share one counter: with two or three still
      // running it advances two or three a sample.
      Single X = 0;
      // With lengths 171, 247 and 323 the counter gains 3 a sample for 57 samples, then 2 for 38,
      // then 1 for 76. The exciters therefore sound for 57, 95 and 171 samples, and changing one
      // length also shifts how long the others last.
      for (Integer E = 0; E < kExciters; ++E)
        if (ExciteCount[St] < ExciterLength[E]) {
          X += FMWaveValue(S.ExciterWave[E], static_cast<Single>(Phase[St][E])) * ExciteGain[St][E];
          ++ExciteCount[St];
          Phase[St][E] += ExciterStep[E];
        }
      Single Y;
      const Single Pos = ReadPos[St];
      if (!Fractional[St]) {
        // The cell is read before it is overwritten, so Y is the value stored one pass ago, and
        // new excitation in a whole-cell line is first heard N samples later.
        const Integer I = std::min(RoundEven(Pos), N - 1);
        Y = B[I];
        B[I] = Y * Gain[St] + X * 3.0f;
      } else {
        const Integer I = Pos == 0 ? 0 : std::min(static_cast<Integer>(Pos), N - 1);
        const Single T = Pos == 0 ? 0.0f : Pos - static_cast<Single>(I);
        // The line is a ring: with N = 100 and Pos = 99.25, Y is 0.75 of cell 99 plus 0.25 of cell
        // 0. This averaging of neighbours also dulls the high partials a little on every pass.
        const Integer J = I + 1 >= N ? 0 : I + 1;
        Y = (1.0f - T) * B[I] + T * B[J];
        B[I] = Y * Gain[St] + X * 3.0f;
      }
      // Only an unbroken run of quiet samples ends the string, at the 2049th; one louder sample
      // starts the count again. The count carries over from block to block.
      if (Y > -0.1f && Y < 0.1f) {
        if (++QuietCount[St] > 2048) Finished[St] = 1;  // the block is still finished
      } else {
        QuietCount[St] = 0;
      }
      // Step is at most 1 and N at least 1, so a single subtraction is enough to wrap. Keeping the
      // remainder, not resetting to 0, preserves the fractional period.
      ReadPos[St] += Step[St];
      if (ReadPos[St] >= static_cast<Single>(N)) ReadPos[St] -= static_cast<Single>(N);
      // Halves the output only; the value fed back into the line was stored above at full level.
      if (Fractional[St]) Y *= 0.5f;
      Mix[2 * F] += Y * Env * Left;
      Mix[2 * F + 1] += Y * Env * Right;
    }
  }
  return Finished[0] && Finished[1] && Finished[2] && Finished[3];
}

// ---- The card -------------------------------------------------------------------

TToneCellInstrument::TToneCellInstrument()
    : TOwnVoicesCard("Multistring", "Plucked string emulation", "Quennard", "TCKMultistring1.pch", 1234, 196) {
  // Lines get their full length for 44100 here and are resized in SetSampleRate, so Setup only has
  // to clear cells and never allocates.
  FUsed.fill(0);
  for (TKSNote& N : FNotes)
    for (auto& L : N.Line) L.assign(static_cast<size_t>(LongestLine(44100)), 0.0f);
  StopAllVoices();
}

// The row numbers are the indexes that ParameterChanged decodes, so a row that moves here must
// move there too.
Integer TToneCellInstrument::DefineParameters() {
  TOwnVoicesCard::DefineParameters();
  auto Row = [this](Integer I, SmallInt Kind, Integer Min, Integer Max, Integer Default, Byte Rnd,
                    const std::string& Name, const std::string& Text = "") {
    Define(I, Kind, Min, Max, Default, Name.c_str(), Text.c_str(), Rnd);
  };
  Row(4, 8, -8192, 8191, 0, 0, "Pitch Bend", "Pitchbend");
  Row(5, 29, 1, 24, 2, 0, "Pitchbend Range", "Number of semitones up/down in pitchbend range");
  Row(6, 27, 0, 32767, 16383, 0, "Note Off Sustain",
      "Instead of terminating the note when it is turned off , you can release it over a short space of time ...");
  const Integer Pans[] = {14000, 19000, 8191, 27000};
  const Integer Releases[] = {32000, 30000, 28000, 25000};
  const Integer Scales[] = {512, 256, 128, 64};
  const Integer Fines[] = {2, -2, 4, -4};
  for (Integer S = 0; S < kStrings; ++S) {
    const Integer Sn = S + 1;
    Row(7 + S, 27, 0, 32767, 16383, 1, Str("String%d Amount", Sn));
    Row(11 + S, 31, 0, 32767, Pans[S], 1, Str("String%d PAN", Sn));
    Row(27 + S, 8, 0, 32767, 0, 0, Str("String%d Attack", Sn), "Attack length");
    Row(31 + S, 8, 0, 32767, Releases[S], 0, Str("S%d Release", Sn), S == 3 ? "String 4 Release" : "");
    Row(35 + S, 8, 1, 8191, Scales[S], 0, Str("String%d Release Scale", Sn),
        "Amount the release of the string is scaled by ...");
    Row(39 + S, 29, -36, 36, 0, 0, Str("String%d TUNE", Sn), "Tune the string by \"X\" semi-tones");
    Row(43 + S, 26, -100, 100, Fines[S], 0, Str("String%d Finetune", Sn),
        Str("String%d Finetune in cents . ( A cent is 1 hundredth of a semi-tone )", Sn));
    Row(59 + S, 11, 0, 1, 1, 0, Str("String%d Fractionize", Sn),
        "Switches between a fractional or regular length delay line to generate the sound");
  }
  const Integer Tones[] = {486, 972, 486};
  const Integer Lengths[] = {171, 247, 323};
  for (Integer E = 0; E < kExciters; ++E) {
    const Integer En = E + 1;
    Row(15 + E, 12, 0, 127, 6, 1, Str("Excite%d Waveform", En), "Waveform type for exciter");
    Row(18 + E, 8, 0, 32767, 16383, 1, Str("Excite%d Shape", En), "Shape the waveform");
    Row(21 + E, 8, 1, 32767, Tones[E], 1, Str("Excite%d Tone", En),
        "The frequency at which the delayline exciter will be generated ...");
    Row(24 + E, 8, 1, 512, Lengths[E], 1, Str("Excite%d Length", En),
        "The length of the wave that the delay line will be excited with ...");
  }
  // The string number runs fastest: row 52 is 5 past the first, which gives string 2 and exciter
  // 2.
  for (Integer I = 47; I <= 58; ++I) {
    const Integer Sn = 1 + (I - 47) % 4, En = 1 + (I - 47) / 4;
    Row(I, 27, 0, 32767, 16383, 1, Str("String%d>Excite%d", Sn, En),
        Str("Amount string%d is excited by with Excite%d", Sn, En));
  }
  // The two filter sections are kept and shown but not heard.
  const char* const FilterNames[2][4] = {{"VCF Filter1 On/Off", "Filter Type(LP/HP)", "Cutoff", "Resonance"},
                                         {"Filter2 On/Off", "Filter Type(LP/HP)", "Cutoff", "Filter Resonance"}};
  // Each section takes 11 rows, 63 to 73 and 74 to 84.
  for (Integer F = 0; F < 2; ++F) {
    const Integer B = 63 + 11 * F;
    Row(B, 11, 0, 1, 0, 0, FilterNames[F][0]);
    Row(B + 1, 13, 0, 1, 0, 0, FilterNames[F][1]);
    Row(B + 2, 8, 1, 100, 90, 0, FilterNames[F][2]);
    Row(B + 3, 8, 1, F == 0 ? 399 : 130, 1, 0, FilterNames[F][3]);
    for (Integer K = 0; K < kLfos; ++K) Row(B + 4 + K, 8, 0, 32767, 0, 0, Str("Filter To LFO%d", K + 1));
    for (Integer S = 0; S < kStrings; ++S) Row(B + 7 + S, 34, 0, 32767, 0, 0, Str("String%d To Filter", S + 1));
  }
  for (Integer K = 0; K < kLfos; ++K) {
    const Integer Kn = K + 1;
    Row(85 + K, 8, 1, 32767, 512, 0, Str("LFO%d Frequency", Kn), "Frequency of the LFO");
    Row(88 + K, 12, 0, 127, 6, 0, Str("LFO%d Wave", Kn), "Waveform type of the LFO");
    Row(91 + K, 27, 0, 32767, 16383, 0, Str("LFO%d Wave shape", Kn),
        "Shapes the waveform ( Does not work for all waveform types )");
  }
  // Nine tone rows, then nine length rows, with the exciter running fastest: row 98 has J = 4,
  // which is exciter 2 and LFO 2.
  for (Integer I = 94; I <= 111; ++I) {
    const bool Tone = I < 103;
    const Integer J = I - (Tone ? 94 : 103);
    const Integer En = I == 111 ? 4 : 1 + J % 3, Kn = 1 + J / 3;
    Row(I, 27, 0, 32767, 0, 0, Str(Tone ? "Excite%d>Tone>LFO%d" : "Excite%d>Length>LFO%d", En, Kn),
        Str("Amount the length of the exciter will be modulated by with LFO%d", Kn));
  }
  // Four banks share one layout, string fastest and LFO slowest. J = 6 is string 3 with LFO 2, at
  // rows 118, 130, 178 and 190.
  for (Integer J = 0; J < 12; ++J) {
    const Integer Sn = 1 + J % 4, Kn = 1 + J / 4;
    Row(112 + J, 27, 0, 32767, 0, 0, Str("S%d>Pitch>LFO%d", Sn, Kn),
        Str("Amount the pitch of the string will be modulated by with LFO%d", Kn));
    Row(124 + J, 27, 0, 32767, 0, 0, Str("String%d>Pan>LFO%d", Sn, Kn),
        Str("Amount the Pan of the string will be modulated by with LFO%d", Kn));
    Row(172 + J, 27, 0, 32767, 0, 0, Str("S%d>RELEASE>LFO%d", Sn, Kn),
        "Amount the RELEASE of the string will be modulated by with LFO");
    Row(184 + J, 27, 0, 32767, 0, 0, Str("String%d>Attack>LFO%d", Sn, Kn),
        Str("Amount the Attack of the string will be modulated by with LFO%d", Kn));
  }
  for (Integer J = 0; J < 36; ++J) {
    const Integer I = 136 + J;
    const char* Text = I <= 166   ? "Amount the Exciter of the string will be modulated by with LFO"
                       : I <= 168 ? "Amount the Exciter of the string will be modulated by with LFO2"
                                  : "Amount the Exciter of the string will be modulated by with LFO3";
    Row(I, 27, 0, 32767, 0, 0, kExciteDepthNames[J], Text);
  }
  return 1;
}

// Amount, pan, exciter waves and the note-off factor are read from FSet in each block and so reach
// sounding notes. Pitch, release, excitation depths, exciter tone and exciter length are copied in
// Setup and reach only notes that start later.
void TToneCellInstrument::ParameterChanged(Integer Index) {
  TOwnVoicesCard::ParameterChanged(Index);
  if (Index < 6 || Index >= FParamCount) return;  // 4 and 5 are not heard
  const Single X = static_cast<Single>(ParameterValue(Index));
  const Integer V = ParameterValue(Index);
  // FSet is changed under the same card lock that the note events and the rate change take.
  TCardLockGuard Guard(*this);
  TMultiSettings& S = FSet;
  auto In = [Index](Integer First, Integer Last) { return Index >= First && Index <= Last; };
  if (Index == 6) S.NoteOffFactor = X / 32767.0f * 0.9f;
  else if (In(7, 10)) S.Amount[Index - 7] = X / 16383.0f;
  else if (In(11, 14)) S.Pan[Index - 11] = X / 32767.0f;
  else if (In(15, 17)) S.ExciterWave[Index - 15] = static_cast<Byte>(V & 0xFF);
  else if (In(21, 23)) S.ExciterTone[Index - 21] = X / 65534.0f;
  else if (In(24, 26)) S.ExciterLength[Index - 24] = static_cast<SmallInt>(V);
  else if (In(27, 30)) S.Attack[Index - 27] = V * ((2 * FSamplesPerMs) / 11);
  else if (In(31, 34)) S.ReleaseFactor[Index - 31] = 0.75f + 0.25f * X / 32767.0f;
  else if (In(35, 38)) S.ReleaseScale[Index - 35] = X / 65534.0f;
  else if (In(39, 42)) S.Tune[Index - 39] = static_cast<SmallInt>(V);
  else if (In(43, 46)) S.Fine[Index - 43] = X / 100.0f;
  else if (In(47, 58)) S.Excite[(Index - 47) % 4][(Index - 47) / 4] = X / 16383.0f;
  else if (In(59, 62)) S.Fractional[Index - 59] = V == 1 ? 1 : 0;
  else if (In(85, 87)) S.LfoStep[Index - 85] = X / 1270.0f * (1.0f / static_cast<Single>(FSampleRate));
  else if (In(88, 90)) S.LfoWave[Index - 88] = static_cast<Byte>(V & 0xFF);
  else if (In(94, 102)) S.ToneDepth[(Index - 94) % 3][(Index - 94) / 3] = X / 16383.0f;
  else if (In(103, 111)) S.LengthDepth[(Index - 103) % 3][(Index - 103) / 3] = X;
  else if (In(112, 123)) S.PitchDepth[(Index - 112) % 4][(Index - 112) / 4] = X / 16383.0f;
  else if (In(124, 135)) S.PanDepth[(Index - 124) % 4][(Index - 124) / 4] = X / 16383.0f;
  else if (In(136, 171)) {
    const Integer J = Index - 136;
    // Here the string runs slowest and the exciter fastest, unlike the banks of 12. Row 159 has J
    // = 23: string index 2, exciter index 2 and LFO index 1.
    S.ExciteDepth[J / 9][J % 3][(J % 9) / 3] = X / 16383.0f;
  } else if (In(172, 183)) S.ReleaseDepth[(Index - 172) % 4][(Index - 172) / 4] = X / 16383.0f;
  else if (In(184, 195)) S.AttackDepth[(Index - 184) % 4][(Index - 184) / 4] = X / 16383.0f;
  // The exciter shapes, the filter sections and the LFO shapes change nothing.
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TOwnVoicesCard::SetSampleRate(SampleRate, BlockMs);
  TCardLockGuard Guard(*this);
  // A change of rate ends the notes: their lines are sized anew.
  for (Integer I = 0; I < kNoteSlots; ++I) FUsed[I] = 0;
  // The slots had to be freed first: a note's Length fits the old lines and could reach past the
  // end of shorter new ones.
  const size_t Longest = static_cast<size_t>(LongestLine(SampleRate));
  for (TKSNote& N : FNotes)
    for (auto& L : N.Line) L.assign(Longest, 0.0f);
}

// Takes the first free slot. The same key struck twice gets two slots, and a sounding note is
// never cut off to make room.
void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  for (Integer I = 0; I < kNoteSlots; ++I) {
    if (FUsed[I]) continue;
    TKSNote& N = FNotes[I];
    N.Note = static_cast<int8_t>(Event.Number & 0xFF);
    N.Release = 0;
    N.Started = 0;
    for (Integer S = 0; S < kStrings; ++S) {
      N.QuietCount[S] = 0;
      N.Finished[S] = 0;
    }
    // Started is 0 by now, so the slot's first block will run Setup and clear what the last note
    // left.
    FUsed[I] = 1;
    ++FNotesStarted;
    return;
  }
  // A tenth note is dropped.
}

void TToneCellInstrument::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // Marks every slot that holds this key and is not yet released. The slot stays in use and rings
  // on until Block reports its strings finished.
  for (Integer I = 0; I < kNoteSlots; ++I)
    if (FUsed[I] && FNotes[I].Release == 0 && FNotes[I].Note == Event.Number) FNotes[I].Release = 1;
}

// Silences at once, without a decay, by freeing the slots. The lines keep their contents, which
// Setup clears for the next note.
void TToneCellInstrument::StopAllVoices() {
  TCardLockGuard Guard(*this);
  for (Integer I = 0; I < kNoteSlots; ++I) {
    FNotes[I].Release = 2;
    FUsed[I] = 0;
  }
}

void TToneCellInstrument::RenderBlock() {
  const Integer Frames = BeginMix();
  for (Integer K = 0; K < kLfos; ++K) {
    // The LFOs move once a block, before any note is rendered, so all notes see the same values.
    // They run on while no note sounds, so a new note meets them at whatever phase they have
    // reached.
    FLfoPhase[K] += FSet.LfoStep[K];
    FLfoOut[K] = FMWaveValue(FSet.LfoWave[K], FLfoPhase[K]);
  }
  for (Integer I = 0; I < kNoteSlots; ++I) {
    if (!FUsed[I]) continue;
    FOutputPresent = 1;
    // The slot is freed only after its last block has been mixed, so that block is still heard.
    if (FNotes[I].Block(FSet, FLfoOut, FSampleRate, FMix.data(), Frames)) FUsed[I] = 0;
  }
  if (FOutputPresent) PublishMix();
}

}  // namespace InstrKPSSynthMulti1

TToneCellHandle NewCardForMultistring() { return (new InstrKPSSynthMulti1::TToneCellInstrument)->GetHandle(); }

bool RegisterMultistringCard() { return RegisterToneCellFactory("NewCardForMultistring", &NewCardForMultistring); }
