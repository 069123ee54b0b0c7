// Delay cards whose lines feed each other: "EchoDelay" (three lines of one
// base length and two multiples of it, through a fixed cross-feed matrix,
// a filter in the first line) and "MultiDelay" (four lines with their own
// lengths, feedbacks, filters, a routing matrix and a swept pan each).
#pragma once

#include "dsp/filters/multifilter.h"
#include "effects/common/fxcommon.h"

namespace FXEchoDelay1 {
class TToneCellEffect : public TToneCellDelay {
 public:
  TToneCellEffect();
  ~TToneCellEffect() override;
  TDSPMultiFilter FFilterL, FFilterR;
  bool FFilterOn = false;
  Single FScale2 = 2, FScale3 = 4;
  Single FFb2 = 0, FFb3 = 0;
  TFXLine FLines[3];

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void ResizeBuffers() override;
  void RenderBlock() override;
};
}  // namespace FXEchoDelay1

namespace FXMultiDelay1 {
class TToneCellEffect : public TToneCellDelay {
 public:
  TToneCellEffect();
  ~TToneCellEffect() override;
  struct TLineState {
    TFXLine Line;
    TDSPMultiFilter FilterL, FilterR;
    Single Feedback = 0;
    bool FilterOn = false;
    Single Pan = 0.5f;
    Single Phase = 0.001f;
    Single PhaseStep = 0;
    Single ModAmount = 0;
  };
  TLineState FLine[4];
  Single FRoute[4][4] = {};  // [to][from]: line From's output into line To's input

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void TempoChanged() override;
  void ResizeBuffers() override;
  void RenderBlock() override;

 private:
  void RequestLine(Integer Line);
};
}  // namespace FXMultiDelay1

TToneCellHandle NewCardForEchoDelay();
TToneCellHandle NewCardForMultiDelay();
