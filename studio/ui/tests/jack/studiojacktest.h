// The fixture of the studio windows' JACK tests: a home folder, the
// application object and the system drivers, the engine client, a song on
// it and a project window. Skips when no server is given or reachable.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

// Returns the process's one QApplication, creating it on first use and leaving it alive for later
// tests. The platform must be chosen before construction, and an existing choice is kept.
// QApplication refers to argc and argv for its whole life, hence the statics.
inline QApplication* StudioJackApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "studio_ui_jack_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Runs the GUI's event loop until done() or the limit.
template <class F>
bool PumpUntil(F&& done, std::chrono::milliseconds limit) {
  // The condition is tested before the clock, so one that already holds returns true without
  // handling events. A condition that is always false turns this into a plain wait that keeps the
  // GUI running.
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class StudioJackTest : public ::testing::Test {
 protected:
  // Passes the window's pause and resume requests on to the fixture's client, which Open() sets
  // before the window gets the host.
  struct THost : TProjectHost {
    TSoundEngineClient* Client = nullptr;
    void PauseEngineClient() override { SoundEnginePauseClient(Client); }
    void ResumeEngineClient() override { SoundEngineResumeClient(Client); }
  };
  static void Note(TQNMessage*) {}

  void SetUp() override {
    StudioJackApp();
    // A skip leaves SetUp() at once with started_ still false, so TearDown() has nothing to undo.
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    {
      // The block closes the probe before the drivers are installed.
      jacktest::JackProbe probe(jacktest::UniqueName("vornawinprobe"), jacktest::JackProbe::MidiCapture, 1);
      if (!probe.Ok()) GTEST_SKIP() << "the JACK server \"" << jacktest::TestServer() << "\" cannot be reached";
    }
    // The process id keeps test programs running at the same time out of each other's folders.
    home_ = std::filesystem::temp_directory_path() / ("vorna_studio_jack_" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("VORNA_HOME", home_.string().c_str(), 1);
    InitializeBaseFolders();
    std::filesystem::create_directories(SystemDir + "Config");
    VornaApplicationStartup();
    VornaApp->Autosave = false;
    // The handler captures this fixture, so TearDown() has to remove it.
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    InstallSystemSoundDrivers();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    // Undoes Open() from the top down: the window uses the song, the song the engine, and the
    // engine the client. If Open() never ran, the pointers are null and these steps do nothing.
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

  // The engine with only the given MIDI devices, a song on it and its
  // window set up as a project sets it up.
  void Open(const std::string& midiOut, const std::string& midiIn) {
    // An empty device name skips the selection for that direction. Otherwise the name must match a
    // listed device, such as a probe's name followed by ":in", or the assertion fails.
    ASSERT_EQ(SoundEngineOpenClient(&client, &Note), 0);
    if (!midiOut.empty()) ASSERT_TRUE(SoundEngine()->MidiDriver()->OutputList()->SelectOnly(midiOut));
    if (!midiIn.empty()) ASSERT_TRUE(SoundEngine()->MidiDriver()->InputList()->SelectOnly(midiIn));
    engine = std::make_unique<TSongEngine>(&client);
    seq = std::make_unique<TSequencer>();
    seq->SetEngine(engine.get());
    host.Client = &client;
    win = new TAForm_Main;
    win->SetHost(&host);
    win->SetProjectObjects(seq.get(), nullptr, nullptr, &client);
    // Closing must not raise a question, since nobody is there to answer it.
    win->SetAskOnClose(false);
    win->InitializeForm();
    win->resize(1000, 700);
    win->show();
    QCoreApplication::processEvents();
  }

  bool started_ = false;
  std::filesystem::path home_;
  std::vector<std::string> errors;
  TSoundEngineClient client;
  THost host;
  std::unique_ptr<TSongEngine> engine;
  std::unique_ptr<TSequencer> seq;
  // Owned by the fixture and deleted in TearDown() ahead of the objects it was given.
  TAForm_Main* win = nullptr;
};
