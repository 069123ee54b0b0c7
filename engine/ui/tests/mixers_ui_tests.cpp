// The "System Mixers" window worked as a user works it, over mixers in
// memory: tabs and pages, sliders, switches and lists writing the mixer,
// changes made elsewhere moving the widgets, the tray icon's clicks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "engine/tests/fakemixers.h"
#include "engine/ui/mixersdlg.h"
#include "engine/ui/tests/engineui_testsupport.h"
#include "foundation/ui/tests/screenshotrun.h"

namespace {

using F = TFakeMixerSystem;
using CT = TMixerControlType;

// Two cards: one with a playback and a capture line, one with no lines.
void TwoCards(F& Fake) {
  Fake.AddDevice("Card A", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1, "Master Volume", 0, 100), F::Switch(2, "Master Mute")},
                                    {F::Line("PCM", kMixerSrcWaveOut, {F::Fader(3, "PCM Volume", 0, 100)}),
                                     F::Line("Bass", kMixerSrcUndefined, {F::Fader(4, "Bass", 0, 50, CT::Bass)})}),
                            F::Line("Capture", kMixerDstWaveIn, {F::List(5, "Input Source", {"Mic", "Line", "CD"})})});
  Fake.AddDevice("Card B", {});
}

class MixersWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineUiTestApp();
    TwoCards(fake);
  }
  void TearDown() override { FreeMixersWindow(); }
  TAForm_Mixers* Open() {
    CreateMixersWindow();
    TAForm_Mixers* w = ::MixersWindow();
    w->show();
    w->SystemMixersControl1->EnsureBuilt();
    return w;
  }
  F fake;
};

TEST_F(MixersWindow, OneTabPerMixerAndOnePagePerDestination) {
  TAForm_Mixers* w = Open();
  EXPECT_EQ(w->windowTitle(), "System Mixers");
  ASSERT_NE(w->findChild<QLabel*>("pnlStatus"), nullptr);
  auto* board = w->findChild<TSystemMixersControl*>("SystemMixersControl1");
  ASSERT_NE(board, nullptr);
  QTabBar* tabs = board->findChild<QTabBar*>("tcMixers");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Card A");
  EXPECT_EQ(tabs->tabText(1), "Card B");
  QTabWidget* pages = board->Pages();
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), "Playback");
  EXPECT_EQ(pages->tabText(1), "Capture");
  // The playback page: three sliders with their pictures, one switch.
  QWidget* play = pages->widget(0);
  EXPECT_EQ(play->findChildren<QSlider*>().size(), 3);
  EXPECT_EQ(play->findChildren<QCheckBox*>().size(), 1);
  EXPECT_NE(play->findChild<QLabel*>("BASS"), nullptr);
  EXPECT_NE(play->findChild<QLabel*>("WAVE"), nullptr);  // Master Volume: kind 7
  EXPECT_NE(qobject_cast<QListWidget*>(board->ControlWidget(5)), nullptr);  // the capture page's list
  // A mixer without destinations shows its tab with no pages.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(board->Pages()->count(), 0);
}

TEST_F(MixersWindow, SlidersSwitchesAndListsWriteTheirControls) {
  TAForm_Mixers* w = Open();
  TSystemMixersControl* board = w->SystemMixersControl1;
  auto* master = qobject_cast<QSlider*>(board->ControlWidget(1));
  ASSERT_NE(master, nullptr);
  // The minimum stands at the top; the top writes the maximum.
  master->setValue(master->minimum());
  EXPECT_EQ(fake.Value(0, 1), 100);
  master->setValue(30);
  EXPECT_EQ(fake.Value(0, 1), 70);
  // A key press moves it as a user would.
  master->setFocus();
  QTest::keyClick(master, Qt::Key_End);
  EXPECT_EQ(fake.Value(0, 1), 100 - master->value());

  auto* mute = qobject_cast<QCheckBox*>(board->ControlWidget(2));
  ASSERT_NE(mute, nullptr);
  QTest::mouseClick(mute, Qt::LeftButton, {}, QPoint(6, mute->height() / 2));
  EXPECT_EQ(fake.Value(0, 2), mute->isChecked() ? 1 : 0);
  EXPECT_EQ(fake.Value(0, 2), 1);

  auto* list = qobject_cast<QListWidget*>(board->ControlWidget(5));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3);
  board->Pages()->setCurrentIndex(1);
  // The click goes where the item is once its page is shown and laid out.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return list->isVisible() && list->viewport()->rect().contains(list->visualItemRect(list->item(2))); }));
  const QRect r = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_FALSE(fake.Writes.empty());
  const auto& last = fake.Writes.back();
  EXPECT_EQ(last.ControlId, 5u);
  EXPECT_EQ(last.Items, 3u);
  ASSERT_EQ(last.Values.size(), 101u);
  for (size_t i = 0; i < last.Values.size(); ++i) EXPECT_EQ(last.Values[i], i == 2 ? 1 : 0) << i;
}

TEST_F(MixersWindow, AChangeMadeElsewhereMovesTheWidgetOfTheShownMixerOnly) {
  fake.AddDevice("Card C", {F::Line("Playback", kMixerDstSpeakers, {F::Fader(1 | (3 << 16), "Master Volume", 0, 100)})});
  TAForm_Mixers* w = Open();
  TSystemMixersControl* board = w->SystemMixersControl1;
  auto* master = qobject_cast<QSlider*>(board->ControlWidget(1));
  const size_t writes = fake.Writes.size();
  fake.SetFromOutside(0, 1, {80});
  EXPECT_EQ(master->value(), 100 - 80);
  fake.SetFromOutside(0, 5, {0, 1, 0});
  EXPECT_EQ(qobject_cast<QListWidget*>(board->ControlWidget(5))->currentRow(), 1);
  // Reading a change back does not write it again.
  EXPECT_EQ(fake.Writes.size(), writes);
  // A change of card C waits until its tab is chosen.
  fake.SetFromOutside(2, 1 | (3 << 16), {10});
  board->Tabs()->setCurrentIndex(2);
  auto* c = qobject_cast<QSlider*>(board->ControlWidget(1 | (3 << 16)));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->value(), 90);
}

TEST_F(MixersWindow, ClosingHidesAndTheTrayIconBringsItBack) {
  TAForm_Mixers* w = Open();
  ASSERT_NE(w->TrayIcon(), nullptr);
  EXPECT_EQ(w->TrayIcon()->toolTip(), "Vorna KQ System Mixers");
  EXPECT_TRUE(w->TrayIconRegistered());
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(::MixersWindow(), w);  // still there, in the tray
  w->TrayDoubleClicked();
  EXPECT_TRUE(w->isVisible());
  // A right click shows the about box, modally.
  bool shown = false;
  QTimer::singleShot(50, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      shown = box->objectName() == "AForm_AboutMixers";
      box->accept();
    }
  });
  w->TrayRightClicked();
  EXPECT_TRUE(shown);
}

TEST_F(MixersWindow, OneWindowMadeAndFreedByTheSetting) {
  CreateMixersWindow();
  TAForm_Mixers* first = ::MixersWindow();
  ASSERT_NE(first, nullptr);
  CreateMixersWindow();
  EXPECT_EQ(::MixersWindow(), first);
  FreeMixersWindow();
  EXPECT_EQ(::MixersWindow(), nullptr);
  EXPECT_EQ(fake.OpenCount(), 0u);  // the board's mixers closed with it
  FreeMixersWindow();
}

TEST_F(MixersWindow, ATallerBoardIsBuiltAgain) {
  TAForm_Mixers* w = Open();
  TSystemMixersControl* board = w->SystemMixersControl1;
  EXPECT_EQ(board->MXCtrlHeight(), 125);
  board->SetMXCtrlHeight(200);
  auto* master = qobject_cast<QSlider*>(board->ControlWidget(1));
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->height(), 200);
}

// The window on a real display, with a card of every kind of control.
TEST(MixersWindowScreenshot, TheBoardOfACard) {
  EngineUiTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(ENGINEUI_SCREENSHOT_EXE,
                                              {"oscilloscope.png", "spectrum.png", "streamtodisk.png", "mixers.png"},
                                              VORNA_BUILD_DIR, run));
  if (IsSkipped()) return;
  ASSERT_EQ(run.Images.size(), 4u);
  const QImage& m = run.Images[3];
  EXPECT_GE(m.width(), 400);
  // The line pictures' badges are drawn.
  int badge = 0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) badge += QColor(m.pixel(x, y)) == QColor(70, 90, 140);
  EXPECT_GT(badge, 100);
}

}  // namespace
