/*
 * Parses the bytes of a Standard MIDI File, plain or wrapped in RIFF, into event records with
 * absolute times. TMidiData checks the header, then lets one TMidiTrackStream after another
 * consume its chunk through a shared position, so the chunks must follow each other directly. Each
 * track is decoded twice, first to count and then to fill arrays of exactly that size, after which
 * notes are paired by index. SysEx and meta bytes sit in one block per track that records refer to
 * by offset, which stays valid when the block grows. Any failed check throws, and the loader
 * clears the half-read song before passing the exception on.
 */
#include "sequencer/midifile/mididata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"

namespace {

// All numbers inside a MIDI file are big-endian.
Cardinal BigEndian32(const Byte* p) { return Cardinal(p[0]) << 24 | Cardinal(p[1]) << 16 | Cardinal(p[2]) << 8 | p[3]; }
Word BigEndian16(const Byte* p) { return Word(p[0] << 8 | p[1]); }
// RIFF sizes are little-endian, unlike the numbers of the MIDI data they wrap.
Cardinal LittleEndian32(const Byte* p) { return Cardinal(p[3]) << 24 | Cardinal(p[2]) << 16 | Cardinal(p[1]) << 8 | p[0]; }

// The bytes of one track, read with every step checked against its end.
struct TTrackReader {
  const Byte* Data;
  size_t Length;
  size_t Pos = 0;

  bool AtEnd() const { return Pos >= Length; }
  size_t Remaining() const { return Length - Pos; }
  Byte Next() {
    if (Pos >= Length) throw EMidiTrackStream("Track data ends inside an event");
    return Data[Pos++];
  }
  // At most four bytes of seven bits (the largest number a MIDI file holds
  // is 0FFFFFFF).
  Cardinal VarLen() {
    // Each byte gives seven bits, high group first, and a set top bit means another follows: 83 60
    // gives 3 * 128 + 96 = 480.
    Cardinal v = 0;
    for (int i = 0; i < 4; ++i) {
      Byte b = Next();
      v = v << 7 | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    throw EMidiTrackStream("Invalid variable-length number (more than four bytes)");
  }
  // A count of bytes that must still lie inside the track.
  Cardinal Count() {
    Cardinal n = VarLen();
    // Comparing with what remains, rather than adding n to Pos, cannot overflow; callers may then
    // copy n bytes without a further check.
    if (n > Remaining()) throw EMidiTrackStream("Event data runs past the end of the track");
    return n;
  }
};

// Program change (C0) and channel pressure (D0) carry one data byte, the other channel messages
// two. The answer has a meaning just for channel statuses, 80 to EF.
bool TwoDataBytes(Byte status) {
  Byte kind = status & 0xF0;
  return kind != 0xC0 && kind != 0xD0;
}

// A note-on with velocity 0 counts as a note-off, as MIDI defines it, so the two tests never both
// hold for one event.
bool IsNoteOn(const TMidiEvent& e) { return (e.Status & 0xF0) == 0x90 && e.Data[1] > 0; }
bool IsNoteOff(const TMidiEvent& e) {
  return (e.Status & 0xF0) == 0x80 || ((e.Status & 0xF0) == 0x90 && e.Data[1] == 0);
}

}  // namespace

// ---- Track ---------------------------------------------------------------------

struct TMidiTrackStream::TPassResult {
  size_t Events = 0;
  size_t DataBytes = 0;
  // -1 means none seen yet, which keeps program 0 and channel 0 distinguishable while decoding;
  // LoadFromBuffer turns a remaining -1 into 0.
  Integer FirstProgram = -1;
  Integer FirstChannel = -1;
  bool HaveEnd = false;
  Integer FinalTime = 0;
};

// Both passes run the same code, so the sizes found with fill off fit exactly what is written with
// fill on. The filling pass needs FEvents and FData already sized from the counting pass.
void TMidiTrackStream::Decode(const Byte* data, size_t length, bool fill, TPassResult& r) {
  TTrackReader in{data, length};
  Int64 time = 0;
  Byte running = 0;
  bool sysexPending = false;
  size_t dataPos = 0;
  while (!in.AtEnd()) {
    time += in.VarLen();
    // The sum is kept in 64 bits and tested after every delta, so it is caught before the cast to
    // Integer could wrap.
    if (time > std::numeric_limits<Integer>::max())
      throw EMidiTrackStream("Event time beyond the range of a song");
    Byte b = in.Next();
    // A SysEx whose last byte is not F7 is still open, and the next event has to be an F7 packet
    // continuing it. For example, F0 data ending in 10 sets the flag, and a following F7 packet
    // ending in F7 clears it.
    if (sysexPending && b != 0xF7) throw EMidiTrackStream("Error in Sysex");
    TMidiEvent e;
    e.Time = Integer(time);
    // A byte below 80 is no status but the first data byte of a message that reuses the last
    // channel status. After 90 3C 40, the bytes 3E 40 after the next delta are another note-on.
    if (b < 0x80) {
      if (!running) throw EMidiTrackStream("Error in Running Status");
      e.Status = running;
      e.Data[0] = b;
      if (TwoDataBytes(running)) e.Data[1] = in.Next();
    } else if (b < 0xF0) {
      // Just channel messages set the running status; SysEx and meta events leave it as it was.
      running = b;
      e.Status = b;
      e.Data[0] = in.Next();
      if (TwoDataBytes(b)) e.Data[1] = in.Next();
    } else if (b == 0xF0 || b == 0xF7) {
      Cardinal n = in.Count();
      // The record keeps 16 bits of length.
      if (n > 0xFFFF) throw EMidiTrackStream("SysEx message too long (65536 bytes or more)");
      e.Status = b;
      e.DataLength = Word(n);
      e.DataOffset = Cardinal(dataPos);
      if (fill && n) std::memcpy(&FData[dataPos], data + in.Pos, n);
      // An empty F0 opens a SysEx, while an empty F7 leaves the pending state unchanged.
      if (n) sysexPending = data[in.Pos + n - 1] != 0xF7;
      else if (b == 0xF0) sysexPending = true;
      in.Pos += n;
      dataPos += n;
    } else if (b == 0xFF) {
      Byte type = in.Next();
      Cardinal n = in.Count();
      // Length + 1 (the type byte) must fit the record's 16 bits.
      if (n >= 0xFFFF) throw EMidiTrackStream("Meta event too long (65535 bytes or more)");
      e.Status = b;
      // The type byte is stored in front of the data, hence the extra one here and in dataPos
      // below.
      e.DataLength = Word(n + 1);
      e.DataOffset = Cardinal(dataPos);
      if (fill) {
        FData[dataPos] = type;
        if (n) std::memcpy(&FData[dataPos + 1], data + in.Pos, n);
        // The last track name names the track; a text event only while
        // there is no name.
        if (type == kMetaTrackName || (type == kMetaText && FNameIndex < 0)) FNameIndex = Integer(r.Events);
      }
      // Tells LoadFromBuffer that it need not append an end of track of its own.
      if (type == kMetaEndOfTrack) r.HaveEnd = true;
      in.Pos += n;
      dataPos += n + 1;
    } else {
      // The remaining system statuses are recorded without reading any data bytes.
      e.Status = b;
    }
    if (e.Status >= 0x80 && e.Status < 0xF0) {
      if (r.FirstChannel < 0) r.FirstChannel = e.Status & 0x0F;
      if ((e.Status & 0xF0) == 0xC0 && r.FirstProgram < 0) r.FirstProgram = e.Data[0];
    }
    if (fill) FEvents[r.Events] = e;
    // In the counting pass this stops an oversized track before its record array is allocated.
    // With a capacity of 100000 the 100001st event throws.
    if (++r.Events > size_t(FCapacity)) throw EVirtualMemory("Size exceeds capacity");
    r.FinalTime = e.Time;
  }
  r.DataBytes = dataPos;
}

// pos must not exceed size, since the differences are unsigned. It is moved past the whole chunk
// before decoding, so the next track starts at the declared length, however the events inside turn
// out.
void TMidiTrackStream::LoadFromBuffer(const Byte* bytes, size_t size, size_t& pos) {
  if (size - pos < 8) throw EMidiTrackStream("The file ends before all its tracks");
  if (std::memcmp(bytes + pos, "MTrk", 4) != 0) throw EMidiTrackStream("Invalid track start ID");
  Cardinal length = BigEndian32(bytes + pos + 4);
  pos += 8;
  if (length > size - pos) throw EMidiTrackStream("Track length beyond the end of the file");
  const Byte* data = bytes + pos;
  pos += length;

  FEvents.clear();
  FData.clear();
  FNameIndex = -1;
  // Two passes: the first counts, so the record array is sized once and
  // never moves while it is filled.
  TPassResult count;
  Decode(data, length, false, count);
  const bool addEnd = !count.HaveEnd;
  // The appended end needs room too: a track of exactly FCapacity events without an end of track
  // is refused.
  if (addEnd && count.Events + 1 > size_t(FCapacity)) throw EVirtualMemory("Size exceeds capacity");
  FEvents.resize(count.Events + (addEnd ? 1 : 0));
  FData.resize(count.DataBytes + (addEnd ? 1 : 0));
  TPassResult fill;
  Decode(data, length, true, fill);
  FFirstProgram = std::max(count.FirstProgram, 0);
  FFirstChannel = std::max(count.FirstChannel, 0);
  if (addEnd) {
    TMidiEvent& end = FEvents.back();
    end = TMidiEvent();
    // The added end takes the time of the last event, or 0 in an empty track, so the records stay
    // in time order for the binary searches.
    end.Time = count.FinalTime;
    end.Status = 0xFF;
    end.DataLength = 1;
    end.DataOffset = Cardinal(count.DataBytes);
    FData[count.DataBytes] = kMetaEndOfTrack;
  }
  // Pairing stores record indices, so it has to wait until the array is complete.
  LinkNotes();
  FModified = false;
}

// Pairs each note-off with the most recent open note-on of the same pitch, using one small stack
// per pitch; the channel is not compared. With on, on, off, off of one pitch at indices 0 to 3, 2
// pairs with 1 and 3 with 0.
void TMidiTrackStream::LinkNotes() {
  // At most five open note-ons per pitch; a sixth stays unpaired.
  constexpr int kOpen = 5;
  std::array<std::array<Integer, kOpen>, 128> open{};
  std::array<int, 128> depth{};
  // Insertions shift indices, so old links are dropped and all pairs are built anew.
  for (TMidiEvent& e : FEvents) e.Partner = -1;
  for (Integer i = 0; i < EventCount(); ++i) {
    TMidiEvent& e = FEvents[size_t(i)];
    Byte pitch = e.Data[0] & 0x7F;
    if (IsNoteOn(e)) {
      if (depth[pitch] < kOpen) open[pitch][size_t(depth[pitch]++)] = i;
    } else if (IsNoteOff(e) && depth[pitch] > 0) {
      Integer on = open[pitch][size_t(--depth[pitch])];
      e.Partner = on;
      FEvents[size_t(on)].Partner = i;
    }
  }
}

// The pointer refers into the record array and can dangle after an insertion or a reload.
const TMidiEvent* TMidiTrackStream::GetEvent(Integer index) const {
  return index >= 0 && index < EventCount() ? &FEvents[size_t(index)] : nullptr;
}

const Byte* TMidiTrackStream::EventBytes(const TMidiEvent& e) const {
  if (e.Status != 0xF0 && e.Status != 0xF7 && e.Status != 0xFF) return nullptr;
  // Records can be passed in by a caller, so the range is checked against this track's block
  // before a pointer is handed out.
  if (size_t(e.DataOffset) + e.DataLength > FData.size()) return nullptr;
  return FData.data() + e.DataOffset;
}

Integer TMidiTrackStream::FindEventIndex(Integer time, Integer mode) const {
  auto first = std::lower_bound(FEvents.begin(), FEvents.end(), time,
                                [](const TMidiEvent& e, Integer t) { return e.Time < t; });
  if (first == FEvents.end()) return -1;
  // Mode 1 looks for the last record sharing the time that was found, not the time asked for. With
  // times 0, 10, 10, 20, asking for 5 gives index 1 in mode 0 and 2 in mode 1.
  if (mode == 1) {
    auto last = std::upper_bound(first, FEvents.end(), first->Time,
                                 [](Integer t, const TMidiEvent& e) { return t < e.Time; });
    return Integer(last - FEvents.begin()) - 1;
  }
  return Integer(first - FEvents.begin());
}

void TMidiTrackStream::InsertRecord(const TMidiEvent& event) {
  if (EventCount() + 1 > FCapacity) throw EVirtualMemory("Size exceeds capacity");
  // The end of track stays last: an earlier one moves to the new time.
  if (!FEvents.empty()) {
    TMidiEvent& last = FEvents.back();
    const Byte* b = EventBytes(last);
    if (last.Status == 0xFF && b && b[0] == kMetaEndOfTrack && last.Time < event.Time) last.Time = event.Time;
  }
  // upper_bound places the event behind those of equal time, so events inserted at one time keep
  // their order of insertion.
  auto at = std::upper_bound(FEvents.begin(), FEvents.end(), event.Time,
                             [](Integer t, const TMidiEvent& e) { return t < e.Time; });
  if (at != FEvents.begin() && at == FEvents.end()) {
    const TMidiEvent& last = FEvents.back();
    const Byte* b = EventBytes(last);
    // Steps back in front of the end of track. With the end at 100, an event at 100 goes before
    // it; an event at 150 has first moved the end to 150.
    if (last.Status == 0xFF && b && b[0] == kMetaEndOfTrack) --at;
  }
  Integer index = Integer(at - FEvents.begin());
  if (index < 0 || index > EventCount()) throw EMidiTrackStream("System error inserting event");
  FEvents.insert(at, event);
  // The name is remembered by index, so it must follow its record when something is inserted at or
  // before it.
  if (FNameIndex >= index) ++FNameIndex;
  // Relinking walks the whole track on each insertion, which suspending avoids during a series;
  // until the next relink the Partner indices do not reflect the shifted records.
  if (!FSuspendRelink) LinkNotes();
  FModified = true;
}

void TMidiTrackStream::InsertEvent(Integer time, const Byte* message, Integer length) {
  if (!message || length <= 0) throw EMidiTrackStream("System error inserting event");
  TMidiEvent e;
  e.Time = time;
  e.Status = message[0];
  if (e.Status == 0xF0 || e.Status == 0xF7) {
    if (length - 1 > 0xFFFF) throw EMidiTrackStream("SysEx message too long (65536 bytes or more)");
    e.DataLength = Word(length - 1);
    // The offset is taken before the bytes are appended, so it points at the first of them; the
    // status byte itself is not stored in the block.
    e.DataOffset = Cardinal(FData.size());
    FData.insert(FData.end(), message + 1, message + length);
  } else {
    if (length > 1) e.Data[0] = message[1];
    if (length > 2) e.Data[1] = message[2];
  }
  InsertRecord(e);
}

void TMidiTrackStream::InsertMeta(Integer time, Byte type, Integer length, const Byte* data) {
  if (length < 0 || length >= 0xFFFF) throw EMidiTrackStream("Meta event too long (65535 bytes or more)");
  TMidiEvent e;
  e.Time = time;
  e.Status = 0xFF;
  e.DataLength = Word(length + 1);
  e.DataOffset = Cardinal(FData.size());
  FData.push_back(type);
  // A positive length with null data reserves that many zero bytes, keeping the block in step with
  // DataLength.
  if (length > 0 && data) FData.insert(FData.end(), data, data + length);
  else FData.resize(FData.size() + size_t(length));
  InsertRecord(e);
}

std::string TMidiTrackStream::TrackName() const {
  const TMidiEvent* e = GetEvent(FNameIndex);
  if (!e) return std::string();
  const Byte* b = EventBytes(*e);
  if (!b || e->DataLength < 1) return std::string();
  // Skips the type byte; the name is then cut at its first zero byte, if it has one.
  std::string name(reinterpret_cast<const char*>(b + 1), size_t(e->DataLength - 1));
  return name.substr(0, name.find('\0'));
}

// ---- File ------------------------------------------------------------------------

bool IsRiffMidiFileName(const std::string& fileName) {
  std::string ext = UpperCase(ExtractFileExt(fileName));
  return ext == ".RMI" || ext == ".RIFF";
}

std::vector<Byte> RiffMidiData(const std::vector<Byte>& bytes) {
  const size_t n = bytes.size();
  if (n < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
    throw EMidiData("Unable to descend into RMID");
  // The form's own length may claim more than the file holds: only what is
  // there is searched.
  size_t end = std::min(n, size_t(8) + LittleEndian32(bytes.data() + 4));
  size_t pos = 12;
  while (pos + 8 <= end) {
    Cardinal length = LittleEndian32(bytes.data() + pos + 4);
    size_t body = pos + 8;
    // The loop condition guarantees body <= end, so the subtraction cannot wrap.
    if (length > end - body) throw EMidiData("RIFF chunk runs past the end of the file");
    if (std::memcmp(bytes.data() + pos, "data", 4) == 0)
      return std::vector<Byte>(bytes.begin() + std::ptrdiff_t(body), bytes.begin() + std::ptrdiff_t(body + length));
    pos = body + length + (length & 1);  // chunks are padded to even lengths
  }
  throw EMidiData("Unable to descend into data");
}

// FFileName is deliberately left alone: SetActive clears first and then reads the file of that
// name.
void TMidiData::Clear() {
  FTracks.clear();
  FExtraHeader.clear();
  FFormat = 1;
  FTrackCount = 0;
  FDivision = 180;
  FRiff = false;
  FModified = false;
  FActive = false;
}

void TMidiData::SetPPQN(Integer division) {
  FDivision = Word(division);
  FModified = true;
}

const TMidiTrackStream* TMidiData::Track(Integer index) const {
  return index >= 0 && index < TrackCount() ? FTracks[size_t(index)].get() : nullptr;
}

void TMidiData::ReleaseTrack(Integer index) {
  // The slot stays in place, so TrackCount and the indices of the other tracks do not change.
  if (index >= 0 && index < TrackCount()) FTracks[size_t(index)].reset();
}

void TMidiData::Read(const std::vector<Byte>& fileBytes, bool riff) {
  std::vector<Byte> inner;
  if (riff) inner = RiffMidiData(fileBytes);
  const std::vector<Byte>& bytes = riff ? inner : fileBytes;
  const size_t n = bytes.size();
  if (n < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0) throw EMidiData("Invalid MIDI file ID");
  if (n < 8) throw EMidiData("Invalid MIDI header size");
  Cardinal length = BigEndian32(bytes.data() + 4);
  // Six bytes are the minimum; a longer header is accepted, its surplus kept in FExtraHeader and
  // skipped. With length 6 the first track starts at byte 14.
  if (length < 6 || length > n - 8) throw EMidiData("Invalid MIDI header size");
  const Byte* h = bytes.data() + 8;
  FFormat = BigEndian16(h);
  FTrackCount = BigEndian16(h + 2);
  FDivision = BigEndian16(h + 4);
  FExtraHeader.assign(h + 6, h + length);
  size_t pos = 8 + size_t(length);
  // The header decides how many tracks are read: too few chunks throw, and bytes after the last
  // counted track are ignored.
  for (Word i = 0; i < FTrackCount; ++i) {
    auto track = std::make_unique<TMidiTrackStream>(kMidiTrackCapacity);
    track->LoadFromBuffer(bytes.data(), n, pos);
    FTracks.push_back(std::move(track));
  }
  FRiff = riff;
}

void TMidiData::LoadFromMemory(const std::vector<Byte>& bytes, const std::string& fileName) {
  Clear();
  FFileName = fileName;
  // A RIFF file is known by its extension, and also by its own first bytes
  // when a MIDI file was given a RIFF body.
  bool riff = IsRiffMidiFileName(fileName) || (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0);
  try {
    Read(bytes, riff);
  } catch (...) {
    // Removes the tracks read before the failure and leaves the object inactive, with the file
    // name still set.
    Clear();
    throw;
  }
  FActive = true;
  if (riff) {
    // The name reports the MIDI data inside: everything from the first "."
    // of the name on becomes ".MID".
    std::string name = ExtractFileName(FFileName);
    // The folder is split off first so that a dot in it does not cut the path: "a.b/tune.x.rmi"
    // becomes "a.b/tune.MID".
    std::string folder = FFileName.substr(0, FFileName.size() - name.size());
    FFileName = folder + name.substr(0, name.find('.')) + ".MID";
  }
  FModified = false;
  for (auto& t : FTracks) t->SetModified(false);
}

void TMidiData::SetActive(bool active) {
  if (!active) {
    Clear();
    return;
  }
  Clear();
  // Without a name there is nothing to read, which gives an empty active song with the defaults
  // set by Clear.
  if (FFileName.empty()) {
    FActive = true;
    return;
  }
  TMemoryStream file;
  if (!file.LoadFromFile(FFileName)) {
    if (IsRiffMidiFileName(FFileName)) throw EMidiData("Unable to open " + FFileName);
    throw EMidiData("Cannot open file \"" + FFileName + "\"");
  }
  LoadFromMemory(file.Data(), FFileName);
}
