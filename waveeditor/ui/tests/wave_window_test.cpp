// The wave editor window worked as a user works it: files opened into
// pages, a selection dragged with the mouse, the edit commands chosen from
// the Edit menu (their dialogs answered by their component names), saving,
// closing pages, the view tabs, the launchers, and a screenshot of two
// pages on the Xvfb display. What the commands did is checked against the
// document's samples.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/formatdialogs.h"
#include "waveeditor/editor/progress.h"
#include "waveeditor/editor/wavehooks.h"
#include "waveeditor/editor/workfiles.h"
#include "waveeditor/options.h"
#include "waveeditor/tests/wavetestfiles.h"
#include "waveeditor/ui/tests/childshot.h"
#include "waveeditor/ui/tests/waveapp.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/waveedmain.h"
#include "waveeditor/ui/wavepages.h"
#include "waveeditor/ui/wavepanel.h"
#include "waveeditor/ui/waveviews.h"

using namespace wavetest;

namespace {

// The tests that use this sound check that it exists first, because it comes with an optional
// package. Its format, 16-bit mono at 48000 Hz, and its file name are both asserted below, so
// another file here means new expected texts.
const char* const kAlsa = "/usr/share/sounds/alsa/Front_Center.wav";

// Replaces the questions a user would answer with fields and works the editor through its real
// window. The helpers below look up the active page on every call, so they need a file opened
// first and follow the tabs when another page becomes active.
class WaveWindowTest : public WaveHomeTest {
protected:
    void SetUp() override
    {
        // The base goes first because it makes the application and the options object that the
        // next lines use. The colours are set again after Startup, so that they hold whatever
        // Startup puts into the options.
        WaveHomeTest::SetUp();
        VWaveOptions->Startup();
        UseTestColours();
        TWaveDialogs& d = WaveDialogs();
        // Fade and Convert Format run the real dialogs, whose controls the tests click. The two
        // hooks below answer from the fixture's fields instead, since a native question or file
        // dialog would wait for a user.
        d.Fade = &RunFadeDialog;
        d.ConvertFormat = &ExecuteConvertFormatDialog;
        // The lambda reads reply when the question comes, so a test can change the answer between
        // two closings.
        d.YesNoCancel = [this](const std::string& t) {
            questions.push_back(t);
            return reply;
        };
        // An empty saveAsName stands for a cancelled dialog, which is the default.
        d.SaveAs = [this](std::string& name, const std::string&) {
            if (saveAsName.empty()) return false;
            name = saveAsName;
            return true;
        };
    }
    void TearDown() override
    {
        // The window goes before the options it draws with. The open hook is static and its
        // lambdas capture a test's own objects, so it must not outlive the test.
        window.reset();
        TWaveEditorPages::OpenFilesDialog = nullptr;
        VWaveOptions->Shutdown();
        WaveHomeTest::TearDown();
    }
    // A stereo file: left a sine of amplitude 0.5, right one of 0.25.
    std::string MakeSine(const std::string& name, Cardinal frames)
    {
        // Samples are interleaved, left then right. At 441 Hz and 44100 frames a second one period
        // is exactly 100 frames, so frame 25 is a crest: 16383 on the left and 8191 on the right.
        std::vector<int16_t> s;
        for (Cardinal i = 0; i < frames; ++i) {
            const double v = std::sin(2 * M_PI * 441.0 * i / 44100.0);
            s.push_back(int16_t(std::lrint(16383 * v)));
            s.push_back(int16_t(std::lrint(8191 * v)));
        }
        WriteWav(Path(name), Format(2, 44100, 16), Bytes16(s));
        return Path(name);
    }
    TAForm_WaveEditor& Window()
    {
        // Made on first use and kept for the rest of the test. The fixed size leaves room for the
        // pixel positions that the mouse tests use.
        if (!window) {
            window = std::make_unique<TAForm_WaveEditor>();
            window->InitializeForm();
            window->resize(900, 600);
            window->show();
        }
        return *window;
    }
    // A reference kept from here still means the old page after a tab change or a close, so call
    // it again after either.
    TWaveEditor& Editor() { return *Window().Pages->ActivePage()->Editor; }
    TWaveFile& Doc() { return Editor().WaveFile(); }
    TWaveEditorPanel& Panel()
    {
        return *Window().Pages->ActivePage()->Window->PageControl()->ActiveView()->Panel();
    }
    // The item of the window's Edit menu, rebuilt as when the user opens it.
    QAction* EditItem(const char* name)
    {
        // The menu is never popped up here, so its signal is sent by hand to have the items built
        // for the present state. Fetch an item anew for each command instead of keeping the
        // pointer.
        emit Window().Edit1->aboutToShow();
        auto* a = Window().Edit1->findChild<QAction*>(name);
        if (!a)
            for (QAction* x : Window().Edit1->findChildren<QAction*>())
                if (x->objectName() == name) a = x;
        // An ASSERT macro needs a function returning void, so a missing item is reported by name
        // here and the null pointer still goes back to the caller.
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Returns count times channels floats, interleaved: in a stereo file frame k lies at 2k and 2k
    // + 1. The values are a copy, so a test can take them before a command and compare afterwards.
    std::vector<float> Frames(Cardinal start, Cardinal count)
    {
        const Cardinal ch = Doc().Info().Format.nChannels;
        std::vector<float> v(size_t(count) * ch);
        std::vector<Byte> raw(size_t(count) * Doc().FrameBytes() + 8);
        Doc().ReadFrames(v.data(), raw.data(), count, start);
        return v;
    }
    // Sets both ends before normalising, so that the selection is put in order as a pair. Equal
    // ends, as in Select(0, 0), give an insertion point.
    void Select(Integer s, Integer e)
    {
        Panel().SetLoopStart(s);
        Panel().SetLoopEnd(e);
        Panel().NormalizeSelection();
    }

    std::string saveAsName;
    // Cancel is the default, so a question that a test did not expect leaves the page open.
    TWaveAnswer reply = waCancel;
    std::unique_ptr<TAForm_WaveEditor> window;
};

}  // namespace

TEST_F(WaveWindowTest, ARealWavOpensAndItsPeaksAreDrawn)
{
    if (!std::filesystem::exists(kAlsa)) GTEST_SKIP() << "alsa-utils sounds missing";
    ASSERT_TRUE(Window().Pages->OpenFile(kAlsa));
    Window().UpdateMenus();
    EXPECT_EQ(Window().windowTitle().toStdString(), kAlsa);
    EXPECT_EQ(Window().Pages->Tabs()->tabText(0), "Front_Center.wav");
    TWaveEditorPanel& p = Panel();
    // Zoomed out, a pixel covers many frames: peaks, not samples. Its scale
    // follows its width, so wait for the page to be laid out and drawn.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // repaint draws at once, so each round of the wait looks at a fresh picture and not at a
        // pending update.
        p.repaint();
        return p.PeakMode() && p.FramesPerPixel() > 10.0;
    })) << p.FramesPerPixel();
    auto* status = Window().Pages->ActivePage()->Window->PageControl()->ActiveView()->Status();
    EXPECT_EQ(status->FormatLabel()->text(), "16 bit mono @ 48000 hz");

    // The highest green pixel lies where the file's loudest peak is drawn.
    const QImage& img = p.Bitmap();
    const QRect w = p.WaveRect();
    // The file is mono, so one wave fills the whole rectangle and its zero line is the middle row.
    const int centre = w.top() + w.height() / 2;
    // Rows count downwards, so the highest pixel has the smallest y. Starting at the centre makes
    // the check below fail if no green is found above it.
    int top = centre, greens = 0;
    for (int x = w.left(); x < w.right(); ++x)
        for (int y = w.top(); y < w.bottom(); ++y)
            if (img.pixel(x, y) == qRgb(0, 255, 0)) {
                ++greens;
                top = std::min(top, y);
            }
    Single mnl, mxl, mnr, mxr;
    Doc().GetPeaks(0, Doc().Info().Frames, mnl, mxl, mnr, mxr);
    // A sample of 1.0 is drawn s pixels above the centre. If s were 100 and the peak 0.5, the top
    // green row would be centre - 50, and two pixels are allowed for rounding.
    const double s = p.YZoom() * 10.0;
    EXPECT_GT(greens, 200);
    EXPECT_NEAR(top, centre - std::lrint(s * mxl), 2);
}

TEST_F(WaveWindowTest, ADraggedSelectionIsCutPastedFadedNormalisedAndConverted)
{
    const Cardinal n = 44100;
    ASSERT_TRUE(Window().Pages->OpenFile(MakeSine("sine.wav", n)));
    Window().UpdateMenus();
    TWaveEditorPanel& p = Panel();
    // The drag ends 300 pixels into the wave, so the layout must be wider than that before the
    // mouse is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.isVisible() && p.WaveRect().width() > 300; }));
    const int y = p.WaveRect().center().y();
    const int x1 = p.WaveRect().left() + 100, x2 = p.WaveRect().left() + 300;
    QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(x1, y));
    QTest::mouseMove(&p, QPoint(x1 + 50, y));
    QTest::mouseMove(&p, QPoint(x2, y));
    QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(x2, y));
    const Integer s = p.XToFrame(x1 + p.WaveRect().left()), e = p.XToFrame(x2 + p.WaveRect().left());
    ASSERT_GT(e, s);
    // One selection shows in three places, the panel, the editor and the status fields, and a drag
    // has to bring all of them to the same frames.
    EXPECT_EQ(p.LoopStart(), s);
    EXPECT_EQ(p.LoopEnd(), e);
    EXPECT_EQ(Editor().LoopStart(), Cardinal(s));
    EXPECT_EQ(Editor().LoopEnd(), Cardinal(e));
    auto* status = Window().Pages->ActivePage()->Window->PageControl()->ActiveView()->Status();
    EXPECT_EQ(status->StartEdit()->IntValue(), s);
    EXPECT_EQ(status->EndEdit()->IntValue(), e);

    // A copy of the whole file from before the cut. The cut and paste checks both index into it,
    // with 2 * frame for the left sample.
    const std::vector<float> before = Frames(0, n);
    // Cut: the selection leaves the file and goes to the clipboard file.
    EditItem("Cut1")->trigger();
    // The end frame is not part of the selection, so e - s frames go. A selection from 100 to 300
    // would leave 43900 of the 44100.
    ASSERT_EQ(Doc().Info().Frames, n - Cardinal(e - s));
    EXPECT_TRUE(Doc().Modified());
    const std::vector<float> cut = Frames(Cardinal(s), 4);
    // What was frame e has moved up to frame s. Four stereo frames make the eight samples
    // compared.
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(cut[k], before[size_t(2 * e + k)]) << k;

    // Paste, Insert at frame 0: the clip opens the file.
    Select(0, 0);
    EditItem("Insert1")->trigger();
    ASSERT_EQ(Doc().Info().Frames, n);
    const std::vector<float> pasted = Frames(0, Cardinal(e - s));
    // Cut and paste copy samples without computing on them, so they must come back equal. ASSERT
    // stops at the first difference instead of printing thousands.
    for (Integer k = 0; k < 2 * (e - s); ++k) ASSERT_FLOAT_EQ(pasted[size_t(k)], before[size_t(2 * s + k)]) << k;

    // Fade In over the first 1000 frames: gain k / n from 0.
    const std::vector<float> unfaded = Frames(0, 1000);
    Select(0, 1000);
    // This has to be posted before the command is triggered. The trigger does not return until the
    // dialog closes, and the timer fires inside the dialog's own event loop.
    WhenShown([](QWidget* w) {
        ASSERT_EQ(w->objectName(), "AForm_Fade");
        QTest::mouseClick(w->findChild<QPushButton*>("btnFadeIn"), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    EditItem("Fade1")->trigger();
    const std::vector<float> faded = Frames(0, 1000);
    // The gain is that of the whole frame, the same for both channels: at k = 97 it is 0.097. The
    // tolerance is one and a half steps of a 16-bit sample, for the rounding on the way back into
    // the file.
    for (int k = 0; k < 1000; k += 97)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(faded[size_t(2 * k + c)], unfaded[size_t(2 * k + c)] * k / 1000.0, 1.5 / 32767) << k;

    // Normalize the whole file: each channel's peak becomes full scale.
    EditItem("SelectAll1")->trigger();
    // The end is one past the last frame, so selecting everything gives n and not n - 1.
    EXPECT_EQ(p.LoopEnd(), Integer(n));
    EditItem("Normalize1")->trigger();
    Single mnl, mxl, mnr, mxr;
    Doc().GetPeaks(0, n, mnl, mxl, mnr, mxr);
    // The larger of -minimum and maximum is the absolute peak. The right channel started at half
    // the left one's level, so both reach 1.0 only if each gets its own gain.
    EXPECT_NEAR(std::max(-mnl, mxl), 1.0, 1e-4);
    EXPECT_NEAR(std::max(-mnr, mxr), 1.0, 1e-4);

    // Convert Format to 8-bit mono: one channel, the average of both.
    const std::vector<float> stereo = Frames(0, 200);
    WhenShown([](QWidget* w) {
        ASSERT_EQ(w->objectName(), "AForm_ConvertFormat");
        // The cast is unchecked and relies on the object name tested just above.
        auto* f = static_cast<TAForm_ConvertFormat*>(w);
        // The entries are found by their text, so the order of the lists does not matter to the
        // test.
        f->cbBitsize->setCurrentIndex(f->cbBitsize->findText("8", Qt::MatchStartsWith));
        f->cbChannels->setCurrentIndex(f->cbChannels->findText("Mono", Qt::MatchContains));
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    EditItem("ConvertFormat1")->trigger();
    EXPECT_EQ(Doc().Info().Format.wBitsPerSample, 8);
    EXPECT_EQ(Doc().Info().Format.nChannels, 1);
    // Conversion changes the size of a frame but not the number of frames. After it Frames(0, 200)
    // returns 200 values, where the stereo file gave 400.
    EXPECT_EQ(Doc().Info().Frames, n);
    const std::vector<float> mono = Frames(0, 200);
    // Mono sample k is compared with the mean of stereo samples 2k and 2k + 1. Two steps of an
    // 8-bit sample are allowed for the coarser rounding.
    for (int k = 0; k < 200; k += 13)
        EXPECT_NEAR(mono[size_t(k)], 0.5 * (stereo[size_t(2 * k)] + stereo[size_t(2 * k + 1)]), 2.0 / 127) << k;
    EXPECT_TRUE(errors.empty());
}

TEST_F(WaveWindowTest, SaveWritesTheFileThroughATemporaryFileBesideIt)
{
    const std::string file = MakeSine("save.wav", 2000);
    ASSERT_TRUE(Window().Pages->OpenFile(file));
    // The inode number is taken before the save, because it tells a replaced file from one that
    // was overwritten in place.
    struct stat a {};
    ASSERT_EQ(::stat(file.c_str(), &a), 0);
    Select(0, 2000);
    EditItem("Invert1")->trigger();
    ASSERT_TRUE(Doc().Modified());
    Window().findChild<QAction*>("Save1")->trigger();
    EXPECT_FALSE(Doc().Modified());
    struct stat b {};
    ASSERT_EQ(::stat(file.c_str(), &b), 0);
    // A new file was renamed over the old one, and nothing else is left.
    EXPECT_NE(a.st_ino, b.st_ino);
    size_t files = 0;
    // Each regular file adds one, so a temporary file left behind would make the count two.
    for (auto& f : std::filesystem::directory_iterator(home)) files += f.is_regular_file();
    EXPECT_EQ(files, 1u);
    const std::vector<int16_t> saved = Samples16(DataOf(file));
    ASSERT_EQ(saved.size(), 4000u);
    const std::vector<float> doc = Frames(0, 2000);
    // The odd step of 37 visits both channels in turn. The tolerance is far below one 16-bit step,
    // about 3e-5, so the saved sample must be the document's own value.
    for (size_t k = 0; k < saved.size(); k += 37) EXPECT_NEAR(saved[k] / 32767.0, doc[k], 1e-6) << k;
}

TEST_F(WaveWindowTest, ClosingAModifiedPageAsksAndTheFirstPageStays)
{
    ASSERT_TRUE(Window().Pages->OpenFile(MakeSine("a.wav", 1000)));
    ASSERT_TRUE(Window().Pages->OpenFile(MakeSine("b.wav", 1000)));
    Window().UpdateMenus();
    ASSERT_EQ(Window().Pages->GetActiveIndex(), 1);
    EXPECT_EQ(Window().Pages->Tabs()->tabText(1), "b.wav");
    Select(0, 500);
    EditItem("Silence1")->trigger();
    ASSERT_TRUE(Doc().Modified());
    QAction* close = Window().findChild<QAction*>("Close1");
    // The same command is given with two answers: Cancel must keep both pages, and No must close
    // the page without a save.
    reply = waCancel;
    close->trigger();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("b.wav"), std::string::npos);
    EXPECT_EQ(Window().Pages->Pages().Count(), 2);
    reply = waNo;
    close->trigger();
    EXPECT_EQ(Window().Pages->Pages().Count(), 1);
    // The first page never closes on its own.
    close->trigger();
    EXPECT_EQ(Window().Pages->Pages().Count(), 1);
    // Checked with ASSERT because back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Cannot close first file ...");
}

TEST_F(WaveWindowTest, FilesTheEditorCannotUseGiveAMessageAndOpenNoPage)
{
    // A truncated header, plain text, and a 24-bit file the editor does not edit.
    const std::string good = MakeSine("good.wav", 500);
    std::string head;
    {
        std::ifstream in(good, std::ios::binary);
        head.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A plain PCM header takes 44 bytes, so 30 bytes end inside it, before the sample data begins.
    std::ofstream(Path("cut.wav"), std::ios::binary) << head.substr(0, 30);
    std::ofstream(Path("text.wav"), std::ios::binary) << "this is not a riff file at all";
    WriteWav(Path("b24.wav"), Format(1, 44100, 24), std::vector<Byte>(300 * 3, 0));
    for (const char* name : {"cut.wav", "text.wav", "b24.wav"}) {
        // Cleared for every file, so that exactly one message can be demanded of each.
        errors.clear();
        const std::string file = Path(name);
        // The bytes are kept to prove that a refused file is left as it was on disk.
        const std::string before = [&] {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        // The hook refers to this round's file by reference, so it is set anew in every round
        // before Open is triggered.
        TWaveEditorPages::OpenFilesDialog = [&](const QString&) { return QStringList{QString::fromStdString(file)}; };
        Window().findChild<QAction*>("Open1")->trigger();
        EXPECT_EQ(Window().Pages->Pages().Count(), 0) << name;
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].find(name), std::string::npos) << errors[0];
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << name;
    }
}

TEST_F(WaveWindowTest, NewFilesTakeTheFirstFreeNameAndOpenAfterTheActivePage)
{
    ASSERT_TRUE(Window().Pages->OpenFile(MakeSine("a.wav", 100)));
    ASSERT_TRUE(Window().Pages->OpenFile(MakeSine("b.wav", 100)));
    // With the first page active, a new page must go in the middle. With b.wav active, appending
    // at the end would give the same order and prove nothing.
    Window().Pages->Tabs()->setCurrentIndex(0);
    QAction* newItem = Window().findChild<QAction*>("New1");
    // The first New puts Untitled1 at index 1 and makes it active; the second then puts Untitled2
    // at index 2 and pushes b.wav to 3.
    newItem->trigger();
    newItem->trigger();
    ASSERT_EQ(Window().Pages->Pages().Count(), 4);
    QStringList tabs;
    for (int k = 0; k < Window().Pages->Tabs()->count(); ++k) tabs << Window().Pages->Tabs()->tabText(k);
    // Each new page follows the page that was active when it was made.
    EXPECT_EQ(tabs, (QStringList{"a.wav", "Untitled1.wav", "Untitled2.wav", "b.wav"}));
    EXPECT_EQ(Window().Pages->GetActiveIndex(), 2);
    EXPECT_TRUE(Doc().IsNewFile());
}

TEST_F(WaveWindowTest, ViewsAreAddedAndClosedAndTheLoopButtonCycles)
{
    ASSERT_TRUE(Window().Pages->OpenFile(MakeSine("v.wav", 3000)));
    Window().UpdateMenus();
    TWavePageControl* pc = Window().Pages->ActivePage()->Window->PageControl();
    TWaveEditorPanel& p = Panel();
    p.BuildPopupMenu();
    // The first view's menu has no close item, which goes with CloseView(0) being refused further
    // down.
    EXPECT_EQ(p.ContextMenu()->findChild<QAction*>("CloseView1"), nullptr);
    p.ContextMenu()->findChild<QAction*>("AddView1")->trigger();
    // The menu is built again before each use, as the user would get it by another right click.
    p.BuildPopupMenu();
    p.ContextMenu()->findChild<QAction*>("AddView1")->trigger();
    ASSERT_EQ(pc->Tabs()->count(), 3);
    TWaveEditorPanel* second = pc->View(1)->Panel();
    second->BuildPopupMenu();
    second->ContextMenu()->findChild<QAction*>("CloseView1")->trigger();
    // The close command comes from the menu of the very view being closed, so pending events are
    // run before the tabs are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(pc->Tabs()->count(), 2);
    EXPECT_EQ(pc->Tabs()->tabText(0), "View 1");
    // Captions and tags follow position: the view that stood at index 2 is now at index 1, so it
    // must read View 2 and carry tag 1.
    EXPECT_EQ(pc->Tabs()->tabText(1), "View 2");
    EXPECT_EQ(pc->View(1)->Panel()->Tag(), 1);
    EXPECT_FALSE(pc->CloseView(0));
    EXPECT_EQ(errors.back(), "Cannot delete the first view .");

    const char* glyphs[] = {"PSLOOP", "PSLOOPONCE", "PSNOLOOP"};
    // Three clicks go through the glyphs in this order, and the third leaves the editor in
    // lmNormal.
    for (const char* g : glyphs) {
        QTest::mouseClick(Window().btnLoopMode, Qt::LeftButton);
        EXPECT_EQ(Window().btnLoopMode->property("glyph").toString(), g);
    }
    EXPECT_EQ(Editor().LoopMode(), lmNormal);
}

TEST_F(WaveWindowTest, WithoutPagesTheCaptionIsTheEditorsAndTheTransportIsOff)
{
    Window().UpdateMenus();
    EXPECT_EQ(Window().windowTitle(), "VWave Audio File Editor");
    for (QToolButton* b : {Window().btnPlay, Window().btnRecord, Window().btnStop, Window().btnLoopMode})
        EXPECT_FALSE(b->isEnabled());
    // File > Open through the open dialog: two files, two pages.
    TWaveEditorPages::OpenFilesDialog = [this](const QString&) {
        return QStringList{QString::fromStdString(MakeSine("o1.wav", 500)),
                           QString::fromStdString(MakeSine("o2.wav", 600))};
    };
    Window().findChild<QAction*>("Open1")->trigger();
    EXPECT_EQ(Window().Pages->Pages().Count(), 2);
    EXPECT_EQ(Window().Pages->GetActiveIndex(), 1);
    EXPECT_TRUE(Window().btnPlay->isEnabled());
    // File > New: an untitled page in the options' format.
    Window().findChild<QAction*>("New1")->trigger();
    EXPECT_EQ(Window().Pages->Pages().Count(), 3);
    EXPECT_TRUE(Doc().IsNewFile());
    // The document's name may carry a folder, so only the end part is looked for.
    EXPECT_NE(Doc().Filename().find("Untitled1.wav"), std::string::npos);
}

TEST_F(WaveWindowTest, EditAudioFileItemsMarksTheItemsWhoseFilesWereSaved)
{
    TQNAudioFileItems items(3);
    items[0].Path = MakeSine("i0.wav", 800);
    items[1].Path = Path("missing.wav");
    items[2].Path = MakeSine("i2.wav", 900);
    // Stays at -1 if the timer's work never gets as far as counting, so such a run cannot pass.
    int pages = -1;
    // EditAudioFileItems blocks in a modal window, so the user's part is posted before the call
    // and runs while the window is up.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TAForm_WaveEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        pages = w->Pages->Pages().Count();
        // The missing file gets no page, so page 1 belongs to item 2. A result matched by page
        // index would mark item 1 instead.
        w->Pages->SelectPage(1);
        TWaveEditor* e = w->Pages->ActivePage()->Editor;
        e->InvertRange(0, 900);
        // Saving first means that closing has no changes to ask about; the fixture's default
        // answer would be Cancel.
        w->Pages->SaveActive();
        w->close();
    });
    EXPECT_TRUE(EditAudioFileItems(items));
    EXPECT_EQ(pages, 2);
    EXPECT_FALSE(items[0].Changed);
    EXPECT_FALSE(items[1].Changed);
    EXPECT_TRUE(items[2].Changed);
    EXPECT_EQ(items[2].Path, Path("i2.wav"));
    EXPECT_TRUE(std::filesystem::exists(WaveHistoryFileName()));
}

TEST_F(WaveWindowTest, EditAudioFileReportsTheNameSavedUnder)
{
    TWaveEditResult r;
    saveAsName = Path("fresh.wav");
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TAForm_WaveEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        // The new document has no name to save under, so the save asks the SaveAs hook, which
        // answers with saveAsName.
        w->Pages->SaveActive();
        w->close();
    });
    EXPECT_TRUE(EditAudioFile(r));
    EXPECT_TRUE(r.Saved);
    EXPECT_EQ(r.Name, Path("fresh.wav"));
    EXPECT_TRUE(std::filesystem::exists(Path("fresh.wav")));
}

// Plays two parts. Without VORNA_WAVEWIN_SHOT it runs this same test in a child process on the
// Xvfb display and checks the picture; with it set, it is that child, which draws the window and
// saves it to the named file. Two processes are needed because a Qt application keeps the platform
// it started with. It uses no fixture, so the child sets up folders and options itself.
TEST(WaveWindowScreenshot, TwoPages)
{
    if (const char* out = std::getenv("VORNA_WAVEWIN_SHOT")) {
        WaveApp();
        ASSERT_TRUE(InitializeBaseFolders());
        ASSERT_TRUE(InitWaveWorkPaths(AppDir));
        VWaveOptionsModuleStartup();
        VWaveOptions->Startup();
        {
            std::vector<int16_t> s;
            for (int i = 0; i < 44100; ++i) {
                // A decaying tone that swells with a slow 3 Hz sine. The right channel is inverted
                // and weaker, so the two waves look different in the picture.
                const double env = std::exp(-i / 15000.0);
                const double v = env * std::sin(2 * M_PI * 220.0 * i / 44100.0) * std::sin(2 * M_PI * 3.0 * i / 44100.0);
                s.push_back(int16_t(std::lrint(26000 * v)));
                s.push_back(int16_t(std::lrint(-14000 * v)));
            }
            WriteWav(SystemDir + "tone.wav", Format(2, 44100, 16), Bytes16(s));
        }
        TAForm_WaveEditor w;
        w.InitializeForm();
        w.resize(1000, 640);
        if (std::filesystem::exists(kAlsa)) w.Pages->OpenFile(kAlsa);
        ASSERT_TRUE(w.Pages->OpenFile(SystemDir + "tone.wav"));
        TwaveViewPort* view = w.Pages->ActivePage()->Window->PageControl()->ActiveView();
        TWaveEditorPanel* p = view->Panel();
        p->SetLoopStart(9000);
        p->SetLoopEnd(17000);
        p->NormalizeSelection();
        // The selection was set from code, so the status fields are brought up to date by hand
        // before the picture is taken.
        view->Status()->UpdateValues();
        w.UpdateMenus();
        w.show();
        // Gives the display time to show and paint the window before it is grabbed.
        QTest::qWait(400);
        ASSERT_TRUE(w.grab().toImage().save(out));
        return;
    }
    const char* display = std::getenv("VORNA_XVFB_DISPLAY");
    // An empty variable counts the same as one that is not set.
    if (!display || !*display) GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set";
    WaveApp();
    QImage img;
    ShootInChildRun(display, "VORNA_WAVEWIN_SHOT", "waveeditor_two_pages.png", "WaveWindowScreenshot.*", img);
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 800);
    EXPECT_TRUE(PictureVaries(img));
}
