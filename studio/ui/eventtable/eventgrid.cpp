/*
 * Shows the events of the selected tracks as one table in time order and edits the song from the
 * current row. The cells store raw values such as ticks and milliseconds, and the delegate asks
 * ShownText for the readable form when it paints. Walk is the one source of row numbers: it serves
 * both the filling of the cells in view and the search for the event behind a row, so both agree
 * while the song is unchanged. Deleting and editing run between BeginEdit and EndEdit, leave an
 * undo step, and refresh the rows before TracksChanged goes out.
 */
#include "studio/ui/eventtable/eventgrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "sequencer/edits/undo.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tempomap.h"
#include "studio/ui/eventtable/sysxinsert.h"
#include "studio/ui/songdialogs/notevalues.h"
#include "studio/ui/views/viewundo.h"

namespace {

const char* const kTitles[TSeqEventGrid::colCount] = {"Trk",  "SMPTE",  "Bar:Beat:Tick", "Chn",
                                                      "Kind", "Value1", "Value2",        "Value3"};
const int kWidths[TSeqEventGrid::colCount] = {22, 84, 91, 42, 71, 86, 79, 84};

// Draws the shown text of a cell at its top left on the row's brush; rows
// inside the locators are highlighted but for the track column.
class TEventGridDelegate : public QStyledItemDelegate {
 public:
  explicit TEventGridDelegate(TSeqEventGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const Integer Row = Index.row() + 1, Col = Index.column();
    TSequencer* S = FGrid->Sequencer();
    const QPalette& Pal = FGrid->palette();
    QColor Back = Pal.color(QPalette::Base), Text = Pal.color(QPalette::Text);
    // The range is half open: an event at LoopStart is highlighted, one at LoopEnd is not. A row
    // that is not filled has an empty tick cell, so toInt fails and the row stays plain.
    if (S && Col != TSeqEventGrid::colTrk) {
      bool Ok = false;
      Integer Tick = FGrid->Cell(TSeqEventGrid::colBarBeatTick, Row).toInt(&Ok);
      if (Ok && Tick >= S->LoopStart() && Tick < S->LoopEnd()) {
        Back = Pal.color(QPalette::Highlight);
        Text = Pal.color(QPalette::HighlightedText);
      }
    }
    // Tested after the locators, so the current row wins; the darker shade keeps it visible among
    // highlighted rows.
    if (Option.state & QStyle::State_Selected) {
      Back = Pal.color(QPalette::Highlight).darker(140);
      Text = Pal.color(QPalette::HighlightedText);
    }
    P->save();
    P->fillRect(Option.rect, Back);
    P->setPen(Text);
    P->setFont(Option.font);
    P->drawText(Option.rect.adjusted(2, 1, -5, 0), Qt::AlignLeft | Qt::AlignTop, FGrid->ShownText(Col, Row));
    // Long texts end before the grid line.
    P->fillRect(QRect(Option.rect.right() - 4, Option.rect.top(), 5, Option.rect.height()), Back);
    P->restore();
  }

 private:
  TSeqEventGrid* FGrid;
};

// Keeps the order of the track list, which Walk relies on to break ties. Without a sequencer the
// result is empty and Walk ends at once.
std::vector<TSequencerTrack*> SelectedTracks(TSequencer* S) {
  std::vector<TSequencerTrack*> Out;
  if (!S) return Out;
  for (Integer I = 0; I < S->Tracks()->Count(); ++I)
    if (TSequencerTrack* T = S->Tracks()->GetTrack(I); T->Selected) Out.push_back(T);
  return Out;
}

}  // namespace

TSeqEventGrid::TSeqEventGrid(QWidget* Parent) : TSequencerGrid(Parent) {
  setColumnCount(colCount);
  QStringList Titles;
  for (const char* T : kTitles) Titles << T;
  setHorizontalHeaderLabels(Titles);
  for (int C = 0; C < colCount; ++C) setColumnWidth(C, kWidths[C]);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(16);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  // Scrolling by item makes the scroll bar's value a row index, which SetTopRow depends on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setMouseTracking(true);
  // The view does not own its delegate; the grid is passed as its QObject parent and frees it.
  setItemDelegate(new TEventGridDelegate(this));
  setRowCount(0);
  // A change of the row count can move the scroll bar. FFilling holds back the fill while
  // RefreshRows is doing that, as it fills the rows itself afterwards.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!FFilling) FillVisibleRows();
  });
}

// An item exists only once its row has been in view, and is emptied when it leaves. A missing item
// and an emptied one both read as an empty text, which the row commands take as "no event here".
QString TSeqEventGrid::Cell(Integer Column, Integer Row) const {
  if (Column < 0 || Column >= colCount) return QString();
  if (Row == 0) return kTitles[Column];
  const QTableWidgetItem* I = item(Row - 1, Column);
  return I ? I->text() : QString();
}

QString TSeqEventGrid::ShownText(Integer Column, Integer Row) const {
  const QString Stored = Cell(Column, Row);
  // An empty cell has to stay empty: toInt would turn it into 0 and show it as the start of the
  // song.
  if (Row == 0 || Stored.isEmpty() || !Sequencer()) return Stored;
  switch (Column) {
    case colSMPTE: {
      // Hours are shown four digits wide with leading zeros.
      QString Text = QString::fromStdString(MsToTimeStr(Stored.toInt()));
      for (QChar& C : Text) {
        if (C != QLatin1Char(' ')) break;
        C = QLatin1Char('0');
      }
      return Text;
    }
    case colBarBeatTick: return QString::fromStdString(FormatBarBeatTick(Stored.toInt(), Sequencer()));
    case colChn: return Stored == QLatin1String("0") ? QStringLiteral("n/a") : Stored;
    default: return Stored;
  }
}

// Keeps the current column, or takes column 0 when there is none, because column -1 would leave no
// cell current. The title row and rows past the end are ignored.
void TSeqEventGrid::SetRow(Integer Row) {
  if (Row < 1 || Row >= RowCount()) return;
  setCurrentCell(Row - 1, currentColumn() < 0 ? 0 : currentColumn());
}

// rowAt gives -1 for an empty table. The answer is then 1, so that FillVisibleRows gets the empty
// range 1 to 0.
Integer TSeqEventGrid::TopRow() const {
  int R = rowAt(0);
  return R < 0 ? 1 : R + 1;
}

// The scroll bar limits the value to its own range, so a row near the end may not reach the top. A
// changed value also fills the rows that came into view.
void TSeqEventGrid::SetTopRow(Integer Row) {
  if (Row < 1) Row = 1;
  verticalScrollBar()->setValue(Row - 1);
}

// Counts whole rows only, and at least one: a viewport 330 pixels high with rows of 16 gives 20.
Integer TSeqEventGrid::VisibleRowCount() const {
  const int H = verticalHeader()->defaultSectionSize();
  return H > 0 ? std::max(1, viewport()->height() / H) : 1;
}

void TSeqEventGrid::SetSequencer(TSequencer* S) {
  TSequencerGrid::SetSequencer(S);
  RefreshRows();
}

// Merges the tracks by time and relies on each event list being sorted. Track A with events at 0
// and 96 and track B with events at 0 and 48 give A0, B0, B48, A96 as rows 1 to 4. Each call
// starts at the first event and looks at every selected track per step, so late rows cost more
// than early ones.
template <class Visit>
void TSeqEventGrid::Walk(Visit&& V) const {
  const std::vector<TSequencerTrack*> Tracks = SelectedTracks(Sequencer());
  // One cursor per track: at each step the earliest next event goes, the
  // first track in list order on a tie, so events at one tick are grouped
  // by track.
  std::vector<Integer> Next(Tracks.size(), 0);
  Integer Row = 0;
  for (;;) {
    size_t Best = Tracks.size();
    Integer BestTime = 0;
    for (size_t K = 0; K < Tracks.size(); ++K) {
      const TTrackEventList* L = Tracks[K]->Events();
      if (Next[K] >= L->Count()) continue;
      const Integer T = L->Event(Next[K])->Time;
      if (Best == Tracks.size() || T < BestTime) {
        Best = K;
        BestTime = T;
      }
    }
    if (Best == Tracks.size()) return;
    TEventRecord* E = Tracks[Best]->Events()->Event(Next[Best]++);
    // The cursor has already moved past the note-off, so the walk goes on, and no row number is
    // used up.
    if (E->Kind == ekNoteOff) continue;
    if (!V(++Row, Tracks[Best], E)) return;
  }
}

void TSeqEventGrid::RefreshRows() {
  viewport()->update();
  TSequencer* S = Sequencer();
  // This count has to cover the same events as Walk, without note-offs; otherwise rows at the end
  // stay empty or events get no row.
  const Integer Count = S ? S->SelectedEventCount() : 0;
  FFilling = true;
  if (rowCount() != Count) setRowCount(Count);
  FFilling = false;
  FillVisibleRows();
  viewport()->update();
}

void TSeqEventGrid::FillVisibleRows() {
  // Last takes in one row more than fit whole, for the row cut off at the bottom. With Top 5 and
  // 20 whole rows it is 25, unless the song ends before.
  const Integer Top = TopRow(), Last = std::min<Integer>(Top + VisibleRowCount(), RowCount() - 1);
  // The rows filled before are emptied where they left the view: a stale
  // row never speaks for an event that moved.
  for (Integer R = FFilledFirst; R <= FFilledLast && R < RowCount(); ++R)
    if (R < Top || R > Last)
      for (int C = 0; C < colCount; ++C)
        if (QTableWidgetItem* I = item(int(R) - 1, C)) I->setText(QString());
  FFilledFirst = Top;
  FFilledLast = Last;
  TSequencer* S = Sequencer();
  if (!S || rowCount() == 0) {
    viewport()->update();
    return;
  }
  // Rows above the view are only counted, and the walk stops at the first row below it.
  Walk([&](Integer Row, TSequencerTrack* Track, TEventRecord* E) {
    if (Row > Last) return false;
    if (Row < Top) return true;
    const TEventTexts Texts = Track->DescribeEvent(*E);
    const QString Values[colCount] = {QString::number(Track->TrackNUmber()),
                                      QString::number(TicksToMilliseconds(E->Time, S)),
                                      QString::number(E->Time),
                                      QString::number(E->Channel),
                                      QString::fromStdString(Texts[0]),
                                      QString::fromStdString(Texts[1]),
                                      QString::fromStdString(Texts[2]),
                                      QString::fromStdString(Texts[3])};
    for (int C = 0; C < colCount; ++C) {
      QTableWidgetItem* I = item(int(Row) - 1, C);
      if (!I) setItem(int(Row) - 1, C, I = new QTableWidgetItem);
      // Writing only texts that differ spares the table a change signal for each cell that stayed
      // the same.
      if (I->text() != Values[C]) I->setText(Values[C]);
    }
    return true;
  });
  viewport()->update();
}

// Runs the same walk as the fill, so the number means the same event. The pointer is the track's
// own record, valid only until the event is deleted. Track is cleared first and so is null
// whenever no event is found.
TEventRecord* TSeqEventGrid::GetEventAtRow(Integer Row, TSequencerTrack** Track) const {
  TEventRecord* Found = nullptr;
  if (Track) *Track = nullptr;
  if (Row < 1 || !Sequencer()) return nullptr;
  Walk([&](Integer R, TSequencerTrack* T, TEventRecord* E) {
    if (R < Row) return true;
    Found = E;
    if (Track) *Track = T;
    return false;
  });
  return Found;
}

// A row already in view does not scroll. One outside goes to the top, so a playing song moves the
// view by pages and not at every event.
void TSeqEventGrid::ScrollRowIntoView(Integer Row) {
  const Integer Top = TopRow();
  if (Row < Top || Row >= Top + VisibleRowCount()) SetTopRow(Row);
}

void TSeqEventGrid::SelectRowAtTick(Integer Tick) {
  TSequencer* S = Sequencer();
  if (!S || RowCount() <= 1) return;
  // The events before the tick number the rows above it directly.
  const Integer Row = S->Tracks()->CountEventsBefore(Tick);
  if (Row < 1 || Row >= RowCount()) return;
  if (Row != this->Row()) SetRow(Row);
  ScrollRowIntoView(Row);
}

void TSeqEventGrid::PositionChanged() {
  if (Sequencer()) SelectRowAtTick(Sequencer()->PlayPositionTick());
}

void TSeqEventGrid::GoToLeftLocator() {
  if (!Sequencer()) return;
  SelectRowAtTick(Sequencer()->LoopStart());
  const Integer R = Row();
  // The row found lies before the locator, so the next one goes to the top, unless it is the last.
  // With 10 events, row 8 puts row 9 on top, and row 9 stays on top itself.
  if (R > 0) SetTopRow(R + 1 < RowCount() - 1 ? R + 1 : R);
}

void TSeqEventGrid::LoopChanged() {
  RefreshRows();
  GoToLeftLocator();
}

void TSeqEventGrid::InitView() {
  TSequencerGrid::InitView();
  // The rows come first: SelectRowAtTick refuses any row beyond the current row count.
  RefreshRows();
  GoToLeftLocator();
}

bool TSeqEventGrid::InsertSysXAtRow() {
  TSequencer* S = Sequencer();
  const Integer R = Row();
  if (!S || R < 1 || Cell(colTrk, R).trimmed().isEmpty()) return false;
  TSequencerTrack* Track = nullptr;
  TEventRecord* E = GetEventAtRow(R, &Track);
  if (!E || !Track) return false;
  // The new event gets the tick and track of the current row's event. Both are passed as values,
  // so E is not needed once the bank dialog is open.
  const bool Done = InsertSysXEvent(S, E->Time, Track->TrackNUmber());
  if (Done) RefreshRows();
  return Done;
}

bool TSeqEventGrid::DeleteEventAtRow() {
  TSequencer* S = Sequencer();
  const Integer R = Row();
  if (!S || R < 1 || R >= RowCount() || Cell(colTrk, R).trimmed().isEmpty()) return false;
  if (!S->BeginEdit()) {
    S->EndEdit();
    return false;
  }
  bool Deleted = false;
  TSequencerTrack* Walked = nullptr;
  TEventRecord* E = GetEventAtRow(R, &Walked);
  // The track comes from the number in the cell and the event from the walk. Nothing is deleted
  // unless the event is found in that track's list.
  TSequencerTrack* Track = S->Tracks()->FindTrack(Cell(colTrk, R).trimmed().toInt());
  const Integer Index = E && Track ? FindMatchingEvent(Track->Events(), E, S) : -1;
  if (Index >= 0) {
    const Integer Number = Track->TrackNUmber();
    auto U = TakeUndoSnapshot("Delete Event", utEventDelete, S);
    U->SetTrack(SmallInt(Number));
    // Each snapshot list holds the edited track at index 0 and needs its number, so that undo and
    // redo reach the right track.
    for (TSequencerTracks* L : {U->Tracks(), U->AfterTracks()})
      if (L && L->Count() > 0) L->GetTrack(0)->RenumberSilently(SmallInt(Number));
    // The snapshot gets a copy, because the record itself is freed below.
    if (U->Tracks() && U->Tracks()->Count() > 0)
      U->Tracks()->GetTrack(0)->Events()->Add(DuplicateEventRecord(Track->Events()->Event(Index)));
    // The pointer is fetched before the removal, after which Index means the next event. The
    // record is freed only when the list no longer holds it.
    TEventRecord* Gone = Track->Events()->Event(Index);
    Track->Events()->Delete(Index);
    FreeEventRecord(Gone);
    TrimListCapacity(Track->Events());
    S->PushUndo(std::move(U));
    Deleted = true;
  }
  RefreshRows();
  S->EndEdit();
  if (Deleted) S->TracksChanged();
  return Deleted;
}

bool TSeqEventGrid::EditEventAtRow() {
  TSequencer* S = Sequencer();
  const Integer R = Row();
  if (!S || RowCount() <= 1 || R < 1 || R >= RowCount()) return false;
  // Compares the stored text, so it has to match the first text DescribeEvent gives for a note.
  if (Cell(colKind, R) != QLatin1String("Note On")) {
    ShowErrorMessage("Edit controllers in the controllers panel ...");
    return false;
  }
  if (Cell(colTrk, R).trimmed().isEmpty()) return false;
  TSequencerTrack* Track = nullptr;
  TEventRecord* E = GetEventAtRow(R, &Track);
  if (!E || !Track) return false;
  // The dialog works on a copy: a cancel leaves the song as it was, and BeginEdit is not held
  // while the dialog is open.
  TEventRecord Edited = *E;
  if (!EditNoteValues(Track, Edited)) return false;
  if (!S->BeginEdit()) {
    S->EndEdit();
    return false;
  }
  // One undo step holding the note before and after; an OK that changed
  // nothing leaves none.
  TGestureSnapshot Snapshot;
  // Takes the old values, so it has to come before CopyEventRecord overwrites them.
  Snapshot.BeginNote(S, "Note Values", utNoteModify, Track, *E);
  CopyEventRecord(&Edited, E);
  // The note may have a new time, and Walk needs the list in time order.
  Track->Events()->SortByTime();
  Snapshot.EndNote(*E);
  const bool Changed = Snapshot.Active();
  RefreshRows();
  S->EndEdit();
  if (Changed) S->TracksChanged();
  return Changed;
}

void TSeqEventGrid::mouseDoubleClickEvent(QMouseEvent* Event) {
  TSequencerGrid::mouseDoubleClickEvent(Event);
  // A double click below the last row has no valid index; without this test it would edit the
  // current row.
  if (Event->button() == Qt::LeftButton && indexAt(Event->position().toPoint()).isValid()) EditEventAtRow();
}

void TSeqEventGrid::resizeEvent(QResizeEvent* Event) {
  TSequencerGrid::resizeEvent(Event);
  // A taller view shows rows never filled, and the scroll bar need not move, so its signal is not
  // enough.
  FillVisibleRows();
}
