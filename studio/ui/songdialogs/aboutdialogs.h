// The program's about box, the background pictures dialog of the card
// windows and the "Beat Calculator" of a song.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>

#include "foundation/base/qntypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TAudioEdit;
class TAudioImages;
class TSequencer;

class TAForm_About : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_About(QWidget* Parent = nullptr);

  QTabWidget* PageControl1;
  QLabel* lblAppName;
  QLabel* lblStatus;
  QLabel* lblThanks;
  QPlainTextEdit* mo1;
  QPushButton* Button1;

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The about box, modal over Parent.
void ShowAboutBox(QWidget* Parent = nullptr);

class TAForm_Images : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_Images(QWidget* Parent = nullptr);
  ~TAForm_Images() override;
  void LoadAndShow();
  void UpdateControls();
  TAudioImages& Images() const { return *FImages; }

  QLineEdit* edtFilename;
  QPushButton* btnBrowseSynthBackGround;
  QCheckBox* cbxTile;
  QCheckBox* cbxStretch;
  QCheckBox* cbxAllForms;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnClear;

  // The picture chooser of "..."; the program's default is the Qt one.
  static std::function<QString(QWidget* Parent)> BrowseHandler;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void LoadPicture();
  std::unique_ptr<TAudioImages> FImages;
  QImage* FPicture = nullptr;
  bool FShowing = false;
};

// The images dialog over the stored settings; true when OK saved them.
bool ExecuteImagesDialog(QWidget* Parent = nullptr);

class TAForm_BeatCalculator : public QWidget {
  Q_OBJECT
 public:
  explicit TAForm_BeatCalculator(TSequencer* Sequencer, QWidget* Parent = nullptr);
  ~TAForm_BeatCalculator() override;
  // Beat value 4, 4 beats, the song's TPQN, tempo 120, and the values of
  // that tempo.
  void Recalculate();
  Integer SixteenthsPerBar() const;
  void TempoChanged();
  void FrequencyChanged();
  void TickLengthChanged();
  void BarLengthChanged();

  TAudioEdit* aeTempo;
  TAudioEdit* aeFrequency;
  TAudioEdit* aeTickLength;
  TAudioEdit* aeSixteenth;
  TAudioEdit* aeBarLength;
  TAudioEdit* aeTPQN;
  TAudioEdit* aeBeatsPerMeasure;
  QComboBox* cmbxBeatValue;
  QPushButton* btnOk;
  QPushButton* btnHelp;
  QPushButton* btnDefaults;

 private:
  TSequencer* FSequencer;
};

// The song's one beat calculator, made on first use and shown; it forgets
// itself when closed.
TAForm_BeatCalculator* ShowBeatCalculator(TSequencer* Sequencer, QWidget* Owner);
TAForm_BeatCalculator* BeatCalculatorOf(TSequencer* Sequencer);
