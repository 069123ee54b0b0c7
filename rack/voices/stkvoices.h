// Voices around two physical-model instruments. The models take the place
// of the two oscillators of the two-oscillator voice; the envelopes, LFOs,
// filters, shapers and tunes stay.
#pragma once

#include <memory>

#include "dsp/stk/stkbase.h"
#include "rack/voices/synthvoices.h"

// The model's pitch follows the card while the note sounds: a note start
// sets each model's frequency from its tune.
class TDSPSTK_Voice2 : public TDSPSynthVoice2 {
 public:
  ~TDSPSTK_Voice2() override;

  std::unique_ptr<TDSPSTK_Instrmnt> FModel1;
  std::unique_ptr<TDSPSTK_Instrmnt> FModel2;

  // Hands both models to the voice, which owns them from now on.
  void SetModels(TDSPSTK_Instrmnt* Model1, TDSPSTK_Instrmnt* Model2);
  TDSPSTK_Instrmnt* Model(Integer I) const;  // 1, 2

  void Reset() override;
  void Retrigger() override;
  void StartNote() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
};

// The model gets its pitch once, in a note on at the start of the note
// (shifted by FDetune).
class TDSPSTK_Voice2Static : public TDSPSTK_Voice2 {
 public:
  void StartNote() override;
};
