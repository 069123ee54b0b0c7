/*
 * Shows the levels of a design as nested panel widgets. The editor makes the root panel and hands
 * it to the list, which fills it through AddChildPanel and AddPanelControl; each child panel works
 * on the list of its own level. A panel paints its background into a cached image, rebuilt when it
 * is marked stale or its size changes, and child panels copy from their parent's image. Dragging
 * and menu commands change the list, mark the master as changed and bring the open panels into
 * step.
 */
#include "designer/ui/panel/panel.h"

#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

#include "designer/ui/panel/panelcontrol.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/panel/panelpickers.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/ui/controls/qngraphics.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/panel/kqguicontrol.h"

namespace {

// Kind 1 looks lowered (shadow at the top left), 2 raised (highlight there); other values draw
// nothing. Width is the number of nested one-pixel frames.
void DrawBevel(QPainter& P, QRect R, Byte Kind, int Width) {
  if (Kind != 1 && Kind != 2) return;
  const QColor Hi = ToQColor(SysColor::BtnHighlight), Lo = ToQColor(SysColor::BtnShadow);
  const QColor TL = Kind == 2 ? Hi : Lo, BR = Kind == 2 ? Lo : Hi;
  for (int i = 0; i < Width; ++i) {
    const QRect Q = R.adjusted(i, i, -i - 1, -i - 1);
    P.setPen(TL);
    P.drawLine(Q.topLeft(), Q.topRight());
    P.drawLine(Q.topLeft(), Q.bottomLeft());
    // Drawn second, so the corners shared by both colours take the bottom-right one.
    P.setPen(BR);
    P.drawLine(Q.bottomLeft(), Q.bottomRight());
    P.drawLine(Q.topRight(), Q.bottomRight());
  }
}

}  // namespace

TKQPanel::TKQPanel(QWidget* Parent) : QWidget(Parent) {
  setObjectName("KQPanel");
  // Moves must arrive without a button held, because hovering is what picks the resize mode for
  // the next drag.
  setMouseTracking(true);
  setAutoFillBackground(false);
}

TKQPanel::~TKQPanel() {
  // Controls first (they take their labels), then the list forgets us.
  for (TKQPanelControl* C : Controls()) delete C;
  if (List) List->RemovePanel(this);
}

// Returns a copy of the direct children, so the destructor can delete controls while looping.
// Controls inside child panels are not included.
std::vector<TKQPanelControl*> TKQPanel::Controls() const {
  std::vector<TKQPanelControl*> Out;
  for (QObject* O : children())
    if (auto* C = qobject_cast<TKQPanelControl*>(O)) Out.push_back(C);
  return Out;
}

bool TKQPanel::HasControlFor(const TKQBAse* Module) const {
  for (TKQPanelControl* C : Controls())
    if (C->ShownModule == Module) return true;
  return false;
}

void TKQPanel::SetLocked(bool Value) {
  Locked = Value;
  // A resize cursor left from hovering would otherwise stay on a locked panel.
  if (Locked) unsetCursor();
  for (QObject* O : children()) {
    if (auto* C = qobject_cast<TKQPanelControl*>(O)) C->SetLocked(Value);
    if (auto* P = qobject_cast<TKQPanel*>(O)) P->SetLocked(Value);
  }
}

// Room taken by the bevels: with BevelWidth 2 it is 4 for both, 2 for one and 0 for none.
int TKQPanel::Inset() const {
  if (!List) return 0;
  const TKQPanelAppearance& A = List->Header.Appearance;
  return (A.BevelInner ? A.BevelWidth : 0) + (A.BevelOuter ? A.BevelWidth : 0);
}

void TKQPanel::ApplyAppearance() {
  if (!List) return;
  const TKQPanelAppearance& A = List->Header.Appearance;
  setFont(ToQFont(A.Font));
  Redraw();
  for (TKQPanelControl* C : Controls()) {
    C->Relayout();
    C->Rebuild();
  }
}

void TKQPanel::UpdateBounds() {
  if (!List) return;
  // The root stays where the editor puts it, so its stored position is not applied.
  if (!IsRoot && (x() != List->PanelLeft || y() != List->PanelTop)) move(List->PanelLeft, List->PanelTop);
  if (width() != List->PanelWidth || height() != List->PanelHeight)
    resize(std::max<Integer>(4, List->PanelWidth), std::max<Integer>(4, List->PanelHeight));
}

void TKQPanel::Redraw() {
  NeedsRedraw = true;
  update();
}

void TKQPanel::resizeEvent(QResizeEvent*) { Redraw(); }

// Grows the panel, and never shrinks it, until its children fit, then does the same up the chain
// of parents. A child at x 150 that is 80 wide makes a panel of width 200 grow to 230.
void TKQPanel::GrowToFitChildren() {
  auto* Parent = qobject_cast<TKQPanel*>(parentWidget());
  int W = width(), H = height();
  for (QObject* O : children()) {
    auto* C = qobject_cast<QWidget*>(O);
    // Tests visibility relative to this panel, so children count even while the window itself is
    // not shown yet.
    if (!C || !C->isVisibleTo(this)) continue;
    W = std::max(W, C->x() + C->width());
    H = std::max(H, C->y() + C->height());
  }
  if (W != width() || H != height()) {
    resize(W, H);
    if (List) {
      List->PanelWidth = W;
      List->PanelHeight = H;
    }
  }
  if (Parent) Parent->GrowToFitChildren();
}

// ---- Sink ---------------------------------------------------------------------------------

void TKQPanel::SetPanelSize(Integer Width, Integer Height) {
  resize(std::max<Integer>(4, Width), std::max<Integer>(4, Height));
}

TKQPanelSink* TKQPanel::AddChildPanel(TKQList& Level) {
  auto* P = new TKQPanel(this);
  P->setObjectName("KQPanel" + QString::number(Level.EnclosingProcessor ? Level.EnclosingProcessor->ModuleId : 0));
  // Must be set before ApplyAppearance, which returns at once without a list.
  P->List = &Level;
  P->Editor = Editor;
  P->Locked = Locked;
  P->move(std::max<Integer>(0, Level.PanelLeft), std::max<Integer>(0, Level.PanelTop));
  P->resize(std::max<Integer>(4, Level.PanelWidth), std::max<Integer>(4, Level.PanelHeight));
  P->ApplyAppearance();
  // Qt keeps a child hidden when it is added to a parent that is already visible, so it has to be
  // shown explicitly.
  P->show();
  return P;
}

void TKQPanel::AddPanelControl(TKQBAse& Module) {
  // A second call for the same module does nothing, so callers may offer a module to panels that
  // already show it.
  if (HasControlFor(&Module)) return;
  auto* C = new TKQPanelControl(this);
  C->SetLocked(Locked);
  C->AttachToProcessor(Module);
  C->show();
}

void TKQPanel::Refresh() {
  UpdateBounds();
  ApplyAppearance();
}

// ---- Painting ------------------------------------------------------------------------------

void TKQPanel::PaintBackground(QPainter& P) {
  // Needs a list; RebuildBackground returns earlier without one. A transparent inner panel shows
  // its parent, while a transparent root has no parent panel to show and paints its own surface.
  const TKQPanelAppearance& A = List->Header.Appearance;
  const QRect R = rect();
  auto Gradient = [&](bool Clip) {
    P.save();
    if (Clip) P.setClipRegion(CreateShapeRegion(R, A.SurfaceShape));
    // Solid and any style beyond the hatches get the gradient, hatches a flat pattern, and bsClear
    // nothing. Gradient styles above fdNone are brought down to it.
    if (A.BrushStyle == bsSolid || A.BrushStyle > bsDiagCross) {
      P.setBrush(ToQColor(static_cast<TColor>(A.SurfaceColor)));
      PaintGradient(&P, R, static_cast<TFillDirection>(std::min<int>(A.GradientStyle, fdNone)),
                    static_cast<TColor>(A.GradientColor));
    } else if (A.BrushStyle != bsClear) {
      P.fillRect(R, QBrush(ToQColor(static_cast<TColor>(A.SurfaceColor)), QtBrushStyle(A.BrushStyle)));
    }
    P.restore();
  };
  auto ParentBackground = [&] {
    if (auto* Parent = qobject_cast<TKQPanel*>(parentWidget())) {
      // Copies the part of the parent's image that lies under this panel. Asking for the image
      // rebuilds a stale parent first, and so on up to the root.
      P.drawImage(QPoint(0, 0), Parent->BackgroundImage(), geometry());
    }
  };
  if (A.Transparent && !IsRoot) {
    ParentBackground();
  } else if (A.Transparent) {
    Gradient(false);
  } else {
    // The picture comes from the appearance returned here, but its style, transparency and
    // clipping shape come from this panel's own.
    const TKQPanelAppearance& PicOwner = List->GetEffectivePicture();
    QImage Pic;
    if (!PicOwner.Picture.empty())
      Pic = QImage::fromData(PicOwner.Picture.data(), static_cast<int>(PicOwner.Picture.size()));
    // Data that cannot be decoded gives a null image and is treated like no picture. This also
    // keeps the tiling steps below above zero.
    if (!Pic.isNull()) {
      if (IsRoot) Gradient(false);
      else {
        ParentBackground();
        if (A.PictureTransparent) Gradient(true);
      }
      P.save();
      if (!IsRoot) P.setClipRegion(CreateShapeRegion(R, A.SurfaceShape));
      if (A.PictureTransparent) Pic = TransparentPicture(Pic);
      // Style 1 stretches, 2 centres and anything else tiles. Centred, a picture 50 wide in a
      // panel of 200 starts at 75; one of 300 starts at -50 and is cut on both sides.
      switch (A.PictureStyle) {
        case 1: P.drawImage(R, Pic); break;
        case 2:
          P.drawImage(RoundToInt((R.width() - Pic.width()) / 2.0f),
                      RoundToInt((R.height() - Pic.height()) / 2.0f), Pic);
          break;
        default:
          for (int y = 0; y < R.height(); y += Pic.height())
            for (int x = 0; x < R.width(); x += Pic.width()) P.drawImage(x, y, Pic);
          break;
      }
      P.restore();
    } else if (IsRoot) {
      Gradient(false);
    } else {
      ParentBackground();
      Gradient(true);
    }
  }
  if (!IsRoot && List->EnclosingProcessor && A.TextAlign != 3) {
    const QString Text = QString::fromStdString(List->EnclosingProcessor->Caption);
    P.setFont(font());
    P.setPen(ToQColor(static_cast<TColor>(A.Font.Color)));
    const int In = Inset();
    const int TW = P.fontMetrics().horizontalAdvance(Text);
    // With width 200, text 60 and inset 4, the text starts at 6 by default, at 70 for TextAlign 1
    // and at 135 for 2. TextAlign 3 draws no caption.
    int X = In + 2;
    if (A.TextAlign == 1) X = width() / 2 - TW / 2;
    if (A.TextAlign == 2) X = width() - TW - In - 1;
    P.drawText(X, In + 2 + P.fontMetrics().ascent(), Text);
  }
}

void TKQPanel::RebuildBackground() {
  if (BackBitmap.size() != size()) BackBitmap = QImage(size(), QImage::Format_RGB32);
  // The fill comes first because the painting may leave gaps, as bsClear does.
  BackBitmap.fill(ToQColor(List ? static_cast<TColor>(List->Header.Appearance.SurfaceColor) : SysColor::BtnFace));
  NeedsRedraw = false;
  if (!List) return;
  QPainter P(&BackBitmap);
  PaintBackground(P);
}

const QImage& TKQPanel::BackgroundImage() {
  // The size is compared too, so a caller that asks before the resize event arrives still gets a
  // fitting image.
  if (NeedsRedraw || BackBitmap.size() != size()) {
    RebuildBackground();
    // The controls' backgrounds came from the old painting.
    for (TKQPanelControl* C : Controls()) C->Relayout();
  }
  return BackBitmap;
}

void TKQPanel::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.drawImage(0, 0, BackgroundImage());
  if (List) {
    const TKQPanelAppearance& A = List->Header.Appearance;
    QRect R = rect();
    // Bevels and border go over the image, not into it, so child panels that copy the image do not
    // pick them up. Each frame shrinks R for the next one.
    DrawBevel(P, R, A.BevelOuter, A.BevelWidth);
    if (A.BevelOuter) R = R.adjusted(A.BevelWidth, A.BevelWidth, -A.BevelWidth, -A.BevelWidth);
    if (A.BorderStyle == 1 && A.BorderWidth > 0) {
      P.setPen(QPen(ToQColor(static_cast<TColor>(A.SurfaceColor)), A.BorderWidth));
      P.setBrush(Qt::NoBrush);
      // The pen is centred on its path, so the path moves inwards: with BorderWidth 3, by 1 at the
      // left and top and by 2 at the right and bottom, where drawRect reaches one pixel further.
      P.drawRect(R.adjusted(A.BorderWidth / 2, A.BorderWidth / 2, -(A.BorderWidth + 1) / 2, -(A.BorderWidth + 1) / 2));
      R = R.adjusted(A.BorderWidth, A.BorderWidth, -A.BorderWidth, -A.BorderWidth);
    }
    DrawBevel(P, R, A.BevelInner, A.BevelWidth);
  }
}

// ---- Mouse ---------------------------------------------------------------------------------

void TKQPanel::mousePressEvent(QMouseEvent* E) {
  if (E->button() == Qt::RightButton) {
    if (MouseIsDown) return;
    QMenu* M = BuildPopupMenu(E->position().toPoint());
    // A new menu is made per right click with the panel as parent; without this they would pile up
    // until the panel goes.
    M->setAttribute(Qt::WA_DeleteOnClose);
    M->popup(E->globalPosition().toPoint());
    return;
  }
  MouseIsDown = true;
  DownX = E->position().toPoint().x();
  DownY = E->position().toPoint().y();
}

// Without a drag it picks ResizeMode from the edge under the pointer; with one it applies the mode
// picked last. Mode 12 moves the whole panel.
void TKQPanel::mouseMoveEvent(QMouseEvent* E) {
  const QPoint Pt = E->position().toPoint();
  if (Locked) {
    unsetCursor();
    return;
  }
  if (!MouseIsDown || !(E->buttons() & Qt::LeftButton)) {
    // The root panel only sizes by its right and bottom edges; inner
    // panels also move.
    if (Pt.x() <= 4 && !IsRoot) { setCursor(Qt::SizeHorCursor); ResizeMode = 1; }
    else if (Pt.x() > width() - 8) { setCursor(Qt::SizeHorCursor); ResizeMode = 2; }
    else if (Pt.y() <= 4 && !IsRoot) { setCursor(Qt::SizeVerCursor); ResizeMode = 3; }
    else if (Pt.y() > height() - 8) { setCursor(Qt::SizeVerCursor); ResizeMode = 4; }
    else { unsetCursor(); ResizeMode = 12; }
    return;
  }
  if (IsRoot && ResizeMode != 2 && ResizeMode != 4) return;
  raise();
  const QPoint OnParent = mapToParent(Pt);
  int L = x(), T = y(), W = width(), H = height();
  // Subtracting the grab point keeps it under the pointer: grabbed at x 10 with the pointer at 135
  // in the parent, the panel goes to 125.
  const int NL = OnParent.x() - DownX, NT = OnParent.y() - DownY;
  switch (ResizeMode) {
    case 1: L = NL; break;
    case 3: T = NT; break;
    case 2: W = Pt.x(); break;
    case 4: H = Pt.y(); break;
    default: L = NL; T = NT; break;
  }
  W = std::max(W, 4);
  H = std::max(H, 4);
  L = std::max(L, 0);
  T = std::max(T, 0);
  const Integer Grid = TKQPanelControl::GridSize();
  // Just the values that changed go to the grid, so dragging one edge does not shift the others of
  // a panel that was off the grid.
  if (L != x()) L = RaiseToGrid(L, Grid);
  if (T != y()) T = RaiseToGrid(T, Grid);
  if (W != width()) W = RaiseToGrid(W, Grid);
  if (H != height()) H = RaiseToGrid(H, Grid);
  // A move that ends on the same geometry must not mark the design as changed.
  if (L == x() && T == y() && W == width() && H == height()) return;
  setGeometry(L, T, W, H);
  if (List) {
    if (!IsRoot) {
      List->PanelLeft = L;
      List->PanelTop = T;
    }
    List->PanelWidth = W;
    List->PanelHeight = H;
    if (List->Master) List->Master->Changed = 1;
    List->Root()->RefreshPanels();
  }
  if (auto* Parent = qobject_cast<TKQPanel*>(parentWidget())) Parent->GrowToFitChildren();
  Redraw();
}

void TKQPanel::mouseReleaseEvent(QMouseEvent*) { MouseIsDown = false; }

// ---- Menu ----------------------------------------------------------------------------------

void TKQPanel::AddControlFromMenu(Integer TypeId, const QString& Caption, const QPoint& At) {
  if (!List) return;
  auto* Rnd = QRandomGenerator::global();
  // The two numbers lie between 10 and 49; the place on the panel is the clicked point, set below.
  TKQBAse* M = List->AddProcessor(TypeId, 10 + Rnd->bounded(40), 10 + Rnd->bounded(40), Caption.toStdString());
  if (!M) return;
  if (auto* G = dynamic_cast<TKQGuiControl*>(M)) {
    G->SetPanelLeft(At.x());
    G->SetPanelTop(At.y());
  } else {
    M->PanelX = At.x();
    M->PanelY = At.y();
  }
  // Every open panel of the level shows the new control.
  for (TKQPanelSink* S : List->Panels) S->AddPanelControl(*M);
  // Passing no exception makes all the controls of the module take the position just set,
  // including any that existed before it.
  MovePanelControls(*M, nullptr);
}

// A locked panel, or one without a list, gets just the preset entries. The actions test List again
// because it may be cleared while the menu is open.
QMenu* TKQPanel::BuildPopupMenu(const QPoint& At) {
  auto* M = new QMenu(this);
  M->setObjectName("PanelMenu");
  M->setToolTipsVisible(true);
  if (!Locked && List) {
    connect(M->addAction(QStringLiteral("Appearance")), &QAction::triggered, this, [this] {
      if (List && EditPanelProperties(*List, this) && List->Master) List->Master->Changed = 1;
    });
    connect(M->addAction(QStringLiteral("Grid Size")), &QAction::triggered, this, [] {
      if (VornaApp) VornaApp->PromptGridSize();
    });
    connect(M->addAction(QStringLiteral("Align all controls to grid")), &QAction::triggered, this, [this] {
      if (!List) return;
      const Integer G = TKQPanelControl::GridSize();
      for (TKQBAse* Mod : List->Modules)
        if (auto* C = dynamic_cast<TKQGuiControl*>(Mod)) C->SnapToGrid(G);
      // The modules and the panel are snapped in the list first; the widgets then follow the new
      // positions.
      List->SnapPanelToGrid(G);
      for (TKQBAse* Mod : List->Modules) MovePanelControls(*Mod, nullptr);
      List->RefreshPanels();
      if (List->Master) List->Master->Changed = 1;
    });
    connect(M->addAction(QStringLiteral("Control Orders To Midi Numbers")), &QAction::triggered, this,
            [this] {
              if (!List) return;
              List->MidiNumbersFromControlOrder();
              if (List->Master) List->Master->Changed = 1;
            });
    QMenu* Cat = M->addMenu(QStringLiteral("Panel Controls"));
    Cat->setObjectName("miPanelControls");
    // The catalogue's own panel-control list, as the structure editor offers it.
    BuildPanelControlMenu(Cat, [this, At](QAction* A) {
      // Menu texts double an ampersand to show it, so "A && B" becomes the caption "A & B" again.
      AddControlFromMenu(A->data().toInt(), A->text().replace(QStringLiteral("&&"), QStringLiteral("&")), At);
    });
    const std::string& Web = List->Header.Appearance.WebAddress;
    QAction* WebA = M->addAction(Web.empty() ? QStringLiteral("Web Address")
                                             : QStringLiteral("Web Address : \"%1\"").arg(QString::fromStdString(Web)));
    WebA->setToolTip(QStringLiteral("Set web address for web enabled labels"));
    connect(WebA, &QAction::triggered, this, [this] {
      if (List && EditListWebAddress(*List, this) && List->Master) List->Master->Changed = 1;
    });
    connect(M->addAction(QStringLiteral("Send to back")), &QAction::triggered, this, [this] { lower(); });
  }
  QMenu* Presets = M->addMenu(QStringLiteral("Presets"));
  Presets->setObjectName("miPresets");
  Presets->menuAction()->setToolTip(QStringLiteral("Presets for this panel"));
  if (List) {
    std::vector<std::string> Names;
    List->GetPresetNames(Names);
    for (const std::string& N : Names)
      connect(Presets->addAction(QString::fromStdString(N)), &QAction::triggered, this, [this, N] {
        // Remembered so that Save Preset offers this name. N is captured by value, as the list of
        // names is gone when the action runs.
        PresetName = N;
        if (List && List->ApplyPreset(N) && List->Master) List->Master->Changed = 1;
      });
  }
  QAction* Save = M->addAction(QStringLiteral("Save Preset"));
  Save->setToolTip(QStringLiteral("Save preset for this panel"));
  connect(Save, &QAction::triggered, this, [this] {
    std::string Name = PresetName;
    if (!List || !PanelInputQuery("Preset Name", "Enter Preset name", Name, this)) return;
    if (List->StorePreset(Name) && List->Master) List->Master->Changed = 1;
  });
  return M;
}

// ---- Editor -------------------------------------------------------------------------------

TKQPanelEditor::TKQPanelEditor(QWidget* Parent) : QScrollArea(Parent) {
  setObjectName("PanelEditor");
  // The root keeps the size its list stores; a resizable widget would be stretched to the
  // viewport.
  setWidgetResizable(false);
  QPalette Pal = palette();
  Pal.setColor(QPalette::Window, Qt::black);
  setPalette(Pal);
  setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
  viewport()->setPalette(Pal);
}

// The root's fields are set before the list fills it, because child panels copy Editor and Locked
// from their parent. setWidget takes ownership and deletes an earlier root.
void TKQPanelEditor::BuildPanel() {
  if (!List) return;
  FRoot = new TKQPanel();
  FRoot->setObjectName("RootPanel");
  FRoot->IsRoot = true;
  FRoot->List = List;
  FRoot->Editor = this;
  FRoot->move(0, 0);
  FRoot->ApplyAppearance();
  List->BuildPanel(*FRoot, true);
  setWidget(FRoot);
}

void TKQPanelEditor::SetLocked(bool Value) {
  if (FRoot) FRoot->SetLocked(Value);
}

// Except is a control to leave where it is, null for none. Sinks that are not TKQPanel are
// skipped.
void MovePanelControls(TKQBAse& Module, const TKQPanelControl* Except) {
  if (!Module.List) return;
  for (TKQPanelSink* S : Module.List->Panels) {
    auto* P = dynamic_cast<TKQPanel*>(S);
    if (!P) continue;
    for (TKQPanelControl* C : P->Controls())
      if (C != Except && C->ShownModule == &Module) C->FollowModulePosition();
  }
}
