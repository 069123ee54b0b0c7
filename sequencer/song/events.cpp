/*
 * Turns event records into a fixed byte image and back, names their kinds, and searches, edits and
 * rescales the lists that own them. Most range functions start from FindEventInsertIndex, a binary
 * search on Time, and walk from there until an event leaves the range, so a list must be in time
 * order before they run. Records live on the heap and belong to their list: copies are made
 * through DuplicateEventRecord, and a deletion frees the record together with its slot. The
 * functions accept a null list and then do nothing or return an empty result.
 */
#include "sequencer/song/events.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/markers.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tempomap.h"
#include "sequencer/song/tracks.h"

// ---- Records --------------------------------------------------------------

void EventRecordToBytes(const TEventRecord& e, Byte* out) {
  // Bytes 1 to 3 and 22 to 23 belong to no field; clearing first gives equal records equal images.
  std::memset(out, 0, kEventRecordSize);
  out[0] = e.Kind;
  PutLE32(out + 4, Cardinal(e.Time));
  PutLE32(out + 8, Cardinal(e.Data1));
  PutLE32(out + 12, Cardinal(e.Data2));
  PutLE32(out + 16, Cardinal(e.Duration));
  PutLE16(out + 20, Word(e.Channel));
  PutLE32(out + 24, Cardinal(e.AudioKey));
  PutLE32(out + 28, Cardinal(e.Aux));
  // Only the count is stored here; StreamWriteEventRecord sends the bytes themselves straight
  // after the image.
  PutLE32(out + 32, Cardinal(e.Data.size()));
  PutLE32(out + 36, Cardinal(e.Reserved));
}

void EventRecordFromBytes(const Byte* in, TEventRecord& e) {
  e.Kind = in[0];
  e.Time = Integer(GetLE32(in + 4));
  e.Data1 = Integer(GetLE32(in + 8));
  e.Data2 = Integer(GetLE32(in + 12));
  e.Duration = Integer(GetLE32(in + 16));
  e.Channel = SmallInt(GetLE16(in + 20));
  e.AudioKey = Integer(GetLE32(in + 24));
  e.Aux = Integer(GetLE32(in + 28));
  // Allocates whatever count the image holds, so a caller must check that count against its input
  // first, as StreamReadEventRecord does.
  e.Data.assign(GetLE32(in + 32), 0);
  e.Reserved = Integer(GetLE32(in + 36));
}

bool StreamWriteEventRecord(TStream& stream, const TEventRecord& e) {
  Byte b[kEventRecordSize];
  EventRecordToBytes(e, b);
  return StreamWriteBytes(stream, b, sizeof b) &&
         (e.Data.empty() || StreamWriteBytes(stream, e.Data.data(), e.Data.size()));
}

bool StreamReadEventRecord(TStream& stream, TEventRecord& e) {
  Byte b[kEventRecordSize];
  if (!StreamReadBytes(stream, b, sizeof b)) return false;
  Cardinal n = GetLE32(b + 32);
  // The count is checked before EventRecordFromBytes allocates for it: a stored 4000000000 with
  // 100 bytes left fails here. Comparing as Int64 keeps such a large count positive.
  if (Int64(n) > stream.Remaining()) {
    stream.SetFailed();
    return false;
  }
  // Everything is read into a local record, so the caller's event stays as it was when the data
  // bytes cannot be read.
  TEventRecord r;
  EventRecordFromBytes(b, r);
  if (n && !StreamReadBytes(stream, r.Data.data(), n)) return false;
  e = std::move(r);
  return true;
}

namespace {

struct KindName {
  Integer kind;
  const char* shortName;
  const char* longName;
};

const KindName kKindNames[] = {
    {128, "Note Off", "Note Off"},
    {144, "Note On", "Note On"},
    {160, "KeyAft", "Key Aftertouch"},
    {176, "Ctrl", "Controller"},
    {192, "ProgChange", "Program Change"},
    {208, "ChanAft", "Channel Aftertouch"},
    {224, "PitchBend", "Pitch Bend"},
    {20, "RPN", "RPN"},
    {21, "NRPN", "NRPN"},
    {240, "SysX", "System Exclusive"},
    {247, "SysXCont", "System Exclusive Continuous"},
    {255, "Meta", "Meta Event"},
    {0, "SeqNo", "Sequence Number"},
    {1, "Text", "Text"},
    {2, "Copyright", "Copyright Notice"},
    {3, "TrackName", "Track Name"},
    {4, "InstrName", "Instrument Name"},
    {5, "Lyric", "Lyric"},
    {33, "TrkStart", "Track Start"},
    {47, "TrkEnd", "Track End"},
    {81, "Tempo", "Tempo Change"},
    {84, "SMPTE", "SMPTE"},
    {88, "TimeSig", "Time Signature"},
    {89, "KeySig", "Key Signature"},
    {127, "Seq", "Sequencer Specific"},
};

// Linear search of the table; the result points into static storage and is never freed. Kinds 8 to
// 15 have no row because both name functions answer for them first.
const KindName* FindKind(Integer kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

std::string EventKindName(Integer kind) {
  // The whole range shares one name, while the neighbouring 6 and 7 fall through to the table and
  // come out as "Unknown".
  if (kind >= 8 && kind <= 15) return "MiscText";
  const KindName* k = FindKind(kind);
  return k ? k->shortName : "Unknown";
}

std::string EventKindLongName(Integer kind) {
  if (kind >= 8 && kind <= 15) return "Miscellaneous Text";
  const KindName* k = FindKind(kind);
  return k ? k->longName : "Unknown";
}

TEventRecord* NewEventRecord() { return new TEventRecord(); }

TEventRecord* DuplicateEventRecord(const TEventRecord* source) {
  if (!source) return nullptr;
  return new TEventRecord(*source);
}

void CopyEventRecord(const TEventRecord* source, TEventRecord* destination) {
  if (source && destination && source != destination) *destination = *source;
}

// Takes the pointer by reference so that the caller's variable is null afterwards; a null record
// passes, as delete accepts it.
void FreeEventRecord(TEventRecord*& record) {
  delete record;
  record = nullptr;
}

// ---- Event lists ----------------------------------------------------------

TCustomEventList::~TCustomEventList() { TCustomEventList::Clear(); }

void TCustomEventList::Clear() {
  for (void* p : FItems) delete static_cast<TEventRecord*>(p);
  // Emptied before the inherited Clear runs, so that one meets no pointers to freed records.
  FItems.clear();
  TSequencerList::Clear();
}

void TCustomEventList::SortByTime() {
  Sort([](void* a, void* b) {
    Integer ta = static_cast<TEventRecord*>(a)->Time, tb = static_cast<TEventRecord*>(b)->Time;
    // Comparing rather than subtracting keeps the sign right for times that lie far apart.
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
  });
}

// Needs time order. A negative tick counts as 0, and a list of one event gives 0 even if that
// event lies after the tick.
Integer TCustomEventList::IndexAtTick(Integer tick) const {
  const Integer count = Count();
  if (count <= 1) return 0;
  if (tick < 0) tick = 0;
  if (Event(count - 1)->Time < tick) return count - 1;
  // Short lists are scanned from the end and longer ones searched by halves, with the same answer:
  // for times 0, 480, 960 and tick 500 both give index 1.
  if (count < 64) {
    for (Integer i = count - 1; i >= 0; --i)
      if (Event(i)->Time <= tick) return i;
    return 0;
  }
  // Last index whose time is at or before the tick (0 when none).
  Integer lo = 0, hi = count;  // first index later than the tick lies in [lo, hi]
  while (lo < hi) {
    Integer mid = lo + (hi - lo) / 2;
    if (Event(mid)->Time <= tick)
      lo = mid + 1;
    else
      hi = mid;
  }
  // After the search lo counts the events at or before the tick, so the last of them sits at lo -
  // 1.
  return lo > 0 ? lo - 1 : 0;
}

TEventRecord* GetEventAt(const TCustomEventList* list, Integer index) {
  return list ? list->Event(index) : nullptr;
}

// Gives the index of the first event later than the tick, so an insertion lands behind events of
// equal time. For times 0, 480, 480, 960 and tick 480 the result is 3. The other functions rely on
// this: events at or before the tick end at the result minus 1. An empty list gives 0, and the
// sequencer argument is not used.
Integer FindEventInsertIndex(const TCustomEventList* list, Integer tick, TSequencer*) {
  if (!list || list->Count() == 0) return 0;
  const Integer count = list->Count();
  // With no event before the tick, the scan only has to pass those exactly on it; if all of them
  // are, the new event goes to the end.
  if (list->Event(0)->Time >= tick) {
    for (Integer i = 0; i < count; ++i)
      if (list->Event(i)->Time > tick) return i;
    return count;
  }
  if (tick >= list->Event(count - 1)->Time) return count;
  // First index whose time is later than the tick; logarithmic because
  // tracks hold many thousands of events.
  Integer lo = 1, hi = count - 1;
  // The tests above leave event 0 before the tick and the last event after it, so the answer lies
  // within 1 to count - 1 and the loop needs no check for a missing one.
  while (lo < hi) {
    Integer mid = lo + (hi - lo) / 2;
    if (list->Event(mid)->Time > tick)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

TEventRecord* FindEventAtOrBefore(const TCustomEventList* list, Integer tick, TSequencer* sequencer) {
  if (!list || list->Count() == 0) return nullptr;
  // Starts up to five places beyond the insert index, clamped to the last event, and walks back to
  // the first one that is not later than the tick.
  Integer i = std::min(FindEventInsertIndex(list, tick, sequencer) + 5, list->Count() - 1);
  for (; i >= 0; --i)
    if (list->Event(i)->Time <= tick) return list->Event(i);
  return nullptr;
}

// Channel, AudioKey, Aux, Data and Reserved are not compared, so two notes that differ only in
// channel count as the same event.
static bool SameEvent(const TEventRecord* a, const TEventRecord* b) {
  return a->Time == b->Time && a->Kind == b->Kind && a->Data1 == b->Data1 && a->Data2 == b->Data2 &&
         a->Duration == b->Duration;
}

Integer FindMatchingEvent(const TCustomEventList* list, const TEventRecord* record, TSequencer* sequencer) {
  if (!list || !record) return -1;
  // Walks back through the events sharing the record's tick, so among equal ones the last is
  // found.
  for (Integer i = FindEventInsertIndex(list, record->Time, sequencer) - 1; i >= 0; --i) {
    const TEventRecord* e = list->Event(i);
    if (e->Time < record->Time) break;
    if (SameEvent(e, record)) return i;
  }
  return -1;
}

void RemoveEvents(TCustomEventList* list, const TCustomEventList* toRemove, TSequencer* sequencer) {
  if (!list || !toRemove || toRemove->Count() == 0) return;
  // Each listed event takes one equal event of the list (the last one of
  // its time not yet taken); the taken ones go in one pass at the end, so
  // undoing an edit of a long track stays linear in its length.
  std::vector<bool> taken(size_t(list->Count()), false);
  Integer hits = 0;
  for (Integer j = 0; j < toRemove->Count(); ++j) {
    const TEventRecord* r = toRemove->Event(j);
    for (Integer i = FindEventInsertIndex(list, r->Time, sequencer) - 1; i >= 0; --i) {
      const TEventRecord* e = list->Event(i);
      if (e->Time < r->Time) break;
      // The taken check lets duplicates be removed one for one: two equal entries in toRemove take
      // two events of the list, not the same one twice.
      if (!taken[size_t(i)] && SameEvent(e, r)) {
        taken[size_t(i)] = true;
        ++hits;
        break;
      }
    }
  }
  if (hits == 0) return;
  for (Integer i = 0; i < list->Count(); ++i)
    if (taken[size_t(i)]) {
      delete list->Event(i);
      // Slots are set to null instead of being removed here, since removal would shift the later
      // indices away from their flags in taken.
      list->Put(i, nullptr);
    }
  list->Pack();
  list->Compact();
}

static void DeleteAt(TCustomEventList* list, Integer i) {
  // The pointer is fetched first, because once the slot is gone index i names the following event.
  TEventRecord* e = list->Event(i);
  list->Delete(i);
  FreeEventRecord(e);
}

void DeleteEventsInRange(TCustomEventList* list, Integer fromTick, Integer toTick) {
  if (!list) return;
  // Looks at the whole list, so order does not matter here. Going backwards keeps the indices
  // still to be visited valid after a deletion. Both end ticks are included.
  for (Integer i = list->Count() - 1; i >= 0; --i) {
    Integer t = list->Event(i)->Time;
    if (t >= fromTick && t <= toTick) DeleteAt(list, i);
  }
}

// Appends copies that the destination then owns. The walk runs backwards, so events at 0, 480 and
// 960 arrive as 960, 480, 0 and the destination needs SortByTime before it is searched.
void CopyEventsOfKind(const TCustomEventList* list, TCustomEventList* destination, Integer fromTick,
                      TSequencer* sequencer, Byte kind, Integer toTick) {
  if (!list || !destination) return;
  for (Integer i = FindEventInsertIndex(list, toTick, sequencer) - 1; i >= 0; --i) {
    const TEventRecord* e = list->Event(i);
    if (e->Time < fromTick) break;
    if (e->Kind == kind && e->Time <= toTick) destination->Add(DuplicateEventRecord(e));
  }
}

// With matchFlag 1 an event must also carry value in Data1; with another flag value is ignored.
// Both end ticks are included.
void DeleteEventsOfKind(TCustomEventList* list, Integer fromTick, Integer toTick, Integer value, Integer matchFlag,
                        TSequencer* sequencer, Byte kind) {
  if (!list) return;
  for (Integer i = FindEventInsertIndex(list, toTick, sequencer) - 1; i >= 0; --i) {
    const TEventRecord* e = list->Event(i);
    if (e->Time < fromTick) break;
    if (e->Kind == kind && (matchFlag != 1 || e->Data1 == value)) DeleteAt(list, i);
  }
  list->Compact();
}

void DeleteEventsOfKindSelected(Integer fromTick, Integer toTick, Integer value, Integer matchFlag,
                                TSequencer* sequencer, Byte kind) {
  if (!sequencer) return;
  TSequencerTracks* tracks = sequencer->Tracks();
  for (Integer i = 0; i < tracks->Count(); ++i) {
    TSequencerTrack* t = tracks->GetTrack(i);
    if (!t->Selected) continue;
    DeleteEventsOfKind(t->Events(), fromTick, toTick, value, matchFlag, sequencer, kind);
    // Set for each selected track, whether or not an event was deleted.
    t->FChanged = 1;
  }
}

void DeleteTrackEventsOfKind(Integer fromTick, Integer toTick, Byte kind, TSequencer* sequencer, Integer value,
                             Integer trackNumber) {
  if (!sequencer) return;
  TSequencerTrack* t = sequencer->Tracks()->FindTrack(trackNumber);
  if (!t) return;
  TTrackEventList* list = t->Events();
  Integer i = std::max(FindEventInsertIndex(list, fromTick, sequencer) - 10, 0);
  while (i < list->Count()) {
    const TEventRecord* e = list->Event(i);
    if (e->Time > toTick) break;
    // After a deletion the next event has moved into slot i, so the index advances only when
    // nothing was removed.
    if (e->Kind == kind && e->Data1 == value && e->Time >= fromTick)
      DeleteAt(list, i);
    else
      ++i;
  }
  t->FChanged = 1;
  list->Compact();
}

// Sets note lengths so that each note ends one tick before the next note starts. It works from the
// end back: notes at 0 and 480 with toTick 960 get 960 - 480 - 1 = 479 and 480 - 0 - 1 = 479. Mode
// 1 draws the length from RandomInRange(10, gap) instead.
void FillNoteGaps(Integer fromTick, Integer toTick, Integer mode, TSequencer* sequencer, TCustomEventList* list) {
  if (!list || list->Count() == 0) return;
  Integer i = std::min(FindEventInsertIndex(list, toTick + 10, sequencer), list->Count()) - 1;
  Integer nextStart = toTick;  // the latest notes are measured against the end tick
  bool haveGroup = false;
  Integer groupTime = 0, groupLength = 0;
  for (; i >= 0; --i) {
    TEventRecord* e = list->Event(i);
    if (e->Time < fromTick) break;
    if (e->Kind != ekNoteOn || e->Time > toTick) continue;
    // Notes starting on one tick form a chord and share one length, so the gap is measured, or the
    // random length drawn, once per start time.
    if (!haveGroup || e->Time != groupTime) {
      if (haveGroup) nextStart = groupTime;
      haveGroup = true;
      groupTime = e->Time;
      Integer gap = nextStart - e->Time - 1;
      groupLength = mode == 1 ? RandomInRange(10, gap) : gap;
      // A note at the very end tick has no room left; it keeps one tick.
      if (groupLength < 1) groupLength = 1;
    }
    e->Duration = groupLength;
  }
}

void ShiftEventTimes(Integer fromTick, Integer toTick, Integer offset, TSequencer* sequencer,
                     TCustomEventList* list) {
  if (!list) return;
  // The insert index for fromTick - 1 is the first event at or after fromTick.
  for (Integer i = FindEventInsertIndex(list, fromTick - 1, sequencer); i < list->Count(); ++i) {
    TEventRecord* e = list->Event(i);
    if (e->Time > toTick) break;
    // An event that would land before tick 0 keeps its time. The list is not sorted afterwards, so
    // a shift that carries events past others needs SortByTime before the next search.
    if (e->Time >= fromTick && Int64(e->Time) + offset >= 0) e->Time += offset;
  }
}

// Going from 480 to 960, tick 240 becomes 240 x 100 / 480 = 50, then 960 x 50 x 0.01 = 480. An old
// timebase of zero or less leaves the tick unchanged, which avoids the division.
Integer ScaleTickValue(Integer oldTPQN, Integer newTPQN, Integer tick) {
  if (oldTPQN <= 0) return tick;
  return RoundDoubleToInt(Double(newTPQN) * (Double(tick) * 100.0 / Double(oldTPQN)) * 0.01);
}

void ScaleEventTimes(Integer oldTPQN, Integer newTPQN, TCustomEventList* list) {
  if (!list) return;
  // With a positive newTPQN the scaling never reverses two times, so a sorted list stays sorted.
  for (Integer i = 0; i < list->Count(); ++i) list->Event(i)->Time = ScaleTickValue(oldTPQN, newTPQN, list->Event(i)->Time);
}

void ScaleTrackEventTimes(Integer oldTPQN, Integer newTPQN, TSequencerTracks* tracks) {
  if (!tracks) return;
  for (Integer i = 0; i < tracks->Count(); ++i) ScaleEventTimes(oldTPQN, newTPQN, tracks->GetTrack(i)->Events());
}

// Appends deep copies to the destination without clearing it. The mode decides which type the
// untyped items are cast to, so it must match what the source really holds; an unknown mode copies
// nothing.
void CopyListItems(const TList* source, TList* destination, Integer mode) {
  if (!source || !destination) return;
  for (Integer i = 0; i < source->Count(); ++i) {
    void* p = source->Get(i);
    switch (mode) {
      case clEvents:
        destination->Add(DuplicateEventRecord(static_cast<TEventRecord*>(p)));
        break;
      case clMeterKeys:
        destination->Add(new TMeterKeyRecord(*static_cast<TMeterKeyRecord*>(p)));
        break;
      case clMarkers:
        destination->Add(new TMarkerRecord(*static_cast<TMarkerRecord*>(p)));
        break;
      case clSysXBanks:
        destination->Add(CopySysXBank(static_cast<TSysXBank*>(p)));
        break;
      default:
        return;
    }
  }
}

void ClearList(TList* list, bool freeItems) {
  if (!list) return;
  // The first call is virtual and reaches the list's own Clear, which frees items; the qualified
  // call bypasses every override and leaves the items alive.
  if (freeItems)
    list->Clear();
  else
    list->TList::Clear();
}

void FreeList(TList*& list, bool freeItems) {
  // Emptied before the delete, because the destructor of an owning list would otherwise free the
  // items even with freeItems false.
  ClearList(list, freeItems);
  delete list;
  list = nullptr;
}

void TrimListCapacity(TList* list) {
  // A null list also fails the cast, which is why the second branch tests the pointer again.
  if (auto* l = dynamic_cast<TCustomQNList*>(list))
    l->Compact();
  else if (list)
    list->SetCapacity(list->Count());
}

bool TracksHaveNotes(const TSequencerTracks* tracks) {
  if (!tracks) return false;
  for (Integer i = 0; i < tracks->Count(); ++i) {
    TTrackEventList* ev = tracks->GetTrack(i)->Events();
    for (Integer j = 0; j < ev->Count(); ++j)
      if (ev->Event(j)->Kind == ekNoteOn) return true;
  }
  return false;
}

// The caller owns the copy; a null bank gives null.
TSysXBank* CopySysXBank(const TSysXBank* bank) { return bank ? new TSysXBank(*bank) : nullptr; }
