// "QNFMSynth2": the two-oscillator subtractive template whose oscillators
// each bend their own phase. Every sample the voice's phase accumulator of
// an oscillator passes three sine-feedback stages, whose depths follow the
// envelopes, the LFOs and fixed amounts, and the oscillator's waveform is
// read at the result. The voice output is further scaled by an
// envelope-depth gain and the note velocity.
#pragma once

#include <cmath>

#include "dsp/oscillators/cyclesine.h"
#include "instruments/templates/instrtemplates.h"

constexpr const char* kQNFMSynth2LibraryName = "KQQNFMSYNTH2LIBXVX.DLL";

// Three stages x := sin(2 pi x) d_k x (|sin(2 pi x) d_k| x with Rectify),
// each result kept as a Single; the result is not wrapped. The stages were
// designed with an extended-precision sine that gives 0 beyond its range;
// the double-precision cycle sine gives the same Singles (beyond the range
// a Single phase is a whole cycle, whose sine is 0) at a fraction of the
// cost, and it runs for every oscillator sample.
inline Single QNPhaseFeedback(Single X, const Single (&Depth)[3], bool Rectify) {
  for (Single D : Depth) {
    const double Y = SinCycles(X) * D;
    X = static_cast<Single>((Rectify ? std::fabs(Y) : Y) * X);
  }
  return X;
}

// QNPhaseFeedback of two oscillators' phases at once, their sines taken
// together; the same values as one at a time.
inline void QNPhaseFeedback2(Single (&X)[2], const Single (&Depth)[2][3], const bool (&Rectify)[2]) {
  for (Integer J = 0; J < 3; ++J) {
    const TDouble2 S = SinCycles(TDouble2{X[0], X[1]});
    for (Integer K = 0; K < 2; ++K) {
      const double Y = S[K] * Depth[K][J];
      X[K] = static_cast<Single>((Rectify[K] ? std::fabs(Y) : Y) * X[K]);
    }
  }
}

namespace InstrFMQN2OSC {

// The two-oscillator voice with the card's own phase accumulators.
class TQN2Voice : public TDSPSynthVoice2 {
 public:
  Single FPhase[2] = {};      // cycles
  Single FPhaseStep[2] = {};  // cycles per sample
};

class TToneCellInstrument : public TTCInstr2Osc {
 public:
  TToneCellInstrument();

  Single FAmpEnvDepth[2] = {1.0f, 0.0f};
  // [oscillator][stage]
  Single FModAmt[2][3] = {{0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f}};
  Single FModEnv1[2][3] = {{1, 1, 1}, {1, 1, 1}};
  Single FModEnv2[2][3] = {};
  Single FModLfo[2][3] = {};
  Byte FModAbs[2] = {1, 1};
  Byte FModLfoAbs[2] = {1, 1};
  Single FMaxPhase = 1.0f;
  Single FPhaseDiff = 1.0f;

  void RenderBlock() override;
  TDSPXVoice* CreateVoice(Integer Index) override;
  void StartVoice(Integer Index) override;
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;

 private:
  struct THooks;
};

}  // namespace InstrFMQN2OSC

TToneCellHandle NewCardForQNFMSynth2();
