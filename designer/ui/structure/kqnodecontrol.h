// The node of one module on a structure canvas: caption, activity LED and
// port pins; the user moves it, selects it, drags wires from its pins and
// opens the module's and the ports' commands from its menu.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <vector>

#include "modular/kqbase.h"

class TKQStructureEditor;
class QMenu;

struct TKQPin {
  QRect Rect;  // node coordinates
  bool IsInput = false;
  Integer PortIndex = 0;
};

class TSignalProcessorControl : public QWidget, public TKQNodeView {
  Q_OBJECT
 public:
  TSignalProcessorControl(TKQStructureEditor* Editor, TKQBAse* Module, QWidget* Parent);
  ~TSignalProcessorControl() override;

  TKQBAse* Processor = nullptr;
  TKQStructureEditor* Editor = nullptr;
  std::vector<TKQPin> Pins;
  TKQPin CurrentPin;
  bool DraggingWire = false;
  bool MouseIsDown = false;
  QPoint DownPos;
  QString StoredHint;
  // The module's picture on a large node (null on small nodes or none).
  QImage NodeBitmap;

  // Sizes the node and places its pins from the module's ports and texts.
  void DrawNode();
  // Moves the node and the module's node position; never left of or above 0.
  void MoveBy(Integer DX, Integer DY);
  // The wire end of a pin in canvas coordinates; false when no such pin.
  bool GetPinPoint(Integer PortIndex, bool IsInput, QPoint& Point) const;
  const TKQPin* PinAt(QPoint P) const;
  void ClearHint();
  void ModuleGone() override;

  // The module's and the ports' commands (what the menu items call).
  void RunModuleCommand(Integer Tag);
  void RunPortCommand(Integer Tag, const TKQPin& Pin);
  void ShowProperties();
  // The auto-caption item: the trimmed caption, when there is one.
  void SetCaptionFromMenu(const QString& Caption);
  bool ShowPortProperties(const TKQPin& Pin);

  static constexpr int kLedWidthLarge = 14;
  static constexpr int kLedWidthSmall = 16;
  static constexpr int kMinWidth = 55;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseDoubleClickEvent(QMouseEvent* E) override;
  void focusInEvent(QFocusEvent* E) override;
  void focusOutEvent(QFocusEvent* E) override;

 private:
  QString Title() const;
  int LedWidth() const;
  int FInW = 12, FOutW = 12;  // the pin label columns of the last layout
  void BuildPortMenu(QMenu& Menu, const TKQPin& Pin);
  void BuildModuleMenu(QMenu& Menu);
  void FinishWire(QPoint CanvasPoint);
  void Duplicate();
  void DuplicateCustom();
  void CreateFaders(bool AllInputs);
  TKQBAse* NewFaderFor(Integer Input, Integer X, Integer Y, const std::string& Caption,
                       const std::string& Description);
  void Changed();
};
