/*
 * Runs the main window: its menus, the list of open projects, the external tools, and the start
 * and end of the program. FormCreate starts the application and creates the project list, whose
 * callbacks lead to RefreshMainWindow, where title, menus and list are built anew from the current
 * state. Project commands go to that list while a TLoadSuspension is held. Dialogs living
 * elsewhere are reached through hooks, and the changes they report are passed to the projects by
 * DispatchNotification. FormClose ends it all once, guarded by FClosed. Engine messages enter
 * through EngineNotifyToMainWindow, which brings them to the GUI thread.
 */
#include "studio/ui/mainform/vornamainform.h"
#include "foundation/base/hookregistry.h"
#include "foundation/ui/activetopform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/engineclient.h"
#include "foundation/app/ddeserver.h"
#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "platform/ipc/opencommand.h"
#include "sequencer/edittools/tablefiles.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/songdialogs/aboutdialogs.h"
#include "foundation/ui/help/helpwindow.h"

const char* const kContactEmail = "contact@vorna-kq.example";
const char* const kWebAddress = "www.vorna-kq.example";
const char* const kNoProjectsRow = "No Projects Open ...";
const char* const kBadEmailText = "Bad e-mail address .";
const char* const kBadWebsiteText = "Bad website address .";

// A QPointer turns null by itself when the window is destroyed, so a late notification can test
// it.
QPointer<TAForm_VozivArudide> VozivArudide;

namespace {

// The first two codes also refresh the main window; the third goes to the projects only.
constexpr Integer kNotifyEngineSetupChanged = 1557;
constexpr Integer kNotifyOptionsChanged = 1560;
constexpr Integer kNotifyInstrumentsChanged = 1561;

// The bracket around every creation, opening, saving and closing of
// projects: the engine is suspended while xSuspendOnLoad is on.
class TLoadSuspension {
 public:
  TLoadSuspension()
  {
    if (VornaApp) VornaApp->SuspendEngineForLoad();
  }
  ~TLoadSuspension()
  {
    // Being a destructor, this also runs on an early return or an exception, so each suspension
    // gets its resume.
    if (VornaApp) VornaApp->ResumeEngineAfterLoad();
  }
};

TQNMessage CodeOnly(Integer Code)
{
  TQNMessage m;
  // Clears the record first, so that no field beside Msg carries a leftover value.
  ClearQNMessage(m);
  m.Msg = Code;
  return m;
}

}  // namespace

TMainFormHooks& MainFormHooks()
{
  // Built at the first call, so hooks registered during static initialization do not depend on the
  // order of the source files.
  static TMainFormHooks hooks;
  return hooks;
}
VORNA_REGISTER_HOOK("MainFormHooks.ShowEngineSetup", Program, MainFormHooks().ShowEngineSetup);
VORNA_REGISTER_HOOK("MainFormHooks.ShowApplicationOptions", Program, MainFormHooks().ShowApplicationOptions);
VORNA_REGISTER_HOOK("MainFormHooks.ShowInstrumentDefinitions", Program, MainFormHooks().ShowInstrumentDefinitions);
VORNA_REGISTER_HOOK("MainFormHooks.CustomizeTools", Program, MainFormHooks().CustomizeTools);
VORNA_REGISTER_HOOK("MainFormHooks.LoadTools", Program, MainFormHooks().LoadTools);
VORNA_REGISTER_HOOK("MainFormHooks.SetMixersWindow", Program, MainFormHooks().SetMixersWindow);

// Marker needs at least 8 characters: exactly 8 are written, without the closing zero. The start
// writes "SESSION0" and FormClose "SESSION1", so a file still holding "SESSION0" belongs to a
// session that is running or never reached FormClose.
bool WriteSessionMarker(const char* Marker)
{
  TMemoryStream out;
  out.Write(Marker, 8);
  return out.SaveToFile(SystemDir + "session.prev");
}

TAForm_VozivArudide::TAForm_VozivArudide(TSoundEngineClient* EngineClient, QWidget* Parent)
    : TVornaForm(Parent), FEngineClient(EngineClient)
{
  setObjectName("AForm_VozivArudide");
  setWindowTitle(QStringLiteral("Vorna KQ"));
  TrackActiveTopForm(this);
  resize(320, 420);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel2 = new QLabel(QStringLiteral("Projects"), central);
  Panel2->setObjectName("Panel2");
  Panel2->setAlignment(Qt::AlignCenter);
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Raised);
  Panel2->setMinimumHeight(22);
  lbProjects = new QListWidget(central);
  lbProjects->setObjectName("lbProjects");
  Panel1 = new QLabel(central);
  Panel1->setObjectName("Panel1");
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setMinimumHeight(22);
  layout->addWidget(Panel2);
  layout->addWidget(lbProjects, 1);
  layout->addWidget(Panel1);
  setCentralWidget(central);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  addToolBar(ToolBar1);
  ToolBar1->hide();

  FormTimer1 = new QTimer(this);
  FormTimer1->setObjectName("FormTimer1");
  FormTimer1->setInterval(1000);
  connect(FormTimer1, &QTimer::timeout, this, [this] { FormTimer1Timer(); });

  // The menus have to exist before FormCreate, which fills the Tools menu and refreshes the
  // others.
  BuildMenus();
  FormCreate();
  FormTimer1->start();
}

TAForm_VozivArudide::~TAForm_VozivArudide()
{
  // Covers a window destroyed without being closed; after a normal close FClosed makes this call
  // do nothing.
  FormClose();
  if (VozivArudide == this) VozivArudide = nullptr;
}

// Handler may be null: the item is then shown but does nothing when chosen.
QAction* TAForm_VozivArudide::AddAction(QMenu* Menu, const char* Name, const QString& Caption,
                                        void (TAForm_VozivArudide::*Handler)())
{
  QAction* a = Menu->addAction(Caption);
  a->setObjectName(Name);
  if (Handler) connect(a, &QAction::triggered, this, [this, Handler] { (this->*Handler)(); });
  return a;
}

void TAForm_VozivArudide::BuildMenus()
{
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");

  File1 = bar->addMenu(QStringLiteral("&File"));
  File1->setObjectName("File1");
  QMenu* newMenu = File1->addMenu(QStringLiteral("New"));
  newMenu->setObjectName("New1");
  AddAction(newMenu, "miVornaProject1", QStringLiteral("Vorna KQ Project"), &TAForm_VozivArudide::miVornaProject1Click);
  AddAction(newMenu, "WaveProject2", QStringLiteral("Wave Project"), &TAForm_VozivArudide::WaveProject2Click);
  QMenu* openMenu = File1->addMenu(QStringLiteral("Open"));
  openMenu->setObjectName("Open1");
  AddAction(openMenu, "VornaProject1", QStringLiteral("Vorna KQ Project"), &TAForm_VozivArudide::VornaProject1Click);
  AddAction(openMenu, "WaveProject1", QStringLiteral("Wave Project"), &TAForm_VozivArudide::WaveProject1Click);
  AddAction(openMenu, "MidiFile1", QStringLiteral("Midi File"), &TAForm_VozivArudide::MidiFile1Click);
  AddAction(openMenu, "TonecellDesign1", QStringLiteral("Tonecell Design"), &TAForm_VozivArudide::TonecellDesign1Click);
  Reopen1 = File1->addMenu(QStringLiteral("Reopen"));
  Reopen1->setObjectName("miReopen1");
  // Opening "Reopen" rebuilds the projects menu, as the menu always did.
  connect(Reopen1, &QMenu::aboutToShow, this, [this] { FillProjectsMenu(Projects1); });
  File1->addSeparator();
  Save1 = AddAction(File1, "Save1", QStringLiteral("Save"), &TAForm_VozivArudide::Save1Click);
  Save1->setShortcut(QKeySequence::Save);
  SaveAs1 = AddAction(File1, "SaveAs1", QStringLiteral("Save As ..."), &TAForm_VozivArudide::SaveAs1Click);
  SaveAll1 = AddAction(File1, "SaveAll1", QStringLiteral("Save All"), &TAForm_VozivArudide::SaveAll1Click);
  File1->addSeparator();
  Export1 = File1->addMenu(QStringLiteral("Export"));
  Export1->setObjectName("Export1");
  miExportAudio1 =
      AddAction(Export1, "miExportAudio1", QStringLiteral("Project To Audio File"), &TAForm_VozivArudide::miExportAudio1Click);
  File1->addSeparator();
  Close1 = AddAction(File1, "Close1", QStringLiteral("Close"), &TAForm_VozivArudide::Close1Click);
  CloseAll1 = AddAction(File1, "CloseAll1", QStringLiteral("Close All"), &TAForm_VozivArudide::CloseAll1Click);
  File1->addSeparator();
  QAction* exit = File1->addAction(QStringLiteral("Exit"));
  exit->setObjectName("Exit1");
  // Exit takes the same way as the window's close button, through closeEvent and its chance to
  // refuse.
  connect(exit, &QAction::triggered, this, [this] { close(); });

  QMenu* options = bar->addMenu(QStringLiteral("&Options"));
  options->setObjectName("Options1");
  QAction* a = AddAction(options, "SoundEngine1", QStringLiteral("Zedor Adirid"), &TAForm_VozivArudide::SoundEngine1Click);
  a->setStatusTip(QStringLiteral("Configure Zedor Adirid"));
  // The hook is tested while the menu is built, so it has to be set before the window is
  // constructed or the item stays disabled.
  a->setEnabled(bool(MainFormHooks().ShowEngineSetup));
  a = AddAction(options, "Application1", QStringLiteral("Application Options"), &TAForm_VozivArudide::Application1Click);
  a->setStatusTip(QStringLiteral("Configure application"));
  a->setEnabled(bool(MainFormHooks().ShowApplicationOptions));
  a = AddAction(options, "MidiInstruments1", QStringLiteral("Midi Instruments"),
                &TAForm_VozivArudide::MidiInstruments1Click);
  a->setEnabled(bool(MainFormHooks().ShowInstrumentDefinitions));
  options->addSeparator();
  Tools1 = options->addMenu(QStringLiteral("Tools"));
  Tools1->setObjectName("Tools1");
  a = AddAction(options, "CustomizeTools1", QStringLiteral("Customize Tools"), &TAForm_VozivArudide::CustomizeTools1Click);
  a->setEnabled(bool(MainFormHooks().CustomizeTools));
  QMenu* view = options->addMenu(QStringLiteral("View"));
  view->setObjectName("View1");
  QuickSelect1 = AddAction(view, "QuickSelect1", QStringLiteral("Quick Select"), &TAForm_VozivArudide::QuickSelect1Click);
  QuickSelect1->setCheckable(true);
  miMixers1 = AddAction(options, "miMixers1", QStringLiteral("Mixers in Taskbar"), &TAForm_VozivArudide::miMixers1Click);
  // Only made checkable here; RefreshMainWindow sets the mark from the application's setting.
  miMixers1->setCheckable(true);

  Projects1 = bar->addMenu(QStringLiteral("Projects"));
  Projects1->setObjectName("Projects1");

  QMenu* window = bar->addMenu(QStringLiteral("&Window"));
  window->setObjectName("Window1");
  AddAction(window, "Tile1", QStringLiteral("&Tile"), nullptr);
  AddAction(window, "Cascade1", QStringLiteral("&Cascade"), nullptr);
  AddAction(window, "ArrangeAll1", QStringLiteral("&Arrange All"), nullptr);
  window->menuAction()->setVisible(false);

  QMenu* help = bar->addMenu(QStringLiteral("Help"));
  help->setObjectName("Help1");
  AddAction(help, "Contents1", QStringLiteral("Contents"), &TAForm_VozivArudide::Contents1Click);
  QMenu* contact = help->addMenu(QStringLiteral("Contact"));
  contact->setObjectName("Contact1");
  AddAction(contact, "Email1", QStringLiteral("Email"), &TAForm_VozivArudide::Email1Click);
  AddAction(contact, "VornaWebsite1", QStringLiteral("Vorna KQ Website"), &TAForm_VozivArudide::VornaWebsite1Click);
  AddAction(help, "About1", QStringLiteral("About..."), &TAForm_VozivArudide::About1Click);
}

void TAForm_VozivArudide::FormCreate()
{
  // Set before anything else, so that code running during the start already finds the window.
  VozivArudide = this;
  if (VornaApp) {
    VornaApp->Log("MAINFORM : CREATE BEGIN");
    VornaApp->Startup();
    VornaApp->ApplyFPUSettings();
  }
  BuildToolsMenu();

  FProjects = new TProjectList(FEngineClient);
  ProjectList = FProjects;
  // These callbacks hold the window's pointer. FormClose deletes the list while the window still
  // exists, so they cannot outlive it.
  FProjects->OnChanged = [this](TProjectList*) { RefreshMainWindow(); };
  FProjects->OnActiveProjectChanged = [this](TProjectList*) { RefreshMainWindow(); };
  FProjects->History().SetOnChange([this](TAudioFilesHistory*) { RefreshMainWindow(); });

  WriteSessionMarker("SESSION0");

  // The help pages: beside the program, else in the System folder.
  FHelpFile = HelpFolder() + HelpPageName(kHelpContents);

  if (DDEFileServer)
    DDEFileServer->OnCommand = [this](TDDEFileServer* S, const std::string& C) { HandleDDECommand(S, C); };

  if (!LoadLayoutValue(FLayoutValue)) DefaultLayoutValue(FLayoutValue);

  // The application shows the about box; both windows' Help > About ask it.
  if (VornaApp && !VornaApp->OnShowAbout) VornaApp->OnShowAbout = [] { ShowAboutBox(QApplication::activeWindow()); };

  RefreshMainWindow();
  move(0, 0);
  connect(lbProjects, &QListWidget::itemDoubleClicked, this, [this] { ProjectListBoxDblClick(); });
  Panel1->setText(QStringLiteral("Vorna KQ ") + QString::fromStdString(VornaApp ? VornaApp->Version : "1.51"));
  if (VornaApp) VornaApp->Log("MAINFORM : CREATE END");
}

// True when the program may end. A false from CloseAll keeps the window and its session open.
bool TAForm_VozivArudide::FormCloseQuery()
{
  TLoadSuspension s;
  return !FProjects || FProjects->CloseAll();
}

// The order matters: FClosed is set first, so a nested call returns at once, and the timer and the
// command callback are stopped before the project list they use is deleted. FProjects is then set
// to null because RefreshMainWindow, DispatchNotification and others test it. The settings are
// saved last.
void TAForm_VozivArudide::FormClose()
{
  if (FClosed) return;
  FClosed = true;
  FormTimer1->stop();
  if (DDEFileServer) DDEFileServer->OnCommand = nullptr;
  WriteSessionMarker("SESSION1");
  delete FProjects;
  FProjects = nullptr;
  SaveLayoutValue(FLayoutValue);
  if (VornaApp) {
    VornaApp->Log("MAINFORM : CLOSE");
    VornaApp->SaveSettings();
  }
}

// With Ask, close takes the normal way and a project may still refuse. Without it, modified
// projects are autosaved and FormClose runs at once, so the close below finds FClosed set and is
// accepted without going through CloseAll.
void TAForm_VozivArudide::EndSession(bool Ask)
{
  if (FClosed) return;
  if (!Ask) {
    if (FProjects)
      for (Integer i = 0; i < FProjects->Count(); ++i)
        if (auto* p = dynamic_cast<TCustomVornaProject*>(FProjects->GetProject(i)); p && p->AnyModified())
          p->Sequencer()->Autosave(false);
    FormClose();
  }
  close();
}

void TAForm_VozivArudide::closeEvent(QCloseEvent* Event)
{
  // The session has already ended, by EndSession for instance, so there is nothing left to ask.
  if (FClosed) {
    Event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
}

void TAForm_VozivArudide::showEvent(QShowEvent* Event)
{
  TVornaForm::showEvent(Event);
}

void TAForm_VozivArudide::changeEvent(QEvent* Event) { TVornaForm::changeEvent(Event); }

QString TAForm_VozivArudide::ClockCaption() const
{
  return QStringLiteral("Vorna KQ : ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void TAForm_VozivArudide::FormTimer1Timer()
{
  // With a project open the title belongs to RefreshMainWindow, and the clock must not overwrite
  // it.
  if (FProjects && FProjects->Count() == 0) setWindowTitle(ClockCaption());
}

void TAForm_VozivArudide::DispatchNotification(const TQNMessage& Message)
{
  // The main window updates itself before the projects get the message. Any other code goes
  // straight on to them.
  if (Message.Msg == kNotifyEngineSetupChanged || Message.Msg == kNotifyOptionsChanged) RefreshMainWindow();
  if (FProjects) FProjects->NotifyAll(Message);
}

// Changed colours are announced with the code for changed options, so one path serves both.
void TAForm_VozivArudide::ColorsChanged() { DispatchNotification(CodeOnly(kNotifyOptionsChanged)); }

void TAForm_VozivArudide::FillProjectsMenu(QMenu* Menu)
{
  Menu->clear();
  if (FProjects) {
    for (Integer i = 0; i < FProjects->Count(); ++i) {
      TProject* p = FProjects->GetProject(i);
      QString caption = p->IsWaveProject() ? QStringLiteral("VWave") : AnsiToQString(p->GetFilename());
      // A bare "&" of a file name is no accelerator.
      caption.replace('&', QStringLiteral("&&"));
      QAction* a = Menu->addAction(caption);
      a->setStatusTip(QStringLiteral("Project - Bring To Front"));
      a->setData(i);
      // The action remembers a position in the project list, not the project, so the menu has to
      // be filled anew whenever the list changes.
      connect(a, &QAction::triggered, this, [this, i] {
        // The list may have changed since the menu was filled, so the position is tested again.
        if (!FProjects || !FProjects->GetProject(i)) return;
        FProjects->SetActiveProject(i);
        FProjects->GetProject(i)->BringToFront();
      });
    }
  }
  Menu->menuAction()->setVisible(!Menu->isEmpty());
}

// Safe to call at any time in the sense that it returns at once without a project list, as before
// FormCreate has made one and after FormClose. Otherwise it throws away the old menu and list
// entries and builds new ones, so callers need not say what changed.
void TAForm_VozivArudide::RefreshMainWindow()
{
  if (!FProjects) return;
  FillProjectsMenu(Projects1);
  const Integer active = FProjects->ActiveProject();
  // The active index can lie outside the list, for instance when no project is open. The title
  // then shows the clock and Export is hidden, and GetProject is not asked for it.
  const bool valid = active >= 0 && active < FProjects->Count();
  setWindowTitle(valid ? AnsiToQString(FProjects->GetProject(active)->GetFilename()) : ClockCaption());

  const bool any = FProjects->Count() > 0;
  for (QAction* a : {Save1, Close1, SaveAll1, CloseAll1, SaveAs1}) a->setEnabled(any);
  Export1->menuAction()->setVisible(valid);
  if (valid) miExportAudio1->setEnabled(FProjects->GetProject(active)->CanExportAudio());
  const bool quick = VornaApp ? VornaApp->xVozivArudideQuickBar : true;
  const bool mixers = VornaApp ? VornaApp->xMixersActive : false;
  QuickSelect1->setChecked(quick);
  miMixers1->setChecked(mixers);

  lbProjects->clear();
  if (quick) {
    if (!any) {
      // This row stands for no project, which is why a double click first checks that the project
      // count is not 0.
      lbProjects->addItem(QString::fromLatin1(kNoProjectsRow));
    } else {
      for (Integer i = 0; i < FProjects->Count(); ++i) {
        TProject* p = FProjects->GetProject(i);
        std::string name;
        ExtractNameNoExt(p->GetFilename(), name);
        lbProjects->addItem(p->IsWaveProject() ? QStringLiteral("VWave") : AnsiToQString(name));
      }
      if (valid) lbProjects->setCurrentRow(active);
    }
  }

  // Called at every refresh, so the hook also gets values that have not changed.
  if (MainFormHooks().SetMixersWindow) MainFormHooks().SetMixersWindow(mixers);

  Reopen1->clear();
  const std::vector<std::string>& files = FProjects->History().xFiles;
  for (size_t i = 0; i < files.size(); ++i) {
    // A missing file gets no entry, but the others keep their index in the whole history: if file
    // 1 of 0, 1 and 2 is gone, the two entries carry 0 and 2.
    if (!FileExists(files[i])) continue;
    QString caption = AnsiToQString(files[i]);
    // A file named "R&B" is written "R&&B", which the menu shows with a single "&".
    caption.replace('&', QStringLiteral("&&"));
    QAction* a = Reopen1->addAction(caption);
    a->setStatusTip(QStringLiteral("Re-open ") + AnsiToQString(ExtractFileName(files[i])));
    a->setData(static_cast<int>(i));
    const int index = static_cast<int>(i);
    connect(a, &QAction::triggered, this, [this, index] { ReopenItemClick(index); });
  }
  Reopen1->menuAction()->setVisible(!Reopen1->isEmpty());
}

// FTools and the menu are always rebuilt together, because each entry knows only its index in
// FTools. The first half of a pair is the caption, the second the command to run.
void TAForm_VozivArudide::BuildToolsMenu()
{
  FTools.clear();
  if (MainFormHooks().LoadTools) FTools = MainFormHooks().LoadTools();
  Tools1->clear();
  for (size_t i = 0; i < FTools.size(); ++i) {
    QAction* a = Tools1->addAction(AnsiToQString(FTools[i].first));
    a->setData(static_cast<int>(i));
    const int index = static_cast<int>(i);
    connect(a, &QAction::triggered, this, [this, index] { ToolItemClick(index); });
  }
}

void TAForm_VozivArudide::HandleDDECommand(TDDEFileServer*, const std::string& Command)
{
  TLoadSuspension s;
  std::string verb, path;
  // A command that cannot be parsed, has another verb or fails to open its file is dropped without
  // a message.
  if (!ParseOpenCommand(Command, verb, path)) return;
  if (verb != "open" && verb != "play") return;
  if (!FProjects || !FProjects->OpenFile(path)) return;
  if (verb == "play") setEnabled(true);
  RefreshMainWindow();
}

// ---- Menu handlers ---------------------------------------------------------------

void TAForm_VozivArudide::miVornaProject1Click()
{
  {
    // The inner block ends the suspension first, so the engine is resumed before the window is
    // refreshed.
    TLoadSuspension s;
    FProjects->NewProject();
  }
  RefreshMainWindow();
}

void TAForm_VozivArudide::WaveProject2Click()
{
  {
    TLoadSuspension s;
    FProjects->NewWaveProject();
  }
  RefreshMainWindow();
}

void TAForm_VozivArudide::VornaProject1Click()
{
  if (VornaApp) VornaApp->Log("Main : Open Vorna Project");
  // Held by pointer so that the resume, which is the delete, can stand between two log lines. Each
  // path deletes it exactly once: the catch block does so before it throws the exception on.
  TLoadSuspension* s = new TLoadSuspension();
  if (VornaApp) VornaApp->Log("Main : After suspend");
  try {
    FProjects->OpenProjectDialog();
    if (VornaApp) VornaApp->Log("Main : After Open");
  } catch (...) {
    if (VornaApp) VornaApp->Log("Main : Before resume");
    delete s;
    if (VornaApp) VornaApp->Log("Main : After resume");
    throw;
  }
  if (VornaApp) VornaApp->Log("Main : Before resume");
  delete s;
  if (VornaApp) VornaApp->Log("Main : After resume");
}

void TAForm_VozivArudide::WaveProject1Click()
{
  TLoadSuspension s;
  FProjects->OpenWaveDialog();
}

void TAForm_VozivArudide::MidiFile1Click()
{
  {
    TLoadSuspension s;
    FProjects->OpenMidiFile(std::string());
  }
  RefreshMainWindow();
}

void TAForm_VozivArudide::TonecellDesign1Click()
{
  {
    TLoadSuspension s;
    FProjects->OpenDesignDialog();
  }
  RefreshMainWindow();
}

void TAForm_VozivArudide::ReopenItemClick(int Index)
{
  bool opened = false;
  {
    TLoadSuspension s;
    const std::vector<std::string>& files = FProjects->History().xFiles;
    if (Index >= 0 && static_cast<size_t>(Index) < files.size()) {
      // A copy, not a reference: opening a file can change the history and move or drop the string
      // it came from.
      std::string path = files[static_cast<size_t>(Index)];
      opened = FProjects->OpenFile(path);
    }
  }
  if (opened) RefreshMainWindow();
}

void TAForm_VozivArudide::Save1Click()
{
  TLoadSuspension s;
  FProjects->SaveProject(FProjects->ActiveProject());
  RefreshMainWindow();
}

void TAForm_VozivArudide::SaveAs1Click()
{
  TLoadSuspension s;
  FProjects->SaveProjectAs(FProjects->ActiveProject());
  // Saving under a new name changes the title, the projects menu and the list, which all show the
  // file name.
  RefreshMainWindow();
}

void TAForm_VozivArudide::SaveAll1Click()
{
  TLoadSuspension s;
  FProjects->SaveAll();
}

void TAForm_VozivArudide::miExportAudio1Click()
{
  if (FProjects->Count() == 0) return;
  {
    TLoadSuspension s;
    // The active index may name no project; the null test then skips the export.
    if (TProject* p = FProjects->GetProject(FProjects->ActiveProject())) p->ExportAudio();
  }
  RefreshMainWindow();
}

void TAForm_VozivArudide::Close1Click()
{
  TLoadSuspension s;
  FProjects->CloseProject(FProjects->ActiveProject());
}

void TAForm_VozivArudide::CloseAll1Click()
{
  TLoadSuspension s;
  FProjects->CloseAll();
}

void TAForm_VozivArudide::SoundEngine1Click()
{
  // The project list can refuse, and its answer is asked for before the dialog is opened. No
  // notification is sent from here after the dialog.
  if (FProjects->CanOpenEngineSetup() && MainFormHooks().ShowEngineSetup) MainFormHooks().ShowEngineSetup();
}

void TAForm_VozivArudide::Application1Click()
{
  // The hook returns true when something changed; a dialog that was cancelled disturbs no project.
  if (MainFormHooks().ShowApplicationOptions && MainFormHooks().ShowApplicationOptions())
    DispatchNotification(CodeOnly(kNotifyOptionsChanged));
}

void TAForm_VozivArudide::MidiInstruments1Click()
{
  if (MainFormHooks().ShowInstrumentDefinitions && MainFormHooks().ShowInstrumentDefinitions())
    DispatchNotification(CodeOnly(kNotifyInstrumentsChanged));
}

void TAForm_VozivArudide::CustomizeTools1Click()
{
  // The menu is read again only when the hook reports a change, so the indexes of its entries stay
  // valid otherwise.
  if (MainFormHooks().CustomizeTools && MainFormHooks().CustomizeTools()) BuildToolsMenu();
}

void TAForm_VozivArudide::ToolItemClick(int Index)
{
  // The index was stored when the menu was built, so it is checked against the present list.
  if (Index < 0 || static_cast<size_t>(Index) >= FTools.size()) return;
  // The whole engine pauses while the tool starts, whatever xSuspendOnLoad
  // says, and comes back two seconds later whether or not the tool ended;
  // the wait runs on a timer so the windows stay alive meanwhile.
  if (FEngineClient) SoundEngineSuspend(FEngineClient);
  // A program and its arguments, never a shell: nothing in the stored
  // command is read as shell syntax.
  std::string program;
  std::vector<std::string> arguments;
  // A command that cannot be split starts nothing, but the engine is still paused and resumed.
  if (ToolCommandLine(FTools[static_cast<size_t>(Index)].second, program, arguments)) {
    QStringList args;
    for (const std::string& a : arguments) args << AnsiToQString(a);
    // Started detached: nobody waits for the tool, and it may go on running after this program
    // ends.
    QProcess::startDetached(AnsiToQString(program), args);
  }
  TSoundEngineClient* client = FEngineClient;
  // The window is the timer's context, so Qt drops the call if the window is destroyed within the
  // two seconds. The client pointer is copied because the lambda runs long after this method has
  // returned.
  QTimer::singleShot(2000, this, [client] {
    if (client) SoundEngineResume(client);
  });
}

void TAForm_VozivArudide::QuickSelect1Click()
{
  if (VornaApp) VornaApp->xVozivArudideQuickBar = true;
  RefreshMainWindow();
}

void TAForm_VozivArudide::miMixers1Click()
{
  // The refresh afterwards sets the check mark and hands the new value to the mixers hook.
  if (VornaApp) VornaApp->xMixersActive = !VornaApp->xMixersActive;
  RefreshMainWindow();
}

void TAForm_VozivArudide::Contents1Click()
{
  ShowHelpContents();
}

// The addresses come from song files and edits: only a plain mail address
// and an http or https page are handed on, never another scheme (a file,
// a program, a mail with attachments) and never through a shell.
bool MailAddressIsPlain(const std::string& Address)
{
  const std::string a = Trim(Address);
  const size_t at = a.find('@');
  // Exactly one "@" with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" do not.
  if (a.empty() || at == 0 || at == std::string::npos || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
    return false;
  // Read as unsigned, so bytes above 127 compare as large numbers and are refused with the control
  // characters. "?" and "&" would add header fields to a mailto link, and "%" could bring in any
  // character in encoded form.
  for (unsigned char c : a)
    if (c <= ' ' || c >= 127 || std::string("?&#%/\\:;,<>\"'()[]").find(char(c)) != std::string::npos) return false;
  return true;
}

std::string WebAddressUrl(const std::string& Address)
{
  std::string a = Trim(Address);
  if (a.empty()) return std::string();
  std::string lower = LowerCase(a);
  if (lower.find("://") == std::string::npos) a = "http://" + a;
  QUrl url(AnsiToQString(a), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // A name before the host is refused too, because it can be mistaken for the host itself. An
  // empty result tells the caller that the address was refused.
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty() || !url.userInfo().isEmpty())
    return std::string();
  // Fully encoded text has no characters beyond ASCII, so OpenUrl can parse it again in strict
  // mode.
  return url.toString(QUrl::FullyEncoded).toStdString();
}

// When set, it takes the place of the desktop's own opener for every address, and its result is
// returned to the caller.
std::function<bool(const std::string& Url)> TAForm_VozivArudide::UrlOpener;

namespace {

bool OpenUrl(const std::string& Url)
{
  if (TAForm_VozivArudide::UrlOpener) return TAForm_VozivArudide::UrlOpener(Url);
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(Url), QUrl::StrictMode));
}

}  // namespace

bool TAForm_VozivArudide::OpenMailTo(const std::string& Address)
{
  if (!MailAddressIsPlain(Address)) {
    ShowErrorMessage(kBadEmailText);
    return false;
  }
  // The check trimmed only its own copy, so the address is trimmed again to pass on exactly what
  // was checked.
  return OpenUrl("mailto:" + Trim(Address));
}

bool TAForm_VozivArudide::OpenWebAddress(const std::string& Address)
{
  const std::string url = WebAddressUrl(Address);
  if (url.empty()) {
    ShowErrorMessage(kBadWebsiteText);
    return false;
  }
  return OpenUrl(url);
}

// The built-in addresses go through the same checks as those from a song.
void TAForm_VozivArudide::Email1Click() { OpenMailTo(kContactEmail); }
void TAForm_VozivArudide::VornaWebsite1Click() { OpenWebAddress(kWebAddress); }

void TAForm_VozivArudide::About1Click()
{
  // Without an application or its handler the box is shown directly, over this window.
  if (VornaApp && VornaApp->OnShowAbout)
    VornaApp->ShowAbout();
  else
    ShowAboutBox(this);
}

void TAForm_VozivArudide::ProjectListBoxDblClick()
{
  if (!FProjects || FProjects->Count() == 0) return;
  // The list box is filled in project order, so its row number is also the project's index.
  int row = lbProjects->currentRow();
  if (row < 0 || row >= FProjects->Count()) return;
  FProjects->SetActiveProject(row);
  FProjects->GetProject(row)->BringToFront();
}

// ---- Engine notifications ------------------------------------------------------------

void EngineNotifyToMainWindow(const TQNMessage& Message)
{
  // Before the application object exists, or after it is gone, there is no thread to hand the
  // message to, and it is dropped.
  if (!qApp) return;
  // On the GUI thread the message is handled at once, before this function returns to its caller.
  if (QThread::currentThread() == qApp->thread()) {
    if (VozivArudide) VozivArudide->DispatchNotification(Message);
    return;
  }
  // Off the GUI thread the record is queued: a device or timer thread never
  // waits for the windows.
  QMetaObject::invokeMethod(
      qApp, [Message] {
        // The lambda owns a copy of the message, since the caller's record may be gone by now. The
        // window may have been destroyed while the call was queued, so it is tested here and not
        // before queuing.
        if (VozivArudide) VozivArudide->DispatchNotification(Message);
      },
      Qt::QueuedConnection);
}
