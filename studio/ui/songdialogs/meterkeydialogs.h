// The meter/key change of one bar ("Meter/Key"), the list of all changes
// ("Meter/Keys") and the note grid resolution ("Notation Resolution").
#pragma once

#include "studio/ui/songdialogs/songdialog.h"

class QComboBox;
class QListWidget;
class QSpinBox;
class TSequencer;

class TAForm_MeterKeys : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_MeterKeys(QWidget* Parent = nullptr);
  // The fields take the record in force at the bar (the first record's
  // values for a bar before it).
  void ShowBar(TSequencer* Sequencer, Integer Bar);

  QSpinBox* seMeasure;
  QSpinBox* seBeatsPerMeasure;
  QComboBox* cbBeatValue;
  QComboBox* cbKeySignature;

 protected:
  void OkClick() override;

 private:
  TSequencer* FSequencer = nullptr;
};

class TAForm_MeterKeyList : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_MeterKeyList(TSequencer* Sequencer, QWidget* Parent = nullptr);
  void FillList();
  bool Changed() const { return FChanged; }

  QListWidget* lbMeterKeys;
  QPushButton* btnNew;
  QPushButton* btnModify;
  QPushButton* btnDelete;

 protected:
  void OkClick() override { done(FChanged ? Accepted : Rejected); }
  void reject() override { done(FChanged ? Accepted : Rejected); }

 private:
  void EditBar(Integer Bar);
  TSequencer* FSequencer;
  bool FChanged = false;
};

// "bar - beats/unit  key name"
std::string MeterKeyLine(Integer Bar, Integer Beats, Integer Unit, ShortInt Key);

// The dialogs through their launchers; on OK the song rebuilds its bars.
bool ExecuteMeterKeyDialog(Integer Bar, TSequencer* Sequencer);
bool ExecuteMeterKeyListDialog(TSequencer* Sequencer);

class TAForm_Snap : public TSongDialog {
  Q_OBJECT
 public:
  TAForm_Snap(Integer TPQN, QWidget* Parent = nullptr);

  QSpinBox* seResolution;
  QListWidget* lbResolutions;

 private:
  Integer FTPQN;
};

// The snap in ticks: true on OK with the chosen value in Snap.
bool ExecuteSnapDialog(Integer& Snap, Integer TPQN);
// The same form titled "Resolution".
bool ExecuteResolutionDialog(Integer& Value, Integer TPQN);
