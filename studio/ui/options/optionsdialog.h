// "Vorna KQ Environment": the application settings, the search paths and
// the doors to the colour and picture dialogs.
#pragma once

#include <memory>
#include <vector>

#include "foundation/app/searchpaths.h"
#include "studio/ui/songdialogs/songdialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QSlider;
class QSpinBox;
class QTabWidget;
class TCustomVornaApplication;

class TAForm_Options : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Options(QWidget* Parent = nullptr);
  ~TAForm_Options() override;

  // Loads the paths, shows every setting and the page shown last.
  void Setup();
  // Every control shows its setting.
  void ShowSettings();
  // The folders of the chosen kind into the list.
  void ShowPaths();
  // The "Associate" group follows its switch; the ratio label the bar.
  void UpdateShellAndRatio();
  int PathKind() const;
  TPaths& WorkingPaths() { return *FPaths; }

  QTabWidget* PageControl1;
  QSpinBox* seNumUndos;
  QSpinBox* seGridSize;
  QSpinBox* seAutoSaveTime;
  QGroupBox* rgPaths;
  QButtonGroup* FPathKinds;
  QListWidget* lbPaths;
  QPushButton* btnAddPath;
  QPushButton* btnDeletePath;
  QComboBox* cbFadeNotesDirection;
  QComboBox* cbFadeDirection;
  QPushButton* btnColors;
  QPushButton* btnPictures;
  QCheckBox* cbxAssociateFiles;
  QGroupBox* gbAssociate;
  QSpinBox* seNumSpeedTests;
  QSpinBox* seSpeedTestLength;
  QSlider* tbCPUOverloadRatio;
  QLabel* lblOverloadRatio;
  QSpinBox* seMaxCPUOverloadedTime;
  QSpinBox* seCPUOverloadPercent;
  QSpinBox* seCPUOverloadsBeforeArming;
  QPushButton* btnDefaults;

  void reject() override;

 protected:
  void OkClick() override;
  void done(int Result) override;

 private:
  struct TBoolControl {
    QCheckBox* Box;
    bool TCustomVornaApplication::*Setting;
  };
  QCheckBox* BoolControl(QWidget* Parent, const char* Name, const char* Caption,
                         bool TCustomVornaApplication::*Setting);
  std::vector<TBoolControl> FBools;
  std::unique_ptr<TPaths> FPaths;
  std::unique_ptr<TPaths> FBackup;
  bool FDefaultsShown = false;
};

// The word for an overload ratio ("ultra safe" .. "total overload") and the
// label's text for a track-bar position.
const char* OverloadRatioWord(double Ratio);
QString OverloadRatioText(int Position);

// The dialog over the application's settings; true on OK.
bool ExecuteOptionsDialog(QWidget* Parent = nullptr);
