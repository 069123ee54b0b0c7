// The arrangement window "Sequencer" of a project window: the track list
// beside the bar-by-track grid, the two size boxes under them and the track
// commands of the list's context menu. It lives as long as its project
// window: closing it only minimizes it, and a cleared song leaves it open.
#pragma once

#include "sequencer/ui/seqforms.h"
#include "studio/ui/arrangement/trackgrids.h"

class QAction;
class QMenu;
class QSplitter;
class TAudioEdit;

class TAForm_Sequencer : public TSequencerMDIForm {
  Q_OBJECT
 public:
  explicit TAForm_Sequencer(TVornaForm* Owner);
  ~TAForm_Sequencer() override;

  TTrackInfoGrid* TrackGrid() const { return sgTracks; }
  TSequenceGrid* SequenceGrid() const { return SG_Sequence; }
  TAudioEdit* TrackHeightsBox() const { return aeTrackHeights; }
  TAudioEdit* BarWidthsBox() const { return aeBarWidths; }
  QMenu* TrackMenu() const { return t; }

  void SetSequencer(TSequencer* Sequencer) override;
  void InitView() override;
  void OptionsChanged() override;
  void PositionChanged() override;
  void HandleNotice(Integer Message, Integer WParam, Integer LParam) override;
  void ApplyGridSizes();

  // The track commands of the context menu, on the track list's current row.
  void InsertTrack();
  void DeleteTrack();
  void CopyTrack();
  void ToggleSoloOfCurrent();
  void ToggleMuteOfCurrent();
  // Enables the menu's items for the row (as the mouse moves over it and
  // before the menu opens).
  void UpdateMenuForRow(Integer Row);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QAction* AddItem(const char* Name, const char* Caption, const QKeySequence& Key, void (TAForm_Sequencer::*Slot)());
  void GridScrolled(TTrackGrid* Sender);

  TTrackInfoGrid* sgTracks;
  QSplitter* SplitterSequencer;
  TSequenceGrid* SG_Sequence;
  TAudioEdit* aeTrackHeights;
  TAudioEdit* aeBarWidths;
  QMenu* t;
  QAction *miCopyTrack1, *miTrackDelete1, *miInsertTrack1, *Solo1, *Mute1, *MuteAll2, *UnMuteAllTracks1, *ArmAll1,
      *DisArmAll1;
  bool FTracksScrolling = false;
  bool FSequenceScrolling = false;
};

// Creates the project window's arrangement window once (a second call
// finds the first) and shows it; answers it.
TAForm_Sequencer* CreateSequenceWindow(TVornaForm* ProjectWindow, TSequencer* Sequencer);
// Shows the project window's arrangement window and brings it to the front
// (creating it when missing).
TAForm_Sequencer* ShowSequenceWindow(TVornaForm* ProjectWindow, TSequencer* Sequencer);
