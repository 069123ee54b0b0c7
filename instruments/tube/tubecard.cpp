/*
 * Plays notes through a feedback loop around a circular tube line. An oscillator or noise sample
 * is mixed with the feedback, passes the optional comb and all-pass stages and enters the line;
 * the delayed sample is shaped, saturated and kept as the feedback for the next sample. Parameter
 * changes and note events take the card's lock and update settings and voice states, which
 * RenderBlock reads as it adds the sounding voices into one stereo mix. A voice's State is 0 while
 * held, 1 while released and 2 when idle, and FPlaying counts the first two kinds. Clearing a
 * voice's lines is left to its first rendered block, requested through Init.
 */
#include "instruments/tube/tubecard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/cardparams/cardcontroller.h"
#include "foundation/base/qnmath.h"
#include "instruments/ownvoicepick.h"
#include "instruments/synthcommon.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace InstrBasicTube1 {

namespace {

// The four filter blocks: switch row, first of the Filter/Cutoff/Q/B rows.
struct TFilterBlock {
  const char* Name;
  // First is followed by three more rows of the block: for FeedbackFilter the switch is 36, so the
  // type is 37, the cutoff 38, Q 39 and B 40.
  Integer Switch, First;
  Integer Defaults[5];  // switch, Filter, Cutoff, Q, B
  // A pointer to member, so one table entry selects the same filter in whichever voice it is
  // applied to.
  TDSPMultiFilter TubeVoice::*Filter;
};
// DefineParameters and ParameterChanged both walk this table, so a row moved here moves in both.
// Row 41 lies between two blocks and is handled on its own. The last block ends at row 67, which
// agrees with the 68 parameters declared in the constructor.
const TFilterBlock kFilterBlocks[] = {
    {"TubeFilter", 31, 32, {0, 4, 4862, 1, 770}, &TubeVoice::TubeFilter},
    {"FeedbackFilter", 36, 37, {1, 4, 1000, 1, 276}, &TubeVoice::FeedbackFilter},
    {"InputFilter", 42, 43, {0, 0, 2800, 1, 1}, &TubeVoice::InputFilter},
    {"OutputFilter", 63, 64, {0, 0, 2800, 1, 1}, &TubeVoice::OutputFilter},
};

const char* const kFineText = "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )";

// A zero or denormal value (all exponent bits clear) becomes 0.
inline Single Flushed(Single X) {
  // Copying the bits avoids reading a float through an integer pointer, which the language does
  // not allow. The comb and all-pass recirculate their values, so a fading tail would otherwise
  // sink into denormals, which many processors handle slowly.
  uint32_t Bits;
  std::memcpy(&Bits, &X, sizeof Bits);
  return (Bits & 0x7F800000u) == 0 ? 0.0f : X;
}

// Pushes one sample through a block. The call advances the block's own state, so a block in use
// must be run once per sample and voice.
inline Single Run(TDSPControl& Block, Single X) {
  Block.FIn = X;
  Block.Process();
  return Block.FOut;
}

// A fractional line length for a pitch, kept inside the line: very low or
// very high notes would ask for more than the line holds or less than a
// sample.
inline Single LineLength(Integer Rate, Single Note, Single Longest) {
  // At 44100 Hz a pitch of 440 Hz gives a length of about 100.2 samples. Longest must be at least
  // 1 for the clamp to be valid; the shortest tube setting, 4, leaves 3.
  return std::clamp(static_cast<Single>(Rate) / NoteToFrequency(Note), 1.0f, Longest);
}

}  // namespace

// The three lines get their full size once. Later code relies on that: a new note only refills
// part of them, and a take-over copies between lines of equal size.
TubeVoice::TubeVoice()
    : Tube(kTubeLineLength, 0.0f), Allpass(kTubeLineLength, 0.0f), Comb(kTubeLineLength, 0.0f) {
  Oscillator.SetAmplitude(1);
}

TToneCellInstrument::TToneCellInstrument() {
  FParamCount = 68;
  FName = "Tube";
  FLabel = FName;
  FDescription = "Physical model of a tube using delay lines , filters and a parabolic saturator .";
  FAuthor = "Quennard";
  FPresetFile = "KQTube1.pch";
  FHelpContext = 1271;
  FVersion = 1.0f;
  FKind = kCardKindInstrument;
  // The object's address is the seed, so cards alive at the same time start from different seed
  // values.
  FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
  CreateTubeVoices();
  FTubeVoiceCount = 5;  // until the parameters are applied
  // Must follow CreateTubeVoices, because it uses FLastVoice to choose the voice that gets the
  // no-previous-pitch mark.
  StopAllVoices();
}

TToneCellInstrument::~TToneCellInstrument() { FreeTubeVoices(); }

void TToneCellInstrument::CreateTubeVoices() {
  // The components live in the records; only their state is set here.
  for (TubeVoice& V : FTubes) {
    V.State = 2;
    V.Age = 0;
  }
  FLastVoice = 0;
  // The marker tells NoteOn that no note came before, so the first glide starts at the note's own
  // pitch instead of sliding in from elsewhere.
  FTubes[0].GlidePitch = kNoPreviousPitch;
}

// Nothing to release: the voices are members of the card and go with it.
void TToneCellInstrument::FreeTubeVoices() {}

// Lays out the rows on top of the base's own. Values are whole numbers here; ParameterChanged
// holds the matching scale factors, so a range changed here must still make sense there.
Integer TToneCellInstrument::DefineParameters() {
  TTonecellSynth::DefineParameters();
  auto Row = [this](Integer I, SmallInt Kind, Integer Min, Integer Max, Integer Default, const char* Name,
                    const char* Text = "") {
    if (I < static_cast<Integer>(FControllers.size()))
      SetControllerInfo(Kind, FControllers[I], Name, 0, Default, Min, Max, Text);
  };
  Row(4, 8, 0, 1000, 100, "Gain", "Master gain");
  Row(5, 25, -36, 36, 0, "Tune", "Master Tune");
  Row(6, 26, -100, 100, 0, "Fine", kFineText);
  Row(7, 11, 0, 1, 0, "Use first note envelopes");
  Row(8, 8, 1, 12, 3, "Voices", "Number of Voices");
  Row(9, 40, 0, 4096, 0, "Glide", "Glide time in milliseconds");
  Row(10, 29, 1, 36, 2, "Pitchbend range", "Pitchbend range in semi-tones . Half up, half down");
  Row(11, 8, 4, 10000, 4096, "Tube Length");
  Row(12, 8, 0, 16383, 0, "Env Attack", "Envelope attack period in milliseconds");
  Row(13, 8, 0, 16383, 100, "Env Decay", "Envelope decay period in milliseconds");
  Row(14, 8, 0, 127, 112, "Env Sustain", "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1.");
  Row(15, 8, 0, 16383, 512, "Env Release", "Envelope release period in milliseconds");
  // RenderVoice only tests for zero: 0 selects the oscillator, and 1 to 7 all select the noise
  // source.
  Row(16, 8, 0, 7, 0, "TubeIn",
      "Input signal for tube . When input type <> 0 (Excite) , use phase to approximate randseed .");
  Row(17, 12, 0, 127, 28, "OscWave", "Waveform type if tube input is oscillator");
  Row(18, 28, -33, 127, 12, "OscFrq");
  Row(19, 46, 1, 100, 12, "OscPhase/Randseed", "Phase of oscillator or randseed approximation");
  Row(20, 46, -200, 200, 85, "FbkAdjust", "Parameter used to adjust feedback");
  Row(21, 46, -100, 100, 25, "FbkOffset", "Parameter added to adjust feedback before combining with input");
  Row(22, 46, -100, 100, 58, "DC", "Controls noise presence in the pipe");
  Row(23, 53, -1000, 1000, 0, "ModAmt");
  Row(24, 34, -128, 127, -24, "ModFrq");
  Row(25, 53, -1000, 1000, 0, "NoiseMod", "Noise to modulation");
  Row(26, 53, -1000, 1000, 0, "PitchMod", "Pitch to modulation");
  for (Integer I = 27; I <= 30; ++I) Row(I, 54, 0, 1, 0, "Reserved", "Do not use");
  for (const TFilterBlock& B : kFilterBlocks) {
    Row(B.Switch, 11, 0, 1, B.Defaults[0], B.Name);
    Row(B.First, 39, 0, 50, B.Defaults[1], "Filter");
    Row(B.First + 1, 53, 10, 16384, B.Defaults[2], "Cutoff");
    Row(B.First + 2, 34, 1, 1000, B.Defaults[3], "Q");
    Row(B.First + 3, 34, 1, 1000, B.Defaults[4], "B");
  }
  Row(41, 46, -150, 150, 99, "FbkScale");
  Row(47, 11, 0, 1, 1, "AllpassOn");
  Row(48, 25, -36, 36, 0, "AllpassTune", "Coarse tune for allpass filter");
  Row(49, 26, -100, 100, 0, "AllpassFine", kFineText);
  Row(50, 53, -1000, 1000, 500, "AllpassFbk", "Allpass filter feedback level");
  Row(51, 11, 0, 1, 0, "CombOn");
  Row(52, 25, -36, 36, 0, "CombTune", "Coarse tune for comb filter");
  Row(53, 26, -100, 100, 0, "CombFine", kFineText);
  Row(54, 53, -1000, 1000, 500, "CombFbk", "Comb filter feedback level");
  Row(55, 53, 0, 1000, 40, "CombDamp");
  Row(56, 25, -36, 36, 0, "DelayTune");
  Row(57, 26, -100, 100, 0, "DelayFine", kFineText);
  Row(58, 38, 0, 50, 0, "Shape Type", "Determines the shape function that will be used to shape the signal.");
  Row(59, 34, 0, 1000, 500, "Shape Amt", "Shape factor . Meaning is variable between different shape functions");
  Row(60, 46, -100, 100, 0, "Symmetry");
  Row(61, 46, 0, 100, 0, "Hardness");
  Row(62, 46, 10, 600, 140, "Clip");
  return 1;
}

// Scales a row's whole number and stores it either in a card-wide field or in the voices'
// components. Rows below 4 are left to the base.
void TToneCellInstrument::ParameterChanged(Integer Index) {
  TTonecellSynth::ParameterChanged(Index);
  if (Index < 4 || Index >= FParamCount) return;
  const Integer V = ParameterValue(Index);
  const Single X = static_cast<Single>(V);
  auto P = [this](Integer I) { return static_cast<Single>(ParameterValue(I)); };
  TCardLockGuard Guard(*this);
  auto All = [this](auto&& F) {
    for (TubeVoice& T : FTubes) F(T);
  };
  // The filter rows reach only the voices that play; the rest keep theirs.
  for (const TFilterBlock& B : kFilterBlocks) {
    // The switches are card-wide flags, so they act on all the voices, unlike the four value rows
    // below.
    if (Index == B.Switch) {
      Byte On = V == 1 ? 1 : 0;
      if (B.Switch == 31) FTubeFilterOn = On;
      else if (B.Switch == 36) FFeedbackFilterOn = On;
      else if (B.Switch == 42) FInputFilterOn = On;
      else FOutputFilterOn = On;
      return;
    }
    if (Index >= B.First && Index < B.First + 4) {
      // Raising Voices later does not pass these values on. With three voices, a cutoff set to
      // 3000 reaches voices 0 to 2; after Voices goes to 5, voices 3 and 4 keep their former
      // cutoff until the row is set again.
      for (Integer K = 0; K < std::min(FTubeVoiceCount, kTubeVoices); ++K) {
        TDSPMultiFilter& F = FTubes[K].*B.Filter;
        switch (Index - B.First) {
          case 0: F.SetFilterType(X); break;
          case 1: if (F.Filter()) F.Filter()->SetCutoff(X); break;
          case 2: if (F.Filter()) F.Filter()->SetResonance(X * 0.001f); break;
          default: if (F.Filter()) F.Filter()->SetBandwidth(X * 0.001f); break;
        }
      }
      return;
    }
  }
  switch (Index) {
    case 4: FMasterGain = X * 0.01; break;
    // Either row recomputes the sum from both, so their order of arrival does not matter: Tune 2
    // with Fine -50 gives 1.5 semitones.
    case 5: case 6: FTuneSum = P(5) + P(6) * 0.01f; break;
    case 7: FLegato = V > 0 ? 1 : 0; break;
    case 8: FTubeVoiceCount = std::clamp<Integer>(V, 1, kTubeVoices); break;
    // Counted in the unit by which RenderVoice advances Age, FSamplesPerMs a block, so a glide of
    // 100 lasts 100 blocks.
    case 9: FGlideSamples = V * FSamplesPerMs; break;
    case 10:
      FBendRange = X;
      PitchBendChanged();
      break;
    // A sounding voice keeps the length it began with, since RenderVoice takes this setting over
    // only when Init is set.
    case 11: FTubeLengthSetting = std::clamp<Integer>(V, 4, kTubeLineLength - 1); break;
    case 12: All([&](TubeVoice& T) { T.Envelope.SetAttack(X); }); break;
    case 13: All([&](TubeVoice& T) { T.Envelope.SetDecay(X); }); break;
    case 14: All([&](TubeVoice& T) { T.Envelope.SetSustain(X / 127.0f); }); break;
    case 15: All([&](TubeVoice& T) { T.Envelope.SetRelease(X); }); break;
    case 16: FSource = static_cast<Byte>(V & 0xFF); break;
    case 17: All([&](TubeVoice& T) { T.Oscillator.SetWaveType(X); }); break;
    case 18: All([&](TubeVoice& T) { T.Oscillator.SetFrequency(10.0f * NoteToFrequency(X)); }); break;
    case 19:
      // One row feeds both sources: 12 gives an oscillator start phase of 0.12 and a noise range
      // of 12000. The phase is applied when a voice is initialised, the range at once.
      FOscPhase = X * 0.01f;
      FNoiseRange = Round(FOscPhase * 100000.0f);
      All([&](TubeVoice& T) { T.Noise.Range = FNoiseRange; });
      break;
    case 20: FFbkAdjust = X * 0.01f; break;
    case 21: FFbkOffset = X * 0.01f; break;
    case 22: FDCMix = X * 0.01f; break;
    case 23: FModAmount = X * 0.01f; break;
    // A step for one block, not one sample: RenderVoice advances the modulator phase once per
    // call.
    case 24: FModStep = ScaledNoteFrequency(X, FInvControlRate); break;
    case 25: FNoiseToMod = X * 0.001f; break;
    case 26: FPitchToMod = X * 0.01f; break;
    case 41: FFbkScale = X * 0.01f; break;
    case 47: FAllpassOn = V == 1 ? 1 : 0; break;
    case 48: case 49: FAllpassTune = P(48) + P(49) * 0.01f; break;
    case 50: FAllpassFeedback = X * 0.001f; break;
    case 51: FCombOn = V == 1 ? 1 : 0; break;
    case 52: case 53: FCombTune = P(52) + P(53) * 0.01f; break;
    case 54: FCombFeedback = X * 0.001f; break;
    case 55:
      // The two weights add up to 1, so the comb's damping smooths without changing a steady
      // level. A setting of 40 gives 0.04 for the new value and 0.96 for the old.
      FCombDamp = X * 0.001f;
      FCombUndamp = 1.0f - FCombDamp;
      break;
    case 56: case 57: FDelayTune = P(56) + P(57) * 0.01f; break;
    // The shapers are made again here, under the card's lock, rather than
    // in the render: the render thread never allocates. They sound from the
    // next block on all the same.
    case 58:
    case 59:
      // Type and amount are set together whichever of the two rows changed, so a newly chosen
      // shape also gets the current amount.
      All([&](TubeVoice& T) {
        T.Shaper.SetShapeType(P(58));
        T.Shaper.SetShapeAmount(P(59) * 0.001f);
      });
      break;
    case 60: All([&](TubeVoice& T) { T.Saturator.SetAsymmetry(X * 0.01f); }); break;
    case 61: All([&](TubeVoice& T) { T.Saturator.SetKnee(X * 0.01f); }); break;
    case 62: All([&](TubeVoice& T) { T.Saturator.SetLevel(X * 0.01f); }); break;
    default: break;  // the reserved rows
  }
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellSynth::SetSampleRate(SampleRate, BlockMs);
  TCardLockGuard Guard(*this);
  for (TubeVoice& T : FTubes) {
    T.Envelope.SetSampleRate(SampleRate, BlockMs);
    T.Oscillator.SetSampleRate(SampleRate, BlockMs);
    for (TDSPMultiFilter* F : {&T.TubeFilter, &T.FeedbackFilter, &T.InputFilter, &T.OutputFilter})
      F->SetSampleRate(SampleRate, BlockMs);
    T.Shaper.SetSampleRate(SampleRate, BlockMs);
  }
  // The mix is sized here so that RenderBlock only has to clear it. At least two values keep room
  // for one stereo frame.
  FMix.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  const Integer Count = std::min(FTubeVoiceCount, kTubeVoices);
  // The voice: an idle one, else the released voice or the oldest one is
  // stolen, as the synth base does it.
  const TOwnVoicePick Pick = PickOwnVoice(FTubes, Count);
  // A stolen voice was already counted as playing. Taking it off here balances the increment at
  // the end, or FPlaying would grow with every theft.
  if ((Pick.StolenHeld || Pick.StolenReleased) && FPlaying > 0) --FPlaying;
  const Integer Index = Pick.Index;
  const bool NoneHeld = Pick.NoneHeld, StolenHeld = Pick.StolenHeld, StolenReleased = Pick.StolenReleased;
  if (Index < 0) return;
  TubeVoice& V = FTubes[Index];
  V.VelocityGain = static_cast<Single>(EventVelocity(Event)) / 127.0f;

  // There are three outcomes. Without legato, or with no key held, the voice starts afresh. In
  // legato with a held voice to follow, it takes over that voice's tube. In legato when the voice
  // itself was stolen while held, neither branch runs: its tube and envelope carry on and only the
  // note changes.
  if (!FLegato || NoneHeld) {
    V.Envelope.FRising = 0;
    V.Envelope.SetGate(V.VelocityGain);
    V.Envelope.SetRetrigger(0);
    V.Init = 1;
  } else if (!StolenHeld) {
    // The new voice takes over the first held voice: its tube line and the
    // place in its envelope.
    Integer Source = -1;
    // Picks the held voice with the lowest index, not the oldest. The voice being started is
    // excluded so that it cannot be its own source.
    for (Integer K = 0; K < Count && Source < 0; ++K)
      if (FTubes[K].State == 0 && K != Index) Source = K;
    if (Source >= 0) {
      const TubeVoice& S = FTubes[Source];
      V.Tube = S.Tube;  // same size: a copy, no allocation
      // The write position and length belong to the copied samples; with other values the read
      // point would land elsewhere in the wave.
      V.TubeWrite = S.TubeWrite;
      V.TubeStep = S.TubeStep;
      V.TubeLength = S.TubeLength;
      TakeOverEnvelope(V.Envelope, S.Envelope, V.VelocityGain, kTubeVoices, !StolenReleased, S.Envelope.FLevel);
    }
  }
  V.State = 0;
  // Must be read before FLastVoice moves on to this voice. After a rendered note 60, a note 67
  // gets StartPitch 60.
  const Single Last = FTubes[FLastVoice].GlidePitch;
  V.StartPitch = Last == kNoPreviousPitch ? static_cast<Single>(Event.Number) : Last;
  V.Note = Event.Number;
  V.Age = 0;
  V.ModPhase = 0.001f;
  FLastVoice = Index;
  ++FPlaying;
  ++FNotesStarted;
}

// Two note-ons of the same key need two note-offs: the first releases the lower-numbered voice and
// the other keeps sounding.
void TToneCellInstrument::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  for (Integer K = 0; K < std::min(FTubeVoiceCount, kTubeVoices); ++K) {
    TubeVoice& T = FTubes[K];
    if (T.State != 0 || T.Note != Event.Number) continue;
    T.Envelope.SetGate(0);
    T.Envelope.SetRetrigger(0);  // the release runs from its beginning
    // The voice still renders and still counts in FPlaying until RenderVoice finds its envelope
    // finished.
    T.State = 1;
    return;
  }
}

// Silences at once, without a release. The lines keep their samples; the next note finds no key
// held and therefore has them cleared through Init.
void TToneCellInstrument::StopAllVoices() {
  TCardLockGuard Guard(*this);
  for (TubeVoice& T : FTubes) {
    T.State = 2;
    T.Age = 0;
    T.Envelope.SetRetrigger(0);
    T.Envelope.SetGate(0);
    T.Note = 48;
    T.StartPitch = 48;
    T.GlidePitch = 48;
  }
  // Has to come after the loop, which writes 48 into every voice. With the mark in place, a note
  // 64 after a stop starts its glide at 64 and not at 48.
  FTubes[FLastVoice].GlidePitch = kNoPreviousPitch;
  FPlaying = 0;
}

void TToneCellInstrument::RenderBlock() {
  FOutputPresent = 0;
  // Voices add to the mix, so the previous block must be cleared first. This also makes a block
  // without voices reach the output as silence.
  std::fill(FMix.begin(), FMix.end(), 0.0f);
  const Integer Frames = std::min<Integer>(FBlockSize, static_cast<Integer>(FMix.size()) / 2);
  if (FPlaying > 0) {
    for (Integer K = 0; K < std::min(FTubeVoiceCount, kTubeVoices); ++K) {
      TubeVoice& V = FTubes[K];
      if (V.State == 2) continue;
      FOutputPresent = 1;
      RenderVoice(V, FMix.data(), Frames);
    }
  }
  FSignal = FOutputPresent;
  if (!FOutputs.empty() && FOutputs[0].OutputSum) {
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    std::copy_n(FMix.begin(), std::min(Out.size(), FMix.size()), Out.begin());
  }
}

void TToneCellInstrument::RenderVoice(TubeVoice& V, Single* Mix, Integer Frames) {
  // Once a block: the modulator, the pitch, the line lengths.
  const Single M = std::sin(V.ModPhase) * FModAmount;
  const Single PitchMod = M * FPitchToMod;
  const Single NoiseFactor = M * FNoiseToMod + 1.0f;
  V.ModPhase += FModStep;
  if (V.ModPhase > 100.0f) V.ModPhase -= 100.0f;
  const Single Note = static_cast<Single>(V.Note);
  // Age moves once a block, so the pitch glides in block-sized steps: halfway from 60 to 67 it is
  // 63.5. With no glide time the comparison fails, which also avoids the division by zero.
  Single P = V.Age < FGlideSamples
                 ? V.StartPitch + static_cast<Single>(V.Age) / static_cast<Single>(FGlideSamples) * (Note - V.StartPitch)
                 : Note;
  P += FTuneSum + FPitchBend + PitchMod;
  // Stores the target, not the pitch reached so far. A note that follows an unfinished glide
  // starts from the previous note itself, free of tuning, bend and modulation.
  V.GlidePitch = Note;

  if (V.Init) {
    V.Init = 0;
    // Set before the fills below, which use it as their count.
    V.TubeLength = FTubeLengthSetting;
    V.TubeStep = 1;
    V.AllpassPos = 0;
    V.CombPos = 0;
    V.TubeWrite = 0;
    V.Oscillator.FOscillator->FPhase = FOscPhase;
    std::fill_n(V.Tube.begin(), V.TubeLength, 0.0f);
    std::fill_n(V.Allpass.begin(), V.TubeLength, 0.0f);
    std::fill_n(V.Comb.begin(), V.TubeLength, 0.0f);
  }
  // The read point is wrapped once: a delay longer than the tube would
  // fall outside it, so the delay is held within the tube.
  const Single D = LineLength(FSampleRate, P + FDelayTune, static_cast<Single>(V.TubeLength - 1));
  const Single Longest = static_cast<Single>(kTubeLineLength - 2);
  V.AllpassLength = LineLength(FSampleRate, P + FAllpassTune, Longest);
  // A length of 100.2 gives 100 slots and a step of 1.002. At least one slot keeps the division
  // valid for the shortest lengths.
  V.AllpassWhole = std::max<Integer>(1, Floor(V.AllpassLength));
  V.AllpassStep = V.AllpassLength / static_cast<Single>(V.AllpassWhole);
  V.CombLength = LineLength(FSampleRate, P + FCombTune, Longest);
  V.CombWhole = std::max<Integer>(1, Floor(V.CombLength));
  V.CombStep = V.CombLength / static_cast<Single>(V.CombWhole);

  Single* Tube = V.Tube.data();
  Single* Comb = V.Comb.data();
  Single* Allpass = V.Allpass.data();
  const Single Gain = static_cast<Single>(FMasterGain);
  for (Integer F = 0; F < Frames; ++F) {
    V.Envelope.Process();
    const Single Amp = V.Envelope.FOut * Gain;
    Single R = static_cast<Single>(V.TubeWrite) - D;
    if (R < 0) R += static_cast<Single>(V.TubeLength);
    // A tiny negative R can round up to exactly TubeLength when wrapped. The clamp then gives the
    // last slot with Fr 1, so the interpolation below still yields slot 0.
    const Integer I = std::clamp<Integer>(static_cast<Integer>(R), 0, V.TubeLength - 1);
    const Single Fr = R - static_cast<Single>(I);
    const Integer W = V.TubeWrite;

    Single X;
    if (FSource == 0) {
      V.Oscillator.Process();
      X = V.Oscillator.FOut;
    } else {
      X = V.Noise.Next(FRandom);
    }
    // Blends a constant 1 with the source. At the default 58 the result is 0.42 plus 0.58 times
    // the modulated sample; at 0 the source drops out.
    X = (1.0f - FDCMix) + X * NoiseFactor * FDCMix;
    if (FInputFilterOn) X = Run(V.InputFilter, X);
    const Single Fb = V.Feedback;
    // The excitation is multiplied by the feedback of the previous sample. FFbkOffset gets a
    // silent tube going: with zero feedback and zero offset this product would stay zero. The
    // feedback filter below touches only the added part, not this product.
    Single Y = (Fb * FFbkAdjust + FFbkOffset) * X;
    Y += (FFeedbackFilterOn ? Run(V.FeedbackFilter, Fb) : Fb) * FFbkScale;

    if (FCombOn) {
      const Integer J = std::clamp<Integer>(Floor(V.CombPos), 0, V.CombWhole - 1);
      const Integer J1 = J + 1 >= V.CombWhole ? 0 : J + 1;
      const Single Q = V.CombPos - static_cast<Single>(J);
      // Both slots are read before slot J is overwritten, so the output is the old content and the
      // new input is heard only after a trip round the line.
      const Single C = Flushed((1.0f - Q) * Comb[J] + Q * Comb[J1]);
      V.CombDamping = Flushed(C * FCombDamp + V.CombDamping * FCombUndamp);
      Comb[J] = V.CombDamping * FCombFeedback + Y;
      V.CombPos += V.CombStep;
      if (V.CombPos >= static_cast<Single>(V.CombWhole)) V.CombPos -= static_cast<Single>(V.CombWhole);
      Y = C;
    }
    if (FAllpassOn) {
      const Integer J = std::clamp<Integer>(Floor(V.AllpassPos), 0, V.AllpassWhole - 1);
      const Integer J1 = J + 1 >= V.AllpassWhole ? 0 : J + 1;
      const Single Q = V.AllpassPos - static_cast<Single>(J);
      const Single A = Flushed((1.0f - Q) * Allpass[J] + Q * Allpass[J1]);
      // The output subtracts the input from the delayed value, while the line stores the input
      // plus the scaled delayed value.
      const Single Out = A - Y;
      Allpass[J] = A * FAllpassFeedback + Y;
      V.AllpassPos += V.AllpassStep;
      if (V.AllpassPos >= static_cast<Single>(V.AllpassWhole)) V.AllpassPos -= static_cast<Single>(V.AllpassWhole);
      Y = Out;
    }

    // The loop takes the whole-slot sample, while the audible output further down interpolates
    // between two slots.
    Single T = Tube[I];
    Tube[W] = Y;
    if (FTubeFilterOn) T = Run(V.TubeFilter, T);
    // The saturator comes last, so its output is what circulates as feedback, whatever the shaper
    // and tube filter did before.
    T = Run(V.Saturator, Run(V.Shaper, T));
    V.Feedback = T;

    const Integer I1 = I + 1 >= V.TubeLength ? 0 : I + 1;
    Single O = (1.0f - Fr) * Tube[I] + Fr * Tube[I1];
    V.TubeWrite += V.TubeStep;
    if (V.TubeWrite >= V.TubeLength) V.TubeWrite = 0;
    if (FOutputFilterOn) O = Run(V.OutputFilter, O);
    const Single S = O * Amp;
    Mix[2 * F] += S;
    Mix[2 * F + 1] += S;
  }
  V.Age += FSamplesPerMs;
  V.Envelope.SetRetrigger(V.Age);
  // The normal end of a voice: it becomes idle and leaves the count, which lets RenderBlock skip
  // the voice loop once FPlaying reaches zero.
  if (V.Envelope.Finished()) {
    V.State = 2;
    if (FPlaying > 0) --FPlaying;
  }
}

}  // namespace InstrBasicTube1

// The new card belongs to the caller, who must delete it through the handle's object.
TToneCellHandle NewCardForTube() { return (new InstrBasicTube1::TToneCellInstrument)->GetHandle(); }

bool RegisterTubeCard() { return RegisterToneCellFactory("NewCardForTube", &NewCardForTube); }
