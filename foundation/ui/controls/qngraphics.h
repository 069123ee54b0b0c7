// Drawing helpers shared by the studio's own controls and windows: shaped
// window regions, parent-background painting for see-through controls,
// colour scaling and shading, centred text, bevelled frames, link arrows,
// wedges and the 27-way gradient painter.
//
// Rectangles are QRects read as (Left, Top, Right, Bottom) with Right =
// x + width and Bottom = y + height exclusive. Colours are 32-bit RGB values
// with red in the low byte, or system-colour references (top bit set)
// that ColorToRGB resolves from the application palette.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

#include <array>
#include <cstdint>

#include "foundation/base/qntypes.h"

class QPainter;
class QWidget;

using TColor = uint32_t;

// System-colour references: 0x80000000 plus the desktop colour's index, the
// numbering the application object's colour constants use too.
namespace SysColor {
constexpr TColor Base = 0x80000000u;
constexpr TColor ActiveCaption = Base | 2;
constexpr TColor Window = Base | 5;
constexpr TColor WindowText = Base | 8;
constexpr TColor BtnFace = Base | 15;
constexpr TColor BtnShadow = Base | 16;
constexpr TColor GrayText = Base | 17;
constexpr TColor BtnText = Base | 18;
constexpr TColor BtnHighlight = Base | 20;
}  // namespace SysColor

constexpr TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(TColor c) { return c & 0xFF; }
constexpr int GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(TColor c) { return (c >> 16) & 0xFF; }

// Resolves a system-colour reference to RGB; plain RGB values pass through.
TColor ColorToRGB(TColor c);
QColor ToQColor(TColor c);
// The user's colour for an environment colour index (its built-in default
// where the program has no colours loaded, as in tests).
QColor EnvColor(int Index);
TColor FromQColor(const QColor& c);

enum TShapeTypeX : Byte {
  stxRectangle, stxSquare, stxRoundRect, stxRoundSquare, stxEllipse, stxCircle, stxDiamond
};

// The designer stores these by ordinal in its panel files: keep the order.
enum TFillDirection : Byte {
  fdUp, fdDown, fdLeft, fdRight, fdRectOut, fdRectIn, fdHorizCenter, fdVertCenter,
  fdCircOut, fdCircIn, fdNWSE, fdNESW, fdSENW, fdSWNE, fdUright, fdULeft, fdUUp,
  fdUDown, fdRCMix, fdRCModulo, fdQuatro, fdDuo, fdLNE, fdLNW, fdUpDown,
  fdLeftRight, fdNone
};
constexpr int kFillDirectionCount = 27;
// The names as the designer's gradient-style picker lists them.
const char* FillDirectionName(TFillDirection d);

inline QRect RectLTRB(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }
inline int RectRight(const QRect& r) { return r.x() + r.width(); }
inline int RectBottom(const QRect& r) { return r.y() + r.height(); }

// An empty region for a shape value outside the enumeration.
QRegion CreateShapeRegion(const QRect& rect, int shape);
QRect CenterSquareInRect(const QRect& rect);

void PaintParentBackground(QWidget* control, QPainter* canvas);
TColor SelectColorDialog(TColor color);
void SetWingDingsFont(QPainter* canvas);
TColor ScaleColor(TColor color, Single factor);
// Works on painters whose device is a QImage (the controls paint through an
// off-screen bitmap); on other devices it draws nothing.
void ShadeRegion(QPainter* canvas, const QRect& rect, const QRegion& region, Single factor);
void DrawShadeGradient(QPainter* canvas, const QRect& rect, Byte direction, Single amount);
void DrawCenteredText(QPainter* canvas, const QRect& rect, const QString& text);
void DrawBevelFrame(QPainter* canvas, const QRect& rect, TColor frameColor, TColor topLeftColor,
                    TColor bottomRightColor, int count);
void DrawMidArrow(QPainter* canvas, QPoint from, QPoint to, QRect& box, Integer halfSize);
void CalcWedgePoints(const QRect& rect, std::array<QPoint, 3>& points, Single fraction, Byte kind);

struct TColorDifferences {
  int R, G, B;     // FromColor's components
  int DR, DG, DB;  // ToColor - FromColor, signed
};
TColorDifferences SplitColorDifferences(TColor fromColor, TColor toColor);

// Paints from the painter's brush colour toward Color (swapped for fdDown,
// fdRight, fdRectOut and fdCircOut); the brush colour is restored after.
void PaintGradient(QPainter* canvas, const QRect& rect, TFillDirection direction, TColor color);
