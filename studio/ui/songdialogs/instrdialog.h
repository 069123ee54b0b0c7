// "Instruments": the definitions of the external MIDI instruments (their
// patch, note, controller, RPN and NRPN name lists) and the map of which
// instrument sits on which output port and channel. The dialog edits its
// own copies; OK writes both files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/instrfile.h"
#include "studio/ui/songdialogs/songdialog.h"

class QComboBox;
class QListWidget;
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
  TInstrFile& Definitions() { return FFile; }
  TPortMapFile& PortMap() { return FPortMap; }
  std::string CurrentInstrument() const;

  QTabWidget* PGInstr;
  QListWidget* lbPort;
  QListWidget* lbInstrument;
  QComboBox* cmbxInstr;
  QPushButton* btnNewInstr;
  QPushButton* btnCopyinstr;
  QPushButton* btnRenameInstr;
  QPushButton* btnInstrDelete;
  QPushButton* btnImportInstr;
  QPushButton* btnExportInstr;
  QListWidget* lbBanks;
  QComboBox* cmbxPatches;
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
  QTableWidget* SGNames;

 protected:
  void OkClick() override;

 private:
  void AssignInstrumentToPorts();
  void InstrumentCommand(int Which);
  void NamesCommand(int Which);
  void ListChosen(QComboBox* Box, const char* Key);
  std::string Section() const;
  int KeyOffset() const;

  TInstrFile FFile;
  TInstrFile FImport;
  TPortMapFile FPortMap;
  bool FRefused = false;
  int FNamesIndex = 0;
  bool FFilling = false;
};

// The names of the engine's MIDI output devices, for the port rows.
extern std::function<std::vector<std::string>()> InstrumentDialogDevices;
bool ExecuteInstrumentDefinitionsDialog();
