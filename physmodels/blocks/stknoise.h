// The excitation sources of the wind, reed and bowed models, after the
// Synthesis ToolKit's Noise and BowTable: a noise source of ten kinds and
// the bow table. The jet and reed tables live in dsp/stk/stktables.h,
// where the modular engine reaches them too.
#pragma once

#include <cstdint>

#include "dsp/oscillators/dsprandom.h"
#include "dsp/stk/stkbase.h"
#include "dsp/stk/stktables.h"

// Noise kinds 0..32; 10 and above play as kind 0. Kinds 1, 2, 7 and 8 scale
// by the level (range x 0.02), kind 0 by the range; kinds 3 to 6 run the
// source's own seed; the even kinds 2, 4, 6 and 8 are smoothed.
class TDSPSTK_Noise : public TDSPSTK_Stk {
 public:
  TDSPSTK_Noise();

  Integer FRange = 1000;
  Single FLevel = 20;
  uint32_t FSeed = 1;
  int8_t FKind = 0;
  Single FNewWeight = 0.25f;   // smoothing: weight of the new value
  Single FLastWeight = 0.75f;  // and of the previous output
  // The uniform random numbers of the kinds that draw them. Each source
  // keeps its own, as every kernel of the render does, so voices never
  // contend for one shared generator on the audio thread.
  TDSPRandom FRandom;

  void SetRange(Integer Range);
  // The byte is read as signed: negative kinds become 0, kinds above 32
  // become 32.
  void SetNoiseType(Byte Kind);
  // One sample of the selected kind into Out. Models call this.
  void Tick() { (this->*FTick)(); }
  // Always the kind-0 formula.
  void Process() override { TickRange(); }

 private:
  using TTickRoutine = void (TDSPSTK_Noise::*)();
  TTickRoutine FTick = &TDSPSTK_Noise::TickRange;

  Single Uniform() { return FRandom.Next(); }
  Single SeedValue() const;
  void Smooth(Single X) { FOut = FNewWeight * X + FLastWeight * FOut; }

  void TickRange();
  void TickLevel();
  void TickLevelSmooth();
  void TickSeed();
  void TickSeedSmooth();
  void TickSeed5();
  void TickSeed6();
  void TickTilted();
  void TickTiltedSmooth();
  void TickPlain();
};

// y = (|(x + offset) slope| + 0.75)^-4, at most 1.
class TDSPSTK_BowTabl : public TDSPSTK_Stk {
 public:
  Single FOffset = 0;
  Single FSlope = 0.1f;
  void SetSlope(Single Slope) { FSlope = Slope; }
  void Process() override;
};
