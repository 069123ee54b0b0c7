/*
 * Bridges plain values and the modal edit dialogs: a launcher builds its form as a local, copies
 * the arguments into the controls, hands the form to Run and reads the controls back only when Run
 * answers true. Run records the form in one static pointer, which ShownEditToolDialog reads while
 * the dialog is open. The two number questions share AskNumber, which differs between them only by
 * mode, caption and prompt. InstallEditToolDialogs has to run before the program's integer
 * question and the main window's tools list reach this code.
 */
#include "studio/ui/edittools/edittoollaunchers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

#include <memory>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/edittools/edittooldialogs.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/timeedit.h"

namespace {

// The form being shown; launchers keep no other state between calls.
QPointer<QDialog>& Shown() {
  // A QPointer turns null by itself when its dialog is destroyed, so a reader gets a live form or
  // nullptr. There is one slot, meant for one form at a time.
  static QPointer<QDialog> P;
  return P;
}

// Shows the form modally with no owner and frees it afterwards.
bool Run(QDialog& Form) {
  // Set before exec, which blocks in its own event loop until the form closes; only code run from
  // that loop finds the form here. The form is a local of the launcher, so its controls can still
  // be read after exec returns.
  Shown() = &Form;
  const int Result = Form.exec();
  Shown() = nullptr;
  return Result == QDialog::Accepted;
}

// Flags come back as exactly 0 or 1, whatever went in: a caller's 5 checks the box and returns as
// 1.
Byte Checked(const QCheckBox* C) { return C->isChecked() ? 1 : 0; }

}  // namespace

QDialog* ShownEditToolDialog() { return Shown().data(); }

bool ExecuteTransposeDialog(Integer& Amount, Byte& Limited, Byte& Diatonic) {
  TAForm_Transpose F;
  F.aeTranspose->SetValue(Amount);
  F.cbLimit->setChecked(Limited);
  F.cbDiatonic->setChecked(Diatonic);
  if (!Run(F)) return false;
  // The form takes a half-typed number while closing, before exec returns, so IntValue already
  // includes it.
  Amount = F.aeTranspose->IntValue();
  Limited = Checked(F.cbLimit);
  Diatonic = Checked(F.cbDiatonic);
  return true;
}

bool ExecuteTimeShiftDialog(Integer& Shift, Byte& Limited) {
  TAForm_TimeShift F;
  F.aeShift->SetValue(Shift);
  F.cbLimit->setChecked(Limited);
  if (!Run(F)) return false;
  Shift = F.aeShift->IntValue();
  Limited = Checked(F.cbLimit);
  return true;
}

// The three flags share the type Byte&, so arguments passed in the wrong order still compile; keep
// to Limited, Durations, StartTimes.
bool ExecuteLengthPercentDialog(Integer& Percent, Byte& Limited, Byte& Durations, Byte& StartTimes) {
  TAForm_LengthPct F;
  F.aePercent->SetValue(Percent);
  F.cbLimit->setChecked(Limited);
  F.cbDurations->setChecked(Durations);
  F.cbStartTimes->setChecked(StartTimes);
  if (!Run(F)) return false;
  Percent = F.aePercent->IntValue();
  Limited = Checked(F.cbLimit);
  Durations = Checked(F.cbDurations);
  StartTimes = Checked(F.cbStartTimes);
  return true;
}

bool ExecuteLengthFixedDialog(Integer& Length, Byte& Limited) {
  TAForm_LengthFixed F;
  F.aeLength->SetValue(Length);
  F.cbLimit->setChecked(Limited);
  if (!Run(F)) return false;
  Length = F.aeLength->IntValue();
  Limited = Checked(F.cbLimit);
  return true;
}

bool ExecuteScaleVelocityDialog(Integer& Start, Integer& End, Byte& Limited, Byte& Random, Byte& Percentages) {
  TAForm_ScaleVelocity F;
  F.aeStart->SetValue(Start);
  F.aeEnd->SetValue(End);
  F.cbLimit->setChecked(Limited);
  F.cbRandom->setChecked(Random);
  F.cbPercentages->setChecked(Percentages);
  if (!Run(F)) return false;
  Start = F.aeStart->IntValue();
  End = F.aeEnd->IntValue();
  Limited = Checked(F.cbLimit);
  Random = Checked(F.cbRandom);
  Percentages = Checked(F.cbPercentages);
  return true;
}

bool ExecutePasteDialog(Integer& Repetitions, Byte& PasteMix) {
  TAForm_Paste F;
  F.aeRepetitions->SetValue(Repetitions);
  F.cbPasteMix->setChecked(PasteMix);
  if (!Run(F)) return false;
  Repetitions = F.aeRepetitions->IntValue();
  PasteMix = Checked(F.cbPasteMix);
  return true;
}

// Only the five delete flags of P are read and written; its other fields pass through unchanged.
bool ExecuteDeleteDialog(TSongEditParams& P) {
  TAForm_DeleteOptions F;
  F.cbEvents->setChecked(P.DeleteEvents);
  F.cbTempos->setChecked(P.DeleteTempos);
  F.cbMarkers->setChecked(P.DeleteMarkers);
  F.cbMeterKeys->setChecked(P.DeleteMeterKeys);
  F.cbEmptySpace->setChecked(P.DeleteEmptySpace);
  if (!Run(F)) return false;
  P.DeleteEvents = Checked(F.cbEvents);
  P.DeleteTempos = Checked(F.cbTempos);
  P.DeleteMarkers = Checked(F.cbMarkers);
  P.DeleteMeterKeys = Checked(F.cbMeterKeys);
  P.DeleteEmptySpace = Checked(F.cbEmptySpace);
  return true;
}

bool ExecuteTimebaseDialog(Integer Current, Integer& NewTPQN) {
  TAFormTimebase F;
  F.SetCurrent(Current);
  if (!Run(F)) return false;
  // Written before the comparison, so a changed NewTPQN does not mean consent; callers must go by
  // the return value. With Current 120 and 120 chosen the result is false and no question appears,
  // because && stops at the first test.
  NewTPQN = F.Chosen();
  return NewTPQN != Current && ShowConfirmation(kTimebaseSureText);
}

bool ExecuteAddControllerDialog(TAddCtrlParams& P) {
  TAForm_AddCtrl F;
  // The type goes in first because SetRanges takes the number and value ranges from it. A kind
  // outside the five opens as entry 0, and OK then stores that entry's kind unless another is
  // chosen.
  F.cbType->setCurrentIndex(TAForm_AddCtrl::TypeOfKind(P.Kind));
  F.SetRanges();
  F.aeNumber->SetValue(P.Number);
  F.aeMin->SetValue(P.MinValue);
  F.aeMax->SetValue(P.MaxValue);
  // The box is the inverse of the field: Randomize 1 shows it unchecked, and unchecked is read
  // back as 1.
  F.cbAssignMin->setChecked(!P.Randomize);
  F.cbLimited->setChecked(P.Limited);
  F.SetRanges();
  if (!Run(F)) return false;
  P.Kind = static_cast<SmallInt>(TAForm_AddCtrl::KindOfType(F.cbType->currentIndex()));
  P.Number = static_cast<SmallInt>(F.aeNumber->IntValue());
  P.MinValue = static_cast<SmallInt>(F.aeMin->IntValue());
  P.MaxValue = static_cast<SmallInt>(F.aeMax->IntValue());
  P.Randomize = F.cbAssignMin->isChecked() ? 0 : 1;
  P.Limited = Checked(F.cbLimited);
  return true;
}

bool AskStringValue(const std::string& Caption, const std::string& Default, std::string& Text) {
  // Assigned before the form runs, so the early return on Cancel leaves Default in Text.
  Text = Default;
  TAForm_GetValue F;
  F.setWindowTitle(AnsiToQString(Caption));
  F.SetMode(TAForm_GetValue::gvText);
  F.edtText->setText(AnsiToQString(Default));
  if (!Run(F)) return false;
  Text = QStringToAnsi(F.edtText->text());
  return true;
}

namespace {
// Common body of the integer and patch/bank questions. The mode is set before prompt and value, so
// both go into a form already switched to its kind of number.
bool AskNumber(TAForm_GetValue::TMode Mode, const std::string& Caption, const std::string& Prompt, Integer Default,
               Integer& Value) {
  Value = Default;
  TAForm_GetValue F;
  F.setWindowTitle(AnsiToQString(Caption));
  F.SetMode(Mode);
  F.lblPrompt->setText(AnsiToQString(Prompt));
  F.aeValue->SetValue(Default);
  if (!Run(F)) return false;
  Value = F.aeValue->IntValue();
  return true;
}
}  // namespace

bool AskIntegerValueDialog(const std::string& Caption, const std::string& Prompt, Integer Default, Integer& Value) {
  return AskNumber(TAForm_GetValue::gvInteger, Caption, Prompt, Default, Value);
}

bool AskPatchBankValue(const std::string& Caption, Integer Default, Integer& Value) {
  return AskNumber(TAForm_GetValue::gvPatchBank, Caption, std::string(), Default, Value);
}

bool AskSongTime(TSequencer* Sequencer, Integer Start, Integer& Tick) {
  TAForm_GetTicks F;
  // The song must be bound before the time is set, since a tick becomes bar:beat:tick only through
  // the song's meters. Unlike the value questions, Cancel leaves Tick as the caller had it.
  F.teTime->SetSequencer(Sequencer);
  F.teTime->SetTime(Start);
  if (!Run(F)) return false;
  Tick = F.teTime->GetTicks();
  return true;
}

void InstallEditToolDialogs() {
  SetAskIntegerHandler(
      [](const std::string& Caption, const std::string& Prompt, Integer Default, Integer& Value) {
        return AskIntegerValueDialog(Caption, Prompt, Default, Value);
      });
  MainFormHooks().LoadTools = [] {
    // The file is read again on each call, so tools saved meanwhile appear the next time the list
    // is asked for. Names and file names are copied into pairs because File and its entries end
    // with the call.
    std::vector<std::pair<std::string, std::string>> Tools;
    TEnvToolsFile File;
    File.Load();
    for (const auto& T : File.List()) Tools.emplace_back(T->Name, T->FileName);
    return Tools;
  };
}
