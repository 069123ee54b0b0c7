// The small value dialogs of the edit commands (transpose, shift, length,
// velocities, paste, delete, add controllers, timebase, get value, get
// time). Each keeps its values in its controls; the launchers
// (edittoollaunchers.h) copy them in and, on OK only, back out.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "foundation/base/qntypes.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TAudioEdit;
class TSequencer;
class TTimeEdit;

// Opens the help at a topic: the program's help window unless replaced.
// Without one "Help" does nothing.
std::function<void(Integer Context)>& EditToolHelpHandler();
// Asks Text with OK and Cancel under the warning icon; true for OK. Tests
// answer it; empty gives the Qt box.
std::function<bool(const std::string& Text)>& EditToolWarningHandler();
bool AskEditToolWarning(const std::string& Text);

// OK, Cancel and Help under the rows of a tool dialog.
class TEditToolDialog : public QDialog {
  Q_OBJECT
 public:
  TEditToolDialog(const char* Name, const QString& Caption, Integer HelpContext, QWidget* Parent = nullptr);
  Integer HelpContext() const { return FHelpContext; }
  // Closing takes a number still being typed first.
  void done(int Result) override;

  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

 protected:
  // What OK does; the base closes with OK.
  virtual void OkClick() { accept(); }
  // Every number edit takes the text typed into it.
  void CommitTypedValues();
  TAudioEdit* AddNumber(const char* Name, const QString& Label, Double Min, Double Max);
  QCheckBox* AddCheck(const char* Name, const QString& Caption);
  QFormLayout* FRows;
  QVBoxLayout* FChecks;

 private:
  Integer FHelpContext;
};

// "Transpose Notes": amount -256..255 (big step 12); 0 closes with Cancel.
class TAForm_Transpose : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_Transpose(QWidget* Parent = nullptr);
  TAudioEdit* aeTranspose;
  QCheckBox* cbDiatonic;
  QCheckBox* cbLimit;

 protected:
  void OkClick() override;
};

// "Shift Notes": any 32-bit shift in ticks; 0 closes with Cancel.
class TAForm_TimeShift : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_TimeShift(QWidget* Parent = nullptr);
  TAudioEdit* aeShift;
  QCheckBox* cbLimit;

 protected:
  void OkClick() override;
};

// "Length": scale by 1..1000 percent; 0 closes with Cancel.
class TAForm_LengthPct : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_LengthPct(QWidget* Parent = nullptr);
  TAudioEdit* aePercent;
  QCheckBox* cbStartTimes;
  QCheckBox* cbDurations;
  QCheckBox* cbLimit;

 protected:
  void OkClick() override;
};

// "Length Fixed": any 32-bit length in ticks; 0 closes with Cancel.
class TAForm_LengthFixed : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_LengthFixed(QWidget* Parent = nullptr);
  TAudioEdit* aeLength;
  QCheckBox* cbLimit;

 protected:
  void OkClick() override;
};

// "Scale Velocities": start and end 0..500.
class TAForm_ScaleVelocity : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_ScaleVelocity(QWidget* Parent = nullptr);
  TAudioEdit* aeStart;
  TAudioEdit* aeEnd;
  QCheckBox* cbPercentages;
  QCheckBox* cbRandom;
  QCheckBox* cbLimit;
};

// "Paste ...": OK only with repetitions of 0 or more.
class TAForm_Paste : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_Paste(QWidget* Parent = nullptr);
  TAudioEdit* aeRepetitions;
  QCheckBox* cbPasteMix;

 protected:
  void OkClick() override;
};

// "Delete": OK with no event kind checked asks whether to go on.
class TAForm_DeleteOptions : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_DeleteOptions(QWidget* Parent = nullptr);
  QCheckBox* cbEvents;
  QCheckBox* cbTempos;
  QCheckBox* cbMeterKeys;
  QCheckBox* cbMarkers;
  QCheckBox* cbEmptySpace;

 protected:
  void OkClick() override;
};

// "Add Controllers For Notes".
class TAForm_AddCtrl : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_AddCtrl(QWidget* Parent = nullptr);
  // The event kind of each "Controller Type" entry, in list order.
  static Integer KindOfType(Integer Index);
  // The entry of a kind; 0 (Controller) for a kind of none of the five.
  static Integer TypeOfKind(Integer Kind);
  // Number and value ranges of the chosen type.
  void SetRanges();

  QComboBox* cbType;
  TAudioEdit* aeNumber;
  TAudioEdit* aeMin;
  TAudioEdit* aeMax;
  QCheckBox* cbAssignMin;
  QCheckBox* cbLimited;

 protected:
  void OkClick() override;
  void showEvent(QShowEvent* Event) override;
};

// "Timebase": the ticks per quarter note.
class TAFormTimebase : public TEditToolDialog {
  Q_OBJECT
 public:
  static const Integer kTimebases[12];
  explicit TAFormTimebase(QWidget* Parent = nullptr);
  void SetCurrent(Integer TPQN);
  Integer Chosen() const { return FChosen; }
  // The radio item of a value; nullptr for a value not in the list.
  QRadioButton* Item(Integer TPQN) const;

  QButtonGroup* rgTimebase;

 protected:
  void OkClick() override;

 private:
  Integer FCurrent = 120;
  Integer FChosen = 120;
};

// "Get Value": a text, an integer, or a patch/bank number 0..16383. Enter
// anywhere closes with OK at once.
class TAForm_GetValue : public TEditToolDialog {
  Q_OBJECT
 public:
  enum TMode { gvText, gvInteger, gvPatchBank };
  explicit TAForm_GetValue(QWidget* Parent = nullptr);
  void SetMode(TMode Mode);
  TMode Mode() const { return FMode; }

  QLabel* lblPrompt;
  QLineEdit* edtText;
  TAudioEdit* aeValue;

 protected:
  void OkClick() override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TMode FMode = gvText;
};

// "Get Time": a bar:beat:tick editor bound to the song.
class TAForm_GetTicks : public TEditToolDialog {
  Q_OBJECT
 public:
  explicit TAForm_GetTicks(QWidget* Parent = nullptr);
  TTimeEdit* teTime;
};

// The dialogs' texts.
extern const char* const kDeleteNothingText;
extern const char* const kMaxNotGreaterText;
extern const char* const kTimebaseUndoText;
extern const char* const kTimebaseSureText;
extern const char* const kNotAValidStringText;
