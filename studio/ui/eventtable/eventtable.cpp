/*
 * Puts the event grid into a project window with a menu of two commands, and keeps one window per
 * song. ShowEventTable looks for the window in the song's track list and registers a new one there
 * if needed; the destructor withdraws it. A right click makes the row current, enables the
 * commands if the row holds an event, and opens the menu, where a playing song disables them
 * again.
 */
#include "studio/ui/eventtable/eventtable.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include "sequencer/song/sequencer.h"

TAForm_EventTable::TAForm_EventTable(TVornaForm* Owner) : TSequencerMDIForm(Owner) {
  setObjectName("AForm_EventTable");
  setWindowTitle("Event Table");
  setProperty("helpContext", 1011);
  // Closing destroys the window, so the next ShowEventTable builds a new one.
  setAttribute(Qt::WA_DeleteOnClose, true);
  SG_Events = new TSeqEventGrid(this);
  SG_Events->setObjectName("SG_Events");
  SG_Events->setToolTip("Left click for menu , double click to edit note events .");
  SG_Events->setContextMenuPolicy(Qt::CustomContextMenu);
  setCentralWidget(SG_Events);

  pmEventTable = new QMenu(this);
  pmEventTable->setObjectName("pmEventTable");
  miInsertSysXEvent1 = pmEventTable->addAction("Insert SysX Event");
  miInsertSysXEvent1->setObjectName("miInsertSysXEvent1");
  miDeleteEvent1 = pmEventTable->addAction("Delete Event");
  miDeleteEvent1->setObjectName("miDeleteEvent1");
  connect(miInsertSysXEvent1, &QAction::triggered, this, [this] { SG_Events->InsertSysXAtRow(); });
  connect(miDeleteEvent1, &QAction::triggered, this, [this] { SG_Events->DeleteEventAtRow(); });
  connect(pmEventTable, &QMenu::aboutToShow, this, [this] { pmEventTablePopup(); });
  connect(SG_Events, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // The row under the mouse becomes current so that the commands act on it.
    const int R = SG_Events->rowAt(At.y());
    // rowAt counts from 0 and gives -1 below the last row, while the grid's event rows count from
    // 1.
    if (R >= 0) SG_Events->SetRow(R + 1);
    SG_EventsMouseMove(R + 1);
    pmEventTable->popup(SG_Events->viewport()->mapToGlobal(At));
  });
  connect(SG_Events, &QTableWidget::cellEntered, this, [this](int R, int) { SG_EventsMouseMove(R + 1); });
  resize(580, 400);
}

TAForm_EventTable::~TAForm_EventTable() {
  // Without this the track list would keep a pointer to a destroyed window. The comparison leaves
  // another window's registration alone.
  if (Sequencer() && Sequencer()->Tracks()->EventTable() == this) Sequencer()->Tracks()->ForgetEventTable();
  Unbind();
}

void TAForm_EventTable::SetSequencer(TSequencer* S) {
  TSequencerMDIForm::SetSequencer(S);
  SG_Events->SetSequencer(S);
}

void TAForm_EventTable::InitView() {
  TSequencerMDIForm::InitView();
  SG_Events->InitView();
}

void TAForm_EventTable::OptionsChanged() {
  TSequencerMDIForm::OptionsChanged();
  SG_Events->viewport()->update();
}

void TAForm_EventTable::SG_EventsMouseMove(Integer Row) {
  if (Row <= 0 || Row >= SG_Events->RowCount()) return;
  const bool Event = !SG_Events->Cell(TSeqEventGrid::colTrk, Row).trimmed().isEmpty();
  miInsertSysXEvent1->setEnabled(Event);
  miDeleteEvent1->setEnabled(Event);
}

void TAForm_EventTable::pmEventTablePopup() {
  // Edits wait for the stop: the rows move under a playing song.
  if (Sequencer() && Sequencer()->Playing()) {
    miInsertSysXEvent1->setEnabled(false);
    miDeleteEvent1->setEnabled(false);
  }
}

TAForm_EventTable* ShowEventTable(TVornaForm* ProjectWindow, TSequencer* Sequencer) {
  if (!ProjectWindow || !Sequencer) return nullptr;
  TSequencerTracks* L = Sequencer->Tracks();
  // The cast is unchecked: nothing but a TAForm_EventTable may be registered with SetEventTable.
  auto* F = static_cast<TAForm_EventTable*>(L->EventTable());
  if (!F) {
    F = new TAForm_EventTable(ProjectWindow);
    // The sequencer has to be set before InitView, which scrolls the grid to the song's left
    // locator.
    F->SetSequencer(Sequencer);
    F->InitView();
    L->SetEventTable(F);
  }
  F->show();
  F->raise();
  return F;
}
