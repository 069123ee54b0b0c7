// WAV import and export: every bit depth in and out, "smpl" loops, and the
// files that are refused with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnstreams.h"
#include "sampler/files/wavefile.h"
#include "sampler/tests/samplerfiletestutil.h"

namespace {

// Describes a WAV file by its fields and turns them into the bytes the importer is given, so a
// test changes just the field it is about. The tests run those bytes through the import, compare
// the sample that lands in bank 0, and in part export it again and compare with the bytes it came
// from. That comparison works because Bytes() lays a file out as the export does. The fixture
// gives each test one empty bank; within a test the imports pile up in it, so samples are told
// apart by name or id.
struct TWav {
  Word Tag = 1, Channels = 1, Bits = 16;
  Cardinal Rate = 44100;
  Word BlockAlign = 0;  // 0: channels x bytes
  std::vector<Byte> Data;
  // A "smpl" chunk written as the export writes it, when set.
  bool HasLoop = false;
  // Loops is just the count written into the chunk. Bytes() writes one loop record whatever it
  // says, which lets a test claim more loops than the chunk holds.
  Cardinal LoopType = 0, LoopStart = 0, LoopEnd = 0, Unity = 60, Loops = 1;
  // Lays out a 12-byte RIFF header, a 16-byte format chunk, the data and the optional loop chunk,
  // in that order. The fixed offsets used by the tests follow from this: tag at 20, channels at
  // 22, rate at 24, block align at 32, bits at 34, the data id at 36, its size at 40 and the first
  // data byte at 44.
  std::vector<Byte> Bytes() const {
    TLEBytes W;
    std::vector<Byte>& B = W.B;
    auto Id = [&](const char* X) { W.Id(X); };
    auto U16 = [&](uint32_t V) { W.U16(V); };
    auto U32 = [&](uint32_t V) { W.U32(V); };
    const Word Bytes = Bits == 8 ? 1 : Bits == 16 ? 2 : Bits == 32 ? 4 : 3;
    const Word Align = BlockAlign ? BlockAlign : Word(Bytes * Channels);
    Id("RIFF");
    U32(0);
    Id("WAVE");
    Id("fmt ");
    U32(16);
    U16(Tag);
    U16(Channels);
    U32(Rate);
    U32(Rate * Align);
    U16(Align);
    U16(Bits);
    Id("data");
    U32(static_cast<uint32_t>(Data.size()));
    // No pad byte follows data of odd length, so the loop chunk can start at an odd offset.
    B.insert(B.end(), Data.begin(), Data.end());
    if (HasLoop) {
      Id("smpl");
      // 60 bytes are nine 32-bit fields (36) and one loop record of six (24).
      U32(60);
      U32(0x03000041);
      U32(0);
      // The sample period in nanoseconds, rounded to nearest: 44100 Hz gives 22676.
      U32(static_cast<uint32_t>(std::lround(1e9 / Rate)));
      U32(Unity);
      U32(0);
      U32(0);
      U32(0);
      U32(Loops);
      U32(0);
      U32(0);
      U32(LoopType);
      U32(LoopStart);
      U32(LoopEnd);
      U32(0);
      U32(0);
    }
    // The RIFF size leaves out its own 8-byte header and is known only now, so the zero written at
    // offset 4 is replaced last.
    PutLE32(B.data() + 4, static_cast<uint32_t>(B.size() - 8));
    return B;
  }
};

// The 16-bit values the tests store, written in each depth.
// Multiples of 128 within the 8-bit range, so that every depth holds them.
const std::vector<SmallInt> kValues = {0, 256, -256, 16256, -16384, 12800, -12800, 1280};

// Stores 16-bit values little-endian at the given width. Tag matters at 32 bits only, where 3
// means floats and anything else integers.
std::vector<Byte> Encode(Word Bits, Word Tag, const std::vector<SmallInt>& V) {
  std::vector<Byte> D;
  for (SmallInt X : V) {
    switch (Bits) {
      case 8:
        // 8-bit WAV data is unsigned around 128: 16256 becomes 127 + 128 = 255, and -16384 becomes
        // -128 + 128 = 0.
        D.push_back(static_cast<Byte>(X / 128 + 128));
        break;
      case 16:
        D.push_back(Byte(X));
        D.push_back(Byte(uint16_t(X) >> 8));
        break;
      case 24:
        // The value sits in the top 16 of the 24 bits. With a zero low byte nothing is lost in a
        // 16-bit sample, and the export can match byte for byte.
        D.push_back(0);
        D.push_back(Byte(X));
        D.push_back(Byte(uint16_t(X) >> 8));
        break;
      case 32:
        if (Tag == 3) {
          const float F = X / 32768.0f;
          uint32_t U;
          std::memcpy(&U, &F, 4);
          for (int I = 0; I < 4; ++I) D.push_back(Byte(U >> (8 * I)));
        } else {
          // Sign-extended first, then shifted as unsigned, so that negative values keep their
          // bits: -256 becomes 0xFF000000.
          const uint32_t U = uint32_t(int32_t(X)) << 16;
          for (int I = 0; I < 4; ++I) D.push_back(Byte(U >> (8 * I)));
        }
        break;
    }
  }
  return D;
}

struct WaveFile : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(S.NewBank(0)); }
  TSampler S;
  TCaughtMessages Caught;

  // Imports the image into bank 0 and returns the new sample, or null when it is refused. The
  // sample is found by name and the first match wins, so each import in a test needs a name of its
  // own.
  const TSamplerSample* Import(const TWav& W, const std::string& Name = "wave") {
    const size_t Before = S.BankAt(0)->Samples.size();
    if (!ImportWaveImage(S, 0, W.Bytes(), Name, 0, true)) return nullptr;
    EXPECT_EQ(S.BankAt(0)->Samples.size(), Before + 1);
    for (auto& X : S.BankAt(0)->Samples)
      if (X->Name.Str() == Name) return X.get();
    return nullptr;
  }
};

}  // namespace

TEST_F(WaveFile, EveryDepthMonoAndStereoImportsAndExportsByteExact) {
  struct {
    Word Bits, Tag;
  } Depths[] = {{8, 1}, {16, 1}, {24, 1}, {32, 1}, {32, 3}};
  // 8-bit files hold only values that are multiples of 128.
  for (auto D : Depths)
    for (Word Channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(D.Bits) + " bits, tag " + std::to_string(D.Tag) + ", " +
                   std::to_string(Channels) + " channels");
      TWav W;
      W.Bits = D.Bits;
      W.Tag = D.Tag;
      W.Channels = Channels;
      W.Data = Encode(D.Bits, D.Tag, kValues);
      W.HasLoop = true;
      W.LoopType = 0;
      W.LoopStart = 1;
      // Eight values in stereo make 4 frames, so 3 is the last frame in the shortest case and the
      // loop is not cut in any of them.
      W.LoopEnd = 3;
      W.Unity = 67;
      // All cases share one bank, so depth, tag and channels go into the name to keep the lookup
      // unambiguous.
      const std::string Name = "d" + std::to_string(D.Bits) + "t" + std::to_string(D.Tag) + "c" + std::to_string(Channels);
      const TSamplerSample* X = Import(W, Name);
      ASSERT_NE(X, nullptr) << (Caught.Texts.empty() ? "" : Caught.Texts[0]);
      EXPECT_EQ(X->Count, static_cast<Integer>(kValues.size()));
      EXPECT_EQ(X->Frames(), static_cast<Integer>(kValues.size()) / Channels);
      EXPECT_EQ(X->RootKey, 67);
      EXPECT_EQ(X->LoopMode, kLoopForward);
      EXPECT_EQ(X->LoopStart, 1);
      EXPECT_EQ(X->LoopEnd, 3);
      for (size_t I = 0; I < kValues.size(); ++I)
        EXPECT_EQ(X->Data[I], D.Bits == 8 ? kValues[I] / 128 * 128 : kValues[I]) << I;
      // The whole image is compared, header and loop chunk included, so the sample has to carry
      // its original depth and format tag along with its values.
      EXPECT_EQ(WaveFileImage(*X), W.Bytes());
    }
}

TEST_F(WaveFile, EightBitEdgesAndThirtyTwoBitIntegers) {
  TWav W8;
  W8.Bits = 8;
  // Imported as (byte - 128) x 128: 255 gives 16256, 0 gives -16384 and 128 gives silence. There
  // is no loop chunk, so the root key falls back to 60.
  W8.Data = {255, 0, 128};
  const TSamplerSample* X = Import(W8, "eight");
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->Data[0], 16256);
  EXPECT_EQ(X->Data[1], -16384);
  EXPECT_EQ(X->RootKey, 60);
  EXPECT_EQ(X->LoopMode, kLoopNone);
  const std::vector<Byte> Out = WaveFileImage(*X);
  EXPECT_EQ(Out[44], 255);
  EXPECT_EQ(Out[45], 0);
  EXPECT_EQ(Out[46], 128);

  // The loudest 16-bit value stays loud at 8 bits rather than wrapping.
  TSamplerSample Loud = *X;
  // 32767 / 128 + 128 is 383, which cut to one byte would be 127, just below silence; it has to
  // stop at 255.
  Loud.Data[0] = 32767;
  EXPECT_EQ(WaveFileImage(Loud)[44], 255);

  // 32-bit integers are integers: their top 16 bits, not a float reading.
  TWav W32;
  W32.Bits = 32;
  // Little-endian 0x40001234 and 0xC0000000, whose top halves are 16384 and -16384. Read as floats
  // the same bytes would be about 2.0 and -2.0, so the format tag has to decide.
  W32.Data = {0x34, 0x12, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0};
  X = Import(W32, "int32");
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->Data[0], 16384);
  EXPECT_EQ(X->Data[1], -16384);

  // Floats beyond full scale are brought down to their peak.
  TWav F;
  F.Bits = 32;
  F.Tag = 3;
  // The peak of 2.0 lands on 32767 and -1.0, half of it, on -16384. Clipping each value by itself
  // would give -1.0 full scale instead.
  for (float V : {2.0f, -1.0f}) {
    uint32_t U;
    std::memcpy(&U, &V, 4);
    for (int I = 0; I < 4; ++I) F.Data.push_back(Byte(U >> (8 * I)));
  }
  X = Import(F, "loudfloat");
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->Data[0], 32767);
  EXPECT_EQ(X->Data[1], -16384);
}

// Loop ends are inclusive, so an end past 8000 frames is cut to 7999, and a start past them goes
// back to 0. An empty loop (300 to 300) counts as none, and the sample then keeps 0 and the frame
// count 8000, not 7999.
TEST_F(WaveFile, SamplerLoopsByTypeAndLoopsBeyondTheSample) {
  struct {
    Cardinal Type, Start, End;
    Byte Mode;
    Integer WantStart, WantEnd;
  } Cases[] = {
      {0, 100, 5000, kLoopForward, 100, 5000},   {1, 100, 5000, kLoopAlternating, 100, 5000},
      {2, 100, 5000, kLoopBackward, 100, 5000},  {0, 300, 300, kLoopNone, 0, 8000},
      {0, 100, 90000, kLoopForward, 100, 7999},  {0, 9000, 90000, kLoopForward, 0, 7999},
  };
  TWav W;
  W.Data.assign(16000, 0);  // 8000 frames
  W.HasLoop = true;
  for (size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(I);
    W.LoopType = Cases[I].Type;
    W.LoopStart = Cases[I].Start;
    W.LoopEnd = Cases[I].End;
    const TSamplerSample* X = Import(W, "loop" + std::to_string(I));
    ASSERT_NE(X, nullptr);
    EXPECT_EQ(X->LoopMode, Cases[I].Mode);
    EXPECT_EQ(X->LoopStart, Cases[I].WantStart);
    EXPECT_EQ(X->LoopEnd, Cases[I].WantEnd);
  }
  // A damaged loop count reads no loop beyond the chunk.
  W.LoopType = 0;
  W.LoopStart = 10;
  W.LoopEnd = 20;
  // 2^30 loops of 24 bytes each come to a multiple of 2^32, so a size worked out in 32 bits would
  // wrap to 0 and seem to fit the chunk.
  W.Loops = 0x40000000;
  const TSamplerSample* X = Import(W, "many loops");
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->LoopStart, 10);
}

// An 8-bit mono sample of odd length: the bank's own export writes its
// "smpl" chunk right after the data without the pad byte RIFF asks for,
// and files of that shape read back with their loop.
TEST_F(WaveFile, SamplerChunkAfterAnUnpaddedOddDataChunkIsFound) {
  TWav W;
  W.Bits = 8;
  W.Data.assign(1001, 128);
  W.HasLoop = true;
  W.LoopType = 1;
  W.LoopStart = 10;
  W.LoopEnd = 900;
  const TSamplerSample* X = Import(W, "odd");
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->Count, 1001);
  EXPECT_EQ(X->LoopMode, kLoopAlternating);
  EXPECT_EQ(X->LoopStart, 10);
  EXPECT_EQ(X->LoopEnd, 900);
  // Padded as RIFF has it, the same.
  std::vector<Byte> B = W.Bytes();
  // The data starts at 44 and is 1001 bytes long, so the pad byte goes in at 1045, right before
  // the loop chunk. The RIFF size is left as it was, one short of the new length.
  B.insert(B.begin() + 44 + 1001, 0);
  ASSERT_TRUE(ImportWaveImage(S, 0, B, "padded", 0, true));
  for (auto& P : S.BankAt(0)->Samples)
    if (P->Name.Str() == "padded") EXPECT_EQ(P->LoopEnd, 900);
}

TEST_F(WaveFile, FactOrListChunkAfterAnEighteenByteFormatIsPassedOver) {
  TWav W;
  W.Data = Encode(16, 1, kValues);
  std::vector<Byte> B = W.Bytes();
  // fmt size 18 (two bytes of cbSize), then "fact" with 4 bytes.
  std::vector<Byte> Ext = {0, 0, 'f', 'a', 'c', 't', 4, 0, 0, 0, 8, 0, 0, 0};
  PutLE32(B.data() + 16, 18);
  // The format fields end at 36. The 14 bytes inserted there are the two extra format bytes and a
  // 12-byte chunk whose id starts at 38, which moves the data chunk from 36 to 50.
  B.insert(B.begin() + 36, Ext.begin(), Ext.end());
  ASSERT_TRUE(ImportWaveImage(S, 0, B, "fact", 0, true));
  EXPECT_EQ(S.BankAt(0)->Samples[0]->Count, 8);
  // The file said 18, but the sample keeps a plain 16-byte format header.
  EXPECT_EQ(S.BankAt(0)->Samples[0]->WaveHeader.FormatSize, 16u);

  // A "LIST" chunk in its place is passed over by its size too, as common
  // readers do.
  std::memcpy(B.data() + 38, "LIST", 4);
  ASSERT_TRUE(ImportWaveImage(S, 0, B, "list", 0, true));
  // The bank still holds the sample of the first import, so this one is looked up by name.
  for (auto& X : S.BankAt(0)->Samples)
    if (X->Name.Str() == "list") {
      EXPECT_EQ(X->Count, 8);
      EXPECT_EQ(X->Data[3], kValues[3]);
    }
}

// Each case damages one field of an otherwise good file, so its message can come from that field
// alone. A refused file must also leave the bank empty.
TEST_F(WaveFile, DamagedFilesAreRefusedWithTheirMessages) {
  TWav Good;
  Good.Data = Encode(16, 1, kValues);
  const std::vector<Byte> G = Good.Bytes();
  auto With = [&](size_t At, std::vector<Byte> Bytes) { return WithBytes(G, At, Bytes); };
  struct {
    const char* Name;
    std::vector<Byte> Bytes;
    const char* Message;
  } Cases[] = {
      {"RIFF", With(0, {'X'}), "File not valid ! (No \"RIFF\" chunk found)"},
      {"WAVE", With(8, {'X'}), "File not valid ! (No \"WAVE\" chunk found)"},
      {"fmt", With(12, {'X'}), "File not valid ! (No \"fmt\" chunk found)"},
      {"not PCM", With(20, {2, 0}), "File must be a PCM RIFF wave file !!"},
      {"three channels", With(22, {3, 0}), "The application only supports stereo and mono PCM wave files !"},
      {"no channels", With(22, {0, 0}), "no channels"},
      {"no block align", With(32, {0, 0}), "block align"},
      {"12 bits", With(34, {12, 0}), "The Bit Size for this wave file is not supported"},
      {"no data chunk", With(36, {'X'}), "The data chunk in this file is incorrect!"},
      {"data beyond the file", With(40, {0xFF, 0xFF, 0xFF, 0x7F}), "longer than the file"},
      {"cut short", std::vector<Byte>(G.begin(), G.begin() + 20), "too short"},
      {"no rate", With(24, {0, 0, 0, 0}), "no sample rate"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Messages pile up in Caught; without this, one from an earlier case could satisfy a later
    // check.
    Caught.Texts.clear();
    EXPECT_FALSE(ImportWaveImage(S, 0, C.Bytes, C.Name, 0, true));
    EXPECT_TRUE(S.BankAt(0)->Samples.empty());
    EXPECT_TRUE(Caught.Saw(C.Message)) << (Caught.Texts.empty() ? "(none)" : Caught.Texts[0]);
  }
  Caught.Texts.clear();
  // The image is good, but the fixture creates bank 0 only, so slot 5 has nowhere to put the
  // sample.
  EXPECT_FALSE(ImportWaveImage(S, 5, G, "unused slot", 0, true));
  EXPECT_TRUE(Caught.Saw("Create or load a bank to load the sample into !"));
}

TEST_F(WaveFile, FilesInAndOutThroughTheDisk) {
  const auto Dir = TestFolder("wav");
  TWav W;
  W.Bits = 24;
  W.Channels = 2;
  W.Data = Encode(24, 1, kValues);
  W.HasLoop = true;
  W.LoopType = 2;
  W.LoopStart = 0;
  W.LoopEnd = 2;
  const std::vector<Byte> Bytes = W.Bytes();
  const std::string In = (Dir / "In Put.wav").string();
  std::ofstream(In, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  ASSERT_TRUE(ImportWave(S, 0, In, 1234, false));
  // The id given to the import is the one the sample is then found under.
  const TSamplerSample* X = S.FindSample(0, 1234);
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->Name.Str(), "In Put");
  const std::string Out = (Dir / "out.wav").string();
  ASSERT_TRUE(WriteWaveFile(S, 0, 1234, Out));
  TMemoryStream Back;
  ASSERT_TRUE(Back.LoadFromFile(Out));
  EXPECT_EQ(Back.Data(), Bytes);
  // An id the bank does not hold makes the export fail.
  EXPECT_FALSE(WriteWaveFile(S, 0, 999, Out));
  EXPECT_FALSE(ImportWave(S, 0, (Dir / "missing.wav").string(), 0, true));
  EXPECT_TRUE(Caught.Saw("missing.wav is not valid !"));
  std::filesystem::remove_all(Dir);
}

TEST_F(WaveFile, EditRoundTripReplacesChangedSamplesAndKeepsThoseThatDoNotRead) {
  TWav W;
  W.Data = Encode(16, 1, kValues);
  ASSERT_NE(Import(W, "first"), nullptr);
  ASSERT_NE(Import(W, "second/../x"), nullptr);
  // Ids are kept rather than pointers, because an edited sample is replaced by a new object under
  // the same id.
  const Word First = S.BankAt(0)->Samples[0]->Id, Second = S.BankAt(0)->Samples[1]->Id;
  S.AddInstrument(0, 0);
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = First;
  S.AddZone(0, 0, Z);
  Z.SampleId = Second;
  S.AddZone(0, 0, Z);
  // Stands in for the selection dialog and picks both samples by their index in the list.
  SamplerDialogs().ChooseSamples = [](const std::string& Caption, const std::vector<std::string>& Names, Integer) {
    EXPECT_EQ(Caption, "Edit Sample/s");
    return std::vector<Integer>{0, 1};
  };
  std::vector<std::string> Paths;
  SetSamplerWaveEditor([&](TQNAudioFileItems& Items) {
    for (auto& I : Items) Paths.push_back(I.Path);
    // The first file becomes longer; the second is damaged.
    TWav Longer;
    Longer.Data = Encode(16, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    TMemoryStream(Longer.Bytes()).SaveToFile(Items[0].Path);
    std::ofstream(Items[1].Path, std::ios::binary) << "broken";
    // Both files are marked as changed, so both are read back; the second one fails to read.
    Items[0].Changed = Items[1].Changed = 1;
    return true;
  });
  const TSamplerSample* OldSecond = S.FindSample(0, Second);
  ASSERT_TRUE(EditSamples(S, 0, 0));
  // The editor captures Paths, a local of this test, by reference, so it must not stay installed
  // after the test ends.
  SetSamplerWaveEditor({});
  ASSERT_EQ(Paths.size(), 2u);
  // A name cannot lead the file out of the temporary folder.
  EXPECT_EQ(std::filesystem::path(Paths[1]).parent_path(), std::filesystem::path(Paths[0]).parent_path());
  for (const auto& P : Paths) EXPECT_FALSE(std::filesystem::exists(P));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Paths[0]).parent_path()));
  const TSamplerSample* NewFirst = S.FindSample(0, First);
  ASSERT_NE(NewFirst, nullptr);
  EXPECT_EQ(NewFirst->Count, 10);
  EXPECT_EQ(NewFirst->Name.Str(), "first");
  // The same pointer as before: a file that does not read leaves the old object in place, not a
  // copy of it.
  EXPECT_EQ(S.FindSample(0, Second), OldSecond);
  const auto& Zones = S.InstrumentAt(0, 0)->Zones;
  // Zones point at sample objects directly, so replacing a sample has to redirect each zone that
  // used it, or the zone would go on pointing at the old one.
  EXPECT_EQ(Zones[0]->SampleRef, NewFirst);
  EXPECT_EQ(Zones[1]->SampleRef, OldSecond);
  EXPECT_TRUE(S.BankAt(0)->Modified);
  EXPECT_TRUE(Caught.Saw("File not valid"));
}
