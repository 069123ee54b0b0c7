// Card events that carry the time they are due at, for live playback: the
// song hands them to the rack ahead of time and the render gives each one
// to its card at the start of the block that covers its sample time, as
// the offline export does. Times are milliseconds on the player's clock;
// an anchor pairs that clock with the frames the rack has rendered.
//
// The store is allocated once; pushing, delivering and dropping never
// allocate. Every call is made under the application lock (the song's
// step and the render both hold it), so the class has no lock of its own.
#pragma once

#include <vector>

#include "foundation/base/qntypes.h"
#include "rack/cardevents.h"

class TToneCell;

// The export's rule, which live playback keeps too: millisecond Ms of the
// song (counted from frame 0) plays in the block that ends at frame
// BlockEnd when it starts before that end.
inline bool MillisecondStartsBefore(Int64 Ms, Int64 BlockEnd, Integer Rate) {
  return Ms * Rate < BlockEnd * 1000;
}

class TTimedCardEvents {
 public:
  // What a delivery does with one event; Card == nullptr is a reset of
  // every card.
  struct TEntry {
    TToneCell* Card = nullptr;
    TToneCellEvent Event{};
    Int64 DueMs = 0;
  };
  using TDeliver = void (*)(void* Owner, const TEntry& Entry);

  explicit TTimedCardEvents(size_t Capacity = 16384);

  bool Active() const { return FActive; }
  // From now on, player time ClockMs falls on rendered frame Frame (a
  // block start) at Rate frames a second. The queue starts empty.
  void Begin(Int64 Frame, Int64 ClockMs, Integer Rate);
  // Drops what is queued and stops taking events.
  void End();
  // Drops what is queued (the song jumped); stays active. The queued
  // note-offs go to Deliver at once instead: their notes may already sound,
  // and nothing else would end them.
  void Clear(TDeliver Deliver = nullptr, void* Owner = nullptr);
  // Drops the events of a card that leaves the rack.
  void DropCard(const TToneCell* Card);

  // Queues one event. A full queue gives its earliest event to Deliver at
  // once, early rather than lost, to make room.
  void Push(const TEntry& Entry, TDeliver Deliver, void* Owner);
  // Gives Deliver, in the order they came, every event due before frame
  // BlockEnd: the events of the block that ends there and any that are
  // late.
  void DeliverBefore(Int64 BlockEnd, TDeliver Deliver, void* Owner);

  size_t Count() const { return FCount; }
  size_t Capacity() const { return FEntries.size(); }

 private:
  bool DueBefore(const TEntry& E, Int64 BlockEnd) const;

  std::vector<TEntry> FEntries;
  size_t FCount = 0;
  bool FActive = false;
  Int64 FAnchorFrame = 0;
  Int64 FAnchorMs = 0;
  Integer FRate = 44100;
};
