// The project's audio repository: numbered references to WAV files that
// the notes of audio tracks name by key, with their tuning.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnstreams.h"

class TSequencer;
class TAudioFilesList;

class TAudioFileItem {
 public:
  explicit TAudioFileItem(TAudioFilesList* owner);
  ~TAudioFileItem();
  TAudioFileItem(const TAudioFileItem&) = delete;
  TAudioFileItem& operator=(const TAudioFileItem&) = delete;

  void ClearItem();
  void SetFileName(const std::string& path);
  // Keeps the path without touching the file (stored entries before their
  // files are checked).
  void StoreFileNameOnly(const std::string& path) {
    CloseFile();
    FFileName = path.substr(0, kShortStringMax);
  }
  void SetOwner(TAudioFilesList* owner) { FOwner = owner; }
  const ShortString& FileName() const { return FFileName; }
  TAudioFileInfo& FileInfo() { return FInfo; }
  const TAudioFileInfo& FileInfo() const { return FInfo; }
  bool OpenFile();
  bool Refresh() { return OpenFile(); }
  void CloseFile();
  bool IsOpen() const { return FOpen != 0; }
  void SetTune(SmallInt semitones);
  void SetFine(SmallInt cents);
  SmallInt Tune() const { return FTune; }
  SmallInt Fine() const { return FFine; }
  Single Pitch() const { return FPitch; }
  void Assign(const TAudioFileItem& other);
  // The file's length in ticks from the start tick, following the tempo map.
  Integer LengthInTicks(Integer startTick) const;

  Integer BaseNote = 48;
  Integer Key = 0;
  Integer Value1 = 0;
  Integer Value2 = 0;
  ShortString Caption;
  ShortString Text1;
  ShortString Text2;

 private:
  void RecalcPitch();

  TAudioFilesList* FOwner;
  ShortString FFileName;
  TAudioFileInfo FInfo;
  SmallInt FFine = 0;
  SmallInt FTune = 0;
  Single FPitch = 0;
  // Set while the file exists and its information is valid.
  Byte FOpen = 0;
};

class TAudioFilesList {
 public:
  explicit TAudioFilesList(TSequencer* sequencer) : FSequencer(sequencer) {}
  ~TAudioFilesList();
  TAudioFilesList(const TAudioFilesList&) = delete;
  TAudioFilesList& operator=(const TAudioFilesList&) = delete;

  TSequencer* Sequencer() const { return FSequencer; }
  Integer Count() const { return Integer(FItems.size()); }
  TAudioFileItem* GetItem(Integer index) const;
  bool Clear();
  TAudioFileItem* FindEntry(Integer key) const;
  Integer IndexOfKey(Integer key) const;
  bool HasKey(Integer key) const { return IndexOfKey(key) >= 0; }
  std::string GetFileName(Integer key) const;
  Integer FirstFreeKey() const;
  bool AddFile(Integer key, const std::string& path);
  static bool CheckExtension(const std::string& path);
  bool Delete(Integer key);
  void Assign(const TAudioFilesList& other);
  void RefreshEntries();
  void FindMissingFiles();
  bool ExportToFile(const std::string& path);
  bool ImportFromFile(const std::string& path);
  bool ImportAndRefresh(const std::string& path);
  // Swaps in the entries of another repository (used by readers that build
  // a complete list before they replace the old one).
  void TakeEntries(TAudioFilesList& other);
  // Appends a new entry it owns.
  TAudioFileItem* AppendEntry();
  // The files of every entry with a key in [FirstKey, LastKey] go to the
  // wave editor (see SetRepositoryWaveEditor); each file it reports changed
  // gives its entry the returned path, reopened. True when one changed.
  bool EditInWaveEditor(Integer FirstKey, Integer LastKey);

 private:
  TSequencer* FSequencer;
  std::vector<std::unique_ptr<TAudioFileItem>> FItems;
};

// The wave editor's round trip: each item the file of one entry (Key the
// entry's key); the editor marks the items whose files it saved, under the
// name it saved them. Installed by the program; without it the repository
// edits nothing.
using TRepositoryWaveEditor = std::function<bool(TQNAudioFileItems& Items)>;
void SetRepositoryWaveEditor(TRepositoryWaveEditor Editor);

// The repository stream: i32 count, then per entry key, tune, fine, the two
// values, base note, four short strings and 24 zero bytes.
bool WriteAudioFiles(TStream& stream, const TAudioFilesList& repository);
// All or nothing: a count that cannot fit in what the stream still holds,
// or a damaged entry, appends nothing and gives false.
bool ReadAudioFiles(TStream& stream, TAudioFilesList& repository);
