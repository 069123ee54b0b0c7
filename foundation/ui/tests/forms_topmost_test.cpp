/*
 * Checks that windows which stay on top give up that flag while a modal dialog is open and get it
 * back when the last one is gone. The fixture shows an ordinary main window, a tool window
 * belonging to it and a free window without a parent, the last two staying on top. What holds
 * during exec is recorded by zero-delay timers running in the dialog's event loop and compared
 * after it returns.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "foundation/ui/topmost.h"
#include "controls_testapp.h"

namespace {

// Reads the flags of the native window and not those of the widget; without a native window the
// answer is false.
bool StaysOnTop(QWidget* W) { return W->windowHandle() && (W->windowHandle()->flags() & Qt::WindowStaysOnTopHint); }

// Polls up to 500 times with 10 ms of event processing between, about five seconds, for changes
// that need not happen at once.
bool Eventually(const std::function<bool()>& Done) {
  for (int I = 0; I < 500 && !Done(); ++I) QTest::qWait(10);
  return Done();
}

struct TopMostFixture : ::testing::Test {
  void SetUp() override {
    ControlsTestApp();
    InstallTopMostGuard();
    Main = std::make_unique<QWidget>();
    Main->setObjectName("MainWindow");
    Main->show();
    Tool = std::make_unique<QWidget>(Main.get(), Qt::Tool | Qt::WindowStaysOnTopHint);
    Tool->setObjectName("ToolWindow");
    Tool->show();
    Free = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    Free->setObjectName("FreeWindow");
    Free->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Tool.get()));
  }
  // The order matters: members are destroyed in reverse, so Tool goes before its parent Main.
  // Otherwise Main would delete Tool as its child and the pointer would delete it again.
  std::unique_ptr<QWidget> Main, Tool, Free;
};

TEST_F(TopMostFixture, StayOnTopWindowsGiveWayToAModalDialogAndComeBackAfter) {
  ASSERT_TRUE(StaysOnTop(Tool.get()));
  bool SeenLowered = false, SeenFreeLowered = false;
  QDialog Dialog(Main.get());
  Dialog.setObjectName("SaveAsDialog");
  QTimer::singleShot(0, &Dialog, [&] {
    // Inside the dialog's own event loop, as a user sees it.
    SeenLowered = !StaysOnTop(Tool.get()) && TopMostLoweredForModal(Tool.get());
    SeenFreeLowered = !StaysOnTop(Free.get());
    Dialog.reject();
  });
  Dialog.exec();
  EXPECT_TRUE(SeenLowered);
  EXPECT_TRUE(SeenFreeLowered);
  EXPECT_TRUE(StaysOnTop(Tool.get()));
  EXPECT_TRUE(StaysOnTop(Free.get()));
  EXPECT_FALSE(TopMostLoweredForModal(Tool.get()));
  EXPECT_TRUE(Tool->isVisible());
}

TEST_F(TopMostFixture, NestedModalsRestoreOnlyWhenTheLastCloses) {
  bool LoweredWhileInnerUp = false, LoweredAfterInner = false;
  QDialog Outer(Main.get());
  QTimer::singleShot(0, &Outer, [&] {
    QDialog Inner(&Outer);
    QTimer::singleShot(0, &Inner, [&] {
      LoweredWhileInnerUp = !StaysOnTop(Tool.get());
      Inner.reject();
    });
    Inner.exec();
    // The inner dialog has closed but the outer one is still up, so the tool window must not be
    // back on top yet.
    LoweredAfterInner = !StaysOnTop(Tool.get());
    Outer.reject();
  });
  Outer.exec();
  EXPECT_TRUE(LoweredWhileInnerUp);
  EXPECT_TRUE(LoweredAfterInner);
  EXPECT_TRUE(StaysOnTop(Tool.get()));
}

TEST_F(TopMostFixture, AModalDeletedWhileShownStillRestores) {
  auto* Dialog = new QDialog(Main.get());
  // Shown with show and not exec, so the test goes on while the dialog is up and can delete it
  // without reject or accept ever being called.
  Dialog->setModal(true);
  Dialog->show();
  EXPECT_TRUE(Eventually([&] { return !StaysOnTop(Tool.get()); }));
  delete Dialog;
  EXPECT_TRUE(Eventually([&] { return StaysOnTop(Tool.get()); }));
}

TEST_F(TopMostFixture, ANonModalWindowLowersNothing) {
  QWidget Other(nullptr, Qt::Window);
  Other.show();
  // Lets pending events run, so a reaction to the newly shown window would have had its chance
  // before the check.
  QTest::qWait(1);
  EXPECT_TRUE(StaysOnTop(Tool.get()));
}

}  // namespace
