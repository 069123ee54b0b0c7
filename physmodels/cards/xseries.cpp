/*
 * Builds the two parameter tables of the physical-model cards and turns their rows into sound. One
 * ordered list of roles gives both tables, and the define and dispatch code looks each row up by
 * role, so a card's static or non-static layout matters only in the lookup. DispatchParameter
 * converts row values into card fields or voice settings, and RenderBlock reads those fields once
 * per block for every sounding voice. There the LFOs, pitch and cutoff are worked out first, then
 * the models run into two mono buffers, and last the envelopes, pan and shaper/filter chain bring
 * them into an interleaved stereo mix.
 */
#include "physmodels/cards/xseries.h"

#include <algorithm>
#include <array>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "dsp/cardparams/cardcontroller.h"
#include "instruments/synthcommon.h"
#include "instruments/synthrows.h"
#include "rack/channelsums.h"

namespace {

using R = TXRole;

// NonStaticOnly marks the 22 rows that the static table leaves out, which is the difference
// between its 84 rows and the 106 of the other.
struct TRowEntry {
  TXRow Row;
  bool NonStaticOnly;
};

// The rows from 4 on in the order of the non-static table; the static table
// is the same list without the rows marked non-static only.
std::vector<TRowEntry> BuildRows() {
  // A row's position here is its parameter number, so adding or moving an entry renumbers
  // everything after it, including the indices that card modules write into their TXCardRow
  // tables. The totals must also stay equal to kXSeriesParams and kXSeriesStaticParams. For
  // example, the first model row of oscillator 1 is 23 in the non-static table and 22 in the
  // static one, because Glide exists only in the former.
  std::vector<TRowEntry> Rows;
  auto Add = [&Rows](R Role, Integer Osc = 0, Integer Sub = 0, bool NonStatic = false) {
    Rows.push_back({{Role, Osc, Sub}, NonStatic});
  };
  for (R Role : {R::Gain, R::Tune, R::Fine, R::FirstEnv, R::Voices}) Add(Role);
  Add(R::Glide, 0, 0, true);
  Add(R::BendRange);
  for (Integer O = 0; O < 2; ++O) Add(R::Amount, O);
  for (Integer O = 0; O < 2; ++O) Add(R::Pan, O);
  for (Integer E = 0; E < 2; ++E)
    for (R Role : {R::EnvAttack, R::EnvDecay, R::EnvSustain, R::EnvRelease}) Add(Role, 0, E);
  for (Integer O = 0; O < 2; ++O) {
    for (Integer S = 0; S < kXModelRows; ++S) Add(R::Model, O, S);
    Add(R::VibFrq, O);
    Add(R::VibGain, O);
  }
  for (R Role : {R::OscTune, R::OscFine, R::Diatonic})
    for (Integer O = 0; O < 2; ++O) Add(Role, O);
  for (R Role : {R::ShapeOn, R::ShapeAmt, R::ShapeType, R::ShapeRoute, R::FilterOn, R::FilterType, R::Cutoff,
                 R::Q, R::Bandwidth})
    Add(Role);
  for (Integer K = 0; K < 3; ++K) Add(R::CutoffLfo, 0, K);
  for (Integer E = 0; E < 2; ++E) Add(R::CutoffEnv, 0, E);
  // The envelope is the outer loop, so both models' depths to envelope 1 come before those to
  // envelope 2. The pitch rows below are interleaved the same way.
  for (Integer E = 0; E < 2; ++E)
    for (Integer O = 0; O < 2; ++O) Add(R::EnvDepth, O, E);
  for (Integer K = 0; K < 3; ++K)
    for (R Role : {R::LfoFreq, R::LfoWave, R::LfoAmp, R::LfoReset}) Add(Role, 0, K);
  for (Integer O = 0; O < 2; ++O)
    for (Integer K = 0; K < 3; ++K) Add(R::AmpLfo, O, K);
  Add(R::ModType, 0, 0, true);
  for (Integer K = 0; K < 3; ++K)
    for (Integer O = 0; O < 2; ++O) Add(R::PitchLfo, O, K, true);
  for (Integer E = 0; E < 2; ++E)
    for (Integer O = 0; O < 2; ++O) Add(R::PitchEnv, O, E, true);
  for (R Role : {R::AttackStart, R::AttackEnd, R::AttackTime, R::ReleaseEnd, R::ReleaseTime})
    for (Integer O = 0; O < 2; ++O) Add(Role, O, 0, true);
  for (Integer E = 0; E < 2; ++E) Add(R::AmpEnv, 0, E);
  return Rows;
}

// Rows by index, for both tables.
struct TRowTables {
  std::vector<TXRow> Static, NonStatic;
  TRowTables() {
    // Four empty rows with role None hold places 0 to 3, so that a vector position equals the
    // parameter number without an offset.
    Static.resize(4);
    NonStatic.resize(4);
    for (const TRowEntry& E : BuildRows()) {
      NonStatic.push_back(E.Row);
      if (!E.NonStaticOnly) Static.push_back(E.Row);
    }
  }
};

const TRowTables& Tables() {
  // Built on the first call and only read afterwards. The language makes this initialisation
  // happen once even when several threads arrive together.
  static const TRowTables T;
  return T;
}

const char* const kFineText = "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )";

}  // namespace

TXRow XSeriesRow(Integer Index, bool Static) {
  const std::vector<TXRow>& T = Static ? Tables().Static : Tables().NonStatic;
  // Indices outside the table give a row with role None, just as 0 to 3 do, so callers test the
  // role instead of the range.
  return Index >= 0 && Index < static_cast<Integer>(T.size()) ? T[Index] : TXRow{};
}

Integer XSeriesIndex(bool Static, TXRole Role, Integer Osc, Integer Sub) {
  const std::vector<TXRow>& T = Static ? Tables().Static : Tables().NonStatic;
  // The search starts at 4 because the placeholders would otherwise match a query for None. Osc
  // and Sub must match as well, and they stay 0 for roles that don't use them. Asking the static
  // table for Glide, for instance, gives -1.
  for (Integer I = 4; I < static_cast<Integer>(T.size()); ++I)
    if (T[I].Role == Role && T[I].Osc == Osc && T[I].Sub == Sub) return I;
  return -1;
}

// ---- Card ---------------------------------------------------------------------------

TInstrXSeriesBase::TInstrXSeriesBase(bool Static) : FStatic(Static) {
  FParamCount = Static ? kXSeriesStaticParams : kXSeriesParams;
  FName = Static ? "XSeries" : "X";
  FLabel = FName;
  FDescription.clear();
  FAuthor = "Quennard";
  FPresetFile = "zxcvb";
  FKind = kCardKindInstrument;
  // At least one sample is kept even if the block size is still 0, so data() points at real
  // storage.
  FModelBuf1.assign(static_cast<size_t>(std::max(1, FBlockSize)), 0.0f);
  FModelBuf2.assign(static_cast<size_t>(std::max(1, FBlockSize)), 0.0f);
}

void TInstrXSeriesBase::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // The base class goes first because the two model buffers below are sized from the FBlockSize it
  // leaves behind. RenderBlock also limits its frame count to the size of the first buffer, so
  // both have to be resized together.
  TTCInstr2Osc::SetSampleRate(SampleRate, BlockMs);
  FModelBuf1.assign(static_cast<size_t>(std::max(1, FBlockSize)), 0.0f);
  FModelBuf2.assign(static_cast<size_t>(std::max(1, FBlockSize)), 0.0f);
}

void TInstrXSeriesBase::DefineRow(Integer Index, const std::string& Name, SmallInt Kind, Integer Min,
                                  Integer Max, Integer Default, Byte Flag, const std::string& Description) {
  // An index outside the controller list is dropped silently, which also covers the -1 that
  // IndexOf returns for a row the table lacks.
  if (Index < 0 || Index >= static_cast<Integer>(FControllers.size())) return;
  SetControllerInfo(Kind, FControllers[Index], Name, Flag, Default, Min, Max, Description);
}

void TInstrXSeriesBase::DefineRows(std::span<const TXCardRow> Rows) {
  for (const TXCardRow& R : Rows)
    DefineRow(R.Index, R.Name, R.Kind, R.Min, R.Max, R.Default, R.Flag, R.Description);
}

void TInstrXSeriesBase::DefineSynthParameters() {
  // The smaller of the two counts bounds the loop, so neither the row table nor the controller
  // list is overrun. Rows 0 to 3 are not described here.
  const Integer Count = std::min<Integer>(FParamCount, static_cast<Integer>(FControllers.size()));
  for (Integer I = 4; I < Count; ++I) {
    const TXRow W = Row(I);
    const std::string Osc = "OSC" + std::to_string(W.Osc + 1);
    const std::string Sub = std::to_string(W.Sub + 1);
    SmallInt Kind = 8;
    Integer Min = 0, Max = 1, Default = 0;
    Byte Flag = 0;
    std::string Name, Text;
    TSynthRowSpec Row;
    // Fills in everything except Flag, which keeps its 0 unless a case sets it after the call.
    // Text is overwritten too, so a case that wants another text must also assign it afterwards.
    auto Set = [&](SmallInt K, Integer Lo, Integer Hi, Integer Def, std::string Nm, std::string Tx) {
      Kind = K, Min = Lo, Max = Hi, Default = Def, Name = std::move(Nm), Text = std::move(Tx);
    };
    switch (W.Role) {
      case R::Gain:
        Set(8, 0, 1000, 100, "Gain", "Master gain , useful for faint instruments that need lots of volume .");
        break;
      case R::Tune: Set(25, -36, 36, 0, "Tune", "Master tune , saves lots of manual transposing ."); break;
      case R::Fine: Set(26, -100, 100, 0, "Fine", kFineText); break;
      case R::FirstEnv: Set(11, 0, 1, 0, "Use first note envelopes", ""); break;
      case R::Voices: Set(8, 1, 12, 3, "Voices", "Number of voices"); break;
      case R::Glide: Set(40, 0, 800, 0, "Glide Time", "Glide time in milliseconds"); break;
      case R::BendRange:
        Set(29, 1, 36, 2, "Pitchbend range", "Pitchbend range in semi-tones . Half up, half down");
        break;
      case R::Amount:
        // Model 2 starts at amount 0, and RenderBlock does not run it at all until this row is
        // raised.
        Set(27, 0, 200, W.Osc == 0 ? 90 : 0, Osc + " Amount",
            "Oscillator output amplitude - scales to between 0 and 2 .");
        Flag = 1;
        break;
      case R::Pan:
        Set(30, 0, 127, W.Osc == 0 ? 64 : 76, Osc + " Pan",
            "Set pan position between left speaker and right speaker.");
        Flag = 1;
        break;
      case R::EnvAttack:
        Set(8, 0, 2048, 2, "Env" + Sub + " Attack", "Envelope attack period in milliseconds");
        break;
      case R::EnvDecay:
        Set(8, 0, 2048, 100, "Env" + Sub + " Decay", "Envelope decay period in milliseconds");
        break;
      case R::EnvSustain:
        Set(8, 0, 127, 127, W.Sub == 0 ? "Env1 Sustain" : "Env 2 Sustain",
            "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1.");
        break;
      case R::EnvRelease:
        Set(8, 0, 2048, 56, "Env" + Sub + " Release", "Envelope release period in milliseconds");
        break;
      case R::Model: {
        const bool First = W.Osc == 0;
        // These are placeholders with the range 0 to 1. A card module replaces the ones it uses
        // through DefineRow, which must happen after this loop or the placeholders would overwrite
        // its entries.
        Set(FStatic && First && W.Sub < 2 ? 54 : 8, 0, 1, 0, "Reserved", "");
        if (First && FStatic && W.Sub < 2) Text = "Do not use";
        if (First && W.Sub >= 3) Text = "N/A";
        break;
      }
      case R::VibFrq:
        Set(W.Osc == 0 ? 45 : 28, -128, 60, W.Osc == 0 ? -12 : -10,
            "Osc" + std::to_string(W.Osc + 1) + "VibFrq", "Vibrato Frequency in hertz");
        break;
      case R::VibGain:
        Set(34, 0, 127, 0, "Osc" + std::to_string(W.Osc + 1) + "VibGain", "Gain of the vibrato");
        break;
      case R::OscTune:
        Set(25, -36, 36, 0, Osc + " Tune", "Number of semi-tones by which to adjust the pitch .");
        break;
      case R::OscFine: Set(26, -100, 100, 0, Osc + " Finetune", kFineText); break;
      case R::Diatonic:
        Set(11, 0, 1, 0, W.Osc == 0 ? "Osc1 Tune Diatonic" : "OSC2 Tune Diatonic",
            "To tune diatonically , the key signature you want must be active in the song . Use this for "
            "instruments that can stay in key .");
        break;
      case R::FilterOn: Set(11, 0, 1, 0, "Filter1", "Turn filter on/off"); break;
      case R::CutoffLfo:
        Set(27, 0, 200, 0, "Cutoff->LFO" + Sub, "Amount of LFO level to add to cutoff");
        break;
      case R::CutoffEnv:
        Set(27, 0, 200, 0, "Cutoff->Env" + Sub, "Amount of envelope level to apply to cutoff .");
        break;
      case R::EnvDepth:
        Set(34, 0, 200, W.Sub == 0 ? 100 : 0, Osc + "->ENV" + Sub, Osc + " Amplitude to ENV" + Sub);
        break;
      case R::AmpLfo:
        Set(27, 0, 200, 0, Osc + ".AMP->LFO" + Sub, "Amount of LFO to modulate amplitude with.");
        break;
      case R::ModType: Set(50, 0, 1, 1, "MODTYPE", "Modulates either pitch or frequency (not linear)"); break;
      case R::PitchLfo: Set(34, 0, 100, 0, Osc + " PITCH->LFO" + Sub, "Modulate pitch by LFO" + Sub); break;
      case R::PitchEnv:
        Set(27, 0, 200, 0, Osc + " PITCH->ENV" + Sub,
            "Pitch to ENV" + Sub + " - Midi note pitch will arrive at sustain");
        break;
      case R::AmpEnv:
        Set(53, -100, 100, W.Sub == 0 ? 100 : 0, "Amp->Env" + Sub, "Amplitude to Envelope");
        break;
      default:  // the rows all synth cards describe alike (None is none of them)
        // A row that the shared table doesn't know either is skipped by the continue, leaving its
        // controller as it was.
        if (!SharedSynthRow(W.Role, W.Sub, Osc, FStatic ? 8 : 55, Row)) continue;
        Set(Row.Kind, Row.Min, Row.Max, Row.Default, std::move(Row.Name), std::move(Row.Text));
        break;
    }
    SetControllerInfo(Kind, FControllers[I], Name, Flag, Default, Min, Max, Text);
  }
}

void TInstrXSeriesBase::KeyChanged() {
  // The song key is read in Retune, so both diatonic rows are sent again to bring the transposers
  // up to date. Both tables contain these rows, so the lookup can't give -1.
  for (Integer O = 0; O < 2; ++O) ParameterChanged(IndexOf(R::Diatonic, O));
}

// Reads all three tuning rows of one oscillator whichever of them changed, so their order of
// arrival doesn't matter. Finetune is in cents, so 25 becomes 0.25 semitones. The transposer is
// run at once on the voice's plain note; on a non-static card ApplyPitch later replaces that input
// each block but keeps the transpose, fine tune, key and diatonic settings made here.
void TInstrXSeriesBase::Retune(Integer Osc) {
  const Single Transpose = static_cast<Single>(ParameterValue(IndexOf(R::OscTune, Osc)));
  const Single Fine = ParameterValue(IndexOf(R::OscFine, Osc)) * 0.01f;
  const Single Diatonic = ParameterValue(IndexOf(R::Diatonic, Osc)) > 0 ? 1.0f : 0.0f;
  const Single Key = static_cast<Single>(SongKeyOf(*this));
  for (TDSPXVoice* X : FVoices) {
    auto* V = static_cast<TDSPSTK_Voice2*>(X);
    if (!V) continue;
    TDSPDiatonicTune1& T = Osc == 0 ? V->FTune1 : V->FTune2;
    T.SetTranspose(Transpose);
    T.SetFineTune(Fine);
    T.SetKeySignature(Key);
    T.SetDiatonic(Diatonic);
    T.FIn = static_cast<Single>(V->FNote);
    T.Process();
  }
}

void TInstrXSeriesBase::DispatchParameter(Integer Index) {
  const TXRow W = Row(Index);
  // Rows 0 to 3 have no role and end here.
  if (W.Role == R::None || Index >= FParamCount) return;
  const Integer Value = ParameterValue(Index);
  const Single V = static_cast<Single>(Value);
  if (W.Role == R::Voices) {
    // The voices are made here, on the caller's thread, never by the render.
    SetPolyphony(Value);
    // This case returns before the guard below is taken, so ApplyPolyphony runs without it. While
    // FChangingVoices is set, only the wanted number is stored.
    if (!FChangingVoices) ApplyPolyphony();
    return;
  }
  TCardLockGuard Guard(*this);
  auto EachVoice = [this](auto&& Do) {
    for (TDSPXVoice* X : FVoices)
      if (X) Do(*static_cast<TDSPSTK_Voice2*>(X));
  };
  // Rows that work the same on all voices, such as the shaper amount, are handled by the shared
  // helper. A true result means the row is done, which is why the switch has no case for them.
  if (SetSharedVoiceRow(W.Role, W.Sub, Value, EachVoice)) return;
  // Osc and Sub are clamped wherever they index the field arrays, so a table entry with a larger
  // number can't write past them.
  const Integer O = std::clamp<Integer>(W.Osc, 0, 1);
  switch (W.Role) {
    case R::Gain: FGain = V * 0.01f; break;
    case R::Tune:
    case R::Fine:
      // Either row recomputes the sum from both, so Tune 2 with Fine -50 gives 1.5 semitones.
      // Non-static cards pick the sum up in ApplyPitch at the next block, while static ones have
      // no such step and need it copied into each voice.
      FMasterTune =
          static_cast<Single>(ParameterValue(IndexOf(R::Tune))) + ParameterValue(IndexOf(R::Fine)) * 0.01f;
      if (FStatic) EachVoice([this](TDSPSTK_Voice2& X) { X.FDetune = FMasterTune; });
      break;
    case R::FirstEnv: FLegato = Value > 0 ? 1 : 0; break;
    // Milliseconds become samples, the unit of FAge, so ApplyPitch can compare the two directly.
    // The attack and release times below are converted likewise.
    case R::Glide: FGlideLength = Value * FSamplesPerMs; break;
    case R::BendRange:
      FBendRange = V;
      PitchBendChanged();
      break;
    case R::Amount: FAmount[O] = V * 0.01f; break;
    case R::Pan:
      // The pan is linear and the two sides add up to 1: position 64 gives about 0.504 right and
      // 0.496 left.
      FPanRight[O] = V / 127.0f;
      FPanLeft[O] = 1.0f - FPanRight[O];
      break;
    case R::OscTune:
    case R::OscFine:
    case R::Diatonic: Retune(O); break;
    case R::ShapeOn: FShapeOn = Value > 0 ? 1 : 0; break;
    case R::ShapeRoute: FShapeRoute = static_cast<SmallInt>(Value & 0xFFFF); break;
    case R::FilterOn: FFilterOn = Value > 0 ? 1 : 0; break;
    case R::FilterType:
      EachVoice([&](TDSPSTK_Voice2& X) { SetSectionKind(X, 0, V); });
      break;
    case R::Cutoff: FCutoffHz = V; break;
    case R::Q:
    case R::Bandwidth:
      // Both rows hold thousandths, so 707 arrives as 0.707, and the flag tells the section
      // whether the number is a bandwidth or a Q.
      EachVoice([&](TDSPSTK_Voice2& X) { SetSectionQ(X, 0, W.Role == R::Bandwidth, V * 0.001f); });
      break;
    case R::CutoffLfo: FCutoffLfo[std::clamp<Integer>(W.Sub, 0, 2)] = V * 2.0f; break;
    case R::CutoffEnv: FCutoffEnv[std::clamp<Integer>(W.Sub, 0, 1)] = V * 0.01f; break;
    case R::EnvDepth: FEnvDepth[O][std::clamp<Integer>(W.Sub, 0, 1)] = V * 0.01f; break;
    case R::AmpLfo: FAmpLfo[O][std::clamp<Integer>(W.Sub, 0, 2)] = V * 0.01f; break;
    case R::ModType: FPitchMode = static_cast<Byte>(Value & 0xFF); break;
    case R::PitchLfo: FPitchLfo[O][std::clamp<Integer>(W.Sub, 0, 2)] = V * 0.01f; break;
    // 100 on this row means 30 semitones for an envelope difference of 1.
    case R::PitchEnv: FPitchEnv[O][std::clamp<Integer>(W.Sub, 0, 1)] = V * 0.3f; break;
    case R::AttackStart: FAttackStart[O] = V; break;
    case R::AttackEnd: FAttackEnd[O] = V; break;
    case R::AttackTime: FAttackLength[O] = V * FSamplesPerMs; break;
    case R::ReleaseEnd: FReleaseEnd[O] = V; break;
    case R::ReleaseTime: FReleaseLength[O] = V * FSamplesPerMs; break;
    case R::AmpEnv: FAmpEnv[std::clamp<Integer>(W.Sub, 0, 1)] = V * 0.01f; break;
    case R::Model:
    case R::VibFrq:
    case R::VibGain:  // the card module's rows
    case R::Voices:
    case R::None:
    default: break;  // the shared rows are set above
  }
}

void TInstrXSeriesBase::DispatchModelRow(Integer Index, const TModelControls& Controls) {
  const TXRow W = Row(Index);
  SmallInt Number = 0;
  Single Value = static_cast<Single>(ParameterValue(Index));
  switch (W.Role) {
    case R::Model:
      if (W.Sub < 0 || W.Sub >= kXModelRows) return;
      Number = Controls.Numbers[W.Sub];
      break;
    case R::VibFrq:
      // A control number of the card's own comes first and gets the plain row value, even when the
      // vibrato factor is 0.
      if (Controls.VibFrqNumber != 0) {
        Number = Controls.VibFrqNumber;
        break;
      }
      if (Controls.VibratoFactor == 0) return;
      Number = 11;
      // The row holds a note number, not Hz, so negative values are meaningful: they give the low
      // frequencies a vibrato needs.
      Value = NoteToFrequency(Value) * Controls.VibratoFactor;
      break;
    case R::VibGain:
      if (Controls.VibratoFactor == 0) return;
      Number = 1;
      break;
    default: return;
  }
  // Zero means that the card has no use for this row.
  if (Number == 0) return;
  TCardLockGuard Guard(*this);
  for (TDSPXVoice* X : FVoices) {
    auto* V = static_cast<TDSPSTK_Voice2*>(X);
    // Model() counts from 1 while the table's Osc counts from 0.
    if (TDSPSTK_Instrmnt* M = V ? V->Model(W.Osc + 1) : nullptr) M->ControlChange(Number, Value);
  }
}

// ---- Render ---------------------------------------------------------------------------

void TInstrXSeriesBase::RenderModels(TDSPSTK_Voice2& V, Single* Out1, Single* Out2, Integer Frames,
                                     bool Both) {
  TDSPSTK_Instrmnt* Models[2] = {V.FModel1.get(), V.FModel2.get()};
  Single* Outs[2] = {Out1, Out2};
  // Without Both the second buffer is not written, and the caller has to clear it. A missing model
  // gives silence.
  for (Integer K = 0; K < (Both ? 2 : 1); ++K)
    for (Integer F = 0; F < Frames; ++F) {
      if (Models[K]) Models[K]->Process();
      Outs[K][F] = Models[K] ? Models[K]->FOut : 0.0f;
    }
}

void TInstrXSeriesBase::ApplyPitch(TDSPSTK_Voice2& V, const Single (&L)[3]) {
  const Single Note = static_cast<Single>(V.FNote);
  const Single Age = static_cast<Single>(V.FAge);
  // A linear glide by age: from 60 to 72 over 4800 samples, a voice aged 1200 is at 63. With a
  // length of 0 the comparison fails, so the division is never reached; the attack and release
  // ramps below rely on the same test.
  const Single P = V.FAge < FGlideLength
                       ? V.FGlideFrom + (Note - V.FGlideFrom) * Age / static_cast<Single>(FGlideLength)
                       : Note;
  const bool Released = V.FState == kVoiceReleased;
  const Single Counter = static_cast<Single>(V.FReleaseCount);
  // Envelope pitch terms: 0 once an envelope sits at its sustain level.
  const Single E1 = V.FEnv1.FOut - V.FEnv1.FSustain * V.FEnv1.FVelocity;
  const Single E2 = V.FEnv2.FOut - V.FEnv2.FSustain * V.FEnv2.FVelocity;
  TDSPDiatonicTune1* Tunes[2] = {&V.FTune1, &V.FTune2};
  for (Integer N = 0; N < 2; ++N) {
    // The attack offset does not fall back to 0 after its ramp but stays at FAttackEnd for the
    // rest of the note. On release a second ramp is added on top and then holds at FReleaseEnd.
    Single A = Age < FAttackLength[N]
                   ? FAttackStart[N] + (FAttackEnd[N] - FAttackStart[N]) * Age / FAttackLength[N]
                   : FAttackEnd[N];
    if (Released)
      A += Counter < FReleaseLength[N] ? FReleaseEnd[N] * Counter / FReleaseLength[N] : FReleaseEnd[N];
    // Glide, ramps and master tune go in before the transposer and so pass through its diatonic
    // step. Bend, envelopes and LFOs are added to its output and are not affected by it.
    Tunes[N]->FIn = P + A + FMasterTune;
    Tunes[N]->Process();
    const Single NoteN = Tunes[N]->FOut + FPitchBend + FPitchEnv[N][0] * E1 + FPitchEnv[N][1] * E2;
    const Single Lfo = FPitchLfo[N][0] * L[0] + FPitchLfo[N][1] * L[1] + FPitchLfo[N][2] * L[2];
    TDSPSTK_Instrmnt* M = V.Model(N + 1);
    if (!M) continue;
    // In mode 1 the LFO sum is in semitones, otherwise it is a fixed shift in Hz. A depth of 0.5
    // with the LFO at 1 gives half a semitone or 82 Hz.
    if (FPitchMode == 1)
      M->SetFrequency(NoteToFrequency(NoteN + Lfo));
    else
      M->SetFrequency(NoteToFrequency(NoteN) + Lfo * 164.0f);
  }
  // Advanced after the loop so that both models see the same release position.
  if (Released) V.FReleaseCount += FSamplesPerMs;
}

void TInstrXSeriesBase::RenderBlock() {
  ApplyPolyphony();
  FOutputPresent = 0;
  std::fill(FMixBlock.begin(), FMixBlock.end(), 0.0f);
  // The mix holds left and right interleaved, hence half its size in frames.
  const Integer Frames = std::min<Integer>(
      {FBlockSize, static_cast<Integer>(FMixBlock.size()) / 2, static_cast<Integer>(FModelBuf1.size())});
  const Integer Count = std::min<Integer>(FVoiceCount, static_cast<Integer>(FVoices.size()));
  Single* Mix = FMixBlock.data();
  Single* B1 = FModelBuf1.data();
  Single* B2 = FModelBuf2.data();
  // The shaper flags need route 0 or 1, so any other route leaves the shaper out even when it is
  // on. The second filter is always off here.
  const TVoiceChain Chain{FShapeOn && FShapeRoute == 0, FFilterOn != 0, FShapeOn && FShapeRoute == 1, false};
  TDSPXVoice* Oldest = nullptr;
  for (Integer I = 0; I < Count; ++I) {
    auto* V = static_cast<TDSPSTK_Voice2*>(FVoices[I]);
    if (!V || V->FState == kVoiceIdle || !V->FModel1) continue;
    FOutputPresent = 1;

    // Once per block: LFOs, amplitudes, pitch, cutoff.
    Single L[3];
    TDSPOscillator* Lfos[3] = {&V->FLfo1, &V->FLfo2, &V->FLfo3};
    for (Integer J = 0; J < 3; ++J) {
      Lfos[J]->Process();
      L[J] = Lfos[J]->FOut;
    }
    const Single A1 = FAmount[0] + FAmpLfo[0][0] * L[0] + FAmpLfo[0][1] * L[1] + FAmpLfo[0][2] * L[2];
    const Single A2 = FAmount[1] + FAmpLfo[1][0] * L[0] + FAmpLfo[1][1] * L[1] + FAmpLfo[1][2] * L[2];
    V->FCurrentPitch = static_cast<Single>(V->FNote);
    if (!FStatic) ApplyPitch(*V, L);
    // Pitch and cutoff read the envelopes as the previous block left them, since they are stepped
    // only further down. The cutoff's envelope term is 0 while an envelope's output equals the
    // velocity and grows as it falls below.
    if (FFilterOn)
      SetSectionCutoff(*V, 0,
                       ModulatedCutoff(FCutoffHz, FCutoffEnv[0] * (V->FEnv1.FVelocity - V->FEnv1.FOut),
                                       FCutoffEnv[1] * (V->FEnv2.FVelocity - V->FEnv2.FOut), L, FCutoffLfo));

    // Model 2 costs nothing while its amount is 0.
    const bool Both = FAmount[1] != 0 && V->FModel2;
    RenderModels(*V, B1, B2, Frames, Both);
    // The Frame path always reads B2, which would otherwise still hold what an earlier voice or
    // block wrote there.
    if (!Both) std::fill_n(B2, Frames, 0.0f);

    const Single Base = V->FVelocity * FGain;
    const Single D11 = FEnvDepth[0][0], D12 = FEnvDepth[0][1], D21 = FEnvDepth[1][0], D22 = FEnvDepth[1][1];
    const Single AmpEnv1 = FAmpEnv[0], AmpEnv2 = FAmpEnv[1];
    // Locals, so that the stores into the mix need not reload them.
    const Single PanL0 = FPanLeft[0], PanL1 = FPanLeft[1], PanR0 = FPanRight[0], PanR1 = FPanRight[1];
    // The depths scale each model before the shaper and filter, while G scales the result after
    // them, so velocity and master gain don't change how hard the shaper is driven. An FAmpEnv of
    // 1 makes the factor equal the envelope, 0 ignores it and -1 turns it round: a level of 0.5
    // gives 0.5, 1 and 1.5. With the default rows envelope 1 counts twice, so a level of 0.5
    // leaves a quarter.
    auto Frame = [&](Integer F, Single E1, Single E2) __attribute__((always_inline)) {
      const Single S1 = B1[F] * A1 * (D11 * E1 + D12 * E2);
      const Single S2 = B2[F] * A2 * (D21 * E1 + D22 * E2);
      Single Left = S1 * PanL0 + S2 * PanL1;
      Single Right = S1 * PanR0 + S2 * PanR1;
      Chain.Run(*V, Left, Right);
      const Single G = (1.0f - (1.0f - E1) * AmpEnv1) * (1.0f - (1.0f - E2) * AmpEnv2) * Base;
      Mix[2 * F] += Left * G;
      Mix[2 * F + 1] += Right * G;
    };
    if (V->FEnv1.Steady() && V->FEnv2.Steady()) {
      // A held note: the envelopes give one level for the whole block.
      V->FEnv1.Process();
      V->FEnv2.Process();
      const Single E1 = V->FEnv1.FLevel, E2 = V->FEnv2.FLevel;
      if (!Chain.ShapeFirst && !Chain.Filter1 && !Chain.ShapeBetween && !Chain.Filter2) {
        // Nothing between the models and the mix: the frame's sums with
        // their block-constant factors taken out, in the frame's order of
        // operations, so the result is the frame's to the bit; four frames
        // at a time where the processor has SSE.
        const Single G = (1.0f - (1.0f - E1) * AmpEnv1) * (1.0f - (1.0f - E2) * AmpEnv2) * Base;
        const Single K1 = D11 * E1 + D12 * E2, K2 = D21 * E1 + D22 * E2;
        if (Both) {
          Integer F = 0;
#if defined(__SSE__)
          const __m128 VA1 = _mm_set1_ps(A1), VK1 = _mm_set1_ps(K1), VA2 = _mm_set1_ps(A2), VK2 = _mm_set1_ps(K2);
          const __m128 VG = _mm_set1_ps(G);
          const __m128 VL0 = _mm_set1_ps(PanL0), VL1 = _mm_set1_ps(PanL1);
          const __m128 VR0 = _mm_set1_ps(PanR0), VR1 = _mm_set1_ps(PanR1);
          // Whole groups of four only; the scalar loop below finishes the rest, so 50 frames are
          // 48 here and 2 there.
          for (; F + 4 <= Frames; F += 4) {
            // Keep the order of the multiplications: floating-point results depend on it, and the
            // scalar loop and Frame group them in the same way.
            const __m128 S1 = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(B1 + F), VA1), VK1);
            const __m128 S2 = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(B2 + F), VA2), VK2);
            const __m128 L = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(S1, VL0), _mm_mul_ps(S2, VL1)), VG);
            const __m128 R = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(S1, VR0), _mm_mul_ps(S2, VR1)), VG);
            Single* M = Mix + 2 * F;
            // Unpacking interleaves the sides into the mix layout: the low half gives L0 R0 L1 R1,
            // the high half L2 R2 L3 R3. The unaligned loads and stores are needed because the
            // vectors promise no 16-byte alignment.
            _mm_storeu_ps(M, _mm_add_ps(_mm_loadu_ps(M), _mm_unpacklo_ps(L, R)));
            _mm_storeu_ps(M + 4, _mm_add_ps(_mm_loadu_ps(M + 4), _mm_unpackhi_ps(L, R)));
          }
#endif
          for (; F < Frames; ++F) {
            const Single S1 = B1[F] * A1 * K1, S2 = B2[F] * A2 * K2;
            Mix[2 * F] += (S1 * PanL0 + S2 * PanL1) * G;
            Mix[2 * F + 1] += (S1 * PanR0 + S2 * PanR1) * G;
          }
        } else {
          // Model 2 is silent: its term adds an exact zero.
          Integer F = 0;
#if defined(__SSE__)
          const __m128 VA1 = _mm_set1_ps(A1), VK1 = _mm_set1_ps(K1), VG = _mm_set1_ps(G);
          const __m128 VL = _mm_set1_ps(PanL0), VR = _mm_set1_ps(PanR0);
          for (; F + 4 <= Frames; F += 4) {
            const __m128 S1 = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(B1 + F), VA1), VK1);
            const __m128 L = _mm_mul_ps(_mm_mul_ps(S1, VL), VG);
            const __m128 R = _mm_mul_ps(_mm_mul_ps(S1, VR), VG);
            Single* M = Mix + 2 * F;
            _mm_storeu_ps(M, _mm_add_ps(_mm_loadu_ps(M), _mm_unpacklo_ps(L, R)));
            _mm_storeu_ps(M + 4, _mm_add_ps(_mm_loadu_ps(M + 4), _mm_unpackhi_ps(L, R)));
          }
#endif
          for (; F < Frames; ++F) {
            const Single S1 = B1[F] * A1 * K1;
            Mix[2 * F] += S1 * PanL0 * G;
            Mix[2 * F + 1] += S1 * PanR0 * G;
          }
        }
      } else {
        for (Integer F = 0; F < Frames; ++F) Frame(F, E1, E2);
      }
    } else {
      // While either envelope is moving, both are stepped before each frame, so their levels
      // change per sample and nothing can be factored out.
      for (Integer F = 0; F < Frames; ++F) {
        V->FEnv1.Process();
        V->FEnv2.Process();
        Frame(F, V->FEnv1.FLevel, V->FEnv2.FLevel);
      }
    }

    V->FAge += FSamplesPerMs;
    // With equal ages the later voice wins. The choice is made before the finish test, so a voice
    // that ends in this block can still be the oldest.
    if (!Oldest || V->FAge >= Oldest->FAge) Oldest = V;
    V->FollowAge();
    // Both envelopes must have finished, even if one has no depth anywhere. The models get their
    // note-off before the voice goes idle, because idle voices are skipped from the next block on.
    if (V->FEnv1.Finished() && V->FEnv2.Finished()) {
      for (TDSPSTK_Instrmnt* M : {V->FModel1.get(), V->FModel2.get()})
        if (M) M->NoteOff(0);
      V->FState = kVoiceIdle;
    }
  }
  FOldestVoice = Oldest;
  FSignal = FOutputPresent;
  // With no sounding voice nothing is copied, and FSignal at 0 is what tells that this block has
  // no output.
  if (FOutputPresent && !FOutputs.empty() && FOutputs[0].OutputSum) {
    std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
    std::copy_n(FMixBlock.begin(), std::min(Out.size(), FMixBlock.size()), Out.begin());
  }
}

// ---- The two bases ------------------------------------------------------------------

TInstrXSeriesStatic::TInstrXSeriesStatic() : TInstrXSeriesBase(true) {}

// Whatever is created here must be usable as a TDSPSTK_Voice2, since the base converts its voices
// with static_cast, which does no check at run time.
TDSPXVoice* TInstrXSeriesStatic::CreateVoice(Integer) { return new TDSPSTK_Voice2Static; }

TInstrXSeries::TInstrXSeries() : TInstrXSeriesBase(false) {}

TDSPXVoice* TInstrXSeries::CreateVoice(Integer) { return new TDSPSTK_Voice2; }
