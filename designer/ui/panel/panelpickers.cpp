/*
 * Small picker widgets that pair a combo box with a painted swatch, plus conversions of stored
 * brush styles, fonts and pictures to their Qt forms. A user's choice arrives through the combo's
 * index signal, is stored as the value, then announced with OnChange and repainted. Writes from
 * code set FFilling while they move the combo, so that signal is ignored. The colour picker's
 * SetColor still announces the new value itself, whereas SetValue of the other pickers stays
 * silent. Relayout fixes the height and leaves a strip at the right edge, as wide as the widget is
 * high, where the swatch is painted.
 */
#include "designer/ui/panel/panelpickers.h"

#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstring>

#include "foundation/base/qnstreams.h"

#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/controls/qngraphics.h"

namespace {

constexpr Integer kclNone = 0x1FFFFFFF;

// A cancelled dialog yields an invalid QColor; Color is then left untouched, so the caller keeps
// its old value.
bool AskColor(Integer& Color, QWidget* Parent) {
  const QColor C = QColorDialog::getColor(ToQColor(static_cast<TColor>(Color)), Parent);
  if (!C.isValid()) return false;
  Color = static_cast<Integer>(FromQColor(C));
  return true;
}

}  // namespace

// Replaceable hook behind the "..." button; an empty function makes the button do nothing.
std::function<bool(Integer&, QWidget*)> TQNColorCombo::ColorDialog = AskColor;

// The numbers follow the entry order of TBrushStylesCombo, so both must change together. Unknown
// values fall back to solid, like 0.
Qt::BrushStyle QtBrushStyle(Byte Style) {
  switch (Style) {
    case 1: return Qt::NoBrush;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::FDiagPattern;
    case 5: return Qt::BDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
  }
}

QFont ToQFont(const TQNFont& F) {
  QFont Q(QString::fromStdString(F.Name.empty() ? std::string("Sans Serif") : F.Name));
  // Qt rejects point sizes of zero or less, so a stored 0 or -12 becomes 1.
  Q.setPointSize(std::max<int>(1, F.Size));
  Q.setBold(F.Style & fsBold);
  Q.setItalic(F.Style & fsItalic);
  Q.setUnderline(F.Style & fsUnderline);
  Q.setStrikeOut(F.Style & fsStrikeOut);
  return Q;
}

void FromQFont(const QFont& Q, TQNFont& Into) {
  Into.Name = Q.family().toStdString().substr(0, 255);
  // pointSize() is -1 for a font sized in pixels; such a font is stored as size 1.
  Into.Size = static_cast<SmallInt>(std::max(1, Q.pointSize()));
  Into.Style = static_cast<Byte>((Q.bold() ? fsBold : 0) | (Q.italic() ? fsItalic : 0) |
                                 (Q.underline() ? fsUnderline : 0) | (Q.strikeOut() ? fsStrikeOut : 0));
}

// Makes each pixel that matches the bottom-left one fully transparent, wherever it lies. Null
// pictures and those with their own alpha channel come back unchanged.
QImage TransparentPicture(const QImage& Picture) {
  if (Picture.isNull() || Picture.hasAlphaChannel()) return Picture;
  // ARGB32 gives pixels room for alpha and lets setPixel take a colour; in an indexed image it
  // would take a palette index.
  QImage Img = Picture.convertToFormat(QImage::Format_ARGB32);
  // Copied before the loop, which clears this very pixel when it reaches the last row.
  const QRgb Key = Img.pixel(0, Img.height() - 1);
  for (int y = 0; y < Img.height(); ++y)
    for (int x = 0; x < Img.width(); ++x)
      if (Img.pixel(x, y) == Key) Img.setPixel(x, y, 0);
  return Img;
}

// ---- Colour picker ----------------------------------------------------------------------

const std::vector<std::pair<const char*, Integer>>& TQNColorCombo::ColorIdents() {
  // Built once, on the first call. The order matters: entry i here is row i + 1 of the combo.
  static const std::vector<std::pair<const char*, Integer>> Idents = [] {
    // The named colours of the colour dialog but the four extended ones,
    // then clNone.
    std::vector<std::pair<const char*, Integer>> V;
    for (const TNamedColor& C : NamedColors()) {
      const char* N = C.Name;
      if (!std::strcmp(N, "clMoneyGreen") || !std::strcmp(N, "clSkyBlue") ||
          !std::strcmp(N, "clCream") || !std::strcmp(N, "clMedGray"))
        continue;
      V.emplace_back(N, C.Color);
    }
    V.emplace_back("clNone", kclNone);
    return V;
  }();
  return Idents;
}

TQNColorCombo::TQNColorCombo(QWidget* Parent) : QWidget(Parent) {
  FList = new QComboBox(this);
  FList->setObjectName("List");
  FList->setEditable(false);
  FButton = new QPushButton(QStringLiteral("..."), this);
  FButton->setObjectName("Button");
  FFilling = true;
  // Row 0 stands for colours without a name and shifts the named ones down by one.
  FList->addItem(QStringLiteral("Custom Color"));
  for (const auto& [Name, Value] : ColorIdents()) FList->addItem(QString::fromLatin1(Name));
  FFilling = false;
  connect(FList, &QComboBox::currentIndexChanged, this, [this](int I) { ComboChange(I); });
  connect(FButton, &QPushButton::clicked, this, [this] { PickColor(); });
  resize(100, FList->sizeHint().height() + 2);
  SelectEntryForColor(false);
}

QSize TQNColorCombo::sizeHint() const {
  const int H = FList->sizeHint().height() + 2;
  const int T = fontMetrics().horizontalAdvance(QStringLiteral("..."));
  // Relayout gives the list what is left after the button (2 T) and H.
  return {FList->sizeHint().width() + 2 * T + H, H};
}

void TQNColorCombo::Relayout() {
  const int H = FList->sizeHint().height() + 2;
  // The test keeps the resize that setFixedHeight causes from setting the height again.
  if (height() != H) setFixedHeight(H);
  const int T = fontMetrics().horizontalAdvance(QStringLiteral("..."));
  // With width 200, H 24 and T 10 the list gets 156, the button starts at 158 and is 18 wide, and
  // the swatch keeps the last 24 pixels.
  const int ListWidth = std::max(10, width() - 2 * T - H);
  FList->setGeometry(1, 1, ListWidth, H - 2);
  const int BL = 1 + ListWidth + 1;
  FButton->setGeometry(BL, 1, std::max(4, width() - BL - H), H - 2);
}

void TQNColorCombo::resizeEvent(QResizeEvent*) { Relayout(); }

void TQNColorCombo::SelectEntryForColor(bool Fire) {
  int Entry = 0;
  const auto& Idents = ColorIdents();
  // Without a match row 0 stays chosen; if two names share a value, the later one wins.
  for (size_t i = 0; i < Idents.size(); ++i)
    if (Idents[i].second == FColor) Entry = static_cast<int>(i) + 1;
  // Without the flag, ComboChange would emit OnChange even when Fire is false, and a second time
  // when it is true.
  FFilling = true;
  FList->setCurrentIndex(Entry);
  FFilling = false;
  update();
  if (Fire) emit OnChange();
}

// Emits OnChange even for an unchanged colour, so a handler that calls this again would recurse.
void TQNColorCombo::SetColor(Integer Value) {
  FColor = Value;
  SelectEntryForColor(true);
}

void TQNColorCombo::ComboChange(int Index) {
  if (FFilling) return;
  const auto& Idents = ColorIdents();
  // "Custom Color" keeps the colour.
  if (Index > 0 && Index <= static_cast<int>(Idents.size())) FColor = Idents[Index - 1].second;
  update();
  emit OnChange();
}

void TQNColorCombo::PickColor() {
  // The dialog works on a copy; FColor changes through SetColor after acceptance.
  Integer C = FColor;
  if (!ColorDialog || !ColorDialog(C, this)) return;
  SetColor(C);
}

void TQNColorCombo::paintEvent(QPaintEvent*) {
  QPainter P(this);
  const int W = width(), H = height();
  P.setPen(ToQColor(SysColor::BtnShadow));
  P.setBrush(Qt::NoBrush);
  P.drawRect(RectLTRB(W - H, 1, W - 1, H - 1));
  // For clNone just the empty frame shows.
  if (static_cast<uint32_t>(FColor) != kclNone)
    P.fillRect(RectLTRB(W - H + 2, 3, W - 2, H - 2), ToQColor(static_cast<TColor>(FColor)));
}

// ---- Value pickers ----------------------------------------------------------------------

TComboSelect::TComboSelect(const std::vector<const char*>& Entries, int ListInset, QWidget* Parent)
    : QWidget(Parent), FInset(ListInset) {
  FList = new QComboBox(this);
  FList->setObjectName("List");
  FFilling = true;
  for (const char* E : Entries) FList->addItem(QString::fromLatin1(E));
  FList->setCurrentIndex(0);
  FFilling = false;
  connect(FList, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (FFilling || I < 0) return;
    // The row number is the stored value, so reordering the entries changes what saved values
    // mean.
    FValue = static_cast<Byte>(I);
    emit OnChange();
    update();
  });
  resize(120, FList->sizeHint().height() + 2);
}

// A value beyond the list is kept but shows no selection: 9 with eight entries gives row -1.
void TComboSelect::SetValue(Byte V) {
  FValue = V;
  FFilling = true;
  FList->setCurrentIndex(V < FList->count() ? V : -1);
  FFilling = false;
  update();
}

void TComboSelect::Relayout() {
  const int H = FList->sizeHint().height() + 2;
  if (height() != H) setFixedHeight(H);
  // With width 120, H 24 and an inset of 2 the list is 94 wide and ends just before the swatch at
  // 96.
  FList->setGeometry(1, 1, std::max(10, width() - H - FInset), H - 2);
}

void TComboSelect::resizeEvent(QResizeEvent*) { Relayout(); }

void TComboSelect::paintEvent(QPaintEvent*) {
  QPainter P(this);
  PaintSwatch(P);
}

TBrushStylesCombo::TBrushStylesCombo(QWidget* Parent)
    : TComboSelect({"Solid", "Clear", "Horizontal", "Vertical", "FDiagonal", "BDiagonal", "Cross",
                    "DiagCross"},
                   0, Parent) {}

void TBrushStylesCombo::PaintSwatch(QPainter& P) {
  const int W = width(), H = height();
  P.setPen(Qt::black);
  P.setBrush(Qt::NoBrush);
  P.drawRect(RectLTRB(W - H + 1, 0, W - 1, H - 1));
  const QRect R = RectLTRB(W - H + 3, 1, W - 2, H - 1);
  // Clear has no pattern to show, so it gets a white box with a black outline. The outline adds a
  // pixel at the right and bottom, hence the reduced rectangle.
  if (BrushStyle() == 1) {
    P.setPen(Qt::black);
    P.setBrush(Qt::white);
    P.drawRect(R.adjusted(0, 0, -1, -1));
  } else {
    // White goes first because hatch patterns leave the gaps between their lines unpainted.
    P.fillRect(R, Qt::white);
    P.setPen(Qt::NoPen);
    P.setBrush(QBrush(Qt::black, QtBrushStyle(BrushStyle())));
    P.drawRect(R);
  }
}

namespace {
// Listed in enum order, so a row number casts straight to TFillDirection.
std::vector<const char*> DirectionNames() {
  std::vector<const char*> N;
  for (int i = 0; i < kFillDirectionCount; ++i) N.push_back(FillDirectionName(static_cast<TFillDirection>(i)));
  return N;
}
}  // namespace

TGradientStyleCombo::TGradientStyleCombo(QWidget* Parent) : TComboSelect(DirectionNames(), 2, Parent) {}

void TGradientStyleCombo::PaintSwatch(QPainter& P) {
  const int W = width(), H = height();
  P.setBrush(QColor(Qt::blue));
  PaintGradient(&P, RectLTRB(W - H, 0, W, H),
                static_cast<TFillDirection>(std::min<int>(GradientStyle(), kFillDirectionCount - 1)),
                RGBColor(255, 255, 255));
}

TShapeTypeCombo::TShapeTypeCombo(QWidget* Parent)
    : TComboSelect({"Rectangle", "Square", "RoundRect", "RoundSquare", "Ellipse", "Circle", "Diamond"},
                   2, Parent) {}

void TShapeTypeCombo::PaintSwatch(QPainter& P) {
  const int W = width(), H = height();
  P.setPen(ToQColor(SysColor::BtnText));
  P.setBrush(ToQColor(SysColor::BtnFace));
  const int PW = P.pen().width();
  // Leaves room for the outline: with pen width 1 and H 24, S is 24 and the 23-pixel box plus its
  // outline fills 24.
  const int S = PW == 0 ? H : H - PW + 1;
  const QRect Box(W - H + PW / 2, PW / 2, S - 1, S - 1);
  // The box is square, so a shape and its equal-sided variant look the same here.
  switch (ShapeType()) {
    case 0: case 1: P.drawRect(Box); break;
    case 2: case 3: P.drawRoundedRect(Box, S / 4, S / 4); break;
    case 4: case 5: P.drawEllipse(Box); break;
    default: break;  // the diamond shows nothing
  }
}
