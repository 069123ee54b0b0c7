/*
 * Shows one module of a design as a widget on a panel, painted from the module's own settings, and
 * turns mouse input into value changes while locked or into moving and sizing while unlocked.
 * AttachToProcessor binds the module, SyncWithModule picks the style, and later changes pass
 * through Relayout and Rebuild, which restyle the labels, set dirty flags and ask for a repaint.
 * The painter for each style caches its base in BackBitmap and, for some styles, composes a full
 * picture in FrontBitmap. Painting also stores the body, thumb and travel geometry that label
 * placement and the mouse handlers read, so these work from what was last painted.
 */
#include "designer/ui/panel/panelcontrol.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "designer/designergraphics.h"
#include "designer/kqchoicelists.h"
#include "designer/ui/panel/panel.h"
#include "designer/ui/panel/panelpickers.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/ui/qnforms.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/panel/kqpanelmodules.h"
#include "modular/panel/kqswitches.h"

TKQPanelLabel::TKQPanelLabel(QWidget* Parent) : TKQLabel3D(Parent) {
  SetTransparent(true);
  // PaintLabel turns this on again for a caption that it moves inside the control.
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// ---- Geometry and colour helpers -------------------------------------------------------

void SplitShadowRect(const QRect& R, Integer SX, Integer SY, QRect& Body, QRect& Shadow) {
  // Body and shadow get the same size and together fill R, so nothing is drawn outside it. With R
  // from 0 to 100 across, SX = 4 gives a body of 0 to 96 and a shadow of 4 to 100; SX = -4 gives a
  // body of 4 to 100 and a shadow of 0 to 96.
  int L = R.x(), T = R.y(), Rt = RectRight(R), B = RectBottom(R);
  if (SX > 0) Rt -= SX; else L -= SX;
  if (SY > 0) B -= SY; else T -= SY;
  // An offset larger than the rectangle leaves an empty body rather than one with its edges
  // crossed.
  Body = RectLTRB(L, T, std::max(L, Rt), std::max(T, B));
  Shadow = Body.translated(SX, SY);
}

// Mixes Brush towards Hot by the place of Value in its range. For 25 in 0 to 100 the share of Hot
// is 0.25 by default, 0.75 for style 2 (reversed), 0.5 for style 3 (strongest at both ends) and
// 0.5 for style 4 (strongest in the middle). An empty range counts as the lower end.
TColor HotColor(TColor Brush, TColor Hot, Byte HotStyle, Single Value, Single Min, Single Max) {
  // Style 0 hands the brush back as it came, without the conversion to RGB below.
  if (HotStyle == 0) return Brush;
  const Single F = Max == Min ? 0.0f : (Value - Min) / (Max - Min);
  Single M = F;
  switch (HotStyle) {
    case 2: M = 1 - F; break;
    case 3: M = 2 * std::fabs(F - 0.5f); break;
    case 4: M = 1 - 2 * std::fabs(F - 0.5f); break;
    default: break;
  }
  // Both colours are resolved to RGB first, because the mix works on separate red, green and blue
  // parts.
  const TColor A = ColorToRGB(Brush), H = ColorToRGB(Hot);
  // Value is not limited to its range here, so the share can leave 0 to 1; the clamp keeps each
  // part a valid colour byte.
  auto Mix = [M](int a, int h) { return std::clamp(RoundToInt((1 - M) * a + M * h), 0, 255); };
  return RGBColor(Mix(RedOf(A), RedOf(H)), Mix(GreenOf(A), GreenOf(H)), Mix(BlueOf(A), BlueOf(H)));
}

// Degrees clockwise from straight up, the way PaintKnob applies sine and cosine: Min gives -150,
// the middle of the range 0 and Max 150. This leaves a gap of 60 degrees at the bottom. An empty
// range points to -150.
Single KnobAngle(Single Value, Single Min, Single Max) {
  const Single F = Max == Min ? 0.0f : (Value - Min) / (Max - Min);
  return 300 * F - 150;
}

// Turns a vertical drag from LastY to Y into a new knob value, where up raises it. A full range
// takes about 255 pixels, and one more step is added so that even a one-pixel move changes the
// value. For 50 in 0 to 100 with a step of 0.5 and 10 pixels up, D is 3.92, 53.92 rounds to 108
// steps, and the result is 54 + 0.5 = 54.5. With Y equal to LastY the value is only clamped.
Single KnobDragValue(Single Value, Single Min, Single Max, Single Inc, Integer LastY, Integer Y) {
  const Single Range = Max - Min;
  // A control without a step moves in 255ths of its range.
  if (Inc <= 0) Inc = Range > 0 ? Range / 255 : 1;
  const Single K = Range / Inc / 255;
  // With a whole-number step the distance is made whole as well, before it is counted in steps.
  const bool Whole = std::floor(Inc) == Inc;
  Single V = Value;
  if (Y < LastY) {
    Single D = K * static_cast<Single>(LastY - Y) * Inc;
    if (Whole) D = static_cast<Single>(RoundUpMagnitude(D));
    // The result lies on a multiple of Inc counted from zero, not from Min; the clamp at the end
    // can still put it on a limit that is no such multiple.
    V = static_cast<Single>(RoundToInt((Value + D) / Inc)) * Inc + Inc;
  } else if (Y > LastY) {
    Single D = K * static_cast<Single>(Y - LastY) * Inc;
    if (Whole) D = static_cast<Single>(RoundUpMagnitude(D));
    V = static_cast<Single>(RoundToInt((Value - D) / Inc)) * Inc - Inc;
  }
  // The limits are sorted because std::clamp has no defined result when the lower one is above the
  // upper, as with a control whose Min exceeds its Max.
  return std::clamp(V, std::min(Min, Max), std::max(Min, Max));
}

// Drops the decimals only when they are exactly ".00": "5.00" becomes "5", while "2.50" stays. The
// length test keeps a bare ".00" from turning into an empty text.
std::string TrimValueText(const std::string& Text) {
  if (Text.size() >= 4 && Text.compare(Text.size() - 3, 3, ".00") == 0)
    return Text.substr(0, Text.size() - 3);
  return Text;
}

// Moves V up to the next multiple of Grid, never down: with a grid of 4, 13 becomes 16 and 16
// stays. A grid of 1 or less leaves V alone.
Integer RaiseToGrid(Integer V, Integer Grid) {
  if (Grid <= 1) return V;
  // The remainder of a negative number is negative or zero in C++, so Grid is added before the
  // second remainder. For -3 on a grid of 4 this gives 1, and the result is 0.
  const Integer R = ((V % Grid) + Grid) % Grid;
  return R == 0 ? V : V + (Grid - R);
}

namespace {

// A part's body: the brush, clipped to the shape, as a gradient towards the
// gradient colour (or the brush's pattern).
void FillPart(QPainter& P, const QRect& Body, TColor Brush, Byte BrushStyle, Byte Shape, Byte GStyle,
              TColor GColor) {
  // A clear brush draws nothing, so the shadow and whatever is already painted stay visible.
  if (Body.isEmpty() || BrushStyle == bsClear) return;
  P.save();
  P.setClipRegion(CreateShapeRegion(Body, Shape));
  if (BrushStyle == bsSolid) {
    // PaintGradient is passed only the gradient colour; the other colour reaches it as the
    // painter's brush, so this has to come first.
    P.setBrush(ToQColor(Brush));
    // The style is capped at fdNone, so a larger stored number still casts to a known direction.
    PaintGradient(&P, Body, static_cast<TFillDirection>(std::min<int>(GStyle, fdNone)), GColor);
  } else {
    P.fillRect(Body, QBrush(ToQColor(Brush), QtBrushStyle(BrushStyle)));
  }
  P.restore();
}

// Darkens what is already painted in the shadow's shape, so it must run after the background and
// before the body's fill. With MinusBody the body's shape is cut out, and a body with a clear or
// patterned brush does not show the shadow through it.
void ShadePart(QPainter& P, const QRect& Shadow, const QRect& Body, Byte Shape, bool MinusBody,
               Integer Depth) {
  if (Shadow.isEmpty()) return;
  QRegion R = CreateShapeRegion(Shadow, Shape);
  if (MinusBody) R -= CreateShapeRegion(Body, Shape);
  // Depth is a percentage limited to 1 to 100 and passed on as the brightness left over: 40
  // becomes 0.6.
  ShadeRegion(&P, Shadow, R, 1.0f - static_cast<Single>(std::clamp<Integer>(Depth, 1, 100)) / 100.0f);
}

QRect Narrowed(const QRect& R, int Across, bool Vertical) {
  // Narrowed top and bottom (Vertical false) or left and right.
  return Vertical ? R.adjusted(Across, 0, -Across, 0) : R.adjusted(0, Across, 0, -Across);
}

}  // namespace

// ---- The control ---------------------------------------------------------------------------

TKQPanelControl::TKQPanelControl(QWidget* Parent) : QWidget(Parent) {
  setObjectName("KQPanelControl");
  setMouseTracking(true);
  ValueLabel = new TKQPanelLabel(Parent);
  ValueLabel->setObjectName("ValueLabel");
  CaptionLabel = new TKQPanelLabel(Parent);
  CaptionLabel->setObjectName("CaptionLabel");
  ValueLabel->hide();
  CaptionLabel->hide();
}

// The labels normally belong to the panel, so deleting the control alone would leave them standing
// there. FViews is null once ModuleDestroyed has run, which keeps a destroyed module from being
// called here.
TKQPanelControl::~TKQPanelControl() {
  delete ValueLabel;
  delete CaptionLabel;
  if (FViews) FViews->DetachControl(this);
}

// Null when the control sits on some other kind of widget or on none, so callers have to test the
// result.
TKQPanel* TKQPanelControl::Panel() const { return qobject_cast<TKQPanel*>(parentWidget()); }

// The application's grid limited to 1 to 100, or 4 when there is no application object.
Integer TKQPanelControl::GridSize() {
  return VornaApp ? std::clamp<Integer>(VornaApp->GridSize, 1, 100) : 4;
}

// Binds the control to its module and must come before the other calls that read the module. FGui
// and FViews are two views of the same object, and either can be null.
void TKQPanelControl::AttachToProcessor(TKQBAse& Module) {
  ShownModule = &Module;
  FGui = dynamic_cast<TKQGuiControl*>(&Module);
  // Outlines and shapes have no look of their own but are told when they go.
  FViews = dynamic_cast<TKQPanelViewList*>(&Module);
  setObjectName(QString::fromStdString("pc" + Module.Name + std::to_string(Module.ModuleId)));
  if (FViews) FViews->AttachControl(this);
  // Negative positions are raised to zero, so a control cannot start off the panel's top or left
  // edge.
  move(std::max<Integer>(0, Module.PanelX), std::max<Integer>(0, Module.PanelY));
  // A module without TKQGuiControl has no width or height to read in ApplyModuleSize, so it gets a
  // fixed square.
  if (!Gui()) resize(32, 32);
  SyncWithModule();
}

// Lets go of the module when it is going away. The pointers are cleared first because hide runs an
// event handler at once and deleteLater leaves the widget alive until control returns to the event
// loop; handlers that run in between find null and do nothing with the module.
void TKQPanelControl::ModuleDestroyed() {
  ShownModule = nullptr;
  FGui = nullptr;
  FViews = nullptr;
  hide();
  ValueLabel->hide();
  CaptionLabel->hide();
  deleteLater();
}

// Stores the style and rereads the two label flags, without asking for a repaint. A later
// SyncWithModule may replace the style with the one the module dictates.
void TKQPanelControl::SetControlStyle(SmallInt Value) {
  ControlStyle = Value;
  if (TKQGuiControl* G = Gui()) {
    ShowCaptionLabel = G->ShowCaption();
    ShowValueLabel = G->ShowValue();
  }
}

// Brings the control in line with its module: style, then label flags, then text, size and looks.
// The order matters, as UpdateValueText reads ShowValueLabel and the label styling reads the flags
// and ControlStyle.
void TKQPanelControl::SyncWithModule() {
  TKQGuiControl* G = Gui();
  if (G) {
    // The module's class decides first; only the remaining kinds are asked for the "Control Type"
    // property. When that is absent the present style is kept.
    if (dynamic_cast<TKQLabel*>(G))
      ControlStyle = kcsLabel;
    else if (dynamic_cast<TKQPicture*>(G))
      ControlStyle = kcsPicture;
    else if (dynamic_cast<TKQVUMeter*>(G))
      ControlStyle = kcsMeter;
    else if (const TSignalProcessorProperty* P = FindProperty(*G, "Control Type"))
      ControlStyle = static_cast<SmallInt>(P->IntValue);
    if (ControlStyle == kcsMeter) {
      ShowCaptionLabel = G->ShowCaption();
      ShowValueLabel = false;
    } else if (ControlStyle == kcsLabel || ControlStyle == kcsPicture || ControlStyle == kcsNone) {
      // A label control draws its caption inside itself in PaintLabel, so the separate caption
      // beside it stays off.
      ShowCaptionLabel = ShowValueLabel = false;
    } else {
      ShowCaptionLabel = G->ShowCaption();
      ShowValueLabel = G->ShowValue();
    }
  }
  UpdateValueText();
  ApplyModuleSize();
  // A size change may already have led here through resizeEvent, but with an unchanged size
  // nothing else would mark the pictures stale.
  Relayout();
  Rebuild();
}

// Places the labels itself because Qt sends no move event when the position is the same, and puts
// off the event for a hidden widget.
void TKQPanelControl::FollowModulePosition() {
  if (!ShownModule) return;
  move(std::max<Integer>(0, ShownModule->PanelX), std::max<Integer>(0, ShownModule->PanelY));
  PlaceCaptionLabel();
  PlaceValueLabel();
}

void TKQPanelControl::ApplyModuleSize() {
  TKQGuiControl* G = Gui();
  if (!G) return;
  // The module's size is the source here and the widget follows it, with at least one pixel each
  // way so that the bitmaps are not empty.
  if (G->ControlHeight != height() || G->ControlWidth != width())
    resize(std::max<Integer>(1, G->ControlWidth), std::max<Integer>(1, G->ControlHeight));
}

// Marks the base part stale, which every style's painter repaints with what lies under the
// control.
void TKQPanelControl::Relayout() {
  ApplyLabelAppearance();
  BackgroundDirty = true;
  update();
}

// Marks the moving or selected part stale and fetches the value text again. Only the switch, label
// and picture painters test PositionDirty; faders, knobs and meters draw their top part afresh in
// every paint.
void TKQPanelControl::Rebuild() {
  ApplyLabelAppearance();
  PositionDirty = true;
  UpdateValueText();
  update();
}

void TKQPanelControl::resizeEvent(QResizeEvent*) {
  // New images hold undefined pixels and have no alpha channel. Relayout marks them stale, so the
  // next paint fills the base from the panel's picture before showing it.
  BackBitmap = QImage(size(), QImage::Format_RGB32);
  FrontBitmap = QImage(size(), QImage::Format_RGB32);
  Relayout();
  Rebuild();
}

void TKQPanelControl::moveEvent(QMoveEvent*) {
  // The cached base contains a cut-out of the panel at the old position, so after a move it no
  // longer matches its surroundings.
  BackgroundDirty = true;
  PlaceCaptionLabel();
  PlaceValueLabel();
}

void TKQPanelControl::hideEvent(QHideEvent*) {
  // The labels are siblings, so Qt does not hide them along with the control.
  ValueLabel->hide();
  CaptionLabel->hide();
}

void TKQPanelControl::showEvent(QShowEvent*) {
  PlaceCaptionLabel();
  PlaceValueLabel();
}

void TKQPanelControl::changeEvent(QEvent* E) {
  // The labels live on the control's parent.
  if (E->type() == QEvent::ParentChange) {
    // QWidget::setParent leaves a widget hidden; the Place methods show the labels again on the
    // next show, move or paint.
    ValueLabel->setParent(parentWidget());
    CaptionLabel->setParent(parentWidget());
  }
  QWidget::changeEvent(E);
}

// Hands the module's text settings to the labels in use. It needs both a panel and a
// TKQGuiControl, as each label can follow either the panel's appearance or the module's own;
// without one of them the labels keep what they had.
void TKQPanelControl::ApplyLabelAppearance() {
  TKQPanel* Pn = Panel();
  TKQGuiControl* G = Gui();
  if (!Pn || !G) return;
  const QFont PanelFont = Pn->font();
  const QFont BaseFont = G->BaseParentFont ? PanelFont : ToQFont(G->BaseFont);
  // Setting an equal font is skipped, which avoids a needless font change on each refresh.
  if (font() != BaseFont) setFont(BaseFont);
  // Without a level a default appearance stands in. The reference keeps the temporary alive to the
  // end of the method, so the lambda can use it.
  const TKQPanelAppearance& A = Pn->List ? Pn->List->Header.Appearance : TKQPanelAppearance{};
  ShortString Web;
  G->GetEffectiveWebAddress(Web);
  // ParentFont chooses more than the font: label style, text style, shift, the raised and recessed
  // colours and the angle then come from the panel too. The background colour is the module's base
  // brush in both cases.
  auto Style = [&](TKQPanelLabel* L, bool ParentFont, const QFont& Own, bool Transparent,
                   Byte LabelStyle, Byte TextStyle, SmallInt Shift, Integer Raised, Integer Recessed,
                   SmallInt Angle) {
    L->SetAddress(QString::fromStdString(Web));
    L->setFont(ParentFont ? PanelFont : Own);
    L->SetTransparent(Transparent);
    L->SetColor(static_cast<TColor>(G->BaseBrush.Color));
    L->SetFontColor(static_cast<TColor>(ParentFont ? A.Font.Color : 0));
    if (ParentFont) {
      // Stored style bytes are capped at 2 and at 5 before the casts, so larger numbers fall back
      // to the last style allowed.
      L->SetLabelStyle(static_cast<TLabelStyle>(std::min<int>(A.LabelStyle, 2)));
      L->SetTextStyle(static_cast<TTextStyle>(std::min<int>(A.TextStyle, 5)));
      L->SetShift(A.TextShift);
      L->SetColorRaised(static_cast<TColor>(A.TextColorRaised));
      L->SetColorRecessed(static_cast<TColor>(A.TextColorRecessed));
      // Only a label control turns its text; the captions and values beside other controls stay
      // level.
      L->SetEscapement(ControlStyle == kcsLabel ? A.Escapement : 0);
    } else {
      L->SetLabelStyle(static_cast<TLabelStyle>(std::min<int>(LabelStyle, 2)));
      L->SetTextStyle(static_cast<TTextStyle>(std::min<int>(TextStyle, 5)));
      L->SetShift(Shift);
      L->SetColorRaised(static_cast<TColor>(Raised));
      L->SetColorRecessed(static_cast<TColor>(Recessed));
      L->SetEscapement(ControlStyle == kcsLabel ? Angle : 0);
    }
    L->SetAutoSize(true);
  };
  if (ShowCaptionLabel || ControlStyle == kcsLabel)
    Style(CaptionLabel, G->BaseParentFont, ToQFont(G->BaseFont), G->BaseTextTransparent,
          G->BaseLabelStyle, G->BaseTextStyle, G->BaseTextShift, G->BaseTextRaised,
          G->BaseTextRecessed, G->BaseEscapement);
  // The value label follows the top part's settings, the caption those of the base part.
  if (ShowValueLabel)
    Style(ValueLabel, G->TopParentFont, ToQFont(G->TopFont), G->TopTextTransparent, G->TopLabelStyle,
          G->TopTextStyle, G->TopTextShift, G->TopTextRaised, G->TopTextRecessed, G->TopEscapement);
}

// The module formats its own value: it receives the number and a pointer to T and writes the text
// there. With the value label off the text stays empty and the module is not asked.
void TKQPanelControl::UpdateValueText() {
  TKQGuiControl* G = Gui();
  ValueText.clear();
  if (!ShowValueLabel || !G) return;
  std::string T;
  G->Notify(nullptr, kqnFormatValue, G->GetControlValue(), &T, 0, 0);
  ValueText = TrimValueText(T);
}

// Puts the value to the right of a horizontal fader and below other styles, centred on the body
// rather than on the whole control with its shadow. CenterX and CenterY come from the last
// painting, so the fader and knob painters call this again when they finish.
void TKQPanelControl::PlaceValueLabel() {
  if (!ValueLabel->parentWidget() || ControlStyle == kcsLabel) return;
  // A switch writes the names of its inputs beside its buttons and so never shows a separate
  // value.
  const bool Show = ShowValueLabel && isVisible() && ControlStyle != kcsSwitch;
  ValueLabel->setVisible(Show);
  if (!Show) return;
  ValueLabel->SetCaption(QString::fromStdString(ValueText));
  ValueLabel->adjustSize();
  if (ControlStyle == kcsHorizontalFader)
    ValueLabel->move(x() + width() + 1, RoundToInt(y() + CenterY - ValueLabel->height() / 2.0f));
  else
    ValueLabel->move(RoundToInt(x() + CenterX - ValueLabel->width() / 2.0f), y() + height() + 1);
  ValueLabel->raise();
}

// Puts the caption to the left of horizontal faders and of meters with orientation 0, and above
// other controls. The coordinates are the parent's, since the label is a sibling. A label control
// is left to PaintLabel.
void TKQPanelControl::PlaceCaptionLabel() {
  if (!ShownModule || ControlStyle == kcsLabel) return;
  // PaintLabel makes the caption a child of the control; when the style changes afterwards, it has
  // to return to the panel before it is placed in the panel's coordinates.
  if (CaptionLabel->parentWidget() != parentWidget()) CaptionLabel->setParent(parentWidget());
  const bool Show = ShowCaptionLabel && isVisible();
  CaptionLabel->setVisible(Show);
  if (!Show) return;
  CaptionLabel->SetCaption(QString::fromStdString(ShownModule->Caption));
  CaptionLabel->adjustSize();
  auto* Meter = dynamic_cast<TKQVUMeter*>(ShownModule);
  const bool Left = ControlStyle == kcsHorizontalFader ||
                    (ControlStyle == kcsMeter && Meter && Meter->Orientation() == 0);
  if (Left)
    CaptionLabel->move(x() - CaptionLabel->width() - 2,
                       RoundToInt(y() + CenterY - CaptionLabel->height() / 2.0f));
  else
    CaptionLabel->move(RoundToInt(x() + CenterX - CaptionLabel->width() / 2.0f),
                       y() - CaptionLabel->height() - 1);
  CaptionLabel->raise();
}

// ---- Painting --------------------------------------------------------------------------

void TKQPanelControl::ComputeGeometry() {
  CenterX = BodyRect.x() + 0.5f * BodyRect.width();
  CenterY = BodyRect.y() + 0.5f * BodyRect.height();
}

// The picture other controls draw when they lie over this one. Knobs draw their pointer straight
// to the screen and switches complete themselves in BackBitmap, so for both BackBitmap is
// returned; so it is when FrontBitmap does not have the present size.
const QImage& TKQPanelControl::LastImage() const {
  const bool Composed = ControlStyle == kcsPicture || ControlStyle == kcsMeter ||
                        ControlStyle == kcsHorizontalFader || ControlStyle == kcsVerticalFader;
  return Composed && FrontBitmap.size() == size() ? FrontBitmap : BackBitmap;
}

// What lies under the control: the panel's painting and the controls below
// this one that overlap it, from their cached pictures (a panel is never
// asked to paint itself again from inside its own painting).
void TKQPanelControl::PaintUnder(QPainter& P) {
  TKQPanel* Pn = Panel();
  if (!Pn) {
    PaintParentBackground(this, &P);
    return;
  }
  P.drawImage(QPoint(0, 0), Pn->BackgroundImage(), geometry());
  // Qt keeps child widgets in stacking order from bottom to top, and raise and lower change it.
  // Stopping at this control therefore leaves just the siblings beneath it, drawn in the order in
  // which they cover each other.
  for (QObject* O : Pn->children()) {
    auto* W = qobject_cast<QWidget*>(O);
    if (W == this) break;
    if (!W || W->isWindow() || !W->isVisible() || !W->geometry().intersects(geometry())) continue;
    if (auto* C = qobject_cast<TKQPanelControl*>(W))
      P.drawImage(C->pos() - pos(), C->LastImage());
  }
}

// The base part into BackBitmap: what lies under the control, the shadow
// and the fill.
void TKQPanelControl::PaintBase(QPainter& P, bool NarrowAcross, bool ShadowMinusBody, bool Hot) {
  TKQGuiControl* G = Gui();
  PaintUnder(P);
  QRect R = rect();
  const bool Vertical = ControlStyle == kcsVerticalFader ||
                        (ControlStyle == kcsMeter && dynamic_cast<TKQVUMeter*>(G) &&
                         static_cast<TKQVUMeter*>(G)->Orientation() != 0);
  // The inset runs across the direction of travel: top and bottom for a horizontal control, left
  // and right for a vertical one. This makes the track slimmer than the whole control.
  if (NarrowAcross) R = Narrowed(R, G->BaseOffset, Vertical);
  SplitShadowRect(R, G->ShadowX, G->ShadowY, BodyRect, ShadowRect);
  ComputeGeometry();
  ShadePart(P, ShadowRect, BodyRect, G->BaseShape, ShadowMinusBody, G->ShadowDepth);
  const TColor Brush =
      Hot ? HotColor(G->BaseBrush.Color, G->BaseHotColor, G->BaseHotStyle, G->GetControlValue(),
                     G->GetMinimum(), G->GetMaximum())
          : static_cast<TColor>(G->BaseBrush.Color);
  FillPart(P, BodyRect, Brush, G->BaseBrush.Style, G->BaseShape, G->BaseGradientStyle,
           G->BaseGradientColor);
}

void TKQPanelControl::paintEvent(QPaintEvent*) {
  // Catches a paint at a size the bitmaps were not made for; drawing from them would show missing
  // or undefined parts.
  if (BackBitmap.size() != size()) {
    BackBitmap = QImage(size(), QImage::Format_RGB32);
    FrontBitmap = QImage(size(), QImage::Format_RGB32);
    BackgroundDirty = true;
  }
  QPainter P(this);
  if (!Gui()) {
    // Outlines and shapes: a raised frame.
    P.setPen(ToQColor(SysColor::BtnText));
    P.drawLine(width() - 1, 0, width() - 1, height() - 1);
    P.drawLine(0, height() - 1, width() - 1, height() - 1);
    P.setPen(ToQColor(SysColor::BtnHighlight));
    P.drawLine(0, 0, width() - 1, 0);
    P.drawLine(0, 0, 0, height() - 1);
    return;
  }
  switch (ControlStyle) {
    case kcsHorizontalFader:
    case kcsVerticalFader: PaintFader(P); break;
    case kcsKnobPoint:
    case kcsKnobLine: PaintKnob(P); break;
    case kcsSwitch: PaintSwitch(P); break;
    case kcsMeter: PaintMeter(P); break;
    case kcsLabel: PaintLabel(P); break;
    case kcsPicture: PaintPicture(P); break;
    default: P.drawRect(rect().adjusted(0, 0, -1, -1)); break;
  }
}

// Caches the track and draws the thumb anew on each paint. TravelStart, TravelLength and
// ThumbBodyRect are kept for mousePressEvent and PlayMove, which reverse this calculation, so a
// change here has to be matched there.
void TKQPanelControl::PaintFader(QPainter& Screen) {
  TKQGuiControl* G = Gui();
  const bool Vertical = ControlStyle == kcsVerticalFader;
  if (BackgroundDirty) {
    QPainter P(&BackBitmap);
    // The base colour can depend on the value too, but it is computed only when the base is
    // repainted, not at every thumb move.
    PaintBase(P, true, true, true);
    BackgroundDirty = false;
  }
  Screen.drawImage(0, 0, BackBitmap);
  // For faders ThumbScale is a divisor of the length, not a percentage; the floor of 1 prevents a
  // division by zero.
  const Single Scale = std::max<SmallInt>(1, G->ThumbScale);
  const Single Lo = G->GetMinimum(), Hi = G->GetMaximum();
  const Single Pc = Hi == Lo ? 0.0f : (G->GetControlValue() - Lo) * 100 / (Hi - Lo);
  QRect Thumb;
  if (!Vertical) {
    const Single W = static_cast<Single>(BodyRect.width());
    TravelStart = static_cast<Single>(BodyRect.x());
    // The thumb's length is taken off so that it stays on the track at the top value. A body of
    // 100 starting at 0 with a scale of 5 travels from 0 to 80, and a value halfway puts the thumb
    // at 40.
    TravelEnd = W - W / Scale;
    TravelLength = TravelEnd - TravelStart;
    const QRect R = rect().adjusted(0, G->TopOffset, 0, -G->TopOffset);
    const Single X = TravelStart + TravelLength * Pc / 100;
    Thumb = RectLTRB(RoundToInt(X), R.y(), RoundToInt(X + width() / Scale), RectBottom(R));
  } else {
    const Single H = static_cast<Single>(BodyRect.height());
    TravelStart = static_cast<Single>(BodyRect.y());
    TravelEnd = H - H / Scale;
    TravelLength = TravelEnd - TravelStart;
    const QRect R = rect().adjusted(G->TopOffset, 0, -G->TopOffset, 0);
    // Screen rows grow downwards while values grow upwards, so the percentage is turned round: a
    // value at 25 percent lies 75 percent down the travel.
    const Single Y = TravelStart + TravelLength * (100 - Pc) / 100;
    Thumb = RectLTRB(R.x(), RoundToInt(Y), RectRight(R), RoundToInt(Y + 2 + height() / Scale));
  }
  SplitShadowRect(Thumb, G->ShadowX, G->ShadowY, ThumbBodyRect, ThumbShadowRect);
  // The shadow is darkened on a copy: the screen painter cannot shade.
  FrontBitmap = BackBitmap.copy();
  {
    QPainter P(&FrontBitmap);
    ShadePart(P, ThumbShadowRect, ThumbBodyRect, G->TopShape, false, G->ShadowDepth);
    FillPart(P, ThumbBodyRect,
             HotColor(G->TopBrush.Color, G->TopHotColor, G->TopHotStyle, G->GetControlValue(), Lo, Hi),
             G->TopBrush.Style, G->TopShape, G->TopGradientStyle, G->TopGradientColor);
  }
  Screen.drawImage(0, 0, FrontBitmap);
  // The labels are placed last because the centre they use may just have been computed anew.
  PlaceCaptionLabel();
  PlaceValueLabel();
}

// Caches the knob's body and draws the pointer, a point or a line, straight to the screen. The
// pointer is therefore not part of either bitmap.
void TKQPanelControl::PaintKnob(QPainter& Screen) {
  TKQGuiControl* G = Gui();
  if (BackgroundDirty) {
    QPainter P(&BackBitmap);
    PaintBase(P, false, true, true);
    BackgroundDirty = false;
  }
  Screen.drawImage(0, 0, BackBitmap);
  const Single Lo = G->GetMinimum(), Hi = G->GetMaximum();
  const Single A = KnobAngle(G->GetControlValue(), Lo, Hi) * static_cast<Single>(M_PI) / 180;
  // For knobs ThumbScale is a percentage of the body's width. A body 50 wide with a scale of 40
  // gives a radius of 20; around a centre of (25, 25) the middle value lands at (25, 5) and the
  // top value at (35, 42).
  const Single R = BodyRect.width() * G->ThumbScale / 100.0f;
  const int X = RoundToInt(CenterX + R * std::sin(A)), Y = RoundToInt(CenterY - R * std::cos(A));
  // TopOffset serves as the point's radius or as the line's thickness, with at least one pixel so
  // the pointer stays visible.
  const int Rad = std::max<Integer>(1, G->TopOffset);
  const QColor Hot = ToQColor(
      HotColor(G->TopBrush.Color, G->TopHotColor, G->TopHotStyle, G->GetControlValue(), Lo, Hi));
  Screen.setRenderHint(QPainter::Antialiasing, true);
  if (ControlStyle == kcsKnobPoint) {
    Screen.setBrush(Hot);
    Screen.setPen(ToQColor(static_cast<TColor>(G->TopGradientColor)));
    Screen.drawEllipse(RectLTRB(X - Rad, Y - Rad, X + Rad + 1, Y + Rad + 1));
  } else {
    Screen.setPen(QPen(Hot, Rad, Qt::SolidLine, Qt::RoundCap));
    Screen.drawLine(QPoint(RoundToInt(CenterX), RoundToInt(CenterY)), QPoint(X, Y));
  }
  ThumbBodyRect = RectLTRB(X - Rad, Y - Rad, X + Rad + 1, Y + Rad + 1);
  PlaceCaptionLabel();
  PlaceValueLabel();
}

// Draws one button for each position from top to bottom, the selected one in the top part's look
// and the rest in the base part's. Everything goes into BackBitmap, so a new selection needs one
// of the two flags set before it shows.
void TKQPanelControl::PaintSwitch(QPainter& Screen) {
  TKQGuiControl* G = Gui();
  if (BackgroundDirty || PositionDirty) {
    QPainter P(&BackBitmap);
    PaintUnder(P);
    SplitShadowRect(rect(), G->ShadowX, G->ShadowY, BodyRect, ShadowRect);
    ComputeGeometry();
    // Positions count from zero, so a maximum of 3 makes four buttons. At least one is kept, as N
    // divides the heights below.
    const int N = std::max(1, RoundToInt(G->GetMaximum()) + 1);
    const int Selected = RoundToInt(G->GetControlValue());
    const Single H = static_cast<Single>(BodyRect.height()) / N;
    const Single SH = static_cast<Single>(ShadowRect.height()) / N;
    auto* Sw = dynamic_cast<TKQSwitchBase*>(G);
    P.setFont(font());
    for (int i = 0; i < N; ++i) {
      // Each button starts BaseOffset below its slot's top and ends at the slot's end. With slots
      // of 25, an offset of 3 and a body starting at 0, the second button runs from 28 to 50 and
      // the third starts at 53.
      const int T = RoundToInt(i * H + BodyRect.y() + G->BaseOffset);
      const int B = RoundToInt(T + H - G->BaseOffset);
      // The buttons take ThumbScale percent of the body's width; the names are written in the
      // space to their right.
      const int Rt = RoundToInt(BodyRect.width() * G->ThumbScale / 100.0f + BodyRect.x());
      const QRect Btn = RectLTRB(BodyRect.x(), T, Rt, B);
      const int ST = RoundToInt(i * SH + ShadowRect.y() + G->BaseOffset);
      const int SB = RoundToInt(ST + SH - G->BaseOffset);
      const int SR = RoundToInt(ShadowRect.width() * G->ThumbScale / 100.0f + ShadowRect.x());
      const QRect SBtn = RectLTRB(ShadowRect.x(), ST, SR, SB);
      const bool Sel = i == Selected;
      ShadePart(P, SBtn, Btn, Sel ? G->TopShape : G->BaseShape, false, G->ShadowDepth);
      if (Sel)
        FillPart(P, Btn, G->TopBrush.Color, G->TopBrush.Style, G->TopShape, G->TopGradientStyle,
                 G->TopGradientColor);
      else
        FillPart(P, Btn, G->BaseBrush.Color, G->BaseBrush.Style, G->BaseShape, G->BaseGradientStyle,
                 G->BaseGradientColor);
      // Names exist only for a TKQSwitchBase, and an input can be missing or unconnected; its
      // button is then drawn without text.
      if (Sw && i < static_cast<int>(Sw->Inputs.size()) && Sw->Inputs[i]) {
        const QString Text = QString::fromStdString(Sw->Inputs[i]->ShortName);
        const int TH = P.fontMetrics().height();
        P.setPen(ToQColor(static_cast<TColor>(G->BaseFont.Color)));
        // drawText expects the baseline, so the font's ascent is added to the centred top of the
        // line. The text starts past whichever reaches further right, the button or its shadow.
        P.drawText(G->TopOffset + std::max(Rt, SR) + 1,
                   RoundToInt(T + (B - T) * 0.5f - TH * 0.5f) + P.fontMetrics().ascent(), Text);
      }
    }
    BackgroundDirty = PositionDirty = false;
  }
  Screen.drawImage(0, 0, BackBitmap);
  ValueLabel->hide();
  PlaceCaptionLabel();
}

// Draws either a lamp whose colour brightens with the level or a bar whose length follows it. A
// module that is not a TKQVUMeter shows an empty bar meter.
void TKQPanelControl::PaintMeter(QPainter& Screen) {
  auto* M = dynamic_cast<TKQVUMeter*>(Gui());
  TKQGuiControl* G = Gui();
  const bool Led = M && M->IsLed();
  const bool Vertical = M && M->Orientation() != 0;
  if (BackgroundDirty) {
    QPainter P(&BackBitmap);
    PaintBase(P, !Led, false, false);
    BackgroundDirty = false;
  }
  Screen.drawImage(0, 0, BackBitmap);
  // The level is held to 0 to 1, so that colours and strip lengths stay within bounds.
  const Single Shown = M ? std::clamp(M->MeterShown, 0.0f, 1.0f) : 0.0f;
  if (Led) {
    FrontBitmap = BackBitmap.copy();
    QPainter P(&FrontBitmap);
    SplitShadowRect(rect().adjusted(G->TopOffset, G->TopOffset, -G->TopOffset, -G->TopOffset),
                    G->ShadowX, G->ShadowY, ThumbBodyRect, ThumbShadowRect);
    ShadePart(P, ThumbShadowRect, ThumbBodyRect, G->TopShape, true, G->ShadowDepth);
    const TColor C = ColorToRGB(static_cast<TColor>(G->TopBrush.Color));
    // Each colour part is scaled by the level: a red of 200 at half level becomes 100, and level
    // zero gives black.
    const TColor Lit = RGBColor(RoundToInt(RedOf(C) * Shown), RoundToInt(GreenOf(C) * Shown),
                                RoundToInt(BlueOf(C) * Shown));
    FillPart(P, ThumbBodyRect, Lit, G->TopBrush.Style, G->TopShape, G->TopGradientStyle,
             G->TopGradientColor);
    P.end();
    Screen.drawImage(0, 0, FrontBitmap);
  } else if (Shown > 0) {
    // The bar is painted at full length and only the lit strip is copied, so a gradient keeps its
    // place on the scale instead of shrinking with the level.
    FrontBitmap = BackBitmap.copy();
    QPainter P(&FrontBitmap);
    SplitShadowRect(Narrowed(rect(), G->TopOffset, Vertical), G->ShadowX, G->ShadowY, ThumbBodyRect,
                    ThumbShadowRect);
    ShadePart(P, ThumbShadowRect, ThumbBodyRect, G->TopShape, true, G->ShadowDepth);
    FillPart(P, ThumbBodyRect, G->TopBrush.Color, G->TopBrush.Style, G->TopShape, G->TopGradientStyle,
             G->TopGradientColor);
    P.end();
    if (!Vertical) {
      // A meter 120 wide at level 0.25 shows the first 30 pixels from the left.
      const int W = RoundToInt(width() * Shown);
      Screen.drawImage(QPoint(0, 0), FrontBitmap, QRect(0, 0, W, height()));
    } else {
      // A vertical bar grows from the bottom: at a height of 100 and level 0.25 the copy starts at
      // row 75, and the upper rows keep the unlit base.
      const int Top = RoundToInt((1 - Shown) * height());
      Screen.drawImage(QPoint(0, Top), FrontBitmap, QRect(0, Top, width(), height() - Top));
    }
  }
  PlaceCaptionLabel();
}

void TKQPanelControl::PaintLabel(QPainter& Screen) {
  if (BackgroundDirty || PositionDirty) {
    QPainter P(&BackBitmap);
    PaintBase(P, false, false, false);
    BackgroundDirty = PositionDirty = false;
  }
  Screen.drawImage(0, 0, BackBitmap);
  // Inside the control the caption uses the control's own coordinates and is clipped to it. It
  // must ignore the mouse, or it would take the presses meant for moving the control.
  if (CaptionLabel->parentWidget() != this) {
    CaptionLabel->setParent(this);
    CaptionLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }
  CaptionLabel->SetCaption(QString::fromStdString(ShownModule ? ShownModule->Caption : ""));
  CaptionLabel->adjustSize();
  CaptionLabel->move(RoundToInt(CenterX - CaptionLabel->width() / 2.0f),
                     RoundToInt(CenterY - CaptionLabel->height() / 2.0f));
  // Changing the parent hides a widget, so the caption is shown explicitly.
  CaptionLabel->show();
}

void TKQPanelControl::PaintPicture(QPainter& Screen) {
  TKQGuiControl* G = Gui();
  auto* Pic = dynamic_cast<TKQPicture*>(G);
  // Decoding and scaling a picture is costly, so the composed result stays in FrontBitmap and is
  // reused until one of the flags is set.
  if (BackgroundDirty || PositionDirty) {
    {
      QPainter P(&BackBitmap);
      PaintBase(P, false, true, false);
    }
    FrontBitmap = BackBitmap.copy();
    QPainter P(&FrontBitmap);
    // The frame is inset by TopOffset on all four sides, leaving the base part visible as a
    // border.
    SplitShadowRect(rect().adjusted(G->TopOffset, G->TopOffset, -G->TopOffset, -G->TopOffset),
                    G->ShadowX, G->ShadowY, ThumbBodyRect, ThumbShadowRect);
    InnerCenterX = ThumbBodyRect.x() + 0.5f * ThumbBodyRect.width();
    InnerCenterY = ThumbBodyRect.y() + 0.5f * ThumbBodyRect.height();
    ShadePart(P, ThumbShadowRect, ThumbBodyRect, G->TopShape, true, G->ShadowDepth);
    FillPart(P, ThumbBodyRect, G->TopBrush.Color, G->TopBrush.Style, G->TopShape, G->TopGradientStyle,
             G->TopGradientColor);
    if (Pic && !Pic->Picture.empty()) {
      QImage Img = QImage::fromData(Pic->Picture.data(), static_cast<int>(Pic->Picture.size()));
      // Data that cannot be decoded leaves just the frame and its fill.
      if (!Img.isNull()) {
        const TSignalProcessorProperty* T = FindProperty(*Pic, "Transparent");
        if (T && T->BoolValue) Img = TransparentPicture(Img);
        // Tiles and centred pictures can be larger than the frame, so drawing is cut to the
        // frame's shape.
        P.setClipRegion(CreateShapeRegion(ThumbBodyRect, G->TopShape));
        const TSignalProcessorProperty* D = FindProperty(*Pic, "Draw Style");
        const Integer Mode = D ? D->IntValue : 0;
        if (Mode == 1) {
          // The loops end because an image that is not null has at least one pixel each way.
          for (int y = ThumbBodyRect.y(); y < RectBottom(ThumbBodyRect); y += Img.height())
            for (int x = ThumbBodyRect.x(); x < RectRight(ThumbBodyRect); x += Img.width())
              P.drawImage(x, y, Img);
        } else if (Mode == 2) {
          P.drawImage(ThumbBodyRect, Img);
        } else {
          P.drawImage(RoundToInt(InnerCenterX - Img.width() / 2.0f),
                      RoundToInt(InnerCenterY - Img.height() / 2.0f), Img);
        }
      }
    }
    BackgroundDirty = PositionDirty = false;
    // Sends the picture below its siblings, so controls placed on it stay visible and find it
    // beneath them in PaintUnder.
    lower();
  }
  Screen.drawImage(0, 0, FrontBitmap);
}

// ---- Mouse ----------------------------------------------------------------------------------

void TKQPanelControl::mousePressEvent(QMouseEvent* E) {
  const QPoint Pt = E->position().toPoint();
  if (E->button() == Qt::RightButton) {
    if (!Locked) {
      QMenu* M = BuildPopupMenu();
      // popup returns at once, so the menu cannot be deleted here and removes itself when closed.
      M->setAttribute(Qt::WA_DeleteOnClose);
      M->popup(E->globalPosition().toPoint());
    }
    return;
  }
  if (E->button() != Qt::LeftButton) return;
  // The press position and the geometry at that moment are the fixed starting point that EditMove
  // adds its distances to. LastY alone moves on during a knob drag.
  DownX = Pt.x();
  DownY = LastY = Pt.y();
  SavedWidth = width();
  SavedHeight = height();
  SavedLeft = x();
  SavedTop = y();
  MouseIsDown = true;
  ThumbGrabbed = false;
  // A fader reacts only when its thumb is grabbed; a press on the bare track changes nothing.
  if (Locked && (ControlStyle == kcsHorizontalFader || ControlStyle == kcsVerticalFader) &&
      ThumbBodyRect.contains(Pt)) {
    // Remembering where inside the thumb it was caught keeps the thumb from jumping to the pointer
    // on the first move.
    GrabOffset = static_cast<Single>(ControlStyle == kcsVerticalFader ? Pt.y() - ThumbBodyRect.y()
                                                                      : Pt.x() - ThumbBodyRect.x());
    ThumbGrabbed = true;
  }
}

void TKQPanelControl::mouseMoveEvent(QMouseEvent* E) {
  if (Locked)
    PlayMove(E);
  else
    EditMove(E);
}

// Changes the module's value while the left button is held; at other times it only resets the
// cursor. Label, picture, meter and switch styles take no value from a drag.
void TKQPanelControl::PlayMove(QMouseEvent* E) {
  TKQGuiControl* G = Gui();
  if (!MouseIsDown || !G) {
    unsetCursor();
    return;
  }
  setCursor(Qt::PointingHandCursor);
  const QPoint Pt = E->position().toPoint();
  const Single Lo = G->GetMinimum(), Hi = G->GetMaximum(), Inc = G->GetIncrement();
  if (ControlStyle == kcsHorizontalFader || ControlStyle == kcsVerticalFader) {
    // A travel of zero would be divided by below; it also means there is nowhere to drag to.
    if (!ThumbGrabbed || TravelLength == 0) return;
    // Turns the pointer back into the percentage PaintFader started from. With a travel of 80 from
    // 0, a pointer at 50 and a grab offset of 10, Q is 50 percent, which is 5 in a range of 0 to
    // 10.
    Single Q = ControlStyle == kcsVerticalFader
                   ? 100 - (Pt.y() - GrabOffset - TravelStart) * 100 / TravelLength
                   : std::max(0.0f, (Pt.x() - GrabOffset - TravelStart) * 100 / TravelLength);
    Single V = (Hi - Lo) * Q / 100 + Lo;
    // Snaps to multiples of the step counted from zero: with a step of 0.5, 5.3 becomes 5.5.
    // Without a step the value runs freely.
    if (Inc > 0) V = static_cast<Single>(RoundToInt(V / Inc)) * Inc;
    G->SetControlValue(V);
    update();
  } else if (ControlStyle == kcsKnobPoint || ControlStyle == kcsKnobLine) {
    const Single V = KnobDragValue(G->GetControlValue(), Lo, Hi, Inc, LastY, Pt.y());
    G->SetControlValue(V);
    // Each event accounts only for the pixels since the last one, because the value it starts from
    // already contains the earlier movement.
    LastY = Pt.y();
    update();
  }
}

// A switch acts on release, and only if press and release fall on the same button. With slots 25
// high, a press at 30 and a release at 45 both give 1, so position 1 is chosen; sliding to another
// button before letting go cancels the click.
void TKQPanelControl::mouseReleaseEvent(QMouseEvent* E) {
  TKQGuiControl* G = Gui();
  if (Locked && G && ControlStyle == kcsSwitch && MouseIsDown) {
    const int N = RoundToInt(G->GetMaximum()) + 1;
    if (N > 0) {
      const Single H = static_cast<Single>(BodyRect.height()) / N;
      const Single Y = static_cast<Single>(E->position().y());
      // The cast truncates towards zero, so a release slightly above the control would count as
      // the first button without the test on Y.
      if (H > 0 && static_cast<int>(DownY / H) == static_cast<int>(Y / H) && Y >= 0)
        G->SetControlValue(static_cast<Single>(static_cast<int>(Y / H)));
    }
    unsetCursor();
  }
  ThumbGrabbed = MouseIsDown = false;
}

// Finds which edge, corner or inside area the pointer is over, using a band of 3 pixels; at a
// width of 100 the right band covers 97 to 99. Corners are tested before edges, as an edge test
// alone would also match them. The numbers index the cursor table and select the case in EditMove,
// so all three must agree.
void TKQPanelControl::UpdateHitZone(const QPoint& P) {
  constexpr int B = 3;
  const int X = P.x(), Y = P.y(), W = width(), H = height();
  if (X < B && Y < B) HitZone = 6;
  else if (X < B && Y > H - B - 1) HitZone = 3;
  else if (X < B) HitZone = 4;
  else if (X > W - B - 1 && Y < B) HitZone = 2;
  else if (X > W - B - 1 && Y > H - B - 1) HitZone = 7;
  else if (X > W - B - 1) HitZone = 5;
  else if (Y < B) HitZone = 0;
  else if (Y > H - B - 1) HitZone = 1;
  else HitZone = 8;
  static const Qt::CursorShape Shapes[9] = {Qt::SizeVerCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                            Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeHorCursor,
                                            Qt::SizeFDiagCursor, Qt::SizeFDiagCursor, Qt::ArrowCursor};
  setCursor(Shapes[HitZone]);
}

// Moves or sizes the control in the design. The zone is updated only while no button is held, so
// the one under the pointer at the press stays in force for the whole drag.
void TKQPanelControl::EditMove(QMouseEvent* E) {
  const QPoint Pt = E->position().toPoint();
  if (!MouseIsDown || !(E->buttons() & Qt::LeftButton)) {
    UpdateHitZone(Pt);
    return;
  }
  // Brings the control to the front, which also changes what PaintUnder finds beneath it.
  raise();
  const int DX = Pt.x() - DownX, DY = Pt.y() - DownY;
  int W = SavedWidth, H = SavedHeight, L = SavedLeft, T = SavedTop;
  switch (HitZone) {
    case 0: H = SavedHeight - DY; T = SavedTop + DY; break;
    case 1: H = SavedHeight + DY; break;
    case 2: W = SavedWidth + DX; H = SavedHeight - DY; T = SavedTop + DY; break;
    case 3: W = SavedWidth - DX; H = SavedHeight + DY; L = SavedLeft + DX; break;
    case 4: W = SavedWidth - DX; L = SavedLeft + DX; break;
    case 5: W = SavedWidth + DX; break;
    case 6: W = SavedWidth - DX; H = SavedHeight - DY; T = SavedTop + DY; L = SavedLeft + DX; break;
    case 7: W = SavedWidth + DX; H = SavedHeight + DY; break;
    default: {
      // Where the pointer is on the panel, less where it grabbed.
      const QPoint OnParent = mapToParent(Pt);
      L = OnParent.x() - DownX;
      T = OnParent.y() - DownY;
      break;
    }
  }
  // The floor of 8 pixels leaves room for the edge bands on both sides, so the control can still
  // be caught and enlarged.
  W = std::max(W, 8);
  H = std::max(H, 8);
  const Integer Grid = GridSize();
  // Only a measure that differs from the present one is put on the grid. Dragging the right edge
  // to 45 on a grid of 4 gives 48 and leaves an off-grid left position as it is.
  if (W != width()) W = RaiseToGrid(W, Grid);
  if (H != height()) H = RaiseToGrid(H, Grid);
  if (L != x()) L = RaiseToGrid(L, Grid);
  if (T != y()) T = RaiseToGrid(T, Grid);
  L = std::max(L, 0);
  T = std::max(T, 0);
  TKQGuiControl* G = Gui();
  bool Changed = false;
  if (W != width() || H != height()) {
    resize(W, H);
    // Without a TKQGuiControl the module has no size to store, so only the widget changes; the
    // position below is stored for both kinds.
    if (G) {
      G->SetControlWidth(W);
      G->SetControlHeight(H);
    }
    Changed = true;
  }
  if (L != x() || T != y()) {
    move(L, T);
    if (G) {
      G->SetPanelLeft(L);
      G->SetPanelTop(T);
    } else if (ShownModule) {
      ShownModule->PanelX = L;
      ShownModule->PanelY = T;
    }
    // This control has already moved, so it is passed as the exception and only the module's other
    // controls follow.
    if (ShownModule) MovePanelControls(*ShownModule, this);
    Changed = true;
  }
  if (Changed) {
    MarkDesignChanged();
    // The control may now reach past the panel's edge, so the panel is given the chance to grow.
    if (TKQPanel* Pn = Panel()) Pn->GrowToFitChildren();
    update();
  }
}

void TKQPanelControl::MarkDesignChanged() {
  if (ShownModule && ShownModule->Master) ShownModule->Master->Changed = 1;
}

// ---- Menu ----------------------------------------------------------------------------------

QMenu* TKQPanelControl::BuildPopupMenu() {
  auto* M = new QMenu(this);
  M->setObjectName("PopupMenu");
  M->setToolTipsVisible(true);
  auto Add = [M](const char* Caption, const char* Name, const char* Hint) {
    QAction* A = M->addAction(QString::fromLatin1(Caption));
    if (Name) A->setObjectName(QString::fromLatin1(Name));
    A->setToolTip(QString::fromLatin1(Hint));
    A->setStatusTip(A->toolTip());
    return A;
  };
  TKQGuiControl* G = Gui();
  connect(Add("Properties", "miProperties", "View the properties of this control"), &QAction::triggered,
          this, [this] { ShowProperties(); });
  QAction* Look = Add("Appearance", "miAppearance", "Edit appearance of control");
  connect(Look, &QAction::triggered, this, [this] {
    if (TKQGuiControl* G2 = Gui(); G2 && ShowPanelControlAppearance(*G2)) MarkDesignChanged();
  });
  QAction* Copy = Add("Copy Appearance Data", "miCopyAppearance",
                      "Copy the appearance properties of this control , so that they can be pasted "
                      "into other controls");
  connect(Copy, &QAction::triggered, this, [this] {
    if (TKQGuiControl* G2 = Gui()) G2->CopyAppearance();
  });
  QAction* Paste = Add("Paste Appearance Data", "miPasteAppearance", "Paste appearance data to this control .");
  connect(Paste, &QAction::triggered, this, [this] {
    if (TKQGuiControl* G2 = Gui(); G2 && G2->PasteAppearance()) MarkDesignChanged();
  });
  QAction* Web = Add("Web Address", "miWebAddress",
                     "Web address when labels for the control are WWW or E-Mail style labels");
  connect(Web, &QAction::triggered, this, [this] {
    if (TKQGuiControl* G2 = Gui(); G2 && EditControlWebAddress(*G2, this)) MarkDesignChanged();
  });
  // These four need a TKQGuiControl and are greyed out without one. Properties, the caption
  // entries and Delete work for other modules too.
  if (!G) {
    Look->setEnabled(false);
    Copy->setEnabled(false);
    Paste->setEnabled(false);
    Web->setEnabled(false);
  }
  if (ShownModule)
    for (const TKQModuleCommand& C : ModuleCommands(*ShownModule)) {
      // The id is copied because the handler outlives the loop and its reference to the command.
      const Integer Id = C.Id;
      const QString Name = QStringLiteral("miCommand%1").arg(Id);
      connect(Add(C.Name, Name.toLatin1().constData(), C.Hint), &QAction::triggered, this, [this, Id] {
        if (!ShownModule) return;
        // The command id goes last, where the module reads it.
        ShownModule->Notify(nullptr, kqnCommand, 0, nullptr, 0, Id);
        MarkDesignChanged();
        // A command may alter the looks as well as the value, so both the base and the top part
        // are marked stale.
        Relayout();
        Rebuild();
      });
    }
  BuildAutoCaptionMenu(M, [this](const QString& Caption) {
    const QString T = Caption.trimmed();
    // A caption of nothing but spaces is ignored and the old one stays.
    if (!ShownModule || T.isEmpty()) return;
    ShownModule->Caption = T.toStdString();
    MarkDesignChanged();
    Relayout();
    Rebuild();
    PlaceCaptionLabel();
  });
  connect(Add("Delete", "midelete", "Delete this SignalProcessor"), &QAction::triggered, this,
          [this] { DeleteModule(); });
  return M;
}

// Shows the properties dialog and, if it reports success, applies the result and compiles the
// design again. The module and master are held in locals because ShownModule can become null along
// the way.
void TKQPanelControl::ShowProperties() {
  TKQBAse* Mod = ShownModule;
  if (!Mod) return;
  if (!ShowProcessorProperties(*Mod, this)) return;
  TKQMaster* Ms = Mod->Master;
  // PropertiesChanged and Compile run inside one update bracket; the controls are notified only
  // after it is closed.
  if (Ms) Ms->BeginUpdate();
  Mod->PropertiesChanged();
  if (Ms) {
    Ms->Compile();
    Ms->Changed = 1;
    Ms->EndUpdate();
    Ms->NotifyControlsChanged();
  }
  // The changes may have destroyed the module. The control itself still exists then, since
  // ModuleDestroyed only schedules its deletion.
  if (ShownModule) SyncWithModule();
}

void TKQPanelControl::DeleteModule() {
  TKQBAse* Mod = ShownModule;
  if (!Mod || !Mod->List) return;
  // Marked first, because the way to the master leads through ShownModule, which the deletion
  // clears.
  MarkDesignChanged();
  // The list and id are copied out while the module still exists; DeleteProcessor finds it by id.
  TKQList* L = Mod->List;
  const Integer Id = Mod->ModuleId;
  // The module's destruction takes this control with it (later, outside
  // the menu's handler).
  TKQPanel* Pn = Panel();
  // An outline or shape control lets go of its module itself before the deletion.
  if (!FGui) ModuleDestroyed();
  L->DeleteProcessor(Id, true);
  if (Pn) Pn->update();
}
