// The wiring canvas of one design level: every module as a node, every
// connection as a wire underneath, a rubber band that selects modules, and
// the catalogue menu that adds them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "modular/kqbase.h"

class TKQList;
class TKQMaster;
class TSignalProcessorControl;
class QMenu;
class QAction;

// One drawn connection, rebuilt on every paint so hit tests refer to what
// is on the screen.
struct TKQWireRecord {
  QPoint InputPoint, OutputPoint;
  TKQBAse* Source = nullptr;
  Integer OutputIndex = 0;
  TKQBAse* Target = nullptr;
  Integer InputIndex = 0;
  QString Hint;
};

class TKQStructureEditor;

// The surface the wires are painted on; it spans the virtual area and the
// nodes are its children.
class TKQStructureCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TKQStructureCanvas(TKQStructureEditor* Editor);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;

 private:
  TKQStructureEditor* FEditor;
};

class TKQStructureEditor : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kVirtualSize = 8192;

  explicit TKQStructureEditor(QWidget* Parent = nullptr);
  ~TKQStructureEditor() override;

  TKQList* List = nullptr;
  TKQMaster* Master = nullptr;
  QRect SelectionRect;  // canvas coordinates; empty when hidden
  bool MenuActionDone = false;
  QPoint ClickPos;  // canvas point of the last mouse-down
  bool MouseIsDown = false;
  bool RubberBand = false;
  std::vector<TKQWireRecord> Wires;
  TKQWireRecord SelectedWire;
  QMenu* ContextMenu = nullptr;  // the catalogue or a wire's delete item
  QMenu* NodeMenu = nullptr;     // a node's module or port commands
  // The owner's hook after a menu was rebuilt and after every change.
  std::function<void()> OnChange;
  // The wire being dragged from a pin, in canvas coordinates.
  bool DragLineShown = false;
  QPoint DragFrom, DragTo;

  TKQStructureCanvas* Canvas() const { return FCanvas; }
  void AttachList(TKQList* L, TKQMaster* M);
  void CreateNodeControls();
  void FreeNodeControls();
  void RefreshNodes();
  void ClearSelection();
  void MoveSelection(Integer DX, Integer DY, TSignalProcessorControl* Except);
  TKQBAse* FindProcessorAt(QPoint CanvasPoint);
  const TKQWireRecord* FindWireAt(QPoint CanvasPoint) const;
  void SelectInRect();
  TSignalProcessorControl* NodeOf(TKQBAse* Module) const;

  // The catalogue (WireHit false) or the wire's delete item into ContextMenu.
  void BuildContextMenu(bool WireHit);
  void AddModuleFromMenu(QAction* Item);
  void DeleteWire();
  void OpenDesignModule();
  void AddLibraryModule(const std::string& FileName);
  void ClearDescriptions();
  void ApplyStructureColorPreset(int Preset);
  void ShowStructureColors();

  // The canvas's handlers.
  void CanvasPaint(QPainter& P);
  void CanvasMouseDown(Qt::MouseButton Button, QPoint P);
  void CanvasMouseMove(Qt::MouseButtons Buttons, QPoint P);
  void CanvasMouseUp();

  // Marks the design changed and repaints; calls OnChange.
  void DesignEdited();
  // Colour [i] of the structure colours as the screen shows it.
  static QColor StructureColor(int Index);
  static QFont StructureFont();

 private:
  TKQStructureCanvas* FCanvas;
  void DrawWires(QPainter& P);
  void InsertModuleFile(const std::string& FileName, bool WithDialog);
};

// The panel-control items of the catalogue, each calling OnClick.
void BuildPanelControlMenu(QMenu* Menu, const std::function<void(QAction*)>& OnClick);
// The "Auto-caption" submenu of standard captions into Owner; choosing one
// calls OnPick with its caption.
QMenu* BuildAutoCaptionMenu(QMenu* Owner, const std::function<void(const QString& Caption)>& OnPick);
// The design-module library below Folder into Menu; true when anything was added.
bool AddLibraryFolder(const std::string& Folder, QMenu* Menu, Integer& Count,
                      const std::function<void(const std::string&)>& OnClick);
