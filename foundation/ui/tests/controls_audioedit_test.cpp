/*
 * Drives a TAudioEdit through its text box, spin buttons, arrow keys and repeat ticks, and
 * compares its value, shown text and number of change events. Values set by code are clamped
 * silently, while user input raises OnChange when it changes the value. Typed text first passes a
 * character filter that depends on the kind, and becomes a value only when the box is left or a
 * spin step needs it. Most repeat checks call RepeatTick by hand to count ticks exactly; the last
 * test lets the real timer run.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "controls_testapp.h"
#include "foundation/ui/controls/audioedit.h"

namespace {

// The OnChange handler captures this, so a fixture has to stay at its address while the control
// lives.
struct TEditFixture {
  TAudioEdit edit;
  int changes = 0;
  TEditFixture() {
    QObject::connect(&edit, &TAudioEdit::OnChange, [this](TAudioEdit*) { ++changes; });
  }
  QString Text() const { return edit.EditBox()->text(); }
  // Each character goes in as a key event and so meets the control's filter, which setText would
  // bypass. The value stays as it was until Leave or a spin step.
  void Type(const QString& keys) {
    edit.EditBox()->clear();
    QTest::keyClicks(edit.EditBox(), keys);
  }
  // The focus event is sent straight to the box, so a test needs neither a shown window nor real
  // keyboard focus.
  void Leave() {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit.EditBox(), &out);
  }
};

}  // namespace

TEST(ControlsAudioEdit, DefaultsAndSilentClampOfCodeValues) {
  ControlsTestApp();
  TEditFixture f;
  EXPECT_EQ(f.edit.Value(), 0);
  EXPECT_EQ(f.edit.MinValue(), 0);
  EXPECT_EQ(f.edit.MaxValue(), 1000);
  EXPECT_EQ(f.edit.Increment(), 1);
  EXPECT_EQ(f.edit.BigIncrement(), 10);
  EXPECT_EQ(f.edit.AudioEditKind(), aekReal);
  EXPECT_EQ(f.edit.BtnPanelWidth(), 16);
  EXPECT_EQ(f.edit.width(), 80);
  // 5000 and -3 are pulled to 1000 and 0, the ends of the default range, and the change count
  // stays 0 because the values come from code.
  f.edit.SetValue(5000);
  EXPECT_EQ(f.edit.Value(), 1000);
  f.edit.SetValue(-3);
  EXPECT_EQ(f.edit.Value(), 0);
  EXPECT_EQ(f.changes, 0);
  EXPECT_EQ(f.Text(), "0");
}

// Each notation's range, big step, and the text of a value set by code.
struct TKindCase {
  TAudioEditKind Kind;
  double Min, Max, Big;
  // Often outside the range, so that the shown text proves the clamp as well: 20000 for aekBar
  // shows 16834.
  double Set;
  const char* Shown;
};

TEST(ControlsAudioEdit, EveryKindSetsRangeStepAndNotation) {
  ControlsTestApp();
  const TKindCase cases[] = {
      {aekReal, -100000000, 100000000, 10, 3.25, "3.25"},
      {aekInteger, -2147483647, 2147483647, 12, 2147483647, "2147483647"},
      {aekNote, -24, 127, 12, 60, "C 5"},
      {aekTick, 0, 1919, 10, 7, "007"},
      {aekBar, 1, 16834, 16, 20000, "16834"},
      {aekBeat, 1, 99, 1, 3, "03"},
      {aekChannel, 1, 16, 4, 17, "16"},
      {aekWheel, -8192, 8191, 128, -9000, "-8192"},
      {aekRPNorNRPN, 0, 16383, 127, 16383, "16383"},
      {aekController, 0, 127, 10, 64.5, "64"},  // halves to even
      {aekLargeController, 0, 16383, 127, 65.5, "66"},
      {aekPatchBank, 0, 16383, 127, 300, "300"},
      {aekTempo, 10, 255, 10, 120, "120.0"},
      {aekPercentage, 1, 200, 10, 50, "50%"},
      {aekAudioCommon, -256, 255, 12, -300, "-256"},
      {aekLargePercentage, 1, 1000, 10, 1000, "1000%"},
      {aekScaleVel, 0, 500, 10, 7, "7"},
      {aekCtrlPrecision, 1, 16, 2, 0, "1"},
      {aekNormal, 0, 1000, 10, 5.4, "5"},  // keeps the range it had
      {aekInChannel, 0, 16, 4, 0, "0"},
  };
  // A new fixture for each row keeps one kind's range out of the next, so aekNormal is checked
  // against the initial 0 to 1000. The number printed with a failure tells which kind it was.
  for (const auto& c : cases) {
    TEditFixture f;
    f.edit.SetAudioEditKind(c.Kind);
    EXPECT_EQ(f.edit.MinValue(), c.Min) << int(c.Kind);
    EXPECT_EQ(f.edit.MaxValue(), c.Max) << int(c.Kind);
    EXPECT_EQ(f.edit.BigIncrement(), c.Big) << int(c.Kind);
    EXPECT_EQ(f.edit.Increment(), 1) << int(c.Kind);
    f.edit.SetValue(c.Set);
    EXPECT_EQ(f.Text(), c.Shown) << int(c.Kind);
    EXPECT_EQ(f.changes, 0) << int(c.Kind);
  }
}

TEST(ControlsAudioEdit, TempoNotationPadsTwoDigits) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetAudioEditKind(aekTempo);
  // With the kind's own minimum of 10, 9.5 would be clamped to 10 and the leading zero would never
  // show.
  f.edit.SetMinValue(1);
  f.edit.SetValue(9.5);
  EXPECT_EQ(f.Text(), "09.5");
  f.edit.SetValue(9.45);
  EXPECT_EQ(f.Text(), "09.4");  // nearest representable below .45
}

TEST(ControlsAudioEdit, KindChangeClampsWithoutChangeEvent) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetValue(500);
  // The clamp loses the old value for good: 500 becomes 127 here, and the wider aekBar range below
  // does not bring it back.
  f.edit.SetAudioEditKind(aekController);
  EXPECT_EQ(f.edit.Value(), 127);
  EXPECT_EQ(f.Text(), "127");
  EXPECT_EQ(f.changes, 0);
  f.edit.SetAudioEditKind(aekBar);  // 127 within 1..16834
  EXPECT_EQ(f.edit.Value(), 127);
  f.edit.SetValue(16834);
  EXPECT_EQ(f.edit.Value(), 16834);
}

// Typing the same keystrokes into each kind of filter.
TEST(ControlsAudioEdit, TypingKeepsOnlyTheNotationsCharacters) {
  ControlsTestApp();
  const struct {
    TAudioEditKind Kind;
    const char* Kept;
  } cases[] = {
      {aekReal, "1-."}, {aekTempo, "1-."}, {aekInteger, "1-"}, {aekWheel, "1-"},
      {aekNote, "a1-#C"}, {aekTick, "1"}, {aekPercentage, "1"}, {aekLargePercentage, "1"},
      {aekBar, "1"}, {aekNormal, "1-"},
  };
  for (const auto& c : cases) {
    TEditFixture f;
    f.edit.SetAudioEditKind(c.Kind);
    // The filter judges single characters, not their order, so aekReal keeps "1-." although that
    // is no number. aekNormal lets "-" through even though its range here starts at 0.
    f.Type("a1-.#C%x ");
    EXPECT_EQ(f.Text(), c.Kept) << int(c.Kind);
  }
}

TEST(ControlsAudioEdit, BackspaceEnterAndMostControlKeysAreDiscarded) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetAudioEditKind(aekInteger);
  QList<QChar> seen;
  QObject::connect(&f.edit, &TAudioEdit::OnKeyPress, [&](TAudioEdit* s, QChar k) {
    EXPECT_EQ(s, &f.edit);
    seen << k;
  });
  f.Type("12");
  QTest::keyClick(f.edit.EditBox(), Qt::Key_Backspace);
  QTest::keyClick(f.edit.EditBox(), Qt::Key_Return);
  EXPECT_EQ(f.Text(), "12");
  // If this and the cut after it had reached the box, the text would now be empty.
  QTest::keyClick(f.edit.EditBox(), Qt::Key_A, Qt::ControlModifier);  // select all: discarded
  QTest::keyClick(f.edit.EditBox(), Qt::Key_X, Qt::ControlModifier);  // cut: discarded
  EXPECT_EQ(f.Text(), "12");
  // Discarded keys are reported as well: 1, 2, Backspace, Enter, Ctrl+A and Ctrl+X make six.
  ASSERT_EQ(seen.size(), 6);
  EXPECT_EQ(seen[0], QChar('1'));
  EXPECT_TRUE(seen[2].isNull());  // Backspace
  EXPECT_TRUE(seen[3].isNull());  // Enter
  // Delete is no character: it reaches the box.
  f.edit.EditBox()->setCursorPosition(0);
  // With the cursor at the start, Delete takes the "1" of "12".
  QTest::keyClick(f.edit.EditBox(), Qt::Key_Delete);
  EXPECT_EQ(f.Text(), "2");
}

TEST(ControlsAudioEdit, LeavingTheBoxReadsTypedText) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetAudioEditKind(aekInteger);
  // Set by code and therefore not counted, so the single change expected below comes from the
  // typed 77.
  f.edit.SetValue(5);
  f.Type("77");
  f.Leave();
  EXPECT_EQ(f.edit.Value(), 77);
  EXPECT_EQ(f.changes, 1);

  f.Type("1-2");  // passes the character test, fails the conversion
  f.Leave();
  EXPECT_EQ(f.edit.Value(), 77);
  EXPECT_EQ(f.Text(), "77");

  f.edit.EditBox()->clear();  // empty text: previous value shown again
  f.Leave();
  EXPECT_EQ(f.Text(), "77");
  EXPECT_EQ(f.changes, 1);

  // Such a number is not clamped to the maximum 2147483647; the text is refused as a whole and 77
  // stays.
  f.Type("99999999999");  // beyond 32 bits: a conversion error
  f.Leave();
  EXPECT_EQ(f.edit.Value(), 77);
}

TEST(ControlsAudioEdit, NotesAndRealsAreReadByTheirRules) {
  ControlsTestApp();
  TEditFixture note;
  note.edit.SetAudioEditKind(aekNote);
  note.edit.SetValue(60);
  note.Type("c#5");
  note.Leave();
  // 60 is "C 5", so one semitone up is 61. The box then shows the control's own spelling, with a
  // capital C.
  EXPECT_EQ(note.edit.Value(), 61);
  EXPECT_EQ(note.Text(), "C#5");
  note.Type("D");  // no octave: the conversion fails and 61 comes back
  note.Leave();
  EXPECT_EQ(note.edit.Value(), 61);
  EXPECT_EQ(note.Text(), "C#5");
  // A bare number is also accepted in the note kind and taken as the note itself.
  note.Type("100");
  note.Leave();
  EXPECT_EQ(note.edit.Value(), 100);

  TEditFixture real;
  real.Type("-2.5");
  real.Leave();
  EXPECT_EQ(real.edit.Value(), 0);  // clamped to the default minimum
  // The same text is now within the range, which shows that the 0 above came from the clamp and
  // not from a failed conversion.
  real.edit.SetMinValue(-10);
  real.Type("-2.5");
  real.Leave();
  EXPECT_EQ(real.edit.Value(), -2.5);
  EXPECT_EQ(real.Text(), "-2.5");
}

TEST(ControlsAudioEdit, PastedPercentageIsRead) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetAudioEditKind(aekPercentage);
  f.edit.SetValue(100);
  f.Type("50%");
  EXPECT_EQ(f.Text(), "50");  // "%" cannot be typed
  QGuiApplication::clipboard()->setText("50%");
  f.edit.EditBox()->clear();
  // Ctrl+V is let through, unlike Ctrl+A and Ctrl+X, and pasted text does not meet the key filter,
  // so the "%" gets into the box and has to be understood on leaving.
  QTest::keyClick(f.edit.EditBox(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.Text(), "50%");
  f.Leave();
  EXPECT_EQ(f.edit.Value(), 50);
  EXPECT_EQ(f.Text(), "50%");

  // This differs from "1-2" in the integer kind, which passes the character test, fails to convert
  // and is replaced by the last value. Here the value stays 50 while the box keeps showing the
  // text.
  f.edit.EditBox()->setText("5x%");  // pasted text that fails the test is left alone
  f.Leave();
  EXPECT_EQ(f.edit.Value(), 50);
  EXPECT_EQ(f.Text(), "5x%");
}

TEST(ControlsAudioEdit, SpinButtonsStepByMouseButton) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetAudioEditKind(aekNote);
  f.edit.SetValue(60);
  // The left button takes the small step and the right or middle one the big step, 12 for notes.
  // The values run 60, 61, 73, 61, 60, which makes four changes.
  QTest::mouseClick(f.edit.UpButton(), Qt::LeftButton);
  EXPECT_EQ(f.edit.Value(), 61);
  QTest::mouseClick(f.edit.UpButton(), Qt::RightButton);
  EXPECT_EQ(f.edit.Value(), 73);
  QTest::mouseClick(f.edit.DownButton(), Qt::MiddleButton);
  EXPECT_EQ(f.edit.Value(), 61);
  QTest::mouseClick(f.edit.DownButton(), Qt::LeftButton);
  EXPECT_EQ(f.edit.Value(), 60);
  EXPECT_EQ(f.changes, 4);
  EXPECT_EQ(f.Text(), "C 5");
  // at the top a step changes nothing and raises nothing
  f.edit.SetValue(127);
  QTest::mouseClick(f.edit.UpButton(), Qt::LeftButton);
  EXPECT_EQ(f.edit.Value(), 127);
  EXPECT_EQ(f.changes, 4);
  EXPECT_EQ(f.edit.UpButton()->property("tag").toInt(), 553);
  EXPECT_EQ(f.edit.DownButton()->property("tag").toInt(), 554);
}

TEST(ControlsAudioEdit, TypedTextIsReadBeforeASpinStep) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetAudioEditKind(aekInteger);
  f.Type("40");
  // The box never lost focus, so the press itself has to read the 40 first; otherwise the step
  // would go from 0 to 1.
  QTest::mouseClick(f.edit.UpButton(), Qt::LeftButton);
  EXPECT_EQ(f.edit.Value(), 41);
  EXPECT_EQ(f.changes, 2);  // the typed 40, then the step
}

TEST(ControlsAudioEdit, ArrowKeysStepAndCtrlTakesTheBigStep) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetValue(100);
  // keyClick sends a press and a release, so each call gives one step and no repeat: 100, 101,
  // 111, 110, 100.
  QTest::keyClick(f.edit.EditBox(), Qt::Key_Up);
  EXPECT_EQ(f.edit.Value(), 101);
  QTest::keyClick(f.edit.EditBox(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(f.edit.Value(), 111);
  QTest::keyClick(f.edit.EditBox(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.edit.Value(), 110);  // not exactly Ctrl: the small step
  QTest::keyClick(f.edit.EditBox(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(f.edit.Value(), 100);
  EXPECT_EQ(f.changes, 4);
  EXPECT_FALSE(f.edit.RepeatTimer()->isActive());  // key up released the button
}

TEST(ControlsAudioEdit, HeldButtonWaitsFourTicksThenRepeats) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetValue(10);
  QTest::mousePress(f.edit.UpButton(), Qt::LeftButton);
  EXPECT_EQ(f.edit.Value(), 11);
  EXPECT_TRUE(f.edit.RepeatTimer()->isActive());
  EXPECT_EQ(f.edit.RepeatTimer()->interval(), 100);
  // The press has already stepped 10 to 11. These four ticks are the delay, and from the fifth on
  // each tick steps, giving 12, 13 and 14. The press and three repeats make the four changes
  // counted below.
  for (int i = 0; i < 4; ++i) f.edit.RepeatTick();
  EXPECT_EQ(f.edit.Value(), 11);
  f.edit.RepeatTick();
  EXPECT_EQ(f.edit.Value(), 12);
  f.edit.RepeatTick();
  f.edit.RepeatTick();
  EXPECT_EQ(f.edit.Value(), 14);
  EXPECT_EQ(f.changes, 4);
  QTest::mouseRelease(f.edit.UpButton(), Qt::LeftButton);
  EXPECT_FALSE(f.edit.RepeatTimer()->isActive());
  f.edit.RepeatTick();  // a stray tick after release does nothing
  EXPECT_EQ(f.edit.Value(), 14);

  // the down button repeats downward, with the step of its press
  QTest::mousePress(f.edit.DownButton(), Qt::RightButton);
  for (int i = 0; i < 5; ++i) f.edit.RepeatTick();
  EXPECT_EQ(f.edit.Value(), 0);  // 14 - 10, then 4 - 10 clamped
  QTest::mouseRelease(f.edit.DownButton(), Qt::RightButton);
}

TEST(ControlsAudioEdit, LayoutAndEnabled) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.show();
  f.edit.resize(120, 10);
  int h = f.edit.height();
  EXPECT_EQ(h, f.edit.EditBox()->sizeHint().height());
  // The box gets what the button panel leaves, 120 - 16 = 104, and 100 once the panel is 20 wide.
  // The requested height of 10 gives way to the box's size hint. The button rectangles start at 0
  // because they are relative to the panel.
  EXPECT_EQ(f.edit.EditBox()->geometry(), QRect(0, 0, 104, h));
  EXPECT_EQ(f.edit.UpButton()->geometry(), QRect(0, 0, 16, h / 2));
  EXPECT_EQ(f.edit.DownButton()->geometry(), QRect(0, h / 2, 16, h / 2));
  f.edit.SetBtnPanelWidth(20);
  EXPECT_EQ(f.edit.EditBox()->width(), 100);
  EXPECT_EQ(f.edit.findChild<QWidget*>("BtnPanel")->geometry(), QRect(100, 0, 20, h));

  f.edit.SetEnabled(false);
  EXPECT_FALSE(f.edit.EditBox()->isEnabled());
  EXPECT_FALSE(f.edit.UpButton()->isEnabled());
  QTest::mouseClick(f.edit.UpButton(), Qt::LeftButton);
  EXPECT_EQ(f.edit.Value(), 0);
}

TEST(ControlsAudioEdit, IntValueKeepsTheWholeIntegerRange) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.SetAudioEditKind(aekInteger);
  f.edit.SetValue(2147483647);
  EXPECT_EQ(f.edit.IntValue(), 2147483647);
  // This is 2^24 + 1, the first whole number a 32-bit float cannot hold; passing through one would
  // return 16777216.
  f.edit.SetValue(16777217);  // not representable as a Single
  EXPECT_EQ(f.edit.IntValue(), 16777217);
  f.edit.SetValue(2.5);
  EXPECT_EQ(f.edit.IntValue(), 2);
}

TEST(ControlsAudioEdit, HeldButtonRepeatsInRealTime) {
  ControlsTestApp();
  TEditFixture f;
  f.edit.show();
  QTest::mousePress(f.edit.UpButton(), Qt::LeftButton);
  // At 100 ms a tick this covers about two ticks, so only the step of the press itself shows.
  QTest::qWait(250);  // inside the four waiting ticks
  EXPECT_EQ(f.edit.Value(), 1);
  QTest::qWait(1000);  // the repeats have begun
  QTest::mouseRelease(f.edit.UpButton(), Qt::LeftButton);
  // About twelve ticks fit into the 1250 ms and some eight of them step; the low bound leaves room
  // for a slow machine.
  EXPECT_GE(f.edit.Value(), 3);
  double held = f.edit.Value();
  QTest::qWait(250);
  EXPECT_EQ(f.edit.Value(), held);  // nothing more once released
}
