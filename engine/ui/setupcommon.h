// Pieces the engine's setup dialogs share: numeric fields with a range,
// the information box, and the list of the device names of a list.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "engine/drivers/kqdriverbase.h"

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class TAudioEdit;

// Information boxes of the dialogs (information icon, OK); tests put a
// handler of their own in place of the box, an empty one restores it.
using TSetupInfoHandler = std::function<void(const std::string& Text)>;
void SetSetupInfoHandler(TSetupInfoHandler Handler);
void ShowSetupInfo(QWidget* Parent, const std::string& Text);

namespace setupui {

// An integer numeric field with its range, named Name.
TAudioEdit* NumberField(QWidget* Parent, const char* Name, int Min, int Max);
// A caption label and a field in the next row of Grid.
void AddRow(QGridLayout* Grid, const char* Caption, QWidget* Field);
QPushButton* Button(QWidget* Parent, const char* Name, const char* Caption);
// The row "&Ok" ["&Cancel"] "&Help" at the bottom of Layout; OK runs
// OnOk, Cancel rejects the dialog.
void AddDialogButtons(QDialog* Dialog, QBoxLayout* Layout, bool WithCancel, std::function<void()> OnOk);
// The device names of List, in list order; the selection from the devices.
void FillDeviceList(QListWidget* Box, TKQDEvices* List);
void WriteSelection(QListWidget* Box, TKQDEvices* List);
bool AnySelected(QListWidget* Box);
// Selects the entry whose text is Text (none when there is none).
void SelectText(QComboBox* Box, const QString& Text);
int ComboInt(QComboBox* Box, int Default);

}  // namespace setupui
