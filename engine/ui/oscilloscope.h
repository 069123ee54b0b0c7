// The "Oscilloscope" window: the rack's output as a waveform, an FFT
// spectrum or bars of frequency bands. The render thread captures into the
// window's TScopeCapture; the GUI draws each finished frame.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <functional>

#include "engine/monitors/outputmonitor.h"
#include "engine/monitors/scopecapture.h"

class QAction;
class QActionGroup;
class QSlider;
class QTimer;
class TAudioEdit;

class TfrmOscilloscope1 : public QMainWindow, public TOutputMonitor {
  Q_OBJECT
 public:
  explicit TfrmOscilloscope1(QWidget* Parent = nullptr);
  ~TfrmOscilloscope1() override;

  // Loads the settings and applies the mode.
  void InitView();
  // The card watched: its name, and its output channel (-1 the master).
  void SetWatched(const std::string& CardName, Integer Channel);
  void SetSampleRate(Integer Rate) { FCapture.SetSampleRate(Rate); FRate = Rate; }

  void MonitorBuffer(Single* Data, Integer Count, Integer TimeMs) override;

  // Draws the newest frame when one came (the GUI timer; tests call it).
  bool DrawPending();
  const QImage& Picture() const { return FPicture; }
  TScopeCapture& Capture() { return FCapture; }
  Integer Mode() const { return FCapture.Mode(); }
  bool Running() const { return FRunning; }
  Integer BandCount() const { return FBands; }
  Integer Scale() const { return FScale; }
  // Band heights of the last bands frame, per channel.
  const std::vector<Single>& BandHeights(int Channel) const { return FBandHeights[Channel]; }

  // Called when the window closes (the rack lowers its monitor count).
  std::function<void()> OnClosed;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ApplyMode();
  void SaveSettings();
  void DrawFrame(const TScopeFrame& F);
  void DrawAmplitude(QPainter& P, const TScopeFrame& F);
  void DrawSpectrum(QPainter& P, const TScopeFrame& F);
  void DrawBands(QPainter& P, const TScopeFrame& F);

  TScopeCapture FCapture;
  TScopeSettings FSettings;
  QImage FPicture;
  class TScopeView* FView = nullptr;
  TAudioEdit* aeScale = nullptr;
  TAudioEdit* aeFrameRate = nullptr;
  QSlider* tbFrqPct = nullptr;
  QActionGroup* FModeGroup = nullptr;
  QActionGroup* FSizeGroup = nullptr;
  QActionGroup* FBandGroup = nullptr;
  QAction* FPause = nullptr;
  QAction* FFading = nullptr;
  QAction* FSaveAs = nullptr;
  QTimer* FDrawTimer = nullptr;
  Integer FScale = 20;
  Integer FBands = 32;
  Integer FRate = 44100;
  bool FRunning = true;
  std::vector<Single> FBandAcc;
  std::vector<Single> FBandHeights[2];
  QColor FBackground{0, 0, 0};
  QColor FTrace{0, 255, 0};
};
