/*
 * Implements a number box with up and down buttons whose kind decides the range, the big step, the
 * accepted keys and the notation of the text. Keys reach it through an event filter on the inner
 * line edit; typed text stays mere text until focus leaves or a spin starts, when ConvertTypedText
 * reads it. Typed values and spin steps both end in SetValue, which clamps, stores, signals and
 * rewrites the text. FUserChange is switched on around these user actions, so values set by the
 * program do not emit OnChange. A timer repeats the step while a button or arrow key is held.
 */
#include "foundation/ui/controls/audioedit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <cmath>
#include <exception>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsysutils.h"

namespace {

// SetAudioEditKind uses the kind itself as the index into the table of these, so a new kind needs
// its row at the matching position, or later kinds get wrong limits.
struct TKindInfo {
  Double Min, Max, Big;
};

// Minimum, maximum and big step of each notation, in enumeration order.
// aekBar's top is 16834, as every stored song and form expects.
const TKindInfo kKindInfo[] = {
    {-100000000, 100000000, 10},  // aekReal
    {-2147483647, 2147483647, 12},  // aekInteger
    {-24, 127, 12},                 // aekNote
    {0, 1919, 10},                  // aekTick
    {1, 16834, 16},                 // aekBar
    {1, 99, 1},                     // aekBeat
    {1, 16, 4},                     // aekChannel
    {-8192, 8191, 128},             // aekWheel
    {0, 16383, 127},                // aekRPNorNRPN
    {0, 127, 10},                   // aekController
    {0, 16383, 127},                // aekLargeController
    {0, 16383, 127},                // aekPatchBank
    {10, 255, 10},                  // aekTempo
    {1, 200, 10},                   // aekPercentage
    {-256, 255, 12},                // aekAudioCommon
    {1, 1000, 10},                  // aekLargePercentage
    {0, 500, 10},                   // aekScaleVel
    {1, 16, 2},                     // aekCtrlPrecision
    {0, 0, 10},                     // aekNormal: keeps its range
    {0, 16, 4},                     // aekInChannel
};

// Governs single keystrokes, while TReadRule governs how the finished text is read. They are
// separate because kinds can share one and differ in the other: aekTick and aekPercentage take the
// same keys but are read differently.
enum class TCharSet { RealChars, IntegerChars, NoteChars, Digits };

TCharSet CharSetOf(TAudioEditKind k) {
  switch (k) {
    case aekReal:
    case aekTempo: return TCharSet::RealChars;
    case aekNote: return TCharSet::NoteChars;
    case aekTick:
    case aekBar:
    case aekBeat:
    case aekPercentage:
    case aekLargePercentage:
    case aekScaleVel:
    case aekCtrlPrecision: return TCharSet::Digits;
    default: return TCharSet::IntegerChars;
  }
}

enum class TReadRule { Real, Integer, Note, Percentage };

TReadRule ReadRuleOf(TAudioEditKind k) {
  switch (k) {
    case aekReal:
    case aekTempo: return TReadRule::Real;
    case aekNote: return TReadRule::Note;
    case aekPercentage:
    case aekLargePercentage: return TReadRule::Percentage;
    default: return TReadRule::Integer;
  }
}

// FormatFloat "#00.0": at least two integer digits and one decimal.
QString TempoText(Double v) {
  // Formatted without its sign so that the minus is not counted as a digit: 7.5 gives a dot at
  // index 1 and becomes "07.5", while 120 stays "120.0".
  QString s = QString::number(std::fabs(v), 'f', 1);
  int dot = s.indexOf('.');
  while (dot < 2) {
    s.prepend('0');
    ++dot;
  }
  // A small negative such as -0.04 rounds to "00.0" and is shown without a minus.
  if (v < 0 && s != "00.0") s.prepend('-');
  return s;
}

}  // namespace

TAudioEditButton::TAudioEditButton(TAudioEdit* owner, bool up, QWidget* parent)
    : QWidget(parent), FOwner(owner), FUp(up) {
  setObjectName(up ? "BtnUp" : "BtnDown");
  setProperty("tag", up ? TAudioEdit::kUpButtonTag : TAudioEdit::kDownButtonTag);
}

void TAudioEditButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  FOwner->PaintButton(this, &p);
}

void TAudioEditButton::mousePressEvent(QMouseEvent* e) {
  // Any mouse button other than the left asks for the big step.
  FOwner->SpinPressed(FUp, e->button() != Qt::LeftButton);
}

void TAudioEditButton::mouseReleaseEvent(QMouseEvent*) { FOwner->SpinReleased(FUp); }

TAudioEdit::TAudioEdit(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName("Edit");
  // The filter sees keys before the line edit does, which lets it refuse characters and take over
  // the arrow keys.
  FEdit->installEventFilter(this);
  FBtnPanel = new QWidget(this);
  FBtnPanel->setObjectName("BtnPanel");
  FUpButton = new TAudioEditButton(this, true, FBtnPanel);
  FDownButton = new TAudioEditButton(this, false, FBtnPanel);
  FTimer = new QTimer(this);
  FTimer->setObjectName("RepeatTimer");
  FTimer->setInterval(100);
  connect(FTimer, &QTimer::timeout, this, &TAudioEdit::RepeatTick);
  resize(80, height());
  RefreshText();
  Arrange();
  Arrange();
}

TAudioEdit::~TAudioEdit() = default;

// Clamps to the range first and compares afterwards: at the maximum of 127, a request for 128 ends
// as 127 again and signals nothing. The text is rewritten even when the value stays the same, so
// typing "007" for an integer 7 turns back into "7".
void TAudioEdit::SetValue(Double v) {
  if (v != FValue) {
    if (v > FMaxValue) v = FMaxValue;
    else if (v < FMinValue) v = FMinValue;
    bool changed = v != FValue;
    FValue = v;
    // FValue is already stored, so a handler reads the new value, but the box shows it only after
    // the handler returns.
    if (FUserChange && changed) emit OnChange(this);
  }
  RefreshText();
}

// Pulls a value below the new limit up to it without emitting OnChange; SetMaxValue does the same
// from above.
void TAudioEdit::SetMinValue(Double v) {
  if (v == FMinValue) return;
  FMinValue = v;
  if (FValue < v) {
    FValue = v;
    RefreshText();
  }
}

void TAudioEdit::SetMaxValue(Double v) {
  if (v == FMaxValue) return;
  FMaxValue = v;
  if (FValue > v) {
    FValue = v;
    RefreshText();
  }
}

void TAudioEdit::SetIncrement(Double v) {
  if (v != FIncrement) FIncrement = v;
}

void TAudioEdit::SetBigIncrement(Double v) {
  if (v != FBigIncrement) FBigIncrement = v;
}

void TAudioEdit::SetAudioEditKind(TAudioEditKind kind) {
  FKind = kind;
  const TKindInfo& info = kKindInfo[kind];
  SetBigIncrement(info.Big);
  if (kind != aekNormal) {
    SetMinValue(info.Min);
    SetMaxValue(info.Max);
  }
  // Needed even if no limit moved the value, because the same number may be written differently in
  // the new kind.
  RefreshText();
}

void TAudioEdit::SetBtnPanelWidth(Word w) {
  if (w == FBtnPanelWidth) return;
  FBtnPanelWidth = w;
  Arrange();
}

// Rounded in double precision: through a Single the top of aekInteger's
// range (2147483647) would overflow and large values would lose digits.
Integer TAudioEdit::IntValue() const { return RoundDoubleToInt(FValue); }

void TAudioEdit::FocusEdit() { FEdit->setFocus(Qt::OtherFocusReason); }

void TAudioEdit::Loaded() { Arrange(); }

QString TAudioEdit::ValueText() const {
  Integer n = IntValue();
  switch (FKind) {
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    case aekReal: return QString::number(FValue, 'g', 15);
    case aekNote: {
      ShortString name;
      NoteNumberToName(n, name);
      return QString::fromLatin1(name.c_str());
    }
    case aekTick: return QString::fromStdString(ZeroPadInt(n, 3));
    case aekBeat: return QString::fromStdString(ZeroPadInt(n, 2));
    case aekTempo: return TempoText(FValue);
    case aekPercentage:
    case aekLargePercentage: return QString::number(n) + "%";
    default: return QString::number(n);
  }
}

bool TAudioEdit::AcceptsChar(TAudioEditKind kind, QChar ch) {
  // Has to come before the narrowing cast, which keeps only the low byte: U+0131 would otherwise
  // turn into '1' and pass as a digit.
  if (ch.unicode() > 127) return false;
  char c = static_cast<char>(ch.unicode());
  switch (CharSetOf(kind)) {
    case TCharSet::RealChars: return IsRealChar(c);
    case TCharSet::IntegerChars: return IsIntegerChar(c);
    case TCharSet::NoteChars: return IsNoteNameChar(c);
    case TCharSet::Digits: return IsDigitChar(c);
  }
  return false;
}

void TAudioEdit::RefreshText() { FEdit->setText(ValueText()); }

void TAudioEdit::Arrange() {
  // The resize below can trigger resizeEvent, which calls Arrange again; the flag makes that inner
  // call return at once.
  if (FArranging) return;
  FArranging = true;
  int h = FEdit->sizeHint().height();
  if (height() != h) resize(width(), h);
  int w = width();
  FEdit->setGeometry(0, 0, w - FBtnPanelWidth, h);
  FBtnPanel->setGeometry(w - FBtnPanelWidth, 0, FBtnPanelWidth, h);
  FUpButton->setGeometry(0, 0, FBtnPanelWidth, h / 2);
  FDownButton->setGeometry(0, FUpButton->height(), FBtnPanelWidth, h / 2);
  // At least one pixel each way, since a painter cannot open on an empty image.
  FBitmap = QImage(FUpButton->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  update();
  FArranging = false;
}

void TAudioEdit::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  Arrange();
}

// Reads the box by the rule of its kind and passes the number to SetValue as a user change. The
// IsIntegerStr kind of test looks at characters alone, so an empty box or "--" still gets through
// to StrToInt, which throws; that is why the conversion sits in a try block.
void TAudioEdit::ConvertTypedText() {
  FUserChange = true;
  Double old = FValue;
  std::string text = FEdit->text().left(255).toStdString();
  try {
    switch (ReadRuleOf(FKind)) {
      case TReadRule::Real:
        if (IsRealStr(text)) SetValue(StrToFloat(text));
        break;
      case TReadRule::Integer:
        if (IsIntegerStr(text)) SetValue(StrToInt(text));
        break;
      case TReadRule::Note:
        SetValue(NoteNameToNumber(text));
        break;
      case TReadRule::Percentage:
        // The displayed text carries a percent sign that StrToInt would refuse, so "50%" is
        // reduced to "50" first.
        if (IsPercentStr(text)) SetValue(StrToInt(RemoveChar(text, "%")));
        break;
    }
  } catch (const std::exception&) {
    // A malformed number: quietly back to the value the user started from.
    FUserChange = false;
    // The user flag is already off, so going back to the old value emits no OnChange.
    SetValue(old);
    RefreshText();
  }
  FUserChange = false;
}

void TAudioEdit::ApplyStep(bool up) {
  FUserChange = true;
  // May overshoot the range, as SetValue clamps it: a note at 120 with the big step of 12 asks for
  // 132 and gets 127.
  SetValue(up ? FValue + FStep : FValue - FStep);
  FUserChange = false;
}

void TAudioEdit::SpinPressed(bool up, bool big) {
  // Pending text is read first, so the step starts from what the box shows: after typing 50, a
  // step of 1 up gives 51, whatever the value was before.
  if (FTextTyped) {
    FTextTyped = false;
    ConvertTypedText();
  }
  // Fixed at the press, so the timer's repeats use the same step size.
  FStep = big ? FBigIncrement : FIncrement;
  ApplyStep(up);
  (up ? FUpReleased : FDownReleased) = false;
  (up ? FUpButton : FDownButton)->update();
  FRepeatCount = 0;
  // Starting a running timer restarts its interval, and with the count back at 0 a new press waits
  // the full delay again.
  FTimer->start();
}

void TAudioEdit::SpinReleased(bool up) {
  FTimer->stop();
  FRepeatCount = 0;
  (up ? FUpReleased : FDownReleased) = true;
  (up ? FUpButton : FDownButton)->update();
}

void TAudioEdit::RepeatTick() {
  // Four waiting ticks (0, 20, 40, 60), then one step per tick.
  if (FRepeatCount <= 70) {
    // The count reaches 80 on the fourth tick, 400 ms after the press, so repeating begins at 500
    // ms and then runs at ten steps a second.
    FRepeatCount += 20;
    return;
  }
  // If both directions are held, up wins.
  if (!FUpReleased) ApplyStep(true);
  else if (!FDownReleased) ApplyStep(false);
}

// Returning true keeps an event from the line edit; returning false lets it through. OnKeyDown,
// OnKeyPress and OnKeyUp are emitted along the way, OnKeyDown even for keys that are then
// swallowed.
bool TAudioEdit::eventFilter(QObject* watched, QEvent* e) {
  if (watched != FEdit) return QFrame::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      FShift = k->modifiers();
      emit OnKeyDown(this, k);
      // Arrow keys can arrive with the keypad flag set, which would spoil the exact comparison
      // with Ctrl below. That comparison also means Ctrl+Shift+Up takes the small step.
      Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
      if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
        SpinPressed(k->key() == Qt::Key_Up, mods == Qt::ControlModifier);
        return true;
      }
      switch (k->key()) {
        case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_Meta:
          return false;  // a modifier on its own is no keystroke
        default: break;
      }
      bool ctrl = mods & Qt::ControlModifier;
      QString t = k->text();
      if (!ctrl && t.isEmpty()) return false;  // navigation and Delete reach the box
      // Set before the key is judged, so even a refused key makes the next spin press read the box
      // again.
      FTextTyped = true;
      QChar ch = t.isEmpty() ? QChar() : t.at(0);
      bool pass;
      // With Ctrl held, copy and paste alone reach the box; pasted text is not filtered by
      // character and is checked when it is converted.
      if (ctrl) pass = k->key() == Qt::Key_C || k->key() == Qt::Key_V;
      else pass = AcceptsChar(FKind, ch);  // Backspace and Enter never pass
      // A refused key is still reported, but with a null character in place of its own.
      emit OnKeyPress(this, pass ? ch : QChar());
      return !pass;
    }
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(e);
      FShift = k->modifiers();
      if (k->key() == Qt::Key_Up) SpinReleased(true);
      else if (k->key() == Qt::Key_Down) SpinReleased(false);
      emit OnKeyUp(this, k);
      return false;
    }
    case QEvent::FocusOut:
      // The conversion that follows covers any pending text, so a later spin need not repeat it.
      // It runs on every loss of focus, typed or not.
      FTextTyped = false;
      ConvertTypedText();
      return false;
    default: return false;
  }
}

// Draws into FBitmap and copies the finished picture in one go. Light lines at the top and left
// and dark ones at the right and bottom make the button look raised; a held button differs in the
// fill of its arrow.
void TAudioEdit::PaintButton(TAudioEditButton* button, QPainter* p) {
  int w = button->width(), h = button->height();
  if (FBitmap.size() != button->size()) FBitmap = QImage(button->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter b(&FBitmap);
  b.fillRect(0, 0, w, h, ToQColor(SysColor::BtnFace));
  b.setPen(ToQColor(SysColor::BtnHighlight));
  b.drawLine(0, 0, w - 1, 0);
  b.drawLine(0, 0, 0, h - 1);
  b.setPen(ToQColor(SysColor::BtnShadow));
  b.drawLine(w - 1, 0, w - 1, h - 1);
  b.drawLine(0, h - 1, w - 1, h - 1);
  // For a button 16 wide and 10 high the up arrow has its corners at (2,7), (8,2) and (13,7).
  QPolygon arrow;
  if (button->IsUp())
    arrow << QPoint(2, h - 3) << QPoint(RoundToInt(w / 2.0f), 2) << QPoint(w - 3, h - 3);
  else
    arrow << QPoint(2, 2) << QPoint(w - 3, 2) << QPoint(RoundToInt(w / 2.0f), h - 3);
  bool held = button->IsUp() ? !FUpReleased : !FDownReleased;
  if (held) {
    b.setBrush(ToQColor(SysColor::ActiveCaption));
    b.setPen(ToQColor(SysColor::BtnText));
  } else {
    b.setBrush(ToQColor(SysColor::BtnText));
    b.setPen(ToQColor(SysColor::BtnText));
  }
  b.drawPolygon(arrow);
  // The painter has to be finished with the image before it is drawn onto the widget.
  b.end();
  p->drawImage(0, 0, FBitmap);
}
