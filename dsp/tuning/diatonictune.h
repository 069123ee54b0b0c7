// Transposes a pitch signal (a fractional MIDI note) by plain semitones or
// by degrees of the major scale of a key, then adds a fine tune.
#pragma once

#include "dsp/base/dspcontrol.h"

class TDSPDiatonicTune1 : public TDSPControl {
 public:
  Byte FDiatonic = 0;
  ShortInt FKey = 0;         // Round of the key value: sharps +, flats -
  Single FFineTune = 0;      // semitones
  Single FTranspose = 0;     // semitones, or scale degrees when diatonic
  Single FKeyValue = 0;      // -7..7
  Single FDiatonicValue = 0;

  virtual void SetTranspose(Single V);
  virtual void SetTransposeVar(Single& V) { SetTranspose(V); }
  virtual void SetTransposeVar2(Single& V) { SetTranspose(V); }
  virtual void SetKeySignature(Single V);
  virtual void SetKeySignatureVar(Single& V) { SetKeySignature(V); }
  virtual void SetKeySignatureVar2(Single& V) { SetKeySignature(V); }
  virtual void SetDiatonic(Single V);
  virtual void SetDiatonicVar(Single& V) { SetDiatonic(V); }
  virtual void SetDiatonicVar2(Single& V) { SetDiatonic(V); }
  virtual void SetFineTune(Single V);
  virtual void SetFineTuneVar(Single& V) { SetFineTune(V); }
  virtual void SetFineTuneVar2(Single& V) { SetFineTune(V); }

  void Process() override;
};
