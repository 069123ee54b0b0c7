/*
 * Checks the zoom scroll bar and the data view port, which combines a horizontal and a vertical
 * one. Clicks on the zoom buttons and slider actions enter at the inner widgets and are followed
 * outwards to the zoom values, the virtual methods and the signals. Layout is checked through
 * exact geometry, worked out from the widget size and the border. One test replaces the button's
 * clock, so held-button repeats need no real waiting.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "controls_testapp.h"
#include "foundation/ui/controls/qnbuttons.h"
#include "foundation/ui/controls/viewports.h"

namespace {

// Counts the virtual calls apart from the signals. The overrides do not call the base class, so
// signals that still arrive do not depend on these methods.
class TCountingViewPort : public TDataViewPort {
 public:
  int ZoomChanges = 0, HorzScrolls = 0, VertScrolls = 0;
  void ZoomChanged() override { ++ZoomChanges; }
  void HorzScrolled() override { ++HorzScrolls; }
  void VertScrolled() override { ++VertScrolls; }
};

}  // namespace

TEST(ControlsZoomScrollBar, ArrangesButtonsAndBarByKind) {
  ControlsTestApp();
  TZoomScrollBar bar;
  EXPECT_EQ(bar.Kind(), Qt::Vertical);
  EXPECT_EQ(bar.size(), QSize(100, 100));
  bar.show();
  bar.SetKind(Qt::Horizontal);
  bar.resize(200, 18);
  // Both buttons are squares as wide as the bar is thick, placed at the far end; the scroll bar
  // gets the remaining 200 - 2 * 18 = 164.
  EXPECT_EQ(bar.ZoomInButton()->geometry(), QRect(164, 0, 18, 18));
  EXPECT_EQ(bar.ZoomOutButton()->geometry(), QRect(182, 0, 18, 18));
  EXPECT_EQ(bar.ScrollBar()->geometry(), QRect(0, 0, 164, 18));
  EXPECT_EQ(bar.ScrollBar()->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar.ScrollBar()->pageStep(), 10);
  // The button can also be found by its object name, so renaming it would break such lookups.
  EXPECT_EQ(bar.findChild<TTimerButton*>("btnZoomIn"), bar.ZoomInButton());

  bar.SetKind(Qt::Vertical);
  bar.resize(18, 200);
  EXPECT_EQ(bar.ZoomInButton()->geometry(), QRect(0, 164, 18, 18));
  EXPECT_EQ(bar.ZoomOutButton()->geometry(), QRect(0, 182, 18, 18));
  EXPECT_EQ(bar.ScrollBar()->geometry(), QRect(0, 0, 18, 164));
  EXPECT_EQ(bar.ScrollBar()->orientation(), Qt::Vertical);
}

TEST(ControlsZoomScrollBar, PositionAndScrollEvent) {
  ControlsTestApp();
  TZoomScrollBar bar;
  // The range comes first because a slider clamps its value to the range it has at that moment.
  bar.ScrollBar()->setRange(0, 100);
  bar.SetPosition(30);
  EXPECT_EQ(bar.GetPosition(), 30);
  EXPECT_EQ(bar.ScrollBar()->value(), 30);
  int seen = -1, code = -1;
  QObject::connect(&bar, &TZoomScrollBar::OnScroll, [&](TZoomScrollBar*, int c, int p) {
    code = c;
    seen = p;
  });
  // triggerAction behaves like a user's page step, 30 + 10 = 40. The signal carries the action
  // code and the position after the step.
  bar.ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(code, QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(seen, 40);
  EXPECT_EQ(bar.GetPosition(), 40);
}

TEST(ControlsDataViewPort, HorizontalZoomStepsFivePercent) {
  ControlsTestApp();
  TCountingViewPort v;
  int emitted = 0;
  QObject::connect(&v, &TDataViewPort::OnHorzZoomIn, [&](TDataViewPort* s) {
    EXPECT_EQ(s, &v);
    ++emitted;
  });
  v.show();
  // Each click multiplies by 1.05, so the steps compound: 1.05, 1.05 squared, 1.05 cubed.
  const float want[] = {1.05f, 1.1025f, 1.157625f};
  for (float w : want) {
    QTest::mouseClick(v.HorzBar()->ZoomInButton(), Qt::LeftButton);
    EXPECT_NEAR(v.XZoom(), w, 1e-5f);
  }
  EXPECT_EQ(emitted, 3);
  EXPECT_EQ(v.ZoomChanges, 3);

  TCountingViewPort fresh;
  int outs = 0;
  QObject::connect(&fresh, &TDataViewPort::OnHorzZoomOut, [&] { ++outs; });
  fresh.show();
  QTest::mouseClick(fresh.HorzBar()->ZoomOutButton(), Qt::LeftButton);
  EXPECT_EQ(fresh.XZoom(), 1.0f);  // 0.95 is raised to 1.0 ...
  EXPECT_EQ(fresh.ZoomChanges, 1);  // ... but it differed, so the change is told
  EXPECT_EQ(outs, 1);
}

TEST(ControlsDataViewPort, VerticalZoomStepsByOne) {
  ControlsTestApp();
  TCountingViewPort v;
  v.show();
  EXPECT_EQ(v.YZoom(), 12.0f);
  QTest::mouseClick(v.VertBar()->ZoomOutButton(), Qt::LeftButton);
  EXPECT_EQ(v.YZoom(), 11.0f);
  QTest::mouseClick(v.VertBar()->ZoomInButton(), Qt::LeftButton);
  QTest::mouseClick(v.VertBar()->ZoomInButton(), Qt::LeftButton);
  EXPECT_EQ(v.YZoom(), 13.0f);
  v.SetYZoom(1.0f);
  // Read after SetYZoom(1.0f), so that the change made by that call is not counted.
  int before = v.ZoomChanges;
  QTest::mouseClick(v.VertBar()->ZoomOutButton(), Qt::LeftButton);
  EXPECT_EQ(v.YZoom(), 1.0f);
  // The step to 0 is raised to 1, but the change is still told, because the requested value
  // differed from the current one.
  EXPECT_EQ(v.ZoomChanges, before + 1);
  v.SetYZoom(1.0f);  // unchanged: nothing told
  EXPECT_EQ(v.ZoomChanges, before + 1);
}

TEST(ControlsDataViewPort, HeldZoomButtonRepeats) {
  ControlsTestApp();
  TCountingViewPort v;
  v.show();
  // A hand-driven clock. The button reads it by reference, so it must live as long as the button
  // is in use.
  Cardinal now = 5000;
  TTimerButton* in = v.HorzBar()->ZoomInButton();
  in->SetTickSource([&] { return now; });
  QTest::mousePress(in, Qt::LeftButton);
  now += 450;
  // The ticks are called directly, after the clock has moved 450 past the press. Each adds one
  // step, giving 1.05 squared; the press alone adds none.
  in->TimerTick();
  in->TimerTick();
  EXPECT_NEAR(v.XZoom(), 1.1025f, 1e-5f);
  QTest::mouseRelease(in, Qt::LeftButton);  // plus the click of the release
  EXPECT_NEAR(v.XZoom(), 1.157625f, 1e-5f);
}

TEST(ControlsDataViewPort, ScrollsReachTheVirtualsAndSignals) {
  ControlsTestApp();
  TCountingViewPort v;
  int horz = 0, vert = 0;
  QObject::connect(&v, &TDataViewPort::OnHorzScroll, [&] { ++horz; });
  QObject::connect(&v, &TDataViewPort::OnVertScroll, [&] { ++vert; });
  v.HorzBar()->ScrollBar()->setRange(0, 100);
  v.VertBar()->ScrollBar()->setRange(0, 100);
  // One horizontal and two vertical steps: the unequal counts would reveal crossed connections.
  v.HorzBar()->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  v.VertBar()->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  v.VertBar()->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(v.HorzScrolls, 1);
  EXPECT_EQ(horz, 1);
  EXPECT_EQ(v.VertScrolls, 2);
  EXPECT_EQ(vert, 2);
}

TEST(ControlsDataViewPort, BarsArrangedInsideTheBevel) {
  ControlsTestApp();
  TDataViewPort v;
  EXPECT_EQ(v.size(), QSize(200, 100));
  v.show();
  // Both bars end one pixel short of the widget: 81 + 18 = 99 of 100 in height and 182 + 17 = 199
  // of 200 in width.
  EXPECT_EQ(v.HorzBar()->geometry(), QRect(1, 81, 194, 18));
  EXPECT_EQ(v.VertBar()->geometry(), QRect(182, 1, 17, 74));
  EXPECT_EQ(v.HorzBar()->Kind(), Qt::Horizontal);
  EXPECT_EQ(v.VertBar()->Kind(), Qt::Vertical);
  v.SetBorderWidth(2);
  // The wider border moves the left and top edges in by 4 and the right and bottom ends by 8: 199
  // becomes 174 + 17 = 191. The bars keep their thickness and lose 8 in length.
  EXPECT_EQ(v.HorzBar()->geometry(), QRect(5, 73, 186, 18));
  EXPECT_EQ(v.VertBar()->geometry(), QRect(174, 5, 17, 66));

  QImage img = v.grab().toImage();
  EXPECT_EQ(img.pixelColor(1, 40), QColor(0, 0, 0));        // the frame
  // A border width of 2 draws two inner frames, so columns 2 and 3 are both white.
  EXPECT_EQ(img.pixelColor(2, 40), QColor(255, 255, 255));  // first inner frame, left
  EXPECT_EQ(img.pixelColor(3, 40), QColor(255, 255, 255));  // second
}
