/*
 * Implements the two owning lists for song markers and SysEx banks: adding, finding, sorting,
 * copying and deleting their records, and sending banks to the engine. Both free their records in
 * Clear and in the destructor, so a record taken out by hand must be deleted by whoever removes
 * it. Marker ranges include both end ticks.
 */
#include "sequencer/song/markers.h"

#include "sequencer/song/sequencer.h"

// Freeing must happen at this level: once the base destructor runs, a virtual Clear no longer
// reaches this class.
TMarkers::~TMarkers() { TMarkers::Clear(); }

void TMarkers::Clear() {
  for (void* p : FItems) delete static_cast<TMarkerRecord*>(p);
  FItems.clear();
  TSequencerList::Clear();
}

bool TMarkers::DeleteMarker(Integer index) {
  TMarkerRecord* m = GetMarker(index);
  if (!m) return false;
  // The slot goes first and the record after it, so the list never holds a freed pointer.
  Delete(index);
  delete m;
  return true;
}

// The list owns the new marker. It is appended, not placed by tick, so order needs SortMarkers.
TMarkerRecord* AddMarkerRecord(Integer tick, const ShortString& name, TMarkers* list) {
  if (!list) return nullptr;
  auto* m = new TMarkerRecord();
  m->Tick = tick;
  // Longer names are cut to what a short string can hold.
  m->Name = name.substr(0, kShortStringMax);
  list->Add(m);
  return m;
}

void SortMarkers(TMarkers* list) {
  if (!list) return;
  list->Sort([](void* a, void* b) {
    Integer x = static_cast<TMarkerRecord*>(a)->Tick, y = static_cast<TMarkerRecord*>(b)->Tick;
    return x < y ? -1 : (x > y ? 1 : 0);
  });
}

void CopyMarkersInRange(TMarkers* destination, Integer fromTick, Integer toTick, const TMarkers* markers) {
  if (!destination || !markers) return;
  for (Integer i = 0; i < markers->Count(); ++i) {
    const TMarkerRecord* m = markers->GetMarker(i);
    if (m->Tick >= fromTick && m->Tick <= toTick) destination->Add(new TMarkerRecord(*m));
  }
}

void DeleteMarkersInRange(Integer fromTick, Integer toTick, TMarkers* markers) {
  if (!markers) return;
  // Backwards, because each deletion moves the later markers down by one.
  for (Integer i = markers->Count() - 1; i >= 0; --i) {
    Integer t = markers->GetMarker(i)->Tick;
    if (t >= fromTick && t <= toTick) markers->DeleteMarker(i);
  }
}

void ShiftMarkers(Integer fromTick, Integer toTick, Integer offset, TMarkers* markers) {
  if (!markers) return;
  for (Integer i = 0; i < markers->Count(); ++i) {
    TMarkerRecord* m = markers->GetMarker(i);
    // Markers that would land before tick 0 stay where they are.
    if (m->Tick >= fromTick && m->Tick <= toTick && Int64(m->Tick) + offset >= 0) m->Tick += offset;
  }
}

void ScaleMarkerTimes(Integer oldTPQN, Integer newTPQN, TMarkers* markers) {
  if (!markers) return;
  for (Integer i = 0; i < markers->Count(); ++i)
    markers->GetMarker(i)->Tick = ScaleTickValue(oldTPQN, newTPQN, markers->GetMarker(i)->Tick);
}

TSysXBanks::~TSysXBanks() { TSysXBanks::Clear(); }

void TSysXBanks::Clear() {
  for (void* p : FItems) delete static_cast<TSysXBank*>(p);
  FItems.clear();
  TSequencerList::Clear();
}

// With duplicate numbers the first in list order wins.
TSysXBank* TSysXBanks::FindBank(Integer number) const {
  for (Integer i = 0; i < Count(); ++i)
    if (GetBank(i)->Number == number) return GetBank(i);
  return nullptr;
}

// Stores its own copy; the returned pointer stays the list's property.
TSysXBank* TSysXBanks::AddBank(const TSysXBank& bank) {
  auto* b = new TSysXBank(bank);
  Add(b);
  return b;
}

bool TSysXBanks::DeleteBank(Integer number) {
  for (Integer i = 0; i < Count(); ++i)
    if (GetBank(i)->Number == number) {
      TSysXBank* b = GetBank(i);
      Delete(i);
      delete b;
      // Leaving right after the deletion matters, as the loop's index would no longer fit the
      // shortened list.
      Compact();
      return true;
    }
  return false;
}

void TSysXBanks::SortByNumber() {
  Sort([](void* a, void* b) {
    Integer x = static_cast<TSysXBank*>(a)->Number, y = static_cast<TSysXBank*>(b)->Number;
    return x < y ? -1 : (x > y ? 1 : 0);
  });
}

void TSysXBanks::CopyFrom(const TSysXBanks* source) {
  // Runs before the source is read, so the source must be a different list.
  Clear();
  if (!source) return;
  for (Integer i = 0; i < source->Count(); ++i) Add(CopySysXBank(source->GetBank(i)));
}

bool TSysXBanks::SendBank(Integer number) {
  const TSysXBank* b = FindBank(number);
  if (!b || b->Data.empty() || !FSequencer || !FSequencer->Engine()) return false;
  // The engine takes a byte vector, so the stored characters are copied into one.
  std::vector<Byte> bytes(b->Data.begin(), b->Data.end());
  return FSequencer->Engine()->SendLongMidi(b->Port, bytes);
}

void TSysXBanks::SendAllBanks() {
  for (Integer i = 0; i < Count(); ++i) SendBank(GetBank(i)->Number);
}
