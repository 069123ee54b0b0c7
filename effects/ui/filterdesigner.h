// The pole/zero designer of the "FilterDesign" card: a tool panel with the
// pole, zero and delete buttons, the z-plane drawn around the unit circle,
// and a status line with the pointer's z-plane coordinates. A click places
// a pole or a zero where it lands; the card's filter follows at once.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QToolButton>

#include "effects/filterdesign/filterdesigncard.h"

class TAForm_FilterDesigner;

// The paint box: draws the design through the canvas interface.
class TFilterDesignPaintBox : public QWidget, public TFilterDesignCanvas {
  Q_OBJECT
 public:
  explicit TFilterDesignPaintBox(TAForm_FilterDesigner* Form, QWidget* Parent);

  Integer ClientWidth() const override { return width(); }
  Integer ClientHeight() const override { return height(); }
  void FillButtonFace(const TFDRect& R) override;
  void Line(Integer X1, Integer Y1, Integer X2, Integer Y2) override;
  void EllipseOutline(const TFDRect& R) override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  TAForm_FilterDesigner* FForm;
  class QPainter* FPainter = nullptr;  // while painting
};

class TAForm_FilterDesigner : public QMainWindow, public FXFilterDesign1::TFilterDesignerWindow {
  Q_OBJECT
 public:
  explicit TAForm_FilterDesigner(QWidget* Parent = nullptr);
  ~TAForm_FilterDesigner() override;

  Byte Mode = 0;  // 0 place poles, 1 place zeros, 2 delete
  TFilterDesign* Design = nullptr;
  FXFilterDesign1::TFXFilterDesign* Card = nullptr;

  QWidget* Panel1;
  QToolButton* btnPoles;
  QToolButton* btnZeros;
  QToolButton* btnDelete;
  QWidget* pnlFilterDesign;
  TFilterDesignPaintBox* pbFilterDesign;
  QLabel* pnlStatus;

  // The card's set-up after it made the form: the design draws on the
  // paint box.
  void Initialize(FXFilterDesign1::TFXFilterDesign& Owner);
  void ShowDesigner() override;

  void btnPolesClick();
  void btnZerosClick();
  void btnDeleteClick();
  void New1Click();
  void pbFilterDesignMouseDown(Integer X, Integer Y);
  void pbFilterDesignMouseMove(Integer X, Integer Y);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void SetMode(Byte M);
};

// Makes the card's menu command open the window.
void InstallFilterDesignerWindow();
