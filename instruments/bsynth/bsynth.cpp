/*
 * Turns notes into sound with a fixed array of twelve voices, of which the first FBVoiceCount are
 * in play. ParameterChanged either stores a value that RenderVoice works in once a block or hands
 * it straight to the blocks inside every voice. NoteOn and NoteOff pick voices through shared
 * helpers, and RenderBlock adds each voice in play that is not idle into one mix. FStarted gates
 * the rendering and drops by one when a voice ends, so it must stay in step with the voices'
 * State.
 */
#include "instruments/bsynth/bsynth.h"

#include <algorithm>

#include "dsp/cardparams/cardcontroller.h"
#include "instruments/ownvoicepick.h"
#include "instruments/synthcommon.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace InstrLiteSynth1Osc {

namespace {

const char* const kFine = "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )";

// Records 4-33 in index order.
const TParamRow kRows[] = {
    {8, 0, 1000, 100, 0, "Gain", "Master gain , useful for faint instruments that need lots of volume ."},
    {25, -36, 36, 0, 0, "Tune", "Master tune , saves lots of manual transposing ."},
    {26, -100, 100, 0, 0, "Fine", kFine},
    {11, 0, 1, 0, 0, "Use first note envelopes", ""},
    {8, 1, 12, 3, 0, "Voices", "Number of voices"},
    {40, 0, 5024, 100, 0, "Glide", "Glide time in milliseconds"},
    {29, 1, 36, 2, 0, "Pitchbend range", "Pitchbend range in semi-tones . Half up, half down"},
    {8, 0, 2048, 56, 0, "ENV1 Attack", "Envelope attack period in milliseconds"},
    {8, 0, 2048, 100, 0, "ENV1 Decay", "Envelope decay period in milliseconds"},
    {8, 0, 127, 64, 0, "ENV1 Sustain", "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1."},
    {8, 0, 2048, 56, 0, "ENV1 Release", "Envelope release period in milliseconds"},
    {12, 0, 127, 6, 1, "OSC1 Waveform", "Selects which waveform to generate."},
    {25, -36, 36, 0, 0, "OSC1 Tune", "Number of semi-tones by which to adjust the pitch ."},
    {26, -100, 100, 0, 0, "OSC1 Finetune", kFine},
    {11, 0, 1, 0, 0, "Osc1 Tune Diatonic",
     "To tune diatonically , the key signature you want must be active in the song . Use this for instruments "
     "that can stay in key ."},
    {11, 0, 1, 0, 0, "Filter1", "Turn filter on/off"},
    {39, 0, 50, 0, 0, "Filter Type", "Filter function to use ."},
    {49, 10, 16384, 4096, 0, "Cutoff",
     "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type ."},
    {34, 1, 1000, 1, 0, "Q", "Filter resonance"},
    {34, 1, 1000, 1, 0, "Bandwidth", "Filter Bandwidth"},
    {27, 0, 200, 0, 0, "Cutoff->Env1", "Amount of envelope level to apply to cutoff ."},
    {11, 0, 1, 0, 0, "Shape", "Voice independent shaping"},
    {34, 0, 1000, 500, 0, "Shape Amt", "Shape factor . Meaning is variable between different shape functions"},
    {38, 0, 50, 0, 0, "Shape Type", "Determines the shape function that will be used to shape the signal."},
    {27, 0, 200, 0, 0, "OSC1 PITCH->ENV1", "Pitch to ENV1 - Midi note pitch will arrive at sustain"},
    {25, -36, 36, 0, 0, "OSC1.PATT START", "Pitch adjustment at start of note ."},
    {25, -36, 36, 0, 0, "OSC1.PATT END", "Pitch Adjustment at end of pitch attack"},
    {40, 1, 10192, 100, 0, "OSC1.PATT TIME", "Length of Pitch Attack in milliseconds"},
    {25, -36, 36, 0, 0, "OSC1.PREL END", "Adjust pitch by this amount at note release."},
    {40, 1, 3024, 100, 0, "OSC1.PREL TIME", "Length of Pitch Release in milliseconds"},
};

inline Single Run(TDSPControl& Block, Single X) {
  Block.FIn = X;
  Block.Process();
  return Block.FOut;
}

}  // namespace

TToneCellInstrument::TToneCellInstrument()
    : TOwnVoicesCard("BSynth", "Subtractive Synthesis Synthesizer - less parameters than other synths but faster .", "Quennard", "BSynth1.pch", 1319, 34) {
  FLastVoice = 0;
  FBVoices[0].CurrentPitch = kNoPreviousPitch;
  FBVoiceCount = 4;  // until the parameters are applied
  StopAllVoices();
}

// A row's place in the table fixes its parameter number: numbers begin at 4, so the thirteenth
// row, OSC1 Tune, is 16. Moving a row means renumbering the cases in ParameterChanged and the
// values read in SetUpTransposers.
std::span<const TParamRow> TToneCellInstrument::OwnRows() const { return kRows; }

// Reads the stored parameter values itself, so the three tuning rows and a change of key share one
// routine. Cents become semitones, 50 giving 0.5. Idle voices are set up too, as NoteOn supplies
// only the note. It takes no lock; KeyChanged holds the card's around it.
void TToneCellInstrument::SetUpTransposers() {
  const Integer Key = SongKeyOf(*this);
  for (TBSynthVoice& V : FBVoices) {
    V.Transposer.SetTranspose(static_cast<Single>(ParameterValue(16)));
    V.Transposer.SetFineTune(static_cast<Single>(ParameterValue(17)) * 0.01f);
    V.Transposer.SetKeySignature(static_cast<Single>(Key));
    V.Transposer.SetDiatonic(static_cast<Single>(ParameterValue(18)));
    V.Transposer.FIn = static_cast<Single>(V.Note);
    V.Transposer.Process();
  }
}

void TToneCellInstrument::KeyChanged() {
  TCardLockGuard Guard(*this);
  SetUpTransposers();
}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  OwnRowChanged(Index, [&](const Integer V) {
    const Single X = static_cast<Single>(V);
    // Reaches all twelve voices, those beyond FBVoiceCount as well, so that a later increase of
    // the count finds them already set.
    auto All = [this](auto&& F) {
      for (TBSynthVoice& B : FBVoices) F(B);
    };
    if (PlayingRowChanged(Index, V, FMasterTune, FBVoiceCount, kBSynthVoices, FGlide)) return;
    switch (Index) {
      case 4:
        FGain = X * 0.01f;
        All([&](TBSynthVoice& B) { B.Osc.SetAmplitude(FGain); });
        break;
      case 11:
      case 12:
      case 13:
      case 14: All([&](TBSynthVoice& B) { SetEnvelopeRow(B.Envelope, Index - 11, X); }); break;
      case 15: All([&](TBSynthVoice& B) { B.Osc.SetWaveType(X); }); break;
      case 16:
      case 17:
      case 18: SetUpTransposers(); break;
      case 19: FFilterOn = V > 0 ? 1 : 0; break;
      case 20: All([&](TBSynthVoice& B) { B.Filter.SetFilterType(X); }); break;
      case 21: FCutoff = X; break;
      case 22: All([&](TBSynthVoice& B) { if (B.Filter.Filter()) B.Filter.Filter()->SetResonance(X * 0.001f); }); break;
      case 23: All([&](TBSynthVoice& B) { if (B.Filter.Filter()) B.Filter.Filter()->SetBandwidth(X * 0.001f); }); break;
      case 24: FCutoffToEnv = X * 0.01f; break;
      case 25: FShapeOn = V > 0 ? 1 : 0; break;
      case 26: All([&](TBSynthVoice& B) { B.Shaper.SetShapeAmount(X * 0.001f); }); break;
      case 27: All([&](TBSynthVoice& B) { B.Shaper.SetShapeType(X); }); break;
      case 28: FPitchToEnv = X * 0.3f; break;
      case 29: FAttackStart = X; break;
      case 30: FAttackEnd = X; break;
      // Milliseconds become samples: 100 ms at 44 samples per millisecond is 4400. The minimum of
      // 1 keeps the length usable as a divisor in RenderVoice.
      case 31: FAttackLength = std::max<Integer>(1, V * FSamplesPerMs); break;
      case 32: FReleaseEnd = X; break;
      case 33: FReleaseLength = std::max<Integer>(1, V * FSamplesPerMs); break;
      default: break;
    }
  });
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TOwnVoicesCard::SetSampleRate(SampleRate, BlockMs);
  SetVoiceRates(FBVoices, SampleRate, BlockMs, &TBSynthVoice::Osc, &TBSynthVoice::Filter, &TBSynthVoice::Shaper,
                &TBSynthVoice::Envelope);
}

void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  const TEnvelopeVoiceStart Start =
      NoteOnEnvelopeVoice(FBVoices, std::min(FBVoiceCount, kBSynthVoices), Event.Number, EventVelocity(Event),
                          FLegato != 0, FLastVoice, FStarted);
  // A negative index means there is no voice to set up. Otherwise the transposer runs once now, so
  // its output belongs to the new note before the first block.
  if (Start.Index < 0) return;
  TBSynthVoice& V = FBVoices[Start.Index];
  V.Transposer.FIn = static_cast<Single>(V.Note);
  V.Transposer.Process();
  ++FNotesStarted;
}

void TToneCellInstrument::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // The pitch release ramp in RenderVoice counts from here, so a reused voice must not keep the
  // count of an earlier release.
  if (TBSynthVoice* V = ReleaseEnvelopeVoice(FBVoices, std::min(FBVoiceCount, kBSynthVoices), Event.Number))
    V->ReleaseCount = 0;
}

void TToneCellInstrument::StopAllVoices() {
  TCardLockGuard Guard(*this);
  StopEnvelopeVoices(FBVoices, FLastVoice);
  // A stopped voice's next note starts as on a new card: its wave from
  // the start, its filter without history, its envelope from silence.
  for (TBSynthVoice& B : FBVoices) {
    B.ReleaseCount = 0;
    B.Osc.ResetPhase();
    if (TDSPFilter* F = B.Filter.Filter()) F->Reset();
    B.Envelope.FLevel = 0;
  }
  FStarted = 0;
}

void TToneCellInstrument::RenderBlock() {
  const Integer Frames = BeginMix();
  if (FStarted > 0)
    for (Integer K = 0; K < std::min(FBVoiceCount, kBSynthVoices); ++K) {
      TBSynthVoice& V = FBVoices[K];
      if (V.State == 2) continue;
      FOutputPresent = 1;
      RenderVoice(V, FMix.data(), Frames);
    }
  if (FOutputPresent) PublishMix();
}

void TToneCellInstrument::RenderVoice(TBSynthVoice& V, Single* Mix, Integer Frames) {
  TDSPADSR& E = V.Envelope;
  // Above 0 in attack and decay, 0 at sustain, below 0 in the release.
  const Single E0 = E.FOut - E.FSustain * E.FVelocity;
  const Single Note = static_cast<Single>(V.Note);
  // The glide is a straight line: from 48 to 60 over an FGlide of 4400, age 1100 gives 51. An
  // FGlide of 0 fails the age test, so nothing is divided by it.
  const Single Pitch = V.Age < FGlide ? V.GlideStart + static_cast<Single>(V.Age) * (1.0f / static_cast<Single>(FGlide)) *
                                                          (Note - V.GlideStart)
                                      : Note;
  // The attack offset ends at FAttackEnd and stays there for the rest of the note; the release
  // offset is added on top of it, from 0 to FReleaseEnd. With FAttackStart -12, FAttackEnd 0 and
  // half the length passed it is -6.
  Single Pa = V.Age < FAttackLength ? FAttackStart + static_cast<Single>(V.Age) *
                                                         (1.0f / static_cast<Single>(FAttackLength)) *
                                                         (FAttackEnd - FAttackStart)
                                    : FAttackEnd;
  if (V.State == 1) {
    Pa += V.ReleaseCount < FReleaseLength
              ? static_cast<Single>(V.ReleaseCount) * (1.0f / static_cast<Single>(FReleaseLength)) * FReleaseEnd
              : FReleaseEnd;
    V.ReleaseCount += Frames;
  }
  // Glide, pitch ramps and master tune go through the transposer; bend and envelope are added to
  // its output, so its key setting does not act on them. With velocity 1, sustain 0.5 and
  // FPitchToEnv 3, an envelope level of 1 raises the pitch by 1.5.
  V.Transposer.FIn = Pitch + Pa + FMasterTune;
  V.CurrentPitch = Note;
  V.Transposer.Process();
  V.Osc.SetPitch(V.Transposer.FOut + FPitchBend + E0 * FPitchToEnv);
  // The cutoff is full when the envelope reaches the velocity and falls as it drops below: at
  // 4096, amount 0.5, velocity 1 and level 0.5 it is 4096 * 0.75 = 3072.
  if (FFilterOn && V.Filter.Filter())
    V.Filter.Filter()->SetCutoff(FCutoff * (1.0f - FCutoffToEnv * (E.FVelocity - E.FOut)));
  for (Integer F = 0; F < Frames; ++F) {
    E.Process();
    V.Osc.Process();
    Single Y = V.Osc.FOut;
    if (FShapeOn) Y = Run(V.Shaper, Y);
    if (FFilterOn) Y = Run(V.Filter, Y);
    // The envelope is applied last, so the shaper gets the oscillator at an even level and its
    // effect does not change as the note fades.
    Y *= E.FOut;
    Mix[2 * F] += Y;
    Mix[2 * F + 1] += Y;
  }
  V.Age += FSamplesPerMs;
  E.SetRetrigger(V.Age);
  // The voice becomes idle when its envelope has run out, not at NoteOff, and gives up its place
  // in FStarted. The test keeps the count from going below 0.
  if (E.Finished()) {
    V.State = 2;
    if (FStarted > 0) --FStarted;
  }
}

}  // namespace InstrLiteSynth1Osc

TToneCellHandle NewCardForBSynth() { return (new InstrLiteSynth1Osc::TToneCellInstrument)->GetHandle(); }

bool RegisterBSynthCard() { return RegisterToneCellFactory("NewCardForBSynth", &NewCardForBSynth); }
