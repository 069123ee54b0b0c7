/*
 * Edits a song's System Exclusive banks in a grid, and a single bank's bytes as hex text. The grid
 * dialog works on the song's live bank list: names, ports, flags and data change at once, and OK
 * merely keeps them. Cancel works only because the callers run CopyBanks before the modal loop and
 * RestoreBanks after a refusal. Grid rows stand for bank numbers, so each action finds its bank
 * through the current or clicked row. Changes to the list or to a bank's data are made under
 * TAppLockGuard, and FillGrid then redraws the table from the banks.
 */
#include "studio/ui/songdialogs/sysxdialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cctype>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/song/sequencer.h"

// ---- Bytes as text -----------------------------------------------------------

std::string SysExBytesText(const TCharString& Bytes) {
  // Each byte becomes two capital digits with a space between bytes, so F0 43 F7 reads "F0 43 F7".
  // The cast to unsigned char matters: where char is signed, F0 is negative and B >> 4 would index
  // outside the digit table.
  static const char* const kHex = "0123456789ABCDEF";
  std::string Text;
  for (char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    if (!Text.empty()) Text += ' ';
    Text += kHex[B >> 4];
    Text += kHex[B & 15];
  }
  return Text;
}

namespace {

// Line breaks of the memo count as spaces.
std::string Normalised(const std::string& Text) {
  // Trimming after the replacement also removes line breaks at both ends, so the F0 and F7 tests
  // meet the first and last digits.
  std::string T = Text;
  for (char& C : T)
    if (C == '\n' || C == '\r' || C == '\t') C = ' ';
  return Trim(T);
}

// Returns -1 for anything that is no hex digit, which callers use as the test for one.
Integer HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

// An empty result means the text is acceptable. Upper case comes first, so "f0 43 f7" passes. The
// start is tested before the end and the end before the digits: "F0" alone gets the F7 message and
// "F0 4G F7" the bad data one. Characters are tested, not pairs, so a lone digit passes and
// ParseSysExBytes reads it as a byte.
std::string CheckSysExBytesText(const std::string& Text) {
  const std::string T = UpperCase(Normalised(Text));
  if (T.rfind("F0", 0) != 0) return "System Exclusive messages always start with F0 ...";
  if (T.size() < 2 || T.compare(T.size() - 2, 2, "F7") != 0) return "System Exclusive messages always end with F7 ...";
  for (char C : T)
    if (C != ' ' && HexValue(C) < 0) return "The data is bad ...";
  return std::string();
}

// Takes digits in pairs from left to right, and spaces are optional: "F043" gives F0 43. A digit
// with no digit right after it is a byte by itself, so "437 F7" gives 43 07 F7. Characters that
// are not hex are skipped, as checking is left to CheckSysExBytesText.
TCharString ParseSysExBytes(const std::string& Text) {
  const std::string T = Normalised(Text);
  TCharString Out;
  size_t i = 0;
  while (i < T.size()) {
    if (T[i] == ' ') {
      ++i;
      continue;
    }
    Integer V = HexValue(T[i++]);
    if (V < 0) continue;
    if (i < T.size() && HexValue(T[i]) >= 0) V = V * 16 + HexValue(T[i++]);
    Out.push_back(static_cast<char>(V));
  }
  return Out;
}

// ---- Edit SysX Bytes -----------------------------------------------------------

TAForm_EditSysXBytes::TAForm_EditSysXBytes(QWidget* Parent)
    : TSongDialog("AForm_EditSysXBytes", "Edit SysX Bytes", 0, Parent) {
  memBytes = new QPlainTextEdit(this);
  memBytes->setObjectName("memBytes");
  auto* Note = new QLabel(QStringLiteral("The bytes must start with F0 and end with F7 , consult your synth/sequencer "
                                         "manual/s for more information ."),
                          this);
  Note->setObjectName("lblNote");
  Note->setWordWrap(true);
  auto* Body = new QVBoxLayout(this);
  Body->addWidget(memBytes);
  Body->addWidget(Note);
  AddButtons(Body);
  resize(420, 260);
}

void TAForm_EditSysXBytes::SetBytes(const TCharString& Bytes) {
  // FShown keeps the text exactly as it was put in the memo, for OkClick to compare with.
  FShown = SysExBytesText(Bytes);
  memBytes->setPlainText(AnsiToQString(FShown));
}

TCharString TAForm_EditSysXBytes::Bytes() const { return ParseSysExBytes(QStringToAnsi(memBytes->toPlainText())); }

// Bad text is reported and the dialog stays open. The check precedes the comparison, so even an
// untouched empty bank is refused and has to be left with Cancel.
void TAForm_EditSysXBytes::OkClick() {
  const std::string Text = QStringToAnsi(memBytes->toPlainText());
  const std::string Error = CheckSysExBytesText(Text);
  if (!Error.empty()) {
    ShowErrorMessage(Error);
    return;
  }
  // Unchanged text closes as Rejected, so the caller stores nothing. The comparison is by text: an
  // added space counts as a change though the bytes are equal.
  done(Text == FShown ? Rejected : Accepted);
}

// Bytes is written only after an accepted change; on false it still holds what the caller passed
// in.
bool ExecuteSysExBytesDialog(TCharString& Bytes) {
  TAForm_EditSysXBytes Form(QApplication::activeWindow());
  Form.SetBytes(Bytes);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Bytes = Form.Bytes();
  return true;
}

// ---- System Exclusive Banks -----------------------------------------------------

namespace {
// The order must match the header labels and the four columns made in the constructor.
enum { colName, colSize, colAuto, colPort };
}

TAForm_SysX::TAForm_SysX(TSequencer* Sequencer, QWidget* Parent)
    : TSongDialog("AForm_SysX", "System Exclusive Banks", 0, Parent), FSequencer(Sequencer) {
  sgBanks = new QTableWidget(kRows, 4, this);
  sgBanks->setObjectName("sgBanks");
  sgBanks->setHorizontalHeaderLabels({"Bank Name", "Size", "Auto", "Port"});
  sgBanks->setSelectionMode(QAbstractItemView::SingleSelection);
  sgBanks->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
  sgBanks->setContextMenuPolicy(Qt::CustomContextMenu);
  // The port editor is a child of the viewport because CellClicked places it with visualItemRect,
  // which is in viewport coordinates.
  sePort = new QSpinBox(sgBanks->viewport());
  sePort->setObjectName("sePort");
  sePort->setRange(1, 16);
  sePort->setFont(QFont(QStringLiteral("Small Fonts"), 7));
  sePort->hide();
  // Each step of the spin box goes straight into the current row's bank, and its cell is updated
  // alone, without a FillGrid. FFilling blocks this while CellClicked loads the box. The range of
  // 1 to 16 fits the Byte.
  connect(sePort, &QSpinBox::valueChanged, this, [this](int V) {
    if (TSysXBank* B = CurrentBank(); B && !FFilling) {
      B->Port = Byte(V);
      if (QTableWidgetItem* I = sgBanks->item(sgBanks->currentRow(), colPort)) I->setText(QString::number(V));
    }
  });
  connect(sePort, &QSpinBox::editingFinished, this, [this] { HidePort(); });
  connect(sgBanks, &QTableWidget::cellClicked, this, [this](int R, int C) { CellClicked(R, C); });
  connect(sgBanks, &QTableWidget::cellChanged, this, [this](int R, int C) { NameEdited(R, C); });

  // A null Slot leaves the button unconnected. That serves the buttons whose action is a lambda,
  // because it takes an argument or is shared with the context menu; they are connected below.
  auto Button = [this](const char* Name, const char* Caption, void (TAForm_SysX::*Slot)()) {
    auto* B = new QPushButton(QString::fromLatin1(Caption), this);
    B->setObjectName(Name);
    if (Slot) connect(B, &QPushButton::clicked, this, Slot);
    return B;
  };
  btnNewBank = Button("btnNewBank", "New Bank", &TAForm_SysX::NewBank);
  btnSendAll = Button("btnSendAll", "Send All", nullptr);
  btnSendBank = Button("btnSendBank", "Send Bank", nullptr);
  btnClearBank = Button("btnClearBank", "Clear Bank", &TAForm_SysX::ClearBank);
  btnEditBytes = Button("btnEditBytes", "Edit Bytes", &TAForm_SysX::EditBytes);
  btnLoadNew = Button("btnLoadNew", "Load New", nullptr);
  btnLoadAdd = Button("btnLoadAdd", "Load Add", nullptr);
  btnSaveBank = Button("btnSaveBank", "Save Bank ...", &TAForm_SysX::SaveBank);
  auto SendBank = [this] { Banks()->SendBank(sgBanks->currentRow()); };
  auto SendAll = [this] { Banks()->SendAllBanks(); };
  connect(btnSendBank, &QPushButton::clicked, this, SendBank);
  connect(btnSendAll, &QPushButton::clicked, this, SendAll);
  connect(btnLoadNew, &QPushButton::clicked, this, [this] { LoadBank(false); });
  connect(btnLoadAdd, &QPushButton::clicked, this, [this] { LoadBank(true); });

  pmBanks = new QMenu(this);
  pmBanks->setObjectName("pmBanks");
  auto Item = [this](const char* Name, const char* Caption, std::function<void()> F) {
    QAction* A = pmBanks->addAction(QString::fromLatin1(Caption));
    A->setObjectName(Name);
    connect(A, &QAction::triggered, this, std::move(F));
  };
  Item("EditBytes1", "Edit Bytes", [this] { EditBytes(); });
  Item("ClearBank1", "Clear Bank", [this] { ClearBank(); });
  Item("ClearAll1", "Clear All", [this] { ClearAll(); });
  Item("New1", "New", [this] { NewBank(); });
  Item("SendBank1", "Send Bank", SendBank);
  Item("SendAllBanks1", "Send All Banks", SendAll);
  // The point arrives in viewport coordinates and has to be mapped to the screen for popup.
  connect(sgBanks, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& P) { pmBanks->popup(sgBanks->viewport()->mapToGlobal(P)); });

  auto* Note = new QLabel(
      QStringLiteral("Use the event table to add events which will play these banks during playback ..."), this);
  Note->setObjectName("lblNote");
  Note->setWordWrap(true);
  auto* Body = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  Top->addWidget(sgBanks, 1);
  auto* Side = new QVBoxLayout;
  for (QPushButton* B : {btnNewBank, btnSendAll, btnSendBank, btnClearBank, btnEditBytes, btnLoadNew, btnLoadAdd,
                         btnSaveBank})
    Side->addWidget(B);
  Side->addStretch(1);
  Top->addLayout(Side);
  Body->addLayout(Top);
  Body->addWidget(Note);
  AddButtons(Body);
  resize(560, 420);
  // The cells are filled before the first row is made current, so the dialog opens with a row that
  // CurrentBank and NewBank can work on.
  FillGrid();
  sgBanks->setCurrentCell(0, colName);
}

TAForm_SysX::~TAForm_SysX() = default;

TSysXBanks* TAForm_SysX::Banks() const { return FSequencer->SysXBanks(); }

// The row number is the bank number looked up, so an unassigned row gives null and callers have to
// test for it.
TSysXBank* TAForm_SysX::CurrentBank() const { return Banks()->FindBank(sgBanks->currentRow()); }

// The bank's number is the row itself; -1 tells that the row has no bank.
Integer TAForm_SysX::GetSelectedBank() const { return CurrentBank() ? sgBanks->currentRow() : -1; }

// Has to run before the dialog does, since the banks are edited in place. The copy is a separate
// TSysXBanks owned by the dialog.
void TAForm_SysX::CopyBanks() {
  FCopy = std::make_unique<TSysXBanks>(FSequencer);
  FCopy->CopyFrom(Banks());
}

// Puts the copied banks back over the live ones, under the lock because the song's own list is
// rewritten. Without an earlier CopyBanks it does nothing.
void TAForm_SysX::RestoreBanks() {
  if (!FCopy) return;
  TAppLockGuard Lock;
  Banks()->CopyFrom(FCopy.get());
}

// Replaces the cells of all rows; the table owns the items and deletes the old ones. FFilling must
// be set, because setItem fires cellChanged and NameEdited would take the filled text for user
// input. Rows without a bank get empty cells whose name can't be edited.
void TAForm_SysX::FillGrid() {
  FFilling = true;
  for (int R = 0; R < kRows; ++R) {
    const TSysXBank* B = Banks()->FindBank(R);
    auto Cell = [this, R](int C, const QString& Text, bool Editable) {
      auto* I = new QTableWidgetItem(Text);
      Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (Editable) F |= Qt::ItemIsEditable;
      I->setFlags(F);
      sgBanks->setItem(R, C, I);
    };
    Cell(colName, B ? AnsiToQString(B->Name) : QString(), B != nullptr);
    Cell(colSize, B ? QString::number(B->Data.size()) : QString(), false);
    // A tick for on, a cross for off.
    Cell(colAuto, B ? (B->Flag ? QString(QChar(0x2714)) : QString(QChar(0x2716))) : QString(), false);
    Cell(colPort, B ? QString::number(B->Port) : QString(), false);
  }
  FFilling = false;
}

// Any click first closes an open port editor. A click on Auto toggles the flag, one on Port lays
// the spin box over the cell, and rows without a bank ignore both.
void TAForm_SysX::CellClicked(int Row, int Column) {
  HidePort();
  TSysXBank* B = Banks()->FindBank(Row);
  if (!B) return;
  if (Column == colAuto) {
    B->Flag = B->Flag ? 0 : 1;
    FillGrid();
  } else if (Column == colPort) {
    // The spin box limits what it is given to 1 to 16. Without the flag, a stored port outside
    // that range would be overwritten just by opening the editor.
    FFilling = true;
    sePort->setValue(B->Port);
    FFilling = false;
    sePort->setGeometry(sgBanks->visualItemRect(sgBanks->item(Row, colPort)));
    sePort->show();
    sePort->setFocus();
  }
}

void TAForm_SysX::HidePort() {
  if (sePort->isVisible()) sePort->hide();
}

// Reacts to names typed by the user and ignores cells written by FillGrid. The port text set by
// the spin box also fires cellChanged, and the column test drops it. The stored name is cut to
// kShortStringMax characters.
void TAForm_SysX::NameEdited(int Row, int Column) {
  if (FFilling || Column != colName) return;
  if (TSysXBank* B = Banks()->FindBank(Row))
    B->Name = QStringToAnsi(sgBanks->item(Row, colName)->text()).substr(0, kShortStringMax);
}

// The current row decides the number: on row 3 the bank becomes "SysX3" with number 3, port 1 and
// the flag off. An assigned row is refused with a message, so an existing bank is not replaced.
void TAForm_SysX::NewBank() {
  const int Row = sgBanks->currentRow();
  if (Row < 0) return;
  if (Banks()->FindBank(Row)) {
    SongDialogInformation("Bank already assigned for that row ...");
    return;
  }
  TSysXBank B;
  B.Name = "SysX" + std::to_string(Row);
  B.Number = SmallInt(Row);
  B.Flag = 0;
  B.Port = 1;
  {
    // Adding and sorting share one lock, so other holders of the lock don't see the list between
    // the two steps. The inner block releases it before the grid is redrawn.
    TAppLockGuard Lock;
    Banks()->AddBank(B);
    Banks()->SortByNumber();
  }
  FillGrid();
}

void TAForm_SysX::ClearBank() {
  {
    TAppLockGuard Lock;
    Banks()->DeleteBank(sgBanks->currentRow());
  }
  FillGrid();
}

void TAForm_SysX::ClearAll() {
  {
    TAppLockGuard Lock;
    Banks()->Clear();
  }
  FillGrid();
}

// The byte dialog works on a copy, and the lock is taken only to move the result in. Holding it
// during the modal loop would block the other users of the lock for as long as the dialog is open.
void TAForm_SysX::EditBytes() {
  TSysXBank* B = CurrentBank();
  if (!B) return;
  TCharString Bytes = B->Data;
  if (!ExecuteSysExBytesDialog(Bytes)) return;
  {
    TAppLockGuard Lock;
    B->Data = std::move(Bytes);
  }
  FillGrid();
}

// Load New (Add false) replaces the bank's bytes and names the bank after the file; Load Add
// appends the bytes and keeps the name. An empty bank is treated as Load New in both cases. The
// row must already have a bank.
void TAForm_SysX::LoadBank(bool Add) {
  TSysXBank* B = CurrentBank();
  if (!B) {
    ShowErrorMessage("Create that bank first.");
    return;
  }
  const std::string Path = AskSongFile(false, "Open SysX File", "SysX Files (*.syx)", std::string());
  if (Path.empty()) return;
  TMemoryStream File;
  // A file that can't be read or has no bytes ends the load without a message and leaves the bank
  // as it was.
  if (!File.LoadFromFile(Path) || File.Data().empty()) return;
  TCharString Bytes(File.Data().begin(), File.Data().end());
  {
    TAppLockGuard Lock;
    if (!Add || B->Data.empty()) {
      B->Data = std::move(Bytes);
      const std::string Name = ExtractFileName(Path);
      // The name is the file name less its extension, cut to kShortStringMax characters.
      B->Name = Name.substr(0, Name.size() - ExtractFileExt(Name).size()).substr(0, kShortStringMax);
    } else {
      B->Data.insert(B->Data.end(), Bytes.begin(), Bytes.end());
    }
  }
  FillGrid();
}

// Writes the bare bytes of the bank, without its name, port or flag, so loading the file later
// brings back only the data and a name taken from the file.
void TAForm_SysX::SaveBank() {
  TSysXBank* B = CurrentBank();
  if (!B) return;
  if (B->Data.empty()) {
    ShowErrorMessage("No bytes in that bank .");
    return;
  }
  std::string Path = AskSongFile(true, "Save Bytes ...", "SysX Files (*.syx)", B->Name);
  if (Path.empty()) return;
  // The suffix is added only when the chosen name has no extension; one typed by the user is kept.
  if (ExtractFileExt(Path).empty()) Path += ".syx";
  TMemoryStream File(std::vector<Byte>(B->Data.begin(), B->Data.end()));
  if (!File.SaveToFile(Path)) ShowErrorMessage("Cannot write \"" + Path + "\" .");
}

// Closing the window without OK counts as Cancel and brings the copied banks back. OK marks the
// song as modified even when nothing was changed, as no comparison is made.
bool EditSysXBanksDialog(TSequencer* Sequencer) {
  if (!Sequencer) return false;
  TAForm_SysX Form(Sequencer, QApplication::activeWindow());
  Form.CopyBanks();
  if (ExecSongDialog(&Form) != QDialog::Accepted) {
    Form.RestoreBanks();
    return false;
  }
  Sequencer->SetModified(true);
  return true;
}

// Uses the same dialog as a picker, so banks can be edited while choosing and OK keeps those
// edits. The result is -1 on Cancel, without a sequencer, and also on OK when the current row has
// no bank.
Integer SelectSysXBankDialog(TSequencer* Sequencer) {
  if (!Sequencer) return -1;
  TAForm_SysX Form(Sequencer, QApplication::activeWindow());
  Form.CopyBanks();
  if (ExecSongDialog(&Form) != QDialog::Accepted) {
    Form.RestoreBanks();
    return -1;
  }
  return Form.GetSelectedBank();
}
