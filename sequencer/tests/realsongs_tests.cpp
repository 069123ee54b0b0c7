// Songs nobody here wrote (the example songs Debian's mma package installs)
// imported, put onto sampler cards with Debian's General MIDI font
// (FluidR3_GM) and exported, against FluidSynth's default render of the
// same file with the same font: no frame clipped at 16 bits, the level
// within 12 dB, the 20-ms log envelope correlated at least 0.7, and the
// export as long as the song.
//
// The song's length is worked out here from the file's own bytes (its last
// event and its tempo changes). The export may lag the song's clock by the
// 1-ms block rounding (0.227 % at 44.1 kHz) until that is mended, so the
// length is held to the song's within that much and a block, and the
// envelope is compared both as rendered and stretched by that factor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontfile.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/tests/midiconvert_fixture.h"
#include "sequencer/tests/songtestutil.h"

extern char** environ;

namespace {

const char* const kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const char* const kExamples = "/usr/share/doc/mma/examples/";
constexpr Integer kRate = 44100;
// The export's block rounding: 44 frames for each 1-ms step at 44.1 kHz.
constexpr double kBlockDrift = 1.0 - 44.0 / 44.1;

std::vector<Byte> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
}

// The last tick of a Standard MIDI File and its time in ms, from its tempo
// changes (500000 us a quarter until the first).
struct TSongLength {
  Integer LastTick = 0;
  double Ms = 0;
};

// Every event of a Standard MIDI File: its track, tick, status and the
// bytes after the status (for meta events, after the type and length);
// the header's division, or 0 when the file is no such file.
template <class TVisit>
Integer WalkSong(const std::vector<Byte>& b, TVisit Visit) {
  auto be = [&](size_t at, int n) {
    Cardinal v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
    return v;
  };
  if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd") return 0;
  const Integer tracks = Integer(be(10, 2)), division = Integer(be(12, 2));
  if (division <= 0 || division >= 0x8000) return 0;
  size_t at = 8 + be(4, 4);
  for (Integer t = 0; t < tracks && at + 8 <= b.size(); ++t) {
    const size_t end = std::min(b.size(), at + 8 + be(at + 4, 4));
    size_t p = at + 8;
    Integer tick = 0;
    Byte status = 0;
    while (p < end) {
      Cardinal delta = 0;
      do delta = (delta << 7) | (b[p] & 0x7F);
      while (b[p++] & 0x80 && p < end);
      tick += Integer(delta);
      if (b[p] & 0x80) status = b[p++];
      if (status == 0xFF) {
        const Byte type = b[p++];
        Cardinal len = 0;
        do len = (len << 7) | (b[p] & 0x7F);
        while (b[p++] & 0x80 && p < end);
        Visit(t, tick, status, type, &b[p], len);
        p += len;
      } else if (status == 0xF0 || status == 0xF7) {
        Cardinal len = 0;
        do len = (len << 7) | (b[p] & 0x7F);
        while (b[p++] & 0x80 && p < end);
        Visit(t, tick, status, Byte(0), &b[p], len);
        p += len;
      } else {
        Visit(t, tick, status, Byte(0), &b[p], Cardinal(0));
        p += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      }
    }
    at = end;
  }
  return division;
}

bool MeasureSong(const std::vector<Byte>& b, TSongLength& out) {
  std::map<Integer, double> tempo;  // tick -> us a quarter
  const Integer division = WalkSong(b, [&](Integer, Integer tick, Byte status, Byte type, const Byte* d, Cardinal len) {
    if (status == 0xFF && type == 0x51 && len == 3) tempo[tick] = double(Cardinal(d[0]) << 16 | Cardinal(d[1]) << 8 | d[2]);
    out.LastTick = std::max(out.LastTick, tick);
  });
  if (division == 0) return false;
  double us = 500000, ms = 0;
  Integer from = 0;
  for (const auto& [tick, value] : tempo) {
    if (tick >= out.LastTick) break;
    ms += double(tick - from) * us / division / 1000.0;
    from = tick;
    us = value;
  }
  out.Ms = ms + double(out.LastTick - from) * us / division / 1000.0;
  return true;
}

// A 16-bit stereo WAV file as frames of (left, right), walking the chunks
// to "data".
bool ReadWav16(const std::string& path, std::vector<SmallInt>& values) {
  const std::vector<Byte> b = ReadFile(path);
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return false;
  auto le = [&](size_t at, int n) {
    Cardinal v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
  };
  bool pcm16 = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const size_t size = std::min<size_t>(le(at + 4, 4), b.size() - at - 8);
    if (id == "fmt ") pcm16 = le(at + 8 + 2, 2) == 2 && le(at + 8 + 14, 2) == 16;
    if (id == "data") {
      if (!pcm16) return false;
      values.resize(size / 2);
      for (size_t i = 0; i < values.size(); ++i) values[i] = SmallInt(le(at + 8 + 2 * i, 2));
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// RMS of both channels in dB below full scale.
double LevelDb(const std::vector<SmallInt>& v, size_t frames) {
  double sum = 0;
  for (size_t i = 0; i < 2 * frames; ++i) sum += double(v[i]) * v[i];
  return 10 * std::log10(sum / double(2 * frames) / (32768.0 * 32768.0) + 1e-20);
}

// The log RMS of 20-ms windows of the mono sum; Stretch reads the file's
// time that much faster.
std::vector<double> LogEnvelope(const std::vector<SmallInt>& v, size_t windows, double stretch) {
  const double window = 0.020 * kRate;
  std::vector<double> out;
  for (size_t w = 0; w < windows; ++w) {
    const size_t from = size_t(w * window * stretch), to = size_t((w + 1) * window * stretch);
    double sum = 0;
    size_t n = 0;
    for (size_t f = from; f < to && 2 * f + 1 < v.size(); ++f, ++n) {
      const double m = (double(v[2 * f]) + v[2 * f + 1]) / 65536.0;
      sum += m * m;
    }
    out.push_back(10 * std::log10((n ? sum / double(n) : 0) + 1e-12));
  }
  // What lies more than 60 dB below the loudest window (a reverb's tail,
  // silence) counts as that floor.
  const double floor = *std::max_element(out.begin(), out.end()) - 60;
  for (double& v : out) v = std::max(v, floor);
  return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= double(n), mb /= double(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

bool RunFluidSynth(const std::string& mid, const std::string& wav) {
  std::vector<std::string> args = {"fluidsynth", "-q", "-ni", "-F", wav, "-r", std::to_string(kRate), kFont, mid};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "fluidsynth", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return started == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveFluidSynth() {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
    if (std::filesystem::exists(std::string(dir) + "fluidsynth")) return true;
  return false;
}

// File > Import > Midi File and the conversion with the font as both banks.
::testing::AssertionResult ImportAndConvert(const std::string& mid, convertfixture::TConvertRig& rig) {
  std::string error;
  if (!rig.song.ImportMidiFile(mid, &error)) return ::testing::AssertionFailure() << "import: " << error;
  TMidiConvertOptions o;
  o.InstrBank = o.DrumBank = kFont;
  if (!ConvertMidiSongToSamplers(rig.song, rig.rack, rig.sampler, o, &error))
    return ::testing::AssertionFailure() << "conversion: " << error;
  return ::testing::AssertionSuccess();
}

class RealSongs : public ::testing::TestWithParam<const char*> {};

TEST_P(RealSongs, ExportLikeFluidSynthsRender) {
  const std::string mid = std::string(kExamples) + GetParam();
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
  if (!std::filesystem::exists(mid)) GTEST_SKIP() << mid << " is not installed (mma)";
  if (!HaveFluidSynth()) GTEST_SKIP() << "fluidsynth is not installed";
  TSongLength length;
  ASSERT_TRUE(MeasureSong(ReadFile(mid), length)) << mid;
  ASSERT_GT(length.Ms, 1000.0);

  TempHome home;
  convertfixture::TConvertRig rig;
  auto& [sampler, song, rack] = rig;
  ASSERT_TRUE(ImportAndConvert(mid, rig));
  TExportRequest r;
  r.FileName = (home.Dir() / "ours.wav").string();
  r.Format = MakePCMExportFormat(2, kRate, 16);
  r.LastTick = length.LastTick;
  std::string error;
  ASSERT_TRUE(song.ExportToAudio(r, nullptr, &error)) << error;
  rack.RemoveAllCards();
  const std::string theirs = (home.Dir() / "fluidsynth.wav").string();
  ASSERT_TRUE(RunFluidSynth(mid, theirs));

  std::vector<SmallInt> ours, fluid;
  ASSERT_TRUE(ReadWav16(r.FileName, ours));
  ASSERT_TRUE(ReadWav16(theirs, fluid));
  const size_t frames = ours.size() / 2;
  // Length: the song's, to within the block drift and a block.
  const double expected = length.Ms * kRate / 1000.0;
  EXPECT_NEAR(double(frames), expected, expected * kBlockDrift + 2 * 44.1) << "song of " << length.Ms << " ms";
  // No frame at the 16-bit limits.
  const auto clipped = std::count_if(ours.begin(), ours.end(), [](SmallInt v) { return v >= 32767 || v <= -32767; });
  EXPECT_EQ(clipped, 0) << "of " << ours.size() << " values";
  // Level over the song (FluidSynth's tail after the song's end aside).
  const size_t common = std::min(frames, fluid.size() / 2);
  const double oursDb = LevelDb(ours, common), fluidDb = LevelDb(fluid, common);
  EXPECT_NEAR(oursDb, fluidDb, 12.0) << "ours " << oursDb << " dB, fluidsynth " << fluidDb << " dB";
  // The envelope, as rendered or with the drift taken out.
  const size_t windows = size_t(double(common) / (0.020 * kRate)) - 1;
  const std::vector<double> theirsEnv = LogEnvelope(fluid, windows, 1.0);
  const double plain = Correlation(LogEnvelope(ours, windows, 1.0), theirsEnv);
  const double stretched = Correlation(LogEnvelope(ours, windows, 1.0 - kBlockDrift), theirsEnv);
  EXPECT_GE(std::max(plain, stretched), 0.7) << "as rendered " << plain << ", drift taken out " << stretched;
  std::printf("%s: %.0f ms, ours %.1f dB, fluidsynth %.1f dB, envelope correlation %.3f / %.3f\n", GetParam(),
              length.Ms, oursDb, fluidDb, plain, stretched);
}

// The conversion takes only the presets the song plays: bank 0 holds the
// programs of the song's melodic tracks (a track without a program change
// plays program 0), bank 1 the kits of channel 10 (none without drums),
// and each bank holds
// just the samples its zones play, far fewer than the font's.
TEST_P(RealSongs, OnlyThePresetsTheSongPlaysComeIn) {
  const std::string mid = std::string(kExamples) + GetParam();
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
  if (!std::filesystem::exists(mid)) GTEST_SKIP() << mid << " is not installed (mma)";
  // Each track's (format 1) or channel's (format 0) first channel and its
  // program changes, from the file's own bytes.
  struct TTrackPrograms {
    Integer Channel = -1;
    std::set<Integer> Programs;
  };
  const std::vector<Byte> bytes = ReadFile(mid);
  const bool format0 = bytes.size() > 9 && bytes[9] == 0;
  std::map<Integer, TTrackPrograms> tracks;
  WalkSong(bytes, [&](Integer track, Integer, Byte status, Byte, const Byte* d, Cardinal) {
    if (status < 0x80 || status >= 0xF0) return;
    TTrackPrograms& t = tracks[format0 ? 100 + (status & 0x0F) : track];
    if (t.Channel < 0) t.Channel = status & 0x0F;
    if ((status & 0xF0) == 0xC0) t.Programs.insert(d[0]);
  });
  std::set<Integer> melodic;
  bool drums = false;
  for (const auto& [key, t] : tracks)
    if (t.Channel != 9) {
      melodic.insert(t.Programs.begin(), t.Programs.end());
      if (t.Programs.empty()) melodic.insert(0);
    } else {
      drums = true;
    }

  TempHome home;
  convertfixture::TConvertRig rig;
  auto& [sampler, song, rack] = rig;
  ASSERT_TRUE(ImportAndConvert(mid, rig));
  std::set<Integer> instruments;
  for (Integer i = 0; i < kSamplerInstrumentSlots; ++i)
    if (const TSamplerInstrument* in = sampler.InstrumentAt(0, i)) {
      instruments.insert(i);
      EXPECT_FALSE(in->Zones.empty()) << "program " << i;
    }
  EXPECT_EQ(instruments, melodic);
  // The kit every percussion card starts on, only for a song with drums.
  EXPECT_EQ(sampler.InstrumentAt(1, 0) != nullptr, drums);
  TSoundFontFile font;
  ASSERT_TRUE(font.LoadFromFile(kFont, false));
  for (Integer bank : {0, 1}) {
    const TSamplerBank* b = sampler.BankAt(bank);
    ASSERT_NE(b, nullptr);
    std::set<const TSamplerSample*> played;
    for (const auto& in : b->Instruments)
      for (const auto& z : in.Zones) played.insert(z->SampleRef);
    EXPECT_EQ(played.size(), b->Samples.size()) << "bank " << bank;
    EXPECT_LT(b->Samples.size() * 4, size_t(font.SampleCount())) << "bank " << bank;
  }
  rack.RemoveAllCards();
}

INSTANTIATE_TEST_SUITE_P(MmaExamples, RealSongs,
                         ::testing::Values("tutorial/fella1.mid", "simple/marine-hymn.mid", "harmony/smile.mid",
                                           "volume/volumes.mid", "aria/girl.mid"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           n = n.substr(n.rfind('/') + 1);
                           n = n.substr(0, n.find('.'));
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
