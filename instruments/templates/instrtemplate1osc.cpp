/*
 * Maps each parameter index to a role with an oscillator, source or section number, and uses that
 * one mapping both to build the parameter table and to act on changes. A changed parameter goes
 * from ParameterChanged through the virtual DispatchParameter, which takes the card lock, to
 * DispatchLocked, where the value is scaled into card fields or pushed into every voice.
 * RenderBlock then renders from those settings. Because positions are computed from the oscillator
 * count, templates with more oscillators share all of this code, and any change of layout must
 * keep TemplateSlot and TemplateParamCount in step.
 */
#include "instruments/templates/instrtemplate1osc.h"

#include <algorithm>
#include <cstdint>

#include "foundation/base/qnmath.h"
#include "instruments/synthcommon.h"
#include "instruments/synthrows.h"
#include "instruments/templates/templaterender.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace {

using R = TTemplateRole;

TTemplateSlot Slot(R Role, Integer Osc = 0, Integer Sub = 0, Integer Depth = 0) {
  return TTemplateSlot{Role, Osc, Sub, Depth};
}

// One filter section's ten entries, in table order.
TTemplateSlot FilterSlot(Integer Section, Integer O) {
  switch (O) {
    case 0: return Slot(R::FilterOn, 0, Section);
    case 1: return Slot(R::FilterType, 0, Section);
    case 2: return Slot(R::Cutoff, 0, Section);
    case 3: return Slot(R::Q, 0, Section);
    case 4: return Slot(R::Bandwidth, 0, Section);
    case 5:
    case 6: return Slot(R::CutoffEnv, 0, Section, O - 5);
    // The caller passes O below 10, so this covers 7 to 9, the three LFO depths.
    default: return Slot(R::CutoffLfo, 0, Section, O - 7);
  }
}

constexpr Integer kPanDefaults1[] = {64};

}  // namespace

// Walks the table block by block, taking each block's length off O, so the order of the tests is
// the order of the table. The blocks sum to 56 + 6N entries followed by 15N, which is
// TemplateParamCount(N).
TTemplateSlot TemplateSlot(Integer Index, Integer N) {
  // Indices 0 to 3 and those past the template's table, where derived cards put their own records,
  // come back with role None.
  if (Index < 4 || Index >= TemplateParamCount(N)) return {};
  static constexpr R kFixed[] = {R::Gain, R::Tune, R::Fine, R::FirstEnv, R::Voices, R::Glide,
                                 R::BendRange};
  if (Index < 11) return Slot(kFixed[Index - 4]);
  if (Index < 19) {
    static constexpr R kStage[] = {R::EnvAttack, R::EnvDecay, R::EnvSustain, R::EnvRelease};
    // Four stages per envelope: index 16 is 5 past the start, giving stage 1 (decay) of envelope
    // 1, the second one.
    return Slot(kStage[(Index - 11) % 4], 0, (Index - 11) / 4);
  }
  Integer O = Index - 19;
  if (O < 6 * N) {
    static constexpr R kPerOsc[] = {R::Amount, R::Pan, R::Wave, R::OscTune, R::OscFine, R::Diatonic};
    // Grouped by role, then oscillator. With N = 3, index 26 gives O = 7, so 7 / 3 = 2 is Wave and
    // 7 % 3 = 1 is the second oscillator.
    return Slot(kPerOsc[O / N], O % N);
  }
  O -= 6 * N;
  if (O < 20) return FilterSlot(O / 10, O % 10);
  O -= 20;
  if (O < 12) {
    static constexpr R kLfo[] = {R::LfoFreq, R::LfoWave, R::LfoAmp, R::LfoReset};
    return Slot(kLfo[O % 4], 0, O / 4);
  }
  O -= 12;
  if (O < 5) {
    static constexpr R kShape[] = {R::ShapeOn, R::ShapeAmt, R::ShapeType, R::ShapeRoute,
                                   R::ModMethod};
    return Slot(kShape[O]);
  }
  O -= 5;
  // From 56 + 6N on: ordered by source, then oscillator ...
  if (O < 3 * N) return Slot(R::PitchLfo, O % N, O / N);
  O -= 3 * N;
  if (O < 2 * N) return Slot(R::PitchEnv, O % N, O / N);
  O -= 2 * N;
  if (O < 5 * N) {
    static constexpr R kContour[] = {R::AttackStart, R::AttackEnd, R::AttackTime, R::ReleaseEnd,
                                     R::ReleaseTime};
    return Slot(kContour[O / N], O % N);
  }
  O -= 5 * N;
  // ... except the amplitude LFO depths, which run by oscillator, then LFO.
  if (O < 3 * N) return Slot(R::AmpLfo, O / 3, O % 3);
  O -= 3 * N;
  // No test is needed: the bound checked at the top leaves just 2N entries.
  return Slot(R::EnvDepth, O % N, O / N);
}

// Searches by calling TemplateSlot for every index, so the two cannot drift apart. OscTune of
// oscillator 1 with N = 3 is found at 29. A combination the table lacks gives -1, which callers
// here do not test for, so they must ask for existing entries.
Integer TemplateIndex(TTemplateRole Role, Integer N, Integer Osc, Integer Sub, Integer Depth) {
  for (Integer I = 4; I < TemplateParamCount(N); ++I) {
    const TTemplateSlot S = TemplateSlot(I, N);
    if (S.Role == Role && S.Osc == Osc && S.Sub == Sub && S.Depth == Depth) return I;
  }
  return -1;
}

// ---- Card -----------------------------------------------------------------------

TTCInstr1Osc::TTCInstr1Osc() : TTCInstr1Osc(1) {
  FName = "KQSynth1";
  FLabel = FName;
  FDescription =
      "Subtractive Synthesis using one Oscillator , 2 Filters , Wave Shaping ,Pitch Glide and two "
      "Envelopes . Modulation and routing options are included . ";
  FPresetFile = "KQSynth1.pch";
}

TTCInstr1Osc::TTCInstr1Osc(Integer OscCount) : FOscCount(OscCount) {
  FParamCount = TemplateParamCount(OscCount);
  FAuthor = "Quennard";
  FVersion = 1.0f;
  FKind = kCardKindInstrument;
  FWantsSongInfo = 1;
  FHelpContext = 1046;
  // At least two samples, so that one stereo frame fits even while the block size is still zero.
  FMixBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

void TTCInstr1Osc::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellSynth::SetSampleRate(SampleRate, BlockMs);
  // Sized after the base call, so that it follows the FStereoBlockSize which that call leaves
  // behind; assign also clears what the old buffer held.
  FMixBlock.assign(static_cast<size_t>(std::max(2, FStereoBlockSize)), 0.0f);
}

Integer TTCInstr1Osc::DefineParameters() {
  TTonecellSynth::DefineParameters();
  // Virtual, so a derived card's table is filled here, after the base records.
  DefineSynthParameters();
  return 1;
}

void TTCInstr1Osc::DefineSynthParameters() {
  // The pan array has a single entry, so this style fits one oscillator only; a template with more
  // must override this method and supply at least N pan defaults.
  static const TTableStyle kStyle = {
      "Use first note envelope", "", "Number of voices",
      "Pitch glide in milliseconds from start of note .", "FM METHOD",
      false, 34, false, 27, false, 0, kPanDefaults1};
  FillTemplateTable(kStyle);
}

void TTCInstr1Osc::FillTemplateTable(const TTableStyle& Style) {
  const Integer N = FOscCount;
  // Also bounded by the records that exist, so a shorter controller list is filled as far as it
  // goes.
  const Integer Count = std::min<Integer>(TemplateParamCount(N), static_cast<Integer>(FControllers.size()));
  const std::string TuneText = "Number of semi-tones by which to adjust the pitch .";
  const std::string FineText = "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )";
  for (Integer I = 4; I < Count; ++I) {
    const TTemplateSlot S = TemplateSlot(I, N);
    const std::string Osc = "OSC" + std::to_string(S.Osc + 1);
    const std::string Sub = std::to_string(S.Sub + 1);
    SmallInt Kind = 8;
    Integer Min = 0, Max = 1, Default = 0;
    std::string Name, Text;
    Byte Flag = 0;
    TSynthRowSpec Row;
    // Leaves Flag alone, so the roles that need it set assign it after the call.
    auto Set = [&](SmallInt K, Integer Lo, Integer Hi, Integer Def, std::string Nm, std::string Tx) {
      Kind = K, Min = Lo, Max = Hi, Default = Def, Name = std::move(Nm), Text = std::move(Tx);
    };
    switch (S.Role) {
      case R::Gain: Set(8, 0, 1000, 100, "Gain", "Master Gain"); break;
      case R::Tune: Set(25, -36, 36, 0, "Tune", TuneText); break;
      case R::Fine: Set(26, -100, 100, 0, "Fine", FineText); break;
      case R::FirstEnv: Set(11, 0, 1, 0, Style.FirstEnvName, Style.FirstEnvDescription); break;
      case R::Voices: Set(8, 1, 12, 3, "Voices", Style.VoicesDescription); break;
      case R::Glide: Set(40, 0, 800, 100, "Glide Time", Style.GlideDescription); break;
      case R::BendRange:
        Set(29, 1, 36, 2, "Pitchbend range", "Pitchbend range in semi-tones . Half up, half down");
        break;
      case R::EnvAttack:
        Set(8, 0, 2048, 56, "ENV" + Sub + " Attack", "Envelope attack period in milliseconds");
        break;
      case R::EnvDecay:
        Set(8, 0, 2048, 100, "ENV" + Sub + " Decay", "Envelope decay period in milliseconds");
        break;
      case R::EnvSustain:
        Set(8, 0, 127, 64, "ENV" + Sub + " Sustain", "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1.");
        break;
      case R::EnvRelease:
        Set(8, 0, 2048, 56, "ENV" + Sub + " Release", "Envelope release period in milliseconds");
        break;
      case R::Amount:
        Set(27, 0, 200, 90, Osc + " Amount", "Oscillator output amplitude - scales to between 0 and 2 .");
        Flag = 1;
        break;
      case R::Pan:
        Set(30, 0, 127, Style.PanDefaults[S.Osc], Osc + " Pan",
            "Set pan position between left speaker and right speaker.");
        Flag = 1;
        break;
      case R::Wave:
        Set(12, 0, 127, 6, Osc + " Waveform", "Selects which waveform to generate.");
        Flag = 1;
        break;
      case R::OscTune: Set(25, -36, 36, 0, Osc + " Tune", TuneText); break;
      case R::OscFine: Set(26, -100, 100, 0, Osc + " Finetune", FineText); break;
      case R::Diatonic:
        Set(11, 0, 1, 0, (S.Osc == 0 ? std::string("Osc1") : Osc) + " Tune Diatonic",
            "To tune diatonically , the key signature you want must be active in the song . Use this "
            "for instruments that can stay in key .");
        break;
      case R::FilterOn: Set(11, 0, 1, 0, "Filter" + Sub, "Turn filter on/off"); break;
      case R::CutoffEnv:
        Set(27, 0, 200, 0, "Cutoff->Env" + std::to_string(S.Depth + 1),
            "Amount of envelope level to apply to cutoff .");
        break;
      case R::CutoffLfo:
        Set(27, 0, 200, 0, "Cutoff->LFO" + std::to_string(S.Depth + 1),
            "Amount of LFO level to add to cutoff");
        break;
      case R::ModMethod:
        Set(50, 0, 1, 1, Style.ModMethodName, "Modulates either pitch or frequency (not linear)");
        break;
      case R::PitchLfo:
        Set(34, 0, 100, 0, Osc + " PITCH->LFO" + Sub,
            Style.PitchLfoByLfo ? "Modulate pitch by LFO" + Sub : "Modulate pitch with LFO");
        break;
      case R::PitchEnv:
        Set(Style.PitchEnvKind, 0, 200, 0, Osc + " PITCH->ENV" + Sub,
            Style.PitchEnvByEnvelope
                ? "Pitch to ENV" + Sub + " - Midi note pitch will arrive at sustain"
                : "Pitch to Envelope - Midi note pitch will arrive at sustain");
        break;
      case R::AmpLfo:
        Set(S.Osc == 0 ? Style.FirstAmpLfoKind : 27, 0, 200, 0, Osc + ".AMP->LFO" + Sub,
            "Amount of LFO to modulate amplitude with.");
        break;
      case R::EnvDepth:
        Set(34, 0, 200, S.Sub == 0 ? 100 : 0, Osc + "->ENV" + Sub,
            Style.EnvDepthPerOsc && S.Osc >= Style.EnvDepthTextFrom
                ? Osc + " Amplitude to ENV" + Sub
                : std::string("Oscillator amplitude to envelope level"));
        break;
      default:  // the rows all synth cards describe alike (None is none of them)
        // A role the shared rows do not know skips SetControllerInfo and leaves its record
        // untouched.
        if (!SharedSynthRow(S.Role, S.Sub, Osc, 55, Row)) continue;
        Set(Row.Kind, Row.Min, Row.Max, Row.Default, std::move(Row.Name), std::move(Row.Text));
        break;
    }
    SetControllerInfo(Kind, FControllers[I], Name, Flag, Default, Min, Max, Text);
  }
}

void TTCInstr1Osc::ParameterChanged(Integer Index) {
  TTonecellSynth::ParameterChanged(Index);
  // Reaches the most derived override, which is how cards with extra records see their own
  // indices.
  DispatchParameter(Index);
}

void TTCInstr1Osc::KeyChanged() {
  // The diatonic entry alone is enough, since its dispatch runs Retune, which reads the key and
  // the other tuning entries afresh.
  for (Integer K = 0; K < FOscCount; ++K)
    ParameterChanged(TemplateIndex(R::Diatonic, FOscCount, K));
}

// Retune and DispatchLocked cast every voice to this type without a check, so an override must
// return it or a class derived from it.
TDSPXVoice* TTCInstr1Osc::CreateVoice(Integer) { return new TDSPSynthVoice1; }

Integer TTCInstr1Osc::SongKey() const { return SongKeyOf(*this); }

void TTCInstr1Osc::DispatchParameter(Integer Index) {
  const TTemplateSlot S = TemplateSlot(Index, FOscCount);
  // Leaves before the lock is taken for indices that belong to the base or to a derived card.
  if (S.Role == R::None) return;
  TCardLockGuard Guard(*this);
  DispatchLocked(S, ParameterValue(Index));
}

// Reads all three entries and the key anew, so a change of any one of them can be handled by the
// same call.
void TTCInstr1Osc::Retune(Integer Osc) {
  const Integer N = FOscCount;
  const Single Transpose = static_cast<Single>(ParameterValue(TemplateIndex(R::OscTune, N, Osc)));
  // Cents to semitones: 25 becomes 0.25.
  const Single Fine = ParameterValue(TemplateIndex(R::OscFine, N, Osc)) * 0.01f;
  const Single Diatonic = static_cast<Single>(ParameterValue(TemplateIndex(R::Diatonic, N, Osc)));
  const Single Key = static_cast<Single>(SongKey());
  for (TDSPXVoice* X : FVoices) {
    auto* V = static_cast<TDSPSynthVoice1*>(X);
    // Voices count their oscillators from 1, the table from 0.
    TDSPDiatonicTune1* T = V ? V->Tune(Osc + 1) : nullptr;
    if (!T) continue;
    T->SetTranspose(Transpose);
    T->SetFineTune(Fine);
    T->SetKeySignature(Key);
    T->SetDiatonic(Diatonic);
    T->FIn = static_cast<Single>(V->FNote);
    // Runs last, so that its result takes in all the values set above.
    T->Process();
  }
}

// The caller must hold the card lock, because this writes settings and walks the voices.
void TTCInstr1Osc::DispatchLocked(const TTemplateSlot& S, Integer Value) {
  const Single V = static_cast<Single>(Value);
  TOscSettings& O = FOsc[static_cast<size_t>(std::clamp<Integer>(S.Osc, 0, kMaxTemplateOscillators - 1))];
  auto EachVoice = [this](auto&& Do) {
    for (TDSPXVoice* X : FVoices)
      if (X) Do(*static_cast<TDSPSynthVoice1*>(X));
  };
  // Rows common to the synth cards are finished here; the switch sees only the template's own
  // roles.
  if (SetSharedVoiceRow(S.Role, S.Sub, Value, EachVoice)) return;
  switch (S.Role) {
    case R::Gain: FMasterGain = V * 0.01f; break;
    case R::Tune:
    case R::Fine:
      // Entries 5 and 6 are Tune and Fine for every N. Both are read whichever changed, as only
      // the sum is kept: -2 and 50 give -1.5 semitones.
      FCardTune = static_cast<Single>(ParameterValue(5)) + ParameterValue(6) * 0.01f;
      break;
    case R::FirstEnv:
      FFirstNoteEnvelopes = Value > 0 ? 1 : 0;
      FLegato = FFirstNoteEnvelopes;
      break;
    case R::Voices: SetPolyphony(Value); break;
    case R::Glide:
      FGlideSamples = Value * FSamplesPerMs;
      // The step per sample is the inverse of the length; a glide time of 0 has no inverse, hence
      // SafeReciprocal instead of a plain division.
      FGlideStep = SafeReciprocal(static_cast<Single>(FGlideSamples));
      break;
    case R::BendRange:
      FBendRange = V;
      // Called after the new range is stored, so that the bend is worked out from it.
      PitchBendChanged();
      break;
    case R::Amount:
      // Kept in the settings as well as sent to the existing voices' oscillators; 90 becomes 0.9.
      O.Amount = V * 0.01f;
      EachVoice([&](TDSPSynthVoice1& X) {
        if (TDSPOscillator* Osc = X.Oscillator(S.Osc + 1)) Osc->SetAmplitude(O.Amount);
      });
      break;
    case R::Pan:
      // Linear pan whose two gains add up to 1: 64 gives about 0.504 right and 0.496 left.
      O.PanRight = V / 127.0f;
      O.PanLeft = 1.0f - O.PanRight;
      break;
    case R::Wave: EachVoice([&](TDSPSynthVoice1& X) { X.SetOscillatorWave(S.Osc + 1, V); }); break;
    case R::OscTune:
    case R::OscFine:
    case R::Diatonic: Retune(S.Osc); break;
    case R::FilterOn: FFilterOn[S.Sub] = Value > 0 ? 1 : 0; break;
    case R::FilterType:
      EachVoice([&](TDSPSynthVoice1& X) { SetSectionKind(X, S.Sub, V); });
      break;
    case R::Cutoff: FCutoff[S.Sub] = V; break;
    case R::Q:
    case R::Bandwidth:
      // Both roles go through one setter, told apart by the flag, with values in thousandths: 707
      // becomes 0.707.
      EachVoice([&](TDSPSynthVoice1& X) { SetSectionQ(X, S.Sub, S.Role == R::Bandwidth, V * 0.001f); });
      break;
    case R::CutoffEnv: FCutoffEnvDepth[S.Sub][S.Depth] = V * 0.01f; break;
    // The full range of 0 to 200 becomes 0 to 400 Hz per LFO unit, unlike the envelope depths
    // above, which are plain hundredths.
    case R::CutoffLfo: FCutoffLfoDepth[S.Sub][S.Depth] = V * 2.0f; break;
    case R::ShapeOn: FShapeOn = Value > 0 ? 1 : 0; break;
    case R::ShapeRoute: FShapeRoute = static_cast<SmallInt>(Value & 0xFFFF); break;
    case R::ModMethod: FModMethod = static_cast<Byte>(Value & 0xFF); break;
    case R::PitchLfo: O.PitchLfoDepth[S.Sub] = V * 0.01f; break;
    // A value of 100 gives a depth of 30, and the maximum of 200 gives 60.
    case R::PitchEnv: O.PitchEnvDepth[S.Sub] = V * 0.3f; break;
    case R::AttackStart: O.AttackStart = V; break;
    case R::AttackEnd: O.AttackEnd = V; break;
    case R::AttackTime:
      // Kept as a Single, so a fraction of a sample survives, whereas the glide length is held as
      // an Integer.
      O.AttackSamples = V * FSamplesPerMs;
      O.AttackStep = SafeReciprocal(O.AttackSamples);
      break;
    case R::ReleaseEnd: O.ReleaseEnd = V; break;
    case R::ReleaseTime:
      O.ReleaseSamples = V * FSamplesPerMs;
      O.ReleaseStep = SafeReciprocal(O.ReleaseSamples);
      break;
    case R::AmpLfo: O.AmpLfoDepth[S.Sub] = V * 0.01f; break;
    case R::EnvDepth: O.EnvDepth[S.Sub] = V * 0.01f; break;
    case R::None:
    default: break;  // the shared rows are set above
  }
}

// ---- Render ---------------------------------------------------------------------

void TTCInstr1Osc::RenderBlock() {
  // Comes before rendering, so the voice count is settled for the whole block.
  ApplyPolyphony();
  // Built anew for each block, so a gain changed since the last one is picked up here.
  TTemplateHooks Hooks{FMasterGain};
  RenderWith(Hooks);
}

TToneCellHandle NewCardForKQSynth1() {
  auto* Card = new TTCInstr1Osc;
  // The raw pointer is dropped on return; from then on the card is reached through its handle.
  return Card->GetHandle();
}
