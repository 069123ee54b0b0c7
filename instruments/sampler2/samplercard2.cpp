/*
 * Implements two synthesizer cards that use a sampler engine as their oscillator, one playing
 * instruments and one playing single samples. DefineParameters lays out the controls, and
 * ParameterChanged turns their integers into card fields or pushes them into the voices under the
 * card's lock. RenderBlock then reads those fields: it works out pitch, amplitude and cutoffs once
 * per block for each sounding voice, lets the engine render, and shapes, filters and sums the
 * result frame by frame. Bank and patch changes are only flagged when they arrive and reach the
 * engines at the start of a block.
 */
#include "instruments/sampler2/samplercard2.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/base/qnmath.h"
#include "instruments/synthcommon.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "sampler/model/sampler.h"

namespace {

// Parameter indexes. Groups are contiguous because ParameterChanged finds the envelope, filter,
// LFO or depth by subtracting the group's first index. The definition tables follow the same
// order, so moving an entry here means moving its table row too: kHead fills 4 to 35, the filters
// 36 to 55, the LFOs 56 to 67 and kTail 68 to 82.
enum : Integer {
  kGain = 4, kTune = 5, kFine = 6, kUseFirstEnv = 7, kVoices = 8, kGlide = 9, kBendRange = 10,
  kInterpolation = 11,
  kEnv1Attack = 14, kEnv2Attack = 18,  // attack, decay, sustain, release
  kAmpEnv1 = 22, kAmount = 24, kPan = 25, kBank = 26, kPatch = 27,
  kOscTune = 28, kOscFine = 29, kDiatonic = 30, kOscEnv1 = 31, kAmpLfo1 = 33,
  kFilter1 = 36, kFilter2 = 46,  // on, type, cutoff, Q, bandwidth, 2 env depths, 3 LFO depths
  kLfo1 = 56,                    // frequency, waveform, amp, reset; 4 per LFO
  kShape = 68, kShapeAmt = 69, kShapeType = 70, kShapeRoute = 71, kFmMethod = 72,
  kPitchLfo1 = 73, kPitchEnv1 = 76, kAttStart = 78, kAttEnd = 79, kAttTime = 80,
  kRelEnd = 81, kRelTime = 82,
  kParamCount = 83,
};

struct TRecord {
  SmallInt Kind;
  const char* Name;
  Integer Min, Max, Default;
  const char* Description;
};

const char* const kTuneText = "Number of semi-tones by which to adjust the pitch .";
const char* const kFineText = "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )";

// Writes one table row into the controller at Index and ignores an index past the end of the list.
// The row holds minimum, maximum, default, while SetControllerInfo takes the default first.
void Define(TToneCellControllers& C, Integer Index, const TRecord& R, Byte Flag = 0) {
  if (Index < static_cast<Integer>(C.size()))
    SetControllerInfo(R.Kind, C[Index], R.Name, Flag, R.Default, R.Min, R.Max, R.Description);
}

}  // namespace

TTCSamplerCard2Base::TTCSamplerCard2Base() {
  FName = "Sampler2";
  FLabel = FName;
  FDescription =
      "Uses an instrument from the Sampler as an oscillator , with adjustable Filter , LFO and "
      "Envelope controls .";
  FAuthor = "Quennard";
  FPresetFile = "TCSamplerCard2.pch";
  FHelpContext = 1278;
  FParamCount = kParamCount;
  FKind = kCardKindInstrument;
  FVersion = 1.0f;
  FWantsSongInfo = 1;
  // At least two samples, so the block holds one stereo frame even while the block size is still
  // zero.
  FMixBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

// The base call comes first so that FStereoBlockSize is read after the new rate and block length
// have been applied.
void TTCSamplerCard2Base::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTCSamplerBase::SetSampleRate(SampleRate, BlockMs);
  FMixBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

// The base defines its parameters first; the tables here start at index 4 and are placed purely by
// row position.
Integer TTCSamplerCard2Base::DefineParameters() {
  TTCSamplerBase::DefineParameters();
  TToneCellControllers& C = FControllers;
  static const TRecord kHead[] = {
      {8, "Gain", 0, 1000, 100, "Master Gain"},
      {25, "Tune", -36, 36, 0, kTuneText},
      {26, "Fine", -100, 100, 0, kFineText},
      {11, "Use 1st Env", 0, 1, 0,
       "If this is on , then a new note on will take the envelope parameters of the longest note "
       "on , otherwise the default envelope for the note will be used . Nice for glide ."},
      {8, "Voices", 1, 12, 6, "Number of voices to allocate"},
      {40, "Glide Time", 0, 800, 0, "Pitch glide in milliseconds from start of note ."},
      {29, "Pitchbend range", 1, 36, 2, "Pitchbend range in semi-tones . Half up, half down"},
      {51, "Interpolation Method", 0, 4, 4, "Sets the interpolation method used when reading samples"},
      {54, "Reserved", 0, 1, 0, "Do not use"},
      {54, "Reserved", 0, 1, 0, "Do not use"},
      {8, "ENV1 Attack", 0, 16383, 1, "Envelope attack period in milliseconds"},
      {8, "ENV1 Decay", 0, 16383, 100, "Envelope decay period in milliseconds"},
      {8, "ENV1 Sustain", 0, 127, 126, "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1."},
      {8, "ENV1 Release", 0, 16383, 56, "Envelope release period in milliseconds"},
      {8, "ENV2 Attack", 0, 16383, 56, "Envelope attack period in milliseconds"},
      {8, "ENV2 Decay", 0, 16383, 100, "Envelope decay period in milliseconds"},
      {8, "ENV2 Sustain", 0, 127, 64, "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1."},
      {8, "ENV2 Release", 0, 16383, 56, "Envelope release period in milliseconds"},
      {53, "Amp->Env1", -100, 100, 100, "Amplitude to Envelope"},
      {53, "Amp->Env2", -100, 100, 0, "Amplitude to Envelope"},
      {27, "Osc1 Amount", 0, 200, 90, "Oscillator output amplitude - scales to between 0 and 2 ."},
      {30, "Osc1 Pan", 0, 127, 64, "Set pan position between left speaker and right speaker."},
      {42, "OSC1 Bank", 0, 127, 0, ""},
      {43, "OSC1 Patch", 0, 127, 0, ""},
      {25, "Osc1 Tune", -36, 36, 0, kTuneText},
      {26, "Osc1 Finetune", -100, 100, 0, kFineText},
      {11, "Osc1 Diatonic", 0, 1, 0,
       "To tune diatonically , the key signature you want must be active in the song . Use this for "
       "instruments that can stay in key ."},
      {34, "OSC1->ENV1", 0, 200, 100, "Oscillator amplitude to envelope level"},
      {34, "OSC1->ENV2", 0, 200, 0, "Oscillator amplitude to envelope level"},
      {53, "OSC1.AMP->LFO1", -200, 200, 0, "Amount of LFO to modulate amplitude with."},
      {53, "OSC1.AMP->LFO2", -200, 200, 0, "Amount of LFO to modulate amplitude with."},
      {53, "OSC1.AMP->LFO3", -200, 200, 0, "Amount of LFO to modulate amplitude with."},
  };
  for (Integer I = 0; I < static_cast<Integer>(std::size(kHead)); ++I)
    Define(C, kGain + I, kHead[I], kGain + I == kAmount || kGain + I == kPan ? 1 : 0);

  // Both filter sections have the same ten entries; the second envelope
  // depth keeps the first one's name.
  static const TRecord kFilter[] = {
      {11, "Filter1", 0, 1, 0, "Turn filter on/off"},
      {39, "Filter Type", 0, 50, 0, "Filter function to use ."},
      {49, "Cutoff", 10, 16384, 4096,
       "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type ."},
      {34, "Q", 1, 1000, 1, "Filter resonance"},
      {34, "Bandwidth", 1, 1000, 1, "Filter Bandwidth"},
      {53, "Cutoff->Env1", -200, 200, 0, "Amount of envelope level to apply to cutoff ."},
      {53, "Cutoff->Env1", -200, 200, 0, "Amount of envelope level to apply to cutoff ."},
      {27, "Cutoff->LFO1", 0, 200, 0, "Amount of LFO level to add to cutoff"},
      {27, "Cutoff->LFO2", 0, 200, 0, "Amount of LFO level to add to cutoff"},
      {27, "Cutoff->LFO3", 0, 200, 0, "Amount of LFO level to add to cutoff"},
  };
  for (Integer F = 0; F < 2; ++F)
    for (Integer I = 0; I < 10; ++I) {
      // A copy, because the table is shared by both sections and only the switch's name differs.
      // For the second section's cutoff, F = 1 and I = 2 give index 36 + 10 + 2 = 48.
      TRecord R = kFilter[I];
      if (I == 0 && F == 1) R.Name = "Filter2";
      Define(C, kFilter1 + 10 * F + I, R);
    }
  for (Integer L = 0; L < 3; ++L) {
    const std::string N = "LFO" + std::to_string(L + 1);
    // The rows below point into these strings, so Names has to stay alive until the Define calls
    // are done.
    const std::string Names[4] = {N + " Frequency", N + " Waveform", N + " Amp", N + " Reset"};
    const TRecord Lfo[4] = {
        {28, Names[0].c_str(), -128, 60, -36, "Frequency of the LFO"},
        {12, Names[1].c_str(), 0, 127, 6, "Selects which waveform to generate."},
        {34, Names[2].c_str(), 0, 1000, 100, "Amplitude applied to LFO output"},
        {11, Names[3].c_str(), 0, 1, 0, "Reset phase of LFO on new note"},
    };
    // The last LFO entry, L = 2 and I = 3, lands at 56 + 8 + 3 = 67, just before kShape.
    for (Integer I = 0; I < 4; ++I) Define(C, kLfo1 + 4 * L + I, Lfo[I]);
  }
  static const TRecord kTail[] = {
      {11, "Shape", 0, 1, 0, "Voice independent shaping"},
      {34, "Shape Amt", 0, 1000, 500, "Shape factor . Meaning is variable between different shape functions"},
      {38, "Shape Type", 0, 50, 0, "Determines the shape function that will be used to shape the signal."},
      {55, "Shape Route", 0, 1, 0, "Apply wave shaping before or after filters"},
      {50, "FM METHOD", 0, 1, 1, "Modulates either pitch or frequency (not linear)"},
      {53, "OSC1 PITCH->LFO1", -100, 100, 0, "Modulate pitch with LFO"},
      {53, "OSC1 PITCH->LFO2", -100, 100, 0, "Modulate pitch with LFO"},
      {53, "OSC1 PITCH->LFO3", -100, 100, 0, "Modulate pitch with LFO"},
      {53, "OSC1 PITCH->ENV1", -200, 200, 0, "Pitch to Envelope - Midi note pitch will arrive at sustain"},
      {53, "OSC1 PITCH->ENV2", -200, 200, 0, "Pitch to Envelope - Midi note pitch will arrive at sustain"},
      {25, "OSC1.PATT START", -36, 36, 0, "Pitch adjustment at start of note ."},
      {25, "OSC1.PATT END", -36, 36, 0, "Pitch Adjustment at end of pitch attack"},
      {40, "OSC1.PATT TIME", 1, 8192, 100, "Length of Pitch Attack in milliseconds"},
      {25, "OSC1.PREL END", -36, 36, 0, "Adjust pitch by this amount at note release."},
      {40, "OSC1.PREL TIME", 1, 1024, 100, "Length of Pitch Release in milliseconds"},
  };
  for (Integer I = 0; I < static_cast<Integer>(std::size(kTail)); ++I) Define(C, kShape + I, kTail[I]);
  return 1;
}

Integer TTCSamplerCard2Base::SongKey() const { return SongKeyOf(*this); }

// Lets the base handle the change first, then returns for indexes outside this card's own range.
// Envelopes, filters and LFOs are recognised by range and decoded arithmetically; the rest go
// through the switch. Values the render reads from the card are stored in fields, while settings
// that live in a voice's own kernels are written to the voices.
void TTCSamplerCard2Base::ParameterChanged(Integer Index) {
  TTCSamplerBase::ParameterChanged(Index);
  if (Index < kGain || Index >= kParamCount) return;
  const Integer Value = ParameterValue(Index);
  const Single V = static_cast<Single>(Value);
  // The per-voice setters write into the voices' kernels, which the render
  // reads: not while a render runs.
  TCardLockGuard Guard(*this);
  // Visits idle voices as well, so that one which starts later already has the current setting.
  // The static cast relies on CreateVoice of both cards making only voices derived from
  // TDSPSamplerSynthVoice1.
  auto EachVoice = [this](auto&& Do) {
    for (TDSPXVoice* X : FVoices)
      if (X) Do(*static_cast<TDSPSamplerSynthVoice1*>(X));
  };
  if (Index >= kEnv1Attack && Index < kEnv2Attack + 4) {
    const bool Second = Index >= kEnv2Attack;
    // The four stages repeat per envelope: index 20 is in the second envelope and (20 - 14) % 4 =
    // 2 selects its sustain.
    const Integer Stage = (Index - kEnv1Attack) % 4;
    EachVoice([&](TDSPSamplerSynthVoice1& X) {
      TDSPADSR& E = Second ? X.FEnv2 : X.FEnv1;
      switch (Stage) {
        case 0: E.SetAttack(V); break;
        case 1: E.SetDecay(V); break;
        case 2: E.SetSustain(V / 127.0f); break;
        default: E.SetRelease(V); break;
      }
    });
    return;
  }
  if (Index >= kFilter1 && Index < kFilter2 + 10) {
    const Integer F = Index >= kFilter2 ? 1 : 0;
    // Position within the section's ten entries: index 48 belongs to section 1 and gives 48 - 36 -
    // 10 = 2, the cutoff.
    const Integer Entry = Index - kFilter1 - 10 * F;
    switch (Entry) {
      case 0: FFilterOn[F] = Value > 0 ? 1 : 0; break;
      case 1:
        EachVoice([&](TDSPSamplerSynthVoice1& X) {
          // A section owns two consecutively numbered filters, 1 and 2 for the first section and 3
          // and 4 for the second; both must get the same type.
          X.SetFilterKind(2 * F + 1, V);
          X.SetFilterKind(2 * F + 2, V);
        });
        break;
      case 2: FCutoff[F] = V; break;
      case 3:
      case 4:
        // Entry 3 is Q and entry 4 bandwidth; the raw 1 to 1000 becomes 0.001 to 1.
        EachVoice([&](TDSPSamplerSynthVoice1& X) { SetSectionQ(X, F, Entry == 4, V * 0.001f); });
        break;
      case 5:
      case 6: FCutoffEnvDepth[F][Entry - 5] = V * 0.01f; break;
      // LFO depths are scaled differently from the envelope depths above: a raw 200 gives 400 here
      // but 2.0 there.
      default: FCutoffLfoDepth[F][Entry - 7] = V * 2.0f; break;
    }
    return;
  }
  if (Index >= kLfo1 && Index < kLfo1 + 12) {
    // Index 63 is 7 past kLfo1, so L = 1 and Entry = 3: the reset switch of the second LFO. The
    // raw value is passed on unscaled.
    const Integer L = (Index - kLfo1) / 4;
    const Integer Entry = (Index - kLfo1) % 4;
    EachVoice([&](TDSPSamplerSynthVoice1& X) { SetVoiceLfo(X, L, Entry, Value); });
    return;
  }
  switch (Index) {
    case kGain: FGain = V * 0.01f; break;
    case kTune:
    // Both parameters are read again whichever one changed, since the field holds their sum: Tune
    // 2 with Fine -50 gives 1.5 semitones.
    case kFine: FTuning = static_cast<Single>(ParameterValue(kTune)) + ParameterValue(kFine) * 0.01f; break;
    case kUseFirstEnv:
      FUseFirstEnv = Value > 0 ? 1 : 0;
      FLegato = FUseFirstEnv;
      break;
    // Only asks for the new count here; the voice list is brought in line when RenderBlock calls
    // ApplyPolyphony.
    case kVoices: SetPolyphony(Value); break;
    case kGlide:
      // Milliseconds become samples, the unit of a voice's age. A glide time of 0 gives length 0,
      // so the age test in RenderBlock fails at once and the note's own pitch is used without the
      // step.
      FGlideLength = Value * FSamplesPerMs;
      FGlideStep = SafeReciprocal(static_cast<Single>(FGlideLength));
      break;
    case kBendRange:
      FBendRange = V;
      PitchBendChanged();
      break;
    case kInterpolation:
      EachVoice([&](TDSPSamplerSynthVoice1& X) {
        if (X.Engine()) X.Engine()->SetInterpolation(static_cast<Byte>(Value));
      });
      break;
    case kAmpEnv1:
    case kAmpEnv1 + 1: FAmpEnvDepth[Index - kAmpEnv1] = V * 0.01f; break;
    case kAmount: FAmount = V * 0.01f; break;
    case kPan: FPan = V * (1.0f / 127.0f); break;
    case kBank:
    // Selects nothing by itself: it stores the new pair and raises the flag that the next block
    // acts on.
    case kPatch: SamplerDataChanged(); break;
    case kOscTune:
    case kOscFine:
    // The three settings and the song key are sent together, so a change to one, or a call from
    // KeyChanged, refreshes the whole tuning. Processing once with the plain note brings the
    // output up to date; for a sounding voice, RenderBlock replaces the input with the gliding
    // pitch at the next block.
    case kDiatonic: {
      const Single Transpose = static_cast<Single>(ParameterValue(kOscTune));
      const Single Fine = ParameterValue(kOscFine) * 0.01f;
      const Single Key = static_cast<Single>(SongKey());
      const Single Diatonic = static_cast<Single>(ParameterValue(kDiatonic));
      EachVoice([&](TDSPSamplerSynthVoice1& X) {
        X.FTune1.SetTranspose(Transpose);
        X.FTune1.SetFineTune(Fine);
        X.FTune1.SetKeySignature(Key);
        X.FTune1.SetDiatonic(Diatonic);
        X.FTune1.FIn = static_cast<Single>(X.FNote);
        X.FTune1.Process();
      });
      break;
    }
    case kOscEnv1:
    case kOscEnv1 + 1: FOscEnvDepth[Index - kOscEnv1] = V * 0.01f; break;
    case kAmpLfo1:
    case kAmpLfo1 + 1:
    case kAmpLfo1 + 2: FAmpLfoDepth[Index - kAmpLfo1] = V * 0.01f; break;
    case kShape: FShapeOn = Value > 0 ? 1 : 0; break;
    case kShapeAmt:
      EachVoice([&](TDSPSamplerSynthVoice1& X) {
        X.FShaperL.SetShapeAmount(V * 0.001f);
        X.FShaperR.SetShapeAmount(V * 0.001f);
      });
      break;
    case kShapeType:
      EachVoice([&](TDSPSamplerSynthVoice1& X) {
        X.SetShaperKind(1, V);
        X.SetShaperKind(2, V);
      });
      break;
    case kShapeRoute: FShapeRoute = static_cast<SmallInt>(Value & 0xFFFF); break;
    case kFmMethod: FModMethod = static_cast<Byte>(Value & 0xFF); break;
    case kPitchLfo1:
    case kPitchLfo1 + 1:
    case kPitchLfo1 + 2: FPitchLfoDepth[Index - kPitchLfo1] = V * 0.01f; break;
    case kPitchEnv1:
    // Depth in semitones per unit of envelope: a raw 20 gives 6, so an envelope 0.5 above its
    // sustain raises the pitch by 3.
    case kPitchEnv1 + 1: FPitchEnvDepth[Index - kPitchEnv1] = V * 0.3f; break;
    case kAttStart: FAttackStart = V; break;
    case kAttEnd: FAttackEnd = V; break;
    case kAttTime:
      // Length in samples and its reciprocal, so that RenderBlock can turn an age into a fraction
      // of the sweep with a multiplication and no division per voice.
      FAttackLength = V * FSamplesPerMs;
      FAttackStep = SafeReciprocal(FAttackLength);
      break;
    case kRelEnd: FReleaseEnd = V; break;
    case kRelTime:
      FReleaseLength = V * FSamplesPerMs;
      FReleaseStep = SafeReciprocal(FReleaseLength);
      break;
    default: break;
  }
}

// The diatonic branch reads the song key afresh and sends it to the voices, so passing that index
// is enough.
void TTCSamplerCard2Base::KeyChanged() { ParameterChanged(kDiatonic); }

// Reads the parameters rather than trusting the fields, because after a sampler change
// FollowSelectedSample may just have moved the selection. Only the flag is set here;
// ApplyBankChange asks the engines to select when the next block starts.
void TTCSamplerCard2Base::SamplerDataChanged() {
  FBank = ParameterValue(kBank);
  FInstrument = ParameterValue(kPatch);
  FBankPending = 1;
}

Integer TTCSamplerCard2Base::SelectionParameter() const { return kPatch; }

// Engine() is used unchecked, which holds because the constructors of both voice classes adopt an
// engine. FSampler has to be set before voices are made.
void TTCSamplerCard2Base::AttachEngine(TDSPSamplerSynthVoice1& Voice) {
  Voice.Engine()->SetSampler(static_cast<TSampler*>(FSampler));
}

// Polyphony is settled before the bank change, so voices that were just added also receive the
// selection. Voices then add into a cleared mix block, which is copied to the output at the end.
void TTCSamplerCard2Base::RenderBlock() {
  ApplyPolyphony();
  ApplyBankChange();
  FOutputPresent = 0;
  std::fill(FMixBlock.begin(), FMixBlock.end(), 0.0f);
  // The mix is interleaved stereo, two samples per frame, so half its size caps the frames the
  // loop may write.
  const Integer Frames = std::min<Integer>(FBlockSize, static_cast<Integer>(FMixBlock.size()) / 2);
  const Integer Count = std::min<Integer>(FVoiceCount, static_cast<Integer>(FVoices.size()));
  for (Integer I = 0; I < Count; ++I) {
    auto* V = static_cast<TDSPSamplerSynthVoice1*>(FVoices[I]);
    if (!V || V->FState == kVoiceIdle || !V->Engine()) continue;
    TDSPSamplerControl* E = V->Engine();
    FOutputPresent = 1;

    // Once per block: LFOs, amplitude, glide, sweeps, tuning, pitch, cutoffs.
    Single L[3];
    TDSPOscillator* Lfos[3] = {&V->FLfo1, &V->FLfo2, &V->FLfo3};
    for (Integer J = 0; J < 3; ++J) {
      Lfos[J]->Process();
      L[J] = Lfos[J]->FOut;
    }
    // LFO values are taken once per block, so this amplitude stays constant over the block. With
    // amount 0.9, an LFO at 1 and a depth of 0.5 it is 1.4.
    const Single Amp = FAmount + L[0] * FAmpLfoDepth[0] + L[1] * FAmpLfoDepth[1] + L[2] * FAmpLfoDepth[2];
    // How far each envelope stands from its sustain level, taken from the last frame of the
    // previous block. It reaches zero at sustain, so envelope pitch modulation fades out there and
    // the played note is heard.
    const Single M1 = V->FEnv1.FOut - V->FEnv1.FSustain * V->FEnv1.FVelocity;
    const Single M2 = V->FEnv2.FOut - V->FEnv2.FSustain * V->FEnv2.FVelocity;
    const Single Note = static_cast<Single>(V->FNote);
    const Single Age = static_cast<Single>(V->FAge);
    // Straight line from the starting pitch to the note: from 60 to 64 with a length of 1000
    // samples, age 250 gives 61.
    const Single Glide = V->FAge < FGlideLength
                             ? V->FGlideFrom + Age * FGlideStep * (Note - V->FGlideFrom)
                             : Note;
    // Runs from start to end offset and then holds the end value for the rest of the note; from
    // -12 to 0, halfway through it is -6.
    Single Sweep = Age < FAttackLength
                       ? FAttackStart + Age * FAttackStep * (FAttackEnd - FAttackStart)
                       : FAttackEnd;
    if (V->FState == kVoiceReleased) {
      // The release offset is added on top of the attack sweep. The cap at 1 keeps it at
      // FReleaseEnd once the release time is over.
      Sweep += FReleaseEnd * std::min(static_cast<Single>(V->FReleaseCount) * FReleaseStep, 1.0f);
      V->FReleaseCount += FSamplesPerMs;
    }
    V->FTune1.FIn = Glide + Sweep + FTuning;
    V->FCurrentPitch = Note;
    V->FTune1.Process();
    Single Pitch = V->FTune1.FOut + FPitchBend + M1 * FPitchEnvDepth[0] + M2 * FPitchEnvDepth[1];
    const Single Q = L[0] * FPitchLfoDepth[0] + L[1] * FPitchLfoDepth[1] + L[2] * FPitchLfoDepth[2];
    // Method 1 adds the LFO in semitones, an equal interval at any pitch. Otherwise the offset is
    // added to the frequency and converted back, so the same depth bends a low note further than a
    // high one.
    if (FModMethod == 1)
      Pitch += Q;
    else
      Pitch = FrequencyToNote(NoteToFrequency(Pitch) + Q * 164.0f);
    E->SetPitch(Pitch);
    // The envelope term is the distance below full level, so it vanishes when the envelope peaks
    // and grows as it falls. Sections that are off are skipped.
    for (Integer F = 0; F < 2; ++F)
      if (FFilterOn[F])
        SetSectionCutoff(*V, F,
                         ModulatedCutoff(FCutoff[F],
                                         (V->FEnv1.FVelocity - V->FEnv1.FOut) * FCutoffEnvDepth[F][0],
                                         (V->FEnv2.FVelocity - V->FEnv2.FOut) * FCutoffEnvDepth[F][1], L,
                                         FCutoffLfoDepth[F]));
    // Pitch must be set before this call, which fills the block that the frame loop reads through
    // OutputBlock.
    E->Render();

    // Per frame: envelopes, shapers, filters. The velocity reaches the sound
    // through the engine's level only, so the envelopes run at full scale.
    const Single* Src = E->OutputBlock();
    // Linear panning: the two gains add up to 1. The default 64 gives about 0.504 right and 0.496
    // left.
    const Single PanL = 1.0f - FPan, PanR = FPan;
    // The shaper has two places, one before each filter section, and the route picks at most one
    // of them; with Shape off neither is active.
    const TVoiceChain Chain{FShapeOn && FShapeRoute == 0, FFilterOn[0] != 0, FShapeOn && FShapeRoute == 1,
                            FFilterOn[1] != 0};
    Single* Mix = FMixBlock.data();
    for (Integer Fr = 0; Fr < Frames; ++Fr) {
      V->FEnv1.FVelocity = 1.0f;
      V->FEnv2.FVelocity = 1.0f;
      V->FEnv1.Process();
      V->FEnv2.Process();
      const Single E1 = V->FEnv1.FOut, E2 = V->FEnv2.FOut;
      // This level is applied before the shaper and filters, so it changes how hard a shaper is
      // driven. The gains G1 and G2 further down are applied after them and change only loudness.
      const Single Level = (FOscEnvDepth[0] * E1 + FOscEnvDepth[1] * E2) * Amp;
      Single Left = Level * Src[2 * Fr] * PanL;
      Single Right = Level * Src[2 * Fr + 1] * PanR;
      Chain.Run(*V, Left, Right);
      Single G1, G2;
      ModDepthGain(E1, FAmpEnvDepth[0], G1);
      ModDepthGain(E2, FAmpEnvDepth[1], G2);
      const Single K = G1 * G2 * FGain;
      // Adds instead of assigning, since earlier voices have already left their sound in the
      // block.
      Mix[2 * Fr] += Left * K;
      Mix[2 * Fr + 1] += Right * K;
    }
    V->FAge += FBlockSize;
    V->FollowAge();
    // The engine's own end does not free the voice: its envelopes do.
    if (V->FEnv1.Finished() && V->FEnv2.Finished()) V->FState = kVoiceIdle;
  }
  // Tells whether a voice was rendered in this block, not whether its samples differ from zero.
  FSignal = FOutputPresent;
  if (!FOutputs.empty() && FOutputs[0].OutputSum) {
    // Overwrites the output's block with the mix, and the smaller of the two sizes limits the
    // copy. Without a connected output the mix is simply not handed on.
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    std::copy_n(FMixBlock.begin(), std::min(Out.size(), FMixBlock.size()), Out.begin());
  }
}

// ---- The two cards ---------------------------------------------------------------

namespace InstrSampler21Instr {

// The caller receives a raw pointer to a voice whose engine already has the sampler.
TDSPXVoice* TToneCellInstrument::CreateVoice(Integer) {
  auto* V = new TDSPSamplerSynthInstrVoice1;
  AttachEngine(*V);
  return V;
}

}  // namespace InstrSampler21Instr

namespace InstrSampler21Sample {

// Runs after the shared base constructor and replaces its name, texts and preset file.
TToneCellInstrument::TToneCellInstrument() {
  FName = "WaveSynth";
  FLabel = FName;
  FDescription =
      "Uses a sample from the Sampler as an oscillator , with adjustable Filter , LFO and Envelope "
      "controls .";
  FPresetFile = "TCWaveSynth1.pch";
  FHelpContext = 1279;
  FSamplerMode = kSamplerModeSamples;
}

// The mode has to be set again after the base call. Left on instruments, the card would not track
// its selected sample by id when the bank is re-sorted, and sampler changes would prepare zone
// states for it.
void TToneCellInstrument::SetupParameters() {
  TTCSamplerCard2Base::SetupParameters();
  FSamplerMode = kSamplerModeSamples;  // the base sets instruments
}

// Runs after the shared definitions to replace entry 27. Display kind 58 makes GetParameterText
// look up sample names instead of instrument names, and the range grows from 127 to 512.
Integer TToneCellInstrument::DefineParameters() {
  TTCSamplerCard2Base::DefineParameters();
  // The patch entry becomes a sample number.
  if (kPatch < static_cast<Integer>(FControllers.size()))
    SetControllerInfo(58, FControllers[kPatch], "OSC1 Sample", 0, 0, 0, 512, "");
  return 1;
}

TDSPXVoice* TToneCellInstrument::CreateVoice(Integer) {
  auto* V = new TDSPSamplerSynthSampleVoice1;
  AttachEngine(*V);
  return V;
}

}  // namespace InstrSampler21Sample

TToneCellHandle NewCardForSampler2() { return (new InstrSampler21Instr::TToneCellInstrument)->GetHandle(); }

TToneCellHandle NewCardForWaveSynth() {
  return (new InstrSampler21Sample::TToneCellInstrument)->GetHandle();
}

// Both registrations run before the results are combined; joining the calls directly with && would
// skip the second card if the first failed.
bool RegisterSampler2Cards() {
  const bool A = RegisterToneCellFactory("NewCardForSampler2", &NewCardForSampler2);
  const bool B = RegisterToneCellFactory("NewCardForWaveSynth", &NewCardForWaveSynth);
  return A && B;
}
