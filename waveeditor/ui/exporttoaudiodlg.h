// The "Export Project To Audio File" dialog: the range of the song, the
// output file and its format. On OK it fills the export record and stores
// the format settings in SystemDir + "exportformat.fmt".
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>


#include "foundation/base/qntypes.h"
#include "waveeditor/export/exportsettings.h"
#include "waveeditor/ui/songexport.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TAudioFormat;
class TSequencer;

// A bar:beat:tick position bound to a song: bar, beat and tick fields side
// by side. (The studio's own time edit lives above this folder; this one
// is the plain song position the dialog needs.)
class TExportTimeEdit : public QWidget {
  Q_OBJECT
 public:
  // The studio time edit's kinds; only the plain song position is used.
  static constexpr Integer tetLoopStart = 0, tetLoopEnd = 1, tetNormal = 2;

  explicit TExportTimeEdit(QWidget* parent = nullptr);
  void SetTimeEditType(Integer type) { FType = type; }
  void SetSequencer(TSequencer* sequencer) { FSequencer = sequencer; }
  void SetTime(Integer bar, Integer beat, Integer tick);
  // Shows the bar, beat and tick of an absolute tick.
  void SetTicks(Integer ticks);
  // (beat - 1) x ticks per beat of the bar + the bar's start + tick.
  Integer GetTicks() const;

  QSpinBox* edtBar;
  QSpinBox* edtBeat;
  QSpinBox* edtTick;

 private:
  Integer FType = tetNormal;
  TSequencer* FSequencer = nullptr;
};

class TAForm_ExportToAudioFile : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_ExportToAudioFile(QWidget* parent = nullptr);
  void SetExportSettings(TExportSettings* settings) { FSettings = settings; }
  void SetSequencer(TSequencer* sequencer) { FSequencer = sequencer; }
  void Setup();
  void FixExtension(const QString& name);
  void RefreshFormat();

  QGroupBox* gbRange;
  TExportTimeEdit* LoopStartEdit;
  TExportTimeEdit* LoopEndEdit;
  QGroupBox* gbFormat;
  QListWidget* lbFormat;
  QPushButton* btnChangeFormat;
  QGroupBox* gbFile;
  QLineEdit* edtFilename;
  QPushButton* btnBrowse;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

  // The save-file chooser of "..."; the program's default is the Qt one.
  static std::function<QString(QWidget* parent, const QString& name)> BrowseHandler;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChangeFormat();
  void OkClick();
  TExportSettings* FSettings = nullptr;
  TSequencer* FSequencer = nullptr;
};

bool ExecuteExportDialog(TSequencer* sequencer, TExportSettings& settings);

// The song export's fields of a format (the rest of the choice is the
// dialog's).
void FillExportChoice(const TAudioFormat& format, TExportChoice& choice);
