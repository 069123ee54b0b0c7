// The "Event Table" window of a project: the event grid of the song's
// selected tracks with its context menu. One per song.
#pragma once

#include "sequencer/ui/seqforms.h"
#include "studio/ui/eventtable/eventgrid.h"

class QAction;
class QMenu;

class TAForm_EventTable : public TSequencerMDIForm {
  Q_OBJECT
 public:
  explicit TAForm_EventTable(TVornaForm* Owner);
  ~TAForm_EventTable() override;

  TSeqEventGrid* Grid() const { return SG_Events; }
  QMenu* PopupMenu() const { return pmEventTable; }
  void SetSequencer(TSequencer* Sequencer) override;
  void InitView() override;
  void OptionsChanged() override;

  // Enables the menu's items for the row under the mouse, and only while
  // the song does not play.
  void SG_EventsMouseMove(Integer Row);
  void pmEventTablePopup();

 private:
  TSeqEventGrid* SG_Events;
  QMenu* pmEventTable;
  QAction* miInsertSysXEvent1;
  QAction* miDeleteEvent1;
};

// Shows the song's event table, creating it on first use.
TAForm_EventTable* ShowEventTable(TVornaForm* ProjectWindow, TSequencer* Sequencer);
