// A stand-in for the track editor window, found by its class name.
#pragma once

#include "sequencer/ui/seqforms.h"

class TAForm_TrackEditor : public TSequencerMDIForm {
  Q_OBJECT
 public:
  using TSequencerMDIForm::TSequencerMDIForm;
};
