/*
 * Shows a rack as panels on a scrolling canvas, with the links between cards drawn under them and
 * menus to insert, edit and connect cards. The rack owns the slots and cards; this window makes
 * one panel per slot and stores its pointer in both slot and card, so those pointers must be
 * cleared before a panel goes. After a change to the set of cards, SyncPanels brings the panels
 * back in line. Painting the links also fills the rack's hit list, which later mouse presses
 * search. Changes that count as song edits are reported through RackEdited.
 */
#include "rack/ui/rackwindow.h"

#include "rack/ui/monitorwindows.h"
#include "rack/ui/rackwindows.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <thread>
#include <QRegularExpression>

#include "foundation/app/audioimages.h"
#include "foundation/app/searchpaths.h"
#include "foundation/app/vornacolors.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "rack/rack/cardfiles.h"
#include "rack/vst/vstcrash.h"
#include "rack/vst/vstscan.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/qnforms.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/rackdialogs.h"
#include "rack/ui/tonecellprops.h"
#include "rack/ui/vsteditor.h"
#include "rack/ui/writetotrack.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

// One entry of the insert menu: a caption, an optional hint, and either
// children (a submenu), a path menu number, or nothing (a built-in card).
struct TMenuEntry {
  const char* Caption;
  const char* Hint = nullptr;
  std::vector<TMenuEntry> Children = {};
  // -1 means no path menu. 0 to 5 index FPathMenus and the hint and kind tables below.
  int PathMenu = -1;
  // The object name to use instead of one made from the caption. The two "TCD" and two "VST" menus
  // need it, since their captions alone would give equal names.
  const char* Name = nullptr;
};

// Keeps ASCII letters and digits only: prefix "mn" with "Chrs/Flange" gives "mnChrsFlange". Equal
// captions give equal names, as with the two Clarinet items.
QString ItemName(const char* Prefix, const QString& Caption) {
  QString N = Caption;
  N.remove(QRegularExpression("[^A-Za-z0-9]"));
  return QString::fromLatin1(Prefix) + N;
}

std::vector<TMenuEntry> Items(std::initializer_list<const char*> Captions) {
  std::vector<TMenuEntry> R;
  // The braces make an entry with just a caption; the other fields keep their defaults, which
  // stands for a built-in card.
  for (const char* C : Captions) R.push_back({C});
  return R;
}

// The three tables share one index with FPathMenus and with the numbers stored in the menu items,
// so a change of order in one must be made in all.
const char* const kPathHints[6] = {
    "Load a Tonecell Instrument", "Load a Tonecell Effect", "Load a VST Instrument",
    "Load a VST Effect", "Load a Tonecell Design Instrument", "Load a Tonecell Design Effect"};
const char* const kNoPathHints[6] = {
    "No paths defined for Tonecell Instruments . Define paths in Application Options.",
    "No paths defined for Tonecell Effects . Define paths in Application Options.",
    "No paths defined for VST Instruments . Define paths in Application Options.",
    "No paths defined for VST Effects . Define paths in Application Options.",
    "No paths defined for Tonecell Design Instruments . Define paths in Application Options.",
    "No paths defined for Tonecell Design Effects . Define paths in Application Options."};
const Byte kPathKinds[6] = {pkSynthInstr, pkSynthFX, pkVSTInstr, pkVSTFX, pkTCDInstr, pkTCDFX};

// Card libraries are shared objects here; the stored names keep ".dll".
QStringList PathExtensions(int Menu) {
  // Menus 0 to 3 hold libraries, 4 and 5 designs. The order counts: InsertFromPath tries ".dll"
  // before ".so" in each folder.
  return Menu <= 3 ? QStringList{".dll", ".so"} : QStringList{".tcd"};
}

constexpr int kItemsPerColumn = 26;

}  // namespace

// ---- Paint box -------------------------------------------------------------------

TRackPaintBox::TRackPaintBox(TAForm_Synth* Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
  setObjectName("pbSynth");
}

// The painter is valid for this event only; the form draws with it and must not keep it.
void TRackPaintBox::paintEvent(QPaintEvent*) {
  QPainter P(this);
  FForm->pbSynthPaint(P);
}

void TRackPaintBox::mousePressEvent(QMouseEvent* e) { FForm->pbSynthMouseDown(e); }

// ---- Window ----------------------------------------------------------------------

TAForm_Synth::TAForm_Synth(TSynth* Rack, TVornaForm* Owner)
    : TRackFormOf<TSequencerMDIForm>(Owner), FSynth(Rack) {
  // Depends on the application setting; without an application object the window stays as the base
  // made it.
  if (VornaApp && !VornaApp->MDISynth) MakeTopLevel();
  setObjectName("TAForm_Synth");
  setWindowTitle(QStringLiteral("Synth"));
  // The plug-in cards of this rack open their editors in windows of ours.
  InstallVSTEditorWindows();
  // Gives the base the same rack as FSynth, so that Rack() does not fall back on the song's.
  SetRack(Rack);
  pnlSynth = new QWidget(this);
  pnlSynth->setObjectName("pnlSynth");
  setCentralWidget(pnlSynth);
  auto* L = new QVBoxLayout(pnlSynth);
  L->setContentsMargins(0, 0, 0, 0);
  L->setSpacing(0);
  Panel9 = new QWidget(pnlSynth);
  Panel9->setObjectName("Panel9");
  auto* T = new QHBoxLayout(Panel9);
  T->setContentsMargins(2, 2, 2, 2);
  btnLoadSynthConfig = new QToolButton(Panel9);
  btnLoadSynthConfig->setObjectName("btnLoadSynthConfig");
  btnLoadSynthConfig->setText(QStringLiteral("Open"));
  btnLoadSynthConfig->setToolTip(QStringLiteral("Open a synth configuration file"));
  btnSaveSynthConfig = new QToolButton(Panel9);
  btnSaveSynthConfig->setObjectName("btnSaveSynthConfig");
  btnSaveSynthConfig->setText(QStringLiteral("Save"));
  btnSaveSynthConfig->setToolTip(QStringLiteral("Save the synth configuration to a template"));
  T->addWidget(btnLoadSynthConfig);
  T->addWidget(btnSaveSynthConfig);
  T->addStretch(1);
  L->addWidget(Panel9);
  SBSynth = new QScrollArea(pnlSynth);
  SBSynth->setObjectName("SBSynth");
  // The canvas keeps its own size and the scroll bars follow from it; GrowCanvas enlarges it when
  // panels need room.
  SBSynth->setWidgetResizable(false);
  pbSynth = new TRackPaintBox(this, nullptr);
  SBSynth->setWidget(pbSynth);
  L->addWidget(SBSynth, 1);
  pbSynth->resize(1200, 900);
  // The shaded background is placed relative to the visible part, so a scroll has to repaint the
  // canvas and not just shift the old pixels.
  connect(SBSynth->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { pbSynth->update(); });
  connect(SBSynth->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { pbSynth->update(); });
  connect(btnLoadSynthConfig, &QToolButton::clicked, this, [this] {
    // The slider stands for a link of the old configuration, so it goes before a new one is
    // loaded.
    FreeLinkGainSlider();
    FSynth->LoadConfigDialog();
    // Loading changes the slots; this makes the new panels and drops the old ones.
    SyncPanels();
    RepaintNow();
  });
  connect(btnSaveSynthConfig, &QToolButton::clicked, this, [this] {
    FSynth->SaveConfigDialog();
    RepaintNow();
  });
  BuildMenus();
  resize(640, 420);
}

// The order matters: the panels go first, then the pointers to them in slots and cards, then the
// rack's ties to this window. OnDestroyed comes last, when the rack no longer refers to the
// window.
TAForm_Synth::~TAForm_Synth() {
  Unbind();
  FreeLinkGainSlider();
  // The panels ask this window for the card window as they go: let them go
  // while it is whole.
  for (TToneCellPanel* P : pbSynth->findChildren<TToneCellPanel*>()) delete P;
  // The rack outlives this window. A panel pointer left behind would send a card's next change
  // notice into freed memory, and would keep a later window from making its own panel.
  if (FSynth) {
    for (Integer i = 0; i < FSynth->CardCount(); ++i)
      if (TToneCellSlot* S = FSynth->SlotAt(i)) {
        S->Panel = nullptr;
        if (TToneCell* C = CardOf(S->Card)) {
          C->FPanelHandle = nullptr;
          C->FPanelNotify = {};
        }
      }
    // The observer carries this window's address, so it has to be unset before the window is gone.
    FSynth->SetParamObserver({});
    FSynth->ClearLinkHitList();
    FSynth->RackWindowClosed();
  }
  if (OnDestroyed) OnDestroyed(this);
}

void TAForm_Synth::InitView() {
  TSequencerMDIForm::InitView();
  // The lambda captures nothing; the window comes back through Data, which is the second member,
  // this.
  FSynth->SetParamObserver({[](void* Data, Integer Msg, TToneCell* Card, Single, Integer, Integer) {
                              static_cast<TAForm_Synth*>(Data)->RackEvent(Msg, Card);
                            },
                            this});
  FSynth->ApplySettings(FSynth->Settings());
  SyncPanels();
  BuildPathMenus();
  RepaintPanels();
  // Ends at the top. Where the bar has room to move, the jump also fires its change signal and so
  // repaints the canvas.
  SBSynth->verticalScrollBar()->setValue(500);
  SBSynth->verticalScrollBar()->setValue(0);
}

void TAForm_Synth::OptionsChanged() {
  TSequencerMDIForm::OptionsChanged();
  BuildPathMenus();
  RepaintNow();
}

void TAForm_Synth::UpdateDisplay() {
  TSequencerMDIForm::UpdateDisplay();
  // Works on a copy of the palette, so its other colours are kept.
  QPalette Pal = SBSynth->palette();
  Pal.setColor(QPalette::Window, EnvColor(ecSynthBackground));
  SBSynth->setPalette(Pal);
  pbSynth->update();
}

const QImage* TAForm_Synth::BackgroundPicture() {
  // Null means no wallpaper: no file named, a picture of another type, or an empty image. The
  // painter then falls back to the shade or the plain colour. The picture still belongs to the
  // application.
  if (!VornaApp || !VornaApp->Images || VornaApp->Images->FileName.empty()) return nullptr;
  auto* Pic = dynamic_cast<TQNPicture*>(VornaApp->Images->Picture.get());
  return Pic && !Pic->Image.isNull() ? &Pic->Image : nullptr;
}

void TAForm_Synth::RepaintNow() {
  SBSynth->viewport()->update();
  pbSynth->update();
  TSequencerMDIForm::RepaintNow();
}

// A change of a card's design is the one event handled here: the song's tracks are refreshed for
// it. The result is 1 for every code.
Integer TAForm_Synth::RackEvent(Integer Code, TToneCell*) {
  if (Code == kCardMsgDesignChanged) SongRefreshTracks(Sequencer());
  return 1;
}

void TAForm_Synth::RepaintPanels() {
  FSynth->RepaintPanels();
  for (TToneCellPanel* P : pbSynth->findChildren<TToneCellPanel*>()) P->update();
  pbSynth->update();
}

void TAForm_Synth::RefreshMenuStyle() {
  // Items added at run time are drawn by the same style as the others.
  for (QMenu* M : {pmToneCells, pmSynths, pmHotSpots}) M->ensurePolished();
}

void TAForm_Synth::showEvent(QShowEvent* e) {
  TSequencerMDIForm::showEvent(e);
  RepaintPanels();
}

void TAForm_Synth::closeEvent(QCloseEvent* e) {
  TSequencerMDIForm::closeEvent(e);
  // The base may refuse the close, and then the window must stay. Deletion waits for the event
  // loop, because this event is still running in the window.
  if (e->isAccepted()) deleteLater();
}

// ---- Menus -----------------------------------------------------------------------

void TAForm_Synth::BuildMenus() {
  pmToneCells = new QMenu(this);
  pmToneCells->setObjectName("pmToneCells");
  BuildCardMenu();

  pmHotSpots = new QMenu(this);
  pmHotSpots->setObjectName("pmHotSpots");
  auto* Del = pmHotSpots->addAction(QStringLiteral("Delete Connection"));
  Del->setObjectName("miDeleteConnection");
  auto* Scope = pmHotSpots->addAction(QStringLiteral("Oscilloscope"));
  Scope->setObjectName("miLinkOscilloscope");
  Scope->setStatusTip(QStringLiteral("Displays oscilloscope for connection source channel audio"));
  auto* Stream = pmHotSpots->addAction(QStringLiteral("Stream To Disk"));
  Stream->setObjectName("miLinkStreamToDisk");
  // Reads FLinkPoint when the item is chosen, not now. pbSynthMouseDown stores the clicked point
  // there before it opens this menu.
  connect(Scope, &QAction::triggered, this, [this] { FSynth->ScopeLink(FLinkPoint.x(), FLinkPoint.y()); });
  connect(Stream, &QAction::triggered, this,
          [this] { FSynth->StreamLinkToDisk(FLinkPoint.x(), FLinkPoint.y()); });
  connect(Del, &QAction::triggered, this, [this] {
    // The point is looked up again by the rack, and nothing is marked as edited unless a link was
    // really removed.
    if (FSynth->Disconnect(FLinkPoint.x(), FLinkPoint.y())) {
      RackEdited();
      if (FCardWindow && FCardWindow->isVisible() && FCardWindow->CardRef()) FCardWindow->SetCard();
      pbSynth->update();
    }
  });

  pmSynths = new QMenu(this);
  pmSynths->setObjectName("pmSynths");
  // Path menus 2 to 5 get their places in this tree; 0 and 1 are made further down, under Insert.
  // STK repeats Clarinet from Wind, and both items insert the same card.
  const std::vector<TMenuEntry> Menu = {
      {"Instr", nullptr,
       {{"Testing"},
        {"Audio", nullptr,
         {{"Audiocard", "Audio input and audio file playback card"}, {"SoundIn", "Audio input router"}}},
        {"Drum", nullptr,
         {{"Hi-Hat"},
          {"RTDrum", "Basic sine drums"},
          {"MonoKick"},
          {"MonoNoise"},
          {"MonoNoise2"},
          {"Mesh2D", "2D Mesh Percussion"},
          {"Shakers", "Shakers and blips"},
          {"BandedWG", "Xylo percussion"}}},
        {"FM", nullptr,
         {{"FeedbackFM"}, {"FMBells"}, {"FMFlute"}, {"FMSynth", "A one oscillator FM synth"}, {"FMVoices"},
          {"HammondFM"}, {"MonoFM"}, {"RhodesFM"}, {"KQFMSynth6"}, {"YVSynth"}, {"Wurlitzer"}, {"QNFMSynth"},
          {"QNFMSynth2"}}},
        {"Models", "Modeled Instruments",
         {{"String", nullptr, Items({"Bowed", "MultiString", "Plucked", "StifKarp", "Sitar", "String"})},
          {"Wind", nullptr, Items({"Brass", "Bottle", "Clarinet", "Flute", "BlowHole", "Saxofony", "Tube"})},
          {"STK", nullptr, Items({"Clarinet"})}}},
        {"Sampler", nullptr, Items({"Sampler1", "Sampler2", "WaveSynth"})},
        {"TCD", nullptr, {}, 4, "miTCDInstr"},
        {"Synth", nullptr,
         {{"BSynth"}, {"FuzzSynth"}, {"HSynth2"}, {"MonoSynth", "Monophonic synthesizer"}, {"ZQPSynth1"},
          {"ZQPSynth2"}, {"ZQPSynth3"}, {"ZQPSynth6"}, {"KQSynth3"}}},
        {"VST", "Insert a VST plugin", {}, 2, "miVSTInstr"}}},
      {"FX", nullptr,
       {{"Chrs/Flange", nullptr,
         Items({"Chorus", "Chorus2", "Chorus3", "Flanger", "Flanger2", "Flanger3", "Phaser"})},
        {"Convolution", nullptr, Items({"Convolution"})},
        {"Delay", nullptr, Items({"4TapDelay", "Delay", "Delay2", "EchoDelay", "MultiDelay"})},
        {"Distortion", nullptr, Items({"Distortion", "Distortion2", "MultiShaper"})},
        {"Filter", nullptr,
         Items({"3BandEQ", "5BandEQ", "16BandEQ", "BWFilter", "MultiFilter", "RKFilter", "FFTFilter", "RezFilter",
                "RezFilter2", "RezFilter3"})},
        {"Pitch", nullptr, Items({"PitchShift", "PitchShift2", "Pitchscale"})},
        {"Reverb", nullptr,
         Items({"Freeverb", "ModVerb", "NRev", "PRCRev", "Reverb", "Reverb2", "QNReverb", "XVerb"})},
        {"Util", nullptr, Items({"AmpMod", "Compressor", "Multiplexer", "PanMod", "Shift", "Surround"})},
        {"TCD", nullptr, {}, 5, "miTCDFX"},
        {"Vocoder", nullptr, Items({"16bandVocoder", "EQVocoder", "Vocoder"})},
        {"VST", "Insert a VST effect", {}, 3, "miVSTFX"}}},
  };
  // A std::function, because the lambda calls itself for submenus. It captures locals by reference
  // and so may be used during this method only; the click handlers inside it copy what they need.
  std::function<void(QMenu*, const TMenuEntry&)> Add = [&](QMenu* Parent, const TMenuEntry& E) {
    const QString Caption = QString::fromLatin1(E.Caption);
    // A path menu has no children yet but must still become a submenu; BuildPathMenus fills it
    // later.
    if (!E.Children.empty() || E.PathMenu >= 0) {
      QMenu* Sub = Parent->addMenu(Caption);
      Sub->setObjectName(E.Name ? QString::fromLatin1(E.Name) : ItemName("mn", Caption));
      if (E.Hint) Sub->menuAction()->setStatusTip(QString::fromLatin1(E.Hint));
      if (E.PathMenu >= 0) FPathMenus[E.PathMenu] = Sub;
      for (const TMenuEntry& C : E.Children) Add(Sub, C);
      return;
    }
    QAction* A = Parent->addAction(Caption);
    A->setObjectName(ItemName("mi", Caption));
    if (E.Hint) A->setStatusTip(QString::fromLatin1(E.Hint));
    // The item's caption is the key to its library, so renaming an entry means changing the
    // caption table as well.
    connect(A, &QAction::triggered, this, [this, A] { Reverb11Click(A); });
  };
  for (const TMenuEntry& E : Menu) Add(pmSynths, E);
  Add(pmSynths, {"Designer", "Create your own Tonecells with this DSP design tool ."});
  QAction* Clear = pmSynths->addAction(QStringLiteral("Clear"));
  Clear->setObjectName("ClearSynth1");
  Clear->setStatusTip(QStringLiteral("Deletes all cards except the Master"));
  connect(Clear, &QAction::triggered, this, [this] {
    if (!ShowConfirmation("Clear synth ?")) return;
    FreeLinkGainSlider();
    // The cards are removed between the pause and the resume; keep anything else that takes the
    // rack apart inside this pair.
    FSynth->PauseEngineClient();
    FSynth->ClearRack();
    FSynth->ResumeEngineClient();
    RackEdited();
    SyncPanels();
    pbSynth->update();
  });
  pmSynths->addSeparator();
  // Adds a command that runs Fn, marks the song as edited and repaints the panels. Fn is copied
  // into the handler, since this call's arguments are gone by the time of a click.
  auto AddCmd = [&](const char* Name, const char* Caption, const char* Hint, std::function<void()> Fn,
                    bool Edits = true) {
    QAction* A = pmSynths->addAction(QString::fromLatin1(Caption));
    A->setObjectName(Name);
    if (Hint) A->setStatusTip(QString::fromLatin1(Hint));
    connect(A, &QAction::triggered, this, [this, Fn, Edits] {
      Fn();
      if (Edits) RackEdited();
      RepaintPanels();
    });
  };
  AddCmd("MuteAll1", "Mute All", "Mute all tonecells", [this] { FSynth->MuteAll(1); });
  AddCmd("MuteAllInstruments1", "Mute All Instruments", nullptr, [this] { FSynth->MuteInstruments(); });
  AddCmd("UnMuteAll1", "UnMute All", "Unmute all tonecells", [this] { FSynth->MuteAll(0); });
  AddCmd("SoloRandom1", "Solo Random", nullptr, [this] { FSynth->SoloRandomCard(); });
  // Opening the monitor changes nothing in the song, hence the false.
  AddCmd("CPUMonitor1", "CPU Monitor", nullptr, [this] { FSynth->ShowCPUUsage(); }, false);
  Add(pmSynths, {"Filter Designer"});
  QMenu* Insert = pmSynths->addMenu(QStringLiteral("Insert"));
  Insert->setObjectName("mnInsert");
  Insert->menuAction()->setStatusTip(QStringLiteral("Insert tonecells from file"));
  FPathMenus[0] = Insert->addMenu(QStringLiteral("Instrument"));
  FPathMenus[0]->setObjectName("miInsertInstrument");
  FPathMenus[1] = Insert->addMenu(QStringLiteral("Effect"));
  FPathMenus[1]->setObjectName("miInsertEffect");
  Insert->addSeparator();
  // Built anew each time the menu opens, so files and folders added meanwhile show up.
  connect(pmSynths, &QMenu::aboutToShow, this, [this] { BuildPathMenus(); });
}

void TAForm_Synth::BuildCardMenu() {
  struct TItem {
    const char* Name;
    const char* Caption;
    const char* Hint;
  };
  const TItem Items[] = {
      {"miCenterPan", "Center Pan", nullptr},
      {"miRandomPan", "Random Pan", nullptr},
      {"miSolo", "Solo", nullptr},
      {"miMute", "Mute", nullptr},
      {"miParameters", "Parameters", nullptr},
      {"miProperties", "Properties", nullptr},
      {"miDeleteToneCell", "&Delete", nullptr},
      {"miOscilloscope1", "Oscilloscope", "View the oscilloscope for the final output"},
      {"miStreamToDisk1", "Stream To Disk", nullptr},
      {"miAbout", "About", nullptr},
      {"miTCHelp", "Help ...", nullptr},
  };
  // One handler serves all items; the object name tells it which command was chosen.
  for (const TItem& I : Items) {
    QAction* A = pmToneCells->addAction(QString::fromLatin1(I.Caption));
    A->setObjectName(I.Name);
    if (I.Hint) A->setStatusTip(QString::fromLatin1(I.Hint));
    const QString Name = QString::fromLatin1(I.Name);
    connect(A, &QAction::triggered, this, [this, Name, A] { CardMenuAction(Name, A); });
  }
}

// The item carries the card's ID, not its pointer, so a card that has left the rack gives null
// here.
TToneCell* TAForm_Synth::MenuCard(QAction* Item) const {
  TToneCellSlot* S = FSynth->FindSlotByID(Item->data().toInt());
  return S ? CardOf(S->Card) : nullptr;
}

void TAForm_Synth::CardMenuAction(const QString& Name, QAction* Item) {
  // The panel put the card's help context in the item's data.
  if (Name == "miTCHelp") {
    // Handled before the card lookup: this item's data is a help number, which MenuCard would take
    // for a card ID.
    ShowHelp(Item->data().toInt());
    return;
  }
  TToneCell* Card = MenuCard(Item);
  if (!Card) return;
  const Integer ID = Card->FCardID;
  TToneCellPanel* Panel = PanelOf(Card);
  // Center and Random Pan take effect at once, as the panel's own Pan
  // slider does: a stored value the card never heard of would only sound
  // after the next load.
  auto SetPan = [&](Integer V) {
    // The value and the card's reaction to it change under one hold of the application lock.
    // Controller 1 is the pan; a card with fewer than two controllers is left alone.
    TAppLockGuard G;
    if (Card->FControllers.size() < 2) return;
    Card->FControllers[1].Value = V;
    Card->ParameterChanged(1);
  };
  if (Name == "miOscilloscope1") {
    FSynth->ScopeCard(ID);
    return;
  }
  if (Name == "miStreamToDisk1") {
    FSynth->StreamCardToDisk(ID);
    return;
  }
  if (Name == "miCenterPan") {
    // 64 is the middle of the 0 to 127 range that Random Pan draws from.
    SetPan(64);
    RackEdited();
  } else if (Name == "miRandomPan") {
    SetPan(RandomInRange(0, 127));
    RackEdited();
  } else if (Name == "miSolo") {
    FSynth->ToggleSolo(ID);
    RackEdited();
    RepaintPanels();
  } else if (Name == "miMute") {
    RackEdited();
    {
      TAppLockGuard G;
      // Controller 2 is the mute switch: any non-zero value becomes 0, and 0 becomes 1.
      // UpdateEnabled follows under the same lock, so the new switch and the card's state change
      // together.
      if (Card->FControllers.size() > 2) Card->FControllers[2].Value = Card->FControllers[2].Value ? 0 : 1;
      Card->UpdateEnabled();
    }
  } else if (Name == "miParameters") {
    if (Panel) Panel->ShowCardWindow();
    return;
  } else if (Name == "miProperties") {
    if (EditCardProperties(Card, this)) {
      RackEdited();
      // The card hears of the edit first; the MIDI lists and the card window are then rebuilt from
      // its new state.
      Card->HandleMessage(kCardMsgPropertiesEdited, 0, 0, 0, 0);
      // The "Midi Channel" property decides where routed MIDI goes.
      FSynth->BuildMidiChannelLists();
      if (FCardWindow && FCardWindow->CardRef() == Card) FCardWindow->SetCard();
    }
  } else if (Name == "miDeleteToneCell") {
    FreeLinkGainSlider();
    if (FSynth->DeleteCard(ID)) {
      RackEdited();
      pbSynth->update();
      if (FCardWindow && FCardWindow->isVisible() && FCardWindow->CardRef()) FCardWindow->SetCard();
    }
    // Returns instead of falling through to the Refresh at the end, because Panel belongs to the
    // card that was just deleted.
    return;
  } else if (Name == "miAbout") {
    TAboutCardTexts T;
    T.Name = Card->FName;
    T.Author = Card->FAuthor;
    char V[32];
    // "%g" drops trailing zeros, so 2.0 shows as "2" and 1.5 as "1.5". Its longest result fits the
    // buffer easily.
    std::snprintf(V, sizeof V, "%g", static_cast<double>(Card->FVersion));
    T.Version = V;
    T.Description = Card->FDescription;
    ShowAboutCard(this, T);
    return;
  } else {
    // The oscilloscope and stream-to-disk monitors are opened by their own
    // windows, which this build does not have yet.
    return;
  }
  // Reached by the pan, solo, mute and properties commands, whose new state the panel has to show.
  // A card without a panel gives null.
  if (Panel) Panel->Refresh();
}

// Inserts the built-in card named by the item's caption at the point where the menu was opened. An
// unknown caption returns false before the rack is touched.
bool TAForm_Synth::Reverb11Click(QAction* Item) {
  const std::string Library = BuiltinLibraryForCaption(Item->text());
  if (Library.empty()) return false;
  bool Added = false;
  FSynth->EnterLock();
  try {
    // The top comes before the left, so y is passed first.
    Added = FSynth->AddCard(Library, FInsertPoint.y(), FInsertPoint.x(), FSynth->NextCardID(), true);
  } catch (...) {
    // The lock is not released by a destructor, so the failing path must release it by hand before
    // passing the exception on.
    FSynth->LeaveLock();
    throw;
  }
  FSynth->LeaveLock();
  if (Added) RackEdited();
  SyncPanels();
  pbSynth->update();
  return Added;
}

namespace {

// The folder's last name component: its submenu's caption.
QString LastComponent(const QString& F) {
  // Accepts both separators, whichever comes last: "C:\Cards\Drums" and "/cards/drums" give
  // "Drums" and "drums". Without a separator the whole text is kept.
  const int Cut = std::max(F.lastIndexOf('\\'), F.lastIndexOf('/'));
  return Cut >= 0 ? F.mid(Cut + 1) : F;
}

// The stored menus break into columns of 26; a Qt menu lays its columns
// out by itself, so the break is only kept as a mark.
void MarkColumn(QAction* A, int Count) {
  // Count is the number of items already in the menu, so item 0 gets no mark and items 26 and 52
  // do.
  A->setProperty("menuBreak", Count > 0 && Count % kItemsPerColumn == 0);
}

}  // namespace

// Empties all six menus and fills them from the configured folders, one submenu per folder.
// Without an application or its paths they stay empty.
void TAForm_Synth::BuildPathMenus() {
  for (QMenu* M : FPathMenus)
    if (M) M->clear();
  if (!VornaApp || !VornaApp->Paths) return;
  // Read again each time, so folders changed in the options take effect without a restart.
  VornaApp->Paths->LoadFromConfig();
  for (int m = 0; m < 6; ++m) {
    QMenu* Menu = FPathMenus[m];
    if (!Menu) continue;
    const TStringList* Folders = VornaApp->Paths->GetPathList(kPathKinds[m]);
    const bool None = !Folders || Folders->empty();
    Menu->menuAction()->setStatusTip(QString::fromLatin1(None ? kNoPathHints[m] : kPathHints[m]));
    // Menus 2 and 3 are filled by BuildVSTMenus, which sorts plug-ins by what they are and not by
    // the list their folder is in.
    if (None || m == 2 || m == 3) continue;
    for (const std::string& Folder : *Folders) {
      const QString F = AnsiToQString(Folder);
      QStringList Masks;
      for (const QString& E : PathExtensions(m)) Masks << "*" + E;
      const QFileInfoList Files = QDir(F).entryInfoList(Masks, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
      // A folder without a matching file gets no submenu.
      if (Files.isEmpty()) continue;
      QMenu* Sub = Menu->addMenu(LastComponent(F));
      Sub->menuAction()->setStatusTip(F);
      int Count = 0;
      for (const QFileInfo& Info : Files) {
        // Drops the last suffix only: "Pad.v2.dll" becomes "Pad.v2". InsertFromPath puts the
        // extension back to find the file.
        QAction* A = Sub->addAction(Info.completeBaseName());
        A->setStatusTip(Info.fileName());
        // The menu number, from which InsertFromPath knows the folder list and the extensions.
        A->setData(m);
        MarkColumn(A, Count++);
        connect(A, &QAction::triggered, this, [this, A] { InsertFromPath(A); });
      }
    }
  }
  BuildVSTMenus();
}

void TAForm_Synth::BuildVSTMenus() {
  QMenu* Instr = FPathMenus[2];
  QMenu* FX = FPathMenus[3];
  if (!Instr || !FX) return;
  // Both lists' folders feed both menus: each plug-in goes where it says
  // it belongs, named as it names itself.
  const bool None = VSTPluginFolders().empty();
  Instr->menuAction()->setStatusTip(QString::fromLatin1(None ? kNoPathHints[2] : kPathHints[2]));
  FX->menuAction()->setStatusTip(QString::fromLatin1(None ? kNoPathHints[3] : kPathHints[3]));
  std::vector<std::string> Refusals;
  QMenu* Subs[2] = {nullptr, nullptr};
  int Counts[2] = {0, 0};
  std::string Folder;
  for (const TVSTScanEntry& E : ScanVSTPlugins()) {
    // A new folder starts new submenus. This relies on the scan listing the plug-ins of one folder
    // next to each other; a folder that came back later would get a second submenu.
    if (E.Folder != Folder) {
      Folder = E.Folder;
      Subs[0] = Subs[1] = nullptr;
      Counts[0] = Counts[1] = 0;
    }
    if (!E.Refusal.empty()) {
      // Refused files are never listed, and just those refused for the first time are reported.
      if (E.NewRefusal) Refusals.push_back(E.Refusal);
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      // Pass 0 is the instrument menu and pass 1 the effect menu. A synth gives true != true on
      // pass 0 and is added, then true != false on pass 1 and is skipped. A crashed plug-in passes
      // both times and is listed in both menus.
      if (!E.Crashed && E.IsSynth != (k == 0)) continue;
      // Made with the first item, so a folder of effects leaves no empty submenu among the
      // instruments.
      if (!Subs[k]) {
        const QString F = AnsiToQString(E.Folder);
        Subs[k] = (k == 0 ? Instr : FX)->addMenu(LastComponent(F));
        Subs[k]->menuAction()->setStatusTip(F);
      }
      QAction* A = Subs[k]->addAction(AnsiToQString(E.Name));
      A->setStatusTip(E.Crashed ? AnsiToQString(VSTCrashedText(E.Path)) : AnsiToQString(E.Relative));
      A->setData(k == 0 ? 2 : 3);
      // The caption is the plug-in's own name and need not match its file, so the file is kept in
      // a property. Its presence also tells InsertFromPath that the item is a plug-in.
      A->setProperty("pluginFile", AnsiToQString(E.Relative));
      MarkColumn(A, Counts[k]++);
      connect(A, &QAction::triggered, this, [this, A] { InsertFromPath(A); });
    }
  }
  // Said once per file, after the menu is up, not from inside its build.
  if (!Refusals.empty()) {
    std::string Text;
    for (const std::string& R : Refusals) Text += (Text.empty() ? "" : "\n") + R;
    // The lambda holds its own copy of the text, and with this as context the call is dropped if
    // the window goes first.
    QTimer::singleShot(0, this, [Text] { ShowErrorMessage(Text); });
  }
}

// Collects the paths the item could mean, then inserts the first that exists and stops. If none
// exists any more, nothing happens.
void TAForm_Synth::InsertFromPath(QAction* Item) {
  const int m = Item->data().toInt();
  if (m < 0 || m > 5 || !VornaApp || !VornaApp->Paths) return;
  std::vector<std::string> Candidates;
  const QVariant PluginFile = Item->property("pluginFile");
  if (PluginFile.isValid()) {
    // A plug-in from the first folder that holds its file.
    for (const std::string& Folder : VSTPluginFolders())
      Candidates.push_back(Folder + "/" + QStringToAnsi(PluginFile.toString()));
  } else if (const TStringList* Folders = VornaApp->Paths->GetPathList(kPathKinds[m])) {
    // Goes folder by folder: "Pad" from menu 0 with folders A and B gives A/Pad.dll, A/Pad.so,
    // B/Pad.dll, B/Pad.so.
    for (const std::string& Folder : *Folders)
      for (const QString& E : PathExtensions(m))
        Candidates.push_back(Folder + "/" + QStringToAnsi(Item->text()) + QStringToAnsi(E));
  }
  for (const std::string& Path : Candidates) {
    if (!FileExists(Path)) continue;
    // The user's own choice tries a plug-in that once brought the studio
    // down.
    if (PluginFile.isValid()) ForgetVSTCrash(Path);
    FSynth->EnterLock();
    try {
      // A design inserted from its menu is named after its file.
      FSynth->AddCard(Path, FInsertPoint.y(), FInsertPoint.x(), FSynth->NextCardID(), m >= 4);
    } catch (...) {
      // As in Reverb11Click, the lock must be given back before the exception leaves.
      FSynth->LeaveLock();
      throw;
    }
    FSynth->LeaveLock();
    RackEdited();
    // Applied again because a library's own start-up code can change the floating-point mode.
    VornaApp->ApplyFPUSettings();
    SyncPanels();
    pbSynth->update();
    return;
  }
}

// ---- Panels ----------------------------------------------------------------------

namespace {

// The thread the panels live on; fixed by the first panel made.
std::thread::id PanelThread() {
  static const std::thread::id Id = std::this_thread::get_id();
  return Id;
}

// A card tells its panel that a value changed (a plug-in's own editor, a
// design's panel). A plug-in may do so from its audio thread: only a call on
// the panels' thread refreshes at once, the periodic refresh takes the rest.
void NotifyPanelChanged(void* Data) {
  // On another thread the call does nothing, since Qt widgets must be used from their own thread.
  if (std::this_thread::get_id() == PanelThread()) static_cast<TToneCellPanel*>(Data)->Changed();
}

}  // namespace

// Finds the panel through the slots, so it gives null for a card outside this rack or one without
// a panel.
TToneCellPanel* TAForm_Synth::PanelOf(TToneCell* Card) const {
  if (!Card) return nullptr;
  for (Integer i = 0; i < FSynth->CardCount(); ++i)
    if (TToneCellSlot* S = FSynth->SlotAt(i))
      if (CardOf(S->Card) == Card) return static_cast<TToneCellPanel*>(S->Panel);
  return nullptr;
}

TToneCellPanel* TAForm_Synth::CreatePanel(TToneCellSlot* Slot) {
  TToneCell* Card = CardOf(Slot->Card);
  // An empty slot gives null and a slot that already has a panel gives that one, so a repeated
  // call makes no second panel.
  if (!Card || Slot->Panel) return static_cast<TToneCellPanel*>(Slot->Panel);
  auto* P = new TToneCellPanel(pbSynth, FSynth, Card, this);
  // A canvas cannot scroll to negative positions, so a panel stored there would be out of reach.
  P->move(std::max(0, Slot->Left), std::max(0, Slot->Top));
  Slot->Panel = P;
  Card->FPanelHandle = P;
  // Fixes the panels' thread before the card gets its callback. If a card's audio thread made the
  // first call, its ID would be kept as the panels' thread for good.
  PanelThread();
  Card->FPanelNotify = {&NotifyPanelChanged, P};
  P->show();
  P->Refresh();
  GrowCanvas();
  return P;
}

// Clears the slot's and the card's pointers before the panel itself is let go, so no change notice
// reaches a panel that is waiting for its deletion.
void TAForm_Synth::FreePanel(TToneCellSlot* Slot) {
  auto* P = static_cast<TToneCellPanel*>(Slot->Panel);
  Slot->Panel = nullptr;
  if (TToneCell* C = CardOf(Slot->Card)) {
    C->FPanelHandle = nullptr;
    C->FPanelNotify = {};
  }
  if (!P) return;
  // The panel may be in the middle of its own event (its menu chose
  // "&Delete"): let it go once the event is over.
  P->DetachCard();
  P->hide();
  P->deleteLater();
  pbSynth->update();
}

// Works in two passes: the first makes missing panels and moves the others to their stored
// positions, the second lets go of panels that no slot points to. Call it after cards were added,
// loaded or cleared.
void TAForm_Synth::SyncPanels() {
  for (Integer i = 0; i < FSynth->CardCount(); ++i)
    if (TToneCellSlot* S = FSynth->SlotAt(i)) {
      if (!S->Panel) CreatePanel(S);
      else if (auto* P = static_cast<TToneCellPanel*>(S->Panel)) P->move(std::max(0, S->Left), std::max(0, S->Top));
    }
  // Panels whose card left the rack without telling us.
  for (TToneCellPanel* P : pbSynth->findChildren<TToneCellPanel*>()) {
    bool Known = false;
    for (Integer i = 0; i < FSynth->CardCount() && !Known; ++i)
      Known = FSynth->SlotAt(i)->Panel == P;
    // A panel without a card was already detached and is waiting for its deletion, so it is left
    // alone.
    if (!Known && P->Card()) {
      P->DetachCard();
      P->hide();
      P->deleteLater();
    }
  }
  GrowCanvas();
  pbSynth->update();
}

// Leaves 200 pixels of free space beyond the outermost panels. A panel at x 1100 with width 150
// asks for 1450, so a canvas 1200 wide grows to 1450. The canvas never shrinks here.
void TAForm_Synth::GrowCanvas() {
  int W = SBSynth->viewport()->width(), H = SBSynth->viewport()->height();
  for (TToneCellPanel* P : pbSynth->findChildren<TToneCellPanel*>())
    if (P->isVisible() || P->Card()) {
      W = std::max(W, P->x() + P->width() + 200);
      H = std::max(H, P->y() + P->height() + 200);
    }
  if (pbSynth->width() < W || pbSynth->height() < H)
    pbSynth->resize(std::max(pbSynth->width(), W), std::max(pbSynth->height(), H));
}

void TAForm_Synth::RackEdited() { SongSetModified(Sequencer()); }

void TAForm_Synth::PanelMoved(TToneCellPanel* Panel) {
  for (Integer i = 0; i < FSynth->CardCount(); ++i)
    if (TToneCellSlot* S = FSynth->SlotAt(i))
      if (S->Panel == Panel) {
        // The slot's position is the one that lasts: without this, the next SyncPanels would put
        // the panel back where it was.
        S->Left = Panel->x();
        S->Top = Panel->y();
      }
  GrowCanvas();
  pbSynth->update();
}

TToneCellPanel* TAForm_Synth::PanelAt(const QPoint& Pt) {
  for (Integer i = 0; i < FSynth->CardCount(); ++i) {
    TToneCellSlot* S = FSynth->SlotAt(i);
    auto* P = S ? static_cast<TToneCellPanel*>(S->Panel) : nullptr;
    if (!P) continue;
    const QRect G = P->geometry();
    // The edges do not count: a panel at x 10 with width 50 is hit from 11 to 59. Where panels
    // overlap, the first in slot order wins, not the one on top.
    if (G.x() < Pt.x() && Pt.x() < G.x() + G.width() && G.y() < Pt.y() && Pt.y() < G.y() + G.height()) return P;
  }
  return nullptr;
}

// Stores the line for the next paint; pbSynthPaint draws it over the links while On is true.
void TAForm_Synth::SetLinkDragLine(bool On, const QPoint& From, const QPoint& To) {
  FLinkDragOn = On;
  FLinkFrom = From;
  FLinkTo = To;
  pbSynth->update();
}

// ---- Links -----------------------------------------------------------------------

void TAForm_Synth::DrawLinks(QPainter* Canvas) {
  // A nested call would clear the hit list while the outer one is still filling it.
  if (FDrawing) return;
  FDrawing = true;
  // The list is built anew with each drawing, so clicks are tested against the links as last
  // drawn.
  FSynth->ClearLinkHitList();
  for (Integer i = 0; i < FSynth->CardCount(); ++i) {
    TToneCell* Source = FSynth->CardOfSlot(i);
    auto* SP = static_cast<TToneCellPanel*>(FSynth->SlotAt(i)->Panel);
    if (!Source || !SP) continue;
    // Goes through the outputs only: each link also exists at its target's input, and drawing both
    // sides would give every connection twice.
    for (Integer o = 0; o < static_cast<Integer>(Source->FOutputs.size()); ++o) {
      for (TToneCellLink* Link : Source->FOutputs[static_cast<size_t>(o)].Links) {
        TToneCell* Target = CardOf(Link->Peer);
        if (!Target) continue;
        TToneCellSlot* TS = FSynth->FindSlotByID(Target->FCardID);
        auto* TP = TS ? static_cast<TToneCellPanel*>(TS->Panel) : nullptr;
        if (!TP) continue;
        // Both panels bring their bounds up to date before they are asked for connector points, or
        // the line would start from old positions.
        SP->UpdateBounds();
        TP->UpdateBounds();
        const QPoint Start = SP->ConnectorPoint(o, kConnectorOutput);
        const QPoint End = TP->ConnectorPoint(Link->PeerPort, kConnectorInput);
        Canvas->setPen(QPen(Qt::black, 1, Qt::SolidLine));
        Canvas->drawLine(Start, End);
        Canvas->setBrush(Qt::white);
        QRect Box;
        // Box receives the rectangle of the arrow in the middle of the line. That is the part of a
        // link that can be clicked.
        DrawMidArrow(Canvas, Start, End, Box, 5);
        TLinkHitRecord H;
        H.Left = Box.x();
        H.Top = Box.y();
        H.Right = Box.x() + Box.width();
        H.Bottom = Box.y() + Box.height();
        // IDs and ports are kept beside the link pointers, so the link can be looked up again
        // later, when the pointers may no longer hold.
        H.FromID = Source->FCardID;
        H.OutPort = o;
        H.ToID = Target->FCardID;
        H.InPort = Link->PeerPort;
        H.InputLink = Target->FindInputLink(Link->PeerPort, Source->FCardID);
        H.OutputLink = Source->FindOutputLink(o, Target->FCardID);
        FSynth->AddLinkHit(H);
      }
    }
  }
  FDrawing = false;
}

// Fills the hit list without waiting for a paint, by drawing into an image that is thrown away.
// The size is at least 1 x 1, since a painter cannot work on an empty image.
void TAForm_Synth::RebuildLinks() {
  QImage Scratch(std::max(1, pbSynth->width()), std::max(1, pbSynth->height()), QImage::Format_ARGB32_Premultiplied);
  QPainter P(&Scratch);
  DrawLinks(&P);
}

// Draws from back to front: background, links, then the line being dragged. The background covers
// the visible part only and comes from the wallpaper, the shade or the plain colour, in that
// order.
void TAForm_Synth::pbSynthPaint(QPainter& P) {
  const QRect Visible(SBSynth->horizontalScrollBar()->value(), SBSynth->verticalScrollBar()->value(),
                      SBSynth->viewport()->width(), SBSynth->viewport()->height());
  const QImage* Wallpaper = BackgroundPicture();
  if (Wallpaper) {
    // Tiles from the scroll position rounded down to whole pictures, so the
    // pattern stays put while the rack scrolls.
    const int W = Wallpaper->width(), H = Wallpaper->height();
    // The division is by whole numbers: scrolled to 250 with a picture 100 high, the first row
    // starts at 200.
    for (int Y = Visible.top() / H * H; Y < Visible.bottom() + 1; Y += H)
      for (int X = Visible.left() / W * W; X < Visible.right() + 1; X += W) P.drawImage(X, Y, *Wallpaper);
  } else if (!VornaApp || VornaApp->xAllowFade) {
    const QColor Shade = EnvColor(ecBackground);
    // The buffer is made anew only when the view's size changes; its contents are painted each
    // time.
    if (FBackground.size() != Visible.size())
      FBackground = QImage(Visible.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QPainter B(&FBackground);
    B.fillRect(FBackground.rect(), Shade);
    // The shade runs from the brush colour.
    B.setBrush(Shade);
    DrawShadeGradient(&B, FBackground.rect(), 1, 0.5f);
    B.end();
    // Placed at the visible corner, so the shade stays fixed to the window while the rack scrolls
    // under it.
    P.drawImage(Visible.topLeft(), FBackground);
  } else {
    P.fillRect(Visible, EnvColor(ecSynthBackground));
  }
  P.setRenderHint(QPainter::Antialiasing, false);
  DrawLinks(&P);
  if (FLinkDragOn) {
    P.setPen(QPen(Qt::black, 2, Qt::SolidLine));
    P.drawLine(FLinkFrom, FLinkTo);
  }
}

void TAForm_Synth::pbSynthMouseDown(QMouseEvent* e) {
  // A press anywhere on the canvas closes the gain slider; a left press on a link then opens a new
  // one.
  FreeLinkGainSlider();
  const QPoint Pt = e->position().toPoint();
  const TLinkHitRecord* Hit = FSynth->FindLinkAt(Pt.x(), Pt.y());
  if (e->button() == Qt::RightButton) {
    if (Hit) {
      // popup returns at once, so the point is kept for the menu item chosen later.
      FLinkPoint = Pt;
      pmHotSpots->popup(e->globalPosition().toPoint());
    } else {
      FInsertPoint = Pt;
      pmSynths->popup(e->globalPosition().toPoint());
    }
  } else if (e->button() == Qt::LeftButton && Hit) {
    // Hit points into the rack's list, which the next paint rebuilds; the slider therefore keeps a
    // copy of the record.
    ShowLinkGainSlider(*Hit);
    SBSynth->viewport()->update();
  }
}

bool TAForm_Synth::ShowLinkGainSlider(const TLinkHitRecord& Hit) {
  // Without the input side of the link there is no gain to show.
  if (!Hit.InputLink) return false;
  if (!FLinkSlider) {
    FLinkSlider = new QSlider(Qt::Vertical, pbSynth);
    FLinkSlider->setObjectName("sldLinkGain");
    FLinkSlider->setRange(0, 255);
    FLinkSlider->setFixedSize(20, 175);
    FLinkSlider->setTickInterval(12);
    FLinkSlider->setTickPosition(QSlider::NoTicks);
    // Position 0 is the loudest gain (2.0) and belongs at the top, with the
    // keys and the wheel moving the thumb the way it looks.
    FLinkSlider->setInvertedAppearance(true);
    FLinkSlider->setInvertedControls(true);
    connect(FLinkSlider, &QSlider::valueChanged, this, [this](int Pos) {
      // Setting the thumb from code also fires this signal. Without the check, just opening the
      // slider would write a rounded gain back and mark the song as edited.
      if (FSliderUpdating) return;
      // The last step (255) would turn the link slightly negative: silence.
      const Single Gain = std::max(0.0f, 2.0f - static_cast<Single>(Pos) / 127.0f);
      TToneCell* Far = nullptr;
      {
        TAppLockGuard G;
        // The hit record's links may be gone: look them up again.
        TToneCellSlot* FS = FSynth->FindSlotByID(FSliderHit.FromID);
        TToneCellSlot* TS = FSynth->FindSlotByID(FSliderHit.ToID);
        TToneCell* Source = FS ? CardOf(FS->Card) : nullptr;
        TToneCell* Target = TS ? CardOf(TS->Card) : nullptr;
        if (!Source || !Target) return;
        // Both ends of a link store the gain, so both are written under one lock to stay equal.
        if (TToneCellLink* In = Target->FindInputLink(FSliderHit.InPort, FSliderHit.FromID)) In->Gain = Gain;
        if (TToneCellLink* Out = Source->FindOutputLink(FSliderHit.OutPort, FSliderHit.ToID)) Out->Gain = Gain;
        Far = Target;
      }
      // Called after the block above has released the lock.
      FSynth->CardCallback(Far, kCardMsgLinkGainShown, 0, 0, 0, 0);
      RackEdited();
    });
  }
  FSliderHit = Hit;
  FLinkSlider->setProperty("tag", Hit.Index);
  // Opens a third of its height above the arrow: with the arrow at 300, 300 - 175 / 3 = 242. Near
  // the upper edge it stops at 0.
  const int Top = std::max(0, Hit.Top - FLinkSlider->height() / 3);
  FLinkSlider->move(Hit.Left, Top);
  FSliderUpdating = true;
  // The reverse of the gain formula: a gain of 1.0 gives 127, 2.0 gives 0 and 0 gives 254.
  FLinkSlider->setValue(RoundToInt(254.0f - Hit.InputLink->Gain * 127.0f));
  FSliderUpdating = false;
  FLinkSlider->show();
  FLinkSlider->raise();
  FLinkSlider->setFocus();
  return true;
}

void TAForm_Synth::FreeLinkGainSlider() {
  if (!FLinkSlider) return;
  FLinkSlider->hide();
  // Deletion waits for the event loop in case the slider is still handling an event. The pointer
  // is cleared at once, so the next use makes a new slider.
  FLinkSlider->deleteLater();
  FLinkSlider = nullptr;
}

// Moves the thumb after the gain was changed elsewhere. The link is found again by its IDs, and if
// it is gone the slider stays as it is.
void TAForm_Synth::UpdateLinkGainSlider() {
  if (!FLinkSlider || !FLinkSlider->isVisible()) return;
  TToneCellSlot* TS = FSynth->FindSlotByID(FSliderHit.ToID);
  TToneCell* Target = TS ? CardOf(TS->Card) : nullptr;
  TToneCellLink* In = Target ? Target->FindInputLink(FSliderHit.InPort, FSliderHit.FromID) : nullptr;
  if (!In) return;
  FSliderUpdating = true;
  FLinkSlider->setValue(RoundToInt(254.0f - In->Gain * 127.0f));
  FSliderUpdating = false;
}
