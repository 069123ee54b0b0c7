// The note filters of the event limiter and the harmonizer's settings:
// "Chord Sequence" edits the chords that allow pitch classes part by part
// of a range, "Note Table" the notes an edit may touch, "Harmonizer" the
// intervals the harmonize command adds. Each keeps named presets in its
// file, written only by OK.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "sequencer/edittools/tablefiles.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;

// The messages of the chord check on OK.
extern const char* const kChordSumText;
extern const char* const kChordNoNoteText;
extern const char* const kHarmonyNoNameText;

// Evens the shares of chords 1..Count out to 100, one step per visit in
// turn (the first chord first), as "&Equalize Percentages" does.
void EqualizeChordShares(TChordSequence& Chords);
// Empty when the sequence may be used, else the message that says why.
std::string CheckChordSequence(const TChordSequence& Chords);

class TAForm_ChordSequence : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_ChordSequence(QWidget* Parent = nullptr);
  ~TAForm_ChordSequence() override;

  void SetChordSequence(const TChordPreset& Record);
  void ReloadChords();
  TChordPreset& Working() { return *FWorking; }
  TChordFile& Presets() { return *FPresets; }

  QComboBox* cbPresets;
  QPushButton* btnSavePreset;
  QPushButton* btnDeletePreset;
  QSpinBox* seChordChanges;
  QTableWidget* sgChords;
  QPushButton* btnDefault;
  QPushButton* btnEqualize;

 protected:
  void OkClick() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetRowCount(Integer Count);
  void ShowRows();
  void CellChanged(int Row, int Column);
  void TogglePitch(int Row, int Column);

  std::unique_ptr<TChordPreset> FWorking;
  std::unique_ptr<TChordFile> FPresets;
  bool FFileRefused = false;
  bool FFilling = false;
};

class TAForm_NoteTable : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_NoteTable(QWidget* Parent = nullptr);
  ~TAForm_NoteTable() override;

  void ShowNoteChecks();
  void StoreNoteChecks();
  void ReloadTables();
  TNoteTablePreset& Working() { return *FWorking; }
  TNoteTableFile& Presets() { return *FPresets; }
  // The box of a note -24..127, captioned with its name.
  QCheckBox* NoteBox(Integer Note) const;

  QComboBox* cbPresets;
  QPushButton* btnSavePreset;
  QPushButton* btnDeletePreset;
  QPushButton* btnAllNotes;
  QPushButton* btnNoNotes;

 protected:
  void OkClick() override;

 private:
  std::unique_ptr<TNoteTablePreset> FWorking;
  std::unique_ptr<TNoteTableFile> FPresets;
  std::vector<QCheckBox*> FBoxes;
  bool FFileRefused = false;
};

class TAForm_Harmony : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Harmony(QWidget* Parent = nullptr);
  ~TAForm_Harmony() override;

  void LoadControls(const THarmonyPreset& Record);
  void StoreControls(THarmonyPreset& Record) const;
  void ReloadPresets();
  THarmonyPreset& Working() { return *FWorking; }
  THarmonyFile& Presets() { return *FPresets; }

  QComboBox* cbPresets;
  QPushButton* btnSavePreset;
  QPushButton* btnDeletePreset;
  QSpinBox* seHarmonies;
  std::array<QSpinBox*, THarmonyParams::kMaxHarmonies> seValues{};
  QCheckBox* cbDiatonic;
  QCheckBox* cbLimited;

 protected:
  void OkClick() override;

 private:
  std::unique_ptr<THarmonyPreset> FWorking;
  std::unique_ptr<THarmonyFile> FPresets;
  bool FFileRefused = false;
};

// The caller's record in and, on OK, out.
bool ExecuteChordSequenceDialog(TChordSequence& Chords);
bool ExecuteNoteTableDialog(TNoteTable& Table);
bool ExecuteHarmonizeDialog(THarmonyParams& Params);
