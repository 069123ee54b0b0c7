// "String": a polyphonic string on a basic digital waveguide. An exciter
// fills each voice's delay line once when the note starts; a forward and a
// reverse read pointer travel through it at the note's step, and a third
// pointer smooths the cell under it with a set probability per sample, with
// feedback and clipping. An ADSR per voice, glide, pitch bend and a legato
// mode that hands a sounding string on to the next note complete it.
#pragma once

#include <array>
#include <vector>

#include "dsp/envelopes/dspenvelope.h"
#include "dsp/oscillators/dsposcillator.h"
#include "dsp/oscillators/dsprandom.h"
#include "instruments/ownvoices.h"

namespace InstrBasicKPS1 {

constexpr Integer kStringVoices = 12;
constexpr Integer kStringLine = 6001;

struct TStringVoice {
  Byte State = 2;  // 0 held, 1 released, 2 idle
  Integer Age = 0;
  Single Velocity = 0;
  Integer Note = 48;
  Single GlideStart = 48, CurrentPitch = 48;
  Byte ExcitePending = 0;
  TDSPADSR Envelope;
  TDSPOscillator Exciter;
  std::vector<Single> Line;
  Single SmoothPos = 0, SmoothStep = 1;
  Integer Length = 256;
  Single ForwardStep = 1, ReverseStep = 1;
  Single ForwardPos = 0, ReversePos = 0;

  TStringVoice();
};

class TToneCellInstrument : public TOwnVoicesCard {
 public:
  TToneCellInstrument();
  ~TToneCellInstrument() override;

  Double FGain = 1.0;
  Single FMasterTune = 0;
  Integer FStringVoiceCount = 5;
  Integer FGlideSamples = 0;
  Double FStringLength = 256;
  Double FProbability = 1.0;
  Single FExcitePhase = 0.12f;
  Single FPosition = 0.15f;
  Single FForce = 5.0f;
  Byte FWindow = 0;
  Single FFeedback = 0;
  SmallInt FRevShift = 0, FForShift = 0;
  Single FForAmount = 1, FRevAmount = 1;
  Single FForLeft = 0.5f, FForRight = 0.5f, FRevLeft = 0.5f, FRevRight = 0.5f;
  Single FDetune = 0;
  Byte FSustain = 0;
  Single FClip = 9.99f;
  Single FFilterAmount = 0.5f;
  Byte FFeedbackSign = 1;
  Integer FLastVoice = 0;
  Integer FPlaying = 0;  // voices started and not yet finished
  std::array<TStringVoice, kStringVoices> FStrings;

  void ParameterChanged(Integer Index) override;
  std::span<const TParamRow> OwnRows() const override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  virtual void CreateStringVoices();
  virtual void FreeStringVoices();

 private:
  void Excite(TStringVoice& V, Single Pitch);
  void RenderVoice(TStringVoice& V, Single* Mix, Integer Frames, Single& Smoothed);
  TDSPRandom FRandom;
};

}  // namespace InstrBasicKPS1

TToneCellHandle NewCardForString();
bool RegisterStringCard();
