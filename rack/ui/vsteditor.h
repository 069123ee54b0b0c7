// The window that holds a VST plug-in's own editor ("VST Plugin"): a tool
// bar to pick, rename, import and export the plug-in's programs and to play
// notes from the computer keyboard, and below it a native child window
// into which the plug-in opens its X11 editor view.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "foundation/ui/controls/midikeyboard.h"
#include "foundation/ui/qnforms.h"
#include "rack/vst/vstplugin.h"

class QComboBox;
class QTimer;
class QPushButton;
class QToolButton;

// The frame the plug-in opens its editor into: a native window of its own.
class TVSTFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TVSTFrame(QWidget* Parent);
};

class TAForm_VSTPlugin : public TQNForm, public TVSTEditorWindow {
  Q_OBJECT
 public:
  explicit TAForm_VSTPlugin(TVSTPlugin* Plugin, QWidget* Parent = nullptr);
  ~TAForm_VSTPlugin() override;

  // Opens the plug-in's editor into the frame, sizes the window to it and
  // fills the program box.
  void OpenEditor();
  void FillPrograms();
  void cmbxProgramsChange();
  void btnSaveCriteriaClick();
  void btnImportClick();
  void btnExportClick();
  void KeyboardNoteOn(Integer Key, Integer Velocity);
  void KeyboardNoteOff(Integer Key);

  void ShowAgain() override;
  void CloseEditor() override;

  TVSTPlugin* Plugin() const { return FPlugin; }
  TVSTFrame* Frame() const { return FFrame; }
  const vst2::TRect* EditorRect() const { return FRect; }
  TauMidiKeyboard* Keyboard() const { return FKeyboard.get(); }

  // The bank dialogs ask through these (tests answer them); empty: cancelled.
  std::function<std::string()> OnAskOpenFile;
  std::function<std::string()> OnAskSaveFile;

  QWidget* pnlToolbar;
  QComboBox* cmbxPrograms;
  QToolButton* btnSaveCriteria;
  QToolButton* btnImport;
  QToolButton* btnExport;
  QPushButton* BitBtn1;
  // Idles the open X11 editor: on X11 a plug-in's view draws and takes its
  // input when the host idles it, as the message loop does elsewhere.
  QTimer* tmrIdle;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* e) override;

 private:
  // The file dialog for a bank to open or to save; empty: cancelled.
  std::string AskBankFile(bool Save);
  // Editor close to the plug-in, then the plug-in forgets the window.
  void ReleasePlugin();

  TVSTPlugin* FPlugin;
  TVSTFrame* FFrame = nullptr;
  vst2::TRect* FRect = nullptr;
  std::unique_ptr<TauMidiKeyboard> FKeyboard;
};

// Makes the plug-in layer open its editors in TAForm_VSTPlugin windows.
void InstallVSTEditorWindows();
