/*
 * Adds two envelope-depth records to a subtractive template of any size and renders the template
 * with hooks that apply those depths to the voices. One class template serves four oscillator
 * counts, and the named cards on top of it only set their names, preset files and a flag.
 * FuzzSynth extends the one-oscillator case further: it puts five clipping records over reserved
 * ones and passes hooks that clip both channels between the filters. Each define or dispatch step
 * calls its base first, then handles its own indices.
 */
#include "instruments/templatecards/zqpsynth.h"

#include "instruments/templatecards/tablepatch.h"
#include "instruments/templatecards/ampenvhooks.h"

namespace {

constexpr Integer kAddedCount = 10;  // two depths and eight reserved records

const TAddedRecord kAmpEnv[] = {
    {"Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
    {"Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
};

}  // namespace

template <class TBase>
TZQPSynthOf<TBase>::TZQPSynthOf() {
  // With one oscillator this is 77 + 10 = 87 records, with six 182 + 10 = 192.
  this->FParamCount = TemplateCount() + kAddedCount;
  this->FHelpContext = 1263;
}

template <class TBase>
void TZQPSynthOf<TBase>::DefineSynthParameters() {
  TBase::DefineSynthParameters();
  const Integer T = TemplateCount();
  AddRecords(*this, T, kAmpEnv);
  AddReservedRecords(*this, T + 2, kAddedCount - 2);
}

template <class TBase>
void TZQPSynthOf<TBase>::DispatchParameter(Integer Index) {
  TBase::DispatchParameter(Index);
  const Integer T = TemplateCount();
  // Without this early return, a card with FLevelsBeforeVelocity set would reload both depths on
  // every parameter change.
  if (Index != T && Index != T + 1) return;
  for (Integer K = 0; K < 2; ++K)
    if (FLevelsBeforeVelocity || Index == T + K)
      FAmpEnvDepth[K] = this->ParameterValue(T + K) * 0.01f;
}

template <class TBase>
void TZQPSynthOf<TBase>::RenderBlock() {
  this->ApplyPolyphony();
  TAmpEnvHooks Hooks{{this->FMasterGain}, FAmpEnvDepth, FLevelsBeforeVelocity};
  this->RenderWith(Hooks);
}

// The member bodies are visible only here, so a template base not listed would leave its card
// without them at link time.
template class TZQPSynthOf<TTCInstr1Osc>;
template class TZQPSynthOf<TTCInstr2Osc>;
template class TZQPSynthOf<TTCInstr3Osc>;
template class TZQPSynthOf<TTCInstr6Osc>;

namespace {
template <class TCard>
void Name(TCard& Card, const char* Name, const char* PresetFile) {
  Card.FName = Name;
  Card.FLabel = Name;
  Card.FPresetFile = PresetFile;
}
}  // namespace

InstrZQPSynth1::TZQPSynth1::TZQPSynth1() { Name(*this, "ZQPSynth1", "ZQPSynth1.pch"); }
InstrZQPSynth2::TZQPSynth2::TZQPSynth2() {
  Name(*this, "ZQPSynth2", "ZQPSynth2.pch");
  // Changes two things at once: the hooks get the flag at each block, and DispatchParameter
  // reloads both depths together.
  FLevelsBeforeVelocity = true;
}
InstrZQPSynth3::TZQPSynth3::TZQPSynth3() { Name(*this, "ZQPSynth3", "ZQPSynth3.pch"); }
InstrZQPSynth6::TZQPSynth6::TZQPSynth6() { Name(*this, "ZQPSynth6", "ZQPSynth6.pch"); }

// ---- FuzzSynth ----------------------------------------------------------------------

namespace instrZQPSynthDist1 {

namespace {
// 56 + 21 template records for one oscillator end at index 76, the depths take 77 and 78.
constexpr Integer kDistortion = 79;  // after the two depths
const TAddedRecord kClipRecords[] = {
    {"Distortion", 11, 0, 1, 1, 0, "Turns distortion on or off"},
    {"Min", 46, -1024, 1024, -50, 1, "Samples with amplitudes less than this will be reset"},
    {"MinRst", 46, -1024, 1024, -100, 1, "Value that samples below min will become"},
    {"Max", 46, -1024, 1024, 10, 1, "Samples with amplitudes greater than this will be reset"},
    {"MaxRst", 46, -1024, 1024, 350, 1, "Value that samples above max will become"},
};
}  // namespace

TZQPSynth1::TZQPSynth1() {
  Name(*this, "FuzzSynth", "ZQPFuzzSynth1.pch");
  FDescription = "Synthesizer with threshold clipping distortion per voice";
  FHelpContext = 1320;
}

namespace {
struct TFuzzHooks : TAmpEnvHooks {
  const TZQPSynth1& Fuzz;
  void BetweenFilters(Single& Left, Single& Right) const {
    // With the default limits a left sample of 0.2 becomes 3.5 and a right one of 0.05 stays as it
    // is; the channels are clipped independently.
    if (!Fuzz.FDistortionOn) return;
    Left = Fuzz.Clip(Left);
    Right = Fuzz.Clip(Right);
  }
};
}  // namespace

void TZQPSynth1::RenderBlock() {
  ApplyPolyphony();
  TFuzzHooks Hooks{{{FMasterGain}, FAmpEnvDepth, FLevelsBeforeVelocity}, *this};
  RenderVoices<1>(Hooks);
}

void TZQPSynth1::DefineSynthParameters() {
  TZQPSynthOf<TTCInstr1Osc>::DefineSynthParameters();
  // Has to follow the base call, which fills 79 to 86 with reserved records; these five replace 79
  // to 83 and leave 84 to 86 reserved.
  AddRecords(*this, kDistortion, kClipRecords);
}

void TZQPSynth1::DispatchParameter(Integer Index) {
  TZQPSynthOf<TTCInstr1Osc>::DispatchParameter(Index);
  if (Index < kDistortion || Index > kDistortion + 4) return;
  // Taken only for the clipping records, after the base dispatch has returned, and held while the
  // setting is read and stored.
  TCardLockGuard Guard(*this);
  const Integer V = ParameterValue(Index);
  // Scaled in double, so that "Max" 10 is the Single nearest 0.1, as a
  // sample of 0.1 is.
  const Single X = static_cast<Single>(V * 0.01);
  switch (Index - kDistortion) {
    // Only exactly 1 switches the clipping on.
    case 0: FDistortionOn = V == 1 ? 1 : 0; break;
    case 1: FClipMin = X; break;
    case 2: FClipMinReset = X; break;
    case 3: FClipMax = X; break;
    default: FClipMaxReset = X; break;
  }
}

}  // namespace instrZQPSynthDist1

// ---- Factories ----------------------------------------------------------------------

TToneCellHandle NewCardForZQPSynth1() { return (new InstrZQPSynth1::TZQPSynth1)->GetHandle(); }
TToneCellHandle NewCardForZQPSynth2() { return (new InstrZQPSynth2::TZQPSynth2)->GetHandle(); }
TToneCellHandle NewCardForZQPSynth3() { return (new InstrZQPSynth3::TZQPSynth3)->GetHandle(); }
TToneCellHandle NewCardForZQPSynth6() { return (new InstrZQPSynth6::TZQPSynth6)->GetHandle(); }
TToneCellHandle NewCardForFuzzSynth() { return (new instrZQPSynthDist1::TZQPSynth1)->GetHandle(); }
