// The launchers of the edit commands' small dialogs. Each makes its form,
// copies the caller's values in, shows it modally and copies the values
// back only on OK; true exactly when the user left with OK. On Cancel the
// caller's values are untouched (the value questions give the default).
#pragma once

#include <string>

#include "foundation/base/qntypes.h"
#include "rack/ui/rackdialogs.h"  // AskIntegerValue: answered by TAForm_GetValue once installed
#include "sequencer/edittools/tablefiles.h"
#include "sequencer/song/songsettings.h"

class QDialog;
class TSequencer;

bool ExecuteTransposeDialog(Integer& Amount, Byte& Limited, Byte& Diatonic);
bool ExecuteTimeShiftDialog(Integer& Shift, Byte& Limited);
bool ExecuteLengthPercentDialog(Integer& Percent, Byte& Limited, Byte& Durations, Byte& StartTimes);
bool ExecuteLengthFixedDialog(Integer& Length, Byte& Limited);
bool ExecuteScaleVelocityDialog(Integer& Start, Integer& End, Byte& Limited, Byte& Random, Byte& Percentages);
bool ExecutePasteDialog(Integer& Repetitions, Byte& PasteMix);
// The five delete options of the record.
bool ExecuteDeleteDialog(TSongEditParams& Params);
// NewTPQN gets the chosen value whenever the dialog closed with OK; true
// only when it differs from Current and the user confirms that it cannot
// be undone.
bool ExecuteTimebaseDialog(Integer Current, Integer& NewTPQN);
bool ExecuteAddControllerDialog(TAddCtrlParams& Params);
// Text and patch/bank questions; Cancel gives the default.
bool AskStringValue(const std::string& Caption, const std::string& Default, std::string& Text);
bool AskPatchBankValue(const std::string& Caption, Integer Default, Integer& Value);
// The integer question as the form asks it (AskIntegerValue goes here once
// InstallEditToolDialogs ran).
bool AskIntegerValueDialog(const std::string& Caption, const std::string& Prompt, Integer Default, Integer& Value);
// A song position from Start; Tick is set on OK.
bool AskSongTime(TSequencer* Sequencer, Integer Start, Integer& Tick);

// The form a launcher is showing, or nullptr: tests reach it through here
// (and the modal form in QApplication::activeModalWidget()).
QDialog* ShownEditToolDialog();

// Binds the integer question and the main window's tools
// list; the program calls it once at start.
void InstallEditToolDialogs();
