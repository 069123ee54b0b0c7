// "Convert Midi File": after a MIDI file was imported, the choice of
// turning its tracks into sampler-card tracks, with the instrument and
// percussion banks (sample bank files or SoundFont 2 files) the cards play.
#pragma once

#include "sequencer/midifile/midiconvert.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TVornaProject;

// The system's SoundFont folder the dialog looks in ("/usr/share/sounds/sf2";
// tests point it elsewhere).
std::string& SystemSoundFontFolder();
// The General MIDI SoundFont of that folder, "" when there is none.
std::string SystemGMSoundFont();
// Options whose bank files are missing take that SoundFont instead.
TMidiConvertOptions WithUsableBanks(TMidiConvertOptions O);

class TfrmImportMidiFile : public TSongDialog {
  Q_OBJECT
 public:
  explicit TfrmImportMidiFile(QWidget* Parent = nullptr);

  // The controls from the settings (their defaults where a key is missing).
  void LoadSettings();
  void SaveSettings() const;
  void ShowOptions(const TMidiConvertOptions& Options);
  TMidiConvertOptions Options() const;
  // "Defaults": the default values into the controls.
  void DefaultsClick();

  QLineEdit* edtInstrBank;
  QPushButton* btnInstrBank;
  QLineEdit* edtDrumBank;
  QPushButton* btnDrumBank;
  QCheckBox* cbKeepMidi;
  QSpinBox* seDrumChannel;
  QCheckBox* cbConnect;
  QCheckBox* cbIncludeBlank;
  QCheckBox* cbSearchPatches;
  QPushButton* btnDefaults;

 protected:
  // Checks the bank files (unless the file is kept as is), saves the
  // settings and closes with OK.
  void OkClick() override;

 private:
  void BrowseBank(QLineEdit* Edit);
};

// The dialog, then on OK the conversion of the project's song onto
// sampler cards in its rack. False when cancelled, kept as is, or the
// conversion failed (its message shown).
bool ImportMidiConvertDialog(TVornaProject& Project);
