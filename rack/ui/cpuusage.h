// The rack's processor-load window: every update period it shows the share
// of the processor each card took in its last block, the whole rack pass,
// the audio output, the hidden sampler card and what is left.
#pragma once

#include <QMainWindow>

#include <string>

#include "foundation/base/qntypes.h"

class QCheckBox;
class QLabel;
class QTableWidget;
class QTimer;
class QWidget;
class TAudioEdit;
class TSynth;

// "Config/CPUDlg.Set" below the System folder: 9 bytes, no signature.
struct TCPUDlgSettings {
  Integer UpdatePeriod = 200;  // ms
  Integer KnownSpeed = 1;      // MHz
  bool UseKnownSpeed = false;
};
std::string CPUDlgSettingsPath();
// False (and S untouched) when the file is missing or short.
bool ReadCPUDlgSettings(TCPUDlgSettings& S);
bool WriteCPUDlgSettings(const TCPUDlgSettings& S);

class TAForm_CPUUsage : public QMainWindow {
  Q_OBJECT
 public:
  explicit TAForm_CPUUsage(TSynth* Rack, QWidget* Parent = nullptr);
  ~TAForm_CPUUsage() override;

  void Setup();
  void Update();
  TSynth* Rack() const { return FRack; }
  // Called when the window goes (the rack's open flag).
  std::function<void(TAForm_CPUUsage*)> OnDestroyed;

  QWidget* Panel1;
  QLabel* lblCPUSpeed;
  QLabel* lblAvailSpeed;
  QLabel* lblAvailCPU;
  QLabel* lblUpdatePeriod;
  QLabel* lblWaveoutUsed;
  QLabel* lblMaster;
  QLabel* lblInternalSampler;
  TAudioEdit* aeUpdatePeriod;
  TAudioEdit* aeKnownSpeed;
  QCheckBox* cbxUseKnownSpeed;
  QTableWidget* sgCPU;
  QTimer* Timer1;

 private:
  void SetCell(int Row, int Col, const QString& Text);
  TSynth* FRack;
};
