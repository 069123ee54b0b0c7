// The event limiter record that selects the events of the limited edit
// tools, its note and chord filters, and the file of named limiter presets
// ("Config/envLimit.env"). The built-in values every tool starts from are
// in builtinpresets.h.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"
#include "sequencer/edittools/presetfile.h"

class TRecordReader;
class TRecordWriter;

// The notes of the sequencer's tables.
constexpr Integer kLowestNote = -24;
constexpr Integer kHighestNote = 127;

// One flag per note -24..127: byte n + 24 belongs to note n.
struct TNoteTable {
  static constexpr size_t kSize = 152;
  std::array<Byte, kSize> Flags{};
  // 0 for a note outside -24..127.
  Byte Get(Integer Note) const {
    return Note >= kLowestNote && Note <= kHighestNote ? Flags[static_cast<size_t>(Note - kLowestNote)] : 0;
  }
  void Set(Integer Note, Byte On) {
    if (Note >= kLowestNote && Note <= kHighestNote) Flags[static_cast<size_t>(Note - kLowestNote)] = On;
  }
  bool operator==(const TNoteTable&) const = default;
};

// One chord of a chord sequence (80 bytes).
struct TChord {
  static constexpr size_t kSize = 80;
  ShortString Name;                   // 0: at most 64 characters
  Byte Reserved = 0;                  // 65
  SmallInt Share = 0;                 // 66: percent of the edited range
  std::array<Byte, 12> PitchClasses{};  // 68: C, C#, D, ... B
  bool operator==(const TChord&) const = default;
};

// The chords that allow pitch classes part by part of an edited range
// (2564 bytes). A new sequence holds the built-in chords (InitChordSlots).
struct TChordSequence {
  static constexpr size_t kSize = 2564;
  static constexpr Integer kMaxChords = 32;
  TChordSequence();
  Integer Count = 4;  // chords in use, 1..32
  std::array<TChord, kMaxChords> Chords;
  // Count kept within 1..32, so that no walk over the chords leaves the
  // array whatever a file or a caller put into Count.
  Integer ValidCount() const { return Count < 1 ? 1 : (Count > kMaxChords ? kMaxChords : Count); }
  bool operator==(const TChordSequence&) const = default;
};
using TChordSlots = TChordSequence;

// The event limiter (2916 bytes); the comments give the record offsets.
// "On" fields are bytes 0 or 1. A new record holds the built-in values of
// tool 0 (InitEventFilter) with the tool code, name and events switch 0.
struct TEventLimits {
  static constexpr size_t kSize = 2916;
  Byte Tool = 0;                       // 0: the edit tool that owns the preset, 0..20
  ShortString Name;                    // 1: at most 64 characters
  Byte NotesOn = 1;                    // 66
  Byte NoteKeyOn = 1;                  // 67
  ShortInt NoteKeyMin = -24;           // 68
  ShortInt NoteKeyMax = 127;           // 69
  Byte NoteVelocityOn = 1;             // 70
  Byte NoteVelocityMin = 0;            // 71
  Byte NoteVelocityMax = 127;          // 72
  Byte NoteDurationOn = 1;             // 73
  std::array<Byte, 2> Reserved74{};    // 74
  Integer NoteDurationMin = 1;         // 76
  Integer NoteDurationMax = 16383;     // 80
  Byte KeyAftOn = 1;                   // 84
  Byte KeyAftKeyOn = 1;                // 85
  ShortInt KeyAftKeyMin = -24;         // 86
  ShortInt KeyAftKeyMax = 127;         // 87
  Byte KeyAftPressureOn = 1;           // 88
  Byte KeyAftPressureMin = 0;          // 89
  Byte KeyAftPressureMax = 127;        // 90
  Byte ControllersOn = 1;              // 91
  Byte CtrlNumberOn = 1;               // 92
  Byte CtrlNumberMin = 0;              // 93
  Byte CtrlNumberMax = 127;            // 94
  Byte CtrlValueOn = 1;                // 95
  Byte CtrlValueMin = 0;               // 96
  Byte CtrlValueMax = 127;             // 97
  Byte PatchesOn = 1;                  // 98
  Byte PatchBankOn = 1;                // 99
  SmallInt PatchBankMin = 0;           // 100
  SmallInt PatchBankMax = 16383;       // 102
  Byte PatchNumberOn = 1;              // 104
  Byte PatchNumberMin = 0;             // 105
  Byte PatchNumberMax = 127;           // 106
  Byte ChanAftOn = 1;                  // 107
  Byte ChanAftPressureOn = 1;          // 108
  Byte ChanAftPressureMin = 0;         // 109
  Byte ChanAftPressureMax = 127;       // 110
  Byte RpnOn = 1;                      // 111
  Byte RpnNumberOn = 1;                // 112
  Byte Reserved113 = 0;                // 113
  SmallInt RpnNumberMin = 0;           // 114
  SmallInt RpnNumberMax = 16383;       // 116
  Byte RpnValueOn = 1;                 // 118
  Byte Reserved119 = 0;                // 119
  SmallInt RpnValueMin = 0;            // 120
  SmallInt RpnValueMax = 16383;        // 122
  Byte NrpnOn = 1;                     // 124
  Byte NrpnNumberOn = 1;               // 125
  SmallInt NrpnNumberMin = 0;          // 126
  SmallInt NrpnNumberMax = 16383;      // 128
  Byte NrpnValueOn = 1;                // 130
  Byte Reserved131 = 0;                // 131
  SmallInt NrpnValueMin = 0;           // 132
  SmallInt NrpnValueMax = 16383;       // 134
  Byte WheelOn = 1;                    // 136
  Byte WheelAmountOn = 1;              // 137
  SmallInt WheelAmountMin = -8192;     // 138
  SmallInt WheelAmountMax = 8191;      // 140
  Byte TextOn = 1;                     // 142
  Byte LyricOn = 1;                    // 143
  Byte SysExOn = 1;                    // 144
  Byte MciOn = 1;                      // 145: cue points (meta 7)
  Byte TemposOn = 0;                   // 146
  Byte MeterKeysOn = 0;                // 147
  Byte MarkersOn = 0;                  // 148
  Byte EventsOn = 0;                   // 149: set by the edit operations (AnyEventFilterActive)
  Byte ChannelMin = 1;                 // 150
  Byte ChannelMax = 16;                // 151
  Byte BeatMin = 1;                    // 152
  Byte BeatMax = 99;                   // 153
  SmallInt TickMin = 0;                // 154
  SmallInt TickMax = 1919;             // 156
  Byte RandomizeDiatonic = 0;          // 158
  Byte NoteTableOn = 0;                // 159
  TNoteTable NoteTable;                // 160
  Byte ChordsOn = 0;                   // 312
  std::array<Byte, 3> Reserved313{};   // 313
  TChordSequence Chords;               // 316
  std::array<Byte, 36> Reserved2880{}; // 2880
  bool operator==(const TEventLimits&) const = default;
};

// Field-by-field forms of the records. The readers return false when the
// bytes end early or a chord count lies outside 1..32 (Detail says which).
void WriteNoteTable(TRecordWriter& W, const TNoteTable& T);
void ReadNoteTable(TRecordReader& R, TNoteTable& T);
void WriteChordSequence(TRecordWriter& W, const TChordSequence& C);
bool ReadChordSequence(TRecordReader& R, TChordSequence& C, std::string& Detail);
void WriteEventLimits(TRecordWriter& W, const TEventLimits& L);
bool ReadEventLimits(TRecordReader& R, TEventLimits& L, std::string& Detail);
std::vector<Byte> EventLimitsToBytes(const TEventLimits& L);
// False for fewer than 2916 bytes or a bad chord count; L is then unchanged.
bool EventLimitsFromBytes(const std::vector<Byte>& Bytes, TEventLimits& L);

// The chord-sequence test of the limited edits: the chord whose share of
// [RangeStart, RangeEnd) holds Time must flag the note's pitch class. A time
// outside the chords' total, or an empty range, fits nothing.
bool NoteFitsChordSequence(Integer RangeStart, Integer RangeEnd, Integer Time, const TChordSequence& Chords,
                           Integer Note);

// The named limiter presets of every tool, "Config/envLimit.env".
class TEventRangerFile : public TPresetList<TEventLimits> {
 public:
  explicit TEventRangerFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  // A missing file leaves the list empty; a refused file (wrong signature,
  // cut short, a count beyond the file) leaves it as it was and reports why
  // through Error, or the error box when Error is null. A wrong signature
  // deletes the file.
  bool Load(std::string* Error = nullptr) { return Load(DefaultFileName(), Error); }
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(std::string* Error = nullptr) const { return Save(DefaultFileName(), Error); }
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
  // The first record of that tool with exactly that name.
  bool DeletePreset(const ShortString& Name, Byte Tool);
  Integer IndexOf(const ShortString& Name, Byte Tool) const;
  using TPresetList<TEventLimits>::DeletePreset;
  using TPresetList<TEventLimits>::IndexOf;
};
