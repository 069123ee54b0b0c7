// The project window's action list and the menus built on it.
#include <QAction>
#include "foundation/base/hookregistry.h"
#include <QApplication>
#include <QDockWidget>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>

#include "foundation/app/vornaapp.h"
#include "foundation/ui/controls/qnbuttons.h"
#include "sequencer/project/newsong.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/songsettings.h"
#include "studio/ui/project/projectrack.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/songdialogs/aboutdialogs.h"

namespace {
TInformationHandler InformationHandler;
}  // namespace

void ShowInformation(QWidget* Parent, const QString& Text) {
  if (InformationHandler) {
    InformationHandler(Text.toStdString());
    return;
  }
  QMessageBox::information(Parent, QApplication::applicationName(), Text);
}

namespace {

// The edit bracket refuses while recording; the bracket is closed in every
// case so that the nesting stays balanced.
template <class F>
void InEditBracket(TSequencer* S, F Body) {
  bool Ok = S->BeginEdit();
  if (Ok) Body();
  S->EndEdit();
}

// The glyphs of the transport buttons (the image list's pictures).
QIcon TransportGlyph(const char* Name) {
  QPixmap P(16, 16);
  P.fill(Qt::transparent);
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(Qt::NoPen);
  G.setBrush(QColor(32, 32, 32));
  auto Tri = [&G](bool Right, int X) {
    QPolygon T;
    if (Right)
      T << QPoint(X, 3) << QPoint(X + 6, 8) << QPoint(X, 13);
    else
      T << QPoint(X + 6, 3) << QPoint(X, 8) << QPoint(X + 6, 13);
    G.drawPolygon(T);
  };
  QString N(Name);
  if (N == "actRecord") {
    G.setBrush(QColor(200, 0, 0));
    G.drawEllipse(3, 3, 10, 10);
  } else if (N == "actPlay") {
    QPolygon T;
    T << QPoint(4, 2) << QPoint(13, 8) << QPoint(4, 14);
    G.setBrush(QColor(0, 128, 0));
    G.drawPolygon(T);
  } else if (N == "actFullRewind") {
    G.drawRect(2, 3, 2, 10);
    Tri(false, 5);
    Tri(false, 10);
  } else if (N == "actRewind") {
    Tri(false, 2);
    Tri(false, 8);
  } else if (N == "actFastForward") {
    Tri(true, 2);
    Tri(true, 8);
  } else if (N == "actStop") {
    G.drawRect(4, 4, 8, 8);
  } else if (N == "actPause") {
    G.drawRect(4, 3, 3, 10);
    G.drawRect(9, 3, 3, 10);
  }
  return QIcon(P);
}

}  // namespace

void SetInformationHandler(TInformationHandler Handler) { InformationHandler = std::move(Handler); }
VORNA_REGISTER_HOOK("SetInformationHandler", Answer, InformationHandler);

QAction* TAForm_Main::AddAction(const char* Name, const char* Category, const char* Caption, const char* Hint,
                                const QKeySequence& Shortcut, std::function<void()> Execute) {
  auto* A = new QAction(Caption, this);
  A->setObjectName(Name);
  A->setProperty("category", Category);
  A->setStatusTip(Hint);
  A->setToolTip(Hint);
  if (!Shortcut.isEmpty()) A->setShortcut(Shortcut);
  // Shortcuts reach the window from any of its MDI children.
  A->setShortcutContext(Qt::WindowShortcut);
  if (Execute)
    connect(A, &QAction::triggered, this, [this, A, Execute] {
      FLastAction = A->objectName().toStdString();
      Execute();
    });
  else
    A->setEnabled(false);  // an action without a handler stays disabled
  addAction(A);
  FActions[Name] = A;
  return A;
}

QAction* TAForm_Main::AddCommandAction(const char* Name, const char* Category, const char* Caption,
                                       const char* Hint, const QKeySequence& Shortcut,
                                       std::function<void(bool)> After) {
  std::string Key = Name;
  QAction* A = AddAction(Name, Category, Caption, Hint, Shortcut,
                         [this, Key, After] { RunCommand(Key.c_str(), After); });
  A->setEnabled(HasCommand(Name));
  return A;
}

void TAForm_Main::SetDisabledReason(const char* Name, const char* Reason) {
  if (QAction* A = Action(Name)) A->setProperty("disabledReason", QString::fromLatin1(Reason));
}

void TAForm_Main::CreateActions() {
  const QKeySequence None;
  auto Refresh = [this](bool Ok) {
    if (Ok) RefreshAll();
  };
  auto MeterKeyDone = [this](bool Ok) {
    if (!Ok || !FSequencer) return;
    FSequencer->RebuildBarsUnderEdit();
    UpdateMeterKeyLabel();
    RefreshDisplay();
  };

  // File.
  AddCommandAction("actFileNew", "File", "New", "Create new project file", None,
                   [this](bool Ok) {
                     if (Ok) SongChanged(false);
                   });
  AddCommandAction("actFileOpen", "File", "Open", "Open a project", None);
  AddAction("actFileSave", "File", "Save", "Save changes to current project", None, [this] { FHost->Save(); });
  AddAction("actFileSaveAs", "File", "Save As ...", "Save project under different name ...", None,
            [this] { FHost->SaveAs(); });
  AddAction("actFileClose", "File", "Close", "Close project", None, nullptr);
  SetDisabledReason("actFileClose", "Projects are closed from the main window .");
  AddAction("actExportToAudio", "File", "To Audio File",
            "Saves the project as an audio file on the hard disk . Timing is perfect , and high samplerates do "
            "not matter .",
            None, [this] {
              // No command of this window may start during the render.
              setEnabled(false);
              RunCommand("actExportToAudio");
              setEnabled(true);
            });
  AddAction("actImportMidiFile", "File", "Midi File", "Import a midi file .", None, [this] {
    FHost->PauseEngineClient();
    RunCommand("actImportMidiFile");
    FHost->ResumeEngineClient();
  });

  // View.
  AddCommandAction("actViewSequencer", "View", "Sequencer", "View Tracks and arrangement .", None);
  AddAction("actViewTransport", "View", "Transport", "View transport toolbar", None, [this] {
    pnlTransport->show();
    pnlTransport->raise();
  });
  AddCommandAction("actEditSampler", "View", "Sampler", "Show sampler", None);
  AddAction("actEditSynth", "View", "Synth", "Show synthesizer panel", None,
            [this] { ProjectRack::ShowRack(FSynth); });
  AddAction("actViewMain", "View", "Main", "View main application window", None,
            [this] { FHost->ShowMainWindow(); });
  AddCommandAction("actEditTempos", "View", "Tempos", "Edit tempos for this project", None);
  AddAction("actEditTrack", "View", "Track Editor", "Open the Track editor", None,
            [this] { ShowFirstTrackEditor(); });
  AddCommandAction("actGlobals", "View", "Globals", "Edit sequencer globals", None);
  AddCommandAction("actMetronome", "View", "Metronome", "Show metronome editor", None);
  AddCommandAction("actAudioRepository", "View", "Audio Repository", "Edit/View audio repository", None,
                   [this](bool Changed) {
                     if (Changed && FSequencer) FSequencer->SetModified(true);
                   });
  AddCommandAction("actMeterKey", "View", "Meter Key", "Edit meters and key signatures", None, MeterKeyDone);
  AddCommandAction("actSysX", "View", "SysX", "Edit/View System Exclusive data .", None);
  AddCommandAction("actMarkers", "View", "Markers", "Edit markers for this project", None, Refresh);
  QAction* SoundFonts = AddCommandAction("actSoundFonts", "View", "SoundFonts", "Edit soundfont banks", None);
  SoundFonts->setEnabled(false);
  SoundFonts->setVisible(false);
  SetDisabledReason("actSoundFonts", "The SoundFont banks are edited in the sampler .");
  AddAction("actCPU", "View", "CPU Monitor", "View CPU usage data .", None,
            [this] { ProjectRack::ShowCPUUsage(FSynth); });
  AddCommandAction("actEventTable", "View", "Event Table", "Open the Event table", None);
  AddCommandAction("actNewTrackEditor", "View", "New Track Editor", "Create another track editor", None);

  // SeqFunction.
  struct {
    const char* Name;
    const char* Caption;
    const char* Hint;
    Qt::Key Key;
  } Functions[] = {
      {"actTranspose", "Transpose", "Transpose notes ...", Qt::Key_F2},
      {"actScaleVelocities", "Scale Velocities", "Scale the note velocities in the current selection ...",
       Qt::Key_F3},
      {"actQuantize", "Quantize", "Quantize events in the selection", Qt::Key_F4},
      {"actRhythmQuantize", "Rhythm Quantize", "Rhythm quantize", Qt::Key_F5},
      {"actRandomize", "Randomize", "Randomize Event data ..", Qt::Key_F6},
      {"actTimeshift", "Timeshift", "Shift the event start times", Qt::Key_F7},
      {"actLengthPercentage", "Length Percentage",
       "Change the durations and start times by a given percentage ...", Qt::Key_F8},
      {"actLengthFixed", "Length Fixed", "Set durations to a fixed value ", Qt::Key_F9},
      {"actInterpolate", "Interpolate", "Interpolate the data using the event limiter ...", Qt::Key_F10},
      {"actThindata", "Thin data", "Thin controller data ...", Qt::Key_F11},
      {"actForceToKey", "Force To Key", "Force events to the closest key signature", Qt::Key_F12},
  };
  for (auto& F : Functions) AddCommandAction(F.Name, "SeqFunction", F.Caption, F.Hint, QKeySequence(F.Key));
  AddCommandAction("actFillBetweenTimes", "SeqFunction", "Fill Between Times",
                   "Fill note event durations to time between times", None);
  AddCommandAction("actRandomBetweenTimes", "SeqFunction", "Random Between Times",
                   "Randomize note event durations to time between times", None);

  // SeqCreate and SeqOptions.
  AddAction("actRandomSequence", "SeqCreate", "Random Sequence", "Create a random sequence of events", None,
            [this] {
              if (!FSequencer) return;
              InEditBracket(FSequencer, [this] { RunCommand("actRandomSequence", [this](bool Ok) {
                                                  if (Ok) RefreshAll();
                                                }); });
            });
  AddCommandAction("actHarmony", "SeqCreate", "Harmony", "Create a harmony of notes", None);
  AddCommandAction("actControllersForNotes", "SeqCreate", "Controllers For Notes",
                   "Creates specified controllers for each note or chord found ", None);
  AddAction("actNewDurationToSnap", "SeqOptions", "New Note Duration To Resolution",
            "Set the duration for new note events to the current resolution amount .", None, [this] {
              if (FSequencer) FSequencer->StoreSnapInParams();
            });

  // SeqEdit.
  AddAction("actCut", "SeqEdit", "Cut", "Cut all events in the current selection to the clipboard",
            QKeySequence(Qt::CTRL | Qt::Key_X), [this] { ForwardOrDo(kMsgCut, [this] { RunCommand("actCut"); }); });
  AddCommandAction("actCutLimited", "SeqEdit", "Cut Limited", "Cut selection to clipboard using event limiter",
                   QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_X));
  AddAction("actCopy", "SeqEdit", "Copy", "Copy selection to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C),
            [this] { ForwardOrDo(kMsgCopy, [this] { RunCommand("actCopy"); }); });
  AddCommandAction("actCopyLimited", "SeqEdit", "Copy Limited", "Copy selection to clipboard using event limiter",
                   QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C));
  AddAction("actPaste", "SeqEdit", "Paste", "Paste events", QKeySequence(Qt::CTRL | Qt::Key_V),
            [this] { ForwardOrDo(kMsgPaste, [this] { RunCommand("actPaste"); }); });
  AddCommandAction("actPasteToOneTrack", "SeqEdit", "Paste To One Track", "Paste to one track",
                   QKeySequence(Qt::CTRL | Qt::Key_W));
  AddAction("actDeleteSelection", "SeqEdit", "Delete Selection", "Delete selection",
            QKeySequence(Qt::CTRL | Qt::Key_Delete),
            [this] { ForwardOrDo(kMsgDeleteSelection, [this] { RunCommand("actDeleteSelection"); }); });
  AddAction("actClearUndos", "SeqEdit", "Clear Undos", "Clear list of undo commands", None, [this] {
    if (FTransport) FTransport->ClearUndos();
    UpdateUndoMenu();
  });
  AddAction("actRedo", "SeqEdit", "Redo", "Redo Last Action", QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
    if (!FSequencer || !FTransport) return;
    InEditBracket(FSequencer, [this] {
      if (FTransport->Redo()) RefreshAll();
    });
  });
  AddAction("actUndo", "SeqEdit", "Undo", "Undo Last Action", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
    if (!FSequencer || !FTransport) return;
    InEditBracket(FSequencer, [this] {
      if (FTransport->Undo()) UpdateUndoMenu();
    });
  });

  // Transport.
  auto Transport = [this](const char* Name, const char* Caption, const char* Hint, const QKeySequence& Key,
                          void (TProjectTransport::*Op)()) {
    QAction* A = AddAction(Name, "Transport", Caption, Hint, Key, [this, Op] {
      if (FTransport) (FTransport->*Op)();
    });
    A->setCheckable(true);
    // A click must not flip the check mark: the transport state sets it.
    connect(A, &QAction::triggered, this, [this] { UpdateTransportButtons(); });
    return A;
  };
  QAction* Rec = AddAction("actRecord", "Transport", "Record", "Commence recording",
                           QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_A), [this] {
                             if (FTransport) FTransport->ToggleRecord();
                           });
  QAction* Play = AddAction("actPlay", "Transport", "Play", "Commence playback",
                            QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_S), [this] {
                              if (FTransport) FTransport->Play();
                            });
  Transport("actRewind", "Rewind", "Rewind", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_D),
            &TProjectTransport::Rewind);
  Transport("actFastForward", "Fast Forward", "FF", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F),
            &TProjectTransport::FastForward);
  QAction* Stop = AddAction("actStop", "Transport", "Stop", "Stop", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_G),
                            [this] {
                              if (FTransport) FTransport->Stop();
                            });
  Transport("actPause", "Pause", "Pause", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_H),
            &TProjectTransport::TogglePause);
  for (QAction* A : {Rec, Play, Stop}) {
    A->setCheckable(true);
    connect(A, &QAction::triggered, this, [this] { UpdateTransportButtons(); });
  }
  AddAction("actFullRewind", "Transport", "Rewind To Start", "Rewind to beginning", None, [this] {
    if (FTransport) FTransport->StopAndRewind();
  });
  AddAction("actReset", "Transport", "Reset", "Reset Audio/Midi", None, [this] { ResetAudioMidi(); });
  QAction* AudioIn =
      AddAction("actAudioIn", "Transport", "Enable Audio In", "Audio In On/Off", None, [this] { ToggleAudioIn(); });
  AudioIn->setCheckable(true);
  connect(AudioIn, &QAction::triggered, this, [this] { UpdateTransportState(); });
  QAction* Loop = AddAction("actLoop", "Transport", "Loop On", "Loop On/Off", None, [this] { ToggleLoop(); });
  Loop->setCheckable(true);
  AddCommandAction("actActiveMeterKey", "Transport", "Active Meter Key", "Meter Key", None, MeterKeyDone);

  // Window.
  AddAction("actTileVertical", "Window", "Tile Vertical", "Tile MDI windows vertically ", None,
            [this] { TileMDI(true); });
  AddAction("actTileHorz", "Window", "Tile Horizontal", "Tile MDI child windows horizontally", None,
            [this] { TileMDI(false); });
  AddAction("actCascade", "Window", "Cascade", "Cascade MDI child windows for easy reference .", None,
            [this] { FMdiArea->cascadeSubWindows(); });
  AddAction("actClose", "Window", "Close", "Close active MDI child window .", None, [this] {
    if (QWidget* W = ActiveMDIChild()) W->close();
  });
  AddAction("actMinimizeAll", "Window", "Minimize All", "Minimize All open MDI windows ...", None,
            [this] { WindowMinimizeAll(); });
  AddAction("actRearrange", "Window", "Arrange Icons", "Neatly arrange the MDI child windows on the window .",
            None, [this] { FMdiArea->tileSubWindows(); });

  // Tools, Help and Project.
  AddAction("actKeyboard", "Tools", "Keyboard", "Play a piano keyboard from your keyboard ...", None,
            [this] { ShowKeyboard(); })
      ->setEnabled(HasCommand("actKeyboard"));
  AddCommandAction("actBeatCalculator", "Tools", "Beat Calculator",
                   "Use the beat calculator to calculate musical type values .", None);
  AddCommandAction("actHelpContents", "Help", "Contents", "Help contents", None);
  AddCommandAction("actMail", "Help", "Contact",
                   "Send e-mail containing bug report or just say hello and provide feedback .", None);
  AddCommandAction("actHomepage", "Help", "Homepage", "Go to homepage ...", None);
  AddAction("actTimebase", "Project", "Timebase", "Set the Timebase", None, [this] {
    if (FSequencer && FSequencer->ChangeTimebase()) RefreshAll();
  });
  AddCommandAction("actProjectOptions", "Project", "Options", "Configure project", None);
  // The song takes the settings on OK (the window then marks it changed);
  // they travel with the project file.
  if (ProjSettingsDialogHook())
    SetCommand("actProjectOptions", [this] { return FSequencer && FSequencer->ProjectSettingsDialog(); });
  else
    SetDisabledReason("actProjectOptions", "No project settings dialog is installed .");
  AddCommandAction("actProjInfo", "Project", "Info", "Edit or view project information", None);
  AddCommandAction("actSynthSettings", "Project", "Synth Options", "Synthesizer settings", None);

  for (const char* N : {"actRecord", "actPlay", "actFullRewind", "actRewind", "actFastForward", "actStop", "actPause"})
    Action(N)->setIcon(TransportGlyph(N));
  // The buttons of the transport bar run the same actions.
  btnRecord->setDefaultAction(Rec);
  btnPlay->setDefaultAction(Play);
  btnFullRewind->setDefaultAction(Action("actFullRewind"));
  btnRewind->setDefaultAction(Action("actRewind"));
  btnFF->setDefaultAction(Action("actFastForward"));
  btnStop->setDefaultAction(Stop);
  btnPause->setDefaultAction(Action("actPause"));
  connect(btnReset, &QToolButton::clicked, this, [this] { Action("actReset")->trigger(); });
  connect(btnAudioIn, &QToolButton::clicked, this, [this] { Action("actAudioIn")->trigger(); });
  connect(btnLoopOn, &QToolButton::clicked, this, [this] {
    // The button flips itself; the action's handler flips it again.
    btnLoopOn->setChecked(!btnLoopOn->isChecked());
    Action("actLoop")->trigger();
  });
  connect(btnSequencer, &QToolButton::clicked, this, [this] { Action("actViewSequencer")->trigger(); });
  connect(btnSampler, &QToolButton::clicked, this, [this] { Action("actEditSampler")->trigger(); });
  connect(btnSynth, &QToolButton::clicked, this, [this] { Action("actEditSynth")->trigger(); });
  connect(btnTrackEditor, &QToolButton::clicked, this, [this] { Action("actEditTrack")->trigger(); });
  connect(btnMain, &QToolButton::clicked, this, [this] { Action("actViewMain")->trigger(); });
}

void TAForm_Main::CreateMenus() {
  QMenuBar* Bar = menuBar();
  Bar->setObjectName("mmMenu1");
  auto Add = [this](QMenu* M, const char* Name) { M->addAction(Action(Name)); };

  miFile1 = Bar->addMenu("&File");
  miFile1->setObjectName("miFile1");
  for (const char* N : {"actFileNew", "actFileOpen", "actFileSave", "actFileSaveAs"}) Add(miFile1, N);
  miReopen = miFile1->addMenu("Reopen");
  miReopen->setObjectName("miReopen");
  connect(miFile1, &QMenu::aboutToShow, this, [this] { BuildSongReopenMenu(); });
  QMenu* Import = miFile1->addMenu("Import");
  Add(Import, "actImportMidiFile");
  QMenu* Export = miFile1->addMenu("Export");
  Add(Export, "actExportToAudio");
  QAction* Print = miFile1->addAction("&Print...");
  Print->setVisible(false);
  QAction* PrintSetup = miFile1->addAction("P&rint Setup...");
  PrintSetup->setVisible(false);
  miFile1->addSeparator();
  QAction* Exit = miFile1->addAction("Exit");
  Exit->setObjectName("Exit1");
  Exit->setStatusTip("Exit the application");
  connect(Exit, &QAction::triggered, this, [this] { close(); });

  auto FillEdit = [this, Add](QMenu* Edit) {
    for (const char* N : {"actUndo", "actRedo", "actClearUndos"}) Add(Edit, N);
    Edit->addSeparator();
    for (const char* N : {"actCut", "actCutLimited", "actCopy", "actCopyLimited", "actPaste", "actPasteToOneTrack",
                          "actDeleteSelection"})
      Add(Edit, N);
  };
  auto FillCreate = [Add](QMenu* Create) {
    for (const char* N : {"actRandomSequence", "actHarmony", "actControllersForNotes"}) Add(Create, N);
  };
  auto FillFunction = [Add](QMenu* Function) {
    for (const char* N : {"actTranspose", "actScaleVelocities", "actQuantize", "actRhythmQuantize", "actRandomize",
                          "actTimeshift", "actLengthPercentage", "actLengthFixed", "actInterpolate", "actThindata",
                          "actForceToKey"})
      Add(Function, N);
    QMenu* Format = Function->addMenu("&Format Durations");
    Add(Format, "actFillBetweenTimes");
    Add(Format, "actRandomBetweenTimes");
  };

  QMenu* Edit = Bar->addMenu("&Edit");
  Edit->setObjectName("miEdit");
  FillEdit(Edit);
  FillCreate(Edit->addMenu("&Create"));
  FillFunction(Edit->addMenu("Function"));

  QMenu* View = Bar->addMenu("&View");
  View->setObjectName("View1");
  for (const char* N : {"actViewSequencer", "actEditSampler", "actEditSynth", "actEditTrack", "actViewTransport",
                        "actViewMain"})
    Add(View, N);
  miProjects = View->addMenu("Projects");
  miProjects->setObjectName("miProjects");
  connect(View, &QMenu::aboutToShow, this, [this] {
    miProjects->clear();
    FHost->FillProjectsMenu(miProjects);
  });
  for (const char* N : {"actAudioRepository", "actEventTable", "actMarkers", "actMeterKey", "actMetronome", "actSysX",
                        "actEditTempos", "actGlobals", "actSoundFonts", "actCPU"})
    Add(View, N);

  QMenu* Transport = Bar->addMenu("Transport");
  Transport->setObjectName("miTransport");
  for (const char* N : {"actRecord", "actPlay", "actFullRewind", "actRewind", "actFastForward", "actStop", "actPause",
                        "actReset", "actAudioIn", "actLoop", "actActiveMeterKey"})
    Add(Transport, N);

  QMenu* Options = Bar->addMenu("Options");
  Options->setObjectName("miOptions");
  QMenu* Project = Options->addMenu("Project");
  for (const char* N : {"actProjInfo", "actProjectOptions", "actTimebase"}) Add(Project, N);
  Add(Options, "actSynthSettings");
  QAction* ResetParams = Options->addAction("Reset Editing Parameters");
  ResetParams->setObjectName("ResetEditingParameters1");
  ResetParams->setStatusTip("Reset to default edit parameters");
  connect(ResetParams, &QAction::triggered, this, [this] {
    if (FSequencer) InitEditParams(FSequencer->EditParams());
  });

  miWindow = Bar->addMenu("Window");
  miWindow->setObjectName("Window1");
  for (const char* N : {"actRearrange", "actCascade", "actClose", "actMinimizeAll", "actTileHorz", "actTileVertical"})
    Add(miWindow, N);
  connect(miWindow, &QMenu::aboutToShow, this, [this] { BuildWindowMenu(); });

  QMenu* Tools = Bar->addMenu("Tools");
  Tools->setObjectName("miTools");
  Add(Tools, "actKeyboard");
  Add(Tools, "actBeatCalculator");

  QMenu* Help = Bar->addMenu("&Help");
  Help->setObjectName("miHelp");
  for (const char* N : {"actHelpContents", "actMail", "actHomepage"}) Add(Help, N);
  QAction* About = Help->addAction("About...");
  About->setObjectName("About1");
  connect(About, &QAction::triggered, this, [this] {
    if (VornaApp && VornaApp->OnShowAbout)
      VornaApp->ShowAbout();
    else
      ShowAboutBox(this);
  });

  // The context menus of the sequencer views.
  pmSequence = new QMenu(this);
  pmSequence->setObjectName("pmSequence");
  for (const char* N : {"actEditTrack", "actNewTrackEditor", "actEventTable"}) Add(pmSequence, N);
  FillEdit(pmSequence->addMenu("&Edit"));
  FillCreate(pmSequence->addMenu("&Create"));
  FillFunction(pmSequence->addMenu("Function"));
  Add(pmSequence, "actNewDurationToSnap");

  pmTrackEditor = new QMenu(this);
  pmTrackEditor->setObjectName("pmTrackEditor");
  Add(pmTrackEditor, "actEventTable");
  QMenu* Track = pmTrackEditor->addMenu("Track");
  auto TrackItem = [this, Track](const char* Name, const char* Caption, std::function<void(TSequencerTrack*)> Do) {
    QAction* A = Track->addAction(Caption);
    A->setObjectName(Name);
    connect(A, &QAction::triggered, this, [this, Do] {
      if (!FSequencer) return;
      if (TSequencerTrack* T = FSequencer->Tracks()->CurrentTrack()) Do(T);
    });
  };
  TrackItem("Solo1", "Solo", [this](TSequencerTrack* T) { FSequencer->ToggleSolo(T->TrackNUmber()); });
  TrackItem("Mute1", "Mute", [](TSequencerTrack* T) { T->SetMute(T->Mute() ? 0 : 1); });
  TrackItem("MuteAll1", "Mute All", [this](TSequencerTrack*) { FSequencer->MuteAllTracks(1); });
  TrackItem("UnMuteAll1", "Un-Mute All", [this](TSequencerTrack*) { FSequencer->MuteAllTracks(0); });
  FillEdit(pmTrackEditor->addMenu("&Edit"));
  FillCreate(pmTrackEditor->addMenu("&Create"));
  FillFunction(pmTrackEditor->addMenu("Function"));
  Add(pmTrackEditor, "actNewDurationToSnap");
}

// ---- Commands with logic of their own -----------------------------------------

void TAForm_Main::ForwardOrDo(Integer Message, const std::function<void()>& Own) {
  // The screen's active form: a window of its own (a designer window) when
  // one is active, else this window's active MDI child.
  QWidget* Target = QApplication::activeWindow();
  if (!Target || Target == this) Target = ActiveMDIChild();
  if (Target) {
    TFormCommandEvent E(Message);
    QCoreApplication::sendEvent(Target, &E);
    if (E.Result == 1) return;
  }
  Own();
}

void TAForm_Main::ShowFirstTrackEditor() {
  for (Integer I = 0; I < MDIChildCountOwned(); ++I) {
    TVornaForm* C = MDIChildOwnedAt(I);
    if (C && C->inherits("TAForm_TrackEditor")) {
      C->show();
      return;
    }
  }
  RunCommand("actNewTrackEditor");
}

void TAForm_Main::ResetAudioMidi() {
  if (!FTransport || !FSequencer) return;
  FTransport->Stop();
  RestartAudioInput();
  FSequencer->Tracks()->ResolveCards();
  FTransport->SendControllerToAll(120);  // All Sound Off
  FTransport->SendControllerToAll(121);  // Reset All Controllers
}

void TAForm_Main::ToggleAudioIn() {
  if (!FSequencer) return;
  if (FHost->AudioInputAvailable()) {
    Byte& On = FSequencer->ProjSettings().Hidden88;
    bool WasOn = On != 0;
    if (WasOn) StopAudioInput();
    On = WasOn ? 0 : 1;
    if (!WasOn) StartAudioInput();
  } else {
    ShowInformation(this, "No Audio-Input ports active , go to Zedor Adirid configuration and enable ...");
  }
  UpdateTransportState();
}

void TAForm_Main::ToggleLoop() {
  if (!FSequencer) return;
  bool On = !btnLoopOn->isChecked();
  btnLoopOn->setChecked(On);
  if (On && FSequencer->LoopStart() > FSequencer->PlayPositionTick() && FTransport)
    FTransport->SendControllerToAll(120);
  FSequencer->SetLoopOn(On);
  Action("actLoop")->setChecked(On);
}

void TAForm_Main::ShowKeyboard() {
  if (FKeyboardForm) {
    FKeyboardForm->show();
    return;
  }
  if (FSequencer) FSequencer->Tracks()->ResolveCards();
  RunCommand("actKeyboard");
  // The keyboard window, once the command made it, is the newest child of
  // this window named "AForm_Keyboard".
  if (QWidget* K = findChild<QWidget*>("AForm_Keyboard")) {
    FKeyboardForm = K;
    FKeyboardShown = true;
  }
}

void TAForm_Main::WindowMinimizeAll() {
  for (Integer I = MDIChildCountOwned() - 1; I >= 0; --I)
    if (TVornaForm* C = MDIChildOwnedAt(I))
      if (auto* Sub = qobject_cast<QMdiSubWindow*>(C->parentWidget())) Sub->showMinimized();
}

void TAForm_Main::TileMDI(bool Vertical) {
  if (!FMdiArea) return;
  QList<QMdiSubWindow*> Subs;
  for (QMdiSubWindow* S : FMdiArea->subWindowList())
    if (S->isVisible() && !S->isMinimized()) Subs << S;
  if (Subs.isEmpty()) return;
  QRect R = FMdiArea->viewport()->rect();
  int N = Subs.size();
  for (int I = 0; I < N; ++I) {
    QRect Cell = Vertical ? QRect(R.left() + I * R.width() / N, R.top(), R.width() / N, R.height())
                          : QRect(R.left(), R.top() + I * R.height() / N, R.width(), R.height() / N);
    Subs[I]->showNormal();
    Subs[I]->setGeometry(Cell);
  }
}
