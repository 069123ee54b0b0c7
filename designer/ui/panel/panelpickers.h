// Small pickers of the designer's appearance dialogs: a colour picker and
// three pickers for a brush style, a gradient direction and a surface
// shape. Each holds an inner drop-down list and paints a swatch of the
// current value at its right end.
#pragma once

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "foundation/base/qntypes.h"

class QComboBox;
class QPushButton;

class TQNColorCombo : public QWidget {
  Q_OBJECT
 public:
  explicit TQNColorCombo(QWidget* Parent = nullptr);
  Integer Color() const { return FColor; }
  // Stores the colour, selects its entry and reports a change (also when
  // the value is the same).
  void SetColor(Integer Value);
  QComboBox* List() const { return FList; }
  QPushButton* Button() const { return FButton; }
  // The 42 colour identifiers the list offers after "Custom Color".
  static const std::vector<std::pair<const char*, Integer>>& ColorIdents();
  // The "..." button's dialog; replaceable so tests need no dialog. It
  // answers false when cancelled.
  static std::function<bool(Integer& Color, QWidget* Parent)> ColorDialog;
  // Room for the longest colour name beside the "..." button.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
 signals:
  void OnChange();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void Relayout();
  void SelectEntryForColor(bool Fire);
  void ComboChange(int Index);
  void PickColor();
  Integer FColor = 0;
  bool FFilling = false;
  QComboBox* FList;
  QPushButton* FButton;
};

// The base of the three value pickers: the inner list's index is the value.
class TComboSelect : public QWidget {
  Q_OBJECT
 public:
  TComboSelect(const std::vector<const char*>& Entries, int ListInset, QWidget* Parent);
  Byte Value() const { return FValue; }
  void SetValue(Byte V);
  QComboBox* List() const { return FList; }
 signals:
  void OnChange();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  // The swatch over the square of side height() at the right end.
  virtual void PaintSwatch(class QPainter& P) = 0;

 private:
  void Relayout();
  Byte FValue = 0;
  int FInset;
  bool FFilling = false;
  QComboBox* FList;
};

class TBrushStylesCombo : public TComboSelect {
  Q_OBJECT
 public:
  explicit TBrushStylesCombo(QWidget* Parent = nullptr);
  Byte BrushStyle() const { return Value(); }
  void SetBrushStyle(Byte V) { SetValue(V); }

 protected:
  void PaintSwatch(QPainter& P) override;
};

class TGradientStyleCombo : public TComboSelect {
  Q_OBJECT
 public:
  explicit TGradientStyleCombo(QWidget* Parent = nullptr);
  Byte GradientStyle() const { return Value(); }
  void SetGradientStyle(Byte V) { SetValue(V); }

 protected:
  void PaintSwatch(QPainter& P) override;
};

class TShapeTypeCombo : public TComboSelect {
  Q_OBJECT
 public:
  explicit TShapeTypeCombo(QWidget* Parent = nullptr);
  Byte ShapeType() const { return Value(); }
  void SetShapeType(Byte V) { SetValue(V); }

 protected:
  void PaintSwatch(QPainter& P) override;
};

struct TQNFont;
class QFont;
// The stored font of a panel or control as Qt draws it, and back (the
// colour is kept from Into).
QFont ToQFont(const TQNFont& F);
void FromQFont(const QFont& Q, TQNFont& Into);

// A picture drawn transparently: the colour of its bottom-left pixel shows
// what lies under it (pictures with an alpha channel keep theirs).
class QImage;
QImage TransparentPicture(const QImage& Picture);

// The Qt brush pattern of a stored brush style (0 solid .. 7 diagonal cross).
Qt::BrushStyle QtBrushStyle(Byte Style);
