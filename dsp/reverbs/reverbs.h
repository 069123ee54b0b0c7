// Mono reverb kernels: the Schroeder reverb (four combs in parallel into two
// all-passes in series, each delay with its own time and feedback input),
// a four-comb network with a low-pass in its feedback path, and Freeverb
// (eight damped combs into four all-passes, with a freeze mode). Cards make
// stereo by running two instances.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"
#include "dsp/delays/dspdelay.h"
#include "dsp/filters/butterworth.h"

// Input 0 is the signal; delay k (the four combs, then the two all-passes)
// takes its time from input 2k + 1 and its feedback from input 2k + 2.
class TDSPSchroederReverb : public TDSPControl {
 public:
  TDSPSchroederReverb();

  Integer FTimeUnit = 0;
  TDSPCombFilter FCombs[4];
  TDSPAllPassFilter FAllPasses[2];
  Single FMix = 0.6f;
  Integer FMaxLength = 2048;  // ms, of every delay

  virtual void SetMix(Single X);
  void SetMaxLengthAll(Integer Ms);
  void SetTimeUnitAll(Integer Unit);
  TDSPDelay& Delay(Integer K) {
    return K < 4 ? static_cast<TDSPDelay&>(FCombs[K]) : static_cast<TDSPDelay&>(FAllPasses[K - 4]);
  }

  // Passes the rate to the six delays.
  void UpdateCoefficients() override;
  // Passes the rate on and sizes the delays' buffers for it again.
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void Process() override;
  void ProcessInputBlock() override;
  void ProcessInputSample() override;
  // Times and feedbacks from sample 0 of their inputs, then the block.
  void ProcessInputBlock2();
  // Feedbacks only.
  void ProcessInputBlock3();
  // Times and feedbacks at the first sample of the block only.
  void ProcessInputSample2();
  // Feedbacks at every sample.
  void ProcessInputSample3();

 private:
  void ApplyDelayInputs(Integer i, bool Times);
};

class TDSPQNReverb1 : public TDSPControl {
 public:
  TDSPQNReverb1();

  // ms: combs 1..4, then all-passes 1..4.
  Integer FMaxLengths[8] = {50, 60, 100, 170, 20, 90, 50, 160};
  Single FFedBack = 0;         // the low-passed output, fed back at the next sample
  Single FFeedback = 0.5f;     // [-0.999, 0.999]
  Single FDampFrequency = 256; // [10, 22000]
  Single FSpread = 0;          // stored only
  TButterworthFilter1LP FLowPass;
  TDSPCombFilter FCombs[4];
  TDSPAllPassFilter FAllPasses[4];
  Single FDecay = 0.175f;      // [-0.999, 0.999]

  void SetDampFrequency(Single Hz);
  void SetFeedback(Single X);
  void SetSpread(Single X);
  void SetDecay(Single X);

  // Rate to the nine children, then the lengths, times and loop feedbacks.
  void UpdateCoefficients() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void Process() override;

 private:
  void ApplyLoopFeedbacks();
};

class TDSPFreeverbFilter : public TDSPControl {
 public:
  Single FFeedback = 0;
  Single FFilterStore = 0;
  Single FDamp1 = 0;
  Single FDamp2 = 1;
  std::vector<Single> FBuffer;
  Integer FSize = 0;
  Integer FPosition = 0;

  // Keeps the contents, zeroes new slots; a position past a shrunk buffer
  // restarts at 0.
  void SetBufferSize(Integer N);
  void SetFeedback(Single X) { FFeedback = X; }
  void SetDamp(Single X) {
    FDamp1 = X;
    FDamp2 = 1.0f - X;
  }

 protected:
  // Zero for denormals (and zero), whose exponent bits are all 0.
  static Single Undenormal(Single X);
};

class TDSPComb : public TDSPFreeverbFilter {
 public:
  void Process() override {
    const Single O = Undenormal(FBuffer[static_cast<size_t>(FPosition)]);
    FFilterStore = Undenormal(O * FDamp2 + FFilterStore * FDamp1);
    FBuffer[static_cast<size_t>(FPosition)] = FFilterStore * FFeedback + FIn;
    if (++FPosition >= FSize) FPosition = 0;
    FOut = O;
  }
};

class TDSPAllpass : public TDSPFreeverbFilter {
 public:
  void Process() override {
    const Single B = Undenormal(FBuffer[static_cast<size_t>(FPosition)]);
    FOut = B - FIn;
    FBuffer[static_cast<size_t>(FPosition)] = FIn + B * FFeedback;
    if (++FPosition >= FSize) FPosition = 0;
  }
};

class TDSPFreeverb : public TDSPControl {
 public:
  TDSPFreeverb();

  static constexpr Integer CombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr Integer AllpassTuning[4] = {556, 441, 341, 225};

  TDSPComb FCombs[8];
  TDSPAllpass FAllpasses[4];
  Single FRoomSize = 0;
  Single FFeedback = 0;   // effective
  Single FDamping = 0;
  Single FDamp = 0;       // effective
  Single FMode = 0;       // >= 0.5 freezes
  Integer FSpread = 0;    // samples added to every line; written by the owning card

  void SetRoomSize(Single X);
  void SetDamp(Single X);
  void SetFreeze(Single X);
  // Sizes the lines for the current spread (the tunings are in samples and
  // do not follow the sample rate).
  void BuildDelayLines();

  void UpdateCoefficients() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void Process() override;
};
