// Bank images: the stored records against byte fixtures, a round trip of a
// bank with every field set, the conversions of older versions, and
// damaged images that leave the slot as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "sampler/files/bankfile.h"
#include "sampler/files/bankrecords.h"
#include "sampler/tests/samplerfiletestutil.h"
#include "sampler/tests/samplertestutil.h"

namespace {

// At + 4 must not pass the end of B, since nothing here checks it.
uint32_t Le32(const std::vector<Byte>& B, size_t At) { return GetLE32(B.data() + At); }
// Goes through the integer and memcpy, so P needs no float alignment and the bits arrive
// unchanged. That is why the tests can compare even 0.1f with plain equality.
float F32(const Byte* P) {
  uint32_t U = GetLE32(P);
  float F;
  std::memcpy(&F, &U, 4);
  return F;
}

// A zone whose every stored field holds a value of its own: a byte pattern
// through the reader, so that the fixture covers the whole layout.
TSamplerZone PatternZone(Word SampleId) {
  Byte Raw[kZoneRecordSize];
  // 37 is odd, so the bytes repeat only after 256 of them and neighbours always differ: byte 0 is
  // 11, byte 1 is 48, byte 7 is 270 - 256 = 14. A field read from a shifted or swapped offset
  // therefore gets another value.
  for (size_t I = 0; I < sizeof Raw; ++I) Raw[I] = static_cast<Byte>(I * 37 + 11);
  TSamplerZone Z = MakeDefaultZone();
  ZoneFromBytes(Raw, Z);
  Z.Name.Assign("zone with every field");
  // The pattern's own id and loop points would not survive a read: the id must name a sample of
  // the bank, and loop points beyond the sample are brought inside. 10..20 fits both the 300-frame
  // and the 100-frame sample.
  Z.SampleId = SampleId;
  Z.LoopStart = 10;
  Z.LoopEnd = 20;
  return Z;
}

// Zones are compared through their stored form, which leaves out the sample pointer that differs
// from one sampler to the next.
std::vector<Byte> ZoneBytes(const TSamplerZone& Z) {
  std::vector<Byte> B(kZoneRecordSize);
  ZoneToBytes(Z, B.data());
  return B;
}

// The ids are set by FillBank and are 0 until it has run. Each test gets a fixture of its own, so
// no bank carries over.
struct BankFile : ::testing::Test {
  TSampler S;
  TCaughtMessages Caught;
  Word MonoId = 0, StereoId = 0;

  // The damage tests compute byte offsets from this content (300 mono values, 200 stereo values,
  // two zones in instrument 3), so a change here moves those offsets. The ASSERT leaves only this
  // function, not the test that called it.
  void FillBank(Integer Bank) {
    ASSERT_TRUE(S.NewBank(Bank));
    TSamplerBank* B = S.BankAt(Bank);
    B->Header.Name.Assign("Every field");
    B->Header.Description.Assign("A bank with every field set");
    B->Header.Author.Assign("Tester");
    auto Mono = RampSample("mono", 300);
    Mono->LoopMode = kLoopAlternating;
    Mono->LoopStart = 12;
    Mono->LoopEnd = 250;
    Mono->RootKey = 72;
    Mono->Scale = kSampleScale16;
    // A header that says 24 bits over data held as 16 bits: one channel of 3 bytes gives a block
    // of 3 and 66150 bytes per second. It shows that the origin's format is kept apart from the
    // stored values.
    Mono->WaveHeader.BitsPerSample = 24;
    Mono->WaveHeader.BlockAlign = 3;
    Mono->WaveHeader.BytesPerSecond = 3 * 22050;
    Mono->WaveHeader.SampleRate = 22050;
    // The sample is moved into the bank, so the id is taken from the pointer that comes back, not
    // from Mono.
    MonoId = S.AddSample(Bank, std::move(Mono))->Id;
    // 100 frames of two channels are 200 values, while the loop points below count frames.
    auto Stereo = RampSample("stereo", 100, 2);
    Stereo->LoopMode = kLoopForward;
    Stereo->LoopStart = 5;
    Stereo->LoopEnd = 90;
    StereoId = S.AddSample(Bank, std::move(Stereo))->Id;
    // Slots 3 and 7 leave gaps, so an image that stored instruments by position instead of by
    // number would fail the round trip.
    S.AddInstrument(Bank, 3);
    S.AddInstrument(Bank, 7);
    S.InstrumentAt(Bank, 3)->SetName("Three");
    S.InstrumentAt(Bank, 7)->SetName("Seven");
    // Only instrument 7 gets a parameter record, so both states of the flag are written and read.
    S.InstrumentAt(Bank, 7)->HasParams = 1;
    S.InstrumentAt(Bank, 7)->Params = PatternZone(0);
    S.AddZone(Bank, 3, PatternZone(MonoId));
    S.AddZone(Bank, 3, FlatZone(StereoId));
    S.AddZone(Bank, 7, FlatZone(MonoId));
  }
};

}  // namespace

// Pins offsets and values as literals. A round trip alone would not notice a field that reader and
// writer had both moved.
TEST(BankRecords, DefaultZoneAndHeadersMatchTheirByteFixtures) {
  const std::vector<Byte> Z = ZoneBytes(MakeDefaultZone());
  struct {
    size_t At;
    float Value;
  } Floats[] = {{0, 1.0f}, {16, 0.5f}, {80, 1.0f}, {128, 4096.0f}, {132, 0.1f}, {284, 0.6f}, {392, -12.0f},
                {548, 1.0f}, {636, kSampleScale16}};
  for (auto F : Floats) EXPECT_EQ(F32(Z.data() + F.At), F.Value) << "offset " << F.At;
  EXPECT_EQ(Z[44], 0);
  EXPECT_EQ(Z[45], 127);
  EXPECT_EQ(Z[52], 1);
  EXPECT_EQ(Le32(Z, 84), 4u);
  EXPECT_EQ(Z[197], 6);
  EXPECT_EQ(GetLE16(Z.data() + 452), 6);
  EXPECT_EQ(Le32(Z, 456), 50u);
  EXPECT_EQ(Z[556], 1);
  EXPECT_EQ(Le32(Z, 568), 1u);
  EXPECT_EQ(Z[589], 60);
  EXPECT_EQ(GetLE16(Z.data() + 600), 100);
  // From byte 640 on lies the reserved tail, which a default zone leaves zero.
  for (size_t I = 640; I < kZoneRecordSize; ++I) ASSERT_EQ(Z[I], 0) << I;

  TSamplerBankHeader H;
  H.Name.Assign("Name");
  H.Author.Assign("Au");
  // Two different bytes, so a swapped byte order would show: the file holds 02 01.
  H.SampleCount = 0x0102;
  H.InstrumentCount = 3;
  Byte B[kBankHeaderSize];
  BankHeaderToBytes(H, B);
  // Magic and version stand without a terminator, hence memcmp over exactly 12 bytes.
  EXPECT_EQ(std::memcmp(B, "BANKKNAB1.51", 12), 0);
  // Strings are stored with their length in front: 4 at byte 12, then the letters from byte 13.
  // The author's length 2 at byte 142 follows the same rule.
  EXPECT_EQ(B[12], 4);
  EXPECT_EQ(std::memcmp(B + 13, "Name", 4), 0);
  EXPECT_EQ(B[142], 2);
  EXPECT_EQ(GetLE16(B + 208), 0x0102);
  EXPECT_EQ(GetLE16(B + 216), 3);

  TSamplerSample X;
  X.LoopMode = 2;
  X.LoopStart = 0x11223344;
  X.Count = 7;
  X.RootKey = 61;
  X.Name.Assign("abc");
  X.Id = 0x4321;
  Byte SB[kSampleHeaderSize];
  SampleHeaderToBytes(X, SB);
  EXPECT_EQ(SB[0], 2);
  EXPECT_EQ(GetLE32(SB + 4), 0x11223344u);
  EXPECT_EQ(GetLE32(SB + 12), 7u);
  EXPECT_EQ(SB[16], 61);
  EXPECT_EQ(SB[17], 3);
  EXPECT_EQ(GetLE16(SB + 82), 0x4321);
  EXPECT_EQ(F32(SB + 88), kSampleScale16);
}

TEST_F(BankFile, RoundTripKeepsEveryFieldAndStoresUsedInstrumentsOnly) {
  FillBank(0);
  // Taken from the zone in the bank, not from PatternZone, so it includes anything AddZone may
  // have set.
  const std::vector<Byte> Pattern = ZoneBytes(*S.InstrumentAt(0, 3)->Zones[0]);
  TMemoryStream Image;
  ASSERT_TRUE(WriteBank(S, Image, 0));
  const std::vector<Byte>& D = Image.Data();
  // 12 bytes of file signature and version, then the bank header with its own magic, so header
  // offsets below are counted from 12.
  EXPECT_EQ(std::memcmp(D.data(), "QVKQSBNK1.51BANKKNAB1.51", 24), 0);
  EXPECT_EQ(GetLE16(D.data() + 12 + 208), 2);  // samples
  EXPECT_EQ(GetLE16(D.data() + 12 + 216), 2);  // instruments 3 and 7
  // The first sample (sorted by name: "mono") and its wave header with the
  // data size of its 24-bit origin.
  const size_t Sample0 = 12 + kBankHeaderSize + 4;
  // The header's sizes count 3 bytes a value (900, and 944 with the 44 header bytes), but the
  // values themselves take 2 bytes each, which is why the next sample begins only 600 bytes
  // further on.
  EXPECT_EQ(Le32(D, Sample0 + kSampleHeaderSize + 40), 300u * 3);
  EXPECT_EQ(Le32(D, Sample0 + kSampleHeaderSize + 4), 300u * 3 + 44);
  const size_t Sample1 = Sample0 + kSampleHeaderSize + 44 + 300 * 2;
  const size_t Instr0 = Sample1 + kSampleHeaderSize + 44 + 200 * 2;
  // An instrument starts with its slot number and the name's length (5 for "Three"). The parameter
  // flag is at 49, a four-byte extension length at 50 and the 16-bit zone count at 54, so the
  // zones begin at 56.
  EXPECT_EQ(D[Instr0], 3);
  EXPECT_EQ(D[Instr0 + 1], 5);
  EXPECT_EQ(D[Instr0 + 49], 0);  // no parameter record
  EXPECT_EQ(GetLE16(D.data() + Instr0 + 54), 2);
  // Each zone record is followed by the four-byte length of its extension, 0 here, hence the + 4.
  const size_t Instr1 = Instr0 + 56 + 2 * (kZoneRecordSize + 4);
  EXPECT_EQ(D[Instr1], 7);
  EXPECT_EQ(D[Instr1 + 49], 1);

  // Another sampler and another slot, so nothing can match merely because it was still in memory.
  TSampler R;
  Image.SetPosition(0);
  ASSERT_TRUE(ReadBank(R, Image, 4, "/banks/every.wbf"));
  // The reader must stop exactly at the end: a record read too short or too long would show here
  // even if the fields looked right.
  EXPECT_EQ(Image.Position(), Image.Size());
  const TSamplerBank* A = S.BankAt(0);
  const TSamplerBank* B = R.BankAt(4);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Path, "/banks/every.wbf");
  EXPECT_FALSE(B->Modified || B->Untitled || B->Marked);
  EXPECT_EQ(B->Header.Name.Str(), "Every field");
  EXPECT_EQ(B->Header.Description.Str(), "A bank with every field set");
  EXPECT_EQ(B->Header.Author.Str(), "Tester");
  ASSERT_EQ(B->Samples.size(), 2u);
  for (size_t I = 0; I < 2; ++I) {
    const TSamplerSample &X = *A->Samples[I], &Y = *B->Samples[I];
    Byte HX[kSampleHeaderSize], HY[kSampleHeaderSize];
    SampleHeaderToBytes(X, HX);
    SampleHeaderToBytes(Y, HY);
    EXPECT_EQ(std::memcmp(HX, HY, sizeof HX), 0) << I;
    EXPECT_EQ(Y.WaveHeader.SampleRate, X.WaveHeader.SampleRate);
    EXPECT_EQ(Y.WaveHeader.Channels, X.WaveHeader.Channels);
    EXPECT_EQ(Y.WaveHeader.BitsPerSample, X.WaveHeader.BitsPerSample);
    EXPECT_EQ(Y.Data, X.Data);
  }
  for (Integer N = 0; N < kSamplerInstrumentSlots; ++N) EXPECT_EQ(B->Instruments[N].Used, N == 3 || N == 7) << N;
  EXPECT_EQ(B->Instruments[3].Name.Str(), "Three");
  EXPECT_EQ(B->Instruments[7].HasParams, 1);
  EXPECT_EQ(ZoneBytes(B->Instruments[7].Params), ZoneBytes(PatternZone(0)));
  ASSERT_EQ(B->Instruments[3].Zones.size(), 2u);
  EXPECT_EQ(ZoneBytes(*B->Instruments[3].Zones[0]), Pattern);
  // The pointers must lead to the new bank's samples, found again by id, not to those of the bank
  // that was written.
  EXPECT_EQ(B->Instruments[3].Zones[0]->SampleRef, R.FindSample(4, MonoId));
  EXPECT_EQ(B->Instruments[3].Zones[1]->SampleRef, R.FindSample(4, StereoId));
  EXPECT_EQ(B->Instruments[7].Zones[0]->SampleRef, R.FindSample(4, MonoId));
  // Written again from where it was read, the bank has the same bytes.
  TMemoryStream Again;
  ASSERT_TRUE(WriteBank(R, Again, 4));
  EXPECT_EQ(Again.Data(), Image.Data());
}

namespace {

// The image of an older version: the body from the header on, with float
// sample data, packed as that version packs it.
std::vector<Byte> OldImage(const std::string& Version, const std::vector<float>& Values, Integer LoopEnd,
                           Byte RootKey) {
  // The header's bytes are reserved first and filled in place; everything after it is appended in
  // file order.
  std::vector<Byte> Body(kBankHeaderSize);
  TSamplerBankHeader H;
  std::memcpy(H.Version, Version.data(), 4);
  H.Name.Assign("Old");
  H.SampleCount = 1;
  H.InstrumentCount = 1;
  BankHeaderToBytes(H, Body.data());
  auto Put32 = [&](uint32_t V) {
    Byte B[4];
    PutLE32(B, V);
    Body.insert(Body.end(), B, B + 4);
  };
  // Length of the header's extension block: none.
  Put32(0);
  TSamplerSample X;
  X.Count = static_cast<Integer>(Values.size());
  X.LoopMode = kLoopForward;
  X.LoopStart = 0;
  X.LoopEnd = LoopEnd;
  X.RootKey = RootKey;
  // The zone below names the same id 77, which is how the reader links the two.
  X.Id = 77;
  X.Name.Assign("old sample");
  Byte SH[kSampleHeaderSize], WH[kSamplerWaveHeaderSize];
  SampleHeaderToBytes(X, SH);
  WaveHeaderToBytes(X.WaveHeader, WH);
  Body.insert(Body.end(), SH, SH + sizeof SH);
  Body.insert(Body.end(), WH, WH + sizeof WH);
  for (float F : Values) {
    uint32_t U;
    std::memcpy(&U, &F, 4);
    Put32(U);
  }
  Body.push_back(0);  // instrument 0
  Byte Name[kInstrumentNameSize] = {3, 'o', 'l', 'd'};
  Body.insert(Body.end(), Name, Name + sizeof Name);
  Body.push_back(0);  // no parameters
  Put32(0);
  Body.push_back(1);
  Body.push_back(0);  // one zone
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = 77;
  // Both values are chosen to be changed by the conversion: 0.25 is replaced for version 1.00
  // only, and 999 lies far beyond the 8 values of the sample.
  Z.Env2Sustain = 0.25f;
  Z.LoopEnd = 999;
  const std::vector<Byte> ZB = ZoneBytes(Z);
  Body.insert(Body.end(), ZB.begin(), ZB.end());
  // Two empty extension blocks, the zone's and then the one that ends the bank.
  Put32(0);
  Put32(0);

  std::vector<Byte> Out = {'Q', 'V', 'K', 'Q', 'S', 'B', 'N', 'K'};
  Out.insert(Out.end(), Version.begin(), Version.end());
  auto Pack = [](const Byte* P, size_t N) {
    // compressBound gives the room for the worst case. compress2 then sets Size to what it used,
    // and without the resize the stored length would count unused bytes.
    uLongf Size = compressBound(uLong(N));
    std::vector<Byte> Z(Size);
    compress2(Z.data(), &Size, P, uLong(N), 9);
    Z.resize(Size);
    return Z;
  };
  auto Put = [&](std::vector<Byte>& To, uint32_t V) {
    Byte B[4];
    PutLE32(B, V);
    To.insert(To.end(), B, B + 4);
  };
  // Comparing as text works because all versions have the form d.dd. Before 1.50 the body is one
  // compressed block behind its length.
  if (Version < "1.50") {
    const std::vector<Byte> Z = Pack(Body.data(), Body.size());
    Put(Out, static_cast<uint32_t>(Z.size()));
    Out.insert(Out.end(), Z.begin(), Z.end());
  } else {
    // Pieces of at most 100 bytes of body each.
    std::vector<Byte> Pieces;
    // A body of 250 bytes would give pieces of 100, 100 and 50, each behind its own compressed
    // length, with the length of them all in front. The cuts ignore record borders, so a reader
    // has to join pieces to get a whole record.
    for (size_t At = 0; At < Body.size(); At += 100) {
      const std::vector<Byte> Z = Pack(Body.data() + At, std::min<size_t>(100, Body.size() - At));
      Put(Pieces, static_cast<uint32_t>(Z.size()));
      Pieces.insert(Pieces.end(), Z.begin(), Z.end());
    }
    Put(Out, static_cast<uint32_t>(Pieces.size()));
    Out.insert(Out.end(), Pieces.begin(), Pieces.end());
  }
  return Out;
}

}  // namespace

// Each row adds what its version lacks. Up to 1.03 the root key becomes 60 and the loop end moves
// up by one (5 to 6), before 1.50 both modulation modes become 1, and only 1.00 loses its envelope
// sustain.
TEST_F(BankFile, OlderVersionsAreConvertedToTheCurrentFields) {
  struct {
    const char* Version;
    bool VeryOld;
    Byte ModMode;
    float Env2Sustain;
  } Cases[] = {{"1.00", true, 1, 1.0f},  {"1.03", true, 1, 0.25f}, {"1.04", false, 1, 0.25f},
               {"1.48", false, 1, 0.25f}, {"1.49", false, 1, 0.25f}, {"1.50", false, 0, 0.25f}};
  for (auto C : Cases) {
    SCOPED_TRACE(C.Version);
    TSampler R;
    // The catcher is shared by all rows, so an older message would otherwise satisfy the check
    // below.
    Caught.Texts.clear();
    TMemoryStream Image(OldImage(C.Version, {0.5f, -4.0f, 0.00004f, 1.2f, 0, 0, 0, 0}, 5, 48));
    ASSERT_TRUE(ReadBank(R, Image, 0, "old.wbf"));
    const TSamplerBank* B = R.BankAt(0);
    // Converted data no longer equals the file, so the bank counts as changed, unlike one read in
    // the current version.
    EXPECT_TRUE(B->Modified);
    EXPECT_TRUE(Caught.Saw("converted to 16 bit"));
    const TSamplerSample& X = *B->Samples[0];
    // A stored value times the scale gives the old float back: 0.5 / 0.0001 = 5000. -4.0 would be
    // -40000 and is held at -32768.
    EXPECT_EQ(X.Scale, 0.0001f);
    EXPECT_EQ(X.Data[0], 5000);
    EXPECT_EQ(X.Data[1], -32768);
    EXPECT_EQ(X.Data[2], 0);  // 0.4 rounds to 0
    EXPECT_EQ(X.Data[3], 12000);
    EXPECT_EQ(X.RootKey, C.VeryOld ? 60 : 48);
    EXPECT_EQ(X.LoopEnd, C.VeryOld ? 6 : 5);
    const TSamplerZone& Z = *B->Instruments[0].Zones[0];
    EXPECT_EQ(Z.SampleRef, &X);
    EXPECT_EQ(Z.Flt1ModMode, C.ModMode);
    EXPECT_EQ(Z.LFO2PitchMode, C.ModMode);
    EXPECT_EQ(Z.SampleScale, 0.0001f);
    EXPECT_EQ(Z.Env2Sustain, C.Env2Sustain);
    // Zones older than 1.50 have no loop points of their own (0, brought
    // inside the sample as 0..1); newer ones keep theirs, inside it too.
    EXPECT_EQ(Z.LoopEnd, C.ModMode == 1 ? 1 : 8);
  }
}

TEST_F(BankFile, DamagedImagesShowAMessageAndLeaveTheSlotAsItWas) {
  FillBank(0);
  TMemoryStream Good;
  ASSERT_TRUE(WriteBank(S, Good, 0));
  const std::vector<Byte> G = Good.Data();
  // Patches a copy, so each case has exactly one damage and G stays whole.
  auto With = [&](size_t At, std::vector<Byte> Bytes) { return WithBytes(G, At, Bytes); };
  auto Cut = [&](size_t N) { return std::vector<Byte>(G.begin(), G.begin() + N); };
  const size_t Header = 12, Sample0 = 12 + kBankHeaderSize + 4;
  // 500 values are the 300 of the mono sample and the 200 of the stereo one, at 2 bytes each.
  const size_t Instr0 = Sample0 + 2 * (kSampleHeaderSize + 44) + 500 * 2;
  // Counts are patched low byte first: FF 7F claims 32767 samples, and four FF bytes make a value
  // count of -1. Each row names part of the message it must raise, so a case refused for another
  // reason fails.
  struct {
    const char* Name;
    std::vector<Byte> Bytes;
    const char* Message;
  } Cases[] = {
      {"signature", With(0, {'X'}), "Invalid sample bank found . Corrupt file ."},
      {"no header magic", With(Header, {'X', 0, 0, 0, 'Y'}), "Invalid header chunk in bank file"},
      {"cut in the header", Cut(100), "cut short"},
      {"cut in sample data", Cut(Sample0 + 200), "damaged"},
      {"cut in a zone", Cut(G.size() - 300), "damaged"},
      {"sample count", With(Header + 208, {0xFF, 0x7F}), "samples do not fit"},
      {"sample value count", With(Sample0 + 12, {0xFF, 0xFF, 0xFF, 0x0F}), "more values than the file holds"},
      {"negative value count", With(Sample0 + 12, {0xFF, 0xFF, 0xFF, 0xFF}), "more values than the file holds"},
      {"instrument count", With(Header + 216, {200, 0}), "more than a bank holds"},
      {"instrument index", With(Instr0, {200}), "beyond the 128 instruments"},
      {"zone count", With(Instr0 + 54, {0xFF, 0xFF}), "zones do not fit"},
      {"extension", With(Header + kBankHeaderSize, {0xFF, 0xFF, 0xFF, 0x7F}), "extension"},
  };
  // The target slot is in use, so a reader that freed it before the image proved good would be
  // caught by the pointer comparison.
  ASSERT_TRUE(S.NewBank(9));
  const TSamplerBank* Before = S.BankAt(9);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Caught.Texts.clear();
    TMemoryStream M(C.Bytes);
    EXPECT_FALSE(ReadBank(S, M, 9, "bad.wbf"));
    EXPECT_EQ(S.BankAt(9), Before);
    EXPECT_TRUE(Caught.Saw(C.Message)) << (Caught.Texts.empty() ? "" : Caught.Texts[0]);
  }
  // "BANK" alone is enough.
  TMemoryStream OnlyBank(With(Header + 4, {'X'}));
  // Only the second half of the header magic is changed here, and the read succeeds although slot
  // 9 already holds a bank.
  EXPECT_TRUE(ReadBank(S, OnlyBank, 9, "bank.wbf"));
}

TEST_F(BankFile, LoopPointsBeyondTheSampleAreBroughtInside) {
  FillBank(0);
  TMemoryStream Image;
  ASSERT_TRUE(WriteBank(S, Image, 0));
  std::vector<Byte> D = Image.Data();
  const size_t Sample0 = 12 + kBankHeaderSize + 4;
  // Patched in the image, not in the bank, so the values reach the reader unaltered. Start and end
  // sit 4 and 8 bytes into the sample header.
  PutLE32(D.data() + Sample0 + 4, 5000);   // loop start beyond 300 frames
  PutLE32(D.data() + Sample0 + 8, 90000);  // loop end too
  TMemoryStream M(D);
  ASSERT_TRUE(ReadBank(S, M, 2, "loops.wbf"));
  const TSamplerSample& X = *S.BankAt(2)->Samples[0];
  EXPECT_EQ(X.LoopEnd, 300);
  // Bringing both points to 300 would leave an empty loop; the start has to stay below the end.
  EXPECT_LT(X.LoopStart, X.LoopEnd);
}

// A zone's velocity layer and curve keep four bytes of the reserved tail;
// a zone without them leaves the tail zero, as older banks hold it.
TEST(BankZoneRecord, VelocityLayerKeepsFourBytesOfTheReservedTail) {
  TSamplerZone Z = MakeDefaultZone();
  EXPECT_EQ(ZoneBytes(Z)[640], 0);
  // The four fields take bytes 640 to 643 in this order: flag, lowest velocity, highest velocity,
  // curve.
  Z.OwnVelRange = 1;
  Z.VelMin = 33;
  Z.VelMax = 90;
  Z.VelCurve = kVelCurveSoundFont;
  const std::vector<Byte> B = ZoneBytes(Z);
  EXPECT_EQ((std::vector<Byte>(B.begin() + 640, B.begin() + 644)), (std::vector<Byte>{1, 33, 90, 1}));
  for (size_t I = 644; I < kZoneRecordSize; ++I) ASSERT_EQ(B[I], 0) << I;
  TSamplerZone Back = MakeDefaultZone();
  ZoneFromBytes(B.data(), Back);
  EXPECT_TRUE(Back.OwnVelRange == 1 && Back.VelMin == 33 && Back.VelMax == 90 && Back.VelCurve == kVelCurveSoundFont);
  // Both ends belong to the layer: 33 and 90 sound, 32 and 91 do not. Key 60 lies inside the
  // default key range 0..127, so velocity alone decides.
  EXPECT_TRUE(ZoneSounds(Back, 60, 33) && ZoneSounds(Back, 60, 90));
  EXPECT_FALSE(ZoneSounds(Back, 60, 32) || ZoneSounds(Back, 60, 91));
}
