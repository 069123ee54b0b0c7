// Shows the main window with two projects open on a real display and saves
// what the display shows of it as a PNG (the path is the first argument).
// The screenshot test runs it under Xvfb and checks the picture.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/projectwindowfactory.h"

namespace {

// Project windows that stay hidden: the picture is of the main window, and
// other screenshot tests may share the display.
class THiddenProjectWindow : public TStandInProjectWindow {
 public:
  using TStandInProjectWindow::TStandInProjectWindow;
  void BringToFront() override {}
};

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) return 2;
  std::string home = std::filesystem::temp_directory_path() / ("vorna_mainshot_" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("VORNA_HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/xdg").c_str(), 1);
  QApplication app(argc, argv);
  InitializeBaseFolders();
  VornaApplicationStartup();
  VornaApp->WriteIniBool("CPU", "cpuRunTest", false);
  VornaApp->WriteIniBool("APP", "xAssociateFiles", false);
  RegisterSampler1Card();
  SetProjectWindowFactory([](TVornaProject& P) { return std::make_unique<THiddenProjectWindow>(P); });
  int rc = 1;
  {
    auto* form = new TAForm_VozivArudide();
    form->show();
    form->miVornaProject1Click();
    form->miVornaProject1Click();
    // Out of the way of the other screenshot's window on the shared display.
    form->move(900, 0);
    if (QTest::qWaitForWindowExposed(form, 5000)) {
      QTest::qWait(300);
      QPixmap shot = form->grab();
      rc = shot.save(argv[1]) ? 0 : 1;
    } else {
      std::fprintf(stderr, "the main window was not shown\n");
    }
    form->Projects()->CloseAll();
    delete form;
  }
  VornaApplicationShutdown();
  std::filesystem::remove_all(home);
  return rc;
}
