// The stereo filter cards: "MultiFilter" (one multi-mode filter of any of
// the library's types per channel), "RKFilter" (a four-stage resonant
// low-pass integrated with the classical Runge-Kutta method, with a bounce
// term and an asymmetric resonance feedback) and "BWFilter" (a two-pole
// Butterworth low-pass or high-pass whose cutoff a sine can sweep).
#pragma once

#include "dsp/filters/multifilter.h"
#include "effects/common/fxcommon.h"

namespace FXMultiFilter1 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TDSPMultiFilter FFilterL, FFilterR;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXMultiFilter1

namespace FXRKFilter1 {
// One channel's stages, bounce terms and the slopes of its last sample.
struct TRKChannel {
  Single Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0;
  Single Z = 0, W = 0;
  Single K[4][4] = {};  // four slopes per stage
};

class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  Single FCutoffScale = 12.0f;     // Cutoff / 256
  Single FQScale = 0.001f;         // Q / 2048
  Single FBounceTarget = 48;       // raw Bounce Frequency
  Single FBounceAmount = 12.0f;    // Bounce Amount / 8
  Single FAsymAmount = 0.001f;     // Assymmetry Amount / 64
  Single FAsymSeparation = 0.001f; // Assymmetry Separation / 64
  Single FBounceLevel = 12.0f;     // shared by both channels
  bool FCoeffValid = false;
  Single FStage12 = 12.0f;
  Single FStepGain = 0;
  Single FResonanceGain = 0;
  Single FFeedback = 0;
  TRKChannel FChannel[2];

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
  // The step gain is worked out for the rack's rate (the card's own when it
  // is not in a rack).
  Integer RackSampleRate() const;

 private:
  void UpdateCoefficients();
  void StepPair(TRKChannel* C, const Single* X, Single* Y);
};
}  // namespace FXRKFilter1

namespace FXButterworthFilter1 {
class TTCReverb3 : public TTonecellFX {
 public:
  TTCReverb3();
  Byte FHighpass = 0;
  Single FCutoff = 522;      // Hz
  Single FDamping = 1.2f;    // 1.3 - Q x 0.001
  Single FModDepth = 0;      // Hz
  bool FModOn = false;
  Single FLfoPhase = 0.001f; // radians
  Single FLfoStep = 0;       // radians per block
  bool FRecompute = true;
  TFXResonantFilter FFilter;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXButterworthFilter1

TToneCellHandle NewCardForMultiFilter();
TToneCellHandle NewCardForRKFilter();
TToneCellHandle NewCardForBWFilter();
