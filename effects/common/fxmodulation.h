// What the modulation and pitch cards share: the LFO stepped once per block,
// fractional reads of a delay line, whether the input carried signal in
// this cycle, and a pair of mono DSP blocks run one per channel.
#pragma once

#include <cmath>

#include "dsp/oscillators/dsposcillator.h"
#include "effects/common/fxcommon.h"
#include "foundation/base/qnmath.h"

// The parameterless factory of a card class.
template <class Card>
TToneCellHandle FXMakeCard() {
  return (new Card())->GetHandle();
}

// An LFO clocked at the card's control rate and stepped once per block.
// The control rate is ten steps per block-ms, so a rate in Hz is given
// ten times over to sound at that rate.
class TFXBlockLfo {
 public:
  TDSPOscillator Osc;

  void SetSampleRate(const TToneCellBase& Card) { Osc.SetSampleRate(Card.FControlRate, Card.FBlockMs); }
  // The row value of a "Freq" row: a fractional note number.
  void SetRateNote(Integer Note) { Osc.SetFrequency(NoteToFrequency(static_cast<Single>(Note)) * 10.0f); }
  void SetWave(Integer Wave) { Osc.SetWaveType(static_cast<Single>(Wave)); }
  void SetAmplitude(Single A) { Osc.SetAmplitude(A); }
  // One step; the value holds for the whole block.
  Single Step() {
    Osc.Process();
    return Osc.FOut;
  }
};

// A card with one block LFO, clocked at the card's control rate.
template <class Base>
class TFXLfoCard : public Base {
 public:
  TFXBlockLfo FLfo;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override {
    Base::SetSampleRate(SampleRate, BlockMs);
    FLfo.SetSampleRate(*this);
  }
};

// R brought into [0, Length) by whole lengths (a position far outside
// takes several).
inline Single FXWrapPosition(Single R, Integer Length) {
  const Single L = static_cast<Single>(Length);
  if (Length <= 0) return 0;
  if (R < 0 || R >= L) {
    R -= std::floor(R / L) * L;
    if (R >= L || R < 0) R = 0;  // rounding at the very edge
  }
  return R;
}

// The line at a fractional position in [0, Length): the two cells around
// it, the last one followed by the first.
inline Single FXReadLinear(const Single* Line, Integer Length, Single R) {
  const Integer I = static_cast<Integer>(R);
  const Integer J = I + 1 == Length ? 0 : I + 1;
  const Single F = R - static_cast<Single>(I);
  return (1.0f - F) * Line[I] + F * Line[J];
}

// A card that knows whether any linked card delivered signal in this
// cycle. Rendered directly, without the rack's input gathering, it takes
// its input as delivered.
template <class Base>
class TFXInputAware : public Base {
 public:
  bool FInputPresent = true;
  bool GatherInputs() override {
    FInputPresent = Base::GatherInputs();
    return FInputPresent;
  }
};

// Two mono blocks with the same settings, the left channel through one and
// the right through the other; Dry and Wet mix each with its input (the
// blocks that mix inside themselves run with Dry 0 and Wet 1).
template <class Block>
struct TFXBlockPair {
  Block L, R;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) {
    L.SetSampleRate(SampleRate, BlockMs);
    R.SetSampleRate(SampleRate, BlockMs);
  }
  template <class F>
  void Each(F Fn) {
    Fn(L);
    Fn(R);
  }
  void Run(const TStereoIO& IO, Single Dry, Single Wet) {
    for (Integer f = 0; f < IO.Frames; ++f) {
      const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
      L.FIn = XL;
      L.Process();
      R.FIn = XR;
      R.Process();
      IO.Out[2 * f] = XL * Dry + L.FOut * Wet;
      IO.Out[2 * f + 1] = XR * Dry + R.FOut * Wet;
    }
  }
};

// An effect card made of such a pair, which follows the card's rate.
template <class Block>
class TFXBlockPairCard : public TTonecellFX {
 public:
  TFXBlockPair<Block> FBlocks;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override {
    TTonecellFX::SetSampleRate(SampleRate, BlockMs);
    FBlocks.SetSampleRate(SampleRate, BlockMs);
  }
};
