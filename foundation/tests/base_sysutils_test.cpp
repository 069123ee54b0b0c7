/*
 * Checks the base library's text tests, conversions, time texts and number texts against fixed
 * expected results, with tables where many strings share one check. Two tests change state shared
 * by the whole process, the error message handler and the C locale, and put it back at their end
 * so that later tests are not affected.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "foundation/base/qnerrors.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"

TEST(BaseSysUtils, TextTests) {
  // The flags describe which characters are accepted, not whether the text is a number: "--"
  // passes three of the tests, and the empty string passes all but the signed one.
  struct { const char* S; bool Int, Pct, Real, Signed; } Cases[] = {
      {"", true, true, true, false},      {"12a", false, false, false, false}, {"-3", true, false, true, true},
      {"1.5x", false, false, false, false}, {"1.5", false, false, true, false}, {"50%", false, true, false, false},
      {"--", true, false, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.S);
    EXPECT_EQ(IsIntegerStr(C.S), C.Int);
    EXPECT_EQ(IsPercentStr(C.S), C.Pct);
    EXPECT_EQ(IsRealStr(C.S), C.Real);
    EXPECT_EQ(IsSignedDigitsStr(C.S), C.Signed);
  }
  for (const char* H : {"0", "9", "A", "F", " "}) EXPECT_TRUE(IsHexDigitStr(H)) << H;
  for (const char* H : {"a", "G", "", "AB"}) EXPECT_FALSE(IsHexDigitStr(H)) << H;
  EXPECT_TRUE(IsIntegerChar('-'));
  EXPECT_FALSE(IsIntegerChar('.'));
  EXPECT_TRUE(IsRealChar('.'));
  // The sum is 0x1237, whose low byte is '7', so the high byte must not matter.
  EXPECT_TRUE(IsDigitCode(0x1234 + '7' - 0x34));
  EXPECT_FALSE(IsDigitCode('x'));
  // A std::string leaves out the terminating zero that a loop over the bare literal would visit.
  for (char C : std::string("#-09AGag")) EXPECT_TRUE(IsNoteNameChar(C)) << C;
  for (char C : std::string("Hh .")) EXPECT_FALSE(IsNoteNameChar(C)) << C;
}

TEST(BaseSysUtils, Conversions) {
  char Buf[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  // The 4 is the last index to fill, not a length: five characters are written and the sixth keeps
  // its x.
  PadToCharBuffer("ab", Buf, 4);
  EXPECT_EQ(std::string(Buf, 6), "ab   x");
  EXPECT_EQ(ZeroPadInt(7, 3), "007");
  EXPECT_EQ(ZeroPadInt(-7, 3), "-7");
  EXPECT_EQ(ZeroPadInt(12345, 3), "12345");
  EXPECT_EQ(RemoveChar("a b c", " "), "abc");
  EXPECT_EQ(CharArrayToShortString(TCharString(300, 'k')).size(), 255u);
  EXPECT_EQ(CharArrayToString(TCharString{'h', 'i'}), "hi");
  std::string Rest = "x";
  TextAfterChar("Name: Value", ':', Rest);
  EXPECT_EQ(Rest, "Value");
  // One blank after the mark is dropped; a second one belongs to the value.
  TextAfterChar("Name:  Two", ':', Rest);
  EXPECT_EQ(Rest, " Two");
  TextAfterChar("Name:", ':', Rest);
  EXPECT_EQ(Rest, "");
  TextAfterChar("Name", ':', Rest);
  EXPECT_EQ(Rest, "");
  char F[4] = {'a', 'a', 'a', 'a'};
  FillChars(F, 3, 'z');
  EXPECT_EQ(std::string(F, 4), "zzza");
  char Dst[4] = {'d', 'd', 'd', 'd'};
  // Copying starts at index 1 on both sides, so the leading \003 is skipped and Dst[0] keeps its
  // d.
  CopyChars("\003abc", 3, Dst);
  EXPECT_EQ(std::string(Dst, 4), "dabc");
}

TEST(BaseSysUtils, StartNumbers) {
  EXPECT_EQ(GetStartNumFromStr("12 bars", ' '), 12);
  EXPECT_EQ(GetStartNumFromStr("x7y", 'y'), 7);
  EXPECT_EQ(GetStartNumFromStr("5", ' '), 5);
  EXPECT_EQ(GetStartNumFromStr("-42", ' '), -42);
  // Digits are gathered up to the mark, and a minus that does not come first is ignored: "a-1b2"
  // gives 12.
  EXPECT_EQ(GetStartNumFromStr("a-1b2|9", '|'), 12);
  EXPECT_THROW(GetStartNumFromStr("abc", ' '), EConvertError);
  EXPECT_THROW(GetStartNumFromStr("99999999999 x", ' '), EConvertError);
  std::string Shown;
  SetErrorMessageHandler([&](const std::string& T) { Shown = T; });
  // Empty input is reported through the handler and yields 0, whereas text without digits throws.
  EXPECT_EQ(GetStartNumFromStr("", ' '), 0);
  EXPECT_EQ(Shown, "Bad string to function GetStartNumFromStr");
  // The handler refers to the local Shown, so it has to go before the test returns.
  SetErrorMessageHandler(nullptr);
}

TEST(BaseSysUtils, TimeTexts) {
  EXPECT_EQ(MsToTimeStr(3600000 + 2 * 60000 + 3456), "   1:02:03.45");
  EXPECT_EQ(MsToTimeStr(0), "   0:00:00.00");
  EXPECT_EQ(MsToTimeStr(12345 * 3600000 / 10 * 0 + 59999), "   0:00:59.99");
  EXPECT_EQ(MsToTimeStr(2000000000), " 555:33:20.00");
  EXPECT_EQ(MsToTimeStrF(1004.5f), "   0:00:01.00");  // 1004.5 rounds to even 1004
  // 1015.5 becomes 1016, and hundredths are cut, not rounded: .01 instead of .02.
  EXPECT_EQ(MsToTimeStrF(1015.5f), "   0:00:01.01");
}

TEST(BaseSysUtils, NumberTextsIgnoreTheLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* Old = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the returned text.
  std::string Saved = Old ? Old : "C";
  bool Comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(FormatThousands(1234), "0,001,234");
  EXPECT_EQ(FormatThousands(123456789), "123,456,789");
  EXPECT_EQ(FormatThousands(0), "0,000,000");
  EXPECT_EQ(FormatThousands(-1234), "-0,001,234");
  EXPECT_EQ(FloatToStrF(1234.5678, 2), "1234.57");
  EXPECT_EQ(FloatToStr(0.1), "0.1");
  Double V = 0;
  EXPECT_TRUE(TryStrToFloat(" 2.5 ", V));
  EXPECT_EQ(V, 2.5);
  EXPECT_FALSE(TryStrToFloat("2,5", V));
  EXPECT_THROW(StrToFloat("x"), EConvertError);
  EXPECT_EQ(IntToStr(-1234567), "-1234567");
  std::setlocale(LC_ALL, Saved.c_str());
  if (!Comma) GTEST_LOG_(INFO) << "no comma locale on this machine; checked in the C locale";
}

TEST(BaseSysUtils, IntegerTexts) {
  // One above 2147483647 must be refused, not wrapped, and a trailing blank is refused too, unlike
  // in TryStrToFloat.
  struct { const char* S; bool Ok; Integer N; } Cases[] = {
      {"0", true, 0}, {"-12", true, -12}, {"+7", true, 7}, {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"", false, 0}, {"-", false, 0}, {"1 ", false, 0}, {"0x10", false, 0},
  };
  for (const auto& C : Cases) {
    Integer N = -99;
    EXPECT_EQ(TryStrToInt(C.S, N), C.Ok) << C.S;
    if (C.Ok) EXPECT_EQ(N, C.N);
    else EXPECT_THROW(StrToInt(C.S), EConvertError);
  }
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_TRUE(SameText("Config", "CONFIG"));
}
