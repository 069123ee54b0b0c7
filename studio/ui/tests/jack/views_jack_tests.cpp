// The track editor following playback through a running JACK server: the
// play cursor follows the song position, the view pages with it and never
// leaves the song. Skips when no server is given.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "engine/devices/mididevices.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/views/trackeditor.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;

QApplication* App() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "studio_ui_jack_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

void Note(TQNMessage*) {}

struct THost : TProjectHost {
  TSoundEngineClient* Client = nullptr;
  void PauseEngineClient() override { SoundEnginePauseClient(Client); }
  void ResumeEngineClient() override { SoundEngineResumeClient(Client); }
};

class ViewsJack : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    {
      JackProbe probe(jacktest::UniqueName("vornaviewprobe"), JackProbe::MidiCapture, 1);
      if (!probe.Ok()) GTEST_SKIP() << "the JACK server \"" << jacktest::TestServer() << "\" cannot be reached";
    }
    home_ = std::filesystem::temp_directory_path() / ("vorna_views_jack_" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("VORNA_HOME", home_.string().c_str(), 1);
    InitializeBaseFolders();
    std::filesystem::create_directories(SystemDir + "Config");
    VornaApplicationStartup();
    VornaApp->Autosave = false;
    VornaApp->REMEMBERLAYOUT = false;
    SetErrorMessageHandler([](const std::string&) {});
    InstallSystemSoundDrivers();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    delete win;
    seq.reset();
    engine.reset();
    if (client.Engine != nullptr) SoundEngineCloseClient(&client);
    while (SoundEngine() != nullptr) ReleaseSoundEngine();
    RemoveSystemSoundDrivers();
    SetErrorMessageHandler(nullptr);
    VornaApplicationShutdown();
    std::filesystem::remove_all(home_);
  }

  bool started_ = false;
  std::filesystem::path home_;
  TSoundEngineClient client;
  THost host;
  std::unique_ptr<TSongEngine> engine;
  std::unique_ptr<TSequencer> seq;
  TAForm_Main* win = nullptr;
};

}  // namespace

TEST_F(ViewsJack, ThePlayCursorFollowsTheSongAndPagesWithinIt) {
  // The song plays to a JACK MIDI client of the test's own.
  const std::string name = jacktest::UniqueName("vornaviewsink");
  JackProbe sink(name, JackProbe::MidiCapture, 256);
  ASSERT_TRUE(sink.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&client, &Note), 0);
  ASSERT_TRUE(SoundEngine()->MidiDriver()->OutputList()->SelectOnly(name + ":in"));
  engine = std::make_unique<TSongEngine>(&client);
  seq = std::make_unique<TSequencer>();
  seq->SetEngine(engine.get());
  host.Client = &client;
  win = new TAForm_Main;
  win->SetHost(&host);
  win->SetProjectObjects(seq.get(), nullptr, nullptr, &client);
  win->SetAskOnClose(false);
  win->InitializeForm();
  win->resize(1000, 700);
  win->show();
  // The window set up a new song: the test's song goes into it.
  // A short song: two bars, a note on every beat.
  seq->SetBarCount(2);
  TSequencerTrack* t = seq->Tracks()->AddTrack(1);
  for (Integer q = 0; q < 8; ++q) {
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = q * seq->TPQN();
    e->Data1 = 60 + q;
    e->Data2 = 100;
    e->Duration = seq->TPQN() / 2;
    e->Channel = 1;
    t->Events()->Add(e);
  }
  seq->Tracks()->SetCurrentTrack(1);
  seq->RebuildBarsUnderEdit();
  ASSERT_EQ(seq->SongEnd(), 960);
  win->RefreshAll();
  QCoreApplication::processEvents();

  // The track editor as the user opens it, zoomed so that a few beats fill it.
  win->Action("actNewTrackEditor")->trigger();
  auto* form = win->findChild<TAForm_TrackEditor*>();
  ASSERT_NE(form, nullptr);
  TNotationView* view = form->Editor()->NoteView();
  view->SetXZoom(4.0f);
  TNotationWindow* w = view->NoteWindow();
  QCoreApplication::processEvents();
  ASSERT_GT(w->width(), 100);
  ASSERT_LT(w->VisibleTicks(), 480);

  QTest::mouseClick(win->findChild<QToolButton*>("btnPlay"), Qt::LeftButton);
  ASSERT_TRUE(seq->Playing());
  Integer pages = 0, lastLeft = w->LeftTick(), checks = 0, highest = 0;
  auto until = std::chrono::steady_clock::now() + 8s;
  while (seq->Playing() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(5ms);
    QCoreApplication::processEvents();
    // Between two notices the position runs ahead of the view: compare
    // against the position the view was last told of.
    const Integer left = w->LeftTick();
    EXPECT_GE(left, 0);
    EXPECT_LE(left, seq->SongEnd() - 1);
    if (left != lastLeft) ++pages, lastLeft = left;
    TSeqPosControl* cursor = w->PositionCursor();
    if (cursor->isVisible()) {
      ++checks;
      const Integer x = cursor->x();
      EXPECT_GE(x, 0);
      EXPECT_LT(x, w->width());
      // Notices come every beat: the cursor is never more than a beat
      // behind the song, nor ahead of it.
      const Double cursorTick = left + x / w->PixelsPerTick();
      const Integer now = seq->PlayPositionTick();
      EXPECT_LE(cursorTick, now + 2);
      EXPECT_GE(cursorTick, now - seq->TPQN() - 40);
      highest = std::max(highest, now);
    }
  }
  QTest::mouseClick(win->findChild<QToolButton*>("btnStop"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_GT(checks, 10);
  EXPECT_GE(pages, 2) << "the view did not page with the song";
  EXPECT_GT(highest, 480);
  // Stopped, the cursor stands where the song stands, inside the view.
  seq->Locate(true, 700);
  QCoreApplication::processEvents();
  const Integer p = seq->PlayPositionTick();
  ASSERT_EQ(p, 700);
  w->SetLeftTick(std::max(p - 20, 0));
  w->PositionChanged();
  ASSERT_TRUE(w->PositionCursor()->isVisible());
  EXPECT_EQ(w->PositionCursor()->x(), RoundDoubleToInt((p - w->LeftTick()) * w->PixelsPerTick()));
  // The time bar and the controller pane follow the note pane.
  EXPECT_EQ(view->TimeBar()->LeftTick(), w->LeftTick());
  EXPECT_EQ(form->Editor()->CtrlView()->Window()->LeftTick(), w->LeftTick());
}
