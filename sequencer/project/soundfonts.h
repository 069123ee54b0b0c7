// The song's 256 SoundFont slots: which SoundFont 2 bank (".sf2") sits in
// which slot, stored with the project; a default set read from a settings
// file; and the preset file that the "SoundFont Banks" window reads.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

constexpr Integer kSoundFontSlots = 256;

class TSoundFontBank {
 public:
  // Reads the bank's name and size from a SoundFont 2 file; false with
  // Error set when it is not one.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);

  SmallInt SlotNumber = 0;
  ShortString FilePath;
  ShortString BankName;
  Integer FileSize = 0;
  std::array<Byte, 32> Reserved{};
};

class TSoundFonts {
 public:
  TSoundFonts() = default;
  ~TSoundFonts() { ClearAll(); }

  // True for an empty slot; otherwise asks "Bank n in use . Continue
  // anyway ?" and frees the bank on Yes.
  bool ConfirmReplace(Integer slot);
  // A new bank in the slot when the file reads; false (slot unchanged,
  // error shown) otherwise.
  bool LoadBank(Integer slot, const std::string& path);
  bool UnloadBank(Integer slot);
  void UnloadBankObject(const TSoundFontBank* bank);
  void ClearAll();
  Integer BankCount() const;
  TSoundFontBank* GetBank(Integer slot) const;
  // Puts a bank record into its slot (replacing what was there).
  void SetBank(std::unique_ptr<TSoundFontBank> bank);

  bool WriteToStream(TStream& stream) const;
  // All or nothing: a damaged stream leaves the slots as they were and
  // gives false with Error set.
  bool ReadFromStream(TStream& stream, std::string* error = nullptr);
  // "Config/envDefSoundFonts.env"; a file with another tag is deleted.
  void LoadDefaultBanks();

  void* Editor() const { return FEditor; }
  void SetEditor(void* editor) { FEditor = editor; }
  void ForgetEditor() { FEditor = nullptr; }

 private:
  std::array<std::unique_ptr<TSoundFontBank>, kSoundFontSlots> FSlots;
  void* FEditor = nullptr;
};

// One preset of the "SoundFont Banks" window: a name of up to 64
// characters and its values.
struct TSoundFontPreset {
  ShortString Name;
  std::vector<Integer> Values;
};

class TSoundFontPresetFile {
 public:
  // Reads "Config/envSoundfont.env" when it exists; false for a damaged
  // file (the list is then empty).
  bool LoadPresets();
  bool LoadPresetsFrom(const std::string& path);
  void ClearPresets() { FPresets.clear(); }
  // The first preset whose name equals Name (case-sensitive) goes.
  bool DeletePreset(const std::string& name);
  const std::vector<TSoundFontPreset>& Presets() const { return FPresets; }

 private:
  std::vector<TSoundFontPreset> FPresets;
};
