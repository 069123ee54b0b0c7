// A rectilinear two-dimensional waveguide mesh after the Synthesis
// ToolKit's Mesh2D: up to 12 x 12 scattering junctions joined by unit
// delays, two alternating sets of wave variables, one-pole loss filters on
// two edges and reflecting far edges. A note is an impulse at the input
// junction; the far corner is the output. The note's pitch plays no part.
#pragma once

#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkfilters.h"

class TDSPSTK_Mesh2D : public TDSPSTK_Instrmnt {
 public:
  static constexpr Integer kMax = 12;

  TDSPSTK_Mesh2D();

  Integer FNX = 4, FNY = 4;
  Integer FXInput = 0, FYInput = 0;
  TDSPSTK_OnePole FFilterX[kMax];  // on the y = 0 edge, one per x
  TDSPSTK_OnePole FFilterY[kMax];  // on the x = 0 edge, one per y
  Single FV[kMax - 1][kMax - 1] = {};
  // [set][x][y]: the set read at an even count and the one read at an odd.
  Single FVXP[2][kMax][kMax] = {}, FVXM[2][kMax][kMax] = {}, FVYP[2][kMax][kMax] = {}, FVYM[2][kMax][kMax] = {};
  Integer FCounter = 0;

  // Adds the amplitude at the input junction; the frequency is not used.
  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single) override {}
  // 1 input position, 2 size along x, 4 along y, 11 decay.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;
  void Process() final {
    const Integer Read = FCounter & 1;
    FOut = Tick(Read, Read ^ 1);
    ++FCounter;
  }

  void SetNX(Integer N);
  void SetNY(Integer N);
  void SetDecay(Single Factor);
  void SetInputPosition(Single XFactor, Single YFactor);
  // The junctions and waves; the filters keep their state.
  void ClearMesh();

 private:
  // Reads set R and writes set W; returns the waves leaving the far corner.
  Single Tick(Integer R, Integer W);
};
