// The road a new user walks, through the program's own start-up and its
// windows, on a running JACK server: a first start (no error box), a new
// project, a track played by a card from the rack, notes drawn in the piano
// roll, play (the sound reaches a JACK client), save, quit, a second start,
// reopen from the File menu, and export (read back with libsndfile). The
// first start and every window the main and project menus open are kept as
// pictures in the build folder's screenshots/. Skips without a server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/engineconnect.h"
#include "app/mainwindow.h"
#include "app/seams.h"
#include "app/wiring.h"
#include "engine/drivers/audiodriver.h"
#include "engine/soundengine.h"
#include "engine/tests/jack/jackprobe.h"
#include "engine/ui/mixersdlg.h"
#include "foundation/app/vornaapp.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/qnforms.h"
#include "platform/mididev/mididev.h"
#include "rack/rack/synth.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/tonecellpanel.h"
#include "sequencer/edittools/tablefiles.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/arrangement/trackgrids.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/views/notation.h"
#include "studio/ui/views/trackeditor.h"
#include "waveeditor/options.h"
#include "waveeditor/ui/songexport.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/waveedmain.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

QApplication* RoadApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "app_road_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

template <class F>
bool PumpFor(F&& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}
void PumpAWhile(std::chrono::milliseconds d) {
  PumpFor([] { return false; }, d);
}

// Keeps a picture of a window where the other screenshot tests keep theirs.
void KeepPicture(QWidget* w, const std::string& name) {
  const QString dir = QString(VORNA_BUILD_DIR) + "/screenshots";
  QDir().mkpath(dir);
  const QPixmap shot = w->grab();
  EXPECT_FALSE(shot.isNull()) << name;
  EXPECT_TRUE(shot.save(dir + "/road-" + QString::fromStdString(name) + ".png")) << name;
}

std::string PictureName(QWidget* w) {
  std::string n = w->objectName().toStdString();
  if (n.empty()) n = w->metaObject()->className();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

// Every box and dialog that comes up modally: its picture is kept, message
// boxes are counted (by title) and closed, the device setup and the export
// are accepted, any other dialog is cancelled. A handler given for a
// dialog's objectName runs instead.
class TModalWatcher {
 public:
  TModalWatcher() {
    fTimer.setInterval(40);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Look(); });
    fTimer.start();
  }
  std::vector<std::string> Boxes;    // titles of message boxes
  std::vector<std::string> Dialogs;  // objectNames of dialogs
  std::map<std::string, std::function<void(QDialog*)>> Handlers;
  std::string PicturePrefix = "modal";

 private:
  void Look() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == fLast) return;
    if (!w->isVisible()) return;
    fLast = w;
    KeepPicture(w, PicturePrefix + "-" + PictureName(w));
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      Boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
      box->close();
      return;
    }
    auto* d = qobject_cast<QDialog*>(w);
    if (!d) {
      w->close();
      return;
    }
    const std::string name = d->objectName().toStdString();
    Dialogs.push_back(name);
    if (auto it = Handlers.find(name); it != Handlers.end()) {
      it->second(d);
      return;
    }
    if (name == "AForm_ExportProgress") return;  // closes itself once done
    if (name == "AForm_SoundSetup")
      d->accept();
    else
      d->reject();
  }
  QTimer fTimer;
  QPointer<QWidget> fLast;
};

bool ErrorBoxAmong(const std::vector<std::string>& boxes, std::string* which) {
  for (const std::string& b : boxes)
    if (b.rfind("Error:", 0) == 0) {
      *which = b;
      return true;
    }
  return false;
}

// A client of the test's own on the server, to wire the studio's output to
// the capturing probe as a patchbay would.
void ConnectStudioOutputTo(const std::string& probe) {
  jack_status_t status;
  jack_client_t* c = jack_client_open(jacktest::UniqueName("vornaroadwire").c_str(), JackNoStartServer, &status);
  if (!c) return;
  const char** ports = jack_get_ports(c, "^VornaKQ", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  for (int i = 0; ports && ports[i]; ++i)
    jack_connect(c, ports[i], (probe + (i % 2 == 0 ? ":in_1" : ":in_2")).c_str());
  if (ports) jack_free(ports);
  jack_client_close(c);
}

class NewUserRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    RoadApp();
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to walk on";
    {
      jacktest::JackProbe probe(jacktest::UniqueName("vornaroadping"), jacktest::JackProbe::MidiCapture, 1);
      if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    }
    MakeNewUsersHome();
  }
  // An empty home but for the settings a new user has.
  void MakeNewUsersHome() {
    fBase = fs::temp_directory_path() / ("vorna_road_" + std::to_string(::getpid()));
    fs::remove_all(fBase);
    fs::create_directories(fBase / "home" / "System");
    fs::create_directories(fBase / "songs");
    ::setenv("VORNA_HOME", (fBase / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (fBase / "xdg").c_str(), 1);
    ::setenv("VORNA_NO_DESKTOP_TOOLS", "1", 1);
    // A new user's settings, but for the processor speed test and the
    // desktop's file types, which are not this road's business.
    std::ofstream(fBase / "home" / "System" / "VSSCONFIG.INI") << "[CPU]\ncpuRunTest=0\n[APP]\nxAssociateFiles=0\n";
    InstallProgramWiring();
    fSet = true;
  }
  void TearDown() override {
    if (fMain) Quit();
    if (!fSet) return;
    ResetSongFileOps();
    RemoveQtMessageHandlers();
    fs::remove_all(fBase);
  }

  // The program's start-up steps, as the program takes them.
  void Start() {
    InitializeBaseFolders();
    BuildPositionGainTable();
    InitWaveWorkPaths(AppDir);
    VWaveOptionsModuleStartup();
    WaveEditorModuleStartup();
    VornaApplicationStartup();
    VornaApp->Autosave = false;
    ASSERT_EQ(ConnectEngine(), 0);
    VWaveOptions->Startup();
    RegisterBuiltinCards();
    // The file choosers are the desktop's: the test names its files.
    ProjectDialogs().AskSaveFileName = [this](const std::string& proposed) {
      fProposedSave = proposed;
      return (fBase / "songs" / "First Song.cmc").string();
    };
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
    fMain = static_cast<TAForm_VozivArudide*>(CreateStudioMainWindow());
    fMain->resize(1000, 700);
    fMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fMain));
    PumpAWhile(200ms);
  }
  void Quit() {
    fMain->close();
    PumpAWhile(100ms);
    delete fMain;
    fMain = nullptr;
    FreeMixersWindow();
    DisconnectEngine();
    VWaveOptions->Shutdown();
    VornaApplicationShutdown();
    VWaveOptionsModuleShutdown();
  }
  QAction* MainAction(const char* name) { return fMain->findChild<QAction*>(name); }
  TVornaProject* Project() {
    TProjectList* l = fMain->Projects();
    return l->Count() ? dynamic_cast<TVornaProject*>(l->GetProject(l->ActiveProject())) : nullptr;
  }
  TAForm_Main* ProjectWindow() { return Project() ? dynamic_cast<TAForm_Main*>(Project()->MainForm()) : nullptr; }
  template <class W>
  W* Find() {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* f = qobject_cast<W*>(w); f && f->isVisible()) return f;
    return nullptr;
  }

  fs::path fBase;
  bool fSet = false;
  TAForm_VozivArudide* fMain = nullptr;
  std::string fProposedSave;
};

// The middle of a panel's first connector of a side, in the panel.
QPoint ConnectorMiddle(TToneCellPanel* p, Byte side) {
  p->UpdateBounds();
  for (const TConnectorRecord& c : p->Connectors())
    if (c.Side == side) return QPoint((c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2);
  ADD_FAILURE() << "no connector on that side";
  return {};
}

void MouseTo(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void ClickAt(QWidget* w, QPoint at) {
  MouseTo(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  MouseTo(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  MouseTo(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The windows the project's menus open, one after another, and the main
// window's own: each is kept as a picture and closed again.
void KeepPicturesOfMenuWindows(TAForm_Main* win, TModalWatcher& watch) {
  const char* views[] = {"actViewSequencer", "actViewTransport", "actEditSampler", "actEditSynth",
                         "actEditTempos",    "actEditTrack",     "actGlobals",     "actMetronome",
                         "actAudioRepository", "actMeterKey",    "actSysX",        "actMarkers",
                         "actCPU",           "actEventTable",    "actKeyboard",    "actBeatCalculator",
                         "actTimebase",      "actProjInfo",      "actSynthSettings"};
  watch.PicturePrefix = "project";
  for (const char* name : views) {
    QAction* a = win->Action(name);
    if (!a || !a->isEnabled()) continue;
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::allWidgets())
      if (w->isWindow() && w->isVisible()) before.insert(w);
    a->trigger();
    PumpAWhile(150ms);
    bool kept = false;
    for (QWidget* w : QApplication::allWidgets())
      if (w->isWindow() && w->isVisible() && !before.count(w)) {
        KeepPicture(w, std::string("window-") + name);
        w->close();
        kept = true;
      }
    // Windows that open inside the project window are in its picture.
    if (!kept) KeepPicture(win, std::string("window-") + name);
  }
}

}  // namespace

TEST_F(NewUserRoad, FromTheFirstStartToAnExportedSong) {
  TModalWatcher watch;
  watch.PicturePrefix = "firststart";
  // Where JACK has no MIDI ports yet, the setup says so in one line.
  std::string note;
  watch.Handlers["AForm_SoundSetup"] = [&](QDialog* d) {
    if (auto* l = d->findChild<QLabel*>("lblStartNote")) note = l->text().toStdString();
    d->accept();
  };

  // ---- first start: the device setup comes, and no error box ------------------
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string error;
  EXPECT_FALSE(ErrorBoxAmong(watch.Boxes, &error)) << error;
  EXPECT_EQ(std::count(watch.Dialogs.begin(), watch.Dialogs.end(), "AForm_SoundSetup"), 1);
  if (MidiInGetNumDevs() == 0 || MidiOutGetNumDevs() == 0) EXPECT_EQ(note, kNoMidiPortsYetText);
  watch.Handlers.erase("AForm_SoundSetup");
  KeepPicture(fMain, "firststart-main");
  // The main menu's windows: the sound setup (modal, accepted by the
  // watcher) and the About box.
  watch.PicturePrefix = "main";
  for (const char* name : {"SoundEngine1", "About1", "Application1", "MidiInstruments1", "CustomizeTools1"})
    if (QAction* a = MainAction(name); a && a->isEnabled()) {
      a->trigger();
      PumpAWhile(200ms);
    }

  // ---- a new project --------------------------------------------------------------
  // New Project offers the blank project first, then the templates.
  watch.Handlers["AForm_NewSong"] = [&](QDialog* d) {
    if (auto* lb = d->findChild<QListWidget*>("lbSongs"); lb && lb->count() > 0) lb->setCurrentRow(0);
    d->accept();
  };
  ASSERT_NE(MainAction("miVornaProject1"), nullptr);
  MainAction("miVornaProject1")->trigger();
  ASSERT_TRUE(PumpFor([&] { return ProjectWindow() != nullptr; }, 5000ms));
  TAForm_Main* win = ProjectWindow();
  win->resize(1100, 760);
  PumpAWhile(200ms);
  TSequencer* song = win->Sequencer();
  TSynth* rack = Project()->Rack();
  ASSERT_NE(song, nullptr);
  ASSERT_NE(rack, nullptr);
  KeepPicture(win, "project-new");

  // ---- a card from the rack window's menu, linked to the master ----------------
  win->Action("actEditSynth")->trigger();
  ASSERT_TRUE(PumpFor([&] { return Find<TAForm_Synth>() != nullptr; }, 3000ms));
  TAForm_Synth* rackWin = Find<TAForm_Synth>();
  const Integer cardsBefore = rack->CardCount();
  QTest::mouseClick(rackWin->pbSynth, Qt::RightButton, {}, QPoint(220, 40));
  PumpAWhile(50ms);
  QAction* mono = rackWin->pmSynths->findChild<QAction*>("miMonoSynth");
  ASSERT_NE(mono, nullptr);
  mono->trigger();
  rackWin->pmSynths->hide();
  PumpAWhile(100ms);
  ASSERT_EQ(rack->CardCount(), cardsBefore + 1);
  TToneCellSlot* cardSlot = rack->SlotAt(rack->CardCount() - 1);
  TToneCell* card = CardOf(cardSlot->Card);
  ASSERT_NE(card, nullptr);
  const Integer cardId = card->FCardID;
  auto* cardPanel = static_cast<TToneCellPanel*>(cardSlot->Panel);
  TToneCellMaster* master = rack->MasterCard();
  ASSERT_NE(master, nullptr);
  TToneCellSlot* masterSlot = rack->FindSlotByID(master->FCardID);
  auto* masterPanel = masterSlot ? static_cast<TToneCellPanel*>(masterSlot->Panel) : nullptr;
  ASSERT_NE(cardPanel, nullptr);
  ASSERT_NE(masterPanel, nullptr);
  if (!card->FindOutputLink(0, master->FCardID)) {
    const QPoint out = ConnectorMiddle(cardPanel, kConnectorOutput);
    const QPoint in = ConnectorMiddle(masterPanel, kConnectorInput) + masterPanel->pos() - cardPanel->pos();
    QTest::mousePress(cardPanel, Qt::LeftButton, {}, out);
    QTest::mouseMove(cardPanel, (out + in) / 2);
    QTest::mouseMove(cardPanel, in);
    QTest::mouseRelease(cardPanel, Qt::LeftButton, {}, in);
  }
  ASSERT_NE(card->FindOutputLink(0, master->FCardID), nullptr) << "the card is not linked to the master";
  KeepPicture(rackWin, "rack-with-card");

  // ---- track 1 plays on the card: its type and port typed in the track list ----
  auto* tracks = win->findChild<TTrackInfoGrid*>("sgTracks");
  ASSERT_NE(tracks, nullptr);
  auto typeInto = [&](Integer row, Integer id, const QString& text) {
    tracks->HideEditors();
    tracks->SetCurrentCell(row, tracks->GridColumnWithId(id));
    // Keys go to the focus of the active window: wait for the window to be
    // active, then for the cell's editor to take the focus.
    tracks->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tracks->window()));
    tracks->setFocus();
    QTest::keyClick(tracks, text[0].toLatin1());
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QWidget* f = QApplication::focusWidget();
      return f != nullptr && f != tracks;
    })) << "no editor took the focus";
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    PumpAWhile(50ms);
  };
  ASSERT_NO_FATAL_FAILURE(typeInto(1, tciName, "Lead"));
  TSequencerTrack* track = song->Tracks()->FindTrack(1);
  ASSERT_NE(track, nullptr);
  // A list cell: clicked open, then stepped with the arrow keys to the
  // entry that Wanted picks.
  auto chooseIn = [&](Integer id, const std::function<bool(const QString&)>& wanted) {
    tracks->HideEditors();
    QRect cell = tracks->CellRect(1, tracks->GridColumnWithId(id));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(tracks->viewport(), Qt::LeftButton, {}, cell.center());
    PumpAWhile(50ms);
    QComboBox* list = tracks->ListEditor();
    ASSERT_NE(list, nullptr);
    int target = -1;
    for (int i = 0; i < list->count() && target < 0; ++i)
      if (wanted(list->itemText(i))) target = i;
    ASSERT_GE(target, 0) << "no such entry among " << list->count();
    for (int i = 0; i < list->count() && list->currentIndex() != target; ++i) {
      QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
      PumpAWhile(20ms);
    }
    tracks->HideEditors();
  };
  ASSERT_NO_FATAL_FAILURE(chooseIn(tciType, [](const QString& t) { return t == "Synth"; }));
  ASSERT_EQ(track->TrackType(), ttSynth);
  const QString cardEntry = QString::number(cardId) + "-";
  ASSERT_NO_FATAL_FAILURE(chooseIn(tciPort, [&](const QString& t) {
    return QString(t).remove(QChar(0x20)).startsWith(cardEntry) || t.trimmed() == QString::number(cardId);
  }));
  ASSERT_EQ(track->Port(), cardId);
  song->Tracks()->SetCurrentTrack(1);

  // ---- notes drawn in the piano roll --------------------------------------------
  win->Action("actEditTrack")->trigger();
  ASSERT_TRUE(PumpFor([&] { return win->findChild<TAForm_TrackEditor*>() != nullptr; }, 3000ms));
  auto* editorForm = win->findChild<TAForm_TrackEditor*>();
  editorForm->resize(900, 600);
  PumpAWhile(150ms);
  TNotationWindow* notes = editorForm->Editor()->NoteView()->NoteWindow();
  ASSERT_NE(notes, nullptr);
  const Integer tpqn = song->TPQN();
  const Integer pitch = std::clamp<Integer>(notes->TopPitch() - 3, 0, 127);
  std::vector<Integer> drawnAt;
  for (int q = 0; q < 4; ++q) {
    const Integer tick = notes->LeftTick() + q * tpqn;
    const int x = int(std::lround((tick - notes->LeftTick()) * notes->PixelsPerTick())) + 2;
    if (x >= notes->width() - 4) break;
    ClickAt(notes, QPoint(x, notes->RowTop(pitch) + 3));
    drawnAt.push_back(tick);
  }
  PumpAWhile(100ms);
  std::vector<Integer> noteTimes;
  for (Integer i = 0; i < track->Events()->Count(); ++i)
    if (track->Events()->Event(i)->Kind == ekNoteOn) noteTimes.push_back(track->Events()->Event(i)->Time);
  ASSERT_GE(noteTimes.size(), 2u) << "the piano roll drew " << noteTimes.size() << " notes";
  KeepPicture(editorForm, "pianoroll-notes");

  // ---- play: the card's sound reaches a JACK client ------------------------------
  {
    // The capturing client leaves before the quit: a second start with a
    // client more would rightly find the sound devices changed.
    const std::string capName = jacktest::UniqueName("vornaroadcap");
    jacktest::JackProbe cap(capName, jacktest::JackProbe::AudioCapture, 44100 * 20);
    ASSERT_TRUE(cap.Ok());
    ConnectStudioOutputTo(capName);
    PumpAWhile(200ms);
    cap.Arm();
    QTest::mouseClick(win->findChild<QToolButton*>("btnPlay"), Qt::LeftButton);
    ASSERT_TRUE(song->Playing());
    auto heard = [&] {
      const size_t n = cap.Frames();
      for (size_t i = 0; i < n; ++i)
        if (std::fabs(cap.Left()[i]) > 1e-4f || std::fabs(cap.Right()[i]) > 1e-4f) return true;
      return false;
    };
    EXPECT_TRUE(PumpFor(heard, 10000ms)) << cap.Frames() << " frames captured, all silent";
    QTest::mouseClick(win->findChild<QToolButton*>("btnStop"), Qt::LeftButton);
    PumpAWhile(100ms);
  }

  // ---- the windows of the project's menus ------------------------------------------
  KeepPicturesOfMenuWindows(win, watch);

  // ---- save, quit ----------------------------------------------------------------------
  MainAction("Save1")->trigger();
  PumpAWhile(200ms);
  const fs::path saved = fBase / "songs" / "First Song.cmc";
  ASSERT_TRUE(fs::exists(saved)) << "proposed " << fProposedSave;
  ASSERT_NO_FATAL_FAILURE(Quit());
  EXPECT_FALSE(ErrorBoxAmong(watch.Boxes, &error)) << error;

  // ---- start again: no dialog, and the song reopens from the File menu --------------
  watch.Dialogs.clear();
  watch.Boxes.clear();
  watch.PicturePrefix = "secondstart";
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(watch.Dialogs.empty()) << watch.Dialogs.front();
  EXPECT_TRUE(watch.Boxes.empty()) << watch.Boxes.front();
  auto* reopen = fMain->findChild<QMenu*>("miReopen1");
  ASSERT_NE(reopen, nullptr);
  ASSERT_FALSE(reopen->actions().isEmpty()) << "the reopen menu is empty";
  reopen->actions().front()->trigger();
  ASSERT_TRUE(PumpFor([&] { return ProjectWindow() != nullptr; }, 5000ms));
  win = ProjectWindow();
  song = win->Sequencer();
  rack = Project()->Rack();
  EXPECT_EQ(fs::path(song->FileName()).filename(), "First Song.cmc");
  track = song->Tracks()->FindTrack(1);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->Name(), "Lead");
  EXPECT_EQ(track->TrackType(), ttSynth);
  EXPECT_EQ(track->Port(), cardId);
  std::vector<Integer> reopenedTimes;
  for (Integer i = 0; i < track->Events()->Count(); ++i)
    if (track->Events()->Event(i)->Kind == ekNoteOn) reopenedTimes.push_back(track->Events()->Event(i)->Time);
  EXPECT_EQ(reopenedTimes, noteTimes);
  TToneCellSlot* reSlot = rack->FindSlotByID(cardId);
  ASSERT_NE(reSlot, nullptr);
  ASSERT_NE(rack->MasterCard(), nullptr);
  EXPECT_NE(CardOf(reSlot->Card)->FindOutputLink(0, rack->MasterCard()->FCardID), nullptr);
  KeepPicture(win, "project-reopened");

  // ---- export: the proposed file beside the song, read back --------------------------
  std::string exportName;
  watch.Handlers["AForm_ExportToAudioFile"] = [&](QDialog* d) {
    if (auto* e = d->findChild<QLineEdit*>("edtFilename")) exportName = e->text().toStdString();
    QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  };
  ASSERT_TRUE(MainAction("miExportAudio1")->isEnabled());
  MainAction("miExportAudio1")->trigger();
  ASSERT_TRUE(PumpFor([&] { return !exportName.empty() && fs::exists(exportName) && !Find<QDialog>(); }, 60000ms))
      << "export to \"" << exportName << "\"";
  EXPECT_EQ(fs::path(exportName).parent_path(), saved.parent_path());
  SF_INFO info{};
  SNDFILE* f = sf_open(exportName.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
  sf_readf_float(f, samples.data(), info.frames);
  sf_close(f);
  ASSERT_GT(info.frames, 0);
  // Each drawn note sounds in its beat, at the new song's one tempo.
  ASSERT_GT(song->StartTempo(), 0);
  const double secondsPerTick = 60.0 / (double(song->StartTempo()) * double(tpqn));
  int sounding = 0;
  for (Integer t : noteTimes) {
    const size_t from = size_t(t * secondsPerTick * info.samplerate) * size_t(info.channels);
    const size_t to = std::min(samples.size(), from + size_t(0.2 * info.samplerate) * size_t(info.channels));
    float peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(samples[i]));
    if (peak > 1e-3f) ++sounding;
  }
  EXPECT_EQ(sounding, int(noteTimes.size())) << "of " << noteTimes.size() << " notes in " << exportName << " at " << song->StartTempo() << " BPM";
  EXPECT_FALSE(ErrorBoxAmong(watch.Boxes, &error)) << error;
}

namespace {

// A first start where there is no sound device at all: no JACK server runs
// and none may be started.
class FirstStartWithoutSound : public NewUserRoad {
 protected:
  void SetUp() override {
    RoadApp();
    for (const char* name : {"VORNA_JACK_SERVER", "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER"}) {
      if (const char* v = std::getenv(name)) fSavedEnv.emplace_back(name, v);
      ::unsetenv(name);
    }
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    MakeNewUsersHome();
  }
  void TearDown() override {
    NewUserRoad::TearDown();
    SetSoundSetupDialogProc(nullptr);
    ::unsetenv("JACK_NO_START_SERVER");
    for (const auto& [name, value] : fSavedEnv) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Starts the program; the device setup is taken with Ok (going on without
  // devices when it asks) or closed. Gives how often the setup came.
  int StartAnsweringTheSetup(bool ok) {
    TModalWatcher watch;
    watch.PicturePrefix = ok ? "nosound-ok" : "nosound-close";
    int shown = 0;
    watch.Handlers["AForm_SoundSetup"] = [&](QDialog* d) {
      // A setup that keeps coming back would never let the test end.
      if (++shown > 3) SetSoundSetupDialogProc(nullptr);
      if (!ok) {
        d->close();
        return;
      }
      auto* b = d->findChild<QPushButton*>("btnOk");
      EXPECT_NE(b, nullptr);
      if (b) QTest::mouseClick(b, Qt::LeftButton);
    };
    SetConfirmationHandler([this](const std::string& text) {
      fQuestions.push_back(text);
      return true;
    });
    Start();
    fBoxes = watch.Boxes;
    return shown;
  }

  std::vector<std::pair<std::string, std::string>> fSavedEnv;
  std::vector<std::string> fQuestions, fBoxes;
};

// Tools the user defined earlier are in the Projects window's Options >
// Tools submenu at the next start, by their captions.
TEST_F(NewUserRoad, DefinedToolsAreInTheToolsSubmenuAtTheNextStart) {
  TEnvToolsFile tools;
  auto tool = std::make_unique<TEnvTool>();
  tool->Name = "Text Editor";
  tool->FileName = "/usr/bin/true";
  tools.Add(std::move(tool));
  fs::create_directories(fBase / "home" / "System" / "Config");
  ASSERT_TRUE(tools.Save((fBase / "home" / "System" / "Config" / "envTools.env").string()));
  TModalWatcher watch;
  Start();
  auto* menu = fMain->findChild<QMenu*>("Tools1");
  ASSERT_NE(menu, nullptr);
  QStringList captions;
  for (QAction* a : menu->actions()) captions << a->text();
  EXPECT_EQ(captions, QStringList{"Text Editor"});

  // A tool added through Options > Customize Tools is there at once.
  watch.Handlers["AForm_Tools"] = [](QDialog* d) {
    auto* box = d->findChild<QComboBox*>("cbTools");
    auto* file = d->findChild<QLineEdit*>("edtFileName");
    ASSERT_TRUE(box && file);
    box->setEditText("Lister");
    file->setText("/usr/bin/ls");
    QTest::mouseClick(d->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  };
  MainAction("CustomizeTools1")->trigger();
  captions.clear();
  for (QAction* a : menu->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"Text Editor", "Lister"}));
}

// Whether the user takes the setup with Ok (and goes on without devices
// when it asks) or closes it, it comes once, says what is missing once, and
// the main window follows.
TEST_F(FirstStartWithoutSound, TheSetupComesOnceAndTheMainWindowFollows) {
  const std::string firstLines[] = {kNullDriverSetupText,
                                    "Cannot find any Midi Output Devices ! You will not be able to use any MIDI "
                                    "enabled synthesizers or sync other MIDI/AUDIO software ...",
                                    "No Midi Input Devices Found In System ! You will not be able to record midi ..."};
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "Ok" : "closed");
    if (!ok) {
      Quit();
      fQuestions.clear();
      MakeNewUsersHome();
    }
    EXPECT_EQ(StartAnsweringTheSetup(ok), 1);
    ASSERT_NE(fMain, nullptr);
    EXPECT_TRUE(fMain->isVisible());
    EXPECT_EQ(fBoxes.size(), 3u);
    for (const std::string& line : firstLines)
      EXPECT_EQ(std::count_if(fBoxes.begin(), fBoxes.end(),
                              [&](const std::string& b) { return b.rfind("Error: " + line, 0) == 0; }),
                1)
          << line;
    ASSERT_EQ(fQuestions.size(), ok ? 1u : 0u);
    if (ok) EXPECT_EQ(fQuestions[0].rfind("At least one audio output and input device should be selected .", 0), 0u);
  }
}

}  // namespace
