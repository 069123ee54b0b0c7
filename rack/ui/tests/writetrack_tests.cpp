// The controller value and the track line a card parameter becomes.
#include <gtest/gtest.h>

#include "rack/ui/writetotrack.h"
#include "sequencer/song/events.h"

namespace {

TToneCellController Param(Byte Kind, Integer Min, Integer Max, Integer Value, SmallInt Number = 7) {
  TToneCellController C = EmptyController();
  C.ControllerKind = Kind;
  C.ControllerNumber = Number;
  C.Min = Min;
  C.Max = Max;
  C.Value = Value;
  return C;
}

TEST(WriteToTrack, ParameterValuesScaleToTheControllersRange) {
  struct Case {
    Byte Kind;
    Integer Min, Max, Value, Want;
  } Cases[] = {
      {176, 0, 127, 64, 64},      // a control change over 0..127 keeps its value
      {20, 0, 1, 1, 16383},       // an extended controller spans 14 bits
      {21, 0, 1, 0, 0},
      {176, 0, 1000, 500, 64},    // 63.5 goes to the even neighbour
      {176, 0, 1000, 1000, 127},
      {176, -64, 63, -64, 0},
      {224, 0, 127, 100, 0},      // pitch bend has no range here
      {176, 5, 5, 5, 0},          // no range to be in: 0 rather than a division by zero
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ScaledControllerValue(Param(C.Kind, C.Min, C.Max, C.Value)), C.Want)
        << int(C.Kind) << " " << C.Min << ".." << C.Max << " value " << C.Value;
}

TEST(WriteToTrack, TheEventCarriesKindNumberTickAndChannelOne) {
  TEventRecord* E = MakeControllerEvent(Param(20, 0, 1, 1, 300), 960);
  EXPECT_EQ(E->Kind, 20);
  EXPECT_EQ(E->Time, 960);
  EXPECT_EQ(E->Data1, 300);
  EXPECT_EQ(E->Data2, 16383);
  EXPECT_EQ(E->Duration, 0);
  EXPECT_EQ(E->Channel, 1);
  EXPECT_TRUE(E->Data.empty());
  FreeEventRecord(E);
}

TEST(WriteToTrack, TrackLinesNameTheTrackOrSayItIsUnnamed) {
  EXPECT_EQ(WriteTrackLine(3, "Bass"), "3-Bass");
  EXPECT_EQ(WriteTrackLine(7, "   "), "7-Track is not named ...");
}

}  // namespace
