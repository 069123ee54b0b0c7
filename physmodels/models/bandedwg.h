// A banded waveguide after the Synthesis ToolKit's BandedWG: each mode of a
// bar, glass or bowl is a band, a normalised two-pole band-pass in a loop
// with an integer delay one period of the mode long. The bands are struck
// (a pluck writes into every loop) or bowed (the bow table, driven by the
// bow's velocity less the bands' sum). Four presets set the mode ratios.
#pragma once

#include <algorithm>

#include "dsp/stk/stkbase.h"
#include "physmodels/blocks/blocklocals.h"
#include "physmodels/blocks/modelsteps.h"
#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

class TDSPSTK_BandedWG : public TDSPSTK_Instrmnt {
 public:
  static constexpr SmallInt kMaxModes = 17;
  // Notes above this play at it.
  static constexpr Single kHighestHz = 1568;

  TDSPSTK_BandedWG();

  bool FDoPluck = true;
  bool FTrackVelocity = false;
  SmallInt FNModes = 4;
  SmallInt FPresetModes = 4;
  TDSPSTK_BowTabl FBowTable;
  TDSPSTK_ADSR FAdsr;
  TDSPSTK_BiQuad FBandpass[kMaxModes];
  TDSPSTK_DElay FDelay[kMaxModes];
  Single FMaxVelocity = 0;
  Single FModes[kMaxModes] = {};
  Single FFreakency = 220;  // the frequency a preset is tuned to
  Single FBaseGain = 0.999f;
  Single FGains[kMaxModes] = {};
  Single FIntegrationConstant = 0;
  Single FVelocityInput = 0;
  Single FBowVelocity = 0, FBowTarget = 0, FBowPosition = 0;

  void NoteOn(Single Frequency, Single Amplitude) override;
  void NoteOff(Single Amplitude) override;
  void SetFrequency(Single Frequency) override;
  // 1 loop gain, 2 bow pressure (0 strikes), 4 bow motion, 11 integration,
  // 16 preset, 64 strike (below 65) or bow, 65 velocity tracking, 128 bow
  // velocity.
  void ControlChange(SmallInt Number, Single Value) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void InitState() override;

  // 1 tuned bar, 2 glass harmonica, 3 Tibetan bowl, any other the uniform bar.
  void SetPreset(SmallInt Preset);
  void Pluck(Single Amplitude);
  void StartBowing(Single Amplitude, Single Rate);
  void StopBowing(Single Rate);

  void Process() final {
    Single E = 0;
    if (!FDoPluck) {
      FVelocityInput = FIntegrationConstant * FVelocityInput;
      for (SmallInt K = 0; K < FNModes; ++K) FVelocityInput += FBaseGain * FDelay[K].FOut;
      if (FTrackVelocity) {
        FBowVelocity = FBowVelocity * 0.9995f + FBowTarget;
        FBowTarget *= 0.995f;
      } else {
        FAdsr.Tick();
        FBowVelocity = FMaxVelocity * FAdsr.FOut;
      }
      E = FBowVelocity - FVelocityInput;
      FBowTable.FIn = E;
      FBowTable.TDSPSTK_BowTabl::Process();
      E = E * FBowTable.FOut / static_cast<Single>(FNModes);
    }
    Single Sum = 0;
    for (SmallInt K = 0; K < FNModes; ++K) {
      TDSPSTK_BiQuad& B = FBandpass[K];
      B.FIn = E + FGains[K] * FDelay[K].FOut;
      B.TDSPSTK_BiQuad::Process();
      FDelay[K].FIn = B.FOut;
      FDelay[K].TDSPSTK_DElay::Process();
      Sum += B.FOut;
    }
    FOut = 8.0f * Sum;
  }
  // Frames of Process into Out. Struck, the bands do not meet until their
  // sum, so each band runs the whole block with its state in locals and
  // adds into Out in the order of Process's sum.
  void ProcessBlock(Single* Out, Integer Frames) {
    if (!FDoPluck || Frames <= 0) {
      for (Integer F = 0; F < Frames; ++F) {
        Process();
        Out[F] = FOut;
      }
      return;
    }
    const Single E = 0;
    std::fill_n(Out, Frames, 0.0f);
    for (SmallInt K = 0; K < FNModes; ++K) {
      TBiQuadLocal B(FBandpass[K]);
      TDelayLocal D(FDelay[K]);
      const Single G = FGains[K];
      for (Integer F = 0; F < Frames; ++F) {
        const Single Y = B.Tick(E + G * D.Out);
        D.Tick(Y);
        Out[F] += Y;
      }
      B.Store();
      D.Store();
    }
    for (Integer F = 0; F < Frames; ++F) Out[F] = 8.0f * Out[F];
    FOut = Out[Frames - 1];
  }
};
