// The designer window of a design card: the design file, voices, panel,
// design information, recompilation and control orders over the design's
// structure editor; and its three dialogs.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "designer/ui/structure/kqstructuredlg.h"
#include "foundation/base/qntypes.h"

class TToneCellDesignHost;
class TKQBAse;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QPushButton;

// What other windows give the designer. Unset, the button that needs it
// is disabled and says why.
struct TDesignerWindowHooks {
  std::function<void(TKQList& Design)> ShowDesignPanel;
  std::function<void(TCustomSignalProcessor& Processor)> ShowCustomProcessorPanel;
  // The program's help window unless replaced.
  std::function<void(Integer HelpContext)> ShowHelp;
  // "Preset Name" / "Enter Preset name"; true on OK. Unset: an input box.
  std::function<bool(std::string& Name)> AskPresetName;
};
TDesignerWindowHooks& DesignerWindowHooks();

class TAForm_MasterStructureDlg : public TKQStructureDlg {
  Q_OBJECT
 public:
  // Owner: the project window to be an MDI child of, or null.
  explicit TAForm_MasterStructureDlg(TToneCellDesignHost& Card, TVornaForm* Owner = nullptr);
  ~TAForm_MasterStructureDlg() override;

  TToneCellDesignHost* Card = nullptr;
  QAction* ToolButton7 = nullptr;   // new
  QAction* ToolButton8 = nullptr;   // open
  QAction* ToolButton9 = nullptr;   // save as
  QToolButton* ToolButton1 = nullptr;  // panel, with the window list
  QAction* ToolButton4 = nullptr;   // save preset (hidden)
  QAction* ToolButton5 = nullptr;   // delete preset (hidden)
  QAction* ToolButton6 = nullptr;   // design information
  QAction* ToolButton10 = nullptr;  // recalculate
  QAction* ToolButton11 = nullptr;  // control orders
  QAction* ToolButton12 = nullptr;  // help
  QAction* actSettings = nullptr;   // feedback settings
  QMenu* pmForms = nullptr;

  void InitView() override;
  void Setup();
  void UpdateMenus();
  void NewDesign();
  void OpenDesign();
  void SaveDesignAs();
  void ShowPanel();
  void FillWindowMenu();
  void EditSettings();
  // The window goes with the design it shows: it forgets the card's master.
  void Release();

 protected:
  void closeEvent(QCloseEvent* E) override;

 private:
  void DetachEditor();
  void AddAction(QAction*& Into, const char* Name, const QString& Text, const QString& Hint);
};

// Opens the card's designer window, or brings it to the front. It lives in
// the project window of the card's rack, bound to its song.
void ShowDesignerWindow(TToneCellDesignHost& Card);
// Installs the card's designer hooks and the custom processors' handler.
void RegisterDesignerWindows();

// ---- Dialogs ---------------------------------------------------------------------------

class TAForm_TCDSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_TCDSettings(QWidget* Parent = nullptr);
  QRadioButton* rbFeedbackSample = nullptr;
  QRadioButton* rbFeedbackBuffer = nullptr;
  QRadioButton* rbTestBits = nullptr;
  QRadioButton* rbAddNoise = nullptr;
  QPushButton* btnDefaults = nullptr;
  void LoadFromMaster(TKQMaster& M);
  void SaveToMaster(TKQMaster& M);
};
bool ShowDesignSettings(TKQMaster& M, QWidget* Parent = nullptr);

class TAForm_TCDesignInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_TCDesignInfo(QWidget* Parent = nullptr);
  QLineEdit* edtDesigner = nullptr;
  QLineEdit* edtEmail = nullptr;
  QLineEdit* edtWebsite = nullptr;
  QPlainTextEdit* moInfo1 = nullptr;
  QLineEdit* edtCaption = nullptr;
  void LoadFromDesign(TKQList& L);
  void SaveToDesign(TKQList& L);
};
bool ShowDesignInfo(TKQList& L, QWidget* Parent = nullptr);

class TfrmControlOrders : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmControlOrders(TKQList& L, QWidget* Parent = nullptr);
  QListWidget* lb1 = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QPushButton* btnMidi = nullptr;
  TKQList* List = nullptr;
  std::vector<bool> SelectionFlags;

  void LoadControls();
  void FillList();
  void MoveSelected(int Step);
};
// The dialog, then the design recompiles whatever the answer.
bool EditControlOrders(TKQList& L, QWidget* Parent = nullptr);
