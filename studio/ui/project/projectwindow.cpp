/*
 * Runs the project window: it builds the transport bar and menus, ties them to a song, a rack and
 * a transport, and keeps the displays in step with them. The constructor makes widgets and
 * actions, SetProjectObjects hands over the song, InitializeForm then binds the song's events and
 * opens the MIDI input, and FormDestroy undoes those ties once. Input comes from engine callbacks
 * through the decoder to MidiInputEvent, which hands it to the transport or the rack. Displays are
 * refreshed from song events, posted notices and a 150 ms timer. FClosing silences most of these
 * paths, and an atomic flag carries MIDI activity from the input thread to the timer.
 */
#include "studio/ui/project/projectwindow.h"
#include "foundation/ui/activetopform.h"

#include "engine/ui/waitsyncpanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "engine/engineclient.h"
#include "engine/enginetypes.h"
#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/qnbuttons.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/ui/seqforms.h"
#include "studio/ui/project/projectrack.h"
#include "studio/ui/project/projectwindowutil.h"
#include "studio/ui/project/timeedit.h"
#include "studio/ui/project/viewcommands.h"

namespace {

std::vector<std::string> CommandLine;

// Milliseconds since the first call, because the static timer starts there. A single reading means
// nothing by itself; the autosave step works with the difference between two.
Cardinal SystemClock() {
  static QElapsedTimer T = [] {
    QElapsedTimer E;
    E.start();
    return E;
  }();
  return Cardinal(T.elapsed());
}

// The activity lights' pictures.
QPixmap LedPicture(const char* Name) {
  // Names other than the two below keep this black, which is how "XLEDBLACK" gives a dark light
  // without a branch of its own.
  QColor C(0, 0, 0);
  if (QString(Name) == "XLEDLIME") C = QColor(0, 255, 0);
  if (QString(Name) == "XLEDRED") C = QColor(255, 0, 0);
  QPixmap P(12, 12);
  P.fill(Qt::transparent);
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QColor(64, 64, 64));
  G.setBrush(C);
  G.drawEllipse(1, 1, 10, 10);
  return P;
}

// Engine callbacks of the input roads.
void MidiInCallback(TSoundEngineCallbackArg* Arg) {
  // UserData is the window that was passed when the destination was added, so the window has to
  // remove the destination before it goes away.
  auto* W = static_cast<TAForm_Main*>(Arg->UserData);
  if (W && Arg->Payload) W->MidiInData(*static_cast<TSoundEngineMidiRecord*>(Arg->Payload));
}

void AudioInCallback(TSoundEngineCallbackArg* Arg) {
  auto* W = static_cast<TAForm_Main*>(Arg->UserData);
  if (W && Arg->Payload) W->AudioInData(*static_cast<TSoundEngineAudioBlock*>(Arg->Payload));
}

}  // namespace

// The decoder used until another is set. It keeps no state, so a message gives one record or none.
// The status sits in the lowest byte and the two data bytes above it: 0x643C90 is status 0x90,
// Data1 0x3C (60) and Data2 0x64 (100), which becomes a note-on on channel 1.
void DecodeShortMidi(Integer Message, Integer Port,
                     const std::function<void(const TEventRecord&, Integer)>& Emit) {
  Byte Status = Byte(Message & 0xFF);
  // A first byte below 0x80 is a data byte without a status. No earlier status is remembered to
  // complete it, so nothing is emitted.
  if (Status < 0x80) return;
  TEventRecord E;
  E.Data1 = (Message >> 8) & 0x7F;
  E.Data2 = (Message >> 16) & 0x7F;
  if (Status >= 0xF0) {
    E.Kind = Status;
    E.Channel = 0;
    // The song position pointer's 14-bit value travels as the second datum.
    if (Status == 0xF2) E.Data2 = E.Data1 | (E.Data2 << 7);
  } else {
    // The high half of the status is the kind and the low half the channel, counted from 1 in the
    // song: 0x9F gives kind 0x90 on channel 16.
    E.Kind = Byte(Status & 0xF0);
    E.Channel = SmallInt((Status & 0x0F) + 1);
    // A note-on of velocity 0 is a note-off.
    if (E.Kind == ekNoteOn && E.Data2 == 0) E.Kind = ekNoteOff;
    // These two kinds carry one data byte, and the song looks for it in the second datum.
    if (E.Kind == ekProgramChange || E.Kind == ekChannelAftertouch) E.Data2 = E.Data1;
    // The two 7-bit halves form a value of 0..16383, shifted so that the centre is 0: bytes 0 and
    // 64 give 8192 - 8192 = 0, bytes 0 and 0 give -8192, and 127 and 127 give 8191. Data2 keeps
    // the high half.
    if (E.Kind == ekPitchBend) E.Data1 = (E.Data1 | (E.Data2 << 7)) - 8192;
  }
  Emit(E, Port);
}

// The list is shared by all project windows and is read in InitializeForm, so it has to be set
// before that runs.
void TAForm_Main::SetCommandLine(const std::vector<std::string>& Parameters) { CommandLine = Parameters; }

// Leaves the window usable without a song: FHost points at a host of its own whose calls do
// nothing, so later code uses FHost without a null check. FSequencer and FTransport have no such
// substitute and are tested where they are used.
TAForm_Main::TAForm_Main(QWidget* Owner) : TVornaForm(Owner) {
  setObjectName("AForm_Main");
  TrackActiveTopForm(this);
  FClock = SystemClock;
  FDecoder = DecodeShortMidi;
  FOwnHost = std::make_unique<TProjectHost>();
  FHost = FOwnHost.get();
  CreateComponents();
  CreateCommands();
  // FormCreate: both lights dark.
  SetLight(imgAudioIn, "XLEDBLACK");
  SetLight(imgMidiIn, "XLEDBLACK");
  setWindowState(Qt::WindowMaximized);
}

// The engine made in SetProjectObjects dies with this window, so the song has to let go of it
// first. An engine that the song got elsewhere is left attached. The song must still exist at this
// point.
TAForm_Main::~TAForm_Main() {
  FormDestroy();
  if (FSequencer && FOwnEngine && FSequencer->Engine() == FOwnEngine.get()) FSequencer->SetEngine(nullptr);
}

void TAForm_Main::BringToFront() {
  show();
  raise();
  activateWindow();
}

// Comes before InitializeForm, which reads these pointers. The window does not own any of the four
// objects. Parts the song already has, such as an engine or a sampler, are kept and only the gaps
// are filled.
void TAForm_Main::SetProjectObjects(TSequencer* Sequencer, TSynth* Synth, TSampler* Sampler,
                                    TSoundEngineClient* Client) {
  FSequencer = Sequencer;
  if (Sequencer) BindViewCommands(this);
  FSynth = Synth;
  FSampler = Sampler;
  FClient = Client;
  if (Sequencer) {
    // The song reaches the engine, the rack and the sampler of its project.
    if (!Sequencer->Engine() && Client) {
      // The window owns this engine and the song merely points at it, which is why the destructor
      // takes it off the song again.
      FOwnEngine = std::make_unique<TSongEngine>(Client);
      Sequencer->SetEngine(FOwnEngine.get());
    }
    if (!Sequencer->Sampler() && Sampler) Sequencer->SetSampler(Sampler);
    ProjectRack::ConnectSequencer(Synth, Sequencer);
  }
  // A transport set from outside survives this call. Without one, both pointers are equal (null at
  // first), so a transport for the new song is made. Assigning FOwnTransport deletes the former
  // one, hence FTransport is pointed at the new object straight away.
  if (!FTransport || FTransport == FOwnTransport.get()) {
    FOwnTransport = Sequencer ? std::make_unique<TSongTransport>(Sequencer) : nullptr;
    FTransport = FOwnTransport.get();
  }
}

// The caller keeps ownership of the transport. Null goes back to the song's own transport, which
// is itself null as long as the window has no song.
void TAForm_Main::SetTransport(TProjectTransport* Transport) {
  if (Transport) {
    FTransport = Transport;
  } else {
    FTransport = FOwnTransport.get();
  }
}

// Null restores the do-nothing host, so FHost is never null. A host from outside stays the
// caller's.
void TAForm_Main::SetHost(TProjectHost* Host) { FHost = Host ? Host : FOwnHost.get(); }

// Binds a command to an action name; an empty function removes the binding. A name without an
// action is accepted too, and RunCommand can still run it, as InitializeForm does with
// "CreateSequenceWindow".
void TAForm_Main::SetCommand(const std::string& ActionName, TProjectCommand Command) {
  const bool Bound = bool(Command);
  if (Bound)
    FCommands[ActionName] = std::move(Command);
  else
    FCommands.erase(ActionName);
  if (QAction* A = Action(ActionName.c_str())) {
    A->setEnabled(HasCommand(ActionName.c_str()));
    // A bound command needs no reason for being disabled.
    if (Bound) A->setProperty("disabledReason", QVariant());
  }
  // Has to follow the setEnabled above, which looks only at the binding: an action such as
  // actImportMidiFile must go back to disabled when the song is playing.
  UpdateActionStates();
}

// An empty decoder restores the stateless one. MidiInData calls FDecoder on the MIDI-input thread
// without a lock, so the decoder belongs in place before InitializeForm opens the MIDI input.
void TAForm_Main::SetMidiInputDecoder(TMidiInputDecoder Decoder) {
  FDecoder = Decoder ? std::move(Decoder) : TMidiInputDecoder(DecodeShortMidi);
}

QAction* TAForm_Main::Action(const char* Name) const {
  auto It = FActions.find(Name);
  return It == FActions.end() ? nullptr : It->second;
}

bool TAForm_Main::HasCommand(const char* Name) const { return FCommands.count(Name) > 0; }

// Runs a bound command and passes its answer to After, which can then refresh the window when
// something changed. For an unbound name nothing happens and After is not called.
void TAForm_Main::RunCommand(const char* Name, std::function<void(bool)> After) {
  auto It = FCommands.find(Name);
  if (It == FCommands.end()) return;
  // A copy: the command may rebind itself.
  TProjectCommand C = It->second;
  FLastCommand = Name;
  bool Result = C();
  if (After) After(Result);
}

// ---- Components ---------------------------------------------------------------

void TAForm_Main::CreateComponents() {
  FMdiArea = new QMdiArea(this);
  FMdiArea->setObjectName("MDIClient");
  // The background tile of the MDI client.
  QPixmap Tile(32, 32);
  // The diagonal runs from corner to corner, so neighbouring tiles join into unbroken lines across
  // the area.
  Tile.fill(QColor(96, 104, 120));
  {
    // The inner block ends the painter before the pixmap is copied into the brush; a pixmap should
    // not be used while a painter is still active on it.
    QPainter P(&Tile);
    P.setPen(QColor(104, 112, 128));
    P.drawLine(0, 31, 31, 0);
  }
  FMdiArea->setBackground(QBrush(Tile));
  setCentralWidget(FMdiArea);

  pnlTransport = new QDockWidget("Transport", this);
  pnlTransport->setObjectName("pnlTransport");
  pnlTransport->setAllowedAreas(Qt::TopDockWidgetArea);
  pnlTransport->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* Body = new QWidget(pnlTransport);
  Body->setObjectName("pnlSite");
  Body->setMaximumHeight(62);
  auto* Row = new QHBoxLayout(Body);
  // The bar is never narrower than its controls (well over its 600 pixels):
  // squeezed below that, a layout lays buttons over each other.
  Row->setSizeConstraint(QLayout::SetMinimumSize);
  Row->setContentsMargins(4, 2, 4, 2);
  Row->setSpacing(4);

  auto* Positions = new QVBoxLayout;
  Positions->setSpacing(1);
  PosPanel = new QLabel("001:01:000", Body);
  PosPanel->setObjectName("PosPanel");
  PosPanel->setToolTip("This is the position in the song . (Bar/beat/tick)");
  PosPanel->setFrameShape(QFrame::Panel);
  PosPanel->setFrameShadow(QFrame::Sunken);
  PosPanel->setAlignment(Qt::AlignCenter);
  QFont Big = PosPanel->font();
  Big.setBold(true);
  Big.setPointSize(Big.pointSize() + 2);
  PosPanel->setFont(Big);
  // The label reserves the width of its bold starting text, or 96 pixels if that is more, so
  // ordinary positions do not change the layout.
  PosPanel->setMinimumWidth(std::max(96, PosPanel->sizeHint().width()));
  pnlSMPTE = new QLabel("0000:00:00.00", Body);
  pnlSMPTE->setObjectName("pnlSMPTE");
  pnlSMPTE->setToolTip("This is the time elapsed from the start of song ");
  pnlSMPTE->setFrameShape(QFrame::Panel);
  pnlSMPTE->setFrameShadow(QFrame::Sunken);
  pnlSMPTE->setAlignment(Qt::AlignCenter);
  Positions->addWidget(PosPanel);
  Positions->addWidget(pnlSMPTE);
  Row->addLayout(Positions);

  auto* Transport = new QVBoxLayout;
  Transport->setSpacing(1);
  auto* Buttons = new QHBoxLayout;
  Buttons->setSpacing(1);
  auto MakeTransportButton = [&](const char* Name) {
    auto* B = new TQNSpeedButton(Body);
    B->setObjectName(Name);
    B->setAutoRaise(true);
    B->setFixedSize(26, 22);
    Buttons->addWidget(B);
    return B;
  };
  btnRecord = MakeTransportButton("btnRecord");
  btnPlay = MakeTransportButton("btnPlay");
  btnFullRewind = MakeTransportButton("btnFullRewind");
  btnRewind = MakeTransportButton("btnRewind");
  btnFF = MakeTransportButton("btnFF");
  btnStop = MakeTransportButton("btnStop");
  btnPause = MakeTransportButton("btnPause");
  Transport->addLayout(Buttons);
  SBSongPos = new QScrollBar(Qt::Horizontal, Body);
  SBSongPos->setObjectName("SBSongPos");
  // Stands in until UpdateSongLength puts the song's last tick here as the maximum.
  SBSongPos->setRange(0, 100);
  Transport->addWidget(SBSongPos);
  Row->addLayout(Transport);

  auto* Locators = new QVBoxLayout;
  Locators->setSpacing(1);
  LoopStartEdit = new TTimeEdit(Body);
  LoopStartEdit->setObjectName("LoopStartEdit");
  LoopStartEdit->setToolTip("Loop/Selection Start");
  LoopStartEdit->SetTimeEditType(tetLoopStart);
  LoopEndEdit = new TTimeEdit(Body);
  LoopEndEdit->setObjectName("LoopEndEdit");
  LoopEndEdit->setToolTip("Loop/Selection End");
  LoopEndEdit->SetTimeEditType(tetLoopEnd);
  Locators->addWidget(LoopStartEdit);
  Locators->addWidget(LoopEndEdit);
  Row->addLayout(Locators);

  auto* Tempos = new QVBoxLayout;
  Tempos->setSpacing(1);
  aeTempo = new TAudioEdit(Body);
  aeTempo->setObjectName("aeTempo");
  aeTempo->setToolTip("Tempo");
  aeTempo->SetAudioEditKind(aekTempo);
  aeTempo->SetMinValue(10);
  aeTempo->SetMaxValue(255);
  aeTempo->SetValue(100);
  aeTempo->setMinimumSize(64, 20);
  aeTempoPercent = new TAudioEdit(Body);
  aeTempoPercent->setObjectName("aeTempoPercent");
  aeTempoPercent->setToolTip("Tempo Percentage");
  aeTempoPercent->SetAudioEditKind(aekPercentage);
  aeTempoPercent->SetMinValue(1);
  aeTempoPercent->SetMaxValue(200);
  aeTempoPercent->SetValue(100);
  aeTempoPercent->setMinimumSize(64, 20);
  Tempos->addWidget(aeTempo);
  Tempos->addWidget(aeTempoPercent);
  Row->addLayout(Tempos);
  connect(aeTempo, &TAudioEdit::OnChange, this, [this] { TempoBoxChanged(); });
  connect(aeTempoPercent, &TAudioEdit::OnChange, this, [this] { TempoPercentChanged(); });

  auto* Info = new QVBoxLayout;
  Info->setSpacing(1);
  lblMeterKey = new QLabel("4/4 C", Body);
  lblMeterKey->setObjectName("lblMeterKey");
  lblMeterKey->setFrameShape(QFrame::Panel);
  lblMeterKey->setFrameShadow(QFrame::Sunken);
  // A label has no click signal of its own, so eventFilter turns the double click into the meter
  // and key action.
  lblMeterKey->installEventFilter(this);
  auto* Lights = new QHBoxLayout;
  imgAudioIn = new QLabel(Body);
  imgAudioIn->setObjectName("imgAudioIn");
  imgAudioIn->setToolTip("Audio input activity indicator");
  imgMidiIn = new QLabel(Body);
  imgMidiIn->setObjectName("imgMidiIn");
  imgMidiIn->setToolTip("Midi Input activity indicator");
  pnlCPU = new QLabel("CPU:0%", Body);
  pnlCPU->setObjectName("pnlCPU");
  pnlCPU->setFrameShape(QFrame::Panel);
  pnlCPU->setFrameShadow(QFrame::Sunken);
  pnlCPU->setAutoFillBackground(true);
  pnlCPU->installEventFilter(this);
  // As wide as its widest figure from the start: a width that followed the
  // text would lay the whole window out again on every load tick, moving
  // and resizing the MDI area under its windows.
  pnlCPU->setFixedWidth(pnlCPU->fontMetrics().horizontalAdvance("CPU:999.9%") + 2 * pnlCPU->frameWidth() +
                        2 * pnlCPU->margin() + 4);
  Lights->addWidget(imgAudioIn);
  Lights->addWidget(imgMidiIn);
  Lights->addWidget(pnlCPU);
  Info->addWidget(lblMeterKey);
  Info->addLayout(Lights);
  Row->addLayout(Info);

  // Two rows of four, like the columns beside them, each as wide as its
  // caption.
  auto* Tools = new QGridLayout;
  Tools->setSpacing(1);
  int ToolCount = 0;
  auto MakeToolButton = [&](const char* Name, const char* Text) {
    auto* B = new QToolButton(Body);
    B->setObjectName(Name);
    B->setText(Text);
    B->setAutoRaise(true);
    B->setFixedHeight(22);
    // The running count gives the cell, four to a row: btnSynth is the sixth button, so ToolCount
    // is 5 and it lands in row 1, column 1. The order of the calls below is therefore the order on
    // the bar.
    Tools->addWidget(B, ToolCount / 4, ToolCount % 4);
    ++ToolCount;
    return B;
  };
  btnReset = MakeToolButton("btnReset", "Reset");
  btnAudioIn = MakeToolButton("btnAudioIn", "Audio In");
  btnLoopOn = MakeToolButton("btnLoopOn", "Loop");
  btnLoopOn->setCheckable(true);
  btnSequencer = MakeToolButton("btnSequencer", "Sequencer");
  pmWindows = new QMenu(this);
  pmWindows->setObjectName("pmWindows");
  btnSequencer->setMenu(pmWindows);
  btnSequencer->setPopupMode(QToolButton::MenuButtonPopup);
  connect(pmWindows, &QMenu::aboutToShow, this, [this] { BuildWindowMenu(); });
  btnSampler = MakeToolButton("btnSampler", "Sampler");
  btnSynth = MakeToolButton("btnSynth", "Synth");
  btnTrackEditor = MakeToolButton("btnTrackEditor", "Track Editor");
  btnMain = MakeToolButton("btnMain", "Main");
  pmProj = new QMenu(this);
  pmProj->setObjectName("pmProj");
  btnMain->setMenu(pmProj);
  btnMain->setPopupMode(QToolButton::MenuButtonPopup);
  // The list is asked for anew at each opening, and through FHost, so a host set later is the one
  // that answers.
  connect(pmProj, &QMenu::aboutToShow, this, [this] {
    pmProj->clear();
    FHost->FillProjectsMenu(pmProj);
  });
  Row->addLayout(Tools);
  Row->addStretch(1);

  pnlTransport->setWidget(Body);
  addDockWidget(Qt::TopDockWidgetArea, pnlTransport);
  // Docking follows the transport: not while the song plays.
  connect(pnlTransport, &QDockWidget::topLevelChanged, this, [this](bool) { UpdateActionStates(); });

  auto* Panel2 = new QStatusBar(this);
  Panel2->setObjectName("Panel2");
  Panel2->setSizeGripEnabled(false);
  Panel2->setFixedHeight(18);
  lblProg = new QLabel(Panel2);
  lblProg->setObjectName("lblProg");
  Panel2->addWidget(lblProg, 1);
  setStatusBar(Panel2);

  connect(SBSongPos, &QScrollBar::valueChanged, this, [this](int V) { SongPosMoved(V); });
  // The filter notes whether a wind button is down, and the 150 ms timer repeats the wind from
  // that.
  btnFF->installEventFilter(this);
  btnRewind->installEventFilter(this);

  WaitPanel = new TWaitSyncPanel(this);
  WaitPanel->OnCancel = [this](TWaitSyncPanel*) { CancelWaitSync(); };

  // Neither timer starts here. InitializeForm starts this one; the status timer runs only while
  // work is in progress, started from this timer's tick and stopped by its own.
  NT_Timer = new QTimer(this);
  NT_Timer->setObjectName("NT_Timer");
  NT_Timer->setInterval(150);
  connect(NT_Timer, &QTimer::timeout, this, [this] { NTTimerTick(); });
  StatusTimer = new QTimer(this);
  StatusTimer->setObjectName("StatusTimer");
  StatusTimer->setInterval(50);
  connect(StatusTimer, &QTimer::timeout, this, [this] { StatusTimerTick(); });
}

// The name of the shown picture is kept as a property of the label, so asking for the same picture
// again costs no drawing. The timer relies on this, since it sets lights many times a second.
void TAForm_Main::SetLight(QLabel* Light, const char* Picture) {
  if (Light->property("picture").toString() == Picture) return;
  Light->setPixmap(LedPicture(Picture));
  Light->setProperty("picture", QString(Picture));
}

bool TAForm_Main::eventFilter(QObject* Watched, QEvent* Event) {
  // Comes before the tests on the watched object, so while the song waits for sync, ESC cancels
  // the wait whichever filtered object receives it.
  if (FWaitingSync && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    CancelWaitSync();
    return true;
  }
  // Notes the held state and lets the event go on to the base class, since swallowing it would
  // keep the button itself from working.
  if (Watched == btnFF || Watched == btnRewind) {
    bool& Held = Watched == btnFF ? FFFHeld : FRewindHeld;
    if (Event->type() == QEvent::MouseButtonPress) Held = true;
    if (Event->type() == QEvent::MouseButtonRelease) Held = false;
  }
  if (Watched == lblMeterKey && Event->type() == QEvent::MouseButtonDblClick) {
    if (QAction* A = Action("actActiveMeterKey")) A->trigger();
    return true;
  }
  if (Watched == pnlCPU && Event->type() == QEvent::MouseButtonRelease) {
    if (QAction* A = Action("actCPU")) A->trigger();
    return true;
  }
  return TVornaForm::eventFilter(Watched, Event);
}

// ---- Set-up -------------------------------------------------------------------

void TAForm_Main::InitializeForm() {
  // 1. A project file named on the command line.
  FAutosaveBusy = false;
  {
    // A path with blanks may arrive as several parameters, so they are joined again: "My" and
    // "Song.cmw" become "My Song.cmw". Other parameters beside the file would become part of the
    // name, and the existence test below then rejects it. The file is only remembered here and is
    // loaded in step 12.
    std::string Joined;
    for (const std::string& P : CommandLine) Joined += P + " ";
    QString Name = QString::fromStdString(Joined).trimmed();
    QFileInfo Info(Name);
    // The extension is compared exactly, letter case included.
    if (!Name.isEmpty() && Info.exists() && Info.isFile() &&
        (Name.endsWith(".cmw") || Name.endsWith(".cmc")))
      FCommandLineFile = Name.toStdString();
  }
  // 2.
  FAutosaveElapsed = 0;
  FAutosaveLastTime = FClock();
  FKeyboardShown = false;
  // While this is set, a change of the tempo percentage does not refresh the display. Step 8
  // clears it.
  FSettingUp = true;
  FClosing = false;
  // 3. The sequence window.
  RunCommand("CreateSequenceWindow");
  // 4.
  if (VornaApp) VornaApp->ApplyFPUSettings();
  // Comes before the settings and the new song are loaded, so the window already hears the events
  // they cause.
  BindSequencerEvents();
  // The project initializes its rack once, when it makes it.
  // 5.
  if (FSequencer && FSequencer->ProjSettings().Hidden88) StartAudioInput();
  // 6.
  LoopStartEdit->SetPartners(LoopStartEdit, LoopEndEdit);
  LoopEndEdit->SetPartners(LoopStartEdit, LoopEndEdit);
  LoopStartEdit->SetSequencer(FSequencer);
  LoopEndEdit->SetSequencer(FSequencer);
  // 7. The first timer tick turns the light off.
  FMidiLedLit = true;
  {
    SmallInt V = kDefaultLayoutValue;
    // The default is set again after a failed load, so whatever the call left in V is not used.
    if (!LoadLayoutValue(V)) V = kDefaultLayoutValue;
    FLayoutValue = V;
  }
  // 8.
  UpdateUndoMenu();
  FSettingUp = false;
  NT_Timer->start();
  // 9.
  if (FSequencer) FSequencer->LoadSettings();
  // 10.
  BuildSongReopenMenu();
  // 11.
  if (FTransport) FTransport->NewSong();
  // The new song has no file to remember, hence false. A file from the command line is loaded on
  // top of it in the next step, and reaches the song history only if the load succeeds.
  SongChanged(false);
  // 12.
  if (!FCommandLineFile.empty() && FTransport && FTransport->LoadProject(FCommandLineFile)) SongChanged(true);
  // 13. The MIDI-input road is open for the window's whole life.
  if (FClient) FMidiDestinationId = SoundEngineAddMidiDestination(FClient, MidiInCallback, this);
  // 14.
  if (FSequencer) {
    // From here on the song's notices can reach the window. FormDestroy takes the window off the
    // same list.
    InstallSequencerNoticePump(FSequencer);
    FSequencer->Controls()->AddControl(this);
    FOnNoticeList = true;
  }
  UpdateTransportState();
}

// The handlers hold a plain pointer to this window, so FormDestroy has to clear each of them; a
// new event bound here needs its line there as well. The first three do nothing once FClosing is
// set.
void TAForm_Main::BindSequencerEvents() {
  if (!FSequencer) return;
  if (VornaApp) FSequencer->SetRememberEditParams(VornaApp->RememberEditParams);
  FSequencer->OnSelectionChange = [this](TSequencer*) {
    if (!FClosing) RefreshAll();
  };
  FSequencer->OnBeginEdit = [this](TSequencer*) {
    if (!FClosing) RefreshDisplay();
  };
  FSequencer->OnSongLoaded = [this](TSequencer*) {
    if (!FClosing) SongChanged(false);
  };
  FSequencer->OnSyncWaitBegin = [this](TSequencer*) { ShowWaitSync(); };
  FSequencer->OnSyncWaitEnd = [this](TSequencer*) { HideWaitSync(); };
  // The wait keeps the GUI alive until a Start, a Continue or ESC ends it.
  FSequencer->SetSyncWaitHook([](TSequencer* S) {
    while (S->SyncWaiting()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  });
}

// Called when the song starts to wait for an outside start. Events keep being processed during the
// wait, so the size is fixed and the other windows are locked to keep the user from working on in
// the meantime. A second call during a wait changes nothing.
void TAForm_Main::ShowWaitSync() {
  if (FWaitingSync) return;
  FWaitingSync = true;
  setFixedSize(size());
  // The panel takes ESC anywhere in the program while it waits.
  WaitPanel->StartWaiting();
  ModalLock(true, false);
}

// Only tells the song to give up. Putting the window back is left to HideWaitSync, which is bound
// to the song's end-of-wait event.
void TAForm_Main::CancelWaitSync() {
  if (FSequencer && FSequencer->SyncWaiting()) FSequencer->CancelSync();
}

// Undoes ShowWaitSync and does nothing without a wait, so FormDestroy can call it in any state.
void TAForm_Main::HideWaitSync() {
  if (!FWaitingSync) return;
  ModalLock(false, false);
  WaitPanel->StopWaiting();
  // setFixedSize set the minimum and the maximum alike, so both limits have to be lifted before
  // the window can be resized again.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  FWaitingSync = false;
}

// Takes the window off everything that could still call it. The flag lets it run once, whether it
// is called ahead of time or by the destructor.
void TAForm_Main::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  // The timers stop first, so no tick comes in while the song and the rack are being detached.
  NT_Timer->stop();
  StatusTimer->stop();
  ProjectRack::CloseRack(FSynth);
  if (FSequencer) {
    FSequencer->Controls()->RemoveControl(this);
    FSequencer->OnSelectionChange = nullptr;
    FSequencer->OnBeginEdit = nullptr;
    FSequencer->OnSongLoaded = nullptr;
    FSequencer->OnSyncWaitBegin = nullptr;
    FSequencer->OnSyncWaitEnd = nullptr;
    FSequencer->SetSyncWaitHook(nullptr);
  }
  // Called directly because the event that would normally do it has just been cleared.
  HideWaitSync();
  FOnNoticeList = false;
  if (FAudioInputOn) StopAudioInput();
  // An id of 0 means that no destination was added.
  if (FClient && FMidiDestinationId) SoundEngineRemoveMidiDestination(FClient, FMidiDestinationId);
  FMidiDestinationId = 0;
  FClosing = true;
  // Saved unless the application has remembering switched off; without an application object it is
  // saved too.
  if (!VornaApp || VornaApp->REMEMBERLAYOUT) SaveLayoutValue(FLayoutValue);
  if (FKeyboardForm) delete FKeyboardForm.data();
}

// Closing hides the window and detaches nothing: timers, song events and MIDI input go on until
// FormDestroy. A refusal from the song ignores the event, and the window stays visible.
void TAForm_Main::closeEvent(QCloseEvent* Event) {
  // The close query asks the song only when the window is its own judge.
  if (FAskOnClose && !FClosing && FTransport && !FTransport->CheckCanReplaceSong()) {
    Event->ignore();
    return;
  }
  if (FKeyboardForm) FKeyboardForm->hide();
  // The window is hidden; the project stays open.
  Event->accept();
  hide();
}

void TAForm_Main::changeEvent(QEvent* Event) {
  // The event comes on losing activation as well, so the second test lets the host hear only of
  // this window becoming the active one.
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) {
    update();
    FHost->SetActive();
  }
  TVornaForm::changeEvent(Event);
}

void TAForm_Main::resizeEvent(QResizeEvent* Event) {
  TVornaForm::resizeEvent(Event);
  RefreshDisplay();
}

// Answers true for each message, including those it does not act on.
bool TAForm_Main::HandleAppMessage(const TQNMessage& Message) {
  switch (Message.Msg) {
    case kSENotifyRestarted:
    case kSENotifyDriverChanged:
    case kSENotifySetupConfirmed: update(); break;
    case 1561:
      if (FSequencer) FSequencer->Tracks()->LoadAllInstrumentNames();
      RefreshDisplay();
      break;
    default: break;
  }
  return true;
}

// Queues the message for the window's own thread and returns at once, which is how the MIDI-input
// thread hands over a received stop. The guarded pointer turns the call into nothing if the window
// is gone by the time it runs.
void TAForm_Main::PostWindowMessage(Integer Message) {
  QPointer<TAForm_Main> Self(this);
  QMetaObject::invokeMethod(
      this,
      [Self, Message] {
        if (Self) Self->HandleNotice(Message, 0, 0);
      },
      Qt::QueuedConnection);
}

// The common entry for the song's notices and for messages posted by PostWindowMessage. The second
// and third arguments are not used.
void TAForm_Main::HandleNotice(Integer Message, Integer, Integer) {
  if (FClosing) return;
  switch (Message) {
    case kNoticeOptionsApplied:
      if (VornaApp) VornaApp->ApplyFPUSettings();
      ProjectRack::ApplyCPUGuardSettings(FSynth);
      RefreshDisplay();
      break;
    case kNoticeLocatorsChanged: RefreshDisplay(); break;
    case kNoticePositionMoved: UpdatePositionDisplay(); break;
    case kNoticeTransportChanged: UpdateTransportState(); break;
    case kMsgColorsChanged: RefreshDisplay(); break;
    case kMsgDeferredMidiStop:
      if (FTransport) FTransport->StopReceived();
      break;
    default: break;
  }
}

// ---- Song and displays --------------------------------------------------------

QString TAForm_Main::SongFileName() const {
  return FSequencer ? AnsiToQString(FSequencer->FileName()) : QString();
}

// Brings the whole window in line with a song that was just made or loaded. AddToHistory is true
// where a named file was opened, as from the command line or the reopen menu, and false for a new
// song or the song's own loaded event.
void TAForm_Main::SongChanged(bool AddToHistory) {
  if (!FSequencer) return;
  if (VornaApp) VornaApp->ApplyFPUSettings();
  ProjectRack::SetRendering(FSynth, FSequencer->ProjSettings().AudioOutEnabled != 0);
  setWindowTitle(SongFileName());
  aeTempoPercent->SetValue(FSequencer->TempoPercentage());
  UpdatePositionDisplay();
  if (AddToHistory) FHost->AddToSongHistory(FSequencer->FileName());
  btnLoopOn->setChecked(FSequencer->LoopOn());
  // The loop state is shown twice, on the bar's button and on the menu action, so both are set
  // together.
  if (QAction* A = Action("actLoop")) A->setChecked(FSequencer->LoopOn());
  LoopStartEdit->ShowCurrent();
  LoopEndEdit->ShowCurrent();
  // A song that has just been made or loaded counts as having no unsaved changes.
  FSequencer->SetModified(false);
  ReloadInstrumentNames();
  RefreshDisplay();
  FHost->RefreshMainWindow();
  RefreshDisplay();
  UpdateTransportState();
}

void TAForm_Main::ReloadInstrumentNames() {
  if (FSequencer) FSequencer->Tracks()->LoadAllInstrumentNames();
}

void TAForm_Main::UpdatePositionDisplay() {
  if (!FSequencer || FClosing || !pnlTransport->widget()) return;
  TAppLockGuard Lock;
  Integer Tick = FSequencer->PlayPositionTick();
  // Without the blocker, moving the bar would come back through SongPosMoved as a locate, and
  // merely showing the position would make the song jump. A tick at or beyond the maximum leaves
  // the bar where it was.
  if (Tick < SBSongPos->maximum()) {
    QSignalBlocker B(SBSongPos);
    SBSongPos->setValue(Tick);
  }
  PosPanel->setText(QString::fromStdString(PositionText(FSequencer, Tick)));
  // Showing the tempo never writes it back: SetValue fires no change.
  if (FTransport) aeTempo->SetValue(RoundToInt(FTransport->CurrentTempo()));
  pnlSMPTE->setText(QString::fromStdString(Trim(MsToTimeStr(TicksToMilliseconds(Tick, FSequencer)))));
}

void TAForm_Main::RefreshDisplay() {
  if (FClosing) return;
  update();
  // A locator box may hold no bar yet, and bars count from 1, so it is lifted to bar 1 before its
  // ranges are checked.
  for (TTimeEdit* E : {LoopStartEdit, LoopEndEdit}) {
    if (E->Bar() < 1) E->SetBar(1);
    E->CheckRanges();
  }
  UpdateMeterKeyLabel();
}

void TAForm_Main::UpdateMeterKeyLabel() {
  if (!FSequencer) return;
  lblMeterKey->setText(AnsiToQString(FSequencer->MeterKeys()->DescribeBar(FSequencer->PlayPositionTick())));
}

void TAForm_Main::UpdateSongLength() {
  if (!FSequencer) return;
  Integer End = SongEndTick(FSequencer);
  // An empty song keeps the former maximum. Lowering the maximum can move the bar's value, so
  // signals are blocked here too, or the song would be located. A page is eight times the TPQN:
  // 3840 ticks at 480.
  if (End > 0) {
    QSignalBlocker B(SBSongPos);
    SBSongPos->setMaximum(End);
    SBSongPos->setPageStep(8 * FSequencer->TPQN());
  }
}

// The fuller refresh, for edits that may change the song's length or its undo history;
// RefreshDisplay alone covers neither.
void TAForm_Main::RefreshAll() {
  UpdateSongLength();
  UpdateUndoMenu();
  RefreshDisplay();
}

void TAForm_Main::UpdateUndoMenu() {
  QAction* Undo = Action("actUndo");
  QAction* Redo = Action("actRedo");
  QAction* Clear = Action("actClearUndos");
  if (!Undo || !FTransport) return;
  // Index is the entry that undo would take back, and the one after it is what redo would bring
  // again. With three entries and Index 1, undo names entry 1 and redo entry 2. At Index 2 the
  // count equals Index + 1 and redo is off; an empty history (-1 and 0) turns off both.
  Integer Index = FTransport->UndoIndex();
  Integer Count = FTransport->UndoCount();
  if (Index < 0) {
    Undo->setEnabled(false);
    Undo->setText("Nothing to undo");
  } else {
    Undo->setEnabled(true);
    Undo->setText(QString("Undo ") + QString::fromStdString(FTransport->UndoDescription(Index)));
  }
  if (Count == Index + 1) {
    Redo->setEnabled(false);
    Redo->setText("Redo");
  } else {
    Redo->setEnabled(true);
    Redo->setText(QString("Redo ") + QString::fromStdString(FTransport->UndoDescription(Index + 1)));
  }
  Clear->setText(QString("Clear Undos ( %1 )").arg(Count));
  Clear->setEnabled(Count > 0);
}

void TAForm_Main::UpdateTransportButtons() {
  if (!FSequencer || !FTransport) return;
  bool Playing = FSequencer->Playing(), Recording = FSequencer->Recording();
  bool Paused = FTransport->Paused(), Rew = FTransport->Rewinding(), FF = FTransport->FastForwarding();
  // The checks are not exclusive: while recording, play and record are both down, and pause is
  // shown from the transport's own answer.
  struct {
    const char* Name;
    bool On;
  } States[] = {
      {"actPlay", Playing || Recording},
      {"actRecord", Recording},
      {"actRewind", Rew},
      {"actFastForward", FF},
      {"actPause", Paused},
      {"actStop", FSequencer->Stopped()},
  };
  for (auto& S : States)
    if (QAction* A = Action(S.Name)) A->setChecked(S.On);
}

// Holds back the actions that must not run while the song plays. It sets their enabled state
// outright, so it has to run after a binding changes as well as after the transport does.
void TAForm_Main::UpdateActionStates() {
  bool Playing = FSequencer && FSequencer->Playing();
  for (const char* Name : {"actImportMidiFile", "actTimebase", "actProjectOptions", "actSynthSettings"}) {
    QAction* A = Action(Name);
    if (!A) continue;
    // The time base action counts as bound without a command; the other three also need one under
    // their name.
    bool Bound = std::string(Name) == "actTimebase" || HasCommand(Name);
    A->setEnabled(!Playing && Bound);
  }
  // The transport bar docks and undocks only while the song is stopped.
  pnlTransport->setFeatures(Playing ? QDockWidget::NoDockWidgetFeatures
                                    : QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void TAForm_Main::UpdateTransportState() {
  if (!FSequencer) return;
  bool AudioIn = FSequencer->ProjSettings().Hidden88 != 0;
  if (QAction* A = Action("actAudioIn")) A->setChecked(AudioIn);
  // Only the dark state is set here. While audio input is on, the timer drives the light.
  if (!AudioIn) SetLight(imgAudioIn, "XLEDBLACK");
  UpdateTransportButtons();
  UpdateActionStates();
  pnlTransport->setWindowTitle("Transport - " + SongFileName());
  UpdateSongLength();
}

// Without a rack the load is 0 and the panel reads "CPU:0.0%". The normal colours are taken from
// the window's palette each time, so the red of an overload goes away once the guard is back under
// its limit.
void TAForm_Main::ShowCPULoad() {
  bool Overloaded = false;
  Single Load = ProjectRack::CPULoad(FSynth, Overloaded);
  pnlCPU->setText(QString("CPU:") + QString::number(double(Load), 'f', 1) + "%");
  QPalette P = pnlCPU->palette();
  P.setColor(QPalette::Window, Overloaded ? QColor(Qt::red) : palette().color(QPalette::Button));
  P.setColor(QPalette::WindowText, Overloaded ? QColor(Qt::white) : palette().color(QPalette::ButtonText));
  pnlCPU->setPalette(P);
  pnlCPU->setProperty("overloaded", Overloaded);
}

void TAForm_Main::BuildSongReopenMenu() {
  miReopen->clear();
  std::vector<std::string> History = FHost->SongHistory();
  for (size_t I = 0; I < History.size(); ++I) {
    QString Path = AnsiToQString(History[I]);
    QFileInfo Info(Path);
    // Raised to capitals, so letter case does not matter here: "song.cmw" gives ".CMW" and is
    // listed. Files that no longer exist or have another extension are left out of the menu but
    // stay in the history.
    QString Ext = "." + Info.suffix().toUpper();
    if (!Info.exists() || (Ext != ".CMC" && Ext != ".CMW")) continue;
    QAction* A = miReopen->addAction(Path);
    // The index keeps the names apart within one menu, even when two items draw the same random
    // number.
    A->setObjectName(QString("mirSongHistoryItem%1x%2zovx").arg(QRandomGenerator::global()->bounded(1000)).arg(I));
    A->setStatusTip("Re-open this project");
    A->setToolTip("Re-open this project");
    // The path is captured by value because the history list is gone by the time the item is
    // chosen.
    connect(A, &QAction::triggered, this, [this, Path] { ReopenSong(Path); });
  }
}

void TAForm_Main::ReopenSong(const QString& FileName) {
  std::string Name = QStringToAnsi(FileName).substr(0, 255);
  if (FTransport && FTransport->LoadProject(Name)) SongChanged(true);
}

void TAForm_Main::BuildWindowMenu() {
  // The window menu also holds fixed items, so just the ones added last time are taken out, as
  // noted in FWindowItems. The button's menu holds nothing else and is simply cleared.
  for (QAction* A : FWindowItems) {
    miWindow->removeAction(A);
    A->deleteLater();
  }
  FWindowItems.clear();
  pmWindows->clear();
  QAction* Sep = miWindow->addSeparator();
  FWindowItems.push_back(Sep);
  for (Integer I = 0; I < MDIChildCountOwned(); ++I) {
    TVornaForm* Child = MDIChildOwnedAt(I);
    for (QMenu* M : {miWindow, pmWindows}) {
      QAction* A = M->addAction(Child->windowTitle());
      A->setStatusTip("Open this window");
      A->setData(I + 1);
      // The item keeps the child's number rather than a pointer, so a child that was deleted while
      // the menu existed is not touched. The lookup happens on choosing, and a null answer does
      // nothing.
      connect(A, &QAction::triggered, this, [this, I] {
        if (TVornaForm* C = MDIChildOwnedAt(I)) C->show();
      });
      if (M == miWindow) FWindowItems.push_back(A);
    }
  }
}

// ---- Editing boxes ------------------------------------------------------------

void TAForm_Main::TempoBoxChanged() {
  if (!FSequencer) return;
  // Tempo events hold the BPM times 100, so 120.5 in the box is stored as 12050. The change goes
  // to the tempo in force at the play position, and the tempo map has to be rebuilt afterwards for
  // times to follow it.
  SetTempoAtOrBefore(FSequencer, FSequencer->PlayPositionTick(), RoundToInt(Single(aeTempo->Value() * 100.0)));
  FSequencer->RecalcTempoMap();
  RefreshDisplay();
}

void TAForm_Main::TempoPercentChanged() {
  if (!FSequencer) return;
  FSequencer->SetTempoPercentage(aeTempoPercent->IntValue());
  FSequencer->RecalcTempoMap();
  if (!FSettingUp) RefreshDisplay();
}

void TAForm_Main::SongPosMoved(int Value) {
  if (!FTransport) return;
  // Reached when the user moves the bar, since the display updates block its signal. Notes
  // sounding at the old place would miss their note-offs after the jump, so they are silenced once
  // the locate is done.
  FTransport->Locate(true, Single(Value));
  FTransport->AllNotesOff();
}

// ---- Timers -------------------------------------------------------------------

void TAForm_Main::NTTimerTick() {
  // The steps below need a song, so without one the tick does nothing, autosave included.
  if (FClosing || !FSequencer) return;
  // 1.
  if (FTransport && !FTransport->WorkInProgress().empty() && !StatusTimer->isActive()) StatusTimer->start();
  // 2.
  AutosaveStep();
  // 3. Wind repeat while the button is held.
  if (FFFHeld) Action("actFastForward")->trigger();
  // A held button triggers its action again on each tick, about six times a second at 150 ms.
  if (FRewindHeld) Action("actRewind")->trigger();
  // 4.
  ProjectRack::PeriodicRefresh(FSynth);
  ShowCPULoad();
  // 5. A flicker while audio input is on, not a level.
  if (FSequencer->ProjSettings().Hidden88) {
    // A random number from 0 to 1 is above 0.3 in about seven of ten ticks, so the light is red
    // most of the time.
    FAudioLedLit = QRandomGenerator::global()->generateDouble() > 0.3;
    SetLight(imgAudioIn, FAudioLedLit ? "XLEDRED" : "XLEDBLACK");
  }
  // 6.
  if (FMidiInputSeen.exchange(false)) {
    // The exchange reads and clears the flag in one step, so input arriving meanwhile is kept for
    // the next tick. The light stays on until a tick finds no new input.
    SetLight(imgMidiIn, "XLEDLIME");
    FMidiLedLit = true;
  } else if (FMidiLedLit) {
    FMidiLedLit = false;
    SetLight(imgMidiIn, "XLEDBLACK");
  }
}

void TAForm_Main::AutosaveStep() {
  if (!VornaApp || !VornaApp->Autosave || FAutosaveBusy) return;
  // The question below runs an event loop of its own, in which the timer goes on ticking. The flag
  // keeps those ticks from asking again or starting a second save.
  FAutosaveBusy = true;
  Cardinal Now = FClock();
  FAutosaveElapsed += Now - FAutosaveLastTime;
  FAutosaveLastTime = Now;
  // AutoSaveTime is in minutes: 5 gives 300000 ms. While the song plays, the elapsed time goes on
  // growing, so an overdue save comes on the first tick after it stops.
  if (Cardinal(VornaApp->AutoSaveTime) * 60000u < FAutosaveElapsed && !FSequencer->Playing()) {
    // Cleared before the question is asked, so a refusal waits for another full interval rather
    // than asking again at the next tick.
    FAutosaveElapsed = 0;
    bool Go = !VornaApp->xAutoSavePrompt || ShowConfirmation("Autosave timeout . Proceed ?");
    if (Go && FTransport) {
      FHost->PauseEngineClient();
      FTransport->Autosave(VornaApp->AutoSavePowerSafe);
      FHost->ResumeEngineClient();
    }
  }
  FAutosaveBusy = false;
}

// Polls the transport every 50 ms while work goes on. When the description is empty it shows
// "Done" and stops itself; the next tick of the other timer that finds work starts it again.
void TAForm_Main::StatusTimerTick() {
  std::string Work = FTransport ? FTransport->WorkInProgress() : std::string();
  if (!Work.empty()) {
    lblProg->setText("Working ... " + AnsiToQString(Work));
  } else {
    lblProg->setText("Done");
    StatusTimer->stop();
  }
}

// ---- Input roads --------------------------------------------------------------

void TAForm_Main::MidiInData(const TSoundEngineMidiRecord& Record) {
  if (FClosing) return;
  // One message may give no event, one or several, depending on the decoder. The activity flag
  // below is set in each case, so the light also shows messages that the decoder drops.
  FDecoder(Record.Message, Record.Port,
           [this](const TEventRecord& E, Integer Port) { MidiInputEvent(E, Port); });
  FMidiInputSeen.store(true);
}

void TAForm_Main::MidiInputEvent(const TEventRecord& Event, Integer Port) {
  // A song without tracks ignores all input, sync messages included.
  if (!FSequencer || !FTransport || FSequencer->Tracks()->Count() == 0) return;
  const TProjSettings& S = FSequencer->ProjSettings();
  // With this clock source the song follows outside sync. Song position, clock, start, continue
  // and stop are used up here and do not reach a track or the rack. With another source they go on
  // like other events.
  if (S.ClockSource == 1) {
    switch (Event.Kind) {
      case 242: FTransport->SongPositionReceived(Event.Data2); return;
      case 248: FTransport->MidiClockReceived(); return;
      case 250: {
        // The transport is started at once, on the MIDI-input thread, to keep the timing. Widgets
        // may be touched only on the GUI thread, so the refresh is queued.
        FTransport->StartReceived();
        QPointer<TAForm_Main> Self(this);
        QMetaObject::invokeMethod(this, [Self] { if (Self) Self->RefreshDisplay(); }, Qt::QueuedConnection);
        return;
      }
      case 251: {
        FTransport->ContinueReceived();
        QPointer<TAForm_Main> Self(this);
        QMetaObject::invokeMethod(this, [Self] { if (Self) Self->update(); }, Qt::QueuedConnection);
        return;
      }
      // A stop is handled on the GUI thread, so it is posted and reaches the transport through
      // HandleNotice.
      case 252: PostWindowMessage(kMsgDeferredMidiStop); return;
      default: break;
    }
  }
  TEventRecord E = Event;
  // The decoder's time is replaced by the song's play position, so that recorded events land on
  // song ticks.
  E.Time = FSequencer->PlayPositionTick();
  switch (S.MidiInMode) {
    case 1: {
      // Only the current track is asked, and its channel and port settings are not looked at.
      TSequencerTrack* T = FSequencer->Tracks()->CurrentTrack();
      if (T && T->CanMidiIn()) FTransport->MidiInput(T, E);
      break;
    }
    case 2:
      for (Integer I = 0; I < FSequencer->Tracks()->Count(); ++I) {
        TSequencerTrack* T = FSequencer->Tracks()->GetTrack(I);
        if (!T->CanMidiIn()) continue;
        // A 0 stands for any channel or any port: a track with channel 0 and port 2 takes all
        // channels from port 2. One event can go to several tracks.
        if ((T->InChannel() == 0 || T->InChannel() == E.Channel) && (T->InPort() == 0 || T->InPort() == Port))
          FTransport->MidiInput(T, E);
      }
      break;
    case 3: ProjectRack::RouteMidiEvent(FSynth, E.Kind, E.Data1, E.Data2, E.Channel); break;
    default: break;
  }
}

// Runs for each block while the audio destination is registered: the rack gets it to play and the
// song's recorder gets the same block.
void TAForm_Main::AudioInData(const TSoundEngineAudioBlock& Block) {
  if (FClosing) return;
  ProjectRack::WriteAudioInput(FSynth, Block);
  if (FSequencer) FSequencer->FeedAudioRecorder(Block);
}

// The rack is switched to input before the destination is added, so it is ready when the first
// block comes. StopAudioInput goes the other way round. A second call changes nothing, and the
// answer is true in each case.
bool TAForm_Main::StartAudioInput() {
  if (FAudioInputOn) return true;
  ProjectRack::SetAudioInput(FSynth, true);
  if (FClient) FAudioDestinationId = SoundEngineAddAudioDestination(FClient, AudioInCallback, this);
  FAudioInputOn = true;
  return true;
}

void TAForm_Main::StopAudioInput() {
  if (!FAudioInputOn) return;
  if (FClient && FAudioDestinationId) SoundEngineRemoveAudioDestination(FClient, FAudioDestinationId);
  FAudioDestinationId = 0;
  ProjectRack::SetAudioInput(FSynth, false);
  FAudioInputOn = false;
}

// The engine client is paused while the destination is taken out and put back. Input returns only
// if the song's setting still asks for it, so this also serves to apply a setting that was
// switched off.
void TAForm_Main::RestartAudioInput() {
  FHost->PauseEngineClient();
  StopAudioInput();
  if (FSequencer && FSequencer->ProjSettings().Hidden88) StartAudioInput();
  FHost->ResumeEngineClient();
  ProjectRack::SyncSampleRate(FSynth);
}
