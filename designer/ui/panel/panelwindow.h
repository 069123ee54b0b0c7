// The panel window of a design: a tool bar with preset, lock, keyboard and
// recalculate commands above the scrolling panel editor that holds the
// design's root panel. Opened by the design card ("View Tonecell Design
// Panel": card mode, always locked) or by the designer for any level.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "foundation/ui/qnforms.h"

class QComboBox;
class QToolButton;
class TKQList;
class TKQMaster;
class TKQPanelEditor;
class TToneCellDesignHost;
class TCustomSignalProcessor;
class TauMidiKeyboard;
class TDesignKeyboard;
class QMenu;

class TAForm_KQPanelDlg : public TQNForm {
  Q_OBJECT
 public:
  explicit TAForm_KQPanelDlg(QWidget* Parent = nullptr);
  ~TAForm_KQPanelDlg() override;

  TKQPanelEditor* PanelEditor = nullptr;
  TKQList* List = nullptr;
  TKQMaster* Master = nullptr;
  TToneCellDesignHost* HostCard = nullptr;
  bool CardMode = false;
  bool PresetsChangeEnabled = true;
  bool KeyboardPlays = true;

  QToolButton *btnStructure, *btnAppearance, *btnLock, *btnKbd, *btnSaveCriteria, *btnDeleteCriteria,
      *SpeedButton3, *SpeedButton1;
  QComboBox* cmbxPresets;
  // The tool bar's context menu: the design's open windows.
  QMenu* pmForms = nullptr;

  // After List, Master, HostCard and CardMode are set.
  void Setup();
  bool IsLocked() const;
  void FillPresets();
  TauMidiKeyboard& Keyboard();
  // Repaints the meters whose level moved since the last look.
  void DrainMeterRepaints();

  // The designer's structure window for a level (the designer installs
  // it; without one the structure button is disabled).
  static std::function<void(TKQList& List)> ShowStructure;

 protected:
  void closeEvent(QCloseEvent*) override;
  bool eventFilter(QObject* Watched, QEvent* E) override;

 private:
  void PresetsChange();
  void SaveCriteria();
  void DeleteCriteria();
  void ClearPresets();
  void LockClick();
  void MarkChanged();
  bool RoutesKey(QObject* Watched, QEvent* E) const;
  std::unique_ptr<TDesignKeyboard> FKeyboard;
  bool FStored = false;
};

// The design's panel window (not card mode): created once, stay-on-top,
// brought forward when open.
void ShowDesignPanel(TKQList& Design);
// The panel window of a custom processor's inner design.
void ShowCustomProcessorPanel(TCustomSignalProcessor& P);
// The open panel window of a design level (not the card's), or null.
TAForm_KQPanelDlg* FindDesignPanel(const TKQList& Design);
// Frees every panel window that shows a level of Master's design: a design
// about to be replaced or freed must not keep windows on it.
void CloseDesignPanels(const TKQMaster& Master);
// Makes the design card open this window for "View Tonecell Design Panel".
void InstallDesignPanelWindows();
