// "BSynth": a light one-oscillator subtractive synthesizer. Twelve voices,
// each an oscillator through a diatonic transposer, an ADSR, a filter and a
// shaper, with glide, a pitch attack and a pitch release, envelope-to-pitch
// and envelope-to-cutoff modulation and the legato mode "Use first note
// envelopes". Pitch and cutoff are set once a block.
#pragma once

#include <array>
#include <vector>

#include "dsp/envelopes/dspenvelope.h"
#include "dsp/filters/multifilter.h"
#include "dsp/oscillators/dsposcillator.h"
#include "dsp/shapers/dspshapers.h"
#include "dsp/tuning/diatonictune.h"
#include "instruments/ownvoices.h"

namespace InstrLiteSynth1Osc {

constexpr Integer kBSynthVoices = 12;

struct TBSynthVoice {
  Byte State = 2;  // 0 held, 1 released, 2 idle
  Integer Age = 0;
  Single Velocity = 0;
  Integer Note = 48;
  Single GlideStart = 48, CurrentPitch = 48;
  Integer ReleaseCount = 0;
  TDSPOscillator Osc;
  TDSPDiatonicTune1 Transposer;
  TDSPADSR Envelope;
  TDSPMultiFilter Filter;
  TDSPMultiShaper1 Shaper;
};

class TToneCellInstrument : public TOwnVoicesCard {
 public:
  TToneCellInstrument();

  Single FGain = 1, FMasterTune = 0;
  Integer FBVoiceCount = 4;
  Integer FGlide = 0;
  Byte FFilterOn = 0, FShapeOn = 0;
  Single FCutoff = 4096, FCutoffToEnv = 0, FPitchToEnv = 0;
  Single FAttackStart = 0, FAttackEnd = 0, FReleaseEnd = 0;
  Integer FAttackLength = 1, FReleaseLength = 1;
  Integer FLastVoice = 0;
  Integer FStarted = 0;
  std::array<TBSynthVoice, kBSynthVoices> FBVoices;

  void ParameterChanged(Integer Index) override;
  std::span<const TParamRow> OwnRows() const override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void KeyChanged() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 private:
  // Transpose, fine tune, key and diatonic switch to every transposer; a
  // sounding voice follows at once.
  void SetUpTransposers();
  void RenderVoice(TBSynthVoice& V, Single* Mix, Integer Frames);
};

}  // namespace InstrLiteSynth1Osc

TToneCellHandle NewCardForBSynth();
bool RegisterBSynthCard();
