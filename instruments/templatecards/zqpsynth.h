// "ZQPSynth1", "ZQPSynth2", "ZQPSynth3", "ZQPSynth6": the one-, two-, three-
// and six-oscillator subtractive templates with an envelope-depth gain and
// the note velocity on every voice's output; and "FuzzSynth", ZQPSynth1
// with a threshold-clipping stage between the filter sections.
#pragma once

#include "instruments/templates/instrtemplates.h"

constexpr const char* kZQPSynth1LibraryName = "ZQPSYNTH1LIB.DLL";
constexpr const char* kZQPSynth2LibraryName = "ZQPSYNTH2LIB.DLL";
constexpr const char* kZQPSynth3LibraryName = "ZQPSYNTH3LIB.DLL";
constexpr const char* kZQPSynth6LibraryName = "ZQPSYNTH6LIB.DLL";
constexpr const char* kFuzzSynthLibraryName = "ZQPSYNTHDIST1LIB.DLL";

// The scheme on template TBase: its table and render, then two records
// "Amp->Env1", "Amp->Env2" and reserved ones.
template <class TBase>
class TZQPSynthOf : public TBase {
 public:
  TZQPSynthOf();

  Single FAmpEnvDepth[2] = {1.0f, 0.0f};
  // ZQPSynth2 reads the envelope levels before the velocity scale, and sets
  // both depths when either record changes.
  bool FLevelsBeforeVelocity = false;

  void RenderBlock() override;
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;

 protected:
  // The template's parameter count: the first added record.
  Integer TemplateCount() const { return TemplateParamCount(this->FOscCount); }
};

namespace InstrZQPSynth1 {
class TZQPSynth1 : public TZQPSynthOf<TTCInstr1Osc> {
 public:
  TZQPSynth1();
};
}  // namespace InstrZQPSynth1

namespace InstrZQPSynth2 {
class TZQPSynth2 : public TZQPSynthOf<TTCInstr2Osc> {
 public:
  TZQPSynth2();
};
}  // namespace InstrZQPSynth2

namespace InstrZQPSynth3 {
class TZQPSynth3 : public TZQPSynthOf<TTCInstr3Osc> {
 public:
  TZQPSynth3();
};
}  // namespace InstrZQPSynth3

namespace InstrZQPSynth6 {
class TZQPSynth6 : public TZQPSynthOf<TTCInstr6Osc> {
 public:
  TZQPSynth6();
};
}  // namespace InstrZQPSynth6

namespace instrZQPSynthDist1 {
class TZQPSynth1 : public TZQPSynthOf<TTCInstr1Osc> {
 public:
  TZQPSynth1();

  Byte FDistortionOn = 1;
  Single FClipMin = -0.5f, FClipMinReset = -1.0f;
  Single FClipMax = 0.1f, FClipMaxReset = 3.5f;

  void RenderBlock() override;
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;

  // Above the maximum first, then below the minimum (or not comparable); the
  // second test sees the first's result, and the limits are not ordered.
  Single Clip(Single X) const {
    if (X > FClipMax) X = FClipMaxReset;
    if (!(X >= FClipMin)) X = FClipMinReset;
    return X;
  }
};
}  // namespace instrZQPSynthDist1

TToneCellHandle NewCardForZQPSynth1();
TToneCellHandle NewCardForZQPSynth2();
TToneCellHandle NewCardForZQPSynth3();
TToneCellHandle NewCardForZQPSynth6();
TToneCellHandle NewCardForFuzzSynth();
