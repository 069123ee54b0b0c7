/*
 * Plays plucked notes from one recirculating line per voice. Parameter changes are scaled into
 * card fields, and NoteOn only picks a voice and marks its string for excitation. The next
 * RenderBlock fills the line through Excite, then reads it with two pointers moving in opposite
 * directions while a third rewrites its cells, so the sound changes with each pass. FFeedbackSign
 * and the Smoothed value are shared by the voices, so sounding notes influence each other
 * slightly. FPlaying gates rendering and has to agree with the voices that are not idle.
 */
#include "instruments/strings/stringcard.h"

#include <algorithm>
#include <cmath>

#include "dsp/cardparams/cardcontroller.h"
#include "foundation/base/qnmath.h"
#include "instruments/ownvoicepick.h"
#include "instruments/synthcommon.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace InstrBasicKPS1 {

namespace {

const char* const kPanText = "Set pan position between left speaker and right speaker.";

// Records 4-33 in index order.
const TParamRow kRows[] = {
    {8, 0, 1000, 100, 0, "Gain", "Master gain"},
    {25, -36, 36, 0, 0, "Tune", "Master Tune"},
    {26, -100, 100, 0, 0, "Fine", "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )"},
    {11, 0, 1, 0, 0, "Use first note envelopes", ""},
    {8, 1, 12, 3, 0, "Voices", "Number of Voices"},
    {40, 0, 800, 0, 0, "Glide", "Glide time in milliseconds"},
    {29, 1, 36, 2, 0, "Pitchbend range", "Pitchbend range in semi-tones . Half up, half down"},
    {8, 4, 1500, 256, 0, "String Length", "Changes tone of string"},
    {8, 0, 1000, 1000, 1, "Probability", "Probability that sample gets filtered"},
    {8, 0, 2048, 0, 0, "Env Attack", "Envelope attack period in milliseconds"},
    {8, 0, 2048, 100, 0, "Env Decay", "Envelope decay period in milliseconds"},
    {8, 0, 127, 112, 0, "Env Sustain", "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1."},
    {8, 0, 2048, 512, 0, "Env Release", "Envelope release period in milliseconds"},
    {12, 0, 127, 28, 0, "ExciteWave", "Waveform type for string exciter"},
    {28, -33, 128, 12, 0, "ExciteFrq", "Frequency exciter is set to before excitation"},
    {46, 1, 100, 12, 0, "ExcitePhase", "Start phase of the excitation"},
    {34, 0, 1000, 150, 1, "Position", "Position where string gets excited"},
    {27, 0, 1000, 500, 0, "PosWndAmp",
     "Force that string gets excited with . Like how hard you hit the string with a plectrum"},
    {11, 0, 1, 0, 0, "UsePos", "Applies the position envelope to the excitation impulse"},
    {53, -1000, 1000, 0, 0, "Feedback", "Feedback of string back into string"},
    {8, -128, 127, 0, 1, "RevShift", "Shift initial phase of reverse wave by \"n\" samples"},
    {8, -128, 127, 0, 1, "ForShift", "Shift initial phase of forward moving wave by \"n\" samples"},
    {34, 0, 1000, 1000, 0, "ForAmt", "Amount of forward wave"},
    {34, 0, 1000, 1000, 0, "RevAmt", "Amount of reverse wave"},
    {30, 0, 127, 64, 1, "ForPan", kPanText},
    {30, 0, 127, 64, 1, "RevPan", kPanText},
    {26, -100, 100, 0, 0, "Detune", "Detune amount of second wave in string ."},
    {11, 0, 1, 0, 0, "Sustain", "If this is off , then the string will not sustain"},
    {46, 0, 1000, 999, 0, "Clip", "Distortion threshold . (Clamped to twice clipping value)"},
    {46, -500, 500, 50, 0, "FltAmt", "String filter feedback ."},
};

// A read position brought into 0..N.
inline Single Wrapped(Single P, Integer N) {
  // N must be at least 1, or these loops would not end; Excite ensures that. With N = 256, 260
  // becomes 4 and -20 becomes 236.
  const Single L = static_cast<Single>(N);
  while (P >= L) P -= L;
  while (P < 0) P += L;
  return P;
}

// The line at position P, linearly between its cell and the next (cell 0
// after the last).
inline Single ReadAt(const Single* Line, Single P, Integer N) {
  // Adding N to a tiny negative position can round to exactly N, so the index is held at the last
  // cell. T is then 1 and the result is cell 0, which is the right neighbour.
  const Integer I = std::min<Integer>(static_cast<Integer>(P), N - 1);
  const Integer J = I + 1 >= N ? 0 : I + 1;
  const Single T = P - static_cast<Single>(I);
  return (1.0f - T) * Line[I] + T * Line[J];
}

}  // namespace

// The line gets its full size here, so neither exciting a string nor copying one in NoteOn
// allocates.
TStringVoice::TStringVoice() : Line(kStringLine, 0.0f) { Exciter.SetAmplitude(1); }

TToneCellInstrument::TToneCellInstrument()
    : TOwnVoicesCard("String", "String instrument using a basic digital waveguide .", "Quennard", "KQString1.pch", 1218, 34) {
  FFeedbackSign = 1;
  // The object's address as seed lets cards that exist at the same time draw different random
  // sequences.
  FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
  CreateStringVoices();
  FStringVoiceCount = 5;  // until the parameters are applied
  StopAllVoices();
}

TToneCellInstrument::~TToneCellInstrument() { FreeStringVoices(); }

// The table has static storage, so the returned span stays valid after the call.
std::span<const TParamRow> TToneCellInstrument::OwnRows() const { return kRows; }

void TToneCellInstrument::CreateStringVoices() {
  // The envelopes, exciters and lines live in the records.
  for (TStringVoice& V : FStrings) {
    V.State = 2;
    V.Age = 0;
  }
  FLastVoice = 0;
  FStrings[0].CurrentPitch = kNoPreviousPitch;
}

// Nothing to release: the voices are members of the card and go with it.
void TToneCellInstrument::FreeStringVoices() {}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  OwnRowChanged(Index, [&](const Integer V) {
    const Single X = static_cast<Single>(V);
    auto All = [this](auto&& F) {
      for (TStringVoice& S : FStrings) F(S);
    };
    // Rows that concern playing in general are taken by this shared helper; a true result means
    // the row is done and the switch is skipped.
    if (PlayingRowChanged(Index, V, FMasterTune, FStringVoiceCount, kStringVoices, FGlideSamples)) return;
    switch (Index) {
      case 4: FGain = X * 0.01; break;
      // The row counts cells at 44100 Hz, so a length of 256 becomes 512 at 88200 Hz. The longest
      // row value, 1500, reaches 6000 at 176400 Hz, the most that Excite accepts.
      case 11: FStringLength = static_cast<Double>(V) * FSampleRate / 44100.0; break;
      case 12: FProbability = X * 0.001; break;
      case 13:
      case 14:
      case 15:
      // Rows 13 to 16 become entries 0 to 3 of SetEnvelopeRow: attack, decay, sustain, release.
      case 16: All([&](TStringVoice& S) { SetEnvelopeRow(S.Envelope, Index - 13, X); }); break;
      case 17: All([&](TStringVoice& S) { S.Exciter.SetWaveType(X); }); break;
      case 18: All([&](TStringVoice& S) { S.Exciter.SetFrequency(10.0f * NoteToFrequency(X)); }); break;
      case 19: FExcitePhase = X * 0.01f; break;
      case 20: FPosition = X * 0.001f; break;
      case 21: FForce = X * 0.01f; break;
      case 22: FWindow = V > 0 ? 1 : 0; break;
      // Scaled down twice because the sign byte can multiply it by 255: a row value of 1000 gives
      // 0.001, or 0.255 on the passes with the large factor.
      case 23: FFeedback = X * 0.001f * 0.001f; break;
      case 24: FRevShift = static_cast<SmallInt>(V); break;
      case 25: FForShift = static_cast<SmallInt>(V); break;
      case 26: FForAmount = X * 0.001f; break;
      case 27: FRevAmount = X * 0.001f; break;
      case 28:
        // Linear panning whose two sides add up to 1: the default 64 gives about 0.504 right and
        // 0.496 left.
        FForRight = X / 127.0f;
        FForLeft = 1.0f - FForRight;
        break;
      case 29:
        FRevRight = X / 127.0f;
        FRevLeft = 1.0f - FRevRight;
        break;
      case 30: FDetune = X * 0.01f; break;
      case 31: FSustain = V == 1 ? 1 : 0; break;
      case 32: FClip = X * 0.01f; break;
      case 33: FFilterAmount = X * 0.01f; break;
      default: break;
    }
  });
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TOwnVoicesCard::SetSampleRate(SampleRate, BlockMs);
  SetVoiceRates(FStrings, SampleRate, BlockMs, &TStringVoice::Envelope, &TStringVoice::Exciter);
}

void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // The voice count is capped at the array size, so the search stays inside FStrings.
  const TEnvelopeVoiceStart Start =
      NoteOnEnvelopeVoice(FStrings, std::min(FStringVoiceCount, kStringVoices), Event.Number, EventVelocity(Event),
                          FLegato != 0, FLastVoice, FPlaying);
  if (Start.Index < 0) return;
  TStringVoice& V = FStrings[Start.Index];
  // The string is not filled here, because its pitch depends on glide and bend, which RenderVoice
  // works out at the next block.
  V.ExcitePending = Start.Fresh ? 1 : 0;
  if (Start.Source >= 0) {
    // The new voice takes the held voice's string over with its envelope.
    const TStringVoice& S = FStrings[Start.Source];
    std::copy(S.Line.begin(), S.Line.end(), V.Line.begin());  // same size: no allocation
    V.Length = S.Length;
    V.SmoothPos = S.SmoothPos;
    V.SmoothStep = S.SmoothStep;
    V.ForwardStep = S.ForwardStep;
    V.ReverseStep = S.ReverseStep;
    V.ForwardPos = S.ForwardPos;
    V.ReversePos = S.ReversePos;
  }
  ++FNotesStarted;
}

void TToneCellInstrument::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // The voice keeps sounding after this; RenderVoice makes it idle once its envelope has finished.
  ReleaseEnvelopeVoice(FStrings, std::min(FStringVoiceCount, kStringVoices), Event.Number);
}

void TToneCellInstrument::StopAllVoices() {
  TCardLockGuard Guard(*this);
  StopEnvelopeVoices(FStrings, FLastVoice);
  // Cleared together with the voices, so that RenderBlock skips its voice loop until a new note
  // starts.
  FPlaying = 0;
}

void TToneCellInstrument::RenderBlock() {
  const Integer Frames = BeginMix();
  if (FPlaying > 0) {
    // The smoothing feedback carries from voice to voice within a block.
    Single Smoothed = 0;
    for (Integer K = 0; K < std::min(FStringVoiceCount, kStringVoices); ++K) {
      TStringVoice& V = FStrings[K];
      if (V.State == 2) continue;
      FOutputPresent = 1;
      RenderVoice(V, FMix.data(), Frames, Smoothed);
    }
  }
  if (FOutputPresent) PublishMix();
}

void TToneCellInstrument::Excite(TStringVoice& V, Single Pitch) {
  V.ExcitePending = 0;
  // The lower bound keeps the wrapping loops finite and N - 1 a valid index; the upper one keeps N
  // inside the line. A sounding note keeps this length until it is excited again.
  V.Length = std::clamp<Integer>(static_cast<Integer>(std::nearbyint(FStringLength)), 1, kStringLine - 1);
  const Integer N = V.Length;
  V.SmoothStep = 1;
  const Single L = static_cast<Single>(FStringLength);
  V.ForwardStep = NoteToTableStep(FSampleRate, Pitch, L);
  V.ReverseStep = NoteToTableStep(FSampleRate, Pitch + FDetune, L);
  const Single Base = FWindow ? FPosition : 0.0f;
  // The shift counts output samples, so it is multiplied by the step to give cells. With the
  // window off, a step of 2 and N = 256, a shift of 10 starts at cell 20 and -10 at cell 236.
  V.ForwardPos = Wrapped((Base + static_cast<Single>(FForShift)) * V.ForwardStep, N);
  V.ReversePos = Wrapped((Base + static_cast<Single>(FRevShift)) * V.ReverseStep, N);
  V.SmoothPos = static_cast<Single>(N) * FPosition;
  // Without this the oscillator would go on from where the voice's last note left it, and equal
  // notes would start with different strings.
  V.Exciter.FOscillator->FPhase = FExcitePhase;
  const Single Peak = static_cast<Single>(N) * FPosition;
  for (Integer S = 0; S < N; ++S) {
    V.Exciter.Process();
    Single Y = V.Exciter.FOut;
    if (FWindow) {
      const Single Sx = static_cast<Single>(S);
      // A triangle that is 0 at cell 0, 1 at Peak and falls towards 0 at the end. For N = 256 and
      // position 0.15, Peak is 38.4: cell 19 gets about 0.49 and cell 147 about 0.50. Position 0
      // uses only the falling side and position 1 only the rising side, so neither divides by
      // zero.
      const Single W = Sx < Peak ? Sx / Peak : 1.0f - (Sx - Peak) / (static_cast<Single>(N) - Peak);
      Y *= W * FForce;
    }
    V.Line[S] = Y;
  }
}

void TToneCellInstrument::RenderVoice(TStringVoice& V, Single* Mix, Integer Frames, Single& Smoothed) {
  const Single Note = static_cast<Single>(V.Note);
  // Glide runs in a straight line from GlideStart to the note: from 48 to 60 over 1000 samples, an
  // Age of 250 gives 51. Age moves once per block, so the pitch holds still within a block.
  Single Pitch = FGlideSamples > V.Age ? V.GlideStart + static_cast<Single>(V.Age) /
                                                            static_cast<Single>(FGlideSamples) * (Note - V.GlideStart)
                                       : Note;
  Pitch += FMasterTune + FPitchBend;
  V.CurrentPitch = Note;
  if (V.ExcitePending) Excite(V, Pitch);
  const Single L = static_cast<Single>(FStringLength);
  // Worked out again every block, so that glide, bend, tuning and detune reach a string that is
  // already sounding.
  V.ForwardStep = NoteToTableStep(FSampleRate, Pitch, L);
  V.ReverseStep = NoteToTableStep(FSampleRate, Pitch + FDetune, L);

  const Integer N = V.Length;
  Single* Line = V.Line.data();
  const Single Gain = static_cast<Single>(FGain);
  // The small addition leaves a threshold of 0.0001 even when the probability row is 0.
  const Double Chance = FProbability + 0.0001;
  for (Integer F = 0; F < Frames; ++F) {
    V.Envelope.Process();
    const Single E = V.Envelope.FOut * Gain;
    if (FRandom.Next() < Chance) {
      // With the position row at 1000 the pointer starts at exactly N, one past the last cell, so
      // the clamp is needed.
      const Integer I = std::clamp<Integer>(static_cast<Integer>(V.SmoothPos), 0, N - 1);
      const Integer K = I - 1 < 0 ? N - 1 : I - 1;
      // At the default amount of 0.5 the two cells are averaged: 0.8 and 0.4 give 0.6, which dulls
      // and damps the string as the pointer goes round. Smoothed enters by its magnitude, so the
      // feedback term takes its sign from the feedback row.
      Single X = std::fabs(Smoothed) * FFeedback * static_cast<Single>(FFeedbackSign) +
                 (Line[I] + Line[K]) * FFilterAmount;
      // A value past the threshold jumps to twice the threshold instead of stopping at it: with
      // FClip at 0.5, 0.6 becomes 1.0 and -0.6 becomes -1.0.
      if (std::fabs(X) > FClip) X = (X > 0 ? 1.0f : -1.0f) * FClip * 2.0f;
      Line[I] = X;
      Smoothed = X;
    }
    V.ForwardPos = Wrapped(V.ForwardPos + V.ForwardStep, N);
    V.ReversePos = Wrapped(V.ReversePos - V.ReverseStep, N);
    const Single Fw = ReadAt(Line, V.ForwardPos, N) * FForAmount;
    const Single Rv = ReadAt(Line, V.ReversePos, N) * FRevAmount;
    V.SmoothPos += V.SmoothStep;
    if (V.SmoothPos >= static_cast<Single>(N)) {
      V.SmoothPos = FSustain ? 0.0f : V.SmoothPos - static_cast<Single>(N);
      // The sign byte flips between 1 and 255, not -1: the feedback term is
      // scaled by 255 every other pass.
      FFeedbackSign = static_cast<Byte>(256 - FFeedbackSign);
    }
    // Added rather than assigned, because the voices share one interleaved stereo mix.
    Mix[2 * F] += (Rv * FRevLeft + Fw * FForLeft) * E;
    Mix[2 * F + 1] += (Rv * FRevRight + Fw * FForRight) * E;
  }
  V.Age += FSamplesPerMs;
  V.Envelope.SetRetrigger(V.Age);
  if (V.Envelope.Finished()) {
    V.State = 2;
    // The check keeps the count from going below zero.
    if (FPlaying > 0) --FPlaying;
  }
}

}  // namespace InstrBasicKPS1

TToneCellHandle NewCardForString() { return (new InstrBasicKPS1::TToneCellInstrument)->GetHandle(); }

// The string is the name the factory is registered under.
bool RegisterStringCard() { return RegisterToneCellFactory("NewCardForString", &NewCardForString); }
