/*
 * Parameter changes are scaled into a routing matrix and two gain depths, and RenderBlock passes
 * both to the template's voice renderer through THooks. BeginVoice must have gathered a voice's
 * six oscillators before Frame runs, since Frame drives them itself. A frame turns the outputs
 * kept in the voice into phase offsets, runs the oscillators, then stores their new weighted
 * outputs for the next frame. The first oscillator's output alone goes on through panning and the
 * voice chain.
 */
#include "instruments/templatecards/kqfmsynth6.h"

#include <string>

#include "instruments/templatecards/tablepatch.h"
#include "instruments/templatecards/ampenvhooks.h"

namespace InstrKQFMSynth6 {

namespace {
// Lower indices belong to the template. Records 182 and 183 are the envelope depths and 184 to 219
// the 36 routings, which makes the 220 of FParamCount.
constexpr Integer kTemplateCount = 182;  // TemplateParamCount(6)
// A routing record of 500 gives 0.5 cycle of phase per unit of output, the limit of 10000 gives 10
// cycles.
constexpr Single kRoutingScale = 0.001f;
const TAddedRecord kAmpEnv[] = {
    {"Amp->Env1", 53, -100, 100, 100, 0, "Amplitude to Envelope"},
    {"Amp->Env2", 53, -100, 100, 0, 0, "Amplitude to Envelope"},
};
}  // namespace

struct TKQFMSynth6::THooks : TAmpEnvHooks {
  const TKQFMSynth6& Card;
  TDSPOscillator* Osc[6] = {};

  static constexpr bool kOwnFrame = true;

  bool Sines = false;  // all six play the plain sine: they run together

  template <Integer N>
  void BeginVoice(TDSPSynthVoice1&, const Single (&)[3], TDSPOscillator* (&VoiceOsc)[N]) {
    for (Integer K = 0; K < N && K < 6; ++K) Osc[K] = VoiceOsc[K];
    Sines = AllPlainSines(Osc, 6);
  }

  void Frame(TDSPSynthVoice1& V, const TVoiceChain& Chain, Single Y1, Single Y2, Single& Left,
             Single& Right) {
    // The cast holds because CreateVoice makes every voice of this card a TKQFM6Voice.
    Single* Last = static_cast<TKQFM6Voice&>(V).FLastOut;
    // Every sum from the previous frame's outputs before any oscillator runs.
    Single M[6];
    for (Integer J = 0; J < 6; ++J) {
      Single S = 0;
      for (Integer I = 0; I < 6; ++I) S += Last[I] * Card.FRouting[I][J];
      M[J] = S;
    }
    for (Integer J = 0; J < 6; ++J) Osc[J]->FPhaseOffset = M[J];
    if (Sines)
      ProcessSinesWithPhaseOffsets(Osc, 6);
    else
      for (Integer J = 0; J < 6; ++J) Osc[J]->ProcessWithPhaseOffset();
    for (Integer J = 0; J < 6; ++J) {
      const auto& S = Card.FOsc[static_cast<size_t>(J)];
      // The envelope weighting is stored with the output, so an oscillator's modulation of the
      // others fades with its own envelopes.
      Last[J] = Osc[J]->FOut * (S.EnvDepth[0] * Y1 + S.EnvDepth[1] * Y2);
    }
    Left = Last[0] * Card.FOsc[0].PanLeft;
    Right = Last[0] * Card.FOsc[0].PanRight;
    Chain.Run(V, Left, Right);
  }
};

TKQFMSynth6::TKQFMSynth6() {
  FParamCount = 220;
  FName = "KQFMSynth6";
  FLabel = FName;
  FDescription =
      "Six oscillators that are routable as modulators into each other , with all standard synth stuff "
      "as well . This synth is perfect for big FM bass sounds . Only Osc1 is heard .";
  FPresetFile = "KQFMSynth6.pch";
  FHelpContext = 1310;
}

TDSPXVoice* TKQFMSynth6::CreateVoice(Integer) { return new TKQFM6Voice; }

void TKQFMSynth6::DefineSynthParameters() {
  TTCInstr6Osc::DefineSynthParameters();
  // This has to come before the routing records are added, or it would also clear the 1 that marks
  // the chain routings.
  for (TToneCellController& C : FControllers) C.Flag = 0;
  AddRecords(*this, kTemplateCount, kAmpEnv);
  for (Integer I = 1; I <= 6; ++I)
    for (Integer J = 1; J <= 6; ++J) {
      const std::string Name = "OSC" + std::to_string(I) + "->OSC" + std::to_string(J);
      // Only the chain in which each oscillator modulates the one before it
      // is randomised.
      const TAddedRecord R{Name.c_str(), 53, -10000, 10000, 0, static_cast<Byte>(J == I - 1 ? 1 : 0),
                           "Oscillator routing"};
      AddRecords(*this, RoutingIndex(I, J), std::span(&R, 1));
    }
}

void TKQFMSynth6::DispatchParameter(Integer Index) {
  if (Index < kTemplateCount) {
    TTCInstr6Osc::DispatchParameter(Index);
    return;
  }
  if (Index >= FParamCount) return;
  const Single V = static_cast<Single>(ParameterValue(Index));
  if (Index < RoutingIndex(1, 1)) {
    FAmpEnvDepth[Index - kTemplateCount] = V * 0.01f;
    return;
  }
  const Integer R = Index - RoutingIndex(1, 1);
  // Rows are sources and columns targets: index 190 gives R = 6, hence FRouting[1][0], the record
  // OSC2->OSC1.
  FRouting[R / 6][R % 6] = V * kRoutingScale;
}

void TKQFMSynth6::RenderBlock() {
  ApplyPolyphony();
  THooks Hooks{{{FMasterGain}, FAmpEnvDepth, false}, *this};
  RenderVoices<6>(Hooks);
}

}  // namespace InstrKQFMSynth6

TToneCellHandle NewCardForKQFMSynth6() { return (new InstrKQFMSynth6::TKQFMSynth6)->GetHandle(); }
