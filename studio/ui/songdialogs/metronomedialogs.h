// The "Metronome" settings of a song and the "Counting-In" window that
// clicks the count-in bars before recording starts.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/base/qntypes.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TAudioEdit;
class TMetronome;
class TMMTimer;
class TSequencer;
struct TSoundEngineTimerInfo;

class TAForm_Metronome : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Metronome(QWidget* Parent = nullptr);
  void ShowMetronome(const TMetronome& Metronome);
  void StoreMetronome(TMetronome& Metronome) const;

  QCheckBox* cbxPlayback;
  QCheckBox* cbxRecording;
  QCheckBox* cbxAccent;
  TAudioEdit* aeCountIn;
  TAudioEdit* aeNote;
  TAudioEdit* aeChannel;
  TAudioEdit* aePort;
  TAudioEdit* aeVelocity;
  TAudioEdit* aeDuration;
};

// Shows the song's metronome; on OK stores the values in it, keeps them as
// the settings new songs start with and answers true.
bool ExecuteMetronomeDialog(TSequencer* Sequencer, QWidget* Parent = nullptr);

// The count-in: its own 8-ms timer clicks every quarter of the count-in
// length and ends the modal run with OK at the end, or Cancel.
class TAForm_CountIn : public QDialog {
  Q_OBJECT
 public:
  // Sends one short MIDI message to a port (the timer's thread calls it).
  using TSendShortMidi = std::function<void(Integer Port, Cardinal Message)>;

  explicit TAForm_CountIn(QWidget* Parent = nullptr);
  ~TAForm_CountIn() override;
  void SetSender(TSendShortMidi Send) { FSend = std::move(Send); }
  // Takes the metronome's values and arms the count (the timer runs once
  // the window shows, or with Run false not at all: tests step TimerTick).
  void Start(const TMetronome& Metronome, Integer TicksPerQuarter, Single MsPerTick, bool Run = true);
  void Stop();
  // One step of the count by the ms since the previous step; on the
  // timer's thread. True once the count-in has ended.
  bool TimerTick(Integer ElapsedMs);
  Integer BeatsDone() const { return FBeats.load(); }
  Single Position() const { return FPosition; }

  QLabel* lblBeatsDone;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* Event) override;
  void reject() override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  static void TimerProc(void* Owner, TSoundEngineTimerInfo* Info);
  void Poll();
  void Send(Integer Status, Integer Data1, Integer Data2);

  TSendShortMidi FSend;
  std::unique_ptr<TMMTimer> FTimer;
  QTimer* FPoll = nullptr;
  bool FRun = true;
  // The metronome's values for this count.
  Integer FNote = 42, FChannel = 10, FPort = 1, FVelocity = 100, FDuration = 10;
  Integer FTicksPerQuarter = 120;
  Single FMsPerTick = 1;
  Integer FLength = 0;
  Single FElapsed = 0;
  Single FPosition = 0;
  Integer FNextBeat = 0;
  Integer FNoteOff = 0;
  std::atomic<Integer> FBeats{0};
  std::atomic<bool> FStopped{false};
  std::atomic<bool> FDone{false};
};

// The count-in the song asks for before it starts: the window modal over
// Parent, clicking through the song's engine. True when it ran to its end.
bool RunCountIn(TSequencer* Sequencer, TMetronome* Metronome, Integer TicksPerQuarter, Single MsPerTick,
                QWidget* Parent = nullptr);
