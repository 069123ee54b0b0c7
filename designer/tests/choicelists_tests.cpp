// The choice lists of the module properties: what the editor lists, which
// entry it preselects for a stored value and what a picked name stores.
#include <gtest/gtest.h>

#include "designer/kqchoicelists.h"

namespace {

// The entry the editor opens with for a stored value.
std::string Opened(SmallInt Kind, Integer Value, Integer TypeId = 0) {
  const TChoiceNames Names = ChoiceNames(Kind, TypeId);
  if (Names.empty()) return "";
  return Names[static_cast<size_t>(ChoiceSelection(Names, ChoiceName(Kind, Value, TypeId)))];
}

TEST(DesignChoiceLists, StoredValuesOpenOnTheirNamesOrOnTheFirstEntry) {
  struct TCase {
    SmallInt Kind;
    Integer Value, TypeId;
    const char* Want;
  } Cases[] = {
      {6, 39, 26, "Filter Type"},   {6, 8, 26, "Range"},       {6, 99, 26, "Range"},
      {5, 4, 29, "Switch"},         {5, 4, 89, "Switch"},      {5, 8, 26, "Knob Line"},
      {5, 5, 26, "Horizontal Fader"}, {7, 20, 26, "RPN"},      {7, 5, 26, "Controller"},
      {16, 7, 0, "None"},           {16, 3, 0, "Test And Silence"}, {10, 9, 0, "Seconds"},
      {11, 2, 141, "Stretch"},      {8, 2, 149, "Large"},      {15, 1, 149, "Average"},
      {14, 2, 149, "Blue"},         {13, 1, 149, "Led"},       {12, 0, 149, "Horizontal"},
  };
  for (const TCase& K : Cases) EXPECT_EQ(Opened(K.Kind, K.Value, K.TypeId), K.Want) << K.Kind << " " << K.Value;
  EXPECT_EQ(TimeUnitName(9), "Undefined");
  EXPECT_EQ(DenormalModeName(7), "Undefined");
  // Lists that depend on the module: empty for any other.
  EXPECT_TRUE(ChoiceNames(5, 50).empty());
  EXPECT_TRUE(ChoiceNames(8, 50).empty());
  EXPECT_TRUE(ChoiceNames(11, 26).empty());
  EXPECT_TRUE(ChoiceNames(9, 26).empty());
  EXPECT_EQ(ChoiceNames(6, 0).size(), 13u);
}

TEST(DesignChoiceLists, PickedNamesStoreTheirValuesAndUnknownNamesTheFallBacks) {
  EXPECT_EQ(DisplayTypeValue("Diatonic"), 8);
  EXPECT_EQ(DisplayTypeName(DisplayTypeValue("Diatonic")), "Range");
  EXPECT_EQ(DisplayTypeValue("Kilohertz"), 49);
  EXPECT_EQ(DisplayTypeValue("range"), 8);  // names compare exactly: the fall-back
  EXPECT_EQ(ControlStyleValue("Switch"), 4);
  EXPECT_EQ(ControlStyleValue("Knob Line"), 8);
  EXPECT_EQ(ControlStyleValue("?"), 6);
  EXPECT_EQ(MidiTypeValue("Channel Aftertouch"), 208);
  EXPECT_EQ(MidiTypeValue(""), 176);
  EXPECT_EQ(SizeValue("Small"), 0);
  EXPECT_EQ(SizeValue("Huge"), 1);
  EXPECT_EQ(PictureModeValue("Tile"), 1);
  EXPECT_EQ(PictureModeValue("x"), 5);
  EXPECT_EQ(TimeUnitValue("Seconds"), 1);
  EXPECT_EQ(ChoiceValue(16, "Add noise", 4), 4);
  // Every name of a list maps back to the value it shows.
  for (SmallInt Kind : {6, 7, 10, 12, 13, 14, 15})
    for (const std::string& N : ChoiceNames(Kind, 0))
      EXPECT_EQ(ChoiceName(Kind, ChoiceValue(Kind, N, 0), 0), N == "Diatonic" ? "Range" : N) << N;
}

TEST(DesignChoiceLists, AutoCaptionsAreTheTwentyFourStandardOnes) {
  const TChoiceNames& C = AutoCaptions();
  ASSERT_EQ(C.size(), 24u);
  EXPECT_EQ(C.front(), "Amount");
  EXPECT_EQ(C[10], "FRQ");
  EXPECT_EQ(C.back(), "Wet");
}

}  // namespace
