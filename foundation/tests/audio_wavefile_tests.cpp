/*
 * Builds small WAV images byte by byte, writes them to a temporary folder and checks what
 * `TAudioFileInfo` reports after `SetFilename`, so no sample files are needed. Damaged and unusual
 * files start from a well-formed image with bytes patched at fixed header offsets, or are put
 * together chunk by chunk where the layout itself differs. The reading tests use a fixture that
 * makes and removes the folder. The remaining tests call the format, header, text and arithmetic
 * helpers directly and compare their results with fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/audio/wavehelpers.h"

namespace {

namespace fs = std::filesystem;

// Low byte first, as RIFF stores its numbers; the cast to `Byte` drops the higher bits, so 0x0102
// becomes 02 01.
void Put16(std::vector<Byte>& b, unsigned v) {
  b.push_back(Byte(v));
  b.push_back(Byte(v >> 8));
}
void Put32(std::vector<Byte>& b, Cardinal v) {
  for (int i = 0; i < 4; ++i) b.push_back(Byte(v >> (8 * i)));
}
void PutId(std::vector<Byte>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(Byte(id[i]));
}

// A canonical WAV image: header, `frames` frames of zero data, then `tail`.
std::vector<Byte> MakeWav(Word channels, Cardinal rate, Word bits, Cardinal frames,
                          const std::vector<Byte>& tail = {}, Word tag = 1) {
  // Packed frame size: 2 channels of 24 bits give 2 * 24 / 8 = 6 bytes.
  Cardinal align = channels * bits / 8;
  Cardinal dataSize = frames * align;
  std::vector<Byte> b;
  PutId(b, "RIFF");
  // The RIFF size leaves out the first 8 bytes of the file. The 44-byte header thus counts as 36,
  // and the tail is included because its chunks belong to the same RIFF body.
  Put32(b, 36 + dataSize + Cardinal(tail.size()));
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  PutId(b, "data");
  Put32(b, dataSize);
  // The data starts at offset 44 and gets no pad byte when its size is odd, so the tail follows
  // directly.
  b.resize(b.size() + dataSize, 0);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Builds a sampler chunk with the loops given as start and end pairs. `claimedLoops` is written
// separately from the real number of loops, so a test can make the two disagree.
std::vector<Byte> SmplChunk(const std::vector<std::pair<Cardinal, Cardinal>>& loops, Cardinal claimedLoops) {
  std::vector<Byte> b;
  PutId(b, "smpl");
  // Nine 32-bit fields make the fixed 36 bytes and six more make 24 for each loop: two loops give
  // 36 + 48 = 84.
  Put32(b, Cardinal(36 + 24 * loops.size()));
  // The tests read back 22676 as the sample period and 60 as the unity note; the loop count is the
  // eighth field.
  for (Cardinal v : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, claimedLoops, 0u}) Put32(b, v);
  for (auto [s, e] : loops)
    for (Cardinal v : {1u, 0u, s, e, 0u, 0u}) Put32(b, v);
  return b;
}

// Gives each test its own folder, named after the process and the test, so test processes running
// at the same time do not overwrite each other's files.
class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorna_audio_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns the full path. The stream is closed on return, so the bytes are on file before the
  // caller opens it. Writing the same name again replaces the earlier content, which the looping
  // tests rely on.
  std::string Write(const std::string& name, const std::vector<Byte>& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  fs::path dir_;
};

TEST_F(WaveFileTest, DescribesEveryPcmWidthAndChannelCount) {
  struct Case {
    Word channels, bits;
    Cardinal rate, frames;
  };
  // The case of 33 mono frames at 24 bits has 99 data bytes, so an odd size without padding is
  // covered too.
  for (Case c : {Case{1, 8, 11025, 100}, Case{2, 8, 22050, 7}, Case{1, 16, 44100, 441}, Case{2, 16, 48000, 10},
                 Case{1, 24, 96000, 33}, Case{2, 24, 44100, 5}, Case{1, 32, 44100, 12}, Case{2, 32, 32000, 9}}) {
    SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.bits) + " bit");
    TAudioFileInfo info;
    info.SetFilename(Write("w.wav", MakeWav(c.channels, c.rate, c.bits, c.frames)));
    ASSERT_TRUE(info.Valid) << info.ErrorText;
    EXPECT_TRUE(info.ErrorText.empty());
    EXPECT_EQ(info.Format.wFormatTag, 1);
    EXPECT_EQ(info.Format.nChannels, c.channels);
    EXPECT_EQ(info.Format.nSamplesPerSec, c.rate);
    EXPECT_EQ(info.Format.wBitsPerSample, c.bits);
    EXPECT_EQ(info.Format.cbSize, 0);
    EXPECT_EQ(info.DataOffset, 44);
    EXPECT_EQ(info.DataSize, c.frames * c.channels * c.bits / 8);
    // `DataEnd` is the offset just past the last data byte: 5 stereo frames of 24 bits take 30
    // bytes and end at 74.
    EXPECT_EQ(info.DataEnd, Integer(44 + info.DataSize));
    EXPECT_EQ(info.Frames, c.frames);
    // Counts single samples, not frames: 7 stereo frames are 14 samples.
    EXPECT_EQ(info.SampleCount(), Int64(c.frames) * c.channels);
    EXPECT_FALSE(info.HasSampler);
  }
}

TEST_F(WaveFileTest, EmptyDataIsValidButNotCanonicalFile) {
  std::string path = Write("e.wav", MakeWav(2, 44100, 16, 0));
  TAudioFileInfo info;
  info.SetFilename(path);
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.Frames, 0u);
  EXPECT_FALSE(IsCanonicalWaveFile(path));  // needs at least 45 bytes
  EXPECT_TRUE(IsCanonicalWaveFile(Write("f.wav", MakeWav(2, 44100, 16, 1))));
}

TEST_F(WaveFileTest, ReadsSamplerLoopsPastUnknownChunks) {
  std::vector<Byte> tail = {'J', 'U', 'N', 'K', 0, 0, 0, 0};  // stepped over 4 bytes at a time
  auto smpl = SmplChunk({{10, 90}, {100, 400}}, 2);
  tail.insert(tail.end(), smpl.begin(), smpl.end());
  TAudioFileInfo info;
  info.SetFilename(Write("l.wav", MakeWav(1, 44100, 16, 500, tail)));
  ASSERT_TRUE(info.Valid) << info.ErrorText;
  EXPECT_TRUE(info.HasSampler);
  EXPECT_EQ(info.Sampler.MIDIUnityNote, 60u);
  EXPECT_EQ(info.Sampler.SamplePeriod, 22676u);
  ASSERT_EQ(info.Loops.size(), 2u);
  EXPECT_EQ(info.Loops[0].CuePointId, 1u);
  EXPECT_EQ(info.Loops[0].Start, 10u);
  EXPECT_EQ(info.Loops[0].End, 90u);
  EXPECT_EQ(info.Loops[1].Start, 100u);
  EXPECT_EQ(info.Loops[1].End, 400u);
}

TEST_F(WaveFileTest, SkipsKnownChunksBySize) {
  std::vector<Byte> tail;
  PutId(tail, "cue ");
  Put32(tail, 8);
  // If the cue chunk were stepped through 4 bytes at a time, this would look like a sampler chunk
  // of size 0.
  PutId(tail, "smpl");  // inside the cue chunk: must not be taken as a chunk id
  Put32(tail, 0);
  auto smpl = SmplChunk({{1, 2}}, 1);
  tail.insert(tail.end(), smpl.begin(), smpl.end());
  TAudioFileInfo info;
  info.SetFilename(Write("c.wav", MakeWav(2, 44100, 16, 4, tail)));
  ASSERT_TRUE(info.Valid);
  ASSERT_EQ(info.Loops.size(), 1u);
  EXPECT_EQ(info.Loops[0].End, 2u);
}

TEST_F(WaveFileTest, FactChunkMovesTheData) {
  std::vector<Byte> b;
  PutId(b, "RIFF");
  // The sum is the WAVE id, the 24-byte format chunk, the 12-byte fact chunk, the data chunk's
  // header and 4 data bytes.
  Put32(b, 4 + 24 + 12 + 8 + 4);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  for (Word v : {1, 1}) Put16(b, v);
  Put32(b, 8000);
  Put32(b, 16000);
  Put16(b, 2);
  Put16(b, 16);
  PutId(b, "fact");
  Put32(b, 4);
  Put32(b, 2);
  PutId(b, "data");
  Put32(b, 4);
  Put32(b, 0);
  TAudioFileInfo info;
  info.SetFilename(Write("fact.wav", b));
  ASSERT_TRUE(info.Valid) << info.ErrorText;
  // 12 bytes of RIFF header, 24 of format, 12 of fact and 8 of data header put the samples at 56
  // instead of 44.
  EXPECT_EQ(info.DataOffset, 56);
  EXPECT_EQ(info.DataSize, 4u);
  EXPECT_EQ(info.Frames, 2u);
}

TEST_F(WaveFileTest, RefusesDamagedOrInconsistentFiles) {
  // A valid file of 84 bytes: 44 of header and 10 frames of 4 bytes. Each patched case changes one
  // thing in a copy, so a refusal can be traced to that change.
  auto good = MakeWav(2, 44100, 16, 10);
  struct Case {
    const char* what;
    std::vector<Byte> bytes;
  };
  std::vector<Case> cases;
  {
    auto b = good;
    // Offset 40 holds the low byte of the data size, so 40 becomes 255 while only 40 bytes follow.
    b[40] = 0xFF;  // data size far beyond the file
    cases.push_back({"data size", b});
  }
  {
    auto b = good;
    b.resize(b.size() - 3);  // truncated data
    cases.push_back({"truncated", b});
  }
  {
    auto b = good;
    b[22] = 0;  // no channels
    cases.push_back({"channels", b});
  }
  {
    auto b = good;
    b[24] = b[25] = b[26] = b[27] = 0;  // no sample rate
    cases.push_back({"rate", b});
  }
  {
    auto b = good;
    b[34] = 12;  // 12 bits per sample
    cases.push_back({"bits", b});
  }
  // The chunk claims 100000 loops but holds the 24 bytes of one, so the count cannot be taken at
  // its word.
  cases.push_back({"loop count", MakeWav(1, 44100, 16, 4, SmplChunk({{1, 2}}, 100000))});
  {
    auto b = good;
    b[36] = 'x';  // no data chunk at its place
    cases.push_back({"no data", b});
  }
  {
    auto b = good;
    b[0] = 'X';
    cases.push_back({"not riff", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAudioFileInfo info;
    info.SetFilename(Write("bad.wav", c.bytes));
    EXPECT_FALSE(info.Valid);
    EXPECT_FALSE(info.ErrorText.empty());
    // A refused file must leave no loops behind, even when the fault lies in the sampler chunk
    // itself.
    EXPECT_TRUE(info.Loops.empty());
  }
  TAudioFileInfo missing;
  missing.SetFilename((dir_ / "none.wav").string());
  EXPECT_FALSE(missing.Valid);
  EXPECT_FALSE(missing.ErrorText.empty());
}

// What ordinary recorders write: a RIFF size left at its streaming value or
// never updated, and a block align that disagrees with channels x bytes. The
// file length and the channels and bits are what count.
TEST_F(WaveFileTest, ReadsFilesWhoseRiffSizeOrBlockAlignDisagree) {
  struct Case {
    const char* what;
    size_t at;
    std::vector<Byte> patch;
  };
  // `at` is a byte offset in the header: 4 is the RIFF size, 28 the byte rate and 32 the block
  // align. The last patch runs over both of the latter, making them 1 and 9.
  const Case cases[] = {
      {"riff size of a stream", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"riff size never updated", 4, {36, 0, 0, 0}},
      {"riff size zero", 4, {0, 0, 0, 0}},
      {"block align 1", 32, {1, 0}},
      {"block align and byte rate wrong", 28, {1, 0, 0, 0, 9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sampler chunk sits behind the data, so finding its loop shows that a RIFF size of 0 or
    // 36 does not stop the reading early.
    auto b = MakeWav(2, 44100, 16, 10, SmplChunk({{1, 5}}, 1));
    std::copy(c.patch.begin(), c.patch.end(), b.begin() + std::ptrdiff_t(c.at));
    TAudioFileInfo info;
    info.SetFilename(Write("rec.wav", b));
    ASSERT_TRUE(info.Valid) << info.ErrorText;
    EXPECT_TRUE(info.ErrorText.empty());
    EXPECT_EQ(info.Format.nChannels, 2);
    EXPECT_EQ(info.Format.wBitsPerSample, 16);
    // Worked out again from channels and bits, 2 * 16 / 8 = 4, whatever the file stored; the byte
    // rate follows from it.
    EXPECT_EQ(info.Format.nBlockAlign, 4);
    EXPECT_EQ(info.Format.nAvgBytesPerSec, 44100u * 4);
    EXPECT_EQ(info.DataSize, 40u);
    EXPECT_EQ(info.Frames, 10u);
    ASSERT_EQ(info.Loops.size(), 1u);
    EXPECT_EQ(info.Loops[0].End, 5u);
  }
}

TEST_F(WaveFileTest, SecondSamplerChunkReplacesTheFirstWhole) {
  auto tail = SmplChunk({{1, 2}, {2, 3}}, 2);
  auto second = SmplChunk({{0, 3}}, 1);
  tail.insert(tail.end(), second.begin(), second.end());
  TAudioFileInfo info;
  info.SetFilename(Write("two.wav", MakeWav(1, 44100, 16, 4, tail)));
  ASSERT_TRUE(info.Valid) << info.ErrorText;
  ASSERT_TRUE(info.HasSampler);
  // The result is one loop, not three: the loops of the first chunk are dropped, not added to.
  EXPECT_EQ(info.Sampler.NumSampleLoops, 1u);
  ASSERT_EQ(info.Loops.size(), 1u);
  EXPECT_EQ(info.Loops[0].Start, 0u);
  EXPECT_EQ(info.Loops[0].End, 3u);
}

// The chunks are walked, so an 18-byte format without a "fact" chunk after
// it is read as other programs read it.
TEST_F(WaveFileTest, EighteenByteFmtChunkIsRead) {
  std::vector<Byte> b;
  PutId(b, "RIFF");
  Put32(b, 4 + 26 + 8 + 2);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 18);
  for (Word v : {1, 1}) Put16(b, v);
  Put32(b, 8000);
  Put32(b, 16000);
  Put16(b, 2);
  Put16(b, 16);
  // The two extra bytes of the 18-byte format, the size of a further extension, here none.
  Put16(b, 0);
  PutId(b, "data");
  Put32(b, 2);
  Put16(b, 0);
  TAudioFileInfo info;
  info.SetFilename(Write("f18.wav", b));
  ASSERT_TRUE(info.Valid) << info.ErrorText;
  // The format chunk takes 8 + 18 = 26 bytes, so the samples start at 12 + 26 + 8 = 46.
  EXPECT_EQ(info.DataOffset, 46);
  EXPECT_EQ(info.Frames, 1u);
}

TEST(WaveHelpers, SetLoopGivesANewSamplerChunk) {
  TAudioFileInfo info;
  info.SetLoop(5, 50);
  EXPECT_TRUE(info.HasSampler);
  EXPECT_EQ(info.Sampler.MIDIUnityNote, 60u);
  EXPECT_EQ(info.Sampler.NumSampleLoops, 1u);
  EXPECT_EQ(info.Sampler.SamplerData, 36u);
  ASSERT_EQ(info.Loops.size(), 1u);
  EXPECT_EQ(info.Loops[0].Start, 5u);
  EXPECT_EQ(info.Loops[0].End, 50u);
  info.Loops[0].PlayCount = 3;
  // A second call starts the loop afresh: the play count of 3 set above is lost and there is still
  // one loop to index.
  info.SetLoop(7, 70);
  EXPECT_EQ(info.Loops[0].PlayCount, 0u);
  EXPECT_EQ(info.Loops[0].Start, 7u);
}

TEST(WaveHelpers, PcmFormatAndHeaderBytes) {
  TWaveFormat f;
  EXPECT_EQ(MakePCMFormat(2, 44100, 16, f), 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
  // 1 * 12 / 8 is 1.5, and the returned block align is cut to 1.
  EXPECT_EQ(MakePCMFormat(1, 8000, 12, f), 1);  // truncated

  MakePCMFormat(2, 44100, 16, f);
  std::stringstream s;
  // Writing this text leaves the put position at its end, so a position of 44 after the call shows
  // that the header went to the start of the stream.
  s << "previous content that is overwritten at the start";
  ASSERT_TRUE(WriteWaveHeader(s, f, 1000));
  EXPECT_EQ(s.tellp(), 44);
  // The sizes are low byte first: 0x040C is 1036, the 1000 data bytes plus 36, and 0x03E8 is 1000.
  const Byte expected[44] = {'R', 'I', 'F', 'F', 0x0C, 0x04, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                             16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
                             4, 0, 16, 0, 'd', 'a', 't', 'a', 0xE8, 0x03, 0, 0};
  std::string bytes = s.str().substr(0, 44);
  for (int i = 0; i < 44; ++i) EXPECT_EQ(Byte(bytes[i]), expected[i]) << "byte " << i;

  TWaveHeader h;
  MakeWaveHeader(f, h);
  // Without a data size, both size fields stay zero, and the header still passes as canonical.
  for (int i : {4, 5, 6, 7, 40, 41, 42, 43}) EXPECT_EQ(h[i], 0) << i;
  EXPECT_TRUE(IsCanonicalWaveHeader(h));
  TWaveFormat back;
  WaveHeaderToFormat(h, back);
  EXPECT_TRUE(SameWaveFormat(f, back));
  back.nBlockAlign = 99;
  // Block align is left out of the comparison, while the channel count below does matter.
  EXPECT_TRUE(SameWaveFormat(f, back));
  back.nChannels = 1;
  EXPECT_FALSE(SameWaveFormat(f, back));

  Byte raw[18];
  f.cbSize = 0;
  WaveFormatToBytes(f, raw);
  const Byte fmt[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(raw, fmt, 18));
}

TEST(WaveHelpers, TextsListsAndArithmetic) {
  EXPECT_EQ(BytesPerSample(8), 1);
  EXPECT_EQ(BytesPerSample(16), 2);
  // 24-bit samples count as 4 bytes here, not the packed 3 that the files above use.
  EXPECT_EQ(BytesPerSample(24), 4);
  EXPECT_EQ(BytesPerSample(32), 4);

  TWaveFormat f;
  // Three channels, to show that the text says stereo for more than two as well.
  MakePCMFormat(3, 22050, 8, f);
  std::string t;
  FormatToText(f, t);
  EXPECT_EQ(t, "8 bit stereo @ 22050 hz");
  MakePCMFormat(1, 44100, 16, f);
  FormatToText(f, t);
  EXPECT_EQ(t, "16 bit mono @ 44100 hz");

  std::vector<std::string> rates = {"x"};
  FillSampleRateList(rates);
  ASSERT_EQ(rates.size(), 15u);
  EXPECT_EQ(rates.front(), "11025");
  // The list replaces the old content and is not sorted: 66150 comes before 64000, so a position
  // says nothing about the order of rates.
  EXPECT_EQ(rates[10], "66150");
  EXPECT_EQ(rates[11], "64000");
  EXPECT_EQ(rates.back(), "132300");

  // 4 buffers of 1764 bytes at 44100 Hz, 4 bytes per frame: 10 ms each.
  EXPECT_EQ(CalcLatencyMs(4, 1764, 44100, 4), 40u);
  EXPECT_EQ(CalcLatencyMs(1, 441, 44100, 0), 10u);  // 0 counts as 1
  // 2.5 ms rounds to even: 2
  EXPECT_EQ(CalcLatencyMs(1, 20, 8000, 1), 2u);

  // Full scale is 10000 per 1.0, so 3.3 gives 33000 and -4.0 gives -40000, both clamped to the
  // 16-bit range.
  const Single in[5] = {1.0f, 3.3f, -4.0f, 0.00005f, -0.00015f};
  SmallInt out[5];
  FloatToPCM16(in, out, 5);
  EXPECT_EQ(out[0], 10000);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[2], -32768);
  EXPECT_EQ(out[3], 0);   // 0.5 to even
  EXPECT_EQ(out[4], -2);  // -1.5 to even

  Single buf[4] = {0, 0, 0, 0};
  FillBuffer(buf, 3, 2.5f);
  EXPECT_EQ(buf[2], 2.5f);
  EXPECT_EQ(buf[3], 0.0f);
  // A null buffer is accepted even with a count above zero.
  FillBuffer(nullptr, 3, 1.0f);
}

TEST(WaveHelpers, WorkPathsAreCreatedBelowTheProgramFolder) {
  // The folder is not made here, so the call has to create the whole path below it.
  fs::path root = fs::temp_directory_path() / ("vorna_wavework_" + std::to_string(::getpid()));
  ASSERT_TRUE(InitWaveWorkPaths(root.string()));
  EXPECT_EQ(WaveWorkFolder, root.string() + "/Work/Wave/");
  // The folder variable ends with a slash, so a file name can be appended directly.
  EXPECT_EQ(WaveClipboardFile, WaveWorkFolder + "clipbfile.wav");
  EXPECT_TRUE(fs::is_directory(WaveTempFolder));
  fs::remove_all(root);
}

}  // namespace
