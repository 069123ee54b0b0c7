/*
 * Fills a table of SoundFont slots from bank files, a project stream or a defaults file, and
 * writes it back to a project. The project and defaults readers share one record parser that
 * collects into a temporary list, and the table is replaced only once the whole list has been
 * accepted. Loading a bank records its path, name and size without its waves. Each slot owns its
 * bank, so a pointer obtained from the table dies when that slot is cleared or replaced. Presets
 * are kept apart, in a list with its own file.
 */
#include "sequencer/project/soundfonts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"

namespace {

constexpr std::string_view kDefaultsTag = "DEFSFONT";

// The comma expression stores the size and yields true, so a file size of 0 does not end the
// chain. A failed read can leave the bank partly filled; the caller discards it.
bool ReadSlotRecord(TStream& s, TSoundFontBank& b, bool withReserved) {
  Integer size = 0;
  return StreamReadSmallInt(s, b.SlotNumber) && StreamReadInteger(s, size) && (b.FileSize = size, true) &&
         StreamReadShortString(s, b.FilePath) && StreamReadShortString(s, b.BankName) &&
         (!withReserved || StreamReadBytes(s, b.Reserved.data(), b.Reserved.size()));
}

// Every slot record is at least 2 + 4 + 2 x 3 bytes (+ 32 in a project).
constexpr Int64 kMinRecord = 12;

// On failure the list may already hold earlier records, so callers pass a local one. Repeated slot
// numbers are accepted here; the later record wins in SetBank.
bool ReadRecords(TStream& s, bool withReserved, std::vector<std::unique_ptr<TSoundFontBank>>& out, std::string& error) {
  Integer count = 0;
  if (!StreamReadInteger(s, count)) return error = "The SoundFont slots are cut short.", false;
  const Int64 perRecord = kMinRecord + (withReserved ? 32 : 0);
  // Checked before any bank is allocated. With 440 bytes left in a project, at 44 bytes a record,
  // a count of 10 passes and 11 is refused.
  if (count < 0 || count > kSoundFontSlots || Int64(count) * perRecord > s.Remaining())
    return error = "The SoundFont slot count " + std::to_string(count) + " is damaged.", false;
  for (Integer i = 0; i < count; ++i) {
    auto b = std::make_unique<TSoundFontBank>();
    if (!ReadSlotRecord(s, *b, withReserved)) return error = "A SoundFont slot record is cut short.", false;
    // SetBank would drop such a record silently; here it fails the whole read.
    if (b->SlotNumber < 0 || b->SlotNumber >= kSoundFontSlots)
      return error = "A SoundFont slot number " + std::to_string(b->SlotNumber) + " is out of range.", false;
    out.push_back(std::move(b));
  }
  return true;
}

std::string FourCC(const Byte* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

}  // namespace

// The fields are assigned only after the header checks, so a refused file leaves the bank
// unchanged. Damage further in is no error: the name then stays empty or as found so far. The slot
// number is the caller's to set.
bool TSoundFontBank::LoadFromFile(const std::string& path, std::string* error) {
  TFileStream f(path, fmOpenRead);
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (!f.IsOpen()) return fail("Cannot open " + path);
  Byte head[12];
  if (!StreamReadBytes(f, head, sizeof head) || FourCC(head) != "RIFF") return fail("Invalid file . No RIFF chunk");
  if (FourCC(head + 8) != "sfbk") return fail(path + " is not a SoundFont 2 file");
  ShortString name;
  // The bank name is the INAM text of the INFO list.
  Byte ck[8];
  while (StreamReadBytes(f, ck, 8)) {
    Cardinal size = GetLE32(ck + 4);
    if (FourCC(ck) != "LIST") break;
    // The chunk size includes the 4-byte type, so the end is taken before the type is read.
    Int64 end = f.Position() + Int64(size);
    Byte type[4];
    if (!StreamReadBytes(f, type, 4)) break;
    if (FourCC(type) == "INFO") {
      Byte sub[8];
      while (f.Position() + 8 <= end && StreamReadBytes(f, sub, 8)) {
        Cardinal n = GetLE32(sub + 4);
        // A damaged list size may reach past the file: a name is read only
        // from bytes that are there.
        if (Int64(n) > end - f.Position() || Int64(n) > f.Remaining()) break;
        if (FourCC(sub) == "INAM") {
          std::string text(n, '\0');
          if (!StreamReadBytes(f, text.data(), n)) break;
          // Cuts at the first zero byte: the 6 bytes "Piano\0" give "Piano". Text without a zero
          // is kept whole.
          text = text.substr(0, text.find('\0'));
          name = text.substr(0, kShortStringMax);
        } else if (!StreamSkip(f, n + (n & 1))) {
          break;
        }
      }
    }
    // Seeks from the list's own end, wherever the inner loop stopped. RIFF pads chunks to even
    // length, so a 101-byte list is followed by one extra byte.
    if (!f.SetPosition(end + (size & 1))) break;
  }
  FilePath = path.substr(0, kShortStringMax);
  BankName = name;
  // A 3 GB file is recorded as 2147483647.
  FileSize = Integer(std::min<Int64>(f.Size(), 0x7FFFFFFF));
  return true;
}

// True means the slot is free to fill. An agreed replacement empties the slot at once, before
// anything new is loaded.
bool TSoundFonts::ConfirmReplace(Integer slot) {
  if (slot < 0 || slot >= kSoundFontSlots) return false;
  if (!FSlots[size_t(slot)]) return true;
  if (!ShowConfirmation("Bank " + std::to_string(slot) + " in use . Continue anyway ?")) return false;
  FSlots[size_t(slot)].reset();
  return true;
}

// Replaces an occupied slot without asking. The new bank is built separately, so a failed load
// keeps the old one.
bool TSoundFonts::LoadBank(Integer slot, const std::string& path) {
  if (slot < 0 || slot >= kSoundFontSlots) return false;
  auto b = std::make_unique<TSoundFontBank>();
  b->SlotNumber = SmallInt(slot);
  std::string error;
  if (!b->LoadFromFile(path, &error)) {
    ShowErrorMessage(error);
    return false;
  }
  FSlots[size_t(slot)] = std::move(b);
  return true;
}

bool TSoundFonts::UnloadBank(Integer slot) {
  if (slot >= 0 && slot < kSoundFontSlots) FSlots[size_t(slot)].reset();
  return true;
}

// Goes by the slot number alone: whatever bank occupies that slot is freed, even if it is another
// object.
void TSoundFonts::UnloadBankObject(const TSoundFontBank* bank) {
  if (bank) UnloadBank(bank->SlotNumber);
}

void TSoundFonts::ClearAll() {
  for (auto& s : FSlots) s.reset();
}

Integer TSoundFonts::BankCount() const {
  Integer n = 0;
  for (const auto& s : FSlots) n += s ? 1 : 0;
  return n;
}

TSoundFontBank* TSoundFonts::GetBank(Integer slot) const {
  return slot >= 0 && slot < kSoundFontSlots ? FSlots[size_t(slot)].get() : nullptr;
}

// The bank's own number picks the slot. A null or out-of-range bank is dropped, and freed with the
// argument.
void TSoundFonts::SetBank(std::unique_ptr<TSoundFontBank> bank) {
  if (!bank || bank->SlotNumber < 0 || bank->SlotNumber >= kSoundFontSlots) return;
  FSlots[size_t(bank->SlotNumber)] = std::move(bank);
}

// Must keep the field order of ReadSlotRecord. Empty slots are skipped, so with slots 0 and 5 in
// use the count is 2 and the records carry those numbers.
bool TSoundFonts::WriteToStream(TStream& s) const {
  bool ok = StreamWriteInteger(s, BankCount());
  for (const auto& b : FSlots) {
    if (!b) continue;
    ok = ok && StreamWriteSmallInt(s, b->SlotNumber) && StreamWriteInteger(s, b->FileSize) &&
         StreamWriteShortString(s, b->FilePath) && StreamWriteShortString(s, b->BankName) &&
         StreamWriteBytes(s, b->Reserved.data(), b->Reserved.size());
  }
  return ok;
}

bool TSoundFonts::ReadFromStream(TStream& s, std::string* error) {
  std::vector<std::unique_ptr<TSoundFontBank>> read;
  std::string e;
  if (!ReadRecords(s, true, read, e)) {
    if (error) *error = e;
    return false;
  }
  // The slots are restored as recorded (path, name, size); the bank's
  // waves are read from its file when something asks for them.
  ClearAll();
  for (auto& b : read) SetBank(std::move(b));
  return true;
}

// These records lack the 32 reserved bytes of a project. Damaged records after a good tag leave
// both the slots and the file as they are; a wrong tag deletes the file.
void TSoundFonts::LoadDefaultBanks() {
  if (SystemDir.empty()) return;
  const std::string path = SystemDir + "Config/envDefSoundFonts.env";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  // The flag carries the result out of the block, so the stream is destroyed before the file is
  // removed; Windows may refuse to delete an open file.
  bool wrongTag = false;
  {
    TFileStream f(path, fmOpenRead);
    if (!f.IsOpen()) return;
    if (!StreamCheckSignature(f, kDefaultsTag)) {
      wrongTag = true;
    } else {
      std::vector<std::unique_ptr<TSoundFontBank>> read;
      std::string e;
      if (ReadRecords(f, false, read, e)) {
        ClearAll();
        for (auto& b : read) SetBank(std::move(b));
      }
    }
  }
  if (wrongTag) std::filesystem::remove(path, ec);
}

bool TSoundFontPresetFile::LoadPresets() {
  if (SystemDir.empty()) return false;
  return LoadPresetsFrom(SystemDir + "Config/envSoundfont.env");
}

// ClearPresets runs before the content is checked, while the new presets gather in a local list,
// so a damaged file never leaves half of its presets behind.
bool TSoundFontPresetFile::LoadPresetsFrom(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  TFileStream f(path, fmOpenRead);
  if (!f.IsOpen()) return false;
  ClearPresets();
  Integer count = 0;
  // A preset takes at least its 65-byte name and its 2-byte count.
  if (!StreamReadInteger(f, count) || count < 0 || Int64(count) * 67 > f.Remaining()) return false;
  std::vector<TSoundFontPreset> read;
  for (Integer i = 0; i < count; ++i) {
    TSoundFontPreset p;
    SmallInt n = 0;
    if (!StreamReadShortStringBuffer(f, p.Name, 64) || !StreamReadSmallInt(f, n) || n < 0 ||
        Int64(n) * 4 > f.Remaining())
      return false;
    p.Values.resize(size_t(n));
    for (Integer& v : p.Values)
      if (!StreamReadInteger(f, v)) return false;
    read.push_back(std::move(p));
  }
  FPresets = std::move(read);
  return true;
}

// Removes the first exact match only, and returns at once because the erase invalidates the
// iterator.
bool TSoundFontPresetFile::DeletePreset(const std::string& name) {
  for (auto it = FPresets.begin(); it != FPresets.end(); ++it)
    if (it->Name == name) {
      FPresets.erase(it);
      return true;
    }
  return false;
}
