// The option dialogs of the three encoders: each edits one settings record
// in place and writes it only on OK. Every dialog shows the version of the
// encoder library behind it.
#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

#include "foundation/base/qntypes.h"
#include "waveeditor/export/encoderbindings.h"
#include "waveeditor/export/formatrecords.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// Shows a help topic of the export dialogs: the program's help window
// unless replaced.
extern std::function<void(Integer context)> ExportHelpHandler;

// The four version labels every encoder dialog carries.
class TEncoderVersionLabels {
 public:
  void Make(QWidget* parent, QGroupBox* group);
  void Show(const TBEVersion& v);
  QLabel* lblDLLVersion = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblDate = nullptr;
  QLabel* lblHomepage = nullptr;
};

// The dialogs' common frame: Ok, Cancel, Help.
class TEncoderDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TEncoderDialog(QWidget* parent, Integer helpContext);
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

 protected:
  virtual void StoreChoice() = 0;
  Integer FHelpContext;
};

class TAForm_MP3FormatOptions : public TEncoderDialog {
  Q_OBJECT
 public:
  explicit TAForm_MP3FormatOptions(QWidget* parent = nullptr);
  void SetConfig(TBladeEncConfig* config) { FConfig = config; }
  void LoadFromConfig();

  QComboBox* cbxSamplerate;
  QComboBox* cbxBitrates;
  QComboBox* cbxChannels;
  QGroupBox* gbFlags;
  QCheckBox* cbPrivate;
  QCheckBox* cbCRC;
  QCheckBox* cbOriginal;
  QCheckBox* cbCopyright;
  QGroupBox* gbVersion;
  TEncoderVersionLabels Version;

 protected:
  void StoreChoice() override;

 private:
  TBladeEncConfig* FConfig = nullptr;
};

class TAForm_LameOptions : public TEncoderDialog {
  Q_OBJECT
 public:
  explicit TAForm_LameOptions(QWidget* parent = nullptr);
  void SetConfig(TLameConfig* config) { FConfig = config; }
  void LoadFromConfig();

  QComboBox* cbResampleRate;
  QComboBox* cbBitrate;
  QComboBox* cbMode;
  QComboBox* cbMaxBitRate;
  QComboBox* cbQuality;
  QGroupBox* gbFlags;
  QCheckBox* cbPrivate;
  QCheckBox* cbCRC;
  QCheckBox* cbOriginal;
  QCheckBox* cbCopyright;
  QGroupBox* gbVBR;
  QComboBox* cbVBRQuality;
  QCheckBox* cbVBR;
  QCheckBox* cbWriteVBRHeader;
  QGroupBox* gbVersion;
  TEncoderVersionLabels Version;

 protected:
  void StoreChoice() override;

 private:
  TLameConfig* FConfig = nullptr;
};

class TAForm_OggVorbis : public TEncoderDialog {
  Q_OBJECT
 public:
  explicit TAForm_OggVorbis(QWidget* parent = nullptr);
  void SetSettings(TVorbisEncSettings* settings) { FSettings = settings; }
  void LoadFromSettings();

  QComboBox* cbChannels;
  QComboBox* cbSamplerate;
  QComboBox* cbQuality;
  QGroupBox* gbVersion;
  TEncoderVersionLabels Version;

 protected:
  void StoreChoice() override;

 private:
  TVorbisEncSettings* FSettings = nullptr;
};

bool ExecuteBladeEncOptionsDialog(TBladeEncConfig& config);
// Placed at the rectangle when its left and top are both not -1.
bool ExecuteLameOptionsDialog(TLameConfig& config, const QRect& bounds = QRect(-1, -1, -1, -1));
bool ExecuteOggVorbisOptionsDialog(TVorbisEncSettings& settings);
