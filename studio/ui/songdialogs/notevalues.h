// The values of one note ("Note Values"): time, pitch, velocity, duration,
// channel and, for tracks whose card plays audio files, the file.
#pragma once

#include <functional>

#include "studio/ui/songdialogs/songdialog.h"

class QGroupBox;
class QLabel;
class QSpinBox;
class TAudioFilesList;
class TSequencerTrack;
class TTimeEdit;
struct TEventRecord;

class TAForm_NoteValues : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_NoteValues(QWidget* Parent = nullptr);
  void ShowEvent(TSequencerTrack* Track, const TEventRecord& Event);
  // The shown values written into the event.
  void StoreEvent(TEventRecord& Event) const;

  TTimeEdit* teTime;
  QSpinBox* sePitch;
  QSpinBox* seVelocity;
  QSpinBox* seDuration;
  QSpinBox* seChannel;
  QGroupBox* gbFile;
  QLabel* lblFilename;
  QLabel* lblCaption;
  QPushButton* btnSelectFile;
  QPushButton* btnSetDuration;

 private:
  void ShowFile();
  TSequencerTrack* FTrack = nullptr;
  Integer FAudioKey = 0;
};

// Chooses another repository entry for a note; true with the key. The
// repository window installs its chooser; without one a list of the
// entries is offered.
using TSelectAudioFile = std::function<bool(TAudioFilesList* Files, Integer& Key)>;
void SetSelectAudioFile(TSelectAudioFile Select);

// Fills the form from the event, shows it, and on OK copies the values
// back into the event.
bool EditNoteValues(TSequencerTrack* Track, TEventRecord& Event);
