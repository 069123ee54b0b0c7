// The project's on-screen keyboard ("Keyboard"): three octaves played from
// the computer keyboard or the mouse into the current track (and recorded
// while the song records), and the rack's "Synthesizer Settings".
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>

#include "foundation/ui/controls/midikeyboard.h"
#include "rack/rack/synthsettings.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenuBar;
class QSpinBox;
class TSequencer;
class TSynth;

class TAForm_Keyboard : public QWidget {
  Q_OBJECT
 public:
  // Output modes of "KEYBOARD" / "OUTPUT".
  enum { omActiveTrack = 1, omSamplerSamples = 2, omSamplerInstruments = 3 };

  TAForm_Keyboard(TSequencer* Sequencer, QWidget* ProjectWindow);

  // Virtual-key codes, as the menu and the key events give them.
  void FormKeyDown(Integer Key);
  void FormKeyUp(Integer Key);
  void SetOutputMode(Integer Mode);
  Integer OutputMode() const { return FOutput; }
  ShortInt BaseOctave() const { return FKeys.Octave(); }
  ShortInt Transpose() const { return FKeys.Transpose(); }
  // The label drawn on the C key of an octave (0, 1 or 2).
  QString CLabel(Integer Octave) const;
  // The key a point of the paint box lies on, -1 when none.
  Integer KeyAt(const QPoint& Point) const;

  // Sampler instrument preview of mode 3; the sampler window installs it.
  static std::function<void(Integer Note, bool On)>& SamplerPreview();

  QWidget* p;
  QWidget* pl;
  QLabel* lblT;
  QLabel* lblB;
  QMenuBar* MainMenu;
  QAction* miActiveTrack;
  QAction* miSamplerSamples;
  QAction* miSamplerInstr;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowKeyboardState();
  void PlayNote(Integer Note, bool On);
  void PaintKeys();

  TSequencer* FSequencer;
  TauMidiKeyboard FKeys;
  Integer FOutput = omActiveTrack;
  Integer FMouseNote = -1000;
};

class TAForm_ThreadPriority : public QDialog {
  Q_OBJECT
 public:
  TAForm_ThreadPriority(TSynth* Rack, TSynthSettings& Stored, QWidget* Parent = nullptr);
  void ShowSettings();

  QSpinBox* aeSafetyTime;
  QSpinBox* aeParamUpdate;
  QSpinBox* aeMaxUnsafeCPUOps;
  QCheckBox* cbxAutoTimeout;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnApply;
  QPushButton* btnDefaults;
  QPushButton* btnHelp;

 protected:
  void reject() override;

 private:
  void StoreControls(TSynthSettings& S) const;
  TSynth* FRack;
  TSynthSettings& FStored;
};

// The rack's settings dialog (installed with SetSynthSettingsDialogProc).
bool ExecuteSynthSettingsDialog(TSynth* Rack, TSynthSettings& Settings);
