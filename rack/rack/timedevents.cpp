/*
 * Keeps queued events in arrival order in the first FCount slots of a fixed array. Begin sets the
 * anchor that DueBefore measures from, so it must come before DeliverBefore; neither Push nor
 * DeliverBefore checks FActive. Removal closes the gaps in place, which preserves the order.
 */
#include "rack/rack/timedevents.h"

#include <algorithm>

TTimedCardEvents::TTimedCardEvents(size_t Capacity) : FEntries(std::max<size_t>(Capacity, 1)) {}

void TTimedCardEvents::Begin(Int64 Frame, Int64 ClockMs, Integer Rate) {
  FAnchorFrame = Frame;
  FAnchorMs = ClockMs;
  FRate = Rate > 0 ? Rate : 44100;
  FCount = 0;
  FActive = true;
}

void TTimedCardEvents::End() {
  FCount = 0;
  FActive = false;
}

void TTimedCardEvents::Clear(TDeliver Deliver, void* Owner) {
  if (Deliver)
    for (size_t i = 0; i < FCount; ++i)
      if (FEntries[i].Card && FEntries[i].Event.Kind == kCardEventNoteOff) Deliver(Owner, FEntries[i]);
  FCount = 0;
}

void TTimedCardEvents::DropCard(const TToneCell* Card) {
  size_t Kept = 0;
  for (size_t i = 0; i < FCount; ++i)
    if (FEntries[i].Card != Card) FEntries[Kept++] = FEntries[i];
  FCount = Kept;
}

bool TTimedCardEvents::DueBefore(const TEntry& E, Int64 BlockEnd) const {
  // At 44100, an event 10 ms past the anchor gives 441000: due for a block ending 442 frames past
  // it, but not 441.
  return MillisecondStartsBefore(E.DueMs - FAnchorMs, BlockEnd - FAnchorFrame, FRate);
}

void TTimedCardEvents::Push(const TEntry& Entry, TDeliver Deliver, void* Owner) {
  if (FCount == FEntries.size()) {
    // The earliest due goes first; of equal times, the one queued first.
    size_t First = 0;
    for (size_t i = 1; i < FCount; ++i)
      if (FEntries[i].DueMs < FEntries[First].DueMs) First = i;
    // Copied first, because the shift below overwrites its slot.
    const TEntry Early = FEntries[First];
    std::move(FEntries.begin() + std::ptrdiff_t(First) + 1, FEntries.begin() + std::ptrdiff_t(FCount),
              FEntries.begin() + std::ptrdiff_t(First));
    --FCount;
    Deliver(Owner, Early);
  }
  FEntries[FCount++] = Entry;
}

void TTimedCardEvents::DeliverBefore(Int64 BlockEnd, TDeliver Deliver, void* Owner) {
  size_t Kept = 0;
  for (size_t i = 0; i < FCount; ++i) {
    if (DueBefore(FEntries[i], BlockEnd)) {
      Deliver(Owner, FEntries[i]);
    } else {
      FEntries[Kept++] = FEntries[i];
    }
  }
  // Deliver must not push to this queue: this assignment would discard the count that Push raised.
  FCount = Kept;
}
