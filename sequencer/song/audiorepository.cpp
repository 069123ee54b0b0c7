/*
 * Manages the numbered WAV references, their tuning, and their storage in streams and files. An
 * entry keeps a path and the information read from that file, and setting the path or refreshing
 * reads the information again. An import works in stages: the stream is parsed into plain records,
 * these become entries that hold only paths, the finished list is swapped in, and a refresh then
 * looks at the files. Lookups by key are linear and return the first match.
 */
#include "sequencer/song/audiorepository.h"
#include "foundation/base/hookregistry.h"

#include <filesystem>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tempomap.h"

namespace fs = std::filesystem;

namespace {
// Written as zeros and skipped on reading, so this size is part of the stored format.
constexpr size_t kEntryReservedBytes = 24;
// The smallest stored entry: five numbers, four empty short strings
// (3 bytes each) and the reserved bytes.
constexpr Int64 kMinStoredEntry = 4 + 2 + 2 + 4 + 4 + 4 + 4 * 3 + Int64(kEntryReservedBytes);

// The error_code overload does not throw: a path that cannot be examined counts as missing, and so
// does a folder.
bool FileExists(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}
}  // namespace

// ---- Entry ----------------------------------------------------------------

TAudioFileItem::TAudioFileItem(TAudioFilesList* owner) : FOwner(owner) { ClearItem(); }

TAudioFileItem::~TAudioFileItem() { CloseFile(); }

void TAudioFileItem::ClearItem() {
  Key = 0;
  FTune = 0;
  FFine = 0;
  Value1 = Value2 = 0;
  // The empty name fails FileExists, which also marks the file information invalid and leaves the
  // entry closed.
  SetFileName("");
  Caption.clear();
  Text1.clear();
  Text2.clear();
  BaseNote = 48;
  RecalcPitch();
}

void TAudioFileItem::SetFileName(const std::string& path) {
  FFileName = path.substr(0, kShortStringMax);
  OpenFile();
}

bool TAudioFileItem::OpenFile() {
  // Closing first means that both failure returns below leave IsOpen() false, even if the previous
  // path was good.
  CloseFile();
  if (!FileExists(FFileName)) {
    FInfo.Valid = false;
    return false;
  }
  FInfo.SetFilename(FFileName);
  if (!FInfo.Valid) return false;
  // No descriptor is held: whoever reads the samples opens the file for
  // the read, so a large repository cannot exhaust the process's files.
  FOpen = 1;
  return true;
}

void TAudioFileItem::CloseFile() {
  FOpen = 0;
}

// Pitch in semitones, with fine tune in hundredths: tune 2 and fine 50 give 2.5, tune 2 and fine
// -25 give 1.75. Code that sets FTune or FFine directly must call this afterwards.
void TAudioFileItem::RecalcPitch() { FPitch = Single(FTune) + Single(FFine) * 0.01f; }

void TAudioFileItem::SetTune(SmallInt semitones) {
  FTune = semitones;
  RecalcPitch();
}

void TAudioFileItem::SetFine(SmallInt cents) {
  FFine = cents;
  RecalcPitch();
}

// Reads the file information anew through SetFileName instead of copying it. FOwner and BaseNote
// keep their values.
void TAudioFileItem::Assign(const TAudioFileItem& other) {
  Key = other.Key;
  FTune = other.FTune;
  FFine = other.FFine;
  Value1 = other.Value1;
  Value2 = other.Value2;
  SetFileName(other.FFileName);
  Caption = other.Caption;
  Text1 = other.Text1;
  Text2 = other.Text2;
  RecalcPitch();
}

Integer TAudioFileItem::LengthInTicks(Integer startTick) const {
  if (!FInfo.Valid || FInfo.Format.nSamplesPerSec == 0) return 0;
  // Frames, not samples of all channels: a stereo file lasts as long as
  // its mono twin.
  Integer ms = RoundDoubleToInt(Double(FInfo.Frames) / Double(FInfo.Format.nSamplesPerSec) * 1000.0);
  const TSequencer* s = FOwner ? FOwner->Sequencer() : nullptr;
  if (!s) return 0;
  // The tempo may change while the file plays, so the end is found in absolute time and converted
  // back. 88200 frames at 44100 Hz last 2000 ms; from a start tick at 1000 ms, the result is the
  // tick at 3000 ms minus the start tick.
  return MillisecondsToTicks(ms + TicksToMilliseconds(startTick, s), s) - startTick;
}

// ---- Repository -----------------------------------------------------------

TAudioFilesList::~TAudioFilesList() { Clear(); }

TAudioFileItem* TAudioFilesList::GetItem(Integer index) const {
  return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

bool TAudioFilesList::Clear() {
  FItems.clear();
  return true;
}

// An unknown key gives index -1, which GetItem turns into null.
TAudioFileItem* TAudioFilesList::FindEntry(Integer key) const { return GetItem(IndexOfKey(key)); }

Integer TAudioFilesList::IndexOfKey(Integer key) const {
  for (Integer i = 0; i < Count(); ++i)
    if (FItems[size_t(i)]->Key == key) return i;
  return -1;
}

std::string TAudioFilesList::GetFileName(Integer key) const {
  TAudioFileItem* e = FindEntry(key);
  return e ? e->FileName() : std::string();
}

// Gaps are filled first: with keys 1, 2 and 4 in use the result is 3. When all 16384 keys are
// taken it is -1, which callers must check before adding.
Integer TAudioFilesList::FirstFreeKey() const {
  for (Integer k = 1; k <= 16384; ++k)
    if (!HasKey(k)) return k;
  return -1;
}

// The entry starts with key 0, and the caller sets the real one; uniqueness is not checked here.
// The pointer survives later appends, since the vector moves only its unique_ptrs, but not the
// entry's removal.
TAudioFileItem* TAudioFilesList::AppendEntry() {
  FItems.push_back(std::make_unique<TAudioFileItem>(this));
  return FItems.back().get();
}

bool TAudioFilesList::AddFile(Integer key, const std::string& path) {
  if (TAudioFileItem* e = FindEntry(key)) {
    if (!ShowConfirmation("That index is already used . Do you want to replace it .")) return false;
    // Only the path changes; tuning, base note and texts of the existing entry stay.
    e->SetFileName(path);
    return true;
  }
  TAudioFileItem* e = AppendEntry();
  e->Key = key;
  e->SetFileName(path);
  // True means that the entry was made, not that the file could be read; IsOpen() tells that.
  return true;
}

bool TAudioFilesList::CheckExtension(const std::string& path) {
  if (fs::path(path).extension().string() == ".wav") return true;
  ShowErrorMessage("That file is invalid because the file extension is invalid");
  return false;
}

bool TAudioFilesList::Delete(Integer key) {
  Integer i = IndexOfKey(key);
  if (i < 0) return false;
  FItems.erase(FItems.begin() + i);
  return true;
}

void TAudioFilesList::Assign(const TAudioFilesList& other) {
  // Without this test, Clear would destroy the entries about to be copied.
  if (&other == this) return;
  Clear();
  for (const auto& e : other.FItems) {
    TAudioFileItem* n = AppendEntry();
    n->Assign(*e);
    // The entry's own Assign leaves BaseNote out, so without this line each copy would keep the
    // default 48.
    n->BaseNote = e->BaseNote;
  }
}

void TAudioFilesList::RefreshEntries() {
  for (auto& e : FItems) e->Refresh();
}

void TAudioFilesList::FindMissingFiles() {
  // Runs from the back, so that erasing an entry does not shift the ones still to be visited.
  for (Integer i = Count() - 1; i >= 0; --i) {
    TAudioFileItem* e = FItems[size_t(i)].get();
    if (FileExists(e->FileName())) continue;
    // Stored paths may carry backslashes from the system's older files.
    std::string name = e->FileName();
    for (char& c : name)
      if (c == '\\') c = '/';
    // Only the last part is searched for: "C:\Waves\kick.wav" becomes "C:/Waves/kick.wav" and then
    // "kick.wav".
    name = fs::path(name).filename().string();
    std::string q = "Audio Repository File \"" + name +
                    "\" does not exist at the specified location . Do you want the system to search for it , "
                    "or find it yourself ?";
    if (!ShowConfirmation(q)) {
      FItems.erase(FItems.begin() + i);
      continue;
    }
    std::string found = name;
    if (VornaApp && VornaApp->Paths && VornaApp->Paths->LocateFile(pkAudioFile, found)) {
      e->SetFileName(found);
    } else if (ShowConfirmation("The file was not found , remove from the repository ?")) {
      FItems.erase(FItems.begin() + i);
    }
  }
}

void TAudioFilesList::TakeEntries(TAudioFilesList& other) {
  FItems.swap(other.FItems);
  // LengthInTicks reaches the sequencer through the owner, so both lists must claim their entries
  // after the swap; otherwise entries would point to a list that may be destroyed first.
  for (auto& e : FItems) e->SetOwner(this);
  for (auto& e : other.FItems) e->SetOwner(&other);
}

bool WriteAudioFiles(TStream& stream, const TAudioFilesList& r) {
  bool ok = StreamWriteInteger(stream, r.Count());
  for (Integer i = 0; ok && i < r.Count(); ++i) {
    const TAudioFileItem* e = r.GetItem(i);
    // The order and widths must match ReadAudioFiles exactly, as the stream carries no field tags.
    // The first failed write ends the chain and the loop.
    ok = StreamWriteInteger(stream, e->Key) && StreamWriteSmallInt(stream, e->Tune()) &&
         StreamWriteSmallInt(stream, e->Fine()) && StreamWriteInteger(stream, e->Value1) &&
         StreamWriteInteger(stream, e->Value2) && StreamWriteInteger(stream, e->BaseNote) &&
         StreamWriteShortString(stream, e->FileName()) && StreamWriteShortString(stream, e->Caption) &&
         StreamWriteShortString(stream, e->Text1) && StreamWriteShortString(stream, e->Text2) &&
         StreamWriteZeros(stream, kEntryReservedBytes);
  }
  return ok;
}

namespace {
struct TStoredEntry {
  Integer Key = 0, Value1 = 0, Value2 = 0, BaseNote = 48;
  SmallInt Tune = 0, Fine = 0;
  ShortString FileName, Caption, Text1, Text2;
};
}  // namespace

bool ReadAudioFiles(TStream& stream, TAudioFilesList& repository) {
  Integer count = 0;
  if (!StreamReadInteger(stream, count)) return false;
  // Checked before the vector is sized, so a damaged count cannot cause a huge allocation. The
  // minimum is 56 bytes an entry: a count of 100 needs at least 5600 remaining bytes. The product
  // is taken in 64 bits, so it cannot overflow.
  if (count < 0 || Int64(count) * kMinStoredEntry > stream.Remaining()) {
    stream.SetFailed();
    return false;
  }
  std::vector<TStoredEntry> entries(static_cast<size_t>(count));
  for (TStoredEntry& s : entries) {
    if (!(StreamReadInteger(stream, s.Key) && StreamReadSmallInt(stream, s.Tune) &&
          StreamReadSmallInt(stream, s.Fine) && StreamReadInteger(stream, s.Value1) &&
          StreamReadInteger(stream, s.Value2) && StreamReadInteger(stream, s.BaseNote) &&
          StreamReadShortString(stream, s.FileName) && StreamReadShortString(stream, s.Caption) &&
          StreamReadShortString(stream, s.Text1) && StreamReadShortString(stream, s.Text2) &&
          StreamSkip(stream, kEntryReservedBytes)))
      return false;
  }
  // File information is read later (the loader checks and refreshes the
  // files), so the entries only take the stored fields here.
  for (const TStoredEntry& s : entries) {
    // Reached only when every record was read, which is what keeps a damaged stream from appending
    // anything. Entries already in the repository stay in front, and duplicate keys are not
    // filtered.
    TAudioFileItem* e = repository.AppendEntry();
    e->Key = s.Key;
    e->SetTune(s.Tune);
    e->SetFine(s.Fine);
    e->Value1 = s.Value1;
    e->Value2 = s.Value2;
    e->BaseNote = s.BaseNote;
    e->Caption = s.Caption;
    e->Text1 = s.Text1;
    e->Text2 = s.Text2;
    e->StoreFileNameOnly(s.FileName);
  }
  return true;
}

bool TAudioFilesList::ExportToFile(const std::string& path) {
  TSafeFileStream f(path);
  if (!f.IsOpen()) {
    ShowErrorMessage(f.ErrorText());
    return false;
  }
  if (!(StreamWriteSignature(f, kSignatureAudioRepository) && StreamWriteVersion(f) && WriteAudioFiles(f, *this)))
    return false;
  // Commit comes last, so a failed signature, version or entry returns without it.
  return f.Commit();
}

bool TAudioFilesList::ImportFromFile(const std::string& path) {
  if (!FileExists(path)) return false;
  TFileStream f(path, fmOpenRead);
  if (!f.IsOpen() || !StreamCheckSignature(f, kSignatureAudioRepository)) return false;
  std::string version;
  if (!StreamReadVersion(f, version)) return false;  // read, not compared
  TAudioFilesList fresh(FSequencer);
  if (!ReadAudioFiles(f, fresh)) {
    ShowErrorMessage("The audio repository file \"" + path + "\" is damaged .");
    return false;
  }
  // The old entries move into the local list and are destroyed with it on return, so earlier entry
  // pointers become invalid. The new ones stay closed until refreshed, as ImportAndRefresh does.
  TakeEntries(fresh);
  return true;
}

bool TAudioFilesList::ImportAndRefresh(const std::string& path) {
  if (!ImportFromFile(path)) return false;
  RefreshEntries();
  return true;
}

// ---- the wave editor's edit command

namespace {
TRepositoryWaveEditor& RepositoryWaveEditor() {
  static TRepositoryWaveEditor e;
  return e;
}
}  // namespace

void SetRepositoryWaveEditor(TRepositoryWaveEditor Editor) { RepositoryWaveEditor() = std::move(Editor); }
VORNA_REGISTER_HOOK("SetRepositoryWaveEditor", Program, RepositoryWaveEditor());

bool TAudioFilesList::EditInWaveEditor(Integer FirstKey, Integer LastKey) {
  if (!RepositoryWaveEditor()) return false;
  TQNAudioFileItems Items;
  for (const auto& e : FItems)
    if (e->Key >= FirstKey && e->Key <= LastKey && !e->FileName().empty()) {
      TQNAudioFileItem Item;
      Item.Path = e->FileName();
      Item.Key = e->Key;
      Items.push_back(Item);
    }
  // The editor works on copies of path and key, so until it returns no entry has changed.
  if (Items.empty() || !RepositoryWaveEditor()(Items)) return false;
  bool Any = false;
  for (const TQNAudioFileItem& Item : Items) {
    if (!Item.Changed) continue;
    if (TAudioFileItem* e = FindEntry(Item.Key)) {
      // Audio tracks read the entry while they play.
      TAppLockGuard Guard;
      // Reopens even when the path is the same, because the saved file may have a new length or
      // format.
      e->SetFileName(Item.Path);
      Any = true;
    }
  }
  return Any;
}
