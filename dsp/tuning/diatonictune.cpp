#include "dsp/tuning/diatonictune.h"

#include <algorithm>

#include "foundation/base/qnmusic.h"

void TDSPDiatonicTune1::SetTranspose(Single V) {
  if (V != FTranspose) FTranspose = V;
}

void TDSPDiatonicTune1::SetKeySignature(Single V) {
  if (V == FKeyValue) return;
  FKeyValue = std::clamp(V, -7.0f, 7.0f);
  FKey = static_cast<ShortInt>(Round(FKeyValue));
}

void TDSPDiatonicTune1::SetDiatonic(Single V) {
  if (V == FDiatonicValue) return;
  FDiatonicValue = V;
  FDiatonic = V > 0;
}

void TDSPDiatonicTune1::SetFineTune(Single V) {
  if (V != FFineTune) FFineTune = V;
}

void TDSPDiatonicTune1::Process() {
  Single Shift = FTranspose;
  if (FDiatonic) {
    // Degrees and notes are 16-bit in the scale routine; a degree count
    // beyond the keyboard's range makes no musical sense.
    const Integer Steps = std::clamp<Integer>(Round(FTranspose), -128, 128);
    const Integer Note = std::clamp<Integer>(Round(FIn), -32768, 32767);
    Shift = static_cast<Single>(
        DiatonicStep(FKey, static_cast<SmallInt>(Steps), static_cast<SmallInt>(Note)));
  }
  FOut = FIn + Shift + FFineTune;
}
