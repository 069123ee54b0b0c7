// The fixture of the project window tests: a home folder, the application
// object, a song and a window set up as a project sets it up.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

// Hands back the application object if one already exists, since Qt allows only one per process
// and other tests of the program may have made it. The one made here is never deleted and lives
// until the process ends.
inline QApplication* ProjectWindowTestApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  // A platform chosen by the caller's environment wins. The variable has to be set before the
  // constructor below, which reads it to load the platform plugin.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for its whole life, so these are static rather
  // than locals of the call.
  static int argc = 1;
  static char name[] = "studio_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Handling one event may post another, hence several passes. processEvents leaves objects given to
// deleteLater alone, so those deletions are sent explicitly at the end.
inline void PumpEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The project list's side of the window, recording what it was asked.
struct TFakeHost : TProjectHost {
  std::vector<std::string> History;
  bool AudioIn = false;
  int Pauses = 0, Resumes = 0, Saves = 0, Activations = 0;
  bool Save() override { ++Saves; return true; }
  void SetActive() override { ++Activations; }
  std::vector<std::string> SongHistory() override { return History; }
  // Newest first: after adding a and then b, History reads b, a.
  void AddToSongHistory(const std::string& f) override { History.insert(History.begin(), f); }
  bool AudioInputAvailable() override { return AudioIn; }
  void PauseEngineClient() override { ++Pauses; }
  void ResumeEngineClient() override { ++Resumes; }
};

class ProjectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectWindowTestApp();
    home_ = std::filesystem::temp_directory_path() /
            ("vorna_projwin_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_);
    // Other tests of this program may keep a home and an application
    // object for the whole run: both are put back afterwards.
    if (const char* h = std::getenv("VORNA_HOME")) oldHome_ = h;
    ::setenv("VORNA_HOME", home_.string().c_str(), 1);
    // Run once the variable points at the test's home, because the next line builds on SystemDir.
    InitializeBaseFolders();
    std::filesystem::create_directories(SystemDir + "Config");
    // Must be read before the startup call. It decides whether TearDown shuts the application
    // object down or only puts its autosave settings back.
    ownApp_ = VornaApp == nullptr;
    VornaApplicationStartup();
    saved_.Autosave = VornaApp->Autosave;
    saved_.AutoSaveTime = VornaApp->AutoSaveTime;
    saved_.Prompt = VornaApp->xAutoSavePrompt;
    VornaApp->Autosave = false;
    SetConfirmationHandler([this](const std::string& t) {
      questions.push_back(t);
      return answer;
    });
    SetInformationHandler([this](const std::string& t) { infos.push_back(t); });
    seq = std::make_unique<TSequencer>();
    win = new TAForm_Main;
    win->SetHost(&host);
    win->SetProjectObjects(seq.get(), nullptr, nullptr);
    // The window's time is the member now, which stands at 1000 until a test changes it, so timed
    // behaviour does not depend on the real clock.
    win->SetClock([this] { return now; });
  }
  void TearDown() override {
    // The window goes first because it was given a plain pointer to the sequencer. The handlers
    // capture this fixture and are taken out before it dies.
    delete win;
    seq.reset();
    SetConfirmationHandler(nullptr);
    SetInformationHandler(nullptr);
    if (ownApp_) {
      VornaApplicationShutdown();
    } else {
      VornaApp->Autosave = saved_.Autosave;
      VornaApp->AutoSaveTime = saved_.AutoSaveTime;
      VornaApp->xAutoSavePrompt = saved_.Prompt;
    }
    if (!oldHome_.empty()) {
      ::setenv("VORNA_HOME", oldHome_.c_str(), 1);
      InitializeBaseFolders();
    }
    // With an error code, a folder that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  // Set-up and show, as the project does it.
  void Open() {
    win->SetAskOnClose(false);
    win->InitializeForm();
    win->resize(1000, 700);
    win->show();
    PumpEvents();
  }
  // A missing child marks the test as failed but does not stop it, and null is returned.
  template <class T = QWidget>
  T* Find(const char* name) {
    T* w = win->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The single note starts at tick 0, so its duration is also the tick where it ends: endTick 960
  // gives a note over 0 to 960.
  TSequencerTrack* AddNoteTrack(Integer number, Integer endTick) {
    TSequencerTrack* t = seq->Tracks()->AddTrack(number);
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = 0;
    e->Data1 = 60;
    e->Data2 = 100;
    e->Duration = endTick;
    e->Channel = 1;
    t->Events()->Add(e);
    return t;
  }

  std::filesystem::path home_;
  std::string oldHome_;
  bool ownApp_ = false;
  struct {
    bool Autosave;
    Word AutoSaveTime;
    bool Prompt;
  } saved_{};
  std::vector<std::string> questions, infos;
  bool answer = true;
  Cardinal now = 1000;
  TFakeHost host;
  std::unique_ptr<TSequencer> seq;
  TAForm_Main* win = nullptr;
};
