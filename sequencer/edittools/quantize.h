// The quantize settings the sequencer keeps and the quantize presets file
// ("Config/envQuantize.env").
#pragma once

#include <array>
#include <string>

#include "foundation/base/qntypes.h"
#include "sequencer/edittools/presetfile.h"

// 30 bytes; the comments give the offsets. A new record holds the
// sequencer's defaults.
struct TQuantizeParams {
  static constexpr size_t kSize = 30;
  SmallInt Resolution = 30;           // 0: grid in ticks
  Byte Strength = 100;                // 2: percent 1..100
  Byte Swing = 50;                    // 3: percent 1..100
  Byte Sensitivity = 100;             // 4: percent 1..100
  Byte Reserved5 = 0;                 // 5
  SmallInt Offset = 0;                // 6: ticks, -8192..8191
  Byte StartTimes = 1;                // 8: quantize start times
  Byte Durations = 1;                 // 9: quantize durations
  Byte Limited = 0;                   // 10: run the event limiter
  std::array<Byte, 17> Reserved11{};  // 11: carried unchanged
  SmallInt Extra = 0;                 // 28: carried unchanged; no dialog shows it
  bool operator==(const TQuantizeParams&) const = default;
};

// A named quantize preset (128 bytes).
struct TQuantizePreset {
  static constexpr size_t kSize = 128;
  ShortString Name;                   // 0
  Byte Reserved65 = 0;                // 65
  TQuantizeParams Params;             // 66
  std::array<Byte, 32> Reserved96{};  // 96
  bool operator==(const TQuantizePreset&) const = default;
};

void WriteQuantizeParams(TRecordWriter& W, const TQuantizeParams& P);
void ReadQuantizeParams(TRecordReader& R, TQuantizeParams& P);
void WriteQuantizePreset(TRecordWriter& W, const TQuantizePreset& P);
bool ReadQuantizePreset(TRecordReader& R, TQuantizePreset& P, std::string& Detail);

class TQuantizeFile : public TPresetList<TQuantizePreset> {
 public:
  explicit TQuantizeFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  // A missing file leaves the list as it was; so does a refused one (a
  // wrong signature leaves the file in place), reported through Error or
  // the error box.
  bool Load(std::string* Error = nullptr) { return Load(DefaultFileName(), Error); }
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(std::string* Error = nullptr) const { return Save(DefaultFileName(), Error); }
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
};
