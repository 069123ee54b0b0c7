// A mono phase-vocoder pitch scaler and the card that runs one per
// channel. Hann-windowed frames overlap by Osamp; the true frequency of each
// bin is estimated from its phase advance between frames, magnitudes and
// frequencies move to the bins of the scaled pitch, and the frame is
// resynthesised with accumulated phases and overlap-added. The FIFO holds
// Latency (FrameSize - StepSize) samples before the first frame; the
// output is the input one frame (FrameSize samples) later.
#pragma once

#include <array>

#include "dsp/base/dspcontrol.h"
#include "effects/common/fxmodulation.h"

constexpr Integer kPitchscaleMaxFrame = 8192;

class TDSP_FFT_Pitchscale : public TDSPControl {
 public:
  TDSP_FFT_Pitchscale();

  Integer FFrameSize = 0;
  Integer FDoubleSize = 0;
  Integer FHalfSize = 0;
  Single FInvSize = 0;
  Integer FOsamp = 0;
  Single FInvOsamp = 0;
  Integer FStepSize = 0;
  Integer FLatency = 0;
  Single FExpected = 0;
  Single FAccumScale = 0;
  Single FLog2Size = 0;
  Single FPitch = 0;
  Single FInvPitch = 0;
  Single FFreqPerBin = 0;
  Single FInvFreqPerBin = 0;
  Integer FRover = -1;
  Integer FFirstRun = -1;

  using TFrame = std::array<Single, kPitchscaleMaxFrame + 1>;
  using THalf = std::array<Single, kPitchscaleMaxFrame / 2 + 1>;
  TFrame FInFIFO{}, FOutFIFO{};
  // The complex frame as two arrays (time side and bin side of the
  // transform), rather than one array of pairs.
  TFrame FWorkRe{}, FWorkIm{}, FBinRe{}, FBinIm{};
  THalf FLastPhase{}, FSumPhase{};
  std::array<Single, 2 * kPitchscaleMaxFrame + 1> FOutputAccum{};
  TFrame FAnaFreq{}, FAnaMagn{}, FSynFreq{}, FSynMagn{};
  TFrame FHann{};  // the analysis and synthesis window of the frame size

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // Block-length samples from the own input buffer into the own output.
  virtual void ScaleBlock();
  // Sign -1: FWorkRe/Im forward into FBinRe/Im; +1: FBinRe/Im back into
  // FWorkRe/Im, unscaled.
  virtual void TransformWorkspace(Integer Sign);

  void SetFrameSize(Integer N);
  void SetOsamp(Integer N);
  void SetPitch(Single P);

 private:
  void ProcessFrame();
};

namespace FXPitchscale3 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  TFXBlockPair<TDSP_FFT_Pitchscale> FScalers;
  Single FTune = 2.0f;

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void RenderBlock() override;
  Integer Reset() override { return 0; }
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
};
}  // namespace FXPitchscale3

TToneCellHandle NewCardForFFTPitchScale();
