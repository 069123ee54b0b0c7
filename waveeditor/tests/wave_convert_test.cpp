/*
 * Pins down the arithmetic and the file handling of wave conversion. The first tests work on byte
 * buffers in memory and check the passes one by one: sample width, channel count, then sample
 * rate. The fixture tests run ConvertWaveData, which strings those passes together, from one WAV
 * file to another. Expected results are mostly exact samples, so a change in rounding, clamping or
 * pass order shows up as a wrong number. The offset 44 is where the sample data starts in the
 * files WriteWav makes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "waveeditor/editor/convert.h"
#include "waveeditor/tests/wavetestfixture.h"

using namespace wavetest;

namespace {

// In and Out are raw bytes in the layouts of From and To, so their sizes differ when the widths
// do.
struct BitsCase {
    TWaveFormat From, To;
    std::vector<Byte> In, Out;
};

}  // namespace

TEST(WaveConvertSamples, WidthsConvertAndClampToTheTargetRange)
{
    // 8-bit samples are unsigned around 128: byte 200 is 72 steps up, which is 72 / 128 = 0.5625
    // as a float and 72 * 256 = 18432 on the 16-bit scale.
    const TWaveFormat u8 = Format(1, 44100, 8), s16 = Format(1, 44100, 16), i32 = Format(1, 44100, 32),
                      f32 = FloatFormat(1, 44100);
    // 32-bit floats hold full scale at 1.0 and 32-bit integers at 2^31: the
    // 16-bit value x is the float x / 32768 and the integer x * 65536.
    const std::vector<BitsCase> cases = {
        {u8, s16, {0, 128, 255}, Bytes16({-32768, 0, 32512})},
        {u8, f32, {200, 56}, BytesF({0.5625f, -0.5625f})},
        {u8, i32, {200, 56}, Bytes32({18432 * 65536, -18432 * 65536})},
        // Truncation toward zero, then the 128 offset.
        {s16, u8, Bytes16({1000, -1000, 32767, -32768}), {131, 125, 255, 0}},
        {s16, f32, Bytes16({-5, 7}), BytesF({-5.0f / 32768, 7.0f / 32768})},
        {s16, i32, Bytes16({-5, 7}), Bytes32({-5 * 65536, 7 * 65536})},
        // Floats beyond full scale clamp rather than wrap.
        {f32, s16, BytesF({1.25f, -1.25f, 1.5f / 32768, 2.5f / 32768, -123.0f / 32768}),
         Bytes16({32767, -32768, 2, 2, -123})},
        {f32, u8, BytesF({1.25f, -1.25f, 256.0f / 32768, 0.0f}), {255, 0, 129, 128}},
        {i32, s16, Bytes32({2147483647, -2147483647 - 1, 100 * 65536 + 32768}), Bytes16({32767, -32768, 100})},
        {f32, i32, BytesF({0.5f, -1.0f, 2.0f}), Bytes32({1073741824, -2147483647 - 1, 2147483647})},
        {i32, f32, Bytes32({1073741824, -65536}), BytesF({0.5f, -1.0f / 32768})},
    };
    for (const auto& c : cases) {
        // The 0xAA filling makes output bytes that the conversion leaves unwritten stand out in
        // the comparison.
        std::vector<Byte> out(c.Out.size(), 0xAA);
        // The last argument counts source bytes, not samples.
        ASSERT_TRUE(ConvertSampleBits(c.In.data(), out.data(), c.From, c.To, Cardinal(c.In.size())));
        EXPECT_EQ(out, c.Out) << c.From.wBitsPerSample << "/" << c.From.wFormatTag << " -> " << c.To.wBitsPerSample
                              << "/" << c.To.wFormatTag;
    }
    Byte b[4];
    // There is no conversion from 24 bits, so the call must return false; 3 bytes are one such
    // sample.
    EXPECT_FALSE(ConvertSampleBits(b, b, Format(1, 44100, 24), Format(1, 44100, 16), 3));
}

TEST(WaveConvertSamples, ChannelsDoubleAndAverage)
{
    // The doubling happens in place, so buf needs room for the result: the first 4 bytes are the
    // input and the two zero samples are space to grow into.
    std::vector<Byte> buf = Bytes16({5, -6, 0, 0}), scratch(8);
    MonoToStereo(buf.data(), scratch.data(), 16, 4);
    EXPECT_EQ(Samples16(buf), (std::vector<int16_t>{5, 5, -6, -6}));

    // The averages are 150.5 and -150.5, and both halves are dropped. The result is packed at the
    // front of the same buffer, so the check looks at the first 4 bytes.
    std::vector<Byte> s16 = Bytes16({100, 201, -100, -201});
    StereoToMono(s16.data(), 16, 8);
    EXPECT_EQ(Samples16(std::vector<Byte>(s16.begin(), s16.begin() + 4)), (std::vector<int16_t>{150, -150}));
    // In bytes the averages are 254.5 and 0.5, which must end as 254 and 0.
    std::vector<Byte> s8 = {255, 254, 0, 1};
    StereoToMono(s8.data(), 8, 4);
    EXPECT_EQ(s8[0], 254);
    EXPECT_EQ(s8[1], 0);
    std::vector<Byte> sf = BytesF({1.0f, 2.0f});
    // The format tag is needed here because a width of 32 fits both float and integer samples.
    StereoToMono(sf.data(), 32, 8, kWaveFormatIEEEFloat);
    EXPECT_EQ(SamplesF(std::vector<Byte>(sf.begin(), sf.begin() + 4))[0], 1.5f);
}

TEST(WaveConvertSamples, LinearResamplingRepeatsTheLastFrameAtTheEnd)
{
    const std::vector<Byte> in = Bytes16({0, 100, 200, 300});
    std::vector<Byte> out(64);
    // The return value is the number of bytes written. Going from 44100 to 22050 steps two source
    // frames at a time, so frames 0 and 2 are taken.
    Cardinal n = ResampleLinear(in.data(), out.data(), 44100, Format(1, 22050, 16), 8);
    EXPECT_EQ(Samples16(std::vector<Byte>(out.begin(), out.begin() + n)), (std::vector<int16_t>{0, 200}));
    // Now the step is half a frame. The last output lies at position 3.5, where no frame 4 exists
    // to interpolate with, so 300 is repeated.
    n = ResampleLinear(in.data(), out.data(), 22050, Format(1, 44100, 16), 8);
    EXPECT_EQ(Samples16(std::vector<Byte>(out.begin(), out.begin() + n)),
              (std::vector<int16_t>{0, 50, 100, 150, 200, 250, 300, 300}));
    // 8-bit around its 128 offset.
    const std::vector<Byte> in8 = {128, 130};
    n = ResampleLinear(in8.data(), out.data(), 22050, Format(1, 44100, 8), 2);
    EXPECT_EQ(std::vector<Byte>(out.begin(), out.begin() + n), (std::vector<Byte>{128, 129, 130, 130}));
}

class WaveConvertFiles : public WaveTest {};

TEST_F(WaveConvertFiles, AllThreePassesRunInOrderAndLeaveOnlyTheDestination)
{
    const std::string src = Path("src.wav"), dst = Path("dst.wav");
    WriteWav(src, Format(2, 44100, 16), Bytes16({1000, 3000, -1000, -3000, 2000, 2000, 0, 0}));
    // A user's file that happens to carry the old intermediate's name.
    WriteWav(Path("ConvUtil.wav"), Format(1, 8000, 8), {1, 2, 3});
    const auto user = ReadAll(Path("ConvUtil.wav"));
    std::vector<std::string> texts;
    // The converter owns the progress object it gets from the factory, so the spy writes into a
    // vector that belongs to the test and can still be read afterwards.
    struct Spy : TWaveProgress {
        std::vector<std::string>* T;
        void SetText(const std::string& s) override
        {
            if (!s.empty()) T->push_back(s);
        }
    };
    SetWaveProgressFactory([&] {
        auto s = std::make_unique<Spy>();
        s->T = &texts;
        return s;
    });
    // The two offsets bound the source data: 4 stereo frames of 4 bytes, from 44 up to 60.
    ASSERT_TRUE(ConvertWaveData(src, dst, 44, 44 + 16, Format(2, 44100, 16), Format(1, 22050, 8)));
    EXPECT_EQ(texts, (std::vector<std::string>{"Converting bits", "Converting channels", "Converting samplerate",
                                               "Updating"}));
    // bits: (131,139) (125,117) (135,135) (128,128); channels: 135 121 135 128;
    // rate (step 2): frames 0 and 2.
    EXPECT_EQ(DataOf(dst), (std::vector<Byte>{135, 135}));
    TWaveFormat f{};
    ASSERT_TRUE(GetWaveFileFormat(dst, f));
    EXPECT_TRUE(SameWaveFormat(f, Format(1, 22050, 8)));
    EXPECT_EQ(ReadAll(Path("ConvUtil.wav")), user);
    // The intermediate results of the passes must be gone from the folder and from the list of
    // work files.
    EXPECT_EQ(FilesIn(WaveTempFolder), 0u);
    EXPECT_TRUE(WaveWorkFiles().empty());
}

TEST_F(WaveConvertFiles, TheRatePassStitchesChunksOnFrameBoundaries)
{
    // A ramp over several rate chunks: every output sample must be the
    // interpolated ramp, so no chunk edge is lost, doubled or read from
    // stale buffer data.
    const std::string src = Path("ramp.wav"), dst = Path("up.wav");
    std::vector<int16_t> ramp(20000);
    // The ramp ends at 19999, so the cast to 16 bits never wraps.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i);
    WriteWav(src, Format(1, 22050, 16), Bytes16(ramp));
    ASSERT_TRUE(ConvertWaveData(src, dst, 44, 44 + 40000, Format(1, 22050, 16), Format(1, 44100, 16)));
    const auto out = Samples16(DataOf(dst));
    // Twice 20000 samples would be 40000; the bound leaves room for a small trim.
    ASSERT_GT(out.size(), 39000u);
    // The last sample is left out because it repeats its neighbour instead of interpolating.
    // nearbyint takes halves to even in the default rounding mode: k = 1 gives 0 and k = 3 gives
    // 2.
    for (size_t k = 0; k + 1 < out.size(); ++k)
        ASSERT_EQ(out[k], int16_t(std::nearbyint(k * 0.5))) << "at " << k;

    // Stereo at a ratio whose trim is no whole frame: the channels stay in
    // their places throughout.
    std::vector<int16_t> st;
    // With a constant value per channel, interpolation changes nothing, so a slip of one sample at
    // a chunk edge would show as swapped values.
    for (int i = 0; i < 9000; ++i) st.insert(st.end(), {5000, -7000});
    WriteWav(src, Format(2, 44100, 16), Bytes16(st));
    ASSERT_TRUE(ConvertWaveData(src, dst, 44, 44 + Integer(st.size() * 2), Format(2, 44100, 16),
                                Format(2, 48000, 16)));
    const auto o2 = Samples16(DataOf(dst));
    ASSERT_EQ(o2.size() % 2, 0u);
    // The ideal length is about 9796 frames; the tolerance allows for trimming.
    EXPECT_NEAR(double(o2.size() / 2), 9000.0 * 48000 / 44100, 300.0);
    for (size_t k = 0; k < o2.size(); k += 2) {
        ASSERT_EQ(o2[k], 5000) << k;
        ASSERT_EQ(o2[k + 1], -7000) << k;
    }
}

TEST_F(WaveConvertFiles, SilenceStaysSilentAndEqualFormatsCopyTheData)
{
    const std::string src = Path("s8.wav"), dst = Path("out.wav");
    WriteWav(src, Format(1, 11025, 8), std::vector<Byte>(3000, 128));
    ASSERT_TRUE(ConvertWaveData(src, dst, 44, 44 + 3000, Format(1, 11025, 8), Format(2, 22050, 32)));
    // The way back reads dst and overwrites src. The end offset comes from the data actually
    // written, since resampling decides its length.
    ASSERT_TRUE(ConvertWaveData(dst, src, 44, Integer(44 + DataOf(dst).size()), Format(2, 22050, 32),
                                Format(1, 8000, 8)));
    for (Byte b : DataOf(src)) ASSERT_EQ(b, 128);
    // Nothing to convert: the data arrives unchanged behind a header.
    WriteWav(src, Format(1, 8000, 16), Bytes16({1, 2, 3}));
    ASSERT_TRUE(ConvertWaveData(src, dst, 44, 50, Format(1, 8000, 16), Format(1, 8000, 16)));
    EXPECT_EQ(Samples16(DataOf(dst)), (std::vector<int16_t>{1, 2, 3}));
    // Only the rate differs: one pass, read from the source's data offset.
    ASSERT_TRUE(ConvertWaveData(src, dst, 44, 50, Format(1, 8000, 16), Format(1, 4000, 16)));
    // Halving the rate keeps frames 0 and 2.
    EXPECT_EQ(Samples16(DataOf(dst)), (std::vector<int16_t>{1, 3}));
}
