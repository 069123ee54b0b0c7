// The export writers, checked through libsndfile as an independent decoder:
// rate, channels and length of every file, PCM sample for sample against
// values computed here, the lossy formats by correlation after alignment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnmessages.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/exportwriter.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A chirp on the left, a slower one on the right, at half scale.
std::vector<Single> Chirp(Cardinal rate, size_t frames) {
  std::vector<Single> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    s[2 * i] = Single(0.5 * std::sin(2 * kPi * (200 * t + 900 * t * t)));
    s[2 * i + 1] = Single(0.4 * std::sin(2 * kPi * (300 * t + 400 * t * t)));
  }
  return s;
}

struct TDecoded {
  int rate = 0, channels = 0;
  sf_count_t frames = 0;
  std::vector<double> data;  // interleaved, as libsndfile reads it (float, -1..1)
  std::vector<int> ints;     // interleaved 32-bit reads of PCM files
};

TDecoded Decode(const std::string& path, bool asInt = false) {
  TDecoded d;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return d;
  d.rate = info.samplerate;
  d.channels = info.channels;
  d.frames = info.frames;
  std::vector<double> buf(size_t(info.frames) * size_t(info.channels));
  if (asInt) {
    d.ints.resize(buf.size());
    sf_readf_int(f, d.ints.data(), info.frames);
  } else {
    // Float files keep their values; integer ones come on -1..1.
    sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    sf_readf_double(f, buf.data(), info.frames);
    d.data = std::move(buf);
  }
  sf_close(f);
  return d;
}

// Best normalised correlation of channel c of a against b over lags up to
// maxLag (b delayed against a).
double AlignedCorrelation(const std::vector<Single>& ref, int refCh, int c, const TDecoded& d, int dc,
                          int maxLag) {
  size_t n = ref.size() / size_t(refCh);
  double best = -1;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 2000; i + 2000 < n && i + size_t(lag) < size_t(d.frames); ++i) {
      double a = ref[i * size_t(refCh) + size_t(c)];
      double b = d.data[(i + size_t(lag)) * size_t(d.channels) + size_t(dc)];
      sab += a * b;
      saa += a * a;
      sbb += b * b;
    }
    if (saa > 0 && sbb > 0) best = std::max(best, sab / std::sqrt(saa * sbb));
  }
  return best;
}

class ExportWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorna-expw-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    SetErrorMessageHandler([](const std::string&) {});
  }
  void TearDown() override {
    SetErrorMessageHandler(nullptr);
    fs::remove_all(dir);
  }
  // Writes the signal in uneven blocks, as a render with a ragged last
  // block delivers it.
  void WriteAll(TExportWriter& w, const std::string& path, const std::vector<Single>& s, Single scale) {
    w.SetScale16(scale);
    ASSERT_TRUE(w.Open(path)) << w.ErrorText();
    size_t frames = s.size() / 2, at = 0, step = 441;
    while (at < frames) {
      size_t n = std::min(step, frames - at);
      ASSERT_TRUE(w.WriteBlock(&s[at * 2], n)) << w.ErrorText();
      at += n;
      step = step == 441 ? 1000 : 441;
    }
    ASSERT_TRUE(w.Close()) << w.ErrorText();
    EXPECT_FALSE(fs::exists(w.TempFileName()));
  }
  std::string dir;
};

}  // namespace

TEST_F(ExportWriterTest, PCMAtEverySampleSizeMatchesTheSignal) {
  const Cardinal rate = 22050;
  const size_t frames = 5001;  // odd, so the 8-bit mono file needs its pad byte
  std::vector<Single> s = Chirp(rate, frames);
  s[10] = 1.5f;  // beyond full scale: clamps
  s[12] = -1.5f;
  const Single scale = 32767.0f;
  struct Case {
    Word bits, channels;
    bool viaAcm;  // 32 bits through the manager are integers, else float
  };
  for (Case c : {Case{8, 1, false}, Case{16, 2, false}, Case{24, 2, false}, Case{32, 2, false},
                 Case{32, 2, true}, Case{8, 2, true}}) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.viaAcm ? " acm" : "") + " ch " + std::to_string(c.channels));
    TAudioFormat f;
    if (c.viaAcm) {
      f.SetEncoderKind(ekACM);
      TAcmFormat pcm;
      pcm.FormatTag = acm::WAVE_FORMAT_PCM;
      pcm.Channels = c.channels;
      pcm.SamplesPerSec = rate;
      pcm.BitsPerSample = c.bits;
      pcm.BlockAlign = Word(c.channels * c.bits / 8);
      pcm.AvgBytesPerSec = rate * pcm.BlockAlign;
      f.ACMFormat = pcm;
    } else {
      MakePCMFormat(c.channels, rate, c.bits, f.PCMFormat);
    }
    std::string error;
    auto w = CreateExportWriter(f, &error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->SampleRate(), rate);
    std::string path = dir + "/pcm.wav";
    WriteAll(*w, path, s, scale);
    bool isFloat = c.bits == 32 && !c.viaAcm;
    TDecoded d = Decode(path, !isFloat);
    EXPECT_EQ(d.rate, int(rate));
    EXPECT_EQ(d.channels, c.channels);
    ASSERT_EQ(d.frames, sf_count_t(frames));
    for (size_t i = 0; i < frames; ++i)
      for (int ch = 0; ch < c.channels; ++ch) {
        double x = c.channels == 2 ? s[2 * i + size_t(ch)] : (double(s[2 * i]) + s[2 * i + 1]) * 0.5;
        const double v = double(Single(x) * scale);
        size_t k = i * size_t(c.channels) + size_t(ch);
        if (isFloat) {
          // The value the 16-bit file would hold, unrounded, over 32768.
          ASSERT_NEAR(d.data[k], x * scale / 32768.0, 1e-6) << i;
          continue;
        }
        // libsndfile reads every size left-aligned in 32 bits.
        double want;
        switch (c.bits) {
          case 8: want = std::clamp(std::nearbyint(v / 256), -128.0, 127.0) * 16777216.0; break;
          case 16: want = std::clamp(std::nearbyint(v), -32768.0, 32767.0) * 65536.0; break;
          case 24: want = std::clamp(std::nearbyint(v * 256), -8388608.0, 8388607.0) * 256.0; break;
          default: want = std::clamp(std::nearbyint(v * 65536), -2147483648.0, 2147483647.0); break;
        }
        ASSERT_EQ(double(d.ints[k]), want) << i;
      }
  }
}

TEST_F(ExportWriterTest, CompressedWavFormatsDecodeToTheSignal) {
  struct Case {
    Word tag;
    Cardinal rate;
    Word channels;
    double minCorrelation;
  };
  const Case cases[] = {
      {acm::WAVE_FORMAT_IMA_ADPCM, 44100, 2, 0.99}, {acm::WAVE_FORMAT_ADPCM, 22050, 2, 0.98},
      {acm::WAVE_FORMAT_MULAW, 16000, 2, 0.999},    {acm::WAVE_FORMAT_ALAW, 8000, 1, 0.999},
      {acm::WAVE_FORMAT_GSM610, 8000, 1, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    TAudioFormat f;
    f.SetEncoderKind(ekACM);
    TAcmFormat want;
    for (const TAcmFormat& a : acm::acmEnumFormats(c.tag))
      if (a.SamplesPerSec == c.rate && a.Channels == c.channels) want = a;
    ASSERT_EQ(want.FormatTag, c.tag);
    f.ACMFormat = want;
    auto w = CreateExportWriter(f);
    ASSERT_TRUE(w);
    size_t frames = c.rate * 2;
    // Low chirps: GSM is a speech codec band-limited to telephone range.
    std::vector<Single> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
      double t = double(i) / c.rate;
      s[2 * i] = Single(0.5 * std::sin(2 * kPi * (200 * t + 150 * t * t)));
      s[2 * i + 1] = Single(0.4 * std::sin(2 * kPi * (300 * t + 100 * t * t)));
    }
    std::string path = dir + "/acm.wav";
    WriteAll(*w, path, s, 32767.0f);
    TDecoded d = Decode(path);
    EXPECT_EQ(d.rate, int(c.rate));
    EXPECT_EQ(d.channels, c.channels);
    // Block codecs pad the last block.
    EXPECT_GE(d.frames, sf_count_t(frames));
    EXPECT_LE(d.frames, sf_count_t(frames + 2048));
    if (c.channels == 2) {
      EXPECT_GT(AlignedCorrelation(s, 2, 0, d, 0, 0), c.minCorrelation);
      EXPECT_GT(AlignedCorrelation(s, 2, 1, d, 1, 0), c.minCorrelation);
    } else {
      std::vector<Single> mono(frames);
      for (size_t i = 0; i < frames; ++i) mono[i] = (s[2 * i] + s[2 * i + 1]) * 0.5f;
      EXPECT_GT(AlignedCorrelation(mono, 1, 0, d, 0, 400), c.minCorrelation);
    }
  }
}

// Every MP3 stream starts with its information frame (the LAME tag), so
// decoders drop the encoder's delay and padding and give back exactly the
// frames written, whatever the header switch of the options says.
TEST_F(ExportWriterTest, Mp3AndVorbisDecodeToTheSignal) {
  struct Case {
    const char* what;
    std::function<void(TAudioFormat&)> set;
    int channels;
  };
  const Case cases[] = {
      {"BladeEnc stereo", [](TAudioFormat& f) { f.SetEncoderKind(ekBladeEnc); }, 2},
      {"BladeEnc mono",
       [](TAudioFormat& f) {
         f.SetEncoderKind(ekBladeEnc);
         f.BladeEnc.Mode = 3;
       },
       1},
      {"LAME joint stereo",
       [](TAudioFormat& f) {
         f.SetEncoderKind(ekLame);
         f.Lame.Mode = 1;
       },
       2},
      {"LAME VBR with header",
       [](TAudioFormat& f) {
         f.SetEncoderKind(ekLame);
         f.Lame.EnableVBR = -1;
         f.Lame.WriteVBRHeader = -1;
         f.Lame.Preset = 2;
       },
       2},
      {"Ogg Vorbis", [](TAudioFormat& f) { f.SetEncoderKind(ekVorbis); }, 2},
      {"Ogg Vorbis mono",
       [](TAudioFormat& f) {
         f.SetEncoderKind(ekVorbis);
         f.Vorbis.Channels = 1;
         f.Vorbis.Quality = 0.1f;
       },
       1},
  };
  const size_t frames = 44100 * 2 + 123;
  std::vector<Single> s = Chirp(44100, frames);
  std::vector<Single> mono(frames);
  for (size_t i = 0; i < frames; ++i) mono[i] = (s[2 * i] + s[2 * i + 1]) * 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAudioFormat f;
    c.set(f);
    std::string error;
    auto w = CreateExportWriter(f, &error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->FileChannels(), c.channels);
    std::string path = dir + "/lossy.bin";
    WriteAll(*w, path, s, 32767.0f);
    if (f.EncoderKind() != ekVorbis) {
      // The tag's frame: "Info" (constant bitrate) or "Xing", and "LAME"
      // with the delay and padding after it.
      std::ifstream in(path, std::ios::binary);
      std::string head(400, '\0');
      in.read(head.data(), std::streamsize(head.size()));
      EXPECT_TRUE(head.find("Info") != std::string::npos || head.find("Xing") != std::string::npos);
      EXPECT_NE(head.find("LAME"), std::string::npos);
    }
    TDecoded d = Decode(path);
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.frames, sf_count_t(frames));
    if (c.channels == 2) {
      EXPECT_GT(AlignedCorrelation(s, 2, 0, d, 0, 0), 0.95);
      EXPECT_GT(AlignedCorrelation(s, 2, 1, d, 1, 0), 0.95);
    } else {
      EXPECT_GT(AlignedCorrelation(mono, 1, 0, d, 0, 0), 0.95);
    }
  }
}

TEST_F(ExportWriterTest, LameResampleAndVorbisComment) {
  TAudioFormat f;
  f.SetEncoderKind(ekLame);
  f.Lame.ReSampleRate = 22050;
  auto w = CreateExportWriter(f);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->SampleRate(), 44100u);  // the render stays at the input rate
  std::vector<Single> s = Chirp(44100, 44100);
  WriteAll(*w, dir + "/r.mp3", s, 32767.0f);
  TDecoded d = Decode(dir + "/r.mp3");
  EXPECT_EQ(d.rate, 22050);
  EXPECT_NEAR(double(d.frames), 22050.0, 2.0);

  f.SetEncoderKind(ekVorbis);
  w = CreateExportWriter(f);
  WriteAll(*w, dir + "/c.ogg", s, 32767.0f);
  SF_INFO info{};
  SNDFILE* sf = sf_open((dir + "/c.ogg").c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
  sf_close(sf);
  std::string line = VorbisEncoderLine();
  EXPECT_EQ(line.rfind("Encoder DLL : Ver ", 0), 0u) << line;
  EXPECT_NE(line.find(" (Engine Ver : "), std::string::npos) << line;
  EXPECT_NE(line.find(", Date : "), std::string::npos) << line;
}

TEST_F(ExportWriterTest, OldFileSurvivesUntilTheNewOneIsComplete) {
  std::string path = dir + "/song.wav";
  std::ofstream(path) << "old";
  TAudioFormat f;
  auto w = CreateExportWriter(f);
  w->SetScale16(32767.0f);
  ASSERT_TRUE(w->Open(path));
  std::vector<Single> s = Chirp(44100, 1000);
  ASSERT_TRUE(w->WriteBlock(s.data(), 1000));
  EXPECT_EQ(fs::file_size(path), 3u);
  w->Abort();
  EXPECT_EQ(fs::file_size(path), 3u);
  EXPECT_FALSE(fs::exists(w->TempFileName()));

  // A folder that does not exist is reported, not thrown.
  EXPECT_FALSE(w->Open(dir + "/no/such/folder/x.wav"));
  EXPECT_FALSE(w->ErrorText().empty());
  EXPECT_FALSE(w->WriteBlock(s.data(), 10));

  ASSERT_TRUE(w->Open(path));
  ASSERT_TRUE(w->WriteBlock(s.data(), 1000));
  ASSERT_TRUE(w->Close());
  EXPECT_EQ(fs::file_size(path), 44u + 4000u);
}

// An export killed while it writes leaves the old file and nothing beside
// it, whichever kind writes (by its own path to the unnamed file).
TEST_F(ExportWriterTest, AnExportKilledWhileItWritesLeavesNothingBesideTheTarget) {
  const std::string path = dir + "/song.wav";
  const std::vector<Single> s = Chirp(44100, 20000);
  for (TEncoderKind kind : {ekPCM, ekACM, ekLame, ekVorbis}) {
    SCOPED_TRACE(int(kind));
    std::ofstream(path) << "old";
    TAudioFormat f;
    f.SetEncoderKind(kind);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto w = CreateExportWriter(f);
      if (!w || !w->Open(path)) ::_exit(1);
      for (int i = 0; i < 10; ++i) w->WriteBlock(s.data(), 20000);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer could not be opened";
    EXPECT_EQ(fs::file_size(path), 3u);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += (void(e), 1);
    EXPECT_EQ(files, 1u);
  }
}

TEST_F(ExportWriterTest, UnwritableSettingsGiveNoWriter) {
  TAudioFormat f;
  f.PCMFormat.nChannels = 5;
  std::string error;
  EXPECT_EQ(CreateExportWriter(f, &error), nullptr);
  EXPECT_FALSE(error.empty());
  f = TAudioFormat();
  f.SetEncoderKind(ekLame);
  f.Lame.Bitrate = 7;
  EXPECT_EQ(CreateExportWriter(f, &error), nullptr);
}

TEST_F(ExportWriterTest, RackLevelBecomesTheExportScale) {
  // 1.0 at the rack is 4096 in a 16-bit export, as the output devices
  // convert it; rounded to nearest (halves to even) and kept in 16 bits.
  TAudioFormat f;
  auto w = CreateExportWriter(f);
  std::string path = dir + "/level.wav";
  ASSERT_TRUE(w->Open(path));
  const Single in[8] = {1.0f, -1.0f, 0.25f, 0.5f / 4096, 1.5f / 4096, -1.5f / 4096, 20.0f, -20.0f};
  ASSERT_TRUE(w->WriteBlock(in, 4));
  ASSERT_TRUE(w->Close());
  EXPECT_EQ(w->BytesWritten(), 16);
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  short got[8] = {};
  ASSERT_EQ(sf_readf_short(sf, got, 4), 4);
  sf_close(sf);
  const short want[8] = {4096, -4096, 1024, 0, 2, -2, 32767, -32768};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
}

TEST_F(ExportWriterTest, WriterFromTheStoredImage) {
  TAudioFormat f;
  f.SetEncoderKind(ekVorbis);
  f.Vorbis.Channels = 1;
  std::vector<Byte> image;
  f.ToBytes(image);
  auto w = CreateExportWriterFromImage(image);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->FileChannels(), 1);
  image[0] = 9;  // damaged: no writer rather than a PCM one
  EXPECT_EQ(CreateExportWriterFromImage(image), nullptr);
  image.resize(100);
  EXPECT_EQ(CreateExportWriterFromImage(image), nullptr);
}
