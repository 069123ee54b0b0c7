/*
 * Exercises the pointer list's editing, capacity and error reporting, then the rectangle helpers.
 * List items are addresses inside one static array, so they are distinct and ordered and need no
 * freeing. Each list case is one chain of edits, so changing a step shifts the expectations after
 * it.
 */
#include <gtest/gtest.h>

#include "foundation/base/qnlists.h"

namespace {
int Items[8];
void* P(int i) { return &Items[i]; }
}  // namespace

TEST(BaseLists, CompactKeepsItemsAndReleasesTail) {
  TQNList L;
  L.Compact();
  EXPECT_EQ(L.Capacity(), 0);
  ASSERT_TRUE(L.SetCapacity(16));
  for (int i = 0; i < 5; ++i) L.Add(P(i));
  EXPECT_EQ(L.Capacity(), 16);
  L.Compact();
  EXPECT_EQ(L.Capacity(), 5);
  ASSERT_EQ(L.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(L[i], P(i));
  L.Add(P(5));  // grows again on demand
  EXPECT_GT(L.Capacity(), 5);
  EXPECT_EQ(L.Last(), P(5));
}

TEST(BaseLists, EditingAndIndexFaults) {
  TList L;
  L.Add(P(0));
  L.Add(P(1));
  EXPECT_TRUE(L.Insert(1, P(2)));   // 0 2 1
  EXPECT_TRUE(L.Exchange(0, 2));    // 1 2 0
  EXPECT_TRUE(L.Move(0, 2));        // 2 0 1
  EXPECT_EQ(L.IndexOf(P(1)), 2);
  EXPECT_EQ(L.Remove(P(0)), 1);     // 2 1
  EXPECT_EQ(L.First(), P(2));
  EXPECT_EQ(L.Remove(P(7)), -1);
  // Removing an absent item is an ordinary answer; the out-of-range Get below is what sets the
  // error.
  EXPECT_EQ(L.LastError(), nullptr);
  EXPECT_EQ(L.Get(5), nullptr);
  EXPECT_NE(L.LastError(), nullptr);
  EXPECT_FALSE(L.Delete(-1));
  EXPECT_FALSE(L.SetCapacity(1));   // below Count is refused
  EXPECT_EQ(L.Count(), 2);
  // Growing from 2 to 4 adds null slots, which Pack then drops again.
  L.SetCount(4);
  EXPECT_EQ(L[3], nullptr);
  L.Pack();
  EXPECT_EQ(L.Count(), 2);
  L.Sort([](void* A, void* B) { return A < B ? -1 : (A > B ? 1 : 0); });
  EXPECT_EQ(L[0], P(1));
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.Capacity(), 0);
}

TEST(BaseLists, RectHelpers) {
  TRect R = Rect(0, 0, 10, 10);
  InflateRectBy(R, -1);
  EXPECT_EQ(R, Rect(1, 1, 9, 9));
  InflateRectBy(R, 3);
  EXPECT_EQ(R, Rect(-2, -2, 12, 12));
  // Width is right minus left without clamping: 2 - 5 = -3.
  EXPECT_EQ(RectWidth(Rect(5, 0, 2, 7)), -3);
  EXPECT_EQ(RectHeight(Rect(5, 1, 2, 7)), 6);
}
