/*
 * Exercises the wave document from opening to saving. Opening a file makes a headerless working
 * copy in the temp folder, edits change that copy, and WriteTo builds a complete WAV file from it
 * again. The tests therefore look at three places: the bytes of the working copy, the document's
 * own frame count and flags, and saved files as read back by the project's readers or by
 * libsndfile. Callbacks, dialogs and progress objects are replaced by small lambdas and spies, so
 * no window is needed.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/riff/riff.h"
#include "waveeditor/editor/wavefile.h"
#include "waveeditor/tests/wavetestfixture.h"

using namespace wavetest;

// GoogleTest builds a new fixture for each test, so doc starts out closed every time.
class WaveDocument : public WaveTest {
protected:
    // Opens a 16-bit document of the given samples.
    void Open16(const std::vector<int16_t>& s, Word channels = 1, Cardinal rate = 44100)
    {
        // Calling this again within one test replaces both the file and the open document, which
        // gives the loops below a fresh start for each case.
        WriteWav(Path("doc.wav"), Format(channels, rate, 16), Bytes16(s));
        // A failed ASSERT in a helper leaves the helper alone; the calling test goes on.
        ASSERT_TRUE(doc.Open(Path("doc.wav")));
    }
    // Because the working copy has no header, the whole file can be read as samples. This shows
    // what is on disk, not what the document holds in memory.
    std::vector<int16_t> Work() const { return Samples16(ReadAll(doc.WorkFileName())); }
    TWaveFile doc;
};

TEST_F(WaveDocument, OpenMakesAHeaderlessWorkingCopyAndRefusesOtherFiles)
{
    Open16({1, 2, 3, 4});
    EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(doc.Info().Frames, 4u);
    EXPECT_EQ(doc.FileBytes(), 8u);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.WorkFileName(), WaveTempFolder + "tmp_doc1.wav");

    std::ofstream(Path("junk.wav")) << "not a wave file at all, but long enough for a header .....";
    TWaveFile other;
    EXPECT_FALSE(other.Open(Path("junk.wav")));
    EXPECT_FALSE(other.IsOpen());
    // A second document of the same name takes the next number.
    TWaveFile second;
    // doc is still open and keeps number 1 in use.
    ASSERT_TRUE(second.Open(Path("doc.wav")));
    EXPECT_EQ(second.WorkFileName(), WaveTempFolder + "tmp_doc2.wav");
}

TEST_F(WaveDocument, SampleScalesOfEachWidth)
{
    // GetSample divides the distance from 128 by 127, so byte 255 reads as 1.0 and byte 1 as -1.0.
    WriteWav(Path("d8.wav"), Format(1, 8000, 8), {255, 128, 1});
    ASSERT_TRUE(doc.Open(Path("d8.wav")));
    EXPECT_FLOAT_EQ(doc.GetSample(0), 1.0f);
    EXPECT_FLOAT_EQ(doc.GetSample(2), -1.0f);
    EXPECT_EQ(doc.GetSample(3), 0.0f);  // past the end
    Single f[3];
    Byte raw[16];
    doc.ReadFrames(f, raw, 3, 0);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    const Single back[3] = {1.0f, 2.0f, -2.0f};  // out of range values clip
    // 2.0 clips to byte 255. -2.0 clips to byte 0, which is one step below the byte that reads as
    // -1.0.
    ASSERT_TRUE(doc.WriteFrames(back, raw, 3, 0));
    EXPECT_EQ(ReadAll(doc.WorkFileName()), (std::vector<Byte>{255, 255, 0}));
    Single st[6];
    // Playback frames are two floats each, also for a mono file, so 3 frames fill all of st.
    // Reading starts at frame 1 of 255, 255, 0, which leaves the third frame beyond the end.
    doc.ReadPlaybackFrames(st, raw, 3, 1);
    EXPECT_FLOAT_EQ(st[0], 127 / 32.0f);  // engine scale, mono on both sides
    EXPECT_FLOAT_EQ(st[1], 127 / 32.0f);
    EXPECT_EQ(st[4], 0.0f);  // past the end

    TWaveFile d16;
    WriteWav(Path("d16.wav"), Format(2, 8000, 16), Bytes16({4096, -8192}));
    ASSERT_TRUE(d16.Open(Path("d16.wav")));
    // 16-bit samples are divided by 4096 for the engine: 4096 gives 1.0 and -8192 gives -2.0.
    d16.ReadPlaybackFrames(st, raw, 1, 0);
    EXPECT_FLOAT_EQ(st[0], 1.0f);
    EXPECT_FLOAT_EQ(st[1], -2.0f);
    Single mnl, mxl, mnr, mxr;
    d16.GetPeaks(0, 1, mnl, mxl, mnr, mxr);
    EXPECT_FLOAT_EQ(mxl, 4096 / 32767.0f);
    // The left channel has no negative sample, yet its minimum is 0 and not 4096 / 32767, so the
    // peaks take the zero line in.
    EXPECT_EQ(mnl, 0.0f);
    EXPECT_FLOAT_EQ(mnr, -8192 / 32767.0f);
}

TEST_F(WaveDocument, RangeEditsGiveTheExpectedSamples)
{
    // All cases are mono, so the size of Expect is also the expected frame count.
    struct Case {
        const char* Name;
        std::function<bool(TWaveFile&)> Edit;
        std::vector<int16_t> Expect;
    };
    const std::vector<int16_t> base = {100, 200, 300, 400, 500, 600, 700, 800};
    // Delete and crop take a first frame and an end that is not included: 2 to 5 covers 300, 400
    // and 500. Inserted silence is as long as its range and goes in front of frame 2 or in front
    // of frame 4, depending on the flag. The fill case expects indexes 1 and 2 to be silenced for
    // 2 and 4.
    const std::vector<Case> cases = {
        {"delete", [](TWaveFile& d) { return d.DeleteFrames(2, 5); }, {100, 200, 600, 700, 800}},
        {"delete past end", [](TWaveFile& d) { return d.DeleteFrames(6, 99); }, {100, 200, 300, 400, 500, 600}},
        {"silence before", [](TWaveFile& d) { return d.InsertSilence(2, 4, true); },
         {100, 200, 0, 0, 300, 400, 500, 600, 700, 800}},
        {"silence after", [](TWaveFile& d) { return d.InsertSilence(2, 4, false); },
         {100, 200, 300, 400, 0, 0, 500, 600, 700, 800}},
        {"crop", [](TWaveFile& d) { return d.CropFrames(2, 5); }, {300, 400, 500}},
        {"fill", [](TWaveFile& d) { return d.FillSilence(2, 4); }, {100, 0, 0, 400, 500, 600, 700, 800}},
    };
    for (const auto& c : cases) {
        Open16(base);
        int changes = 0;
        doc.OnWaveChange = [&] { ++changes; };
        EXPECT_TRUE(c.Edit(doc)) << c.Name;
        EXPECT_EQ(Work(), c.Expect) << c.Name;
        EXPECT_EQ(doc.Info().Frames, c.Expect.size()) << c.Name;
        // The handler refers to a counter that ends with this loop pass, so it must be removed
        // before the next Open16 can call it.
        doc.OnWaveChange = nullptr;
    }
    Open16(base);
    bool fired = false;
    doc.OnWaveChange = [&] { fired = true; };
    // Deleting every frame is allowed: the document stays usable with zero frames and still
    // reports the change.
    ASSERT_TRUE(doc.DeleteFrames(0, 8));
    EXPECT_EQ(doc.Info().Frames, 0u);
    EXPECT_TRUE(fired);
}

TEST_F(WaveDocument, InsertingSilenceIntoStereoGrowsByWholeFrames)
{
    std::vector<int16_t> s(2000);
    // Each sample holds its index plus one, so a shifted or lost sample can be told from its
    // value.
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(i + 1);
    Open16(s, 2);
    // 100 frames go in at frame 100. In stereo that is 200 samples, indexes 200 to 399, or 400
    // bytes.
    ASSERT_TRUE(doc.InsertSilence(100, 200, true));
    EXPECT_EQ(doc.FileBytes(), 4000u + 400u);
    const auto w = Work();
    EXPECT_EQ(w[199], 200);
    EXPECT_EQ(w[200], 0);
    EXPECT_EQ(w[399], 0);
    // The first sample after the gap is the one that used to be at index 200.
    EXPECT_EQ(w[400], 201);
    EXPECT_EQ(w.back(), 2000);
}

TEST_F(WaveDocument, PasteInsertsReplacesAndMixes)
{
    // Mode 0 inserts the clip at Frame, 1 writes it over what is there and 2 averages the two.
    // When the clip reaches past the end, the missing part of the document counts as silence.
    struct Case {
        Cardinal Frame;
        Integer Mode;
        std::vector<int16_t> Expect;
    };
    const std::vector<Case> cases = {
        {0, 0, {20, 31, 100, 200, 300}},
        {1, 0, {100, 20, 31, 200, 300}},
        {1, 1, {100, 20, 31}},
        {2, 1, {100, 200, 20, 31}},        // grows with silence first
        {0, 2, {60, 116, 300}},            // (100+20)/2, round((200+31)/2) halves to even
        {2, 2, {100, 200, 160, 16}},       // (300+20)/2, (0+31)/2 -> 16
    };
    for (const auto& c : cases) {
        WriteWav(Path("clip.wav"), Format(1, 44100, 16), Bytes16({20, 31}));
        Open16({100, 200, 300});
        EXPECT_TRUE(doc.PasteFile(c.Frame, c.Mode, Path("clip.wav")));
        EXPECT_EQ(Work(), c.Expect) << c.Frame << " mode " << c.Mode;
        EXPECT_TRUE(doc.Modified());
    }
    // A missing clip returns false without a message, unlike the damaged one below.
    EXPECT_FALSE(doc.PasteFile(0, 0, Path("missing.wav")));
    EXPECT_TRUE(errors.empty());
    // A damaged clip is refused with a message and changes nothing.
    Open16({100, 200, 300});
    std::ofstream(Path("bad.wav")) << "RIFF....WAVEfmt but nothing more that makes a header";
    EXPECT_FALSE(doc.PasteFile(0, 0, Path("bad.wav")));
    // The fixture collects messages in errors, so exactly one must have come from the damaged
    // clip.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Work(), (std::vector<int16_t>{100, 200, 300}));
    EXPECT_FALSE(doc.Modified());
}

TEST_F(WaveDocument, EightBitMixRoundsHalvesToEven)
{
    // Taken around 128, the clip is 127, -128, 1 and the document is 127, 127, 0.
    WriteWav(Path("c8.wav"), Format(1, 8000, 8), {255, 0, 129});
    WriteWav(Path("d8.wav"), Format(1, 8000, 8), {255, 255, 128});
    ASSERT_TRUE(doc.Open(Path("d8.wav")));
    ASSERT_TRUE(doc.PasteFile(0, 2, Path("c8.wav")));
    // (127+127)/2 = 127; (-128+127)/2 = -0.5 -> 0; (1+0)/2 = 0.5 -> 0.
    EXPECT_EQ(ReadAll(doc.WorkFileName()), (std::vector<Byte>{255, 128, 128}));
}

TEST_F(WaveDocument, PastingAnotherFormatConvertsThroughAFileOfItsOwn)
{
    // The user keeps a file of the old fixed intermediate name beside the
    // clip; it must survive the paste.
    WriteWav(Path("tempPaster.wav"), Format(1, 8000, 8), {9, 9});
    const auto user = ReadAll(Path("tempPaster.wav"));
    // On the document's 8-bit scale these samples become 128 + 3 = 131 and 128 - 3 = 125, and they
    // land in front of the existing silence.
    WriteWav(Path("clip16.wav"), Format(1, 8000, 16), Bytes16({1000, -1000}));
    WriteWav(Path("d8.wav"), Format(1, 8000, 8), {128, 128});
    ASSERT_TRUE(doc.Open(Path("d8.wav")));
    ASSERT_TRUE(doc.PasteFile(0, 0, Path("clip16.wav")));
    EXPECT_EQ(ReadAll(doc.WorkFileName()), (std::vector<Byte>{131, 125, 128, 128}));
    EXPECT_EQ(ReadAll(Path("tempPaster.wav")), user);
    // Only the working copy is left in the work folder.
    EXPECT_EQ(FilesIn(WaveTempFolder), 1u);
}

TEST_F(WaveDocument, CopyCutAndTheClipboardFile)
{
    Open16({1, 2, 3, 4, 5});
    // The end frame is not included, so 1 to 3 copies samples 2 and 3.
    ASSERT_TRUE(doc.CopyToClipboard(1, 3));
    EXPECT_EQ(Samples16(DataOf(WaveClipboardFile)), (std::vector<int16_t>{2, 3}));
    // The clipboard is a complete WAV file with a 44-byte header, unlike the headerless working
    // copy.
    EXPECT_EQ(ReadAll(WaveClipboardFile).size(), 44u + 4u);
    EXPECT_FALSE(doc.Modified());
    // A cut replaces the earlier clipboard contents and then shortens the document.
    ASSERT_TRUE(doc.CutToClipboard(3, 5));
    EXPECT_EQ(Samples16(DataOf(WaveClipboardFile)), (std::vector<int16_t>{4, 5}));
    EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(doc.Modified());
}

TEST_F(WaveDocument, ConvertFormatConvertsTheWorkingCopy)
{
    Open16({1000, 3000, -1000, -3000}, 2);
    // Converting to the format the document already has returns false.
    EXPECT_FALSE(doc.ConvertFormat(Format(2, 44100, 16)));  // nothing to do
    ASSERT_TRUE(doc.ConvertFormat(Format(1, 44100, 8)));
    // Bits are reduced before the channels are joined: 1000 and 3000 become 3 and 11, whose
    // average 7 is byte 135. The negative pair gives 121 in the same way.
    EXPECT_EQ(ReadAll(doc.WorkFileName()), (std::vector<Byte>{135, 121}));
    EXPECT_EQ(doc.Info().Format.wBitsPerSample, 8);
    EXPECT_EQ(doc.Info().Format.nChannels, 1);
    EXPECT_EQ(doc.Info().Frames, 2u);
    EXPECT_EQ(FilesIn(WaveTempFolder), 1u);
}

TEST_F(WaveDocument, SaveWritesHeaderDataAndLoopsThatLibsndfileReads)
{
    Open16({10, -20, 30, -40, 50, -60}, 2);
    // SetLoop makes the first loop. The second is added by hand, with id 7 and end frame 3, to
    // check that the save writes more than one.
    doc.Info().SetLoop(0, 2);
    doc.Info().Loops.push_back(TSampleLoop{7, 0, 1, 3, 0, 0});
    doc.SetModified(true);
    int saved = 0;
    doc.OnSaved = [&] { ++saved; };
    const std::string out = Path("saved.wav");
    ASSERT_TRUE(doc.WriteTo(out));
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(doc.Modified());
    const auto bytes = ReadAll(out);
    // The parts are the header, 3 stereo frames of 4 bytes, the chunk header of the loops and its
    // body. A smpl body is 36 bytes plus 24 for each loop, so two loops take 84.
    ASSERT_EQ(bytes.size(), 44u + 12u + 8u + 84u);
    Cardinal riff, chunk;
    std::memcpy(&riff, bytes.data() + 4, 4);
    // The RIFF size leaves out the first 8 bytes of the file: 148 - 8 = 140.
    EXPECT_EQ(riff, 12u + 84u + 44u);
    // The loops follow directly on the data, at 44 + 12 = 56, with their size field 4 bytes later.
    EXPECT_EQ(std::string(bytes.begin() + 56, bytes.begin() + 60), "smpl");
    std::memcpy(&chunk, bytes.data() + 60, 4);
    EXPECT_EQ(chunk, 84u);
    TAudioFileInfo info;
    info.SetFilename(out);
    ASSERT_TRUE(info.Valid);
    ASSERT_EQ(info.Loops.size(), 2u);
    EXPECT_EQ(info.Loops[1].CuePointId, 7u);
    EXPECT_EQ(info.Loops[1].End, 3u);

    SF_INFO si{};
    SNDFILE* sf = sf_open(out.c_str(), SFM_READ, &si);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(si.channels, 2);
    EXPECT_EQ(si.samplerate, 44100);
    ASSERT_EQ(si.frames, 3);
    std::vector<short> got(6);
    // sf_read_short counts single samples, not frames, so 3 stereo frames are 6.
    EXPECT_EQ(sf_read_short(sf, got.data(), 6), 6);
    sf_close(sf);
    EXPECT_EQ(got, (std::vector<short>{10, -20, 30, -40, 50, -60}));
}

// A file whose data ends in a partial frame (here 21 bytes of 4-byte
// frames): the document holds the whole frames only, so every edit and the
// save keep whole frames.
TEST_F(WaveDocument, APartialLastFrameIsLeftOutOfTheDocument)
{
    // 21 bytes are five frames of 4 bytes and one byte over.
    ASSERT_TRUE(doc.Open(VORNA_TEST_DATA "/fuzz/wavedoc/partial-last-frame.wav"));
    ASSERT_EQ(doc.FrameBytes(), 4u);
    EXPECT_EQ(doc.FileBytes(), 20u);
    EXPECT_EQ(doc.Info().Frames, 5u);
    ASSERT_TRUE(doc.DeleteFrames(1, 2));
    ASSERT_TRUE(doc.InsertSilence(0, 3, true));
    ASSERT_TRUE(doc.PasteFile(2, 0, VORNA_TEST_DATA "/fuzz/wavedoc/partial-last-frame.wav"));
    EXPECT_EQ(doc.FileBytes() % doc.FrameBytes(), 0u);
    // Deleting leaves 4 frames, the silence makes 7 and the pasted clip adds its own 5 whole
    // frames: 12 frames, or 48 bytes.
    EXPECT_EQ(doc.Info().Frames, 12u);
    const std::string out = Path("whole.wav");
    ASSERT_TRUE(doc.WriteTo(out));
    TWaveFile again;
    ASSERT_TRUE(again.Open(out));
    EXPECT_EQ(again.FileBytes(), 48u);
    EXPECT_EQ(ReadAll(again.WorkFileName()), ReadAll(doc.WorkFileName()));
}

TEST_F(WaveDocument, ASaveKilledHalfWayLeavesTheOriginalWhole)
{
    // The document has to be long enough for the save to report progress above 0.3 before it is
    // done.
    std::vector<int16_t> s(40000, 1234);
    Open16(s);
    const std::string target = Path("keep.wav");
    WriteWav(target, Format(1, 44100, 16), Bytes16({7, 7, 7}));
    const auto before = ReadAll(target);
    // The save runs in a child process so that it can die in the middle while the test lives on.
    // The child works on its own copy of the document's memory.
    pid_t pid = ::fork();
    if (pid == 0) {
        struct Killer : TWaveProgress {
            void SetPosition(Single f) override
            {
                // _exit ends the process at once, without destructors, so nothing gets a chance to
                // tidy up. The status 9 tells this apart from a save that ran to its end, which
                // exits with 0.
                if (f > 0.3f) ::_exit(9);
            }
        };
        SetWaveProgressFactory([] { return std::make_unique<Killer>(); });
        doc.WriteTo(target);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9);
    // The old bytes must survive, so a save may not write straight over its target.
    EXPECT_EQ(ReadAll(target), before);
    // A failed save reports itself and changes nothing.
    doc.SetModified(true);
    EXPECT_FALSE(doc.WriteTo(Path("no/such/folder/x.wav")));
    EXPECT_FALSE(errors.empty());
    EXPECT_TRUE(doc.Modified());
}

TEST_F(WaveDocument, SaveModifiedAsksOnlyWhenChanged)
{
    Open16({1, 2});
    int asked = 0;
    // The lambda stands in for the message box and answers with cancel.
    WaveDialogs().YesNoCancel = [&](const std::string& t) {
        ++asked;
        EXPECT_EQ(t, "Save changes to \"" + Path("doc.wav") + "\" ?");
        return waCancel;
    };
    // True means the caller may go on, and an unchanged document gives it without asking. Cancel
    // gives false.
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(asked, 0);
    doc.SetModified(true);
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(asked, 1);
}

TEST_F(WaveDocument, ClosingRemovesTheWorkingCopy)
{
    std::string work;
    {
        // The inner scope ends the document's life, and its destructor must remove the working
        // copy but leave the opened file alone.
        TWaveFile d;
        WriteWav(Path("a.wav"), Format(1, 8000, 8), {1, 2});
        ASSERT_TRUE(d.Open(Path("a.wav")));
        work = d.WorkFileName();
        EXPECT_TRUE(std::filesystem::exists(work));
    }
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_TRUE(std::filesystem::exists(Path("a.wav")));
}

// The files other programs write: libsndfile puts a "LIST" chunk of its
// strings before the data and, as WAVEX, a WAVE_FORMAT_EXTENSIBLE format.
// The document opens them at their data, as libsndfile reads them.
TEST_F(WaveDocument, OpensListAndExtensibleFilesAsLibsndfileReadsThem)
{
    // Both kinds hold the same samples and differ in their headers.
    for (int major : {SF_FORMAT_WAV, SF_FORMAT_WAVEX}) {
        SCOPED_TRACE(major);
        const std::string path = Path(major == SF_FORMAT_WAV ? "list.wav" : "wavex.wav");
        SF_INFO info{};
        info.samplerate = 32000;
        info.channels = 2;
        info.format = major | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        sf_set_string(f, SF_STR_TITLE, "Written elsewhere");
        std::vector<short> v(2 * 777);
        // The values scatter over -30000 to 29999, which fits a short.
        for (size_t i = 0; i < v.size(); ++i) v[i] = short((i * 7919) % 60000 - 30000);
        ASSERT_EQ(sf_writef_short(f, v.data(), 777), 777);
        sf_close(f);
        TWaveFile d;
        ASSERT_TRUE(d.Open(path)) << d.Info().ErrorText;
        EXPECT_EQ(d.Info().Frames, 777u);
        EXPECT_EQ(d.Info().Format.nChannels, 2);
        // The extensible header must come out as the plain PCM tag, so code that looks at the tag
        // sees one kind of 16-bit file.
        EXPECT_EQ(d.Info().Format.wFormatTag, kWaveFormatPCM);
        EXPECT_EQ(d.Info().Format.nSamplesPerSec, 32000u);
        EXPECT_EQ(Samples16(ReadAll(d.WorkFileName())), std::vector<int16_t>(v.begin(), v.end()));
        // GetSample counts single samples across the channels: 5 is the right channel of frame 2.
        EXPECT_FLOAT_EQ(d.GetSample(5), v[5] / 32767.0f);
    }
}

// A save writes back what the editor does not use: libsndfile's LIST
// strings and an unknown chunk of odd size after the data, each on an even
// offset after the odd-sized 8-bit data and the loops.
TEST_F(WaveDocument, SaveKeepsTheChunksTheEditorDoesNotUse)
{
    const std::string path = Path("tagged.wav");
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_set_string(f, SF_STR_TITLE, "Written elsewhere");
    sf_set_string(f, SF_STR_ARTIST, "Somebody");
    // An odd number of 8-bit samples makes the data chunk odd in size, so a pad byte is needed
    // before the next chunk.
    std::vector<short> v(777);
    // Multiples of 256 survive the trip through 8 bits unchanged, which allows the exact
    // comparison further down.
    for (size_t i = 0; i < v.size(); ++i) v[i] = short(((i * 37) % 200 - 100) * 256);
    ASSERT_EQ(sf_writef_short(f, v.data(), 777), 777);
    sf_close(f);
    {
        std::vector<Byte> b = ReadAll(path);
        // This is a chunk with the id abcd, a little-endian size of 5, five bytes of text and a
        // pad byte that the size does not count.
        const char extra[] = {'a', 'b', 'c', 'd', 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0};
        b.insert(b.end(), extra, extra + sizeof extra);
        // The RIFF size has to grow with the file, or the added chunk would lie outside the RIFF
        // form.
        const Cardinal riffSize = Cardinal(b.size() - 8);
        std::memcpy(b.data() + 4, &riffSize, 4);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    TWaveFile d;
    ASSERT_TRUE(d.Open(path));
    d.Info().SetLoop(10, 100);
    d.SetModified(true);
    const std::string out = Path("out.wav");
    ASSERT_TRUE(d.WriteTo(out));

    const riff::TWaveLayout w = riff::ReadWaveLayoutOfFile(out);
    std::vector<std::string> ids;
    for (const riff::TChunk& c : w.Chunks) {
        ids.push_back(riff::ChunkIdText(c.Id));
        EXPECT_EQ(c.Offset % 2, 0u) << ids.back();
    }
    // The loops come right after the data, and the kept chunks follow in the order they had in the
    // source.
    const std::vector<std::string> expected{"fmt ", "data", "smpl", "LIST", "abcd"};
    EXPECT_EQ(ids, expected);
    const std::vector<Byte> bytes = ReadAll(out);
    Cardinal riffSize;
    std::memcpy(&riffSize, bytes.data() + 4, 4);
    EXPECT_EQ(riffSize, bytes.size() - 8);
    const riff::TChunk* abcd = w.Find("abcd");
    ASSERT_NE(abcd, nullptr);
    // The offset points at the chunk's body, so the five bytes there are the text without its pad.
    EXPECT_EQ(std::string(bytes.begin() + long(abcd->Offset), bytes.begin() + long(abcd->Offset) + 5), "hello");

    SF_INFO si{};
    SNDFILE* sf = sf_open(out.c_str(), SFM_READ, &si);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(si.frames, 777);
    ASSERT_NE(sf_get_string(sf, SF_STR_TITLE), nullptr);
    EXPECT_STREQ(sf_get_string(sf, SF_STR_TITLE), "Written elsewhere");
    ASSERT_NE(sf_get_string(sf, SF_STR_ARTIST), nullptr);
    EXPECT_STREQ(sf_get_string(sf, SF_STR_ARTIST), "Somebody");
    std::vector<short> got(777);
    EXPECT_EQ(sf_readf_short(sf, got.data(), 777), 777);
    sf_close(sf);
    EXPECT_EQ(got, v);
    TAudioFileInfo back;
    back.SetFilename(out);
    ASSERT_TRUE(back.Valid);
    ASSERT_EQ(back.Loops.size(), 1u);
    EXPECT_EQ(back.Loops[0].End, 100u);

    // Saving the saved file again gives the same bytes: nothing is doubled.
    TWaveFile again;
    ASSERT_TRUE(again.Open(out));
    again.SetModified(true);
    // The second save starts from a file that already has loops and kept chunks, so writing either
    // of them twice would change the bytes.
    ASSERT_TRUE(again.WriteTo(Path("again.wav")));
    EXPECT_EQ(ReadAll(Path("again.wav")), bytes);
}

TEST_F(WaveDocument, ASavedDocumentOpensAndSavesTheSameBytes)
{
    // A stereo 16-bit file of our own with a loop and a chunk the editor
    // does not use, and real files written elsewhere.
    std::vector<int16_t> s(2 * 500);
    // The values stay within -30000 to 29999, so the cast loses nothing.
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t((i * 911) % 60000 - 30000);
    WriteWav(Path("own.wav"), Format(2, 48000, 16), Bytes16(s));
    {
        std::vector<Byte> b = ReadAll(Path("own.wav"));
        // The size 3 is odd, so a pad byte follows the three letters.
        const char extra[] = {'z', 'z', 'z', 'z', 3, 0, 0, 0, 'a', 'b', 'c', 0};
        b.insert(b.end(), extra, extra + sizeof extra);
        const Cardinal riffSize = Cardinal(b.size() - 8);
        std::memcpy(b.data() + 4, &riffSize, 4);
        std::ofstream(Path("own.wav"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::vector<std::string> sources{Path("own.wav")};
    for (const char* real : {"/usr/share/sounds/alsa/Front_Center.wav", "/usr/share/sounds/sound-icons/cembalo-1.wav"})
        if (std::filesystem::exists(real)) sources.push_back(real);
    // The number gives each source its own pair of output files.
    int n = 0;
    for (const std::string& src : sources) {
        SCOPED_TRACE(src);
        const std::string first = Path("first" + std::to_string(n) + ".wav");
        const std::string second = Path("second" + std::to_string(n) + ".wav");
        ++n;
        {
            TWaveFile d;
            ASSERT_TRUE(d.Open(src));
            d.Info().SetLoop(3, 200);
            d.SetModified(true);
            ASSERT_TRUE(d.WriteTo(first));
        }
        // No loop is set this time, so it has to come from the first file. The first save may lay
        // the source out differently, which is why the two saves are compared with each other and
        // not with src.
        TWaveFile d;
        ASSERT_TRUE(d.Open(first));
        d.SetModified(true);
        ASSERT_TRUE(d.WriteTo(second));
        EXPECT_EQ(ReadAll(second), ReadAll(first));
    }
}
