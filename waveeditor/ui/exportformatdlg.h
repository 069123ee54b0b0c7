// The "Audio Format" dialog that picks the export's encoder and opens its
// options, and the chooser of compression-manager formats.
#pragma once

#include <QDialog>

#include "waveeditor/export/audioformat.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TAForm_ExportFormat : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_ExportFormat(QWidget* parent = nullptr);
  void SetAudioFormat(TAudioFormat* format);
  void RefreshView();

  QGroupBox* gbFormat;
  QComboBox* cbStyle;
  QListWidget* lbFormat;
  QPlainTextEdit* moStyleInfo;
  QPushButton* btnOptions;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

 private:
  void StyleChosen();
  void SelectCurrentKind();
  TAudioFormat* FFormat = nullptr;
};

bool ExecuteExportFormatDialog(TAudioFormat& format);

// The compression manager's format chooser: a format tag and one of its
// formats. Starts at the given format when the manager offers it.
class TAForm_AcmFormatChooser : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_AcmFormatChooser(QWidget* parent = nullptr);
  void InitFromFormat(const TAcmFormat& format);
  TAcmFormat Chosen() const;

  QComboBox* cbFormatTag;
  QComboBox* cbAttributes;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

 private:
  void FillAttributes();
  std::vector<Word> FTags;
  std::vector<TAcmFormat> FFormats;
};

// The ACM format choice with its checks and messages; true when a usable
// format was stored.
bool ChooseAcmExportFormat(TAcmFormat& format, QWidget* owner);

// Installs the option dialogs into the export format settings.
void InstallExportFormatDialogs();
