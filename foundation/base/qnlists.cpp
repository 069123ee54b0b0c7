/*
 * Keeps an ordered array of untyped pointers in a vector, next to a capacity figure of its own
 * that SetCapacity refuses to set below the item count. Additions raise that figure through Grow
 * before they touch the vector. Adding, replacing and deleting report non-null pointers to the
 * virtual Notify once the array has changed, so a descendant can react to them, while reordering
 * and Pack report nothing. A rejected index goes to the virtual Error and leaves the list as it
 * was.
 */
#include "foundation/base/qnlists.h"

#include <algorithm>

namespace {
const char* const kListIndexError = "List index out of bounds";
const char* const kListCapacityError = "List capacity out of bounds";
const char* const kListCountError = "List count out of bounds";
}  // namespace

TList::~TList() = default;

void TList::Reserve(Integer NewCapacity) {
  FCapacity = NewCapacity;
  if (static_cast<size_t>(NewCapacity) < FItems.capacity()) {
    // This may cut the vector down to its size or do nothing, so the reserve that follows restores
    // the spare room asked for.
    FItems.shrink_to_fit();
    if (FItems.capacity() < static_cast<size_t>(NewCapacity)) FItems.reserve(NewCapacity);
  } else {
    FItems.reserve(NewCapacity);
  }
}

bool TList::SetCapacity(Integer NewCapacity) {
  if (NewCapacity < Count()) {
    Error(kListCapacityError, NewCapacity);
    return false;
  }
  Reserve(NewCapacity);
  return true;
}

// Shrinking goes through Delete from the end, so each non-null item is notified; a bare resize
// would drop them silently.
bool TList::SetCount(Integer NewCount) {
  if (NewCount < 0) {
    Error(kListCountError, NewCount);
    return false;
  }
  if (NewCount > FCapacity) SetCapacity(NewCount);
  while (Count() > NewCount) Delete(Count() - 1);
  FItems.resize(NewCount, nullptr);
  return true;
}

void* TList::Get(Integer Index) const {
  if (Index < 0 || Index >= Count()) {
    const_cast<TList*>(this)->Error(kListIndexError, Index);
    return nullptr;
  }
  return FItems[Index];
}

bool TList::Put(Integer Index, void* Item) {
  if (Index < 0 || Index >= Count()) {
    Error(kListIndexError, Index);
    return false;
  }
  void* Old = FItems[Index];
  // Without this exit a descendant that frees on lnDeleted would free an item still in the list.
  if (Old == Item) return true;
  FItems[Index] = Item;
  if (Old) Notify(Old, TListNotification::lnDeleted);
  if (Item) Notify(Item, TListNotification::lnAdded);
  return true;
}

void TList::Grow() {
  // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, then grows by a quarter, to 95.
  Integer Delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
  SetCapacity(FCapacity + Delta);
}

Integer TList::Add(void* Item) {
  if (Count() == FCapacity) Grow();
  FItems.push_back(Item);
  if (Item) Notify(Item, TListNotification::lnAdded);
  return Count() - 1;
}

bool TList::Insert(Integer Index, void* Item) {
  if (Index < 0 || Index > Count()) {
    Error(kListIndexError, Index);
    return false;
  }
  if (Count() == FCapacity) Grow();
  FItems.insert(FItems.begin() + Index, Item);
  if (Item) Notify(Item, TListNotification::lnAdded);
  return true;
}

bool TList::Delete(Integer Index) {
  if (Index < 0 || Index >= Count()) {
    Error(kListIndexError, Index);
    return false;
  }
  void* Old = FItems[Index];
  FItems.erase(FItems.begin() + Index);
  if (Old) Notify(Old, TListNotification::lnDeleted);
  return true;
}

Integer TList::Remove(void* Item) {
  Integer I = IndexOf(Item);
  if (I >= 0) Delete(I);
  return I;
}

void* TList::Extract(void* Item) {
  Integer I = IndexOf(Item);
  if (I < 0) return nullptr;
  void* Found = FItems[I];
  FItems.erase(FItems.begin() + I);
  Notify(Found, TListNotification::lnExtracted);
  return Found;
}

Integer TList::IndexOf(void* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : static_cast<Integer>(It - FItems.begin());
}

bool TList::Exchange(Integer Index1, Integer Index2) {
  if (Index1 < 0 || Index1 >= Count()) {
    Error(kListIndexError, Index1);
    return false;
  }
  if (Index2 < 0 || Index2 >= Count()) {
    Error(kListIndexError, Index2);
    return false;
  }
  std::swap(FItems[Index1], FItems[Index2]);
  return true;
}

// NewIndex is the final position, counted after the removal: in A B C D, Move(0, 2) gives B C A D.
bool TList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return CurIndex >= 0 && CurIndex < Count();
  if (NewIndex < 0 || NewIndex >= Count()) {
    Error(kListIndexError, NewIndex);
    return false;
  }
  void* Item = Get(CurIndex);
  // Get has already reported the bad index; its nullptr cannot be tested instead, since null is a
  // valid item.
  if (CurIndex < 0 || CurIndex >= Count()) return false;
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, Item);
  return true;
}

void* TList::First() const { return Get(0); }
void* TList::Last() const { return Get(Count() - 1); }

void TList::Pack() {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(int (*Compare)(void*, void*)) {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [Compare](void* A, void* B) { return Compare(A, B) < 0; });
}

void TList::Clear() {
  // The items must go first, because SetCapacity(0) is refused while any remain.
  SetCount(0);
  SetCapacity(0);
}

void TList::Notify(void*, TListNotification) {}

// Only the pointer is kept, so Msg must outlive the list, as the literals above do.
void TList::Error(const char* Msg, Integer) { FLastError = Msg; }

void TCustomQNList::Compact() { SetCapacity(Count()); }

// Both sides move, so the width changes by 2 * N: 10..20 with N = 5 becomes 5..25.
void InflateRectBy(TRect& R, Integer N) {
  R.Left -= N;
  R.Top -= N;
  R.Right += N;
  R.Bottom += N;
}

Integer RectWidth(const TRect& R) { return R.Right - R.Left; }
Integer RectHeight(const TRect& R) { return R.Bottom - R.Top; }
