// The application-wide shortcut keys: a key that nothing in a tool window
// takes goes to the shortcuts of the main, project or wave window activated
// last, as a user presses it there.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "controls_testapp.h"
#include "foundation/ui/activetopform.h"

namespace {

class ActiveTopFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ControlsTestApp();
    InstallActiveTopFormShortcuts();
    Main = std::make_unique<QMainWindow>();
    Main->setObjectName("Main");
    Save = Main->menuBar()->addMenu("&File")->addAction("&Save");
    Save->setShortcut(QKeySequence("Ctrl+S"));
    QObject::connect(Save, &QAction::triggered, [this] { ++Saves; });
    TrackActiveTopForm(Main.get());
    Tool = std::make_unique<QWidget>();
    Tool->setObjectName("Tool");
    Edit = new QLineEdit(Tool.get());
    Tool->resize(200, 60);
  }
  void TearDown() override {
    Tool.reset();
    Main.reset();
    RemoveActiveTopFormShortcuts();
  }
  std::unique_ptr<QMainWindow> Main;
  std::unique_ptr<QWidget> Tool;
  QLineEdit* Edit = nullptr;
  QAction* Save = nullptr;
  int Saves = 0;
};

}  // namespace

TEST_F(ActiveTopFormTest, AShortcutPressedInAToolWindowReachesTheLastActiveMainWindow) {
  EXPECT_EQ(ActiveTopForm(), nullptr);
  Main->show();
  EXPECT_EQ(ActiveTopForm(), Main.get()) << "shown, it takes the keys";
  Tool->show();
  Edit->setFocus();
  QTest::keyClick(Edit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Saves, 1);
  // Keys the tool window's own widgets take stay there.
  QTest::keyClicks(Edit, "sa");
  EXPECT_EQ(Edit->text(), "sa");
  EXPECT_EQ(Saves, 1);
  // A key that is no shortcut of it goes nowhere.
  QTest::keyClick(Edit, Qt::Key_F7);
  EXPECT_EQ(Saves, 1);
  // A disabled main window, or its action disabled, takes nothing.
  Save->setEnabled(false);
  QTest::keyClick(Edit, Qt::Key_S, Qt::ControlModifier);
  Save->setEnabled(true);
  Main->setEnabled(false);
  QTest::keyClick(Edit, Qt::Key_S, Qt::ControlModifier);
  Main->setEnabled(true);
  EXPECT_EQ(Saves, 1);
}

TEST_F(ActiveTopFormTest, AModalDialogKeepsTheKeysAndADestroyedWindowIsForgotten) {
  Main->show();
  QDialog Modal;
  auto* Field = new QLineEdit(&Modal);
  bool Checked = false;
  QTimer::singleShot(0, [&] {
    Field->setFocus();
    QTest::keyClick(Field, Qt::Key_S, Qt::ControlModifier);
    Checked = true;
    Modal.reject();
  });
  Modal.exec();
  EXPECT_TRUE(Checked);
  EXPECT_EQ(Saves, 0) << "not while a modal window is up";
  Main.reset();
  EXPECT_EQ(ActiveTopForm(), nullptr);
  Tool->show();
  QTest::keyClick(Edit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Saves, 0);
}
