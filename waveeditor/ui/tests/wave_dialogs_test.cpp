// The wave editor's fade, value and about dialogs, worked by their
// component names with keys and clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "foundation/app/inifile.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/labels.h"
#include "waveeditor/ui/tests/childshot.h"
#include "waveeditor/ui/tests/waveapp.h"
#include "waveeditor/ui/wavedialogs.h"

namespace {

// The search covers all descendants and needs both the object name and the type to fit, so a
// widget of another class counts as a miss. EXPECT is used because ASSERT cannot return from a
// function with a result; a miss is reported by name and the null still goes back to the caller.
template <class T>
T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QString Text(QWidget* w, const char* name) { return Child<QLabel>(w, name)->text(); }

// Every test gets its own temporary home, so settings saved by one dialog test cannot turn up in
// another.
class WaveDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WaveApp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vorna-wdlg-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home = tmpl;
        ::setenv("VORNA_HOME", home.c_str(), 1);
        // VORNA_HOME is set before this call so that the base folders, and the ini file read
        // later, lie in the temporary home.
        ASSERT_TRUE(InitializeBaseFolders());
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    std::string home;
};

}  // namespace

TEST_F(WaveDialogsTest, FadePresetsAndOk)
{
    Single ls = -1, le = -1, rs = -1, re = -1;
    // The handler is registered before the dialog opens because the Run call blocks until the
    // dialog closes. Each handler therefore has to end with a button or key that closes it.
    WhenShown([](QWidget* w) {
        EXPECT_EQ(w->objectName(), "AForm_Fade");
        EXPECT_EQ(w->windowTitle(), "Fade");
        EXPECT_EQ(Text(w, "lblLeftStart"), "100.00 %");
        EXPECT_EQ(Text(w, "lblLeftEnd"), "0.00 %");
        QTest::mouseClick(Child<QPushButton>(w, "btnFadeIn"), Qt::LeftButton);
        EXPECT_EQ(Text(w, "lblLeftStart"), "0.00 %");
        EXPECT_EQ(Text(w, "lblRightStart"), "0.00 %");
        EXPECT_EQ(Text(w, "lblLeftEnd"), "100.00 %");
        EXPECT_EQ(Text(w, "lblRightEnd"), "100.00 %");
        // The right end bar one step up by key.
        auto* bar = Child<QSlider>(w, "tbRightEnd");
        bar->setFocus();
        // One step is a tenth of a percent, so the bar passes 100 % and the result below is 1.001,
        // the label's value divided by 100.
        QTest::keyClick(bar, Qt::Key_Right);
        EXPECT_EQ(Text(w, "lblRightEnd"), "100.10 %");
        QTest::mouseClick(Child<QPushButton>(w, "btnOk"), Qt::LeftButton);
    });
    ASSERT_TRUE(RunFadeDialog(ls, le, rs, re));
    EXPECT_FLOAT_EQ(ls, 0.0f);
    EXPECT_FLOAT_EQ(le, 1.0f);
    EXPECT_FLOAT_EQ(rs, 0.0f);
    EXPECT_FLOAT_EQ(re, 1.001f);

    WhenShown([](QWidget* w) {
        QTest::mouseClick(Child<QPushButton>(w, "btnFadeOut"), Qt::LeftButton);
        EXPECT_EQ(Text(w, "lblRightStart"), "100.00 %");
        EXPECT_EQ(Text(w, "lblRightEnd"), "0.00 %");
        QTest::mouseClick(Child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(RunFadeDialog(ls, le, rs, re));
}

TEST_F(WaveDialogsTest, ScaleKeepsItsSettingsPerModeAlsoAfterCancel)
{
    Single l = 0, r = 0;
    Byte choice = 9;
    WhenShown([](QWidget* w) {
        EXPECT_EQ(w->objectName(), "AForm_Scale");
        EXPECT_EQ(w->windowTitle(), "Scale waveform data");
        EXPECT_EQ(Text(w, "lblLChannelPct"), "100.00 %");
        auto* left = Child<QScrollBar>(w, "sbLChannel");
        EXPECT_EQ(left->toolTip(), "Percentage strength of operation for  Left channel");
        // The lock is switched on before the key press; the right bar follows only the moves made
        // after it.
        QTest::mouseClick(Child<QCheckBox>(w, "cbxLockLeftRight"), Qt::LeftButton);
        left->setFocus();
        // The Left key raises the value here, from position 1000 to 1001, whereas the fade
        // dialog's slider goes up with Right.
        QTest::keyClick(left, Qt::Key_Left);  // one step, the right one follows
        EXPECT_EQ(Text(w, "lblLChannelPct"), "100.10 %");
        EXPECT_EQ(Text(w, "lblRChannelPct"), "100.10 %");
        auto* right = Child<QRadioButton>(w, "rbRightChannel");
        // A radio button reacts only over its indicator and text, so the click goes near the left
        // edge; the centre of a wide button could miss.
        QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(4, right->height() / 2));
        QTest::mouseClick(Child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    });
    // The first argument is the channel count and the second the mode: 0 quantizes, 1 scales and 2
    // adds noise.
    EXPECT_FALSE(RunScaleDialog(2, 1, l, r, choice));
    // A cancelled run still writes both results: they are 1.0, neither the 0 passed in nor the
    // 1.001 set in the dialog.
    EXPECT_EQ(l, 1.0f);
    EXPECT_EQ(r, 1.0f);

    // Reopened in the same mode: the positions, the lock and the channel
    // choice of the cancelled close.
    WhenShown([](QWidget* w) {
        EXPECT_EQ(Child<QScrollBar>(w, "sbLChannel")->value(), 1001);
        EXPECT_EQ(Child<QScrollBar>(w, "sbRChannel")->value(), 1001);
        EXPECT_TRUE(Child<QCheckBox>(w, "cbxLockLeftRight")->isChecked());
        QTest::mouseClick(Child<QPushButton>(w, "btnOk"), Qt::LeftButton);
    });
    ASSERT_TRUE(RunScaleDialog(2, 1, l, r, choice));
    EXPECT_FLOAT_EQ(l, 1.001f);
    EXPECT_FLOAT_EQ(r, 1.001f);
    // This is the right channel button clicked before the cancel; the second run did not touch the
    // choice.
    EXPECT_EQ(choice, 2);
    TIniFile ini(SystemDir + "VWave.Ini");
    // The default of 0 differs from the expected value, so a missing key fails the check.
    EXPECT_EQ(ini.ReadInteger("SCALE", "LEFTPOS", 0), 1001);
    EXPECT_EQ(ini.ReadInteger("SCALE", "CHANNELS", 0), 2);

    // Another mode keeps its own section; mono disables the right side.
    WhenShown([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Quantize waveform data");
        // This mode shows a plain factor instead of a percentage, and 1.000 shows that the 1001
        // stored for scaling was not taken over.
        EXPECT_EQ(Text(w, "lblLChannelPct"), "1.000");
        EXPECT_FALSE(Child<QScrollBar>(w, "sbRChannel")->isEnabled());
        EXPECT_FALSE(Child<QGroupBox>(w, "rgChannels")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(w, "cbxLockLeftRight")->isEnabled());
        QTest::mouseClick(Child<QPushButton>(w, "btnOk"), Qt::LeftButton);
    });
    ASSERT_TRUE(RunScaleDialog(1, 0, l, r, choice));
    EXPECT_FLOAT_EQ(l, 1.0f);
    WhenShown([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Add noise to waveform data");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(RunScaleDialog(2, 2, l, r, choice));
}

TEST_F(WaveDialogsTest, AboutIsATriangleThatAClickCloses)
{
    // Shown with show(), the dialog does not block, so the test can work it directly without
    // WhenShown.
    TAForm_AboutEditor about;
    EXPECT_EQ(about.objectName(), "AForm_AboutEditor");
    EXPECT_EQ(about.windowTitle(), "About VWave ...");
    about.show();
    auto* label = Child<TFadeLabel>(&about, "FadeLabel1");
    EXPECT_EQ(label->Caption(), "VWave Audio File Editor");
    // The fade runs on a timer: wait for its first step, not for a time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->AmtRed() < 255; }));
    EXPECT_GE(about.Apex(), 0.1f);
    EXPECT_LE(about.Apex(), 0.9f);
    // The window keeps only the wedge: about half its rectangle.
    const QRegion mask = about.mask();
    ASSERT_FALSE(mask.isEmpty());
    long area = 0;
    // The rectangles of a QRegion do not overlap, so their areas add up to the exact area of the
    // mask.
    for (const QRect& r : mask) area += long(r.width()) * r.height();
    const long full = long(about.width()) * about.height();
    // A triangle standing on one side of the rectangle covers half of it wherever its apex lies on
    // the opposite side. For 300 by 200 that is 30000 of 60000 pixels, and the limits are 20000
    // and 40000, leaving room for stepped edges.
    EXPECT_GT(area, full / 3);
    EXPECT_LT(area, full * 2 / 3);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Rejected);
    EXPECT_FALSE(about.isVisible());
}

// The fade dialog drawn on the Xvfb display by a second run of this program.
TEST(WaveDialogScreenshot, FadeDialogOnARealDisplay)
{
    // This branch is the child run, which finds the picture's path in the variable, saves the
    // dialog there and returns. It has to come first, or the child would go on to start a child of
    // its own.
    if (const char* out = std::getenv("VORNA_WAVEDLG_SHOT")) {
        WaveApp();
        TAForm_Fade dlg;
        dlg.UpdateLabels();
        dlg.show();
        QTest::qWait(200);
        ASSERT_TRUE(dlg.grab().toImage().save(out));
        return;
    }
    const char* display = std::getenv("VORNA_XVFB_DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set";
    WaveApp();
    QImage img;
    // The filter limits the child to this test, and the picture it saved comes back in img.
    ShootInChildRun(display, "VORNA_WAVEDLG_SHOT", "wave_fade_dialog.png", "WaveDialogScreenshot.*", img);
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 200);
    // A blank window would pass the size check, so the picture must also vary.
    EXPECT_TRUE(PictureVaries(img));
}
