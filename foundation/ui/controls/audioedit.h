// The studio's numeric entry field: a text box with two spin buttons whose
// value is a Double clamped to a range and shown in one of twenty notations
// (numbers, note names, ticks, bars, beats, channels, tempo, percentages).
// OnChange is raised only for changes the user makes, never for values set
// by code.
#pragma once

#include <QFrame>
#include <QImage>
#include <QString>

#include "foundation/base/qntypes.h"
#include "foundation/ui/controls/qngraphics.h"

class QLineEdit;
class QTimer;
class QKeyEvent;
class TAudioEditButton;

enum TAudioEditKind : Byte {
  aekReal, aekInteger, aekNote, aekTick, aekBar, aekBeat, aekChannel, aekWheel,
  aekRPNorNRPN, aekController, aekLargeController, aekPatchBank, aekTempo, aekPercentage,
  aekAudioCommon, aekLargePercentage, aekScaleVel, aekCtrlPrecision, aekNormal, aekInChannel
};

class TAudioEdit : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kUpButtonTag = 553;
  static constexpr int kDownButtonTag = 554;

  explicit TAudioEdit(QWidget* parent = nullptr);
  ~TAudioEdit() override;

  Double Value() const { return FValue; }
  void SetValue(Double v);
  Double MaxValue() const { return FMaxValue; }
  void SetMaxValue(Double v);
  Double MinValue() const { return FMinValue; }
  void SetMinValue(Double v);
  Double Increment() const { return FIncrement; }
  void SetIncrement(Double v);
  Double BigIncrement() const { return FBigIncrement; }
  void SetBigIncrement(Double v);
  TColor BtnDownColor() const { return FBtnDownColor; }
  void SetBtnDownColor(TColor c) { FBtnDownColor = c; }
  TColor BtnUpColor() const { return FBtnUpColor; }
  void SetBtnUpColor(TColor c) { FBtnUpColor = c; }
  TAudioEditKind AudioEditKind() const { return FKind; }
  void SetAudioEditKind(TAudioEditKind kind);
  Word BtnPanelWidth() const { return FBtnPanelWidth; }
  void SetBtnPanelWidth(Word w);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool e) { setEnabled(e); }

  Integer IntValue() const;
  void FocusEdit();
  // Lays the parts out once a form has set the stored properties.
  void Loaded();

  // The text the current value is shown as in the current notation.
  QString ValueText() const;
  // Whether a typed character is one the notation lets through.
  static bool AcceptsChar(TAudioEditKind kind, QChar ch);

  QLineEdit* EditBox() const { return FEdit; }
  TAudioEditButton* UpButton() const { return FUpButton; }
  TAudioEditButton* DownButton() const { return FDownButton; }
  QTimer* RepeatTimer() const { return FTimer; }

 signals:
  void OnChange(TAudioEdit* sender);
  void OnKeyDown(TAudioEdit* sender, QKeyEvent* e);
  void OnKeyUp(TAudioEdit* sender, QKeyEvent* e);
  // The character after filtering: a null QChar when it was discarded.
  void OnKeyPress(TAudioEdit* sender, QChar key);

 public slots:
  void RepeatTick();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class TAudioEditButton;

  void RefreshText();
  void Arrange();
  void ConvertTypedText();
  void SpinPressed(bool up, bool big);
  void SpinReleased(bool up);
  void ApplyStep(bool up);
  void PaintButton(TAudioEditButton* button, QPainter* p);

  Double FValue = 0;
  Double FMaxValue = 1000;
  Double FMinValue = 0;
  Double FIncrement = 1;
  Double FBigIncrement = 10;
  TColor FBtnDownColor = SysColor::BtnShadow;
  TColor FBtnUpColor = SysColor::BtnFace;
  TAudioEditKind FKind = aekReal;
  Word FBtnPanelWidth = 16;

  Double FStep = 1;
  bool FUserChange = false;
  bool FTextTyped = false;
  bool FUpReleased = true;
  bool FDownReleased = true;
  int FRepeatCount = 0;
  Qt::KeyboardModifiers FShift;
  bool FArranging = false;

  QLineEdit* FEdit;
  QWidget* FBtnPanel;
  TAudioEditButton* FUpButton;
  TAudioEditButton* FDownButton;
  QImage FBitmap;
  QTimer* FTimer;
};

// One spin button: a paint box that draws through its owner's bitmap.
class TAudioEditButton : public QWidget {
  Q_OBJECT
 public:
  TAudioEditButton(TAudioEdit* owner, bool up, QWidget* parent);
  bool IsUp() const { return FUp; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TAudioEdit* FOwner;
  bool FUp;
};
