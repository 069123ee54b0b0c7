/*
 * Renders three cards that act on the level of each channel by itself. DefineParameters adds a
 * card's rows after the base rows, ParameterChanged turns a row value into a setting, and
 * RenderBlock applies the settings to interleaved stereo frames. The first two cards step their
 * LFO once per block, so their gains hold still within a block and move between blocks. The third
 * runs one filter per channel on every sample and mixes the result with the input.
 */
#include "effects/modulation/levelmods.h"

#include <algorithm>

#include "effects/effectcards.h"

// ---- AmpMod -----------------------------------------------------------------------

namespace FXAmpMod1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForAmpMod"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 46, "LFO Amplitude", 0, 100, 0, 1000, "Amplitude of the amplitude modulator LFO"},
                       {5, 28, "Freq", 0, -36, -128, 60, "Frequency of amplitude modulator LFO"},
                       {6, 46, "Base", 0, 100, 0, 500, "Amplitude modulation center position."},
                       {7, 12, "Waveform", 0, 6, 0, 127, "Waveform type of amplitude modulator LFO"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  switch (Index) {
    // This row and the base are both in hundredths. With 100 in each, an LFO swinging from -1 to 1
    // gives gains from 0 to 2; 50 here narrows that to 0.5 to 1.5.
    case 4: FLfo.SetAmplitude(V * 0.01f); break;
    case 5: FLfo.SetRateNote(V); break;
    case 6: FBase = V * 0.01f; break;
    case 7: FLfo.SetWave(V); break;
    default: break;
  }
}

// No dry part: at a base of 0 the gain turns negative half of the time.
void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  const Single G = FBase + FLfo.Step();
  // One run over 2 * Frames covers both interleaved channels, so left and right get exactly the
  // same gain.
  for (Integer i = 0; i < 2 * IO.Frames; ++i) IO.Out[i] = IO.In[i] * G;
}

}  // namespace FXAmpMod1

// ---- PanMod -----------------------------------------------------------------------

namespace FXPan1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForPanMod"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  DefineFXRows(*this, {{4, 12, "Waveform", 0, 6, 0, 127, "Waveform type of pan modulator LFO"},
                       {5, 28, "Freq", 0, -36, -128, 60, "Frequency of Pan modulator LFO in hertz"},
                       {6, 34, "Amount", 0, 10, 0, 127, "Amplitude to apply to pan modulator LFO "},
                       {7, 30, "Position", 0, 64, 0, 127, "Center position of pan modulator"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  switch (Index) {
    case 4: FLfo.SetWave(V); break;
    case 5: FLfo.SetRateNote(V); break;
    case 6:
      // A value of 10 gives about 0.079, the reach of the swing to either side of the centre.
      FAmount = V / 127.0;
      FLfo.SetAmplitude(static_cast<Single>(FAmount));
      break;
    case 7: FCentre = V / 127.0; break;
    default: break;
  }
}

// The channels are scaled, not moved: the left input never reaches the
// right output.
void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  // Near an end of the range the sum can leave 0..1. At a centre of 0.1 and a swing of 0.3, the
  // positions below 0 are held at 0; without the clamp the right gain would turn negative there
  // and the left would rise above 1.
  const Double P = std::clamp(FCentre + FLfo.Step(), 0.0, 1.0);
  // The gains add up to 1, so a position of 0.5 halves both channels rather than leaving them at
  // full level.
  const Single GL = static_cast<Single>(1.0 - P), GR = static_cast<Single>(P);
  for (Integer f = 0; f < IO.Frames; ++f) {
    IO.Out[2 * f] = IO.In[2 * f] * GL;
    IO.Out[2 * f + 1] = IO.In[2 * f + 1] * GR;
  }
}

}  // namespace FXPan1

// ---- Surround ---------------------------------------------------------------------

namespace FXSurround1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForSurround"); }

Integer TToneCellEffect::DefineParameters() {
  TToneCellDelay::DefineParameters();
  DefineFXRows(*this, {{4, 53, "Dry Out", 0, 35, -200, 200, kFXDryText},
                       {5, 53, "Wet Out", 0, 65, -200, 200, kFXWetText}});
  DefineFilterRows(*this, 6, 1, 49, "Filter function to use .");
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TToneCellDelay::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  // The filter rows start at 6 and the helper counts them from 0. An index it does not take, such
  // as 4 or 5, goes on to the mix rows.
  if (!SetFilterRow(Index - 6, V, FFilterL, FFilterR)) MixRowChanged(*this, Index, V);
}

// Left: the filtered signal less what the filter took away (2y - x).
// Right: the filtered signal plus what it took away, which gives the input
// back; its filter still runs on every sample.
void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  const Single Dry = FDryLevel, Wet = FWetLevel;
  for (Integer f = 0; f < IO.Frames; ++f) {
    const Single XL = IO.In[2 * f], XR = IO.In[2 * f + 1];
    const Single YL = RunFilter(FFilterL, XL), YR = RunFilter(FFilterR, XR);
    // With wet at 0.65 and dry at 0.35 this comes to 1.3y - 0.3x, while the right channel comes to
    // x.
    IO.Out[2 * f] = (YL - (XL - YL)) * Wet + XL * Dry;
    IO.Out[2 * f + 1] = (YR + (XR - YR)) * Wet + XR * Dry;
  }
}

}  // namespace FXSurround1

TToneCellHandle NewCardForAmpMod() { return FXMakeCard<FXAmpMod1::TToneCellEffect>(); }
TToneCellHandle NewCardForPanMod() { return FXMakeCard<FXPan1::TToneCellEffect>(); }
TToneCellHandle NewCardForSurround() { return FXMakeCard<FXSurround1::TToneCellEffect>(); }
