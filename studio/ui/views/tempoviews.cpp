/*
 * Draws the song's tempo map as a step curve and edits it with the mouse, in units of a hundredth
 * of a BPM. A press opens an undoable edit and takes a snapshot before the list is touched; moves
 * then change the list directly while drawing freehand or erasing, whereas a line reaches the list
 * on release. New tempos pass through the shared FMoveTick and FCurrentValue, which a handler sets
 * before each insertion. The tempo map has to be prepared again after insertions, and release does
 * so before it closes the edit. The legend repeats the window's scale, and the view ties the parts
 * together and stores its zooms.
 */
#include "studio/ui/views/tempoviews.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/ui/controls/qngraphics.h"
#include "sequencer/song/sequencer.h"

// ---- TCustomTempoWindow ------------------------------------------------------------

TCustomTempoWindow::TCustomTempoWindow(QWidget* Parent) : TCustomControllerWindow(Parent) {
  // The window and the legend both inherit this range, 1.00 to 255.00 BPM, so a value has the same
  // scale in each.
  FLaneKind = ekTempo;
  FLaneNumber = 0;
  FMinValue = 100;
  FMaxValue = 25500;
}

// Walks from the start in steps worth 32 value units (0.32 BPM) and keeps each Precision-th one.
// From 12000 to 12320 over 960 ticks, Span / 32 is 10, so a step is 96 ticks. With Precision 4 the
// walk emits ticks 0, 384 and 768, then 1056 with value 12352 if the song is long enough.
std::vector<TCustomControllerWindow::TRampPoint> TCustomTempoWindow::TempoRamp(Double FromTick, Double FromValue,
                                                                               Double ToTick, Double ToValue,
                                                                               Integer Precision, Integer LastTick) {
  std::vector<TRampPoint> Out;
  if (Precision < 1) Precision = 1;
  const Double Span = std::fabs(ToValue - FromValue);
  const Double Length = std::fabs(ToTick - FromTick);
  // Either zero would break the divisions below. The release handler deals with flat and
  // single-tick lines itself before calling.
  if (Span == 0 || Length == 0) return Out;
  Double W = Length / (Span / 32);
  if (W == 0) W = 1;
  const Double Dir = ToTick >= FromTick ? 1 : -1;
  const Double VDir = ToValue >= FromValue ? 1 : -1;
  Double Value = FromValue, Tick = FromTick;
  // Starting at Precision makes the first pass emit the start point, whatever the thinning.
  Integer Counter = Precision;
  bool Last = false;
  // Ticks are computed from the step count, not summed, so that a step
  // landing on the end is not taken as past it by rounding.
  const Double Eps = 1e-9;
  for (Integer Steps = 1;; ++Steps) {
    if (Counter % Precision == 0 || Last) Out.push_back({RoundDoubleToInt(Tick), Value});
    ++Counter;
    const Double Before = Tick;
    const Double Next = FromTick + Dir * W * Steps;
    // The upper bound is raised to 0 because std::clamp needs its limits in order, and LastTick is
    // -1 when the song end is 0.
    const Double Clamped = std::clamp(Next, 0.0, Double(std::max(LastTick, 0)));
    Tick = Clamped;
    // Taken from the clamped tick, so a point held at the song's limit still lies on the line.
    Value = FromValue + VDir * Span * (std::fabs(Tick - FromTick) / Length);
    if (Last) break;
    // Setting Last does not end the loop yet: the next pass emits its point regardless of the
    // counter, then breaks.
    Last = Dir > 0 ? Tick > ToTick + Eps : Tick < ToTick - Eps;
    // Held at the song's limit the walk cannot pass an end that lies there:
    // the limit is the end, and one more tempo is written at it.
    if (!Last && (Clamped != Next || Clamped == Before)) Last = true;
  }
  return Out;
}

const Integer kLowestDrawnTempo = 1000;

// ---- TTempoWindow -------------------------------------------------------------------

TTempoWindow::TTempoWindow(QWidget* Parent) : TCustomTempoWindow(Parent) { CreatePositionCursor(); }

// Takes its input from FMoveTick and FCurrentValue, so callers set both first. It does not clear a
// tempo already at that tick; callers delete the range beforehand.
void TTempoWindow::InsertTempoAtMouse() {
  TSequencer* S = Sequencer();
  if (!S) return;
  TEventRecord* E = NewEventRecord();
  E->Kind = ekTempo;
  E->Time = RoundDoubleToInt(FMoveTick);
  // Not below 10.00 BPM, the least the transport's tempo box takes: a click
  // near the lane's foot would otherwise leave a tempo of a beat a minute or
  // less, and the song would seem to stop there.
  E->Data1 = std::clamp(RoundDoubleToInt(FCurrentValue), kLowestDrawnTempo, 25500);
  E->Channel = 1;
  S->TempoList()->Add(E);
}

// Clears the ticks passed on the way from A to B, sparing A and including B. From 480 to 520 it
// deletes 481 to 520; from 520 back to 480 it deletes 480 to 519. Sparing A keeps the tempo that
// the previous mouse move wrote there.
void TTempoWindow::RemoveBetween(Integer A, Integer B) {
  TTempoList* L = Sequencer()->TempoList();
  if (A >= B)
    DeleteEventsInRange(L, B, A - 1);
  else
    DeleteEventsInRange(L, A + 1, B);
}

void TTempoWindow::mousePressEvent(QMouseEvent* Event) {
  TCustomTempoWindow::mousePressEvent(Event);
  TSequencer* S = Sequencer();
  if (!S || Event->button() != Qt::LeftButton) return;
  FMoveTick = FDownTick;
  FCurrentValue = FDownValue;
  FPressTick = RoundDoubleToInt(FDownTick);
  const QPoint At = ClampPoint(Event->position()).toPoint();
  // Must succeed before any change to the list: the snapshot has to hold the tempos as they were
  // before the gesture.
  auto Begin = [&](const char* Description) {
    if (!OpenGestureEdit()) return false;
    FSnapshot.BeginTempo(S, Description);
    return true;
  };
  TTempoList* L = S->TempoList();
  switch (FEditMode) {
    case emDraw:
      if (!Begin("Draw Tempos")) return;
      FPath.assign(1, At);
      CaptureView();
      FFreehandDrawing = true;
      DeleteEventsInRange(L, FPressTick, FPressTick);
      InsertTempoAtMouse();
      S->PrepareTempoMap();
      update();
      break;
    case emDelete:
      if (!Begin("Erase Tempos")) return;
      DeleteEventsInRange(L, FPressTick, FPressTick);
      L->SortByTime();
      update();
      break;
    case emLine:
      if (Begin("Draw Line Of Tempos")) StartLine(At);
      break;
    default: break;
  }
}

void TTempoWindow::mouseMoveEvent(QMouseEvent* Event) {
  TCustomTempoWindow::mouseMoveEvent(Event);
  if (FInfoBar) FInfoBar->SetValueText(QString::number(FCurrentValue / 100, 'f', 2).toStdString());
  TSequencer* S = Sequencer();
  if (!S || !(Event->buttons() & Qt::LeftButton)) return;
  const QPoint At = ClampPoint(Event->position()).toPoint();
  Integer Now = RoundDoubleToInt(FMoveTick);
  switch (FEditMode) {
    case emDraw:
      if (!FInEdit) return;
      FPath.push_back(At);
      RemoveBetween(RoundDoubleToInt(FDownTick), Now);
      // The current point becomes the start of the next stretch, so fast drags leave no old tempos
      // between two mouse events. FPressTick stays at the original press.
      FDownTick = FMoveTick;
      InsertTempoAtMouse();
      S->PrepareTempoMap();
      update();
      break;
    case emDelete:
      if (!FInEdit) return;
      // Measured from the press each time, so ticks skipped between mouse events are erased too.
      // Dragging back does not bring tempos back.
      RemoveBetween(FPressTick, Now);
      S->TempoList()->EnsureStartTempo();
      update();
      break;
    case emSelect: SetLoopFromSelection(); break;
    case emLine:
      FLineEnd = At;
      update();
      break;
    default: break;
  }
}

void TTempoWindow::mouseReleaseEvent(QMouseEvent* Event) {
  // Read before the base handler runs, as that may end the line drawing.
  const bool Line = FLineDrawing;
  TCustomTempoWindow::mouseReleaseEvent(Event);
  TSequencer* S = Sequencer();
  if (!S || Event->button() != Qt::LeftButton) return;
  if (FEditMode == emSelect) {
    SetLoopFromSelection();
    return;
  }
  if (!FInEdit) return;
  TTempoList* L = S->TempoList();
  if (FEditMode == emLine && Line) {
    Integer A = FPressTick, B = RoundDoubleToInt(FMoveTick);
    DeleteEventsInRange(L, std::min(A, B), std::max(A, B));
    FCurrentValue = FUpValue;
    if (RoundDoubleToInt(FUpTick) == FPressTick) {
      InsertTempoAtMouse();
    } else if (FUpValue == FDownValue) {
      // A tempo holds until the next one, so a flat line needs just one event, at its earlier end
      // whichever way it was drawn.
      FMoveTick = std::min(FDownTick, FUpTick);
      InsertTempoAtMouse();
    } else {
      // At the fallback of 16, tempos along the ramp lie 16 x 32 = 512 units apart, or 5.12 BPM.
      Integer Precision = VornaApp ? std::max<Integer>(VornaApp->TEMPOPRECISION, 1) : 16;
      for (const TRampPoint& P : TempoRamp(FDownTick, FDownValue, FUpTick, FUpValue, Precision, S->SongEnd() - 1)) {
        FMoveTick = P.Tick;
        FCurrentValue = P.Value;
        InsertTempoAtMouse();
      }
    }
  }
  S->PrepareTempoMap();
  L->EnsureStartTempo();
  CloseGestureEdit();
  update();
}

void TTempoWindow::DrawCurve(QPainter& Canvas) {
  TTempoList* L = Sequencer()->TempoList();
  if (L->Count() == 0) return;
  Canvas.setPen(QPen(EnvColor(ecNote), 2));
  for (Integer I = L->IndexAtTick(FLeftTick); I < L->Count(); ++I) {
    const TEventRecord* T = L->Event(I);
    const TEventRecord* N = I + 1 < L->Count() ? L->Event(I + 1) : nullptr;
    const Double Y = YOfValue(T->Data1);
    if (!N || N->Time > FRightTick) {
      // A tempo that began left of the view is still in force at the edge, so its line starts at x
      // 0.
      Double X = T->Time < FLeftTick ? 0 : (T->Time - FLeftTick) * FPixelsPerTick;
      Canvas.drawLine(QPointF(X, Y), QPointF(width(), Y));
      break;
    }
    Double X = T->Time < FLeftTick ? 0 : (T->Time - FLeftTick) * FPixelsPerTick;
    if (T->Time >= FLeftTick) {
      Canvas.save();
      Canvas.setPen(QPen(EnvColor(ecNote), 1));
      Canvas.drawRect(QRectF(X, Y, 4, 4));
      Canvas.restore();
    }
    Double NX = (N->Time - FLeftTick) * FPixelsPerTick;
    Canvas.drawLine(QPointF(X, Y), QPointF(NX, Y));
    Canvas.drawLine(QPointF(NX, Y), QPointF(NX, YOfValue(N->Data1)));
  }
}

void TTempoWindow::DrawView(QPainter& Canvas) {
  TSequencer* S = Sequencer();
  if (!S) {
    FillClient(Canvas);
    return;
  }
  // While the rubber band handles the painting, nothing else is drawn.
  if (DrawRubberBand(Canvas)) return;
  DrawBarGrid(Canvas);
  Canvas.setPen(EnvColor(ecMajorLines));
  for (Integer K = 0; K <= 12; ++K) {
    // One line per 20 BPM, from 0 to 240; K = 6 stands for 12000, or 120 BPM. The legend's labels
    // use the same formula and must change along with it.
    Double Y = FLaneBottom - K * 2000 * FPixelsPerValue;
    Canvas.drawLine(QPointF(0, Y), QPointF(width(), Y));
  }
  DrawCurve(Canvas);
  // Comes last because it inverts what has already been painted.
  InvertLoopRegion(Canvas);
}

// ---- TTempoLegend -------------------------------------------------------------------

void TTempoLegend::DrawView(QPainter& Canvas) {
  Canvas.fillRect(rect(), EnvColor(ecIvoryKeys));
  if (!Sequencer()) return;
  QFontMetrics M(Canvas.font());
  Canvas.setPen(Qt::black);
  for (Integer I = 0; I <= 12; ++I) {
    QString Label = QString::number(I * 20);
    Double Centre = FLaneBottom - I * 2000 * FPixelsPerValue;
    // Right-aligned 4 pixels from the edge. drawText expects a baseline, so half the text height
    // is taken off and the ascent added to centre the label on its line.
    Canvas.drawText(QPointF(width() - 4 - M.horizontalAdvance(Label), Centre - M.height() / 2.0 + M.ascent()), Label);
  }
}

// ---- TTempoView ---------------------------------------------------------------------

namespace {
TViewClasses TempoClasses() {
  TViewClasses C;
  C.Window = [](QWidget* P) { return new TTempoWindow(P); };
  C.Legend = [](QWidget* P) { return new TTempoLegend(P); };
  C.ToolBar = [](QWidget* P) { return new TTempoToolbar(P); };
  C.InfoBar = [](QWidget* P) { return new TTempoInfoBar(P); };
  C.TimeBar = [](QWidget* P) { return new TTempoTimeBar(P); };
  return C;
}
// Also covers a null VornaApp, so code behind this check may use the pointer.
bool RememberLayout() { return VornaApp && VornaApp->REMEMBERLAYOUT; }
}  // namespace

TTempoView::TTempoView(QWidget* Parent) : TCtrlSequencerPort(Parent, TempoClasses()) {
  setObjectName("TempoView1");
  // Matches the default that RestoreZoom reads for YZOOM.
  SetYZoom(2.0f);
}

TTempoView::~TTempoView() {
  if (!RememberLayout()) return;
  VornaApp->WriteIniString("TEMPOEDITOR", "XZOOM", QString::number(XZoom()).toStdString());
  VornaApp->WriteIniString("TEMPOEDITOR", "YZOOM", QString::number(YZoom()).toStdString());
}

TTempoWindow* TTempoView::TempoWindow() const { return qobject_cast<TTempoWindow*>(Window()); }

void TTempoView::RestoreZoom() {
  if (!RememberLayout()) return;
  ShortString X, Y;
  VornaApp->ReadIniString("TEMPOEDITOR", "XZOOM", "1", X);
  VornaApp->ReadIniString("TEMPOEDITOR", "YZOOM", "2", Y);
  bool Ok = false;
  float V = QString::fromStdString(X).toFloat(&Ok);
  // A text that is no number leaves the zoom as it is; toFloat would otherwise hand over 0.
  if (Ok) SetXZoom(V);
  V = QString::fromStdString(Y).toFloat(&Ok);
  if (Ok) SetYZoom(V);
}
