// The sampler's small modal dialogs: "Instruments" (TfrmBankInstruments),
// "Import SF2" (TfrmImportSF2) and "Select Samples" (TAForm_Samples). Each
// is made for one use, filled by its caller, shown modally and read back.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class TSampler;
class TSoundFontFile;

class TfrmBankInstruments : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmBankInstruments(QWidget* Parent = nullptr);
  // Set before FillList.
  TSampler* FSampler = nullptr;
  int FBank = 0;
  // 128 lines "n-name" or "n-Undefined" for a used slot; empty otherwise.
  void FillList();
  // The selected rows (instrument numbers), in order.
  std::vector<int> Selected() const;

  QListWidget* iList = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
};

class TfrmImportSF2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmImportSF2(QWidget* Parent = nullptr);
  static constexpr int kHelpContext = 1341;
  // Set before Setup; the dialog does not own it.
  const TSoundFontFile* FSoundFont = nullptr;
  void Setup();
  void FillInstrumentList();
  void UpdateAdjustLabels();
  void SetDefaults();
  void SelectAll();
  // The "&Import" button: OK when an entry is selected.
  bool ValidateSelection();
  std::vector<int> Selected() const;

  QLabel* Label2 = nullptr;
  QListWidget* lbInstr = nullptr;
  QCheckBox *cbxBaseSamplesUnlooped = nullptr, *cbxClearUnusedSamples = nullptr, *cbxUseDBLog = nullptr;
  QLabel *Label1 = nullptr, *lblAdjustCutoff = nullptr, *Label4 = nullptr, *lblAdjustVolume = nullptr;
  QSlider *tbAdjustCutoff = nullptr, *tbAdjustVolume = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;
};

class TAForm_Samples : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_Samples(QWidget* Parent = nullptr);
  std::vector<int> Selected() const;
  QListWidget* lbSamples = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
};

// Installs the dialogs the sampler's file operations and the SoundFont
// import ask for (file dialogs, questions, "Import SF2", "Instruments",
// "Select Samples").
void InstallSamplerDialogs();
