/*
 * Draws one lane of a track's events as vertical bars and lets the mouse draw, erase or ramp them.
 * UpdateView fixes the value scale for the lane's kind, and the base mouse handlers turn positions
 * into a tick and a value. A press in draw, erase or line mode opens an edit and a snapshot, moves
 * change the events (or, in line mode, just the rubber line), and the release finishes the work
 * and closes both. InsertLaneEvent takes its data from FMoveTick and FCurrentValue, so these must
 * be set before it is called.
 */
#include "studio/ui/views/ctrlviews.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/ui/controls/qngraphics.h"
#include "sequencer/song/sequencer.h"

// ---- TCustomControllerWindow ------------------------------------------------------

TCustomControllerWindow::TCustomControllerWindow(QWidget* Parent) : TBarViewWindow(Parent) {}

void TCustomControllerWindow::SetLaneKind(Integer Kind) {
  if (Kind == FLaneKind) return;
  FLaneKind = Kind;
  UpdateView();
}

void TCustomControllerWindow::SetLaneController(Integer Number) {
  if (Number == FLaneNumber) return;
  FLaneNumber = Number;
  UpdateView();
}

// The lane is 128 pixels high at zoom 1 whatever its kind, so the wider ranges get a smaller
// scale: one pixel is one value for a controller but 128 values for pitch bend. An unlisted kind
// keeps the range and scale already set. The zoom setter keeps FYZoom above zero, which the
// division below relies on.
void TCustomControllerWindow::UpdateView() {
  switch (FLaneKind) {
    case ekController:
    case ekProgramChange:
    case ekChannelAftertouch:
      FMinValue = 0, FMaxValue = 127, FPixelsPerValue = FYZoom;
      break;
    case ekRPN:
    case ekNRPN:
    case ekPitchBend:
      FMinValue = 0, FMaxValue = 16383, FPixelsPerValue = FYZoom / 128;
      break;
    case ekTempo:
      FMinValue = 100, FMaxValue = 25500, FPixelsPerValue = FYZoom / 200;
      break;
    default: break;
  }
  FValuesPerPixel = 1.0 / FPixelsPerValue;
  FLaneHeight = FYZoom * 128;
  // The offset counts unzoomed pixels, and a negative one moves the lane down: -1 at zoom 2 puts
  // the top at pixel 2.
  FLaneTop = FYZoom * -FTopOffset;
  FLaneBottom = FLaneTop + FLaneHeight;
  TBarViewWindow::UpdateView();
}

// Pixels grow downwards and values upwards, so the lane's top is the maximum. For a controller at
// zoom 1 with the lane top at 1, Y 28 gives 127 - 27 = 100. Positions outside the lane give the
// nearest limit.
Double TCustomControllerWindow::ValueAtY(Double Y) const {
  return std::clamp(FMaxValue - (Y - FLaneTop) * FValuesPerPixel, Double(FMinValue), Double(FMaxValue));
}

void TCustomControllerWindow::CaptureView() { FViewBitmap = grab(); }

// The inner max keeps the upper bound from going below the lower one when the width is 0, as
// std::clamp requires.
QPointF TCustomControllerWindow::ClampPoint(const QPointF& P) const {
  return QPointF(std::clamp(P.x(), 0.0, Double(std::max(width() - 1, 0))), std::clamp(P.y(), 0.0, Double(height())));
}

void TCustomControllerWindow::mousePressEvent(QMouseEvent* Event) {
  TBarViewWindow::mousePressEvent(Event);
  FDownValue = ValueAtY(Event->position().y());
}

// A drag can leave the widget, so the move is tracked again with the clamped column and then held
// to the visible ticks: with a view of 960 to 2560 the tick never exceeds 2559. ClampTick follows
// because the view may extend past the end of the song.
void TCustomControllerWindow::mouseMoveEvent(QMouseEvent* Event) {
  QPointF P = ClampPoint(Event->position());
  TBarViewWindow::mouseMoveEvent(Event);
  TrackMouseX(P.x());
  FMoveTick = std::clamp(FMoveTick, Double(FLeftTick), Double(std::max(FRightTick - 1, FLeftTick)));
  FMoveTick = ClampTick(FMoveTick);
  FIntMoveTick = RoundDoubleToInt(FMoveTick);
  FCurrentValue = ValueAtY(P.y());
}

// Clears both drawing flags, so an override that needs to know which gesture just ended must read
// them before calling this.
void TCustomControllerWindow::mouseReleaseEvent(QMouseEvent* Event) {
  TBarViewWindow::mouseReleaseEvent(Event);
  FFreehandDrawing = FLineDrawing = false;
  FUpValue = ValueAtY(Event->position().y());
}

// Returns true while a line or freehand gesture is running; DrawView then paints nothing more.
bool TCustomControllerWindow::DrawRubberBand(QPainter& Canvas) {
  if (!FLineDrawing && !FFreehandDrawing) return false;
  if (!FViewBitmap.isNull()) Canvas.drawPixmap(0, 0, FViewBitmap);
  Canvas.setPen(QPen(EnvColor(ecWaveForeground), 2));
  if (FLineDrawing) {
    Canvas.drawLine(FLineStart, FLineEnd);
  } else if (!FPath.empty()) {
    Canvas.drawPolyline(FPath.data(), int(FPath.size()));
  }
  return true;
}

// Needs a song. A refused BeginEdit is still paired with its EndEdit here, so after a false result
// CloseGestureEdit must not be called. FInEdit tells the move and release handlers that a gesture
// may change events.
bool TCustomControllerWindow::OpenGestureEdit() {
  TSequencer* S = Sequencer();
  if (!S->BeginEdit()) {
    S->EndEdit();
    return false;
  }
  FInEdit = true;
  return true;
}

// The snapshot's range is ended while the edit is still open. Assigning a fresh snapshot leaves
// nothing of this gesture for the next one.
void TCustomControllerWindow::CloseGestureEdit() {
  FSnapshot.EndRange();
  Sequencer()->EndEdit();
  FInEdit = false;
  FSnapshot = TGestureSnapshot();
}

void TCustomControllerWindow::StartLine(QPoint At) {
  FLineStart = FLineEnd = At;
  FLineDrawing = true;
  CaptureView();
}

std::vector<TCustomControllerWindow::TRampPoint> TCustomControllerWindow::ControllerRamp(
    Integer Kind, Double FromTick, Double FromValue, Double ToTick, Double ToValue, Integer Precision,
    Integer LastTick) {
  // Walks from one point to the other in steps of one value, or of 128 values for the wider kinds,
  // and keeps one step in Precision. From tick 0, value 0 to tick 100, value 10 a step is 10
  // ticks, and Precision 1 gives points at 0, 10, 20 and so on to 100.
  std::vector<TRampPoint> Out;
  if (Precision < 1) Precision = 1;
  const Double Span = std::fabs(FromValue - ToValue);
  const Double Length = std::fabs(ToTick - FromTick);
  // A flat or zero-length line has no step size; the result is empty and DrawLine handles both
  // cases without calling this.
  if (Span == 0 || Length == 0) return Out;
  const bool SevenBit = Kind == ekController || Kind == ekProgramChange || Kind == ekChannelAftertouch;
  Double Step = SevenBit ? Length / Span : Length / (Span / 128);
  if (Step == 0) Step = 1.0;
  const Double Dir = ToTick >= FromTick ? 1 : -1;
  const Double VDir = ToValue >= FromValue ? 1 : -1;
  Double Value = FromValue, Tick = FromTick;
  // Starting at Precision rather than 0 or 1 still makes the first test succeed, so the starting
  // point is kept; with 4, the next kept steps are the fourth and the eighth.
  Integer Counter = Precision;
  // Ticks are computed from the step count, not summed, so that a step
  // landing on the end is not taken as past it by rounding.
  const Double Eps = 1e-9;
  for (Integer Steps = 1;; ++Steps) {
    if (Counter % Precision == 0) Out.push_back({RoundDoubleToInt(Tick), Value});
    ++Counter;
    const Double Before = Tick;
    Double Next = FromTick + Dir * Step * Steps;
    // The walk is held to the song: where the end lies on that limit, the
    // limit is the end.
    const Double Clamped = std::clamp(Next, 0.0, Double(std::max(LastTick, 0)));
    bool Passed = Dir > 0 ? Clamped > ToTick + Eps : Clamped < ToTick - Eps;
    // With ToTick and LastTick both 95, a next step of 100 is cut to 95. That is not beyond
    // ToTick, so without this test the end would not be recognised.
    if (Clamped != Next && !Passed && (Dir > 0 ? Clamped >= ToTick : Clamped <= ToTick)) Passed = true;
    // A walk held at the song's limit makes no more progress; this is what stops the loop when
    // ToTick lies beyond it.
    if (Clamped == Before) Passed = true;
    Tick = Clamped;
    if (Passed) {
      Value = ToValue;
      Tick = ToTick;
      // Avoids a second point on a tick the walk already stood on.
      if (Tick != Before) Out.push_back({RoundDoubleToInt(Tick), Value});
      break;
    }
    // The value is taken from the tick actually reached, so a clamped step still lies on the line.
    Value = FromValue + VDir * Span * (std::fabs(Tick - FromTick) / Length);
  }
  return Out;
}

// ---- TControllerWindow -------------------------------------------------------------

TControllerWindow::TControllerWindow(QWidget* Parent) : TCustomControllerWindow(Parent) { CreatePositionCursor(); }

void TControllerWindow::UpdateView() {
  TCustomControllerWindow::UpdateView();
  UpdateValueText();
}

// Fills a scratch event from the lane and the mouse value and lets the track put it into words;
// the scratch event is not added to the track. No track clears the text.
void TControllerWindow::UpdateValueText() {
  if (!FInfoBar) return;
  TSequencerTrack* T = GetTrack();
  if (!T) {
    FInfoBar->SetValueText("");
    return;
  }
  FProbeEvent.Kind = Byte(FLaneKind);
  FProbeEvent.Data1 = FLaneNumber;
  FProbeEvent.Data2 = RoundDoubleToInt(FCurrentValue);
  // Pitch bend is stored around zero in steps of 128: a value of 10000 becomes 78 * 128 - 8192 =
  // 1792.
  if (FLaneKind == ekPitchBend) FProbeEvent.Data2 = RoundDoubleToInt(FCurrentValue / 128) * 128 - 8192;
  TEventTexts X = T->DescribeEvent(FProbeEvent);
  if (FLaneKind == ekChannelAftertouch || FLaneKind == ekPitchBend)
    FInfoBar->SetValueText(X[2].empty() ? X[1] : X[2]);
  else
    FInfoBar->SetValueText(X[1] + "," + X[2]);
}

// With Sorted false the event is appended, which leaves the list out of time order until the
// caller runs SortByTime. DrawLine uses this to sort once for a whole ramp.
void TControllerWindow::InsertLaneEvent(bool Sorted) {
  TSequencerTrack* T = GetTrack();
  if (!T) return;
  TEventRecord* E = NewEventRecord();
  E->Kind = Byte(FLaneKind);
  E->Time = RoundDoubleToInt(FMoveTick);
  E->Channel = T->Channel();
  E->Data1 = LaneData1(Byte(FLaneKind), FLaneNumber);
  E->Data2 = RoundDoubleToInt(FCurrentValue);
  if (FLaneKind == ekPitchBend) E->Data2 = RoundDoubleToInt(FCurrentValue / 128) * 128 - 8192;
  TTrackEventList* L = T->Events();
  if (Sorted)
    L->Insert(FindEventInsertIndex(L, E->Time, Sequencer()), E);
  else
    L->Add(E);
  T->FChanged = 1;
}

void TControllerWindow::DeleteLane(Integer From, Integer To) {
  TSequencerTrack* T = GetTrack();
  if (!T || From > To) return;
  DeleteTrackEventsOfKind(From, To, Byte(FLaneKind), Sequencer(), LaneData1(Byte(FLaneKind), FLaneNumber),
                          T->TrackNUmber());
}

// Clears the ticks passed on the way from A to B but spares A itself, where the previous move has
// put its event. From 100 to 130 this is 101 to 130, backwards from 130 to 100 it is 100 to 129.
// Equal ticks give an empty range, which DeleteLane ignores.
void TControllerWindow::DeleteBetween(Integer A, Integer B) {
  if (A >= B)
    DeleteLane(B, A - 1);
  else
    DeleteLane(A + 1, B);
}

void TControllerWindow::mousePressEvent(QMouseEvent* Event) {
  TCustomControllerWindow::mousePressEvent(Event);
  TSequencer* S = Sequencer();
  TSequencerTrack* T = GetTrack();
  if (!S || !T || Event->button() != Qt::LeftButton) return;
  // InsertLaneEvent reads the move values, and no move need have happened at this point, so they
  // are taken from the press.
  FMoveTick = FDownTick;
  FCurrentValue = FDownValue;
  FPressTick = RoundDoubleToInt(FDownTick);
  const QPoint At = ClampPoint(Event->position()).toPoint();
  // The edit must be open before the snapshot begins, and a refused edit begins none. The snapshot
  // covers the visible ticks and 21 more on the right.
  auto Begin = [&](const char* Description) {
    if (!OpenGestureEdit()) return false;
    FSnapshot.BeginLane(S, Description, T, Byte(FLaneKind), FLaneNumber, FLeftTick, FRightTick + 21);
    return true;
  };
  switch (FEditMode) {
    case emDraw:
      FFreehandDrawing = true;
      FPath.assign(1, At);
      CaptureView();
      if (!Begin("Draw Controller Events")) {
        // Otherwise DrawRubberBand would go on painting a gesture that never started.
        FFreehandDrawing = false;
        return;
      }
      // Clears the tick before the insert, so the new value replaces the old one instead of
      // joining it.
      DeleteLane(FPressTick, FPressTick);
      InsertLaneEvent(true);
      update();
      break;
    case emDelete:
      if (!Begin("Erase Controllers")) return;
      DeleteLane(FPressTick, FPressTick);
      update();
      break;
    case emLine:
      // Events stay untouched until the release, when the end of the line is known.
      if (Begin("Draw Controller Lines")) StartLine(At);
      break;
    default: break;
  }
}

void TControllerWindow::mouseMoveEvent(QMouseEvent* Event) {
  TCustomControllerWindow::mouseMoveEvent(Event);
  UpdateValueText();
  if (!Sequencer() || !GetTrack()) return;
  const QPoint At = ClampPoint(Event->position()).toPoint();
  if (FEditMode == emLine && FLineDrawing) {
    FLineEnd = At;
    update();
    return;
  }
  if (!(Event->buttons() & Qt::LeftButton)) return;
  Integer Now = RoundDoubleToInt(FMoveTick);
  switch (FEditMode) {
    case emDraw:
      // The button can be down without an open edit, for instance after a refused one; the events
      // are then left alone.
      if (!FInEdit) return;
      FPath.push_back(At);
      DeleteBetween(RoundDoubleToInt(FDownTick), Now);
      // The next move clears from here, so the ticks between two mouse events do not keep old
      // values under the new stroke.
      FDownTick = FMoveTick;
      InsertLaneEvent(true);
      update();
      break;
    case emDelete:
      if (!FInEdit) return;
      // Measured from the press and not from the last move, so the erased range spans the whole
      // drag so far.
      DeleteBetween(FPressTick, Now);
      update();
      break;
    case emSelect: {
      Integer D = RoundDoubleToInt(FDownTick);
      Sequencer()->SetLoopStart(std::min(D, Now));
      Sequencer()->SetLoopEnd(std::max(D, Now));
      update();
      break;
    }
    default: break;
  }
}

void TControllerWindow::DrawLine() {
  TSequencer* S = Sequencer();
  TSequencerTrack* T = GetTrack();
  // Read before the code below reuses FMoveTick as the insert position.
  Integer A = FPressTick, B = RoundDoubleToInt(FMoveTick);
  DeleteLane(std::min(A, B), std::max(A, B));
  if (RoundDoubleToInt(FUpTick) == FPressTick) {
    InsertLaneEvent(true);
  } else if (FUpValue == FDownValue) {
    // A level line needs a single event, placed at its earlier end whichever way it was drawn.
    FMoveTick = std::min(FDownTick, FUpTick);
    InsertLaneEvent(true);
  } else {
    Integer Precision = VornaApp ? std::max<Integer>(VornaApp->CTRLPRECISION, 1) : 4;
    for (const TRampPoint& P :
         ControllerRamp(FLaneKind, FDownTick, FDownValue, FUpTick, FUpValue, Precision, S->SongEnd() - 1)) {
      FMoveTick = P.Tick;
      FCurrentValue = P.Value;
      InsertLaneEvent(false);
    }
    // The ramp was appended at the end of the list, and in falling time order if drawn from right
    // to left, so the order is restored here.
    T->Events()->SortByTime();
  }
  update();
}

void TControllerWindow::mouseReleaseEvent(QMouseEvent* Event) {
  // Saved first because the base handler clears the flag.
  const bool Line = FLineDrawing;
  TCustomControllerWindow::mouseReleaseEvent(Event);
  TSequencer* S = Sequencer();
  if (S && Event->button() == Qt::LeftButton && FEditMode == emSelect) SetLoopFromSelection();
  if (!S || Event->button() != Qt::LeftButton || !FInEdit) {
    update();
    return;
  }
  TSequencerTrack* T = GetTrack();
  if (T) {
    if (FEditMode == emLine && Line) {
      FCurrentValue = FUpValue;
      DrawLine();
    } else if (FEditMode == emDraw) {
      T->Events()->SortByTime();
    }
  }
  // Runs even if the track has gone since the press, as the edit opened there still has to be
  // ended.
  CloseGestureEdit();
  update();
}

void TControllerWindow::DrawView(QPainter& Canvas) {
  TSequencer* S = Sequencer();
  if (!S) {
    FillClient(Canvas);
    return;
  }
  if (DrawRubberBand(Canvas)) return;
  DrawBarGrid(Canvas);
  Canvas.setPen(EnvColor(ecMajorLines));
  for (Integer K = 0; K <= 4; ++K) {
    int Y = RoundDoubleToInt(FLaneTop + K * FLaneHeight / 4);
    Canvas.drawLine(0, Y, width(), Y);
  }
  if (TSequencerTrack* T = GetTrack()) {
    TTrackEventList* L = T->Events();
    const Integer Data1 = LaneData1(Byte(FLaneKind), FLaneNumber);
    Canvas.setPen(EnvColor(ecNote));
    Canvas.setBrush(EnvColor(ecNote));
    const Double Middle = FLaneTop + FLaneHeight / 2;
    // Walks back from the right edge and stops at the first event before the left one, which
    // relies on the list being in time order. An empty list starts at -1 and draws nothing.
    for (Integer I = std::min(FindEventInsertIndex(L, FRightTick, S), L->Count() - 1); I >= 0; --I) {
      const TEventRecord* E = L->Event(I);
      if (E->Time < FLeftTick) break;
      if (E->Kind != FLaneKind || E->Data1 != Data1 || E->Time >= FRightTick) continue;
      int X = RoundDoubleToInt((E->Time - FLeftTick) * FPixelsPerTick);
      Double Base = FLaneKind == ekPitchBend ? Middle : FLaneBottom;
      if (E->Data2 == 0)
        Canvas.drawRect(X - 2, RoundDoubleToInt(Base) - 2, 4, 4);
      else
        Canvas.drawLine(QPointF(X, Base), QPointF(X, Base - E->Data2 * FPixelsPerValue));
    }
  }
  InvertLoopRegion(Canvas);
}

// ---- TControllerLegend -------------------------------------------------------------

std::vector<QString> TControllerLegend::Labels(Integer Kind) {
  // Five labels from top to bottom, one for each quarter line that the window draws. Pitch bend
  // shows the signed numbers stored in the events, not the 0 to 16383 of the mouse scale.
  switch (Kind) {
    case ekController:
    case ekProgramChange:
    case ekChannelAftertouch: return {"127", "96", "64", "32", "0"};
    case ekRPN:
    case ekNRPN: return {"16383", "12288", "8192", "4096", "0"};
    case ekPitchBend: return {"8191", "4096", "0", "-4096", "-8192"};
    default: return {"?", "?", "?", "?", "?"};
  }
}

void TControllerLegend::DrawView(QPainter& Canvas) {
  if (Sequencer()) {
    Canvas.setBrush(EnvColor(ecIvoryKeys));
    if (VornaApp ? VornaApp->xAllowFade : true)
      DrawShadeGradient(&Canvas, rect(), 3, 0.5f);
    else
      Canvas.fillRect(rect(), EnvColor(ecIvoryKeys));
    QFontMetrics M(Canvas.font());
    Canvas.setPen(Qt::black);
    std::vector<QString> L = Labels(FLaneKind);
    for (size_t I = 0; I < L.size(); ++I) {
      Double Centre = FLaneTop + I * FLaneHeight / 4;
      // The top label hangs below the lane's top edge; the others are centred on their line.
      Double Top = I == 0 ? FLaneTop : Centre - M.height() / 2.0;
      Canvas.drawText(QPointF(width() - 2 - M.horizontalAdvance(L[I]), Top + M.ascent()), L[I]);
    }
  }
  // The dividing line on the right is drawn with or without a song.
  Canvas.setPen(EnvColor(ecEbonyKeys));
  Canvas.drawLine(width() - 1, 0, width() - 1, height());
}

// ---- TControllerView ---------------------------------------------------------------

namespace {
// The factories pass the parent on, so Qt's parent-child ownership covers the widgets they make.
TViewClasses ControllerClasses() {
  TViewClasses C;
  C.Window = [](QWidget* P) { return new TControllerWindow(P); };
  C.Legend = [](QWidget* P) { return new TControllerLegend(P); };
  C.ToolBar = [](QWidget* P) { return new TControllerToolbar(P); };
  C.InfoBar = [](QWidget* P) { return new TControllerInfoBar(P); };
  C.TimeBar = [](QWidget* P) { return new TControllerTimeBar(P); };
  return C;
}
}  // namespace

TControllerView::TControllerView(QWidget* Parent) : TCtrlSequencerPort(Parent, ControllerClasses()) {
  // By now the base class has built its set of widgets from these factories; the body removes the
  // bars and their panels again, and the window and legend stay.
  setObjectName("ControllerView");
  // The pane uses the note pane's tool bar, info bar and time bar.
  delete FToolBar.data();
  delete FInfoBar.data();
  delete FTimeBar.data();
  delete FToolPanel.data();
  delete FInfoPanel.data();
}

// The casts give null if the port holds a widget of another class, so callers cannot assume a
// result.
TControllerWindow* TControllerView::CtrlWindow() const { return qobject_cast<TControllerWindow*>(Window()); }
TControllerLegend* TControllerView::CtrlLegend() const { return qobject_cast<TControllerLegend*>(Legend()); }
