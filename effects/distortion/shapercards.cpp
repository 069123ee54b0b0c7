#include "effects/distortion/shapercards.h"

#include <algorithm>

#include "effects/effectcards.h"

namespace {

constexpr const char* kGainText = "Amount of gain to apply to wet out during mixing";
constexpr const char* kMaxThresholdText = "Amplitudes which rise above this level will be reset";
constexpr const char* kMaxResetText = "Value to reset input signal to when amplitude exceeds Max Threshold";
constexpr const char* kMinThresholdText = "Amplitudes which fall below this value will be reset";
constexpr const char* kMinResetText = "Value to reset input signal to when amplitude is below Min threshold";

// The four clipper rows from First on; Flag marks them for "Random".
TFXParamRow ClipperRow(Integer First, Integer Which, Byte Flag) {
  static constexpr const char* kNames[4] = {"Max Threshold", "Max Reset", "Min Threshold", "Min Reset"};
  static constexpr const char* kTexts[4] = {kMaxThresholdText, kMaxResetText, kMinThresholdText, kMinResetText};
  static constexpr Integer kDefaults[4] = {32, 64, -16, -32};
  return {First + Which, 46, kNames[Which], Flag, kDefaults[Which], -512, 512, kTexts[Which]};
}

}  // namespace

bool TFXClipper::SetRow(Integer Which, Integer Value) {
  const Single V = Value * 0.01f;
  switch (Which) {
    case 0: Clip.SetUpperThreshold(V); return true;
    case 1: Clip.SetUpperValue(V); return true;
    // The lower pair is the negated row: the defaults -16 and -32 give
    // +0.16 and +0.32, so silence comes out as a constant.
    case 2: Clip.SetLowerThreshold(-V); return true;
    case 3: Clip.SetLowerValue(-V); return true;
    default: return false;
  }
}

// ---- MultiShaper ------------------------------------------------------------------

namespace FXMultiShaper1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForMultiShaper"); }

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  FShaperL.SetSampleRate(SampleRate, BlockMs);
  FShaperR.SetSampleRate(SampleRate, BlockMs);
}

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 38, "Shape Type", 0, 0, 0, 50,
                        "Determines the shape function that will be used to shape the signal."},
                       {7, 34, "Shape", 0, 512, 0, 1024,
                        "Shape factor between 0 and 1 , the meaning of this is variable depending upon the shape type"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  if (Index == 6) {
    FShaperL.SetShapeType(static_cast<Single>(V));
    FShaperR.SetShapeType(static_cast<Single>(V));
  } else if (Index == 7) {
    // The shaper keeps the amount within 0.001..0.999.
    FShapeAmount = V / 1024.0f;
    FShaperL.SetShapeAmount(FShapeAmount);
    FShaperR.SetShapeAmount(FShapeAmount);
  }
}

void TToneCellEffect::RenderBlock() {
  FXMixSamples(StereoIO(*this), FWetLevel, FDryLevel, [this](Integer Ch, Single X) {
    TDSPMultiShaper1& S = Ch ? FShaperR : FShaperL;
    S.FIn = X;
    S.Process();
    return S.FOut;
  });
}

}  // namespace FXMultiShaper1

// ---- Distortion -------------------------------------------------------------------

namespace FXDistortion1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForDistortion"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 27, "Gain", 0, 128, 0, 512, kGainText},
                       ClipperRow(7, 0, 0), ClipperRow(7, 1, 0), ClipperRow(7, 2, 0), ClipperRow(7, 3, 0)});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  if (Index == 6) FClipper.Gain = V * 0.01f;
  else FClipper.SetRow(Index - 7, V);
}

void TToneCellEffect::RenderBlock() {
  FXMixSamples(StereoIO(*this), FWetLevel, FDryLevel, [this](Integer, Single X) { return FClipper.Run(X); });
}

}  // namespace FXDistortion1

// ---- Distortion2 ------------------------------------------------------------------

namespace FXDistortionFilterClip {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForDistortion2"); }

void TToneCellEffect::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  for (TDSPMultiFilter* F : {&FPreL, &FPreR, &FPostL, &FPostR}) F->SetSampleRate(SampleRate, BlockMs);
}

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 34, "Gain", 0, 128, 0, 512, kGainText},
                       {7, 11, "Pre Filter", 0, 0, 0, 1, "Turns the Pre Filter on or off"},
                       {8, 39, "Pre Filter Type", 0, 0, 0, 50, "Filter function to use ."},
                       {9, 49, "Pre Filter Cutoff", 0, 4096, 10, 16384, kFXCutoffText},
                       {10, 34, "Pre Filter Q", 0, 1, 1, 1000, "Filter resonance"},
                       {11, 34, "Pre Filter Bandwidth", 0, 1, 1, 1000, "Filter Bandwidth"},
                       ClipperRow(12, 0, 1), ClipperRow(12, 1, 1), ClipperRow(12, 2, 1), ClipperRow(12, 3, 1),
                       {16, 11, "Post Filter", 0, 0, 0, 1, "Turns the Post Filter on or off"},
                       {17, 39, "Post Filter Type", 0, 0, 0, 50, "Filter function to use ."},
                       {18, 49, "Post Filter Cutoff", 0, 4096, 10, 16384, kFXCutoffText},
                       {19, 34, "Post Filter Q", 0, 1, 1, 1000, "Filter resonance"},
                       {20, 34, "Post Filter Bandwidth", 0, 1, 1, 1000, "Filter Bandwidth"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V) || SetFilterRow(Index - 8, V, FPreL, FPreR) ||
      FClipper.SetRow(Index - 12, V) || SetFilterRow(Index - 17, V, FPostL, FPostR))
    return;
  if (Index == 6) FClipper.Gain = V * 0.01f;
  else if (Index == 7) FPreOn = V > 0;
  else if (Index == 16) FPostOn = V > 0;
}

void TToneCellEffect::RenderBlock() {
  FXMixSamples(StereoIO(*this), FWetLevel, FDryLevel, [this](Integer Ch, Single X) {
    Single Y = X;
    if (FPreOn) Y = RunFilter(Ch ? FPreR : FPreL, Y);
    Y = FClipper.Run(Y);
    if (FPostOn) Y = RunFilter(Ch ? FPostR : FPostL, Y);
    return Y;
  });
}

}  // namespace FXDistortionFilterClip

// ---- Scream filter ----------------------------------------------------------------

namespace FXXScreamer1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForScreamFilter"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  // The four factors share one name and text.
  DefineFXRows(*this, {FXDryRow(27, 35),
                       FXWetRow(27, 65),
                       {6, 8, "xFactor", 0, 4077, 0, 32767, "xFactor"},
                       {7, 8, "xFactor", 0, 13592, 0, 32767, "xFactor"},
                       {8, 8, "xFactor", 0, 7503, 0, 32767, "xFactor"},
                       {9, 8, "xFactor", 0, 10000, 0, 32767, "xFactor"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  if (MixRowChanged(*this, Index, V)) return;
  if (Index >= 6 && Index <= 9) FK[Index - 6] = V / 32767.0f;
}

void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  if (!FXInputPresent(*this)) {
    // A block without input ends the scream: the histories start afresh.
    FHistory.Clear();
    if (IO.Out) std::fill(IO.Out, IO.Out + 2 * IO.Frames, 0.0f);
    return;
  }
  const Single K1 = FK[0], K2 = FK[1], K3 = FK[2], K4 = FK[3];
  FXMixSamples(IO, FWetLevel, FDryLevel, [&](Integer Ch, Single X) {
    const Single* H = FHistory.H[Ch];
    const Single Y1 = H[0], Y2 = H[1], Y3 = H[2], Y4 = H[3];
    Single V = X + K1 * (Y1 + X - Y4 + Y3) - K2 * (Y2 - Y1) + K3 * (Y3 + Y2 - X - Y1) - K4 * (Y4 - Y3 + Y2 - Y1) +
               K1 * (Y1 + Y2 - (Y3 + 0.001f) * 0.5f) - K2 * (Y4 - Y1) + K3 * (Y4 + Y3) - K4 * (Y4 - Y2);
    // However unstable the factors, the recursion stays within +-500.
    V = std::clamp(V, -500.0f, 500.0f);
    FHistory.Push(Ch, V);
    return V;
  });
}

}  // namespace FXXScreamer1

TToneCellHandle NewCardForMultiShaper() { return NewFXCard<FXMultiShaper1::TToneCellEffect>(); }
TToneCellHandle NewCardForDistortion() { return NewFXCard<FXDistortion1::TToneCellEffect>(); }
TToneCellHandle NewCardForDistortion2() { return NewFXCard<FXDistortionFilterClip::TToneCellEffect>(); }
TToneCellHandle NewCardForScreamFilter() { return NewFXCard<FXXScreamer1::TToneCellEffect>(); }
