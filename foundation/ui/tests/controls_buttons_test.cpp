/*
 * Checks the press timing of TTimerButton, the captionless drawing of TQNSpeedButton and the notes
 * TauMidiKeyboard gives for computer keys. Exact timing tests replace the button's millisecond
 * source with a fake clock and call TimerTick themselves, while another holds the button in real
 * time. The piano tests mostly send key events to a host window, which forwards them to the
 * keyboard and records the arguments of its note callbacks.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <vector>

#include "controls_testapp.h"
#include "foundation/ui/controls/midikeyboard.h"
#include "foundation/ui/controls/qnbuttons.h"

namespace {

// The tick source lambdas refer to this object, so raising Now moves the button's time. It is
// declared before the button in each test and so outlives it.
struct TFakeClock {
  Cardinal Now = 1000;
};

}  // namespace

TEST(ControlsTimerButton, ShortPressClicksOnceOnRelease) {
  ControlsTestApp();
  TFakeClock clock;
  TTimerButton b;
  b.SetTickSource([&] { return clock.Now; });
  int clicks = 0;
  QObject::connect(&b, &QToolButton::clicked, [&] { ++clicks; });
  QTest::mousePress(&b, Qt::LeftButton);
  EXPECT_TRUE(b.Timer()->isActive());
  EXPECT_EQ(b.Timer()->interval(), 10);
  clock.Now += 300;
  b.TimerTick();
  clock.Now += 100;  // exactly 400 ms: not yet more than 400
  b.TimerTick();
  EXPECT_EQ(clicks, 0);
  // No tick has clicked so far, so the one click counted comes from the release.
  QTest::mouseRelease(&b, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b.Timer()->isActive());
}

TEST(ControlsTimerButton, LongPressRepeatsAfterFourHundredMs) {
  ControlsTestApp();
  TFakeClock clock;
  clock.Now = 0xFFFFFF00u;  // the millisecond counter wraps during the press
  TTimerButton b;
  b.SetTickSource([&] { return clock.Now; });
  int clicks = 0;
  QObject::connect(&b, &QToolButton::clicked, [&] { ++clicks; });
  QTest::mousePress(&b, Qt::LeftButton);
  // The counter wraps from 0xFFFFFF00 to 145, so only an unsigned difference between now and the
  // press gives the true 401 ms.
  clock.Now += 401;
  b.TimerTick();
  b.TimerTick();
  clock.Now += 10;
  b.TimerTick();
  // Past the limit each tick clicks, even when the clock stands still: two at 401 ms and one at
  // 411. The release adds the fourth.
  EXPECT_EQ(clicks, 3);
  QTest::mouseRelease(&b, Qt::LeftButton);
  EXPECT_EQ(clicks, 4);
  b.TimerTick();  // a late tick after release: the timer no longer runs
  EXPECT_FALSE(b.Timer()->isActive());
}

TEST(ControlsTimerButton, RightButtonDoesNotStartTheRepeat) {
  ControlsTestApp();
  TTimerButton b;
  QTest::mousePress(&b, Qt::RightButton);
  EXPECT_FALSE(b.Timer()->isActive());
  QTest::mouseRelease(&b, Qt::RightButton);
}

TEST(ControlsTimerButton, RepeatsInRealTimeWhileHeld) {
  ControlsTestApp();
  TTimerButton b;
  b.show();
  int clicks = 0;
  QObject::connect(&b, &QToolButton::clicked, [&] { ++clicks; });
  QTest::mousePress(&b, Qt::LeftButton);
  QTest::qWait(150);
  EXPECT_EQ(clicks, 0);
  // Some 300 ms of this hold lie past the limit, room for about thirty ticks; the bound of 2
  // allows for a busy machine.
  QTest::qWait(550);  // well past 400 ms: several 10-ms repeats
  EXPECT_GE(clicks, 2);
  QTest::mouseRelease(&b, Qt::LeftButton);
}

TEST(ControlsSpeedButton, NeverShowsACaption) {
  ControlsTestApp();
  TQNSpeedButton plain, captioned;
  plain.resize(60, 24);
  captioned.resize(60, 24);
  captioned.setText("OK");
  EXPECT_TRUE(captioned.text().isEmpty());
  captioned.setProperty("text", "OK");  // through the base class
  // Comparing pixels with a plain button of the same size catches a caption that is drawn although
  // text() reports none.
  QImage a = plain.grab().toImage(), b = captioned.grab().toImage();
  EXPECT_TRUE(captioned.text().isEmpty());
  EXPECT_EQ(a, b);
}

namespace {

// A window as the card windows have it: key events go to the piano.
class TPianoHost : public QWidget {
 public:
  TauMidiKeyboard Piano;
  std::vector<std::pair<int, int>> On, Off;
  TPianoHost() {
    // Both arguments are kept, since the tests expect 100 with a note-on and 0 with a note-off.
    Piano.OnNoteOn = [this](Integer n, Integer v) { On.push_back({n, v}); };
    Piano.OnNoteOff = [this](Integer n, Integer v) { Off.push_back({n, v}); };
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override { Piano.HandleKeyPress(e); }
  void keyReleaseEvent(QKeyEvent* e) override { Piano.HandleKeyRelease(e); }
};

// Builds the event by hand because QTest::keyClick has no way to set the auto-repeat flag.
// sendEvent returns only after delivery, so the event can live on the stack.
void SendKey(QWidget* w, QEvent::Type type, Qt::Key key, bool autoRepeat) {
  QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(ControlsPiano, KeyMapGivesNotesFromTheOctave) {
  ControlsTestApp();
  const struct {
    Qt::Key Key;
    int Note;
  } cases[] = {
      {Qt::Key_Z, 48}, {Qt::Key_S, 49}, {Qt::Key_X, 50}, {Qt::Key_M, 59}, {Qt::Key_Q, 60},
      {Qt::Key_2, 61}, {Qt::Key_U, 71}, {Qt::Key_I, 72}, {Qt::Key_0, 75}, {Qt::Key_P, 76},
      {Qt::Key_BracketLeft, 77}, {Qt::Key_Equal, 78}, {Qt::Key_BracketRight, 79},
      {Qt::Key_Backslash, 80}, {Qt::Key_Return, 81}, {Qt::Key_Backspace, 82},
      {Qt::Key_Delete, 83},
  };
  for (const auto& c : cases) {
    // A new host for each key leaves exactly one press and one release to check. Notes count up
    // from Z at 48: Q lies 12 above at 60, Delete 35 above at 83.
    TPianoHost host;
    QTest::keyClick(&host, c.Key);
    // ASSERT ends the test here if no note came, before On[0] would read an empty vector.
    ASSERT_EQ(host.On.size(), 1u) << c.Key;
    EXPECT_EQ(host.On[0], std::make_pair(c.Note, 100)) << c.Key;
    ASSERT_EQ(host.Off.size(), 1u) << c.Key;
    EXPECT_EQ(host.Off[0], std::make_pair(c.Note, 0)) << c.Key;
  }
  TPianoHost host;
  QTest::keyClick(&host, Qt::Key_A);
  QTest::keyClick(&host, Qt::Key_F1);
  EXPECT_TRUE(host.On.empty());
  EXPECT_TRUE(host.Off.empty());
  EXPECT_EQ(PCKeyToNoteOffset('A'), kNoNoteKey);
  EXPECT_EQ(PCKeyToNoteOffset(TPCKey::OemBackslash), 32);
}

TEST(ControlsPiano, HeldKeyGivesOneNoteOnThroughAutoRepeat) {
  ControlsTestApp();
  TPianoHost host;
  SendKey(&host, QEvent::KeyPress, Qt::Key_Z, false);
  // X11 repeats a held key as release/press pairs flagged auto-repeat
  for (int i = 0; i < 5; ++i) {
    SendKey(&host, QEvent::KeyRelease, Qt::Key_Z, true);
    SendKey(&host, QEvent::KeyPress, Qt::Key_Z, true);
  }
  EXPECT_EQ(host.On.size(), 1u);
  EXPECT_TRUE(host.Off.empty());
  EXPECT_TRUE(host.Piano.Held(0));
  SendKey(&host, QEvent::KeyRelease, Qt::Key_Z, false);
  EXPECT_EQ(host.Off.size(), 1u);
  EXPECT_FALSE(host.Piano.Held(0));

  // Windows-style repeats: more key-downs without key-ups
  host.Piano.KeyDown('Q');
  // Q is still held, so this second key-down is ignored, and the two note-ons are those of Z and
  // the first Q.
  host.Piano.KeyDown('Q');
  EXPECT_EQ(host.On.size(), 2u);
  // a key-up without a press still gives its note-off
  host.Piano.KeyUp('W');
  // W lies 14 semitones above Z, hence 48 + 14 = 62.
  EXPECT_EQ(host.Off.back(), std::make_pair(62, 0));
}

TEST(ControlsPiano, ArrowsMoveOctaveAndTransposeWithinLimits) {
  ControlsTestApp();
  TPianoHost host;
  for (int i = 0; i < 10; ++i) QTest::keyClick(&host, Qt::Key_Up);
  EXPECT_EQ(host.Piano.Octave(), 10);
  for (int i = 0; i < 20; ++i) QTest::keyClick(&host, Qt::Key_Right);
  EXPECT_EQ(host.Piano.Transpose(), 12);
  for (int i = 0; i < 30; ++i) QTest::keyClick(&host, Qt::Key_Left);
  EXPECT_EQ(host.Piano.Transpose(), -12);
  QTest::keyClick(&host, Qt::Key_Z);
  // A note is 12 times the octave plus the transpose plus the key's offset, which is 0 for Z: 120
  // - 12 = 108.
  EXPECT_EQ(host.On.back().first, 120 - 12);
  for (int i = 0; i < 20; ++i) QTest::keyClick(&host, Qt::Key_Down);
  EXPECT_EQ(host.Piano.Octave(), -2);
  EXPECT_EQ(host.Piano.Transpose(), 0);  // reset on reaching octave -2

  host.Piano.SetTranspose(-3);
  QTest::keyClick(&host, Qt::Key_Left);  // -4, then back to 0 at octave -2
  EXPECT_EQ(host.Piano.Transpose(), 0);
  host.Piano.SetTranspose(-3);
  QTest::keyClick(&host, Qt::Key_Right);  // upward moves keep it
  EXPECT_EQ(host.Piano.Transpose(), -2);
  QTest::keyClick(&host, Qt::Key_Z);
  // Octave -2 gives -24 and the transpose takes off 2 more. The keyboard passes the resulting -26
  // on without clamping it to 0.
  EXPECT_EQ(host.On.back().first, -24 - 2);
}
