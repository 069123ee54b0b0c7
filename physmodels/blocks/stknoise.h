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
  // One sample of the selected kind into Out. Models call this every
  // sample, so it is inline (forced: the model loops must stay free of
  // calls for their filters' state to stay in registers): a switch the
  // branch predictor settles on.
  __attribute__((always_inline)) void Tick() { Step(*this); }
  // Always the kind-0 formula.
  void Process() override { TickRange(*this); }

  // The step on anything with the source's fields: the source itself, or a
  // block loop's copy of them in locals (TNoiseLocal), which the compiler
  // keeps in registers where the source's own members would be reloaded
  // after every store into an output buffer.
  template <class S>
  __attribute__((always_inline)) static void Step(S& N) {
    switch (N.FKind) {
      case 1: N.FOut = Signed(N) * N.FLevel; break;
      case 2: Smooth(N, Signed(N) * N.FLevel); break;
      case 3:
        N.FSeed = N.FSeed * 1234567u + 890123u;
        N.FOut = SeedValue(N.FSeed);
        break;
      case 4:
        N.FSeed = N.FSeed * 1234567u + 890123u;
        Smooth(N, SeedValue(N.FSeed));
        break;
      case 5:
        N.FSeed = (N.FSeed * 1672311291u + 268528396u) * 4321u;
        N.FOut = SeedValue(N.FSeed);
        break;
      case 6:
        N.FSeed = (((N.FSeed * 100000u) >> 1) + 1000000u) * 2u;
        Smooth(N, SeedValue(N.FSeed));
        break;
      case 7: N.FOut = Tilt(Signed(N)) * N.FLevel; break;
      case 8: Smooth(N, Tilt(Signed(N)) * N.FLevel); break;
      case 9: N.FOut = Signed(N); break;
      default: TickRange(N); break;
    }
  }

 private:
  template <class S>
  static Single Signed(S& N) {
    return 2.0f * N.FRandom.Next() - 1.0f;
  }
  static Single SeedValue(uint32_t Seed) {
    return static_cast<Single>(static_cast<double>(Seed) / 4294967295.0 * 0.9999999 * 2.0 - 1.0);
  }
  template <class S>
  static void Smooth(S& N, Single X) {
    N.FOut = N.FNewWeight * X + N.FLastWeight * N.FOut;
  }
  // The positive half doubled, the negative half halved.
  static Single Tilt(Single Y) { return Y >= 0 ? Y * 2.0f : Y * 0.5f; }
  template <class S>
  static void TickRange(S& N) {
    // A whole number 0..99999 from the uniform draw.
    Integer I = static_cast<Integer>(static_cast<double>(N.FRandom.Next()) * 100000.0);
    if (I > 99999) I = 99999;
    N.FOut = static_cast<Single>(I) * 2.0f / static_cast<Single>(N.FRange + 1) - 1.0f;
  }
};

// y = (|(x + offset) slope| + 0.75)^-4, at most 1.
class TDSPSTK_BowTabl : public TDSPSTK_Stk {
 public:
  Single FOffset = 0;
  Single FSlope = 0.1f;
  void SetSlope(Single Slope) { FSlope = Slope; }
  void Process() override;
};
