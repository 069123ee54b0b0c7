// "YVSynth": the three-oscillator subtractive template in which oscillator 1
// is not heard: its envelope-weighted output is an angle in radians, the
// point (cos, sin) of that angle on the unit circle shifts the phases of
// oscillators 2 and 3, and their mono sum is the signal. The voice output is
// scaled by an envelope-depth gain and the note velocity.
#pragma once

#include "instruments/templates/instrtemplates.h"

constexpr const char* kYVSynthLibraryName = "YVFMSYNTH1LIB.DLL";

// Angle B (radians) reduced by whole turns in degrees, as the card does
// before cos and sin: the result is within one turn either side of zero.
inline Single YVReducedDegrees(Single B) {
  const Single D = B * 57.29578f;
  const Integer Turns = DSPRoundEven(D) / 360;  // truncated towards zero
  return D - 360.0f * static_cast<Single>(Turns);
}

namespace InstrXDegreeSynth3 {

class TZQPSynth3 : public TTCInstr3Osc {
 public:
  TZQPSynth3();

  Single FAmpEnvDepth[2] = {1.0f, 0.0f};

  void RenderBlock() override;
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;

 private:
  struct THooks;
};

}  // namespace InstrXDegreeSynth3

TToneCellHandle NewCardForYVSynth();
