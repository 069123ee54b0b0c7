// The project settings record and its stored form: a fixed part of 135
// bytes followed by the audio-input map.
#pragma once

#include <vector>

#include "foundation/base/qntypes.h"

class TStream;

// Rows of 16-bit entries.
using TAudioInMap = std::vector<std::vector<SmallInt>>;

// The stored map keeps at most this many rows of this many entries; larger
// maps are refused by the writer rather than stored out of step, and by the
// reader, so that whatever loads can be saved again.
constexpr size_t kAudioInMapMaxRows = 1025;
constexpr size_t kAudioInMapMaxEntries = 1026;

struct TProjSettingsEntry {
  Byte Value = 0;
  Byte Spare = 0;  // not stored
  SmallInt Value16 = 0;
};

// Field comments give the record offset of the 164-byte layout.
struct TProjSettings {
  TProjSettingsEntry Entries[16];  // 0..63
  Byte MidiInMode = 0;             // 64: 0 None, 1 Current Track, 2 Channels To Tracks, 3 Channels To Tonecells
  Byte SendSync = 0;               // 65
  Byte SendStartNotContinue = 0;   // 66
  Byte DelaySongPosition = 0;      // 67
  SmallInt LocalDelay = 0;         // 68
  SmallInt SyncOutPort = 0;        // 70
  Byte ChaseEvents = 0;            // 72
  Byte ResetControllers = 0;       // 73
  Byte BroadcastMMC = 0;           // 74
  SmallInt MMCUnit = 0;            // 76
  SmallInt FastForwardStep = 0;    // 78, ticks
  SmallInt RewindStep = 0;         // 80, ticks
  Integer NumBars = 0;             // 84
  Byte Hidden88 = 0;               // 88, not shown by the dialog
  Byte AudioInMode = 0;            // 89: 0 No Audio In, 1 Selected Track, 2 Tracks
  TAudioInMap AudioInMap;          // 92
  Byte ClockSource = 0;            // 96: 0 timer, 1 MIDI sync
  Byte SmpteFormat = 0;            // 97
  Integer SmpteOffset = 0;         // 100
  SmallInt SongPosOffset = 0;      // 104, ticks
  Byte ThruMode = 0;               // 106: 0 None, 1 Manual, 2 Tracks
  SmallInt ThruPort = 0;           // 108
  Byte ThruChannel = 0;            // 110
  ShortInt ThruTranspose = 0;      // 111
  Byte ThruVelocity = 0;           // 112
  Byte BufferResolution = 0;       // 113, ms
  Byte AudioOutEnabled = 0;        // 114
  Byte ChaseAudio = 0;             // 115
  Byte AutoNoteDurations = 0;      // 116
  SmallInt StopAfterBeats = 0;     // 118; 0 reads back as 8
};

constexpr size_t kProjSettingsFixedSize = 135;

// False when the map exceeds the stored limits (nothing is written then)
// or a write fails.
bool WriteProjSettings(TStream& Stream, const TProjSettings& Settings);
// False for a short or damaged stream; Settings is then unchanged.
bool ReadProjSettings(TStream& Stream, TProjSettings& Settings);
void ClearAudioInMap(TAudioInMap& Map);
