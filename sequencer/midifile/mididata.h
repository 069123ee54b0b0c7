// Standard MIDI Files (format 0, 1 and 2, also inside a RIFF "RMID" file)
// read into one flat array of event records per track: absolute times,
// running status resolved, SysEx and meta bytes copied out, an end of track
// guaranteed and every note-on linked to its note-off.
//
// The reader raises exceptions of its own (the MIDI import turns them into
// the message the user sees); every length and count in the file is checked
// against the bytes that remain before it is used.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class EMidiData : public std::runtime_error {
 public:
  explicit EMidiData(const std::string& What) : std::runtime_error(What) {}
};
class EMidiTrackStream : public std::runtime_error {
 public:
  explicit EMidiTrackStream(const std::string& What) : std::runtime_error(What) {}
};
class EVirtualMemory : public std::runtime_error {
 public:
  explicit EVirtualMemory(const std::string& What) : std::runtime_error(What) {}
};

// Meta types the reader and the import look at.
enum : Byte {
  kMetaText = 1,
  kMetaTrackName = 3,
  kMetaMarker = 6,
  kMetaEndOfTrack = 47,
  kMetaTempo = 81,
  kMetaSMPTE = 84,
  kMetaTimeSignature = 88,
  kMetaKeySignature = 89,
  kMetaSequencerSpecific = 127,
};

// One event of a track. Channel messages keep their two data bytes; SysEx
// (F0, F7) and meta (FF) events keep their copied bytes in the track's data
// block (a meta event's type byte first, so its length is the meta length
// + 1). Lengths are 16 bits wide: longer events are refused when read.
struct TMidiEvent {
  Integer Time = 0;  // absolute, in ticks
  Word DataLength = 0;
  Byte Status = 0;
  Byte Data[2] = {0, 0};
  Cardinal DataOffset = 0;
  // Index of the paired note-on or note-off, -1 when unpaired.
  Integer Partner = -1;
};

// The importer asks for room for this many events per track.
constexpr Integer kMidiTrackCapacity = 100000;

class TMidiTrackStream {
 public:
  explicit TMidiTrackStream(Integer capacity = kMidiTrackCapacity) : FCapacity(capacity) {}

  // Reads one "MTrk" chunk from Bytes[Pos..Size); Pos moves past it.
  void LoadFromBuffer(const Byte* bytes, size_t size, size_t& pos);

  Integer EventCount() const { return static_cast<Integer>(FEvents.size()); }
  const TMidiEvent* GetEvent(Integer index) const;
  // SysEx and meta bytes of an event (nullptr for channel messages).
  const Byte* EventBytes(const TMidiEvent& event) const;
  // First record with time >= Time, -1 when none; among equal times mode 0
  // gives the first, mode 1 the last.
  Integer FindEventIndex(Integer time, Integer mode) const;
  // A channel message (Length 1..3 bytes of Message) or a SysEx (status F0
  // or F7 first, then its bytes), after the last record of the same time;
  // an end of track earlier than Time moves to Time.
  void InsertEvent(Integer time, const Byte* message, Integer length);
  void InsertMeta(Integer time, Byte type, Integer length, const Byte* data);
  std::string TrackName() const;

  Integer FirstProgram() const { return FFirstProgram; }
  Integer FirstChannel() const { return FFirstChannel; }
  bool Modified() const { return FModified; }
  void SetModified(bool on) { FModified = on; }
  void SetSuspendRelink(bool on) { FSuspendRelink = on; }

 private:
  struct TPassResult;
  void Decode(const Byte* data, size_t length, bool fill, TPassResult& result);
  void InsertRecord(const TMidiEvent& event);
  void LinkNotes();

  Integer FCapacity;
  std::vector<TMidiEvent> FEvents;
  std::vector<Byte> FData;
  Integer FNameIndex = -1;
  Integer FFirstProgram = 0;
  Integer FFirstChannel = 0;
  bool FModified = false;
  bool FSuspendRelink = false;
};

class TMidiData {
 public:
  TMidiData() { Clear(); }

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& name) { FFileName = name; }
  bool Active() const { return FActive; }
  // True: clears, then reads FileName (an empty name just becomes active
  // with no tracks); false: clears. Raises the reader's exceptions with the
  // data cleared.
  void SetActive(bool active);
  // Reads the bytes as the file of that name would be read (the name's
  // extension chooses RIFF mode as for a file).
  void LoadFromMemory(const std::vector<Byte>& bytes, const std::string& fileName);
  void Clear();

  Word Format() const { return FFormat; }
  Word HeaderTrackCount() const { return FTrackCount; }
  // The division as stored: ticks per quarter, or an SMPTE code when the
  // high bit is set.
  Word Division() const { return FDivision; }
  Integer PPQN() const { return FDivision; }
  void SetPPQN(Integer division);
  bool IsRiff() const { return FRiff; }
  bool Modified() const { return FModified; }

  Integer TrackCount() const { return static_cast<Integer>(FTracks.size()); }
  const TMidiTrackStream* Track(Integer index) const;
  // Frees a track's records once its reader is done with them (Track then
  // gives nullptr): an import lets each go as it is converted, so the file's
  // records and the song's events are not all held at once.
  void ReleaseTrack(Integer index);

 private:
  void Read(const std::vector<Byte>& bytes, bool riff);

  std::string FFileName;
  bool FActive = false;
  Word FFormat = 1;
  Word FTrackCount = 0;
  Word FDivision = 180;
  std::vector<Byte> FExtraHeader;
  std::vector<std::unique_ptr<TMidiTrackStream>> FTracks;
  bool FRiff = false;
  bool FModified = false;
};

// RIFF mode by the file name's extension (".RMI", ".RIFF", any case).
bool IsRiffMidiFileName(const std::string& fileName);
// The "data" chunk of a RIFF "RMID" file; raises when it is missing or a
// chunk runs past the end of the file.
std::vector<Byte> RiffMidiData(const std::vector<Byte>& bytes);
