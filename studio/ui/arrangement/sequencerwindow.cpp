/*
 * Joins a table of track settings and a bar-by-track matrix into one window and keeps their rows
 * at one height and one scroll position. A menu command runs on the current row of the track list:
 * it changes the sequencer's tracks, then redraws the list and, where tracks come or go, tells the
 * sequencer with TracksChanged. The two size boxes write to the application object and
 * ApplyGridSizes reads the sizes back from there, so the object holds the values. A window is
 * started in a fixed order: constructed, bound with SetSequencer, given the grid's menu, reset by
 * InitView and shown.
 */
#include "studio/ui/arrangement/sequencerwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/controls/audioedit.h"
#include "sequencer/edits/undo.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

// Builds the widgets first and connects them afterwards. No sequencer is bound at this point,
// which is why the menu handlers below ask for Sequencer() each time they run.
TAForm_Sequencer::TAForm_Sequencer(TVornaForm* Owner) : TSequencerMDIForm(Owner) {
  setObjectName("AForm_Sequencer");
  setWindowTitle("Sequencer");
  auto* Client = new QWidget(this);
  auto* Layout = new QVBoxLayout(Client);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  SplitterSequencer = new QSplitter(Qt::Horizontal, Client);
  SplitterSequencer->setObjectName("SplitterSequencer");
  sgTracks = new TTrackInfoGrid(SplitterSequencer);
  sgTracks->setObjectName("sgTracks");
  sgTracks->setToolTip("Track 0, Track TYPE");
  // The grid's own constructor made 31 columns, but the default layout has ids for the first 17;
  // those after them would show without a title.
  sgTracks->SetDataColumnCount(17);
  SG_Sequence = new TSequenceGrid(SplitterSequencer);
  SG_Sequence->setObjectName("SG_Sequence");
  SG_Sequence->setToolTip("Bar 0, Track 0");
  SplitterSequencer->addWidget(sgTracks);
  SplitterSequencer->addWidget(SG_Sequence);
  // Extra width goes to the bar grid when the window grows; the track list keeps its size.
  SplitterSequencer->setStretchFactor(0, 0);
  SplitterSequencer->setStretchFactor(1, 1);
  // Gives the list its 55 pixel number column and half of 17 columns at the default width of 64:
  // 55 + 544 = 599 pixels.
  SplitterSequencer->setSizes({55 + 17 * 64 / 2, 500});
  Layout->addWidget(SplitterSequencer, 1);

  auto* Bottom = new QWidget(Client);
  Bottom->setObjectName("pnlBottom");
  auto* Row = new QHBoxLayout(Bottom);
  Row->setContentsMargins(4, 2, 4, 2);
  // Both boxes share the range 6 to 128, which fits the Byte that the change handlers store.
  auto Box = [&](const char* Name, const char* Caption, const char* Hint) {
    Row->addWidget(new QLabel(Caption, Bottom));
    auto* E = new TAudioEdit(Bottom);
    E->setObjectName(Name);
    E->setToolTip(Hint);
    E->SetAudioEditKind(aekInteger);
    E->SetMinValue(6);
    E->SetMaxValue(128);
    E->setFixedSize(60, 21);
    E->Loaded();
    Row->addWidget(E);
    return E;
  };
  aeTrackHeights = Box("aeTrackHeights", "Track Heights", "Sets the height of track rows .");
  aeBarWidths = Box("aeBarWidths", "Bar Widths", "Sets the width of each column .");
  Row->addStretch(1);
  Layout->addWidget(Bottom);
  setCentralWidget(Client);

  // The context menu of the track list; the grid shows it itself.
  t = new QMenu(this);
  t->setObjectName("t");
  miCopyTrack1 = AddItem("miCopyTrack1", "Create Copy Of Track", QKeySequence(Qt::CTRL | Qt::Key_C),
                         &TAForm_Sequencer::CopyTrack);
  miTrackDelete1 = AddItem("miTrackDelete1", "Delete Track  ", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                           &TAForm_Sequencer::DeleteTrack);
  miInsertTrack1 = AddItem("miInsertTrack1", "Insert Track", QKeySequence(Qt::CTRL | Qt::Key_Insert),
                           &TAForm_Sequencer::InsertTrack);
  t->addSeparator();
  Solo1 = AddItem("Solo1", "Solo", QKeySequence(), &TAForm_Sequencer::ToggleSoloOfCurrent);
  Mute1 = AddItem("Mute1", "Mute", QKeySequence(), &TAForm_Sequencer::ToggleMuteOfCurrent);
  Solo1->setCheckable(true);
  Mute1->setCheckable(true);
  // This and the next three items take no row, so UpdateMenuForRow leaves them enabled.
  MuteAll2 = t->addAction("Mute All", this, [this] {
    if (Sequencer()) Sequencer()->MuteAllTracks(1);
    sgTracks->RefreshRows();
  });
  MuteAll2->setObjectName("MuteAll2");
  UnMuteAllTracks1 = t->addAction("Un-Mute All Tracks", this, [this] {
    if (Sequencer()) Sequencer()->MuteAllTracks(0);
    sgTracks->RefreshRows();
  });
  UnMuteAllTracks1->setObjectName("UnMuteAllTracks1");
  // Set up by hand as AddItem does for the others; the key itself is carried out by eventFilter.
  UnMuteAllTracks1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  UnMuteAllTracks1->setShortcutContext(Qt::WidgetShortcut);
  ArmAll1 = t->addAction("Record Enable All", this, [this] {
    if (Sequencer()) Sequencer()->SetAllTracksInput(1);
    sgTracks->RefreshRows();
  });
  ArmAll1->setObjectName("ArmAll1");
  DisArmAll1 = t->addAction("Record Disable All", this, [this] {
    if (Sequencer()) Sequencer()->SetAllTracksInput(0);
    sgTracks->RefreshRows();
  });
  DisArmAll1->setObjectName("DisArmAll1");
  // The mouse may have left the items set for the row under it, while the commands work on the
  // current row, so the state is worked out again before the menu shows.
  connect(t, &QMenu::aboutToShow, this, [this] { UpdateMenuForRow(sgTracks->CurrentRow()); });
  sgTracks->SetPopupMenu(t);

  // FormCreate: the grids know each other; both scroll guards clear.
  sgTracks->SetSequenceGrid(SG_Sequence);
  // The list puts its edited row into the bar grid's selection, and the bar grid selects the
  // list's row after a drag, so each needs the other.
  SG_Sequence->SetTrackGrid(sgTracks);
  connect(sgTracks, &TTrackGrid::TopLeftChanged, this, &TAForm_Sequencer::GridScrolled);
  connect(SG_Sequence, &TTrackGrid::TopLeftChanged, this, &TAForm_Sequencer::GridScrolled);
  sgTracks->OnEditTrack = [this](TTrackInfoGrid*) { update(); };
  // Both objects are watched because keys arrive at the grid itself and mouse moves at its
  // viewport.
  sgTracks->installEventFilter(this);
  sgTracks->viewport()->installEventFilter(this);

  // The value is stored before ApplyGridSizes runs, because that method reads the application
  // object and not the box.
  connect(aeTrackHeights, &TAudioEdit::OnChange, this, [this](TAudioEdit* E) {
    if (VornaApp) VornaApp->TrackHeights = Byte(E->IntValue());
    ApplyGridSizes();
  });
  connect(aeBarWidths, &TAudioEdit::OnChange, this, [this](TAudioEdit* E) {
    if (VornaApp) VornaApp->BarWidths = Byte(E->IntValue());
    ApplyGridSizes();
  });
  setWindowState(Qt::WindowMaximized);
  resize(900, 500);
}

// Unbind is called while the child grids still exist: Qt deletes children later, in the base class
// destructor.
TAForm_Sequencer::~TAForm_Sequencer() { Unbind(); }

// The action belongs to the menu, which frees it, so the pointers kept in the window need no
// deletion.
QAction* TAForm_Sequencer::AddItem(const char* Name, const char* Caption, const QKeySequence& Key,
                                   void (TAForm_Sequencer::*Slot)()) {
  QAction* A = t->addAction(Caption, this, Slot);
  A->setObjectName(Name);
  // Shown in the menu; the track list takes the keys itself (see the event
  // filter) so that they do not clash with the project window's.
  A->setShortcut(Key);
  A->setShortcutContext(Qt::WidgetShortcut);
  return A;
}

// Works with what the base class holds after the call, not with S. With no sequencer the grids are
// not told anything; otherwise they are bound before UpdateSequence, which reads the selection
// from the sequencer.
void TAForm_Sequencer::SetSequencer(TSequencer* S) {
  TSequencerMDIForm::SetSequencer(S);
  if (!Sequencer()) return;
  sgTracks->SetSequencer(Sequencer());
  SG_Sequence->SetSequencer(Sequencer());
  SG_Sequence->UpdateSequence();
  ApplyGridSizes();
}

// Runs after SetSequencer when a window is created, so the bar grid's reset to its first cell
// replaces the selection taken from the sequencer there.
void TAForm_Sequencer::InitView() {
  TSequencerMDIForm::InitView();
  sgTracks->InitView();
  SG_Sequence->InitView();
  if (VornaApp) {
    aeTrackHeights->SetValue(VornaApp->TrackHeights);
    aeBarWidths->SetValue(VornaApp->BarWidths);
  }
}

// Whether cells are faded is asked again for each cell drawn, so a repaint takes up the new
// setting.
void TAForm_Sequencer::OptionsChanged() {
  TSequencerMDIForm::OptionsChanged();
  sgTracks->viewport()->update();
  SG_Sequence->viewport()->update();
}

void TAForm_Sequencer::PositionChanged() { SG_Sequence->FollowPosition(); }

void TAForm_Sequencer::HandleNotice(Integer Message, Integer WParam, Integer LParam) {
  // A cleared song leaves the window open for the next one.
  if (Message == kNoticeSongCleared) {
    SG_Sequence->ResizeMatrix();
    sgTracks->RefreshRows();
    // Returning here keeps this notice from the base class; other notices go on to it.
    return;
  }
  TSequencerMDIForm::HandleNotice(Message, WParam, LParam);
}

// Both grids must get the same height, since they are kept level by row number and not by pixels.
// Without an application object both sizes are 16.
void TAForm_Sequencer::ApplyGridSizes() {
  const Integer H = VornaApp ? VornaApp->TrackHeights : 16;
  const Integer W = VornaApp ? VornaApp->BarWidths : 16;
  sgTracks->ApplyRowHeights(H);
  SG_Sequence->ApplyRowHeights(H);
  SG_Sequence->SetDefaultColumnWidth(W);
  // Comes last, because new heights can change which row stands at the top.
  SG_Sequence->SetTopRow(sgTracks->TopRow());
}

// Copies the top row from the grid that scrolled to the other one. The flags stop the echo: if the
// list scrolls to row 12, FTracksScrolling is set, the bar grid moves to 12 and reports in turn,
// and that second call finds the flag and moves nothing.
void TAForm_Sequencer::GridScrolled(TTrackGrid* Sender) {
  const bool FromTracks = Sender == sgTracks;
  bool& Own = FromTracks ? FTracksScrolling : FSequenceScrolling;
  const bool Other = FromTracks ? FSequenceScrolling : FTracksScrolling;
  if (!Other) {
    Own = true;
    TTrackGrid* Target = FromTracks ? static_cast<TTrackGrid*>(SG_Sequence) : sgTracks;
    Target->SetTopRow(Sender->TopRow());
    Own = false;
  }
  SG_Sequence->viewport()->update();
}

// Row 0 stands for no row and disables the items, as does a row without a track. Since eventFilter
// runs the commands through these actions, the state set here governs the keys too.
void TAForm_Sequencer::UpdateMenuForRow(Integer Row) {
  TSequencer* S = Sequencer();
  TSequencerTrack* T = S && Row > 0 ? S->Tracks()->FindTrack(Row) : nullptr;
  for (QAction* A : {miTrackDelete1, miInsertTrack1, miCopyTrack1}) A->setEnabled(T != nullptr);
  Solo1->setEnabled(T != nullptr);
  Mute1->setEnabled(T != nullptr);
  Solo1->setChecked(T && T->Solo());
  Mute1->setChecked(T && T->Mute());
}

// Puts a new track on the current row. If the row is taken, the track numbers are shifted first to
// free it; on a free row no other track is touched.
void TAForm_Sequencer::InsertTrack() {
  TSequencer* S = Sequencer();
  if (!S || !S->CheckNotRecording()) return;
  TSequencerTracks* Tracks = S->Tracks();
  // Tested before BeginEdit, so that returning early leaves no edit open.
  if (Tracks->Count() >= kMaxTracks) {
    ShowInformation(this, "Maximum number of tracks already assigned ...");
    return;
  }
  // CurrentRow answers 0 when there is no current cell; the insert then goes to row 1.
  const Integer Row = std::max(1, sgTracks->CurrentRow());
  S->BeginEdit();
  bool Add = true, Shifted = false;
  if (Tracks->FindTrack(Row)) {
    const Integer Last = Tracks->GetTrack(Tracks->Count() - 1)->TrackNUmber();
    // Tracks 1023 and 1024 keep their numbers when the others move up: a
    // move onto one of them would give two tracks one number.
    const bool Collides = Tracks->FindTrack(kMaxTracks - 1) && (Row == kMaxTracks - 1 || Tracks->FindTrack(kMaxTracks - 2));
    // With 1023 taken and 1022 free, an insert at row 5 may go ahead, as 1021 moves no further
    // than 1022. With 1022 taken as well it would land on 1023, so the insert is refused.
    if (Last >= kMaxTracks || Collides) {
      ShowErrorMessage("Track in highest track slot prevents insert operation ! (Delete some empty tracks to continue)");
      Add = false;
    } else {
      S->ShiftTrackNumbers(Row);
      Shifted = true;
    }
  }
  if (Add) {
    Tracks->AddTrack(Row);
    Tracks->ResolveCards();
    S->SendProgramChanges();
    sgTracks->SelectTrackRow(Row);
    // Taken once the track exists. The flag set on it tells an insert that moved other tracks from
    // one into a free row.
    auto U = TakeUndoSnapshot("Insert Track", utTrackInsert, S);
    U->SetTrack(SmallInt(Row));
    U->SetShiftDownTIme(Shifted ? 1 : 0);
    S->PushUndo(std::move(U));
    S->TracksChanged();
  }
  // A refused insert comes through here too, so that BeginEdit is matched by EndEdit on both
  // paths.
  sgTracks->RefreshRows();
  S->EndEdit();
}

// After a delete the nearest track at or above the row becomes current: with tracks 2 and 6 left
// and row 5 deleted, the search goes 5, 4, 3, 2 and stops at 2.
void TAForm_Sequencer::DeleteTrack() {
  TSequencer* S = Sequencer();
  if (!S || !S->CheckNotRecording()) return;
  const Integer Row = sgTracks->CurrentRow();
  if (S->DeleteTrack(Row)) {
    bool Found = false;
    for (Integer R = Row; R >= 1 && !Found; --R)
      if (S->Tracks()->FindTrack(R)) {
        sgTracks->SelectTrackRow(R);
        sgTracks->SetCurrentCell(R, std::max(1, sgTracks->CurrentGridColumn()));
        Found = true;
      }
    // No track is left above, so the first one in the list becomes current; the grid's cell stays
    // where it is.
    if (!Found && S->Tracks()->Count() > 0) S->Tracks()->SetCurrentTrack(S->Tracks()->GetTrack(0)->TrackNUmber());
    S->TracksChanged();
  }
  SG_Sequence->UpdateSequence();
  sgTracks->RefreshRows();
}

// The copy's row is not known beforehand: it is read from the tracks once the dialog has
// succeeded. If the dialog answers false, nothing is redrawn.
void TAForm_Sequencer::CopyTrack() {
  TSequencer* S = Sequencer();
  if (!S || !S->CheckNotRecording()) return;
  if (S->CopyTrackDialog(sgTracks->CurrentRow())) {
    sgTracks->SelectTrackRow(S->Tracks()->CurrentTrackNumber());
    S->TracksChanged();
    SG_Sequence->UpdateSequence();
    sgTracks->RefreshRows();
  }
}

// Solo goes through the sequencer by row number, while mute below is set on the track itself.
void TAForm_Sequencer::ToggleSoloOfCurrent() {
  TSequencer* S = Sequencer();
  const Integer Row = sgTracks->CurrentRow();
  if (!S || !S->Tracks()->FindTrack(Row)) return;
  S->ToggleSolo(Row);
  sgTracks->RefreshRows();
}

void TAForm_Sequencer::ToggleMuteOfCurrent() {
  TSequencer* S = Sequencer();
  TSequencerTrack* T = S ? S->Tracks()->FindTrack(sgTracks->CurrentRow()) : nullptr;
  if (!T) return;
  T->SetMute(T->Mute() ? 0 : 1);
  sgTracks->RefreshRows();
}

void TAForm_Sequencer::closeEvent(QCloseEvent* Event) {
  // Closing only minimizes: the window lives as long as its project window.
  Event->ignore();
  // Inside an MDI area the visible frame is the subwindow, so that is what has to be minimized.
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(MDISubWindow()))
    Sub->showMinimized();
  else
    showMinimized();
}

// Qt asks with ShortcutOverride before it matches shortcuts. Accepting that keeps the project
// window from taking the key, and the KeyPress that follows runs the command, once.
bool TAForm_Sequencer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == sgTracks && (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress)) {
    auto* K = static_cast<QKeyEvent*>(Event);
    const QKeySequence Seq(K->keyCombination());
    for (QAction* A : {miCopyTrack1, miTrackDelete1, miInsertTrack1, UnMuteAllTracks1}) {
      if (A->shortcut().isEmpty() || A->shortcut() != Seq) continue;
      Event->accept();
      if (Event->type() == QEvent::KeyPress) A->trigger();
      return true;
    }
  }
  if (Watched == sgTracks->viewport() && Event->type() == QEvent::MouseMove) {
    auto* M = static_cast<QMouseEvent*>(Event);
    const QModelIndex I = sgTracks->indexAt(M->position().toPoint());
    // Menu rows count from 1 and model rows from 0; a point below the last row gives 0 and
    // disables the items.
    UpdateMenuForRow(I.isValid() ? I.row() + 1 : 0);
  }
  return TSequencerMDIForm::eventFilter(Watched, Event);
}

// ---- Creation ------------------------------------------------------------------------

TAForm_Sequencer* CreateSequenceWindow(TVornaForm* ProjectWindow, TSequencer* Sequencer) {
  if (!ProjectWindow || !Sequencer) return nullptr;
  // The search goes through nested children too, so the owner is compared as well. A window that
  // is found is returned as it stands, without binding it to the sequencer again.
  for (TAForm_Sequencer* F : ProjectWindow->findChildren<TAForm_Sequencer*>())
    if (F->OwnerForm() == ProjectWindow) return F;
  auto* F = new TAForm_Sequencer(ProjectWindow);
  F->SetSequencer(Sequencer);
  // The bar grid borrows the project window's menu, found by its object name; without one a right
  // click there shows nothing.
  if (auto* Menu = ProjectWindow->findChild<QMenu*>("pmSequence")) F->SequenceGrid()->SetPopupMenu(Menu);
  F->InitView();
  F->show();
  return F;
}

TAForm_Sequencer* ShowSequenceWindow(TVornaForm* ProjectWindow, TSequencer* Sequencer) {
  TAForm_Sequencer* F = CreateSequenceWindow(ProjectWindow, Sequencer);
  if (!F) return nullptr;
  F->show();
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(F->MDISubWindow())) {
    // Closing has only minimized the window, so it may have to be restored before it is raised.
    if (Sub->isMinimized()) Sub->showNormal();
    Sub->raise();
    if (Sub->mdiArea()) Sub->mdiArea()->setActiveSubWindow(Sub);
  }
  F->raise();
  return F;
}
