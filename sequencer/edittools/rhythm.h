// Rhythm patterns (hits taken from clipboard notes) with their presets file
// ("Config/envRhythm.rhm" and other ".rhm" files), the randomizer settings
// with theirs ("Config/envRandomizer.env"), and the operations that copy,
// rescale, capture and lay out patterns.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"
#include "sequencer/edittools/presetfile.h"

class TSequencer;
class TSequencerTracks;

// Pattern hits are in ticks at this many per quarter note.
constexpr Integer kRhythmTPQN = 480;

struct TRhythmHit {
  Integer Time = 0;      // from the pattern start
  Integer Duration = 0;  // ticks
  Integer Velocity = 0;
  bool operator==(const TRhythmHit&) const = default;
};

// A rhythm pattern and the rhythm quantize settings. The hits are the
// pattern's own and are copied with it; their number is the step count.
struct TRhythmQuantizeParams {
  SmallInt Resolution = 30;       // ticks, 1..5000
  Byte Limited = 0;               // run the event limiter
  Byte TimeStrength = 100;        // percent 1..100
  Byte VelocityStrength = 100;
  Byte DurationStrength = 100;
  Byte Sensitivity = 100;
  Byte Reserved7 = 0;
  Integer Length = 0;             // pattern length in ticks at 480 per quarter
  std::vector<TRhythmHit> Steps;  // the hits
  Integer StepCount() const { return static_cast<Integer>(Steps.size()); }
  bool operator==(const TRhythmQuantizeParams&) const = default;
};

struct TRhythmQuantizePreset {
  ShortString Name;  // at most 64 characters
  TRhythmQuantizeParams Params;
  bool operator==(const TRhythmQuantizePreset&) const = default;
};

// The random-sequence and randomizer settings.
struct TRandomizerStruct {
  static constexpr Integer kMaxSteps = 128;
  TRandomizerStruct();
  std::array<Byte, 128> Steps{};  // 0: byte n - 1 is step n; 1 = the step makes an event
  SmallInt StepCount = 8;         // 128: number of steps, 1..128
  SmallInt StepDuration = 30;     // 130: ticks, 1..2000
  Byte FillDurations = 0;         // 132: durations fill the time between events
  Byte RandomDurations = 0;       // 133
  Byte Reserved134 = 0;           // 134: carried
  Byte TimeSource = 0;            // 135: 1 rhythm pattern, 2 steps, 0 random times
  SmallInt MinRandomDuration = 30;   // 136: 1..2000
  SmallInt MaxRandomDuration = 120;  // 138: 1..2000
  Byte Probability = 90;          // 140: percent 1..100
  Byte Limited = 0;               // 141
  Byte Diatonic = 0;              // 142: created notes follow the key signature
  Byte PatternAssigned = 0;       // 143
  TRhythmQuantizeParams Pattern;  // 144: the assigned pattern
  bool operator==(const TRandomizerStruct&) const = default;
};

struct TRandomizerPreset {
  ShortString Name;
  TRandomizerStruct Params;
  std::array<Byte, 12> Reserved{};  // carried through the file
  bool operator==(const TRandomizerPreset&) const = default;
};

// The 32-byte pattern block and the hits (time, velocity, duration each).
// The reader refuses a step count below 0 or beyond the bytes that remain.
void WriteRhythmPattern(TRecordWriter& W, const TRhythmQuantizeParams& P);
bool ReadRhythmPattern(TRecordReader& R, TRhythmQuantizeParams& P, std::string& Detail);
void WriteRhythmPreset(TRecordWriter& W, const TRhythmQuantizePreset& P);
bool ReadRhythmPreset(TRecordReader& R, TRhythmQuantizePreset& P, std::string& Detail);
void WriteRandomizerPreset(TRecordWriter& W, const TRandomizerPreset& P);
bool ReadRandomizerPreset(TRecordReader& R, TRandomizerPreset& P, std::string& Detail);

extern const char* const kInvalidRhythmFileText;  // "Invalid Rhythm Sequence File !"

class TRhythmQuantizeFile : public TPresetList<TRhythmQuantizePreset> {
 public:
  explicit TRhythmQuantizeFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  // A missing file leaves the list as it was; so does a refused one. A
  // wrong signature is "Invalid Rhythm Sequence File !" and the file stays.
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
};

class TRandomizerFile : public TPresetList<TRandomizerPreset> {
 public:
  explicit TRandomizerFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  // A missing file leaves the list as it was; so does a refused one. A
  // wrong signature deletes the file.
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
};

// Resolution, limited, the four percentages, length and every hit.
void CopyRhythmQuantizeParams(const TRhythmQuantizeParams& Source, TRhythmQuantizeParams& Dest);
// The flags of steps 1..number of steps (the destination keeps those above),
// the number of steps, every field from offset 130 to 143 and the pattern.
void CopyRandomizerStruct(const TRandomizerStruct& Source, TRandomizerStruct& Dest);
// Hit times and the length times To / From, rounded half to even; durations
// stay. Nothing when the two are equal (or either is not positive).
void RescaleRhythmPattern(Integer FromTPQN, Integer ToTPQN, TRhythmQuantizeParams& Pattern);

// One laid-out hit (the 16-byte item: time, a zero word, the velocity at
// byte 11 and the duration at 12).
struct TRhythmHitItem {
  Integer Time = 0;
  Integer Zero = 0;
  Byte Velocity = 0;
  Integer Duration = 0;
};
// Lays the pattern out from Start while a repetition starts at most at
// End + 16 quarters; a pattern without hits or of length 0 lays out
// nothing. The pattern is in the song's ticks.
void ExpandRhythmPattern(Integer Start, Integer End, const TRhythmQuantizeParams& Pattern, Integer TPQN,
                         std::vector<TRhythmHitItem>& Hits);
void ExpandRhythmPattern(Integer Start, Integer End, const TRhythmQuantizeParams& Pattern,
                         const TSequencer& Sequencer, std::vector<TRhythmHitItem>& Hits);

// True when the tracks hold a note (kind 144).
bool TracksHoldNotes(const TSequencerTracks* Tracks);
// The pattern of the notes on clipboard tracks between LoopStart and
// LoopEnd at TPQN ticks per quarter: one hit per note, track by track, at
// 480 ticks per quarter, the length rounded up to a whole quarter when it
// passes half of one. The settings other than the hits and length stay.
void CaptureRhythmPattern(const TSequencerTracks* Tracks, Integer LoopStart, Integer LoopEnd, Integer TPQN,
                          TRhythmQuantizeParams& Pattern);
