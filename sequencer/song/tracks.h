// Tracks of a song: MIDI, synth and mixer tracks with their header and
// events, their name lists and the sorted track list.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sequencer/song/events.h"
#include "sequencer/song/songseams.h"

enum TTrackType : Byte { ttMidi = 0, ttSynth = 1, ttMixer = 2 };
std::string TrackTypeName(TTrackType type);
// Any other name parses as ttMidi.
TTrackType TrackTypeFromName(const std::string& name);
void FillTrackTypeNames(std::vector<std::string>& names);

constexpr Integer kMaxTracks = 1024;

// Name lists of a track, filled from the instrument definitions or the card.
struct TTrackInfoData {
  std::vector<std::string> PatchNames;
  std::vector<std::string> NoteNames;  // "n=name" for -24..127, or empty
  std::vector<std::string> BankPatchNames;
  std::vector<std::string> ControllerNames;
  std::vector<std::string> RPNNames;
  std::vector<std::string> NRPNNames;
  ShortString InstrumentName;
  ShortString BankText;
  ShortString PatchNameSet;
  ShortString NoteNameSet;
  void Assign(const TTrackInfoData& other) { *this = other; }
  void Clear() { *this = TTrackInfoData(); }
};

class TSequencerTracks;

// The text columns of the track grid that depend on the track type.
enum TTrackColumn : Integer {
  tcType,
  tcPort,
  tcInPort,
  tcInChannel,
  tcPan,
  tcVelAdd,
  tcBank,
  tcPatch,
};

// The four text columns of the event table: kind name and three values.
using TEventTexts = std::array<std::string, 4>;

class TSequencerTrack {
 public:
  using TTrackChangeEvent = std::function<void(TSequencerTrack* sender)>;

  explicit TSequencerTrack(TSequencerTracks* owner);
  ~TSequencerTrack();
  TSequencerTrack(const TSequencerTrack&) = delete;
  TSequencerTrack& operator=(const TSequencerTrack&) = delete;

  TSequencerTracks* Owner() const { return FOwner; }
  TTrackEventList* Events() const { return FEvents; }
  TTrackInfoData& InfoData() { return FInfoData; }

  TTrackType TrackType() const { return FTrackType; }
  SmallInt TrackNUmber() const { return FTrackNUmber; }
  const ShortString& Name() const { return FName; }
  SmallInt Port() const { return FPort; }
  SmallInt Bank() const { return FBank; }
  SmallInt Patch() const { return FPatch; }
  SmallInt Channel() const { return FChannel; }
  SmallInt Volume() const { return FVolume; }
  SmallInt Pan() const { return FPan; }
  SmallInt TransPose() const { return FTransPose; }
  Integer TimeAdd() const { return FTimeAdd; }
  SmallInt VelAdd() const { return FVelAdd; }
  Byte DrumTrack() const { return FDrumTrack; }
  Byte Mute() const { return FMute; }
  Byte Solo() const { return FSolo; }
  Integer InPort() const { return FInPort; }
  SmallInt InChannel() const { return FInChannel; }
  Byte InOn() const { return FInOn; }
  // The card of a synth track (nullptr when it has none, or when the rack
  // has let cards go since the track found it: the handle may be freed).
  TToneCell* Card() const;
  TToneCellHandle CardHandle() const { return CardIsFresh() ? FCard : nullptr; }
  const TTrackChangeEvent& OnTrackChange() const { return FOnTrackChange; }

  void SetTrackType(TTrackType v);
  void SetTrackNUmber(SmallInt v);
  void SetName(const ShortString& v);
  void SetPort(SmallInt v);
  void SetBank(SmallInt v);
  void SetPatch(SmallInt v);
  void SetChannel(SmallInt v);
  void SetVolume(SmallInt v);
  void SetPan(SmallInt v);
  void SetTransPose(SmallInt v);
  void SetTimeAdd(Integer v);
  void SetVelAdd(SmallInt v);
  void SetDrumTrack(Byte v);
  void SetMute(Byte v);
  void SetSolo(Byte v);
  void SetInPort(Integer v);
  void SetInChannel(SmallInt v);
  void SetInOn(Byte v);
  void SetOnTrackChange(TTrackChangeEvent e) { FOnTrackChange = std::move(e); }
  // Renumbers without firing the change event (the list renumbers after a
  // delete).
  void RenumberSilently(SmallInt v) { FTrackNUmber = v; }

  bool IsAudioTrack() const;
  bool IsAudioRecordTrack() const;
  bool CanMidiIn() const;
  void ResolveCard();
  void ValidateCard();
  void NormalizeHeader();
  // Values outside a byte are refused (false).
  bool PlayNoteOn(Integer pitch, Integer velocity, Integer audioKey);
  bool PlayNoteOff(Integer pitch);
  void ChaseNotes();
  void UpdateAudioFileEvents();
  // The name of the note-name list when it names the note, else the
  // generic note name.
  std::string GetNoteName(Integer note) const;

  // ---- Names and texts (tracknames.cpp) ----
  // Fills the name lists from the instrument definitions (MIDI tracks),
  // the card (synth tracks) or the mixers (mixer tracks).
  void LoadInstrumentNames();
  std::string ColumnText(TTrackColumn column) const;
  void FillInputPorts(std::vector<std::string>& ports) const;
  void FillOutputPorts(std::vector<std::string>& ports) const;
  std::string GetPatchText(Integer patch) const;
  TEventTexts DescribeEvent(const TEventRecord& event) const;
  // Value lines of an event kind with the names of its list written over
  // their numbers.
  void FillValueNames(Integer kind, std::vector<std::string>& lines) const;
  void AssignFrom(const TSequencerTrack* source, bool withEvents, bool withNames);
  // Resolves the card again, then fires OnTrackChange.
  void Changed();

  // State kept for playback and the edits.
  Integer FReserved1 = 0;
  Byte Selected = 0;
  Integer PlayIndex = 0;
  Integer ScanIndex = 0;
  Byte FChanged = 0;
  Byte NoteOffsStale = 0;
  Cardinal FReserved2 = 0;
  Byte Visited = 1;
  // Stored with the track as held; zero on a new track.
  std::array<Byte, 11> ReservedBytes{};
  // The track's extension block as a file held it: this program writes
  // none of its own, but keeps another's and writes it back.
  std::vector<Byte> ExtensionBytes;

 private:
  TSequencer* Seq() const;
  bool CardIsFresh() const;

  TTrackChangeEvent FOnTrackChange;
  TSequencerTracks* FOwner;
  TTrackType FTrackType = ttMidi;
  TTrackEventList* FEvents;
  SmallInt FTrackNUmber = 1;
  ShortString FName;
  SmallInt FPort = 1;
  SmallInt FBank = 0;
  SmallInt FPatch = 0;
  SmallInt FVolume = 100;
  SmallInt FPan = 64;
  SmallInt FTransPose = 0;
  Integer FTimeAdd = 0;
  SmallInt FVelAdd = 0;
  Byte FMute = 0;
  Byte FSolo = 0;
  Byte FDrumTrack = 0;
  TToneCellHandle FCard = nullptr;
  // The rack's card epoch when FCard was found.
  uint32_t FCardEpoch = 0;
  TTrackInfoData FInfoData;
  Integer FInPort = 0;
  Byte FInOn = 0;
  SmallInt FInChannel = 0;
  SmallInt FChannel = 1;
};

// The track list, sorted by track number; it owns its tracks.
class TSequencerTracks : public TSequencerList {
 public:
  using TTracksChangeEvent = std::function<void(TSequencerTrack* sender)>;

  explicit TSequencerTracks(TSequencer* sequencer) : TSequencerList(sequencer) {}
  ~TSequencerTracks() override;
  void Clear() override;

  TSequencerTrack* GetTrack(Integer index) const { return static_cast<TSequencerTrack*>(Get(index)); }
  TSequencerTrack* FindTrack(Integer number) const;
  TSequencerTrack* FindTrackAt(Integer number) const { return FindTrack(number); }
  bool TrackExists(Integer number) const { return FindTrack(number) != nullptr; }
  TSequencerTrack* AddTrack(Integer number);
  TSequencerTrack* AddTrackCopy(const TSequencerTrack* source, bool withEvents);
  void CopyTracksFrom(const TSequencerTracks* source, bool selectedOnly, bool withEvents);
  void CopyFrom(const TSequencerTracks* source);
  bool DeleteTrack(Integer number);
  void RemoveEventsOfTracks(const TSequencerTracks* other);
  void AddEventsOfTracks(const TSequencerTracks* other);
  void SortChangedTracks();
  void SortByNumber();
  void SetCurrentTrack(Integer number);
  void RevalidateCurrent();
  Integer CurrentTrackNumber() const { return FCurrentNumber; }
  TSequencerTrack* CurrentTrack() const { return FCurrent; }
  void ResolveCards();
  // Cards first, then the name lists of every track.
  void RefreshAll();
  void LoadAllInstrumentNames();
  void ToggleSolo(Integer number);
  void AddAudioRecordEvents(Integer tick, Integer audioKey, Integer inputPort);
  void ChaseAudioNotes();
  void UpdateAllAudioFileEvents();
  Integer CountEventsBefore(Integer tick);
  void FillTrackNames(std::vector<std::string>& names) const;
  // The song's one event table window (owned by the ui; none when closed).
  void* EventTable() const { return FEventTable; }
  void SetEventTable(void* table) { FEventTable = table; }
  void ForgetEventTable() { FEventTable = nullptr; }

  // Fired by every header change of every track (the sequencer wires it).
  void SetOnTrackChange(TTracksChangeEvent e) { FOnTrackChange = std::move(e); }
  void TrackChanged(TSequencerTrack* track) {
    if (FOnTrackChange) FOnTrackChange(track);
  }

 private:
  Integer FCurrentNumber = -1;
  TSequencerTrack* FCurrent = nullptr;
  TTracksChangeEvent FOnTrackChange;
  void* FEventTable = nullptr;
};

Integer TracksEndTick(const TSequencerTracks* tracks);
