// A play position of the song: the tick, the milliseconds and the tempo and
// bar in force, advanced by elapsed milliseconds. The sequencer keeps two:
// the main position (synth tracks, metronome, views) and the MIDI
// position, which starts late by the audio output latency.
#pragma once

#include <functional>

#include "foundation/base/qntypes.h"
#include "rack/rack/customsynthmaster.h"

class TSequencer;

// The 24-byte song-time block handed to the cards with card messages 8018,
// 8024, 8025 and 8026.
struct TSongTimeInfo {
  Single MsPerTick = 0;     // 0
  Byte Key = 0;             // 4 (5..7 alignment)
  Single Tick = 0;          // 8
  SmallInt TPQN = 0;        // 12
  Byte BeatsPerBar = 0;     // 14
  Byte BeatUnit = 0;        // 15
  Single BPM = 0;           // 16
  Single TempoPercent = 0;  // 20
};
// The block as the rack's six 32-bit values, byte for byte.
TSongPositionRecord SongTimeToRecord(const TSongTimeInfo& info);

class TSequencerPosition {
 public:
  using TChangeCallback = std::function<void()>;

  explicit TSequencerPosition(TSequencer* sequencer);

  void Reset();
  void SetTick(Integer tick);
  void UpdateTempo();
  void Advance(Single ms);
  void UpdateTempoIndex();
  void UpdateBar();
  // True when a notice is due (TPQN ticks moved since the last one).
  bool NotifyEveryQuarter();
  void GetBarBeatTick(Integer& bar, Integer& beat, Integer& tick) const;
  Integer BarBeats() const;
  Integer BarBeatUnit() const;
  Integer KeyOfBar() const;
  Single MsPerTick() const { return FMsPerTick; }
  // The milliseconds of play from here to the tick through the tempo map
  // (negative for a tick passed).
  Double MsUntil(Integer tick) const;

  void SetChangeCallback(TChangeCallback callback) { FOnChange = std::move(callback); }
  // Under external clock the measured tempo replaces the map's.
  void SetMsPerTick(Single msPerTick) { FMsPerTick = msPerTick; }
  void SetEffectiveBPM(Single bpm) { EffectiveBPM = bpm; }

  Integer LastNotifiedTick = 0;
  Single Elapsed = 0;
  Integer StartDelay = 0;  // ms of Elapsed before the position moves
  Single Fraction = 0;
  Integer Tick = 0;
  Integer Ms = 0;
  Integer BarIndex = 0;
  Integer TempoIndex = 0;
  Single BPM = 0;
  Single EffectiveBPM = 0;

 private:
  TSequencer* FSequencer;
  TChangeCallback FOnChange;
  Single FMsPerTick = 1.2f;
};
