/*
 * A mono FM voice is computed from two waveforms and one phase that the voice keeps itself.
 * DispatchParameter turns the added records into route, depths and envelope shares, which THooks
 * reads while RenderBlock runs the template's voice loop. BeginVoice picks up the oscillators and
 * the carrier's phase step, and has to precede Frame. Frame then derives the three depths from the
 * envelope levels, composes the carrier phase, reads the carrier there and sends the sample
 * through the voice chain.
 */
#include "instruments/templatecards/qnfmsynth.h"

#include <cmath>

#include "instruments/templatecards/tablepatch.h"
#include "instruments/templatecards/ampenvhooks.h"

namespace InstrQNFM2Osc2 {

namespace {

// The twelve added records take indices 98 to 109, matching the 110 of FParamCount, and
// DispatchParameter decodes them by their position in kAdded.
constexpr Integer kTemplateCount = 98;  // TemplateParamCount(2)
const char* const kModEnvText = "Amount of envelope to apply to modulator";

const TAddedRecord kAdded[] = {
    {"FM Route", 52, 0, 4, 0, 1, "States the order in which the modulators are applied"},
    {"Mod1 Depth", 53, -127, 127, 64, 1, "Modulator depth"},
    {"Mod2 Depth", 53, -127, 127, 64, 1, "Modulator depth"},
    {"Mod3 Depth", 53, -127, 127, 64, 1, "Modulator depth"},
    {"Mod1->Env1", 53, -127, 127, 0, 1, kModEnvText},
    {"Mod2->Env1", 53, -127, 127, 0, 1, kModEnvText},
    {"Mod3->Env1", 53, -127, 127, 0, 1, kModEnvText},
    {"Mod1->Env2", 53, -127, 127, 0, 1, kModEnvText},
    {"Mod2->Env2", 53, -127, 127, 0, 1, kModEnvText},
    {"Mod3->Env2", 53, -127, 127, 0, 1, kModEnvText},
    {"Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
    {"Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
};

const TRecordPatch kPatches[] = {
    {4, nullptr, "Master gain , useful for faint instruments that need lots of volume ."},
    {5, nullptr, nullptr, 29},
    {7, "Use first note envelopes", ""},
    {8, nullptr, "Number of voices"},
    {9, nullptr, "Glide time in milliseconds"},
    {66, nullptr, nullptr, 8},
    {67, "FM METHOD"},
    {88, nullptr, nullptr, 27}, {89, nullptr, nullptr, 27}, {90, nullptr, nullptr, 27},
    {94, nullptr, "OSC1 Amplitude to ENV1"},
    {96, nullptr, "OSC1 Amplitude to ENV2"},
};

// A waveform oscillator's value at phase X, without its amplitude.
inline Single WaveAt(TDSPOscillator& Osc, Single X) { return Osc.FOscillator->WaveAt(X); }

}  // namespace

struct TToneCellInstrument::THooks : TAmpEnvHooks {
  const TToneCellInstrument& Card;
  TQNVoice* Voice = nullptr;
  TDSPOscillator* Carrier = nullptr;
  TDSPOscillator* Modulator = nullptr;

  static constexpr bool kOwnFrame = true;

  template <Integer N>
  void BeginVoice(TDSPSynthVoice1& V, const Single (&)[3], TDSPOscillator* (&Osc)[N]) {
    Voice = static_cast<TQNVoice*>(&V);
    Carrier = Osc[0];
    Modulator = Osc[1];
    Voice->FPhaseStep1 = Carrier->FOscillator->FPhaseStep;
  }
  void Frame(TDSPSynthVoice1& V, const TVoiceChain& Chain, Single Y1, Single Y2, Single& Left,
             Single& Right) {
    Single M[3];
    // With the default depth of 64 and no envelope share, M is 64 / 127, about 0.504. A negative
    // envelope share can pull the sum to 0 or below, which drops that modulator for the frame.
    for (Integer K = 0; K < 3; ++K) M[K] = Y1 * Card.FModEnv1[K] + Card.FModDepth[K] + Y2 * Card.FModEnv2[K];
    Single& P = Voice->FPhase1;
    // P itself is not altered by the modulation, so the carrier's pitch does not drift. For
    // example, with route 2, P = 0.25, a waveform value of 1 there and depths 0.5, 0 and -0.2, Q
    // is 0.75.
    const Single Q = QNComposedPhase(Card.FModRoute, P, M, [this](Single X) { return WaveAt(*Modulator, X); });
    Single S = WaveAt(*Carrier, Q);
    Chain.RunLeft(V, S);
    Left = Right = S;
    // The loop keeps the phase in [0, 1) even for steps above one cycle: 0.9 + 1.3 = 2.2 wraps to
    // 0.2.
    P += Voice->FPhaseStep1;
    while (P >= 1) P -= 1;
  }
};

TToneCellInstrument::TToneCellInstrument() : TTCInstr2Osc(2) {
  FParamCount = 110;
  FName = "QNFMSynth";
  FLabel = FName;
  FDescription = "Experimental FM type synthesis ...";
  FPresetFile = "QNFMSynth1.pch";
  FHelpContext = 1322;
}

TDSPXVoice* TToneCellInstrument::CreateVoice(Integer) { return new TQNVoice; }

// A legato note-on does not retrigger, so the carrier phase runs on.
void TToneCellInstrument::RetriggerVoice(Integer Index) {
  TTCInstr2Osc::RetriggerVoice(Index);
  // A null voice stays null through the cast, so the test covers it.
  if (auto* V = static_cast<TQNVoice*>(Voice(Index))) V->FPhase1 = 0;
}

void TToneCellInstrument::DefineSynthParameters() {
  TTCInstr2Osc::DefineSynthParameters();
  // The patches address template records, the highest being 96, so the base call has to define
  // them first.
  ApplyRecordPatches(*this, kPatches);
  AddRecords(*this, kTemplateCount, kAdded);
}

void TToneCellInstrument::DispatchParameter(Integer Index) {
  if (Index < kTemplateCount) {
    TTCInstr2Osc::DispatchParameter(Index);
    return;
  }
  if (Index >= FParamCount) return;
  TCardLockGuard Guard(*this);
  const Integer I = Index - kTemplateCount;
  const Single V = static_cast<Single>(ParameterValue(Index));
  if (I == 0) {
    FModRoute = static_cast<Byte>(ParameterValue(Index) & 0xFF);
  } else if (I < 4) {
    FModDepth[I - 1] = V / 127.0f;
  } else if (I < 7) {
    FModEnv1[I - 4] = V / 127.0f;
  } else if (I < 10) {
    // Index 105 gives I = 7 and sets FModEnv2[0], the record Mod1->Env2.
    FModEnv2[I - 7] = V / 127.0f;
  } else {
    // A change to either record refreshes both depths, a value of 100 giving 1.0.
    FAmpEnvDepth[0] = ParameterValue(kTemplateCount + 10) * 0.01f;
    FAmpEnvDepth[1] = ParameterValue(kTemplateCount + 11) * 0.01f;
  }
}

void TToneCellInstrument::RenderBlock() {
  ApplyPolyphony();
  // The true flag makes Levels return the envelope levels before the velocity scale, while Gain
  // still multiplies the voice gain by the velocity.
  THooks Hooks{{{FMasterGain}, FAmpEnvDepth, true}, *this};
  RenderVoices<2>(Hooks);
}

}  // namespace InstrQNFM2Osc2

TToneCellHandle NewCardForQNFMSynth() { return (new InstrQNFM2Osc2::TToneCellInstrument)->GetHandle(); }
