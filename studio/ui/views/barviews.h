// Views that show song time horizontally: the tick-to-pixel geometry, the
// song-position cursor, the loop range, the ticks of the mouse and the edit
// mode, with the bar grid window, the time bar, the edit-mode tool bar and
// the info bar that shows the position under the mouse.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "foundation/base/qntypes.h"
#include "sequencer/ui/seqforms.h"

class QPainter;
class QToolButton;
class TBarViewInfoBar;

// Edit modes chosen on a tool bar.
enum : Byte { emDraw = 0, emDelete = 1, emSelect = 2, emLine = 3 };

// The song-position cursor: a plain white bar with a black border.
class TSeqPosControl : public QWidget {
  Q_OBJECT
 public:
  explicit TSeqPosControl(QWidget* Parent);
  std::function<void(QMouseEvent*)> OnPress, OnRelease, OnMove;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
};

class TCustomBarView : public TSequencerControl {
  Q_OBJECT
 public:
  explicit TCustomBarView(QWidget* Parent = nullptr);
  ~TCustomBarView() override;

  Integer LeftTick() const { return FLeftTick; }
  Integer RightTick() const { return FRightTick; }
  Double XZoom() const { return FXZoom; }
  Double YZoom() const { return FYZoom; }
  Double PixelsPerTick() const { return FPixelsPerTick; }
  Double TicksPerPixel() const { return FTicksPerPixel; }
  Double VisibleTicks() const { return FVisibleTicks; }
  Integer TopOffset() const { return FTopOffset; }
  Double DownTick() const { return FDownTick; }
  Double MoveTick() const { return FMoveTick; }
  Double UpTick() const { return FUpTick; }
  Byte EditMode() const { return FEditMode; }
  TSeqPosControl* PositionCursor() const { return FPositionCursor; }
  TBarViewInfoBar* InfoBar() const { return FInfoBar; }

  void SetLeftTick(Integer Tick);
  void SetTopOffset(Integer Offset);
  void SetXZoom(Double Zoom);
  void SetYZoom(Double Zoom);
  void SetInfoBar(TBarViewInfoBar* Bar);

  // The change callbacks and their switches (the view port turns them off
  // while it moves the view itself).
  std::function<void(TCustomBarView*)> OnOffsetChanged, OnLeftTickChanged;
  bool OffsetCallbackEnabled = true, LeftTickCallbackEnabled = true;

  // The tick at pixel column X, clamped to the song: 0 .. song end - 1.
  Double TickAtX(Double X) const;
  Double ClampTick(Double Tick) const;
  // Bar:beat:tick with the beat padded to 2 digits and the tick to 3.
  std::string FormatTickPosition(Integer Tick) const;

  void UpdateView() override;
  void PositionChanged() override;
  virtual void CreatePositionCursor();
  virtual void SetLoopFromSelection();
  virtual void EditModeChanged();
  virtual void DrawView(QPainter& Canvas) = 0;
  virtual void InvertLoopRegion(QPainter& Canvas);
  void SetEditModeValue(Byte Mode) { FEditMode = Mode; }

  bool Dragging() const { return FDragging; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  // The shared bookkeeping of a move at X (the info bar follows).
  void TrackMouseX(Double X);
  // Drags the song position with the cursor (not while playing).
  void CursorMoved(QMouseEvent* Event);
  // Fills the client area (a view without a song).
  void FillClient(QPainter& Canvas);

  Integer FLeftTick = 0;
  Double FXZoom = 1.0;
  Double FPixelsPerTick = 1.0, FTicksPerPixel = 1.0, FVisibleTicks = 0;
  Integer FRightTick = 0;
  Integer FTopOffset = -1;
  Double FYZoom = 1.0;
  Double FDownTick = 0, FMoveTick = 0, FUpTick = 0;
  Integer FIntDownTick = 0, FIntMoveTick = 0, FIntUpTick = 0;
  TSeqPosControl* FPositionCursor = nullptr;
  Integer FDragX = 0;
  bool FDragging = false;
  Byte FEditMode = emDraw;
  QPointer<TBarViewInfoBar> FInfoBar;
};

// Sets a view's edit mode and tells it.
void SetBarViewEditMode(TCustomBarView* View, Byte Mode);

// The bar and beat grid.
class TBarViewWindow : public TCustomBarView {
  Q_OBJECT
 public:
  explicit TBarViewWindow(QWidget* Parent = nullptr);
  QWidget* OwnerForm() const { return FOwnerForm; }
  void SetOwnerForm(QWidget* Form) { FOwnerForm = Form; }
  void DrawView(QPainter& Canvas) override;

 protected:
  void DrawBarGrid(QPainter& Canvas);

 private:
  QPointer<QWidget> FOwnerForm;
};

// The ruler above a pane: bar labels; a click sets the locators or the
// song position.
class TBarViewTimeBar : public TCustomBarView {
  Q_OBJECT
 public:
  explicit TBarViewTimeBar(QWidget* Parent = nullptr);
  void DrawView(QPainter& Canvas) override;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
};

class TControllerTimeBar : public TBarViewTimeBar {
  Q_OBJECT
 public:
  using TBarViewTimeBar::TBarViewTimeBar;
};

class TTempoTimeBar : public TBarViewTimeBar {
  Q_OBJECT
 public:
  using TBarViewTimeBar::TBarViewTimeBar;
};

// The four edit-mode buttons of a pane.
class TBarViewToolBar : public TSequencerControl {
  Q_OBJECT
 public:
  explicit TBarViewToolBar(QWidget* Parent = nullptr);

  Byte Mode() const { return FMode; }
  void SetToolBarEditMode(Byte Mode);
  void SetTargets(TCustomBarView* Window, TCustomBarView* Legend);
  TCustomBarView* TargetWindow() const { return FWindow; }
  TCustomBarView* TargetLegend() const { return FLegend; }
  QToolButton* ModeButton(Integer Mode) const { return FButtons[Mode]; }

  virtual void ApplyEditMode();
  virtual void ArrangeButtons();
  void UpdateToolState() override;
  void UpdateView() override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void RefreshFlatStates();
  // The left of the next control after the mode buttons.
  Integer ButtonsRight() const;

  Byte FMode = emDraw;
  QToolButton* FButtons[4] = {};
  QPointer<TCustomBarView> FWindow, FLegend;
};

class TControllerToolbar : public TBarViewToolBar {
  Q_OBJECT
 public:
  using TBarViewToolBar::TBarViewToolBar;
};

class TTempoToolbar : public TBarViewToolBar {
  Q_OBJECT
 public:
  explicit TTempoToolbar(QWidget* Parent = nullptr);
};

// The position and the value under the mouse.
class TBarViewInfoBar : public TSequencerControl {
  Q_OBJECT
 public:
  explicit TBarViewInfoBar(QWidget* Parent = nullptr);
  const std::string& PositionText() const { return FPositionText; }
  const std::string& ValueText() const { return FValueText; }
  void SetPositionText(const std::string& Text);
  void SetValueText(const std::string& Text);
  // The point size the value text was drawn at and whether it was wrapped
  // (after the last paint).
  Integer ValueFontSize() const { return FValueFontSize; }
  bool ValueWrapped() const { return FValueWrapped; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  std::string FPositionText = "0:00:000";
  std::string FValueText = ".0.";
  Integer FValueFontSize = 7;
  bool FValueWrapped = false;
};

class TNotationInfoBar : public TBarViewInfoBar {
  Q_OBJECT
 public:
  using TBarViewInfoBar::TBarViewInfoBar;
};

class TControllerInfoBar : public TBarViewInfoBar {
  Q_OBJECT
 public:
  using TBarViewInfoBar::TBarViewInfoBar;
};

class TTempoInfoBar : public TBarViewInfoBar {
  Q_OBJECT
 public:
  explicit TTempoInfoBar(QWidget* Parent = nullptr);
};
