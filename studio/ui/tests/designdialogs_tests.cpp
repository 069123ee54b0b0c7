// Designs from the main window: File > Open > Tonecell Design makes a
// project of the design that File > Save and Close act on; the design
// dialogs carry their titles, filters and start folders.
#include <filesystem>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "modular/kqdesignfile.h"
#include "modular/kqmaster.h"
#include "studio/projects/designproject.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/projectdialogs.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/tests/studiouitest.h"

namespace fs = std::filesystem;

namespace {

std::string SavedDesign(const std::string& Path)
{
  TKQMaster M(nullptr);
  M.Design->AddProcessor(28, 0, 0);
  EXPECT_EQ(SaveDesignFile(*M.Design, Path, &M, kDesignFile), 1);
  return Path;
}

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

TEST_F(DesignDialogsTest, OpenedFromTheFileMenuTheDesignSavesAndAsksOnClose)
{
  const std::string path = SavedDesign(dir + "Organ.tcd");
  std::vector<std::string> questions;
  KQDesignDialogs().AskOpenFileName = [&](Integer, const std::string&) { return path; };
  KQDesignDialogs().AskSaveChanges = [&](const std::string& t) {
    questions.push_back(t);
    return TKQSaveAnswer::Cancel;
  };
  auto* form = new TAForm_VozivArudide();
  form->show();
  QAction* open = form->findChild<QAction*>("TonecellDesign1");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "Tonecell Design");
  open->trigger();
  ASSERT_EQ(form->Projects()->Count(), 1);
  auto* design = dynamic_cast<TDesignProject*>(form->Projects()->GetProject(0));
  ASSERT_NE(design, nullptr);
  auto* rows = form->findChild<QListWidget*>("lbProjects");
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->count(), 1);
  EXPECT_TRUE(rows->item(0)->text().contains("Organ"));

  // Changed: File > Save writes it; changed again, Close asks and Cancel
  // keeps it open.
  design->Master().Design->AddProcessor(28, 5, 5);
  form->findChild<QAction*>("Save1")->trigger();
  EXPECT_EQ(design->Master().Changed, 0);
  TKQMaster check(nullptr);
  ASSERT_EQ(check.LoadDesign(path), 1);
  EXPECT_EQ(check.Design->Count(), 2);
  design->Master().Design->AddProcessor(28, 9, 9);
  form->findChild<QAction*>("Close1")->trigger();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Save changes to Tonecell Design - \"" + path + "\" ?");
  EXPECT_EQ(form->Projects()->Count(), 1);
  design->Master().Changed = 0;
  delete form;
  EXPECT_TRUE(errors.empty());
}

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
