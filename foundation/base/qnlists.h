// Pointer lists and rectangle helpers.
//
// TList is an ordered array of untyped pointers with Count and Capacity,
// growing on demand. The list never owns what its pointers point to.
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/base/qntypes.h"

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };

class TList {
 public:
  TList() = default;
  virtual ~TList();
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  Integer Capacity() const { return FCapacity; }
  // Smaller than Count is refused (Error), as the pointer list does.
  bool SetCapacity(Integer NewCapacity);
  // Growing fills with nullptr; shrinking deletes the tail.
  bool SetCount(Integer NewCount);

  // nullptr (and Error) for an index out of range.
  void* Get(Integer Index) const;
  bool Put(Integer Index, void* Item);
  void* operator[](Integer Index) const { return Get(Index); }

  Integer Add(void* Item);
  bool Insert(Integer Index, void* Item);
  bool Delete(Integer Index);
  // Index of the removed item, or -1.
  Integer Remove(void* Item);
  // Removes the item without the deleting notification; returns it or nullptr.
  void* Extract(void* Item);
  Integer IndexOf(void* Item) const;
  bool Exchange(Integer Index1, Integer Index2);
  bool Move(Integer CurIndex, Integer NewIndex);
  void* First() const;
  void* Last() const;
  // Removes every nullptr entry.
  void Pack();
  // Stable sort; Compare returns <0, 0, >0 like the pointer list's.
  void Sort(int (*Compare)(void* Item1, void* Item2));
  virtual void Clear();

  // Index faults report here; the base records the last one.
  const char* LastError() const { return FLastError; }

 protected:
  virtual void Grow();
  virtual void Notify(void* Ptr, TListNotification Action);
  virtual void Error(const char* Msg, Integer Data);

  std::vector<void*> FItems;
  Integer FCapacity = 0;

 private:
  void Reserve(Integer NewCapacity);
  const char* FLastError = nullptr;
};

class TCustomQNList : public TList {
 public:
  // Capacity := Count, releasing the unused tail; the items stay.
  virtual void Compact();
};

// Base of the sequencer's track and bar lists.
class TQNList : public TCustomQNList {};

// Left, Top, Right, Bottom; Right and Bottom are exclusive.
struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(Integer Left, Integer Top, Integer Right, Integer Bottom) {
  return TRect{Left, Top, Right, Bottom};
}

// A negative N shrinks the rectangle.
void InflateRectBy(TRect& R, Integer N);
// Returned as is, negative for an inverted rectangle.
Integer RectWidth(const TRect& R);
Integer RectHeight(const TRect& R);
