/*
 * Replaces the template's oscillator mix with a phase-modulation scheme. For each voice BeginVoice
 * picks up the oscillators, BeginRun renders a stretch of oscillator 1 into Run, and Frame turns
 * those samples one at a time into phase shifts for the other two before handing their sum to the
 * voice chain. Two records placed after the template's table set FAmpEnvDepth, which the hooks are
 * given at each block.
 */
#include "instruments/templatecards/yvsynth.h"

#include <cmath>

#include "dsp/base/dspbase.h"
#include "instruments/templatecards/tablepatch.h"
#include "instruments/templatecards/ampenvhooks.h"

namespace InstrXDegreeSynth3 {

namespace {
constexpr Integer kTemplateCount = 119;  // TemplateParamCount(3)
const TAddedRecord kAdded[] = {
    {"Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
    {"Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
};

// The waveform at its phase shifted by Shift cycles, times its amplitude;
// the phase then advances from where it was.
inline Single ShiftedSample(TDSPOscillator& Osc, Single Shift) {
  TDSPBaseOscillator& O = *Osc.FOscillator;
  const Single Kept = O.FPhase;
  O.WaveAt(Kept + Shift * O.FAmplitude);
  // Putting the phase back first keeps the shift out of the running phase, so it acts on this one
  // sample and never adds up into a pitch change.
  O.FPhase = Kept;
  O.AdvancePhase();
  return O.FOut;
}
}  // namespace

struct TZQPSynth3::THooks : TAmpEnvHooks {
  const TZQPSynth3& Card;
  TDSPOscillator* Osc[3] = {};

  static constexpr bool kOwnFrame = true;

  bool Sines = false;  // oscillators 2 and 3 play the plain sine: they run together

  template <Integer N>
  void BeginVoice(TDSPSynthVoice1&, const Single (&)[3], TDSPOscillator* (&VoiceOsc)[N]) {
    for (Integer K = 0; K < N && K < 3; ++K) Osc[K] = VoiceOsc[K];
    Sines = AllPlainSines(Osc + 1, 2);
  }
  // Oscillator 1 depends on nothing of the frame: it renders a run first.
  Single Run[kTemplateRun] = {};
  // Position in Run, which Frame moves on by one; a run must therefore be begun before its frames
  // and hold at least as many samples.
  Integer Next = 0;
  void BeginRun(TDSPSynthVoice1&, Integer Count) {
    Osc[0]->RenderSamples(Run, Count);
    Next = 0;
  }
  void Frame(TDSPSynthVoice1& V, const TVoiceChain& Chain, Single Y1, Single Y2, Single& Left,
             Single& Right) {
    const auto& S = Card.FOsc[0];
    const Single B = (S.EnvDepth[0] * Y1 + S.EnvDepth[1] * Y2) * Run[Next++];
    // Back to radians after whole turns are dropped: B = 10 is 572.96 degrees, less one turn
    // 212.96, so R is about 3.717.
    const Single R = YVReducedDegrees(B) * 0.017453292f;
    Single O2, O3;
    if (Sines) {
      const TDSPBaseOscillator &X = *Osc[1]->FOscillator, &Y = *Osc[2]->FOscillator;
      // The same shifts as in the other branch, each scaled by its own oscillator's amplitude.
      const Single Phases[2] = {X.FPhase + std::cos(R) * X.FAmplitude, Y.FPhase + std::sin(R) * Y.FAmplitude};
      ProcessSinesAtPhases(Osc + 1, Phases, 2);
      O2 = Osc[1]->FOut;
      O3 = Osc[2]->FOut;
    } else {
      O2 = ShiftedSample(*Osc[1], std::cos(R));
      O3 = ShiftedSample(*Osc[2], std::sin(R));
    }
    Left = Right = (O2 + O3) * 0.5f;
    Chain.Run(V, Left, Right);
  }
};

TZQPSynth3::TZQPSynth3() {
  FParamCount = 129;
  FName = "YVSynth";
  FLabel = FName;
  FDescription =
      "The output of osc1 is mapped to it's x,y co-ordinates in the unit circle , and the results are "
      "used as the phases for Osc2 and Osc3 . Use the osc-amt parameters to control the sound .";
  FPresetFile = "XYVSynth3.pch";
  FHelpContext = 1321;
}

void TZQPSynth3::DefineSynthParameters() {
  TTCInstr3Osc::DefineSynthParameters();
  AddRecords(*this, kTemplateCount, kAdded);
  // 129 - 119 - 2 leaves eight reserved records, 121 to 128.
  AddReservedRecords(*this, kTemplateCount + 2, FParamCount - kTemplateCount - 2);
}

void TZQPSynth3::DispatchParameter(Integer Index) {
  TTCInstr3Osc::DispatchParameter(Index);
  // The template passes over these indices because they lie past its table; a value of 50 at 119
  // gives a first depth of 0.5.
  if (Index == kTemplateCount || Index == kTemplateCount + 1)
    FAmpEnvDepth[Index - kTemplateCount] = ParameterValue(Index) * 0.01f;
}

void TZQPSynth3::RenderBlock() {
  ApplyPolyphony();
  THooks Hooks{{{FMasterGain}, FAmpEnvDepth, false}, *this};
  RenderVoices<3>(Hooks);
}

}  // namespace InstrXDegreeSynth3

TToneCellHandle NewCardForYVSynth() { return (new InstrXDegreeSynth3::TZQPSynth3)->GetHandle(); }
