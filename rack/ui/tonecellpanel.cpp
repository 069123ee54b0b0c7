/*
 * Shows one rack card as a small widget and turns mouse and slider input into changes to that
 * card, its links and its place on the canvas. PaintInto does the layout for both painting and
 * UpdateBounds: it measures the captions, sizes the panel and rebuilds FConnectors, which hit
 * tests and link lines then read, so they are only as fresh as the last layout. Slider moves go
 * into the card under the application lock and come back through Refresh, with FSlidersLive
 * telling user moves from programmed ones. The card window is shared, so notifications reach it
 * only while this panel is its current one. After DetachCard the card pointer is null and the
 * input handlers return early.
 */
#include "rack/ui/tonecellpanel.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/ui/controls/labels.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/qnforms.h"
#include "rack/channelsums.h"
#include "rack/rack/synth.h"
#include "rack/tonecellbase.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/rackdialogs.h"

namespace {

constexpr int kSliderHeight = 8;

QFont PanelFont(bool Bold) {
  QFont F;
  F.setPointSize(7);
  F.setBold(Bold);
  return F;
}

// With no application object, fading counts as allowed.
bool AllowFade() { return !VornaApp || VornaApp->xAllowFade; }

// A missing card or an index outside the list reads as 0, so a card with fewer than four
// controllers shows Solo unchecked in the menu instead of reading past the end.
Integer ParamValue(TToneCell* C, Integer Index) {
  return C && Index >= 0 && Index < static_cast<Integer>(C->FControllers.size())
             ? C->FControllers[Index].Value
             : 0;
}

// A port without a sum object gets an empty caption. It measures 0 pixels wide, but its side of
// the panel still keeps the 10 pixel minimum set in PaintInto.
QString PortCaption(const TInputOutputs& P, bool Input) {
  TKQBAse* M = Input ? static_cast<TKQBAse*>(P.InputSum) : static_cast<TKQBAse*>(P.OutputSum);
  return M ? AnsiToQString(M->Caption) : QString();
}

QString PortDescription(const TInputOutputs& P, bool Input) {
  TKQBAse* M = Input ? static_cast<TKQBAse*>(P.InputSum) : static_cast<TKQBAse*>(P.OutputSum);
  return M ? AnsiToQString(M->Description) : QString();
}

// Six significant digits hide the noise of widening a Single: 1.1 prints as 1.1, not
// 1.10000002384.
QString VersionText(Single V) { return QString::number(static_cast<double>(V), 'g', 6); }

}  // namespace

TToneCellPanel::TToneCellPanel(QWidget* Parent, TSynth* Rack, TToneCell* Card, TToneCellPanelHost* Host)
    : QWidget(Parent), FRack(Rack), FCard(Card), FHost(Host) {
  setObjectName("TToneCellPanel");
  setToolTip(QStringLiteral("Synth Card Panel"));
  setFont(PanelFont(false));
  setMouseTracking(true);
  // The panel is still hidden here, and Qt holds back the resize event of a hidden widget until it
  // is shown. PlaceSliders therefore does not run yet, while the sliders do not exist.
  resize(62, 38);
  auto MakeSlider = [this](const char* Name, const char* Hint) {
    auto* S = new TauTrackBar(this);
    S->setObjectName(Name);
    S->setRange(0, 127);
    S->setFixedHeight(kSliderHeight);
    S->setTickPosition(QSlider::NoTicks);
    S->setSingleStep(3);
    S->setPageStep(3);
    S->setToolTip(QString::fromLatin1(Hint));
    S->setStyleSheet(
        "QSlider::groove:horizontal{height:2px;background:#808080;}"
        "QSlider::handle:horizontal{width:8px;margin:-3px 0;background:#c0c0c0;border:1px solid #404040;}");
    return S;
  };
  FVolume = MakeSlider("tbVolume", "Volume");
  FPan = MakeSlider("tbPan", "Pan");
  // Connected after the range is set. The handlers also ignore signals until SlidersFollowCard has
  // run once, because FSlidersLive starts false.
  connect(FVolume, &QSlider::valueChanged, this, &TToneCellPanel::VolumeChanged);
  connect(FPan, &QSlider::valueChanged, this, &TToneCellPanel::PanChanged);
  UpdateBounds();
}

// The card window keeps a pointer to its current panel, so it is cleared before this panel goes.
TToneCellPanel::~TToneCellPanel() {
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr)
    if (W->CurrentPanel() == this) W->SetCurrentPanel(nullptr);
}

// The drag flags are reset here because mouseReleaseEvent returns on a null card before it would
// end a link drag.
void TToneCellPanel::DetachCard() {
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr)
    if (W->CurrentPanel() == this) W->SetCurrentPanel(nullptr);
  FCard = nullptr;
  FLinkDrag = false;
  FPressed = false;
}

// ---- Notifications ---------------------------------------------------------------

void TToneCellPanel::Refresh() {
  if (!FCard) return;
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr)
    if (W->CurrentPanel() == this) W->SyncBars();
  SlidersFollowCard();
  update();
}

void TToneCellPanel::Changed() {
  Refresh();
  if (FHost) FHost->UpdateLinkGainSlider();
}

// Only the card window is told. The panel's own sliders stay where they are until the next
// Refresh.
void TToneCellPanel::ParameterSetByController(Integer Index) {
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr)
    if (W->CurrentPanel() == this) W->MarkParameterChanged(Index);
}

void TToneCellPanel::LinksChanged() {
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr)
    if (W->CurrentPanel() == this) W->MarkLinksChanged();
  if (FHost) FHost->UpdateLinkGainSlider();
}

void TToneCellPanel::CardReloaded() {
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr)
    if (W->CurrentPanel() == this) W->SetCard();
}

void TToneCellPanel::BankReloaded() {
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr)
    if (W->CurrentPanel() == this) W->RefreshValueTexts();
}

// Returns early if this panel is already current, so a repeated click does not load the card into
// the window again. The window learns of the panel first, then of the card, and SetCard comes
// last.
void TToneCellPanel::MakeCurrent() {
  TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr;
  if (!W || !FCard || W->CurrentPanel() == this) return;
  W->SetCurrentPanel(this);
  W->SetCardRef(FCard);
  W->SetCard();
}

void TToneCellPanel::ShowCardWindow() {
  MakeCurrent();
  if (TAForm_ToneCell* W = FHost ? FHost->PanelCardWindow() : nullptr) {
    W->show();
    W->raise();
  }
}

// setValue emits valueChanged at once, so the flag is down while the sliders are set. Without it a
// card value of 200 would be clamped to 127 by the slider, written back to the card and reported
// as a user edit. The first call with a card also makes the sliders live.
void TToneCellPanel::SlidersFollowCard() {
  if (!FCard) return;
  FSlidersLive = false;
  const Integer P = ParamValue(FCard, 1), V = ParamValue(FCard, 0);
  if (FPan->value() != P) FPan->setValue(P);
  if (FVolume->value() != V) FVolume->setValue(V);
  FSlidersLive = true;
}

void TToneCellPanel::VolumeChanged(int Position) {
  if (!FSlidersLive || !FCard || FCard->FControllers.empty()) return;
  {
    // The lock covers just the write and the card's reaction to it. The host, the tool tip and the
    // repaint come after it is released.
    TAppLockGuard G;
    FCard->FControllers[0].Value = Position;
    FCard->ParameterChanged(0);
  }
  if (FHost) FHost->RackEdited();
  FVolume->setToolTip(QStringLiteral("Volume : %1").arg(Position));
  if (FVolume->isVisible())
    QToolTip::showText(FVolume->mapToGlobal(QPoint(2, 2)), FVolume->toolTip(), FVolume);
  Refresh();
}

// Works like VolumeChanged on parameter 1, so the card needs at least two controllers.
void TToneCellPanel::PanChanged(int Position) {
  if (!FSlidersLive || !FCard || FCard->FControllers.size() < 2) return;
  {
    TAppLockGuard G;
    FCard->FControllers[1].Value = Position;
    FCard->ParameterChanged(1);
  }
  if (FHost) FHost->RackEdited();
  FPan->setToolTip(QStringLiteral("Pan : %1").arg(Position));
  if (FPan->isVisible()) QToolTip::showText(FPan->mapToGlobal(QPoint(2, 2)), FPan->toolTip(), FPan);
  Refresh();
}

// ---- Geometry --------------------------------------------------------------------

QPoint TToneCellPanel::ConnectorPoint(Integer PortIndex, Byte Side) const {
  // The point is on the panel's outer edge, at the connector's middle row. With the panel at (100,
  // 50), an output connector with Left 57 and Top 20 gives (162, 72).
  for (const TConnectorRecord& C : FConnectors)
    if (C.PortIndex == PortIndex && C.Side == Side)
      return Side == kConnectorInput ? QPoint(C.Left + x(), C.Top + y() + 2)
                                     : QPoint(C.Left + x() + 5, C.Top + y() + 2);
  // A port that is not laid out, such as one not in use, falls back to the panel's top left or top
  // right corner.
  return Side == kConnectorInput ? QPoint(x(), y()) : QPoint(x() + width(), y());
}

// Edges do not count: a connector from 0 to 5 is hit at 1 to 4. The pointer leads into
// FConnectors, which the next layout clears, so a caller that needs the record longer must copy
// it, as mousePressEvent does.
const TConnectorRecord* TToneCellPanel::ConnectorAt(Integer X, Integer Y) const {
  for (const TConnectorRecord& C : FConnectors)
    if (C.Left < X && X < C.Right && C.Top < Y && Y < C.Bottom) return &C;
  return nullptr;
}

void TToneCellPanel::UpdateBounds() {
  QImage None;
  PaintInto(None, false);
}

// Both sliders are placed up from the bottom edge, volume above pan with one pixel between. At
// height 60, pan starts at 49 and volume at 40.
void TToneCellPanel::PlaceSliders() {
  const int H = kSliderHeight;
  FPan->setGeometry(3, height() - 3 - H, width() - 6, H);
  FVolume->setGeometry(3, height() - 3 - 2 * H - 1, width() - 6, H);
}

void TToneCellPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  PlaceSliders();
}

// ---- Painting --------------------------------------------------------------------

void TToneCellPanel::PaintInto(QImage& Image, bool Draw) {
  // Cleared before the card check, so a layout without a card leaves no connectors to hit.
  FConnectors.clear();
  if (!FCard) return;
  TToneCell* C = FCard;
  const QFont Bold = PanelFont(true), Normal = PanelFont(false);
  const QFontMetrics BM(Bold), NM(Normal);
  std::vector<Integer> Ins, Outs;
  // The lists keep the card's own port indexes, not row numbers. With inputs 0 and 2 in use, the
  // second row carries PortIndex 2, which is what Connect is later given.
  for (Integer i = 0; i < static_cast<Integer>(C->FInputs.size()); ++i)
    if (C->FInputs[i].InUse) Ins.push_back(i);
  for (Integer i = 0; i < static_cast<Integer>(C->FOutputs.size()); ++i)
    if (C->FOutputs[i].InUse) Outs.push_back(i);

  const QString Label = AnsiToQString(C->FLabel);
  const int L = BM.horizontalAdvance(Label);
  int I = 0, O = 0;
  for (Integer i : Ins) I = std::max(I, NM.horizontalAdvance(PortCaption(C->FInputs[i], true)));
  for (Integer i : Outs) O = std::max(O, NM.horizontalAdvance(PortCaption(C->FOutputs[i], false)));
  // A side without ports takes no room for names.
  I = Ins.empty() ? 0 : std::max(I + 7, 10);
  O = Outs.empty() ? 0 : std::max(O + 3, 10);
  // The widest need wins: the title with room for the LED, both name columns with room for the
  // picture, or 55. A 30 pixel label, a 20 pixel input name (27 with its margin) and no outputs
  // give max(46, 65, 55) = 65.
  const int W = std::max({L + 16, I + O + 38, 55});
  const int T = BM.height();
  // The side with more ports sets the height, at 13 pixels a row to match the connector step
  // below. With T = 12, two inputs and one output, Rows is 34 and H is 12 + 16 + 25 + 34 = 87.
  const int Rows = std::max(8 + 13 * static_cast<int>(Ins.size()), 8 + 13 * static_cast<int>(Outs.size()));
  const int H = std::max(T + 2 * kSliderHeight + 25 + Rows, T + 2 * kSliderHeight + 13);
  if (width() != W || height() != H) {
    resize(W, H);
    // Called directly because a hidden panel gets no resize event yet.
    PlaceSliders();
  }
  FTitleRect = QRect(0, 0, W, T + 5);

  // The connectors are laid out whether or not a picture is drawn.
  const bool Disabled = !C->FEnabled;
  int y = T + 13;
  for (Integer i : Ins) {
    FConnectors.push_back({0, y, 5, y + 5, kConnectorInput, i});
    y += 13;
  }
  y = T + 13;
  for (Integer i : Outs) {
    FConnectors.push_back({W - 5, y, W, y + 5, kConnectorOutput, i});
    y += 13;
  }
  // Set before the early return, so LedShown is also current after UpdateBounds. A disabled card
  // shows black even if it has output.
  FLedShown = Disabled ? kLedBlack : (C->FOutputPresent ? kLedYellow : kLedSilver);
  if (!Draw) return;

  Image = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
  QPainter P(&Image);
  const QColor Face = ToQColor(SysColor::BtnFace), Text = ToQColor(SysColor::BtnText);
  P.fillRect(0, 0, W, H, Face);

  // Title band.
  P.setPen(Qt::NoPen);
  P.setBrush(ToQColor(SysColor::ActiveCaption));
  P.fillRect(FTitleRect, ToQColor(SysColor::ActiveCaption));
  if (AllowFade()) DrawShadeGradient(&P, FTitleRect, 2, 0.3f);
  P.setFont(Bold);
  P.setPen(C->FTitleStyle == 1 ? QColor(200, 200, 200) : QColor(255, 255, 255));
  P.drawText(QRect(2, 2, W - 2, T + 3), Qt::AlignLeft | Qt::AlignTop, Label);

  // LED.
  const QImage Led = LoadLedBitmap(FLedShown);
  P.drawImage(W - Led.width() - 1, RoundToInt((T + 5) / 2.0 - Led.height() / 2.0), Led);

  // Connectors.
  P.setFont(Normal);
  const QPen Cross(QColor(255, 0, 0), 2);
  for (const TConnectorRecord& K : FConnectors) {
    const int cy = K.Top;
    if (K.Side == kConnectorInput) {
      P.fillRect(0, cy, 5, 5, Text);
      // A line in the face colour splits the square at its middle row, the row where
      // ConnectorPoint lets a link line end.
      P.setPen(Face);
      P.drawLine(5, cy + 2, 0, cy + 2);
      P.setPen(Text);
      // drawText takes a baseline, so the ascent is added to put the top of the text 5 pixels
      // above the connector.
      P.drawText(6, cy - 5 + NM.ascent(), PortCaption(C->FInputs[K.PortIndex], true));
      if (Disabled) {
        P.setPen(Cross);
        P.drawLine(0, cy - 1, 7, cy + 6);
        P.drawLine(7, cy - 1, 0, cy + 6);
      }
    } else {
      P.fillRect(W - 5, cy, 5, 5, Text);
      P.setPen(Face);
      P.drawLine(W, cy + 2, W - 5, cy + 2);
      P.setPen(Text);
      const QString N = PortCaption(C->FOutputs[K.PortIndex], false);
      P.drawText(W - 8 - NM.horizontalAdvance(N), cy - 5 + NM.ascent(), N);
      if (Disabled) {
        P.setPen(Cross);
        P.drawLine(W, cy - 1, W - 7, cy + 6);
        P.drawLine(W - 7, cy - 1, W, cy + 6);
      }
    }
  }

  // Kind picture, centred between the port names and between title and sliders.
  Integer Kind = C->CardKind() == kCardKindMaster ? 7 : C->CardKind() == kCardKindInstrument ? 2 : 1;
  // Being a VST host overrides the kinds chosen above, master included, and wins over FIsDesign.
  if (C->FIsVSTHost) Kind = C->CardKind() == kCardKindInstrument ? 4 : 3;
  else if (C->FIsDesign) Kind = 5;
  const QImage Pic = LoadCardKindBitmap(Kind);
  const int Left = Ins.empty() ? 0 : I, Right = W - (Outs.empty() ? 0 : O);
  const int Top = T + 5, Bottom = H - 2 * kSliderHeight - 4;
  P.drawImage((Left + Right - Pic.width()) / 2, (Top + Bottom - Pic.height()) / 2, Pic);

  // Drawn last so that the frame lies over the title band and the connector squares at the edges.
  DrawRaisedFrame(P, QRect(0, 0, W, H));
}

void TToneCellPanel::paintEvent(QPaintEvent*) {
  // Without a card PaintInto leaves the image alone, so a detached panel goes on showing its last
  // picture.
  PaintInto(FOffscreen, true);
  QPainter P(this);
  if (!FOffscreen.isNull()) P.drawImage(0, 0, FOffscreen);
}

// ---- Mouse -----------------------------------------------------------------------

QString TToneCellPanel::CardHint() const {
  if (!FCard) return QString();
  return AnsiToQString(FCard->FName + " - " + FCard->FLabel) + " ( Version " + VersionText(FCard->FVersion) +
         " )";
}

void TToneCellPanel::mousePressEvent(QMouseEvent* e) {
  if (!FCard) return;
  FDragStart = e->position().toPoint();
  FPressed = true;
  FMoved = false;
  if (FHost) FHost->FreeLinkGainSlider();
  if (e->button() == Qt::LeftButton) {
    // A left press is only a possible click. It is settled on release, and a move or a link drag
    // cancels it.
    FClickPending = true;
    if (const TConnectorRecord* K = ConnectorAt(FDragStart.x(), FDragStart.y());
        K && K->Side == kConnectorOutput) {
      FLinkDrag = true;
      FLinkStart = *K;
    }
  } else if (e->button() == Qt::RightButton) {
    PrepareCardMenu(e->globalPosition().toPoint());
  }
}

void TToneCellPanel::mouseMoveEvent(QMouseEvent* e) {
  if (!FCard) return;
  const QPoint Pt = e->position().toPoint();
  // Mouse tracking delivers moves with no button down; they choose the tool tip for the connector
  // or card under the pointer.
  if (!FPressed) {
    const TConnectorRecord* K = ConnectorAt(Pt.x(), Pt.y());
    if (K)
      setToolTip(K->Side == kConnectorInput ? PortDescription(FCard->FInputs[K->PortIndex], true)
                                            : PortDescription(FCard->FOutputs[K->PortIndex], false));
    else
      setToolTip(CardHint());
    return;
  }
  if (FLinkDrag) {
    if (FHost)
      FHost->SetLinkDragLine(true, QPoint(x() + FDragStart.x(), y() + FDragStart.y()),
                             QPoint(x() + Pt.x(), y() + Pt.y()));
    return;
  }
  QWidget* Parent = parentWidget();
  if (!Parent) return;
  raise();
  // The parent is the whole scrolled canvas: its origin is the scrolled
  // origin, and it grows as panels move right or down.
  const QPoint InParent = Parent->mapFromGlobal(e->globalPosition().toPoint());
  // The grabbed spot stays under the pointer, and the panel cannot leave the canvas at the left or
  // top. Grabbed at (10, 8) with the pointer at (150, 90) in the parent, it goes to (140, 82);
  // with the pointer at x = 4 it stops at 0.
  const int NewLeft = std::max(0, InParent.x() - FDragStart.x());
  const int NewTop = std::max(0, InParent.y() - FDragStart.y());
  if (NewLeft != x() || NewTop != y()) {
    move(NewLeft, NewTop);
    FMoved = true;
    FClickPending = false;
    if (FHost) {
      FHost->PanelMoved(this);
      FHost->RackEdited();
    }
  }
}

void TToneCellPanel::mouseReleaseEvent(QMouseEvent* e) {
  FPressed = false;
  if (!FCard) return;
  QPointer<TToneCellPanel> Self(this);
  if (FLinkDrag) {
    FLinkDrag = false;
    // The release comes to the panel where the drag began, so the point is turned into parent
    // coordinates to find the target, then into the target's own. Panel (100, 50) and local (80,
    // 30) give (180, 80), which is (2, 25) in a target at (178, 55).
    const QPoint Drop(x() + e->position().toPoint().x(), y() + e->position().toPoint().y());
    TToneCellPanel* Target = FHost ? FHost->PanelAt(Drop) : nullptr;
    if (FHost) FHost->SetLinkDragLine(false, {}, {});
    // A drop on the starting panel is ignored, so dragging cannot link a card to itself.
    if (Target && Target != this && Target->Card()) {
      const TConnectorRecord* K = Target->ConnectorAt(Drop.x() - Target->x(), Drop.y() - Target->y());
      if (K && K->Side == kConnectorOutput) {
        ShowInfoMessage("Cannot connect an output to an output.");
      } else if (K) {
        FRack->Connect(FCard->FCardID, FLinkStart.PortIndex, Target->Card()->FCardID, K->PortIndex);
        if (Self && FHost) {
          FHost->PanelMoved(this);
          FHost->RackEdited();
        }
      }
    }
    FClickPending = false;
    return;
  }
  if (FClickPending && e->button() == Qt::LeftButton) {
    FClickPending = false;
    MakeCurrent();
  }
}

void TToneCellPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!FCard || e->button() != Qt::LeftButton) return;
  FPressed = false;
  FLinkDrag = false;
  // A result of 2 from the card ends the double click here; with other results the card window
  // opens.
  if (FCard->HandleMessage(kCardMsgShowEditor, 0, 0, 0, 0) == 2) return;
  ShowCardWindow();
}

void TToneCellPanel::PrepareCardMenu(const QPoint& GlobalPos) {
  QMenu* M = FHost ? FHost->PanelCardMenu() : nullptr;
  if (!M || !FCard) return;
  // The host's menu is reused from one popup to the next. actions() returns a copy of the list, so
  // entries can be removed and deleted during the loop.
  for (QAction* A : M->actions())
    if (A->objectName().startsWith("cmd")) {
      M->removeAction(A);
      delete A;
    }
  const bool IsMaster = FCard->CardKind() == kCardKindMaster;
  for (QAction* A : M->actions()) {
    // The card id tells the shared menu's handlers which card was clicked. The help entry carries
    // the help context instead.
    A->setData(FCard->FCardID);
    const QString N = A->objectName();
    if (N == "miSolo") {
      A->setCheckable(true);
      A->setChecked(ParamValue(FCard, 3) == 1);
    } else if (N == "miMute") {
      A->setCheckable(true);
      A->setChecked(ParamValue(FCard, 2) == 1);
    } else if (N == "miTCHelp") {
      A->setData(FCard->FHelpContext);
    } else if (N == "miToneCellPanel") {
      A->setEnabled(FCard->FHasEditor != 0);
    } else if (N == "miOscilloscope1" || N == "miStreamToDisk1") {
      A->setVisible(IsMaster);
    } else if (N == "miDeleteToneCell") {
      A->setEnabled(!IsMaster);
    }
  }
  // Removes the entries an earlier popup added for its card, known by the status tip set below.
  // Without this they would pile up and mix cards.
  for (QAction* A : M->actions())
    if (A->statusTip().startsWith("COMM")) {
      M->removeAction(A);
      delete A;
    }
  if (!FCard->FMenuEntries.empty()) {
    QAction* Delete = M->findChild<QAction*>("miDeleteToneCell");
    QAction* Before = nullptr;
    const QList<QAction*> All = M->actions();
    const int At = All.indexOf(Delete);
    // New entries go right after the delete entry: if that is at 4 of 9, they are inserted before
    // entry 5, in card order. If it is absent or last, Before stays null and insertAction appends.
    if (At >= 0 && At + 1 < All.size()) Before = All[At + 1];
    for (const TToneCellMenuEntry& Entry : FCard->FMenuEntries) {
      const QString Text = AnsiToQString(Entry.Caption.Str());
      auto* A = new QAction(Text, M);
      A->setStatusTip("COMMAND : " + Text);
      A->setData(Entry.Command);
      TToneCell* Card = FCard;
      const Integer Code = Entry.Command;
      QPointer<TToneCellPanel> Self(this);
      connect(A, &QAction::triggered, M, [Self, Card, Code] {
        // The entry can outlive the panel or its card, so the stored card pointer is used only
        // while the panel exists and still holds that same card.
        if (Self && Self->Card() == Card) Card->HandleMessage(Code, 0, 0, 0, 0);
      });
      M->insertAction(Before, A);
    }
  }
  if (FHost) FHost->RefreshMenuStyle();
  M->popup(GlobalPos);
  // popup returns at once and the menu may take the button release, so the press is ended here.
  // Otherwise later moves would drag the panel.
  FPressed = false;
}
