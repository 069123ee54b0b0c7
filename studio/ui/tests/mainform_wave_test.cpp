// Wave files from the main window: File > New and File > Open > "Wave
// Project" and the open command the command line sends all land in the one
// wave project, whose wave editor window shows the file's waveform; the
// sampler's Edit Sample/s runs the same editor modally and the edited
// sample comes back into the bank.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/files/wavefile.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/audiorepository.h"
#include "studio/projects/projectlist.h"
#include "studio/projects/waveproject.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/mainform/wavehost.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/tests/studiouitest.h"
#include "waveeditor/editor/wavehooks.h"
#include "waveeditor/editor/workfiles.h"
#include "waveeditor/options.h"
#include "waveeditor/ui/waveedmain.h"
#include "waveeditor/ui/wavepages.h"
#include "waveeditor/ui/wavepanel.h"
#include "waveeditor/ui/waveviews.h"

namespace fs = std::filesystem;

namespace {

// A sound from the alsa-utils package, which a machine may not have; the test that opens it skips
// when it is missing.
const char* const kAlsa = "/usr/share/sounds/alsa/Front_Left.wav";

// Gives each test a main window joined to the real wave editor host, with its own folder for wave
// files. Dialog hooks are set per test, and the editor is driven through its public pages and
// actions.
class MainFormWaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StudioTestApp();
        dir = SystemDir + "mainwave/";
        fs::create_directories(dir);
        ASSERT_TRUE(InitWaveWorkPaths(AppDir));
        VWaveOptionsModuleStartup();
        VWaveOptions->Startup();
        // Pure green is what the drawing tests count pixel by pixel; the grey given to the minor
        // lines keeps the grid out of that count.
        VWaveOptions->WaveColor = 0x00FF00;
        VWaveOptions->MinorLineColor = 0x404040;
        VWaveOptions->AllowFade = false;
        SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
        // Answers No at once, so a question about changes cannot stop the run by waiting for a
        // user.
        WaveDialogs().YesNoCancel = [](const std::string&) { return waNo; };
        InstallStandInProjectWindowFactory();
        InstallWaveEditorHost();
        form = new TAForm_VozivArudide();
        form->show();
    }
    void TearDown() override
    {
        delete form;
        SetWaveEditorHostFactory(nullptr);
        SetProjectWindowFactory(nullptr);
        TWaveEditorPages::OpenFilesDialog = nullptr;
        // Puts back a default set of hooks. The SaveAs hook of one test refers to that test's
        // local variables and must not outlive it.
        WaveDialogs() = TWaveDialogs{};
        SetErrorMessageHandler(nullptr);
        VWaveOptions->Shutdown();
        VWaveOptionsModuleShutdown();
        DeleteAllWaveWorkFiles();
        fs::remove_all(dir);
    }
    void Trigger(const char* name)
    {
        QAction* a = form->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    // Looks for the editor window that belongs to the main window. Editors with StandAlone set, as
    // the modal runs use, are passed over, and null means no such window exists.
    TAForm_WaveEditor* Editor()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TAForm_WaveEditor*>(w); e && !e->StandAlone) return e;
        return nullptr;
    }
    // Writes a mono 16-bit file at 22050 Hz and returns its path. The header takes the data size
    // in bytes, so 5000 frames announce 10000. The peak of 12000 leaves room below 32767, so
    // inverting the wave cannot clip.
    std::string Sine(const std::string& name, int frames)
    {
        TWaveFormat f{};
        MakePCMFormat(1, 22050, 16, f);
        std::vector<int16_t> s;
        for (int i = 0; i < frames; ++i) s.push_back(int16_t(std::lrint(12000 * std::sin(i * 0.05))));
        std::ofstream out(dir + name, std::ios::binary);
        WriteWaveHeader(out, f, Cardinal(s.size() * 2));
        out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
        return dir + name;
    }
    int WaveProjects() const
    {
        int n = 0;
        for (Integer i = 0; i < form->Projects()->Count(); ++i) n += form->Projects()->GetProject(i)->IsWaveProject();
        return n;
    }

    TAForm_VozivArudide* form = nullptr;
    std::string dir;
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(MainFormWaveTest, NewAndOpenWaveProjectShareOneEditorWindow)
{
    Trigger("WaveProject2");
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(WaveProjects(), 1);
    TAForm_WaveEditor* w = Editor();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->Pages->Pages().Count(), 1);
    EXPECT_EQ(w->Pages->Tabs()->tabText(0), "Untitled1.wav");
    auto* lb = form->findChild<QListWidget*>("lbProjects");
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->item(0)->text(), "VWave");

    // The checks on the new project above have run by now; only the part that needs the sound file
    // is skipped.
    if (!fs::exists(kAlsa)) GTEST_SKIP() << "alsa-utils sounds missing";
    TWaveEditorPages::OpenFilesDialog = [](const QString&) { return QStringList{kAlsa}; };
    Trigger("WaveProject1");
    // Opening a file adds a page to the existing wave project: still one project, but two pages.
    EXPECT_EQ(WaveProjects(), 1);
    ASSERT_EQ(w->Pages->Pages().Count(), 2);
    EXPECT_EQ(w->windowTitle().toStdString(), kAlsa);
    EXPECT_EQ(form->Projects()->History().xFiles.front(), kAlsa);
    TWaveEditorPanel* p = w->Pages->ActivePage()->Window->PageControl()->ActiveView()->Panel();
    // The wave is drawn once the page is laid out and its peaks are read:
    // wait for the drawing, not for a time.
    int greens = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Repainting at once brings the bitmap up to date before its pixels are counted; each try
        // counts from zero again.
        p->repaint();
        greens = 0;
        for (int x = p->WaveRect().left(); x < p->WaveRect().right(); ++x)
            for (int y = p->WaveRect().top(); y < p->WaveRect().bottom(); ++y)
                greens += p->Bitmap().pixel(x, y) == qRgb(0, 255, 0);
        return greens > 200;
    })) << greens;
    EXPECT_TRUE(p->PeakMode());
}

TEST_F(MainFormWaveTest, TheOpenCommandOfTheCommandLineOpensAWavFile)
{
    const std::string a = Sine("a.wav", 5000), b = Sine("b.wav", 7000);
    form->HandleDDECommand(nullptr, "[open(\"" + a + "\")]");
    form->HandleDDECommand(nullptr, "[open(\"" + b + "\")]");
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(WaveProjects(), 1);
    TAForm_WaveEditor* w = Editor();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Pages->Pages().Count(), 2);
    TWaveEditor* e = w->Pages->ActivePage()->Editor;
    EXPECT_EQ(e->WaveFile().Filename(), b);
    // The two files differ in length, so 7000 frames prove that the active page is the second file
    // and not the first with 5000.
    EXPECT_EQ(e->WaveFile().Info().Frames, 7000u);
    TWaveEditorPanel* p = w->Pages->ActivePage()->Window->PageControl()->ActiveView()->Panel();
    int greens = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        p->repaint();
        greens = 0;
        // Looks along a single row 20 pixels above the middle, where a flat line through the
        // centre would leave no green.
        for (int x = p->WaveRect().left(); x < p->WaveRect().right(); ++x)
            greens += p->Bitmap().pixel(x, p->WaveRect().top() + p->WaveRect().height() / 2 - 20) == qRgb(0, 255, 0);
        return greens > 50;
    })) << greens;

    // Save from the main window saves the active page; Close asks the
    // editor, which refuses nothing here.
    e->InvertRange(0, 7000);
    // Save1 and Close1 act on the active project, so the wave project is chosen first. The
    // inversion above has given the save something to clear.
    form->Projects()->SetActiveProject(0);
    Trigger("Save1");
    EXPECT_FALSE(e->WaveFile().Modified());
    Trigger("Close1");
    EXPECT_EQ(WaveProjects(), 0);
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(MainFormWaveTest, EditSamplesRunsTheEditorModallyAndTheSampleComesBack)
{
    TSampler s;
    ASSERT_TRUE(s.NewBank(0));
    ASSERT_TRUE(ImportWave(s, 0, Sine("smp.wav", 3000), 1234, false));
    // A copy, not a reference: the edit replaces the sample's data, and the old values are needed
    // for the comparison.
    const std::vector<SmallInt> before = s.FindSample(0, 1234)->Data;
    SamplerDialogs().ChooseSamples = [](const std::string&, const std::vector<std::string>&, Integer) {
        return std::vector<Integer>{0};
    };
    SetSamplerWaveEditor([](TQNAudioFileItems& Items) { return EditAudioFileItems(Items); });
    bool modal = false;
    // Queued before EditSamples, which does not return until the modal editor closes. The timer
    // fires inside that modal loop and works the window from there.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TAForm_WaveEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        modal = w->StandAlone && w->Pages->Pages().Count() == 1;
        TWaveEditor* e = w->Pages->ActivePage()->Editor;
        e->InvertRange(0, e->WaveFile().Info().Frames);
        w->findChild<QAction*>("Save1")->trigger();
        w->close();
    });
    EXPECT_TRUE(EditSamples(s, 0, 0));
    // The hooks are taken out before the next assertions, because a failed ASSERT would leave the
    // function and keep them installed for later tests.
    SetSamplerWaveEditor({});
    SamplerDialogs() = TSamplerDialogs{};
    EXPECT_TRUE(modal);
    const TSamplerSample* after = s.FindSample(0, 1234);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->Count, 3000);
    // Inverting turns each value into its negative, for example 500 into -500, with one step of
    // tolerance. The stride of 101 checks 30 of the 3000 frames.
    for (int k = 0; k < 3000; k += 101) EXPECT_NEAR(after->Data[size_t(k)], -before[size_t(k)], 1) << k;
    EXPECT_TRUE(s.BankAt(0)->Modified);
}

TEST_F(MainFormWaveTest, TheRepositorysEditTakesTheNamesTheEditorSavedUnder)
{
    TAudioFilesList repo(nullptr);
    ASSERT_TRUE(repo.AddFile(1, Sine("r1.wav", 1000)));
    ASSERT_TRUE(repo.AddFile(2, Sine("r2.wav", 1200)));
    ASSERT_TRUE(repo.AddFile(7, Sine("r7.wav", 1400)));
    SetRepositoryWaveEditor([](TQNAudioFileItems& Items) { return EditAudioFileItems(Items); });
    const std::string renamed = dir + "r2 edited.wav";
    // The new name goes back through the reference, and true means that the user confirmed it.
    WaveDialogs().SaveAs = [&](std::string& Name, const std::string&) {
        Name = renamed;
        return true;
    };
    int pages = -1;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TAForm_WaveEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        pages = w->Pages->Pages().Count();
        // Pages count from zero, so page 1 is r2.wav. Only this page is edited and saved under
        // another name.
        w->Pages->SelectPage(1);
        w->Pages->ActivePage()->Editor->ReverseRange(0, 1200);
        w->findChild<QAction*>("SaveAs1")->trigger();
        w->close();
    });
    EXPECT_TRUE(repo.EditInWaveEditor(1, 2));
    SetRepositoryWaveEditor({});
    EXPECT_EQ(pages, 2);
    // File 1 was open in the editor but not renamed, and file 7 was never handed over, so both
    // keep their names. File 2 must be open again under its new name with the same 1200 frames.
    EXPECT_EQ(repo.GetFileName(1), dir + "r1.wav");
    EXPECT_EQ(repo.GetFileName(2), renamed);
    EXPECT_TRUE(repo.FindEntry(2)->IsOpen());
    EXPECT_EQ(repo.FindEntry(2)->FileInfo().Frames, 1200u);
    EXPECT_EQ(repo.GetFileName(7), dir + "r7.wav");
}
