// The monophonic cards "MonoSynth", "MonoFM", "MonoKick", "MonoNoise" and
// "MonoNoise2". Each lives in a unit of its own and, as there, every card
// class is called TMonoSynth1; the units tell them apart.
#pragma once

#include "instruments/mono/monobase.h"

namespace MonoSynth1Osc {

// An oscillator of five shapes: saw, sine, square, triangle, noise.
class TMonoSynth1 : public TMonoCardBase {
 public:
  TMonoSynth1();
  Byte FWave = 0;

  void RenderBlock() override;
  Integer GetParameterText(Integer Kind, Integer Number, Integer Raw, TCardText& Text) override;

 protected:
  void DefineCardParameters() override;
  void CardParameterChanged(Integer Index, Integer Value) override;

 private:
  TMonoNoise FNoise;
};

}  // namespace MonoSynth1Osc

namespace MonoFMSynth1Osc {

// A chain of four sines, each modulating the phase of the next; a second
// modulator moves the depths.
class TMonoSynth1 : public TMonoCardBase {
 public:
  TMonoSynth1();
  Single FModAmt[3] = {};
  Single FModModAmt[3] = {};
  TCutoffModulator FModulator2;

  void RenderBlock() override;

 protected:
  void DefineCardParameters() override;
  void CardParameterChanged(Integer Index, Integer Value) override;
  void NoteStarted() override;
};

}  // namespace MonoFMSynth1Osc

namespace MonoKick1Osc {

// A three-sine phase-modulation chain whose pitch falls from FrqStart to
// FrqEnd over FrqDecay.
class TMonoSynth1 : public TMonoCardBase {
 public:
  TMonoSynth1();
  Single FFrqStart = 12, FFrqEnd = -12;
  Integer FSweepSamples = 1;
  Single FSweepStep = 1;
  Single FModAmt[2] = {0.1f, 0.1f};

  void RenderBlock() override;

 protected:
  void DefineCardParameters() override;
  void CardParameterChanged(Integer Index, Integer Value) override;
};

}  // namespace MonoKick1Osc

namespace MonoPerc1Osc {

// Sample-and-hold noise sixty semitones above the note, low- or high-passed.
class TMonoSynth1 : public TMonoCardBase {
 public:
  TMonoSynth1();
  Byte FFlt = 0;

  void RenderBlock() override;

 protected:
  void DefineCardParameters() override;
  void CardParameterChanged(Integer Index, Integer Value) override;

 private:
  TMonoNoise FNoise;
};

}  // namespace MonoPerc1Osc

namespace MonoNoise2 {

// Four detuned sample-and-hold noises, or white noise, into a feedback delay.
class TMonoSynth1 : public TMonoCardBase {
 public:
  TMonoSynth1();
  Byte FFlt = 1;
  Single FDetune[3] = {12, 19, 24};
  Integer FFeedSamples = 0;
  Integer FDelaySamples = 1;
  Integer FPendingDelay = 0;  // a new length for the next block, 0 for none
  Single FFeedback = 0.5f;
  Single FDry = 1.0f;
  bool FWhite = false;
  Single FPhases[4] = {};
  std::vector<Single> FDelay;  // made for the longest delay at the rate
  Integer FDelayPos = 0;

  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 protected:
  void DefineCardParameters() override;
  void CardParameterChanged(Integer Index, Integer Value) override;
  void NoteRestarted() override;

 private:
  TMonoNoise FNoise[4];
};

}  // namespace MonoNoise2

TToneCellHandle NewCardForMonoSynth();
TToneCellHandle NewCardForMonoFM();
TToneCellHandle NewCardForMonoKick();
TToneCellHandle NewCardForMonoNoise();
TToneCellHandle NewCardForMonoNoise2();

bool RegisterMonoCards();
