// The instrument definitions dialog as the user works it, with a damaged
// definitions file from the field.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/app/instrfile.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/tests/modaldriver.h"
#include "studio/ui/tests/projectwindow_testutil.h"

namespace fs = std::filesystem;

namespace {

// Prepares the reply to one later question for a text. The text is copied into the handler, which
// runs after this function has returned. Replies to the same form are used up in the order they
// were added, so a test lists them in the order its buttons ask.
void Answer(TModalDriver& D, const QString& Text) {
  D.On("TAForm_GetValue", [Text](QWidget* W) {
    Child<QLineEdit>(W, "edtText")->setText(Text);
    Press(W, "btnOk");
  });
}
std::string InsFile() { return SystemDir + "Config/envInstr.Ins"; }

class InstrumentDialog : public ProjectWindowTest {
 protected:
  // The definitions and the port map are copied after the base class has set up the program and
  // before a dialog can change them.
  void SetUp() override {
    ProjectWindowTest::SetUp();
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    InstallEditToolDialogs();
    InstallStudioDialogs();
    // The dialog's OK changes the program's definitions; the tests after
    // these ones see the definitions they started with.
    savedInstruments_ = *VornaApp->InstrumentDefinitions;
    savedPortMap_ = *VornaApp->PortMap;
  }
  // The handler points at this fixture and goes first. The saved copies are put back before the
  // base class is torn down.
  void TearDown() override {
    SetErrorMessageHandler(nullptr);
    *VornaApp->InstrumentDefinitions = savedInstruments_;
    *VornaApp->PortMap = savedPortMap_;
    ProjectWindowTest::TearDown();
  }
  std::vector<std::string> errors;
  // A full copy, not a pointer, because the dialog changes the program's object itself.
  TInstrFile savedInstruments_;
  TPortMapFile savedPortMap_;
};

}  // namespace

// With one blank line between entries, deleting a copy of "Synth A" must
// leave "Synth B" and every section of the file in place.
TEST_F(InstrumentDialog, DeletingACopyInAFileWithOneBlankLineKeepsItsNeighbour) {
  // The file must be in place before the dialog reads it, and one may exist already, hence the
  // overwrite.
  fs::copy_file(std::string(VORNA_TEST_DATA) + "/instr-oneblank.Ins", InsFile(), fs::copy_options::overwrite_existing);
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    Child<QTabWidget>(W, "PGInstr")->setCurrentIndex(1);
    auto* Box = Child<QComboBox>(W, "cmbxInstr");
    Box->setCurrentIndex(Box->findText("Synth A"));
    // The button asks for the new name and gets "Synth A2" from the prepared reply. The copy
    // becomes the current entry, so the Delete that follows hits the copy and not the original.
    Press(W, "btnCopyinstr");
    EXPECT_EQ(Box->currentText(), "Synth A2");
    Press(W, "btnInstrDelete");
    QStringList Left;
    for (int i = 0; i < Box->count(); ++i) Left << Box->itemText(i);
    EXPECT_TRUE(Left.contains("Synth A"));
    EXPECT_TRUE(Left.contains("Synth B"));
    EXPECT_TRUE(Left.contains("Synth C"));
    EXPECT_FALSE(Left.contains("Synth A2"));
    Press(W, "btnOk");
  });
  // Registered after the form's handler but before the dialog runs, which is what counts: the
  // question only comes up once the form is open.
  Answer(D, "Synth A2");
  ASSERT_TRUE(ExecuteInstrumentDefinitionsDialog());
  // The message is built only when the check fails, and then errors holds at least one text for
  // front() to return.
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Read again from disk by a new object, because the damage would lie in the written file and
  // need not show in the dialog's boxes.
  TInstrFile Back;
  ASSERT_TRUE(Back.LoadFromFile(InsFile())) << Back.LastError();
  std::vector<std::string> Names;
  Back.GetEntryNames(kInsInstruments, Names);
  for (const char* N : {"Synth A", "Synth B", "Synth C"})
    EXPECT_NE(std::find(Names.begin(), Names.end(), N), Names.end()) << N;
  // A name in the list is not enough: the section behind it must still hold its values.
  EXPECT_EQ(Back.ReadInstrumentValue("Synth B", "Control"), "General Midi");
}

// A patch list written on the names page, used by an instrument on port 1
// channel 1, names the patches of a MIDI track there.
TEST_F(InstrumentDialog, EditedPatchNamesReachTheTrack) {
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    auto* Pages = Child<QTabWidget>(W, "PGInstr");
    Pages->setCurrentIndex(2);
    Child<QTabBar>(W, "PGNames")->setCurrentIndex(0);
    // Asks for the list's name and takes the first prepared reply, "My Synth Patches". The new
    // instrument further down takes the second, "My Synth".
    Press(W, "btnNewName");
    auto* G = Child<QTableWidget>(W, "SGNames");
    G->setItem(1, 1, new QTableWidgetItem("Warm Pad"));  // row 1 is patch 0
    // The first row is not a patch, so row 6 is patch 5. It comes back below as "5-Glass Bell".
    G->setItem(6, 1, new QTableWidgetItem("Glass Bell"));
    Pages->setCurrentIndex(1);
    Press(W, "btnNewInstr");
    auto* Patches = Child<QComboBox>(W, "cmbxPatches");
    Patches->setCurrentIndex(Patches->findText("My Synth Patches"));
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to make the dialog take the list over.
    emit Patches->activated(Patches->currentIndex());
    Pages->setCurrentIndex(0);
    Child<QListWidget>(W, "lbPort")->setCurrentRow(0);
    auto* Ins = Child<QListWidget>(W, "lbInstrument");
    auto Found = Ins->findItems("My Synth", Qt::MatchExactly);
    ASSERT_EQ(Found.size(), 1);
    Ins->setCurrentItem(Found.first());
    // The instrument is assigned to the selected port by the click. Making the item current
    // beforehand only places it.
    QTest::mouseClick(Ins->viewport(), Qt::LeftButton, {}, Ins->visualItemRect(Found.first()).center());
    EXPECT_EQ(static_cast<TAForm_Instr*>(W)->PortMap().Instrument(1, 1), "My Synth");
    // The next channel is checked as well, to show that the choice reached just the selected row.
    EXPECT_EQ(static_cast<TAForm_Instr*>(W)->PortMap().Instrument(1, 2), "General Midi");
    Press(W, "btnOk");
  });
  // The order of these two replies matters: the patch list is created before the instrument that
  // uses it.
  Answer(D, "My Synth Patches");
  Answer(D, "My Synth");
  ASSERT_TRUE(ExecuteInstrumentDefinitionsDialog());
  EXPECT_TRUE(errors.empty()) << errors.front();
  TSequencerTrack* T = seq->Tracks()->AddTrack(1);
  T->SetPort(1);
  T->SetChannel(1);
  // The names are looked up by port and channel, so both must be set before this call.
  T->LoadInstrumentNames();
  EXPECT_EQ(T->InfoData().InstrumentName, "My Synth");
  EXPECT_EQ(T->InfoData().PatchNameSet, "My Synth Patches");
  std::vector<std::string> Names;
  VornaApp->InstrumentDefinitions->GetBankPatchNames("My Synth Patches", Names);
  // Only the two filled rows appear, each with its patch number in front; empty rows give no
  // entry.
  EXPECT_EQ(Names, (std::vector<std::string>{"0-Warm Pad", "5-Glass Bell"}));
}

TEST_F(InstrumentDialog, GeneralMidiIsProtectedAndCancelWritesNothing) {
  std::string Before;
  {
    TModalDriver D;
    D.On("AForm_Instr", [this](QWidget* W) {
      Child<QTabWidget>(W, "PGInstr")->setCurrentIndex(1);
      auto* Box = Child<QComboBox>(W, "cmbxInstr");
      Box->setCurrentIndex(Box->findText("General Midi"));
      // Delete and Rename are both refused, which makes two messages. Rename must refuse before it
      // asks for a name, or it would use up the single reply meant for the new instrument.
      Press(W, "btnInstrDelete");
      Press(W, "btnRenameInstr");
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[0], kGeneralMidiProtectedText);
      Press(W, "btnNewInstr");
      Press(W, "btnCancel");
    });
    Answer(D, "Cancelled One");
    // The new instrument exists in the dialog's own definitions when Cancel is pressed. A false
    // result and a file without it show that they were dropped.
    EXPECT_FALSE(ExecuteInstrumentDefinitionsDialog());
  }
  TInstrFile Back;
  ASSERT_TRUE(Back.LoadFromFile(InsFile()));
  // A negative index means that no such instrument was found.
  EXPECT_LT(Back.FindInstrument("Cancelled One"), 0);
}

namespace {

// The counterpart of Answer for questions that want a number. Both serve the same form, so their
// replies share one order.
void AnswerNumber(TModalDriver& D, Integer N) {
  D.On("TAForm_GetValue", [N](QWidget* W) {
    Child<TAudioEdit>(W, "aeValue")->SetValue(N);
    Press(W, "btnOk");
  });
}

// Scrolls first because the rectangle is in viewport coordinates: a row that is out of sight has
// its centre outside the viewport, and the click would miss it.
void ClickRow(QListWidget* L, int Row, Qt::KeyboardModifiers Mods = {}) {
  L->scrollToItem(L->item(Row));
  QTest::mouseClick(L->viewport(), Qt::LeftButton, Mods, L->visualItemRect(L->item(Row)).center());
}

QStringList Rows(QListWidget* L) {
  QStringList Out;
  for (int i = 0; i < L->count(); ++i) Out << L->item(i)->text();
  return Out;
}

// Grabbing the widget makes it paint, so a call also brings the drawing up to date. A pixel counts
// when its lightness is below 40 of 255, which leaves out the background and lighter shades.
int BlackPixels(QWidget* W) {
  const QImage I = W->grab().toImage();
  int N = 0;
  for (int y = 0; y < I.height(); ++y)
    for (int x = 0; x < I.width(); ++x) N += I.pixelColor(x, y).lightness() < 40;
  return N;
}

}  // namespace

// Two output devices A and B: port 1 shows A, port 2 B, port 3 A again.
TEST_F(InstrumentDialog, PortRowsNameTheOutputDevicesInTurn) {
  // Replaces the machine's own devices, so that the row texts do not depend on where the test
  // runs.
  InstrumentDialogDevices = [] { return std::vector<std::string>{"Synth Out A", "Synth Out B"}; };
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    auto* L = Child<QListWidget>(W, "lbPort");
    // 16 ports of 16 channels. A row is (port - 1) * 16 + channel - 1, so row 32 is port 3,
    // channel 1. With two devices, port 3 wraps round to the first again.
    ASSERT_EQ(L->count(), 256);
    EXPECT_EQ(L->item(0)->text(), "1 = Synth Out A - 1");
    EXPECT_EQ(L->item(15)->text(), "1 = Synth Out A - 16");
    EXPECT_EQ(L->item(16)->text(), "2 = Synth Out B - 1");
    EXPECT_EQ(L->item(32)->text(), "3 = Synth Out A - 1");
    Press(W, "btnCancel");
  });
  EXPECT_FALSE(ExecuteInstrumentDefinitionsDialog());
  // The hook is global and would give later tests the same two devices.
  InstrumentDialogDevices = nullptr;
}

// A chosen port selects its instrument and the map draws the connector;
// ports of different instruments draw none and keep the selection.
TEST_F(InstrumentDialog, AChosenPortShowsItsInstrument) {
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    auto* F = static_cast<TAForm_Instr*>(W);
    auto* Pages = Child<QTabWidget>(W, "PGInstr");
    Pages->setCurrentIndex(1);
    // Takes the reply "Organ". A second instrument is needed so that two rows can differ.
    Press(W, "btnNewInstr");
    Pages->setCurrentIndex(0);
    auto* Ports = Child<QListWidget>(W, "lbPort");
    auto* Ins = Child<QListWidget>(W, "lbInstrument");
    auto* Map = Child<QWidget>(W, "pbMap");
    // Port 1 channel 2 plays "Organ".
    ClickRow(Ports, 1);
    const auto Organ = Ins->findItems("Organ", Qt::MatchExactly);
    ASSERT_EQ(Organ.size(), 1);
    ClickRow(Ins, Ins->row(Organ.first()));
    // With a port selected, clicking an instrument assigns it. The other direction follows below:
    // clicking a port selects the instrument it has.
    EXPECT_EQ(F->PortMap().Instrument(1, 2), "Organ");
    // Channel 1 keeps General Midi: choosing it selects that instrument.
    ClickRow(Ports, 0);
    ASSERT_NE(Ins->currentItem(), nullptr);
    EXPECT_EQ(Ins->currentItem()->text(), "General Midi");
    // The drawing is checked by its dark pixels and, below, by its end points, since either could
    // be right without the other.
    EXPECT_GT(BlackPixels(Map), 30) << "the connector is drawn";
    EXPECT_FALSE(F->PortMapLine().isNull());
    EXPECT_EQ(F->PortMapLine().p1().x(), 0);
    // The line spans the whole map, from the edge beside the ports to the last pixel column beside
    // the instruments.
    EXPECT_EQ(F->PortMapLine().p2().x(), Map->width() - 1);
    ClickRow(Ports, 1);
    EXPECT_EQ(Ins->currentItem()->text(), "Organ");
    // Both rows: two instruments, no connector, the selection stays.
    ClickRow(Ports, 0, Qt::ControlModifier);
    // The Control key adds row 0 to the selected row 1. Their instruments differ, so no single
    // line could stand for both.
    EXPECT_EQ(Ports->selectedItems().size(), 2);
    EXPECT_EQ(BlackPixels(Map), 0);
    EXPECT_TRUE(F->PortMapLine().isNull());
    EXPECT_EQ(Ins->currentItem()->text(), "Organ");
    // Scrolled away, the port end runs to the box's edge.
    ClickRow(Ports, 0);
    Ports->scrollToItem(Ports->item(255));
    // The map timer notices the scroll; each look paints the box.
    for (int i = 0; i < 100 && (BlackPixels(Map), F->PortMapLine().p1().y() != 0); ++i) QTest::qWait(20);
    // The scroll is noticed by a timer, so the loop above waits up to 100 times 20 ms, or 2
    // seconds. With row 0 out of sight above, the line starts at the top edge, half way across.
    EXPECT_EQ(F->PortMapLine().p1().y(), 0);
    EXPECT_EQ(F->PortMapLine().p1().x(), Map->width() / 2);
    Press(W, "btnCancel");
  });
  Answer(D, "Organ");
  EXPECT_FALSE(ExecuteInstrumentDefinitionsDialog());
}

TEST_F(InstrumentDialog, BanksAreAddedCopiedRenumberedAndDeletedWithTheirMessages) {
  TModalDriver D;
  D.On("AForm_Instr", [this](QWidget* W) {
    auto* F = static_cast<TAForm_Instr*>(W);
    Child<QTabWidget>(W, "PGInstr")->setCurrentIndex(1);
    Press(W, "btnNewInstr");
    auto* Banks = Child<QListWidget>(W, "lbBanks");
    // A new instrument starts with the one row that stands for all banks.
    EXPECT_EQ(Rows(Banks), (QStringList{"ALL - General Midi"}));
    Press(W, "btnNewBank");  // 16384
    Press(W, "btnNewBank");  // 5
    EXPECT_EQ(Rows(Banks), (QStringList{"ALL - General Midi", "5 - General Midi"}));
    // The bank just made becomes the current one, and that is the bank the Copy buttons below
    // start from.
    EXPECT_EQ(Banks->currentRow(), 1);
    Press(W, "btnNewBank");  // 5 again
    Press(W, "btnCopyBank");  // 5 onto itself
    Press(W, "btnCopyBank");  // 16384
    Press(W, "btnCopyBank");  // 9
    // Of the six numbers asked for so far, only the first 5 and the 9 were accepted. Each refusal
    // left the rows as they were.
    EXPECT_EQ(Rows(Banks), (QStringList{"ALL - General Midi", "5 - General Midi", "9 - General Midi"}));
    EXPECT_EQ(Banks->currentItem()->text(), "9 - General Midi");
    Press(W, "btnRenameBank");  // 9 becomes 16384: no range check
    EXPECT_EQ(Banks->currentItem()->text(), "16384 - General Midi");
    // Row 1 is bank 5, which leaves the renumbered bank as the only one beside the ALL row.
    ClickRow(Banks, 1);
    Press(W, "btnDeleteBank");
    EXPECT_EQ(Rows(Banks), (QStringList{"ALL - General Midi", "16384 - General Midi"}));
    EXPECT_EQ(Banks->currentRow(), 0);
    Press(W, "btnDeleteBank");  // the ALL row stays
    EXPECT_EQ(Banks->count(), 2);
    EXPECT_EQ(F->Definitions().GetPatchBankName("Banked", "16384"), "General Midi");
    // The first two messages come from New, for 16384 and for the second 5. The last two come from
    // Copy, for 5 and for 16384, in words of its own.
    EXPECT_EQ(errors, (std::vector<std::string>{"Valid range for bank numbers is (0 ... 16383) ...",
                                                "Number already being used ... (5)",
                                                "That Bank Number is already being used ...",
                                                "Valid Range is 0 ... 16383 . Try again ."}));
    Press(W, "btnOk");
  });
  Answer(D, "Banked");
  // One number per question, in the order of the buttons: three for New, three for Copy, one for
  // Rename. An extra press above needs its number at the same place here.
  for (Integer N : {16384, 5, 5, 5, 16384, 9, 16384}) AnswerNumber(D, N);
  ASSERT_TRUE(ExecuteInstrumentDefinitionsDialog());
  TInstrFile Back;
  ASSERT_TRUE(Back.LoadFromFile(InsFile()));
  std::vector<std::string> B;
  Back.GetPatchBanks("Banked", B);
  EXPECT_EQ(B, (std::vector<std::string>{"ALL - General Midi", "16384 - General Midi"}));
}

// A note-name list chosen for one patch of a bank is that patch's only.
TEST_F(InstrumentDialog, NoteNamesAreSetPerPatch) {
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    auto* F = static_cast<TAForm_Instr*>(W);
    Child<QTabWidget>(W, "PGInstr")->setCurrentIndex(1);
    Press(W, "btnNewInstr");
    auto* Patch = Child<QComboBox>(W, "cmbxPatchNames");
    auto* Notes = Child<QComboBox>(W, "cmbxNotes");
    // The test needs the ALL entry and two patches to switch between.
    ASSERT_GT(Patch->count(), 2);
    EXPECT_EQ(Patch->itemText(0), "ALL");
    EXPECT_EQ(Notes->currentText(), "Diatonic");
    EXPECT_GE(Notes->findText("0..127"), 0);
    Patch->setCurrentIndex(1);
    emit Patch->activated(1);
    // The patch is looked up by the text of its entry, so the text is kept before the selection
    // moves on.
    const std::string PatchText = QStringToAnsi(Patch->currentText());
    Notes->setCurrentIndex(Notes->findText("General Midi Drums"));
    emit Notes->activated(Notes->currentIndex());
    // Checked in the definitions themselves, since the box could show the choice without its
    // having been stored.
    EXPECT_EQ(F->Definitions().GetKeyNamesName("Drummer", "ALL", PatchText, false), "General Midi Drums");
    // Another patch keeps none of its own; coming back shows the choice.
    Patch->setCurrentIndex(2);
    emit Patch->activated(2);
    // The second patch has no list of its own and shows "Diatonic", as the new instrument did.
    EXPECT_EQ(Notes->currentText(), "Diatonic");
    Patch->setCurrentIndex(1);
    emit Patch->activated(1);
    EXPECT_EQ(Notes->currentText(), "General Midi Drums");
    Press(W, "btnOk");
  });
  Answer(D, "Drummer");
  ASSERT_TRUE(ExecuteInstrumentDefinitionsDialog());
}

TEST_F(InstrumentDialog, FindNextNameAndClearThisNameField) {
  TModalDriver D;
  D.On("AForm_Instr", [](QWidget* W) {
    auto* F = static_cast<TAForm_Instr*>(W);
    Child<QTabWidget>(W, "PGInstr")->setCurrentIndex(2);
    Child<QTabBar>(W, "PGNames")->setCurrentIndex(1);  // Note
    Press(W, "btnNewName");
    auto* G = Child<QTableWidget>(W, "SGNames");
    // Key rows start at 25 on this page, so keys 36 and 60 are rows 61 and 85. The rows between
    // them stay empty for the search to pass over.
    G->setItem(25 + 36, 1, new QTableWidgetItem("Kick"));
    G->setItem(25 + 60, 1, new QTableWidgetItem("Middle C"));
    // The search goes on from the current row, so it is started near the top to find both names in
    // turn.
    G->setCurrentCell(1, 1);
    Press(W, "Button1");
    EXPECT_EQ(G->currentRow(), 25 + 36);
    Press(W, "Button1");
    EXPECT_EQ(G->currentRow(), 25 + 60);
    Press(W, "Button1");
    EXPECT_EQ(G->currentRow(), 25 + 60) << "no further name: the row stays";
    // The menu's item is enabled only over a name, and clears that one.
    auto* Menu = W->findChild<QMenu*>("pmClear");
    ASSERT_NE(Menu, nullptr);
    QAction* Clear = Menu->findChild<QAction*>("ClearThisNameField1");
    ASSERT_NE(Clear, nullptr);
    EXPECT_EQ(Clear->text(), "Clear this name field");
    // Brings row 61 to the top with row 62 just below it, so both have a visible rectangle. The
    // menu picks its row from the point it is given.
    G->scrollToItem(G->item(25 + 36, 0), QAbstractItemView::PositionAtTop);
    const QPoint OnKick = G->visualRect(G->model()->index(25 + 36, 1)).center();
    const QPoint OnEmpty = G->visualRect(G->model()->index(25 + 37, 1)).center();
    // Sent by hand in place of a right click. The enabled state is worked out as the menu opens,
    // so it is closed and opened again for the other point.
    emit G->customContextMenuRequested(OnEmpty);
    EXPECT_FALSE(Clear->isEnabled());
    Menu->close();
    emit G->customContextMenuRequested(OnKick);
    EXPECT_TRUE(Clear->isEnabled());
    Clear->trigger();
    Menu->close();
    EXPECT_TRUE(G->item(25 + 36, 1)->text().isEmpty());
    // Writes the grid into the dialog's definitions without closing the form, so that the result
    // can be read before Cancel drops it.
    F->StoreNameList();
    std::vector<std::string> Lines;
    F->Definitions().GetNamedList(kInsNoteNames, "Mine", Lines);
    // One line is left: "Kick" was cleared, and an empty row is not written as a name. Row 85
    // gives 85 - 25 = 60.
    EXPECT_EQ(Lines, (std::vector<std::string>{"60=Middle C"})) << "a name in the row showing 60 has key 60";
    Press(W, "btnCancel");
  });
  Answer(D, "Mine");
  EXPECT_FALSE(ExecuteInstrumentDefinitionsDialog());
}
