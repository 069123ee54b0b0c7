// Card preset files (".pch"): named presets for one kind of card, each a
// name and one integer per card parameter in the order of the card's
// parameter table. The card window loads the file of the card it shows and
// writes it back when the presets changed.
//
// Layout, little-endian, no version:
//   0   8    "QVKQTCPR"
//   8   65   card name: length byte and 64 character bytes
//   73  4    preset count P (signed)
//   77  4    values per preset V (signed)
//   81  P x (129 + 4 V): preset name (length byte and 128 character bytes),
//            then V signed 32-bit values, parameter 0 first.
//
// A load reads the whole file into temporaries and takes it over only when
// every part of it was read and checked, so a damaged file changes nothing.
// A save writes a temporary file beside the old one and renames it over the
// old one only when it is complete.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TToneCell;

constexpr size_t kPresetNameMax = 128;
constexpr size_t kPresetCardNameMax = 64;
constexpr Int64 kPresetFileHeaderSize = 81;
constexpr Int64 kPresetNameFieldSize = 129;

struct TToneCellPreset {
  ShortString Name;             // as the user typed it, trimmed; stored cut to 128
  std::vector<Integer> Values;  // index = parameter index
  // The stored values from index BeyondFrom on that did not fit the card
  // that loaded the file (cards with different parameter counts may share
  // one preset file). A save writes them back unchanged.
  Integer BeyondFrom = 0;
  std::vector<Integer> Beyond;
};

class TToneCellFile {
 public:
  TToneCellFile() = default;
  // Clears the presets; does not save.
  ~TToneCellFile();
  TToneCellFile(const TToneCellFile&) = delete;
  TToneCellFile& operator=(const TToneCellFile&) = delete;

  // Frees every preset, the last first.
  void Clear();
  // Reads the file named by FileName. A missing file leaves the presets as
  // they are and succeeds. A file that is not a preset file, or is damaged,
  // is refused with a message: false, nothing changed, the file left on
  // disk. On success ValuesPerPreset is the stored count; Modified is not
  // touched. Each preset takes only the values that fit the card: with
  // ValuesPerPreset set to the card's parameter count before the load (0:
  // no limit), a preset holds at most that many values.
  bool Load();
  // Writes the presets when Modified. An empty list deletes an existing
  // file (and clears Modified); with no file and no presets nothing is
  // written and Modified stays set. A failed write shows a message, keeps
  // the old file and Modified, and answers false.
  bool Save();
  // Removes the first preset whose name equals Name exactly (case counts).
  // Does not set Modified.
  bool DeletePreset(const ShortString& Name);
  // Appends a preset; the file object owns it.
  TToneCellPreset& AddPreset(const ShortString& Name, std::vector<Integer> Values);

  // The number of presets as last read from or written to the file.
  Integer PresetCount() const { return FPresetCount; }
  std::vector<TToneCellPreset>& Presets() { return FPresets; }
  const std::vector<TToneCellPreset>& Presets() const { return FPresets; }
  Integer ValuesPerPreset() const { return FValuesPerPreset; }
  void SetValuesPerPreset(Integer V) { FValuesPerPreset = V; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Name) { FFileName = Name; }
  const ShortString& CardName() const { return FCardName; }
  void SetCardName(const ShortString& Name) { FCardName = Name.substr(0, kPresetCardNameMax); }
  bool Modified() const { return FModified; }
  void SetModified(bool M) { FModified = M; }
  // Why the last Load or Save failed (empty after a success).
  const std::string& ErrorText() const { return FErrorText; }

 private:
  bool Fail(const std::string& Text);

  Integer FPresetCount = 0;
  std::vector<TToneCellPreset> FPresets;
  Integer FValuesPerPreset = 0;
  std::string FFileName;
  ShortString FCardName;
  bool FModified = false;
  std::string FErrorText;
};

// Where the preset file of Card lies: the VST host card's preset file name
// is a full path already; every other card's lies in SystemDir +
// "Media/Presets/", which is created when missing.
std::string CardPresetFileName(const TToneCell& Card);
