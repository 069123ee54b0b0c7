// "FMSynth": four voices of one carrier and three modulators at the note's
// frequency, a modulator envelope that scales the depths, a carrier
// envelope for the level, and five routings of the modulators.
#pragma once

#include <array>

#include "dsp/fm/fmenvelope.h"
#include "instruments/ownvoices.h"

namespace InstrFMBrindleSuper {

class TToneCellInstrument : public TOwnVoicesCard {
 public:
  struct TFMVoice {
    Byte State = 2;  // 0 held, 1 released, 2 idle
    Integer Note = 0;
    Single VelocityGain = 0;
    Single Frequency = 0;
    Single Increment = 0;
    Single Phase = 0;  // cycles in [0, 1)
    TEnvelope ModEnv, CarrierEnv;
  };
  TToneCellInstrument();

  SmallInt FCarrierWave = 6, FModWave = 6;
  Single FFinetune = 0;
  Single FEnvAmount[3] = {};
  Single FDepth[3] = {};
  SmallInt FRouting = 0;
  std::array<TFMVoice, 4> FFMVoices;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void RenderBlock() override;
};

}  // namespace InstrFMBrindleSuper

TToneCellHandle NewCardForFMSynth();
bool RegisterFMSynthCard();
