/*
 * Compares the bytes the stream writers store with literal ones, then feeds such bytes, whole or
 * damaged, back to the readers. The helper Written runs a writer on a fresh memory stream and
 * hands back its contents. Damaged input is held to one rule: the reader returns false and the
 * caller's variable keeps its value, which is why those variables start with recognisable
 * contents. The file cases work in one directory named after the process id and remove what they
 * made, because the last of them counts the files it finds there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnstreams.h"

namespace {

using Bytes = std::vector<Byte>;

// A false result from the writer is recorded as a failure but does not stop the test, so the
// caller still compares whatever bytes were written.
Bytes Written(const std::function<bool(TStream&)>& Write) {
  TMemoryStream M;
  EXPECT_TRUE(Write(M));
  return M.Data();
}

// The process id keeps test programs that run side by side apart. Creating a directory that exists
// is no error, so several cases can call this. The trailing slash lets callers append a name
// directly.
std::string TempDir() {
  auto D = std::filesystem::temp_directory_path() / ("vorna_streams_" + std::to_string(getpid()));
  std::filesystem::create_directories(D);
  return D.string() + "/";
}

}  // namespace

TEST(BaseStreams, ShortStringFixtures) {
  // The stored form is a 16-bit count, a length byte, then the characters. The count includes the
  // length byte, so "abc" has count 4 and length 3. Spaces at both ends are trimmed before
  // writing.
  EXPECT_EQ(Written([](TStream& S) { return StreamWriteShortString(S, "  abc "); }),
            (Bytes{4, 0, 3, 'a', 'b', 'c'}));
  EXPECT_EQ(Written([](TStream& S) { return StreamWriteShortString(S, ""); }), (Bytes{1, 0, 0}));
  // Trimming takes control characters as well as spaces, so only the x is left.
  EXPECT_EQ(Written([](TStream& S) { return StreamWriteShortString(S, "\t\r\nx\x01"); }),
            (Bytes{2, 0, 1, 'x'}));
  // Longer than 255 is cut to 255: count 256.
  Bytes Long = Written([](TStream& S) { return StreamWriteShortString(S, std::string(300, 'q')); });
  ASSERT_EQ(Long.size(), 2u + 256u);
  // 256 is 0x0100: low byte 0, then 1.
  EXPECT_EQ(Long[0], 0);
  EXPECT_EQ(Long[1], 1);
  EXPECT_EQ(Long[2], 255);

  // Two strings lie back to back, so the second read also proves that the first stopped at the
  // right byte. An empty string must replace the old value, unlike a failed read.
  TMemoryStream M(Bytes{4, 0, 3, 'a', 'b', 'c', 1, 0, 0});
  ShortString S = "old";
  ASSERT_TRUE(StreamReadShortString(M, S));
  EXPECT_EQ(S, "abc");
  ASSERT_TRUE(StreamReadShortString(M, S));
  EXPECT_EQ(S, "");
  EXPECT_EQ(M.Remaining(), 0);
  EXPECT_FALSE(M.Failed());
}

TEST(BaseStreams, DamagedShortStringsAreRefused) {
  // A count above 256 does not fit a short string.
  Bytes Big{0x01, 0x01};  // 257
  // All 257 bytes are present, so the refusal can come only from the limit and not from a short
  // stream.
  Big.resize(2 + 257, 'z');
  TMemoryStream A(Big);
  ShortString S = "keep";
  EXPECT_FALSE(StreamReadShortString(A, S));
  EXPECT_EQ(S, "keep");
  EXPECT_TRUE(A.Failed());
  // The refused read also goes back to where the count began.
  EXPECT_EQ(A.Position(), 0);

  // A count beyond the end of the stream.
  TMemoryStream B(Bytes{10, 0, 9, 'a', 'b'});
  EXPECT_FALSE(StreamReadShortString(B, S));
  EXPECT_EQ(S, "keep");

  // A stream that ends inside the count.
  TMemoryStream C(Bytes{4});
  EXPECT_FALSE(StreamReadShortString(C, S));

  // A length byte claiming more than was stored gives only what was stored.
  TMemoryStream D(Bytes{3, 0, 200, 'h', 'i', 'X'});
  // The count 3 covers the length byte and two characters. The length byte claims 200, so it is
  // cut to those two.
  ASSERT_TRUE(StreamReadShortString(D, S));
  EXPECT_EQ(S, "hi");
  // Reading X next shows that the stream advances by the count, not by the length byte.
  Byte Next;
  ASSERT_TRUE(StreamReadByte(D, Next));
  EXPECT_EQ(Next, 'X');
}

TEST(BaseStreams, LongStringsAndCharArrays) {
  // Here the count is 32 bits wide and covers the characters alone, with no length byte.
  EXPECT_EQ(Written([](TStream& S) { return StreamWriteLongString(S, "hey"); }),
            (Bytes{3, 0, 0, 0, 'h', 'e', 'y'}));
  // The zero in the middle is data and does not end the array.
  EXPECT_EQ(Written([](TStream& S) { return StreamWriteCharArray(S, TCharString{'a', '\0', 'b'}); }),
            (Bytes{3, 0, 0, 0, 'a', 0, 'b'}));

  TMemoryStream M(Bytes{2, 0, 0, 0, 'o', 'k', 0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'});
  std::string L;
  ASSERT_TRUE(StreamReadLongString(M, L));
  EXPECT_EQ(L, "ok");
  TCharString A{'k', 'e', 'e', 'p'};
  ASSERT_TRUE(StreamReadCharArray(M, A));  // count 0 leaves A as it was
  EXPECT_EQ(A, (TCharString{'k', 'e', 'e', 'p'}));
  ASSERT_TRUE(StreamReadCharArray(M, A));
  EXPECT_EQ(A, (TCharString{'x', 'y'}));

  // Counts that exceed what remains, or are negative, are refused before
  // anything is allocated.
  struct { Bytes Data; } Bad[] = {
      {{0xFF, 0xFF, 0xFF, 0x7F, 'a'}}, {{0xFE, 0xFF, 0xFF, 0xFF}}, {{5, 0, 0, 0, 'a', 'b'}}, {{1, 0}},
  };
  // The four inputs are a count of 2147483647, a count of -2, a count of 5 with two bytes left,
  // and a stream that ends inside the count. Each reader gets its own stream so that both start at
  // position 0.
  for (const auto& B : Bad) {
    TMemoryStream S1(B.Data), S2(B.Data);
    std::string Str = "same";
    TCharString Arr{'s'};
    EXPECT_FALSE(StreamReadLongString(S1, Str));
    EXPECT_FALSE(StreamReadCharArray(S2, Arr));
    EXPECT_EQ(Str, "same");
    EXPECT_EQ(Arr, TCharString{'s'});
    EXPECT_TRUE(S1.Failed());
  }
}

TEST(BaseStreams, NumbersAreLittleEndian) {
  // The chain of && fixes the field order and stops at the first writer that fails. The reads
  // below must follow the same order, since no type marks are stored.
  Bytes B = Written([](TStream& S) {
    return StreamWriteByte(S, 0xAB) && StreamWriteSmallInt(S, -2) && StreamWriteInteger(S, 0x12345678) &&
           StreamWriteWord(S, 0xBEEF) && StreamWriteCardinal(S, 0xCAFEBABE) && StreamWriteSingle(S, 1.0f) &&
           StreamWriteInt64(S, -1) && StreamWriteDouble(S, 2.0);
  });
  // Low bytes come first throughout: -2 is FE FF, 1.0f (0x3F800000) is 00 00 80 3F, and the double
  // 2.0 ends in its top byte 40.
  Bytes Expect{0xAB, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xBE, 0xBA, 0xFE, 0xCA,
               0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
               0, 0, 0, 0, 0, 0, 0, 0x40};
  EXPECT_EQ(B, Expect);
  TMemoryStream M(B);
  Byte b; SmallInt s; Integer i; Word w; Cardinal c; Single f; Int64 l; Double d;
  ASSERT_TRUE(StreamReadByte(M, b) && StreamReadSmallInt(M, s) && StreamReadInteger(M, i) &&
              StreamReadWord(M, w) && StreamReadCardinal(M, c) && StreamReadSingle(M, f) &&
              StreamReadInt64(M, l) && StreamReadDouble(M, d));
  EXPECT_EQ(b, 0xAB); EXPECT_EQ(s, -2); EXPECT_EQ(i, 0x12345678); EXPECT_EQ(w, 0xBEEF);
  EXPECT_EQ(c, 0xCAFEBABEu); EXPECT_EQ(f, 1.0f); EXPECT_EQ(l, -1); EXPECT_EQ(d, 2.0);
  // Past the end: a reported failure, the value untouched.
  Integer Untouched = 42;
  EXPECT_FALSE(StreamReadInteger(M, Untouched));
  EXPECT_EQ(Untouched, 42);
  EXPECT_TRUE(M.Failed());
}

TEST(BaseStreams, ExtendedFloats) {
  // Ten bytes hold a 64-bit mantissa with its leading 1 stored, then a sign and an exponent biased
  // by 16383. For 440 = 1.71875 * 2^8 the top mantissa byte is 1.71875 * 128 = 220 (DC) and the
  // exponent is 16391 (0x4007).
  struct { Single V; Bytes B; } Cases[] = {
      {1.0f, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0f, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {0.5f, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
      {3.0f, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
      {0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {440.0f, {0, 0, 0, 0, 0, 0, 0, 0xDC, 0x07, 0x40}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.V);
    EXPECT_EQ(Written([&](TStream& S) { return StreamWriteExtended(S, C.V); }), C.B);
    TMemoryStream M(C.B);
    Single V = 99;
    ASSERT_TRUE(StreamReadExtended(M, V));
    EXPECT_EQ(V, C.V);
  }
  // Round trips, subnormals and infinities among them.
  for (Single V : {0.1f, -123.456f, 1e-40f, 3.4e38f, -1e-45f, INFINITY, -INFINITY}) {
    Byte B[10];
    SingleToExtendedBytes(V, B);
    // Exact equality is right here, since every float fits the wider format without rounding.
    // Subnormal floats such as 1e-40 become normal numbers there, so the conversion has to shift
    // their mantissa up and back.
    EXPECT_EQ(ExtendedBytesToSingle(B), V) << V;
#if defined(__x86_64__) || defined(__i386__)
    long double Native = V;  // the x87 format itself
    // Only ten bytes are compared, because a long double takes up 12 or 16 in memory and the rest
    // is padding.
    EXPECT_EQ(std::memcmp(B, &Native, 10), 0) << V;
#endif
  }
  Byte Nan[10];
  SingleToExtendedBytes(NAN, Nan);
  // NaN is unequal even to itself, so it cannot go through the loop above.
  EXPECT_TRUE(std::isnan(ExtendedBytesToSingle(Nan)));
  // An extended value beyond the float range reads as infinity.
  Byte Huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x43};
  // The exponent 0x43FF less 16383 is 1024, so the value is 2^1024, while floats end just below
  // 2^128.
  EXPECT_TRUE(std::isinf(ExtendedBytesToSingle(Huge)));
}

TEST(BaseStreams, SignaturesAndVersions) {
  Bytes B = Written([](TStream& S) { return StreamWriteSignature(S, kSignatureSong) && StreamWriteVersion(S); });
  // Neither the signature nor the version has a count before it, so both depend on their fixed
  // lengths of 8 and 4.
  EXPECT_EQ(std::string(B.begin(), B.end()), "QVKQSONG1.51");
  TMemoryStream M(B);
  // A matching check moves past the signature, which leaves the version next in the stream.
  EXPECT_TRUE(StreamCheckSignature(M, kSignatureSong));
  std::string V;
  ASSERT_TRUE(StreamReadVersion(M, V));
  EXPECT_EQ(V, "1.51");
  TMemoryStream Wrong(Bytes{'Q', 'V', 'K', 'Q', 'S', 'O', 'N', 'X'});
  EXPECT_FALSE(StreamCheckSignature(Wrong, kSignatureSong));
  TMemoryStream Short(Bytes{'Q', 'V'});
  EXPECT_FALSE(StreamCheckSignature(Short, kSignatureSong));

  const std::string_view Order[] = {kVersion1_00, kVersion1_01, kVersion1_03, kVersion1_04, kVersion1_07,
                                    kVersion1_08, kVersion1_11, kVersion1_43, kVersion1_44, kVersion1_46,
                                    kVersion1_47, kVersion1_48, kVersion1_49, kVersion1_50, kVersion1_51};
  // The list is in ascending order, so comparing neighbours covers it. A new version belongs at
  // the end, and the current one is checked separately below.
  for (size_t i = 1; i < std::size(Order); ++i) {
    EXPECT_LT(CompareVersions(Order[i - 1], Order[i]), 0);
    EXPECT_TRUE(VersionAtLeast(Order[i], Order[i - 1]));
    EXPECT_FALSE(VersionAtLeast(Order[i - 1], Order[i]));
  }
  EXPECT_EQ(kCurrentVersion, "1.51");
  for (auto Sig : {kSignatureRackConfig, kSignatureSong, kSignatureAudioRepository, kSignatureStreamToDisk,
                   kSignatureCardPreset, kSignatureDesign, kSignatureDesignModule, kSignatureEventLimits,
                   kSignatureQuantize, kSignatureRhythmQuantize, kSignatureNoteTable, kSignatureHarmony,
                   kSignatureChords, kSignatureRandomizer, kSignatureEditParams, kSignatureRackSettings,
                   kSignatureSampleBank, kSignatureColors}) {
    // Signatures are stored without a length, so one of another size would shift everything after
    // it.
    EXPECT_EQ(Sig.size(), kSignatureLength);
    EXPECT_EQ(Sig.substr(0, 4), "QVKQ");
  }
}

TEST(BaseStreams, FontsAndBrushes) {
  TQNFont F;
  F.Name = "Arial";
  F.Size = 10;
  F.Color = 0x0000FF;
  F.Style = fsBold | fsUnderline;
  Bytes B = Written([&](TStream& S) { return StreamWriteFont(S, F); });
  // The name is a short string, followed by a 16-bit size, a 32-bit colour and one style byte,
  // where bold and underline together make 5.
  EXPECT_EQ(B, (Bytes{6, 0, 5, 'A', 'r', 'i', 'a', 'l', 10, 0, 0xFF, 0, 0, 0, 5}));
  TMemoryStream M(B);
  TQNFont R;
  ASSERT_TRUE(StreamReadFont(M, R));
  EXPECT_EQ(R.Name, "Arial");
  EXPECT_EQ(R.Size, 10);
  EXPECT_EQ(R.Color, 0xFF);
  EXPECT_EQ(R.Style, 5);

  TQNBrush Br{0x00808080, bsCross};
  EXPECT_EQ(Written([&](TStream& S) { return StreamWriteBrush(S, Br); }), (Bytes{0x80, 0x80, 0x80, 0, 6}));
  // The four bytes are a complete colour, but the style byte is missing. The colour must not reach
  // the caller's brush on its own.
  TMemoryStream Cut(Bytes{1, 2, 3, 4});
  TQNBrush Keep{7, bsClear};
  EXPECT_FALSE(StreamReadBrush(Cut, Keep));
  EXPECT_EQ(Keep.Color, 7);
}

namespace {
// A picture that merely keeps the bytes and extension it is given, so a test can see what the
// stream functions pass on. With Fail set it refuses before it changes anything.
struct FakePicture : TStreamPicture {
  std::vector<Byte> Data;
  std::string Ext;
  bool Fail = false;
  bool LoadFromBytes(const std::vector<Byte>& D, const std::string& E) override {
    if (Fail) return false;
    Data = D;
    Ext = E;
    return true;
  }
  bool SaveToBytes(std::vector<Byte>& D, const std::string& E) override {
    D = Data;
    Ext = E;
    return true;
  }
};
}  // namespace

TEST(BaseStreams, PictureBlock) {
  FakePicture P;
  // A blank name trims to nothing, and the block then ends after the tag and an empty short
  // string: no size and no picture data follow.
  Bytes Empty = Written([&](TStream& S) { return StreamWritePicture(S, &P, "   "); });
  Bytes ExpectEmpty{'Z', 'Q', 'P', 'P', 'I', 'C', 'T', 'X', 1, 0, 0};
  EXPECT_EQ(Empty, ExpectEmpty);
  {
    TMemoryStream M(Empty);
    P.Data = {9};
    ShortString Name = "old.bmp";
    // Reading such a block succeeds and consumes it, yet keeps both the old name and the old
    // picture.
    ASSERT_TRUE(StreamReadPicture(M, &P, Name));
    EXPECT_EQ(Name, "old.bmp");
    EXPECT_EQ(P.Data, Bytes{9});
    EXPECT_EQ(M.Remaining(), 0);
  }
  P.Data = {1, 2, 3};
  // The name is trimmed but keeps its case, and its extension, dot included, goes to the picture.
  // After the name come a 32-bit size and that many bytes.
  Bytes Full = Written([&](TStream& S) { return StreamWritePicture(S, &P, " pics\\back.Jpg "); });
  Bytes ExpectFull{'Z', 'Q', 'P', 'P', 'I', 'C', 'T', 'X', 14, 0, 13};
  for (char C : std::string("pics\\back.Jpg")) ExpectFull.push_back(static_cast<Byte>(C));
  for (Byte X : {3, 0, 0, 0, 1, 2, 3}) ExpectFull.push_back(X);
  EXPECT_EQ(Full, ExpectFull);
  EXPECT_EQ(P.Ext, ".Jpg");
  {
    FakePicture Q;
    ShortString Name;
    TMemoryStream M(Full);
    ASSERT_TRUE(StreamReadPicture(M, &Q, Name));
    EXPECT_EQ(Name, "pics\\back.Jpg");
    EXPECT_EQ(Q.Data, (Bytes{1, 2, 3}));
    EXPECT_EQ(Q.Ext, ".Jpg");
  }
  {
    // Without the tag the stream stays where it was.
    TMemoryStream M(Bytes{5, 0, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F'});
    ShortString Name = "same";
    // The block is optional: a missing tag counts as success, and the position is put back so that
    // the next reader gets the same bytes.
    ASSERT_TRUE(StreamReadPicture(M, &P, Name));
    EXPECT_EQ(M.Position(), 0);
    EXPECT_EQ(Name, "same");
    Integer Next;
    ASSERT_TRUE(StreamReadInteger(M, Next));
    EXPECT_EQ(Next, 5);
  }
  {
    // A size beyond the stream's end, and a picture that cannot be loaded.
    Bytes Cut(Full.begin(), Full.end() - 1);
    TMemoryStream M(Cut);
    ShortString Name = "same";
    // The size still says 3 but two bytes are left.
    EXPECT_FALSE(StreamReadPicture(M, &P, Name));
    EXPECT_EQ(Name, "same");
    FakePicture Bad;
    Bad.Fail = true;
    TMemoryStream M2(Full);
    // The bytes are intact here and the picture itself refuses. The name has to stay too, so it
    // may be set only after the picture has loaded.
    EXPECT_FALSE(StreamReadPicture(M2, &Bad, Name));
    EXPECT_EQ(Name, "same");
  }
}

TEST(BaseStreams, ProjectSettings) {
  TProjSettings S;
  // The middle field gets EE so that it would show up in the bytes if it were ever stored.
  for (int i = 0; i < 16; ++i) S.Entries[i] = {Byte(i + 1), 0xEE, SmallInt(-(i + 1) * 100)};
  S.MidiInMode = 2; S.SendSync = 1; S.LocalDelay = 30; S.SyncOutPort = 3; S.MMCUnit = 127;
  S.NumBars = 100000; S.AudioInMode = 1; S.ClockSource = 1; S.SmpteFormat = 3; S.SmpteOffset = -5;
  S.ThruPort = 4; S.ThruChannel = 9; S.ThruTranspose = -12; S.BufferResolution = 20; S.StopAfterBeats = 0;
  // Rows differ in length and one is empty, so each row needs its own stored count.
  S.AudioInMap = {{1, 2}, {}, {-3}};
  Bytes B = Written([&](TStream& St) { return WriteProjSettings(St, S); });
  // After the fixed part come the row count (2), a row of two values (2 + 4), an empty row (2) and
  // a row of one value (2 + 2).
  ASSERT_EQ(B.size(), kProjSettingsFixedSize + 2 + (2 + 4) + 2 + (2 + 2));
  // The entries interleave their byte and 16-bit value.
  EXPECT_EQ((Bytes(B.begin(), B.begin() + 6)), (Bytes{1, 0x9C, 0xFF, 2, 0x38, 0xFF}));
  // Sixteen entries of three bytes fill offsets 0 to 47, so the single fields start at 48.
  EXPECT_EQ(B[48], 2);                       // MIDI input mode
  EXPECT_EQ(B[52], 30);                      // local delay
  EXPECT_EQ(GetLE32(&B[65]), 100000u);       // bars
  EXPECT_EQ(B[72], 3);                       // SMPTE format
  EXPECT_EQ(GetLE32(&B[73]), uint32_t(-5));  // SMPTE offset
  // A signed byte of -12 is stored as 256 - 12 = 244.
  EXPECT_EQ(B[83], 244);                     // transpose -12
  EXPECT_EQ(B[85], 20);                      // buffer resolution
  // Offsets 91 to 134 are written as zeros, and the map starts at 135.
  EXPECT_EQ((Bytes(B.begin() + 91, B.begin() + 135)), Bytes(44, 0));
  EXPECT_EQ((Bytes(B.begin() + 135, B.end())),
            (Bytes{3, 0, 2, 0, 1, 0, 2, 0, 0, 0, 1, 0, 0xFD, 0xFF}));

  TProjSettings R;
  R.Entries[0].Spare = 0x55;
  TMemoryStream M(B);
  ASSERT_TRUE(ReadProjSettings(M, R));
  EXPECT_EQ(R.StopAfterBeats, 8);  // 0 reads back as 8
  EXPECT_EQ(R.Entries[15].Value, 16);
  EXPECT_EQ(R.Entries[15].Value16, -1600);
  EXPECT_EQ(R.Entries[0].Spare, 0x55);  // not stored
  EXPECT_EQ(R.NumBars, 100000);
  EXPECT_EQ(R.SmpteOffset, -5);
  EXPECT_EQ(R.ThruTranspose, -12);
  EXPECT_EQ(R.AudioInMap, S.AudioInMap);
  EXPECT_EQ(M.Remaining(), 0);

  S.StopAfterBeats = 3;
  Bytes B3 = Written([&](TStream& St) { return WriteProjSettings(St, S); });
  TMemoryStream M3(B3);
  ASSERT_TRUE(ReadProjSettings(M3, R));
  EXPECT_EQ(R.StopAfterBeats, 3);

  // A map row claiming more entries than remain: refused, settings unchanged.
  Bytes Bad = B;
  // This is the low byte of the first row's count. It now claims 64 values, 128 bytes, where 10
  // are left.
  Bad[135 + 2] = 0x40;
  TProjSettings Keep;
  Keep.NumBars = 7;
  TMemoryStream MB(Bad);
  EXPECT_FALSE(ReadProjSettings(MB, Keep));
  EXPECT_EQ(Keep.NumBars, 7);
  // The cut comes after the bars at offset 65, so the reader has seen a new bar count by the time
  // it fails. Keep may be changed only once everything has been read.
  TMemoryStream Trunc(Bytes(B.begin(), B.begin() + 100));
  EXPECT_FALSE(ReadProjSettings(Trunc, Keep));
  EXPECT_EQ(Keep.NumBars, 7);

  // A map beyond the stored limits is refused and nothing is written.
  S.AudioInMap.assign(kAudioInMapMaxRows + 1, {});
  TMemoryStream Out;
  EXPECT_FALSE(WriteProjSettings(Out, S));
  // An empty stream shows that the limits are checked before the first byte goes out.
  EXPECT_EQ(Out.Size(), 0);
  ClearAudioInMap(S.AudioInMap);
  EXPECT_TRUE(S.AudioInMap.empty());
}

// Reader and writer agree on the map's limits: what loads saves again, and
// a map the writer would refuse (1100 rows) is refused as damaged on load.
TEST(BaseStreams, ProjectSettingsMapLimitsHoldOnBothSides) {
  TProjSettings S;
  S.StopAfterBeats = 8;  // a stored 0 reads back as 8
  S.AudioInMap.assign(kAudioInMapMaxRows, {});
  // The last row is filled to the limit while the others stay empty, which reaches both limits
  // with little data.
  S.AudioInMap.back().assign(kAudioInMapMaxEntries, 3);
  Bytes AtLimit = Written([&](TStream& St) { return WriteProjSettings(St, S); });
  TProjSettings R;
  TMemoryStream M(AtLimit);
  ASSERT_TRUE(ReadProjSettings(M, R));
  EXPECT_EQ(R.AudioInMap.size(), kAudioInMapMaxRows);
  TMemoryStream Again;
  EXPECT_TRUE(WriteProjSettings(Again, R));
  EXPECT_EQ(Again.Data(), AtLimit);

  // The stored counts raised past the limits by hand, with the bytes there.
  auto Patched = [&](size_t At, SmallInt Count, size_t Extra) {
    Bytes B = AtLimit;
    PutLE16(&B[At], static_cast<uint16_t>(Count));
    B.insert(B.end(), Extra, 0);
    return B;
  };
  const size_t RowsAt = kProjSettingsFixedSize;
  // Skips the row count and the two-byte counts of the rows before the last, which are empty and
  // hold nothing else.
  const size_t LastRowAt = RowsAt + 2 + 2 * (kAudioInMapMaxRows - 1);
  const struct {
    const char* What;
    Bytes B;
  } Cases[] = {
      {"1100 rows", Patched(RowsAt, 1100, 2 * 75)},
      {"an over-long row", Patched(LastRowAt, SmallInt(kAudioInMapMaxEntries + 1), 2)},
      {"negative rows", Patched(RowsAt, -1, 0)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TProjSettings Keep;
    Keep.NumBars = 7;
    TMemoryStream In(C.B);
    EXPECT_FALSE(ReadProjSettings(In, Keep));
    EXPECT_EQ(Keep.NumBars, 7);
    EXPECT_TRUE(Keep.AudioInMap.empty());
  }
}

// A save killed half way leaves its temporary file beside the target; the
// next save of that file removes it, and only it.
TEST(BaseStreams, SafeSaveRemovesTemporaryFilesOfKilledSaves) {
  std::string Dir = TempDir() + "stale/";
  std::filesystem::create_directories(Dir);
  const std::string Name = Dir + "song.cmc";
  pid_t Dead = 0;
  // Looks for a process id that is not in use. Signal 0 sends nothing and only asks whether the
  // process exists; ESRCH means it does not, while a permission error would mean it does.
  for (pid_t P = 4000000; P > 100; P -= 991)
    if (::kill(P, 0) != 0 && errno == ESRCH) {
      Dead = P;
      break;
    }
  ASSERT_NE(Dead, 0);
  const std::string Stale = Name + ".tmp" + std::to_string(Dead) + "-Xy12Zq";
  // Temporary names come with and without a random ending, and the clean-up has to recognise both
  // by the process id.
  const std::string StaleIni = Name + ".tmp" + std::to_string(Dead);
  // The parent process is running during the test, so this file looks like a save still in
  // progress and must survive.
  const std::string Live = Name + ".tmp" + std::to_string(getppid()) + "-Xy12Zq";
  for (const std::string& F : {Stale, StaleIni, Live}) std::ofstream(F) << "half";
  TMemoryStream M(Bytes{'o', 'k'});
  ASSERT_TRUE(M.SaveToFile(Name));
  EXPECT_FALSE(std::filesystem::exists(Stale));
  EXPECT_FALSE(std::filesystem::exists(StaleIni));
  EXPECT_TRUE(std::filesystem::exists(Live));
  size_t Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) Files += E.is_regular_file();
  EXPECT_EQ(Files, 2u);  // the file and the live save's temporary
  std::filesystem::remove_all(Dir);
}

TEST(BaseStreams, MemoryStreamSeekAndSize) {
  TMemoryStream M;
  ASSERT_TRUE(M.WriteBuffer("abcdef", 6));
  EXPECT_EQ(M.Size(), 6);
  EXPECT_EQ(M.Seek(-2, TSeekOrigin::soEnd), 4);
  char C[4] = {};
  // Read returns how many bytes it got, 2 of the 4 asked for, whereas ReadBuffer below fails
  // unless it gets them all.
  EXPECT_EQ(M.Read(C, 4), 2);
  EXPECT_EQ(std::string(C, 2), "ef");
  // A seek to before the start is refused with -1, but a position past the end is allowed and
  // leaves 0 remaining, not a negative number.
  EXPECT_EQ(M.Seek(-1, TSeekOrigin::soBeginning), -1);
  EXPECT_TRUE(M.SetPosition(8));
  EXPECT_EQ(M.Remaining(), 0);
  EXPECT_FALSE(M.ReadBuffer(C, 1));
  ASSERT_TRUE(M.WriteBuffer("z", 1));  // writing past the end fills the gap
  // The write at position 8 makes the size 9, with zeros at 6 and 7.
  EXPECT_EQ(M.Size(), 9);
  EXPECT_EQ(M.Data()[6], 0);
  EXPECT_TRUE(M.SetSize(3));
  // Shrinking pulls the position back from 9 to the new end.
  EXPECT_EQ(M.Position(), 3);
}

TEST(BaseStreams, FileStreamsAndSafeSave) {
  std::string Dir = TempDir();
  std::string Name = Dir + "data.bin";
  {
    TFileStream F(Name, fmCreate);
    ASSERT_TRUE(F.IsOpen());
    ASSERT_TRUE(StreamWriteSignature(F, kSignatureColors));
    ASSERT_TRUE(StreamWriteInteger(F, 77));
    // Eight signature bytes and a four-byte integer.
    EXPECT_EQ(F.Size(), 12);
    EXPECT_TRUE(F.SetPosition(8));
    Integer V;
    ASSERT_TRUE(StreamReadInteger(F, V));  // read after write
    EXPECT_EQ(V, 77);
    EXPECT_FALSE(StreamReadInteger(F, V));
  }
  {
    TFileStream F(Name, fmOpenRead);
    ASSERT_TRUE(F.IsOpen());
    EXPECT_EQ(F.Size(), 12);
    EXPECT_TRUE(StreamCheckSignature(F, kSignatureColors));
    EXPECT_EQ(F.Write("x", 1), 0);  // read-only
  }
  {
    // Reads and writes interleaved on one file keep one position.
    TFileStream F(Name, fmOpenReadWrite);
    ASSERT_TRUE(F.IsOpen());
    char Sig[4];
    ASSERT_TRUE(F.ReadBuffer(Sig, 4));
    // The read left the position at 4, so this replaces the second half of the signature and the
    // next read finds the 77 at offset 8.
    ASSERT_TRUE(StreamWriteInteger(F, 0x41414141));  // over bytes 4..7
    Integer V;
    ASSERT_TRUE(StreamReadInteger(F, V));
    EXPECT_EQ(V, 77);
    EXPECT_EQ(F.Position(), 12);
    // The size is 12, so eight back from the end is 4, where the integer just written starts.
    EXPECT_EQ(F.Seek(-8, TSeekOrigin::soEnd), 4);
    ASSERT_TRUE(StreamReadInteger(F, V));
    EXPECT_EQ(V, 0x41414141);
    // The position was 8 after the last read and is pulled back to the new end.
    EXPECT_TRUE(F.SetSize(6));
    EXPECT_EQ(F.Size(), 6);
    EXPECT_EQ(F.Position(), 6);
    F.SetPosition(0);
    ASSERT_TRUE(StreamWriteSignature(F, kSignatureColors));
    // Eight bytes written from the start overwrite the six that were left and extend the file by
    // two.
    EXPECT_EQ(F.Size(), 8);
  }
  EXPECT_EQ(std::filesystem::file_size(Name), 8u);
  TFileStream Missing(Dir + "nope/none.bin", fmOpenRead);
  // A failed open does not throw; it shows in IsOpen, with the reason in ErrorText.
  EXPECT_FALSE(Missing.IsOpen());
  EXPECT_FALSE(Missing.ErrorText().empty());

  {
    // Without Commit the old file stays and no temporary file is left.
    TSafeFileStream S(Name);
    ASSERT_TRUE(S.IsOpen());
    // The stream is destroyed at the end of this block without Commit, which discards the new
    // data.
    S.WriteBuffer("new", 3);
  }
  EXPECT_EQ(std::filesystem::file_size(Name), 8u);
  {
    TSafeFileStream S(Name);
    ASSERT_TRUE(S.WriteBuffer("new", 3));
    // The size is still 8 because the new bytes are kept apart from the target until Commit
    // replaces it.
    EXPECT_EQ(std::filesystem::file_size(Name), 8u);  // untouched until complete
    ASSERT_TRUE(S.Commit());
  }
  EXPECT_EQ(std::filesystem::file_size(Name), 3u);
  int Files = 0;
  // The iterator does not enter subdirectories, so this counts data.bin and would also catch a
  // temporary file left by either save.
  for (auto& E : std::filesystem::directory_iterator(Dir)) Files += E.is_regular_file();
  EXPECT_EQ(Files, 1);

  TMemoryStream M;
  ASSERT_TRUE(M.LoadFromFile(Name));
  EXPECT_EQ(std::string(M.Data().begin(), M.Data().end()), "new");
  ASSERT_TRUE(M.SaveToFile(Dir + "copy.bin"));
  EXPECT_EQ(std::filesystem::file_size(Dir + "copy.bin"), 3u);
  std::filesystem::remove_all(Dir);
}
