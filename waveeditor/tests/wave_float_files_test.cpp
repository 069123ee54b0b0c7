// 32-bit WAV files as other programs write them: sox turns the WAVs of
// alsa-utils into IEEE float and 32-bit integer files, and the document's
// samples are compared with what libsndfile reads from the same file, both
// when opened and after the document wrote them back.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "waveeditor/editor/wavefile.h"
#include "waveeditor/tests/wavetestfixture.h"

using namespace wavetest;

namespace {

// Returns the samples interleaved by channel, with integer files scaled by libsndfile to the range
// of -1.0 to 1.0. If the file cannot be opened the result is empty and Channels keeps its old
// value.
std::vector<float> ReadWithSndfile(const std::string& Path, int& Channels)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
    if (!f) return {};
    Channels = info.channels;
    std::vector<float> v(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

// Reads the whole document in one call, in the same interleaved order as ReadWithSndfile, so the
// two results can be compared index by index. raw gives the call room for the frames as the file
// stores them.
std::vector<float> ReadDocument(TWaveFile& d)
{
    const Cardinal ch = d.Info().Format.nChannels, frames = d.Info().Frames;
    std::vector<float> v(size_t(frames) * ch);
    std::vector<Byte> raw(size_t(frames) * d.FrameBytes() + 4);
    d.ReadFrames(v.data(), raw.data(), frames, 0);
    return v;
}

double MaxDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    // Different lengths give a value far above the tolerances used here, so a lost frame fails the
    // same check as a wrong level.
    if (a.size() != b.size()) return 1e9;
    double m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(double(a[i]) - double(b[i])));
    return m;
}

// The largest distance from zero on either side; an empty vector gives 0.
double Peak(const std::vector<float>& a)
{
    double m = 0;
    for (float x : a) m = std::max(m, std::fabs(double(x)));
    return m;
}

}  // namespace

class WaveFloatFiles : public WaveTest {};

TEST_F(WaveFloatFiles, FloatAndIntegerFilesOpenAtTheLevelLibsndfileReads)
{
    // The shell returns a nonzero status when it finds no sox, and the test is then skipped rather
    // than failed.
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    int tried = 0;
    for (const char* name : {"Front_Center.wav", "Noise.wav", "Rear_Right.wav"}) {
        const std::string src = std::string("/usr/share/sounds/alsa/") + name;
        if (!std::filesystem::exists(src)) continue;
        ++tried;
        struct TKind {
            const char* Args;
            Word Tag;
            double Tolerance;
        };
        // Both kinds are 32 bits wide, so the tag alone tells the document how to read them.
        for (const TKind& k : {TKind{"-e floating-point -b 32", kWaveFormatIEEEFloat, 1e-7},
                               TKind{"-e signed-integer -b 32", kWaveFormatPCM, 1e-7}}) {
            const std::string file = Path(std::string(k.Tag == kWaveFormatPCM ? "i32_" : "f32_") + name);
            const std::string cmd = "sox '" + src + "' -t wavpcm " + k.Args + " '" + file + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            int ch = 0;
            const std::vector<float> peer = ReadWithSndfile(file, ch);
            ASSERT_FALSE(peer.empty()) << file;
            TWaveFile d;
            ASSERT_TRUE(d.Open(file)) << file;
            EXPECT_EQ(d.Info().Format.wFormatTag, k.Tag);
            EXPECT_EQ(int(d.Info().Format.nChannels), ch);
            const std::vector<float> mine = ReadDocument(d);
            EXPECT_LT(MaxDiff(mine, peer), k.Tolerance) << file;
            // A real recording reaches a good part of full scale, not the
            // 1/32767 of it a float read on the 16-bit scale gives.
            EXPECT_GT(Peak(mine), 0.05) << file;

            // Written back, the file keeps its sample type and its samples.
            const std::string out = Path("back.wav");
            ASSERT_TRUE(d.WriteTo(out));
            int ch2 = 0;
            // libsndfile reads the saved file here, so a mistake shared by the document's own
            // reader and writer cannot hide.
            EXPECT_LT(MaxDiff(ReadWithSndfile(out, ch2), peer), k.Tolerance) << file;
            TWaveFile again;
            ASSERT_TRUE(again.Open(out));
            EXPECT_EQ(again.Info().Format.wFormatTag, k.Tag);
        }
    }
    // Without this the test would pass without having compared a single file.
    if (tried == 0) GTEST_SKIP() << "no alsa-utils sounds";
}

TEST_F(WaveFloatFiles, PlaybackScaleOfThirtyTwoBitFilesMatchesSixteenBit)
{
    // Full scale 0.5 in each kind sounds as loud as 16384 in a 16-bit file.
    const Cardinal frames = 4;
    // The three files hold the same levels: 0.5, 2^30 / 2^31 and 16384 / 32768.
    WriteWav(Path("f.wav"), FloatFormat(1, 44100), BytesF({0.5f, -0.5f, 0.25f, 0.0f}));
    WriteWav(Path("i.wav"), Format(1, 44100, 32), Bytes32({1 << 30, -(1 << 30), 1 << 29, 0}));
    WriteWav(Path("s.wav"), Format(1, 44100, 16), Bytes16({16384, -16384, 8192, 0}));
    // Playback gives two floats per frame even for mono files, hence twice the frame count.
    std::vector<float> want(2 * frames), got(2 * frames);
    std::vector<Byte> raw(64);
    TWaveFile s;
    ASSERT_TRUE(s.Open(Path("s.wav")));
    s.ReadPlaybackFrames(want.data(), raw.data(), frames, 0);
    for (const char* n : {"f.wav", "i.wav"}) {
        TWaveFile d;
        ASSERT_TRUE(d.Open(Path(n)));
        d.ReadPlaybackFrames(got.data(), raw.data(), frames, 0);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << n << " " << i;
        EXPECT_NEAR(d.GetSample(0), 0.5f, 1e-6) << n;
    }
}

TEST_F(WaveFloatFiles, ConvertingBetweenIntegerAndFloatKeepsTheLevel)
{
    // The frames are (16384, -8192) and (0, 32767).
    WriteWav(Path("s.wav"), Format(2, 22050, 16), Bytes16({16384, -8192, 0, 32767}));
    TWaveFile d;
    ASSERT_TRUE(d.Open(Path("s.wav")));
    // Joining the channels averages them: (16384 - 8192) / 2 = 4096, and 4096 / 32768 = 0.125.
    ASSERT_TRUE(d.ConvertFormat(FloatFormat(1, 22050)));
    EXPECT_EQ(d.Info().Format.wFormatTag, kWaveFormatIEEEFloat);
    EXPECT_NEAR(d.GetSample(0), (16384 - 8192) * 0.5 / 32768, 1e-4);
    // Back to two channels of 32-bit integers.
    ASSERT_TRUE(d.ConvertFormat(Format(2, 22050, 32)));
    // The tag must return to PCM, because the width stays at 32 bits and does not show the change.
    EXPECT_EQ(d.Info().Format.wFormatTag, kWaveFormatPCM);
    // Going from one channel to two repeats the mono value, so both sides read 0.125.
    EXPECT_NEAR(d.GetSample(0), 0.125, 1e-4);
    EXPECT_NEAR(d.GetSample(1), 0.125, 1e-4);
    ASSERT_TRUE(d.WriteTo(Path("i.wav")));
    int ch = 0;
    const std::vector<float> peer = ReadWithSndfile(Path("i.wav"), ch);
    ASSERT_EQ(peer.size(), 4u);
    EXPECT_EQ(ch, 2);
    EXPECT_NEAR(peer[0], 0.125, 1e-4);
    // Index 2 is the left side of the second frame, the average of 0 and 32767.
    EXPECT_NEAR(peer[2], 32767.0 / 2 / 32768, 1e-4);
}
