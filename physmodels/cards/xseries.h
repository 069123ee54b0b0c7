// The two card bases of the physical-model instruments. Both keep the
// two-oscillator template's voice (two envelopes, three LFOs, a filter and
// a shaper pair, two transposers) but play two physical models in place of
// the oscillators, with a parameter table and a mix of their own.
//
// TInstrXSeriesStatic gives a model its pitch once, in a note-on at the
// start of the note. TInstrXSeries sets the frequency at the start and then
// once per block from glide, pitch attack and release, master tune, bend,
// two pitch envelopes and three pitch LFOs.
//
// A card module adds its model class, the names of its model rows and the
// control numbers they go to.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "instruments/templates/instrtemplates.h"
#include "rack/voices/stkvoices.h"

// What one row of the physical-model tables means. Osc is the model (0, 1),
// Sub the envelope, LFO or the model row (0..6: parameters A to E and two
// spare rows).
enum class TXRole : Byte {
  None,
  Gain, Tune, Fine, FirstEnv, Voices, Glide, BendRange,
  Amount, Pan,
  EnvAttack, EnvDecay, EnvSustain, EnvRelease,
  Model, VibFrq, VibGain,
  OscTune, OscFine, Diatonic,
  ShapeOn, ShapeAmt, ShapeType, ShapeRoute,
  FilterOn, FilterType, Cutoff, Q, Bandwidth,
  CutoffLfo, CutoffEnv, EnvDepth,
  LfoFreq, LfoWave, LfoAmp, LfoReset,
  AmpLfo, ModType, PitchLfo, PitchEnv,
  AttackStart, AttackEnd, AttackTime, ReleaseEnd, ReleaseTime,
  AmpEnv,
};

struct TXRow {
  TXRole Role = TXRole::None;
  Integer Osc = 0;
  Integer Sub = 0;
};

constexpr Integer kXSeriesStaticParams = 84;
constexpr Integer kXSeriesParams = 106;
// Rows per model block that a card may fill: parameters A to E, two spare.
constexpr Integer kXModelRows = 7;

// The model rows of a card: what control number each of the rows A..E
// and the spare rows of a block goes to (0 sends nothing), and the factor
// on the Hz the vibrato-frequency rows send. A card whose models have no
// vibrato may give its vibrato-frequency row a control of its own, which
// gets the row's plain value.
struct TXModelControls {
  SmallInt Numbers[kXModelRows];
  Single VibratoFactor = 1;
  SmallInt VibFrqNumber = 0;
};

// One row a card module puts into the base's table.
struct TXCardRow {
  Integer Index;
  const char* Name;
  SmallInt Kind;
  Integer Min, Max, Default;
  Byte Flag;
  const char* Description;
};

// What row Index of the static (Static true) or non-static table means.
TXRow XSeriesRow(Integer Index, bool Static);
// The index of a row in the table, -1 when the table has no such row.
Integer XSeriesIndex(bool Static, TXRole Role, Integer Osc = 0, Integer Sub = 0);

class TInstrXSeriesBase : public TTCInstr2Osc {
 public:
  // Card working values, set by DispatchParameter, read by RenderBlock.
  Single FGain = 1.0f;
  Single FMasterTune = 0;  // semitones
  Single FAmount[2] = {0.9f, 0};
  Single FPanLeft[2] = {0.5f, 0.5f}, FPanRight[2] = {0.5f, 0.5f};
  Single FEnvDepth[2][2] = {{1, 0}, {1, 0}};  // [model][envelope]
  Single FAmpLfo[2][3] = {};                  // [model][LFO]
  Single FAmpEnv[2] = {1, 0};
  Byte FFilterOn = 0;
  Single FCutoffHz = 4096;
  Single FCutoffEnv[2] = {};
  Single FCutoffLfo[3] = {};                  // Hz per LFO unit
  Byte FShapeOn = 0;
  SmallInt FShapeRoute = 0;                   // 0 shapers before the filters, 1 after
  Integer FGlideLength = 0;                   // samples
  Byte FPitchMode = 1;                        // 1 pitch, 0 frequency
  Single FPitchLfo[2][3] = {};
  Single FPitchEnv[2][2] = {};
  Single FAttackStart[2] = {}, FAttackEnd[2] = {}, FAttackLength[2] = {};
  Single FReleaseEnd[2] = {}, FReleaseLength[2] = {};
  TDSPXVoice* FOldestVoice = nullptr;       // the sounding voice of greatest age, last block

  bool IsStatic() const { return FStatic; }
  TXRow Row(Integer Index) const { return XSeriesRow(Index, FStatic); }
  Integer IndexOf(TXRole Role, Integer Osc = 0, Integer Sub = 0) const {
    return XSeriesIndex(FStatic, Role, Osc, Sub);
  }
  TDSPSTK_Voice2* XVoice(Integer I) const { return static_cast<TDSPSTK_Voice2*>(Voice(I)); }

  // ---- Card operations ----
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;
  void KeyChanged() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 protected:
  explicit TInstrXSeriesBase(bool Static);

  // Runs the models of one voice for Frames frames into the two buffers;
  // model 2 only when Both. Card modules replace it with a loop over their
  // own model class, so the per-sample step is not a virtual call.
  virtual void RenderModels(TDSPSTK_Voice2& V, Single* Out1, Single* Out2, Integer Frames, bool Both);
  // Flattened: the model's step is inlined into the loop, so the loop holds
  // no call and its loads of the blocks' buffers and coefficients can
  // stay in registers.
  template <class TModel>
  __attribute__((flatten)) static void RenderModelsOf(TDSPSTK_Voice2& V, Single* Out1, Single* Out2, Integer Frames, bool Both) {
    auto* M1 = static_cast<TModel*>(V.FModel1.get());
    auto* M2 = static_cast<TModel*>(V.FModel2.get());
    if constexpr (requires { M1->ProcessBlock(Out1, Frames); }) {
      // A model with a block step of its own.
      M1->ProcessBlock(Out1, Frames);
      if (Both) M2->ProcessBlock(Out2, Frames);
      return;
    }
    for (Integer F = 0; F < Frames; ++F) {
      M1->TModel::Process();
      Out1[F] = M1->FOut;
    }
    if (!Both) return;
    for (Integer F = 0; F < Frames; ++F) {
      M2->TModel::Process();
      Out2[F] = M2->FOut;
    }
  }

  using TModelControls = TXModelControls;
  // Sends row Index to the model of its block in every voice when it is a
  // model, vibrato-frequency or vibrato-gain row: ControlChange(number, raw
  // value), the vibrato frequency as number 11 in Hz times the card's
  // vibrato factor; with a factor of 0 the vibrato rows send nothing.
  void DispatchModelRow(Integer Index, const TModelControls& Controls);
  // Sets one row of the table (the card modules' rows).
  void DefineRow(Integer Index, const std::string& Name, SmallInt Kind, Integer Min, Integer Max,
                 Integer Default, Byte Flag, const std::string& Description);
  void DefineRows(std::span<const TXCardRow> Rows);

 private:
  void Retune(Integer Osc);
  void ApplyPitch(TDSPSTK_Voice2& V, const Single (&L)[3]);

  bool FStatic;
  std::vector<Single> FModelBuf1, FModelBuf2;
};

class TInstrXSeriesStatic : public TInstrXSeriesBase {
 public:
  TInstrXSeriesStatic();
  TDSPXVoice* CreateVoice(Integer Index) override;
};

class TInstrXSeries : public TInstrXSeriesBase {
 public:
  TInstrXSeries();
  TDSPXVoice* CreateVoice(Integer Index) override;
};
