/*
 * Character tests, conversions between numbers and text, and small edits on strings and fixed
 * buffers. The functions keep no state between calls; they build on each other, so
 * GetStartNumFromStr goes through the tests and then the integer parser. Numbers pass through
 * to_chars and from_chars, which ignore the locale. Each Try function reports bad text by
 * returning false and leaves its output as it was, while StrToInt and StrToFloat wrap these and
 * throw EConvertError.
 */
#include "foundation/base/qnsysutils.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "foundation/base/qnerrors.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"

namespace {
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Stops at the first character that fails; an empty S has none, so the result is true.
template <typename Pred>
bool AllOf(const std::string& S, Pred P) {
  for (char C : S)
    if (!P(C)) return false;
  return true;
}
}  // namespace

// Checks which characters occur, not their order: "1-2" passes, so a caller that needs the value
// must still parse it.
bool IsIntegerStr(const std::string& S) {
  return AllOf(S, [](char C) { return IsDigit(C) || C == '-'; });
}

bool IsPercentStr(const std::string& S) {
  return AllOf(S, [](char C) { return IsDigit(C) || C == '%'; });
}

bool IsRealStr(const std::string& S) {
  return AllOf(S, [](char C) { return IsDigit(C) || C == '-' || C == '.'; });
}

bool IsSignedDigitsStr(const std::string& S) { return !S.empty() && IsIntegerStr(S); }

bool IsHexDigitStr(const std::string& S) {
  if (S.size() != 1) return false;
  char C = S[0];
  return IsDigit(C) || (C >= 'A' && C <= 'F') || C == ' ';
}

bool IsIntegerChar(char Ch) { return Ch == '-' || IsDigit(Ch); }
bool IsRealChar(char Ch) { return Ch == '-' || Ch == '.' || IsDigit(Ch); }
bool IsDigitChar(char Ch) { return IsDigit(Ch); }
// Only the low byte counts: 0x131 is tested as 0x31, the digit "1".
bool IsDigitCode(Integer Code) { return IsDigit(static_cast<char>(Code & 0xFF)); }

bool IsNoteNameChar(char Ch) {
  return Ch == '#' || Ch == '-' || IsDigit(Ch) || (Ch >= 'A' && Ch <= 'G') || (Ch >= 'a' && Ch <= 'g');
}

// A longer S is cut and no terminator is written: "AB" with Len 3 fills four characters, "AB" and
// two blanks.
void PadToCharBuffer(const std::string& S, char* Buf, Integer Len) {
  for (Integer i = 0; i <= Len; ++i)
    Buf[i] = static_cast<size_t>(i) < S.size() ? S[static_cast<size_t>(i)] : ' ';
}

ShortString CharArrayToShortString(const TCharString& A) {
  return ShortString(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(std::min(A.size(), kShortStringMax)));
}

std::string CharArrayToString(const TCharString& A) { return std::string(A.begin(), A.end()); }

// 7 with Width 3 gives "007"; negative numbers and those already wide enough come back unpadded.
std::string ZeroPadInt(Integer N, Integer Width) {
  std::string S = IntToStr(N);
  if (N < 0) return S;
  if (static_cast<Integer>(S.size()) < Width) S.insert(0, static_cast<size_t>(Width) - S.size(), '0');
  return S;
}

std::string RemoveChar(const std::string& S, const std::string& Ch) {
  if (Ch.size() != 1) return S;
  std::string R;
  R.reserve(S.size());
  for (char C : S)
    if (C != Ch[0]) R += C;
  return R;
}

Integer GetStartNumFromStr(const std::string& S, char StopChar) {
  if (S.empty()) {
    ShowErrorMessage("Bad string to function GetStartNumFromStr");
    return 0;
  }
  Integer N;
  // "1-2" passes the character test but does not parse, so it falls through to the digit scan;
  // with "-" as StopChar that gives 1.
  if (IsSignedDigitsStr(S) && TryStrToInt(S, N)) return N;
  std::string Digits;
  for (char C : S) {
    if (C == StopChar) break;
    if (IsDigit(C)) Digits += C;
  }
  return StrToInt(Digits);
}

void TextAfterChar(const std::string& S, char Ch, std::string& Rest) {
  size_t P = S.find(Ch);
  // Also covers a Ch that ends S, so that S[P] below is a real character.
  if (P == std::string::npos || P + 1 >= S.size()) {
    Rest.clear();
    return;
  }
  ++P;
  if (S[P] == ' ') ++P;
  Rest = S.substr(P);
}

// The hundredths are cut, not rounded: 3723450 gives "   1:02:03.45".
ShortString MsToTimeStr(Integer Ms) {
  char Buf[64];
  // Width 4 for the hours pads with blanks; the other parts with zeros.
  std::snprintf(Buf, sizeof Buf, "%4d:%2.2d:%2.2d.%2.2d", Ms / 3600000, (Ms / 60000) % 60,
                (Ms / 1000) % 60, (Ms % 1000) / 10);
  return Buf;
}

ShortString MsToTimeStrF(Single Ms) { return MsToTimeStr(RoundToInt(Ms)); }

std::string FormatThousands(Integer N) {
  // Widened first, because the lowest Integer has no positive counterpart in its own type.
  Int64 V = N;
  bool Negative = V < 0;
  if (Negative) V = -V;
  std::string Digits = IntToStr(V);
  if (Digits.size() < 7) Digits.insert(0, 7 - Digits.size(), '0');
  std::string R;
  size_t Lead = Digits.size() % 3;
  for (size_t i = 0; i < Digits.size(); ++i) {
    if (i > 0 && (i - Lead) % 3 == 0) R += ',';
    R += Digits[i];
  }
  return Negative ? "-" + R : R;
}

void FillChars(char* Buf, Integer Len, char Ch) {
  for (Integer i = 0; i < Len; ++i) Buf[i] = Ch;
}

void CopyChars(const char* Src, Integer Len, char* Dst) {
  for (Integer i = 1; i <= Len; ++i) Dst[i] = Src[i];
}

std::string IntToStr(Int64 N) {
  char Buf[32];
  // An Int64 needs at most 20 characters with its sign, so this cannot run out of room.
  auto R = std::to_chars(Buf, Buf + sizeof Buf, N);
  return std::string(Buf, R.ptr);
}

bool TryStrToInt(const std::string& S, Integer& N) {
  const char* B = S.data();
  const char* E = B + S.size();
  if (B != E && *B == '+') ++B;
  if (B == E || (*B == '-' && B + 1 == E)) return false;
  if (*B == '+') return false;
  Integer V;
  auto R = std::from_chars(B, E, V);
  // Refuses values outside Integer and leftovers such as the "a" of "12a"; blanks are not trimmed
  // here, unlike in TryStrToFloat.
  if (R.ec != std::errc() || R.ptr != E) return false;
  N = V;
  return true;
}

Integer StrToInt(const std::string& S) {
  Integer N;
  if (!TryStrToInt(S, N)) throw EConvertError("'" + S + "' is not a valid integer value");
  return N;
}

std::string FloatToStrF(Double V, Integer Decimals) {
  char Buf[400];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V, std::chars_format::fixed, Decimals < 0 ? 0 : Decimals);
  // The largest Double has 309 digits before the point, so very many decimals can overflow Buf;
  // the shortest form is returned then.
  if (R.ec != std::errc()) return FloatToStr(V);
  return std::string(Buf, R.ptr);
}

std::string FloatToStr(Double V) {
  char Buf[64];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
  return std::string(Buf, R.ptr);
}

bool TryStrToFloat(const std::string& S, Double& V) {
  std::string T = Trim(S);
  const char* B = T.data();
  const char* E = B + T.size();
  if (B != E && *B == '+') ++B;
  if (B == E) return false;
  Double X;
  auto R = std::from_chars(B, E, X);
  if (R.ec != std::errc() || R.ptr != E) return false;
  V = X;
  return true;
}

Double StrToFloat(const std::string& S) {
  Double V;
  if (!TryStrToFloat(S, V)) throw EConvertError("'" + S + "' is not a valid floating point value");
  return V;
}

// Bytes are compared as unsigned, since a signed char from 0x80 up would be negative and be
// trimmed like a blank, damaging UTF-8 text.
std::string Trim(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
  return S.substr(B, E - B);
}

// Changes only ASCII letters; other bytes, including those of UTF-8 sequences, stay as they are.
std::string UpperCase(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return R;
}

std::string LowerCase(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return R;
}

// Compared in place: readers call this for every name of a folder.
bool SameText(const std::string& A, const std::string& B) {
  // Folding never changes the length, so unequal sizes settle it and B[i] below stays in range.
  if (A.size() != B.size()) return false;
  auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  for (size_t i = 0; i < A.size(); ++i)
    if (Lower(A[i]) != Lower(B[i])) return false;
  return true;
}
