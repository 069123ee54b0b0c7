/*
 * Shows a design's modules as node widgets on a large scrolling canvas, paints the wires between
 * them and turns mouse input into selections, hints and menu commands. AttachList switches
 * designs: it frees the nodes of the old list before making those of the new one. Each paint
 * rebuilds the Wires records, and hit tests read these, so they match what was last drawn. A mouse
 * press leaves ClickPos, and on a wire SelectedWire, for the menu command that may follow.
 * Commands that add or remove modules or wires end in DesignEdited, which drops the old records
 * and brings the nodes up to date.
 */
#include "designer/ui/structure/kqstructureeditor.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "designer/ui/structure/kqcolorsdialog.h"
#include "designer/ui/structure/kqnodecontrol.h"
#include "foundation/app/vornaapp.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/qnforms.h"
#include "modular/kqdesignfile.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"

// ---- Canvas ----------------------------------------------------------------------------

TKQStructureCanvas::TKQStructureCanvas(TKQStructureEditor* Editor) : QWidget(Editor), FEditor(Editor) {
  setObjectName("Canvas");
  // Move events are needed with no button held, for the hints over wires.
  setMouseTracking(true);
  // CanvasPaint fills the background itself.
  setAutoFillBackground(false);
}

void TKQStructureCanvas::paintEvent(QPaintEvent*) {
  QPainter P(this);
  FEditor->CanvasPaint(P);
}

void TKQStructureCanvas::mousePressEvent(QMouseEvent* E) {
  // Positions are passed on in canvas coordinates, the same ones the nodes use, so the scroll
  // position does not matter to the editor.
  FEditor->CanvasMouseDown(E->button(), E->position().toPoint());
}

void TKQStructureCanvas::mouseMoveEvent(QMouseEvent* E) {
  FEditor->CanvasMouseMove(E->buttons(), E->position().toPoint());
}

void TKQStructureCanvas::mouseReleaseEvent(QMouseEvent*) { FEditor->CanvasMouseUp(); }

// ---- Editor ----------------------------------------------------------------------------

TKQStructureEditor::TKQStructureEditor(QWidget* Parent) : QScrollArea(Parent) {
  setObjectName("TKQStructureEditor");
  FCanvas = new TKQStructureCanvas(this);
  FCanvas->resize(kVirtualSize, kVirtualSize);
  setWidget(FCanvas);
  // Keeps the canvas at its virtual size instead of fitting it to the visible part.
  setWidgetResizable(false);
  ContextMenu = new QMenu(this);
  ContextMenu->setObjectName("fStructureMenu");
  // QMenu does not show the tool tips of its items unless told to.
  ContextMenu->setToolTipsVisible(true);
  NodeMenu = new QMenu(this);
  NodeMenu->setObjectName("fKQControlsMenu");
  NodeMenu->setToolTipsVisible(true);
  setFocusPolicy(Qt::StrongFocus);
}

// Frees the nodes before Qt would delete them as children, so that no module is left pointing to a
// dead node. The list must still exist here, or List must have been set to null.
TKQStructureEditor::~TKQStructureEditor() { FreeNodeControls(); }

// Colours are fetched on every call, so changed settings show with the next paint. An index out of
// range is clamped: -1 gives the first colour and 99 the last.
QColor TKQStructureEditor::StructureColor(int Index) {
  TStructureColors C{};
  if (VornaApp) {
    VornaApp->GetStructureColors(C);
  } else {
    static const Integer Fallback[kStructureColorCount] = {clBtnFace, clBtnFace, clBtnText, 255,
                                                           16711680, clBtnText, clInactiveCaption,
                                                           clActiveCaption, clCaptionText,
                                                           clInactiveCaptionText, clBtnText};
    std::copy(std::begin(Fallback), std::end(Fallback), C);
  }
  return ColorToQColor(C[std::clamp(Index, 0, kStructureColorCount - 1)]);
}

QFont TKQStructureEditor::StructureFont() {
  QFont F;
  if (VornaApp) {
    F = QFont(AnsiToQString(VornaApp->StructureFont.Name));
    // Sizes below 6 points are raised to 6.
    F.setPointSize(std::max<Integer>(6, VornaApp->StructureFont.Size));
  } else {
    F.setPointSize(8);
  }
  return F;
}

// The old nodes go first, because FreeNodeControls walks the list that List still points to.
// Passing null for the list leaves an empty canvas.
void TKQStructureEditor::AttachList(TKQList* L, TKQMaster* M) {
  FreeNodeControls();
  List = L;
  Master = M;
  CreateNodeControls();
  BuildContextMenu(false);
  if (OnChange) OnChange();
  FCanvas->update();
}

TSignalProcessorControl* TKQStructureEditor::NodeOf(TKQBAse* Module) const {
  return Module ? dynamic_cast<TSignalProcessorControl*>(Module->NodeControl) : nullptr;
}

// Skips modules that already have a node control, so it can be called after any edit to fill in
// what is lacking.
void TKQStructureEditor::CreateNodeControls() {
  if (!List) return;
  for (TKQBAse* M : List->Modules) {
    if (M->NodeControl) continue;
    auto* N = new TSignalProcessorControl(this, M, FCanvas);
    // A child widget made after its parent became visible stays hidden until it is shown.
    N->show();
  }
  FCanvas->update();
}

void TKQStructureEditor::FreeNodeControls() {
  if (!List) return;
  for (TKQBAse* M : List->Modules) {
    if (TSignalProcessorControl* N = NodeOf(M)) {
      // Both pointers are cleared before the delete, so neither side can reach the other while the
      // node is destroyed.
      M->NodeControl = nullptr;
      N->Processor = nullptr;
      delete N;
    }
    // Done for modules without a node too, so no selection is left over when the list is shown
    // again.
    M->Selected = 0;
  }
}

// DrawNode may change sizes and pin places, and the wires end at the pins, so the canvas is
// painted again as well.
void TKQStructureEditor::RefreshNodes() {
  if (!List) return;
  for (TKQBAse* M : List->Modules)
    if (TSignalProcessorControl* N = NodeOf(M)) N->DrawNode();
  FCanvas->update();
}

void TKQStructureEditor::ClearSelection() {
  if (!List) return;
  for (TKQBAse* M : List->Modules) M->SetSelected(0);
}

// Except is left where it is even when selected; with null every selected node moves.
void TKQStructureEditor::MoveSelection(Integer DX, Integer DY, TSignalProcessorControl* Except) {
  if (!List) return;
  for (TKQBAse* M : List->Modules)
    if (TSignalProcessorControl* N = NodeOf(M); N && N != Except && M->Selected) N->MoveBy(DX, DY);
}

TKQBAse* TKQStructureEditor::FindProcessorAt(QPoint P) {
  if (!List) return nullptr;
  for (TKQBAse* M : List->Modules)
    if (TSignalProcessorControl* N = NodeOf(M)) {
      const QRect R = N->geometry();
      // QRect::right is left + width - 1, so the + 1 takes in one more column: a node at x 10 with
      // width 55 is hit from 10 to 65. Where nodes overlap, the first in list order wins.
      if (R.left() <= P.x() && P.x() <= R.right() + 1 && R.top() <= P.y() && P.y() <= R.bottom() + 1)
        return M;
    }
  return nullptr;
}

void TKQStructureEditor::DesignEdited() {
  // The wires are drawn again with the next paint; none of the old ones
  // may be hit meanwhile.
  Wires.clear();
  // New nodes are made before the refresh, so that it lays them out too.
  CreateNodeControls();
  RefreshNodes();
  if (OnChange) OnChange();
}

// ---- Painting --------------------------------------------------------------------------

void TKQStructureEditor::CanvasPaint(QPainter& P) {
  // An empty clip rectangle means no clip is set, and then the whole canvas is filled.
  P.fillRect(P.clipBoundingRect().isEmpty() ? FCanvas->rect() : P.clipBoundingRect().toRect(),
             StructureColor(0));
  DrawWires(P);
  // Drawn after the wires to lie on top of them. The rectangle is normalised because the band may
  // be dragged up or to the left.
  if (RubberBand && !SelectionRect.isNull()) {
    P.setPen(QPen(StructureColor(1).darker(200), 1, Qt::DashLine));
    P.setBrush(Qt::NoBrush);
    P.drawRect(SelectionRect.normalized());
  }
  if (DragLineShown) {
    P.setPen(QPen(StructureColor(5), 2));
    P.drawLine(DragFrom, DragTo);
  }
}

// Walks the output links only, so a wire is drawn once although its input end holds a link as
// well. Every wire drawn also leaves a record for FindWireAt.
void TKQStructureEditor::DrawWires(QPainter& P) {
  Wires.clear();
  if (!List) return;
  const QColor Background = StructureColor(0);
  for (TKQBAse* M : List->Modules) {
    TSignalProcessorControl* From = NodeOf(M);
    if (!From) continue;
    for (Integer o = 0; o < static_cast<Integer>(M->Outputs.size()); ++o)
      for (const TKQLink& L : M->Outputs[o]->Links) {
        TKQBAse* T = L.Module;
        TSignalProcessorControl* To = NodeOf(T);
        // A null target also ends here, as it has no node. After this line the port index is valid
        // for the target's inputs.
        if (!To || L.OtherPort < 0 || L.OtherPort >= static_cast<Integer>(T->Inputs.size())) continue;
        TKQWireRecord W;
        if (!To->GetPinPoint(L.OtherPort, true, W.InputPoint) || !From->GetPinPoint(o, false, W.OutputPoint))
          continue;
        W.Source = M;
        W.OutputIndex = o;
        W.Target = T;
        W.InputIndex = L.OtherPort;
        W.Hint = AnsiToQString(M->Caption) + "-->>" + AnsiToQString(T->Caption);
        const TKQIOPort& In = *T->Inputs[L.OtherPort];
        const bool Critical = In.CriticalInput || In.CriticalPath;
        // The first match decides: loop, then critical, then resolved, and colour 2 for an
        // unresolved source. An input that is both on a loop and critical is thus drawn as a loop.
        const QColor C = In.OnLoop      ? StructureColor(3)
                         : Critical       ? StructureColor(4)
                         : In.SourceResolved ? StructureColor(5)
                                             : StructureColor(2);
        // Wires at a selected module are 2 pixels wide; the pen goes back to 1 for the marks.
        P.setPen(QPen(C, (M->Selected || T->Selected) ? 2 : 1));
        P.drawLine(W.InputPoint, W.OutputPoint);
        P.setPen(QPen(C, 1));
        P.setBrush(Background);
        const int x = W.InputPoint.x(), y = W.InputPoint.y();
        // Marks the input end: "Z^" for feedback, an ellipse for critical, a cross for unresolved,
        // nothing for resolved. The empty loop branch keeps a looped input from getting one of the
        // later marks.
        if (In.FeedbackInput) {
          P.setPen(StructureColor(3));
          const QFontMetrics Fm(StructureFont());
          P.setFont(StructureFont());
          P.drawText(QPoint(x - Fm.horizontalAdvance("Z^") - 1, y - Fm.height() / 2 + Fm.ascent()), "Z^");
        } else if (In.OnLoop) {
        } else if (Critical) {
          P.setPen(StructureColor(4));
          P.drawEllipse(QRect(QPoint(x - 4, y - 3), QPoint(x + 4, y + 3)));
        } else if (!In.SourceResolved) {
          P.setPen(StructureColor(2));
          // The cross ends at the pin: for an input point at (100, 50) it spans x 95 to 100 and y
          // 47 to 53.
          P.drawLine(x - 5, y - 3, x, y + 3);
          P.drawLine(x - 5, y + 3, x, y - 3);
        }
        P.setBrush(Qt::NoBrush);
        Wires.push_back(W);
      }
  }
}

// A point within 2 pixels of a wire, walked only inside its bounding box.
const TKQWireRecord* TKQStructureEditor::FindWireAt(QPoint Pt) const {
  // The result points into Wires and is good only until the next paint or DesignEdited; copy the
  // record to keep it.
  const int X = Pt.x(), Y = Pt.y();
  for (const TKQWireRecord& W : Wires) {
    const int x1 = W.InputPoint.x(), y1 = W.InputPoint.y();
    const int x2 = W.OutputPoint.x(), y2 = W.OutputPoint.y();
    const int MinX = std::min(x1, x2), MaxX = std::max(x1, x2);
    const int MinY = std::min(y1, y2), MaxY = std::max(y1, y2);
    if (X < MinX || X > MaxX || Y < MinY || Y > MaxY) continue;
    // The box of a level or upright wire is the wire itself, so being inside is a hit. This also
    // keeps the slope below from dividing by zero.
    if (x1 == x2 || y1 == y2) return &W;
    // Distances are taken from the input end, so wires in all four directions are tested as one
    // line rising from zero.
    const int DX = std::abs(X - x1), DY = std::abs(Y - y1);
    const double Slope = double(MaxY - MinY) / double(MaxX - MinX);
    double Acc = 0;
    // For a wire from (0, 0) to (100, 50) and the point (40, 21) the slope is 0.5; at i = 39 the
    // rounded height is 20, within the limits of both axes, so it is a hit. The point (40, 30)
    // matches no step.
    for (int i = 0; i <= MaxX - MinX; ++i, Acc += Slope) {
      const long R = std::lround(Acc);
      if (DX - 2 < i && i < DX + 2 && DY - 2 < R && R < DY + 2) return &W;
      // Both values only grow, so once past the point no later step can match.
      if (i > DX + 2 || R > DY + 2) break;
    }
  }
  return nullptr;
}

// ---- Mouse -----------------------------------------------------------------------------

void TKQStructureEditor::CanvasMouseDown(Qt::MouseButton Button, QPoint P) {
  MouseIsDown = true;
  // Anchor of the rubber band, and the place where a module chosen from the menu is put.
  ClickPos = P;
  setFocus();
  if (Button == Qt::LeftButton) {
    // A fresh press: a menu command chosen before has no mouse-up to swallow.
    MenuActionDone = false;
    // The press alone changes no selection; that starts with the first move.
    RubberBand = true;
    SelectionRect = QRect(P, P);
    return;
  }
  if (Button != Qt::RightButton) return;
  if (const TKQWireRecord* W = FindWireAt(P)) {
    // Copied, because the menu command runs later and a paint in between rebuilds Wires.
    SelectedWire = *W;
    BuildContextMenu(true);
  } else {
    BuildContextMenu(false);
  }
  if (OnChange) OnChange();
  ContextMenu->popup(FCanvas->mapToGlobal(P));
}

void TKQStructureEditor::CanvasMouseMove(Qt::MouseButtons Buttons, QPoint P) {
  if (MouseIsDown && Buttons != Qt::NoButton) {
    // A menu command was chosen since the press, so that press is over. This move only clears the
    // flags and is otherwise ignored.
    if (MenuActionDone) {
      MouseIsDown = MenuActionDone = false;
      return;
    }
    if (RubberBand) {
      SelectionRect = QRect(ClickPos, P);
      SelectInRect();
      FCanvas->update();
    }
    return;
  }
  if (const TKQWireRecord* W = FindWireAt(P)) {
    FCanvas->setToolTip(W->Hint);
    QToolTip::showText(FCanvas->mapToGlobal(P), W->Hint, FCanvas);
  } else {
    FCanvas->setToolTip(QString());
  }
}

// Only the band goes; the selection made during the drag stays.
void TKQStructureEditor::CanvasMouseUp() {
  MouseIsDown = RubberBand = false;
  SelectionRect = QRect();
  FCanvas->update();
}

// Corners on the band's right or bottom edge are outside it.
void TKQStructureEditor::SelectInRect() {
  if (!List) return;
  const int L = std::min(SelectionRect.left(), SelectionRect.right());
  const int R = std::max(SelectionRect.left(), SelectionRect.right());
  const int T = std::min(SelectionRect.top(), SelectionRect.bottom());
  const int B = std::max(SelectionRect.top(), SelectionRect.bottom());
  // Tests the top left corner of each node only. A band dragged from (200, 150) to (50, 40) takes
  // in a node at (50, 40) but not one at (200, 60). Modules outside are deselected, so the
  // selection always follows the band as it shrinks.
  for (TKQBAse* M : List->Modules) {
    const bool In = L <= M->NodeX && M->NodeX < R && T <= M->NodeY && M->NodeY < B;
    if (bool(M->Selected) != In) {
      M->SetSelected(In);
      if (TSignalProcessorControl* N = NodeOf(M)) N->update();
    }
  }
}

// ---- Menu commands ---------------------------------------------------------------------

void TKQStructureEditor::AddModuleFromMenu(QAction* Item) {
  MenuActionDone = true;
  if (!List) return;
  std::string Error;
  // Menu texts double an ampersand, as Qt takes a single one for a shortcut mark: "Gain && Mix"
  // becomes the caption "Gain & Mix".
  const QString Caption = Item->text().replace("&&", "&");
  if (!List->AddProcessor(Item->data().toInt(), ClickPos.x(), ClickPos.y(), QStringToAnsi(Caption), &Error)) {
    ShowErrorMessage(Error.empty() ? "The module cannot be added ." : Error + " .");
    return;
  }
  DesignEdited();
}

void TKQStructureEditor::DeleteWire() {
  MenuActionDone = true;
  TKQWireRecord W = SelectedWire;
  if (!W.Source || !W.Target || !List) return;
  // The record may be older than the design: both ends must still be here.
  const auto Has = [&](TKQBAse* M) { return std::find(List->Modules.begin(), List->Modules.end(), M) != List->Modules.end(); };
  // The modules are looked up by address alone, so a deleted one is never read. Only then may the
  // target's inputs be used.
  if (!Has(W.Source) || !Has(W.Target) || W.InputIndex >= static_cast<Integer>(W.Target->Inputs.size())) return;
  const std::vector<TKQLink>& Links = W.Target->Inputs[W.InputIndex]->Links;
  // The ports may have been rewired since the record was made, so this very link must still exist.
  if (std::none_of(Links.begin(), Links.end(),
                   [&](const TKQLink& K) { return K.Module == W.Source && K.OtherPort == W.OutputIndex; }))
    return;
  if (Master) Master->BeginUpdate();
  // A link is held at both ends, so both must be removed, and before the compile.
  W.Target->RemoveInputLink(W.InputIndex, W.OutputIndex, W.Source);
  W.Source->RemoveOutputLink(W.InputIndex, W.OutputIndex, W.Target);
  if (Master) {
    Master->Compile();
    Master->Changed = 1;
    Master->EndUpdate();
  }
  // A second call without a newly picked wire then ends at the first test.
  SelectedWire = {};
  DesignEdited();
}

// Both ways of getting a module end in the same placing and compile. Module stays null when the
// dialog gives none, and then nothing is changed.
void TKQStructureEditor::InsertModuleFile(const std::string& FileName, bool WithDialog) {
  MenuActionDone = true;
  if (!List || !Master) return;
  TKQBAse* Module = nullptr;
  if (WithDialog) {
    Module = Master->InsertDesignModule(*List);
  } else {
    std::error_code Ec;
    // The overload with an error code does not throw; a file that is gone is passed over without a
    // message.
    if (!std::filesystem::exists(FileName, Ec)) return;
    std::string Error;
    if (!LoadDesignFile(*Master, List, FileName, kDesignModuleFile, &Module, &Error)) {
      ShowErrorMessage("Cannot open \"" + FileName + "\" : " + Error + " .");
      return;
    }
  }
  if (!Module) return;
  Master->BeginUpdate();
  Module->NodeX = ClickPos.x();
  Module->NodeY = ClickPos.y();
  Master->Compile();
  Master->Changed = 1;
  Master->EndUpdate();
  DesignEdited();
}

void TKQStructureEditor::OpenDesignModule() { InsertModuleFile("", true); }

void TKQStructureEditor::AddLibraryModule(const std::string& FileName) { InsertModuleFile(FileName, false); }

void TKQStructureEditor::ClearDescriptions() {
  MenuActionDone = true;
  if (!List) return;
  List->ClearDescriptions();
  // Each node keeps its own copy of the description as hint and tool tip, so these are set again.
  // Neither ports nor links change, so nothing is compiled.
  for (TKQBAse* M : List->Modules)
    if (TSignalProcessorControl* N = NodeOf(M)) N->StoredHint = AnsiToQString(M->Description), N->setToolTip(N->StoredHint);
  if (Master) Master->Changed = 1;
}

void TKQStructureEditor::ApplyStructureColorPreset(int Preset) {
  MenuActionDone = true;
  // Views are repainted only when the preset was applied.
  if (VornaApp && ApplyStructureColorPresetOf(*VornaApp, Preset)) RepaintStructureViews();
}

void TKQStructureEditor::ShowStructureColors() {
  MenuActionDone = true;
  if (!VornaApp) return;
  // A handler set on the application takes precedence over the built-in dialog. The views are
  // repainted in either case.
  if (VornaApp->OnShowStructureColorsDialog)
    VornaApp->ShowStructureColorsDialog();
  else
    ShowStructureColorsDialog(*VornaApp, this);
  RepaintStructureViews();
}
