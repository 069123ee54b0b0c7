// "KQFMSynth6": the six-oscillator subtractive template with a 6 x 6 routing
// matrix. Every oscillator's output of the previous sample, weighted by the
// matrix, is added to the phase of every oscillator (itself included); only
// oscillator 1 is heard. The voice output is scaled by an envelope-depth
// gain and the note velocity.
#pragma once

#include "instruments/templates/instrtemplates.h"

constexpr const char* kKQFMSynth6LibraryName = "KQFMSYNTH6LIB.DLL";

namespace InstrKQFMSynth6 {

// The six-oscillator voice with each oscillator's last weighted output, the
// matrix input of the next sample. Kept across notes.
class TKQFM6Voice : public TDSPSynthVoice6 {
 public:
  Single FLastOut[6] = {};
};

class TKQFMSynth6 : public TTCInstr6Osc {
 public:
  TKQFMSynth6();

  Single FAmpEnvDepth[2] = {1.0f, 0.0f};
  Single FRouting[6][6] = {};  // [source][target], cycles of phase per unit of output

  void RenderBlock() override;
  TDSPXVoice* CreateVoice(Integer Index) override;
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;

  // The index of the routing record from oscillator Source to Target (1-based).
  static constexpr Integer RoutingIndex(Integer Source, Integer Target) {
    return 184 + 6 * (Source - 1) + (Target - 1);
  }

 private:
  struct THooks;
};

}  // namespace InstrKQFMSynth6

TToneCellHandle NewCardForKQFMSynth6();
