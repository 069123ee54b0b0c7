// The "Audio File Format" dialog: channels, rate and sample size of the
// PCM format the export's own WAV writer uses.
#pragma once

#include <QDialog>

#include "foundation/audio/wavehelpers.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TAForm_AudioFileFormat : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_AudioFileFormat(QWidget* parent = nullptr);
  void SetWaveFormat(TWaveFormat* format) { FFormat = format; }
  void Initialize();

  QComboBox* cbxFormat;
  QComboBox* cbxSamplerate;
  QComboBox* cbxChannels;
  QGroupBox* rgBits;
  QRadioButton* rbBits16;
  QRadioButton* rbBits32;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

 private:
  void OkClick();
  TWaveFormat* FFormat = nullptr;
  QButtonGroup* FBits;
};

bool ExecuteAudioFileFormatDialog(TWaveFormat& format);
