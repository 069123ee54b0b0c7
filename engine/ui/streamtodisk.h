// The "Stream To Disk" window: records what the rack plays (the master
// output) into a 16-bit PCM WAV file, with level meters and the counts of
// samples written and clipped; and the progress window of a RAM stream's
// final write.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <functional>

#include "engine/monitors/outputmonitor.h"
#include "engine/monitors/outputstreamer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TAudioEdit;
class TAudioVUMeter;

class TAForm_WorkInfo : public QDialog, public TStreamProgress {
  Q_OBJECT
 public:
  explicit TAForm_WorkInfo(QWidget* Parent = nullptr);
  void Begin(Integer Chunks) override;
  void Step(Integer Done, Cardinal BytesSoFar, Integer Left) override;
  void End() override;
  QLabel *lblBufCount, *lblBuffersDone, *lblBuffersLeft, *lblSamplesWritten;
  QProgressBar* pbProg;

 private:
  Integer FCount = 0;
};

class TAForm_StreamToDisk : public QMainWindow, public TOutputMonitor {
  Q_OBJECT
 public:
  explicit TAForm_StreamToDisk(QWidget* Parent = nullptr);
  ~TAForm_StreamToDisk() override;

  // Loads the settings and shows them; the card's output format and name.
  void InitView(const TWaveFormat& Format);
  void SetWatched(const std::string& CardName, Integer Channel);
  // The project's transport state for "Cue to project" (render thread).
  void SetPlayingQuery(std::function<bool()> Query) { FPlaying = std::move(Query); }
  // The master card's audible flag ("Silent Stream" clears it).
  void SetAudibleFlag(Byte* Flag) { FAudible = Flag; }

  void MonitorBuffer(Single* Data, Integer Count, Integer TimeMs) override;

  void StartStreaming();
  void StopStreaming();
  // False, with "Not during streaming!", while a stream runs.
  bool CanChange();
  // Shows the counters and meters (the GUI timer; tests call it).
  void RefreshDisplay();
  TOutputStreamer& Streamer() { return FStreamer; }
  bool Streaming() const { return FStreamer.Streaming() || FStreamer.Streamer().Active(); }

  std::function<void()> OnClosed;

  QLineEdit* edtStreamFile;
  QPushButton *btnFilename, *btnControl, *btnVUOnOff;
  TAudioEdit* aeBufSize;
  QCheckBox *cbxOverwrite, *cbxSilentStream, *cbxRamStream, *cbxCueToProject;
  TAudioVUMeter *VULeft, *vuRight;
  QLabel *lblSamplesWritten, *lblTimeDone, *lblNumClipped, *lblFileSize, *lblTimeLeft;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void EnableControls(bool On);
  void ApplySilent();
  void SaveSettings();
  void ShowMeterButton();

  TOutputStreamer FStreamer;
  TAForm_WorkInfo* FWorkInfo = nullptr;
  std::function<bool()> FPlaying;
  Byte* FAudible = nullptr;
  Byte FOwnAudible = 1;
  bool FBrowsed = false;
  TWaveFormat FFormat{};
  QTimer* FTimer = nullptr;
};

extern const char* const kNotDuringStreamingText;
