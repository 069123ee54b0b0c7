/*
 * Maps song ticks to pixel columns and paints what sits on that scale: bar grid, bar labels, loop
 * range and song-position cursor. SetLeftTick and SetXZoom store a number and call UpdateView,
 * which recomputes the scale, places the cursor and asks for a repaint. Mouse events go the other
 * way, through TickAtX into the down, move and up ticks, so an override calls the base handler
 * before it reads them. The tool bar pushes its edit mode into a window and a legend it holds
 * weakly, and the info bar shows the text that TrackMouseX sends.
 */
#include "studio/ui/views/barviews.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/qngraphics.h"
#include "sequencer/song/sequencer.h"

// ---- TSeqPosControl -------------------------------------------------------------

TSeqPosControl::TSeqPosControl(QWidget* Parent) : QWidget(Parent) {
  setObjectName("PositionCursor");
  setCursor(Qt::SizeHorCursor);
}

void TSeqPosControl::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), Qt::white);
  P.setPen(Qt::black);
  P.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TSeqPosControl::mousePressEvent(QMouseEvent* Event) {
  if (OnPress) OnPress(Event);
}
void TSeqPosControl::mouseReleaseEvent(QMouseEvent* Event) {
  if (OnRelease) OnRelease(Event);
}
void TSeqPosControl::mouseMoveEvent(QMouseEvent* Event) {
  if (OnMove) OnMove(Event);
}

// ---- TCustomBarView --------------------------------------------------------------

TCustomBarView::TCustomBarView(QWidget* Parent) : TSequencerControl(Parent) {
  // Without tracking, moves arrive only while a button is held, and the info bar could not follow
  // a hovering mouse.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TCustomBarView::~TCustomBarView() = default;

// FXZoom is pixels per tick and the rest is derived from it. With zoom 0.5, width 800 and left
// tick 960, a pixel is 2 ticks, 1600 ticks are visible and FRightTick is 2560, the first tick past
// the view. PositionChanged may page the view and re-enter here; that ends because SetLeftTick
// returns when the tick does not change.
void TCustomBarView::UpdateView() {
  FPixelsPerTick = FXZoom;
  FTicksPerPixel = 1.0 / FXZoom;
  FVisibleTicks = width() * FTicksPerPixel;
  FRightTick = RoundDoubleToInt(FLeftTick + FVisibleTicks);
  PositionChanged();
  update();
}

void TCustomBarView::SetLeftTick(Integer Tick) {
  // The view never shows time before the song start, nor starts past its
  // end: scrolling and paging stop there.
  if (Tick < 0) Tick = 0;
  // In a song that ends at 3840 the last possible left tick is 3839. A song end of 0 skips this
  // limit, which would otherwise give -1.
  if (Sequencer() && Sequencer()->SongEnd() > 0 && Tick > Sequencer()->SongEnd() - 1)
    Tick = Sequencer()->SongEnd() - 1;
  if (Tick == FLeftTick) return;
  FLeftTick = Tick;
  UpdateView();
  // The callback comes after UpdateView, so a listener already reads the new geometry.
  if (OnLeftTickChanged && LeftTickCallbackEnabled) OnLeftTickChanged(this);
}

void TCustomBarView::SetTopOffset(Integer Offset) {
  if (Offset == FTopOffset) return;
  FTopOffset = Offset;
  UpdateView();
  if (OnOffsetChanged && OffsetCallbackEnabled) OnOffsetChanged(this);
}

// A zoom of zero or less becomes 0.05, because UpdateView divides by it.
void TCustomBarView::SetXZoom(Double Zoom) {
  if (Zoom == FXZoom) return;
  FXZoom = Zoom > 0 ? Zoom : 0.05;
  UpdateView();
}

void TCustomBarView::SetYZoom(Double Zoom) {
  if (Zoom == FYZoom) return;
  FYZoom = Zoom > 0 ? Zoom : 0.05;
  UpdateView();
}

void TCustomBarView::SetInfoBar(TBarViewInfoBar* Bar) { FInfoBar = Bar; }

// The lower limit is tested last on purpose: with a song end of 0 the first test yields -1 and the
// second brings it back to 0.
Double TCustomBarView::ClampTick(Double Tick) const {
  if (!Sequencer()) return 0;
  Integer End = Sequencer()->SongEnd();
  if (Tick >= End) Tick = End - 1;
  if (Tick < 0) Tick = 0;
  return Tick;
}

// Inverse of the drawing formula. At 2 ticks per pixel and left tick 960, column 100 is tick 1160.
// The result keeps its fraction; callers round it where they need a whole tick.
Double TCustomBarView::TickAtX(Double X) const {
  if (!Sequencer()) return 0;
  return ClampTick(X * FTicksPerPixel + FLeftTick);
}

// Bar 3, beat 2, tick 45 reads "3:02:045". Only the bar number is left unpadded.
std::string TCustomBarView::FormatTickPosition(Integer Tick) const {
  if (!Sequencer()) return "0:00:000";
  Integer Bar = 0, Beat = 0, InBeat = 0;
  Sequencer()->TickToBarBeat(Tick, Bar, Beat, InBeat);
  return std::to_string(Bar) + ":" + ZeroPadInt(Beat, 2) + ":" + ZeroPadInt(InBeat, 3);
}

void TCustomBarView::paintEvent(QPaintEvent*) {
  QPainter P(this);
  DrawView(P);
}

void TCustomBarView::resizeEvent(QResizeEvent* Event) {
  TSequencerControl::resizeEvent(Event);
  // The cursor reaches 8 pixels past the view at top and bottom, so its horizontal borders are
  // clipped away and just the two sides show. The height must follow the view's.
  if (FPositionCursor) FPositionCursor->setGeometry(FPositionCursor->x(), -8, FPositionCursor->width(), height() + 16);
  UpdateView();
}

void TCustomBarView::mousePressEvent(QMouseEvent* Event) {
  TSequencerControl::mousePressEvent(Event);
  FDownTick = TickAtX(Event->position().x());
  FIntDownTick = RoundDoubleToInt(FDownTick);
}

// Also called with columns that do not come straight from an event of this view, such as a clamped
// one or one translated from the cursor widget.
void TCustomBarView::TrackMouseX(Double X) {
  FMoveTick = TickAtX(X);
  FIntMoveTick = RoundDoubleToInt(FMoveTick);
  if (FInfoBar) FInfoBar->SetPositionText(FormatTickPosition(FIntMoveTick));
}

void TCustomBarView::mouseMoveEvent(QMouseEvent* Event) {
  TSequencerControl::mouseMoveEvent(Event);
  TrackMouseX(Event->position().x());
}

void TCustomBarView::mouseReleaseEvent(QMouseEvent* Event) {
  FUpTick = TickAtX(Event->position().x());
  FIntUpTick = RoundDoubleToInt(FUpTick);
  TSequencerControl::mouseReleaseEvent(Event);
}

// Stores the mode before the notification, so that an EditModeChanged override already sees the
// new value. A null view is ignored.
void SetBarViewEditMode(TCustomBarView* View, Byte Mode) {
  if (!View) return;
  View->SetEditModeValue(Mode);
  View->EditModeChanged();
}

void TCustomBarView::EditModeChanged() { update(); }

// The loop start never lies after its end, whichever way the mouse was dragged: pressed at 960 and
// moved back to 480 gives 480 to 960.
void TCustomBarView::SetLoopFromSelection() {
  if (TSequencer* S = Sequencer()) {
    Integer D = RoundDoubleToInt(FDownTick), M = RoundDoubleToInt(FMoveTick);
    if (FMoveTick >= FDownTick) {
      S->SetLoopStart(D);
      S->SetLoopEnd(M);
    } else {
      S->SetLoopStart(M);
      S->SetLoopEnd(D);
    }
  }
  update();
}

// Must be painted last, since it inverts whatever is already on the canvas. The range is cut to
// the view: a loop of 480 to 1920 with left tick 960 and 0.5 pixels per tick fills columns 0 to
// 480.
void TCustomBarView::InvertLoopRegion(QPainter& Canvas) {
  TSequencer* S = Sequencer();
  if (!S) return;
  Integer L = S->LoopStart(), R = S->LoopEnd();
  if (!(L < FRightTick && R >= FLeftTick)) return;
  Double X0 = FLeftTick < L ? (L - FLeftTick) * FPixelsPerTick : 0;
  Double X1 = R < FRightTick ? (R - FLeftTick) * FPixelsPerTick : width();
  Canvas.save();
  // Difference with white inverts every colour under the range.
  Canvas.setCompositionMode(QPainter::CompositionMode_Difference);
  Canvas.fillRect(QRectF(X0, 0, X1 - X0, height()), Qt::white);
  Canvas.restore();
}

// Safe to call again, as a second call finds the cursor and returns. The cursor is a child widget,
// so Qt deletes it with the view, and it stays hidden until PositionChanged finds the position in
// sight.
void TCustomBarView::CreatePositionCursor() {
  if (FPositionCursor) return;
  FPositionCursor = new TSeqPosControl(this);
  FPositionCursor->setGeometry(0, -8, 4, height() + 16);
  FPositionCursor->hide();
  FPositionCursor->OnPress = [this](QMouseEvent* E) {
    FDragX = RoundDoubleToInt(E->position().x());
    FDragging = true;
  };
  FPositionCursor->OnRelease = [this](QMouseEvent*) { FDragging = false; };
  FPositionCursor->OnMove = [this](QMouseEvent* E) { CursorMoved(E); };
}

// Event columns are relative to the cursor widget, so the distance from the grab point FDragX is
// the distance still to travel. Grabbed at 1 and now at 6, with 2 ticks per pixel and the song at
// 960, the target is 970. Targets are held to 0 and the last tick of the song.
void TCustomBarView::CursorMoved(QMouseEvent* Event) {
  TSequencer* S = Sequencer();
  if (!S || !FDragging || !(Event->buttons() & Qt::LeftButton)) return;
  if (S->Playing() || S->Recording()) return;
  Integer C = RoundDoubleToInt(Event->position().x());
  Integer P = S->PlayPositionTick();
  Integer Target;
  if (FDragX < C)
    Target = std::min(RoundDoubleToInt(P + (C - FDragX) * FTicksPerPixel), S->SongEnd() - 1);
  else
    Target = std::max(RoundDoubleToInt(P - (FDragX - C) * FTicksPerPixel), 0);
  S->Locate(true, Single(Target));
  // Adding the cursor's own x turns the column into one of the view, which TrackMouseX expects.
  TrackMouseX(C + FPositionCursor->x());
}

// While playing, a position out of sight pages the view so that it becomes the left edge. While
// stopped the view stays where the user left it and the cursor is merely hidden.
void TCustomBarView::PositionChanged() {
  TSequencer* S = Sequencer();
  if (!FPositionCursor || !S) return;
  Integer P = S->PlayPositionTick();
  bool Inside = P >= FLeftTick && P <= FRightTick - 1;
  if (S->Playing()) {
    if (!Inside) {
      // Pages to the position; past the song's end the view stays on its
      // last tick and the cursor is not shown.
      SetLeftTick(P);
      // SetLeftTick has moved both edges, so the earlier answer no longer holds.
      Inside = P >= FLeftTick && P <= FRightTick - 1;
    }
    FPositionCursor->setVisible(Inside);
    FPositionCursor->move(RoundDoubleToInt((P - FLeftTick) * FPixelsPerTick), -8);
  } else {
    FPositionCursor->setVisible(Inside);
    if (Inside) FPositionCursor->move(RoundDoubleToInt((P - FLeftTick) * FPixelsPerTick), -8);
  }
}

void TCustomBarView::FillClient(QPainter& Canvas) { Canvas.fillRect(rect(), palette().window()); }

// ---- TBarViewWindow --------------------------------------------------------------

TBarViewWindow::TBarViewWindow(QWidget* Parent) : TCustomBarView(Parent) { SetInfoBar(nullptr); }

// Needs a song; DrawView checks for one first. The walk starts at the bar holding the left tick,
// so X may begin negative, and lines left of the view are skipped while X still advances over
// them.
void TBarViewWindow::DrawBarGrid(QPainter& Canvas) {
  TSequencer* S = Sequencer();
  Canvas.fillRect(rect(), EnvColor(ecBackground));
  TBarList* Bars = S->Bars();
  Integer First = BarIndexAtTick(FLeftTick, Bars);
  if (First < 0) return;
  const QColor Major = EnvColor(ecMajorLines), Minor = EnvColor(ecMinorLines);
  Double X = (Bars->GetBar(First)->StartTick - FLeftTick) * FPixelsPerTick;
  const int H = height();
  for (Integer I = First; I < Bars->Count(); ++I) {
    const TBarRecord* B = Bars->GetBar(I);
    if (X >= 0) {
      Canvas.setPen(Major);
      Canvas.drawLine(RoundDoubleToInt(X), 0, RoundDoubleToInt(X), H);
    }
    Double BeatWidth = B->TicksPerBeat * FPixelsPerTick;
    X += BeatWidth;
    Canvas.setPen(Minor);
    for (Integer Beat = 2; Beat <= B->BeatsPerBar; ++Beat) {
      if (X >= 0) Canvas.drawLine(RoundDoubleToInt(X), 0, RoundDoubleToInt(X), H);
      X += BeatWidth;
    }
    if (X > width()) break;
    // No later bar would draw the line that closes the last one.
    if (I == Bars->Count() - 1) {
      Canvas.setPen(Major);
      Canvas.drawLine(RoundDoubleToInt(X), 0, RoundDoubleToInt(X), H);
    }
  }
}

void TBarViewWindow::DrawView(QPainter& Canvas) {
  if (!Sequencer()) {
    FillClient(Canvas);
    return;
  }
  DrawBarGrid(Canvas);
}

// ---- TBarViewTimeBar -------------------------------------------------------------

TBarViewTimeBar::TBarViewTimeBar(QWidget* Parent) : TCustomBarView(Parent) {
  setToolTip("Shows position of editor in bars:beats:ticks .");
}

void TBarViewTimeBar::DrawView(QPainter& Canvas) {
  TSequencer* S = Sequencer();
  if (!S) {
    FillClient(Canvas);
    return;
  }
  TBarList* Bars = S->Bars();
  Integer First = BarIndexAtTick(FLeftTick, Bars);
  if (First < 0) return;
  QFontMetrics M(Canvas.font());
  // Places the text line's top 1.2 font heights above the bottom edge; drawText wants the
  // baseline, hence the added ascent.
  const Double Baseline = height() - 1.2 * M.height() + M.ascent();
  Canvas.setPen(palette().windowText().color());
  for (Integer I = First; I < Bars->Count(); ++I) {
    const TBarRecord* B = Bars->GetBar(I);
    Double Start = (B->StartTick - FLeftTick) * FPixelsPerTick;
    if (Start > width()) break;
    Double Centre = Start + B->Length * FPixelsPerTick / 2;
    // The first bar may have its middle left of the view while later ones are visible, so it is
    // skipped without ending the loop.
    if (Centre < 0) continue;
    QString Label = "-" + QString::number(B->BarNumber) + "-";
    Canvas.drawText(QPointF(Centre - M.horizontalAdvance(Label) / 2.0, Baseline), Label);
  }
}

// Shift with the left or right button sets the loop start or end, and the right button alone moves
// the song position. A plain left click changes nothing here. The base handler has to run first,
// because it fills FDownTick.
void TBarViewTimeBar::mousePressEvent(QMouseEvent* Event) {
  TCustomBarView::mousePressEvent(Event);
  TSequencer* S = Sequencer();
  if (!S) return;
  bool Shift = Event->modifiers() & Qt::ShiftModifier;
  Integer Tick = RoundDoubleToInt(FDownTick);
  if (Shift && Event->button() == Qt::LeftButton)
    S->SetLoopStart(Tick);
  else if (Shift && Event->button() == Qt::RightButton)
    S->SetLoopEnd(Tick);
  else if (Event->button() == Qt::RightButton)
    S->Locate(true, Single(Tick));
}

// ---- TBarViewToolBar -------------------------------------------------------------

namespace {

// The two-state glyphs of the mode buttons: a pencil, a cross, a frame and
// a line.
QIcon ModeGlyph(Integer Mode) {
  QPixmap Pm(16, 16);
  Pm.fill(Qt::transparent);
  QPainter G(&Pm);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QPen(QColor(32, 32, 32), 2));
  // The cases follow the edit mode numbers; emLine, the last of them, takes the default branch.
  switch (Mode) {
    case emDraw: G.drawLine(3, 13, 12, 4); G.drawPoint(2, 14); break;
    case emDelete: G.setPen(QPen(QColor(180, 0, 0), 2)); G.drawLine(3, 3, 13, 13); G.drawLine(13, 3, 3, 13); break;
    case emSelect: G.setPen(QPen(QColor(32, 32, 32), 1, Qt::DashLine)); G.drawRect(2, 3, 12, 10); break;
    default: G.drawLine(2, 13, 14, 3); G.drawEllipse(QPointF(2, 13), 1.5, 1.5); G.drawEllipse(QPointF(14, 3), 1.5, 1.5); break;
  }
  return QIcon(Pm);
}

}  // namespace

TBarViewToolBar::TBarViewToolBar(QWidget* Parent) : TSequencerControl(Parent) {
  setToolTip("Contains commands for adjusting edit mode of editor .");
  static const char* const Names[4] = {"ESEDIT", "ESDELETE", "ESSELECT", "ESLINE"};
  static const char* const Hints[4] = {"Edit/Draw", "Delete", "Select", "Edit/Line"};
  // The loop index is both the slot in FButtons and the edit mode the button selects, so the name
  // and hint tables must keep the order of the mode constants.
  for (Integer I = 0; I < 4; ++I) {
    auto* B = new QToolButton(this);
    B->setObjectName(Names[I]);
    B->setToolTip(Hints[I]);
    B->setIcon(ModeGlyph(I));
    B->setProperty("Tag", int(I));
    B->resize(24, 24);
    connect(B, &QToolButton::clicked, this, [this, I] {
      SetToolBarEditMode(Byte(I));
      RefreshFlatStates();
      ApplyEditMode();
    });
    FButtons[I] = B;
  }
  ArrangeButtons();
}

// Only stores the mode. The click handler follows it with RefreshFlatStates and ApplyEditMode to
// make it visible and effective.
void TBarViewToolBar::SetToolBarEditMode(Byte Mode) { FMode = Mode; }

// Does not send the current mode to the new targets; that takes an ApplyEditMode. The pointers
// turn null if a target is destroyed, which ApplyEditMode tests for.
void TBarViewToolBar::SetTargets(TCustomBarView* Window, TCustomBarView* Legend) {
  FWindow = Window;
  FLegend = Legend;
}

void TBarViewToolBar::ApplyEditMode() {
  if (FWindow) SetBarViewEditMode(FWindow, FMode);
  if (FLegend) SetBarViewEditMode(FLegend, FMode);
}

// Buttons of 24 pixels land at 2, 26, 50 and 74, so ButtonsRight returns 98.
void TBarViewToolBar::ArrangeButtons() {
  Integer Left = 2;
  for (QToolButton* B : FButtons) {
    B->move(Left, 2);
    Left += B->width();
  }
  RefreshFlatStates();
}

Integer TBarViewToolBar::ButtonsRight() const { return FButtons[3]->x() + FButtons[3]->width(); }

// The buttons are not checkable and a click releases them, so the chosen one has to be pushed down
// again after a click.
void TBarViewToolBar::RefreshFlatStates() {
  for (Integer I = 0; I < 4; ++I) {
    FButtons[I]->setAutoRaise(I == FMode);
    FButtons[I]->setDown(I == FMode);
  }
}

void TBarViewToolBar::UpdateToolState() {
  bool On = HasTrack();
  for (QToolButton* B : FButtons) B->setEnabled(On);
}

void TBarViewToolBar::UpdateView() {
  UpdateToolState();
  TSequencerControl::UpdateView();
}

void TBarViewToolBar::resizeEvent(QResizeEvent* Event) {
  TSequencerControl::resizeEvent(Event);
  ArrangeButtons();
}

void TBarViewToolBar::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().button());
}

TTempoToolbar::TTempoToolbar(QWidget* Parent) : TBarViewToolBar(Parent) {
  setToolTip("Contains commands for adjusting editing mode of Tempo editor .");
}

// ---- TBarViewInfoBar -------------------------------------------------------------

TBarViewInfoBar::TBarViewInfoBar(QWidget* Parent) : TSequencerControl(Parent) {
  setToolTip("Shows details of values at mouse position .");
  QFont F = font();
  // This is also the size from which the paint code starts to shrink a long value text.
  F.setPointSize(7);
  setFont(F);
}

void TBarViewInfoBar::SetPositionText(const std::string& Text) {
  FPositionText = Text;
  update();
}

void TBarViewInfoBar::SetValueText(const std::string& Text) {
  FValueText = Text;
  update();
}

// The position takes the top line, the value the space below. A value too wide at 7 points is
// tried at 6 and then 5; if it still does not fit at 5 it is wrapped. The size and the wrap result
// are kept for the getters, so they describe the last paint only.
void TBarViewInfoBar::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().button());
  P.setPen(palette().buttonText().color());
  QFont F = font();
  P.setFont(F);
  QFontMetrics M(F);
  const QString Pos = QString::fromStdString(FPositionText);
  P.drawText(QPointF((width() - M.horizontalAdvance(Pos)) / 2.0, 1 + M.ascent()), Pos);
  const Integer Y = M.height() + 1;
  const QString Value = QString::fromLocal8Bit(FValueText.c_str());
  QFont V = F;
  Integer Size = F.pointSize();
  while (QFontMetrics(V).horizontalAdvance(Value) >= width() && Size > 5) {
    --Size;
    V.setPointSize(Size);
  }
  P.setFont(V);
  QFontMetrics VM(V);
  FValueFontSize = Size;
  FValueWrapped = VM.horizontalAdvance(Value) >= width();
  if (!FValueWrapped)
    P.drawText(QPointF((width() - VM.horizontalAdvance(Value)) / 2.0, Y + VM.ascent()), Value);
  else
    P.drawText(QRect(0, Y, width(), height() - Y), Qt::TextWordWrap | Qt::AlignHCenter, Value);
}

TTempoInfoBar::TTempoInfoBar(QWidget* Parent) : TBarViewInfoBar(Parent) {
  setToolTip("Shows information for the tempo position and value at the mouse position .");
}
