// The note-table, chord-sequence and harmonizer presets, the harmonizer
// and add-controller settings the sequencer keeps, and the list of the
// user's external tools.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"
#include "sequencer/edittools/eventlimits.h"
#include "sequencer/edittools/presetfile.h"

// ---- Note tables ("Config/envNoteTable.env" of the program folder) --------

struct TNoteTablePreset {
  static constexpr size_t kSize = 217;
  ShortString Name;
  TNoteTable Table;
  bool operator==(const TNoteTablePreset&) const = default;
};

class TNoteTableFile : public TPresetList<TNoteTablePreset> {
 public:
  explicit TNoteTableFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  // A missing file leaves the list as it was; so does a refused one (a
  // wrong signature deletes the file).
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
};

// ---- Chord sequences ("Config/envChords.env" of the program folder) -------

struct TChordPreset {
  static constexpr size_t kSize = 2632;
  ShortString Name;
  std::array<Byte, 3> Reserved{};
  TChordSequence Sequence;
  bool operator==(const TChordPreset&) const = default;
};

class TChordFile : public TPresetList<TChordPreset> {
 public:
  explicit TChordFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  // As the note tables; a chord count outside 1..32 refuses the file.
  bool Load(std::string* Error = nullptr) { return Load(DefaultFileName(), Error); }
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(std::string* Error = nullptr) const { return Save(DefaultFileName(), Error); }
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
};

// ---- Harmonizer ("Config/envHarmony.env") ---------------------------------

// 22 bytes; a new record holds the sequencer's defaults.
struct THarmonyParams {
  static constexpr size_t kSize = 22;
  static constexpr Integer kMaxHarmonies = 7;
  Byte Count = 1;                                 // 0: harmonies to add, 0..127 as stored
  Byte Diatonic = 1;                              // 1
  Byte Limited = 0;                               // 2
  std::array<Byte, 7> Values{2, 3, 4, 5, 6, 7, 8};  // 3: "First" .. "Seventh", 0..127
  std::array<Byte, 10> Reserved{};                // 10: carried
  SmallInt Extra = 0;                             // 20: carried; no dialog shows it
  // The harmonies an edit adds: the stored number kept to the seven values
  // there are.
  Integer HarmonyCount() const { return Count > kMaxHarmonies ? kMaxHarmonies : Count; }
  // Harmony Index (1..7); 0 for any other index.
  Integer HarmonyValue(Integer Index) const {
    return Index >= 1 && Index <= kMaxHarmonies ? Values[static_cast<size_t>(Index - 1)] : 0;
  }
  bool operator==(const THarmonyParams&) const = default;
};

struct THarmonyPreset {
  static constexpr size_t kSize = 99;
  ShortString Name;
  THarmonyParams Params;
  std::array<Byte, 12> Reserved{};
  bool operator==(const THarmonyPreset&) const = default;
};

void WriteHarmonyParams(TRecordWriter& W, const THarmonyParams& P);
void ReadHarmonyParams(TRecordReader& R, THarmonyParams& P);

class THarmonyFile : public TPresetList<THarmonyPreset> {
 public:
  explicit THarmonyFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  bool Load(std::string* Error = nullptr) { return Load(DefaultFileName(), Error); }
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(std::string* Error = nullptr) const { return Save(DefaultFileName(), Error); }
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
};

// ---- Add controllers ------------------------------------------------------

// 10 bytes; a new record holds the sequencer's defaults.
struct TAddCtrlParams {
  static constexpr size_t kSize = 10;
  SmallInt Kind = 176;     // 176 controller, 20 RPN, 21 NRPN, 160 key aftertouch, 224 wheel
  SmallInt Number = 10;
  SmallInt MinValue = 0;
  SmallInt MaxValue = 127;
  Byte Randomize = 1;      // 1: random values between minimum and maximum; 0: all get the minimum
  Byte Limited = 0;
  bool operator==(const TAddCtrlParams&) const = default;
};

// ---- External tools ("Config/envTools.env") ------------------------------

struct TEnvTool {
  static constexpr size_t kSize = 321;
  static constexpr size_t kFileNameMax = 255;
  ShortString Name;      // at most 64 characters: the menu caption
  ShortString FileName;  // at most 255: the program
  bool operator==(const TEnvTool&) const = default;
};

// The tools list: headerless 321-byte records.
class TEnvToolsFile : public TPresetList<TEnvTool> {
 public:
  explicit TEnvToolsFile(void* Owner = nullptr) { (void)Owner; }
  static std::string DefaultFileName();
  // A missing file leaves the list as it was. A file whose size is not a
  // whole number of records is refused (the list stays) and reported.
  bool Load(std::string* Error = nullptr) { return Load(DefaultFileName(), Error); }
  bool Load(const std::string& FileName, std::string* Error = nullptr);
  bool Save(std::string* Error = nullptr) const { return Save(DefaultFileName(), Error); }
  bool Save(const std::string& FileName, std::string* Error = nullptr) const;
  bool DeleteTool(const ShortString& Name) { return DeletePreset(Name); }
};

// How a stored tool starts: a program and its arguments, never a shell, so
// nothing in the stored text is read as shell syntax. A text that names an
// existing file is that program with no arguments (paths with blanks stay
// whole); otherwise the text splits at blanks, with double quotes holding
// words together. False when no program is left.
bool ToolCommandLine(const ShortString& Stored, std::string& Program, std::vector<std::string>& Arguments);
