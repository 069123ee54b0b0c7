// Shared set-up of the engine window tests: one QApplication, the engine
// tests' fresh home folder and fakes, and the engine's boxes answered.
#pragma once

#include <QApplication>
#include <QTest>

#include "engine/tests/enginetestsupport.h"
#include "engine/tests/listdriverfakes.h"
#include "engine/ui/setupcommon.h"

inline QApplication* EngineUiTestApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static int argc = 1;
  static char name[] = "engine_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

namespace enginetest {

inline std::vector<std::string> gQuestions;
inline bool gAnswer = true;

class EngineUiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineUiTestApp();
    EngineTest::SetUp();
    gQuestions.clear();
    gAnswer = true;
    SetConfirmationHandler([](const std::string& t) {
      gQuestions.push_back(t);
      return gAnswer;
    });
    SetSetupInfoHandler([](const std::string& t) { gInfos.push_back(t); });
  }
  void TearDown() override {
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    SetConfirmationHandler(nullptr);
    SetSetupInfoHandler(nullptr);
    RegisterAudioDriverClass(kAudioDriverDirectSound, nullptr);
    EngineTest::TearDown();
  }
  // An engine on the list-driver fakes (index 0 and 1) whose setup at the
  // first start is answered by the engine's own rule (no dialog).
  TKQSoundEngine* StartEngine() {
    RegisterAudioDriverClass(kAudioDriverWindowsMM,
                             [](TKQSoundEngine* e) -> TKQAudioDriver* { return new StartDriver(e); });
    RegisterAudioDriverClass(kAudioDriverDirectSound, [](TKQSoundEngine* e) -> TKQAudioDriver* {
      return new StartDriver(e, kAudioDriverDirectSound);
    });
    SetMidiDriverFactory([](TKQSoundEngine* e) -> TKQMidiDriver* { return new StartMidiDriver(e); });
    SoundEngineOpenClient(&fClient, &Note);
    gNotes.clear();
    gInfos.clear();
    return SoundEngine();
  }
  TKQListAudioDriver* ListDriver() { return dynamic_cast<TKQListAudioDriver*>(SoundEngine()->AudioDriver()); }
  TSoundEngineClient fClient;
};

}  // namespace enginetest
