// The base the rack's song-bound windows derive from.
#pragma once

#include "foundation/ui/qnforms.h"

class TSequencer;
class TSynth;

// A window bound to one song and its rack, with the set-up and refresh
// operations the song's windows share.
class TRackSongForm : public TVornaForm {
  Q_OBJECT
 public:
  explicit TRackSongForm(QWidget* Owner = nullptr) : TVornaForm(Owner) {}

  TSequencer* Sequencer() const { return FSequencer; }
  virtual void SetSequencer(TSequencer* Sequencer) { FSequencer = Sequencer; }
  TSynth* Rack() const { return FRack; }
  void SetRack(TSynth* Rack) { FRack = Rack; }

  virtual void InitView() {}
  virtual void OptionsChanged() { RepaintNow(); }
  virtual void UpdateDisplay() {}
  virtual void RepaintNow() { repaint(); }
  virtual void TransportChanged() {}
  virtual void SongLoaded() {}

 private:
  TSequencer* FSequencer = nullptr;
  TSynth* FRack = nullptr;
};
