// The structure windows: the base every structure view shares (voices,
// presets, clipboard commands, window bounds kept in the design) and the
// window of a custom processor's inner design.
#pragma once

#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include "foundation/ui/qnforms.h"
#include "sequencer/ui/seqforms.h"

class TKQList;
class TKQMaster;
class TKQStructureEditor;
class TCustomSignalProcessor;
class QAction;
class QMenu;
class TDesignKeyboard;
class TToneCell;

// The project window a design card's rack lives in, and its song; both
// null for a card outside a project (a rack without its windows).
struct TCardProject {
  TVornaForm* Window = nullptr;
  TSequencer* Song = nullptr;
};
TCardProject ProjectOfCard(const TToneCell* Card);

// A structure window is an MDI child of its project window while [WINDOW]
// MDITCDStructure is on; otherwise, or with no project window to live in,
// a window of its own, kept on top with [TCD] fKeepTCDOnTop. Only a window
// of its own takes the bounds and state the design remembers.
class TKQStructureDlg : public TSequencerMDIForm {
  Q_OBJECT
 public:
  explicit TKQStructureDlg(TVornaForm* Owner = nullptr);
  ~TKQStructureDlg() override;

  bool IsMDIChild() const { return MDISubWindow() != nullptr; }
  // The options changed: the inherited handling, then a redrawn editor.
  void OptionsChanged() override;

  TKQMaster** MasterCell = nullptr;
  TKQStructureEditor* Editor = nullptr;
  // The inner design this window shows; null in the designer window.
  TKQList* OwnList = nullptr;
  bool PresetsChangeEnabled = true;
  QToolBar* ToolBar1 = nullptr;
  QComboBox* cmbxVoices = nullptr;
  QComboBox* cmbxPresets = nullptr;
  QToolButton* btnSaveCriteria = nullptr;
  QToolButton* btnDeleteCriteria = nullptr;
  QAction* actCut = nullptr;
  QAction* actCopy = nullptr;
  QAction* actPaste = nullptr;
  QAction* actDelete = nullptr;

  TKQList* GetList() const;
  TKQMaster* GetMaster() const;
  void RefreshEditor();
  void CutSelection();
  void CopySelection();
  void PasteClipboard();
  void DeleteSelection();

  // Root: "1".."9"; inner: "Parent=" + the parent's count + " Voices", then "1".."9".
  void FillVoiceChoices();
  void ApplyVoiceChoice(int Index);
  void FillPresets();
  void SavePreset();
  void DeletePreset();
  void ApplyPresetText(const QString& Name);
  // Compiles the design inside the master's update bracket.
  void Recompile();

 protected:
  // The project window's Cut, Copy, Paste and Delete Selection, offered
  // while this window is the active form, edit this design's selection.
  bool event(QEvent* E) override;
  void AddVoicesBox(const QString& Hint);
  void AddPresetControls(const QString& BoxHint);
  // The design's structure-window bounds into the window (a window of its
  // own only) / from it (its MDI frame's, for an MDI child).
  void RestoreBounds();
  void StoreBounds();
  // The window's size: the client size of an MDI child, whose frame is
  // sized to hold it.
  void SetFormSize(int Width, int Height);
};

class TAForm_KQStructureDlg : public TKQStructureDlg {
  Q_OBJECT
 public:
  TAForm_KQStructureDlg(TCustomSignalProcessor& Processor, TVornaForm* Owner = nullptr);
  ~TAForm_KQStructureDlg() override;

  TCustomSignalProcessor* Processor = nullptr;
  QToolButton* btnPanel = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  // The tool bar's context menu: the design's open windows.
  QMenu* pmForms = nullptr;

  void Setup();
  // The processor is going: the window closes without touching it again.
  void Detach();
  TDesignKeyboard& Keyboard() { return *FKeyboard; }

 protected:
  void closeEvent(QCloseEvent* E) override;
  // Keys nothing in the window took play the design.
  void keyPressEvent(QKeyEvent* E) override;
  void keyReleaseEvent(QKeyEvent* E) override;

 private:
  TKQMaster* FMasterHolder = nullptr;
  std::unique_ptr<TDesignKeyboard> FKeyboard;
};

// The window of a processor's inner design, or null.
TAForm_KQStructureDlg* FindStructureWindow(TCustomSignalProcessor& Processor);
// Installs the custom processors' command handler (structure window,
// panel, pictures). Once, on the GUI thread.
void InstallCustomCommandHandler();
