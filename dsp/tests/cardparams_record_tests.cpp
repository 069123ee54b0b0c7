/*
 * Checks how a controller record is filled, shortened and turned into bytes. Each test starts from
 * EmptyController, lets SetControllerInfo write the descriptive fields and compares the outcome.
 * The controller kind and number are set separately by the caller and must survive that call. The
 * last test fixes the byte layout in both directions, so moving or resizing a field of the record
 * breaks it.
 */
#include <gtest/gtest.h>

#include <string>

#include "dsp/cardparams/cardcontroller.h"

TEST(CardParamRecord, SetControllerInfoFillsOnlyItsFields) {
  TToneCellController C = EmptyController();
  C.ControllerKind = kControllerKindCC;
  C.ControllerNumber = 7;
  C.Spare = 0;
  // After the name come the flag, the default, the minimum and the maximum, in that order. The
  // default is also copied to Value.
  SetControllerInfo(32, C, "Volume", 1, 64, 0, 127, "0=NO SOUND;127=FULL BLAST");
  EXPECT_EQ(C.DisplayKind, 32);
  EXPECT_EQ(C.Min, 0);
  EXPECT_EQ(C.Max, 127);
  EXPECT_EQ(C.Default, 64);
  EXPECT_EQ(C.Value, 64);
  EXPECT_EQ(C.Flag, 1);
  EXPECT_EQ(C.ControllerKind, kControllerKindCC);
  EXPECT_EQ(C.ControllerNumber, 7);
  EXPECT_EQ(C.Name.Str(), "Volume");
  EXPECT_EQ(C.Description.Str(), "0=NO SOUND;127=FULL BLAST");
}

TEST(CardParamRecord, NamesLongerThan255CharactersAreCut) {
  TToneCellController C = EmptyController();
  // The length is stored in one byte, so 255 is the most it can hold. The 256 characters of the
  // description are the nearest case: uncut, their length would wrap to 0.
  SetControllerInfo(8, C, std::string(300, 'n'), 0, 0, 0, 1,
                    std::string(256, 'd'));
  EXPECT_EQ(C.Name.Len, 255);
  EXPECT_EQ(C.Name.Str(), std::string(255, 'n'));
  EXPECT_EQ(C.Description.Str(), std::string(255, 'd'));
}

// The record as an external card library lays it out in memory.
TEST(CardParamRecord, BytesMatchTheLibraryLayout) {
  TToneCellController C = EmptyController();
  C.ControllerKind = kControllerKindExtended;
  C.ControllerNumber = -1;
  SetControllerInfo(30, C, "Pan", 0, 64, -2, 127, "L");
  // Set after SetControllerInfo, which would replace it with the default. Four different bytes
  // reveal the byte order: the lowest comes first.
  C.Value = 0x01020304;

  Byte Expected[kToneCellControllerBytes] = {};
  const Byte Head[] = {30, 0, 0, 0,                  // display kind, padding
                       0xFE, 0xFF, 0xFF, 0xFF,       // Min -2
                       127, 0, 0, 0,                 // Max
                       64, 0, 0, 0,                  // Default
                       0x04, 0x03, 0x02, 0x01,       // Value
                       0,                            // flag
                       20,                           // controller kind
                       0xFF, 0xFF,                   // controller number -1
                       3, 'P', 'a', 'n'};            // name
  std::copy(std::begin(Head), std::end(Head), Expected);
  // The name's length byte is at 24 and its 255 character places fill 25 to 279, however short the
  // name is. The description therefore starts at 280; unused places must be 0.
  Expected[280] = 1;
  Expected[281] = 'L';

  auto Bytes = ControllerToBytes(C);
  for (size_t i = 0; i < kToneCellControllerBytes; ++i)
    ASSERT_EQ(Bytes[i], Expected[i]) << "byte " << i;

  // Reads the handwritten bytes, not the ones just produced, so matching mistakes in the two
  // directions can't cancel out.
  TToneCellController Back = ControllerFromBytes(Expected);
  EXPECT_EQ(Back.DisplayKind, 30);
  EXPECT_EQ(Back.Min, -2);
  EXPECT_EQ(Back.Value, 0x01020304);
  EXPECT_EQ(Back.ControllerNumber, -1);
  EXPECT_EQ(Back.Name.Str(), "Pan");
  EXPECT_EQ(Back.Description.Str(), "L");
}
