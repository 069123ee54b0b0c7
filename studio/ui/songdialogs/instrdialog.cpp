#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/songdialogs/namedwidget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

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

std::function<std::vector<std::string>()> InstrumentDialogDevices;

namespace {

std::string Upper(std::string S) {
  for (char& C : S) C = char(std::toupper(static_cast<unsigned char>(C)));
  return S;
}
bool IsGeneralMidi(const std::string& Name) { return Upper(Name) == "GENERAL MIDI"; }
std::string InstrFileName() { return SystemDir + "Config/envInstr.Ins"; }

const char* const kSections[5] = {kInsPatchNames, kInsNoteNames, kInsControllerNames, kInsRPNNames, kInsNRPNNames};

void FillBox(QComboBox* Box, std::vector<std::string> Items, bool Sort) {
  if (Sort) std::sort(Items.begin(), Items.end());
  const QSignalBlocker Q(Box);
  Box->clear();
  for (const auto& I : Items) Box->addItem(AnsiToQString(I));
}

void SelectText(QComboBox* Box, const std::string& Text) {
  const QSignalBlocker Q(Box);
  Box->setCurrentIndex(Box->findText(AnsiToQString(Text)));
}

}  // namespace

TAForm_Instr::TAForm_Instr(QWidget* Parent) : TSongDialog("AForm_Instr", "Instruments", 1038, Parent) {
  PGInstr = Named(new QTabWidget(this), "PGInstr");
  // Page 0: the port/instrument map.
  auto* Map = Named(new QWidget, "PG_InstrMap");
  lbPort = Named(new QListWidget(Map), "lbPort");
  lbPort->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbInstrument = Named(new QListWidget(Map), "lbInstrument");
  lbInstrument->setSortingEnabled(true);
  auto* ML = new QHBoxLayout(Map);
  ML->addWidget(lbPort, 1);
  ML->addWidget(lbInstrument, 1);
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
  cmbxPatches = Named(new QComboBox(Ins), "cmbxPatches");
  cmbxCtrl = Named(new QComboBox(Ins), "cmbxCtrl");
  cmbxRPN = Named(new QComboBox(Ins), "cmbxRPN");
  cmbxNRPN = Named(new QComboBox(Ins), "cmbxNRPN");
  cmbxBankSelect = Named(new QComboBox(Ins), "cmbxBankSelect");
  cmbxBankSelect->addItems({"NORMAL", "CONTROLLER 32 ONLY", "CONTROLLER 100 ONLY", "PATCH 100 .. 127"});
  auto* IL = new QVBoxLayout(Ins);
  auto* Top = new QHBoxLayout;
  Top->addWidget(cmbxInstr, 1);
  for (QPushButton* B : {btnNewInstr, btnCopyinstr, btnRenameInstr, btnInstrDelete, btnImportInstr, btnExportInstr})
    Top->addWidget(B);
  IL->addLayout(Top);
  auto* Mid = new QHBoxLayout;
  Mid->addWidget(lbBanks, 1);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Uses Patch List"), cmbxPatches);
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
  SGNames = Named(new QTableWidget(Names), "SGNames");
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
  NRow->addLayout(NLeft, 1);
  NRow->addWidget(SGNames, 1);
  NL->addLayout(NRow);
  PGInstr->addTab(Names, QStringLiteral("&Names"));

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PGInstr, 1);
  AddButtons(Body);
  resize(760, 520);

  connect(PGInstr, &QTabWidget::currentChanged, this, [this] {
    StoreNameList();
    RefreshPage();
  });
  connect(PGNames, &QTabBar::currentChanged, this, [this] {
    StoreNameList();
    FNamesIndex = 0;
    RefreshPage();
  });
  connect(lbInstrument, &QListWidget::itemClicked, this, [this] { AssignInstrumentToPorts(); });
  connect(cmbxInstr, &QComboBox::currentIndexChanged, this, [this] { ShowInstrument(); });
  connect(cmbxPatches, &QComboBox::activated, this, [this] {
    const QListWidgetItem* B = lbBanks->currentItem();
    const std::string Bank = !B || lbBanks->currentRow() == 0 ? "*" : InsBankKey(QStringToAnsi(B->text()));
    const int Row = lbBanks->currentRow();
    FFile.SetPatchBankLine(CurrentInstrument(), Bank, QStringToAnsi(cmbxPatches->currentText()));
    ShowInstrument();
    lbBanks->setCurrentRow(Row);
  });
  connect(cmbxCtrl, &QComboBox::activated, this, [this] { ListChosen(cmbxCtrl, "Control"); });
  connect(cmbxRPN, &QComboBox::activated, this, [this] { ListChosen(cmbxRPN, "RPN"); });
  connect(cmbxNRPN, &QComboBox::activated, this, [this] { ListChosen(cmbxNRPN, "NRPN"); });
  connect(cmbxBankSelect, &QComboBox::activated, this, [this](int I) {
    const std::string N = CurrentInstrument();
    if (I == 0) {
      if (FFile.InstrumentHasKey(N, "BankSelMethod")) FFile.DeleteInstrumentValue(N, "BankSelMethod");
    } else if (FFile.InstrumentHasKey(N, "BankSelMethod")) {
      FFile.WriteInstrumentValue(N, "BankSelMethod", std::to_string(I));
    } else {
      FFile.InsertInstrumentValue(N, "BankSelMethod", std::to_string(I));
    }
  });
  connect(lbBanks, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row < 0 || FFilling) return;
    const std::string Bank = Row == 0 ? "*" : InsBankKey(QStringToAnsi(lbBanks->item(Row)->text()));
    std::string List = FFile.GetPatchBankName(CurrentInstrument(), Bank);
    if (List.empty()) List = kGeneralMidi;
    SelectText(cmbxPatches, List);
  });
  int Which = 0;
  for (QPushButton* B : {btnNewInstr, btnCopyinstr, btnRenameInstr, btnInstrDelete, btnImportInstr, btnExportInstr})
    connect(B, &QPushButton::clicked, this, [this, W = Which++] { InstrumentCommand(W); });
  Which = 0;
  for (QPushButton* B : {btnNewName, btnCopyNames, btnRenameNames, btnDeleteNames})
    connect(B, &QPushButton::clicked, this, [this, W = Which++] { NamesCommand(W); });
  connect(lbNames, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (FFilling || Row < 0 || Row == FNamesIndex) return;
    StoreNameList();
    FNamesIndex = Row;
    SelectNameList();
  });
}

TAForm_Instr::~TAForm_Instr() = default;

std::string TAForm_Instr::Section() const { return kSections[std::clamp(PGNames->currentIndex(), 0, 4)]; }
int TAForm_Instr::KeyOffset() const { return PGNames->currentIndex() == 1 ? 25 : 1; }

std::string TAForm_Instr::CurrentInstrument() const { return QStringToAnsi(cmbxInstr->currentText()); }

void TAForm_Instr::Setup(const std::vector<std::string>& Devices) {
  FRefused = !FFile.LoadFromFile(InstrFileName());
  if (FRefused) {
    ShowErrorMessage(FFile.LoadMessage(InstrFileName()) + "\nThe definitions file is left as it is.");
    FFile.LoadDefaults();
  } else if (!FFile.Damage().empty()) {
    // Lines it does not understand stay in the file as they are.
    ShowErrorMessage(FFile.LoadMessage(InstrFileName()));
  }
  FPortMap.Load();
  for (int p = 1; p <= kPortMapPorts; ++p)
    for (int c = 1; c <= kPortMapChannels; ++c) {
      const std::string Dev = Devices.empty() ? std::string() : Devices[size_t(p - 1) % Devices.size()];
      lbPort->addItem(QStringLiteral("%1 = %2 - %3").arg(p).arg(AnsiToQString(Dev)).arg(c));
    }
  lbPort->setCurrentRow(0);
  for (int Page = 0; Page < 3; ++Page) {
    const QSignalBlocker Q(PGInstr);
    PGInstr->setCurrentIndex(Page);
    RefreshPage();
  }
  const QSignalBlocker Q(PGInstr);
  PGInstr->setCurrentIndex(0);
}

void TAForm_Instr::RefreshPage() {
  FFilling = true;
  std::vector<std::string> Instruments;
  FFile.GetEntryNames(kInsInstruments, Instruments);
  switch (PGInstr->currentIndex()) {
    case 0:
      lbInstrument->clear();
      for (const auto& N : Instruments) lbInstrument->addItem(AnsiToQString(N));
      break;
    case 1: {
      const int Was = std::max(0, cmbxInstr->currentIndex());
      auto Lists = [this](const char* S, std::vector<std::string> Extra) {
        std::vector<std::string> N;
        FFile.GetEntryNames(S, N);
        std::sort(N.begin(), N.end());
        N.insert(N.end(), Extra.begin(), Extra.end());
        return N;
      };
      FillBox(cmbxCtrl, Lists(kInsControllerNames, {}), false);
      FillBox(cmbxPatches, Lists(kInsPatchNames, {"0..127", "1..128"}), false);
      FillBox(cmbxRPN, Lists(kInsRPNNames, {}), false);
      FillBox(cmbxNRPN, Lists(kInsNRPNNames, {}), false);
      FillBox(cmbxInstr, Instruments, true);
      {
        const QSignalBlocker Q(cmbxInstr);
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
      const int Rows = PGNames->currentIndex() == 1 ? 153 : PGNames->currentIndex() >= 3 ? 16384 : 129;
      SGNames->setRowCount(Rows);
      FFilling = false;
      SelectNameList();
      break;
    }
  }
  FFilling = false;
}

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
  const QSignalBlocker Q(cmbxBankSelect);
  cmbxBankSelect->setCurrentIndex(Method >= 0 && Method <= 3 ? Method : 0);
  if (lbBanks->count() > 0) lbBanks->setCurrentRow(0);
}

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
  const ShortString Name = QStringToAnsi(I->text()).substr(0, kPortMapInstrumentMax);
  for (const QModelIndex& R : lbPort->selectionModel()->selectedRows())
    FPortMap.SetInstrument(R.row() / kPortMapChannels + 1, R.row() % kPortMapChannels + 1, Name);
}

void TAForm_Instr::InstrumentCommand(int Which) {
  const std::string Cur = CurrentInstrument();
  std::vector<std::string> Names;
  FFile.GetEntryNames(kInsInstruments, Names);
  auto Used = [&](const std::string& N) { return std::find(Names.begin(), Names.end(), N) != Names.end(); };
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
  FNamesIndex = std::clamp(FNamesIndex, 0, lbNames->count() - 1);
  {
    const QSignalBlocker Q(lbNames);
    lbNames->setCurrentRow(FNamesIndex);
  }
  std::vector<std::string> Lines;
  FFile.GetNamedList(Section(), QStringToAnsi(lbNames->item(FNamesIndex)->text()), Lines);
  SGNames->clearContents();
  const int Off = KeyOffset();
  QFont Bold = SGNames->font();
  Bold.setBold(true);
  auto* Head = new QTableWidgetItem(AnsiToQString(Section().substr(1)));
  Head->setFont(Bold);
  Head->setFlags(Qt::ItemIsEnabled);
  SGNames->setItem(0, 1, Head);
  for (int r = 1; r < SGNames->rowCount() && r < 200; ++r) {
    auto* K = new QTableWidgetItem(QString::number(r - Off));
    K->setFlags(Qt::ItemIsEnabled);
    SGNames->setItem(r, 0, K);
  }
  int First = -1;
  for (const auto& L : Lines) {
    const size_t Eq = L.find('=');
    if (Eq == std::string::npos) continue;
    const int Row = std::atoi(L.substr(0, Eq).c_str()) + Off;
    if (Row < 1 || Row >= SGNames->rowCount()) continue;
    if (!SGNames->item(Row, 0)) SGNames->setItem(Row, 0, new QTableWidgetItem(QString::number(Row - Off)));
    SGNames->setItem(Row, 1, new QTableWidgetItem(AnsiToQString(L.substr(Eq + 1))));
    if (First < 0) First = Row;
  }
  SGNames->scrollToItem(SGNames->item(First < 0 ? 1 : First, 0), QAbstractItemView::PositionAtTop);
}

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

void TAForm_Instr::NamesCommand(int Which) {
  const std::string Cur = lbNames->currentItem() ? QStringToAnsi(lbNames->currentItem()->text()) : std::string();
  auto Select = [this](const std::string& N) {
    RefreshPage();
    const auto Found = lbNames->findItems(AnsiToQString(N), Qt::MatchExactly);
    FNamesIndex = Found.isEmpty() ? 0 : lbNames->row(Found.first());
    SelectNameList();
  };
  std::string Text;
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
      if (FNamesIndex > 0) --FNamesIndex;
      RefreshPage();
      return;
  }
}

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
