// Opens the help window on a real display at a card's page, at the
// contents and at the engine setup dialog's page, and saves each as a PNG (the paths are the arguments). The
// help screenshot test runs it under Xvfb beside the built pages.
#include <QApplication>

#include "foundation/ui/help/helpwindow.h"
#include "studio/ui/tests/screenshot/screenshothome.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  QApplication App(argc, argv);
  TScreenshotHome Home;
  if (!Home.Start()) return 1;
  bool Ok = true;
  for (const auto& [Context, Path] : {std::pair<Integer, const char*>{1218, argv[1]}, {kHelpContents, argv[2]}, {1309, argv[3]}}) {
    THelpWindow* W = ShowHelp(Context) ? CurrentHelpWindow() : nullptr;
    Ok = Ok && W && ShootWindow(*W, Path);
  }
  return Ok ? 0 : 1;
}
