// Text tests, conversions and formats of numbers and times. Number texts
// always use "." as the decimal separator, whatever the user's locale.
#pragma once

#include <string>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

// Empty text: True.
bool IsIntegerStr(const std::string& S);
bool IsPercentStr(const std::string& S);
bool IsRealStr(const std::string& S);
// Empty text: False.
bool IsSignedDigitsStr(const std::string& S);
// Exactly one of "0".."9", "A".."F" or a blank.
bool IsHexDigitStr(const std::string& S);
bool IsIntegerChar(char Ch);
bool IsRealChar(char Ch);
bool IsDigitChar(char Ch);
bool IsDigitCode(Integer Code);
bool IsNoteNameChar(char Ch);

// Buf[0..Len] := the characters of S, then blanks (Len + 1 characters).
void PadToCharBuffer(const std::string& S, char* Buf, Integer Len);
ShortString CharArrayToShortString(const TCharString& A);
std::string CharArrayToString(const TCharString& A);
std::string ZeroPadInt(Integer N, Integer Width);
// S without every character equal to Ch (Ch is a one-character text).
std::string RemoveChar(const std::string& S, const std::string& Ch);
// The number at the start of S: S itself when it is a signed integer text,
// otherwise the digits before the first StopChar (others skipped). An empty
// S shows the error box and gives 0; no digit throws EConvertError.
Integer GetStartNumFromStr(const std::string& S, char StopChar);
// Rest := the part of S after the first Ch, skipping one blank after it.
void TextAfterChar(const std::string& S, char Ch, std::string& Rest);
// "hhhh:mm:ss.cc" with the hours right-aligned in four characters.
ShortString MsToTimeStr(Integer Ms);
ShortString MsToTimeStrF(Single Ms);
// "0,000,000": at least seven digits grouped by ",".
std::string FormatThousands(Integer N);
void FillChars(char* Buf, Integer Len, char Ch);
// Dst[i] := Src[i] for i = 1..Len; element 0 (a length byte) is not copied.
void CopyChars(const char* Src, Integer Len, char* Dst);

// Locale-independent number texts.
std::string IntToStr(Int64 N);
// Optional sign and decimal digits, nothing else; throws EConvertError.
Integer StrToInt(const std::string& S);
bool TryStrToInt(const std::string& S, Integer& N);
// Fixed decimals with "." (FormatFloat "0.00" for Decimals 2).
std::string FloatToStrF(Double V, Integer Decimals);
// Shortest text that reads back to V, with ".".
std::string FloatToStr(Double V);
bool TryStrToFloat(const std::string& S, Double& V);
// Throws EConvertError.
Double StrToFloat(const std::string& S);
// Blanks and control characters removed at both ends.
std::string Trim(const std::string& S);
std::string UpperCase(const std::string& S);
std::string LowerCase(const std::string& S);
bool SameText(const std::string& A, const std::string& B);
