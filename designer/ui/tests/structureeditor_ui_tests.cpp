// The structure editor worked as the user works it: modules from the
// catalogue menu, wires dragged between pins and deleted from their menu,
// rubber-band selection with cut, copy and paste. A picture of the editor
// holding a wired design is kept in the build folder (structure-editor.png).
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <fstream>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "designer/ui/panel/panelcontrol.h"
#include "designer/ui/panel/panelwindow.h"
#include "designer/ui/tests/designerfixture.h"
#include "modular/panel/kqguicontrol.h"
#include "foundation/ui/colorsdialog.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"
#include "modular/panel/kqpanelmodules.h"
#include "modular/kqfactory.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"

using namespace designerui;
using designtest::Messages;

namespace {

class StructureEditor : public DesignerFixture {
 protected:
  // The catalogue item with the type id (and caption, when given), from a
  // right click at P, triggered.
  TKQBAse* AddFromCatalogue(QPoint P, Integer TypeId, const QString& Caption = {}) {
    QMenu* Menu = RightClickCanvas(P);
    EXPECT_TRUE(Menu->isVisible());
    QAction* Item = nullptr;
    for (QAction* A : Menu->findChildren<QAction*>())
      if (A->property("catalogue").toBool() && A->data().toInt() == TypeId && (Caption.isEmpty() || A->text() == Caption)) Item = A;
    EXPECT_NE(Item, nullptr) << TypeId;
    const size_t Before = L().Modules.size();
    if (Item) Item->trigger();
    Menu->close();
    if (L().Modules.size() != Before + 1) {
      ADD_FAILURE() << "type " << TypeId << " was not added";
      return nullptr;
    }
    return L().Modules.back();
  }
  bool Linked(TKQBAse* Source, Integer Out, TKQBAse* Target, Integer In) {
    for (const TKQLink& K : Target->Inputs[In]->Links)
      if (K.Module == Source && K.OtherPort == Out) return true;
    return false;
  }
  // A sine at pitch 69 and full level, not yet wired to the card output.
  struct TPlayable {
    TKQBAse* Out;
    TKQBAse* Sine;
  };
  TPlayable Playable() {
    TKQBAse* Out = AddFromCatalogue({400, 60}, 1);
    TKQBAse* Sine = AddFromCatalogue({200, 60}, 92);
    M().BeginUpdate();
    TKQBAse* Pitch = Card->Constant(69);
    TKQBAse* Level = Card->Constant(1);
    Pitch->NodeX = Level->NodeX = 40;
    Pitch->NodeY = 40;
    Level->NodeY = 110;
    Sine->ConnectInput(0, 0, Pitch);
    Sine->ConnectInput(1, 0, Level);
    M().Compile();
    M().EndUpdate();
    E()->DesignEdited();
    return {Out, Sine};
  }
};

TEST_F(StructureEditor, CatalogueItemsAddNodesWhereTheMenuWasOpened) {
  // "Add" with seven inputs on a large node: 12 x 7 + 17 + 14 pixels high.
  TKQBAse* Big = AddFromCatalogue({120, 90}, 30);
  ASSERT_NE(Big, nullptr);
  EXPECT_EQ(Big->NodeX, 120);
  EXPECT_EQ(Big->NodeY, 90);
  TSignalProcessorControl* N = Node(Big);
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(N->objectName(), QStringLiteral("KQNode%1").arg(Big->ModuleId));
  EXPECT_TRUE(N->isVisible());
  EXPECT_EQ(N->pos(), QPoint(120, 90));
  EXPECT_EQ(N->height(), 12 * 2 + 17 + 14);
  M().BeginUpdate();
  FindProperty(*Big, "Input Count")->IntValue = 7;
  Big->PropertiesChanged();
  M().EndUpdate();
  ASSERT_EQ(Big->CountActiveInputs(), 7);
  E()->DesignEdited();
  EXPECT_EQ(N->height(), 115);

  // A short caption still gets the least width.
  TKQBAse* Abs = AddFromCatalogue({300, 300}, 46);
  ASSERT_NE(Abs, nullptr);
  EXPECT_EQ(Node(Abs)->width(), TSignalProcessorControl::kMinWidth);

  // Knob and Fader share a type id; the caption picks the look.
  TKQBAse* Knob = AddFromCatalogue({20, 300}, kTypeFader, "Knob");
  TKQBAse* Fader = AddFromCatalogue({20, 380}, kTypeFader, "Fader");
  ASSERT_TRUE(Knob && Fader);
  EXPECT_EQ(Knob->TypeId, Fader->TypeId);
  EXPECT_NE(Knob->Properties.size() == Fader->Properties.size() &&
                std::equal(Knob->Properties.begin(), Knob->Properties.end(), Fader->Properties.begin(),
                           [](const auto& A, const auto& B) { return A.IntValue == B.IntValue; }),
            true);
}

TEST_F(StructureEditor, TheTopLevelOffersCardChannelsInTheIoCategory) {
  QMenu* Menu = RightClickCanvas({50, 50});
  QMenu* IO = Menu->findChild<QMenu*>("mnIO");
  ASSERT_NE(IO, nullptr);
  QStringList Items;
  for (QAction* A : IO->actions()) Items << A->text();
  EXPECT_EQ(Items, (QStringList{"Card Input", "Card Output"}));
  Menu->close();
}

TEST_F(StructureEditor, AWireDraggedFromAnOutputToAnInputConnectsAndTheDesignSounds) {
  TPlayable D = Playable();
  EXPECT_LT(RenderPeak(), 1e-6f);
  const Integer CompilesBefore = D.Sine->RunOrder;
  (void)CompilesBefore;
  DragWire(D.Sine, 0, false, PinPoint(D.Out, 0, true));
  EXPECT_TRUE(Linked(D.Sine, 0, D.Out, 0));
  EXPECT_TRUE(M().Changed);
  // Compiled: the sine is in the output's run list and the card sounds.
  EXPECT_GE(D.Sine->RunOrder, 0);
  EXPECT_GT(RenderPeak(), 0.1f);

  // Dragging the other way, from an input onto an output, links the same.
  DragWire(D.Out, 1, true, PinPoint(D.Sine, 0, false));
  EXPECT_TRUE(Linked(D.Sine, 0, D.Out, 1));
  EXPECT_TRUE(Messages().empty());
  E()->Canvas()->repaint();
  EXPECT_EQ(E()->Wires.size(), 4u);
  W->resize(760, 420);
  QTest::qWait(50);
  SaveShot(E(), "structure-editor.png");
}

TEST_F(StructureEditor, LikePinsAreRefusedWithAMessageAndEmptySpaceChangesNothing) {
  TPlayable D = Playable();
  struct TCase {
    bool FromInput;
    const char* Text;
  };
  for (const TCase& C : {TCase{true, "Cannot connect an input to an input ."},
                         TCase{false, "Cannot connect an output to an output."}}) {
    Messages().clear();
    // The sine's pin of the same side as the dragged one of the output.
    if (C.FromInput)
      DragWire(D.Out, 0, true, PinPoint(D.Sine, 0, true));
    else
      DragWire(D.Sine, 0, false, PinPoint(D.Sine, 0, false) + QPoint(0, 0));
    if (!C.FromInput) {
      // An output onto an output of another node.
      Messages().clear();
      TKQBAse* Other = D.Sine->Inputs[0]->Links[0].Module;
      DragWire(D.Sine, 0, false, PinPoint(Other, 0, false));
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], C.Text);
  }
  EXPECT_EQ(D.Out->Inputs[0]->LinkCount, 0);
  // Dropped on nothing: no change, no compile.
  M().Changed = 0;
  Messages().clear();
  DragWire(D.Sine, 0, false, {600, 400});
  EXPECT_EQ(D.Out->Inputs[0]->LinkCount, 0);
  EXPECT_FALSE(M().Changed);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(StructureEditor, AWireIsDeletedFromItsOwnMenuItem) {
  TPlayable D = Playable();
  DragWire(D.Sine, 0, false, PinPoint(D.Out, 0, true));
  ASSERT_GT(RenderPeak(), 0.1f);
  E()->Canvas()->repaint();
  const TKQWireRecord* Wire = nullptr;
  for (const TKQWireRecord& R : E()->Wires)
    if (R.Target == D.Out) Wire = &R;
  ASSERT_NE(Wire, nullptr);
  const QPoint Mid = (Wire->InputPoint + Wire->OutputPoint) / 2;
  // Three pixels off a sloping wire is empty space.
  QMenu* Menu = RightClickCanvas(Mid);
  QAction* Delete = Menu->findChild<QAction*>("miDeleteWire");
  ASSERT_NE(Delete, nullptr);
  EXPECT_EQ(Delete->text(), "delete " + AnsiToQString(D.Sine->Caption) + ":->>" + AnsiToQString(D.Out->Caption));
  EXPECT_EQ(Menu->actions().size(), 1);
  Delete->trigger();
  Menu->close();
  EXPECT_EQ(D.Out->Inputs[0]->LinkCount, 0);
  EXPECT_TRUE(D.Sine->Outputs[0]->Links.empty());
  EXPECT_LT(RenderPeak(), 1e-6f);
  // The other right click offers the catalogue again.
  Menu = RightClickCanvas(Mid);
  EXPECT_EQ(Menu->findChild<QAction*>("miDeleteWire"), nullptr);
  EXPECT_NE(Menu->findChild<QMenu*>("mnMath"), nullptr);
  Menu->close();
}

TEST_F(StructureEditor, WireHitTestKeepsToTwoPixels) {
  TPlayable D = Playable();
  // A sloping wire: the output sits lower than the input.
  Node(D.Out)->MoveBy(0, 140);
  DragWire(D.Sine, 0, false, PinPoint(D.Out, 0, true));
  E()->Canvas()->repaint();
  const TKQWireRecord* Wire = nullptr;
  for (const TKQWireRecord& R : E()->Wires)
    if (R.Target == D.Out) Wire = &R;
  ASSERT_NE(Wire, nullptr);
  const QPoint A = Wire->OutputPoint, B = Wire->InputPoint;
  ASSERT_NE(A.y(), B.y());
  const int x = (A.x() + B.x()) / 2;
  const int y = A.y() + static_cast<int>(std::lround(double(B.y() - A.y()) * (x - A.x()) / (B.x() - A.x())));
  EXPECT_EQ(E()->FindWireAt({x, y}), Wire);
  EXPECT_EQ(E()->FindWireAt({x, y + 1}), Wire);
  EXPECT_EQ(E()->FindWireAt({x, y + 6}), nullptr);
}

TEST_F(StructureEditor, RubberBandSelectsAndCopiesPasteAmongThemselves) {
  TPlayable D = Playable();
  DragWire(D.Sine, 0, false, PinPoint(D.Out, 0, true));
  // The sine and its two constants sit left of the output.
  TKQBAse* C1 = D.Sine->Inputs[0]->Links[0].Module;
  TKQBAse* C2 = D.Sine->Inputs[1]->Links[0].Module;
  Node(C1)->MoveBy(40, 300);
  Node(C2)->MoveBy(40, 360);
  Node(D.Sine)->MoveBy(0, 200);
  // Dragged from bottom right to top left: the same band.
  QWidget* Cv = E()->Canvas();
  const QPoint From(D.Out->NodeX - 5, 600), To(10, D.Sine->NodeY - 5);
  QTest::mousePress(Cv, Qt::LeftButton, {}, From);
  QTest::mouseMove(Cv, (From + To) / 2);
  QTest::mouseMove(Cv, To);
  QTest::mouseRelease(Cv, Qt::LeftButton, {}, To);
  EXPECT_TRUE(D.Sine->Selected && C1->Selected && C2->Selected);
  EXPECT_FALSE(D.Out->Selected);

  // A corner right on the band's right edge is outside it.
  E()->SelectionRect = QRect(QPoint(0, 0), QPoint(D.Sine->NodeX, 2000));
  E()->SelectInRect();
  EXPECT_FALSE(D.Sine->Selected);
  E()->SelectionRect = QRect(QPoint(0, 0), QPoint(D.Sine->NodeX + 1, 2000));
  E()->SelectInRect();
  EXPECT_TRUE(D.Sine->Selected);
  E()->SelectionRect = QRect(QPoint(To.x(), To.y()), From).normalized();
  E()->SelectInRect();

  std::vector<Integer> OldIds;
  for (TKQBAse* Mod : L().Modules) OldIds.push_back(Mod->ModuleId);
  const size_t Before = L().Modules.size();
  W->actCopy->trigger();
  W->actPaste->trigger();
  ASSERT_EQ(L().Modules.size(), Before + 3);
  std::vector<TKQBAse*> Pasted(L().Modules.begin() + static_cast<long>(Before), L().Modules.end());
  for (TKQBAse* P : Pasted) {
    EXPECT_EQ(std::count(OldIds.begin(), OldIds.end(), P->ModuleId), 0) << "fresh id";
    ASSERT_NE(Node(P), nullptr);
    for (TKQIOPort* In : P->Inputs)
      for (const TKQLink& K : In->Links) EXPECT_NE(std::find(Pasted.begin(), Pasted.end(), K.Module), Pasted.end());
    for (TKQIOPort* Out : P->Outputs)
      for (const TKQLink& K : Out->Links) EXPECT_NE(std::find(Pasted.begin(), Pasted.end(), K.Module), Pasted.end());
  }
  // The pasted sine is fed by the pasted constants; the original output
  // is fed by the original sine only.
  auto* PastedSine = *std::find_if(Pasted.begin(), Pasted.end(), [](TKQBAse* P) { return P->TypeId == 92; });
  EXPECT_EQ(PastedSine->Inputs[0]->LinkCount, 1);
  EXPECT_EQ(D.Out->Inputs[0]->LinkCount, 1);

  // Cut takes the selection (the pasted copies) away with their nodes.
  W->actCut->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(L().Modules.size(), Before);
  EXPECT_EQ(E()->Canvas()->findChildren<TSignalProcessorControl*>().size(), Before);
  EXPECT_GT(RenderPeak(), 0.1f);
}

// Pixels of a node's picture: the dark-blue ink of the type drawings, or
// the red of a picture of the user's.
int CountPixels(QWidget* W, bool (*Is)(const QColor&)) {
  const QImage I = W->grab().toImage();
  int N = 0;
  for (int y = 0; y < I.height(); ++y)
    for (int x = 0; x < I.width(); ++x) N += Is(I.pixelColor(x, y));
  return N;
}
bool Ink(const QColor& C) { return C.blue() > 140 && C.red() < 30 && C.green() < 30; }
bool Red(const QColor& C) { return C.red() > 240 && C.green() < 20 && C.blue() < 20; }
bool Green(const QColor& C) { return C.green() > 240 && C.red() < 20 && C.blue() < 20; }

TEST_F(StructureEditor, NodesShowTheirModulesPictureAndACustomProcessorsOwn) {
  // Two kinds: each large node carries a drawing, and the drawings differ.
  TKQBAse* Add = AddFromCatalogue({40, 40}, 30);
  TKQBAse* Sine = AddFromCatalogue({40, 160}, 92);
  ASSERT_TRUE(Add && Sine);
  EXPECT_GT(CountPixels(Node(Add), Ink), 10);
  EXPECT_GT(CountPixels(Node(Sine), Ink), 10);
  EXPECT_NE(Node(Add)->NodeBitmap, Node(Sine)->NodeBitmap);

  // A custom processor: its own picture from the node's "Load Picture".
  TKQBAse* Mod = AddFromCatalogue({260, 40}, kTypeCustomProcessor);
  ASSERT_NE(Mod, nullptr);
  auto* Custom = dynamic_cast<TCustomSignalProcessor*>(Mod);
  ASSERT_NE(Custom, nullptr);
  TSignalProcessorControl* N = Node(Mod);
  EXPECT_GT(CountPixels(N, Ink), 10) << "the custom drawing until it has its own";
  // Red with a green bottom row: the bottom-left colour is the see-through one.
  QImage Own(10, 8, QImage::Format_RGB32);
  Own.fill(QColor(255, 0, 0));
  for (int x = 0; x < 10; ++x) Own.setPixelColor(x, 7, QColor(0, 255, 0));
  const QString File = QString::fromStdString((Home / "logo.png").string());
  ASSERT_TRUE(Own.save(File));
  const auto NodeCommand = [&](Integer Id) {
    QTest::mouseClick(Node(Mod), Qt::RightButton, {}, QPoint(Node(Mod)->width() / 2, 12));
    QAction* A = E()->NodeMenu->findChild<QAction*>(QStringLiteral("miCommand%1").arg(Id));
    EXPECT_NE(A, nullptr) << Id;
    if (A) A->trigger();
    E()->NodeMenu->close();
  };
  FindProperty(*Mod, "Transparent")->BoolValue = false;
  QTimer::singleShot(0, [File] {
    auto* D = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    D->selectFile(File);
    QMetaObject::invokeMethod(D, "accept", Qt::DirectConnection);
  });
  NodeCommand(kCustomCommandLoadPicture);
  ASSERT_FALSE(Custom->Picture.empty());
  N = Node(Mod);
  EXPECT_EQ(CountPixels(N, Red), 10 * 7);
  EXPECT_EQ(CountPixels(N, Green), 10);
  EXPECT_EQ(CountPixels(N, Ink), 0);
  FindProperty(*Mod, "Transparent")->BoolValue = true;
  N->DrawNode();
  EXPECT_EQ(CountPixels(N, Red), 10 * 7);
  EXPECT_EQ(CountPixels(N, Green), 0) << "transparent: the ground shows through";

  // Set to use its own picture but holding none: no picture at all.
  Custom->Picture.clear();
  N->DrawNode();
  EXPECT_TRUE(N->NodeBitmap.isNull());
  EXPECT_EQ(CountPixels(N, Red) + CountPixels(N, Ink), 0);

  // "Clear Picture" goes back to the custom drawing.
  NodeCommand(kCustomCommandClearPicture);
  EXPECT_TRUE(Custom->PictureFileName.empty());
  EXPECT_GT(CountPixels(Node(Mod), Ink), 10);
}

TEST_F(StructureEditor, APictureModulesNodeMenuOffersThePictureCommands) {
  TKQBAse* Pic = AddFromCatalogue({40, 40}, 141);
  ASSERT_NE(Pic, nullptr);
  QTest::mouseClick(Node(Pic), Qt::RightButton, {}, QPoint(Node(Pic)->width() / 2, 6));
  QMenu* Menu = E()->NodeMenu;
  ASSERT_TRUE(Menu->isVisible());
  QStringList Captions;
  for (Integer Id : {kPictureLoad, kPictureSave, kPictureClear}) {
    QAction* A = Menu->findChild<QAction*>(QStringLiteral("miCommand%1").arg(Id));
    ASSERT_NE(A, nullptr) << Id;
    Captions << A->text();
  }
  EXPECT_EQ(Captions, (QStringList{"Load Picture", "Save Picture", "Clear Picture"}));
  auto* P = dynamic_cast<TKQPicture*>(Pic);
  P->Picture = {1, 2, 3};
  P->PictureFileName = "logo.png";
  Menu->findChild<QAction*>(QStringLiteral("miCommand%1").arg(kPictureClear))->trigger();
  Menu->close();
  EXPECT_TRUE(P->Picture.empty());
  EXPECT_TRUE(P->PictureFileName.empty());
}

TEST_F(StructureEditor, NodeMenuDeletesMutesAndDuplicatesModules) {
  TPlayable D = Playable();
  DragWire(D.Sine, 0, false, PinPoint(D.Out, 0, true));
  TSignalProcessorControl* N = Node(D.Sine);
  QTest::mouseClick(N, Qt::RightButton, {}, QPoint(N->width() / 2, 12));
  QMenu* Menu = E()->NodeMenu;
  ASSERT_TRUE(Menu->isVisible());
  QAction* Mute = Menu->findChild<QAction*>("miMute");
  ASSERT_NE(Mute, nullptr);
  Mute->trigger();
  Menu->close();
  EXPECT_TRUE(D.Sine->Muted);
  // Muted: the compile leaves it out of the run lists.
  EXPECT_FALSE(D.Sine->Enabled);
  N->RunModuleCommand(5);
  EXPECT_TRUE(D.Sine->Enabled);
  EXPECT_GT(RenderPeak(), 0.1f);

  const size_t Before = L().Modules.size();
  N->RunModuleCommand(4);
  ASSERT_EQ(L().Modules.size(), Before + 1);
  TKQBAse* Copy = L().Modules.back();
  EXPECT_EQ(Copy->TypeId, 92);
  EXPECT_EQ(Copy->NodeX, D.Sine->NodeX + 18);
  ASSERT_NE(Node(Copy), nullptr);

  // Delete runs once the menu has closed and takes the node with it.
  QTest::mouseClick(N, Qt::RightButton, {}, QPoint(N->width() / 2, 12));
  Menu->findChild<QAction*>("miDelete")->trigger();
  Menu->close();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(L().Modules.size(), Before);
  EXPECT_EQ(std::find(L().Modules.begin(), L().Modules.end(), D.Sine), L().Modules.end());
  EXPECT_LT(RenderPeak(), 1e-6f);
}

TEST_F(StructureEditor, CreateControlsFeedsDisconnectedInputsWithKnobs) {
  TKQBAse* Sine = AddFromCatalogue({300, 100}, 92);
  const size_t Before = L().Modules.size();
  Node(Sine)->RunModuleCommand(21);
  const Integer Inputs = Sine->CountActiveInputs();
  ASSERT_EQ(L().Modules.size(), Before + static_cast<size_t>(Inputs));
  for (Integer i = 0; i < Inputs; ++i) {
    ASSERT_EQ(Sine->Inputs[i]->LinkCount, 1);
    TKQBAse* F = Sine->Inputs[i]->Links[0].Module;
    EXPECT_EQ(F->TypeId, kTypeFader);
    EXPECT_EQ(F->Caption, Sine->Inputs[i]->ShortName);
    EXPECT_EQ(F->NodeX, 300 - 85);
    EXPECT_EQ(F->NodeY, 100 + 4 + 18 * i);
    EXPECT_NE(Node(F), nullptr);
  }
  // Nothing is left disconnected: the command adds nothing more.
  Node(Sine)->RunModuleCommand(21);
  EXPECT_EQ(L().Modules.size(), Before + static_cast<size_t>(Inputs));
}

// The knobs made together stand side by side on the panel, none over
// another, and the open panel shows them at once.
TEST_F(StructureEditor, CreatedControlsStandSideBySideOnTheOpenPanel) {
  TKQBAse* Sine = AddFromCatalogue({300, 100}, 92);
  ShowDesignPanel(L());
  TAForm_KQPanelDlg* W = FindDesignPanel(L());
  ASSERT_NE(W, nullptr);
  const size_t Before = L().Modules.size();
  Node(Sine)->RunModuleCommand(22);
  std::vector<const TKQGuiControl*> Made;
  for (size_t i = Before; i < L().Modules.size(); ++i)
    if (auto* G = dynamic_cast<const TKQGuiControl*>(L().Modules[i])) Made.push_back(G);
  ASSERT_GE(Made.size(), 2u);
  for (size_t a = 0; a < Made.size(); ++a) {
    const QRect Ra(Made[a]->PanelLeft, Made[a]->PanelTop, Made[a]->ControlWidth, Made[a]->ControlHeight);
    EXPECT_TRUE(Ra.left() >= 0 && Ra.right() < L().PanelWidth) << Made[a]->Caption;
    for (size_t b = a + 1; b < Made.size(); ++b) {
      const QRect Rb(Made[b]->PanelLeft, Made[b]->PanelTop, Made[b]->ControlWidth, Made[b]->ControlHeight);
      EXPECT_FALSE(Ra.intersects(Rb)) << Made[a]->Caption << " and " << Made[b]->Caption;
    }
    bool Shown = false;
    for (TKQPanelControl* C : W->findChildren<TKQPanelControl*>()) Shown = Shown || C->ShownModule == Made[a];
    EXPECT_TRUE(Shown) << Made[a]->Caption << " is not on the open panel";
  }
  W->close();
}

TEST_F(StructureEditor, PortPropertiesAndMuteFromThePinMenu) {
  TKQBAse* Sine = AddFromCatalogue({300, 100}, 92);
  TSignalProcessorControl* N = Node(Sine);
  const QPoint Pin = PinPoint(Sine, 0, true) - N->pos();
  QTest::mouseClick(N, Qt::RightButton, {}, Pin);
  QMenu* Menu = E()->NodeMenu;
  QStringList Items;
  for (QAction* A : Menu->actions()) Items << A->objectName();
  EXPECT_EQ(Items, (QStringList{"miPropertiesx", "miMutex", "miCreateCOntrol11"}));
  Menu->findChild<QAction*>("miMutex")->trigger();
  Menu->close();
  EXPECT_TRUE(Sine->Inputs[0]->Disabled);

  // The port dialog: a label and a name are needed; without one nothing changes.
  struct TCase {
    const char* Label;
    bool Taken;
  };
  for (const TCase& C : {TCase{"Pt", true}, TCase{"", false}}) {
    Messages().clear();
    const std::string OldShort = Sine->Inputs[0]->ShortName;
    OnModal([&](QWidget* D) {
      EXPECT_EQ(D->objectName(), "AForm_KQIOProperties");
      D->findChild<QLineEdit*>("edtName")->setText("Pitch");
      D->findChild<QLineEdit*>("edtLabel")->setText(C.Label);
      D->findChild<QPushButton*>("btnOk")->click();
      if (!C.Taken) static_cast<QDialog*>(D)->reject();
    });
    N->RunPortCommand(52, N->Pins[0]);
    if (C.Taken) {
      EXPECT_EQ(Sine->Inputs[0]->ShortName, "Pt");
      EXPECT_TRUE(Messages().empty());
    } else {
      EXPECT_EQ(Sine->Inputs[0]->ShortName, OldShort);
      EXPECT_EQ(Messages().size(), 1u);
    }
  }
}

TEST_F(StructureEditor, LibraryOffersModuleFilesByFolderAndSkipsEmptyFolders) {
  const std::string SavedAppDir = AppDir;
  AppDir = Home.string() + "/";
  const fs::path Lib = Home / "Media" / "Synth" / "Designs";
  fs::create_directories(Lib / "FX");
  fs::create_directories(Lib / "Empty" / "Deeper");
  std::ofstream(Lib / "FX" / "Echo.tci") << "x";
  std::ofstream(Lib / "Bass.tci") << "x";
  std::ofstream(Lib / "notes.txt") << "x";
  QMenu* Menu = RightClickCanvas({30, 30});
  QMenu* Library = Menu->findChild<QMenu*>("mnLibrary");
  ASSERT_NE(Library, nullptr);
  QStringList Top;
  for (QAction* A : Library->actions()) Top << A->text();
  EXPECT_EQ(Top, (QStringList{"FX", "Bass"}));
  QMenu* FX = Library->findChild<QMenu*>("mnLibFX");
  ASSERT_NE(FX, nullptr);
  ASSERT_EQ(FX->actions().size(), 1);
  EXPECT_EQ(FX->actions()[0]->text(), "Echo");
  EXPECT_EQ(FX->actions()[0]->toolTip().toStdString(), (Lib / "FX" / "Echo.tci").string());
  // A file that does not read as a module leaves the design as it was.
  const size_t Before = L().Modules.size();
  FX->actions()[0]->trigger();
  Menu->close();
  EXPECT_EQ(L().Modules.size(), Before);
  EXPECT_EQ(Messages().size(), 1u);
  AppDir = SavedAppDir;
}

TEST_F(StructureEditor, ColoursApplyAtOnceAndCancelRestoresThemAfterPresets) {
  const Integer Background = Vorna->BKGND, Wire = Vorna->WIRE;
  auto OpenColours = [this] {
    QMenu* Menu = RightClickCanvas({30, 30});
    QAction* Colors = Menu->findChild<QAction*>("miColors");
    ASSERT_NE(Colors, nullptr);
    Colors->trigger();
    Menu->close();
  };
  OnModal([&](QWidget* D) {
    EXPECT_EQ(D->objectName(), "TfrmTCDColors");
    auto* Bk = D->findChild<QComboBox*>("ccBkGnd");
    ASSERT_NE(Bk, nullptr);
    Bk->setCurrentIndex(Bk->currentIndex() == 0 ? 1 : 0);
    // Applied at once: the editor paints with it.
    EXPECT_NE(Vorna->BKGND, Background);
    EXPECT_EQ(TKQStructureEditor::StructureColor(0), ColorToQColor(Vorna->BKGND));
    D->findChild<QPushButton*>("btnDefaults2")->click();
    D->findChild<QPushButton*>("btnDefaults3")->click();
    D->findChild<QPushButton*>("btnCancel")->click();
  });
  OpenColours();
  EXPECT_EQ(Vorna->BKGND, Background);
  EXPECT_EQ(Vorna->WIRE, Wire);

  // The desktop's colours: the colour group is off and the background is
  // the button face.
  OnModal([&](QWidget* D) {
    D->findChild<QCheckBox*>("cbWindowsColors")->setChecked(true);
    EXPECT_FALSE(D->findChild<QGroupBox*>("gbColors")->isEnabled());
    EXPECT_EQ(TKQStructureEditor::StructureColor(0), ColorToQColor(clBtnFace));
    D->findChild<QPushButton*>("btnOk")->click();
  });
  OpenColours();
  EXPECT_TRUE(Vorna->TCDUSEWINDOWSCOLORS);
}

}  // namespace
