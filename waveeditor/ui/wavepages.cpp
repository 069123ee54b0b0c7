/*
 * Keeps a list of open files and a tab strip in step: once an update is done, tab i stands for
 * page i, and RebuildTabs rewrites the strip from the list after a page is added, removed or
 * saved. A page is born in MakePage, which wires its editor to the callbacks and the engine link,
 * and leaves through FreePage, which unlinks it first. Code that moves the current tab sets
 * FRebuilding so that TabChanged stays quiet, and raises the page window itself. The transport
 * calls end in UpdateEngineLinks, which runs the status timer while something plays or records.
 */
#include "waveeditor/ui/wavepages.h"
#include "foundation/base/hookregistry.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTabBar>
#include <QTimer>
#include <fstream>

#include "foundation/app/vornaapp.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "waveeditor/editor/enginelink.h"
#include "waveeditor/editor/waveeditor.h"
#include "waveeditor/options.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/waveviews.h"

namespace {
// Not owned here. The pages control reads it once, in its constructor, so the client has to be set
// before the control is built; a later change does not reach an existing link.
TSoundEngineClient* GEngineClient = nullptr;
}  // namespace

void SetWaveEditorEngineClient(TSoundEngineClient* Client) { GEngineClient = Client; }
VORNA_REGISTER_HOOK("SetWaveEditorEngineClient", Program, GEngineClient != nullptr);
TSoundEngineClient* WaveEditorEngineClient() { return GEngineClient; }

std::function<QStringList(const QString& Folder)> TWaveEditorPages::OpenFilesDialog;

// ---- pages ---------------------------------------------------------------------------

TWavePage::TWavePage(TWaveEditorPages* P) : Pages(P)
{
    Editor = new TWaveEditor();
    Window = new TWaveEditorWindow(P);
    Window->SetWaveEditor(Editor);
}

TWavePage::~TWavePage()
{
    // The window was given a pointer to the editor, so it goes first.
    delete Window;
    delete Editor;
}

// Deletes the pages without telling the engine link. The pages control therefore empties the list
// through FreePage in its destructor, before the list's own destructor gets here.
void TWavePagesList::Clear()
{
    for (TWavePage* p : FPages) delete p;
    FPages.clear();
}

// Any index outside the list gives null, including the -1 a tab bar reports when it has no tabs;
// ActivePage relies on this.
TWavePage* TWavePagesList::GetPage(Integer Index) const
{
    return Index >= 0 && Index < Count() ? FPages[size_t(Index)] : nullptr;
}

// The list takes over the page. The index is clamped: with 3 pages, 7 appends and -2 puts the page
// at the front.
void TWavePagesList::Insert(Integer Index, TWavePage* Page)
{
    FPages.insert(FPages.begin() + std::clamp<Integer>(Index, 0, Count()), Page);
}

TWavePage* TWavePagesList::Remove(Integer Index)
{
    TWavePage* p = GetPage(Index);
    if (p) FPages.erase(FPages.begin() + Index);
    FPages.shrink_to_fit();
    return p;
}

bool TWavePagesList::AnyPlaying() const
{
    for (TWavePage* p : FPages)
        if (p->Editor->Playing()) return true;
    return false;
}

bool TWavePagesList::AnyRecording() const
{
    for (TWavePage* p : FPages)
        if (p->Editor->Recording()) return true;
    return false;
}

bool TWavePagesList::AnyModified() const
{
    for (TWavePage* p : FPages)
        if (p->Editor->WaveFile().Modified()) return true;
    return false;
}

// Stops at the first page whose SaveModified returns false; pages handled before it stay saved. An
// empty list gives true.
bool TWavePagesList::SaveAllModified()
{
    bool ok = true;
    for (TWavePage* p : FPages) {
        ok = p->Editor->WaveFile().SaveModified();
        if (!ok) break;
    }
    return ok;
}

// ---- the pages control -------------------------------------------------------------------

TWaveEditorPages::TWaveEditorPages(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("WaveEditorPages");
    // Without a client FLink stays null, which is why its other uses test it first.
    if (GEngineClient) {
        FLink = std::make_unique<TWaveEngineLink>(GEngineClient);
        FLink->SetActive(true);
    }
    FTimer = new QTimer(this);
    FTimer->setObjectName("tmStatus");
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { StatusTick(); });
    FTabs = new QTabBar(this);
    FTabs->setObjectName("tcFiles");
    FTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal also fires when code adds, removes or selects tabs. The flag lets only the user's
    // own changes through to TabChanged.
    connect(FTabs, &QTabBar::currentChanged, this, [this] {
        if (!FRebuilding) TabChanged();
    });
    FTabMenu = new QMenu(this);
    FTabMenu->setObjectName("pmTabs");
    connect(FTabMenu->addAction("Open File"), &QAction::triggered, this, [this] { OpenFiles(); });
    connect(FTabMenu->addAction("Close"), &QAction::triggered, this, [this] { CloseActive(); });
    connect(FTabMenu->addAction("Save"), &QAction::triggered, this, [this] { SaveActive(); });
    connect(FTabMenu->addAction("Save As ..."), &QAction::triggered, this, [this] { SaveActiveAs(); });
    connect(FTabs, &QTabBar::customContextMenuRequested, this,
            [this](const QPoint& p) { FTabMenu->popup(FTabs->mapToGlobal(p)); });
}

TWaveEditorPages::~TWaveEditorPages()
{
    // The order matters: no tick may come while pages are going, and the link must outlive the
    // pages because FreePage takes each editor out of it.
    FTimer->stop();
    while (FPages.Count() > 0) FreePage(FPages.Remove(FPages.Count() - 1));
    FLink.reset();
}

// The new page is not in the list yet; the caller either inserts it or hands it to FreePage.
TWavePage* TWaveEditorPages::MakePage()
{
    auto* page = new TWavePage(this);
    page->Editor->OnPlayStop = [this, e = page->Editor] { EditorStopped(e); };
    page->Editor->SetNotifyWindow([this](Integer Msg, Integer, Integer) {
        if (OnNotify) OnNotify(Msg);
    });
    if (FLink) FLink->Add(page->Editor);
    // The same geometry as in Arrange, set here because a new page would otherwise wait for the
    // next resize to get its size.
    page->Window->setGeometry(0, 20, width(), std::max(height() - 20, 1));
    return page;
}

void TWaveEditorPages::FreePage(TWavePage* Page)
{
    if (!Page) return;
    // The engine lets go of the editor before it goes away.
    if (FLink) FLink->Remove(Page->Editor);
    delete Page;
}

Integer TWaveEditorPages::GetActiveIndex() const { return FTabs->currentIndex(); }

bool TWaveEditorPages::OpenFile(const std::string& Name)
{
    if (!FileExists(Name)) return false;
    TWavePage* page = MakePage();
    if (!page->Editor->WaveFile().Open(Name)) {
        FreePage(page);
        return false;
    }
    page->Editor->WaveFile().SetModified(false);
    // The file goes right after the active tab: with tab 2 active it becomes page 3, and with no
    // tabs the index is -1 + 1 = 0.
    const Integer at = GetActiveIndex() + 1;
    FPages.Insert(at, page);
    RebuildTabs();
    // RebuildTabs has restored the old tab index, so the new page still has to be selected. With
    // the signal held back, BringToFront is called by hand and OnPageChanged does not fire.
    FRebuilding = true;
    FTabs->setCurrentIndex(std::min(at, FPages.Count() - 1));
    FRebuilding = false;
    BringToFront(FTabs->currentIndex());
    return true;
}

bool TWaveEditorPages::NewFile()
{
    if (FPages.AnyRecording()) return false;
    TWaveFormat f{};
    const TWaveFormat& n = VWaveOptions ? VWaveOptions->NewFormat : f;
    // Fields that are zero fall back one by one to 2 channels, 44100 samples per second and 16
    // bits.
    MakePCMFormat(n.nChannels ? n.nChannels : 2, n.nSamplesPerSec ? n.nSamplesPerSec : 44100,
                  n.wBitsPerSample ? n.wBitsPerSample : 16, f);
    // 32-bit files are written as floating point, so the format tag is replaced; other depths keep
    // the one MakePCMFormat set.
    if (f.wBitsPerSample == 32) f.wFormatTag = kWaveFormatIEEEFloat;
    std::string name;
    // Takes the first free number: with Untitled1.wav and Untitled2.wav present the file is
    // Untitled3.wav. The name is joined without a separator, so WaveTempFolder must end in one.
    for (int k = 1;; ++k) {
        name = WaveTempFolder + "Untitled" + std::to_string(k) + ".wav";
        if (!FileExists(name)) break;
    }
    {
        // Writes a header with no samples. The block closes the stream before OpenFile reads the
        // file, so the header is on disk by then.
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        WriteWaveHeader(out, f, 0);
        if (!out) {
            ShowErrorMessage("Cannot create \"" + name + "\" .");
            return false;
        }
    }
    const Integer before = GetActiveIndex();
    const bool ok = OpenFile(name);
    if (!ok) {
        std::remove(name.c_str());
        return false;
    }
    if (before >= 0 && before < FTabs->count() - 1) {
        FRebuilding = true;
        FTabs->setCurrentIndex(before + 1);
        FRebuilding = false;
        BringToFront(before + 1);
    }
    // Works on the active page because opening has just selected the new one.
    if (TWavePage* p = ActivePage()) p->Editor->WaveFile().SetIsNewFile(true);
    if (OnFileCreated) OnFileCreated();
    return true;
}

bool TWaveEditorPages::OpenFiles()
{
    std::string folder = AppDir;
    if (VornaApp) VornaApp->ReadIniString("PATHS", "WAVE", AppDir, folder);
    QStringList chosen;
    if (OpenFilesDialog) {
        chosen = OpenFilesDialog(QString::fromStdString(folder));
    } else {
        chosen = QFileDialog::getOpenFileNames(this, "Open File/s", QString::fromStdString(folder),
                                               "PCM Wave Files(*.wav) (*.wav)");
    }
    OpenedFiles.clear();
    const Integer before = GetActiveIndex();
    for (const QString& n : chosen)
        if (OpenFile(n.toStdString())) OpenedFiles << n;
    // Remembers the folder of the first chosen file, provided at least one of the chosen files
    // opened.
    if (!OpenedFiles.isEmpty() && VornaApp)
        VornaApp->WriteIniString("PATHS", "WAVE", ExtractFilePath(chosen.first().toStdString()));
    // Each opened file lands after the one before it, so the last one sits here: from tab 1, three
    // files become tabs 2, 3 and 4, and 1 + 3 = 4. Files that failed don't count.
    const Integer at = before + Integer(OpenedFiles.size());
    if (at >= 0 && at < FTabs->count()) {
        FRebuilding = true;
        FTabs->setCurrentIndex(at);
        FRebuilding = false;
        if (!OpenedFiles.isEmpty() && at > 0) BringToFront(at);
    }
    if (!OpenedFiles.isEmpty() && OnFilesOpened) OnFilesOpened();
    return !OpenedFiles.isEmpty();
}

bool TWaveEditorPages::SaveActive()
{
    TWavePage* p = ActivePage();
    if (!p) return false;
    const bool ok = p->Editor->WaveFile().Save();
    if (ok) {
        RebuildTabs();
        if (OnFileSaved) OnFileSaved();
    }
    return ok;
}

bool TWaveEditorPages::SaveActiveAs()
{
    TWavePage* p = ActivePage();
    if (!p) return false;
    const bool ok = p->Editor->WaveFile().SaveAs();
    if (ok) {
        // Tab texts come from the file names, so the strip is rebuilt to show the new one.
        RebuildTabs();
        if (OnFileSaved) OnFileSaved();
    }
    return ok;
}

void TWaveEditorPages::ClosePage(Integer Index)
{
    if (FPages.Count() == 0) return;
    if (GetActiveIndex() == 0) {
        ShowErrorMessage("Cannot close first file ...");
        return;
    }
    TWavePage* p = FPages.GetPage(Index);
    // Either the editor or the unsaved-changes question can stop the closing; up to here nothing
    // has been changed.
    if (!p || !p->Editor->CanClose() || !p->Editor->WaveFile().SaveModified()) return;
    FreePage(FPages.Remove(Index));
    RebuildTabs();
    // The rebuild kept the tab index where it could: closing tab 1 of 4 shows the page that
    // followed it, closing the last shows the new last. No signal reached TabChanged, so the
    // window is raised here.
    BringToFront(GetActiveIndex());
    UpdateEngineLinks();
}

void TWaveEditorPages::SelectPage(Integer Index)
{
    if (!FPages.GetPage(Index)) return;
    BringToFront(Index);
    FRebuilding = true;
    FTabs->setCurrentIndex(Index);
    FRebuilding = false;
}

// Shows one page window and hides the others; an index without a page, such as -1, hides them all.
void TWaveEditorPages::BringToFront(Integer Index)
{
    for (Integer i = 0; i < FPages.Count(); ++i) {
        TWaveEditorWindow* w = FPages.GetPage(i)->Window;
        w->setVisible(i == Index);
        if (i == Index) w->raise();
    }
}

void TWaveEditorPages::TabChanged()
{
    BringToFront(GetActiveIndex());
    if (OnPageChanged) OnPageChanged();
}

void TWaveEditorPages::RebuildTabs()
{
    FRebuilding = true;
    // Read before the tabs are removed, since removing them changes the current index.
    const Integer was = FTabs->currentIndex();
    while (FTabs->count() > 0) FTabs->removeTab(0);
    for (Integer i = 0; i < FPages.Count(); ++i)
        FTabs->addTab(QString::fromStdString(ExtractFileName(FPages.GetPage(i)->Editor->WaveFile().Filename())));
    // Keeps the old index if it still exists, takes the first tab if there was none, and otherwise
    // falls back to the last.
    if (was >= 0 && was < FTabs->count()) FTabs->setCurrentIndex(was);
    else if (was < 0 && FTabs->count() > 0) FTabs->setCurrentIndex(0);
    else FTabs->setCurrentIndex(FTabs->count() - 1);
    FRebuilding = false;
}

void TWaveEditorPages::Play()
{
    if (TWavePage* p = ActivePage()) p->Editor->SetPlaying(true);
    UpdateEngineLinks();
}

void TWaveEditorPages::Record()
{
    if (TWavePage* p = ActivePage()) p->Editor->SetRecording(true);
    UpdateEngineLinks();
}

void TWaveEditorPages::Pause()
{
    if (TWavePage* p = ActivePage()) p->Editor->TogglePause();
    UpdateEngineLinks();
}

void TWaveEditorPages::Stop()
{
    if (TWavePage* p = ActivePage()) p->Editor->Stop();
    UpdateEngineLinks();
}

void TWaveEditorPages::UpdateEngineLinks()
{
    if (FLink) FLink->SetActive(true);
    FAnyPlaying = FPages.AnyPlaying();
    const bool run = FAnyPlaying || FPages.AnyRecording();
    // Starting a running QTimer would begin its interval anew, so it is started only when idle.
    if (run && !FTimer->isActive()) FTimer->start();
    if (!run) FTimer->stop();
}

void TWaveEditorPages::EditorStopped(TWaveEditor* Editor)
{
    // Runs before the callback, so a listener that reads AnyPlayingFlag sees the state after the
    // stop.
    UpdateEngineLinks();
    if (OnEditorStopped) OnEditorStopped(Editor);
}

void TWaveEditorPages::StatusTick()
{
    for (Integer i = 0; i < FPages.Count(); ++i) {
        TWaveEditor* e = FPages.GetPage(i)->Editor;
        if (e->Playing() || e->Recording() || e->PlaybackRunning()) e->NotifyViews(kWaveMsgStatusTick);
        // A playback that reached its end is finished here, on the GUI side.
        if (e->PlaybackRunning()) e->PollPlayback();
    }
    // Once nothing plays or records any more, this call stops the timer that brought us here.
    UpdateEngineLinks();
}

bool TWaveEditorPages::CanClose()
{
    if (FPages.AnyRecording()) {
        QMessageBox::information(this, "Vorna KQ", "Cannot close while recording .");
        return false;
    }
    if (FPages.AnyPlaying()) {
        QMessageBox::information(this, "Vorna KQ", "Cannot close while playing .");
        return false;
    }
    // The editors are asked before any file is saved, so the user isn't questioned about saving
    // when the window can't close anyway.
    for (Integer i = 0; i < FPages.Count(); ++i)
        if (!FPages.GetPage(i)->Editor->CanClose()) return false;
    if (FPages.AnyModified()) return FPages.SaveAllModified();
    return true;
}

void TWaveEditorPages::ShowAbout() { ShowWaveEditorAbout(); }

void TWaveEditorPages::Arrange()
{
    FTabs->setGeometry(0, 0, width(), 20);
    // The page height is kept at 1 or more: a control 15 pixels high would otherwise give 15 - 20
    // = -5.
    for (Integer i = 0; i < FPages.Count(); ++i)
        FPages.GetPage(i)->Window->setGeometry(0, 20, width(), std::max(height() - 20, 1));
}

void TWaveEditorPages::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Arrange();
}
