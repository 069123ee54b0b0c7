/*
 * Builds the wave editor's main window and forwards its menu and toolbar commands to a
 * TWaveEditorPages object, which holds the open files. Most commands end in UpdateMenus, which
 * reads the active page again and rebuilds the caption, the transport buttons and the menus. The
 * window runs either hosted by the program or stand-alone; EditAudioFileItems and EditAudioFile
 * choose the latter by setting flags before InitializeForm and then block in a local event loop.
 * In stand-alone use a save is written back to the caller's records through FileSaved, and closing
 * stores bounds and history and deletes Pages, so code that may run later tests Pages for null.
 */
#include "waveeditor/ui/waveedmain.h"
#include "foundation/base/hookregistry.h"
#include "foundation/ui/activetopform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "foundation/app/inifile.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "waveeditor/editor/waveeditor.h"
#include "waveeditor/options.h"
#include "waveeditor/ui/wavepages.h"
#include "waveeditor/ui/waveviews.h"
#include "foundation/ui/help/helpwindow.h"

// The table is a function-local static, built on the first call, so the file-scope registrations
// below can refer to its members whatever the initialization order. ShowHelp is the one hook given
// a default here; callers test a hook before calling it.
TWaveEditorWindowHooks& WaveEditorWindowHooks()
{
    static TWaveEditorWindowHooks h = [] {
        TWaveEditorWindowHooks H;
        H.ShowHelp = [](Integer Context) { ShowHelp(Context); };
        return H;
    }();
    return h;
}
VORNA_REGISTER_HOOK("WaveEditorWindowHooks.ShowMainWindow", Program, WaveEditorWindowHooks().ShowMainWindow);
VORNA_REGISTER_HOOK("WaveEditorWindowHooks.FillProjectsMenu", Program, WaveEditorWindowHooks().FillProjectsMenu);
VORNA_REGISTER_HOOK("WaveEditorWindowHooks.SetActiveProject", Program, WaveEditorWindowHooks().SetActiveProject);
VORNA_REGISTER_HOOK("WaveEditorWindowHooks.ShowEngineSetup", Program, WaveEditorWindowHooks().ShowEngineSetup);
VORNA_REGISTER_HOOK("WaveEditorWindowHooks.ShowHelp", Program, WaveEditorWindowHooks().ShowHelp);

std::string WaveHistoryFileName() { return SystemDir + "VWAVEHISTORY.TXT"; }

// Warns when the work folder's volume has fewer than 20,000,000 bytes available; an empty folder
// setting checks the current directory instead. The error_code overload reports failure without
// throwing, and a failed query skips the warning.
void WaveEditorModuleStartup()
{
    std::error_code ec;
    const auto space = std::filesystem::space(WaveWorkFolder.empty() ? std::string(".") : WaveWorkFolder, ec);
    if (!ec && space.available < 20000000)
        ShowErrorMessage(
            "There is less than 20 Megabytes of free space on the current drive . Wave editor might be unstable.");
}

namespace {

std::string EditorIni() { return SystemDir + "VWaveEditor.ini"; }

// The toolbar becomes the button's parent and so deletes it. The hint doubles as status tip, which
// reaches pnlStatus through TAForm_WaveEditor::event.
QToolButton* Button(QToolBar* Bar, const char* Name, const QString& Hint, QStyle::StandardPixmap Icon)
{
    auto* b = new QToolButton(Bar);
    b->setObjectName(Name);
    b->setToolTip(Hint);
    b->setStatusTip(Hint);
    b->setIcon(Bar->style()->standardIcon(Icon));
    b->setFixedSize(24, 24);
    b->setAutoRaise(false);
    Bar->addWidget(b);
    return b;
}

QAction* Action(QMenu* Menu, const char* Name, const QString& Caption)
{
    QAction* a = Menu->addAction(Caption);
    a->setObjectName(Name);
    return a;
}

// Presses and releases of a held transport button.
class THoldFilter : public QObject {
public:
    // FHold gets true on press and false on release, before the button handles the event.
    // Returning the base result, rather than true, lets the event go on to the button, which would
    // otherwise not show as pressed.
    THoldFilter(QObject* Parent, std::function<void(bool)> Hold) : QObject(Parent), FHold(std::move(Hold)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) FHold(true);
        if (e->type() == QEvent::MouseButtonRelease) FHold(false);
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void(bool)> FHold;
};

}  // namespace

// The menus are built before Pages exists. This works because their handlers capture the window
// and read Pages when triggered, not when connected. UpdateMenus comes last since it touches the
// buttons, the menus and Pages.
TAForm_WaveEditor::TAForm_WaveEditor(QWidget* Owner) : TVornaForm(Owner)
{
    setObjectName("AForm_WaveEditor");
    setWindowTitle("Vorna KQ Wave Editor");
    TrackActiveTopForm(this);
    setProperty("helpContext", kHelpContext);
    // The modal entry points create this window on the stack, so closing must hide it and not
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    pnlToolBar = new QToolBar("Transport", this);
    pnlToolBar->setObjectName("pnlToolBar");
    btnRecord = Button(pnlToolBar, "btnRecord", "Record", QStyle::SP_DialogNoButton);
    btnPlay = Button(pnlToolBar, "btnPlay", "Commence playback", QStyle::SP_MediaPlay);
    btnRewind = Button(pnlToolBar, "btnRewind", "Rewind", QStyle::SP_MediaSeekBackward);
    btnFF = Button(pnlToolBar, "btnFF", "Fast Forward", QStyle::SP_MediaSeekForward);
    btnStop = Button(pnlToolBar, "btnStop", "Stop", QStyle::SP_MediaStop);
    btnPause = Button(pnlToolBar, "btnPause", "Pause / Resume playback or recording .", QStyle::SP_MediaPause);
    btnLoopMode = Button(pnlToolBar, "btnLoopMode", "Loop Mode", QStyle::SP_BrowserReload);
    addToolBar(Qt::TopToolBarArea, pnlToolBar);
    pnlStatus = new QLabel(this);
    pnlStatus->setObjectName("pnlStatus");
    statusBar()->addWidget(pnlStatus, 1);

    QMenuBar* bar = menuBar();
    bar->setObjectName("wmMenu1");
    File1 = bar->addMenu("&File");
    File1->setObjectName("File1");
    connect(Action(File1, "New1", "&New"), &QAction::triggered, this, [this] { New1Click(); });
    connect(Action(File1, "Open1", "&Open..."), &QAction::triggered, this, [this] { Open1Click(); });
    connect(Action(File1, "Save1", "&Save"), &QAction::triggered, this, [this] { Save1Click(); });
    connect(Action(File1, "SaveAs1", "Save &As..."), &QAction::triggered, this, [this] { SaveAs1Click(); });
    Reopen1 = File1->addMenu("Reopen");
    Reopen1->setObjectName("Reopen1");
    // Stays hidden until BuildReopenMenu finds history entries, which happens in stand-alone mode.
    Reopen1->menuAction()->setVisible(false);
    connect(Action(File1, "Close1", "Close"), &QAction::triggered, this, [this] { Close1Click(); });
    File1->addSeparator();
    Action(File1, "Print1", "&Print...")->setVisible(false);
    Action(File1, "PrintSetup1", "P&rint Setup...")->setVisible(false);
    File1->addSeparator();
    connect(Action(File1, "Exit1", "E&xit"), &QAction::triggered, this, [this] { close(); });

    Edit1 = bar->addMenu("&Edit");
    Edit1->setObjectName("Edit1");
    connect(Edit1, &QMenu::aboutToShow, this, [this] { Edit1Click(); });

    View1 = bar->addMenu("View");
    View1->setObjectName("View1");
    connect(Action(View1, "Main1", "Main"), &QAction::triggered, this, [] {
        if (WaveEditorWindowHooks().ShowMainWindow) WaveEditorWindowHooks().ShowMainWindow();
    });
    connect(Action(View1, "Transport1", "Transport"), &QAction::triggered, this, [this] {
        pnlToolBar->setVisible(true);
        pnlToolBar->show();
        pnlToolBar->raise();
    });
    Projects1 = View1->addMenu("Projects");
    Projects1->setObjectName("Projects1");
    // The project list is refilled whenever View opens. Without the clear, entries would pile up;
    // with no hook or no projects the submenu is hidden.
    connect(View1, &QMenu::aboutToShow, this, [this] {
        Projects1->clear();
        if (WaveEditorWindowHooks().FillProjectsMenu) WaveEditorWindowHooks().FillProjectsMenu(Projects1);
        Projects1->menuAction()->setVisible(!Projects1->isEmpty());
    });

    Options1 = bar->addMenu("Options");
    Options1->setObjectName("Options1");
    QAction* engine = Action(Options1, "SoundEngineSetup1", "Zedor Adirid");
    engine->setStatusTip("Configure Zedor Adirid");
    connect(engine, &QAction::triggered, this, [] {
        if (WaveEditorWindowHooks().ShowEngineSetup) WaveEditorWindowHooks().ShowEngineSetup();
    });
    miVWave1 = Options1->addMenu("VWave");
    miVWave1->setObjectName("miVWave1");
    connect(miVWave1, &QMenu::aboutToShow, this, [this] { miVWave1Click(); });

    Help1 = bar->addMenu("&Help");
    Help1->setObjectName("Help1");
    connect(Action(Help1, "Contents1", "&Contents"), &QAction::triggered, this, [] {
        if (WaveEditorWindowHooks().ShowHelp) WaveEditorWindowHooks().ShowHelp(kHelpContext);
    });
    connect(Action(Help1, "About1", "&About..."), &QAction::triggered, this, [this] { Pages->ShowAbout(); });

    Pages = new TWaveEditorPages(this);
    setCentralWidget(Pages);
    auto refresh = [this] { UpdateMenus(); };
    Pages->OnPageChanged = refresh;
    Pages->OnEditorStopped = [this](TWaveEditor*) { UpdateMenus(); };
    Pages->OnFilesOpened = refresh;
    Pages->OnFileCreated = refresh;
    Pages->OnFileSaved = refresh;
    // Message 1566 stops the pages before the refresh, so the transport buttons show the stopped
    // state. The loop mode message needs the refresh alone.
    Pages->OnNotify = [this](Integer Msg) {
        if (Msg == 1566) Pages->Stop();
        if (Msg == 1566 || Msg == kWaveMsgLoopMode) UpdateMenus();
    };

    connect(btnPlay, &QToolButton::clicked, this, [this] {
        Pages->Play();
        UpdateMenus();
    });
    connect(btnRecord, &QToolButton::clicked, this, [this] {
        Pages->Record();
        UpdateMenus();
    });
    connect(btnPause, &QToolButton::clicked, this, [this] {
        Pages->Pause();
        UpdateMenus();
    });
    connect(btnStop, &QToolButton::clicked, this, [this] {
        Pages->Stop();
        UpdateMenus();
    });
    // The filter is a child of its button and is deleted with it. The active page is looked up at
    // the time of the press or release, and nothing happens when there is none.
    btnRewind->installEventFilter(new THoldFilter(btnRewind, [this](bool On) {
        if (TWavePage* p = Pages->ActivePage()) p->Editor->SetRewind(On);
    }));
    btnFF->installEventFilter(new THoldFilter(btnFF, [this](bool On) {
        if (TWavePage* p = Pages->ActivePage()) p->Editor->SetFastForward(On);
    }));
    connect(btnLoopMode, &QToolButton::clicked, this, [this] { btnLoopModeClick(); });
    resize(900, 600);
    UpdateMenus();
}

// A hosted window keeps its pages when closed and frees them here. In stand-alone mode the
// accepted close has already done so.
TAForm_WaveEditor::~TAForm_WaveEditor()
{
    if (!StandAlone) FreeContents();
}

// Runs once; FFreed is also tested by showEvent and closeEvent. Bounds and history are written in
// stand-alone mode only. Clearing Pages after the delete is what lets UpdateMenus and
// WaveEditorCloseQuery recognise an emptied window.
void TAForm_WaveEditor::FreeContents()
{
    if (FFreed) return;
    FFreed = true;
    if (StandAlone) {
        SaveBounds();
        History.SaveToFile(WaveHistoryFileName());
    }
    delete Pages;
    Pages = nullptr;
}

// Ties a page to the caller's item: the index is kept in the wave file, and OnSaved leads to
// FileSaved, which uses it to find the item again. An unknown page is ignored. Files opened later
// by Open or Reopen are not bound here.
void TAForm_WaveEditor::BindPage(Integer PageIndex, Integer ItemIndex)
{
    TWavePage* p = Pages->Pages().GetPage(PageIndex);
    if (!p) return;
    TWaveFile& f = p->Editor->WaveFile();
    f.Index = ItemIndex;
    TWaveEditor* e = p->Editor;
    f.OnSaved = [this, e] { FileSaved(e); };
}

// StandAlone, NewFileMode, Items and ResultRecord must be set before this call, because they
// decide what is opened. A hosted window gets just a menu refresh.
void TAForm_WaveEditor::InitializeForm()
{
    if (StandAlone) {
        if (NewFileMode) {
            Pages->NewFile();
            BindPage(0, 0);
        } else {
            OpenItems();
        }
        History.LoadFromFile(WaveHistoryFileName());
    }
    UpdateMenus();
}

// An item that fails to open is skipped, but the others keep their own item index: if the second
// of three fails, the two pages are bound to items 0 and 2. Binding uses the active index, so it
// relies on OpenFile leaving the new page active. The first page is selected at the end.
void TAForm_WaveEditor::OpenItems()
{
    if (!Items) return;
    for (size_t i = 0; i < Items->size(); ++i) {
        const std::string name = (*Items)[i].Path;
        if (Pages->OpenFile(name)) {
            History.AddItem(name);
            UpdateMenus();
            BindPage(Pages->GetActiveIndex(), Integer(i));
        }
    }
    Pages->SelectPage(0);
}

// Reports a save to the caller: into ResultRecord for a new file, otherwise into the item whose
// index BindPage stored. Names are cut to 255 bytes, so a 300-byte path loses its last 45. A null
// target or an index outside the items is ignored.
void TAForm_WaveEditor::FileSaved(TWaveEditor* Editor)
{
    TWaveFile& f = Editor->WaveFile();
    if (NewFileMode) {
        if (ResultRecord) {
            ResultRecord->Name = f.Filename().substr(0, 255);
            ResultRecord->Saved = true;
        }
    } else if (Items && f.Index >= 0 && size_t(f.Index) < Items->size()) {
        (*Items)[size_t(f.Index)].Changed = 1;
        (*Items)[size_t(f.Index)].Path = f.Filename().substr(0, 255);
    }
}

// Also reached from callbacks of Pages, hence the return once Pages is gone. The Reopen menu is
// limited to stand-alone mode, where the history is loaded.
void TAForm_WaveEditor::UpdateMenus()
{
    if (!Pages) return;
    UpdateCaption();
    UpdateTransport();
    if (StandAlone) BuildReopenMenu();
    Edit1Click();
}

void TAForm_WaveEditor::UpdateCaption()
{
    TWavePage* p = Pages ? Pages->ActivePage() : nullptr;
    setWindowTitle(p ? QString::fromStdString(p->Editor->WaveFile().Filename()) : QString("VWave Audio File Editor"));
}

void TAForm_WaveEditor::UpdateTransport()
{
    TWavePage* p = Pages ? Pages->ActivePage() : nullptr;
    // A button that is "down" shows flat (pressed) while its state lasts.
    if (!p) {
        for (QToolButton* b : {btnPlay, btnRecord, btnPause}) b->setAutoRaise(false);
    } else {
        TWaveEditor* e = p->Editor;
        // Play also shows as down while recording, so both buttons are down then.
        btnPlay->setAutoRaise(e->Playing() || e->Recording());
        btnRecord->setAutoRaise(e->Recording());
        btnPause->setAutoRaise(e->Paused());
        static const char* glyph[] = {"PSNOLOOP", "PSLOOPONCE", "PSLOOP"};
        static const char* hint[] = {"Loop Mode - No Loop", "Loop Mode - Play Selection Once",
                                     "Loop Mode - Loop Continuously"};
        // The clamp keeps the mode within the three entries of the glyph and hint tables.
        const int m = std::clamp<int>(e->LoopMode(), 0, 2);
        btnLoopMode->setProperty("glyph", glyph[m]);
        btnLoopMode->setText(glyph[m]);
        btnLoopMode->setToolTip(hint[m]);
        btnLoopMode->setStatusTip(hint[m]);
    }
    // The page pointer converts to bool: without an active page the whole transport is disabled.
    for (QToolButton* b : {btnRecord, btnPlay, btnRewind, btnFF, btnStop, btnPause, btnLoopMode}) b->setEnabled(p);
}

// Each action carries its position in History.xFiles, so the menu has to be rebuilt after the list
// changes.
void TAForm_WaveEditor::BuildReopenMenu()
{
    Reopen1->clear();
    for (size_t i = 0; i < History.xFiles.size(); ++i) {
        QAction* a = Reopen1->addAction(QString::fromStdString(History.xFiles[i]));
        const Integer tag = Integer(i);
        connect(a, &QAction::triggered, this, [this, tag] { ReopenClick(tag); });
    }
    Reopen1->menuAction()->setVisible(!History.xFiles.empty());
}

// The name is copied before AddItem changes the list it came from. A file that fails to open
// leaves history and menus as they were.
void TAForm_WaveEditor::ReopenClick(Integer Index)
{
    if (Index < 0 || size_t(Index) >= History.xFiles.size()) return;
    const std::string name = History.xFiles[size_t(Index)];
    if (Pages->OpenFile(name)) {
        History.AddItem(name);
        UpdateMenus();
    }
}

// Refills the menu from the active page's window. If that yields nothing, an invisible placeholder
// keeps the menu from being empty.
void TAForm_WaveEditor::Edit1Click()
{
    Edit1->clear();
    if (Pages && Pages->ActivePage()) Pages->ActivePage()->Window->BuildEditMenu(Edit1);
    if (Edit1->isEmpty()) Action(Edit1, "EditPlaceholder1", "(no file)")->setVisible(false);
}

void TAForm_WaveEditor::miVWave1Click()
{
    miVWave1->clear();
    if (Pages && Pages->ActivePage()) Pages->ActivePage()->Window->BuildOptionsMenu(miVWave1);
    if (miVWave1->isEmpty()) Action(miVWave1, "VWavePlaceholder1", "(no file)")->setVisible(false);
}

void TAForm_WaveEditor::New1Click()
{
    Pages->NewFile();
    UpdateMenus();
}

// The window is disabled while files are being chosen and opened, and enabled again whether or not
// that succeeded.
void TAForm_WaveEditor::Open1Click()
{
    setEnabled(false);
    if (Pages->OpenFiles())
        for (const QString& n : Pages->OpenedFiles) History.AddItem(n.toStdString());
    setEnabled(true);
    UpdateMenus();
}

void TAForm_WaveEditor::Save1Click()
{
    Pages->SaveActive();
    UpdateMenus();
}

void TAForm_WaveEditor::SaveAs1Click()
{
    Pages->SaveActiveAs();
    UpdateMenus();
}

void TAForm_WaveEditor::Close1Click()
{
    Pages->ClosePage(Pages->GetActiveIndex());
    UpdateMenus();
}

// The table is indexed by the current mode, so clicks go from no loop (0) to continuous (2), then
// to play once (1), then back to no loop.
void TAForm_WaveEditor::btnLoopModeClick()
{
    TWavePage* p = Pages->ActivePage();
    if (!p) return;
    static const TWaveLoopMode next[] = {lmLooped, lmNormal, lmLoopOnce};  // from lmNormal, lmLoopOnce, lmLooped
    p->Editor->SetLoopMode(next[std::clamp<int>(p->Editor->LoopMode(), 0, 2)]);
    UpdateMenus();
}

// Without saved values the window starts at 12,12 and is 24 pixels smaller than the available
// screen area: 1920 x 1080 gives 1896 x 1056. With no screen, 1024 x 768 is assumed.
void TAForm_WaveEditor::LoadBounds()
{
    TIniFile ini(EditorIni());
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
    setGeometry(ini.ReadInteger("VWAVEMAIN", "LEFT", 12), ini.ReadInteger("VWAVEMAIN", "TOP", 12),
                ini.ReadInteger("VWAVEMAIN", "WIDTH", screen.width() - 24),
                ini.ReadInteger("VWAVEMAIN", "HEIGHT", screen.height() - 24));
}

// geometry() leaves out the window frame, as setGeometry in LoadBounds does, so the position does
// not drift by the frame size between sessions.
void TAForm_WaveEditor::SaveBounds()
{
    TIniFile ini(EditorIni());
    ini.BeginUpdate();
    ini.WriteInteger("VWAVEMAIN", "LEFT", geometry().x());
    ini.WriteInteger("VWAVEMAIN", "TOP", geometry().y());
    ini.WriteInteger("VWAVEMAIN", "WIDTH", geometry().width());
    ini.WriteInteger("VWAVEMAIN", "HEIGHT", geometry().height());
    ini.EndUpdate();
}

// In stand-alone mode the stored bounds replace the 900 x 600 set by the constructor.
void TAForm_WaveEditor::showEvent(QShowEvent* e)
{
    TVornaForm::showEvent(e);
    if (StandAlone && !FFreed) LoadBounds();
}

// When a hosted window that belongs to a project becomes active, the program is told to make that
// project the active one.
void TAForm_WaveEditor::changeEvent(QEvent* e)
{
    TVornaForm::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !StandAlone && ProjectIndex() >= 0 &&
        WaveEditorWindowHooks().SetActiveProject)
        WaveEditorWindowHooks().SetActiveProject(ProjectIndex());
}

// Status tips go to the permanent label. Returning true keeps QMainWindow from showing them as a
// temporary status bar message, which would cover the label. An empty tip clears the text.
bool TAForm_WaveEditor::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        pnlStatus->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return TVornaForm::event(e);
}

// A stand-alone window asks first, and a refusal leaves it open with nothing freed. The FFreed
// test avoids asking again once the contents are gone. A hosted window closes without a question
// here and keeps its pages.
void TAForm_WaveEditor::closeEvent(QCloseEvent* e)
{
    if (StandAlone && !FFreed && !WaveEditorCloseQuery(this)) {
        e->ignore();
        return;
    }
    if (StandAlone) FreeContents();
    e->accept();
    TVornaForm::closeEvent(e);
}

// A null form or one whose pages are already freed has nothing to ask about and may close.
bool WaveEditorCloseQuery(TAForm_WaveEditor* Form) { return Form && Form->Pages ? Form->Pages->CanClose() : true; }

namespace {

// Shows the window modally until the user closes it.
void RunModal(TAForm_WaveEditor& W)
{
    W.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&W, &QObject::destroyed, &loop, &QEventLoop::quit);
    class TCloseWatch : public QObject {
    public:
        TCloseWatch(QEventLoop* L) : FLoop(L) {}
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // An accepted close hides the window, while a refused one does not, so the loop ends
            // only when the window really goes. The quit is queued so that it runs after the hide
            // event has been delivered.
            if (e->type() == QEvent::Hide) QMetaObject::invokeMethod(FLoop, "quit", Qt::QueuedConnection);
            return QObject::eventFilter(o, e);
        }
        QEventLoop* FLoop;
    } watch(&loop);
    // The filter is a local object, so it is removed again after the loop, before it goes out of
    // scope.
    W.installEventFilter(&watch);
    W.show();
    loop.exec();
    W.removeEventFilter(&watch);
}

}  // namespace

// The window keeps a pointer to Items and writes to it on each save, so earlier saves remain
// marked even if later changes are discarded. Saved items have Changed set to 1 and hold the
// current path.
bool EditAudioFileItems(TQNAudioFileItems& Items)
{
    TAForm_WaveEditor w;
    w.StandAlone = true;
    w.ItemsMode = true;
    w.Items = &Items;
    w.InitializeForm();
    RunModal(w);
    // The window has no OK button: a closed editor hands back whatever it
    // marked in the items.
    return true;
}

// Starts with one new file in place of a list. The editor sets Saved to true on a save and does
// not set it to false, so if nothing is saved the caller gets back the value it passed in.
bool EditAudioFile(TWaveEditResult& Result)
{
    TAForm_WaveEditor w;
    w.StandAlone = true;
    w.ItemsMode = true;
    w.NewFileMode = true;
    w.ResultRecord = &Result;
    w.InitializeForm();
    RunModal(w);
    return Result.Saved;
}
