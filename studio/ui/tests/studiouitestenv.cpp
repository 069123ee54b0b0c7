/*
 * Gives the test executable one QApplication and a temporary home folder named after the process
 * id. Googletest calls SetUp before the first test and TearDown after the last. The environment
 * variables are set before the base folders are initialized and the application starts, so
 * start-up already sees the temporary home.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "studio/ui/tests/studiouitest.h"

QApplication* StudioTestApp()
{
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "studio_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

namespace {

class StudioUiTestHome : public ::testing::Environment {
 public:
  void SetUp() override
  {
    dir_ = std::filesystem::temp_directory_path() / ("vorna_studioui_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("VORNA_HOME", dir_.string().c_str(), 1);
    // File associations asked for at start land in the test's folder.
    ::setenv("XDG_DATA_HOME", (dir_ / "xdg").string().c_str(), 1);
    ::setenv("VORNA_NO_DESKTOP_TOOLS", "1", 1);
    InitializeBaseFolders();
    VornaApplicationStartup();
    // Every main window runs the start-up steps: no clock test, no question.
    VornaApp->WriteIniBool("CPU", "cpuRunTest", false);
    VornaApp->WriteIniBool("APP", "xAssociateFiles", false);
    RegisterSampler1Card();
    StudioTestApp();
  }
  void TearDown() override
  {
    VornaApplicationShutdown();
    // With an error code, remove_all reports a failure there instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

// The initializer registers the environment before main runs; googletest takes ownership and
// deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new StudioUiTestHome);

}  // namespace
