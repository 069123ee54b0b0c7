// The song's SysEx banks ("System Exclusive Banks") and the bytes of one
// bank ("Edit SysX Bytes").
#pragma once

#include <QMenu>

#include <memory>

#include "foundation/base/qnstreams.h"
#include "studio/ui/songdialogs/songdialog.h"

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class TSequencer;
class TSysXBanks;
struct TSysXBank;

// Two-digit upper-case hex numbers separated by single spaces.
std::string SysExBytesText(const TCharString& Bytes);
// Pairs of hex digits, a single digit before a space one byte, spaces
// between.
TCharString ParseSysExBytes(const std::string& Text);
// The message of the first check the text fails, empty when it is good.
std::string CheckSysExBytesText(const std::string& Text);

class TAForm_EditSysXBytes : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_EditSysXBytes(QWidget* Parent = nullptr);
  void SetBytes(const TCharString& Bytes);
  TCharString Bytes() const;

  QPlainTextEdit* memBytes;

 protected:
  void OkClick() override;

 private:
  std::string FShown;
};

// True when the bytes were changed (OK with a changed text).
bool ExecuteSysExBytesDialog(TCharString& Bytes);

class TAForm_SysX : public TSongDialog {
  Q_OBJECT
 public:
  static constexpr Integer kRows = 128;
  explicit TAForm_SysX(TSequencer* Sequencer, QWidget* Parent = nullptr);
  ~TAForm_SysX() override;

  // Keeps a copy of the song's banks for Cancel.
  void CopyBanks();
  void RestoreBanks();
  void FillGrid();
  // The current row when it names an existing bank, else -1.
  Integer GetSelectedBank() const;

  QTableWidget* sgBanks;
  QSpinBox* sePort;
  QPushButton* btnNewBank;
  QPushButton* btnSendAll;
  QPushButton* btnSendBank;
  QPushButton* btnClearBank;
  QPushButton* btnEditBytes;
  QPushButton* btnLoadNew;
  QPushButton* btnLoadAdd;
  QPushButton* btnSaveBank;
  QMenu* pmBanks;

  void NewBank();
  void ClearBank();
  void ClearAll();
  void EditBytes();
  void LoadBank(bool Add);
  void SaveBank();

 private:
  TSysXBanks* Banks() const;
  TSysXBank* CurrentBank() const;
  void CellClicked(int Row, int Column);
  void NameEdited(int Row, int Column);
  void HidePort();

  TSequencer* FSequencer;
  std::unique_ptr<TSysXBanks> FCopy;
  bool FFilling = false;
};

// The bank editor: OK keeps the changes, Cancel puts the banks back.
bool EditSysXBanksDialog(TSequencer* Sequencer);
// The bank of the row chosen on OK, -1 on Cancel or an empty row.
Integer SelectSysXBankDialog(TSequencer* Sequencer);
