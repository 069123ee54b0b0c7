// Label controls shared by many windows: the fading label of the splash
// window and about boxes, the 3-D label (rotation, bevel, link behaviour)
// that the designer's panel labels build on, and three marker subclasses
// by which later code recognises the studio's own controls.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "foundation/base/qntypes.h"
#include "foundation/ui/controls/qngraphics.h"

enum TVertAlign : Byte { vaTop, vaCenter, vaBottom };
enum TDirection : Byte { dNorth, dSouth, dEast, dWest };

class TFadeLabel : public QWidget {
  Q_OBJECT
 public:
  explicit TFadeLabel(QWidget* parent = nullptr);

  Byte AmtRed() const { return FAmtRed; }
  void SetAmtRed(Byte v);
  Byte AmtGreen() const { return FAmtGreen; }
  void SetAmtGreen(Byte v);
  Byte AmtBlue() const { return FAmtBlue; }
  void SetAmtBlue(Byte v);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& v);
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment v);
  TVertAlign AlignVertical() const { return FAlignVertical; }
  void SetAlignVertical(TVertAlign v);
  TColor TextShadowColor() const { return FTextShadowColor; }
  void SetTextShadowColor(TColor v);
  ShortInt ShadowAmt() const { return FShadowAmt; }
  void SetShadowAmt(ShortInt v);
  TDirection Direction() const { return FDirection; }
  void SetDirection(TDirection v);
  bool CanPerform() const { return FCanPerform; }

  // The fade's colour of one row (north, south) or column (east, west).
  QColor FadeColor(int n) const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Byte FAmtRed = 222, FAmtGreen = 222, FAmtBlue = 156;
  QString FCaption;
  Qt::Alignment FAlignment = Qt::AlignHCenter;
  TVertAlign FAlignVertical = vaCenter;
  TColor FTextShadowColor = RGBColor(0, 0, 0);
  ShortInt FShadowAmt = 0;
  TDirection FDirection = dNorth;
  bool FCanPerform = false;
};

enum TBorderType : Byte { btDefault, btRecessed, btRaised };
enum TTextStyle : Byte { tsNone, tsRaised, tsLightRaised, tsRecessed, tsHeavyRecessed, tsShadow };
enum TLabelStyle : Byte { lsDefault, lsWWWAddress, lsEMailAddress };
enum TEllipsesStyle : Byte { esNone, esEnd, esPath };
enum TTextLayout : Byte { tlTop, tlCenter, tlBottom };

class TKQLabel3D : public QLabel {
  Q_OBJECT
 public:
  explicit TKQLabel3D(QWidget* parent = nullptr);

  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor v);
  Qt::PenStyle BorderPenStyle() const { return FBorderPenStyle; }
  void SetBorderPenStyle(Qt::PenStyle v);
  Integer BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(Integer v);
  bool Border() const { return FBorder; }
  void SetBorder(bool v);
  TBorderType BorderType() const { return FBorderType; }
  void SetBorderType(TBorderType v);
  Integer Escapement() const { return FEscapement; }
  void SetEscapement(Integer v);
  TTextStyle TextStyle() const { return FTextStyle; }
  void SetTextStyle(TTextStyle v);
  TLabelStyle LabelStyle() const { return FLabelStyle; }
  void SetLabelStyle(TLabelStyle v) { FLabelStyle = v; }
  QString Address() const { return FAddress; }
  void SetAddress(const QString& v) { FAddress = v; }
  TEllipsesStyle EllipsesStyle() const { return FEllipsesStyle; }
  void SetEllipsesStyle(TEllipsesStyle v);
  Integer Shift() const { return FShift; }
  void SetShift(Integer v);
  TColor ColorRaised() const { return FColorRaised; }
  void SetColorRaised(TColor v) { FColorRaised = v; }
  TColor ColorRecessed() const { return FColorRecessed; }
  void SetColorRecessed(TColor v) { FColorRecessed = v; }

  // The standard label properties this label paints by.
  QString Caption() const { return text(); }
  void SetCaption(const QString& v);
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment v);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout v);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor v);

  // What a click opens for the current style and address: an empty URL for
  // no link, or when the address is not an http, https or mailto address.
  QUrl LinkUrl() const;
  static bool IsSafeLinkUrl(const QUrl& url);
  // Opens URLs for every label; replaceable so tests need no browser.
  static std::function<bool(const QUrl&)> UrlOpener;

  void Click();

 signals:
  void OnClick(TKQLabel3D* sender);
  void OnMouseEnter(TKQLabel3D* sender);
  void OnMouseExit(TKQLabel3D* sender);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool IsLink() const { return FLabelStyle == lsWWWAddress || FLabelStyle == lsEMailAddress; }
  void AdjustAutoSize();
  void DrawCaption(QPainter* p, const QRect& r, int dx, int dy, const QColor& c);

  TColor FBorderColor = RGBColor(255, 0, 0);
  Qt::PenStyle FBorderPenStyle = Qt::SolidLine;
  Integer FBorderWidth = 1;
  bool FBorder = false;
  TBorderType FBorderType = btDefault;
  Integer FEscapement = 0;
  TTextStyle FTextStyle = tsRaised;
  TLabelStyle FLabelStyle = lsDefault;
  QString FAddress;
  TEllipsesStyle FEllipsesStyle = esNone;
  Integer FShift = 1;
  TColor FColorRaised = SysColor::BtnHighlight;
  TColor FColorRecessed = SysColor::BtnShadow;
  Qt::Alignment FAlignment = Qt::AlignLeft;
  TTextLayout FLayout = tlTop;
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  TColor FColor = SysColor::BtnFace;
  TColor FFontColor = SysColor::WindowText;
  TColor FLinkColor = RGBColor(255, 0, 0);
  TColor FSavedFontColor = SysColor::WindowText;
};

// Marker classes: same behaviour as the standard controls.
class TauLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
};

class TauTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TauTrackBar(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
};

class TKQP_ComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
};

// The object as a TauTrackBar, or null when it is none.
TauTrackBar* AsAuTrackBar(QObject* o);
