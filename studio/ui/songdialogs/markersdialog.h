// The "Song Markers" list of a song with its "Set Marker Data" editor. The
// list edits the song's markers in place; OK keeps the changes as one undo
// step, Cancel puts the markers back as they were when the window opened.
#pragma once

#include <memory>

#include "foundation/base/qntypes.h"
#include "studio/ui/songdialogs/songdialog.h"

class QLineEdit;
class QTableWidget;
class TMarkers;
class TSequencer;
class TTimeEdit;

class TAForm_Marker : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Marker(QWidget* Parent = nullptr);
  void ShowMarker(TSequencer* Sequencer, Integer Tick, const ShortString& Name);

  TTimeEdit* teTime;
  QLineEdit* edtDescription;

 protected:
  // Stays open while the name is blank.
  void OkClick() override;
};

// The marker editor: shows Tick and Name; on OK gives the time box's tick
// and the name, and answers true.
bool ExecuteMarkerDialog(TSequencer* Sequencer, Integer& Tick, ShortString& Name, QWidget* Parent = nullptr);

class TAForm_Markers : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Markers(QWidget* Parent = nullptr);
  ~TAForm_Markers() override;
  // Binds the song and keeps copies of its markers for Cancel.
  void InitView(TSequencer* Sequencer);
  void AdjustRows();
  bool Changed() const { return FChanged; }
  // The markers as they were when the window opened.
  const TMarkers* Backup() const { return FBackup.get(); }

  void NewClick();
  void EditClick();
  void RemoveClick();

  QTableWidget* SG_Markers;
  QPushButton* btnNew;
  QPushButton* btnEdit;
  QPushButton* btnRemove;

 protected:
  void OkClick() override;
  void reject() override;

 private:
  TSequencer* FSequencer = nullptr;
  std::unique_ptr<TMarkers> FBackup;
  bool FChanged = false;
};

// The song's markers window, modal; true when the markers changed (one
// "Markers" undo step was pushed).
bool ShowMarkersDialog(TSequencer* Sequencer, QWidget* Parent = nullptr);
