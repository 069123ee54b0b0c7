// "HSynth2": a simple subtractive synthesizer. Up to twelve voices, each
// with three oscillator groups (a main oscillator and two optional detuned
// boost copies) under a per-group sine vibrato and a linear ADSR of its
// own; the mixed block passes an optional waveshaping compressor and two
// stereo filter sections.
#pragma once

#include <array>
#include <vector>

#include "dsp/filters/multifilter.h"
#include "dsp/oscillators/dsposcillator.h"
#include "instruments/ownvoices.h"

namespace INSTRHSynth2 {

constexpr Integer kHSynthVoices = 14;
constexpr Integer kHSynthPlayable = 12;

struct THSynthVoice {
  Byte State = 2;  // 0 held, 1 released, 2 idle
  Integer Counter = 0;
  Single VibratoPhase[3] = {};
  Integer Note = 48;
  Single Level = 0, ReleaseLevel = 0;
  // Main oscillators of groups 1-3, then boosts 1 and 2 of each group.
  std::array<TDSPOscillator, 9> Osc;
};

class TToneCellInstrument : public TOwnVoicesCard {
 public:
  TToneCellInstrument();

  Single FGain = 1, FMasterTune = 0;
  Integer FAttack = 1, FDecay = 1, FRelease = 1;
  Single FLeft[3] = {0.5f, 0.5f, 0.5f}, FRight[3] = {0.5f, 0.5f, 0.5f};
  SmallInt FOldest = 0;
  Integer FSounding = 0;
  Integer FHVoiceCount = 4;
  std::array<THSynthVoice, kHSynthVoices> FHVoices;
  std::array<TDSPMultiFilter, 4> FFilters;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 private:
  // One envelope step of a voice; false once the release has ended.
  bool StepEnvelope(THSynthVoice& V);
  Single Compress(Single X) const;
};

}  // namespace INSTRHSynth2

TToneCellHandle NewCardForHSynth2();
bool RegisterHSynth2Card();
