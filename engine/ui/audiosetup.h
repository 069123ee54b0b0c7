// The two audio driver setup dialogs, "Windows MME Audio Setup" and
// "DirectX DirectSound Setup": a page per direction with the device list,
// the buffer and timer fields and the format, and the readouts of latency
// and size. They differ in their ranges, captions, readouts and checks.
#pragma once

#include <QDialog>

#include "engine/devices/audiodevices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;
class TAudioEdit;
class TKQListAudioDriver;
class TKQWindowsMMDriver;
class TKQDirectSoundDriver;

// One page's controls.
struct TAudioSetupPage {
  QListWidget* Devices = nullptr;
  TAudioEdit* Count = nullptr;
  TAudioEdit* Length = nullptr;
  TAudioEdit* Latency = nullptr;
  TAudioEdit* Interval = nullptr;
  TAudioEdit* Resolution = nullptr;
  QComboBox* Rate = nullptr;
  QComboBox* Channels = nullptr;
  QComboBox* Bits = nullptr;
  bool LatencyRule = false;
};

class TAudioDriverSetupDialog : public QDialog {
  Q_OBJECT
 public:
  TAudioDriverSetupDialog(TKQListAudioDriver* Driver, QWidget* Parent);

  // Fills the controls from the driver's lists.
  void Setup();
  QTabWidget* Pages() const { return FPages; }
  const TAudioSetupPage& OutputPage() const { return FOut; }
  const TAudioSetupPage& InputPage() const { return FIn; }

 protected:
  virtual void RefreshReadouts() = 0;
  // The checks before the write; false keeps the dialog open.
  virtual bool Validate() = 0;
  virtual void WriteOutputExtras() {}
  virtual Integer InputBitsChoice() const = 0;
  virtual Integer InputChannelsChoice() const;
  void OkClick();
  void ApplyLatencyRule(TAudioSetupPage& P, TAudioEdit* Changed);
  void Wire(TAudioSetupPage& P);
  void WriteList(const TAudioSetupPage& P, TKQAudioDevices* L, Word Channels, Word Bits);
  static int Rate(const TAudioSetupPage& P);

  TKQListAudioDriver* FDriver;
  QTabWidget* FPages = nullptr;
  TAudioSetupPage FOut, FIn;
  bool FLoading = false;
};

class TAForm_MMESetup : public TAudioDriverSetupDialog {
  Q_OBJECT
 public:
  TAForm_MMESetup(TKQListAudioDriver* Driver, QWidget* Parent = nullptr);

 protected:
  void RefreshReadouts() override;
  bool Validate() override;
  Integer InputBitsChoice() const override;

 private:
  QLabel *lblLatency, *lblTotalSize, *lblTotalLength;
  QLabel *lblInputLatency, *lblInTotalSize, *lblInTotalLength;
};

class TAForm_DirectSound : public TAudioDriverSetupDialog {
  Q_OBJECT
 public:
  TAForm_DirectSound(TKQListAudioDriver* Driver, QWidget* Parent = nullptr);

 protected:
  void RefreshReadouts() override;
  bool Validate() override;
  void WriteOutputExtras() override;
  Integer InputBitsChoice() const override;

 private:
  QComboBox* cbOutBits;
  QCheckBox* cbxExclusive;
  QLabel *lblLatency, *lblBufferDuration, *lblBufferLength, *lblBufferSize;
  QLabel *lblInputLatency, *lblInBufferDuration, *lblInBufferSize, *lblInBufferLength;
};

// The launchers the drivers call.
bool ShowMMESetupDialog(TKQWindowsMMDriver* Driver);
bool ShowDirectSoundSetupDialog(TKQDirectSoundDriver* Driver);
