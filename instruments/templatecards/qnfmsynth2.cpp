/*
 * Two oscillators are read at phases that the voice accumulates and a sine feedback bends.
 * DispatchParameter stores the amounts, envelope and LFO shares and wrap limits, and RenderBlock
 * hands them to the template's voice loop through THooks. For a voice, BeginVoice first fixes the
 * stage depths and phase steps. Oscillator is then called per oscillator and sample, number 0
 * before number 1, because the call for 0 bends both phases. The accumulators themselves stay
 * unbent, so the feedback shapes the waveform without changing the rate at which they advance.
 */
#include "instruments/templatecards/qnfmsynth2.h"

#include <algorithm>
#include <cmath>

#include "instruments/templatecards/tablepatch.h"
#include "instruments/templatecards/ampenvhooks.h"

namespace InstrFMQN2OSC {

namespace {

// The 32 added records run from 98 to 129, matching the 130 of FParamCount. DispatchParameter
// finds its targets by position, so the order of kAdded and the index arithmetic there have to
// change together.
constexpr Integer kTemplateCount = 98;  // TemplateParamCount(2)
// This and kTwoPi are the upper limits of the two wrap settings, FMaxPhase and FPhaseDiff.
constexpr Single kPi = 3.1415927f;
constexpr Single kTwoPi = 6.2831855f;

const char* const kModAmtText = "Amplitude to apply to modulation waveform";
const char* const kModEnvText = "Amount of envelope to apply to modulator";
const char* const kModLfoText = "Amount of LFO to apply to modulator";
const char* const kAbsText = "Use only absolute values of modulator amplitudes";
const char* const kLfoAbsText = "Use only absolute values of LFO output";

// Records 98..129.
const TAddedRecord kAdded[] = {
    {"Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
    {"Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
    {"Mod1.1Amt", 8, -1000, 1000, 75, 1, kModAmtText},
    {"Mod2.1Amt", 8, -1000, 1000, 75, 1, kModAmtText},
    {"Mod1.2Amt", 8, -1000, 1000, 75, 1, kModAmtText},
    {"Mod2.2Amt", 8, -1000, 1000, 75, 1, kModAmtText},
    {"Mod1.3Amt", 8, -1000, 1000, 75, 1, kModAmtText},
    {"Mod2.3Amt", 8, -1000, 1000, 75, 1, kModAmtText},
    {"Mod1.1Env1", 8, -128, 127, 64, 1, kModEnvText},
    {"Mod1.2Env1", 8, -128, 127, 64, 1, kModEnvText},
    {"Mod1.3Env1", 8, -128, 127, 64, 1, kModEnvText},
    {"Mod1.1ENV2", 8, -128, 127, 0, 1, kModEnvText},
    {"Mod1.2ENV2", 8, -128, 127, 0, 1, kModEnvText},
    {"Mod1.3ENV2", 8, -128, 127, 0, 1, kModEnvText},
    {"Mod2.1Env1", 8, -128, 127, 64, 1, kModEnvText},
    {"Mod2.2Env1", 8, -128, 127, 64, 1, kModEnvText},
    {"Mod2.3Env1", 8, -128, 127, 64, 1, kModEnvText},
    {"Mod2.1ENV2", 8, -128, 127, 0, 1, kModEnvText},
    {"Mod2.2ENV2", 8, -128, 127, 0, 1, kModEnvText},
    {"Mod2.3ENV2", 8, -128, 127, 0, 1, kModEnvText},
    {"Mod1LFO1", 8, -1000, 1000, 0, 0, kModLfoText},
    {"Mod2LFO1", 8, -1000, 1000, 0, 0, kModLfoText},
    {"Mod1LFO2", 8, -1000, 1000, 0, 0, kModLfoText},
    {"Mod2LFO2", 8, -1000, 1000, 0, 0, kModLfoText},
    {"Mod1LFO3", 8, -1000, 1000, 0, 0, kModLfoText},
    {"Mod2LFO3", 8, -1000, 1000, 0, 0, kModLfoText},
    {"Mod1.*Abs", 11, 0, 1, 1, 1, kAbsText},
    {"Mod2.*Abs", 11, 0, 1, 1, 1, kAbsText},
    {"Mod1.*LFOAbs", 11, 0, 1, 1, 0, kLfoAbsText},
    {"Mod2.*LFOAbs", 11, 0, 1, 1, 0, kLfoAbsText},
    {"MaxPhase", 46, 100, 320, 100, 0, "Maximum phase - sort of sync adjustment"},
    {"PhaseDiff", 46, 100, 640, 100, 0, "Phase Difference - sort of sync adjustment"},
};

const char* const kCutoffTo[] = {"Cutoff to ENV1", "Cutoff to ENV2", "Cutoff to LFO1", "Cutoff to LFO2",
                                 "Cutoff to LFO3"};

// How this card's copy of the two-oscillator table differs from the template's.
const TRecordPatch kPatches[] = {
    {4, nullptr, "Master gain , useful for faint instruments that need lots of volume ."},
    {5, nullptr, "Master tune , saves lots of manual transposing ."},
    {11, "Env1 Attack"}, {12, "Env1 Decay"}, {13, "Env1 Sustain"}, {14, "Env1 Release"},
    {15, "Env2 Attack"}, {16, "Env2 Decay"}, {17, "Env 2 Sustain"}, {18, "Env2 Release"},
    {19, nullptr, nullptr, -1, 0, 0, 0}, {20, nullptr, nullptr, -1, 0, 0, 0},
    {21, nullptr, nullptr, -1, 0, 0, 0}, {22, nullptr, nullptr, -1, 0, 0, 0},
    {23, nullptr, nullptr, -1, 0, 0, 0}, {24, nullptr, nullptr, -1, 0, 0, 0},
    {31, "Filter1 On/Off", "Turns Filter1 On and Off"},
    {32, "Filter1 Type"},
    {36, "Filter1->Env1", kCutoffTo[0]}, {37, "Filter1->ENV2", kCutoffTo[1]},
    {38, "Filter1->LFO1", kCutoffTo[2]}, {39, "Filter1->LFO2", kCutoffTo[3]},
    {40, "Filter1->LFO3", kCutoffTo[4]},
    {41, "Filter2 On/Off", "Turns Filter2 On and Off"},
    {42, "Filter2 Type"},
    {46, "Filter2->Env1", kCutoffTo[0]}, {47, "Filter2->ENV2", kCutoffTo[1]},
    {48, "Filter2->LFO1", kCutoffTo[2]}, {49, "Filter2->LFO2", kCutoffTo[3]},
    {50, "Filter2->LFO3", kCutoffTo[4]},
    {54, nullptr, "Reset phase of LFO on new note"},
    {58, nullptr, "Reset phase of LFO on new note"},
    {62, nullptr, "Reset phase of LFO on new note"},
    {56, nullptr, "Selects which waveform to generate."},
    {60, nullptr, "Selects which waveform to generate."},
    {63, "SHAPE", "Voice independent shaper"},
    {64, "SHAPE AMT", "Shape factor"},
    {65, "SHAPE TYPE", "Shape Type"},
    {66, "SHAPE ROUT", nullptr, 8},
    {67, "FM METHOD"},
    // Oscillator 1's LFO pitch depths may be negative.
    {68, nullptr, "Modulate pitch with LFO", 53, -100, 100},
    {70, nullptr, "Modulate pitch with LFO", 53, -100, 100},
    {72, nullptr, "Modulate pitch with LFO", 53, -100, 100},
    {88, nullptr, nullptr, 27}, {89, nullptr, nullptr, 27}, {90, nullptr, nullptr, 27},
    {94, nullptr, "OSC1 Amplitude to ENV1"},
    {96, nullptr, "OSC1 Amplitude to ENV2"},
};

}  // namespace

// Unlike a card that sets kOwnFrame, this one replaces the oscillator step and leaves the rest of
// the frame to the template. The pointer and the arrays are scratch for the voice being rendered.
// What must last from block to block lives in TQN2Voice.
struct TToneCellInstrument::THooks : TAmpEnvHooks {
  TToneCellInstrument& Card;
  TQN2Voice* Voice = nullptr;
  Single Depth[2][3] = {};

  template <Integer N>
  void BeginVoice(TDSPSynthVoice1& V, const Single (&L)[3], TDSPOscillator* (&Osc)[N]) {
    Voice = static_cast<TQN2Voice*>(&V);
    // The depths hold for the block; the envelope levels are those the
    // previous block left.
    const Single E1 = V.FEnv1.FLevel, E2 = V.FEnv2.FLevel;
    for (Integer K = 0; K < 2; ++K) {
      // The three LFO contributions are summed before the absolute value is taken, so LFOs of
      // opposite sign can still cancel: 0.5 and -0.8 give 0.3 when rectified, not 1.3.
      Single S = Card.FModLfo[K][0] * L[0] + Card.FModLfo[K][1] * L[1] + Card.FModLfo[K][2] * L[2];
      if (Card.FModLfoAbs[K]) S = std::fabs(S);
      Voice->FPhaseStep[K] = Osc[K]->FOscillator->FPhaseStep;
      // The amount scales the envelope and LFO shares together, so an amount of 0 silences a stage
      // whatever the others are. With the default shares, E1 = 0.5 and no LFO, the depth is (0.5 *
      // 1 + 0 + 0) * 0.75 = 0.375.
      for (Integer J = 0; J < 3; ++J)
        Depth[K][J] = (E1 * Card.FModEnv1[K][J] + E2 * Card.FModEnv2[K][J] + S) * Card.FModAmt[K][J];
    }
  }
  static constexpr bool kPlainOscillators = false;
  Single Bent[2] = {};  // the frame's bent phases, both taken with oscillator 1's
  Single Oscillator(TDSPSynthVoice1&, Integer K, TDSPOscillator& Osc) {
    // Bending both phases in one call lets their sines be computed together. The call for
    // oscillator 1 relies on the Bent[1] left here, taken before either accumulator advanced.
    if (K == 0) {
      Bent[0] = Voice->FPhase[0];
      Bent[1] = Voice->FPhase[1];
      const bool Rectify[2] = {Card.FModAbs[0] != 0, Card.FModAbs[1] != 0};
      // Bent holds copies that are replaced stage by stage. For a phase of 0.25 and depths of
      // 0.375, the first stage gives 1 * 0.375 * 0.25 = 0.09375 and the second about 0.0195. A
      // phase of 0 stays 0 through all the stages.
      QNPhaseFeedback2(Bent, Depth, Rectify);
    }
    // The waveform oscillator's own phase step is overwritten next frame.
    Osc.ProcessAtPhase(Bent[K]);
    Single& P = Voice->FPhase[K];
    P += Voice->FPhaseStep[K];
    // The wrap subtracts FPhaseDiff once and need not land in [0, 1). With both settings at 1, a
    // phase of 1.02 becomes 0.02. With FMaxPhase at 3 and FPhaseDiff at 1 it becomes a loop
    // between about 2 and 3, and with FMaxPhase at 1 and FPhaseDiff at 6 the phase drops to about
    // -5 and climbs back.
    if (P > Card.FMaxPhase) P -= Card.FPhaseDiff;
    return Osc.FOut;
  }
};

TToneCellInstrument::TToneCellInstrument() : TTCInstr2Osc(2) {
  FParamCount = 130;
  FName = "QNFMSynth2";
  FLabel = FName;
  FDescription =
      "Alternative FM algorhythm - use the random button on the parameters editor to create distorted "
      "instruments with this .";
  FPresetFile = "QNFMSynth2.pch";
  FHelpContext = 1323;
}

TDSPXVoice* TToneCellInstrument::CreateVoice(Integer) { return new TQN2Voice; }

void TToneCellInstrument::StartVoice(Integer Index) {
  TTCInstr2Osc::StartVoice(Index);
  // Both accumulators restart together, so the oscillators begin a started voice in phase with
  // each other. The test skips an index that has no voice.
  if (auto* V = static_cast<TQN2Voice*>(Voice(Index))) V->FPhase[0] = V->FPhase[1] = 0;
}

void TToneCellInstrument::DefineSynthParameters() {
  TTCInstr2Osc::DefineSynthParameters();
  // The patches rewrite records the base call has just defined, so they cannot run before it.
  ApplyRecordPatches(*this, kPatches);
  AddRecords(*this, kTemplateCount, kAdded);
}

void TToneCellInstrument::DispatchParameter(Integer Index) {
  if (Index < kTemplateCount) {
    // The render sets the amplitudes every block.
    const TTemplateSlot S = TemplateSlot(Index, FOscCount);
    if (S.Role == TTemplateRole::Amount) {
      // A record of 50 is stored as 0.5. Returning here keeps the template's own handling of this
      // role from running, while its other roles go on to the base class.
      FOsc[static_cast<size_t>(S.Osc)].Amount = ParameterValue(Index) * 0.01f;
      return;
    }
    TTCInstr2Osc::DispatchParameter(Index);
    return;
  }
  if (Index >= FParamCount) return;
  // The guard is taken for this card's own records, after the template's have been passed on.
  TCardLockGuard Guard(*this);
  const Single V = static_cast<Single>(ParameterValue(Index));
  const Integer I = Index - kTemplateCount;
  if (I < 2) {
    FAmpEnvDepth[I] = V * 0.01f;
  } else if (I < 8) {  // amounts alternate between the oscillators
    // I = 5 gives oscillator 1 and stage 1, both counted from 0, which is the record Mod2.2Amt.
    FModAmt[(I - 2) % 2][(I - 2) / 2] = V * 0.01f;
  } else if (I < 20) {  // three shares per oscillator and envelope
    const Integer J = I - 8;
    // Six records per oscillator split into three stages for each envelope. I = 18 gives J = 10,
    // so Osc = 1, Env = 1 and Stage = 1, the record Mod2.2ENV2. The divisor makes a value of 64 a
    // share of 1 and the lower limit of -128 a share of -2.
    const Integer Osc = J / 6, Env = (J % 6) / 3, Stage = J % 3;
    (Env == 0 ? FModEnv1 : FModEnv2)[Osc][Stage] = V / 64.0f;
  } else if (I < 26) {
    // The oscillator alternates fastest here too, but the second index is the LFO: I = 23 sets
    // FModLfo[1][1], the record Mod2LFO2. The full range of 1000 gives a share of 1.
    FModLfo[(I - 20) % 2][(I - 20) / 2] = V * 0.001f;
  } else if (I < 28) {
    FModAbs[I - 26] = V > 0 ? 1 : 0;
  } else if (I < 30) {
    FModLfoAbs[I - 28] = V > 0 ? 1 : 0;
  } else if (I == 30) {
    // The record reaches 320, but 3.2 is held at kPi. The lower limit of 1 lets the phase pass
    // through at least one full cycle before it wraps.
    FMaxPhase = std::clamp(V * 0.01f, 1.0f, kPi);
  } else {
    // The record's top value of 640 gives 6.4, held at kTwoPi. The lower limit of 1 ensures that a
    // wrap always moves the phase back by at least a cycle.
    FPhaseDiff = std::clamp(V * 0.01f, 1.0f, kTwoPi);
  }
}

void TToneCellInstrument::RenderBlock() {
  ApplyPolyphony();
  // Building the hooks anew for every block lets a changed master gain take effect by the next
  // block at the latest.
  THooks Hooks{{{FMasterGain}, FAmpEnvDepth, true}, *this};
  RenderVoices<2>(Hooks);
}

}  // namespace InstrFMQN2OSC

TToneCellHandle NewCardForQNFMSynth2() { return (new InstrFMQN2OSC::TToneCellInstrument)->GetHandle(); }
