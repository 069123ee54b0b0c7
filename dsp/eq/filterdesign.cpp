/*
 * Maps points between panel pixels and the z-plane and draws the pole/zero plot. Layout derives
 * the centre and radius from the panel size; both conversions and Paint read them, so it must run
 * first and again after a resize. Points are kept in z units, so they hold their place relative to
 * the circle when the size changes.
 */
#include "dsp/eq/filterdesign.h"

#include <algorithm>

#include "foundation/base/qnmath.h"

TFilterDesign::TFilterDesign(TFilterDesignCanvas* Panel) : FPanel(Panel) {}

void TFilterDesign::AddPole(Integer X, Integer Y) { FPoles.push_back(ScreenToZ(X, Y)); }

void TFilterDesign::AddZero(Integer X, Integer Y) { FZeros.push_back(ScreenToZ(X, Y)); }

void TFilterDesign::Layout() {
  if (!FPanel) return;
  const Integer W = FPanel->ClientWidth(), H = FPanel->ClientHeight();
  FFrame = {10, 10, W - 10, H - 10};
  const Integer FW = FFrame.Right - FFrame.Left, FH = FFrame.Bottom - FFrame.Top;
  const Integer AxisX = FFrame.Left + FW / 2;
  const Integer AxisY = FFrame.Top + FH / 2;
  FVerticalAxis = {AxisX, FFrame.Top, AxisX, FFrame.Bottom};
  FHorizontalAxis = {FFrame.Left, AxisY, FFrame.Right, AxisY};
  FCenterX = W / 2;
  FCenterY = H / 2;
  // Dividing by 2.5 rather than 2 leaves room around the unit circle: a 200 x 100 panel gives
  // radius 40, centred at (100, 50).
  FRadius = RoundToInt(static_cast<Single>(std::min(W, H)) / 2.5f);
  FCircle = {FCenterX - FRadius, FCenterY + FRadius, FCenterX + FRadius, FCenterY - FRadius};
}

TPZPoint TFilterDesign::ScreenToZ(Integer X, Integer Y) const {
  // Until Layout has set a radius, this avoids dividing by zero and answers with the origin.
  if (FRadius == 0) return {};
  return {static_cast<Single>(X - FCenterX) / FRadius,
          static_cast<Single>(FCenterY - Y) / FRadius};
}

void TFilterDesign::ZToScreen(Single Re, Single Im, Integer& X, Integer& Y) const {
  X = RoundToInt(FRadius * Re + FCenterX);
  Y = RoundToInt(FCenterY - FRadius * Im);
}

void TFilterDesign::Paint() {
  if (!FPanel) return;
  FPanel->FillButtonFace({0, 0, FPanel->ClientWidth(), FPanel->ClientHeight()});
  const TFDRect& F = FFrame;
  FPanel->Line(F.Left, F.Top, F.Right, F.Top);
  FPanel->Line(F.Right, F.Top, F.Right, F.Bottom);
  FPanel->Line(F.Right, F.Bottom, F.Left, F.Bottom);
  FPanel->Line(F.Left, F.Bottom, F.Left, F.Top);
  FPanel->Line(FVerticalAxis.X1, FVerticalAxis.Y1, FVerticalAxis.X2, FVerticalAxis.Y2);
  FPanel->Line(FHorizontalAxis.X1, FHorizontalAxis.Y1, FHorizontalAxis.X2, FHorizontalAxis.Y2);
  // FCircle holds the larger pixel value in Top, so the two are swapped to give the canvas an
  // upright rectangle.
  FPanel->EllipseOutline({FCircle.Left, FCircle.Bottom, FCircle.Right, FCircle.Top});
  const Integer S = FMarkerSize;
  for (const TPZPoint& P : FPoles) {
    Integer X, Y;
    ZToScreen(P.Re, P.Im, X, Y);
    FPanel->EllipseOutline({X, Y, X + S, Y + S});
    FPanel->Line(X, Y, X + S, Y + S);
    FPanel->Line(X + S, Y, X, Y + S);
  }
  for (const TPZPoint& Z : FZeros) {
    Integer X, Y;
    ZToScreen(Z.Re, Z.Im, X, Y);
    FPanel->EllipseOutline({X, Y, X + S, Y + S});
  }
}
