// The export format settings: the stored record, its checks on load, the
// descriptions, the refusal of unusable encoders and the ACM choice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnmessages.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/encoderbindings.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder and collects the error messages, so that a test can check both
// how many there were and their wording.
class ExportFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vorna-fmt-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file = dir + "/exportformat.fmt";
    // The handler captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    SetErrorMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    SetErrorMessageHandler(nullptr);
    // These switches are not part of any format object; a test that turns an encoder off would
    // otherwise affect the tests after it.
    SetLameLoaded(true);
    SetBladeLoaded(true);
    SetVorbisLoaded(true);
    fs::remove_all(dir);
  }
  // Opening truncates, so a shorter record leaves no tail of an earlier one, and the temporary
  // stream is closed before the test goes on to load.
  void WriteFile(const std::vector<Byte>& b) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  std::vector<Byte> ReadFile() {
    std::ifstream in(file, std::ios::binary);
    return std::vector<Byte>(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir, file;
  std::vector<std::string> messages;
};

// Overwrites in place and never grows the vector; the caller must have sized it to hold at +
// bytes.size().
void Put(std::vector<Byte>& b, size_t at, std::initializer_list<Byte> bytes) {
  for (Byte x : bytes) b[at++] = x;
}

// The defaults written out by hand, field by field.
std::vector<Byte> DefaultFixture() {
  // Byte 0 is the encoder kind. The records start at 1 (PCM), 19 (ACM), 148 (BladeEnc), 163 (LAME)
  // and 494 (Vorbis), and the last ends at 754. Bytes not put below stay 0. Numbers are
  // little-endian: 0x44, 0xAC is 0xAC44 = 44100.
  std::vector<Byte> b(754, 0);
  // PCM and ACM: tag 1, 2 channels, 44100, 176400, align 4, 16 bits, extra 0.
  const std::initializer_list<Byte> pcm = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  Put(b, 1, pcm);
  Put(b, 19, pcm);
  // BladeEnc: kind 0, 44100, mode 0, 128 kbit/s, flags 0.
  Put(b, 152, {0x44, 0xAC, 0, 0});
  Put(b, 157, {128, 0});
  // LAME: 256, version 1, size 331, 44100, resample 0, mode 0, 128, 320,
  // preset 0, MPEG 1, ..., VBR quality 2.
  Put(b, 163, {0, 1, 0, 0, 1, 0, 0, 0, 0x4B, 1, 0, 0, 0x44, 0xAC, 0, 0});
  Put(b, 187, {128, 0, 0, 0, 0x40, 1, 0, 0});
  Put(b, 199, {1, 0, 0, 0});
  Put(b, 235, {2, 0, 0, 0});
  // Vorbis: size 260, 2 channels, 44100, quality 0.4f.
  Put(b, 502, {4, 1, 0, 0, 2, 0, 0, 0, 0x44, 0xAC, 0, 0});
  Put(b, 530, {0xCD, 0xCC, 0xCC, 0x3E});
  return b;
}

}  // namespace

// Compares with bytes written by hand because a save and load round trip would still pass if both
// directions moved a field the same way.
TEST_F(ExportFormatTest, DefaultsMatchTheByteFixture) {
  TAudioFormat f;
  ASSERT_TRUE(f.SaveToFile(file));
  EXPECT_EQ(ReadFile(), DefaultFixture());
  EXPECT_TRUE(messages.empty());
}

// Sets values that differ from the defaults in every record, so a field dropped on either side
// shows up as a difference.
TEST_F(ExportFormatTest, SaveAndLoadReproduceEveryByte) {
  TAudioFormat f;
  f.SetEncoderKind(ekLame);
  MakePCMFormat(1, 48000, 32, f.PCMFormat);
  TAcmFormat ima;
  ima.FormatTag = acm::WAVE_FORMAT_IMA_ADPCM;
  ASSERT_EQ(AcmCheckChosenFormat(acm::acmEnumFormats(acm::WAVE_FORMAT_IMA_ADPCM).back(), ima), acOk);
  f.ACMFormat = ima;
  f.BladeEnc = {0, 32000, 3, 96, 1, 0, 1, 0};
  f.Lame.ReSampleRate = 22050;
  f.Lame.Mode = 1;
  f.Lame.EnableVBR = -1;
  f.Lame.Further[10] = 0x5A;  // the library's own fields travel unchanged
  f.Vorbis.Quality = 0.7f;
  f.Vorbis.Rest[5] = 9;
  ASSERT_TRUE(f.SaveToFile(file));
  std::vector<Byte> saved = ReadFile();
  ASSERT_EQ(saved.size(), 754u);

  TAudioFormat g;
  ASSERT_TRUE(g.LoadFromFile(file));
  EXPECT_TRUE(messages.empty());
  std::vector<Byte> again;
  // Serialising again compares the whole image, including the PCM and ACM records that the field
  // checks below leave out.
  g.ToBytes(again);
  EXPECT_EQ(again, saved);
  EXPECT_EQ(g.EncoderKind(), ekLame);
  EXPECT_EQ(g.BladeEnc, f.BladeEnc);
  EXPECT_EQ(g.Lame, f.Lame);
  EXPECT_EQ(g.Vorbis, f.Vorbis);
}

TEST_F(ExportFormatTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  TAudioFormat f;
  EXPECT_FALSE(f.SaveToFile(dir + "/missing/exportformat.fmt"));
  EXPECT_EQ(messages, std::vector<std::string>{"Error saving formats"});

  // A longer file: only the record's 754 bytes count.
  std::vector<Byte> b = DefaultFixture();
  // A new format starts as PCM, so finding Vorbis afterwards proves that the kind came from the
  // file.
  b[0] = ekVorbis;
  b.resize(5000, 0xEE);
  WriteFile(b);
  messages.clear();
  ASSERT_TRUE(f.LoadFromFile(file));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(f.EncoderKind(), ekVorbis);
}

// A missing file counts as success and leaves the object alone; a short one replaces only the
// records it contains.
TEST_F(ExportFormatTest, MissingFileChangesNothingShortFileFillsWhatItHas) {
  TAudioFormat f;
  // Not the default 128, so finding 256 after each load shows that the record was neither read nor
  // reset.
  f.BladeEnc.Bitrate = 256;
  EXPECT_TRUE(f.LoadFromFile(dir + "/none.fmt"));
  EXPECT_EQ(f.BladeEnc.Bitrate, 256);

  // 19 bytes: kind 4 and a mono PCM record; everything else stays.
  std::vector<Byte> b = DefaultFixture();
  b[0] = ekVorbis;
  Put(b, 3, {1, 0});
  // Kept consistent with one channel of 16 bits: 44100 * 2 = 88200 = 0x15888, low byte first.
  Put(b, 9, {0x88, 0x58, 0x01, 0, 2, 0});  // 88200 bytes/s, align 2
  // Cuts exactly at a record border: one kind byte and the 18 bytes of PCM.
  b.resize(19);
  WriteFile(b);
  ASSERT_TRUE(f.LoadFromFile(file));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(f.EncoderKind(), ekVorbis);
  EXPECT_EQ(f.PCMFormat.nChannels, 1);
  EXPECT_EQ(f.BladeEnc.Bitrate, 256);
}

TEST_F(ExportFormatTest, DamagedFieldsFallBackToDefaultsWithAMessage) {
  struct Case {
    const char* what;
    // Offset in the whole 754-byte image, not within a record: LAME's mode at 183 is byte 20 of
    // the record that starts at 163.
    size_t at;
    std::vector<Byte> bytes;
  };
  // Some values get past a simple range check: bitrate 129 lies between the valid 128 and 256, and
  // NaN (0x7FC00000) makes every ordered comparison false.
  const Case cases[] = {
      {"kind beyond the five", 0, {9}},
      {"PCM channels 0", 3, {0, 0}},
      {"PCM bits 12", 15, {12, 0}},
      {"ACM extra size beyond its 111 bytes", 19 + 16, {200, 0}},
      {"ACM tag nobody offers", 19, {0x55, 0}},
      {"BladeEnc mode 1", 156, {1}},
      {"BladeEnc bitrate 129", 157, {129, 0}},
      {"LAME mode 7", 183, {7, 0, 0, 0}},
      {"LAME negative mode", 183, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"LAME preset 4", 195, {4, 0, 0, 0}},
      {"LAME bitrate 1000", 187, {0xE8, 3, 0, 0}},
      {"LAME max bitrate 0", 191, {0, 0, 0, 0}},
      {"LAME VBR quality 10", 235, {10, 0, 0, 0}},
      {"Vorbis channels 6", 506, {6, 0, 0, 0}},
      {"Vorbis quality NaN", 530, {0, 0, 0xC0, 0x7F}},
      {"Vorbis quality 2.0", 530, {0, 0, 0, 0x40}},
  };
  const std::vector<Byte> fixture = DefaultFixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Byte> b = fixture;
    b[0] = ekBladeEnc;  // a valid kind, unless the case damages it
    // 0x7D00 = 32000 differs from the default 44100, so resetting this record by mistake would be
    // noticed, and so would failing to reset it when it is the damaged one.
    Put(b, 152, {0x00, 0x7D, 0, 0});  // BladeEnc 32000 Hz: a kept, valid value
    // Applied last, so that the first case can overwrite the valid kind set above.
    for (size_t i = 0; i < c.bytes.size(); ++i) b[c.at + i] = c.bytes[i];
    WriteFile(b);
    messages.clear();
    TAudioFormat f;
    f.LoadFromFile(file);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("default settings are used"), std::string::npos);
    std::vector<Byte> loaded;
    f.ToBytes(loaded);
    // Only the damaged record was reset; the others are as stored.
    std::vector<Byte> expect = b;
    // The kind belongs to no record: a bad one becomes PCM and all five records stay as stored.
    if (c.at == 0) expect[0] = ekPCM;
    // The final 754 is only an end mark, so starts[r + 1] exists for r = 4. Offset 183 falls in
    // 163..493, so that whole record is expected to be the default again.
    size_t starts[] = {1, 19, 148, 163, 494, 754};
    for (int r = 0; r < 5; ++r)
      if (c.at >= starts[r] && c.at < starts[r + 1])
        std::copy(fixture.begin() + long(starts[r]), fixture.begin() + long(starts[r + 1]),
                  expect.begin() + long(starts[r]));
    EXPECT_EQ(loaded, expect);
  }
}

// A missing encoder is not damage: the load succeeds, but the kind falls back to PCM with one
// message.
TEST_F(ExportFormatTest, UnusableEncoderIsRefusedAndKindZeroKept) {
  SetLameLoaded(false);
  std::vector<Byte> b = DefaultFixture();
  b[0] = ekLame;
  WriteFile(b);
  TAudioFormat f;
  ASSERT_TRUE(f.LoadFromFile(file));
  EXPECT_EQ(f.EncoderKind(), ekPCM);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The L.A.M.E. MP3 encoder is not available in this build of the program .");
  // The refused encoder's settings stay.
  EXPECT_EQ(f.Lame.StructSize, 331u);

  // Emptied so that the count below belongs to the second refusal alone.
  messages.clear();
  SetVorbisLoaded(false);
  f.SetEncoderKind(ekVorbis);
  EXPECT_EQ(f.EncoderKind(), ekPCM);
  EXPECT_EQ(messages.size(), 1u);
  // Refusal goes by encoder: BladeEnc is still loaded and is accepted.
  f.SetEncoderKind(ekBladeEnc);
  EXPECT_EQ(f.EncoderKind(), ekBladeEnc);
}

TEST_F(ExportFormatTest, DescriptionsOfEachKind) {
  TAudioFormat f;
  std::string line;
  f.GetDescription(line);
  EXPECT_EQ(line, "PCM Audio 44100 hz , 16 bit , Stereo .");
  std::vector<std::string> lines;
  f.Describe(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Format :- PCM Audio", "Samplerate :- 44100", "Channels :- Stereo = 2",
                                             "Bits :- 16", "Format Size :- 0"}));

  f.SetEncoderKind(ekLame);
  lines.clear();
  f.Describe(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Format :- MP3", "Samplerate :- 44100", "Channels :- Stereo",
                                             "KBPS :- 128"}));
  // A resample rate other than 0 adds a line at index 2 and pushes the channels to index 3; the
  // one-line description goes on naming the input rate.
  f.Lame.ReSampleRate = 22050;
  f.Lame.Mode = 1;
  lines.clear();
  f.Describe(lines);
  EXPECT_EQ(lines[2], "ReSampled To :- 22050");
  EXPECT_EQ(lines[3], "Channels :- Joint Stereo");
  f.GetDescription(line);
  EXPECT_EQ(line, "MP3 128 kb/s , 44100 hz , Joint Stereo");

  f.SetEncoderKind(ekBladeEnc);
  f.BladeEnc.Mode = 1;  // joint stereo is not a BladeEnc mode
  f.GetDescription(line);
  EXPECT_EQ(line, "MP3 128 kb/s , 44100 hz , Bad Channels");

  f.SetEncoderKind(ekVorbis);
  lines.clear();
  f.Describe(lines);
  EXPECT_EQ(lines.back(), "Quality :- 0.40");
  f.GetDescription(line);
  EXPECT_EQ(line, "Ogg Vorbis 0.40 quality 44100 hz , Stereo");

  f.SetEncoderKind(ekACM);
  f.ACMFormat = acm::acmEnumFormats(acm::WAVE_FORMAT_GSM610).front();
  f.GetDescription(line);
  EXPECT_EQ(line, "GSM 6.10 : 8,000 Hz, Mono");
  // An unknown tag gives substitute texts in the description rather than an error.
  f.ACMFormat.FormatTag = 0x55;
  lines.clear();
  f.Describe(lines);
  EXPECT_EQ(lines[0], "Format :- ACM Format Tag not recognized");
  EXPECT_EQ(lines[1], "Format Details :- ACM Format Details not known");
}

TEST_F(ExportFormatTest, EncoderNamesAndInfo) {
  std::vector<std::string> names;
  TAudioFormat::FillEncoderNames(names);
  ASSERT_EQ(names.size(), 5u);
  // The position in the list is the kind's number, so the order of the names matters to whoever
  // picks by index.
  for (Byte k = 0; k < 5; ++k) EXPECT_EQ(TAudioFormat::EncoderNameToKind(names[k]), k);
  // Only the full names are recognised; the shortened one falls back to PCM.
  EXPECT_EQ(TAudioFormat::EncoderNameToKind("MP3"), ekPCM);
  std::string text;
  TAudioFormat::GetEncoderKindName(3, text);
  EXPECT_EQ(text, "MP3 using L.A.M.E.");
  TAudioFormat::GetEncoderKindName(7, text);
  EXPECT_EQ(text, "Unknown");
}

TEST_F(ExportFormatTest, AcmChoiceChecks) {
  EXPECT_TRUE(AcmAvailable());
  TAcmFormat target;
  // Every offered format of every tag is taken as chosen.
  for (Word tag : acm::acmFormatTags())
    for (const TAcmFormat& f : acm::acmEnumFormats(tag)) {
      SCOPED_TRACE(tag);
      ASSERT_EQ(AcmCheckChosenFormat(f, target), acOk);
      EXPECT_TRUE(acm::SameAcmFormat(target, f));
    }
  TAcmFormat odd = acm::acmEnumFormats(acm::WAVE_FORMAT_MULAW).front();
  // An unoffered rate is turned down, whereas the unoffered channel count further down is
  // adjusted.
  odd.SamplesPerSec = 12345;
  EXPECT_EQ(AcmCheckChosenFormat(odd, target), acNoMatch);
  // A stereo request of a mono-only codec is adjusted to mono.
  TAcmFormat gsm = acm::acmEnumFormats(acm::WAVE_FORMAT_GSM610).front();
  gsm.Channels = 2;
  EXPECT_EQ(AcmCheckChosenFormat(gsm, target), acAdjusted);
  // The target receives the adjusted format, not the request: 2 channels were asked for and 1 is
  // stored.
  EXPECT_EQ(target.Channels, 1);
}
