// The grid quantize settings ("Quantize") and the rhythm patterns of the
// rhythm quantizer ("Quantize To Rhythm"), each with its presets file.
#pragma once

#include <memory>

#include "sequencer/edittools/quantize.h"
#include "sequencer/edittools/rhythm.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;
class QSpinBox;
class TSequencerTracks;

// A percent track bar with its "100%" label.
struct TPercentBar {
  QSlider* Bar;
  QLabel* Label;
};

class TAForm_Quantize : public TSongDialog {
  Q_OBJECT
 public:
  TAForm_Quantize(Integer TPQN, QWidget* Parent = nullptr);
  ~TAForm_Quantize() override;
  void LoadRecord(const TQuantizePreset& Record);
  // Writes the shown fields into Record; its other bytes stay.
  void StoreRecord(TQuantizePreset& Record) const;
  TQuantizePreset& Record() { return *FRecord; }
  TQuantizeFile& Presets() { return *FPresets; }

  QSpinBox* edResolution;
  QPushButton* btnResolution;
  TPercentBar tbStrength, tbSwing, tbSensitivity;
  QSpinBox* edOffset;
  QGroupBox* gbQuantize;
  QCheckBox* cbStartTimes;
  QCheckBox* cbDurations;
  QCheckBox* cbLimit;
  QComboBox* cbPresets;
  QPushButton* btnSavePreset;
  QPushButton* btnDeletePreset;

 protected:
  void OkClick() override;

 private:
  Integer FTPQN;
  std::unique_ptr<TQuantizePreset> FRecord;
  std::unique_ptr<TQuantizeFile> FPresets;
};

// The caller's settings in and, on OK, out (only the fields the dialog
// shows change).
bool ExecuteQuantizeDialog(Integer TPQN, TQuantizeParams& Params);

// The song clipboard as the rhythm dialog reads it: its tracks and the
// range they were taken from.
struct TRhythmClipboard {
  const TSequencerTracks* Tracks = nullptr;
  Integer Start = 0;
  Integer End = 0;
};

class TAForm_RhythmQuantize : public TSongDialog {
  Q_OBJECT
 public:
  TAForm_RhythmQuantize(Integer TPQN, QWidget* Parent = nullptr);
  ~TAForm_RhythmQuantize() override;
  // Loads the presets file and fills the list, sets the buttons and, with
  // notes on the clipboard, captures their pattern.
  void SetUp(const TRhythmClipboard& Clipboard);
  void LoadPreset(const TRhythmQuantizePreset& Preset);
  void StorePreset(TRhythmQuantizePreset& Preset);
  void UpdateButtons();
  TRhythmQuantizePreset& Working() { return *FWorking; }
  TRhythmQuantizeFile& Presets() { return *FPresets; }
  bool PatternChosen() const { return FPatternChosen; }

  QSpinBox* edResolution;
  QPushButton* btnResolution;
  TPercentBar tbTime, tbVelocity, tbDuration, tbSensitivity;
  QCheckBox* cbLimit;
  QComboBox* cbSequences;
  QPushButton* btnSave;
  QPushButton* btnDelete;
  QPushButton* btnNewFromClipboard;
  QPushButton* btnImport;

 protected:
  void OkClick() override;

 private:
  bool ClipboardHasNotes() const;
  void Capture();
  void PresetChosen();

  Integer FTPQN;
  TRhythmClipboard FClipboard;
  std::unique_ptr<TRhythmQuantizePreset> FWorking;
  std::unique_ptr<TRhythmQuantizeFile> FPresets;
  bool FPatternChosen = false;
};

// The caller's pattern in and, on OK, the pattern chosen (or captured from
// the clipboard) out; without KeepLimited the caller's limited switch is
// cleared.
bool ExecuteRhythmQuantizeDialog(Integer TPQN, TRhythmQuantizeParams& Params, const TRhythmClipboard& Clipboard,
                                 bool KeepLimited);
