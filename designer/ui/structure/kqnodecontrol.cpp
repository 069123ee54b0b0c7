/*
 * Shows one module of a design as a widget and turns mouse and menu actions on it into edits of
 * that module. DrawNode measures the module and lays out Pins; paintEvent, PinAt and GetPinPoint
 * all work from that layout, so it has to run again after a change of caption, ports, picture or
 * style. A typical edit changes the module and compiles inside an update bracket, then redraws the
 * node and calls Changed. Processor becomes null once the module is gone, which is why handlers
 * and queued commands test it first.
 */
#include "designer/ui/structure/kqnodecontrol.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <filesystem>

#include "designer/designergraphics.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "designer/ui/structure/nodepictures.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/kqpanels.h"
#include "modular/panel/kqguicontrol.h"

namespace {

constexpr int kPinPitch = 12;

// The master's update bracket for one edit of the design.
struct TUpdateBracket {
  // Borrowed, and may be null: a module without a master is edited with no bracket at all.
  TKQMaster* M;
  explicit TUpdateBracket(TKQMaster* Master) : M(Master) {
    if (M) M->BeginUpdate();
  }
  // Runs on every way out of the scope, early returns included, so each BeginUpdate gets its
  // EndUpdate. The braces around a bracket therefore decide whether the update ends before the
  // redraw that follows.
  ~TUpdateBracket() {
    if (M) M->EndUpdate();
  }
};

// DrawNode measures the title with this font and paintEvent draws with it; if the two differed,
// the title could outgrow the node.
QFont BoldFont() {
  QFont F = TKQStructureEditor::StructureFont();
  F.setBold(true);
  return F;
}

}  // namespace

TSignalProcessorControl::TSignalProcessorControl(TKQStructureEditor* E, TKQBAse* Module,
                                                 QWidget* Parent)
    : QWidget(Parent), Processor(Module), Editor(E) {
  setObjectName(QStringLiteral("KQNode%1").arg(Module->ModuleId));
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends move events only while a button is down, and the pin hints in
  // mouseMoveEvent would not appear.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent must cover the whole widget; its first fill
  // does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Kept apart from the tool tip, which is replaced by a port's text while the mouse is over a
  // pin.
  StoredHint = AnsiToQString(Module->Description);
  setToolTip(StoredHint);
  Module->NodeControl = this;
  move(Module->NodeX, Module->NodeY);
  DrawNode();
}

TSignalProcessorControl::~TSignalProcessorControl() {
  // The module may by now point to another node, and that link must survive, so only a link to
  // this node is cleared.
  if (Processor && Processor->NodeControl == this) Processor->NodeControl = nullptr;
}

void TSignalProcessorControl::ModuleGone() {
  // Cleared first so that events still to come find no module. deleteLater waits for the event
  // loop, so a handler of this widget that is still on the stack can return normally.
  Processor = nullptr;
  hide();
  deleteLater();
}

QString TSignalProcessorControl::Title() const {
  QString T = AnsiToQString(Processor->Caption);
  // A caption "Osc" with run order 3 reads "Osc:3"; a negative order adds nothing.
  if (Processor->RunOrder >= 0) T += ":" + QString::number(Processor->RunOrder);
  return T;
}

// Zero stands for no LED. DrawNode adds the value to the height of a large node but to the width
// of a small one, where the LED sits beside the title.
int TSignalProcessorControl::LedWidth() const {
  if (!Processor->ShowVoiceLed) return 0;
  return Processor->NodeStyle == 2 ? kLedWidthSmall : kLedWidthLarge;
}

// Despite its name it paints nothing: it computes the size and the pins, then asks for a repaint.
// Take a large node with three active inputs, one output, no picture and no LED: the height is
// max(40, 12 * 3 + 17) = 53 and the input pins start at 22, 34 and 46.
void TSignalProcessorControl::DrawNode() {
  if (!Processor) return;
  const bool Large = Processor->NodeStyle != 2;
  const QFontMetrics Fm(TKQStructureEditor::StructureFont());
  const QFontMetrics Bold(BoldFont());
  const int Led = LedWidth();
  const int TitleW = Bold.horizontalAdvance(Title());
  const int TitleH = Bold.height();
  // Each label column is at least 12 wide; a label adds 5 for the pin beside it.
  int InW = 12, OutW = 12, Ins = 0, Outs = 0;
  for (TKQIOPort* P : Processor->Inputs)
    if (P->Active) {
      ++Ins;
      InW = std::max(InW, Fm.horizontalAdvance(AnsiToQString(P->ShortName)) + 5);
    }
  for (TKQIOPort* P : Processor->Outputs)
    if (P->Active) {
      ++Outs;
      OutW = std::max(OutW, Fm.horizontalAdvance(AnsiToQString(P->ShortName)) + 5);
    }
  // A small node takes an empty image, whose width and height are 0, so the formulas below need no
  // special case.
  NodeBitmap = Large ? NodePicture(*Processor) : QImage();
  const int BmpW = NodeBitmap.width(), BmpH = NodeBitmap.height();
  FInW = InW;
  FOutW = OutW;
  // A large node must hold the title, or the picture between both label columns. With a title of
  // 60, a picture of 40 and columns of 30 and 20, that is max(68, 48, 102) = 102.
  int W = Large ? std::max({TitleW + 8, BmpW + 8, BmpW + InW + OutW + 12})
                : std::max(Led + TitleW + 12, InW + OutW + 24);
  W = std::max(W, kMinWidth);
  const int H = Large ? std::max({40, kPinPitch * std::max(Ins, Outs) + 17 + Led, BmpH + 17 + Led})
                      : TitleH + 4;
  const int FirstRow = Large ? 22 : (TitleH + 4) / 3 + 1;
  Pins.clear();
  int y = FirstRow;
  for (Integer i = 0; i < static_cast<Integer>(Processor->Inputs.size()); ++i)
    if (Processor->Inputs[i]->Active) {
      // The index counts all ports, not just the active ones. If input 1 of three is inactive, the
      // pins carry 0 and 2 but still take neighbouring rows.
      Pins.push_back({QRect(QPoint(0, y), QPoint(5, y + 5)), true, i});
      y += kPinPitch;
    }
  y = FirstRow;
  for (Integer i = 0; i < static_cast<Integer>(Processor->Outputs.size()); ++i)
    if (Processor->Outputs[i]->Active) {
      Pins.push_back({QRect(QPoint(W - 5, y), QPoint(W, y + 5)), false, i});
      y += kPinPitch;
    }
  if (size() != QSize(W, H)) resize(W, H);
  // Needed even when the size stays the same, since a caption or a port may have changed.
  update();
}

void TSignalProcessorControl::paintEvent(QPaintEvent*) {
  if (!Processor) return;
  QPainter P(this);
  const bool Large = Processor->NodeStyle != 2;
  const QColor Face = TKQStructureEditor::StructureColor(1);
  P.fillRect(rect(), Face);
  const QFont Bold = BoldFont();
  const QFontMetrics Bm(Bold);
  const int Led = LedWidth();
  const bool Sel = Processor->Selected;
  // Colours 6 and 7 fill the title band, and 8 and 9 colour the text on it, for a selected and an
  // unselected module.
  P.fillRect(QRect(0, 0, width(), Bm.height() + 4), TKQStructureEditor::StructureColor(Sel ? 6 : 7));
  P.setFont(Bold);
  P.setPen(TKQStructureEditor::StructureColor(Sel ? 8 : 9));
  const int TitleX = Large ? 4 : Led / 2 + 4;
  P.drawText(QPoint(TitleX, 2 + Bm.ascent()), Title());
  P.setFont(TKQStructureEditor::StructureFont());
  const QFontMetrics Fm(P.font());
  const QColor PinColor = TKQStructureEditor::StructureColor(10);
  for (const TKQPin& Pin : Pins) {
    const std::vector<TKQIOPort*>& Ports = Pin.IsInput ? Processor->Inputs : Processor->Outputs;
    // Not range-checked: the port lists must still be as they were when DrawNode filled Pins.
    const TKQIOPort* Port = Ports[Pin.PortIndex];
    const int y = Pin.Rect.top();
    P.fillRect(QRect(Pin.Rect.left(), y, 5, 5), PinColor);
    P.setPen(PinColor);
    // Small nodes show bare pins; the port names are then seen only in the tool tip.
    if (Large) {
      const QString Label = AnsiToQString(Port->ShortName);
      // Input labels start just right of their pin; output labels are aligned to end 8 pixels
      // before the right edge.
      const int x = Pin.IsInput ? 6 : width() - Fm.horizontalAdvance(Label) - 8;
      P.drawText(QPoint(x, y - 5 + Fm.ascent()), Label);
    }
    // A muted port gets a red cross that reaches slightly past its pin.
    if (Port->Disabled) {
      P.setPen(QPen(Qt::red, 2));
      const int x0 = Pin.IsInput ? 0 : width() - 7;
      P.drawLine(x0, y - 1, x0 + 7, y + 6);
      P.drawLine(x0 + 7, y - 1, x0, y + 6);
    }
  }
  if (Large && !NodeBitmap.isNull()) {
    // Centres the picture between the label columns, not on the node. At width 102 with columns 30
    // and 20 and a picture of 40, X = (102 - 50) / 2 + 30 - 20 = 36, which leaves 6 pixels on
    // either side.
    const int X = (width() - FOutW - FInW) / 2 + FInW - NodeBitmap.width() / 2;
    P.drawImage(QPoint(X, height() / 2 - NodeBitmap.height() / 2), NodeBitmap);
  }
  if (Led > 0) {
    // Disabled comes first, so a multi-voice module that is switched off shows black, not yellow.
    const QColor LedColor = !Processor->Enabled    ? QColor(Qt::black)
                            : Processor->MultiVoice ? QColor(Qt::yellow)
                                                    : QColor(192, 192, 192);
    const QPoint At = Large ? QPoint(3, height() - 11) : QPoint(3, height() / 3);
    P.setPen(Qt::darkGray);
    P.setBrush(LedColor);
    P.drawEllipse(QRect(At, QSize(7, 7)));
    // Without this reset, the drawRect for the selection below would fill the node with the LED's
    // colour.
    P.setBrush(Qt::NoBrush);
  }
  // Raised frame; the selected module also shows a focus rectangle.
  P.setPen(Face.lighter(150));
  P.drawLine(0, 0, width() - 1, 0);
  P.drawLine(0, 0, 0, height() - 1);
  P.setPen(Face.darker(150));
  P.drawLine(width() - 1, 0, width() - 1, height() - 1);
  P.drawLine(0, height() - 1, width() - 1, height() - 1);
  if (Sel) {
    P.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // drawRect reaches one pixel beyond the given width and height, so -2 puts the dotted line
    // just inside the frame.
    P.drawRect(rect().adjusted(1, 1, -2, -2));
  }
}

// Stops at the left and top edges of the canvas: a node at x = 5 moved by -20 lands on 0. Callers
// that need the real distance compare the position before and after.
void TSignalProcessorControl::MoveBy(Integer DX, Integer DY) {
  const int NewLeft = std::max(0, x() + DX), NewTop = std::max(0, y() + DY);
  move(NewLeft, NewTop);
  if (Processor) {
    Processor->NodeX = NewLeft;
    Processor->NodeY = NewTop;
  }
}

// Gives the canvas point where a wire meets the pin, on the node's outer edge. An output of a node
// at x = 100 and 80 wide has its pin at 75 and yields 100 + 75 + 5 = 180. For an inactive or
// unknown port it returns false and leaves Point alone.
bool TSignalProcessorControl::GetPinPoint(Integer PortIndex, bool IsInput, QPoint& Point) const {
  for (const TKQPin& Pin : Pins)
    if (Pin.IsInput == IsInput && Pin.PortIndex == PortIndex) {
      Point = IsInput ? QPoint(Pin.Rect.left() + x(), Pin.Rect.top() + y() + 2)
                      : QPoint(Pin.Rect.left() + x() + 5, Pin.Rect.top() + y() + 2);
      return true;
    }
  return false;
}

// Takes widget coordinates. The result points into Pins and dies with the next DrawNode, so
// callers that need it for longer copy the pin.
const TKQPin* TSignalProcessorControl::PinAt(QPoint P) const {
  // Strictly inside, as the pins are only 5 pixels wide.
  for (const TKQPin& Pin : Pins)
    if (Pin.Rect.left() < P.x() && P.x() < Pin.Rect.right() + 1 && Pin.Rect.top() < P.y() &&
        P.y() < Pin.Rect.bottom() + 1)
      return &Pin;
  return nullptr;
}

// Both are cleared, because the next mouse move over the node would put StoredHint back into the
// tool tip.
void TSignalProcessorControl::ClearHint() {
  setToolTip(QString());
  StoredHint.clear();
}

void TSignalProcessorControl::Changed() {
  if (Processor && Processor->Master) Processor->Master->Changed = 1;
  Editor->DesignEdited();
}

// ---- Mouse -----------------------------------------------------------------------------

void TSignalProcessorControl::mousePressEvent(QMouseEvent* E) {
  if (!Processor) return;
  raise();
  MouseIsDown = true;
  DownPos = E->position().toPoint();
  const TKQPin* Pin = PinAt(DownPos);
  if (E->button() == Qt::RightButton) {
    // The editor's nodes share this menu, so it is emptied and filled anew for the module or pin
    // under the mouse.
    QMenu* Menu = Editor->NodeMenu;
    Menu->clear();
    if (Pin) {
      CurrentPin = *Pin;
      BuildPortMenu(*Menu, *Pin);
    } else {
      BuildModuleMenu(*Menu);
    }
    if (Editor->OnChange) Editor->OnChange();
    Menu->popup(E->globalPosition().toPoint());
    // popup returns at once and the release may go to the menu, so the press is ended here.
    MouseIsDown = false;
    return;
  }
  // A node that is already selected keeps the whole selection, so that a group can be dragged by
  // any of its members.
  if (!Processor->Selected) {
    Editor->ClearSelection();
    Processor->SetSelected(1);
    Editor->RefreshNodes();
  }
  if (Pin) {
    CurrentPin = *Pin;
    DraggingWire = true;
    // The drag line lives in canvas coordinates, hence the node's position is added to the mouse
    // point.
    Editor->DragFrom = pos() + DownPos;
    Editor->DragTo = Editor->DragFrom;
    Editor->DragLineShown = true;
  }
}

void TSignalProcessorControl::mouseMoveEvent(QMouseEvent* E) {
  if (!Processor) return;
  const QPoint P = E->position().toPoint();
  if (!(E->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
    if (const TKQPin* Pin = PinAt(P)) {
      const TKQIOPort* Port = (Pin->IsInput ? Processor->Inputs : Processor->Outputs)[Pin->PortIndex];
      // The cut applies to the name and separator together, before the description is added: a
      // name of 32 characters just keeps its " :- ".
      setToolTip((AnsiToQString(Port->Name) + " :- ").left(36) + AnsiToQString(Port->Description));
    } else {
      setToolTip(StoredHint);
    }
    return;
  }
  if (!MouseIsDown || (E->buttons() & Qt::RightButton)) return;
  if (DraggingWire) {
    Editor->DragTo = pos() + P;
    Editor->Canvas()->update();
    return;
  }
  // DownPos is relative to the node, which follows the mouse. Pressed at x = 10 and moved to 13,
  // the node shifts by 3 and the pointer is at 10 again, so DownPos needs no update.
  const QPoint Delta = P - DownPos;
  const int OldX = x(), OldY = y();
  MoveBy(Delta.x(), Delta.y());
  // A node held at the edge has not moved, so the design is not marked as changed.
  if (x() == OldX && y() == OldY) return;
  // The rest of the selection moves by the distance this node really went, which keeps the group's
  // shape when the edge stops it.
  Editor->MoveSelection(x() - OldX, y() - OldY, this);
  Changed();
}

void TSignalProcessorControl::mouseReleaseEvent(QMouseEvent* E) {
  if (DraggingWire) FinishWire(pos() + E->position().toPoint());
  DraggingWire = false;
  MouseIsDown = false;
  Editor->DragLineShown = false;
  Editor->Canvas()->update();
}

// Ends a wire drag on whatever pin lies under the point; a drop elsewhere changes nothing. The
// drag may start at either end, so the roles are sorted out by the input side: from output 1 of A
// to input 0 of B gives Target B, Source A, In 0 and Out 1.
void TSignalProcessorControl::FinishWire(QPoint CanvasPoint) {
  TKQBAse* Other = Editor->FindProcessorAt(CanvasPoint);
  TSignalProcessorControl* Node = Other ? Editor->NodeOf(Other) : nullptr;
  const TKQPin* Pin = Node ? Node->PinAt(CanvasPoint - Node->pos()) : nullptr;
  if (!Pin || !Processor) return;
  if (Pin->IsInput == CurrentPin.IsInput) {
    ShowErrorMessage(Pin->IsInput ? "Cannot connect an input to an input ."
                                  : "Cannot connect an output to an output.");
    return;
  }
  TKQBAse* Target = CurrentPin.IsInput ? Processor : Other;
  TKQBAse* Source = CurrentPin.IsInput ? Other : Processor;
  const Integer In = CurrentPin.IsInput ? CurrentPin.PortIndex : Pin->PortIndex;
  const Integer Out = CurrentPin.IsInput ? Pin->PortIndex : CurrentPin.PortIndex;
  TKQMaster* M = Processor->Master;
  {
    TUpdateBracket B(M);
    Target->ConnectInput(In, Out, Source);
    if (M) {
      M->Changed = 1;
      M->Compile();
    }
  }
  Editor->DesignEdited();
}

void TSignalProcessorControl::mouseDoubleClickEvent(QMouseEvent*) { ShowProperties(); }

void TSignalProcessorControl::focusInEvent(QFocusEvent* E) {
  QWidget::focusInEvent(E);
  // A node reached by tabbing is not taken as a selection.
  if (Processor && E->reason() == Qt::TabFocusReason) {
    Processor->SetSelected(0);
    update();
  }
}

void TSignalProcessorControl::focusOutEvent(QFocusEvent* E) { QWidget::focusOutEvent(E); }

// ---- Menus -----------------------------------------------------------------------------

namespace {

QAction* AddItem(QMenu& Menu, const QString& Name, const QString& Caption, const QString& Hint,
                 Integer Tag) {
  QAction* A = Menu.addAction(Caption);
  A->setObjectName(Name);
  A->setToolTip(Hint);
  A->setStatusTip(Hint);
  A->setData(Tag);
  return A;
}

}  // namespace

void TSignalProcessorControl::BuildPortMenu(QMenu& Menu, const TKQPin& Pin) {
  struct TItem {
    const char* Name;
    const char* Caption;
    const char* Hint;
    Integer Tag;
    bool InputOnly;
  };
  static const TItem Items[] = {
      {"miPropertiesx", "Properties", "View the properties of this IO port", 52, false},
      {"miMutex", "Mute", "Mute this IO port", 51, false},
      {"miCreateCOntrol11", "Create Control", "Create a control for this IO port", 50, true},
  };
  for (const TItem& I : Items) {
    if (I.InputOnly && !Pin.IsInput) continue;
    QAction* A = AddItem(Menu, I.Name, I.Caption, I.Hint, I.Tag);
    // Copied into the handler, since Pins may be rebuilt before the item is chosen.
    const TKQPin Copy = Pin;
    connect(A, &QAction::triggered, this, [this, Tag = I.Tag, Copy] { RunPortCommand(Tag, Copy); });
  }
}

void TSignalProcessorControl::BuildModuleMenu(QMenu& Menu) {
  for (const TKQModuleCommand& C : ModuleCommands(*Processor)) {
    QAction* A = AddItem(Menu, QStringLiteral("miCommand%1").arg(C.Id), C.Name, C.Hint, C.Id);
    connect(A, &QAction::triggered, this, [this, Id = C.Id] {
      if (!Processor) return;
      Processor->Notify(Processor, kqnCommand, 0, nullptr, 0, Id);
      // A picture loaded or cleared changes what the node shows.
      if (Processor) {
        // Processor is tested again because the command itself may have removed the module.
        DrawNode();
        Changed();
      }
    });
  }
  struct TItem {
    const char* Name;
    const char* Caption;
    const char* Hint;
    Integer Tag;
  };
  const bool AnyInput = Processor->AnyActiveInput();
  auto* Gui = dynamic_cast<TKQGuiControl*>(Processor);
  auto* Custom = Processor->TypeId == kTypeCustomProcessor ? dynamic_cast<TCustomSignalProcessor*>(Processor) : nullptr;
  const TItem Items[] = {
      {"miProperties", "Properties", "View the properties of this SignalProcessor", 2},
      {"miAppearance", "Appearance", "Edit appearance properties", 24},
      {"miDuplicate", "Duplicate", "Duplicate this SignalProcessor", 4},
      {"miautocaption", "", "", 20},
      {"miMute", "Mute", "Mute this SignalProcessor", 5},
      {"miMultiVoice", "Multi-Voice", "Toggle Multi-voice status", 7},
      {"miSaveAs", "Save As", "Save this SignalProcessor", 8},
      {"miWebAddress", "", "Set web address for web enabled labels", 25},
      {"miControlsDisconnected", "Controls - Disconnected Inputs",
       "Create fader controls for dis-connected inputs", 21},
      {"miControlsAll", "Controls - All inputs", "Create controls for all inputs", 22},
      {"miDelete", "Delete", "Delete this SignalProcessor", 3},
      {"miHelp", "Help...", "Help", 23},
  };
  for (const TItem& I : Items) {
    if (I.Tag == 24 && !Gui) continue;
    if (I.Tag == 7 && !Processor->CanMultiVoice) continue;
    if ((I.Tag == 21 || I.Tag == 22) && !AnyInput) continue;
    if (I.Tag == 8 && !Processor->CanSaveAs) continue;
    // The caption code below reads Custom->InnerList when Gui is null, so this filter must let
    // through only modules that have one of the two.
    if (I.Tag == 25 && !Gui && !(Custom && Custom->InnerList)) continue;
    if (I.Tag == 20) {
      // This row only marks the place in the menu; its empty caption is not used.
      BuildAutoCaptionMenu(&Menu, [this](const QString& Caption) { SetCaptionFromMenu(Caption); });
      continue;
    }
    QString Caption = QString::fromLatin1(I.Caption);
    if (I.Tag == 25) {
      const std::string Web = Gui ? std::string(Gui->WebAddress) : Custom->InnerList->Header.Appearance.WebAddress;
      Caption = Web.empty() ? QStringLiteral("Web Address") : QStringLiteral("Web Address : \"%1\"").arg(AnsiToQString(Web));
    }
    QAction* A = AddItem(Menu, I.Name, Caption, I.Hint, I.Tag);
    if (I.Tag == 5 || I.Tag == 7) {
      A->setCheckable(true);
      // The state is read when the menu is built, which is enough because each right click builds
      // it anew.
      A->setChecked(I.Tag == 5 ? Processor->Muted : Processor->MultiVoice);
    }
    // Delete frees this node: the command runs once the menu has closed.
    connect(A, &QAction::triggered, this, [this, Tag = I.Tag] { RunModuleCommand(Tag); },
            I.Tag == 3 ? Qt::QueuedConnection : Qt::AutoConnection);
  }
}

void TSignalProcessorControl::SetCaptionFromMenu(const QString& Caption) {
  // Trimmed and cut to 255 characters; a caption of blanks only becomes empty and leaves the old
  // one in place.
  const std::string T = QStringToAnsi(Caption.trimmed()).substr(0, 255);
  if (!Processor || T.empty()) return;
  {
    TUpdateBracket B(Processor->Master);
    Processor->Caption = T;
    if (Processor->Master) Processor->Master->Compile();
  }
  // The panel shows the new caption too.
  if (auto* G = dynamic_cast<TKQGuiControl*>(Processor)) {
    G->RelayoutControls();
    G->RebuildControls();
  }
  DrawNode();
  Changed();
}

// ---- Commands --------------------------------------------------------------------------

void TSignalProcessorControl::RunModuleCommand(Integer Tag) {
  if (!Processor) return;
  TKQMaster* M = Processor->Master;
  TKQList* L = Processor->List;
  switch (Tag) {
    case 2:
      ShowProperties();
      return;
    case 3: {
      if (M) M->Changed = 1;
      // Taken into a local because the members of this object may not be read after the delete.
      TKQStructureEditor* E = Editor;
      L->DeleteProcessor(Processor->ModuleId, true);  // frees this node
      E->DesignEdited();
      return;
    }
    case 4:
      Duplicate();
      return;
    case 5:
    case 7: {
      // The bracket closes at the break, before the shared redraw.
      TUpdateBracket B(M);
      if (Tag == 5)
        Processor->Muted = !Processor->Muted;
      else
        Processor->MultiVoice = !Processor->MultiVoice;
      if (M) M->Compile();
      break;
    }
    case 21:
    case 22:
      CreateFaders(Tag == 22);
      return;
    case 8:
      if (M) M->SaveModuleAs(*Processor);
      return;
    case 23:
      if (DesignerWindowHooks().ShowHelp) DesignerWindowHooks().ShowHelp(Processor->HelpId);
      return;
    case 24: {
      auto* G = dynamic_cast<TKQGuiControl*>(Processor);
      if (!G || !ShowPanelControlAppearance(*G, this)) return;
      break;
    }
    case 25: {
      bool Stored = false;
      if (auto* G = dynamic_cast<TKQGuiControl*>(Processor))
        Stored = EditControlWebAddress(*G, this);
      else if (auto* C = dynamic_cast<TCustomSignalProcessor*>(Processor); C && C->InnerList)
        Stored = EditListWebAddress(*C->InnerList, this);
      // A cancelled dialog leaves the design unmarked.
      if (!Stored) return;
      break;
    }
    default:
      return;
  }
  DrawNode();
  Changed();
}

void TSignalProcessorControl::RunPortCommand(Integer Tag, const TKQPin& Pin) {
  if (!Processor) return;
  TKQMaster* M = Processor->Master;
  switch (Tag) {
    case 51: {
      TUpdateBracket B(M);
      TKQIOPort* Port = (Pin.IsInput ? Processor->Inputs : Processor->Outputs)[Pin.PortIndex];
      // The flag is flipped, so the same item mutes and unmutes; paintEvent shows it as the red
      // cross.
      Port->Disabled = !Port->Disabled;
      if (M) M->Compile();
      break;
    }
    case 52:
      if (!ShowPortProperties(Pin)) return;
      break;
    case 50: {
      const TKQIOPort* Port = Processor->Inputs[Pin.PortIndex];
      // The knob goes to the left of the module. NewFaderFor stops negative places at 0, so a
      // module at x = 40 asks for -45 and gets 0.
      TKQBAse* F = NewFaderFor(Pin.PortIndex, Processor->NodeX - 85, Processor->NodeY + 18, Port->Name, "");
      if (F && M) {
        TUpdateBracket B(M);
        M->Compile();
      }
      break;
    }
    default:
      return;
  }
  // A knob made by command 50 needs a node of its own on the canvas.
  Editor->CreateNodeControls();
  DrawNode();
  Changed();
}

namespace {
// A new knob takes the first free place of a grid over the level's panel,
// row by row, so that knobs made together stand side by side rather than
// on one spot.
void PlaceBesideOtherControls(const TKQList& Level, TKQGuiControl& Control) {
  constexpr Integer kMargin = 8, kGapX = 16, kGapY = 24;
  const Integer W = std::max<Integer>(Control.ControlWidth, 1), H = std::max<Integer>(Control.ControlHeight, 1);
  const Integer StepX = W + kGapX, StepY = H + kGapY;
  // At least one column, even when the panel is narrower than a knob. A panel of 400 and a knob of
  // 50 give (400 - 8) / 66 = 5 columns.
  const Integer Columns = std::max<Integer>(1, (Level.PanelWidth - kMargin) / StepX);
  auto Free = [&](Integer X, Integer Y) {
    for (const TKQBAse* M : Level.Modules) {
      const auto* G = dynamic_cast<const TKQGuiControl*>(M);
      if (!G || G == &Control) continue;
      const Integer GW = std::max<Integer>(G->ControlWidth, 1), GH = std::max<Integer>(G->ControlHeight, 1);
      // Two controls clash when they come closer than half a gap. With a control of width 50 at 8,
      // a knob at 74 is clear of it, since 74 is not below 8 + 50 + 8 = 66.
      if (X < G->PanelLeft + GW + kGapX / 2 && G->PanelLeft < X + W + kGapX / 2 && Y < G->PanelTop + GH + kGapY / 2 &&
          G->PanelTop < Y + H + kGapY / 2)
        return false;
    }
    return true;
  };
  // The number of controls bounds the places that can be taken.
  const Integer Places = Columns * (static_cast<Integer>(Level.Modules.size()) / Columns + 2);
  // With 5 columns and a step of 66, I = 6 is the second place of the second row, at X = 8 + 66 =
  // 74. If no place is free, the control stays where it is.
  for (Integer I = 0; I < Places; ++I) {
    const Integer X = kMargin + (I % Columns) * StepX, Y = kMargin + (I / Columns) * StepY;
    if (Free(X, Y)) {
      Control.SetPanelLeft(X);
      Control.SetPanelTop(Y);
      return;
    }
  }
}
}  // namespace

// Makes a knob on the module's level, gives it the port's range and connects it to that input. It
// does not compile, so that a caller making several knobs can do so once at the end. Input must be
// a valid index; null comes back when no knob could be added.
TKQBAse* TSignalProcessorControl::NewFaderFor(Integer Input, Integer X, Integer Y,
                                              const std::string& Caption,
                                              const std::string& Description) {
  const TKQIOPort* Port = Processor->Inputs[Input];
  TKQBAse* F = Processor->List->AddProcessor(kTypeFader, std::max(0, X), std::max(0, Y), "Knob");
  if (!F) return nullptr;
  TUpdateBracket B(Processor->Master);
  auto Set = [&](const char* Name, Double V, bool Int) {
    // Properties are found by name, and one the knob does not have is skipped.
    if (TSignalProcessorProperty* P = FindProperty(*F, Name)) {
      if (Int)
        P->IntValue = static_cast<Integer>(V);
      else
        P->FloatValue = V;
    }
  };
  Set("Type", Port->DisplayType, true);
  Set("Control Type", 3, true);
  Set("Min", Port->Minimum, false);
  Set("Max", Port->Maximum, false);
  Set("Value", Port->Default, false);
  Set("Increment", Port->Step, false);
  F->Caption = Caption;
  F->Description = Description;
  if (auto* G = dynamic_cast<TKQGuiControl*>(F)) {
    G->ApplyKnobLook();
    // Placed after the look is applied, because the search reads the control's width and height.
    PlaceBesideOtherControls(*Processor->List, *G);
  }
  // Called once all the values are set, so the knob takes them up together.
  F->PropertiesChanged();
  Processor->ConnectInput(Input, 0, F);
  // An open panel of the level shows the new knob at once.
  for (TKQPanelSink* S : Processor->List->Panels) S->AddPanelControl(*F);
  return F;
}

void TSignalProcessorControl::CreateFaders(bool AllInputs) {
  TKQMaster* M = Processor->Master;
  Integer k = 0;
  for (Integer i = 0; i < static_cast<Integer>(Processor->Inputs.size()); ++i) {
    const TKQIOPort* Port = Processor->Inputs[i];
    // Inactive inputs are passed over in both modes; connected ones only when AllInputs is false.
    if (!Port->Active || (!AllInputs && Port->LinkCount > 0)) continue;
    // k counts the inputs taken, not the ports, so skipped inputs leave no gap: the knobs stand at
    // NodeY + 4, + 22 and + 40.
    NewFaderFor(i, Processor->NodeX - 85, Processor->NodeY + 4 + 18 * k, Port->ShortName,
                Port->Description);
    ++k;
  }
  if (M) {
    TUpdateBracket B(M);
    M->NotifyDesignChanged();
    M->Compile();
  }
  Editor->CreateNodeControls();
  Changed();
}

void TSignalProcessorControl::Duplicate() {
  TKQList* L = Processor->List;
  TKQMaster* M = Processor->Master;
  // The way through a file needs a master to load into; without one, the plain copy below is used.
  if (Processor->TypeId == kTypeCustomProcessor && M) {
    DuplicateCustom();
    return;
  }
  TKQBAse* Copy = L->AddProcessor(Processor->TypeId, Processor->NodeX + 18, Processor->NodeY + 18);
  if (!Copy) return;
  {
    TUpdateBracket B(M);
    Copy->Name = Processor->Name;
    Copy->Caption = Processor->Caption;
    Copy->Description = Processor->Description;
    // The values are taken over only as a whole set; with lists of different length, the copy
    // keeps its own.
    if (Copy->Properties.size() == Processor->Properties.size()) Copy->Properties = Processor->Properties;
    Copy->PropertiesChanged();
    if (M) M->Compile();
  }
  Editor->CreateNodeControls();
  Changed();
}

// A custom processor goes through a design module file, so the copy takes
// its whole inner design; the file is a private temporary one.
void TSignalProcessorControl::DuplicateCustom() {
  TKQList* L = Processor->List;
  TKQMaster* M = Processor->Master;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::filesystem::path Temp =
      std::filesystem::temp_directory_path() /
      ("vorna-duplicate-" + std::to_string(QCoreApplication::applicationPid()) + ".tmp");
  std::string Error;
  TKQList One(nullptr);
  One.Modules.push_back(Processor);
  bool Ok = SaveDesignFile(One, Temp.string(), M, kDesignModuleFile, &Error) == 1;
  // One only borrows the module, which still belongs to L, so it is emptied before it goes out of
  // scope.
  One.Modules.clear();
  TKQBAse* Copy = nullptr;
  // Loads into the level of the original. Success also needs Copy to be set, since it is used
  // below without a further test.
  if (Ok) Ok = LoadDesignFile(*M, L, Temp.string(), kDesignModuleFile, &Copy, &Error) == 1 && Copy;
  std::error_code Ec;
  // Runs after success and failure alike; with the error code passed in, a failed removal does not
  // throw.
  std::filesystem::remove(Temp, Ec);
  // Restored before the error message, so the user does not answer it under a wait cursor.
  QApplication::restoreOverrideCursor();
  if (!Ok) {
    ShowErrorMessage("The processor cannot be duplicated : " + Error + " .");
    return;
  }
  {
    TUpdateBracket B(M);
    Copy->NodeX = Processor->NodeX + 16;
    Copy->NodeY = Processor->NodeY + 16;
    if (auto* C = dynamic_cast<TCustomSignalProcessor*>(Copy); C && C->InnerList) {
      // The inner panel moves as well, so that it does not cover the original's.
      C->InnerList->PanelLeft += 16;
      C->InnerList->PanelTop += 16;
    }
    M->Changed = 1;
    M->Compile();
  }
  Editor->CreateNodeControls();
  Changed();
}

// The module's properties dialog; on OK the module repairs its properties
// and the design recompiles.
void TSignalProcessorControl::ShowProperties() {
  // Processor is tested again after the dialog, which runs its own event loop in which the module
  // can go away.
  if (!Processor || !::ShowProcessorProperties(*Processor, this) || !Processor) return;
  {
    TUpdateBracket B(Processor->Master);
    Processor->PropertiesChanged();
    if (Processor->Master) Processor->Master->Compile();
  }
  // The dialog may have changed the description that serves as the hint.
  StoredHint = AnsiToQString(Processor->Description);
  setToolTip(StoredHint);
  DrawNode();
  Changed();
}

// A port's texts; a custom processor's port passes the change to the port
// module inside.
bool TSignalProcessorControl::ShowPortProperties(const TKQPin& Pin) {
  std::vector<TKQIOPort*>& Ports = Pin.IsInput ? Processor->Inputs : Processor->Outputs;
  // The pin was copied when the menu was built, so its index is checked against the present list.
  if (Pin.PortIndex < 0 || Pin.PortIndex >= static_cast<Integer>(Ports.size())) return false;
  // The leading :: picks the free function; without it, the name would mean this method. False
  // tells RunPortCommand to skip the redraw and the change mark.
  if (!::ShowPortProperties(*Ports[Pin.PortIndex], Pin.IsInput, this) || !Processor) return false;
  TUpdateBracket B(Processor->Master);
  if (Processor->TypeId == kTypeCustomProcessor)
    Processor->Notify(Processor, Pin.IsInput ? kqnInputToInner : kqnOutputToInner, 0, nullptr, 0, Pin.PortIndex);
  if (Processor->Master) Processor->Master->Compile();
  return true;
}
