// A MIDI file read into a new song: tracks and events, the tempo map, the
// meter and key changes and the markers. Everything is built apart from the
// song first; the song is replaced only when the whole file made sense, so
// a damaged file leaves the open song as it was.
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/midifile/mididata.h"
#include "sequencer/song/sequencer.h"

namespace {

class EMidiImport : public std::runtime_error {
 public:
  explicit EMidiImport(const std::string& What) : std::runtime_error(What) {}
};

// A song never grows past this many bars for an imported file; events
// beyond still import (the bar list only draws the time axis).
constexpr Integer kMaxImportBars = 100000;
// Nor past the bars its bytes can back: a delta time of four bytes reaches
// 2^28 ticks, so a file of a few bytes could ask for all of the above (and
// every one of them is a record the song builds). Beyond a new song's own
// bars a file gets one bar per byte: even a sparse real file (one note a
// bar takes eight bytes) stays below that.
constexpr Integer kImportBarsPerByte = 1;

struct TSignature {
  Integer Tick;
  bool Meter;  // a time signature, else a key signature
  Byte Numerator = 4, Denominator = 4;
  ShortInt Key = 0;
};

struct TMidiSongImage {
  Integer TPQN = kDefaultTPQN;
  std::unique_ptr<TSequencerTracks> Tracks;
  std::unique_ptr<TTempoList> Tempo;
  std::unique_ptr<TMeterKeys> MeterKeys;
  std::unique_ptr<TMarkers> Markers;
  Integer LastTick = 0;
  Integer BarCount = 1;
};

const Byte* MetaBytes(const TMidiTrackStream& track, const TMidiEvent& e, Byte& type) {
  if (e.Status != 0xFF || e.DataLength < 1) return nullptr;
  const Byte* b = track.EventBytes(e);
  if (b) type = b[0];
  return b;
}

// Ticks per quarter of the song: the division, or for an SMPTE division
// the ticks of one second (the song then runs at 60 BPM, so a tick keeps
// its length in real time).
Integer SongTimebase(Word division, bool& smpte) {
  smpte = (division & 0x8000) != 0;
  if (!smpte) {
    if (division == 0) throw EMidiImport("Invalid midi file : the division is 0 ticks per quarter note .");
    return division;
  }
  const Integer fps = -static_cast<int8_t>(division >> 8), perFrame = division & 0xFF;
  if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
    throw EMidiImport("Invalid midi file : unknown SMPTE frame rate " + std::to_string(fps) + " .");
  if (perFrame == 0) throw EMidiImport("Invalid midi file : the division is 0 ticks per frame .");
  // 29 stands for 29.97 drop-frame time: 30 frames a second near enough.
  return (fps == 29 ? 30 : fps) * perFrame;
}

// The song event of a channel message or of a meta event the song keeps.
bool ToSongEvent(const TMidiTrackStream& track, const TMidiEvent& m, TEventRecord& e) {
  e.Time = m.Time;
  e.Duration = 20;
  const Byte s = m.Status, d1 = m.Data[0] & 0x7F, d2 = m.Data[1] & 0x7F;
  if (s >= 0x80 && s < 0xF0) {
    e.Channel = SmallInt((s & 0x0F) + 1);
    switch (s & 0xF0) {
      case 0x80: e.Kind = ekNoteOff, e.Data1 = d1, e.Data2 = 0; break;
      case 0x90:
        e.Kind = d2 ? ekNoteOn : ekNoteOff;
        e.Data1 = d1;
        e.Data2 = d2;
        break;
      case 0xA0: e.Kind = ekKeyAftertouch, e.Data1 = d1, e.Data2 = d2; break;
      case 0xB0: e.Kind = ekController, e.Data1 = d1, e.Data2 = d2; break;
      case 0xC0: e.Kind = ekProgramChange, e.Data1 = 0, e.Data2 = d1; break;
      case 0xD0: e.Kind = ekChannelAftertouch, e.Data1 = d1, e.Data2 = 0; break;
      default: e.Kind = ekPitchBend, e.Data1 = 0, e.Data2 = d2 * 128 + d1 - 8192; break;
    }
    return true;
  }
  Byte type = 0;
  if (!MetaBytes(track, m, type)) return false;
  if (type != kMetaText && type != kMetaSMPTE && type != kMetaSequencerSpecific) return false;
  e.Kind = type;
  e.Channel = 16;
  return true;
}

// Tempo, time and key signatures of one track; values that cannot be
// converted refuse the file.
void CollectTimeEvents(const TMidiTrackStream& track, bool smpte, TTempoList& tempo,
                       std::vector<TSignature>& signatures) {
  for (Integer i = 0; i < track.EventCount(); ++i) {
    const TMidiEvent& e = *track.GetEvent(i);
    Byte type = 0;
    const Byte* b = MetaBytes(track, e, type);
    if (!b) continue;
    const Integer n = e.DataLength - 1;  // data bytes after the type
    if (type == kMetaTempo) {
      if (n < 3) throw EMidiImport("Damaged tempo event in midi file .");
      const Cardinal us = Cardinal(b[1]) << 16 | Cardinal(b[2]) << 8 | b[3];
      // Below 1 ms per quarter the tempo would be 60000 divided by 0.
      if (us < 1000) throw EMidiImport("Invalid tempo in midi file : less than 1000 microseconds per quarter note .");
      if (smpte) continue;  // SMPTE time does not follow the tempo
      TEventRecord* t = NewEventRecord();
      t->Kind = ekTempo;
      t->Time = e.Time;
      t->Duration = Integer(us / 1000);  // milliseconds per quarter until converted
      tempo.Add(t);
    } else if (type == kMetaTimeSignature) {
      if (n < 2) throw EMidiImport("Damaged time signature in midi file .");
      if (b[1] == 0 || b[2] > 7) throw EMidiImport("Invalid time signature in midi file .");
      TSignature s{e.Time, true};
      s.Numerator = b[1];
      s.Denominator = Byte(1u << b[2]);
      signatures.push_back(s);
    } else if (type == kMetaKeySignature) {
      if (n < 1) throw EMidiImport("Damaged key signature in midi file .");
      const auto sf = static_cast<int8_t>(b[1]);
      if (sf < -7 || sf > 7) throw EMidiImport("Invalid key signature in midi file .");
      TSignature s{e.Time, false};
      s.Key = sf;
      signatures.push_back(s);
    }
  }
}

// Length of a bar as the song's bar list makes it.
Int64 BarLength(Integer tpqn, Integer beats, Integer unit) {
  Integer perBeat = std::max(1, tpqn * 4 / unit);
  return Int64(perBeat) * beats;
}

// One record per distinct tick holding a signature, at the first bar that
// starts at or after it, with the meter and key in force there.
void BuildMeterKeys(std::vector<TSignature> sigs, Integer tpqn, TMeterKeys& list, Int64 lastTick, Int64 maxBars,
                    Integer& barCount) {
  std::stable_sort(sigs.begin(), sigs.end(), [](const TSignature& a, const TSignature& b) { return a.Tick < b.Tick; });
  // Meter changes in tick order, for walking the bars.
  std::vector<const TSignature*> meters;
  for (const TSignature& s : sigs)
    if (s.Meter) meters.push_back(&s);
  Int64 barStart = 0, bar = 1;
  size_t nextMeter = 0;
  Byte beats = 4, unit = 4;
  // Meter in force at a bar start: the latest change at or before it.
  auto takeMeterAt = [&](Int64 tick) {
    while (nextMeter < meters.size() && meters[nextMeter]->Tick <= tick) {
      beats = meters[nextMeter]->Numerator;
      unit = meters[nextMeter]->Denominator;
      ++nextMeter;
    }
  };
  takeMeterAt(0);
  // Number of the first bar starting at or after Tick (ticks ascend).
  auto barAt = [&](Int64 tick) -> Int64 {
    for (;;) {
      const Int64 length = BarLength(tpqn, beats, unit);
      const Int64 change = nextMeter < meters.size() ? meters[nextMeter]->Tick : INT64_MAX;
      if (tick <= change) return bar + (tick - barStart + length - 1) / length;
      // The bars of this meter run up to the first bar start at or after
      // the next change; the meter there is the one in force.
      const Int64 steps = (change - barStart + length - 1) / length;
      barStart += steps * length;
      bar += steps;
      takeMeterAt(barStart);
    }
  };

  Byte numerator = 4, denominator = 4;
  ShortInt key = 0;
  TMeterKeyRecord* previous = nullptr;
  for (size_t i = 0; i < sigs.size(); ++i) {
    const TSignature& s = sigs[i];
    if (s.Meter) numerator = s.Numerator, denominator = s.Denominator;
    else key = s.Key;
    if (i + 1 < sigs.size() && sigs[i + 1].Tick == s.Tick) continue;  // the last at a tick wins
    const Int64 number = barAt(s.Tick);
    TMeterKeyRecord r;
    r.Bar = Integer(std::min<Int64>(number, INT32_MAX));
    r.BeatsPerBar = numerator;
    r.BeatUnit = denominator;
    r.Key = Byte(key);
    // Two ticks that land on one bar: the later one holds what is in force
    // when the bar starts.
    if (previous && previous->Bar == r.Bar) *previous = r;
    else previous = list.AddRecord(r);
  }
  list.EnsureFirstBar();
  list.SortByBar();
  list.RemoveDuplicates();
  list.SortByBar();
  barCount = Integer(std::clamp<Int64>(barAt(lastTick) + 1, 1, maxBars));
}

void SetUpTrack(TSequencerTrack* t, SmallInt channel, SmallInt patch, const std::string& name) {
  t->SetTrackType(ttMidi);
  t->SetPort(1);
  t->SetBank(0);
  t->SetPatch(patch);
  t->SetChannel(channel);
  t->SetName(name.substr(0, kShortStringMax));
}

void BuildImage(TMidiData& midi, size_t fileSize, TSequencer* song, TMidiSongImage& img) {
  bool smpte = false;
  img.TPQN = SongTimebase(midi.Division(), smpte);
  img.Tracks = std::make_unique<TSequencerTracks>(song);
  img.Tempo = std::make_unique<TTempoList>(song);
  img.MeterKeys = std::make_unique<TMeterKeys>(song);
  img.Markers = std::make_unique<TMarkers>(song);

  std::vector<TSignature> signatures;
  for (Integer i = 0; i < midi.TrackCount(); ++i) {
    const TMidiTrackStream* t = midi.Track(i);
    CollectTimeEvents(*t, smpte, *img.Tempo, signatures);
    for (Integer j = 0; j < t->EventCount(); ++j) img.LastTick = std::max(img.LastTick, t->GetEvent(j)->Time);
  }

  // Which MIDI tracks bring events, and the song track of each event.
  const Word format = midi.Format();
  Integer firstTrack = format == 0 ? 0 : 1;
  if (format > 2) firstTrack = midi.TrackCount();  // no tracks
  std::array<TSequencerTrack*, 16> byChannel{};
  if (format == 0) {
    for (Integer i = 0; i < midi.TrackCount(); ++i) {
      const TMidiTrackStream* t = midi.Track(i);
      for (Integer j = 0; j < t->EventCount(); ++j) {
        Byte s = t->GetEvent(j)->Status;
        if (s < 0x80 || s >= 0xF0) continue;
        Integer c = s & 0x0F;
        if (!byChannel[size_t(c)]) {
          // Track n for MIDI channel n: the first rows of the track list,
          // where a one-channel file's notes are seen and edited at once.
          byChannel[size_t(c)] = img.Tracks->AddTrack(c + 1);
          SetUpTrack(byChannel[size_t(c)], SmallInt(c + 1), 0, std::string());
        }
      }
    }
  } else if (format <= 2 && midi.TrackCount() - 1 > kMaxTracks) {
    throw EMidiImport("The midi file has more tracks than a song can hold (" + std::to_string(kMaxTracks) + ") .");
  }

  for (Integer i = firstTrack; i < midi.TrackCount(); ++i) {
    const TMidiTrackStream* t = midi.Track(i);
    TSequencerTrack* target = nullptr;
    if (format != 0) {
      target = img.Tracks->AddTrack(i);
      SetUpTrack(target, SmallInt(t->FirstChannel() + 1), SmallInt(t->FirstProgram()), t->TrackName());
    }
    for (Integer j = 0; j < t->EventCount(); ++j) {
      const TMidiEvent& m = *t->GetEvent(j);
      Byte type = 0;
      if (const Byte* b = MetaBytes(*t, m, type); b && type == kMetaMarker) {
        std::string name(reinterpret_cast<const char*>(b + 1), size_t(m.DataLength - 1));
        AddMarkerRecord(m.Time, name.substr(0, name.find('\0')).substr(0, kShortStringMax), img.Markers.get());
        continue;
      }
      TEventRecord e;
      if (!ToSongEvent(*t, m, e)) continue;
      TSequencerTrack* into = format == 0 ? byChannel[size_t(e.Channel - 1)] : target;
      if (!into) continue;  // a meta event of a format-0 file without a channel-16 track
      into->Events()->Add(DuplicateEventRecord(&e));
    }
    midi.ReleaseTrack(i);
  }
  SortMarkers(img.Markers.get());
  // The tracks' lists are in time order as read: the durations can be
  // taken from the note-offs directly.
  song->NoteOffsToDurations(img.Tracks.get());
  // The song plays the note-offs its durations give, as it does after a
  // save and reopen or any edit: one rule for when a note ends. The file's
  // own note-offs would end overlapping notes of one key differently.
  for (Integer i = 0; i < img.Tracks->Count(); ++i) img.Tracks->GetTrack(i)->NoteOffsStale = 1;

  for (Integer i = 0; i < img.Tempo->Count(); ++i) {
    TEventRecord* t = img.Tempo->Event(i);
    t->Data1 = (60000 / t->Duration) * 100;
    t->Duration = 0;
  }
  if (smpte) {
    TEventRecord* t = NewEventRecord();
    t->Kind = ekTempo;
    t->Data1 = 6000;
    img.Tempo->Add(t);
  }
  img.Tempo->SortByTime();
  // Without a tempo at the start a MIDI file plays at 120 BPM.
  if (img.Tempo->Count() == 0 || img.Tempo->Event(0)->Time > 0) {
    TEventRecord* t = NewEventRecord();
    t->Kind = ekTempo;
    t->Data1 = 12000;
    img.Tempo->Insert(0, t);
  }
  const Int64 maxBars =
      std::min<Int64>(kMaxImportBars, kDefaultBarCount + Int64(kImportBarsPerByte) * Int64(fileSize));
  BuildMeterKeys(std::move(signatures), img.TPQN, *img.MeterKeys, img.LastTick, maxBars, img.BarCount);
}

}  // namespace

bool TSequencer::ImportMidiFromMemory(const std::vector<Byte>& bytes, const std::string& fileName,
                                      std::string* error) {
  TMidiSongImage img;
  try {
    TMidiData midi;
    midi.LoadFromMemory(bytes, fileName);
    if (!midi.Active()) throw EMidiImport("Error opening midi file!");
    BuildImage(midi, bytes.size(), this, img);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }

  if (FPlaying.load()) Stop();
  {
    std::lock_guard<std::mutex> idle(FTickLock);
    std::lock_guard<TAppMutex> song(AppLock);
    ClearSong();
    TakeSongLists(img.Tracks, img.Tempo, img.MeterKeys, img.Markers);
    FTPQN = img.TPQN;
    FUntitled = false;
    FModified = true;
    const std::string name = ExtractFileName(fileName);
    FFileName = (name.substr(0, name.size() - ExtractFileExt(name).size()) + ".cmc").substr(0, kShortStringMax);
    ResetTransport();
    RefreshSoloState();
  }
  SetBarCount(std::max(img.BarCount, Bars()->Count()));
  TracksChanged();
  PrepareTempoMap();
  UpdateAutoStopTick();
  return true;
}

bool TSequencer::ImportMidiFile(const std::string& fileName, std::string* error) {
  TMemoryStream file;
  if (!file.LoadFromFile(fileName)) {
    if (error) *error = "Cannot open \"" + fileName + "\" .";
    return false;
  }
  return ImportMidiFromMemory(file.Data(), fileName, error);
}

bool TSequencer::ImportMidiFile(const std::string& fileName) {
  if (FEngine) FEngine->PauseClient();
  std::string error;
  bool ok = ImportMidiFile(fileName, &error);
  if (FEngine) FEngine->ResumeClient();
  if (!ok) {
    ShowErrorMessage(error);
    return false;
  }
  SongLoaded();
  // A song made from a MIDI file has no project file of its own yet.
  FUntitled = true;
  return true;
}
