/*
 * Builds the framed editor panes and keeps their views on one scroll position, zoom, track and
 * song. A scroll bar move reaches the views through HorzScrolled and VertScrolled; a scroll made
 * inside the window comes back through its callbacks into SyncHorizontal and SyncVertical, and the
 * callback flags are off around the writes so that the two paths do not feed each other. Song
 * notices enter at HandleNotice and fan out through ForViews. Panes and grids are bound to a song
 * in SetSequencer and take themselves off its control list when destroyed. Small helpers for
 * grids, scrolling and flags follow.
 */
#include "studio/ui/views/viewports.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "sequencer/song/sequencer.h"

// ---- TCustomViewPort -------------------------------------------------------------

TCustomViewPort::TCustomViewPort(QWidget* Parent) : TDataViewPort(Parent) {
  FMinZoom = 0.05f;
  FClient = new TViewPanel(this);
  FClient->setObjectName("Client");
  resize(150, 150);
  // Qt holds back the resize event of a widget that is not shown yet, so the bars are placed by
  // hand. Called from a constructor, this runs the version of this class, even for a derived pane.
  ArrangeScrollBars();
}

// The horizontal bar spans the full width and owns the corner; when it is hidden, its strip goes
// to the vertical bar and the client. With a frame of 150 by 150 and a thickness of 16 the client
// gets 134 by 134, or 134 by 150 without the horizontal bar.
void TCustomViewPort::ArrangeScrollBars() {
  const int T = BarThickness();
  const int W = width(), H = height();
  // isHidden tells of a bar hidden on its own account; isVisible would also be false while the
  // frame itself is not on screen.
  const int BottomH = HorzBar()->isHidden() ? 0 : T;
  HorzBar()->setGeometry(0, H - T, W, T);
  VertBar()->setGeometry(W - T, 0, T, H - BottomH);
  if (FClient) FClient->setGeometry(0, 0, W - T, H - BottomH);
  VertBar()->ScrollBar()->update();
}

// ---- TSequencerViewPort ----------------------------------------------------------

TViewClasses TSequencerViewPort::DefaultClasses() {
  TViewClasses C;
  C.Window = [](QWidget* P) { return new TBarViewWindow(P); };
  C.Legend = [](QWidget* P) { return new TBarViewWindow(P); };
  C.ToolBar = [](QWidget* P) { return new TBarViewToolBar(P); };
  C.InfoBar = [](QWidget* P) { return new TBarViewInfoBar(P); };
  C.TimeBar = [](QWidget* P) { return new TBarViewTimeBar(P); };
  return C;
}

// CreateViews is virtual, but from a constructor the version of this class runs, so a derived pane
// varies its views through Classes and not through an override.
TSequencerViewPort::TSequencerViewPort(QWidget* Parent, const TViewClasses& Classes) : TViewPort(Parent) {
  SetXZoom(1.0f);
  SetYZoom(1.0f);
  CreateViews(Classes);
}

// The flag goes up first, so that IsDestroying answers true during the removal. The removal keeps
// later notices from reaching a pane that is gone.
TSequencerViewPort::~TSequencerViewPort() {
  FDestroying = true;
  if (FSequencer) FSequencer->Controls()->RemoveControl(this);
}

// Stacks three panels: tools, info, and the views taking the remaining height. Info bar and legend
// have the same width, so the time bar and the window start at the same x and their ticks line up.
void TSequencerViewPort::CreateViews(const TViewClasses& Classes) {
  auto* Column = new QVBoxLayout(Client());
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  FToolPanel = new QWidget(Client());
  FToolPanel->setObjectName("ToolPanel");
  FToolPanel->setFixedHeight(28);
  FInfoPanel = new QWidget(Client());
  FInfoPanel->setObjectName("InfoPanel");
  FInfoPanel->setFixedHeight(42);
  FViewPanel = new QWidget(Client());
  FViewPanel->setObjectName("ViewPanel");
  Column->addWidget(FToolPanel);
  Column->addWidget(FInfoPanel);
  Column->addWidget(FViewPanel, 1);

  // Each view from its class, into its panel's row: the fixed-width ones
  // (legend, info bar) to the left, the others taking the rest.
  auto Row = [](QWidget* Panel) {
    auto* L = new QHBoxLayout(Panel);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    return L;
  };
  // A null view passes straight through and its slot stays null, which is why later code tests
  // each view. Width sets both size and stretch: 100 gives a fixed view with stretch 0, while 0
  // gives a view with stretch 1 that fills the row.
  auto Place = [](auto* View, QHBoxLayout* Into, const char* Name, int Width) {
    if (!View) return View;
    View->setObjectName(Name);
    if (Width > 0) View->setFixedWidth(Width);
    Into->addWidget(View, Width > 0 ? 0 : 1);
    return View;
  };
  QHBoxLayout* Views = Row(FViewPanel);
  QHBoxLayout* Info = Row(FInfoPanel);
  QHBoxLayout* Tools = Row(FToolPanel);
  // Each call appends to its row, so the order of the calls is the order from left to right.
  FLegend = Place(Classes.Legend ? Classes.Legend(FViewPanel) : nullptr, Views, "Legend", 100);
  FWindow = Place(Classes.Window ? Classes.Window(FViewPanel) : nullptr, Views, "Window", 0);
  FInfoBar = Place(Classes.InfoBar ? Classes.InfoBar(FInfoPanel) : nullptr, Info, "InfoBar", 100);
  FTimeBar = Place(Classes.TimeBar ? Classes.TimeBar(FInfoPanel) : nullptr, Info, "TimeBar", 0);
  FToolBar = Place(Classes.ToolBar ? Classes.ToolBar(FToolPanel) : nullptr, Tools, "ToolBar", 0);
  if (FToolBar) FToolBar->SetTargets(FWindow, FLegend);
  if (FTimeBar) FTimeBar->SetInfoBar(FInfoBar);
  if (FWindow) {
    FWindow->SetInfoBar(FInfoBar);
    FWindow->SetTopOffset(0);
    FWindow->SetLeftTick(0);
    // Hooked up after the starting offsets are set, so those two calls do not run the sync methods
    // on a half-built pane.
    FWindow->OnOffsetChanged = [this](TCustomBarView*) { SyncVertical(); };
    FWindow->OnLeftTickChanged = [this](TCustomBarView*) { SyncHorizontal(); };
  }
}

// Takes over pointers only; the views stay children of the panel they were made in. The members
// are QPointers, so they turn null when the owning pane deletes the views.
void TSequencerViewPort::ShareViews(TBarViewToolBar* ToolBar, TBarViewInfoBar* InfoBar, TCustomBarView* TimeBar) {
  FToolBar = ToolBar;
  FInfoBar = InfoBar;
  FTimeBar = TimeBar;
  if (FWindow) FWindow->SetInfoBar(InfoBar);
  if (FLegend) FLegend->SetInfoBar(InfoBar);
}

// Hands each existing view to Body as its common base, window and legend first. The template body
// lives in this source file, so a call from another one would have nothing to link to.
template <class F>
void TSequencerViewPort::ForViews(bool WithShared, F Body) {
  if (FWindow) Body(static_cast<TSequencerControl*>(FWindow.data()));
  if (FLegend) Body(static_cast<TSequencerControl*>(FLegend.data()));
  if (!WithShared) return;
  if (FToolBar) Body(static_cast<TSequencerControl*>(FToolBar.data()));
  if (FInfoBar) Body(static_cast<TSequencerControl*>(FInfoBar.data()));
  if (FTimeBar) Body(static_cast<TSequencerControl*>(FTimeBar.data()));
}

void TSequencerViewPort::SetSequencer(TSequencer* Sequencer) {
  if (!RebindNoticeSink(this, FSequencer, Sequencer)) return;
  // The shared bars get the song here whatever NotifiesSharedViews answers.
  ForViews(true, [Sequencer](TSequencerControl* V) { V->SetSequencer(Sequencer); });
  ApplyZoom();
  // Comes after ApplyZoom has set the range: a Qt scroll bar cuts its value to the range in force,
  // and this call leads back to the bar through SyncHorizontal.
  if (FWindow && FSequencer) FWindow->SetLeftTick(FSequencer->LoopStart());
  update();
}

void TSequencerViewPort::SetTrackNumber(Integer Number) {
  if (Number == FTrackNumber) return;
  FTrackNumber = Number;
  if (FWindow) FWindow->SetTrackIndex(Number);
  if (FToolBar) FToolBar->SetTrackIndex(Number);
  if (FLegend) FLegend->SetTrackIndex(Number);
}

// Does nothing without a song. Four bars of 1920 ticks end at 1920, 3840, 5760 and 7680, so Max
// becomes 5760 and the page step 5760 / 480 = 12. Without bars the range stays at 50000.
void TSequencerViewPort::ApplyZoom() {
  if (!FSequencer) return;
  TBarList* Bars = FSequencer->Bars();
  Integer Max = 50000;
  if (Bars->Count() > 0 && Bars->GetBar(Bars->Count() - 1)->EndTick > 0)
    // The start of the last bar: a one-bar song does not scroll.
    Max = Bars->Count() >= 2 ? Bars->GetBar(Bars->Count() - 2)->EndTick : 0;
  QScrollBar* H = HorzBar()->ScrollBar();
  H->setRange(0, Max);
  // Below 480 ticks the division gives 0, so the page step is held at 1 or more.
  H->setPageStep(std::max(Max / 480, 1));
  if (FWindow) {
    FWindow->SetXZoom(XZoom());
    FWindow->SetYZoom(YZoom());
  }
  if (FTimeBar) FTimeBar->SetXZoom(XZoom());
  if (FLegend) FLegend->SetYZoom(YZoom());
}

void TSequencerViewPort::SetVerticalRange(Integer Max, Integer Page) {
  QScrollBar* V = VertBar()->ScrollBar();
  V->setRange(0, Max);
  V->setPageStep(Page);
}

// The bar leads here, so the callbacks are off; otherwise the window would answer through
// SyncHorizontal and write to the bar again. The former flag is put back instead of true, so a
// caller that had switched it off finds it still off.
void TSequencerViewPort::HorzScrolled() {
  Integer Pos = HorzBar()->Position();
  for (TCustomBarView* V : {FWindow.data(), FTimeBar.data()}) {
    if (!V) continue;
    bool Was = V->LeftTickCallbackEnabled;
    V->LeftTickCallbackEnabled = false;
    V->SetLeftTick(Pos);
    V->LeftTickCallbackEnabled = Was;
  }
}

// The vertical twin of HorzScrolled: the legend shares the rows of the window, as the time bar
// shares its ticks.
void TSequencerViewPort::VertScrolled() {
  Integer Pos = VertBar()->Position();
  for (TCustomBarView* V : {FWindow.data(), FLegend.data()}) {
    if (!V) continue;
    bool Was = V->OffsetCallbackEnabled;
    V->OffsetCallbackEnabled = false;
    V->SetTopOffset(Pos);
    V->OffsetCallbackEnabled = Was;
  }
}

// The way back from the window, whose offset leads: the bar and the legend follow it.
void TSequencerViewPort::SyncVertical() {
  if (!FWindow) return;
  VertBar()->SetPosition(FWindow->TopOffset());
  if (FLegend) {
    FLegend->OffsetCallbackEnabled = false;
    FLegend->SetTopOffset(FWindow->TopOffset());
    FLegend->OffsetCallbackEnabled = true;
  }
}

void TSequencerViewPort::SyncHorizontal() {
  if (!FWindow) return;
  HorzBar()->SetPosition(FWindow->LeftTick());
  if (FTimeBar) {
    FTimeBar->LeftTickCallbackEnabled = false;
    FTimeBar->SetLeftTick(FWindow->LeftTick());
    FTimeBar->LeftTickCallbackEnabled = true;
  }
}

void TSequencerViewPort::RepaintViews() {
  for (QWidget* V : std::initializer_list<QWidget*>{FWindow, FToolBar, FLegend, FInfoBar})
    if (V) V->update();
}

// A pane that borrows its bars can answer false in NotifiesSharedViews, so that a shared bar is
// not told twice of the same notice.
void TSequencerViewPort::TracksChanged() {
  ForViews(NotifiesSharedViews(), [](TSequencerControl* V) { V->TracksChanged(); });
}
void TSequencerViewPort::PositionChanged() {
  ForViews(NotifiesSharedViews(), [](TSequencerControl* V) { V->PositionChanged(); });
}
void TSequencerViewPort::LoopChanged() {
  ForViews(NotifiesSharedViews(), [](TSequencerControl* V) { V->LoopChanged(); });
}
void TSequencerViewPort::SequenceChanged() {
  // Bars may have come or gone, so the scroll range is renewed before the views react.
  ApplyZoom();
  ForViews(NotifiesSharedViews(), [](TSequencerControl* V) { V->SequenceChanged(); });
}
void TSequencerViewPort::TransportChanged() {
  ForViews(NotifiesSharedViews(), [](TSequencerControl* V) { V->UpdateView(); });
}
void TSequencerViewPort::OptionsChanged() {
  ForViews(NotifiesSharedViews(), [](TSequencerControl* V) { V->OptionsChanged(); });
}

// The names cross over: a changed selection runs TracksChanged, while changed tracks run
// SequenceChanged, which also renews the scroll range.
void TSequencerViewPort::HandleNotice(Integer Message, Integer, Integer) {
  switch (Message) {
    case kNoticeOptionsApplied: OptionsChanged(); break;
    case kNoticeLocatorsChanged: LoopChanged(); break;
    case kNoticeSelectionChanged: TracksChanged(); break;
    case kNoticePositionMoved: PositionChanged(); break;
    case kNoticeTracksChanged: SequenceChanged(); break;
    case kNoticeTransportChanged: TransportChanged(); break;
    default: break;
  }
}

// ---- TCtrlSequencerPort ----------------------------------------------------------

TCtrlSequencerPort::TCtrlSequencerPort(QWidget* Parent, const TViewClasses& Classes)
    : TSequencerViewPort(Parent, Classes) {}

// One step in and one out give 1.05 * 0.95 = 0.9975 of the zoom, not quite the starting value.
void TCtrlSequencerPort::VertZoomIn() { SetYZoom(YZoom() * 1.05f); }
void TCtrlSequencerPort::VertZoomOut() { SetYZoom(YZoom() * 0.95f); }

void TCtrlSequencerPort::ApplyZoom() {
  TSequencerViewPort::ApplyZoom();
  // The base method sets the horizontal range only; the fixed 128 rows are added here.
  if (FSequencer) SetVerticalRange(127, 16);
}

// ---- Grids, scroll box, matrix ---------------------------------------------------

void TCustomQNGrid::enterEvent(QEnterEvent* Event) {
  QTableWidget::enterEvent(Event);
  DoMouseEnter();
}

void TCustomQNGrid::leaveEvent(QEvent* Event) {
  QTableWidget::leaveEvent(Event);
  DoMouseLeave();
}

// Only the text goes: items keep their font and colours, and cells without an item are skipped.
// Updates are off meanwhile, so the row is repainted once.
void ClearGridRow(QTableWidget* Grid, Integer Row) {
  if (!Grid || Row < 0 || Row >= Grid->rowCount()) return;
  Grid->setUpdatesEnabled(false);
  for (int C = 0; C < Grid->columnCount(); ++C)
    if (QTableWidgetItem* I = Grid->item(Row, C)) I->setText(QString());
  Grid->setUpdatesEnabled(true);
}

void ClearGridColumn(QTableWidget* Grid, Integer Column) {
  if (!Grid || Grid->rowCount() < 2 || Column < 0 || Column >= Grid->columnCount()) return;
  for (int R = 1; R < Grid->rowCount(); ++R)
    if (QTableWidgetItem* I = Grid->item(R, Column)) I->setText(QString());
}

TSequencerGrid::TSequencerGrid(QWidget* Parent) : TCustomQNGrid(Parent) {}

TSequencerGrid::~TSequencerGrid() {
  FDestroying = true;
  if (FSequencer) FSequencer->Controls()->RemoveControl(this);
}

void TSequencerGrid::SetSequencer(TSequencer* Sequencer) {
  if (!RebindNoticeSink(this, FSequencer, Sequencer)) return;
  // A table draws its cells on its viewport, so the repaint is asked of that and not of the frame.
  viewport()->update();
}

// Unlike the pane, a grid reacts to a loaded song and ignores options and transport.
void TSequencerGrid::HandleNotice(Integer Message, Integer, Integer) {
  switch (Message) {
    case kNoticeLocatorsChanged: LoopChanged(); break;
    case kNoticeSelectionChanged: TracksChanged(); break;
    case kNoticePositionMoved: PositionChanged(); break;
    case kNoticeTracksChanged: SequenceChanged(); break;
    case kNoticeSongLoaded: SongLoaded(); break;
    default: break;
  }
}

// Relays valueChanged, so the signals also follow scrolling done by code, and stay silent when the
// value does not change.
TQNCustomScrollBox::TQNCustomScrollBox(QWidget* Parent) : QScrollArea(Parent) {
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit OnScrollH(this); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit OnScrollV(this); });
}

// Old flags are not kept; all cells start false. Negative sizes become 0 before the cast to
// size_t, which would turn -1 into a huge number.
void TBooleanMatrix::SetSize(Integer Columns, Integer Rows) {
  Clear();
  if (Columns < 0) Columns = 0;
  if (Rows < 0) Rows = 0;
  FColumns = Columns;
  FRows = Rows;
  FData.assign(size_t(Rows), std::vector<Byte>(size_t(Columns), 0));
}

bool TBooleanMatrix::Get(Integer Column, Integer Row) const {
  if (Column < 0 || Row < 0 || Column >= FColumns || Row >= FRows) return false;
  return FData[size_t(Row)][size_t(Column)] != 0;
}

void TBooleanMatrix::Set(Integer Column, Integer Row, bool Value) {
  if (Column < 0 || Row < 0 || Column >= FColumns || Row >= FRows) return;
  FData[size_t(Row)][size_t(Column)] = Value ? 1 : 0;
}

// Drops the size along with the flags: until the next SetSize, Get returns false and Set does
// nothing.
void TBooleanMatrix::Clear() {
  FData.clear();
  FColumns = FRows = 0;
}
