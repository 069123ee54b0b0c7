/*
 * Tracks hold header values, an event list and a handle to the synth card they play to, while the
 * track list owns them and finds them by number. Setters store a value and go through Changed,
 * which resolves the card again and then calls the owner's callback. Notes leave as events posted
 * to the card or as short MIDI messages through the engine. A card handle counts only while its
 * epoch equals the synth master's, so playing code asks Card() and not the field. Bulk edits mark
 * tracks as changed, and SortChangedTracks restores their time order.
 */
#include "sequencer/song/tracks.h"

#include <algorithm>

#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsysutils.h"
#include "rack/rack/synth.h"
#include "rack/tonecell.h"
#include "sequencer/names/cardnames.h"
#include "sequencer/song/sequencer.h"

std::string TrackTypeName(TTrackType type) {
  switch (type) {
    case ttSynth: return "Synth";
    case ttMixer: return "Mixer";
    default: return "Midi";
  }
}

// The match is exact, including case; any other text gives a MIDI track.
TTrackType TrackTypeFromName(const std::string& name) {
  if (name == "Synth") return ttSynth;
  if (name == "Mixer") return ttMixer;
  return ttMidi;
}

void FillTrackTypeNames(std::vector<std::string>& names) { names = {"Midi", "Synth", "Mixer"}; }

// ---- Track ----------------------------------------------------------------

TSequencerTrack::TSequencerTrack(TSequencerTracks* owner)
    : FOwner(owner), FEvents(new TTrackEventList(owner ? owner->Sequencer() : nullptr)) {
  // The callback keeps a plain pointer to the owner, which must outlive the track. A track without
  // an owner has no sequencer and notifies nobody.
  if (owner)
    FOnTrackChange = [owner](TSequencerTrack* t) { owner->TrackChanged(t); };
}

TSequencerTrack::~TSequencerTrack() { delete FEvents; }

TSequencer* TSequencerTrack::Seq() const { return FOwner ? FOwner->Sequencer() : nullptr; }

// The card is resolved first, so the callback sees the current card, and a port of -1 if the card
// has gone.
void TSequencerTrack::Changed() {
  ResolveCard();
  if (FOnTrackChange) FOnTrackChange(this);
}

// The header is brought into range for the new type before names load and the owner hears of it: a
// track with port 40 that becomes MIDI already shows port 1 by then.
void TSequencerTrack::SetTrackType(TTrackType v) {
  if (v == FTrackType) return;
  FTrackType = v;
  NormalizeHeader();
  ResolveCard();
  LoadInstrumentNames();
  Changed();
}

// The owner's list is not sorted here, so its order can be out of date after a renumbering.
void TSequencerTrack::SetTrackNUmber(SmallInt v) {
  FTrackNUmber = v;
  Changed();
}

void TSequencerTrack::SetName(const ShortString& v) {
  FName = v.substr(0, kShortStringMax);
  Changed();
}

// The card depends on the port, so it is looked up again before the instrument names are loaded.
void TSequencerTrack::SetPort(SmallInt v) {
  if (v == FPort) return;
  FPort = v;
  ResolveCard();
  LoadInstrumentNames();
  Changed();
}

void TSequencerTrack::SetBank(SmallInt v) {
  if (v == FBank) return;
  FBank = v;
  LoadInstrumentNames();
  Changed();
}

// Unlike a new bank, port or channel, a new patch leaves the loaded instrument names as they are.
void TSequencerTrack::SetPatch(SmallInt v) {
  if (v == FPatch) return;
  FPatch = v;
  Changed();
}

void TSequencerTrack::SetChannel(SmallInt v) {
  if (v == FChannel) return;
  FChannel = v;
  LoadInstrumentNames();
  Changed();
}

void TSequencerTrack::SetVolume(SmallInt v) {
  if (v == FVolume) return;
  FVolume = v;
  Changed();
}

// These setters have no test for an equal value, so each call notifies, even when nothing changed.
void TSequencerTrack::SetPan(SmallInt v) { FPan = v, Changed(); }
void TSequencerTrack::SetTransPose(SmallInt v) { FTransPose = v, Changed(); }
void TSequencerTrack::SetTimeAdd(Integer v) { FTimeAdd = v, Changed(); }
void TSequencerTrack::SetVelAdd(SmallInt v) { FVelAdd = v, Changed(); }
void TSequencerTrack::SetDrumTrack(Byte v) { FDrumTrack = v, Changed(); }
void TSequencerTrack::SetMute(Byte v) { FMute = v, Changed(); }
void TSequencerTrack::SetSolo(Byte v) { FSolo = v, Changed(); }
void TSequencerTrack::SetInPort(Integer v) { FInPort = v, Changed(); }
void TSequencerTrack::SetInChannel(SmallInt v) { FInChannel = v, Changed(); }
void TSequencerTrack::SetInOn(Byte v) { FInOn = v, Changed(); }

// Only the epoch numbers are compared, so a handle left from before a rack change is recognised
// without being read.
bool TSequencerTrack::CardIsFresh() const {
  TSequencer* s = Seq();
  TCustomSynthMaster* synth = s ? s->SynthMaster() : nullptr;
  return FCard && synth && synth->CardEpoch() == FCardEpoch;
}

// The handle points to a slot holding the cell pointer, hence the dereference. Callers must test
// for null, which also stands for an outdated handle.
TToneCell* TSequencerTrack::Card() const { return CardIsFresh() ? *FCard : nullptr; }

bool TSequencerTrack::IsAudioTrack() const {
  return FTrackType == ttSynth && Card() && Card()->FIsAudioTrack;
}

bool TSequencerTrack::IsAudioRecordTrack() const { return FInOn && IsAudioTrack() && !FMute; }

// Audio tracks are excluded, so this and IsAudioRecordTrack are never both true.
bool TSequencerTrack::CanMidiIn() const { return !FMute && FInOn && !IsAudioTrack(); }

void TSequencerTrack::ResolveCard() {
  TSequencer* s = Seq();
  TCustomSynthMaster* synth = s ? s->SynthMaster() : nullptr;
  if (FTrackType == ttSynth && synth) {
    // A handle from before the rack let its cards go (a configuration
    // replaced them) says nothing: the track follows its port's card ID.
    TToneCellHandle previous = CardIsFresh() ? FCard : nullptr;
    // A track whose port names a card that is not there yet has no previous handle, so it keeps
    // its port and can find the card on a later call. The port is given up only when a current
    // handle's card is gone.
    TToneCellSlot* slot = synth->GetCardSlot(FPort);
    FCard = slot ? slot->Card : nullptr;
    FCardEpoch = synth->CardEpoch();
    // The card this track played to has left the rack.
    if (!FCard && previous && !synth->ContainsCard(previous)) FPort = -1;
  } else {
    FCard = nullptr;
  }
  ValidateCard();
}

void TSequencerTrack::ValidateCard() {
  if (FTrackType != ttSynth) {
    FCard = nullptr;
    return;
  }
  TSequencer* s = Seq();
  TCustomSynthMaster* synth = s ? s->SynthMaster() : nullptr;
  // A stale handle is only dropped: the port still names the card's ID.
  if (FCard && synth && !CardIsFresh()) {
    FCard = nullptr;
    return;
  }
  // Here the handle is of the current epoch, or there is no synth master at all. If the card
  // cannot be confirmed in the rack, the port goes too, so a later lookup does not follow it.
  if (FCard && (!synth || !synth->ContainsCard(FCard))) {
    FCard = nullptr;
    FPort = -1;
  }
}

// A synth track's port is a card ID and is left alone. For a mixer track, bank 0 selects no
// particular mixer and forces patch 0, while bank 1 means mixer index 0.
void TSequencerTrack::NormalizeHeader() {
  if (FTrackType == ttMidi) {
    if (FPort < 1 || FPort > 16) FPort = 1;
  } else if (FTrackType == ttMixer) {
    TSequencer* s = Seq();
    // Without an engine the count is 0, which forces the bank to 0, so the line count below is
    // never asked of a null engine.
    Integer mixers = s && s->Engine() ? s->Engine()->MixerCount() : 0;
    if (FBank < 0 || FBank > mixers) FBank = 0;
    if (FBank == 0)
      FPatch = 0;
    else if (FPatch < 0 || FPatch >= s->Engine()->MixerLineCount(FBank - 1))
      FPatch = 0;
  }
}

// Returns false when nothing was sent. Cards accept pitches and velocities up to 255, MIDI only up
// to 127.
bool TSequencerTrack::PlayNoteOn(Integer pitch, Integer velocity, Integer audioKey) {
  if (FTrackType == ttSynth) {
    if (pitch < 0 || pitch > 255 || velocity < 0 || velocity > 255 || !Card()) return false;
    // For an audio track the last argument carries the audio key in place of the channel, which
    // tells the card what recording to play.
    Card()->PostEvent(MakeNoteEvent(kCardEventNoteOn, SmallInt(pitch), velocity, IsAudioTrack() ? audioKey : FChannel));
    return true;
  }
  TSequencer* s = Seq();
  // MIDI data bytes are 7 bits; anything else would corrupt the stream.
  if (FTrackType != ttMidi || pitch < 0 || pitch > 127 || velocity < 0 || velocity > 127 || FChannel < 1 ||
      FChannel > 16 || !s || !s->Engine())
    return false;
  // The status byte is lowest, then pitch, then velocity: channel 3, pitch 60 and velocity 100
  // give 0x643C92.
  s->Engine()->SendShortMidi(FPort, Cardinal(0x90 + FChannel - 1) | (Cardinal(pitch) << 8) |
                                        (Cardinal(velocity) << 16));
  return true;
}

bool TSequencerTrack::PlayNoteOff(Integer pitch) {
  if (FTrackType == ttSynth) {
    if (pitch < 0 || pitch > 255 || !Card()) return false;
    Card()->PostEvent(MakeNoteEvent(kCardEventNoteOff, SmallInt(pitch), 0, FChannel));
    return true;
  }
  TSequencer* s = Seq();
  if (FTrackType != ttMidi || pitch < 0 || pitch > 127 || FChannel < 1 || FChannel > 16 || !s || !s->Engine())
    return false;
  // The velocity byte stays 0, so channel 3 and pitch 60 give 0x3C82.
  s->Engine()->SendShortMidi(FPort, Cardinal(0x80 + FChannel - 1) | (Cardinal(pitch) << 8));
  return true;
}

// Starts audio notes that began before the play position and still sound there. At position 1000 a
// note at 480 lasting 960 is started, as it ends at 1440; one ending exactly at 1000 is not.
void TSequencerTrack::ChaseNotes() {
  TSequencer* s = Seq();
  if (!s || !IsAudioTrack()) return;
  Integer pos = s->PlayPositionTick();
  for (Integer i = 0; i < FEvents->Count(); ++i) {
    const TEventRecord* e = FEvents->Event(i);
    // Stopping at the first later event relies on time order.
    if (e->Time >= pos) break;
    if (e->Kind != ekNoteOn || !(pos < e->Time + e->Duration)) continue;
    PlayNoteOn(e->Data1, e->Data2, e->AudioKey);
    // Cards that cannot seek give null here and play from the start. The offset is the difference
    // of two absolute times, so tempo changes between them are counted.
    if (auto* seek = dynamic_cast<TAudioTrackSeek*>(Card()))
      seek->SeekFirstVoice(TicksToMilliseconds(pos, s) - TicksToMilliseconds(e->Time, s));
  }
}

// A note's length in ticks is worked out from its start tick, so this has to run again after notes
// move. Notes whose audio file is not found keep their duration.
void TSequencerTrack::UpdateAudioFileEvents() {
  TSequencer* s = Seq();
  if (!s || !IsAudioTrack()) return;
  for (Integer i = 0; i < FEvents->Count(); ++i) {
    TEventRecord* e = FEvents->Event(i);
    if (e->Kind != ekNoteOn) continue;
    if (const TAudioFileItem* a = s->AudioFiles()->FindEntry(e->AudioKey)) e->Duration = a->LengthInTicks(e->Time);
  }
}

std::string TSequencerTrack::GetNoteName(Integer note) const {
  Integer line = note + 24;
  if (!FInfoData.NoteNames.empty() && line >= 0 && line < Integer(FInfoData.NoteNames.size())) {
    const std::string& l = FInfoData.NoteNames[size_t(line)];
    size_t eq = l.find('=');
    // A line such as "36=Snare" gives "Snare", and one without an equals sign is used whole. An
    // empty name falls through to the plain note name.
    std::string named = eq == std::string::npos ? l : l.substr(eq + 1);
    if (!named.empty()) return named;
  }
  ShortString name;
  NoteNumberToName(note, name);
  return name;
}

// Fields are copied directly, so no owner is notified, and the track keeps its own owner and
// callback. A null source still empties the events and names but leaves the header.
void TSequencerTrack::AssignFrom(const TSequencerTrack* source, bool withEvents, bool withNames) {
  FEvents->Clear();
  FInfoData.Clear();
  if (!source) return;
  FTrackType = source->FTrackType;
  FTrackNUmber = source->FTrackNUmber;
  FName = source->FName;
  FPort = source->FPort;
  FBank = source->FBank;
  FPatch = source->FPatch;
  FVolume = source->FVolume;
  FPan = source->FPan;
  FTransPose = source->FTransPose;
  FTimeAdd = source->FTimeAdd;
  FVelAdd = source->FVelAdd;
  FReserved1 = source->FReserved1;
  FMute = source->FMute;
  FSolo = source->FSolo;
  FDrumTrack = source->FDrumTrack;
  Selected = source->Selected;
  PlayIndex = source->PlayIndex;
  ScanIndex = source->ScanIndex;
  FChanged = source->FChanged;
  NoteOffsStale = source->NoteOffsStale;
  // The handle and its epoch must travel together, since CardIsFresh judges one by the other.
  FCard = source->FCard;
  FCardEpoch = source->FCardEpoch;
  FReserved2 = source->FReserved2;
  Visited = source->Visited;
  ReservedBytes = source->ReservedBytes;
  ExtensionBytes = source->ExtensionBytes;
  FInPort = source->FInPort;
  FInOn = source->FInOn;
  FInChannel = source->FInChannel;
  FChannel = source->FChannel;
  if (withNames) FInfoData = source->FInfoData;
  if (withEvents) CopyListItems(source->FEvents, FEvents, clEvents);
}

// ---- Track list -----------------------------------------------------------

TSequencerTracks::~TSequencerTracks() { TSequencerTracks::Clear(); }

// Deletes the tracks, so the current pointer must be dropped with them; a number of -1 stands for
// no current track.
void TSequencerTracks::Clear() {
  for (void* p : FItems) delete static_cast<TSequencerTrack*>(p);
  FItems.clear();
  TSequencerList::Clear();
  FCurrent = nullptr;
  FCurrentNumber = -1;
}

TSequencerTrack* TSequencerTracks::FindTrack(Integer number) const {
  for (void* p : FItems)
    if (static_cast<TSequencerTrack*>(p)->TrackNUmber() == number) return static_cast<TSequencerTrack*>(p);
  return nullptr;
}

// Does not check whether the number is taken. FindTrack returns the first match, so a second track
// of that number would stay hidden from it.
TSequencerTrack* TSequencerTracks::AddTrack(Integer number) {
  auto* t = new TSequencerTrack(this);
  t->RenumberSilently(SmallInt(number));
  Add(t);
  SortByNumber();
  if (FSequencer) FSequencer->SetModified(true);
  return t;
}

// Neither sorts nor marks the song as modified, which lets CopyTracksFrom add many tracks and
// CopyFrom sort once at the end.
TSequencerTrack* TSequencerTracks::AddTrackCopy(const TSequencerTrack* source, bool withEvents) {
  auto* t = new TSequencerTrack(this);
  if (source) t->AssignFrom(source, withEvents, true);
  Add(t);
  return t;
}

void TSequencerTracks::CopyTracksFrom(const TSequencerTracks* source, bool selectedOnly, bool withEvents) {
  if (!source) return;
  for (Integer i = 0; i < source->Count(); ++i) {
    const TSequencerTrack* t = source->GetTrack(i);
    if (!selectedOnly || t->Selected) AddTrackCopy(t, withEvents);
  }
}

// Clearing also resets the current number, so a track has to be selected again with
// SetCurrentTrack afterwards.
void TSequencerTracks::CopyFrom(const TSequencerTracks* source) {
  Clear();
  CopyTracksFrom(source, false, true);
  SortByNumber();
}

bool TSequencerTracks::DeleteTrack(Integer number) {
  TSequencerTrack* t = FindTrack(number);
  if (!t) return false;
  Remove(t);
  // The current number is kept. Selecting it again finds no pointer, gets past the early return in
  // SetCurrentTrack and creates a new track.
  if (FCurrent == t) FCurrent = nullptr;
  delete t;
  Compact();
  return true;
}

// Tracks are paired by number, and those without a partner here are skipped.
void TSequencerTracks::RemoveEventsOfTracks(const TSequencerTracks* other) {
  if (!other) return;
  for (Integer i = 0; i < other->Count(); ++i) {
    const TSequencerTrack* o = other->GetTrack(i);
    if (TSequencerTrack* t = FindTrack(o->TrackNUmber())) {
      RemoveEvents(t->Events(), o->Events(), FSequencer);
      t->FChanged = 1;
    }
  }
}

void TSequencerTracks::AddEventsOfTracks(const TSequencerTracks* other) {
  if (!other) return;
  for (Integer i = 0; i < other->Count(); ++i) {
    const TSequencerTrack* o = other->GetTrack(i);
    if (TSequencerTrack* t = FindTrack(o->TrackNUmber())) {
      CopyListItems(o->Events(), t->Events(), clEvents);
      // Copied events may fall between existing ones; the mark lets SortChangedTracks put the
      // track back in time order.
      t->FChanged = 1;
    }
  }
}

// The mark is not cleared here, so a further call sorts the same tracks again.
void TSequencerTracks::SortChangedTracks() {
  for (Integer i = 0; i < Count(); ++i)
    if (GetTrack(i)->FChanged) GetTrack(i)->Events()->SortByTime();
}

void TSequencerTracks::SortByNumber() {
  Sort([](void* a, void* b) {
    Integer x = static_cast<TSequencerTrack*>(a)->TrackNUmber(), y = static_cast<TSequencerTrack*>(b)->TrackNUmber();
    return x < y ? -1 : (x > y ? 1 : 0);
  });
}

// Selecting a number that does not exist creates the track, which also marks the song as modified.
// Use RevalidateCurrent where a missing track must not be created.
void TSequencerTracks::SetCurrentTrack(Integer number) {
  if (number == FCurrentNumber && FCurrent) return;
  FCurrentNumber = number;
  FCurrent = FindTrack(number);
  if (!FCurrent) FCurrent = AddTrack(number);
  RefreshAll();
  if (FSequencer) FSequencer->NotifySelection();
}

// Fetches the pointer again by number after the list has changed, without creating a track or
// notifying.
void TSequencerTracks::RevalidateCurrent() {
  FCurrent = FindTrack(FCurrentNumber);
  if (!FCurrent) FCurrentNumber = -1;
}

void TSequencerTracks::ResolveCards() {
  for (Integer i = 0; i < Count(); ++i) GetTrack(i)->ResolveCard();
}

void TSequencerTracks::RefreshAll() {
  ResolveCards();
  LoadAllInstrumentNames();
}

void TSequencerTracks::LoadAllInstrumentNames() {
  for (Integer i = 0; i < Count(); ++i) GetTrack(i)->LoadInstrumentNames();
}

// Solo is exclusive: with track 3 soloed, toggling 5 turns 3 off and 5 on, and toggling 5 again
// leaves none.
void TSequencerTracks::ToggleSolo(Integer number) {
  for (Integer i = 0; i < Count(); ++i) {
    TSequencerTrack* t = GetTrack(i);
    if (t->TrackNUmber() == number)
      t->SetSolo(t->Solo() ? 0 : 1);
    else if (t->Solo())
      t->SetSolo(0);
  }
}

void TSequencerTracks::AddAudioRecordEvents(Integer tick, Integer audioKey, Integer inputPort) {
  for (Integer i = 0; i < Count(); ++i) {
    TSequencerTrack* t = GetTrack(i);
    // An InPort of 0 accepts any input, and other values count from 1 while inputPort counts from
    // 0: input 1 reaches tracks set to 0 or 2.
    if (!t->IsAudioRecordTrack() || (t->InPort() != 0 && t->InPort() != inputPort + 1)) continue;
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = tick;
    e->Data1 = 48;
    e->Data2 = 100;
    // This length is provisional; UpdateAudioFileEvents replaces it once the audio file's entry is
    // found.
    e->Duration = 1000;
    e->Channel = t->Channel();
    e->AudioKey = audioKey;
    t->Events()->Add(e);
    // The event was appended at the end, so the track needs sorting by time.
    t->FChanged = 1;
  }
}

void TSequencerTracks::ChaseAudioNotes() {
  for (Integer i = 0; i < Count(); ++i) GetTrack(i)->ChaseNotes();
}

void TSequencerTracks::UpdateAllAudioFileEvents() {
  for (Integer i = 0; i < Count(); ++i) GetTrack(i)->UpdateAudioFileEvents();
}

// Counts events of selected tracks before the tick, leaving out note-offs, and relies on time
// order to stop early. As a side effect it sets the ScanIndex of those tracks back to 0.
Integer TSequencerTracks::CountEventsBefore(Integer tick) {
  Integer n = 0;
  for (Integer i = 0; i < Count(); ++i) {
    TSequencerTrack* t = GetTrack(i);
    if (!t->Selected) continue;
    t->ScanIndex = 0;
    for (Integer j = 0; j < t->Events()->Count(); ++j) {
      const TEventRecord* e = t->Events()->Event(j);
      if (e->Time >= tick) break;
      if (e->Kind != ekNoteOff) ++n;
    }
  }
  return n;
}

void TSequencerTracks::FillTrackNames(std::vector<std::string>& names) const {
  names.clear();
  for (Integer i = 0; i < Count(); ++i) {
    const TSequencerTrack* t = GetTrack(i);
    std::string name = Trim(t->Name());
    // A blank name on track 3 shows as "3:Un-Named".
    names.push_back(std::to_string(t->TrackNUmber()) + ":" + (name.empty() ? "Un-Named" : name));
  }
}

// Looks only at start times: a note at 960 lasting 480 gives 960. It checks each event, so the
// lists need not be sorted, and returns 0 when there are none.
Integer TracksEndTick(const TSequencerTracks* tracks) {
  Integer end = 0;
  if (!tracks) return 0;
  for (Integer i = 0; i < tracks->Count(); ++i) {
    const TTrackEventList* ev = tracks->GetTrack(i)->Events();
    for (Integer j = 0; j < ev->Count(); ++j) end = std::max(end, ev->Event(j)->Time);
  }
  return end;
}
