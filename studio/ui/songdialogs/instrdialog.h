// "Instruments": the definitions of the external MIDI instruments (their
// patch, note, controller, RPN and NRPN name lists) and the map of which
// instrument sits on which output port and channel. The dialog edits its
// own copies; OK writes both files.
#pragma once

#include <QLine>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/instrfile.h"
#include "studio/ui/songdialogs/songdialog.h"

class QComboBox;
class QListWidget;
class QMenu;
class QTimer;
class TPortMapBox;
class QTabBar;
class QTabWidget;
class QTableWidget;

extern const char* const kGeneralMidiProtectedText;
extern const char* const kInstrumentNameUsedText;
extern const char* const kInstrumentCopyNameUsedText;
extern const char* const kNameListUsedText;
extern const char* const kRenameGeneralMidiListText;
extern const char* const kDeleteGeneralMidiListText;
extern const char* const kImportInstrumentsText;
extern const char* const kBankRangeText;
extern const char* const kBankCopyRangeText;
extern const char* const kBankNumberUsedText;

class TAForm_Instr : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Instr(QWidget* Parent = nullptr);
  ~TAForm_Instr() override;

  // Loads both files (a refused definitions file is reported; the dialog
  // then never writes over it) and fills the pages. The output devices
  // name the port rows, port 1 the first.
  void Setup(const std::vector<std::string>& OutputDevices);
  void RefreshPage();
  void ShowInstrument();
  void SelectNameList();
  void StoreNameList();
  // Page 0: the instrument of the selected port rows is selected, and the
  // map box draws the connector between the two rows.
  void DrawPortMap();
  // The connector as last drawn in the map box (both ends, box
  // coordinates); empty when none is drawn.
  QLine PortMapLine() const { return FMapLine; }
  // Page 1: the bank of the selected row ("*" for the ALL row).
  std::string CurrentBank() const;
  void BankChosen();
  void FillPatchNames();
  void PatchNameChosen();
  // Page 2.
  void FindNextName();
  void ClearNameField(int Row);
  TInstrFile& Definitions() { return FFile; }
  TPortMapFile& PortMap() { return FPortMap; }
  std::string CurrentInstrument() const;

  QTabWidget* PGInstr;
  QListWidget* lbPort;
  QWidget* pbMap;
  QListWidget* lbInstrument;
  QTimer* MapTimer;
  QComboBox* cmbxInstr;
  QPushButton* btnNewInstr;
  QPushButton* btnCopyinstr;
  QPushButton* btnRenameInstr;
  QPushButton* btnInstrDelete;
  QPushButton* btnImportInstr;
  QPushButton* btnExportInstr;
  QListWidget* lbBanks;
  QPushButton* btnNewBank;
  QPushButton* btnCopyBank;
  QPushButton* btnRenameBank;
  QPushButton* btnDeleteBank;
  QComboBox* cmbxPatches;
  QComboBox* cmbxPatchNames;
  QComboBox* cmbxNotes;
  QComboBox* cmbxCtrl;
  QComboBox* cmbxRPN;
  QComboBox* cmbxNRPN;
  QComboBox* cmbxBankSelect;
  QTabBar* PGNames;
  QListWidget* lbNames;
  QPushButton* btnNewName;
  QPushButton* btnCopyNames;
  QPushButton* btnRenameNames;
  QPushButton* btnDeleteNames;
  QPushButton* Button1;
  QTableWidget* SGNames;
  QMenu* pmClear;

 protected:
  void OkClick() override;

 private:
  void AssignInstrumentToPorts();
  void InstrumentCommand(int Which);
  void NamesCommand(int Which);
  void BankCommand(int Which);
  void SelectBankRow(int Row);
  void PaintPortMap(QWidget* Box);
  friend class TPortMapBox;
  void ListChosen(QComboBox* Box, const char* Key);
  std::string Section() const;
  int KeyOffset() const;

  TInstrFile FFile;
  TInstrFile FImport;
  TPortMapFile FPortMap;
  bool FRefused = false;
  int FNamesIndex = 0;
  bool FFilling = false;
  QLine FMapLine;
  bool FMapSame = false;
  int FMapPortRow = -1;
  int FLastPortTop = -1, FLastInstrumentTop = -1;
  int FClearRow = -1;
};

// The names of the engine's MIDI output devices, for the port rows.
extern std::function<std::vector<std::string>()> InstrumentDialogDevices;
// The devices of a client's MIDI output port table, in its order.
struct TSoundEngineClient;
std::vector<std::string> MidiOutputDeviceNames(const TSoundEngineClient* Client);
bool ExecuteInstrumentDefinitionsDialog();
