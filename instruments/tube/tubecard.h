// "Tube": a polyphonic physical model of a tube. Each voice excites a delay
// line with an oscillator or noise multiplied by the fed-back output,
// optionally through a tuned comb and a tuned all-pass, and reads the line
// back through a tuned fractional delay; the fed-back sample passes an
// optional filter, a wave shaper and a parabolic saturator.
#pragma once

#include <array>
#include <vector>

#include "dsp/envelopes/dspenvelope.h"
#include "dsp/filters/multifilter.h"
#include "dsp/oscillators/dsposcillator.h"
#include "dsp/oscillators/dsprandom.h"
#include "dsp/shapers/distortion.h"
#include "dsp/shapers/dspshapers.h"
#include "rack/voices/synthbase.h"

namespace InstrBasicTube1 {

constexpr Integer kTubeVoices = 12;
constexpr Integer kTubeLineLength = 12001;

// Noise of a settable range: 2 R / (range + 1) - 1 for R uniform in
// 0..99999, so a range below 100000 reaches above 1.
struct TNoiseGen {
  Integer Range = 100000;
  Single Value = 0;
  Single Next(TDSPRandom& Random) {
    const Integer R = static_cast<Integer>(Random.Next() * 100000.0f);
    Value = 2.0f * static_cast<Single>(R) / static_cast<Single>(Range + 1) - 1.0f;
    return Value;
  }
};

struct TubeVoice {
  Byte State = 2;  // 0 held, 1 released, 2 idle
  Integer Age = 0;
  Single VelocityGain = 0;
  Integer Note = 48;
  Single StartPitch = 48, GlidePitch = 48;
  Byte Init = 0;
  TDSPADSR Envelope;
  TDSPOscillator Oscillator;
  TDSPMultiFilter TubeFilter, FeedbackFilter, InputFilter, OutputFilter;
  Single ModPhase = 0;
  TNoiseGen Noise;
  TDSPMultiShaper1 Shaper;
  TDSPParabolicSaturator Saturator;
  std::vector<Single> Tube, Allpass, Comb;
  Single AllpassPos = 0, AllpassLength = 1, AllpassStep = 1;
  Integer AllpassWhole = 1;
  Single CombPos = 0, CombLength = 1, CombStep = 1;
  Integer CombWhole = 1;
  Integer TubeWrite = 0, TubeStep = 1, TubeLength = 4096;
  Single Feedback = 0;
  Single CombDamping = 0;

  TubeVoice();
};

class TToneCellInstrument : public TTonecellSynth {
 public:
  TToneCellInstrument();
  ~TToneCellInstrument() override;

  Double FMasterGain = 1.0;
  Single FTuneSum = 0;
  Integer FTubeVoiceCount = 3;
  Integer FGlideSamples = 0;
  Integer FTubeLengthSetting = 4096;
  Byte FSource = 0;
  Single FOscPhase = 0.12f;
  Integer FNoiseRange = 12000;
  Single FFbkAdjust = 0.85f, FFbkOffset = 0.25f, FFbkScale = 0.99f, FDCMix = 0.58f;
  Single FModAmount = 0, FModStep = 0, FNoiseToMod = 0, FPitchToMod = 0;
  Byte FTubeFilterOn = 0, FFeedbackFilterOn = 1, FInputFilterOn = 0, FOutputFilterOn = 0, FAllpassOn = 1,
       FCombOn = 0;
  Single FAllpassTune = 0, FAllpassFeedback = 0.5f;
  Single FCombTune = 0, FCombFeedback = 0.5f, FCombDamp = 0.04f, FCombUndamp = 0.96f;
  Single FDelayTune = 0;
  Integer FLastVoice = 0;
  Integer FPlaying = 0;  // voices that sound
  std::array<TubeVoice, kTubeVoices> FTubes;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  virtual void CreateTubeVoices();
  virtual void FreeTubeVoices();

 private:
  void RenderVoice(TubeVoice& V, Single* Mix, Integer Frames);
  std::vector<Single> FMix;
  TDSPRandom FRandom;
};

}  // namespace InstrBasicTube1

TToneCellHandle NewCardForTube();
bool RegisterTubeCard();
