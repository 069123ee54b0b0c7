/*
 * Shows and edits a song's tracks in two tables with one row for each possible track number: a
 * list of track settings, and a matrix that marks the bars in which a track has events. Rows count
 * from 1 and Qt's from 0; columns count from 1 in the list and from 0, as bar indexes, in the
 * matrix. Headers and delegate hand their cells to the grid's DrawCell. A click in the list leads
 * through BeginCellEdit to an editor, ApplyEditorValue writes its changes to the track at once,
 * and HideEditors makes them one undo step. The matrix takes its selection from the sequencer and
 * gives the user's selection back.
 */
#include "studio/ui/arrangement/trackgrids.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "foundation/app/vornaapp.h"
#include "foundation/app/instrfile.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/qnforms.h"
#include "rack/tonecell.h"
#include "sequencer/edits/undo.h"
#include "sequencer/playback/eventoutput.h"
#include "sequencer/song/sequencer.h"

namespace {

// Without an application object cells are drawn faded, and by the next function no column layout
// is read or written.
bool AllowFade() { return VornaApp ? VornaApp->xAllowFade : true; }
bool RememberLayout() { return VornaApp && VornaApp->REMEMBERLAYOUT; }

// Tag is what an open editor carries to ApplyEditorValue to name its column. Columns with 0 have
// no such editor, and ApplyEditorValue ignores 0.
struct TColumnInfo {
  Integer Id;
  const char* Title;
  const char* Hint;
  Integer Tag;
};

// Looked up by id, so the order here means nothing; the shown order comes from TTrackColumnLayout.
// The tags are the case labels in ApplyEditorValue and are compared in LeaveEditor and eventFilter
// as well, so a changed tag must be changed there too.
const TColumnInfo kColumns[] = {
    {tciName, "NAME", "Track Name", 0},
    {tciPan, "PAN", "PAN ( Initial pan value for Track )", 556},
    {tciVol, "VOL", "VOLUME", 557},
    {tciPort, "PORT", "OUTPUT PORT", 559},
    {tciChn, "CHN", "CHANNEL", 560},
    {tciTime, "TIME",
     "TIME ADD - Adds or subtracts the specified number of ticks from the time parameter of every event for the "
     "Track",
     565},
    {tciMute, "M", "MUTE ?", 0},
    {tciSolo, "S", "SOLO Track ?", 0},
    {tciBank, "BANK", "PATCH BANK", 558},
    {tciVelAdd, "VEL+/-",
     "VELOCITY +/- ( Adds or subtracts the specified amount from the velocity parameter of every event )", 566},
    {tciTune, "TUNE", "TRANSPOSE BY ...", 564},
    {tciSize, "SIZE", "SIZE OF Track ( NUMBER OF EVENTS )", 0},
    {tciPatch, "PATCH", "PATCH", 561},
    {tciType, "TYPE", "Track TYPE", 555},
    {tciDrum, "Drm",
     "DRUM Track ? ( If true then events in this Track are not affected by the global transpose of the event "
     "mixer )",
     0},
    {tciSrcPort, "SRCPORT", "Source Port :- 0 for all input ports , otherwise specific port .", 567},
    {tciInOn, "R", "Input On - Input will be routed to track according to input port and channel", 0},
    {tciSrcChn, "SRCCHN", "Input Channel - 0 for all Channels , otherwise specific", 569},
};

// Null for an id that is not in the table, such as the 0 that a layout answers for a column
// outside its range; the lookup functions below turn null into an empty text or 0.
const TColumnInfo* ColumnInfo(Integer Id) {
  for (const TColumnInfo& C : kColumns)
    if (C.Id == Id) return &C;
  return nullptr;
}

// These groups decide what a click does: a toggle column flips at once, a spin column opens a
// number box, a list column opens a combo box. NAME and SIZE are in none of them, so a click there
// only selects.
bool IsToggleColumn(Integer Id) { return Id == tciMute || Id == tciSolo || Id == tciDrum || Id == tciInOn; }
bool IsSpinColumn(Integer Id) {
  return Id == tciPan || Id == tciVol || Id == tciChn || Id == tciTime || Id == tciVelAdd || Id == tciTune ||
         Id == tciSrcChn;
}
bool IsListColumn(Integer Id) {
  return Id == tciPort || Id == tciBank || Id == tciPatch || Id == tciType || Id == tciSrcPort;
}
// Columns that take typed digits: the spin columns and the list columns except TYPE, whose entries
// are words.
bool IsNumberColumn(Integer Id) {
  return IsSpinColumn(Id) || Id == tciPort || Id == tciBank || Id == tciPatch || Id == tciSrcPort;
}

// The number before the separator of a list entry ("3-Piano" gives 3);
// -1 when the entry does not begin with one.
Integer LeadingNumber(const QString& Text, QChar Separator) {
  // Text without the separator is taken whole, so a typed "12" gives 12. With '-' as separator
  // "-5" has nothing before it and gives -1, so no other negative number can come out.
  QString Head = Text.section(Separator, 0, 0).trimmed();
  bool Ok = false;
  Integer N = Head.toInt(&Ok);
  return Ok ? N : -1;
}

QColor Sys(TColor C) { return ToQColor(C); }

// The symbol font's check and cross; drawn as plain glyphs of a font that
// has them.
QString CheckText(bool On) { return On ? QString(QChar(0x2714)) : QString(QChar(0x2718)); }

// Centred when it fits; a longer text keeps its beginning in view.
void DrawCellText(QPainter& Canvas, const QRect& Rect, const QString& Text) {
  // Leaves 4 pixels of margin: a cell 64 wide centres texts of up to 60.
  if (Canvas.fontMetrics().horizontalAdvance(Text) <= Rect.width() - 4)
    Canvas.drawText(Rect, Qt::AlignCenter, Text);
  else
    Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Text);
}

// The look of a cell when fading is switched off.
void DrawPlainFrame(QPainter& Canvas, const QRect& Rect, const QColor& Fill) {
  Canvas.fillRect(Rect, Fill);
  DrawBevelFrame(&Canvas, Rect, SysColor::BtnFace, SysColor::BtnHighlight, SysColor::BtnShadow, 1);
}

TSequencerEngine* EngineOf(TSequencer* S) { return S ? S->Engine() : nullptr; }

}  // namespace

QColor EnvColor(int Index);  // barviews.cpp

const char* TrackColumnTitle(Integer Id) {
  const TColumnInfo* C = ColumnInfo(Id);
  return C ? C->Title : "";
}
const char* TrackColumnHint(Integer Id) {
  const TColumnInfo* C = ColumnInfo(Id);
  return C ? C->Hint : "";
}
Integer TrackColumnEditorTag(Integer Id) {
  const TColumnInfo* C = ColumnInfo(Id);
  return C ? C->Tag : 0;
}

// ---- Column layout -------------------------------------------------------------

TTrackColumnLayout TTrackColumnLayout::Default() {
  TTrackColumnLayout L;
  // Values holds 32 ids in shown order and after them 32 widths, so column 1 has its id at index 0
  // and its width at index 32.
  const SmallInt Ids[] = {15, 1, 10, 4, 14, 5, 3, 2, 12, 8, 9, 11, 6, 16, 17, 18, 19};
  for (size_t I = 0; I < std::size(Ids); ++I) L.Values[I] = Ids[I];
  // Gives columns 1 to 20 a width of 64; SetDataColumnCount uses 64 too where a stored width is
  // not above 0.
  for (Integer I = 32; I < 52; ++I) L.Values[size_t(I)] = 64;
  return L;
}

// A column outside 1 to 32 answers 0, which matches no entry of kColumns, so it has no title and
// no text.
SmallInt TTrackColumnLayout::Id(Integer GridColumn) const {
  if (GridColumn < 1 || GridColumn > 32) return 0;
  return Values[size_t(GridColumn - 1)];
}

// Widths start 32 entries after the ids: the width of column 3 is at index 34.
SmallInt TTrackColumnLayout::Width(Integer GridColumn) const {
  if (GridColumn < 1 || GridColumn > 32) return 0;
  return Values[size_t(32 + GridColumn - 1)];
}

void TTrackColumnLayout::SetWidth(Integer GridColumn, SmallInt W) {
  if (GridColumn < 1 || GridColumn > 32) return;
  Values[size_t(32 + GridColumn - 1)] = W;
}

// Takes one id out and closes the gap. Ids 15, 1, 10, 4 moved from 1 to 3 become 1, 10, 15, 4.
// Widths are not moved here: HeaderMoved moves them on the screen, and the destructor reads them
// from there.
void TTrackColumnLayout::MoveColumn(Integer From, Integer To) {
  if (From < 1 || To < 1 || From > 32 || To > 32 || From == To) return;
  SmallInt Moved = Values[size_t(From - 1)];
  if (From < To)
    for (Integer I = From; I < To; ++I) Values[size_t(I - 1)] = Values[size_t(I)];
  else
    for (Integer I = From; I > To; --I) Values[size_t(I - 1)] = Values[size_t(I - 2)];
  Values[size_t(To - 1)] = Moved;
}

// Writes the low byte first whatever the machine's own order, so the file reads the same
// everywhere: a width of 64 becomes the bytes 64 and 0. Going through uint16_t gives negative
// values a defined pattern.
void TTrackColumnLayout::ToBytes(Byte Out[kBytes]) const {
  for (Integer I = 0; I < kEntries; ++I) {
    uint16_t V = uint16_t(Values[size_t(I)]);
    Out[2 * I] = Byte(V & 0xFF);
    Out[2 * I + 1] = Byte(V >> 8);
  }
}

// Reverses ToBytes without judging the values; an id that is not in kColumns shows as a blank
// column.
TTrackColumnLayout TTrackColumnLayout::FromBytes(const Byte In[kBytes]) {
  TTrackColumnLayout L;
  for (Integer I = 0; I < kEntries; ++I) L.Values[size_t(I)] = SmallInt(uint16_t(In[2 * I] | (In[2 * I + 1] << 8)));
  return L;
}

std::string TrackLayoutFileName() { return SystemDir + "Config/envTracks.env"; }

// Layout is set to the default first, so a caller who gets false still holds a layout to show. A
// missing or short file gives false; bytes after the first kBytes are not read.
bool LoadTrackLayout(TTrackColumnLayout& Layout) {
  Layout = TTrackColumnLayout::Default();
  std::ifstream In(TrackLayoutFileName(), std::ios::binary);
  if (!In) return false;
  Byte Buf[TTrackColumnLayout::kBytes];
  if (!In.read(reinterpret_cast<char*>(Buf), sizeof Buf)) return false;
  Layout = TTrackColumnLayout::FromBytes(Buf);
  return true;
}

bool SaveTrackLayout(const TTrackColumnLayout& Layout) {
  Byte Buf[TTrackColumnLayout::kBytes];
  Layout.ToBytes(Buf);
  // Put over the old layout only once whole, so that a failed write keeps it.
  TMemoryStream Out;
  Out.WriteBuffer(Buf, sizeof Buf);
  return Out.SaveToFile(TrackLayoutFileName());
}

// ---- Drawing hooks -----------------------------------------------------------------

namespace {

// The title row and the track-number column are the table's headers; each
// section is drawn by the grid like any other cell.
class TGridHeader : public QHeaderView {
 public:
  TGridHeader(Qt::Orientation O, TTrackGrid* Grid) : QHeaderView(O, Grid), FGrid(Grid) {}

 protected:
  // Titles are drawn after the sections are painted, because a marker name or a bar number may be
  // wider than its cell and the next section would cover it.
  void paintEvent(QPaintEvent* Event) override {
    QHeaderView::paintEvent(Event);
    if (orientation() != Qt::Horizontal) return;
    QPainter P(viewport());
    FGrid->DrawTitleTexts(P, *this);
  }

  // Turns a section into a grid cell: row 0 for the title row, column 0 for the number column. The
  // painter is saved because DrawCell changes its pen, brush and font.
  void paintSection(QPainter* P, const QRect& R, int Logical) const override {
    if (!R.isValid()) return;
    P->save();
    if (orientation() == Qt::Horizontal)
      FGrid->DrawCell(*P, R, 0, FGrid->GridColumnOf(Logical), false);
    else
      FGrid->DrawCell(*P, R, Logical + 1, 0, false);
    P->restore();
  }

 private:
  TTrackGrid* FGrid;
};

}  // namespace

// Serves both grids for drawing. Its editor is for text typed straight into a cell of the track
// list; the editors opened by a click come from BeginCellEdit and do not pass through here.
class TTrackInfoDelegate : public QStyledItemDelegate {
 public:
  explicit TTrackInfoDelegate(TTrackGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

  void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    P->save();
    bool Sel = O.state & QStyle::State_Selected;
    FGrid->DrawCell(*P, O.rect, I.row() + 1, FGrid->GridColumnOf(I.column()), Sel);
    P->restore();
  }

  // Null tells Qt to open no editor. That is the answer for the bar grid, where the cast fails,
  // and for cells that CellEditable refuses.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex& I) const override {
    auto* Info = qobject_cast<TTrackInfoGrid*>(FGrid);
    if (!Info) return nullptr;
    Integer Row = I.row() + 1, Col = Info->GridColumnOf(I.column());
    if (!Info->CellEditable(Row, Col)) return nullptr;
    auto* E = new QLineEdit(Parent);
    E->setObjectName("CellEditor");
    if (IsNumberColumn(Info->ColumnId(Col)))
      E->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), E));
    else
      E->setMaxLength(kShortStringMax);
    return E;
  }

  void setEditorData(QWidget* Editor, const QModelIndex& I) const override {
    auto* Info = qobject_cast<TTrackInfoGrid*>(FGrid);
    auto* E = qobject_cast<QLineEdit*>(Editor);
    if (!Info || !E) return;
    // A key that opened the editor replaces the text (the line edit then
    // gets that key itself).
    E->setText(Info->ColumnId(Info->GridColumnOf(I.column())) == tciName
                   ? Info->CellText(I.row() + 1, Info->GridColumnOf(I.column()))
                   : QString());
    E->selectAll();
  }

  // The model is left alone: the cells store no text, and DrawCell asks the track for it each
  // time.
  void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& I) const override {
    auto* Info = qobject_cast<TTrackInfoGrid*>(FGrid);
    auto* E = qobject_cast<QLineEdit*>(Editor);
    if (Info && E) Info->ApplyTypedText(I.row() + 1, Info->GridColumnOf(I.column()), E->text());
  }

  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& O, const QModelIndex&) const override {
    Editor->setGeometry(O.rect);
  }

 private:
  TTrackGrid* FGrid;
};

// ---- TTrackGrid ----------------------------------------------------------------------

TTrackGrid::TTrackGrid(QWidget* Parent) : TSequencerGrid(Parent) {
  // The headers are replaced so that titles and row numbers go through DrawCell as well; the
  // delegate does the same for the cells.
  setHorizontalHeader(new TGridHeader(Qt::Horizontal, this));
  setVerticalHeader(new TGridHeader(Qt::Vertical, this));
  setItemDelegate(new TTrackInfoDelegate(this));
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row n stands for track number n whether that track exists or not, so adding or deleting a
  // track never changes the row count.
  setRowCount(kMaxTracks);
  // Scrolling by item makes the scroll bar's value a row index, which SetTopRow relies on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setShowGrid(false);
  setMouseTracking(true);
  setWordWrap(false);
  ApplyRowHeights(16);
  // Both bars raise the same signal, so a sideways scroll is reported too; the receiver then sets
  // the same top row again, which moves nothing.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit TopLeftChanged(this); });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit TopLeftChanged(this); });
}

// Keeps one shaded strip, 1024 pixels wide and one row high, from which each cell copies as much
// as its own width. It is built again when the row height or the background colour changes.
void TTrackGrid::PrepareCellBitmap(Integer RowHeight) {
  if (!AllowFade() || RowHeight <= 0) return;
  const QColor Back = EnvColor(ecBackground);
  if (!FCellBitmap.isNull() && FCellBitmap.height() == RowHeight && FCellBitmapColor == Back) return;
  FCellBitmap = QImage(1024, RowHeight, QImage::Format_RGB32);
  FCellBitmapColor = Back;
  QPainter P(&FCellBitmap);
  P.setBrush(Back);
  Byte Dir = VornaApp ? VornaApp->xFadeDirection : 0;
  DrawShadeGradient(&P, FCellBitmap.rect(), (Dir == 1 || Dir == 3) ? 1 : 0, 0.4f);
}

// Rows are at least 2 pixels high. The header has a minimum section size of its own, which is
// lowered first so that it does not stand against low rows.
void TTrackGrid::ApplyRowHeights(Integer RowHeight) {
  verticalHeader()->setMinimumSectionSize(2);
  verticalHeader()->setDefaultSectionSize(std::max(2, RowHeight));
  horizontalHeader()->setFixedHeight(25);
  PrepareCellBitmap(RowHeight);
  viewport()->update();
}

// rowAt answers -1 when no row is there; that counts as row 1.
Integer TTrackGrid::TopRow() const { return std::max(0, rowAt(0)) + 1; }

// Row 1 is scroll value 0. A value the bar already has raises no signal, so repeated calls do not
// echo.
void TTrackGrid::SetTopRow(Integer Row) {
  Row = std::clamp(Row, 1, rowCount());
  verticalScrollBar()->setValue(Row - 1);
}

// Counts whole rows: a view of 100 pixels with rows of 16 gives 6. Callers that need the cut-off
// row at the bottom must add one.
Integer TTrackGrid::VisibleRowCount() const {
  Integer H = std::max(1, verticalHeader()->defaultSectionSize());
  return std::max(1, viewport()->height() / H);
}

// GridColumnOf(0) is the grid's own number for the first model column; taking it off works whether
// columns count from 0 or 1. The result is in viewport coordinates, which PlaceEditor needs, as
// its editors are children of the viewport.
QRect TTrackGrid::CellRect(Integer Row, Integer GridColumn) const {
  Integer Col = GridColumn - GridColumnOf(0);
  return visualRect(model()->index(Row - 1, Col));
}

QMenu* TTrackGrid::PopupMenu() const { return FPopupMenu; }
void TTrackGrid::SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }

void TTrackGrid::ShowPopup(const QPoint& GlobalPos) {
  if (FPopupMenu) FPopupMenu->popup(GlobalPos);
}

// ---- TTrackInfoGrid ------------------------------------------------------------------

TTrackInfoGrid::TTrackInfoGrid(QWidget* Parent) : TTrackGrid(Parent) {
  setObjectName("TTrackInfoGrid");
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setTabKeyNavigation(true);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setFixedWidth(55);
  verticalHeader()->setSectionsClickable(true);
  // The layout has to be there before SetDataColumnCount, which takes the column widths from it.
  if (!(RememberLayout() && LoadTrackLayout(FLayout))) FLayout = TTrackColumnLayout::Default();
  SetDataColumnCount(31);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TTrackInfoGrid::HeaderMoved);
  // Pressing a row number goes to the row's NAME cell, or to column 1 if NAME is not shown.
  // BeginCellEdit opens no editor there, but it selects the row's track and makes one on an empty
  // row.
  connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int Logical) {
    HideEditors();
    Integer Name = GridColumnWithId(tciName);
    SetCurrentCell(Logical + 1, Name > 0 ? Name : 1);
    BeginCellEdit();
  });
  UpdateEditTriggers();
}

TTrackInfoGrid::~TTrackInfoGrid() {
  // No undo step from a window going away: the project window may be
  // closing around it.
  FUndoHeaders.reset();
  // With the copy gone, the CommitHeaderUndo inside finds nothing to compare and pushes no step.
  HideEditors();
  if (!RememberLayout()) return;
  // Widths that the user dragged are known only to the header until now. Columns that are not
  // shown keep the width they had in the layout.
  for (Integer C = 1; C <= 31; ++C)
    if (C - 1 < columnCount()) FLayout.SetWidth(C, SmallInt(columnWidth(C - 1)));
  if (!SaveTrackLayout(FLayout)) ShowErrorMessage("Error saving file");
}

// Takes the widths from the layout; one that was never stored, or is not above 0, becomes 64.
void TTrackInfoGrid::SetDataColumnCount(Integer Count) {
  setColumnCount(std::clamp(Count, 0, 31));
  for (Integer C = 1; C <= columnCount(); ++C) {
    SmallInt W = FLayout.Width(C);
    setColumnWidth(C - 1, W > 0 ? W : 64);
  }
}

// Answers -1 when the column is not shown, so callers need a fallback.
Integer TTrackInfoGrid::GridColumnWithId(Integer Id) const {
  for (Integer C = 1; C <= columnCount(); ++C)
    if (FLayout.Id(C) == Id) return C;
  return -1;
}

// Answers 0, which is no row, when there is no current cell; the column getter after it does the
// same.
Integer TTrackInfoGrid::CurrentRow() const { return currentIndex().isValid() ? currentIndex().row() + 1 : 0; }
Integer TTrackInfoGrid::CurrentGridColumn() const {
  return currentIndex().isValid() ? currentIndex().column() + 1 : 0;
}

// A cell outside the grid is ignored, not moved to the nearest one, so the current cell stays.
void TTrackInfoGrid::SetCurrentCell(Integer Row, Integer GridColumn) {
  if (Row < 1 || Row > rowCount() || GridColumn < 1 || GridColumn > columnCount()) return;
  setCurrentIndex(model()->index(Row - 1, GridColumn - 1));
  UpdateEditTriggers();
}

// Looks the track up anew each time and answers null for an empty row. Editors therefore remember
// a row number and not a track, which could be deleted while they are open.
TSequencerTrack* TTrackInfoGrid::RowTrack(Integer Row) const {
  return Sequencer() ? Sequencer()->Tracks()->FindTrack(Row) : nullptr;
}

void TTrackInfoGrid::HeaderMoved(int, int OldVisual, int NewVisual) {
  // Putting the section back raises the same signal again; the flag makes that second call return.
  if (FMoving) return;
  FMoving = true;
  // The layout keeps grid columns in shown order; the header is put back
  // so that model column and shown column stay one.
  std::vector<Integer> Widths;
  for (Integer C = 0; C < columnCount(); ++C) Widths.push_back(columnWidth(C));
  // The widths move as the ids do: 50, 60, 70 with the first dragged to the end become 60, 70, 50.
  // OldVisual also names the model column, because each earlier move was put back.
  Integer W = Widths[size_t(OldVisual)];
  Widths.erase(Widths.begin() + OldVisual);
  Widths.insert(Widths.begin() + NewVisual, W);
  horizontalHeader()->moveSection(NewVisual, OldVisual);
  FLayout.MoveColumn(OldVisual + 1, NewVisual + 1);
  for (Integer C = 0; C < columnCount(); ++C) setColumnWidth(C, Widths[size_t(C)]);
  FMoving = false;
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

// Values are read from the track at every paint, so nothing has to be told when one changes except
// to repaint. An empty row shows blank cells, and mixer tracks show dashes for channel and
// transpose.
QString TTrackInfoGrid::CellText(Integer Row, Integer GridColumn) const {
  TSequencerTrack* T = RowTrack(Row);
  if (!T) return QString();
  const bool Mixer = T->TrackType() == ttMixer;
  switch (ColumnId(GridColumn)) {
    case tciName: return AnsiToQString(T->Name());
    case tciPan: return AnsiToQString(T->ColumnText(tcPan));
    case tciVol: return QString::number(T->Volume());
    case tciPort: return AnsiToQString(T->ColumnText(tcPort));
    case tciChn: return Mixer ? QString("---") : QString::number(T->Channel());
    case tciTime: return QString::number(T->TimeAdd());
    case tciMute: return CheckText(T->Mute());
    case tciSolo: return CheckText(T->Solo());
    case tciBank: return AnsiToQString(T->ColumnText(tcBank));
    case tciVelAdd: return AnsiToQString(T->ColumnText(tcVelAdd));
    case tciTune: return Mixer ? QString("---") : QString::number(T->TransPose());
    case tciSize: return QString::number(T->Events()->Count());
    case tciPatch: return AnsiToQString(T->ColumnText(tcPatch));
    case tciType: return AnsiToQString(T->ColumnText(tcType));
    case tciDrum: return CheckText(T->DrumTrack());
    case tciSrcPort: return AnsiToQString(T->ColumnText(tcInPort));
    case tciInOn: return CheckText(T->InOn());
    case tciSrcChn: return AnsiToQString(T->ColumnText(tcInChannel));
    default: return QString();
  }
}

QString TTrackInfoGrid::CellHint(Integer Row, Integer GridColumn) const {
  QString H = QString("Track %1, ").arg(Row);
  if (GridColumn > 0) H += TrackColumnHint(ColumnId(GridColumn));
  return H;
}

// Governs text typed into a cell, not clicks. NAME can be typed on any row, and a row without a
// track is judged as a MIDI track. On other track types the port is not typed, and on mixer tracks
// the spin columns are not either.
bool TTrackInfoGrid::CellEditable(Integer Row, Integer GridColumn) const {
  const Integer Id = ColumnId(GridColumn);
  if (Id == tciName) return true;
  if (!IsNumberColumn(Id)) return false;
  TSequencerTrack* T = RowTrack(Row);
  TTrackType Type = T ? T->TrackType() : ttMidi;
  if (Id == tciPort && Type != ttMidi) return false;
  if (Type == ttMixer && (IsSpinColumn(Id))) return false;
  return true;
}

// Typing or the platform's edit key opens the delegate's editor. Mouse triggers are left out
// because mousePressEvent opens its own editors.
void TTrackInfoGrid::UpdateEditTriggers() {
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
}

// Serves the title row (row 0), the number column (column 0) and the data cells alike, so headers
// and cells have one look. The selected flag is not used: the track's own Selected decides.
void TTrackInfoGrid::DrawCell(QPainter& Canvas, const QRect& Rect, Integer Row, Integer GridColumn, bool) {
  const QColor Face = Sys(SysColor::BtnFace);
  if (Row == 1 && GridColumn == 1) PrepareCellBitmap(Rect.height());
  Canvas.setFont(font());
  if (Row == 0) {
    Canvas.fillRect(Rect, Face);
    Canvas.setPen(Sys(SysColor::BtnText));
    if (GridColumn > 0) DrawCenteredText(&Canvas, Rect, TrackColumnTitle(ColumnId(GridColumn)));
    DrawBevelFrame(&Canvas, Rect, RGBColor(0, 0, 0), SysColor::BtnHighlight, SysColor::BtnShadow, 2);
    return;
  }
  TSequencerTrack* T = RowTrack(Row);
  if (GridColumn == 0) {
    // Red marks a track whose input is on. Such a cell gets no bevel further down, and a muted
    // track gets a cross under its number.
    Canvas.fillRect(Rect, (T && T->InOn()) ? QColor(Qt::red) : Face);
    if (T && T->Mute()) {
      Canvas.setPen(QPen(Sys(SysColor::BtnHighlight), 2));
      Canvas.drawLine(Rect.topLeft(), Rect.bottomRight());
      Canvas.drawLine(Rect.bottomLeft(), Rect.topRight());
    }
    Canvas.setPen(Sys(SysColor::BtnText));
    Canvas.drawText(Rect, Qt::AlignCenter, QString::number(Row));
    if (!T || !T->InOn())
      DrawBevelFrame(&Canvas, Rect, RGBColor(0, 0, 0), SysColor::BtnHighlight, SysColor::BtnShadow, 2);
    return;
  }
  const QString Text = CellText(Row, GridColumn);
  const Integer Id = ColumnId(GridColumn);
  if (!AllowFade()) {
    DrawPlainFrame(Canvas, Rect, Sys(SysColor::Window));
    Canvas.setPen(Sys(SysColor::WindowText));
    DrawCellText(Canvas, Rect, Text);
    return;
  }
  Canvas.fillRect(Rect, EnvColor(ecBackground));
  if (!CellBitmap().isNull()) Canvas.drawImage(Rect.topLeft(), CellBitmap(), QRect(0, 0, Rect.width(), Rect.height()));
  Canvas.setPen(Qt::black);
  // Check marks are bold, though not on a row without a track.
  if (IsToggleColumn(Id) && T) {
    QFont F = Canvas.font();
    F.setBold(true);
    Canvas.setFont(F);
  }
  DrawCellText(Canvas, Rect, Text);
  Canvas.setPen(Sys(RGBColor(64, 64, 64)));
  Canvas.drawLine(Rect.topLeft(), Rect.bottomLeft());
  // Selected tracks show inverted, except in the current column.
  if (T && T->Selected && GridColumn != CurrentGridColumn()) {
    // Inverts what has been painted already, so it has to come after the text and the lines.
    Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
    Canvas.fillRect(Rect, Qt::white);
  }
}

// Makes the track current and then moves the cell to the number the tracks report, not to Number,
// so the cell follows the real current track. Each part is skipped when it already agrees, while
// the repaint is done in any case.
void TTrackInfoGrid::SelectTrackRow(Integer Number) {
  TSequencer* S = Sequencer();
  if (!S) return;
  if (Number != S->Tracks()->CurrentTrackNumber() || !S->Tracks()->CurrentTrack())
    S->Tracks()->SetCurrentTrack(Number);
  Integer Col = std::max(1, CurrentGridColumn());
  if (CurrentRow() != S->Tracks()->CurrentTrackNumber()) SetCurrentCell(S->Tracks()->CurrentTrackNumber(), Col);
  viewport()->update();
}

// To be called before any edit of a row. True means the row has a track and it is selected; false
// means no sequencer, a row outside the grid, or a recording under way, and the caller must stop.
bool TTrackInfoGrid::PrepareRowTrack(Integer Row) {
  TSequencer* S = Sequencer();
  if (!S || Row < 1 || Row > kMaxTracks) return false;
  if (!S->CheckNotRecording()) return false;
  if (RowTrack(Row)) {
    SelectTrackRow(Row);
    return true;
  }
  // The track a click makes on an empty row is only the row's place to
  // edit: the song is changed by the edit that follows, not by the click.
  const bool WasModified = S->Modified();
  TSequencerTrack* T = S->Tracks()->AddTrack(Row);
  // Restored directly after the add, so that a change made by the later edit still marks the song.
  S->SetModified(WasModified);
  S->Tracks()->ResolveCards();
  S->SendProgramChanges();
  SelectTrackRow(Row);
  T->LoadInstrumentNames();
  return true;
}

// Copies all tracks as they are before the edit, so that CommitHeaderUndo can compare. A copy left
// from an earlier edit is dropped first.
void TTrackInfoGrid::BeginHeaderUndo() {
  TSequencer* S = Sequencer();
  FUndoHeaders.reset();
  if (!S) return;
  FUndoHeaders = std::make_unique<TSequencerTracks>(nullptr);
  for (Integer I = 0; I < S->Tracks()->Count(); ++I) FUndoHeaders->AddTrackCopy(S->Tracks()->GetTrack(I), false);
}

void TTrackInfoGrid::CommitHeaderUndo() {
  // Moved out before anything else, so a second commit finds no copy and pushes nothing.
  std::unique_ptr<TSequencerTracks> Before = std::move(FUndoHeaders);
  TSequencer* S = Sequencer();
  if (!S || !Before) return;
  if (auto U = TrackSettingsSnapshot(S, Before.get())) {
    S->PushUndo(std::move(U));
    // The project window's Undo command follows the history by this.
    S->SelectionChanged();
  }
  viewport()->update();
}

// Closes the open editor and ends its edit: what changed since BeginHeaderUndo becomes one undo
// step. It may be called when no editor is open, and then it commits nothing.
void TTrackInfoGrid::HideEditors() {
  QWidget* Focused = focusWidget();
  bool HadEditor = FSpin || FCombo;
  if (FSpin) {
    FSpin->hide();
    // Deleted later and not at once, because this can run inside an event of the editor itself, as
    // when Escape is pressed in it.
    FSpin->deleteLater();
    FSpin = nullptr;
  }
  if (FCombo) {
    FCombo->hide();
    FCombo->deleteLater();
    FCombo = nullptr;
  }
  // With tag 0 a late signal from the closing editor does nothing in ApplyEditorValue.
  FEditorTag = 0;
  if (HadEditor) {
    CommitHeaderUndo();
    if (!Focused || Focused != this) setFocus(Qt::OtherFocusReason);
  }
}

// The editor keeps its own height. In a cell 30 high an editor of 20 is set 5 pixels down; in a
// cell 16 high it starts at the top and covers 4 pixels of the row below.
void TTrackInfoGrid::PlaceEditor(QWidget* Editor, const QRect& Cell) {
  Integer H = Editor->sizeHint().height();
  Integer Top = Cell.top();
  if (Cell.height() > H) Top = Cell.top() + (Cell.height() - H) / 2;
  Editor->setGeometry(Cell.left() + 4, Top, std::max(8, Cell.width() - 4), std::min<int>(H, std::max(Cell.height(), H)));
  Editor->show();
  Editor->raise();
  Editor->setFocus(Qt::OtherFocusReason);
}

void TTrackInfoGrid::OpenSpinEditor(TSequencerTrack* T, Integer Id, const QRect& Cell) {
  FSpin = new TAudioEdit(viewport());
  FSpin->setObjectName("TrackSpinEdit");
  FSpin->SetBtnPanelWidth(8);
  FSpin->setFont(QFont("Small Fonts", 7));
  TAudioEditKind Kind = aekAudioCommon;
  Double Value = 0;
  switch (Id) {
    case tciPan: Kind = aekController, Value = T->Pan(); break;
    case tciVol: Kind = aekController, Value = T->Volume(); break;
    case tciChn: Kind = aekChannel, Value = T->Channel(); break;
    case tciTime: Kind = aekWheel, Value = T->TimeAdd(); break;
    case tciVelAdd: Kind = aekAudioCommon, Value = T->VelAdd(); break;
    case tciTune: Kind = aekAudioCommon, Value = T->TransPose(); break;
    case tciSrcChn: Kind = aekInChannel, Value = T->InChannel(); break;
    default: break;
  }
  FSpin->SetAudioEditKind(Kind);
  FSpin->SetBtnUpColor(SysColor::BtnFace);
  FSpin->SetBtnDownColor(SysColor::BtnShadow);
  FSpin->SetValue(Value);
  FSpin->setProperty("Tag", TrackColumnEditorTag(Id));
  // Connected after SetValue, so that setting the start value does not come back as an edit. From
  // here each change goes to the track while the box is still open.
  connect(FSpin, &TAudioEdit::OnChange, this, [this](TAudioEdit*) { ApplyEditorValue(FEditorTag); });
  // Lets the grid see Return and Escape, which are typed into the inner edit box.
  FSpin->EditBox()->installEventFilter(this);
  FSpin->Loaded();
  PlaceEditor(FSpin, Cell);
  FSpin->FocusEdit();
}

// Fills the list for the column and the track's type, and finds the entry of the present value;
// Selected stays -1 if there is none. ApplyEditorValue must turn an entry back into a value in the
// same way for each case.
void TTrackInfoGrid::OpenListEditor(TSequencerTrack* T, Integer Id, const QRect& Cell) {
  FCombo = new QComboBox(viewport());
  FCombo->setObjectName("TrackListEdit");
  FCombo->setFont(QFont("Small Fonts", 7));
  FCombo->setProperty("Tag", TrackColumnEditorTag(Id));
  std::vector<std::string> Items;
  Integer Selected = -1;
  QString EditText;
  TSequencer* S = Sequencer();
  TInstrFile* Ins = S ? S->InstrumentFile() : nullptr;
  TSequencerEngine* E = EngineOf(S);
  switch (Id) {
    case tciPort:
      T->FillOutputPorts(Items);
      // MIDI ports count from 1 and entries from 0, so port 3 is entry 2; ApplyEditorValue adds
      // the 1 again.
      if (T->TrackType() == ttMidi) Selected = T->Port() - 1;
      break;
    case tciBank:
      if (T->TrackType() == ttMidi) {
        if (Ins) Ins->GetPatchBanks(T->InfoData().InstrumentName, Items);
        // A MIDI bank may have no entry in the list, so its number can be typed as well.
        // LeaveEditor takes over what was typed.
        FCombo->setEditable(true);
        EditText = QString::number(T->Bank());
      } else if (T->TrackType() == ttMixer) {
        // The event mixer comes first, so bank 0 means the event mixer and bank n is mixer n - 1,
        // which is why the patch case asks for Bank() - 1.
        Items.push_back("Event Mixer");
        for (Integer M = 0; E && M < E->MixerCount(); ++M) Items.push_back(E->MixerName(M));
        Selected = T->Bank();
      }
      break;
    case tciPatch:
      if (T->TrackType() == ttMidi) {
        std::string List = T->InfoData().PatchNameSet.empty() ? std::string(kGeneralMidi) : T->InfoData().PatchNameSet;
        if (Ins) Ins->GetBankPatchNames(List, Items);
        // The entries of this list are numbered from 1 while patches count from 0: patch 0 looks
        // for the entry that begins with 1.
        const Integer Want = T->Patch() + (List == "1..128" ? 1 : 0);
        for (size_t I = 0; I < Items.size(); ++I)
          if (LeadingNumber(AnsiToQString(Items[I]), '-') == Want) Selected = Integer(I);
      } else if (T->TrackType() == ttMixer) {
        // A bank beyond the mixers there are is shown as the event mixer, so no line is asked of a
        // mixer that is not there.
        if (T->Bank() == 0 || !E || T->Bank() > E->MixerCount())
          Items.push_back("Event Mixer");
        else
          for (Integer L = 0; L < E->MixerLineCount(T->Bank() - 1); ++L) Items.push_back(E->MixerLineName(T->Bank() - 1, L));
        Selected = T->Patch();
      }
      break;
    case tciType: {
      FillTrackTypeNames(Items);
      const std::string Name = TrackTypeName(T->TrackType());
      for (size_t I = 0; I < Items.size(); ++I)
        if (Items[I] == Name) Selected = Integer(I);
      break;
    }
    case tciSrcPort:
      T->FillInputPorts(Items);
      // No 1 is taken off here, unlike the output port: input port 0 means all ports and is the
      // first entry.
      if (T->TrackType() == ttMidi) Selected = T->InPort();
      break;
    default: break;
  }
  for (const std::string& I : Items) FCombo->addItem(AnsiToQString(I));
  // A value without an entry is not selected, and the box stays as Qt left it after the filling.
  if (Selected >= 0 && Selected < FCombo->count()) FCombo->setCurrentIndex(Selected);
  if (FCombo->isEditable()) {
    // Set after the entries and the index, since both can write their own text into the box.
    FCombo->setEditText(EditText);
    FCombo->lineEdit()->installEventFilter(this);
  }
  FCombo->installEventFilter(this);
  // This signal comes from a choice by the user and not from setCurrentIndex, so opening the
  // editor changes nothing.
  connect(FCombo, &QComboBox::activated, this, [this](int) { ApplyEditorValue(FEditorTag); });
  PlaceEditor(FCombo, Cell);
}

// Acts on the current cell, so callers set that first. On the way the row gets a track if it had
// none, and the bar grid's selection moves to the row.
void TTrackInfoGrid::BeginCellEdit() {
  const Integer Row = CurrentRow(), Col = CurrentGridColumn();
  if (Row < 1) return;
  // Closes and commits an edit still open in another cell, before this one takes its own copy of
  // the tracks.
  HideEditors();
  TSequencer* S = Sequencer();
  if (!S) return;
  if (!PrepareRowTrack(Row)) return;
  if (FSequenceGrid) {
    Integer L = 0, T0 = 0, R = 0, B = 0;
    // Keeps the selected bars and changes only the row. With nothing selected the first bar is
    // taken, because Selection leaves its arguments unset when it answers false.
    if (!FSequenceGrid->Selection(L, T0, R, B)) L = R = 0;
    FSequenceGrid->SetSelection(L, Row, R, Row);
    FSequenceGrid->SetTopRow(TopRow());
    FSequenceGrid->SelectionToSequencer();
  }
  if (OnSelectTrack) OnSelectTrack(this);
  // Looked up only now, because PrepareRowTrack may have just made the track.
  TSequencerTrack* T = RowTrack(Row);
  if (!T) return;
  const Integer Id = ColumnId(Col);
  const QRect Cell = CellRect(Row, Col);
  if (IsToggleColumn(Id)) {
    ToggleColumn(Row, Id);
    return;
  }
  // A spin column of a mixer track falls through both branches and opens nothing.
  if (IsSpinColumn(Id) && T->TrackType() != ttMixer) {
    // The copy has to be taken before the editor opens, because changes in the editor reach the
    // track at once.
    BeginHeaderUndo();
    FEditorTag = TrackColumnEditorTag(Id);
    // The handlers use this row and not the current one, which can move while the editor is open.
    FEditorRow = Row;
    OpenSpinEditor(T, Id, Cell);
  } else if (IsListColumn(Id)) {
    BeginHeaderUndo();
    FEditorTag = TrackColumnEditorTag(Id);
    FEditorRow = Row;
    OpenListEditor(T, Id, Cell);
  }
}

// One flip is one whole undo step, so it takes and commits its own copy of the tracks and opens no
// editor.
void TTrackInfoGrid::ToggleColumn(Integer Row, Integer Id) {
  TSequencer* S = Sequencer();
  TSequencerTrack* T = RowTrack(Row);
  if (!S || !T) return;
  BeginHeaderUndo();
  switch (Id) {
    case tciMute: T->SetMute(T->Mute() ? 0 : 1); break;
    case tciSolo: S->ToggleSolo(Row); break;
    case tciDrum: T->SetDrumTrack(T->DrumTrack() ? 0 : 1); break;
    case tciInOn: T->SetInOn(T->InOn() ? 0 : 1); break;
    default: break;
  }
  T->FChanged = 1;
  CommitHeaderUndo();
  // Mute and input also show in the number column, a widget of its own that the grid's repaint
  // does not reach.
  verticalHeader()->viewport()->update();
}

// Runs at each change of the open editor, which may be many times for one edit; the undo step
// waits for HideEditors. Tag chooses the setting, and the list columns set EditEvent because names
// depend on them.
void TTrackInfoGrid::ApplyEditorValue(Integer Tag) {
  TSequencer* S = Sequencer();
  TSequencerTrack* T = RowTrack(FEditorRow);
  if (!S || !T || Tag == 0) return;
  if (S->Tracks()->CurrentTrackNumber() != FEditorRow) S->Tracks()->SetCurrentTrack(FEditorRow);
  const QString Text = FCombo ? FCombo->currentText() : QString();
  const Integer Index = FCombo ? FCombo->currentIndex() : -1;
  const Integer IntValue = FSpin ? FSpin->IntValue() : 0;
  bool EditEvent = false;
  switch (Tag) {
    case 555:
      T->SetTrackType(TrackTypeFromName(QStringToAnsi(Text)));
      EditEvent = true;
      break;
    case 558:
      if (T->TrackType() == ttMidi) {
        // Takes a chosen entry and a typed number alike, "3-Piano" or "3". Numbers outside 0 to
        // 16383 are ignored and the bank stays.
        Integer N = LeadingNumber(Text, '-');
        if (N >= 0 && N <= 16383) T->SetBank(SmallInt(N));
      } else if (T->TrackType() == ttMixer && Index >= 0) {
        T->SetBank(SmallInt(Index));
      }
      EditEvent = true;
      break;
    case 559:
      if (T->TrackType() == ttMidi && Index >= 0) {
        // Entry 0 is port 1, the reverse of OpenListEditor.
        T->SetPort(SmallInt(Index + 1));
      } else if (T->TrackType() == ttSynth) {
        // On a synth track the entry's own number counts and not its place in the list.
        Integer N = LeadingNumber(Text, '-');
        if (N >= 0) T->SetPort(SmallInt(N));
      }
      EditEvent = true;
      break;
    case 561:
      if (T->TrackType() == ttMixer && Index >= 0) {
        T->SetPatch(SmallInt(Index));
      } else if (T->TrackType() == ttMidi) {
        Integer N = LeadingNumber(Text, '-');
        // This list is numbered from 1, so its entry 1 becomes patch 0. An entry without a number
        // gives -1 and then -2, which the range test drops.
        if (T->InfoData().PatchNameSet == "1..128") --N;
        if (N >= 0 && N <= 127) {
          T->SetPatch(SmallInt(N));
          SendProgramChange(S, T->Port(), T->Patch(), T->Bank(), T->Channel());
        }
      }
      EditEvent = true;
      break;
    case 567:
      if (T->TrackType() == ttMidi && Index >= 0) {
        T->SetInPort(Index);
      } else if (T->TrackType() == ttSynth) {
        // Entries for the input port of a synth track are divided by a colon, unlike the other
        // lists.
        Integer N = LeadingNumber(Text, ':');
        if (N >= 0) T->SetInPort(N);
      }
      EditEvent = true;
      break;
    case 556:
      T->SetPan(SmallInt(IntValue));
      // Sent out as well as stored, so that the new value is heard without waiting for playback to
      // start again; volume does the same.
      SendTrackController(T, IntValue, 10);
      break;
    case 557:
      T->SetVolume(SmallInt(IntValue));
      SendTrackController(T, IntValue, 7);
      break;
    case 560: T->SetChannel(SmallInt(IntValue)); break;
    case 565: T->SetTimeAdd(IntValue); break;
    case 566: T->SetVelAdd(SmallInt(IntValue)); break;
    case 569: T->SetInChannel(SmallInt(IntValue)); break;
    case 564:
      T->SetTransPose(SmallInt(IntValue));
      // Notes already sounding would stay at the old pitch: silence them.
      if (T->TrackType() == ttMidi)
        SendTrackController(T, 0, 123);
      else if (T->TrackType() == ttSynth && T->Card())
        T->Card()->Reset();
      break;
    default: break;
  }
  T->FChanged = 1;
  if (EditEvent) {
    // A new type, bank or port can bring other names with it, so they are loaded again before the
    // cells are painted.
    T->LoadInstrumentNames();
    if (OnEditTrack) OnEditTrack(this);
  }
  viewport()->update();
}

// Closes the editor and takes over a bank number that was typed but not chosen from the list,
// which raises no signal of its own. HideEditors comes last, so that this bank belongs to the same
// undo step.
void TTrackInfoGrid::LeaveEditor() {
  TSequencerTrack* T = RowTrack(FEditorRow);
  if (FCombo && FCombo->isEditable() && FEditorTag == 558 && T && T->TrackType() == ttMidi) {
    const QString Typed = FCombo->currentText().trimmed();
    if (IsIntegerStr(QStringToAnsi(Typed))) {
      Integer N = Typed.toInt();
      if (N >= 0 && N <= 16383) {
        T->SetBank(SmallInt(N));
        T->FChanged = 1;
        T->LoadInstrumentNames();
      }
    }
  }
  HideEditors();
}

// Ends an edit typed straight into a cell. A number that is no integer or is outside its column's
// range is dropped without a message, and the old value stays.
void TTrackInfoGrid::ApplyTypedText(Integer Row, Integer GridColumn, const QString& Text) {
  TSequencer* S = Sequencer();
  if (!S || !PrepareRowTrack(Row)) return;
  TSequencerTrack* T = RowTrack(Row);
  if (!T) return;
  const Integer Id = ColumnId(GridColumn);
  // Taken after PrepareRowTrack, so a track made there is in the copy and does not count as part
  // of the change.
  BeginHeaderUndo();
  bool Accepted = false;
  if (Id == tciName) {
    T->SetName(QStringToAnsi(Text));
    Accepted = true;
  } else if (IsNumberColumn(Id) && IsIntegerStr(QStringToAnsi(Text.trimmed()))) {
    const Integer V = Text.trimmed().toInt();
    const TTrackType Type = T->TrackType();
    TSequencerEngine* E = EngineOf(S);
    // Both bounds belong to the range.
    auto In = [&](Integer Lo, Integer Hi) { return V >= Lo && V <= Hi; };
    // PORT, CHN and SRCPORT: 1..16 on MIDI tracks, card numbers on synth
    // tracks, a switch on mixer tracks.
    auto PortRange = [&] { return Type == ttMidi ? In(1, 16) : Type == ttSynth ? In(1, 16383) : In(0, 1); };
    // True until a case puts the result of its range test here. The single = in the tests below is
    // meant: the result is stored and tested in one go.
    Accepted = true;
    switch (Id) {
      case tciPan:
        if ((Accepted = In(0, 127))) T->SetPan(SmallInt(V));
        break;
      case tciVol:
        if ((Accepted = In(0, 127))) T->SetVolume(SmallInt(V));
        break;
      case tciPort:
        if ((Accepted = PortRange())) T->SetPort(SmallInt(V));
        break;
      case tciChn:
        if ((Accepted = PortRange())) T->SetChannel(SmallInt(V));
        break;
      case tciSrcPort:
        if ((Accepted = PortRange())) T->SetInPort(V);
        break;
      case tciTime:
        if ((Accepted = In(-16383, 16383))) T->SetTimeAdd(V);
        break;
      case tciBank:
        // On a mixer track 0 is the event mixer and 1 upward the engine's mixers; without an
        // engine 0 is all there is.
        if ((Accepted = Type == ttMixer ? In(0, E ? E->MixerCount() : 0) : In(0, 16383))) {
          T->SetBank(SmallInt(V));
          if (Type == ttMidi) SendProgramChange(S, T->Port(), T->Patch(), T->Bank(), T->Channel());
        }
        break;
      case tciVelAdd:
        if ((Accepted = In(-127, 127))) T->SetVelAdd(SmallInt(V));
        break;
      case tciTune:
        if ((Accepted = In(-127, 127))) T->SetTransPose(SmallInt(V));
        break;
      case tciPatch: {
        Integer Hi = 127;
        // On a mixer track the limit depends on the bank: the event mixer, or a bank beyond the
        // mixers, takes patch 0 and nothing else.
        if (Type == ttMixer)
          Hi = (T->Bank() == 0 || !E || T->Bank() > E->MixerCount()) ? 0 : E->MixerLineCount(T->Bank() - 1);
        if ((Accepted = In(0, Hi))) T->SetPatch(SmallInt(V));
        break;
      }
      case tciSrcChn:
        if ((Accepted = In(0, 16))) T->SetInChannel(SmallInt(V));
        break;
      default: Accepted = false; break;
    }
  }
  if (Accepted) {
    T->FChanged = 1;
    T->LoadInstrumentNames();
  }
  // Called for a refused value too, since the copy taken above must be released; it then holds no
  // difference.
  CommitHeaderUndo();
}

// Selects the first track of the song, unless the bar grid's selection begins on a row that has a
// track; then that row is kept.
void TTrackInfoGrid::SongLoaded() {
  viewport()->update();
  TSequencer* S = Sequencer();
  if (S && S->Tracks()->Count() > 0) {
    Integer L = 0, Top = 0, R = 0, B = 0;
    Integer Want = S->Tracks()->GetTrack(0)->TrackNUmber();
    if (FSequenceGrid && FSequenceGrid->Selection(L, Top, R, B) && RowTrack(Top)) Want = Top;
    SelectTrackRow(Want);
  }
  InitView();
}

void TTrackInfoGrid::InitView() { viewport()->update(); }
// The number column is a viewport of its own, so both have to be told to repaint.
void TTrackInfoGrid::RefreshRows() {
  viewport()->update();
  verticalHeader()->viewport()->update();
}
void TTrackInfoGrid::TracksChanged() { RefreshRows(); }
void TTrackInfoGrid::SequenceChanged() { RefreshRows(); }

// Does not call the base class, so Qt neither starts a drag selection nor opens an editor. An open
// editor is closed first, whichever button it was, and its edit is committed.
void TTrackInfoGrid::mousePressEvent(QMouseEvent* Event) {
  HideEditors();
  if (Event->button() == Qt::RightButton) {
    ShowPopup(Event->globalPosition().toPoint());
    return;
  }
  const QModelIndex I = indexAt(Event->position().toPoint());
  if (!I.isValid()) return;
  const Integer Row = I.row() + 1;
  // Has to come before BeginCellEdit, which works on the current cell. Other buttons only move the
  // cell.
  SetCurrentCell(Row, I.column() + 1);
  setFocus(Qt::MouseFocusReason);
  if (Event->button() == Qt::LeftButton) BeginCellEdit();
}

void TTrackInfoGrid::mouseMoveEvent(QMouseEvent* Event) {
  const QModelIndex I = indexAt(Event->position().toPoint());
  if (I.isValid()) setToolTip(CellHint(I.row() + 1, I.column() + 1));
  TTrackGrid::mouseMoveEvent(Event);
}

void TTrackInfoGrid::leaveEvent(QEvent* Event) {
  TTrackGrid::leaveEvent(Event);
  // The drop-down of the combo box is a window of its own, so moving onto it also leaves the grid;
  // closing the editor then would take the list away under the mouse.
  if (!rect().contains(mapFromGlobal(QCursor::pos())) && !(FCombo && FCombo->view()->isVisible())) {
    if (FSpin || FCombo) LeaveEditor();
  }
}

bool TTrackInfoGrid::eventFilter(QObject* Watched, QEvent* Event) {
  // lineEdit() is null for a combo box that cannot be edited, and then only the box itself
  // matches.
  const bool Own = (FSpin && Watched == FSpin->EditBox()) || (FCombo && (Watched == FCombo || Watched == FCombo->lineEdit()));
  if (Own && Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) {
      LeaveEditor();
      setFocus(Qt::OtherFocusReason);
      return true;
    }
    if (K->key() == Qt::Key_Escape) {
      // Skips LeaveEditor, so a bank number that was only typed is dropped. Changes the editor has
      // already applied stay and become an undo step.
      HideEditors();
      return true;
    }
    // What is typed into the list editor of a number column is digits only.
    if (FCombo && (FEditorTag == 558 || FEditorTag == 559 || FEditorTag == 561 || FEditorTag == 567)) {
      const QString T = K->text();
      // Keys such as Backspace have no printable text and pass; letters and signs are swallowed.
      if (!T.isEmpty() && T[0].isPrint() && !T[0].isDigit()) return true;
    }
  }
  if (Own && Event->type() == QEvent::FocusOut && FCombo && Watched == FCombo->lineEdit()) {
    // Put off until the focus has moved, since only then can it be seen whether it went to the box
    // itself. The box is tested again because it may have been closed in the meantime.
    if (!FCombo->view()->isVisible()) QMetaObject::invokeMethod(this, [this] { if (FCombo && !FCombo->hasFocus()) LeaveEditor(); }, Qt::QueuedConnection);
  }
  return TTrackGrid::eventFilter(Watched, Event);
}

void TTrackInfoGrid::keyPressEvent(QKeyEvent* Event) {
  const Integer K = Event->key();
  if (K == Qt::Key_Control || K == Qt::Key_Alt) {
    // Remembers that a modifier was pressed, so that the next key release selects no row and flips
    // no toggle.
    FKeyFlag = true;
    return;
  }
  if (K == Qt::Key_PageUp || K == Qt::Key_PageDown) {
    TTrackGrid::keyPressEvent(Event);
    return;
  }
  // Opens the editor of the current cell. Toggle columns are not named here: they flip in
  // keyReleaseEvent. The key goes no further in either case.
  if (K == Qt::Key_Return || K == Qt::Key_Enter) {
    if (CurrentRow() > 0 && Sequencer()) {
      const Integer Id = ColumnId(CurrentGridColumn());
      if (IsSpinColumn(Id) || Id == tciPort || Id == tciBank || Id == tciPatch || Id == tciType) BeginCellEdit();
    }
    return;
  }
  // The base class moves the current cell first, so the test below sees the new row.
  TTrackGrid::keyPressEvent(Event);
  // Moving selects the new row's track.
  if ((K == Qt::Key_Up || K == Qt::Key_Down) && CurrentRow() > 0 && RowTrack(CurrentRow())) SelectTrackRow(CurrentRow());
}

// The first release after Ctrl or Alt only clears the flag. Other releases make the row's track
// current, and Return flips a toggle column here.
void TTrackInfoGrid::keyReleaseEvent(QKeyEvent* Event) {
  if (FKeyFlag) {
    FKeyFlag = false;
    TTrackGrid::keyReleaseEvent(Event);
    return;
  }
  TSequencer* S = Sequencer();
  if (S && S->Tracks()->Count() > 0 && CurrentRow() > 0) {
    const Integer Row = CurrentRow();
    if (RowTrack(Row)) {
      SelectTrackRow(Row);
      if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        const Integer Id = ColumnId(CurrentGridColumn());
        if (IsToggleColumn(Id)) ToggleColumn(Row, Id);
      }
    }
  }
  TTrackGrid::keyReleaseEvent(Event);
}

// ---- TSequenceGrid ------------------------------------------------------------------

TSequenceGrid::TSequenceGrid(QWidget* Parent) : TTrackGrid(Parent) {
  setObjectName("TSequenceGrid");
  // Keeps the selection one rectangle, which Selection describes by its four edges.
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setColumnCount(1);
  SetDefaultColumnWidth(16);
}

TSequenceGrid::~TSequenceGrid() = default;

void TSequenceGrid::SetDefaultColumnWidth(Integer Width) {
  horizontalHeader()->setMinimumSectionSize(2);
  horizontalHeader()->setDefaultSectionSize(std::max(2, Width));
  viewport()->update();
}

// The base class has to hold the sequencer before ResizeMatrix, which takes the number of bars
// from it.
void TSequenceGrid::SetSequencer(TSequencer* S) {
  TTrackGrid::SetSequencer(S);
  ResizeMatrix();
}

// Stores for one row which bars hold events; DrawCell reads the stored marks and does not ask the
// sequencer. The columns are cut to the bars there are, so an empty song computes nothing.
void TSequenceGrid::ComputeCells(Integer FromColumn, Integer ToColumn, Integer Row) {
  TSequencer* S = Sequencer();
  if (!S) return;
  TBarList* Bars = S->Bars();
  ToColumn = std::min(ToColumn, Bars->Count() - 1);
  for (Integer C = std::max(0, FromColumn); C <= ToColumn; ++C) {
    const TBarRecord* B = Bars->GetBar(C);
    FMatrix.Set(C, Row, S->TrackHasEventsInRange(B->StartTick, B->EndTick, 0, Row));
  }
}

// columnAt answers -1 when no column is there; that counts as the first.
Integer TSequenceGrid::LeftColumn() const { return std::max(0, columnAt(0)); }

void TSequenceGrid::SetLeftColumn(Integer Column) {
  horizontalScrollBar()->setValue(std::clamp(Column, 0, std::max(0, columnCount() - 1)));
}

// Counts whole columns, so the cut-off one at the right edge is not in it.
Integer TSequenceGrid::VisibleColumnCount() const {
  Integer W = std::max(1, horizontalHeader()->defaultSectionSize());
  return std::max(1, viewport()->width() / W);
}

// Limited to the cells in view, since testing all rows against all bars at each paint would be
// slow. The row loop includes Top + VisibleRowCount() and so covers a row cut off at the bottom.
void TSequenceGrid::ComputeVisibleCells() {
  const Integer Top = TopRow(), Left = LeftColumn();
  for (Integer R = Top; R <= std::min(Top + VisibleRowCount(), kMaxTracks); ++R)
    ComputeCells(Left, Left + VisibleColumnCount() + 1, R);
}

// Fits the matrix and the columns to the song, with 100 spare cells each way in the matrix. At
// least one column is kept even without bars, so a column does not prove that a bar exists.
void TSequenceGrid::ResizeMatrix() {
  TSequencer* S = Sequencer();
  Integer Bars = S ? S->Bars()->Count() : 1;
  FMatrix.SetSize(Bars + 100, RowCount() + 100);
  if (columnCount() != std::max(1, Bars)) {
    setColumnCount(std::max(1, Bars));
    // The grid writes the bar numbers over the title row itself; the
    // header's own numbering of every column is never shown.
    setHorizontalHeaderLabels(QStringList(columnCount(), QString()));
  }
  UpdateSequence();
}

// Brings the view to the sequencer's state: the marks first, then the selection it holds. A
// selection not yet passed on by SelectionToSequencer is lost here.
void TSequenceGrid::UpdateSequence() {
  TSequencer* S = Sequencer();
  if (!S) return;
  ComputeVisibleCells();
  SetSelection(S->LeftBar(), S->SelTop(), S->RightBar(), S->SelBottom());
  if (OnUpdateSequence) OnUpdateSequence(this);
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

void TSequenceGrid::SetSelection(Integer LeftBar, Integer TopRow, Integer RightBar, Integer BottomRow) {
  // Keeps a change of selection that calls back into this method from starting another.
  if (FUpdating) return;
  FUpdating = true;
  const Integer MaxC = columnCount() - 1;
  // Left is bounded first and then right from left on, so the block is never reversed: with 40
  // bars, left 50 and right 10 both become 39. Rows are treated alike, and row 0 becomes 1.
  LeftBar = std::clamp(LeftBar, 0, MaxC);
  RightBar = std::clamp(RightBar, LeftBar, MaxC);
  TopRow = std::clamp(TopRow, 1, rowCount());
  BottomRow = std::clamp(BottomRow, TopRow, rowCount());
  QItemSelection Sel(model()->index(TopRow - 1, LeftBar), model()->index(BottomRow - 1, RightBar));
  selectionModel()->select(Sel, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves the current cell without reducing the selected block to that one cell.
  selectionModel()->setCurrentIndex(model()->index(TopRow - 1, LeftBar), QItemSelectionModel::NoUpdate);
  FUpdating = false;
}

// Answers false and leaves the arguments as they were when nothing is selected; otherwise they are
// the outer edges of the selected cells, rows from 1 and bars from 0.
bool TSequenceGrid::Selection(Integer& LeftBar, Integer& TopRow, Integer& RightBar, Integer& BottomRow) const {
  const QModelIndexList L = selectionModel()->selectedIndexes();
  if (L.isEmpty()) return false;
  LeftBar = RightBar = L.front().column();
  TopRow = BottomRow = L.front().row() + 1;
  for (const QModelIndex& I : L) {
    LeftBar = std::min(LeftBar, I.column());
    RightBar = std::max(RightBar, I.column());
    TopRow = std::min(TopRow, I.row() + 1);
    BottomRow = std::max(BottomRow, I.row() + 1);
  }
  return true;
}

// Makes the loop span the selected bars. The loop's end is the last tick inside the last bar: two
// bars of 1920 ticks give 0 and 3839.
void TSequenceGrid::SelectionToLocators() {
  TSequencer* S = Sequencer();
  Integer L, T, R, B;
  if (!S || !Selection(L, T, R, B)) return;
  TBarList* Bars = S->Bars();
  // An empty song still shows one column, so a selected column may have no bar behind it.
  if (L >= Bars->Count() || R >= Bars->Count()) return;
  const Integer A = Bars->GetBar(L)->StartTick, Z = Bars->GetBar(R)->EndTick - 1;
  // Selecting the same bars again must not move the playback.
  if (A == S->LoopStart() && Z == S->LoopEnd()) return;
  const Integer Pos = S->PlayPositionTick();
  // Playback that loops outside the new range would not come back into it by itself, so it is sent
  // to just before the new start, in one edit with the two limits. Otherwise it runs on
  // undisturbed.
  if (S->LoopOn() && S->Playing() && (Pos < A || Pos > Z - 1)) {
    S->BeginEdit();
    S->SetLoopStart(A);
    S->SetLoopEnd(Z);
    S->Locate(false, Single(S->LoopStart() - 1));
    S->EndEdit();
  } else {
    S->SetLoopStart(A);
    S->SetLoopEnd(Z);
  }
}

// Passes the block on unchanged, rows from 1 and bars from 0, in the form that UpdateSequence
// reads back later.
void TSequenceGrid::SelectionToSequencer() {
  TSequencer* S = Sequencer();
  Integer L, T, R, B;
  if (!S || !Selection(L, T, R, B)) return;
  S->SetSelTop(T);
  S->SetSelBottom(B);
  S->SetLeftBar(L);
  S->SetRightBar(R);
  S->UpdateTrackSelection();
}

// Ends a mouse selection: the loop, the sequencer's selection and then the track list follow it.
// The list moves to the block's top row, though only if that row has a track.
void TSequenceGrid::SelectionReleased() {
  SelectionToLocators();
  SelectionToSequencer();
  Integer L, T, R, B;
  if (FTrackGrid && Sequencer() && Selection(L, T, R, B) && Sequencer()->Tracks()->FindTrack(T)) {
    FTrackGrid->SelectTrackRow(T);
    FTrackGrid->SetCurrentCell(T, std::max(1, FTrackGrid->CurrentGridColumn()));
  }
  if (FTrackGrid) FTrackGrid->viewport()->update();
}

// Turns the page when the position runs out of the view, so the grid jumps by a view's width and
// does not creep along.
void TSequenceGrid::FollowPosition() {
  TSequencer* S = Sequencer();
  if (!S) return;
  TBarList* Bars = S->Bars();
  if (Bars->Count() == 0) return;
  auto PageEndOf = [&](Integer Left) {
    // The page ends where the first bar after the view starts: with bar 0 at the left and 10
    // columns, at the start of bar index 10. Near the song's end the last bar is used instead.
    Integer After = std::min(Left + VisibleColumnCount(), Bars->Count() - 1);
    return Bars->GetBar(After)->StartTick;
  };
  FPageEnd = PageEndOf(LeftColumn());
  const Integer Pos = S->PlayPositionTick();
  if (Pos >= FPageEnd) {
    SetLeftColumn(std::min(LeftColumn() + VisibleColumnCount(), Bars->Count() - 1));
    FPageEnd = PageEndOf(LeftColumn());
  } else if (Pos <= Bars->GetBar(std::min(LeftColumn(), Bars->Count() - 1))->StartTick && LeftColumn() > 0) {
    // The position went back before the view, so its bar is put at the left edge; no bar found
    // counts as the first.
    SetLeftColumn(std::max(0, BarIndexAtTick(Pos, Bars)));
  }
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

QString TSequenceGrid::CellHint(Integer Row, Integer Column) const {
  return QString("Bar %1, Track %2").arg(Column).arg(Row);
}

void TSequenceGrid::SongLoaded() {
  ResizeMatrix();
}
// New tracks leave the number of bars alone, so the marks and the selection are enough; a changed
// sequence may have other bars and needs ResizeMatrix.
void TSequenceGrid::TracksChanged() { UpdateSequence(); }
void TSequenceGrid::SequenceChanged() { ResizeMatrix(); }
void TSequenceGrid::LoopChanged() { viewport()->update(); }
// Selects the first bar of track 1.
void TSequenceGrid::InitView() { SetSelection(0, 1, 0, 1); }

// Marks are computed just before they are drawn, so rows and bars that have been scrolled into
// view are right without a signal.
void TSequenceGrid::paintEvent(QPaintEvent* Event) {
  ComputeVisibleCells();
  TTrackGrid::paintEvent(Event);
}

// Draws the ground of a title cell, lighter for the bar being played. The end tick belongs to the
// next bar, so two bars are never lit together. Texts follow later from DrawTitleTexts.
void TSequenceGrid::DrawTitle(QPainter& Canvas, const QRect& Rect, Integer Column) {
  TSequencer* S = Sequencer();
  Canvas.fillRect(Rect, Sys(SysColor::BtnFace));
  if (!S) return;
  TBarList* Bars = S->Bars();
  if (Column < Bars->Count()) {
    const TBarRecord* B = Bars->GetBar(Column);
    const Integer Pos = S->PlayPositionTick();
    if (Pos >= B->StartTick && Pos < B->EndTick) Canvas.fillRect(Rect, Sys(SysColor::BtnHighlight));
  }
  DrawBevelFrame(&Canvas, Rect, RGBColor(0, 0, 0), SysColor::BtnHighlight, SysColor::BtnShadow, 1);
}

// Draws the texts of the title cells in view and of up to 8 columns to the left: with column 20 at
// the edge it starts at 12, so a long marker name that begins outside is still seen.
void TSequenceGrid::DrawTitleTexts(QPainter& Canvas, const QHeaderView& Header) {
  TSequencer* S = Sequencer();
  if (!S || Header.count() == 0) return;
  const int First = Header.logicalIndexAt(0);
  int Last = Header.logicalIndexAt(Header.viewport()->width() - 1);
  // The header ends before the right edge of the view, so the last column is taken.
  if (Last < 0) Last = Header.count() - 1;
  // Texts of bars left of the view run on into it.
  constexpr int kRunOn = 8;
  for (int Column = std::max(0, First - kRunOn); First >= 0 && Column <= Last; ++Column) {
    if (Header.isSectionHidden(Column)) continue;
    const QRect Rect(Header.sectionViewportPosition(Column), 0, Header.sectionSize(Column), Header.height());
    Canvas.save();
    DrawTitleTexts(Canvas, Rect, GridColumnOf(Column));
    Canvas.restore();
  }
}

// Needs a sequencer; the function above has tested for it before calling.
void TSequenceGrid::DrawTitleTexts(QPainter& Canvas, const QRect& Rect, Integer Column) {
  TSequencer* S = Sequencer();
  // Markers: a flag at the left of the title cell of their bar.
  TMarkers* M = S->Markers();
  for (Integer I = 0; M && I < M->Count(); ++I) {
    const TMarkerRecord* Mk = M->GetMarker(I);
    Integer Bar = 0, Beat = 0, Tick = 0;
    S->TickToBarBeat(Mk->Tick, Bar, Beat, Tick);
    // The sequencer counts bars from 1 and the grid's columns from 0.
    if (Bar - 1 != Column) continue;
    const Integer X = Rect.left(), Top = Rect.top();
    Canvas.setPen(Sys(SysColor::ActiveCaption));
    Canvas.drawLine(X, Rect.top(), X, Rect.bottom());
    QPolygon Flag;
    Flag << QPoint(X, Top + 1) << QPoint(X - 6, Top + 5) << QPoint(X, Top + 10);
    Canvas.setBrush(Sys(SysColor::ActiveCaption));
    Canvas.drawPolygon(Flag);
    Canvas.setFont(QFont("Small Fonts", 7));
    Canvas.setPen(Qt::black);
    Canvas.drawText(QPoint(X + 1, Top + 1 + Canvas.fontMetrics().ascent()), AnsiToQString(Mk->Name));
  }
  // Bar numbers 1, 5, 9, ... over their bars.
  if (Column % 4 == 0) {
    Canvas.setFont(font());
    Canvas.setPen(Sys(SysColor::BtnText));
    const QString Number = QString::number(Column + 1);
    const Integer W = Canvas.fontMetrics().horizontalAdvance(Number);
    const Integer X = Rect.left() + (Rect.width() - W) / 2 - 3;
    // A number wider than its cell starts one pixel inside and runs on over the next cells: 20
    // pixels in a cell of 16 give -5, which becomes 1. That is why only each fourth bar is
    // numbered.
    Canvas.drawText(QPoint(std::max(Rect.left() + 1, X), Rect.top() + Rect.height() / 2 + Canvas.fontMetrics().ascent() / 2),
                    Number);
  }
}

// Column is a bar index, as in ComputeCells, and the mark comes from FMatrix, which paintEvent has
// just filled.
void TSequenceGrid::DrawCell(QPainter& Canvas, const QRect& Rect, Integer Row, Integer Column, bool Selected) {
  if (Row == 0) {
    DrawTitle(Canvas, Rect, Column);
    return;
  }
  if (Row == 1 && Column == 1) PrepareCellBitmap(Rect.height());
  const bool Data = FMatrix.Get(Column, Row);
  if (AllowFade()) {
    Canvas.fillRect(Rect, EnvColor(ecBackground));
    if (!CellBitmap().isNull()) {
      // Combines the strip with the ground bit by bit, so that a selected cell stands out but
      // keeps its shading. The mode is put back before the circle is drawn.
      if (Selected) Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      Canvas.drawImage(Rect.topLeft(), CellBitmap(), QRect(0, 0, Rect.width(), Rect.height()));
      Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (Selected) {
      Canvas.fillRect(Rect, Sys(SysColor::BtnShadow));
    }
    // A circle marks a bar with events. With fading on, an empty cell that is not selected gets no
    // frame either.
    if (Data) {
      Canvas.setPen(Qt::black);
      Canvas.setBrush(Selected ? QColor(Qt::yellow) : QColor(Qt::white));
      Canvas.drawEllipse(Rect.adjusted(4, 4, -5, -5));
    }
    if (Data || Selected)
      DrawBevelFrame(&Canvas, Rect, RGBColor(0, 0, 0), RGBColor(255, 255, 255), RGBColor(128, 128, 128),
                     Selected ? 2 : 1);
    return;
  }
  DrawPlainFrame(Canvas, Rect, Selected ? palette().color(QPalette::Highlight) : Sys(SysColor::Window));
  if (Data) {
    Canvas.setPen(Sys(SysColor::WindowText));
    Canvas.setBrush(Selected ? Sys(SysColor::BtnFace) : Sys(SysColor::BtnShadow));
    Canvas.drawEllipse(Rect.adjusted(3, 3, -4, -4));
  }
}

// A right click leaves the selection alone, so the menu opens on the block that was selected
// before.
void TSequenceGrid::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::RightButton) {
    ShowPopup(Event->globalPosition().toPoint());
    return;
  }
  TTrackGrid::mousePressEvent(Event);
}

// The selection is complete only now, so loop and sequencer are told once for a drag and not at
// each cell passed.
void TSequenceGrid::mouseReleaseEvent(QMouseEvent* Event) {
  TTrackGrid::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton) SelectionReleased();
}

void TSequenceGrid::mouseMoveEvent(QMouseEvent* Event) {
  const QModelIndex I = indexAt(Event->position().toPoint());
  if (I.isValid()) setToolTip(CellHint(I.row() + 1, I.column()));
  TTrackGrid::mouseMoveEvent(Event);
}

void TSequenceGrid::keyReleaseEvent(QKeyEvent* Event) {
  TTrackGrid::keyReleaseEvent(Event);
  const Integer K = Event->key();
  // Shift with an arrow key extends the block as a drag does, and it is passed on in the same way,
  // but the track list's row does not follow.
  if ((Event->modifiers() & Qt::ShiftModifier) &&
      (K == Qt::Key_Left || K == Qt::Key_Right || K == Qt::Key_Up || K == Qt::Key_Down)) {
    SelectionToLocators();
    SelectionToSequencer();
  }
}
