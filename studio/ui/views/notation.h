// The piano roll: notes of one track as bars on pitch rows (127 at the top
// down to -24) against song time, drawn, moved, transposed, lengthened and
// erased with the mouse; the keyboard legend beside it, and the tool bar of
// the whole track editor (edit modes, snap, controller precision, lane and
// track choice).
#pragma once

#include <QPixmap>
#include <QPointer>

#include "sequencer/song/events.h"
#include "studio/ui/views/barviews.h"
#include "studio/ui/views/viewports.h"
#include "studio/ui/views/viewundo.h"

class QComboBox;
class QTimer;
class TCustomControllerWindow;

constexpr Integer kTopPitch = 127;
constexpr Integer kBottomPitch = -24;

class TCustomNotationWindow : public TBarViewWindow {
  Q_OBJECT
 public:
  explicit TCustomNotationWindow(QWidget* Parent = nullptr);

  Integer TopPitch() const { return FTopPitch; }
  Integer BottomPitch() const { return FBottomPitch; }
  Double RowHeight() const { return FRowHeight; }
  Double VisibleRows() const { return FVisibleRows; }
  Integer MousePitch() const { return FMousePitch; }
  // The top and bottom y of a pitch's row; the pitch at a y.
  Integer RowTop(Integer Pitch) const;
  Integer RowBottom(Integer Pitch) const;
  Integer PitchAtY(Double Y) const;

  void UpdateView() override;

 protected:
  void mouseMoveEvent(QMouseEvent* Event) override;
  void TrackMousePitch(Double Y);

  QPixmap FNoteBitmap;
  Integer FTopPitch = kTopPitch, FBottomPitch = kBottomPitch;
  Double FVisibleRows = 0, FRowsPerPixel = 1, FRowHeight = 1;
  Integer FMousePitch = 0;
};

// Drag kinds of a note: by its first third it moves, by the middle third
// its pitch changes, by the last third its length.
enum : Byte { dkMove = 0, dkPitch = 1, dkLength = 2 };

class TNotationWindow : public TCustomNotationWindow {
  Q_OBJECT
 public:
  explicit TNotationWindow(QWidget* Parent = nullptr);
  ~TNotationWindow() override;

  bool HoverValid() const { return FHoverValid; }
  Integer HoverIndex() const { return FHoverIndex; }
  Byte DragKind() const { return FDragKind; }
  bool AutoScrolling() const { return FAutoScrolling; }
  // The wait between two auto-scroll steps, in ms, at a distance in pixels
  // beyond the edge.
  static Double AutoScrollInterval(Double Distance, Integer TPQN, bool Horizontal);
  // Chooses the zone of the note under the mouse at the tick.
  static Byte DragKindAt(const TEventRecord& Note, Double Tick);

  void UpdateView() override;
  void DrawView(QPainter& Canvas) override;
  void EditModeChanged() override;
  // One step of the running auto-scroll (the timer's; tests call it).
  void AutoScrollStep();
  void DrawNote(QPainter& Canvas, const TEventRecord& Note, Integer State);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  void PrepareNoteBitmap();
  void HitTest();
  void UpdateHint();
  TEventRecord* HoverNote() const;
  void PressOnNote(TSequencerTrack* Track);
  void PressOnEmpty(TSequencerTrack* Track);
  void EraseNoteAt(Integer Index);
  void EraseUnderMouse();
  void DragTo(Double X, Double Y);
  void ChangePitch(Integer Pitch);
  void StartAutoScroll(Integer Direction, Double Distance);
  void StopAutoScroll();
  void ApplyLength(Double Tick);
  void FinishGesture();

  TEventRecord* FHover = nullptr;
  bool FHoverValid = false;
  Integer FHoverIndex = -1;
  TEventRecord FNewNote;
  bool FNewNoteSounding = false;
  TGestureSnapshot FSnapshot;
  Integer FStartPitch = 0;
  bool FEraseSnapshotTaken = false;
  bool FMouseDownOnNote = false;
  Byte FDragKind = dkMove;
  bool FDraggingMove = false, FDraggingPitch = false, FDraggingLength = false;
  bool FAutoScrolling = false;
  bool FInEdit = false;
  QTimer* FAutoTimer = nullptr;
  Integer FAutoDirection = 0;  // -1 left, 1 right, -2 up, 2 down
};

// The keyboard (or the instrument's note names) beside the piano roll.
class TNotationLegend : public TCustomNotationWindow {
  Q_OBJECT
 public:
  using TCustomNotationWindow::TCustomNotationWindow;
  void DrawView(QPainter& Canvas) override;
  // The octave label of the C row of a pitch: "C" and the octave (C 60 is
  // "C5", C -12 is "C-1").
  static QString OctaveLabel(Integer Pitch);
};

// Controller types of the lane list, in order.
Integer LaneKindOfIndex(Integer Index);

class TNotationToolBar : public TBarViewToolBar {
  Q_OBJECT
 public:
  explicit TNotationToolBar(QWidget* Parent = nullptr);

  QComboBox* TypeList() const { return FTypeList; }
  QComboBox* ControllerList() const { return FControllerList; }
  QComboBox* TrackList() const { return FTrackList; }
  void SetControllerTargets(TCustomControllerWindow* Window, TCustomControllerWindow* Legend);
  // The notation window and legend and their info bar (the track choice
  // moves them to the chosen track).
  void SetNoteTargets(TCustomBarView* Window, TCustomBarView* Legend) { SetTargets(Window, Legend); }
  // Reads the controller precision from a text; false and no change when it
  // is no whole number. Below 1 becomes 1 and above 255 becomes 255 (the
  // setting is one byte).
  static bool ApplyControllerPrecisionText(const std::string& Text);

  void ApplyEditMode() override;
  void ArrangeButtons() override;
  void UpdateToolState() override;
  void UpdateView() override;

  // "R": asks for the note grid in ticks; the new resolution is also the
  // length of the next note drawn.
  void ChangeResolution();
  void TypeChosen(Integer Index);
  void ControllerChosen(Integer Index);
  void TrackChosen(Integer Index);

 private:
  void RefreshControllerList();
  void ApplyController();

  QToolButton* FResButton = nullptr;
  QToolButton* FPrecisionButton = nullptr;
  QComboBox* FTypeList = nullptr;
  QComboBox* FControllerList = nullptr;
  QComboBox* FTrackList = nullptr;
  QPointer<TCustomControllerWindow> FCtrlWindow, FCtrlLegend;
  Integer FRemembered[6] = {};
  Integer FRememberedTrack = 0;
  Integer FCacheNumber = -1, FCacheType = 1, FCachePort = -1, FCacheBank = -1, FCachePatch = -1,
          FCacheChannel = -1;
  void* FCacheCard = nullptr;
  bool FForceRefill = true;
  bool FFilling = false;
};

// The note pane: piano roll, keyboard, its tool bar, info bar and time bar.
class TNotationView : public TSequencerViewPort {
  Q_OBJECT
 public:
  explicit TNotationView(QWidget* Parent = nullptr);
  TNotationWindow* NoteWindow() const;
  TNotationToolBar* NoteToolBar() const;
  void ApplyZoom() override;
};
