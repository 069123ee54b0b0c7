// "Project Settings": the song's sync, thru, clock, audio and transport
// settings record.
#pragma once

#include "foundation/base/qnprojsettings.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTabWidget;
class TSequencer;

class TAForm_ProjSettings : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_ProjSettings(TSequencer* Sequencer, QWidget* Parent = nullptr);

  // Every control shows its field of the record.
  void ShowSettings(const TProjSettings& Settings);
  // Every shown field takes its control's value; what the dialog does not
  // show (port entries, the audio-input map, the streaming flag) is kept.
  void StoreSettings(TProjSettings& Settings) const;

  QTabWidget* PageControl1;
  QComboBox* rgMidiInMode;
  QCheckBox* cbxChaseEvents;
  QCheckBox* cbxResetControllers;
  QCheckBox* cbxBroadcastMMC;
  QSpinBox* seMMCUnit;
  QCheckBox* cbxDetectRPN;
  QCheckBox* cbxSendSync;
  QSpinBox* seSyncPort;
  QCheckBox* cbxSendStart;
  QCheckBox* cbxSendSPP;
  QSpinBox* seLocalDelay;
  QSpinBox* seSPPOffset;
  QComboBox* rgThru;
  QSpinBox* seThruPort;
  QSpinBox* seThruChannel;
  QSpinBox* seThruTranspose;
  QSpinBox* seThruVelocity;
  QComboBox* rgClockSource;
  QComboBox* rgSmpteFormat;
  QSpinBox* seSmpteOffset;
  QComboBox* rgAudioInMode;
  QCheckBox* cbxAudioOut;
  QCheckBox* cbxChaseAudio;
  QCheckBox* cbxAutoDurations;
  QSpinBox* seResolution;
  QSpinBox* seFastForward;
  QSpinBox* seRewind;
  QSpinBox* seNumBars;
  QSpinBox* seEndBeats;
  QPushButton* btnSetDefault;
  QPushButton* btnLoadDefault;
  QPushButton* btnOriginal;

 private:
  TSequencer* FSequencer;
};

// The dialog on a copy of the record; true on OK with the copy changed.
bool ExecuteProjSettingsDialog(TSequencer* Sequencer, TProjSettings& Settings, QWidget* Parent = nullptr);
