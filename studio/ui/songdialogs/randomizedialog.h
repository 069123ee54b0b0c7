// The random-sequence settings ("Event Randomizer"): where event times come
// from (a rhythm pattern, steps or random gaps), durations, probability,
// with their presets file.
#pragma once

#include <memory>
#include <vector>

#include "sequencer/edittools/rhythm.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class TSequencer;

// Edits one set of randomizer settings. The public widgets can be reached from outside, as
// ExecuteRandomizeDialog does with cbPresets.
class TAForm_Randomize : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Randomize(TSequencer* Sequencer, QWidget* Parent = nullptr);
  ~TAForm_Randomize() override;

  // Copies Preset into FWorking, so the argument need not outlive the call.
  void LoadPreset(const TRandomizerPreset& Preset);
  void StorePreset(TRandomizerPreset& Preset) const;
  void RebuildSteps();
  void ShowSourceGroup();
  // Shows edits made in the controls after OkClick has stored them, not while the user is typing.
  TRandomizerPreset& Working() { return *FWorking; }
  TRandomizerFile& Presets() { return *FPresets; }
  // The vector is a copy but the pointers are not: the next RebuildSteps deletes the boxes they
  // point to.
  std::vector<QCheckBox*> StepBoxes() const { return FStepBoxes; }

  QRadioButton* rbRhythmPreset;
  QRadioButton* rbSteps;
  QRadioButton* rbRandomTimes;
  QGroupBox* gbRhythm;
  QLabel* lblRhythm;
  QPushButton* btnGetPreset;
  QGroupBox* gbRandomTimes;
  QSpinBox* seMinDuration;
  QSpinBox* seMaxDuration;
  QSpinBox* seProbability;
  QGroupBox* gbSteps;
  QSpinBox* seSteps;
  QSpinBox* seStepDuration;
  QScrollArea* sbSteps;
  QPushButton* btnAllSteps;
  QPushButton* btnRandomSteps;
  QPushButton* btnNoSteps;
  QCheckBox* cbRandomDurations;
  QCheckBox* cbFillDurations;
  QCheckBox* cbLimited;
  QCheckBox* cbDiatonic;
  QComboBox* cbPresets;
  QPushButton* btnSavePreset;
  QPushButton* btnDeletePreset;

 protected:
  void OkClick() override;

 private:
  Byte Source() const;
  TSequencer* FSequencer;
  std::unique_ptr<TRandomizerPreset> FWorking;
  std::unique_ptr<TRandomizerFile> FPresets;
  // Meaningful while FAssigned is true; loading a preset without a pattern leaves the old content
  // here.
  TRhythmQuantizeParams FPattern;
  bool FAssigned = false;
  // True while LoadPreset fills the controls, to hold back rebuilds of the step boxes.
  bool FLoading = false;
  // Parent of the step boxes, owned by sbSteps once set as its widget.
  QWidget* FStepArea;
  std::vector<QCheckBox*> FStepBoxes;
};

// The caller's settings in and, on OK, out.
bool ExecuteRandomizeDialog(TSequencer* Sequencer, TRandomizerStruct& Params);
