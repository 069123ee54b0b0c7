// The event limiter of one edit tool ("Event Limiter"): which event kinds
// an edit takes part in, within which values, channels, beats and ticks,
// and optionally only the notes of a note table or a chord sequence, with
// named presets per tool.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "sequencer/edittools/eventlimits.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

// The caption text after "Event Limiter - " of a tool code.
std::string LimiterToolCaption(Integer Tool);

// The note-table and chord-sequence dialogs the "Edit" buttons open; the
// program installs them with those dialogs. Without one its button is
// disabled.
struct TLimiterTableEditors {
  std::function<bool(TNoteTable& Table)> NoteTable;
  std::function<bool(TChordSequence& Chords)> Chords;
};
void SetLimiterTableEditors(TLimiterTableEditors Editors);

class TAForm_Limiter : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Limiter(QWidget* Parent = nullptr);
  ~TAForm_Limiter() override;

  // Caption, presets of the tool, and the tool's restrictions.
  void SetUp(Byte Tool);
  void LoadControls(const TEventLimits& Limits);
  void StoreControls(TEventLimits& Limits) const;
  void AllEvents();
  void NoEvents();
  void ApplyRestrictions();
  TEventLimits& Result() { return *FResult; }
  TEventRangerFile& Presets() { return *FPresets; }

  // By objectName: the enable boxes "cbNote", "cbKeyAft", ...; per value
  // range "cb<Range>Inc", "se<Range>Min", "se<Range>Max".
  QCheckBox* cbNoteTableInc;
  QCheckBox* cbChordsInc;
  QPushButton* btnNoteTable;
  QPushButton* btnChords;
  QCheckBox* cbRandomizeDiatonic;
  QPushButton* btnAllEvents;
  QPushButton* btnNoEvents;
  QComboBox* cbPresets;
  QPushButton* btnSavePreset;
  QPushButton* btnDeletePreset;

 protected:
  void OkClick() override;

 private:
  struct TBox;
  struct TRange;
  bool InTool(const TEventLimits& L) const { return L.Tool == FTool; }

  Byte FTool = 0;
  std::unique_ptr<TEventLimits> FResult;
  std::unique_ptr<TEventRangerFile> FPresets;
  TNoteTable FNoteTable;
  TChordSequence FChords;
  std::vector<TBox> FBoxes;
  std::vector<TRange> FRanges;
};

// The caller's record in and, on OK, out.
bool ExecuteEventLimiterDialog(Byte Tool, TEventLimits& Limits);
