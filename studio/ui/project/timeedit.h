// The bar:beat:tick position box of the transport bar. The left-locator box
// and the right-locator box are partners: neither passes the other.
#pragma once

#include <QFrame>
#include <atomic>

#include "sequencer/song/songnotices.h"

class QSpinBox;
class TSequencer;

enum TTimeEditType { tetLoopStart = 0, tetLoopEnd = 1, tetNormal = 2 };

class TTimeEdit : public QFrame, public TSequencerNoticeSink {
  Q_OBJECT
 public:
  explicit TTimeEdit(QWidget* Parent = nullptr);
  ~TTimeEdit() override;

  TTimeEditType TimeEditType() const { return FType; }
  void SetTimeEditType(TTimeEditType Type) { FType = Type; }
  // Binds the box and puts it on the sequencer's notification list.
  void SetSequencer(TSequencer* Sequencer);
  void SetPartners(TTimeEdit* LoopStartEdit, TTimeEdit* LoopEndEdit);

  // Shows the tick; a locator box also sets its locator to it.
  void SetTime(Integer Tick);
  // Shows its locator (or the play position) again.
  void ShowCurrent();
  // (beat - 1) x ticks per beat of the shown bar + the bar's start + tick.
  Integer GetTicks() const;
  // Bar numbers count from 1.
  Integer Bar() const;
  Integer Beat() const;
  Integer Tick() const;
  void SetBar(Integer Bar);
  // Limits the three edits to the song's bars and the shown bar's beats.
  void CheckRanges();

  QSpinBox* BarEdit() const { return FBar; }
  QSpinBox* BeatEdit() const { return FBeat; }
  QSpinBox* TickEdit() const { return FTick; }

  void HandleNotice(Integer Message, Integer WParam, Integer LParam) override;
  bool IsDestroying() const override { return FDestroying.load(); }

 signals:
  void OnPleaseRepaint();

 private:
  void Show(Integer Tick);
  void EditChanged();
  Integer LocatorTick() const;

  TTimeEditType FType = tetNormal;
  TSequencer* FSequencer = nullptr;
  TTimeEdit* FLoopStartEdit = nullptr;
  TTimeEdit* FLoopEndEdit = nullptr;
  QSpinBox* FBar;
  QSpinBox* FBeat;
  QSpinBox* FTick;
  bool FShowing = false;
  std::atomic<bool> FDestroying{false};
};
