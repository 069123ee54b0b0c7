// The structure colours dialog: the eleven colours of the structure views,
// their font and the switch to the desktop's colours. Changes apply at
// once; Cancel puts back what was in force when it opened.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>

#include "foundation/app/vornaapp.h"

class TfrmTCDColors : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTCDColors(TCustomVornaApplication& App, QWidget* Parent = nullptr);

  QGroupBox* gbColors = nullptr;
  QComboBox* Combos[kStructureColorCount] = {};
  QLineEdit* edtFont = nullptr;
  QCheckBox* cbWindowsColors = nullptr;

  void LoadSettings();
  void ShowColors();
  void ApplyColors();
  void ApplyPreset(int Preset);
  void UpdateFontBox();
  void RestoreSettings();

 private:
  TCustomVornaApplication& FApp;
  Integer FKept[kStructureColorCount] = {};
  TStructureFont FKeptFont;
  bool FKeptWindows = false;
  bool FLoading = false;
  void SelectColor(QComboBox* Box, Integer Color);
};

// Takes the application's colour preset 1..4; false for another number.
bool ApplyStructureColorPresetOf(TCustomVornaApplication& App, int Preset);
// Repaints every open structure view (after a colour change).
void RepaintStructureViews();
// Shows the dialog modally; true on OK.
bool ShowStructureColorsDialog(TCustomVornaApplication& App, QWidget* Parent = nullptr);
