// "QNFMSynth": the two-oscillator subtractive template rendering a mono FM
// voice. Oscillator 1 is the carrier; oscillator 2 lends its waveform to
// three modulators that read it at phases taken from the carrier's own
// (ratio 1:1) and are combined with the carrier phase in one of four
// routings. Each modulator's depth is a fixed depth plus both envelopes; the
// voice output is scaled by an envelope-depth gain and the note velocity.
#pragma once

#include "instruments/templates/instrtemplates.h"

constexpr const char* kQNFMSynthLibraryName = "KQQNFMSYNTH1LIBXVX.DLL";

// The modulator routings of "FM Route"; 4 and above mean none.
enum : Byte {
  kQNRouteChain = 0,      // O(M(M(M)))
  kQNRouteSumInside = 1,  // O(M(M+M))
  kQNRouteSum = 2,        // O(M+M+M)
  kQNRouteMixed = 3,      // O(M+M(M))
};

// The carrier phase q from the carrier phase P, modulator depths M[0..2]
// (modulators 1..3) and the modulator waveform W (cycles in, value out). A
// modulator whose depth is not above 0 takes no part.
template <class TWave>
Single QNComposedPhase(Byte Route, Single P, const Single (&M)[3], TWave&& W) {
  switch (Route) {
    case kQNRouteChain: {
      const Single A = M[2] > 0 ? W(P) * M[2] + P : P;
      const Single B = M[1] > 0 ? W(A) * M[1] + P : P;
      return M[0] > 0 ? W(B) * M[0] + P : P;
    }
    case kQNRouteSumInside: {
      Single A = M[2] > 0 ? W(P) * M[2] + P : P;
      if (M[1] > 0) A = A + W(P) * M[1];
      return M[0] > 0 ? W(A) * M[0] + P : P;
    }
    case kQNRouteSum: {
      Single Q = M[2] > 0 ? W(P) * M[2] + P : P;
      if (M[1] > 0) Q = Q + W(P) * M[1];
      if (M[0] > 0) Q = Q + W(P) * M[0];
      return Q;
    }
    case kQNRouteMixed: {
      const Single A = M[2] > 0 ? W(P) * M[2] + P : P;
      Single Q = M[1] > 0 ? W(A) * M[1] + P : P;
      if (M[0] > 0) Q = Q + W(P) * M[0];
      return Q;
    }
    default: return P;
  }
}

namespace InstrQNFM2Osc2 {

class TQNVoice : public TDSPSynthVoice2 {
 public:
  Single FPhase1 = 0;      // carrier phase, cycles in [0, 1)
  Single FPhaseStep1 = 0;  // cycles per sample
};

class TToneCellInstrument : public TTCInstr2Osc {
 public:
  TToneCellInstrument();

  Byte FModRoute = 0;
  Single FModDepth[3] = {64 / 127.0f, 64 / 127.0f, 64 / 127.0f};
  Single FModEnv1[3] = {};
  Single FModEnv2[3] = {};
  Single FAmpEnvDepth[2] = {1.0f, 0.0f};

  void RenderBlock() override;
  TDSPXVoice* CreateVoice(Integer Index) override;
  void RetriggerVoice(Integer Index) override;
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;

 private:
  struct THooks;
};

}  // namespace InstrQNFM2Osc2

TToneCellHandle NewCardForQNFMSynth();
