// The "Zedor Adirid" dialog (driver choice and the way to the other setup
// dialogs), "Midi Setup" and "Zedor Adirid Options".
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSlider;
class TAudioEdit;
class TKQMidiDriver;
class TKQSoundEngine;

class TAForm_MidiSetup : public QDialog {
  Q_OBJECT
 public:
  TAForm_MidiSetup(TKQMidiDriver* Driver, QWidget* Parent = nullptr);
  QListWidget* MidiInLB;
  QListWidget* MidiOutLB;

 private:
  void OkClick();
  TKQMidiDriver* FDriver;
};

class TAForm_EngineOptions : public QDialog {
  Q_OBJECT
 public:
  TAForm_EngineOptions(TKQSoundEngine* Engine, QWidget* Parent = nullptr);
  TAudioEdit* aeTimerInterval;
  TAudioEdit* aeTimerResolution;
  QCheckBox *cbxQuantizeData, *cbxDitherData, *cbxAudioEnabled, *cbxMidiEnabled, *cbxOPenInputFirst;
  QSlider* tbDitherDepth;
  QLabel* lblDitherDepth;

 private:
  void OkClick();
  TKQSoundEngine* FEngine;
};

class TAForm_SoundSetup : public QDialog {
  Q_OBJECT
 public:
  TAForm_SoundSetup(TKQSoundEngine* Engine, QWidget* Parent = nullptr);
  QComboBox* cbxAudioDriver;

 private:
  void OkClick();
  TKQSoundEngine* FEngine;
};

// The launcher the engine calls for request 1537 and at a start whose
// devices changed.
bool ShowSoundSetupDialog(TKQSoundEngine* Engine);
bool ShowMidiSetupDialog(TKQMidiDriver* Driver);

// Installs the five dialogs' launchers with the engine and its drivers;
// the program calls it once before it connects to the engine.
void InstallEngineDialogs();
void RemoveEngineDialogs();
