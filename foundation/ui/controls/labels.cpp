/*
 * Implements two custom-painted labels: one draws its caption over a colour ramp, the other adds
 * borders, offset text copies, rotation and link behaviour. Setters store a value and request a
 * repaint, and the paint handlers work from those stored fields. In the second label, setters that
 * change the text's extent also go through the auto-size step, which shares its rotation geometry
 * with the drawing code so that box and text agree. A left click there may open the link's address
 * and then raises the click signal.
 */
#include "foundation/ui/controls/labels.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

#include "foundation/base/qnmath.h"

// ---- TFadeLabel -------------------------------------------------------------

TFadeLabel::TFadeLabel(QWidget* parent) : QWidget(parent) { resize(100, 100); }

// Generates a setter that does nothing when the value is unchanged, which avoids needless repaints
// of the whole ramp.
#define FADE_SETTER(Name, Type, Field) \
  void TFadeLabel::Set##Name(Type v) { \
    if (Field == v) return; \
    Field = v; \
    update(); \
  }
FADE_SETTER(AmtRed, Byte, FAmtRed)
FADE_SETTER(AmtGreen, Byte, FAmtGreen)
FADE_SETTER(AmtBlue, Byte, FAmtBlue)
FADE_SETTER(Alignment, Qt::Alignment, FAlignment)
FADE_SETTER(AlignVertical, TVertAlign, FAlignVertical)
FADE_SETTER(TextShadowColor, TColor, FTextShadowColor)
FADE_SETTER(ShadowAmt, ShortInt, FShadowAmt)
FADE_SETTER(Direction, TDirection, FDirection)
#undef FADE_SETTER

void TFadeLabel::SetCaption(const QString& v) {
  // Cut before comparing, so a text that differs only after its 255th character counts as
  // unchanged.
  QString c = v.left(255);
  if (FCaption == c) return;
  FCaption = c;
  update();
}

// Gives the colour of line n, counted from the top or left edge. South and East start at black and
// rise towards 255 minus each amount; West runs the same ramp from right to left; North starts at
// white and subtracts. With height 100, n 50 and a red amount of 55, f is 0.5 and the step is 100,
// so red is 100 for South and 155 for North. A zero height or width gives f = 0 instead of a
// division by zero.
QColor TFadeLabel::FadeColor(int n) const {
  Single f = 0;
  bool fromWhite = false;
  switch (FDirection) {
    case dNorth: f = height() > 0 ? static_cast<Single>(n) / height() : 0; fromWhite = true; break;
    case dSouth: f = height() > 0 ? static_cast<Single>(n) / height() : 0; break;
    case dEast: f = width() > 0 ? static_cast<Single>(n) / width() : 0; break;
    case dWest:
      f = width() > 0 ? 1.0f - static_cast<Single>(n) / width() : 0;
      f = f < 0 ? 0 : (f > 1 ? 1 : f);
      break;
  }
  int r = RoundToInt(f * (255 - FAmtRed));
  int g = RoundToInt(f * (255 - FAmtGreen));
  int b = RoundToInt(f * (255 - FAmtBlue));
  if (fromWhite) return QColor(255 - r, 255 - g, 255 - b);
  return QColor(r, g, b);
}

void TFadeLabel::paintEvent(QPaintEvent*) {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // Banding would be ugly with a palette of 256 colours or fewer.
  FCanPerform = screen && screen->depth() > 8;
  QPainter p(this);
  int w = width(), h = height();
  // On a screen of 8 bits or fewer the ramp is skipped and only the caption and its shadow are
  // drawn.
  if (FCanPerform) {
    switch (FDirection) {
      case dNorth:
        for (int n = h - 1; n >= 0; --n) { p.setPen(FadeColor(n)); p.drawLine(0, n, w, n); }
        break;
      case dSouth:
        for (int i = 0; i < h; ++i) { p.setPen(FadeColor(i)); p.drawLine(0, i, w, i); }
        break;
      case dEast:
        for (int i = 0; i < w; ++i) { p.setPen(FadeColor(i)); p.drawLine(i, 0, i, h); }
        break;
      case dWest:
        for (int n = w - 1; n >= 0; --n) { p.setPen(FadeColor(n)); p.drawLine(n, 0, n, h); }
        break;
    }
  }
  p.setFont(font());
  QFontMetrics fm(font());
  int tw = fm.horizontalAdvance(FCaption), th = fm.height();
  int x;
  // Left and right keep a one-pixel margin; an alignment with neither flag is centred.
  if (FAlignment & Qt::AlignLeft) x = 1;
  else if (FAlignment & Qt::AlignRight) x = w - tw - 1;
  else x = w / 2 - tw / 2;
  int y = FAlignVertical == vaTop ? 2 : (FAlignVertical == vaBottom ? h - th - 2 : h / 2 - th / 2);
  p.setBackgroundMode(Qt::TransparentMode);
  p.setPen(ToQColor(FTextShadowColor));
  // The shadow goes first so that the caption covers it. A positive amount moves it up and to the
  // left. drawText expects a baseline, so the ascent is added to the top position.
  p.drawText(x - FShadowAmt, y - FShadowAmt + fm.ascent(), FCaption);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(x, y + fm.ascent(), FCaption);
  p.setBackgroundMode(Qt::OpaqueMode);
}

// ---- TKQLabel3D -------------------------------------------------------------

std::function<bool(const QUrl&)> TKQLabel3D::UrlOpener = [](const QUrl& u) {
  // Click passes on only an address that LinkUrl has accepted. The function can be replaced, and
  // an empty one turns opening off.
  return QDesktopServices::openUrl(u);
};

TKQLabel3D::TKQLabel3D(QWidget* parent) : QLabel(parent) {
  QFont f = font();
  f.setFamily("Arial");
  setFont(f);
}

// The border setters call repaint(), which paints at once, whereas update() elsewhere lets Qt
// merge several changes into one paint.
void TKQLabel3D::SetBorderColor(TColor v) { FBorderColor = v; repaint(); }
void TKQLabel3D::SetBorderWidth(Integer v) { FBorderWidth = v; repaint(); }
void TKQLabel3D::SetBorderPenStyle(Qt::PenStyle v) { FBorderPenStyle = v; repaint(); }
void TKQLabel3D::SetBorder(bool v) { FBorder = v; repaint(); }

void TKQLabel3D::SetBorderType(TBorderType v) {
  if (FBorderType == v) return;
  FBorderType = v;
  repaint();
}

void TKQLabel3D::SetShift(Integer v) {
  if (FShift == v) return;
  FShift = v;
  repaint();
}

// Brings the angle into 0 to 360 degrees by whole turns: -90 becomes 270 and 450 becomes 90, while
// 360 stays 360. The bounding box depends on the angle, so the size is adjusted before the
// repaint.
void TKQLabel3D::SetEscapement(Integer v) {
  if (FEscapement == v) return;
  while (v < 0) v += 360;
  while (v > 360) v -= 360;
  FEscapement = v;
  AdjustAutoSize();
  update();
}

void TKQLabel3D::SetTextStyle(TTextStyle v) {
  if (FTextStyle == v) return;
  FTextStyle = v;
  update();
}

void TKQLabel3D::SetEllipsesStyle(TEllipsesStyle v) {
  if (FEllipsesStyle == v) return;
  FEllipsesStyle = v;
  // Going back to esNone does not turn auto-size on again; the caller has to do that.
  if (v != esNone) FAutoSize = false;  // an ellipsis needs a width to cut at
  update();
}

// Use this rather than setText, which would change the text without resizing the label.
void TKQLabel3D::SetCaption(const QString& v) {
  setText(v);
  AdjustAutoSize();
  update();
}

// Alignment and word wrap are kept in the label's own fields, because DrawCaption reads those and
// not QLabel's settings.
void TKQLabel3D::SetAlignment(Qt::Alignment v) { FAlignment = v; update(); }
void TKQLabel3D::SetLayout(TTextLayout v) { FLayout = v; update(); }
void TKQLabel3D::SetAutoSize(bool v) { FAutoSize = v; AdjustAutoSize(); update(); }
void TKQLabel3D::SetWordWrap(bool v) { FWordWrap = v; AdjustAutoSize(); update(); }
void TKQLabel3D::SetTransparent(bool v) { FTransparent = v; update(); }
void TKQLabel3D::SetShowAccelChar(bool v) { FShowAccelChar = v; update(); }
void TKQLabel3D::SetColor(TColor v) { FColor = v; update(); }
void TKQLabel3D::SetFontColor(TColor v) { FFontColor = v; update(); }

namespace {

// dx and dy lead from the top left of the bounding box to the point where the text's own top-left
// corner goes.
struct TRotation {
  int dx, dy, width, height;
};

// Origin offset and bounding size of a caption of extent (cx, cy) turned by
// a degrees counter-clockwise, as the rotated font draws it from its origin.
TRotation RotationOf(int a, int cx, int cy) {
  const double rad = M_PI / 180.0;
  double b = a * rad;
  TRotation r{0, 0, 0, 0};
  // Each quarter turn puts a different corner of the text at the box's left and top edges, hence
  // one case per quarter. For a caption of 100 by 20 at 45 degrees, dy is 70 and dx is 0, and the
  // box is 70 + 14 = 84 in both directions.
  if (a <= 90) {
    r.dy = TruncDoubleToInt(std::sin(b) * cx);
  } else if (a <= 180) {
    r.dx = TruncDoubleToInt(-std::cos(b) * cx);
    r.dy = TruncDoubleToInt(std::cos((180 - a) * rad) * cy + std::sin(b) * cx);
  } else if (a <= 270) {
    r.dx = TruncDoubleToInt(std::sin((a - 180) * rad) * cy - std::cos(b) * cx);
    r.dy = TruncDoubleToInt(std::sin((270 - a) * rad) * cy);
  } else {
    r.dx = TruncDoubleToInt(std::sin((360 - a) * rad) * cy);
  }
  r.width = std::abs(TruncDoubleToInt(std::cos(b) * cx)) + std::abs(TruncDoubleToInt(std::sin(b) * cy));
  r.height = std::abs(TruncDoubleToInt(std::sin(b) * cx)) + std::abs(TruncDoubleToInt(std::cos(b) * cy));
  return r;
}

}  // namespace

// Fits the widget to the caption, using the turned bounding box when there is an angle. Unrotated
// text with word wrap keeps its size, since it wraps to the width it already has.
void TKQLabel3D::AdjustAutoSize() {
  if (!FAutoSize) return;
  QFontMetrics fm(font());
  if (FEscapement != 0) {
    TRotation r = RotationOf(FEscapement, fm.horizontalAdvance(text()), fm.height());
    resize(r.width, r.height);
  } else if (!FWordWrap) {
    resize(fm.horizontalAdvance(text()), fm.height());
  }
}

// Draws one pass of the caption in one colour, shifted by dx and dy. paintEvent calls it for the
// offset copies and again for the front text. The unrotated branch applies wrap, layout, mnemonics
// and ellipsis; the rotated branch draws a single plain line.
void TKQLabel3D::DrawCaption(QPainter* p, const QRect& r, int dx, int dy, const QColor& c) {
  p->setPen(c);
  QString t = text();
  if (FEscapement == 0) {
    int flags = Qt::TextExpandTabs;
    if (FWordWrap) flags |= Qt::TextWordWrap;
    flags |= (FAlignment & Qt::AlignRight) ? Qt::AlignRight
             : (FAlignment & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    if (FShowAccelChar) flags |= Qt::TextShowMnemonic;
    else flags |= Qt::TextHideMnemonic;
    // Centred and bottom layouts use TextSingleLine, which turns line breaks into spaces; top
    // layout keeps them.
    if (FLayout == tlCenter) flags |= Qt::TextSingleLine | Qt::AlignVCenter;
    else if (FLayout == tlBottom) flags |= Qt::TextSingleLine | Qt::AlignBottom;
    else flags |= Qt::AlignTop;
    QFontMetrics fm(p->font());
    // The cut depends on the unshifted width, so the offset copies are shortened at the same place
    // as the front text.
    if (FEllipsesStyle == esEnd) t = fm.elidedText(t, Qt::ElideRight, r.width());
    else if (FEllipsesStyle == esPath) t = fm.elidedText(t, Qt::ElideMiddle, r.width());
    p->drawText(r.translated(dx, dy), flags, t);
    return;
  }
  QFontMetrics fm(font());
  TRotation rot = RotationOf(FEscapement, fm.horizontalAdvance(t), fm.height());
  QPoint origin = r.topLeft() + QPoint(rot.dx, rot.dy);
  // With auto-size the widget already has the size of the turned box. Otherwise the box is placed
  // by alignment: a box 84 wide centred in 200 moves right by 58.
  if (!FAutoSize) {
    if (FAlignment & Qt::AlignHCenter) origin.rx() += (width() - rot.width) / 2;
    else if (FAlignment & Qt::AlignRight) origin.rx() += width() - rot.width;
  }
  p->save();
  // Translating before rotating makes the text turn about its own origin. The other order would
  // swing that origin around the widget's corner.
  p->translate(origin + QPoint(dx, dy));
  p->rotate(-FEscapement);  // escapement turns counter-clockwise on screen
  p->drawText(0, fm.ascent(), t);
  p->restore();
}

// Paints from back to front: background, border, offset copies, then the caption itself, which
// must come last to stay on top.
void TKQLabel3D::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  QRect r(0, 0, width(), height());
  if (!FTransparent) p.fillRect(r, ToQColor(FColor));
  p.setBrush(Qt::NoBrush);
  if (FBorder && FBorderWidth > 0) {
    switch (FBorderType) {
      case btDefault: {
        QPen pen(ToQColor(FBorderColor), FBorderWidth, FBorderPenStyle);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        // Inset by half the pen width so the whole stroke stays inside the widget. A width of 4 on
        // a 100-pixel label starts at 2 and spans 96, so the stroke covers 0 to 100.
        p.drawRect(QRectF(FBorderWidth / 2.0, FBorderWidth / 2.0, width() - FBorderWidth,
                          height() - FBorderWidth));
        break;
      }
      case btRecessed:
      case btRaised: {
        QColor grey(128, 128, 128), white(255, 255, 255);
        // The bevel is lit from the top left, so raised has white there and recessed has grey. Its
        // lines are one pixel wide; FBorderWidth only has to be above zero.
        QColor tl = FBorderType == btRecessed ? grey : white;
        QColor br = FBorderType == btRecessed ? white : grey;
        int rr = width() - 1, bb = height() - 1;
        p.setPen(tl);
        p.drawLine(0, 0, rr, 0);
        p.drawLine(0, 0, 0, bb);
        p.setPen(br);
        p.drawLine(0, bb, rr, bb);
        p.drawLine(rr, 0, rr, bb);
        break;
      }
    }
  }
  QColor raised = ToQColor(FColorRaised), recessed = ToQColor(FColorRecessed);
  // The light raised and heavy recessed styles put a copy on both sides of the caption, the other
  // styled cases only one. FShift affects tsShadow alone.
  switch (FTextStyle) {
    case tsNone: break;
    case tsRaised: DrawCaption(&p, r, 1, 1, recessed); break;
    case tsLightRaised:
      DrawCaption(&p, r, 1, 1, recessed);
      DrawCaption(&p, r, -1, -1, raised);
      break;
    case tsRecessed: DrawCaption(&p, r, 1, 1, raised); break;
    case tsHeavyRecessed:
      DrawCaption(&p, r, 1, 1, raised);
      DrawCaption(&p, r, -1, -1, recessed);
      break;
    case tsShadow: DrawCaption(&p, r, FShift, FShift, recessed); break;
  }
  // A disabled label is drawn in the system grey, which also overrides the link colour.
  DrawCaption(&p, r, 0, 0, isEnabled() ? ToQColor(FFontColor) : ToQColor(SysColor::GrayText));
}

void TKQLabel3D::enterEvent(QEnterEvent* e) {
  QLabel::enterEvent(e);
  if (IsLink()) {
    // Saved before the link colour replaces it, so leaveEvent can put it back.
    FSavedFontColor = FFontColor;
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    QApplication::processEvents();
    FFontColor = FLinkColor;
    update();
  }
  // Raised for plain labels as well as links.
  emit OnMouseEnter(this);
}

void TKQLabel3D::leaveEvent(QEvent* e) {
  QLabel::leaveEvent(e);
  if (IsLink()) {
    unsetCursor();
    QFont f = font();
    f.setUnderline(false);
    setFont(f);
    QApplication::processEvents();
    FFontColor = FSavedFontColor;
    update();
  }
  emit OnMouseExit(this);
}

void TKQLabel3D::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // Qt sends the release to the widget that was pressed, even outside it, so dragging off the
  // label before letting go cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Click();
}

// Accepts only listed schemes: web addresses need a host and mailto needs a recipient. Everything
// else is refused, including text without a scheme.
bool TKQLabel3D::IsSafeLinkUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  QString scheme = url.scheme().toLower();
  if (scheme == "http" || scheme == "https") return !url.host().isEmpty();
  if (scheme == "mailto") return !url.path().isEmpty();
  return false;
}

// Returns an empty URL when the label is not a link or its address is blank or refused. The e-mail
// style adds the mailto prefix itself; other styles need the scheme in the address. Strict parsing
// makes malformed text invalid instead of repairing it.
QUrl TKQLabel3D::LinkUrl() const {
  if (!IsLink() || FAddress.trimmed().isEmpty()) return QUrl();
  QString text = FLabelStyle == lsEMailAddress ? "mailto:" + FAddress.trimmed() : FAddress.trimmed();
  QUrl url(text, QUrl::StrictMode);
  // A label's address comes from a panel or form file: anything that would
  // make the desktop run a program or open a local file is refused.
  return IsSafeLinkUrl(url) ? url : QUrl();
}

// The busy cursor is pushed and popped as a pair around the opener. OnClick follows in every case,
// even for a plain label or a refused address.
void TKQLabel3D::Click() {
  if (IsLink() && !FAddress.isEmpty()) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QApplication::processEvents();
    QUrl url = LinkUrl();
    if (!url.isEmpty() && UrlOpener) UrlOpener(url);  // a failure is not reported
    QApplication::restoreOverrideCursor();
    setCursor(Qt::PointingHandCursor);
  }
  emit OnClick(this);
}

// Gives null when the object is null or of another class, so callers can use it as a type test.
TauTrackBar* AsAuTrackBar(QObject* o) { return qobject_cast<TauTrackBar*>(o); }
