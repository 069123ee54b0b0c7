// The bases the rack's song-bound windows derive from: the sequencer's
// window bases with the rack the window shows. A window made for a rack
// without a song (the rack's own tests, a rack opened on its own) is given
// its rack directly; otherwise the song's rack is taken.
#pragma once

#include "sequencer/ui/seqforms.h"

template <class TBase>
class TRackFormOf : public TBase {
 public:
  using TBase::TBase;
  TSynth* Rack() const { return FRack ? FRack : TBase::Synth(); }
  void SetRack(TSynth* Rack) { FRack = Rack; }

 private:
  TSynth* FRack = nullptr;
};
