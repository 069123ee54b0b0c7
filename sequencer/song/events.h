// Song events and the time-ordered lists that hold them, with the free list
// functions that the editors, playback and the project file share.
#pragma once

#include <bit>
#include <string>

#include "foundation/base/qnlists.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

class TSequencer;
class TSequencerTracks;
struct TSysXBank;

// Event kinds (the MIDI status without its channel nibble, meta numbers and
// the two assembled controller kinds).
enum : Byte {
  ekSeqNo = 0,
  ekText = 1,
  ekCopyright = 2,
  ekTrackName = 3,
  ekInstrName = 4,
  ekLyric = 5,
  ekRPN = 20,
  ekNRPN = 21,
  ekTrkStart = 33,
  ekTrkEnd = 47,
  ekTempo = 81,
  ekSMPTE = 84,
  ekTimeSig = 88,
  ekKeySig = 89,
  ekSeqSpecific = 127,
  ekNoteOff = 128,
  ekNoteOn = 144,
  ekKeyAftertouch = 160,
  ekController = 176,
  ekProgramChange = 192,
  ekChannelAftertouch = 208,
  ekPitchBend = 224,
  ekSysEx = 240,
  ekSysExCont = 247,
  ekMeta = 255,
};

struct TEventRecord {
  Byte Kind = ekController;
  Integer Time = 0;      // ticks from the song start
  Integer Data1 = 0;     // pitch, controller, RPN number, bank, tempo, SysEx bank
  Integer Data2 = 0;     // velocity, value, program, bend
  Integer Duration = 0;  // ticks
  SmallInt Channel = 0;  // 1..16
  Integer AudioKey = 0;  // audio repository entry of an audio-track note
  // A second word; the tempo list keeps each event's start time in
  // milliseconds here as the bits of a 32-bit float.
  Integer Aux = 0;
  TCharString Data;  // meta text, bytes handed to a card with a note
  Integer Reserved = 0;
};

inline Single GetAuxMs(const TEventRecord& e) { return std::bit_cast<Single>(e.Aux); }
inline void SetAuxMs(TEventRecord& e, Single ms) { e.Aux = std::bit_cast<Integer>(ms); }

// The 40-byte record image: Kind at 0, Time 4, Data1 8, Data2 12,
// Duration 16, Channel 20, AudioKey 24, Aux 28, the number of data bytes
// at 32 (the bytes themselves travel after the record) and Reserved at 36.
constexpr size_t kEventRecordSize = 40;
void EventRecordToBytes(const TEventRecord& e, Byte* out40);
// The data bytes are sized to the stored count and left zero for the caller.
void EventRecordFromBytes(const Byte* in40, TEventRecord& e);
bool StreamWriteEventRecord(TStream& stream, const TEventRecord& e);
// Refuses a data count beyond what the stream still holds.
bool StreamReadEventRecord(TStream& stream, TEventRecord& e);

// Short names for the event grid and lists, long names for the event table;
// "Unknown" for anything else.
std::string EventKindName(Integer kind);
std::string EventKindLongName(Integer kind);

TEventRecord* NewEventRecord();
TEventRecord* DuplicateEventRecord(const TEventRecord* source);
void CopyEventRecord(const TEventRecord* source, TEventRecord* destination);
void FreeEventRecord(TEventRecord*& record);

// A list that knows the sequencer it belongs to; lists are created from a
// class name together with their sequencer (CreateSequencerList).
class TSequencerList : public TQNList {
 public:
  explicit TSequencerList(TSequencer* sequencer) : FSequencer(sequencer) {}
  TSequencer* Sequencer() const { return FSequencer; }
  void SetSequencer(TSequencer* s) { FSequencer = s; }

 protected:
  TSequencer* FSequencer;
};

// Owns its records: Clear frees every one.
// The list classes by name: "TEventList", "TTrackEventList", "TTempoList",
// "TMeterKeys", "TMarkers", "TSysXBanks" and "TSequencerTracks"; nullptr
// for any other name.
TSequencerList* CreateSequencerList(const std::string& className, TSequencer* sequencer);

class TCustomEventList : public TSequencerList {
 public:
  explicit TCustomEventList(TSequencer* sequencer) : TSequencerList(sequencer) {}
  ~TCustomEventList() override;
  void Clear() override;

  TEventRecord* Event(Integer index) const { return static_cast<TEventRecord*>(Get(index)); }
  // Sorts by Time only; equal times keep no guaranteed order.
  void SortByTime();
  // Index of the last event at or before the tick; the list must hold at
  // least one event (0 is given for an empty list).
  Integer IndexAtTick(Integer tick) const;
};

class TEventList : public TCustomEventList {
 public:
  using TCustomEventList::TCustomEventList;
};

class TTrackEventList : public TEventList {
 public:
  using TEventList::TEventList;
};

TEventRecord* GetEventAt(const TCustomEventList* list, Integer index);

Integer FindEventInsertIndex(const TCustomEventList* list, Integer tick, TSequencer* sequencer = nullptr);
TEventRecord* FindEventAtOrBefore(const TCustomEventList* list, Integer tick, TSequencer* sequencer = nullptr);
// Index of an event equal in Time, Kind, Data1, Data2 and Duration; -1 none.
Integer FindMatchingEvent(const TCustomEventList* list, const TEventRecord* record,
                          TSequencer* sequencer = nullptr);
void RemoveEvents(TCustomEventList* list, const TCustomEventList* toRemove, TSequencer* sequencer = nullptr);
void DeleteEventsInRange(TCustomEventList* list, Integer fromTick, Integer toTick);
void CopyEventsOfKind(const TCustomEventList* list, TCustomEventList* destination, Integer fromTick,
                      TSequencer* sequencer, Byte kind, Integer toTick);
void DeleteEventsOfKind(TCustomEventList* list, Integer fromTick, Integer toTick, Integer value, Integer matchFlag,
                        TSequencer* sequencer, Byte kind);
void DeleteEventsOfKindSelected(Integer fromTick, Integer toTick, Integer value, Integer matchFlag,
                                TSequencer* sequencer, Byte kind);
void DeleteTrackEventsOfKind(Integer fromTick, Integer toTick, Byte kind, TSequencer* sequencer, Integer value,
                             Integer trackNumber);
void FillNoteGaps(Integer fromTick, Integer toTick, Integer mode, TSequencer* sequencer, TCustomEventList* list);
void ShiftEventTimes(Integer fromTick, Integer toTick, Integer offset, TSequencer* sequencer,
                     TCustomEventList* list);
// time := Round(new x (time x 100 / old) x 0.01), half to even.
Integer ScaleTickValue(Integer oldTPQN, Integer newTPQN, Integer tick);
void ScaleEventTimes(Integer oldTPQN, Integer newTPQN, TCustomEventList* list);
void ScaleTrackEventTimes(Integer oldTPQN, Integer newTPQN, TSequencerTracks* tracks);

// Modes of CopyListItems.
enum : Integer { clEvents = 0, clMeterKeys = 1, clMarkers = 2, clSysXBanks = 3 };
void CopyListItems(const TList* source, TList* destination, Integer mode);
// With freeItems an owning list frees its items; without, only the
// pointers are dropped (the items belong elsewhere).
void ClearList(TList* list, bool freeItems);
void FreeList(TList*& list, bool freeItems);
void TrimListCapacity(TList* list);
bool TracksHaveNotes(const TSequencerTracks* tracks);
TSysXBank* CopySysXBank(const TSysXBank* bank);
