// The song's time axis: the tempo map, meter and key changes by bar, the bar
// list derived from them, and every conversion between ticks, milliseconds
// and bar:beat:tick.
#pragma once

#include <string>

#include "sequencer/song/events.h"
#include "sequencer/song/songrecords.h"

// Tempo events: Kind 81, Data1 = BPM x 100, Aux = start time in ms (float).
class TTempoList : public TEventList {
 public:
  explicit TTempoList(TSequencer* sequencer) : TEventList(sequencer) {}
  // Exactly one tempo event at tick 0 afterwards, sorted by time.
  void EnsureStartTempo();
  // The tempo window is the ui's; the list only remembers it.
  void* Editor() const { return FEditor; }
  void SetEditor(void* editor) { FEditor = editor; }
  void ForgetEditor() { FEditor = nullptr; }

 private:
  void* FEditor = nullptr;
};

class TMeterKeys : public TSequencerList {
 public:
  explicit TMeterKeys(TSequencer* sequencer) : TSequencerList(sequencer) {}
  ~TMeterKeys() override;
  void Clear() override;

  TMeterKeyRecord* GetRecord(Integer index) const { return static_cast<TMeterKeyRecord*>(Get(index)); }
  bool PutRecord(Integer index, const TMeterKeyRecord& record);
  // Appends a copy; the caller sorts.
  TMeterKeyRecord* AddRecord(const TMeterKeyRecord& record);
  bool DeleteRecord(Integer index);

  void SortByBar();
  void EnsureFirstBar();
  void RemoveDuplicates();
  TMeterKeyRecord* RecordAtTick(Integer tick) const;
  Integer NumeratorOfBar(Integer barIndex) const;
  Integer DenominatorOfBar(Integer barIndex) const;
  std::string DescribeBar(Integer tick);
  void CopyRange(Integer fromTick, Integer toTick, TSequencer* sequencer, const TMeterKeys* source);
};

struct TBarRecord {
  Byte BeatsPerBar = 4;
  Byte BeatUnit = 4;
  Byte Key = 0;
  Integer Length = 0;  // ticks
  Integer XPosition = 0;
  Integer Width = 0;
  Integer CtrlWidth = 0;
  Integer TempoWidth = 0;
  Integer TicksPerBeat = 0;
  Integer EndTick = 0;  // exclusive
  Integer BarNumber = 0;
  Integer StartTick = 0;
};

class TBarList : public TQNList {
 public:
  ~TBarList() override;
  void Clear() override;
  TBarRecord* GetBar(Integer index) const { return static_cast<TBarRecord*>(Get(index)); }
};

Integer TicksToMilliseconds(Integer tick, const TSequencer* sequencer);
Integer MillisecondsToTicks(Integer ms, const TSequencer* sequencer);
std::string FormatBarBeatTick(Integer tick, const TSequencer* sequencer);
std::string FormatSampleTime(Int64 samples, Integer sampleRate);
void RebuildBars(TBarList* bars, TMeterKeys* meterKeys, TSequencer* sequencer);
Integer BarIndexAtTick(Integer tick, const TBarList* bars);
TBarRecord* BarAtTick(Integer tick, const TBarList* bars);
void DeleteMeterKeysInRange(Integer fromTick, Integer toTick, TMeterKeys* list, TSequencer* sequencer);
void ShiftMeterKeys(Integer fromTick, Integer toTick, Integer offset, TSequencer* sequencer, TMeterKeys* list);
