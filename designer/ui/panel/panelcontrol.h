// The control of one panel module on a design's panel: draws the module in
// its control style (faders, knobs, switch, meter, label, picture), plays it
// with the mouse while the panel is locked and moves and sizes it on the
// grid while unlocked, with two floating labels for the module's caption
// and value and a menu of the module's dialogs.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "foundation/ui/controls/labels.h"
#include "modular/panel/kqguicontrol.h"

class QMenu;
class TKQBAse;
class TKQPanel;

// The caption and value texts of a panel control: transparent, in the
// panel's font.
class TKQPanelLabel : public TKQLabel3D {
  Q_OBJECT
 public:
  explicit TKQPanelLabel(QWidget* Parent = nullptr);
};

enum TKQControlStyle : SmallInt {
  kcsNone = 0,
  kcsHorizontalFader = 1,
  kcsVerticalFader = 2,
  kcsKnobPoint = 3,
  kcsSwitch = 4,
  kcsMeter = 5,
  kcsLabel = 6,
  kcsPicture = 7,
  kcsKnobLine = 8,
};

// Rectangles as (Left, Top, Right, Bottom), right and bottom exclusive.
void SplitShadowRect(const QRect& R, Integer ShadowX, Integer ShadowY, QRect& Body, QRect& Shadow);
// The brush colour moved towards the hot colour by the value's place in its
// range, after the hot style (0 none, 1 MinMax, 2 MaxMin, 3 Min, 4 MidFlip).
TColor HotColor(TColor Brush, TColor Hot, Byte HotStyle, Single Value, Single Min, Single Max);
// Where a knob's indicator points, in degrees from straight up.
Single KnobAngle(Single Value, Single Min, Single Max);
// The value a knob drag of one move gives (pointer from LastY to Y).
Single KnobDragValue(Single Value, Single Min, Single Max, Single Increment, Integer LastY, Integer Y);
// "1.00" shows as "1"; other texts stay.
std::string TrimValueText(const std::string& Text);
// V raised to the next multiple of Grid.
Integer RaiseToGrid(Integer V, Integer Grid);

class TKQPanelControl : public QWidget, public TKQPanelControlView {
  Q_OBJECT
 public:
  explicit TKQPanelControl(QWidget* Parent = nullptr);
  ~TKQPanelControl() override;

  TKQBAse* ShownModule = nullptr;
  SmallInt ControlStyle = kcsNone;
  bool Locked = false;
  bool ShowCaptionLabel = false, ShowValueLabel = false;
  bool BackgroundDirty = true, PositionDirty = true;
  QImage BackBitmap, FrontBitmap;
  QRect BodyRect, ShadowRect, ThumbBodyRect, ThumbShadowRect;
  Single CenterX = 0, CenterY = 0, InnerCenterX = 0, InnerCenterY = 0;
  Single TravelEnd = 0, TravelStart = 0, TravelLength = 0;
  Single GrabOffset = 0;
  bool ThumbGrabbed = false, MouseIsDown = false;
  Integer DownX = 0, DownY = 0, LastY = 0;
  Integer SavedWidth = 0, SavedHeight = 0, SavedLeft = 0, SavedTop = 0;
  Byte HitZone = 8;
  std::string ValueText;
  TKQPanelLabel* ValueLabel = nullptr;
  TKQPanelLabel* CaptionLabel = nullptr;

  TKQGuiControl* Gui() const { return FGui; }
  void AttachToProcessor(TKQBAse& Module);
  void SetControlStyle(SmallInt Value);
  void SetLocked(bool Value) { Locked = Value; }
  // TKQPanelControlView
  void Relayout() override;
  void Rebuild() override;
  void SyncWithModule() override;
  void ModuleDestroyed() override;
  // Takes the module's panel position (another control of it moved).
  void FollowModulePosition();
  void UpdateValueText();
  // The edit-mode menu, rebuilt at every right click.
  QMenu* BuildPopupMenu();
  // The panel this control sits on, or null.
  TKQPanel* Panel() const;

  // What the control shows when nothing moves: the composition of meters,
  // LEDs and pictures, else the base.
  const QImage& LastImage() const;
  // The grid of panel moves (the application's "GridSize", 4 without one).
  static Integer GridSize();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void hideEvent(QHideEvent*) override;
  void showEvent(QShowEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void ApplyModuleSize();
  void ApplyLabelAppearance();
  void PlaceValueLabel();
  void PlaceCaptionLabel();
  void ComputeGeometry();
  void PaintUnder(QPainter& P);
  void PaintBase(QPainter& P, bool NarrowAcross, bool ShadowMinusBody, bool Hot);
  void PaintFader(QPainter& P);
  void PaintKnob(QPainter& P);
  void PaintSwitch(QPainter& P);
  void PaintMeter(QPainter& P);
  void PaintLabel(QPainter& P);
  void PaintPicture(QPainter& P);
  void PlayMove(QMouseEvent* E);
  void EditMove(QMouseEvent* E);
  void UpdateHitZone(const QPoint& P);
  void MarkDesignChanged();
  void DeleteModule();
  void ShowProperties();
  // The shown module as a panel module (null for outlines and shapes).
  TKQGuiControl* FGui = nullptr;
  TKQPanelViewList* FViews = nullptr;
};
