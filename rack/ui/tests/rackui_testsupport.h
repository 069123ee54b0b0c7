// Shared set-up of the rack window tests: one QApplication, a fresh home
// folder and test cards (from the rack's own test support), the questions
// answered by the test, and a rack with its windows.
#pragma once

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/controls/labels.h"
#include "rack/tests/rack_testsupport.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/rackdialogs.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"
#include "rack/ui/tonecellpanel.h"

inline QApplication* RackUiTestApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "rack_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

namespace rackui {

inline std::vector<std::string> gInfos;
inline std::deque<bool> gConfirmAnswers;
inline std::vector<std::string> gQuestions;

// Records every card the windows ask for.
class TRecordingSynth : public TSynth {
 public:
  using TSynth::TSynth;
  std::vector<std::string> Asked;
  bool AddCard(const ShortString& Name, Integer Top, Integer Left, Integer CardID, bool LoadFlag) override {
    Asked.push_back(Name);
    return TSynth::AddCard(Name, Top, Left, CardID, LoadFlag);
  }
};

class RackUiTest : public racktest::RackTest {
 protected:
  void SetUp() override {
    RackUiTestApp();
    RackTest::SetUp();
    gInfos.clear();
    gConfirmAnswers.clear();
    gQuestions.clear();
    SetInfoMessageHandler([](const std::string& T) { gInfos.push_back(T); });
    SetConfirmationHandler([](const std::string& T) {
      gQuestions.push_back(T);
      if (gConfirmAnswers.empty()) return false;
      const bool A = gConfirmAnswers.front();
      gConfirmAnswers.pop_front();
      return A;
    });
    fRack = std::make_unique<TRecordingSynth>();
    fRack->Initialize();
    // The project window the rack window lives in.
    fFrame = std::make_unique<TVornaForm>();
    fFrame->setCentralWidget(new QMdiArea);
    fFrame->resize(900, 640);
    fFrame->show();
  }
  void TearDown() override {
    if (fRack) RemoveRackWindows(fRack.get());
    fRack.reset();
    fFrame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetInfoMessageHandler(nullptr);
    SetConfirmationHandler(nullptr);
    SetAskIntegerHandler(nullptr);
    SetAskSongTimeHandler(nullptr);
    SetAboutCardHandler(nullptr);
    RackTest::TearDown();
  }

  // The rack window, shown, with its card window.
  TAForm_Synth* OpenRackWindow(TSequencer* Song = nullptr) {
    TAForm_Synth* W = ShowRackWindowFor(fRack.get(), Song, fFrame.get());
    EXPECT_NE(W, nullptr);
    if (!W) return nullptr;
    W->MDISubWindow()->resize(740, 540);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(fFrame.get()));
    return W;
  }
  TAForm_ToneCell* CardWindow() { return RackWindowsOf(fRack.get())->CardWindow(); }
  TToneCellPanel* PanelOfID(Integer ID) {
    TToneCellSlot* S = fRack->FindSlotByID(ID);
    return S ? static_cast<TToneCellPanel*>(S->Panel) : nullptr;
  }
  // Adds a test card under a built-in name at a place in the window.
  Integer AddCardAt(const char* Library, int X, int Y) {
    const Integer ID = fRack->NextCardID();
    EXPECT_TRUE(fRack->AddCard(Library, Y, X, ID, false));
    return ID;
  }
  // Renders N one-millisecond slices and answers the last.
  std::vector<Single> Render(int N) {
    std::vector<Single> Buf(88, 0.0f);
    for (int i = 0; i < N; ++i) {
      TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
      fRack->RenderBuffer(R);
    }
    return Buf;
  }
  static void RightClick(QWidget* W, QPoint P) { QTest::mouseClick(W, Qt::RightButton, {}, P); }
  static QAction* Item(QObject* Root, const char* Name) { return Root->findChild<QAction*>(Name); }
  // Clicks a menu item as the user does: the menu and its parents shown,
  // the item clicked at its place.
  static void ClickMenuItem(QMenu* Menu, QAction* A) {
    if (!Menu->isVisible()) Menu->popup(QPoint(10, 10));
    QTest::qWait(10);
    QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(A).center());
  }

  std::unique_ptr<TRecordingSynth> fRack;
  std::unique_ptr<TVornaForm> fFrame;
};

}  // namespace rackui
