// The panel of one design level and the scroll box of the panel window
// that holds the root panel. The panel paints the level's appearance
// (surface, gradient, picture, bevels, caption), carries the controls of
// the level's panel modules and, while unlocked, lets inner panels be moved
// and sized on the grid; its menu reaches appearance, grid, control
// creation and presets.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <QWidget>

#include <string>

#include "modular/kqpanels.h"

class QMenu;
class TKQList;
class TKQBAse;
class TKQPanelEditor;
class TKQPanelControl;

class TKQPanel : public QWidget, public TKQPanelSink {
  Q_OBJECT
 public:
  explicit TKQPanel(QWidget* Parent = nullptr);
  ~TKQPanel() override;

  TKQList* List = nullptr;
  TKQPanelEditor* Editor = nullptr;
  bool IsRoot = false;
  bool Locked = false;
  QImage BackBitmap;
  bool NeedsRedraw = true;
  Byte ResizeMode = 12;
  bool MouseIsDown = false;
  Integer DownX = 0, DownY = 0;
  std::string PresetName = "Preset1";

  TKQPanel* GetPanel() { return this; }
  bool HasControlFor(const TKQBAse* Module) const;
  void SetLocked(bool Value);
  void ApplyAppearance();
  void UpdateBounds();
  void Redraw();
  // A parent panel grows until every child fits.
  void GrowToFitChildren();
  QMenu* BuildPopupMenu(const QPoint& At);
  // The panel's own painting, rebuilt when it is stale: what lies under
  // its controls.
  const QImage& BackgroundImage();
  // The controls on this panel (not on child panels).
  std::vector<TKQPanelControl*> Controls() const;

  // TKQPanelSink
  void SetPanelSize(Integer Width, Integer Height) override;
  TKQPanelSink* AddChildPanel(TKQList& Level) override;
  void AddPanelControl(TKQBAse& Module) override;
  void Refresh() override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void RebuildBackground();
  void PaintBackground(QPainter& P);
  void AddControlFromMenu(Integer TypeId, const QString& Caption, const QPoint& At);
  int Inset() const;
};

class TKQPanelEditor : public QScrollArea {
  Q_OBJECT
 public:
  explicit TKQPanelEditor(QWidget* Parent = nullptr);
  TKQList* List = nullptr;
  TKQPanel* RootPanel() const { return FRoot; }
  void BuildPanel();
  void SetLocked(bool Value);

 private:
  TKQPanel* FRoot = nullptr;
};

// The panel controls of Module on every open panel follow its position.
void MovePanelControls(TKQBAse& Module, const TKQPanelControl* Except);
