// The instrument card bases: the polyphonic base that owns a fixed set of
// voices and gives notes to them (with stealing, legato and glide start),
// and the synthesizer base with the parameter hooks the synthesizer cards
// fill.
//
// Threads: note events arrive from the GUI, the engine timer and the MIDI
// input thread without the application lock; the render and every change of
// the voice set run under it. Note-on, note-off and stop-all therefore take
// the card's lock for the short time they touch the voices, so a note can
// never reach a voice array that ApplyPolyphony is freeing, nor a voice the
// render is in the middle of.
#pragma once

#include <algorithm>
#include <vector>

#include "rack/tonecellbase.h"
#include "rack/voices/synthvoices.h"

class TToneCellSynthBase : public TToneCellBase {
 public:
  TToneCellSynthBase();
  ~TToneCellSynthBase() override;

  std::vector<TDSPXVoice*> FVoices;  // owned; FVoiceCount entries
  TDSPXVoice* FLastVoice = nullptr;  // the voice started last
  Byte FLegato = 0;
  Byte FPendingVoices = 0;           // the polyphony asked for
  Byte FPolyphonyPending = 0;
  Byte FChangingVoices = 0;          // set while the voices are re-created

  // ---- Added virtual operations ----
  virtual void KeyChanged();
  virtual void StopAllVoices();
  virtual void ApplyPolyphony();
  virtual void CreateVoices();
  virtual void FreeVoices();
  virtual void SetVoicesRate();
  // The voice object of slot Index; cards override it (nil here).
  virtual TDSPXVoice* CreateVoice(Integer Index);
  virtual void StartVoice(Integer Index);
  virtual void RetriggerVoice(Integer Index);

  // ---- Card operations ----
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  bool ProcessBlock() override;
  Integer Reset() override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3,
                        intptr_t P4) override;
  void SetupParameters() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void ParameterChanged(Integer Index) override;

  // Asks for a new voice count; ApplyPolyphony carries it out.
  void SetPolyphony(Integer Count) {
    FPendingVoices = static_cast<Byte>(std::clamp<Integer>(Count, 0, 255));
    FPolyphonyPending = 1;
  }
  TDSPXVoice* Voice(Integer I) const {
    return I >= 0 && I < static_cast<Integer>(FVoices.size()) ? FVoices[I] : nullptr;
  }

 private:
  // Count voices of this card, numbered, owned and set to the card's rate,
  // not yet in FVoices: made before the lock.
  std::vector<TDSPXVoice*> MakeVoices(Integer Count);
  // What ApplyPolyphony made for CreateVoices to take under the lock.
  std::vector<TDSPXVoice*> FPreparedVoices;
  bool FVoicesPrepared = false;
};

class TTonecellSynth : public TToneCellSynthBase {
 public:
  // Applies synthesizer parameter Index to the voices; empty here.
  virtual void DispatchParameter(Integer Index);
  // Fills the synthesizer part of the parameter table; empty here.
  virtual void DefineSynthParameters();

  // The gain of a modulation source at level Value and depth Depth: 1 at
  // depth 0, Value at depth 1.
  static void ModDepthGain(Single Value, Single Depth, Single& Out) {
    Out = 1.0f - (1.0f - Value) * Depth;
  }
};
