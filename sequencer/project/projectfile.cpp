/*
 * Saves and loads whole songs as one compressed body behind a short head, and builds the blank
 * song, the autosave and the after-load refresh on top of that. Saving writes the sections to
 * memory in a fixed order, compresses them and puts the file in place; loading reads the same
 * order into a separate image, which replaces the live song once everything has been checked.
 * Reader and writer must therefore change together, section by section. The file name's extension
 * decides whether sample banks are embedded or referred to by path, and the sampler calls go
 * through one replaceable set of functions.
 */
#include "sequencer/project/projectfile.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/base/qnzlib.h"
#include "rack/rack/synth.h"
#include "rack/rack/synthconfig.h"
#include "sampler/files/bankfile.h"
#include "sampler/files/bankfiles.h"
#include "sampler/model/sampler.h"
#include "sequencer/project/soundfonts.h"
#include "sequencer/song/sequencer.h"

// Appended directly to the file name, hence the leading space.
const char* const kInvalidProjectText = " is an invalid cm* file";
const char* const kNotAProjectText = "This is not a valid project file !";

namespace {

// The sampler's own bank files and images unless a test installs others.
TSamplerBankIO DefaultBankIO() {
  TSamplerBankIO io;
  io.LoadBankFile = [](TSampler& sampler, Integer slot, const std::string& path) {
    return LoadBankFile(sampler, slot, path, false);
  };
  io.WriteBankImage = [](TSampler& sampler, Integer slot, TStream& stream) { return WriteBank(sampler, stream, slot); };
  io.ReadBankImage = [](TSampler& sampler, Integer slot, const std::string& name, TStream& stream) {
    return ReadBank(sampler, stream, slot, EmbeddedBankPath(name));
  };
  return io;
}

// Shared by saving, loading and autosave. A function left empty in an installed set switches that
// ability off, since the callers test each one before use.
TSamplerBankIO GBankIO = DefaultBankIO();
// Empty means the system clock; ProjectNow asks this one first, so a fixed clock makes the saved
// times repeatable.
std::function<Double()> GClock;

// Days from 30 December 1899 to 1 January 1970.
constexpr Double kUnixEpochDays = 25569.0;

// Gives the extension in lower case without its dot, so "Song.CMW" yields "cmw" and a name with no
// extension yields an empty string.
std::string ExtensionOf(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

void Log(const char* text) {
  if (VornaApp) VornaApp->Log(text);
}

// ---- Packed integers --------------------------------------------------------

}  // namespace

void SetSamplerBankIO(TSamplerBankIO io) { GBankIO = std::move(io); }
const TSamplerBankIO& SamplerBankIO() { return GBankIO; }

// The time is a count of days with the time of day as the fraction, in UTC as the system clock
// gives it. Noon on 1 January 1970 is 43200 seconds, so 25569 + 43200 / 86400 = 25569.5.
Double ProjectNow() {
  if (GClock) return GClock();
  using namespace std::chrono;
  Double s = Double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
  return kUnixEpochDays + s / 86400.0;
}

void SetProjectClock(std::function<Double()> clock) { GClock = std::move(clock); }

// A size byte comes first, then that many bytes of value, and zero needs the size byte alone. The
// ranges are signed: 100 takes two bytes in all, 200 no longer fits a signed byte and takes three,
// and 100000 takes five.
bool WritePackedInt(TStream& s, Integer v) {
  if (v == 0) return StreamWriteByte(s, 0);
  if (v >= -128 && v <= 127) return StreamWriteByte(s, 1) && StreamWriteByte(s, Byte(int8_t(v)));
  if (v >= -32768 && v <= 32767) return StreamWriteByte(s, 2) && StreamWriteSmallInt(s, SmallInt(v));
  return StreamWriteByte(s, 4) && StreamWriteInteger(s, v);
}

// The casts through signed types restore negative values: a stored byte 0xFF comes back as -1.
// With a size byte such as 3 the value is left as the caller set it, so callers should initialise
// it first.
bool ReadPackedInt(TStream& s, Integer& v) {
  Byte size = 0;
  if (!StreamReadByte(s, size)) return false;
  switch (size) {
    case 0: v = 0; return true;
    case 1: {
      Byte b = 0;
      if (!StreamReadByte(s, b)) return false;
      v = int8_t(b);
      return true;
    }
    case 2: {
      SmallInt w = 0;
      if (!StreamReadSmallInt(s, w)) return false;
      v = w;
      return true;
    }
    case 4: return StreamReadInteger(s, v);
    default: return true;  // an unknown size reads nothing further
  }
}

// Eight packed integers and then the raw data, in the order ReadPackedEvent expects. An event with
// all fields zero and no data takes eight bytes, the minimum that ReadTrack and the tempo section
// count on when they check an event count.
bool WritePackedEvent(TStream& s, const TEventRecord& e) {
  bool ok = WritePackedInt(s, e.Kind) && WritePackedInt(s, e.Time) && WritePackedInt(s, e.Data1) &&
            WritePackedInt(s, e.Data2) && WritePackedInt(s, e.Duration) && WritePackedInt(s, e.Channel) &&
            WritePackedInt(s, e.AudioKey) && WritePackedInt(s, Integer(e.Data.size()));
  return ok && (e.Data.empty() || StreamWriteBytes(s, e.Data.data(), e.Data.size()));
}

// Reads into a local record and moves it to e only at the end, so on failure e is unchanged and
// error says why. The returns use the comma operator: they assign the text and then yield false.
bool ReadPackedEvent(TStream& s, TEventRecord& e, std::string& error) {
  Integer kind = 0, channel = 0, n = 0;
  TEventRecord r;
  if (!(ReadPackedInt(s, kind) && ReadPackedInt(s, r.Time) && ReadPackedInt(s, r.Data1) &&
        ReadPackedInt(s, r.Data2) && ReadPackedInt(s, r.Duration) && ReadPackedInt(s, channel) &&
        ReadPackedInt(s, r.AudioKey) && ReadPackedInt(s, n)))
    return error = "an event is cut short", false;
  // Checked while still a full integer: the cast to Byte below would turn a damaged 256 into a
  // valid-looking 0.
  if (kind < 0 || kind > 255) return error = "an event kind " + std::to_string(kind) + " is out of range", false;
  if (channel < -32768 || channel > 32767)
    return error = "an event channel " + std::to_string(channel) + " is out of range", false;
  // The count is held against both the fixed limit and the bytes left before the resize, so a
  // damaged count cannot ask for a huge buffer.
  if (n < 0 || n > kMaxEventDataBytes || Int64(n) > s.Remaining())
    return error = "an event's data count " + std::to_string(n) + " is damaged", false;
  r.Kind = Byte(kind);
  r.Channel = SmallInt(channel);
  r.Data.resize(size_t(n));
  if (n > 0 && !StreamReadBytes(s, r.Data.data(), size_t(n))) return error = "an event's data is cut short", false;
  e = std::move(r);
  return true;
}

// compressBound gives the worst-case size, so the buffer is large enough for data that does not
// shrink. compress2 then sets size to the bytes really used, and the second resize cuts off the
// rest.
bool CompressBody(const std::vector<Byte>& body, std::vector<Byte>& packed) {
  uLongf size = compressBound(uLong(body.size()));
  packed.resize(size);
  if (compress2(packed.data(), &size, body.data(), uLong(body.size()), 9) != Z_OK) return false;
  packed.resize(size);
  return true;
}

// Saving and loading both ask here, so a body that passes the check on saving also passes the one
// on loading under the same extension.
Int64 ProjectBodyLimit(const std::string& fileName) {
  return ExtensionOf(fileName) == "cmw" ? kMaxProjectBody : kMaxSongBody;
}

// Measures the unpacked size first and allocates only when it is within the limit. The result is
// built in a separate vector, so body keeps its old content on failure.
bool DecompressBody(const Byte* packed, size_t size, std::vector<Byte>& body, Int64 limit) {
  const Int64 need = InflatedSize(packed, size, limit);
  if (need < 0 || need > limit) return false;
  std::vector<Byte> out;
  out.reserve(size_t(need));
  if (!InflateAppend(packed, size, out, limit)) return false;
  body = std::move(out);
  return true;
}

// ---- The song's side -----------------------------------------------------------------

namespace {

// The parts of a song read from a file, kept apart until all of it has read.
struct TProjectImage {
  // The lists are created for the live sequencer but are not attached to it. An early return from
  // LoadFromMemory destroys them with the image, which is how a damaged file leaves the open song
  // alone.
  explicit TProjectImage(TSequencer* s)
      : Tracks(std::make_unique<TSequencerTracks>(s)),
        Tempo(std::make_unique<TTempoList>(s)),
        MeterKeys(std::make_unique<TMeterKeys>(s)),
        Markers(std::make_unique<TMarkers>(s)),
        SysX(std::make_unique<TSysXBanks>(s)),
        Repository(std::make_unique<TAudioFilesList>(s)) {}
  Integer TPQN = kDefaultTPQN, Left = 0, Right = 0;
  SmallInt SelTop = 1, SelBottom = 1, LeftBar = 0, RightBar = 0;
  Double EditTime = 0, Created = 0, Saved = 0;
  std::string Version = "1.51";
  Word TempoPercent = 100;
  Byte Loop = 0;
  SmallInt Transpose = 0;
  Byte DrumsExempt = 0;
  Word VelocityPercent = 100;
  TSongInfo Info;
  TCharString Data;
  TProjSettings Settings;
  std::unique_ptr<TSequencerTracks> Tracks;
  std::unique_ptr<TTempoList> Tempo;
  std::unique_ptr<TMeterKeys> MeterKeys;
  std::unique_ptr<TMarkers> Markers;
  std::unique_ptr<TSysXBanks> SysX;
  std::unique_ptr<TAudioFilesList> Repository;
  bool Embedded = false;
  std::vector<std::pair<Integer, std::string>> BankRefs;
  // The banks a ".cmw" embeds, read apart until the whole project has read.
  std::unique_ptr<TSampler> EmbeddedBanks;
  TSynthConfig RackConfig;
  TSoundFonts SoundFonts;
};

// Fills a fixed-size block by byte offset; LoadFromMemory reads the same offsets. The array starts
// as zeros, so the gaps between fields, such as bytes 9 and 28 to 31, are written as zero. The two
// times are passed in because SaveToFile does not store them in the song until the file is
// written.
bool WriteHeader(TStream& s, const TSequencer& q, Double editTime, Double savedTime) {
  Byte h[kProjectHeaderSize] = {};
  // A length byte in front of the eight signature characters; the loader refuses a body where
  // either differs.
  h[0] = 8;
  std::memcpy(h + 1, kSignatureSong.data(), 8);
  PutLE16(h + 10, Word(q.TPQN()));
  PutLE32(h + 12, Cardinal(q.LoopStart()));
  PutLE32(h + 16, Cardinal(q.LoopEnd()));
  PutLE16(h + 20, Word(q.SelTop()));
  PutLE16(h + 22, Word(q.SelBottom()));
  PutLE16(h + 24, Word(q.LeftBar()));
  PutLE16(h + 26, Word(q.RightBar()));
  auto putDouble = [&](size_t at, Double v) {
    // The bit pattern is written lowest byte first by shifting, so the file is the same whatever
    // the byte order of the machine.
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) h[at + size_t(i)] = Byte(bits >> (8 * i));
  };
  putDouble(32, editTime);
  putDouble(40, q.CreationTime());
  putDouble(48, savedTime);
  std::memcpy(h + 56, kCurrentVersion.data(), 4);
  PutLE16(h + 60, Word(q.TempoPercentage()));
  h[62] = q.LoopOn() ? 1 : 0;
  // A negative transpose passes through the 16-bit pattern: -5 is stored as 0xFFFB, and the
  // loader's cast to SmallInt makes it -5 again.
  PutLE16(h + 64, Word(SmallInt(q.GlobalTranspose())));
  h[66] = q.DrumsExempt() ? 1 : 0;
  PutLE16(h + 68, Word(q.VelocityScale()));
  return StreamWriteBytes(s, h, sizeof h);
}

// The field order is the file format and must match ReadTrack exactly, because no field carries a
// tag or length. The chained && stops at the first failed write.
bool WriteTrack(TStream& s, const TSequencerTrack& t) {
  bool ok = StreamWriteSmallInt(s, t.TrackNUmber()) && StreamWriteShortString(s, t.Name()) &&
            StreamWriteByte(s, Byte(t.TrackType())) && StreamWriteSmallInt(s, t.Port()) &&
            StreamWriteSmallInt(s, t.Bank()) && StreamWriteSmallInt(s, t.Patch()) &&
            StreamWriteSmallInt(s, t.Channel()) && StreamWriteSmallInt(s, t.Volume()) &&
            StreamWriteSmallInt(s, t.Pan()) && StreamWriteSmallInt(s, t.TransPose()) &&
            StreamWriteInteger(s, t.TimeAdd()) && StreamWriteSmallInt(s, t.VelAdd()) &&
            StreamWriteByte(s, t.Mute()) && StreamWriteByte(s, t.Solo()) && StreamWriteByte(s, t.DrumTrack()) &&
            StreamWriteByte(s, t.Selected) && StreamWriteInteger(s, t.InPort()) && StreamWriteByte(s, t.InOn()) &&
            StreamWriteSmallInt(s, t.InChannel()) &&
            StreamWriteBytes(s, t.ReservedBytes.data(), t.ReservedBytes.size());
  const TTrackEventList* ev = t.Events();
  ok = ok && StreamWriteInteger(s, ev->Count());
  for (Integer i = 0; ok && i < ev->Count(); ++i) ok = WritePackedEvent(s, *ev->Event(i));
  // Bytes after the events that ReadTrack did not interpret. They go back with their length in
  // front, so loading and saving a song does not lose them.
  const std::vector<Byte>& x = t.ExtensionBytes;
  return ok && StreamWriteInteger(s, Integer(x.size())) && (x.empty() || StreamWriteBytes(s, x.data(), x.size()));
}

// Writes one of two layouts for the occupied slots. References have a Word count, then slot and
// path for each bank; embedded banks have a Cardinal count, then slot, bare file name and image.
// ReadSamplerPart must be told the same choice, since nothing in this section says which layout it
// is.
bool WriteSamplerPart(TStream& s, TSampler* sampler, bool embedded, std::string& error) {
  std::vector<Integer> used;
  if (sampler)
    for (Integer b = 0; b < kSamplerBankSlots; ++b)
      if (sampler->BankAt(b)) used.push_back(b);
  if (!embedded) {
    bool ok = StreamWriteWord(s, Word(used.size()));
    for (Integer b : used) ok = ok && StreamWriteWord(s, Word(b)) && StreamWriteShortString(s, sampler->BankAt(b)->Path);
    return ok;
  }
  // The image writer is needed only when there is a bank to embed, so with an empty sampler a
  // ".cmw" can be saved without it and holds a count of zero.
  if (!used.empty() && !GBankIO.WriteBankImage) {
    error = "The sample banks cannot be embedded in this build . Save the project as .cmc instead .";
    return false;
  }
  bool ok = StreamWriteCardinal(s, Cardinal(used.size()));
  for (Integer b : used) {
    std::string name = std::filesystem::path(sampler->BankAt(b)->Path).filename().string();
    ok = ok && StreamWriteWord(s, Word(b)) && StreamWriteShortString(s, name) && GBankIO.WriteBankImage(*sampler, b, s);
  }
  return ok;
}

}  // namespace

// Builds and compresses everything in memory before touching the disk. With final false the song's
// own file name and times are left alone, which is what lets Autosave write copies under other
// names. On false the reason is in error, when the caller gave one.
bool TSequencer::SaveToFile(const std::string& fileName, bool final, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  // The header holds these in 16 bits. Without the check a bar number of 40000 would be cut to a
  // SmallInt and come back as -25536.
  if (FSelTop < -32768 || FSelTop > 32767 || FSelBottom < -32768 || FSelBottom > 32767 || FLeftBar < -32768 ||
      FLeftBar > 32767 || FRightBar < -32768 || FRightBar > 32767)
    return fail("The selection of the song is out of range .");
  const Double now = ProjectNow();
  // The stored total plus the days since the start mark: 0.5 already counted and a mark set 0.25
  // days ago give 0.75.
  const Double editTime = FEditingTime + (now - FStartMark);
  TMemoryStream body;
  std::string part;
  // No application lock over the whole save: the render would wait on it
  // for as long as the song takes to write. The song's lists, the sampler's
  // banks and the settings change only on this (the GUI) thread, which is
  // the one reading them here; the other threads only read them. What the
  // render and the MIDI input change, the cards' state, the rack copies
  // under a short lock of its own.
  bool ok = WriteHeader(body, *this, editTime, now);
  for (const ShortString& t : FSongInfo) ok = ok && StreamWriteShortString(body, t);
  ok = ok && StreamWriteCharArray(body, FSongData) && WriteProjSettings(body, FProjSettings);
  // The repository block's length counts its own four bytes.
  const Int64 at = body.Position();
  // The length is not known until the repository is written, so a zero holds its place and is
  // overwritten below. A repository of 100 bytes ends up with the length 104, and the position
  // then returns to the end for the tracks.
  ok = ok && StreamWriteInteger(body, 0) && WriteAudioFiles(body, *FAudioFiles);
  const Int64 end = body.Position();
  ok = ok && body.SetPosition(at) && StreamWriteInteger(body, Integer(end - at)) && body.SetPosition(end);
  ok = ok && StreamWriteInteger(body, FTracks->Count());
  for (Integer i = 0; ok && i < FTracks->Count(); ++i) ok = WriteTrack(body, *FTracks->GetTrack(i));
  ok = ok && StreamWriteInteger(body, FTempoList->Count());
  for (Integer i = 0; ok && i < FTempoList->Count(); ++i) ok = WritePackedEvent(body, *FTempoList->Event(i));
  ok = ok && StreamWriteInteger(body, FMeterKeys->Count());
  for (Integer i = 0; ok && i < FMeterKeys->Count(); ++i) ok = StreamWriteMeterKey(body, *FMeterKeys->GetRecord(i));
  ok = ok && StreamWriteInteger(body, FMarkers->Count());
  for (Integer i = 0; ok && i < FMarkers->Count(); ++i) ok = StreamWriteMarker(body, *FMarkers->GetMarker(i));
  ok = ok && StreamWriteInteger(body, FSysXBanks->Count());
  for (Integer i = 0; ok && i < FSysXBanks->Count(); ++i) ok = StreamWriteSysXBank(body, *FSysXBanks->GetBank(i));
  // This part brings its own error text, so it returns at once instead of falling through to the
  // general message below.
  if (ok && !WriteSamplerPart(body, FSampler, ExtensionOf(fileName) == "cmw", part)) return fail(part);
  // Without a rack a default configuration is still written, because the loader expects the
  // section to be there.
  TSynthConfig config = FSynthMaster ? FSynthMaster->BuildConfig() : TSynthConfig();
  ok = ok && WriteSynthConfig(body, config) && FSoundFonts->WriteToStream(body);
  // Bytes that followed the known sections when the song was loaded; they must stay last, as the
  // loader takes everything after the sound fonts as trailing.
  ok = ok && (FTrailingBytes.empty() || StreamWriteBytes(body, FTrailingBytes.data(), FTrailingBytes.size()));
  if (!ok) return fail("The project could not be written .");
  // What the reader would refuse is not written.
  if (body.Size() > ProjectBodyLimit(fileName))
    return fail("The project \"" + fileName + "\" is too large to be saved : its data comes to " +
                std::to_string(body.Size() >> 20) + " MB , more than the " +
                std::to_string(ProjectBodyLimit(fileName) >> 20) + " MB a project file holds .");

  std::vector<Byte> packed;
  if (!CompressBody(body.Data(), packed)) return fail("The project could not be compressed .");
  TMemoryStream file;
  // The head stays uncompressed so the loader can check signature and version, and the packed
  // length, before it unpacks anything.
  ok = StreamWriteSignature(file, kSignatureSong) && StreamWriteVersion(file) && StreamWriteByte(file, 1) &&
       StreamWriteInteger(file, Integer(packed.size())) && StreamWriteBytes(file, packed.data(), packed.size());
  // Through a temporary file beside the target: the old project stays
  // whole until the new one is.
  if (!ok || !file.SaveToFile(fileName)) return fail("The project \"" + fileName + "\" could not be saved .");
  // The total and the mark move together. If only the total grew, the next save would add the same
  // stretch of time again. This waits until the file is in place, so a failed save changes none of
  // them.
  if (final) {
    FEditingTime = editTime;
    FStartMark = now;
    FSavedTime = now;
    FFileName = fileName.substr(0, kShortStringMax);
  }
  return true;
}

namespace {

// Reads one track in WriteTrack's order into t, which may be left half filled on failure and is
// then thrown away by the caller. oldInputs drops the stored input settings, and transposeUp
// raises the notes of synth tracks.
bool ReadTrack(TStream& s, TSequencerTrack& t, bool oldInputs, bool transposeUp, std::string& error) {
  SmallInt number = 0, port = 0, bank = 0, patch = 0, channel = 0, volume = 0, pan = 0, transpose = 0, velAdd = 0,
           inChannel = 0;
  ShortString name;
  Byte type = 0, mute = 0, solo = 0, drum = 0, selected = 0, inOn = 0;
  Integer timeAdd = 0, inPort = 0, count = 0, extension = 0;
  if (!(StreamReadSmallInt(s, number) && StreamReadShortString(s, name) && StreamReadByte(s, type) &&
        StreamReadSmallInt(s, port) && StreamReadSmallInt(s, bank) && StreamReadSmallInt(s, patch) &&
        StreamReadSmallInt(s, channel) && StreamReadSmallInt(s, volume) && StreamReadSmallInt(s, pan) &&
        StreamReadSmallInt(s, transpose) && StreamReadInteger(s, timeAdd) && StreamReadSmallInt(s, velAdd) &&
        StreamReadByte(s, mute) && StreamReadByte(s, solo) && StreamReadByte(s, drum) && StreamReadByte(s, selected) &&
        StreamReadInteger(s, inPort) && StreamReadByte(s, inOn) && StreamReadSmallInt(s, inChannel) &&
        StreamReadBytes(s, t.ReservedBytes.data(), t.ReservedBytes.size()) && StreamReadInteger(s, count)))
    return error = "a track is cut short", false;
  // Only the upper bound is an error here. A number of 0 or less still has to be read to its end
  // so the next track starts at the right byte; the caller then drops the track.
  if (number > kMaxTracks) return error = "a track number " + std::to_string(number) + " is above 1024", false;
  if (type > ttMixer) return error = "track " + std::to_string(number) + " has an unknown type", false;
  // A packed event takes at least its eight size bytes.
  if (count < 0 || Int64(count) * 8 > s.Remaining())
    return error = "the event count of track " + std::to_string(number) + " is damaged", false;
  t.RenumberSilently(number);
  // The header is taken as stored, without the change events of the
  // setters (nothing is wired to the image's tracks).
  t.SetOnTrackChange(nullptr);
  t.SetName(name);
  t.SetTrackType(TTrackType(type));
  t.SetPort(port), t.SetBank(bank), t.SetPatch(patch), t.SetChannel(channel), t.SetVolume(volume);
  t.SetPan(pan), t.SetTransPose(transpose), t.SetTimeAdd(timeAdd), t.SetVelAdd(velAdd);
  t.SetMute(mute), t.SetSolo(solo), t.SetDrumTrack(drum);
  t.Selected = selected;
  // The input fields were read above in either case to keep the stream in step; for old files only
  // their values are replaced by zero.
  t.SetInPort(oldInputs ? 0 : inPort);
  t.SetInOn(oldInputs ? 0 : inOn);
  t.SetInChannel(oldInputs ? 0 : inChannel);
  for (Integer i = 0; i < count; ++i) {
    // The record belongs to this loop until Add hands it to the track's list, so the failure path
    // has to free it here.
    TEventRecord* e = NewEventRecord();
    if (!ReadPackedEvent(s, *e, error)) {
      FreeEventRecord(e);
      error = "track " + std::to_string(number) + ": " + error;
      return false;
    }
    // Note-on and note-off events move together, so that each pair keeps the same pitch: 60
    // becomes 72 in both. Other event kinds keep Data1, where it need not be a pitch.
    if (transposeUp && type == ttSynth && (e->Kind == ekNoteOn || e->Kind == ekNoteOff)) e->Data1 += 12;
    t.Events()->Add(e);
  }
  // Kept for the next save: another version's additions to the track.
  if (!StreamReadInteger(s, extension) || extension < 0 || Int64(extension) > s.Remaining())
    return error = "track " + std::to_string(number) + " is cut short", false;
  t.ExtensionBytes.resize(size_t(extension));
  if (extension > 0 && !StreamReadBytes(s, t.ExtensionBytes.data(), size_t(extension)))
    return error = "track " + std::to_string(number) + " is cut short", false;
  // Set after the setters and the event loop, so that nothing those did to these fields is carried
  // into the loaded song.
  t.NoteOffsStale = 1;
  t.PlayIndex = 0;
  t.FChanged = 0;
  return true;
}

// Reads a section's count and refuses one that the remaining bytes could not hold, before any loop
// trusts it. With 1000 bytes left and a minimum of 46, 21 entries (966 bytes) pass and 22 (1012)
// do not. The product is taken in Int64 because a large count would overflow an Integer.
bool ReadCountOf(TStream& s, Integer& count, Int64 minBytes, const char* what, std::string& error) {
  if (!StreamReadInteger(s, count)) return error = std::string("the ") + what + " are cut short", false;
  if (count < 0 || Int64(count) * minBytes > s.Remaining())
    return error = std::string("the count of ") + what + " " + std::to_string(count) + " is damaged", false;
  return true;
}

// The counterpart of WriteSamplerPart. References are only collected, to be opened after the song
// has been replaced, while embedded banks are unpacked into a sampler of the image's own, so the
// live sampler is not touched while the file may still turn out to be damaged.
bool ReadSamplerPart(TStream& s, TProjectImage& img, std::string& error) {
  if (!img.Embedded) {
    Word count = 0;
    if (!StreamReadWord(s, count) || Int64(count) * 5 > s.Remaining() || count > kSamplerBankSlots)
      return error = "the sample bank references are damaged", false;
    for (Word i = 0; i < count; ++i) {
      Word slot = 0;
      ShortString path;
      if (!StreamReadWord(s, slot) || !StreamReadShortString(s, path) || slot >= kSamplerBankSlots)
        return error = "a sample bank reference is damaged", false;
      // Turns backslashes into forward slashes, so that a path saved with either separator can be
      // opened and compared in one form.
      std::replace(path.begin(), path.end(), '\\', '/');
      img.BankRefs.emplace_back(slot, path);
    }
    return true;
  }
  Cardinal count = 0;
  if (!StreamReadCardinal(s, count) || count > Cardinal(kSamplerBankSlots))
    return error = "the embedded sample banks are damaged", false;
  if (count > 0 && !GBankIO.ReadBankImage)
    return error = "the project embeds sample banks, which this build cannot read", false;
  // Created even for a count of zero. LoadFromMemory tests this pointer, so a ".cmw" without banks
  // still replaces what the sampler held, with nothing.
  img.EmbeddedBanks = std::make_unique<TSampler>();
  for (Cardinal i = 0; i < count; ++i) {
    Word slot = 0;
    ShortString name;
    if (!StreamReadWord(s, slot) || !StreamReadShortString(s, name) || slot >= kSamplerBankSlots)
      return error = "an embedded sample bank is damaged", false;
    // No length stands in front of an image, so the reader must stop exactly at its end for the
    // next slot number to be found.
    if (!GBankIO.ReadBankImage(*img.EmbeddedBanks, slot, name, s))
      return error = "the embedded sample bank \"" + name + "\" is damaged", false;
  }
  return true;
}

}  // namespace

bool TSequencer::LoadFromFile(const std::string& fileName, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  TMemoryStream file;
  if (!file.LoadFromFile(fileName)) return fail("The project file \"" + fileName + "\" cannot be read .");
  return LoadFromMemory(std::move(file.Data()), fileName, error);
}

// Works in two stages: everything is read and checked into a TProjectImage, and only then is
// playback stopped and the live song replaced. Up to that point a return of false leaves the song
// as it was. False with an empty error means the user declined to open a newer file, and
// LoadProject then shows no message. The file name is needed even for bytes in memory, as its
// extension selects the size limit and the sampler layout.
bool TSequencer::LoadFromMemory(std::vector<Byte> bytes, const std::string& fileName, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  auto damaged = [&](const std::string& why) {
    return fail("The project file \"" + fileName + "\" is damaged : " + why + " .");
  };
  TMemoryStream file(std::move(bytes));
  std::string signature, version;
  if (!StreamReadSignature(file, signature) || signature != kSignatureSong) return fail(fileName + kInvalidProjectText);
  Log("TSEQUENCER : CHECKED HEADER");
  if (!StreamReadVersion(file, version)) return damaged("the head is cut short");
  if (CompareVersions(version, kCurrentVersion) > 0 &&
      !ShowConfirmation("The file you are trying to load is from version " + version + "\r\nThis is version " +
                        std::string(kCurrentVersion) +
                        "\r\nThe file might not load correctly , do you want to try anyway ?"))
    return fail("");
  bool transposeUp = false;
  // Asked for files up to and including this version; the answer is passed to ReadTrack, which
  // changes the notes as they are read.
  if (CompareVersions(version, kVersion1_01) <= 0)
    transposeUp = ShowConfirmation(
        "You are loading a project that was created with version + AF_Version1x01,the note event pitches will all "
        "be transposed by 12 . Press cancel to leave them as they are.Make a backup now if you are unsure . See "
        "readme.txt");
  Byte flag = 0;
  Integer packedSize = 0;
  if (!StreamReadByte(file, flag) || !StreamReadInteger(file, packedSize)) return damaged("the head is cut short");
  // Compared with what is left in the file, so the unpacking below cannot read past the end of the
  // buffer.
  if (packedSize < 0 || packedSize > file.Remaining()) return damaged("the body is cut short");
  Log("TSEQUENCER : BEFORE UNZIP");
  // Counted before it is unpacked: a small file that would unpack to more
  // than any project holds is refused without taking the memory.
  const Int64 bodyLimit = ProjectBodyLimit(fileName);
  // The result has three meanings: above the limit is too large, below zero is a stream that does
  // not unpack, and anything else is the exact size to reserve.
  const Int64 bodySize = InflatedSize(file.Memory() + file.Position(), size_t(packedSize), bodyLimit);
  if (bodySize > bodyLimit)
    return fail("The project file \"" + fileName + "\" is too large : its body unpacks to more than " +
                std::to_string(bodyLimit >> 20) + " MB , more than a project holds .");
  if (bodySize < 0) return damaged("its compressed body does not unpack");
  // The size is known now: the body is unpacked once more, into place.
  std::vector<Byte> bodyBytes;
  bodyBytes.reserve(size_t(bodySize));
  if (!InflateAppend(file.Memory() + file.Position(), size_t(packedSize), bodyBytes, bodyLimit))
    return damaged("its compressed body does not unpack");
  // Drops the packed copy, which is no longer needed, so that it does not take memory beside the
  // unpacked body. It must stay after InflateAppend, which reads from it.
  file.Clear();
  Log("TSEQUENCER : UNZIPPED OK");
  TMemoryStream body(std::move(bodyBytes));

  TProjectImage img(this);
  // The same test as in SaveToFile. The body does not record the layout itself, so a project has
  // to be loaded under the extension it was saved with.
  img.Embedded = ExtensionOf(fileName) == "cmw";
  Byte h[kProjectHeaderSize];
  if (!StreamReadBytes(body, h, sizeof h)) return fail(kNotAProjectText);
  if (h[0] != 8 || std::memcmp(h + 1, kSignatureSong.data(), 8) != 0) return fail(kNotAProjectText);
  auto getDouble = [&](size_t at) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(h[at + size_t(i)]) << (8 * i);
    return std::bit_cast<Double>(bits);
  };
  img.TPQN = GetLE16(h + 10);
  // The value comes from an unsigned 16-bit field, so zero is the one case this can catch.
  if (img.TPQN <= 0) return damaged("its timebase is 0");
  img.Left = Integer(GetLE32(h + 12));
  img.Right = Integer(GetLE32(h + 16));
  img.SelTop = SmallInt(GetLE16(h + 20));
  img.SelBottom = SmallInt(GetLE16(h + 22));
  img.LeftBar = SmallInt(GetLE16(h + 24));
  img.RightBar = SmallInt(GetLE16(h + 26));
  img.EditTime = getDouble(32);
  img.Created = getDouble(40);
  img.Saved = getDouble(48);
  img.Version.assign(reinterpret_cast<const char*>(h + 56), 4);
  img.TempoPercent = GetLE16(h + 60);
  img.Loop = h[62];
  img.Transpose = SmallInt(GetLE16(h + 64));
  img.DrumsExempt = h[66];
  img.VelocityPercent = GetLE16(h + 68);
  if (img.Transpose < -128 || img.Transpose > 127) return damaged("its global transpose is out of range");
  if (img.TempoPercent == 0) return damaged("its tempo percentage is 0");

  for (ShortString& t : img.Info)
    if (!StreamReadShortString(body, t)) return damaged("the song texts are cut short");
  // Starts from the open song's settings, so a field that ReadProjSettings does not set keeps its
  // present value.
  img.Settings = FProjSettings;
  if (!StreamReadCharArray(body, img.Data) || !ReadProjSettings(body, img.Settings))
    return damaged("the project settings are cut short");
  // The bar list is built from this count: a damaged one would take the
  // memory, or open a song of millions of empty bars.
  if (img.Settings.NumBars < 0 || img.Settings.NumBars > kMaxBarCount)
    return damaged("its bar count " + std::to_string(img.Settings.NumBars) + " is beyond " +
                   std::to_string(kMaxBarCount));
  Log(" TSEQUENCER : AFTER PROJ SETTINGS");
  // For files older than this version these fields get fixed values, whatever was read for them.
  // It comes after the read so that it has the last word.
  if (CompareVersions(version, kVersion1_11) < 0) {
    TProjSettings& p = img.Settings;
    p.ClockSource = 0, p.SmpteFormat = 3, p.SmpteOffset = 0, p.BufferResolution = 1, p.ThruMode = 2;
    p.ThruPort = 0, p.ThruChannel = 0, p.ThruTranspose = 0, p.ThruVelocity = 0, p.AudioOutEnabled = 1;
    p.StopAfterBeats = 16;
  }
  // The length is measured from its own first byte, so a block at 1000 with length 104 ends at
  // 1104. If the reader stops earlier, the position is moved to that end, which steps over entries
  // it does not know. A length of zero means no repository content follows.
  const Int64 blockAt = body.Position();
  Integer blockLength = 0;
  if (!StreamReadInteger(body, blockLength) || blockLength < 0 || blockLength - 4 > body.Remaining())
    return damaged("the audio repository is cut short");
  if (blockLength != 0) {
    if (!ReadAudioFiles(body, *img.Repository)) return damaged("the audio repository is damaged");
    if (body.Position() < blockAt + blockLength) body.SetPosition(blockAt + blockLength);
  }
  body.ClearFailed();

  Log("TSEQUENCER : BEFORE TRACKS");
  std::string why;
  Integer count = 0;
  // A track takes at least 46 bytes with no name and no events.
  if (!ReadCountOf(body, count, 46, "tracks", why)) return damaged(why);
  // This test includes version 1.11 itself, unlike the one for the settings above: such a file
  // keeps its stored settings but has its track inputs cleared.
  const bool oldInputs = CompareVersions(version, kVersion1_11) <= 0;
  for (Integer i = 0; i < count; ++i) {
    // The unique_ptr owns the track until release passes it to the list, so an error, or the
    // continue for a dropped track, frees it.
    auto t = std::make_unique<TSequencerTrack>(img.Tracks.get());
    if (!ReadTrack(body, *t, oldInputs, transposeUp, why)) return damaged(why);
    if (t->TrackNUmber() <= 0) continue;  // tracks numbered 0 or less are dropped
    if (img.Tracks->FindTrack(t->TrackNUmber())) return damaged("track " + std::to_string(t->TrackNUmber()) + " is stored twice");
    img.Tracks->Add(t.release());
  }
  // The file's order need not follow the track numbers, so the list is sorted once after the last
  // track is in.
  img.Tracks->SortByNumber();
  Log("TSEQUENCER : GOT TRACKS");
  if (!ReadCountOf(body, count, 8, "tempo events", why)) return damaged(why);
  for (Integer i = 0; i < count; ++i) {
    TEventRecord* e = NewEventRecord();
    if (!ReadPackedEvent(body, *e, why)) {
      FreeEventRecord(e);
      return damaged("tempo map: " + why);
    }
    img.Tempo->Add(e);
  }
  // A tempo of 0 or less would be divided by: EnsureStartTempo drops it.
  img.Tempo->EnsureStartTempo();
  Log("TSEQUENCER : GOT TEMPOS");
  // Each record has a fixed size, so the check on the count is exact rather than a lower bound.
  if (!ReadCountOf(body, count, Int64(kMeterKeyRecordSize), "meter and key changes", why)) return damaged(why);
  for (Integer i = 0; i < count; ++i) {
    TMeterKeyRecord r;
    if (!StreamReadMeterKey(body, r)) return damaged("a meter and key change is cut short");
    // A zero numerator or unit, or a unit beyond 64, gives bars no length.
    if (r.Bar < 1 || r.BeatsPerBar == 0 || r.BeatUnit == 0 || r.BeatUnit > 64) continue;
    img.MeterKeys->AddRecord(r);
  }
  // Both steps come after the loop: the records may be stored out of order, and the one for the
  // first bar may have been among those skipped above.
  img.MeterKeys->SortByBar();
  img.MeterKeys->EnsureFirstBar();
  Log("TSEQUENCER : GOT METERKEY");
  if (!ReadCountOf(body, count, 19, "markers", why)) return damaged(why);
  for (Integer i = 0; i < count; ++i) {
    TMarkerRecord r;
    if (!StreamReadMarker(body, r)) return damaged("a marker is cut short");
    // The marker goes into the image's list, not the song's. Reserved is copied separately, since
    // AddMarkerRecord takes only tick and name, and without it the next save would lose those
    // bytes.
    AddMarkerRecord(r.Tick, r.Name, img.Markers.get())->Reserved = r.Reserved;
  }
  Log("TSEQUENCER : GOT MARKERS");
  if (!ReadCountOf(body, count, 23, "SysEx banks", why)) return damaged(why);
  for (Integer i = 0; i < count; ++i) {
    TSysXBank b;
    if (!StreamReadSysXBank(body, b)) return damaged("a SysEx bank is damaged");
    img.SysX->AddBank(b);
  }
  if (!ReadSamplerPart(body, img, why)) return damaged(why);
  Log("TSEQUENCER : GOT SAMPLER");
  if (!ReadSynthConfig(body, img.RackConfig, why)) return damaged("the rack configuration: " + why);
  if (!img.SoundFonts.ReadFromStream(body, &why)) return damaged(why);
  // Nothing of this version follows; what another wrote there is kept.
  std::vector<Byte> trailing(body.Memory() + body.Position(), body.Memory() + body.Size());

  // Everything read: the song takes the image.
  if (FPlaying.load()) Stop();
  {
    // Both locks are held for the whole exchange, so a thread that takes either one sees the old
    // song or the new one and no mixture. Code that needs both must take FTickLock first, as here,
    // or two threads could wait on each other for ever.
    std::lock_guard<std::mutex> idle(FTickLock);
    std::lock_guard<TAppMutex> song(AppLock);
    TakeSongLists(img.Tracks, img.Tempo, img.MeterKeys, img.Markers);
    // After the swap the image holds the old banks, which are freed when the function ends and the
    // locks have long been released.
    std::swap(FSysXBanks, img.SysX);
    FAudioFiles->TakeEntries(*img.Repository);
    FRecordBuffer->Clear();
    FTPQN = img.TPQN;
    FLoopStart = img.Left;
    FLoopEnd = img.Right;
    FSelTop = img.SelTop, FSelBottom = img.SelBottom, FLeftBar = img.LeftBar, FRightBar = img.RightBar;
    FTempoPercentage = img.TempoPercent;
    FLoopOn = img.Loop != 0;
    FEditingTime = img.EditTime;
    FCreationTime = img.Created;
    FSavedTime = img.Saved;
    FFileVersion = img.Version;
    FTrailingBytes = std::move(trailing);
    SetVelocityScale(img.VelocityPercent);
    FDrumsExempt = img.DrumsExempt;
    // The editing time from the file is the total so far; counting for this session starts now.
    FStartMark = ProjectNow();
    FFileName = fileName.substr(0, kShortStringMax);
    FSongInfo = img.Info;
    FSongData = img.Data;
    FProjSettings = img.Settings;
    // Run last under the locks, once the new tracks, tempo list, timebase and tempo percentage are
    // all in place.
    RefreshSoloState();
    RecalcTempoMap();
  }
  SetGlobalTranspose(img.Transpose);
  // The file is whole: the banks of the old song go now when the settings
  // say so, not before (a damaged file changes nothing).
  ClearSamplerOnNewSong();
  // A ".cmw" carries its banks: they replace every bank the sampler held.
  if (FSampler && img.EmbeddedBanks) FSampler->InstallBanks(*img.EmbeddedBanks);
  if (FSampler) {
    // For a ".cmc" only, as a ".cmw" fills no references. A slot that already holds a bank from
    // the same path is not read again, which can happen when the settings keep the sampler's banks
    // across songs.
    for (auto& [slot, path] : img.BankRefs) {
      TSamplerBank* held = FSampler->BankAt(slot);
      if (held && SameText(held->Path, path)) continue;
      bool loaded = GBankIO.LoadBankFile && GBankIO.LoadBankFile(*FSampler, slot, path);
      if (!loaded) {
        // Without its file the slot keeps the reference for the next save.
        std::lock_guard<TAppMutex> banks(AppLock);
        // Allocates an empty bank that carries just the path. WriteSamplerPart goes by occupied
        // slots, so without it the reference would vanish at the next save.
        FSampler->AllocateBank(slot);
        FSampler->FSlots[slot].Used = 1;
        if (TSamplerBank* b = FSampler->BankAt(slot)) b->Path = path;
      }
    }
  }
  // The rack frees every card it held: no track may keep a handle across
  // it, so the tracks find their cards by ID in the new rack before anything
  // asks a track for its card.
  if (FSynthMaster) FSynthMaster->ApplyConfig(img.RackConfig);
  // A card whose stored ID a link cannot hold gets a new one: its synth
  // tracks follow it there, as its links do.
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    if (t && t->TrackType() == ttSynth) {
      // Synth tracks name their card by the port number. AppliedCardID gives the ID the card has
      // after ApplyConfig, and SetPort is called only where that differs.
      const Integer id = AppliedCardID(img.RackConfig, t->Port());
      if (id != t->Port()) t->SetPort(static_cast<SmallInt>(id));
    }
  }
  // Must follow the loop above, which still looks up IDs in this configuration.
  TSynth::FreeSynthConfig(img.RackConfig);
  // Done after the ports are corrected, so that the tracks look for their cards under the final
  // IDs.
  FTracks->ResolveCards();
  // The old fonts go first, so a slot that is empty in the file ends up empty here too. The live
  // list gets copies, as the image keeps its own until it is destroyed.
  FSoundFonts->ClearAll();
  for (Integer s = 0; s < kSoundFontSlots; ++s)
    if (TSoundFontBank* b = img.SoundFonts.GetBank(s)) FSoundFonts->SetBank(std::make_unique<TSoundFontBank>(*b));
  FAudioFiles->RefreshEntries();
  FTracks->UpdateAllAudioFileEvents();
  Log("TSEQUENCER : END OF FILE READ : ALL OK!");
  return true;
}

// Brings everything that depends on the song up to date after LoadFromFile has replaced it. The
// bars are rebuilt first, even when their number already fits, because the meter changes are new.
// Listeners are told last, the broadcast before OnSongLoaded, so they find the refreshed state.
void TSequencer::SongLoaded() {
  FModified = false;
  FUntitled = false;
  // The project's length is part of its settings: a song saved with 300
  // bars opens with 300, whatever the song before it had.
  if (FProjSettings.NumBars > 0 && FProjSettings.NumBars != FBars->Count())
    SetBarCount(FProjSettings.NumBars);
  else
    RebuildBars(FBars.get(), FMeterKeys.get(), this);
  SendTimeInfoAt(0);
  FAudioFiles->FindMissingFiles();
  FAudioFiles->RefreshEntries();
  Locate(false, Single(FMainPos->Tick));
  FTracks->RefreshAll();
  TracksChanged();
  UpdateAutoStopTick();
  FControls->Broadcast(kNoticeSongLoaded);
  if (OnSongLoaded) OnSongLoaded(this);
}

// Opens a project on the user's behalf. The engine client is paused only around the read, and is
// resumed on failure as well as success before a message is shown or SongLoaded runs. A missing
// file is reported before the engine is paused at all.
bool TSequencer::LoadProject(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    ShowErrorMessage("The project file \"" + fileName + "\" does not exist .");
    return false;
  }
  if (FEngine) FEngine->PauseClient();
  std::string error;
  bool ok = LoadFromFile(fileName, &error);
  if (FEngine) FEngine->ResumeClient();
  if (!ok) {
    if (!error.empty()) ShowErrorMessage(error);
    return false;
  }
  SongLoaded();
  return true;
}

// Writes the banks first and gives up if that fails, so the project file is not written with
// references that could not be met. The song is marked unmodified only after SaveToFile succeeds,
// so a failed save still leaves the changes marked.
bool TSequencer::SaveProject(const std::string& fileName) {
  std::string error;
  // A ".cmc" refers to its banks by file: a bank that exists only in
  // memory gets its file first, or the project would name one that is not
  // there and play silent when it is opened again.
  if (FSampler && ExtensionOf(fileName) != "cmw" && !SaveBanksForProject(*FSampler, fileName, &error)) {
    if (!error.empty()) ShowErrorMessage(error);
    return false;
  }
  // The song plays on while it is saved.
  bool ok = SaveToFile(fileName, true, &error);
  if (!ok) {
    ShowErrorMessage(error);
    return false;
  }
  FModified = false;
  FUntitled = false;
  return true;
}

// The first instance uses "autosave.cmc" and the third "autosave3.cmc". The directory is joined as
// plain text, so it must already end in a separator.
std::string TSequencer::AutosaveFileName() const {
  // Every open project has its own file, so no song overwrites another's.
  std::string dir = AppDir.empty() ? GetAppDir() : AppDir;
  return dir + (FInstance <= 1 ? std::string("autosave.cmc") : "autosave" + std::to_string(FInstance) + ".cmc");
}

namespace {

// A bank whose own file does not hold what the sampler holds (never saved,
// or changed since) is written beside the autosave, and the autosave names
// that copy: reopened, it plays what was playing. The banks keep their own
// paths and marks; only the autosave's references are redirected.
class TAutosaveBanks {
 public:
  // The constructor redirects the paths and the destructor puts them back, so the object has to
  // outlive the saves that should see the copies. For "autosave.cmc" the bank in slot 2 goes to
  // "autosave bank2.wbf" in the same folder.
  TAutosaveBanks(TSampler* sampler, const std::string& autosaveFile) : FSampler(sampler) {
    if (!FSampler) return;
    const std::filesystem::path base(autosaveFile);
    for (Integer b = 0; b < kSamplerBankSlots; ++b) {
      TSamplerBank* bank = FSampler->BankAt(b);
      if (!bank || !(bank->Modified || bank->Untitled || BankHasNoFile(*bank))) continue;
      const std::string copy =
          (base.parent_path() / (base.stem().string() + " bank" + std::to_string(b) + ".wbf")).string();
      // The image is built and written before the lock is taken; the lock covers just the change
      // of path, so other threads do not wait for the disk.
      TMemoryStream image;
      // A bank that cannot be written keeps its own reference.
      if (!GBankIO.WriteBankImage || !GBankIO.WriteBankImage(*FSampler, b, image) || !image.SaveToFile(copy)) continue;
      std::lock_guard<TAppMutex> lock(AppLock);
      // The old path is recorded before it is overwritten, and only for banks that were
      // redirected, so the destructor restores exactly those.
      FKept.emplace_back(b, bank->Path);
      bank->Path = copy.substr(0, kShortStringMax);
    }
  }
  // Each bank is looked up again by slot rather than through a kept pointer, so one that has gone
  // is passed over. Without a sampler FKept is empty and FSampler is not used.
  ~TAutosaveBanks() {
    std::lock_guard<TAppMutex> lock(AppLock);
    for (const auto& [b, path] : FKept)
      if (TSamplerBank* bank = FSampler->BankAt(b)) bank->Path = path;
  }
  // A copy would restore the same paths a second time when it was destroyed.
  TAutosaveBanks(const TAutosaveBanks&) = delete;
  TAutosaveBanks& operator=(const TAutosaveBanks&) = delete;

 private:
  TSampler* FSampler;
  std::vector<std::pair<Integer, ShortString>> FKept;
};

}  // namespace

// Writes the autosave and, on request, a second copy beside the project. Both saves pass final as
// false, so the song keeps its file name and times. The banks object is declared before them and
// lives to the end of the function, so both files refer to the copied banks.
bool TSequencer::Autosave(bool secondCopy) {
  std::string error;
  const std::string file = AutosaveFileName();
  TAutosaveBanks banks(FSampler, file);
  SaveToFile(file, false, &error);
  // An untitled song has no folder to put a copy in. Otherwise "Song.cmw" gives "Autosave
  // Song.cmw", and keeping the extension keeps the choice of embedded banks.
  if (secondCopy && !FUntitled) {
    std::filesystem::path p(FFileName);
    SaveToFile((p.parent_path() / ("Autosave " + p.filename().string())).string(), false, &error);
  }
  return true;
}

// Resets the open sequencer to a blank song. Clearing comes first, then the first meter and tempo
// entries that the later steps build on; the default settings must be loaded before the bar count
// is taken from them. The rack and the sampler are emptied only as the application's options say.
void TSequencer::NewSong() {
  FSoloOn = false;
  ClearSong();
  FMeterKeys->EnsureFirstBar();
  FTempoList->EnsureStartTempo();
  FFileName = "Untitled";
  ResetTransport();
  SetTempoPercentage(100);
  FCreationTime = FSavedTime = FStartMark = ProjectNow();
  FEditingTime = 0;
  FLoopStart = 0;
  // The loop covers four times the timebase and its end is inclusive: with a timebase of 480 it
  // runs from 0 to 1919.
  FLoopEnd = 4 * FTPQN - 1;
  ClearSongTexts();
  FSongInfo[1] = "1.0";
  FUntitled = true;
  FModified = false;
  FSoundFonts->LoadDefaultBanks();
  LoadAuthorInfo();
  LoadDefaultProjectSettings(FProjSettings);
  // Default settings without a usable bar count fall back to the built-in one, so a blank song
  // does not open with no bars.
  SetBarCount(FProjSettings.NumBars > 0 ? FProjSettings.NumBars : kDefaultBarCount);
  TracksChanged();
  RecalcTempoMap();
  ClearRackOnNewSong();
  ClearSamplerOnNewSong();
  SendTimeInfoAt(0);
  UpdateAutoStopTick();
}
