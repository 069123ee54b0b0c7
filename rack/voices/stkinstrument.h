// The note interface of a physical-model instrument as the physical-model
// voices drive it: note on with a frequency and an amplitude, note off with
// an amplitude, a frequency change and a controller. Every model derives
// from it; all operations are empty here.
#pragma once

#include "dsp/base/dspcontrol.h"

class TDSPSTK_Instrmnt : public TDSPControl {
 public:
  TDSPSTK_Instrmnt() { FOut = 0; }

  virtual void NoteOn(Single Frequency, Single Amplitude) {}
  virtual void NoteOff(Single Amplitude) {}
  virtual void SetFrequency(Single Frequency) {}
  virtual void ControlChange(SmallInt Number, Single Value) {}
};
