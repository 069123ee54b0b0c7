// The "Sequencer Globals" window of a song: velocity scale and transpose of
// everything the song sends, and the time adjustment of its MIDI output.
#pragma once

#include "sequencer/ui/seqforms.h"

class QCheckBox;
class QLabel;
class QSlider;

class TAForm_SeqGlobals : public TSequencerForm {
  Q_OBJECT
 public:
  explicit TAForm_SeqGlobals(QWidget* Owner = nullptr);
  ~TAForm_SeqGlobals() override;
  void SetSequencer(TSequencer* Sequencer) override;
  void UpdateDisplay() override;

  QSlider* tbVelocity;
  QSlider* tbTranspose;
  QCheckBox* cbxExcludeDrums;
  QSlider* tbiMidiAdjust;
  QLabel* lblGlobalVelScale;
  QLabel* lblGlobalTranspose;
  QLabel* lblMidiAdjust;

 private:
  void tbVelocityChange();
  void tbTransposeChange();
  void tbiMidiAdjustChange();
  bool FShowing = false;
};

// The song's one globals window: made on first use, shown and raised.
TAForm_SeqGlobals* ShowGlobalsWindow(TSequencer* Sequencer, QWidget* Owner);
// The window when it is open (tests).
TAForm_SeqGlobals* GlobalsWindowOf(TSequencer* Sequencer);
