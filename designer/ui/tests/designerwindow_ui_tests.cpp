// The designer window's toolbar and dialogs as the user works them, and
// the structure window of a custom processor's inner design. A picture of
// the designer window is kept in the build folder (designer-window.png).
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <iterator>

#include "designer/ui/tests/designerfixture.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "sequencer/ui/seqforms.h"

using namespace designerui;
using designtest::Messages;

namespace {

// Reads through istreambuf_iterator on a binary stream, so whitespace and line ends arrive
// unchanged. A file that cannot be opened gives an empty vector, and two missing files would
// compare equal, so callers assert that each file exists first.
std::vector<char> FileBytesOf(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Adds child lookups by object name to the shared designer fixture. The toolbar is driven by
// triggering its actions, and dialogs are worked by handlers set up before the action that opens
// them.
class DesignerWindow : public DesignerFixture {
 protected:
  // Uses EXPECT because gtest's fatal ASSERT macros need a void function. A misspelt or renamed
  // action is reported under its name.
  QAction* Tool(const char* Name) {
    QAction* A = W->findChild<QAction*>(Name);
    EXPECT_NE(A, nullptr) << Name;
    return A;
  }
  // Static, so that dialog handlers without a capture can call it. The type takes part in the
  // search: a widget of the right name but another class is not found.
  template <class T>
  static T* In(QWidget* D, const char* Name) {
    T* C = D->findChild<T*>(Name);
    EXPECT_NE(C, nullptr) << Name;
    return C;
  }
  // Three top-level faders with the given control orders.
  std::vector<TKQFader*> Faders(std::initializer_list<Integer> Orders) {
    std::vector<TKQFader*> F;
    int k = 0;
    for (Integer O : Orders) {
      const std::string Name = "F" + std::to_string(k);
      F.push_back(Card->Fader(("F" + std::to_string(k)).c_str(), 0, 1, 0.01, 8, 0.5, O));
      // The counter steps here, after the line above has used it, so name and caption carry the
      // same number: F0, F1, F2.
      F.back()->Caption = "F" + std::to_string(k++);
    }
    // The faders were added directly to the card, so the card has to take them over and the editor
    // has to be refreshed before a test looks at either.
    Card->Apply();
    W->RefreshEditor();
    return F;
  }
};

// Saves a design, opens that file and saves it again under a second name. Equal bytes mean that
// loading lost nothing the file format stores and that writing does not depend on how the design
// came about.
TEST_F(DesignerWindow, SavedDesignReopensAndSavesByteIdentically) {
  Faders({0, 1});
  L().AddProcessor(kTypeOutputChannelSum, 300, 40);
  L().AddProcessor(92, 120, 60);
  W->RefreshEditor();
  const fs::path A = Home / "first.tcd", B = Home / "second.tcd";
  fs::path Next = A;
  // Next is captured by reference and read at each call, so assigning it later sends the second
  // save to another file.
  KQDesignDialogs().AskSaveFileName = [&](Integer, bool, const std::string&, const std::string&) {
    return Next.string();
  };
  KQDesignDialogs().AskOpenFileName = [&](Integer, const std::string&) { return A.string(); };
  // Opening may ask about unsaved changes; the fixed answer keeps a real message box from blocking
  // the run.
  KQDesignDialogs().AskSaveChanges = [](const std::string&) { return TKQSaveAnswer::No; };
  Tool("ToolButton9")->trigger();
  ASSERT_TRUE(fs::exists(A));
  EXPECT_EQ(W->windowTitle(), "Tonecell Designer :- " + QString::fromStdString(A.string()));

  Tool("ToolButton8")->trigger();
  // Opening may replace the design object, so the editor must point at the master's current
  // design, with one node control for each module in it.
  EXPECT_EQ(E()->List, M().Design);
  EXPECT_EQ(E()->Canvas()->findChildren<TSignalProcessorControl*>().size(), L().Modules.size());
  // Two faders, the output channel and the module of type 92.
  EXPECT_EQ(L().Modules.size(), 4u);
  Next = B;
  Tool("ToolButton9")->trigger();
  ASSERT_TRUE(fs::exists(B));
  EXPECT_EQ(FileBytesOf(A), FileBytesOf(B));
  EXPECT_TRUE(Messages().empty());
}

// Runs New twice on a changed design: Cancel must leave module and node alone, No must throw them
// away and leave an untitled, usable design.
TEST_F(DesignerWindow, NewAsksAboutChangesAndCancelKeepsTheDesign) {
  L().AddProcessor(92, 120, 60);
  W->RefreshEditor();
  ASSERT_TRUE(M().Changed);
  TKQSaveAnswer Answer = TKQSaveAnswer::Cancel;
  int Asked = 0;
  // Answer is read at call time, so the same hook serves both rounds; Asked shows that the first
  // round put the question exactly once.
  KQDesignDialogs().AskSaveChanges = [&](const std::string&) {
    ++Asked;
    return Answer;
  };
  Tool("ToolButton7")->trigger();
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(L().Modules.size(), 1u);
  EXPECT_EQ(E()->Canvas()->findChildren<TSignalProcessorControl*>().size(), 1u);

  Answer = TKQSaveAnswer::No;
  Tool("ToolButton7")->trigger();
  // A widget released with deleteLater stays a child of its parent until this event is delivered,
  // so without the flush old node controls could still be counted below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(L().Modules.empty());
  EXPECT_EQ(E()->List, M().Design);
  EXPECT_TRUE(E()->Canvas()->findChildren<TSignalProcessorControl*>().empty());
  EXPECT_EQ(W->windowTitle(), "Tonecell Designer :- Untitled.tcd");
  // The new design takes modules like the old one.
  EXPECT_NE(L().AddProcessor(92, 10, 10), nullptr);
}

TEST_F(DesignerWindow, VoicesPanelAndHiddenPresets) {
  ASSERT_EQ(W->cmbxVoices->count(), 9);
  EXPECT_EQ(W->cmbxVoices->itemText(0), "1");
  EXPECT_EQ(W->cmbxVoices->itemText(8), "9");
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so the signal is sent by hand. The entries start at "1", so index 3 means 4 voices.
  emit W->cmbxVoices->activated(3);
  EXPECT_EQ(L().GetVoiceCount(), 4);
  EXPECT_EQ(W->cmbxVoices->currentIndex(), 3);
  EXPECT_TRUE(M().Changed);

  // The panel window comes from the panel's ui: without it the button says so.
  const auto Installed = DesignerWindowHooks().ShowDesignPanel;
  // The hooks are shared by the whole program. The installed one is kept here and put back at the
  // end, so that later tests find the panel window wired.
  EXPECT_TRUE(Installed) << "the design cards' registration wires the panel window";
  EXPECT_TRUE(W->ToolButton1->isEnabled());
  DesignerWindowHooks().ShowDesignPanel = nullptr;
  // The button's state is worked out in Setup, so each change of the hook needs another call
  // before the button is looked at.
  W->Setup();
  EXPECT_FALSE(W->ToolButton1->isEnabled());
  EXPECT_FALSE(W->ToolButton1->toolTip().isEmpty());
  TKQList* Shown = nullptr;
  DesignerWindowHooks().ShowDesignPanel = [&](TKQList& D) { Shown = &D; };
  W->Setup();
  ASSERT_TRUE(W->ToolButton1->isEnabled());
  QTest::mouseClick(W->ToolButton1, Qt::LeftButton, {}, QPoint(4, W->ToolButton1->height() / 2));
  // Comparing addresses shows that the hook receives the window's own design and not a copy.
  EXPECT_EQ(Shown, &L());
  DesignerWindowHooks().ShowDesignPanel = Installed;

  // The preset controls stay hidden in this window; presets are tested further down, in the
  // structure window of an inner design.
  EXPECT_FALSE(W->cmbxPresets->isVisible());
  EXPECT_FALSE(Tool("ToolButton4")->isVisible());
  EXPECT_FALSE(Tool("ToolButton5")->isVisible());
  EXPECT_TRUE(Tool("ToolButton6")->isVisible());
}

// Wires made directly with ConnectInput do not reach the running design by themselves: the card
// stays silent until the toolbar's recalculation compiles them, and then the sine is heard.
TEST_F(DesignerWindow, RecalculateCompilesWhatWasWiredOutsideTheEditor) {
  TKQBAse* Out = L().AddProcessor(kTypeOutputChannelSum, 300, 40);
  TKQBAse* Sine = L().AddProcessor(92, 120, 60);
  Sine->ConnectInput(0, 0, Card->Constant(69));
  Sine->ConnectInput(1, 0, Card->Constant(1));
  Out->ConnectInput(0, 0, Sine);
  EXPECT_LT(RenderPeak(), 1e-6f);
  Tool("ToolButton10")->trigger();
  // The sine has its place in the run order once the compile has reached it.
  EXPECT_GE(Sine->RunOrder, 0);
  EXPECT_GT(RenderPeak(), 0.1f);
}

TEST_F(DesignerWindow, DesignInfoIsWrittenOnOkOnly) {
  L().Header.Author = "Old";
  // Cleared so that a set flag further down can come from the dialog alone.
  M().Changed = 0;
  // The handler is installed before the action is triggered, because a modal dialog holds the
  // trigger call until it is closed. Each handler therefore ends by clicking a button that closes
  // it.
  OnModal([](QWidget* D) {
    EXPECT_EQ(D->objectName(), "TAForm_TCDesignInfo");
    EXPECT_EQ(In<QLineEdit>(D, "edtDesigner")->text(), "Old");
    In<QLineEdit>(D, "edtDesigner")->setText("Ann");
    In<QLineEdit>(D, "edtEmail")->setText("ann@example.org");
    In<QLineEdit>(D, "edtWebsite")->setText("example.org");
    In<QLineEdit>(D, "edtCaption")->setText(QString(300, 'c'));
    In<QPlainTextEdit>(D, "moInfo1")->setPlainText("Two\nlines");
    In<QPushButton>(D, "btnCancel")->click();
  });
  Tool("ToolButton6")->trigger();
  EXPECT_EQ(L().Header.Author, "Old");
  EXPECT_FALSE(M().Changed);

  OnModal([](QWidget* D) {
    In<QLineEdit>(D, "edtDesigner")->setText("Ann");
    In<QLineEdit>(D, "edtCaption")->setText(QString(300, 'c'));
    In<QPlainTextEdit>(D, "moInfo1")->setPlainText("Two\nlines");
    In<QPushButton>(D, "btnOk")->click();
  });
  Tool("ToolButton6")->trigger();
  EXPECT_EQ(L().Header.Author, "Ann");
  // The caption was typed with 300 characters; the header keeps 255 of them.
  EXPECT_EQ(L().Header.Caption.size(), 255u);
  EXPECT_EQ(L().Header.Info, "Two\nlines");
  // Stored with the design: closing it must offer to save.
  EXPECT_TRUE(M().Changed);
}

// The buffer method is 1 and the sample method 0; adding noise sets the undenormalization to 1.
// The first dialog moves both values away from the defaults, so the second one shows that the
// defaults button really restores 1 and 0.
TEST_F(DesignerWindow, SettingsDialogSetsTheFeedbackMethods) {
  ASSERT_EQ(M().FeedbackMethod, 1);
  OnModal([](QWidget* D) {
    EXPECT_TRUE(In<QRadioButton>(D, "rbFeedbackBuffer")->isChecked());
    In<QRadioButton>(D, "rbFeedbackSample")->setChecked(true);
    In<QRadioButton>(D, "rbAddNoise")->setChecked(true);
    In<QPushButton>(D, "btnOk")->click();
  });
  Tool("actSettings")->trigger();
  EXPECT_EQ(M().FeedbackMethod, 0);
  EXPECT_EQ(M().FeedbackUndenormalization, 1);
  OnModal([](QWidget* D) {
    In<QPushButton>(D, "btnDefaults")->click();
    In<QPushButton>(D, "btnOk")->click();
  });
  Tool("actSettings")->trigger();
  EXPECT_EQ(M().FeedbackMethod, 1);
  EXPECT_EQ(M().FeedbackUndenormalization, 0);
}

TEST_F(DesignerWindow, ControlOrdersRenumberAndReorderTheCardsParameters) {
  std::vector<TKQFader*> F = Faders({5, 9, 12});
  // Three faders make 7 parameters, so four others come first and the faders start at index 4.
  // Their place follows the rank of their orders, not the value: F0 has order 5 and sits at index
  // 4.
  ASSERT_EQ(Card->Card->FParamCount, 7);
  EXPECT_EQ(Card->Card->FControllers[4].Name.Str(), "F0");
  struct TMove {
    int Row;
    const char* Button;
    std::vector<Integer> Orders;  // of F0, F1, F2 afterwards
  };
  // Opening renumbers 5, 9, 12 to 5, 6, 7 (and later from the first
  // order on); the first moved up stays first, the last moved down stays
  // last, within 0 .. the largest order.
  const TMove Moves[] = {
      {0, "btnUp", {4, 6, 7}},
      {2, "btnDown", {4, 5, 6}},
      {0, "btnDown", {5, 4, 6}},
  };
  // The moves build on each other. From 5, 6, 7 the first goes up to 4, leaving 4, 6, 7. Reopening
  // closes the gap to 4, 5, 6, where the last cannot go further down. Then F0 moves down and
  // changes places with F1, giving 5, 4, 6.
  for (const TMove& Mv : Moves) {
    OnModal([&](QWidget* D) {
      auto* List = In<QListWidget>(D, "lb1");
      ASSERT_EQ(List->count(), 3);
      // The owner part is empty for a top-level fader, but the split keeps empty parts, so there
      // are still three.
      EXPECT_EQ(List->item(0)->text().split(" : ").size(), 3);
      List->setCurrentRow(Mv.Row);
      In<QPushButton>(D, Mv.Button)->click();
      In<QPushButton>(D, "btnOk")->click();
    });
    Tool("ToolButton11")->trigger();
    EXPECT_EQ((std::vector<Integer>{ControlOrder(*F[0]), ControlOrder(*F[1]), ControlOrder(*F[2])}), Mv.Orders)
        << Mv.Button << " " << Mv.Row;
  }
  // The card's parameters follow the new order.
  EXPECT_EQ(Card->Card->FControllers[4].Name.Str(), "F1");
  // F1 now has order 4, F0 order 5 and F2 order 6, so F0 and F1 have changed places among the
  // parameters as well.
  EXPECT_EQ(Card->Card->FControllers[5].Name.Str(), "F0");
  EXPECT_EQ(Card->Card->FControllers[6].Name.Str(), "F2");
  // A top-level line: the order, an empty owner and the caption.
  OnModal([](QWidget* D) {
    EXPECT_EQ(In<QListWidget>(D, "lb1")->item(0)->text(), "4 :  : F1");
    In<QPushButton>(D, "btnCancel")->click();
  });
  Tool("ToolButton11")->trigger();
}

TEST_F(DesignerWindow, ClosingKeepsTheBoundsInTheDesignAndReopeningRestoresThem) {
  W->resize(640, 410);
  // A window manager may size a window later than asked: wait for the size.
  ASSERT_TRUE(QTest::qWaitFor([&] { return W->size() == QSize(640, 410); }));
  W->close();
  // Delivers the pending deletion, after which the card must have let go of its designer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Card->Card->DesignerOpen);
  EXPECT_EQ(Card->Card->Designer, nullptr);
  EXPECT_EQ(L().Header.StructureWindowWidth, 640);
  EXPECT_EQ(L().Header.StructureWindowHeight, 410);
  Card->Card->ShowDesigner();
  auto* Again = static_cast<TAForm_MasterStructureDlg*>(Card->Card->Designer);
  ASSERT_NE(Again, nullptr);
  // Tool() searches W, so it has to point at the new window once the old one is gone.
  W = Again;
  EXPECT_EQ(Again->size(), QSize(640, 410));
}

// A card outside a project has no project window to be an MDI child of:
// the designer is a window of its own whatever the MDI setting says.
TEST_F(DesignerWindow, KeepOnTopSettingKeepsTheDesignerAboveOtherWindows) {
  // The MDI setting has to be on for this to mean anything: the window stands alone because there
  // is no project window, not because of the setting.
  ASSERT_TRUE(Vorna->MDITCDStructure);
  EXPECT_FALSE(W->IsMDIChild());
  EXPECT_TRUE(W->isWindow());
  EXPECT_FALSE(W->windowFlags() & Qt::WindowStaysOnTopHint);
  W->close();
  // The closed window must be gone before ShowDesigner is called, so that a new one is built under
  // the changed setting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Vorna->fKeepTCDOnTop = true;
  Card->Card->ShowDesigner();
  W = static_cast<TAForm_MasterStructureDlg*>(Card->Card->Designer);
  ASSERT_NE(W, nullptr);
  EXPECT_TRUE(W->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(DesignerWindow, CustomProcessorsOpenTheirInnerDesignInAStructureWindow) {
  // Gives the outer design 4 voices, which the inner window's "Parent=4 Voices" entry repeats
  // below.
  emit W->cmbxVoices->activated(3);  // 4 voices
  TKQBAse* Custom = L().AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor");
  ASSERT_NE(Custom, nullptr);
  W->RefreshEditor();
  auto* P = static_cast<TCustomSignalProcessor*>(Custom);
  // The node's menu offers the processor's commands; "Structure" opens it.
  TSignalProcessorControl* N = Node(Custom);
  QTest::mouseClick(N, Qt::RightButton, {}, QPoint(N->width() / 2, 12));
  QAction* Structure = E()->NodeMenu->findChild<QAction*>(QStringLiteral("miCommand%1").arg(kCustomCommandStructure));
  ASSERT_NE(Structure, nullptr);
  Structure->trigger();
  E()->NodeMenu->close();
  TAForm_KQStructureDlg* S = FindStructureWindow(*P);
  ASSERT_NE(S, nullptr);
  EXPECT_TRUE(P->StructureWindowOpen);
  EXPECT_EQ(S->windowTitle(), "Design structure : " + AnsiToQString(P->Caption));
  // One entry for the parent's voices and nine for counts of its own. Index 0 is taken by the
  // parent, so here the index equals the count: index 2 gives 2 voices, while in the designer
  // window index 3 gives 4.
  ASSERT_EQ(S->cmbxVoices->count(), 10);
  EXPECT_EQ(S->cmbxVoices->itemText(0), "Parent=4 Voices");
  EXPECT_EQ(S->cmbxVoices->currentIndex(), P->InnerList->UseParentVoices ? 0 : P->InnerList->VoiceCount);
  emit S->cmbxVoices->activated(2);
  EXPECT_FALSE(P->InnerList->UseParentVoices);
  EXPECT_EQ(P->InnerList->GetVoiceCount(), 2);

  // The inner level offers the processor's own ports in its catalogue.
  QTest::mouseClick(S->Editor->Canvas(), Qt::RightButton, {}, QPoint(60, 60));
  QMenu* IO = S->Editor->ContextMenu->findChild<QMenu*>("mnIO");
  ASSERT_NE(IO, nullptr);
  EXPECT_EQ(IO->actions().at(0)->text(), "Processor Input");
  QAction* Input = IO->actions().at(0);
  Input->trigger();
  S->Editor->ContextMenu->close();
  EXPECT_EQ(P->InnerList->Modules.size(), 1u);
  // The port placed inside the inner design shows up as an input of the processor outside.
  EXPECT_EQ(P->InputCount, 1);
  // A second command shows the same window.
  P->RunCommand(kCustomCommandStructure);
  EXPECT_EQ(FindStructureWindow(*P), S);

  // Its bounds stay with the inner design; deleting the processor closes it.
  S->resize(480, 330);
  ASSERT_TRUE(QTest::qWaitFor([&] { return S->size() == QSize(480, 330); }));
  // S would dangle once the window is destroyed; the QPointer turns null instead and can be
  // checked.
  QPointer<TAForm_KQStructureDlg> Guard = S;
  L().DeleteProcessor(Custom->ModuleId, true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Guard.isNull());
}

TEST_F(DesignerWindow, InnerWindowBoundsComeBackAfterClosing) {
  TKQBAse* Custom = L().AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor");
  auto* P = static_cast<TCustomSignalProcessor*>(Custom);
  P->RunCommand(kCustomCommandStructure);
  TAForm_KQStructureDlg* S = FindStructureWindow(*P);
  ASSERT_NE(S, nullptr);
  S->resize(470, 310);
  ASSERT_TRUE(QTest::qWaitFor([&] { return S->size() == QSize(470, 310); }));
  S->close();
  // The window has to be really gone, so that the command further down opens a new one and its
  // size can come only from the inner design's header.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FindStructureWindow(*P), nullptr);
  EXPECT_FALSE(P->StructureWindowOpen);
  EXPECT_EQ(P->InnerList->Header.StructureWindowWidth, 470);
  P->RunCommand(kCustomCommandStructure);
  ASSERT_NE(FindStructureWindow(*P), nullptr);
  EXPECT_EQ(FindStructureWindow(*P)->size(), QSize(470, 310));
}

TEST_F(DesignerWindow, InnerDesignPresetsAreSavedAppliedAndDeleted) {
  auto* P = static_cast<TCustomSignalProcessor*>(L().AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor"));
  auto* Inner = P->InnerList;
  auto* F = static_cast<TKQFader*>(Inner->AddProcessor(kTypeFader, 20, 20, "Fader"));
  ASSERT_NE(F, nullptr);
  SetControlValue(*F, 0.25);
  P->RunCommand(kCustomCommandStructure);
  TAForm_KQStructureDlg* S = FindStructureWindow(*P);
  ASSERT_NE(S, nullptr);
  std::string Answer = "Soft";
  bool Ok = true;
  std::string Proposed;
  // The name goes both ways: the hook sees the proposed name, then overwrites it with the answer.
  // Returning false stands for a cancelled box.
  DesignerWindowHooks().AskPresetName = [&](std::string& Name) {
    Proposed = Name;
    Name = Answer;
    return Ok;
  };
  S->btnSaveCriteria->click();
  EXPECT_EQ(Proposed, "Preset1");
  ASSERT_EQ(S->cmbxPresets->count(), 1);
  EXPECT_EQ(S->cmbxPresets->currentText(), "Soft");
  SetControlValue(*F, 0.75);
  Answer = "Loud";
  S->btnSaveCriteria->click();
  // With no presets the box proposed "Preset1"; now it proposes the preset that is selected.
  EXPECT_EQ(Proposed, "Soft");
  ASSERT_EQ(S->cmbxPresets->count(), 2);
  // A cancelled name box changes nothing.
  Ok = false;
  S->btnSaveCriteria->click();
  EXPECT_EQ(S->cmbxPresets->count(), 2);

  // A typed name applies the preset of that name.
  emit S->cmbxPresets->textActivated("soft");
  EXPECT_DOUBLE_EQ(ControlValue(*F), 0.25);
  // Deleting the selected last preset selects the new last one.
  S->cmbxPresets->setCurrentIndex(S->cmbxPresets->count() - 1);
  // Taken before the deletion, to show afterwards that the remaining entry is another preset.
  const QString Last = S->cmbxPresets->currentText();
  S->btnDeleteCriteria->click();
  ASSERT_EQ(S->cmbxPresets->count(), 1);
  EXPECT_EQ(S->cmbxPresets->currentIndex(), 0);
  EXPECT_NE(S->cmbxPresets->currentText(), Last);
}

TEST_F(DesignerWindow, DuplicatingACustomProcessorCopiesItsInnerDesign) {
  auto* P = static_cast<TCustomSignalProcessor*>(L().AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor"));
  ASSERT_NE(P->InnerList->AddProcessor(kTypeCustomInput, 10, 10), nullptr);
  ASSERT_NE(P->InnerList->AddProcessor(92, 80, 10), nullptr);
  W->RefreshEditor();
  const size_t Before = L().Modules.size();
  // Command 4 duplicates the module. The copy is appended to the design, 16 to the right and 16
  // below the original: 200, 100 becomes 216, 116.
  Node(P)->RunModuleCommand(4);
  ASSERT_EQ(L().Modules.size(), Before + 1);
  auto* Copy = dynamic_cast<TCustomSignalProcessor*>(L().Modules.back());
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy->ModuleId, P->ModuleId);
  EXPECT_EQ(Copy->NodeX, 216);
  EXPECT_EQ(Copy->NodeY, 116);
  ASSERT_NE(Copy->InnerList, nullptr);
  EXPECT_EQ(Copy->InnerList->Modules.size(), 2u);
  // The input count comes from the custom input inside, so it agrees only if that module was
  // copied too.
  EXPECT_EQ(Copy->InputCount, P->InputCount);
  EXPECT_NE(Node(Copy), nullptr);
  EXPECT_TRUE(Messages().empty());
}

// The project window offers its Edit menu's commands to the active form
// first: the designer window keeps them and edits the design's selection.
TEST_F(DesignerWindow, ProjectEditCommandsEditTheDesignsSelection) {
  auto Selected = [this] {
    size_t N = 0;
    for (TKQBAse* M : L().Modules) N += M->Selected ? 1 : 0;
    return N;
  };
  auto Offer = [this](Integer Message) {
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its result is ready on return: 1 for handled, 0 for passed back.
    TFormCommandEvent E(Message);
    QCoreApplication::sendEvent(W, &E);
    return E.Result;
  };
  TKQBAse* Sine = L().AddProcessor(92, 200, 100, "Sine");
  ASSERT_NE(Sine, nullptr);
  for (TKQBAse* M : L().Modules) M->SetSelected(M == Sine ? 1 : 0);
  W->RefreshEditor();
  const size_t Start = L().Modules.size();

  EXPECT_EQ(Offer(kMsgCopy), 1);
  EXPECT_EQ(L().Modules.size(), Start);
  EXPECT_EQ(Offer(kMsgPaste), 1);
  ASSERT_EQ(L().Modules.size(), Start + 1);
  EXPECT_NE(Node(L().Modules.back()), nullptr);  // the editor shows the copy

  // The number selected after the paste is counted and not assumed. Cutting that many and pasting
  // them again must lead back to Start + 1, whatever the number is.
  const size_t Cut = Selected();
  ASSERT_GE(Cut, 1u);
  EXPECT_EQ(Offer(kMsgCut), 1);
  EXPECT_EQ(L().Modules.size(), Start + 1 - Cut);
  EXPECT_EQ(Selected(), 0u);
  EXPECT_EQ(Offer(kMsgPaste), 1);
  EXPECT_EQ(L().Modules.size(), Start + 1);

  const size_t Gone = Selected();
  ASSERT_GE(Gone, 1u);
  EXPECT_EQ(Offer(kMsgDeleteSelection), 1);
  EXPECT_EQ(L().Modules.size(), Start + 1 - Gone);
  // What the window does not handle goes back to the project window.
  EXPECT_EQ(Offer(kNoticeTransportChanged), 0);
  EXPECT_TRUE(Messages().empty());
}

// Opens the model synth through the toolbar, as a user would, so the picture shows a design that
// has gone through a file.
TEST_F(DesignerWindow, Screenshot) {
  designtest::TSynthCard Model;
  const fs::path File = Home / "synth.tcd";
  ASSERT_EQ(SaveDesignFile(*Model.M().Design, File.string(), nullptr, kDesignFile), 1);
  KQDesignDialogs().AskOpenFileName = [&](Integer, const std::string&) { return File.string(); };
  KQDesignDialogs().AskSaveChanges = [](const std::string&) { return TKQSaveAnswer::No; };
  Tool("ToolButton8")->trigger();
  // Spread the nodes out so the picture shows every wire.
  int k = 0;
  for (TKQBAse* Mod : L().Modules) {
    // A grid of four columns, 150 apart, with rows 110 apart. Module 5, for example, is in column
    // 1 of row 1, at 170, 130.
    Node(Mod)->move(20 + (k % 4) * 150, 20 + (k / 4) * 110);
    // The module's own coordinates are set from the moved control, so design and picture agree.
    Mod->NodeX = Node(Mod)->x();
    Mod->NodeY = Node(Mod)->y();
    ++k;
  }
  W->resize(720, 480);
  // Lets the event loop handle the resize and the repaint before the picture is taken.
  QTest::qWait(50);
  SaveShot(W, "designer-window.png");
}

}  // namespace
