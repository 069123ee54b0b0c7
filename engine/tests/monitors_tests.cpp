// The output monitors' cores: the meter level, the scope's frame clock and
// spectrum, and recording the output to disk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/monitors/outputstreamer.h"
#include "engine/monitors/scopecapture.h"
#include "engine/monitors/vulevel.h"
#include "engine/tests/enginetestsupport.h"

namespace enginetest {
namespace {


TEST(VULevel, PeaksAtOnceAndFallsByAFactorPerValue) {
  TVULevel v;
  v.Input(-20000);
  EXPECT_EQ(v.Level(), 20000);
  v.Input(100);
  EXPECT_DOUBLE_EQ(v.Level(), 20000 * 0.999);
  v.Input(30000);
  EXPECT_EQ(v.Level(), 30000);
  TVULevel tiny;
  tiny.Input(0.000001);
  tiny.Input(0);
  EXPECT_EQ(tiny.Level(), 0);
}

TEST(ScopeCapture, FramesFollowTheFrameClock) {
  TScopeCapture s;
  s.SetFPS(5);
  EXPECT_EQ(s.FrameInterval(), 200);
  std::vector<Single> block(88, 0.25f);
  s.Feed(block.data(), 88, 1000);  // the first call only records the time
  EXPECT_EQ(s.LastDueTime(), 1000);
  EXPECT_FALSE(s.FrameDue());
  for (int t = 1001; t <= 1200; ++t) s.Feed(block.data(), 88, t);
  EXPECT_EQ(s.TakeFrame(), nullptr);  // 200 ms is not more than the interval
  s.Feed(block.data(), 88, 1201);
  // A frame holds (1000 div 200) x 88 values at least.
  const TScopeFrame* f = s.TakeFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Mode, smAmplitude);
  EXPECT_GE(f->Values, 5 * 88);
  EXPECT_EQ(f->Samples[0], 0.25f);
  EXPECT_EQ(s.TakeFrame(), nullptr);
}

TEST(ScopeCapture, SpectrumPeaksAtTheSineBin) {
  TScopeCapture s;
  s.SetMode(smSpectrum);
  s.SetFFTSize(1024);
  s.SetFPS(15);
  // Bin 64 of 1024 at 44100 Hz: 2756.25 Hz, left only.
  const double f0 = 64.0 * 44100.0 / 1024.0;
  std::vector<Single> block(88);
  long n = 0;
  const TScopeFrame* frame = nullptr;
  for (int t = 1; t < 400 && !frame; ++t) {
    for (int i = 0; i < 44; ++i, ++n) {
      block[size_t(2 * i)] = Single(std::sin(2 * M_PI * f0 * double(n) / 44100.0));
      block[size_t(2 * i + 1)] = 0;
    }
    s.Feed(block.data(), 88, t);
    frame = s.TakeFrame();
  }
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->FFTSize, 1024);
  // Input sin as real and imaginary parts: the real output of bin k is
  // N/2 at k = 64 and k = N - 64 (and 0 elsewhere).
  size_t peak = 1;
  for (size_t k = 1; k < 512; ++k)
    if (std::fabs(frame->Real[0][k]) > std::fabs(frame->Real[0][peak])) peak = k;
  EXPECT_EQ(peak, 64u);
  EXPECT_NEAR(std::fabs(frame->Real[0][64]), 512.0, 1.0);
  EXPECT_NEAR(frame->Real[1][64], 0.0, 1e-3);
}

TEST(ScopeSettings, OddValuesReadAsTheirDefaults) {
  const std::string f = (std::filesystem::temp_directory_path() / "vorna-scope.env").string();
  std::ofstream(f) << "[SCOPE]\nFFTSIZE=300\nEQBANDS=20\nFPS=40\n";
  TScopeSettings s;
  LoadScopeSettings(f, s);
  EXPECT_EQ(s.FFTSize, 512);
  EXPECT_EQ(s.EqBands, 20);
  EXPECT_EQ(s.FPS, 15);
  EXPECT_EQ(s.Scale, 20);
  std::filesystem::remove(f);
}

using StreamTest = EngineTest;

TEST_F(StreamTest, TheOutputIsWrittenAsSixteenBitSamplesWithTheClipCount) {
  const std::string name = (fHome / "out.wav").string();
  TOutputStreamer o;
  o.Streamer().SetFileName(name);
  TWaveFormat f;
  MakePCMFormat(2, 44100, 16, f);
  o.Streamer().SetFormat(f);
  ASSERT_TRUE(o.Start(512));
  // The header carries the placeholder size while the stream runs.
  EXPECT_EQ(LE32(FileBytes(name), 40), kStreamPlaceholderSize);
  // Ten blocks of 88 values: a ramp with one value of 8.0 and one of -9.0.
  std::vector<Single> sent;
  for (int b = 0; b < 10; ++b) {
    std::vector<Single> block(88);
    for (int i = 0; i < 88; ++i) block[size_t(i)] = Single(b * 88 + i) / 880.0f - 0.5f;
    if (b == 3) block[5] = 8.0f, block[6] = -9.0f;
    sent.insert(sent.end(), block.begin(), block.end());
    o.Feed(block.data(), 88, false);
  }
  EXPECT_EQ(o.Clipped(), 2);
  o.Stop();
  // With buffer 512 and blocks of 88 values the buffer goes out with 440
  // values each time: the tenth block's write leaves 440 unwritten.
  const auto b = FileBytes(name);
  ASSERT_EQ(b.size(), 44u + 440u * 2);
  EXPECT_EQ(LE32(b, 40), 880u);
  EXPECT_EQ(LE32(b, 4), 880u + 36u);
  for (size_t i = 0; i < 440; ++i) {
    SmallInt v;
    std::memcpy(&v, b.data() + 44 + 2 * i, 2);
    const double x = double(sent[i]) * 4096.0;
    const SmallInt want = SmallInt(std::max(-32768.0, std::min(32767.0, std::nearbyint(x))));
    ASSERT_EQ(v, want) << i;
  }
  EXPECT_GT(o.Left().Level(), 0);
}

struct Progress : TStreamProgress {
  std::vector<std::string> Log;
  void Begin(Integer n) override { Log.push_back("Buffers " + std::to_string(n)); }
  void Step(Integer done, Cardinal, Integer left) override {
    Log.push_back(std::to_string(done) + "/" + std::to_string(left));
  }
  void End() override { Log.push_back("end"); }
};

TEST_F(StreamTest, ARamStreamGoesToDiskChunkByChunkAtStop) {
  const std::string name = (fHome / "ram.wav").string();
  TAudioDiskStreamer s;
  Progress p;
  s.SetProgress(&p);
  s.SetFileName(name);
  s.SetRamMode(true);
  ASSERT_TRUE(s.Start());
  // A chunk of 200000 bytes takes three buffers of 50000 (a fourth would
  // reach its end), so seven buffers fill three chunks.
  std::vector<Byte> buf(50000);
  for (int k = 0; k < 7; ++k) {
    std::fill(buf.begin(), buf.end(), Byte(k));
    ASSERT_TRUE(s.WriteBlock(buf.data(), Integer(buf.size())));
  }
  s.Stop();
  EXPECT_EQ(p.Log.front(), "Buffers 3");
  EXPECT_EQ(p.Log[p.Log.size() - 2], "3/0");
  const auto b = FileBytes(name);
  ASSERT_EQ(b.size(), 44u + 350000u);
  EXPECT_EQ(LE32(b, 40), 350000u);
  EXPECT_EQ(b[44 + 50000 * 6], 6);
  EXPECT_EQ(s.SamplesWritten(), 175000u);
}

TEST_F(StreamTest, NoMemoryForARamChunkStopsWithWhatWasCollected) {
  const std::string name = (fHome / "short.wav").string();
  TAudioDiskStreamer s;
  s.SetFileName(name);
  s.SetRamMode(true);
  int allocations = 0;
  s.SetChunkAllocator([&](Integer n) -> Byte* { return allocations++ < 1 ? new Byte[size_t(n)] : nullptr; });
  std::atomic<int> errors{0};
  s.SetOnError([&] { errors++; });
  ASSERT_TRUE(s.Start());
  std::vector<Byte> buf(90000, 1);
  for (int k = 0; k < 4; ++k) s.WriteBlock(buf.data(), Integer(buf.size()));
  s.Stop();
  EXPECT_EQ(errors.load(), 1);
  EXPECT_EQ(LE32(FileBytes(name), 40), 180000u);
}

}  // namespace
}  // namespace enginetest
