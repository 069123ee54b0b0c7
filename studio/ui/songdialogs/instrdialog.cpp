/*
 * Edits the instrument definitions and the map that gives every port and channel an instrument, as
 * working copies that OK writes back. Setup has to run before the dialog is shown, since it loads
 * both and fills the three pages. On the definitions page each choice feeds the next: the
 * instrument gives its banks, the bank its patch list, the list its patch names, and bank and
 * patch together the note names. Signal blockers and FFilling keep filling by code from being
 * taken for a user's choice. Names typed in the grid live only in its cells until StoreNameList
 * puts them into the definitions.
 */
#include "studio/ui/songdialogs/instrdialog.h"
#include "foundation/base/hookregistry.h"
#include "studio/ui/songdialogs/namedwidget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "engine/enginetypes.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/qnforms.h"
#include "studio/ui/edittools/edittoollaunchers.h"

const char* const kGeneralMidiProtectedText = "General Midi is the default instrument and cannot be modified here ...";
const char* const kInstrumentNameUsedText = "That name is already being used ...";
const char* const kInstrumentCopyNameUsedText = "That name is alrady in use ...";
const char* const kNameListUsedText = "That name is already being used!";
const char* const kRenameGeneralMidiListText = "Cannot rename general midi , it is the default list ...";
const char* const kDeleteGeneralMidiListText = "Cannot delete general midi , it is the default list ...";
const char* const kImportInstrumentsText = "Error importing file , possibly not a valid file ...";
const char* const kBankRangeText = "Valid range for bank numbers is (0 ... 16383) ...";
const char* const kBankCopyRangeText = "Valid Range is 0 ... 16383 . Try again .";
const char* const kBankNumberUsedText = "That Bank Number is already being used ...";

// May be unset; the dialog then gets no devices, and its port rows show only the port and channel
// numbers.
std::function<std::vector<std::string>()> InstrumentDialogDevices;
VORNA_REGISTER_HOOK("InstrumentDialogDevices", Program, InstrumentDialogDevices);

// A null client, table set, output table or entry array gives an empty list. The names keep the
// order of the table's entries.
std::vector<std::string> MidiOutputDeviceNames(const TSoundEngineClient* Client) {
  std::vector<std::string> Names;
  const TSoundEnginePortTable* T = Client && Client->PortTables ? Client->PortTables->MidiOut : nullptr;
  for (Integer i = 0; T && T->Entries && i < T->Count; ++i) Names.push_back(PortEntryName(T->Entries[i]));
  return Names;
}

namespace {

std::string Upper(std::string S) {
  // The cast matters for bytes above 127: toupper is undefined for the negative values a signed
  // char would pass.
  for (char& C : S) C = char(std::toupper(static_cast<unsigned char>(C)));
  return S;
}
// Ignores case, so "general midi" is protected as well. The name lists compare with kGeneralMidi
// exactly instead.
bool IsGeneralMidi(const std::string& Name) { return Upper(Name) == "GENERAL MIDI"; }
// Joined without a separator, so SystemDir has to end with one.
std::string InstrFileName() { return SystemDir + "Config/envInstr.Ins"; }

// In the order of the PGNames tabs, whose index picks the entry. KeyOffset and RefreshPage also
// rely on notes being at 1.
const char* const kSections[5] = {kInsPatchNames, kInsNoteNames, kInsControllerNames, kInsRPNNames, kInsNRPNNames};

// Signals are blocked because clearing and adding change the current index, which for cmbxInstr
// would run ShowInstrument on a half-filled box. The items come by value, so sorting leaves the
// caller's list alone.
void FillBox(QComboBox* Box, std::vector<std::string> Items, bool Sort) {
  if (Sort) std::sort(Items.begin(), Items.end());
  const QSignalBlocker Q(Box);
  Box->clear();
  for (const auto& I : Items) Box->addItem(AnsiToQString(I));
}

void SelectText(QComboBox* Box, const std::string& Text) {
  const QSignalBlocker Q(Box);
  // A text that is not in the box gives index -1, so the box shows no choice rather than a wrong
  // one.
  Box->setCurrentIndex(Box->findText(AnsiToQString(Text)));
}

// The number a bank row starts with; -1 for the ALL row or none.
Integer BankNumber(const std::string& Row) {
  if (Row.rfind("ALL", 0) == 0) return -1;
  // Leading blanks are skipped and atoi stops at the first character that is no digit: "  12 -
  // Strings" gives 12.
  size_t i = 0;
  while (i < Row.size() && Row[i] == ' ') ++i;
  if (i >= Row.size() || !std::isdigit(static_cast<unsigned char>(Row[i]))) return -1;
  return std::atoi(Row.c_str() + i);
}

// The list a bank row names: the text after its "-".
std::string BankList(const std::string& Row) {
  // Only the first dash separates, so "12 - Pop-Kit" gives "Pop-Kit". A row without a dash, or
  // with nothing but blanks after it, falls back to General Midi.
  const size_t Dash = Row.find('-');
  if (Dash == std::string::npos) return kGeneralMidi;
  std::string L = Row.substr(Dash + 1);
  while (!L.empty() && L.front() == ' ') L.erase(L.begin());
  while (!L.empty() && L.back() == ' ') L.pop_back();
  return L.empty() ? std::string(kGeneralMidi) : L;
}

}  // namespace

// The box between the port rows and the instruments, where the map draws
// its connector.
class TPortMapBox : public QWidget {
 public:
  TPortMapBox(TAForm_Instr* Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {}

 protected:
  // Qt allows painting on a widget only during its paint event, so DrawPortMap works out what to
  // show and asks for an update, and the drawing happens from here.
  void paintEvent(QPaintEvent*) override { FForm->PaintPortMap(this); }

 private:
  TAForm_Instr* FForm;
};

// Builds the controls and their connections only; the lists stay empty until Setup.
TAForm_Instr::TAForm_Instr(QWidget* Parent) : TSongDialog("AForm_Instr", "Instruments", 1038, Parent) {
  PGInstr = Named(new QTabWidget(this), "PGInstr");
  // Page 0: the port/instrument map.
  auto* Map = Named(new QWidget, "PG_InstrMap");
  lbPort = Named(new QListWidget(Map), "lbPort");
  // Several port rows can be selected at once, so one click on an instrument assigns it to all of
  // them.
  lbPort->setSelectionMode(QAbstractItemView::ExtendedSelection);
  pbMap = Named(new TPortMapBox(this, Map), "pbMap");
  pbMap->setFixedWidth(60);
  lbInstrument = Named(new QListWidget(Map), "lbInstrument");
  // Sorted by the widget, so a row here says nothing about the position in the definitions;
  // instruments are looked up by their text.
  lbInstrument->setSortingEnabled(true);
  auto* ML = new QHBoxLayout(Map);
  ML->setSpacing(0);
  ML->addWidget(lbPort, 1);
  ML->addWidget(pbMap);
  ML->addWidget(lbInstrument, 1);
  MapTimer = Named(new QTimer(this), "MapTimer");
  MapTimer->setInterval(100);
  PGInstr->addTab(Map, QStringLiteral("&Ports/Instrument Map"));
  // Page 1: the instruments.
  auto* Ins = Named(new QWidget, "PG_Instruments");
  cmbxInstr = Named(new QComboBox(Ins), "cmbxInstr");
  btnNewInstr = NamedButton(Ins, "btnNewInstr", "&New");
  btnCopyinstr = NamedButton(Ins, "btnCopyinstr", "&Copy");
  btnRenameInstr = NamedButton(Ins, "btnRenameInstr", "&Rename");
  btnInstrDelete = NamedButton(Ins, "btnInstrDelete", "&Delete");
  btnImportInstr = NamedButton(Ins, "btnImportInstr", "&Import");
  btnExportInstr = NamedButton(Ins, "btnExportInstr", "&Export");
  lbBanks = Named(new QListWidget(Ins), "lbBanks");
  btnNewBank = NamedButton(Ins, "btnNewBank", "&New");
  btnCopyBank = NamedButton(Ins, "btnCopyBank", "&Copy");
  btnRenameBank = NamedButton(Ins, "btnRenameBank", "&Re-Number");
  btnDeleteBank = NamedButton(Ins, "btnDeleteBank", "&Delete");
  cmbxPatches = Named(new QComboBox(Ins), "cmbxPatches");
  cmbxPatchNames = Named(new QComboBox(Ins), "cmbxPatchNames");
  cmbxNotes = Named(new QComboBox(Ins), "cmbxNotes");
  cmbxCtrl = Named(new QComboBox(Ins), "cmbxCtrl");
  cmbxRPN = Named(new QComboBox(Ins), "cmbxRPN");
  cmbxNRPN = Named(new QComboBox(Ins), "cmbxNRPN");
  cmbxBankSelect = Named(new QComboBox(Ins), "cmbxBankSelect");
  // The position of an entry is the number kept under BankSelMethod, 0 to 3, so the order must not
  // change.
  cmbxBankSelect->addItems({"NORMAL", "CONTROLLER 32 ONLY", "CONTROLLER 100 ONLY", "PATCH 100 .. 127"});
  auto* IL = new QVBoxLayout(Ins);
  auto* Top = new QHBoxLayout;
  Top->addWidget(cmbxInstr, 1);
  for (QPushButton* B : {btnNewInstr, btnCopyinstr, btnRenameInstr, btnInstrDelete, btnImportInstr, btnExportInstr})
    Top->addWidget(B);
  IL->addLayout(Top);
  auto* Mid = new QHBoxLayout;
  auto* BankSide = new QVBoxLayout;
  BankSide->addWidget(lbBanks, 1);
  auto* BankButtons = new QHBoxLayout;
  for (QPushButton* B : {btnNewBank, btnCopyBank, btnRenameBank, btnDeleteBank}) BankButtons->addWidget(B);
  BankSide->addLayout(BankButtons);
  Mid->addLayout(BankSide, 1);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Uses Patch List"), cmbxPatches);
  Form->addRow(QStringLiteral("Patch"), cmbxPatchNames);
  Form->addRow(QStringLiteral("Uses Note Names"), cmbxNotes);
  Form->addRow(QStringLiteral("&Controller Names"), cmbxCtrl);
  Form->addRow(QStringLiteral("&RPN Names"), cmbxRPN);
  Form->addRow(QStringLiteral("&NRPN Names"), cmbxNRPN);
  Form->addRow(QStringLiteral("&Bank Select Method"), cmbxBankSelect);
  Mid->addLayout(Form, 1);
  IL->addLayout(Mid);
  PGInstr->addTab(Ins, QStringLiteral("&Instrument Definitions"));
  // Page 2: the name lists.
  auto* Names = Named(new QWidget, "PG_Names");
  PGNames = Named(new QTabBar(Names), "PGNames");
  for (const char* T : {"Patch", "Note", "Controller", "RPN", "NRPN"}) PGNames->addTab(QString::fromLatin1(T));
  lbNames = Named(new QListWidget(Names), "lbNames");
  btnNewName = NamedButton(Names, "btnNewName", "&New");
  btnCopyNames = NamedButton(Names, "btnCopyNames", "&Copy");
  btnRenameNames = NamedButton(Names, "btnRenameNames", "&Rename");
  btnDeleteNames = NamedButton(Names, "btnDeleteNames", "&Delete");
  Button1 = NamedButton(Names, "Button1", "Find Next Name");
  SGNames = Named(new QTableWidget(Names), "SGNames");
  SGNames->setContextMenuPolicy(Qt::CustomContextMenu);
  pmClear = Named(new QMenu(SGNames), "pmClear");
  QAction* ClearName = pmClear->addAction(QStringLiteral("Clear this name field"));
  ClearName->setObjectName("ClearThisNameField1");
  SGNames->setColumnCount(2);
  SGNames->verticalHeader()->hide();
  SGNames->setColumnWidth(0, 34);
  SGNames->setColumnWidth(1, 310);
  auto* NL = new QVBoxLayout(Names);
  NL->addWidget(PGNames);
  auto* NRow = new QHBoxLayout;
  auto* NLeft = new QVBoxLayout;
  NLeft->addWidget(lbNames, 1);
  auto* NB = new QHBoxLayout;
  for (QPushButton* B : {btnNewName, btnCopyNames, btnRenameNames, btnDeleteNames}) NB->addWidget(B);
  NLeft->addLayout(NB);
  NLeft->addWidget(Button1);
  NRow->addLayout(NLeft, 1);
  NRow->addWidget(SGNames, 1);
  NL->addLayout(NRow);
  PGInstr->addTab(Names, QStringLiteral("&Names"));

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PGInstr, 1);
  AddButtons(Body);
  resize(760, 520);

  // Storing comes first because RefreshPage rebuilds the grid from the definitions when the Names
  // page is shown, and typed names not yet stored would be lost.
  connect(PGInstr, &QTabWidget::currentChanged, this, [this] {
    StoreNameList();
    RefreshPage();
  });
  connect(PGNames, &QTabBar::currentChanged, this, [this] {
    StoreNameList();
    FNamesIndex = 0;
    RefreshPage();
  });
  int Which = 0;
  // A click is needed here, not a change of row: DrawPortMap moves the current row itself to show
  // the map, and that must not assign anything.
  connect(lbInstrument, &QListWidget::itemClicked, this, [this] {
    AssignInstrumentToPorts();
    DrawPortMap();
  });
  // Mouse, keys and drags over the port rows all change the selection.
  connect(lbPort, &QListWidget::itemSelectionChanged, this, [this] { DrawPortMap(); });
  // Compares both scroll positions with those of the last tick and redraws only after a change, so
  // that the connector follows rows as they scroll.
  connect(MapTimer, &QTimer::timeout, this, [this] {
    const int P = lbPort->verticalScrollBar()->value(), I = lbInstrument->verticalScrollBar()->value();
    if (P == FLastPortTop && I == FLastInstrumentTop) return;
    FLastPortTop = P;
    FLastInstrumentTop = I;
    DrawPortMap();
  });
  MapTimer->start();
  // This box reacts to changes made by code too, unless they are blocked. The other boxes use
  // activated, which Qt sends only for a user's choice, so filling them never writes to the
  // definitions.
  connect(cmbxInstr, &QComboBox::currentIndexChanged, this, [this] { ShowInstrument(); });
  connect(cmbxPatches, &QComboBox::activated, this, [this] {
    // ShowInstrument refills the banks and ends on row 0, so the row is noted here and chosen
    // again afterwards. The bank's key has to be read before that refill as well.
    const int Row = std::max(0, lbBanks->currentRow());
    FillPatchNames();
    FFile.SetPatchBankLine(CurrentInstrument(), CurrentBank(), QStringToAnsi(cmbxPatches->currentText()));
    ShowInstrument();
    SelectBankRow(Row);
  });
  connect(cmbxPatchNames, &QComboBox::activated, this, [this] { PatchNameChosen(); });
  // The note list is kept per bank row and patch name, with ALL as a possible patch.
  // PatchNameChosen reads it back by the same two texts.
  connect(cmbxNotes, &QComboBox::activated, this, [this] {
    if (cmbxPatchNames->currentIndex() < 0 || !lbBanks->currentItem()) return;
    FFile.SetKeyNamesLine(CurrentInstrument(), QStringToAnsi(lbBanks->currentItem()->text()),
                          QStringToAnsi(cmbxPatchNames->currentText()), QStringToAnsi(cmbxNotes->currentText()));
  });
  connect(cmbxCtrl, &QComboBox::activated, this, [this] { ListChosen(cmbxCtrl, "Control"); });
  connect(cmbxRPN, &QComboBox::activated, this, [this] { ListChosen(cmbxRPN, "RPN"); });
  connect(cmbxNRPN, &QComboBox::activated, this, [this] { ListChosen(cmbxNRPN, "NRPN"); });
  connect(cmbxBankSelect, &QComboBox::activated, this, [this](int I) {
    const std::string N = CurrentInstrument();
    // Method 0 is what a missing key means to ShowInstrument, so choosing it removes the key
    // instead of writing "0".
    if (I == 0) {
      if (FFile.InstrumentHasKey(N, "BankSelMethod")) FFile.DeleteInstrumentValue(N, "BankSelMethod");
    } else if (FFile.InstrumentHasKey(N, "BankSelMethod")) {
      FFile.WriteInstrumentValue(N, "BankSelMethod", std::to_string(I));
    } else {
      FFile.InsertInstrumentValue(N, "BankSelMethod", std::to_string(I));
    }
  });
  // Refilling the banks moves the current row as well; FFilling keeps BankChosen from running on a
  // half-filled list, and row -1 means that none is left.
  connect(lbBanks, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row >= 0 && !FFilling) BankChosen();
  });
  Which = 0;
  // Which++ runs once per button as its handler is made, so New gets 0, Copy 1, Re-Number 2 and
  // Delete 3. These numbers are the cases in BankCommand, so the buttons must stay in this order;
  // the two loops below work the same way.
  for (QPushButton* B : {btnNewBank, btnCopyBank, btnRenameBank, btnDeleteBank})
    connect(B, &QPushButton::clicked, this, [this, W = Which++] { BankCommand(W); });
  Which = 0;
  for (QPushButton* B : {btnNewInstr, btnCopyinstr, btnRenameInstr, btnInstrDelete, btnImportInstr, btnExportInstr})
    connect(B, &QPushButton::clicked, this, [this, W = Which++] { InstrumentCommand(W); });
  Which = 0;
  for (QPushButton* B : {btnNewName, btnCopyNames, btnRenameNames, btnDeleteNames})
    connect(B, &QPushButton::clicked, this, [this, W = Which++] { NamesCommand(W); });
  connect(Button1, &QPushButton::clicked, this, [this] { FindNextName(); });
  connect(SGNames, &QWidget::customContextMenuRequested, this, [this, ClearName](const QPoint& At) {
    // popup returns at once, so the row is kept for the menu action that comes later. Row 0 is the
    // heading and -1 means a click below the last row; both leave the action disabled.
    FClearRow = SGNames->rowAt(At.y());
    const QTableWidgetItem* I = FClearRow > 0 ? SGNames->item(FClearRow, 1) : nullptr;
    ClearName->setEnabled(I && !I->text().isEmpty());
    pmClear->popup(SGNames->viewport()->mapToGlobal(At));
  });
  connect(ClearName, &QAction::triggered, this, [this] { ClearNameField(FClearRow); });
  connect(lbNames, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (FFilling || Row < 0 || Row == FNamesIndex) return;
    // StoreNameList writes to the list at FNamesIndex, so it has to run before the index moves;
    // otherwise the old list's names would go into the newly chosen one.
    StoreNameList();
    FNamesIndex = Row;
    SelectNameList();
  });
}

TAForm_Instr::~TAForm_Instr() = default;

std::string TAForm_Instr::Section() const { return kSections[std::clamp(PGNames->currentIndex(), 0, 4)]; }
// The distance from a number to its grid row, with row 0 kept for the heading. Note names start at
// -24, so note -24 is in row 1 and note 60 in row 85; the other lists start at 0, so number 60 is
// in row 61.
int TAForm_Instr::KeyOffset() const { return PGNames->currentIndex() == 1 ? 25 : 1; }

std::string TAForm_Instr::CurrentInstrument() const { return QStringToAnsi(cmbxInstr->currentText()); }

void TAForm_Instr::Setup(const std::vector<std::string>& Devices) {
  // After a refused load the defaults serve only as something to look at and edit: FRefused stops
  // OkClick from writing them over the user's file. The port map is still saved.
  FRefused = !FFile.LoadFromFile(InstrFileName());
  if (FRefused) {
    ShowErrorMessage(FFile.LoadMessage(InstrFileName()) + "\nThe definitions file is left as it is.");
    FFile.LoadDefaults();
  } else if (!FFile.Damage().empty()) {
    // Lines it does not understand stay in the file as they are.
    ShowErrorMessage(FFile.LoadMessage(InstrFileName()));
  }
  FPortMap.Load();
  // The rows go port by port, so a row is (p - 1) * kPortMapChannels + c - 1. DrawPortMap and
  // AssignInstrumentToPorts turn rows back into ports and channels with the same rule.
  for (int p = 1; p <= kPortMapPorts; ++p)
    for (int c = 1; c <= kPortMapChannels; ++c) {
      // With fewer devices than ports the names repeat: with two devices, port 3 takes index 2 % 2
      // = 0, the first again. The empty test also avoids a division by zero.
      const std::string Dev = Devices.empty() ? std::string() : Devices[size_t(p - 1) % Devices.size()];
      lbPort->addItem(QStringLiteral("%1 = %2 - %3").arg(p).arg(AnsiToQString(Dev)).arg(c));
    }
  lbPort->setCurrentRow(0);
  lbInstrument->setCurrentRow(0);
  // Every page is filled once up front. The blocker keeps the page change from storing the grid
  // and refreshing a second time.
  for (int Page = 0; Page < 3; ++Page) {
    const QSignalBlocker Q(PGInstr);
    PGInstr->setCurrentIndex(Page);
    RefreshPage();
  }
  const QSignalBlocker Q(PGInstr);
  PGInstr->setCurrentIndex(0);
}

// Refills only the page that is showing, from the definitions in memory. FFilling is lowered
// before the closing call of each page, which then fills the controls that depend on the page's
// choice.
void TAForm_Instr::RefreshPage() {
  FFilling = true;
  std::vector<std::string> Instruments;
  FFile.GetEntryNames(kInsInstruments, Instruments);
  switch (PGInstr->currentIndex()) {
    case 0: {
      const int Was = std::max(0, lbInstrument->currentRow());
      lbInstrument->clear();
      for (const auto& N : Instruments) lbInstrument->addItem(AnsiToQString(N));
      // Keeps the chosen row where it can: if row 4 of five was chosen and one instrument has
      // gone, row 3 is chosen. An empty list gives -1.
      lbInstrument->setCurrentRow(std::min(Was, lbInstrument->count() - 1));
      FFilling = false;
      DrawPortMap();
      break;
    }
    case 1: {
      const int Was = std::max(0, cmbxInstr->currentIndex());
      // The extra entries are added after sorting, so they stay at the end of the box instead of
      // mixing with the lists' names.
      auto Lists = [this](const char* S, std::vector<std::string> Extra) {
        std::vector<std::string> N;
        FFile.GetEntryNames(S, N);
        std::sort(N.begin(), N.end());
        N.insert(N.end(), Extra.begin(), Extra.end());
        return N;
      };
      FillBox(cmbxCtrl, Lists(kInsControllerNames, {}), false);
      FillBox(cmbxPatches, Lists(kInsPatchNames, {"0..127", "1..128"}), false);
      FillBox(cmbxNotes, Lists(kInsNoteNames, {kDiatonic, "0..127"}), false);
      FillBox(cmbxRPN, Lists(kInsRPNNames, {}), false);
      FillBox(cmbxNRPN, Lists(kInsNRPNNames, {}), false);
      FillBox(cmbxInstr, Instruments, true);
      {
        const QSignalBlocker Q(cmbxInstr);
        // Blocked because ShowInstrument is called just below in any case, even when the index has
        // not changed.
        cmbxInstr->setCurrentIndex(std::min(Was, cmbxInstr->count() - 1));
      }
      FFilling = false;
      ShowInstrument();
      break;
    }
    case 2: {
      std::vector<std::string> Lists;
      FFile.GetEntryNames(Section(), Lists);
      std::sort(Lists.begin(), Lists.end());
      lbNames->clear();
      for (const auto& L : Lists) lbNames->addItem(AnsiToQString(L));
      // The counts include the heading row: notes -24 to 127 are 152 numbers and need 153 rows,
      // patches and controllers 0 to 127 need 129.
      const int Rows = PGNames->currentIndex() == 1 ? 153 : PGNames->currentIndex() >= 3 ? 16384 : 129;
      SGNames->setRowCount(Rows);
      FFilling = false;
      SelectNameList();
      break;
    }
  }
  FFilling = false;
}

// Shows the instrument's values without writing any. A missing list name appears as General Midi,
// and a bank method outside 0 to 3, such as "7", as the first entry. It ends on bank row 0, so a
// caller that wants another row has to select it afterwards.
void TAForm_Instr::ShowInstrument() {
  const std::string N = CurrentInstrument();
  std::vector<std::string> Banks;
  FFile.GetPatchBanks(N, Banks);
  FFilling = true;
  lbBanks->clear();
  for (const auto& B : Banks) lbBanks->addItem(AnsiToQString(B));
  FFilling = false;
  auto Show = [&](QComboBox* Box, const char* Key) {
    const std::string V = FFile.ReadInstrumentValue(N, Key);
    SelectText(Box, V.empty() ? std::string(kGeneralMidi) : V);
  };
  Show(cmbxCtrl, "Control");
  Show(cmbxRPN, "RPN");
  Show(cmbxNRPN, "NRPN");
  const std::string M = FFile.ReadInstrumentValue(N, "BankSelMethod");
  const int Method = M.empty() ? 0 : std::atoi(M.c_str());
  {
    const QSignalBlocker Q(cmbxBankSelect);
    cmbxBankSelect->setCurrentIndex(Method >= 0 && Method <= 3 ? Method : 0);
  }
  if (lbBanks->count() > 0) SelectBankRow(0);
}

std::string TAForm_Instr::CurrentBank() const {
  const QListWidgetItem* B = lbBanks->currentItem();
  // Row 0 holds the ALL entry, which is kept under "*"; having no row chosen counts as the same.
  return !B || lbBanks->currentRow() == 0 ? "*" : InsBankKey(QStringToAnsi(B->text()));
}

void TAForm_Instr::SelectBankRow(int Row) {
  if (Row < 0 || Row >= lbBanks->count()) return;
  {
    // Qt sends no signal when the row is already current, yet after a refill the boxes still need
    // updating. So the signal is blocked and BankChosen called directly, exactly once either way.
    const QSignalBlocker Q(lbBanks);
    lbBanks->setCurrentRow(Row);
  }
  BankChosen();
}

void TAForm_Instr::BankChosen() {
  if (lbBanks->currentRow() < 0) return;
  std::string List = FFile.GetPatchBankName(CurrentInstrument(), CurrentBank());
  if (List.empty()) List = kGeneralMidi;
  // Has to come before FillPatchNames, which takes the list's name from this box.
  SelectText(cmbxPatches, List);
  FillPatchNames();
  PatchNameChosen();
}

void TAForm_Instr::FillPatchNames() {
  std::vector<std::string> Patches;
  FFile.GetBankPatchNames(QStringToAnsi(cmbxPatches->currentText()), Patches);
  // With ALL in front, index 0 exists even for a list without names, so there is a patch to look
  // up note names for.
  Patches.insert(Patches.begin(), "ALL");
  FillBox(cmbxPatchNames, Patches, false);
  const QSignalBlocker Q(cmbxPatchNames);
  cmbxPatchNames->setCurrentIndex(0);
}

void TAForm_Instr::PatchNameChosen() {
  if (!lbBanks->currentItem() || cmbxPatchNames->currentIndex() < 0) return;
  std::string List = FFile.GetKeyNamesName(CurrentInstrument(), QStringToAnsi(lbBanks->currentItem()->text()),
                                           QStringToAnsi(cmbxPatchNames->currentText()), true);
  // Without a note list for this bank and patch, the box shows the diatonic names.
  if (List.empty()) List = kDiatonic;
  SelectText(cmbxNotes, List);
}

void TAForm_Instr::BankCommand(int Which) {
  const std::string Instr = CurrentInstrument();
  if (Instr.empty()) return;
  const int Row = lbBanks->currentRow();
  const std::string RowText = Row >= 0 ? QStringToAnsi(lbBanks->item(Row)->text()) : std::string();
  auto InUse = [this](Integer N) {
    // Starts at row 1, since the ALL row has no number to clash with.
    for (int r = 1; r < lbBanks->count(); ++r)
      if (BankNumber(QStringToAnsi(lbBanks->item(r)->text())) == N) return true;
    return false;
  };
  // The instrument again, with the row of bank N (or the ALL row) chosen.
  auto ShowBank = [this](Integer N) {
    // The refill may put the bank in any row, so it is looked for by number; when none matches,
    // the ALL row is chosen.
    ShowInstrument();
    for (int r = 1; r < lbBanks->count(); ++r)
      if (BankNumber(QStringToAnsi(lbBanks->item(r)->text())) == N) {
        SelectBankRow(r);
        lbBanks->scrollToItem(lbBanks->item(r), QAbstractItemView::PositionAtTop);
        return;
      }
    SelectBankRow(0);
  };
  Integer N = 0;
  switch (Which) {
    case 0:  // New
      if (!AskIntegerValue("Enter New Bank Number", "", 0, N)) return;
      if (N < 0 || N > 16383) return ShowErrorMessage(kBankRangeText);
      if (InUse(N)) return ShowErrorMessage("Number already being used ... (" + std::to_string(N) + ")");
      FFile.AddPatchBankLine(Instr, std::to_string(N), kGeneralMidi);
      return ShowBank(N);
    case 1:  // Copy: the in-use check comes before the range check
      if (Row < 0) return;
      if (!AskIntegerValue("Destination Bank Number ...", "", BankNumber(RowText), N)) return;
      if (InUse(N)) return ShowErrorMessage(kBankNumberUsedText);
      if (N < 0 || N > 16383) return ShowErrorMessage(kBankCopyRangeText);
      FFile.AddPatchBankLine(Instr, std::to_string(N), BankList(RowText));
      // After copying the ALL row that row is chosen again, because -1 matches no row that starts
      // with a number. Otherwise the new copy is chosen.
      return ShowBank(Row == 0 ? -1 : N);
    case 2:  // Re-Number: no range check
      if (Row <= 0) return;
      if (!AskIntegerValue("Enter A New Number For The Bank ...", "", BankNumber(RowText), N)) return;
      // Entering the bank's present number is refused too, as its own row is among those checked.
      if (InUse(N)) return ShowErrorMessage(kBankNumberUsedText);
      // RowText is a copy made before the change, so the list's name is still at hand once the
      // lines are gone.
      FFile.RemoveBankLines(Instr, RowText);
      FFile.AddPatchBankLine(Instr, std::to_string(N), BankList(RowText));
      return ShowBank(N);
    case 3:  // Delete
      if (Row <= 0) return;
      FFile.RemoveBankLines(Instr, RowText);
      ShowInstrument();
      return SelectBankRow(Row - 1);
  }
}

// Works out whether all selected port rows share one instrument, and if so moves the instrument
// list to it. PaintPortMap later draws from FMapSame and FMapPortRow; with nothing selected or
// with mixed instruments the row is -1 and no connector appears.
void TAForm_Instr::DrawPortMap() {
  std::vector<int> Rows;
  for (const QModelIndex& I : lbPort->selectionModel()->selectedRows()) Rows.push_back(I.row());
  // The selection model gives no promised order. Sorted, Rows[0] is the topmost selected row,
  // where the connector starts.
  std::sort(Rows.begin(), Rows.end());
  bool Same = !Rows.empty();
  ShortString First;
  if (Same) {
    First = FPortMap.Instrument(Rows[0] / kPortMapChannels + 1, Rows[0] % kPortMapChannels + 1);
    for (int R : Rows)
      if (FPortMap.Instrument(R / kPortMapChannels + 1, R % kPortMapChannels + 1) != First) Same = false;
  }
  if (Same) {
    const QString Name = AnsiToQString(First);
    for (int r = 0; r < lbInstrument->count(); ++r)
      if (lbInstrument->item(r)->text() == Name) {
        // Only shows what is already in the map, so the list must not report it as a change.
        const QSignalBlocker Q(lbInstrument);
        lbInstrument->setCurrentRow(r);
        break;
      }
  }
  FMapSame = Same;
  FMapPortRow = Same ? Rows[0] : -1;
  pbMap->update();
}

void TAForm_Instr::PaintPortMap(QWidget* Box) {
  QPainter P(Box);
  P.fillRect(Box->rect(), Box->palette().window());
  // Cleared first, so that it stays a null line whenever the method leaves without drawing.
  FMapLine = QLine();
  const QListWidgetItem* Ins = lbInstrument->currentItem();
  if (!FMapSame || FMapPortRow < 0 || !Ins || !lbInstrument->currentItem()->isSelected()) return;
  const int Mid = Box->width() / 2;
  // One end of the connector: the vertical centre of the row, or the top
  // or bottom edge of the box (at its middle) when the row is scrolled away.
  auto End = [&](QListWidget* List, const QListWidgetItem* Item, int X, bool& Shown) {
    // The rectangle is in the list's viewport coordinates and may lie above or below the visible
    // part. The centre goes through global coordinates because list and box are separate widgets
    // with their own origins.
    const QRect R = List->visualItemRect(Item);
    const QRect View = List->viewport()->rect();
    Shown = R.center().y() >= View.top() && R.center().y() <= View.bottom();
    const QPoint C = Box->mapFromGlobal(List->viewport()->mapToGlobal(R.center()));
    if (Shown) return QPoint(X, std::clamp(C.y(), 0, Box->height() - 1));
    return QPoint(Mid, R.center().y() < View.top() ? 0 : Box->height() - 1);
  };
  bool PortShown = false, InsShown = false;
  QPoint A = End(lbPort, lbPort->item(FMapPortRow), 0, PortShown);
  QPoint B = End(lbInstrument, Ins, Box->width() - 1, InsShown);
  // Two rows hidden on the same side would both end at the same point, a line of no length. A
  // vertical line over the full height is drawn instead.
  if (!PortShown && !InsShown) {
    A = QPoint(Mid, 0);
    B = QPoint(Mid, Box->height() - 1);
  }
  P.setPen(QPen(Qt::black, 3));
  P.drawLine(A, B);
  // A 5-pixel arrow head at each end, along the line.
  auto Head = [&P](QPoint Tip, QPoint From) {
    // U is the direction of the line and N is at right angles to it. For a tip at (59, 40) coming
    // from (0, 40), U is (1, 0), the base is (54, 40), and the two strokes end at (54, 45) and
    // (54, 35). A line shorter than one pixel gets no head, which also avoids dividing by zero.
    const QPointF D = QPointF(Tip - From);
    const double Len = std::hypot(D.x(), D.y());
    if (Len < 1) return;
    const QPointF U = D / Len, N(-U.y(), U.x());
    const QPointF Base = QPointF(Tip) - U * 5;
    P.drawLine(QPointF(Tip), Base + N * 5);
    P.drawLine(QPointF(Tip), Base - N * 5);
  };
  Head(A, B);
  Head(B, A);
  FMapLine = QLine(A, B);
}

// Keeps at most one line per key: the default removes it, an existing line is overwritten and a
// missing one inserted.
void TAForm_Instr::ListChosen(QComboBox* Box, const char* Key) {
  const std::string N = CurrentInstrument();
  const std::string List = QStringToAnsi(Box->currentText());
  // General Midi is what an instrument without the line uses.
  if (List == kGeneralMidi) {
    if (FFile.InstrumentHasKey(N, Key)) FFile.DeleteInstrumentValue(N, Key);
  } else if (FFile.InstrumentHasKey(N, Key)) {
    FFile.WriteInstrumentValue(N, Key, List);
  } else {
    FFile.InsertInstrumentValue(N, Key, List);
  }
}

void TAForm_Instr::AssignInstrumentToPorts() {
  const QListWidgetItem* I = lbInstrument->currentItem();
  if (!I) return;
  // The map holds at most kPortMapInstrumentMax characters of a name, so a longer one is cut here.
  const ShortString Name = QStringToAnsi(I->text()).substr(0, kPortMapInstrumentMax);
  for (const QModelIndex& R : lbPort->selectionModel()->selectedRows())
    FPortMap.SetInstrument(R.row() / kPortMapChannels + 1, R.row() % kPortMapChannels + 1, Name);
}

void TAForm_Instr::InstrumentCommand(int Which) {
  const std::string Cur = CurrentInstrument();
  std::vector<std::string> Names;
  FFile.GetEntryNames(kInsInstruments, Names);
  auto Used = [&](const std::string& N) { return std::find(Names.begin(), Names.end(), N) != Names.end(); };
  // The rebuilt box is sorted, so the instrument is found by its text. ShowInstrument is called as
  // well because no signal comes when it lands on the index that was already current.
  auto Select = [this](const std::string& N) {
    RefreshPage();
    cmbxInstr->setCurrentIndex(cmbxInstr->findText(AnsiToQString(N)));
    ShowInstrument();
  };
  std::string Text;
  switch (Which) {
    case 0:  // New
      if (!AskStringValue("Enter New Instrument Name ...", "", Text) || Text.empty()) return;
      if (IsGeneralMidi(Text)) return ShowErrorMessage(kGeneralMidiProtectedText);
      if (Used(Text)) return ShowErrorMessage(kInstrumentNameUsedText);
      FFile.AddInstrument(Text);
      return Select(Text);
    case 1:  // Copy
      if (Cur.empty() || !AskStringValue("Enter Name For Instrument Copy ...", Cur, Text) || Text.empty()) return;
      if (Used(Text)) return ShowErrorMessage(kInstrumentCopyNameUsedText);
      FFile.CopyInstrument(Cur, Text);
      return Select(Text);
    case 2:  // Rename
      if (Cur.empty()) return;
      if (IsGeneralMidi(Cur)) return ShowErrorMessage(kGeneralMidiProtectedText);
      if (!AskStringValue("New Name For Instrument ...", Cur, Text) || Text.empty()) return;
      FFile.RenameInstrument(Cur, Text);
      return Select(Text);
    case 3: {  // Delete
      if (Cur.empty()) return;
      if (IsGeneralMidi(Cur)) return ShowErrorMessage(kGeneralMidiProtectedText);
      const int Row = cmbxInstr->currentIndex();
      FFile.DeleteInstrument(Cur);
      RefreshPage();
      // Moves to the instrument above the deleted one, or stays at the top when the first was
      // deleted.
      cmbxInstr->setCurrentIndex(std::max(0, Row - 1));
      return ShowInstrument();
    }
    case 4: {  // Import: into the import copy only
      const std::string F = AskSongFile(false, "Instrument Defintion File To Import", "Instrument Definition (*.ins)", "");
      if (!F.empty() && !FImport.LoadFromFile(F)) ShowErrorMessage(kImportInstrumentsText);
      return;
    }
    case 5: {  // Export: the whole definitions text
      const std::string F = AskSongFile(true, "Export Instrument Definitions", "Instrument Definition (*.ins)", "");
      // Writes the working copy, so changes not yet confirmed by OK are in the exported file.
      if (!F.empty() && !FFile.SaveToFile(F)) ShowErrorMessage("Could not write \"" + F + "\" .");
      return;
    }
  }
}

void TAForm_Instr::SelectNameList() {
  if (lbNames->count() == 0) {
    SGNames->clearContents();
    return;
  }
  // The index may be past the end after a deletion or a change to a shorter kind of list.
  FNamesIndex = std::clamp(FNamesIndex, 0, lbNames->count() - 1);
  {
    const QSignalBlocker Q(lbNames);
    lbNames->setCurrentRow(FNamesIndex);
  }
  std::vector<std::string> Lines;
  FFile.GetNamedList(Section(), QStringToAnsi(lbNames->item(FNamesIndex)->text()), Lines);
  // Deletes the previous items; the table owns the new ones given to setItem.
  SGNames->clearContents();
  const int Off = KeyOffset();
  QFont Bold = SGNames->font();
  Bold.setBold(true);
  auto* Head = new QTableWidgetItem(AnsiToQString(Section().substr(1)));
  Head->setFont(Bold);
  // Without the editable flag the heading cannot be typed over; the number cells below are treated
  // alike.
  Head->setFlags(Qt::ItemIsEnabled);
  SGNames->setItem(0, 1, Head);
  // The RPN and NRPN grids have 16384 rows, so number cells are made only for the first 199 rows
  // under the heading. Further down a row gets its number only when it has a name, in the loop
  // below.
  for (int r = 1; r < SGNames->rowCount() && r < 200; ++r) {
    auto* K = new QTableWidgetItem(QString::number(r - Off));
    K->setFlags(Qt::ItemIsEnabled);
    SGNames->setItem(r, 0, K);
  }
  int First = -1;
  for (const auto& L : Lines) {
    const size_t Eq = L.find('=');
    if (Eq == std::string::npos) continue;
    // In a note list "60=Middle C" goes to row 60 + 25 = 85. The line is split at the first "=",
    // so a name may contain more of them, and lines whose row falls outside the grid are passed
    // over.
    const int Row = std::atoi(L.substr(0, Eq).c_str()) + Off;
    if (Row < 1 || Row >= SGNames->rowCount()) continue;
    if (!SGNames->item(Row, 0)) SGNames->setItem(Row, 0, new QTableWidgetItem(QString::number(Row - Off)));
    SGNames->setItem(Row, 1, new QTableWidgetItem(AnsiToQString(L.substr(Eq + 1))));
    if (First < 0) First = Row;
  }
  // Goes to the first named row in the order of the list's lines, or to row 1 when the list has no
  // names.
  SGNames->scrollToItem(SGNames->item(First < 0 ? 1 : First, 0), QAbstractItemView::PositionAtTop);
}

// The reverse of SelectNameList: row 85 of a note list becomes "60=Middle C" again. The target is
// the list at FNamesIndex, so that index must still belong to the names in the grid.
void TAForm_Instr::StoreNameList() {
  if (lbNames->count() == 0 || FNamesIndex >= lbNames->count()) return;
  std::vector<std::string> Lines;
  const int Off = KeyOffset();
  for (int r = 1; r < SGNames->rowCount(); ++r)
    if (const QTableWidgetItem* I = SGNames->item(r, 1); I && !I->text().isEmpty())
      Lines.push_back(std::to_string(r - Off) + "=" + QStringToAnsi(I->text()));
  // A grid with no names left is not stored.
  if (!Lines.empty()) FFile.PutNamedList(Section(), QStringToAnsi(lbNames->item(FNamesIndex)->text()), Lines);
}

void TAForm_Instr::FindNextName() {
  // Starts below the current row, or at row 1 when none is current. The search does not wrap
  // around; with no further name the selection stays where it is.
  for (int r = std::max(0, SGNames->currentRow()) + 1; r < SGNames->rowCount(); ++r)
    if (const QTableWidgetItem* I = SGNames->item(r, 1); I && !I->text().isEmpty()) {
      SGNames->setCurrentCell(r, 1);
      SGNames->scrollToItem(SGNames->item(r, 1));
      return;
    }
}

void TAForm_Instr::ClearNameField(int Row) {
  if (Row <= 0 || Row >= SGNames->rowCount()) return;
  // Empties the text but keeps the cell; StoreNameList skips empty cells, so the name is left out
  // of the lines it builds.
  if (QTableWidgetItem* I = SGNames->item(Row, 1)) I->setText(QString());
}

void TAForm_Instr::NamesCommand(int Which) {
  const std::string Cur = lbNames->currentItem() ? QStringToAnsi(lbNames->currentItem()->text()) : std::string();
  auto Select = [this](const std::string& N) {
    RefreshPage();
    const auto Found = lbNames->findItems(AnsiToQString(N), Qt::MatchExactly);
    // RefreshPage has just sorted the lists anew, so the row is looked up by name; if it is not
    // found, the first list is shown.
    FNamesIndex = Found.isEmpty() ? 0 : lbNames->row(Found.first());
    SelectNameList();
  };
  std::string Text;
  // Has to precede the commands: Copy reads the list from the definitions, so names just typed are
  // part of the copy, and the refresh afterwards would discard whatever is only in the grid.
  StoreNameList();
  switch (Which) {
    case 0:  // New
      if (!AskStringValue("Enter New Name ...", "", Text) || Text.empty()) return;
      if (!lbNames->findItems(AnsiToQString(Text), Qt::MatchExactly).isEmpty())
        return ShowErrorMessage(kNameListUsedText);
      SGNames->clearContents();
      FFile.AddEntry(Section(), Text);
      return Select(Text);
    case 1: {  // Copy
      if (Cur.empty() || !AskStringValue("Name for copy ...", Cur, Text) || Text.empty()) return;
      std::vector<std::string> Lines;
      FFile.GetNamedList(Section(), Cur, Lines);
      FFile.AddNamedList(Section(), Text, Lines);
      return Select(Text);
    }
    case 2:  // Rename
      if (Cur.empty()) return;
      if (Cur == kGeneralMidi) return ShowErrorMessage(kRenameGeneralMidiListText);
      if (!AskStringValue("New Name For List ...", Cur, Text) || Text.empty()) return;
      FFile.RenameEntry(Section(), Cur, Text);
      return Select(Text);
    case 3:  // Delete
      if (Cur.empty()) return;
      if (Cur == kGeneralMidi || Cur == kGeneralMidiDrums) return ShowErrorMessage(kDeleteGeneralMidiListText);
      SGNames->clearContents();
      FFile.DeleteEntry(Section(), Cur);
      // The list above the deleted one becomes current; at index 0 the one that moved up takes its
      // place.
      if (FNamesIndex > 0) --FNamesIndex;
      RefreshPage();
      return;
  }
}

// Takes the grid's last edits along before writing. A failed write shows its message and leaves
// the dialog open for another try; by the time the definitions are written, the port map is
// already on disk.
void TAForm_Instr::OkClick() {
  StoreNameList();
  if (!FPortMap.Save()) return ShowErrorMessage("Could not write \"" + FPortMap.FileName() + "\" .");
  if (!FRefused && !FFile.SaveToFile(InstrFileName()))
    return ShowErrorMessage("Could not write \"" + InstrFileName() + "\" .");
  accept();
}

bool ExecuteInstrumentDefinitionsDialog() {
  TAForm_Instr F;
  F.Setup(InstrumentDialogDevices ? InstrumentDialogDevices() : std::vector<std::string>());
  if (ExecSongDialog(&F) != QDialog::Accepted) return false;
  // The application's copies follow the saved files, so that the tracks
  // reloading their names after the notice see the change.
  if (VornaApp && VornaApp->InstrumentDefinitions) {
    std::string Message;
    LoadInstrumentDefinitions(*VornaApp->InstrumentDefinitions, InstrFileName(), Message);
  }
  if (VornaApp && VornaApp->PortMap) VornaApp->PortMap->SetFileName(F.PortMap().FileName());
  return true;
}
