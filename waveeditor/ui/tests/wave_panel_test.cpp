// The wave display panel, its view port and its menus on their own: the
// frame mapping at different zooms, the mouse gestures (drag, edge drags,
// moving the selection, a click below the waveform), where a sample is
// drawn, the status bar's edits and the enabled state of the Edit menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "waveeditor/editor/wavehooks.h"
#include "waveeditor/editor/workfiles.h"
#include "waveeditor/options.h"
#include "waveeditor/tests/wavetestfiles.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/tests/waveapp.h"
#include "waveeditor/ui/wavepanel.h"
#include "waveeditor/ui/waveviews.h"

using namespace wavetest;

namespace {

class WavePanelTest : public WaveHomeTest {
protected:
    void SetUp() override
    {
        WaveHomeTest::SetUp();
        VWaveOptions->DragSelection = true;
    }
    void TearDown() override
    {
        view.reset();
        editor.reset();
        WaveHomeTest::TearDown();
    }
    // A mono file of Frames frames, each sample Value.
    void Open(Cardinal frames, int16_t value = 8000)
    {
        WriteWav(home + "/p.wav", Format(1, 44100, 16), Bytes16(std::vector<int16_t>(frames, value)));
        editor = std::make_unique<TWaveEditor>();
        ASSERT_TRUE(frames == 0 || editor->WaveFile().Open(home + "/p.wav"));
        if (frames == 0) editor->WaveFile().Open(home + "/p.wav");
        view = std::make_unique<TwaveViewPort>();
        view->resize(820, 400);
        view->SetWaveEditor(editor.get());
        view->show();
        // The panel's wave area is known once the view is shown and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Panel()->WaveRect().isEmpty(); }));
    }
    TWaveEditorPanel& P() { return *view->Panel(); }
    int WaveY() { return P().WaveRect().center().y(); }
    // The panel's frame under a mouse x, as its handlers compute it.
    Integer FrameAt(int x) { return P().XToFrame(x + P().WaveRect().left()); }

    std::unique_ptr<TWaveEditor> editor;
    std::unique_ptr<TwaveViewPort> view;
};

}  // namespace

TEST_F(WavePanelTest, ZoomSetsHowManyFramesTheViewShows)
{
    Open(40000);
    const double w = P().WaveRect().width();
    EXPECT_EQ(P().VisibleFrames(), 40000);
    EXPECT_DOUBLE_EQ(P().PixelsPerFrame(), w / 40000);
    // At X zoom 1 the bar cannot scroll and the panel stays at frame 0.
    EXPECT_EQ(view->HorzBar()->ScrollBar()->maximum(), 0);
    P().SetXZoom(4.0f);
    EXPECT_EQ(P().VisibleFrames(), 10000);
    P().SetPosition(20000);
    EXPECT_EQ(P().XToFrame(0), 20000);
    EXPECT_NEAR(P().XToFrame(RectRight(P().WaveRect())), 30000, 30);
    EXPECT_EQ(P().XToFrame(100000), P().XToFrame(RectRight(P().WaveRect())));
    // Zoom buttons: 5 % steps on X, doubling and halving (not below 1.25)
    // on Y.
    view->SetXZoom(1.0f);
    view->HorzZoomIn();
    EXPECT_FLOAT_EQ(P().XZoom(), 1.05f);
    EXPECT_EQ(view->HorzBar()->ScrollBar()->maximum(), RoundDoubleToInt(40000 - 40000 / 1.05));
    const Single y = P().YZoom();
    view->VertZoomIn();
    EXPECT_FLOAT_EQ(P().YZoom(), y * 2);
    for (int i = 0; i < 8; ++i) view->VertZoomOut();
    EXPECT_FLOAT_EQ(P().YZoom(), 1.25f);
}

TEST_F(WavePanelTest, AnEmptyFileDrawsItsFramesAndMapsEveryPixelToFrameZero)
{
    Open(0);
    EXPECT_EQ(P().VisibleFrames(), 0);
    EXPECT_EQ(P().XToFrame(300), 0);
    P().repaint();
    int greens = 0;
    for (int x = 0; x < P().width(); ++x)
        for (int y = 0; y < P().height(); ++y) greens += P().Bitmap().pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_EQ(greens, 0);
}

TEST_F(WavePanelTest, APositiveSampleIsDrawnAboveItsCentreLine)
{
    Open(4000, 16384);
    P().SetDrawStyle(dsSolid);
    P().repaint();
    const QRect w = P().WaveRect();
    const int centre = w.top() + w.height() / 2;
    const int x = w.left() + w.width() / 2;
    int top = centre, bottom = centre;
    for (int y = w.top(); y < w.bottom(); ++y)
        if (P().Bitmap().pixel(x, y) == qRgb(0, 255, 0)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_NEAR(top, centre - std::lrint(P().YZoom() * 10.0 * 16384 / 32767), 1);
    EXPECT_LE(bottom, centre);
}

TEST_F(WavePanelTest, MouseGesturesMakeAndMoveTheSelection)
{
    Open(40000);
    const int y = WaveY(), l = P().WaveRect().left();
    // A plain drag from right to left is ordered on release.
    QTest::mousePress(&P(), Qt::LeftButton, {}, QPoint(l + 400, y));
    QTest::mouseMove(&P(), QPoint(l + 200, y));
    QTest::mouseRelease(&P(), Qt::LeftButton, {}, QPoint(l + 200, y));
    EXPECT_EQ(P().LoopStart(), FrameAt(l + 200));
    EXPECT_EQ(P().LoopEnd(), FrameAt(l + 400));
    EXPECT_EQ(editor->LoopStart(), Cardinal(P().LoopStart()));
    EXPECT_EQ(view->Status()->StartEdit()->IntValue(), P().LoopStart());
    EXPECT_EQ(view->Status()->EndEdit()->IntValue(), P().LoopEnd());

    // The start edge dragged past the end edge goes on as an end drag.
    const int sx = P().LoopStartX(), ex = P().LoopEndX();
    QTest::mousePress(&P(), Qt::LeftButton, {}, QPoint(sx, y));
    QTest::mouseMove(&P(), QPoint(ex + 100, y));
    QTest::mouseMove(&P(), QPoint(ex + 150, y));
    QTest::mouseRelease(&P(), Qt::LeftButton, {}, QPoint(ex + 150, y));
    EXPECT_LT(P().LoopStart(), P().LoopEnd());
    EXPECT_EQ(P().LoopEnd(), FrameAt(ex + 150));

    // Inside the selection a drag moves it whole.
    const Integer len = P().LoopEnd() - P().LoopStart();
    const int mid = (P().LoopStartX() + P().LoopEndX()) / 2;
    QTest::mousePress(&P(), Qt::LeftButton, {}, QPoint(mid, y));
    QTest::mouseMove(&P(), QPoint(mid - 60, y));
    QTest::mouseRelease(&P(), Qt::LeftButton, {}, QPoint(mid - 60, y));
    EXPECT_NEAR(P().LoopEnd() - P().LoopStart(), len, 100);
    EXPECT_LT(P().LoopStart(), FrameAt(sx));

    // A press and release inside it without moving sets only the start.
    const Integer end = P().LoopEnd();
    const int in = (P().LoopStartX() + P().LoopEndX()) / 2;
    QTest::mouseClick(&P(), Qt::LeftButton, {}, QPoint(in, y));
    EXPECT_EQ(P().LoopStart(), FrameAt(in));
    EXPECT_EQ(P().LoopEnd(), end);

    // Below the waveform a click moves the play position only.
    const Integer s0 = P().LoopStart();
    QTest::mouseClick(&P(), Qt::LeftButton, {}, QPoint(l + 50, P().RulerRect().center().y()));
    EXPECT_DOUBLE_EQ(editor->PlayPosition(), double(FrameAt(l + 50)));
    EXPECT_EQ(P().LoopStart(), s0);
    EXPECT_EQ(P().LoopEnd(), end);
}

TEST_F(WavePanelTest, TypingAStartAboveTheEndSwapsThem)
{
    Open(40000);
    P().SetLoopStart(1000);
    P().SetLoopEnd(2000);
    P().NormalizeSelection();
    view->Status()->UpdateValues();
    QLineEdit* box = view->Status()->StartEdit()->EditBox();
    box->clear();
    QTest::keyClicks(box, "5000");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(P().LoopStart(), 2000);
    EXPECT_EQ(P().LoopEnd(), 5000);
    EXPECT_EQ(editor->LoopEnd(), 5000u);
}

TEST_F(WavePanelTest, TheEditMenuFollowsWhetherTheEditorCanEdit)
{
    TWaveEditorPanel lone;
    QMenu m1;
    lone.BuildEditMenu(&m1);
    int enabled = 0;
    for (QAction* a : m1.findChildren<QAction*>())
        if (a != m1.menuAction() && !a->isSeparator() && a->objectName() != "Before1" && a->objectName() != "After1" && a->isEnabled()) {
            ++enabled;
            ADD_FAILURE() << a->objectName().toStdString() << " is enabled";
        }
    EXPECT_EQ(enabled, 0);
    QMenu o1;
    lone.BuildOptionsMenu(&o1);
    for (const char* n : {"Normal1", "Looped1", "LoopOnce1"}) {
        QAction* a = o1.findChild<QAction*>(n);
        ASSERT_NE(a, nullptr) << n;
        EXPECT_FALSE(a->isChecked()) << n;
    }

    Open(2000);
    QMenu m2;
    P().BuildEditMenu(&m2);
    EXPECT_TRUE(m2.findChild<QAction*>("Cut1")->isEnabled());
    EXPECT_EQ(m2.findChild<QAction*>("Cut1")->shortcut(), QKeySequence("Ctrl+X"));
    // Cancelling the value dialog of Scale changes nothing.
    P().SelectAll();
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget()) static_cast<QDialog*>(w)->reject();
    });
    m2.findChild<QAction*>("Scale1")->trigger();
    EXPECT_FALSE(editor->WaveFile().Modified());
    // While the page plays nothing can be edited.
    editor->SetPlaying(true);
    QMenu m3;
    P().BuildEditMenu(&m3);
    EXPECT_FALSE(m3.findChild<QAction*>("Cut1")->isEnabled());
    EXPECT_FALSE(m3.findChild<QAction*>("SelectAll1")->isEnabled());
    EXPECT_FALSE(m3.findChild<QAction*>("MarkLoop1")->isEnabled());
    editor->Stop();
    // The loop-mode items check the editor's mode.
    editor->SetLoopMode(lmLooped);
    QMenu o2;
    P().BuildOptionsMenu(&o2);
    EXPECT_TRUE(o2.findChild<QAction*>("Looped1")->isChecked());
    o2.findChild<QAction*>("LoopOnce1")->trigger();
    EXPECT_EQ(editor->LoopMode(), lmLoopOnce);
}
