// The design windows through a design's life: with the designer, the
// design's panel, the card's panel and an inner design's window open, the
// designer's New and Open replace the design; every window that showed the
// old one goes with it, and closing any window afterwards is safe, in any
// order.
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <numeric>

#include "designer/tcdesignhost.h"
#include "designer/ui/designwindows.h"
#include "designer/ui/panel/panelwindow.h"
#include "designer/ui/structure/kqstructuredlg.h"
#include "designer/ui/tests/designerfixture.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"

using namespace designerui;

namespace {

class DesignLifeCycleUi : public DesignerFixture {
 protected:
  void SetUp() override {
    DesignerFixture::SetUp();
    KQDesignDialogs().AskSaveChanges = [](const std::string&) { return TKQSaveAnswer::No; };
    KQDesignDialogs().AskOpenFileName = [this](Integer, const std::string&) { return saved; };
    KQDesignDialogs().AskSaveFileName = [this](Integer, bool, const std::string&, const std::string&) {
      return saved;
    };
    KQDesignDialogs().ShowError = [this](const std::string& t) { errors.push_back(t); };
    saved = (Home / "with panel.tcd").string();
  }

  // A design with a fader on its panel and a custom processor, saved.
  void MakeSavedDesign() {
    Card->Fader("Level", 0, 1, 0.01, 0, 0.5, 1);
    L().AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor");
    Card->Apply();
    ASSERT_TRUE(M().SaveDesignAs());
    W->Setup();
  }
  TCustomSignalProcessor* Inner() {
    for (TKQBAse* B : L().Modules)
      if (auto* P = dynamic_cast<TCustomSignalProcessor*>(B)) return P;
    return nullptr;
  }
  // The windows on the design: the design's panel, the card's panel, the
  // inner design's window and its panel.
  std::vector<QPointer<QWidget>> OpenEveryWindow() {
    ShowDesignPanel(L());
    Card->Card->ShowDesignPanel();
    TCustomSignalProcessor* P = Inner();
    EXPECT_NE(P, nullptr);
    if (P) {
      P->RunCommand(kCustomCommandStructure);
      ShowCustomProcessorPanel(*P);
    }
    std::vector<QPointer<QWidget>> Open = {FindDesignPanel(L()), static_cast<QWidget*>(Card->Card->Panel),
                                           P ? FindStructureWindow(*P) : nullptr,
                                           P && P->InnerList ? FindDesignPanel(*P->InnerList) : nullptr};
    for (const auto& Wnd : Open) EXPECT_NE(Wnd, nullptr);
    return Open;
  }
  void Click(QAction* A) {
    A->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void Close(const QPointer<QWidget>& Wnd) {
    if (Wnd) Wnd->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string saved;
  std::vector<std::string> errors;
};

}  // namespace

// The steps that crashed the program: New in the designer, Open a saved
// design, then close the old panel window.
TEST_F(DesignLifeCycleUi, NewThenOpenThenClosingTheOldPanelIsSafe) {
  MakeSavedDesign();
  std::vector<QPointer<QWidget>> Old = OpenEveryWindow();
  Click(W->ToolButton7);
  Click(W->ToolButton8);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(M().FileName, saved);
  ASSERT_NE(Inner(), nullptr) << "the saved design is open";
  for (const auto& Wnd : Old) {
    EXPECT_TRUE(Wnd.isNull()) << "a window of the old design stayed open";
    Close(Wnd);
  }
  // The designer shows the opened design; its windows open on it again.
  std::vector<QPointer<QWidget>> Again = OpenEveryWindow();
  for (const auto& Wnd : Again) Close(Wnd);
  EXPECT_EQ(::DesignWindows(&M()), std::vector<QWidget*>{W});
}

// Every order of New, Open and closing each window: nothing crashes, no
// window is left on a design that is gone, and the designer always shows
// the design the card holds.
TEST_F(DesignLifeCycleUi, NewOpenAndCloseInEveryOrder) {
  MakeSavedDesign();
  enum TStep { New, Open, ClosePanel, CloseCardPanel, CloseInner };
  std::vector<int> Order = {New, Open, ClosePanel, CloseCardPanel, CloseInner};
  int Walks = 0;
  do {
    SCOPED_TRACE(::testing::Message() << "walk " << Walks);
    std::vector<QPointer<QWidget>> Windows = OpenEveryWindow();
    for (int Step : Order) {
      switch (Step) {
        case New: Click(W->ToolButton7); break;
        case Open: Click(W->ToolButton8); break;
        default: Close(Windows[size_t(Step - ClosePanel)]); break;
      }
      for (QWidget* Wnd : ::DesignWindows(&M())) {
        if (auto* P = qobject_cast<TAForm_KQPanelDlg*>(Wnd)) EXPECT_EQ(P->Master, &M());
      }
      EXPECT_EQ(W->GetMaster(), &M());
    }
    for (const auto& Wnd : Windows) Close(Wnd);
    // Back to the saved design for the next walk.
    Click(W->ToolButton8);
    ++Walks;
  } while (std::next_permutation(Order.begin(), Order.end()));
  EXPECT_TRUE(errors.empty());
}
