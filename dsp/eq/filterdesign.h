// The model of the pole/zero editor: the geometry of the z-plane drawn on a
// panel, the conversions between panel pixels and z, and the drawing. The
// window that owns the panel and its mouse handling lives with the
// filter-designer card; it draws through the small canvas interface below so
// that this code stays free of any GUI library.
#pragma once

#include <vector>

#include "dsp/base/dspcontrol.h"

struct TPZPoint {
  Single Re = 0;
  Single Im = 0;
};
using TPZArray = std::vector<TPZPoint>;

struct TFDRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TFDLine {
  Integer X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// What the designer needs of the panel it draws on.
class TFilterDesignCanvas {
 public:
  virtual ~TFilterDesignCanvas() = default;
  virtual Integer ClientWidth() const = 0;
  virtual Integer ClientHeight() const = 0;
  // Solid fill in the system button-face colour.
  virtual void FillButtonFace(const TFDRect& R) = 0;
  virtual void Line(Integer X1, Integer Y1, Integer X2, Integer Y2) = 0;
  // The outline of the ellipse inside R, not filled.
  virtual void EllipseOutline(const TFDRect& R) = 0;
};

class TFilterDesign : public TDSPControl {
 public:
  explicit TFilterDesign(TFilterDesignCanvas* Panel = nullptr);

  Integer FMarkerSize = 10;  // pixels
  Integer FCenterX = 0, FCenterY = 0;
  Integer FRadius = 0;
  TFDLine FVerticalAxis, FHorizontalAxis;
  TFDRect FFrame;
  TFDRect FCircle;  // top lies below bottom: the z-plane's y grows upwards
  TFilterDesignCanvas* FPanel;
  TPZArray FPoles;
  TPZArray FZeros;

  void SetPanel(TFilterDesignCanvas* Panel) { FPanel = Panel; }
  void AddPole(Integer X, Integer Y);
  void AddZero(Integer X, Integer Y);
  // Recomputes the geometry from the panel's client size.
  void Layout();
  void Paint();
  TPZPoint ScreenToZ(Integer X, Integer Y) const;
  void ZToScreen(Single Re, Single Im, Integer& X, Integer& Y) const;
  void DeletePoint() {}
  void Refresh() {}
};
