// The design dialogs carry their titles, filters and start folders. (A
// design opened from the main window is a design card in a new song: the
// designer's tests open one.)
#include <filesystem>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "modular/kqdesignfile.h"
#include "modular/kqmaster.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/projectdialogs.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/tests/studiouitest.h"

namespace fs = std::filesystem;

namespace {

// Runs Act on the design dialog of that name once it is shown.
void WhenShown(const char* Name, std::function<void(QFileDialog&)> Act)
{
  auto* Timer = new QTimer;
  auto Ticks = std::make_shared<int>(0);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Name, Act, Ticks] {
    // Not found within ten seconds: whatever is modal goes, and the test's
    // expectations fail instead of the run hanging.
    if (++*Ticks > 500) {
      Timer->stop();
      Timer->deleteLater();
      if (auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget())) D->reject();
      return;
    }
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* D = qobject_cast<QFileDialog*>(W); D && D->isVisible() && D->objectName() == Name) {
        Timer->stop();
        Timer->deleteLater();
        Act(*D);
        return;
      }
  });
  Timer->start(20);
}

class DesignDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    StudioTestApp();
    dir = SystemDir + "designdialogs/";
    fs::create_directories(dir);
    fs::remove(TProjectList::HistoryFileName());
    VornaApp->WriteIniString("PATHS", "TCDFILES", "");
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    InstallStandInProjectWindowFactory();
  }
  void TearDown() override
  {
    ResetKQDesignDialogs();
    SetProjectWindowFactory(nullptr);
    SetErrorMessageHandler(nullptr);
    fs::remove_all(dir);
  }
  std::string dir;
  std::vector<std::string> errors;
};

}  // namespace

TEST_F(DesignDialogsTest, DialogsHaveTheirTitlesFiltersAndFolders)
{
  InstallDesignDialogs();
  TKQDesignDialogs& d = KQDesignDialogs();
  QString title, dirShown;
  QStringList filters;
  WhenShown("OpenDesignDialog", [&](QFileDialog& D) {
    title = D.windowTitle();
    filters = D.nameFilters();
    dirShown = D.directory().absolutePath();
    D.reject();
  });
  EXPECT_EQ(d.AskOpenFileName(kDesignFile, dir), "");
  EXPECT_EQ(title, "Open Tonecell Design");
  EXPECT_EQ(filters, QStringList{"Tonecell designs(*.tcd)"});
  EXPECT_EQ(dirShown.toStdString() + "/", dir);

  QString suffix;
  WhenShown("SaveDesignDialog", [&](QFileDialog& D) {
    title = D.windowTitle();
    filters = D.nameFilters();
    suffix = D.defaultSuffix();
    D.reject();
  });
  EXPECT_EQ(d.AskSaveFileName(kDesignModuleFile, true, dir, "Echo.tci"), "");
  EXPECT_EQ(title, "Save Tonecell Design Module As");
  EXPECT_EQ(filters, QStringList{"Synth Designs(*.tci)"});
  EXPECT_EQ(suffix, "tci");
}
