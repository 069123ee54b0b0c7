/*
 * Pins the stored byte layout of property and port records. Each expected record is put together
 * by hand with Bytes, Append and Short and compared with what the writer produced, so a reader and
 * a writer that are wrong in the same way cannot hide each other. The same bytes, or bytes of an
 * older layout, are then read back. A short record must be refused without touching the target.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/base/qnstreams.h"
#include "modular/kqportio.h"
#include "modular/kqproperties.h"

namespace {

// Takes ints so that the tables can hold values such as 0xFF without narrowing errors; each is cut
// to one byte.
std::vector<Byte> Bytes(std::initializer_list<int> L) {
  std::vector<Byte> V;
  for (int b : L) V.push_back(static_cast<Byte>(b));
  return V;
}

void Append(std::vector<Byte>& V, const std::vector<Byte>& More) {
  V.insert(V.end(), More.begin(), More.end());
}

// count (length + 1), the length byte, the characters
std::vector<Byte> Short(const std::string& S) {
  // The count is 16 bits, low byte first: "Hi" becomes 3, 0, 2, 'H', 'i' and the empty string 1,
  // 0, 0. The length byte limits the text to 255 characters.
  std::vector<Byte> V = Bytes({int(S.size() + 1) & 0xFF, int(S.size() + 1) >> 8, int(S.size())});
  V.insert(V.end(), S.begin(), S.end());
  return V;
}

}  // namespace

TEST(KQPropertyRecord, IntegerPropertyStoresItsValueAndExtensionCount) {
  TSignalProcessorProperty P = MakeIntegerProperty("Midi Channel", 0x0102, "Hi");
  // The first and the last attribute byte are marked, so a block that is shifted or too short
  // shows at one of its ends.
  P.Attributes[0] = 0xAA;
  P.Attributes[11] = 0x55;
  TMemoryStream S;
  ASSERT_TRUE(WriteProperty(S, P));

  std::vector<Byte> Expected = Short("Midi Channel");
  Append(Expected, Short("Hi"));
  // The kind takes two bytes and the value four, low byte first, so 0x0102 is stored as 02 01 00
  // 00.
  Append(Expected, Bytes({2, 0, 0x02, 0x01, 0, 0}));
  Append(Expected, Bytes({0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55}));
  // Four bytes of extension count, here zero.
  Append(Expected, Bytes({0, 0, 0, 0}));
  EXPECT_EQ(S.Data(), Expected);

  // Writing left the position at the end; reading needs it back at the start.
  S.SetPosition(0);
  TSignalProcessorProperty Back = EmptyProperty();
  ASSERT_TRUE(ReadProperty(S, Back));
  EXPECT_EQ(Back.Name.Str(), "Midi Channel");
  EXPECT_EQ(Back.Hint.Str(), "Hi");
  EXPECT_EQ(Back.Kind, kPropertyInteger);
  EXPECT_EQ(Back.IntValue, 0x0102);
  EXPECT_EQ(Back.Attributes[11], 0x55);
}

TEST(KQPropertyRecord, ValueWidthFollowsTheKind) {
  struct Case {
    SmallInt Kind;
    std::vector<Byte> Value;
  };
  // All four value fields are filled at once, so a writer that picks the wrong field for a kind
  // produces visibly different bytes.
  TSignalProcessorProperty P = EmptyProperty();
  P.BoolValue = 1;
  P.IntValue = -2;
  P.FloatValue = 1.5;
  P.StringValue.Assign("ab");
  // The double 1.5 is 0x3FF8000000000000, hence F8 3F at the end. Integers are stored in two's
  // complement, so -2 becomes FE FF FF FF. Kinds 16 and 40 store no value at all.
  const Case Cases[] = {
      {1, Bytes({1})},
      {3, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {4, Short("ab")},
      {5, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {15, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
      {16, {}},
      {40, {}},
  };
  for (const Case& C : Cases) {
    P.Kind = C.Kind;
    TMemoryStream S;
    ASSERT_TRUE(WriteProperty(S, P));
    std::vector<Byte> Expected = Short("");
    Append(Expected, Short(""));
    Append(Expected, Bytes({C.Kind, 0}));
    Append(Expected, C.Value);
    // Twelve attribute bytes and the four bytes of the extension count.
    Append(Expected, std::vector<Byte>(12 + 4, 0));
    EXPECT_EQ(S.Data(), Expected) << "kind " << C.Kind;
  }
}

TEST(KQPropertyRecord, ReaderSkipsExtensionsAndRefusesShortRecords) {
  std::vector<Byte> Data = Short("Timeout");
  Append(Data, Short(""));
  Append(Data, Bytes({2, 0, 100, 0, 0, 0}));
  Append(Data, std::vector<Byte>(12, 0));
  Append(Data, Bytes({3, 0, 0, 0, 9, 9, 9, 0x7E}));  // 3 extension bytes, then more
  TMemoryStream S(Data);
  TSignalProcessorProperty P = EmptyProperty();
  ASSERT_TRUE(ReadProperty(S, P));
  EXPECT_EQ(P.IntValue, 100);
  Byte Next = 0;
  // The next byte read must be the one behind the three extension bytes, which proves that the
  // reader skipped exactly as many as the count said.
  ASSERT_TRUE(StreamReadByte(S, Next));
  EXPECT_EQ(Next, 0x7E);

  // Name, hint, kind and value take 10 + 3 + 2 + 4 = 19 bytes, so the cut falls inside the
  // attributes. The value 100 was already available, yet the target must keep its 7.
  std::vector<Byte> Cut(Data.begin(), Data.begin() + 20);
  TMemoryStream Short(Cut);
  TSignalProcessorProperty Kept = MakeIntegerProperty("Keep", 7, "");
  EXPECT_FALSE(ReadProperty(Short, Kept));
  EXPECT_EQ(Kept.Name.Str(), "Keep");
  EXPECT_EQ(Kept.IntValue, 7);
}

TEST(KQPortRecord, StoredFormOfAnInputPort) {
  TKQIOPort P;
  P.Name = "Left In";
  P.ShortName = "L";
  P.Description = "D";
  P.IsInput = 1;
  P.Active = 1;
  P.Minimum = -32.0f;
  P.Maximum = 32.0f;
  P.Default = 0.0f;
  P.Step = 1.0f;
  P.DisplayType = 8;
  P.Extra[3] = 0x42;
  TMemoryStream S;
  ASSERT_TRUE(WritePort(S, P));

  std::vector<Byte> Expected = Short("Left In");
  Append(Expected, Short("L"));
  // The description has a four-byte length and no length byte, unlike the two names before it.
  Append(Expected, Bytes({1, 0, 0, 0, 'D'}));
  Append(Expected, Bytes({0, 1, 1}));
  // x87 extended: 8 mantissa bytes (explicit integer bit), then sign+exponent.
  Append(Expected, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x04, 0xC0}));  // -32
  Append(Expected, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x04, 0x40}));  // 32
  Append(Expected, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));           // 0
  Append(Expected, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));  // 1
  Append(Expected, Bytes({8, 0}));
  Append(Expected, Bytes({0, 0, 0, 0x42, 0, 0, 0, 0, 0, 0, 0, 0}));
  Append(Expected, Bytes({0, 0, 0, 0}));
  EXPECT_EQ(S.Data(), Expected);

  S.SetPosition(0);
  TKQIOPort Back;
  // A value left in the target must be overwritten by the read.
  Back.Reserved1 = 5;
  ASSERT_TRUE(ReadPort(S, Back, "1.51"));
  EXPECT_EQ(Back.Name, "Left In");
  EXPECT_EQ(Back.ShortName, "L");
  EXPECT_EQ(Back.Description, "D");
  EXPECT_EQ(Back.Minimum, -32.0f);
  EXPECT_EQ(Back.Step, 1.0f);
  EXPECT_EQ(Back.Extra[3], 0x42);
  EXPECT_EQ(Back.Reserved1, 0);
}

TEST(KQPortRecord, OlderFilesHoldTheDescriptionAsAShortString) {
  std::vector<Byte> Data = Short("In");
  Append(Data, Short("I"));
  Append(Data, Short("old text"));
  Append(Data, Bytes({0, 1, 1}));
  // Four extended numbers of ten bytes each, all zero.
  Append(Data, std::vector<Byte>(40, 0));
  Append(Data, Bytes({8, 0}));
  Append(Data, std::vector<Byte>(12 + 4, 0));
  TMemoryStream S(Data);
  TKQIOPort P;
  ASSERT_TRUE(ReadPort(S, P, "1.47"));
  EXPECT_EQ(P.Description, "old text");
  // Nothing may be left over; taking the description for the newer form would put every later
  // field out of step.
  EXPECT_EQ(S.Remaining(), 0);
}
