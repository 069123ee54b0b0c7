/*
 * Runs the editor's commands on small wave files and compares the work file on disk with samples
 * worked out by hand. The first fixture opens a document, registers a view that records the
 * messages sent to it, and reads the result back. The second builds on it and calls the playback
 * renderer directly with blocks in memory, so positions, loop modes and rates can be checked
 * without a sound device. Ranges are given in frames, with the end not included. Commands report
 * through their return value whether they ran.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/enginetypes.h"
#include "waveeditor/editor/waveeditor.h"
#include "waveeditor/options.h"
#include "waveeditor/tests/wavetestfixture.h"

using namespace wavetest;

namespace {

// Records the message codes it receives and checks that each message carries the same pair of
// parameters, 11 and 12.
struct CountingView : TWaveView {
    std::vector<Integer> Codes;
    void WaveMessage(Integer Msg, Integer WParam, Integer LParam) override
    {
        EXPECT_EQ(WParam, 11);
        EXPECT_EQ(LParam, 12);
        Codes.push_back(Msg);
    }
};

}  // namespace

class WaveCommands : public WaveTest {
protected:
    void SetUp() override
    {
        WaveTest::SetUp();
        VWaveOptionsModuleStartup();
    }
    void TearDown() override
    {
        // The page goes before the options module shuts down and while the view is still alive;
        // view is declared after editor and would otherwise be destroyed first.
        editor.reset();
        VWaveOptionsModuleShutdown();
        WaveTest::TearDown();
    }
    // Replaces the document with a fresh one, so a test can call it repeatedly. Codes collected
    // while opening are dropped, which leaves those of the command under test.
    void Open16(const std::vector<int16_t>& s, Word channels = 1, Cardinal rate = 44100)
    {
        editor = std::make_unique<TWaveEditor>();
        editor->RegisterView(&view);
        WriteWav(Path("doc.wav"), Format(channels, rate, 16), Bytes16(s));
        ASSERT_TRUE(editor->WaveFile().Open(Path("doc.wav")));
        view.Codes.clear();
    }
    // Reads the work file itself, so a change that had not reached the disk would fail the
    // comparison.
    std::vector<int16_t> Work() { return Samples16(ReadAll(editor->WaveFile().WorkFileName())); }
    std::unique_ptr<TWaveEditor> editor;
    CountingView view;
};

TEST_F(WaveCommands, SampleCommandsOnMonoData)
{
    struct Case {
        const char* Name;
        std::vector<int16_t> In;
        std::function<bool(TWaveEditor&)> Run;
        // The expected return value, which must also equal the document's modified flag
        // afterwards.
        bool Done;
        std::vector<int16_t> Out;
    };
    // Where a command takes two amounts, mono uses the first, so the 9.0 in the first case has no
    // effect. Doubling 20000 gives 40000, which is held at 32767. A quantize step of 0.25 is 8192
    // in 16-bit steps: 2000 rounds to 0 and 10000 to 8192. A fade from 1 to 0 over 4 frames uses
    // 1, 0.75, 0.5 and 0.25, so the end value itself is not reached inside the range. Inserted
    // silence is as long as the selection, 2 frames for 1..3, placed at its start or its end.
    const std::vector<Case> cases = {
        {"scale", {1000, 2000, -3000, 4000}, [](TWaveEditor& e) { return e.ScaleRange(1, 3, 0.5f, 9.0f); }, true,
         {1000, 1000, -1500, 4000}},
        {"scale by 1 still runs on mono", {1000}, [](TWaveEditor& e) { return e.ScaleRange(0, 1, 1.0f, 1.0f); },
         true, {1000}},
        {"scale clips at full scale", {20000, -20000}, [](TWaveEditor& e) { return e.ScaleRange(0, 2, 2.0f, 1); },
         true, {32767, -32768}},
        {"quantize", {2000, 10000, -10000}, [](TWaveEditor& e) { return e.QuantizeRange(0, 3, 0.25f, 1); }, true,
         {0, 8192, -8192}},
        {"quantize step 0 does nothing", {2000, 10000},
         [](TWaveEditor& e) { return e.QuantizeRange(0, 2, 0.0f, 0.0f); }, false, {2000, 10000}},
        {"invert", {1000, -2000, 0}, [](TWaveEditor& e) { return e.InvertRange(0, 3); }, true, {-1000, 2000, 0}},
        {"fade out", {10000, 10000, 10000, 10000, 10000},
         [](TWaveEditor& e) { return e.ApplyFade(0, 4, 1.0f, 0.0f, 1.0f, 0.0f); }, true,
         {10000, 7500, 5000, 2500, 10000}},
        {"fade in", {10000, 10000, 10000, 10000},
         [](TWaveEditor& e) { return e.ApplyFade(0, 4, 0.0f, 1.0f, 0.0f, 1.0f); }, true, {0, 2500, 5000, 7500}},
        {"fade 50 to 100 %", {10000, 10000}, [](TWaveEditor& e) { return e.ApplyFade(0, 2, 0.5f, 1.0f, 0, 0); },
         true, {0, 2500}},
        {"reverse even", {1, 2, 3, 4}, [](TWaveEditor& e) { return e.ReverseRange(0, 4); }, true, {4, 3, 2, 1}},
        {"reverse odd", {1, 2, 3, 9}, [](TWaveEditor& e) { return e.ReverseRange(0, 3); }, true, {3, 2, 1, 9}},
        {"trim", {0, 0, 5, 0, 7, 0, 0}, [](TWaveEditor& e) { return e.TrimSilence(); }, true, {5, 0, 7}},
        {"trim silent mono empties", {0, 0, 0}, [](TWaveEditor& e) { return e.TrimSilence(); }, true, {}},
        {"silence", {1, 2, 3, 4}, [](TWaveEditor& e) { return e.SilenceRange(1, 3); }, true, {1, 0, 0, 4}},
        {"insert silence before", {1, 2, 3}, [](TWaveEditor& e) { return e.InsertSilence(1, 3, true); }, true,
         {1, 0, 0, 2, 3}},
        {"insert silence after", {1, 2, 3}, [](TWaveEditor& e) { return e.InsertSilence(1, 3, false); }, true,
         {1, 2, 3, 0, 0}},
        {"delete", {1, 2, 3}, [](TWaveEditor& e) { return e.DeleteRange(0, 2); }, true, {3}},
        {"crop", {1, 2, 3, 4}, [](TWaveEditor& e) { return e.CropRange(1, 3); }, true, {2, 3}},
    };
    for (const auto& c : cases) {
        Open16(c.In);
        EXPECT_EQ(c.Run(*editor), c.Done) << c.Name;
        EXPECT_EQ(Work(), c.Out) << c.Name;
        EXPECT_EQ(editor->WaveFile().Modified(), c.Done) << c.Name;
        if (c.Done) {
            EXPECT_FALSE(view.Codes.empty()) << c.Name;
        }
    }
}

// A selection from 2 to 2 has no frames. These commands must return false and leave both the
// samples and the modified flag alone.
TEST_F(WaveCommands, EmptySelectionsChangeNothing)
{
    const std::vector<std::pair<const char*, std::function<bool(TWaveEditor&)>>> cases = {
        {"scale", [](TWaveEditor& e) { return e.ScaleRange(2, 2, 0.5f, 0.5f); }},
        {"quantize", [](TWaveEditor& e) { return e.QuantizeRange(2, 2, 0.5f, 0.5f); }},
        {"noise", [](TWaveEditor& e) { return e.AddNoise(2, 2, 0.5f, 0.5f); }},
        {"invert", [](TWaveEditor& e) { return e.InvertRange(2, 2); }},
        {"normalize", [](TWaveEditor& e) { return e.NormalizeRange(2, 2); }},
        {"fade", [](TWaveEditor& e) { return e.ApplyFade(2, 2, 0, 1, 0, 1); }},
        {"reverse", [](TWaveEditor& e) { return e.ReverseRange(2, 2); }},
        {"silence", [](TWaveEditor& e) { return e.SilenceRange(2, 2); }},
        {"insert silence", [](TWaveEditor& e) { return e.InsertSilence(2, 2, true); }},
    };
    for (const auto& [name, run] : cases) {
        Open16({1, 2, 3, 4});
        EXPECT_FALSE(run(*editor)) << name;
        EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 3, 4})) << name;
        EXPECT_FALSE(editor->WaveFile().Modified()) << name;
    }
}

TEST_F(WaveCommands, StereoCommandsTreatTheChannelsApart)
{
    Open16({2000, 2000, 4000, -4000}, 2);
    EXPECT_FALSE(editor->ScaleRange(0, 2, 1.0f, 1.0f));  // both 1.0: nothing
    EXPECT_FALSE(editor->WaveFile().Modified());
    // The first factor is for the left channel and the second for the right, so only the left
    // samples are halved.
    ASSERT_TRUE(editor->ScaleRange(0, 2, 0.5f, 1.0f));
    EXPECT_EQ(Work(), (std::vector<int16_t>{1000, 2000, 2000, -4000}));

    // Left peak 0.5, right peak 0.25: both end at full scale.
    Open16({16384, 8192, -8192, -4096}, 2);
    // Each channel gets its own gain: 2 on the left and 4 on the right. 16384 x 2 and 8192 x 4
    // both reach 32768, which is held at 32767, while -8192 x 2 and -4096 x 4 both give -16384.
    ASSERT_TRUE(editor->NormalizeRange(0, 2));
    const auto n = Work();
    EXPECT_EQ(n[0], 32767);
    EXPECT_EQ(n[1], 32767);
    EXPECT_NEAR(n[2], -16384, 1);
    EXPECT_NEAR(n[3], -16384, 1);

    // Reverse keeps a frame's channels together, over several chunks.
    std::vector<int16_t> s;
    // An odd number of frames leaves frame 1500 in the middle, where it must stay. The opposite
    // signs would reveal swapped channels.
    for (int i = 0; i < 3001; ++i) s.insert(s.end(), {int16_t(i), int16_t(-i)});
    Open16(s, 2);
    ASSERT_TRUE(editor->ReverseRange(0, 3001));
    const auto r = Work();
    for (int i = 0; i < 3001; ++i) {
        ASSERT_EQ(r[2 * i], 3000 - i);
        ASSERT_EQ(r[2 * i + 1], -(3000 - i));
    }

    // An entirely silent stereo file is left as it is by Trim.
    Open16({0, 0, 0, 0}, 2);
    EXPECT_TRUE(editor->TrimSilence());
    EXPECT_EQ(Work().size(), 4u);
    Open16({0, 0, 0, 3, 0, 0}, 2);
    EXPECT_TRUE(editor->TrimSilence());
    // A frame is kept when either channel sounds, so (0, 3) stays whole even though its left
    // sample is zero.
    EXPECT_EQ(Work(), (std::vector<int16_t>{0, 3}));
}

TEST_F(WaveCommands, NoiseStaysWithinItsAmplitudeAndSilenceNormalizesToSilence)
{
    Open16(std::vector<int16_t>(3000, 0));
    // The peak is 0 here, so there is no level to scale from; the command still succeeds and the
    // samples stay zero.
    ASSERT_TRUE(editor->NormalizeRange(0, 3000));
    for (int16_t v : Work()) ASSERT_EQ(v, 0);
    ASSERT_TRUE(editor->AddNoise(0, 3000, 0.1f, 0.1f));
    bool nonZero = false;
    for (int16_t v : Work()) {
        // An amplitude of 0.1 is 3276.8 in 16-bit steps, rounded up to 3277.
        ASSERT_LE(std::abs(v), 3277);
        nonZero |= v != 0;
    }
    EXPECT_TRUE(nonZero);
}

// The sample commands work on one or two channels; with four they return false before anything is
// written.
TEST_F(WaveCommands, OtherChannelCountsAreRefused)
{
    editor = std::make_unique<TWaveEditor>();
    WriteWav(Path("q.wav"), Format(4, 44100, 16), Bytes16({1, 2, 3, 4}));
    ASSERT_TRUE(editor->WaveFile().Open(Path("q.wav")));
    EXPECT_FALSE(editor->ScaleRange(0, 1, 0.5f, 0.5f));
    EXPECT_FALSE(editor->InvertRange(0, 1));
    EXPECT_FALSE(editor->TrimSilence());
    EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST_F(WaveCommands, ClipboardCommandsAndMarkLoop)
{
    Open16({1, 2, 3, 4});
    EXPECT_FALSE(editor->Paste(0, 0));  // no clipboard yet
    ASSERT_TRUE(editor->CopyRange(0, 2));
    // An empty selection inserts the clipboard at that point.
    ASSERT_TRUE(editor->Paste(0, 0));
    EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 1, 2, 3, 4}));
    // Cutting also replaces the clipboard, which now holds 3 and 4 for the next paste.
    ASSERT_TRUE(editor->CutRange(4, 6));
    EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 1, 2}));
    // With a selection, paste mixes instead of inserting, averaging old and new samples. The mix
    // runs for the clipboard's length of two frames, past the one-frame selection, and the
    // document does not grow.
    ASSERT_TRUE(editor->Paste(1, 2));
    EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 2, 2}));  // (2+3)/2 halves to even, (1+4)/2 -> 2
    editor->SetLoopStart(1);
    editor->SetLoopEnd(3);
    ASSERT_TRUE(editor->MarkLoop());
    // The loop is checked by writing the document out and reading the file's information back, so
    // it has to survive in the file and not just in the editor.
    ASSERT_TRUE(editor->WaveFile().WriteTo(Path("looped.wav")));
    TAudioFileInfo info;
    info.SetFilename(Path("looped.wav"));
    ASSERT_EQ(info.Loops.size(), 1u);
    EXPECT_EQ(info.Loops[0].Start, 1u);
    EXPECT_EQ(info.Loops[0].End, 3u);
}

TEST_F(WaveCommands, FadeAndFormatDialogsDriveTheirCommands)
{
    Open16({10000, 10000});
    EXPECT_FALSE(editor->FadeRange(0, 2));  // no dialog, nothing done
    // The dialog is a replaceable function that fills in the four levels by reference; returning
    // true accepts them. From 0 to 1 over two frames the factors are 0 and 0.5.
    WaveDialogs().Fade = [](Single& ls, Single& le, Single& rs, Single& re) {
        ls = rs = 0.0f;
        le = re = 1.0f;
        return true;
    };
    ASSERT_TRUE(editor->FadeRange(0, 2));
    EXPECT_EQ(Work(), (std::vector<int16_t>{0, 5000}));
    // The dialog receives the document's current format and changes it in place. Going from mono
    // to stereo copies each sample to both channels.
    WaveDialogs().ConvertFormat = [](TWaveFormat& f) {
        EXPECT_EQ(f.wBitsPerSample, 16);
        f = Format(2, 44100, 16);
        return true;
    };
    ASSERT_TRUE(editor->ConvertFormat());
    EXPECT_EQ(Work(), (std::vector<int16_t>{0, 0, 5000, 5000}));
}

TEST_F(WaveCommands, ALongCommandCannotBeEnteredAgain)
{
    // Long enough for the command to report progress at least once, which the check for an empty
    // result list relies on.
    Open16(std::vector<int16_t>(20000, 1000));
    struct Reenter : TWaveProgress {
        TWaveEditor* E;
        std::vector<bool>* Results;
        // Called in the middle of the inversion. It tries another command, closing, saving and
        // playing; each attempt must be refused, so only false values are collected.
        void SetPosition(Single) override
        {
            Results->push_back(E->ScaleRange(0, 10, 0.5f, 0.5f));
            Results->push_back(E->CanClose());
            Results->push_back(E->WaveFile().Save());
            E->SetPlaying(true);
            Results->push_back(E->Playing());
        }
    };
    std::vector<bool> results;
    SetWaveProgressFactory([&] {
        auto r = std::make_unique<Reenter>();
        r->E = editor.get();
        r->Results = &results;
        return r;
    });
    ASSERT_TRUE(editor->InvertRange(0, 20000));
    // The factory refers to the local results and must be dropped before they go out of scope.
    SetWaveProgressFactory(nullptr);
    ASSERT_FALSE(results.empty());
    for (bool b : results) EXPECT_FALSE(b);
    for (int16_t v : Work()) ASSERT_EQ(v, -1000);  // only the inversion ran
    EXPECT_TRUE(editor->CanClose());
}

// ---- playback, driven with engine blocks directly ----------------------------

namespace {

// A stereo output block with its storage. The block points into Data and Fmt, so the Out must
// outlive it and Data must not be resized while it is in use.
struct Out {
    TWaveFormat Fmt;
    std::vector<Single> Data;
    explicit Out(Cardinal rate, size_t frames) : Fmt(Format(2, rate, 16)), Data(frames * 2, 0.0f) {}
    TSoundEngineAudioBlock Block() { return TSoundEngineAudioBlock{Data.data(), Integer(Data.size()), 0, &Fmt, 0}; }
};

}  // namespace

class WavePlayback : public WaveCommands {
protected:
    // Renders into a silent block and returns the left channel. Playback moves on with each call,
    // so successive calls continue from one another.
    std::vector<Single> Render(size_t frames, Cardinal rate = 44100)
    {
        Out o(rate, frames);
        auto b = o.Block();
        editor->RenderPlayback(b);
        std::vector<Single> left;
        for (size_t i = 0; i < frames; ++i) left.push_back(o.Data[2 * i]);
        return left;
    }
};

TEST_F(WavePlayback, LoopModesFollowTheSelection)
{
    // Frame i holds i x 4096: the engine scale gives i.
    std::vector<int16_t> s;
    // A sample of 4096 renders as 1.0, so frame i, which holds i x 2048, renders as i / 2. Frame 5
    // gives 2.5.
    for (int i = 0; i < 8; ++i) s.push_back(int16_t(i * 4096 / 2));
    Open16(s);
    VWaveOptions->PlayInterpolation = 2;
    struct Case {
        TWaveLoopMode Mode;
        double Position;
        std::vector<Single> Expect;
        bool Ends;
    };
    // The selection is [2, 4). Normal mode ignores it: from 5 it plays frames 5, 6 and 7, then
    // silence. Loop once skips from 0 straight to frame 2 and ends after frame 3. Looped mode
    // plays into the selection when it starts before it, giving frames 0, 1, 2, 3, 2, 3, 2; from 6
    // it plays that one frame and then jumps to 2.
    const std::vector<Case> cases = {
        {lmNormal, 5, {2.5f, 3.0f, 3.5f, 0, 0}, true},
        {lmNormal, 8, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}, false},  // at the end: starts from 0
        {lmLoopOnce, 0, {1.0f, 1.5f, 0, 0, 0}, true},           // [2, 4)
        {lmLooped, 0, {0.0f, 0.5f, 1.0f, 1.5f, 1.0f, 1.5f, 1.0f}, false},
        {lmLooped, 6, {3.0f, 1.0f, 1.5f, 1.0f}, false},  // after the selection: jumps to its start
    };
    for (const auto& c : cases) {
        editor->SetLoopStart(2);
        editor->SetLoopEnd(4);
        editor->SetLoopMode(c.Mode);
        editor->SetPlayPosition(c.Position);
        int stops = 0;
        editor->OnPlayStop = [&] { ++stops; };
        editor->SetPlaying(true);
        ASSERT_TRUE(editor->PlaybackRunning());
        EXPECT_EQ(Render(c.Expect.size()), c.Expect) << int(c.Mode) << " from " << c.Position;
        EXPECT_EQ(editor->PlaybackFinished(), c.Ends);
        // Rendering raises the finished flag and the poll passes it on to the callback, so a
        // playback still looping must leave the count at 0.
        editor->PollPlayback();
        EXPECT_EQ(stops, c.Ends ? 1 : 0);
        // Looped cases never finish by themselves and have to be stopped before the next case sets
        // its position.
        editor->Stop();
        EXPECT_FALSE(editor->PlaybackRunning());
    }
}

TEST_F(WavePlayback, RatesInterpolationsPauseAndRewind)
{
    std::vector<int16_t> s;
    for (int i = 0; i < 10; ++i) s.insert(s.end(), {int16_t(i * 4096), int16_t(-i * 4096 / 2)});
    Open16(s, 2, 22050);
    editor->SetPlaying(true);
    // A 22050 Hz file on a 44100 Hz output: half a frame per output frame.
    Out o(44100, 4);
    auto b = o.Block();
    editor->RenderPlayback(b);
    EXPECT_EQ(o.Data, (std::vector<Single>{0, 0, 0.5f, -0.25f, 1, -0.5f, 1.5f, -0.75f}));
    // Four output frames of half a file frame each move the position by 2.
    EXPECT_DOUBLE_EQ(editor->PlayPosition(), 2.0);
    // On a 22050 output, whole frames.
    EXPECT_EQ(Render(2, 22050), (std::vector<Single>{2, 3}));
    // Mode 0 adds the nearest frame into the block.
    VWaveOptions->PlayInterpolation = 0;
    Out add(44100, 2);
    // Filled with 10 to show that the old contents are kept: the left gives 10 + 4 = 14 and the
    // right 10 - 2 = 8.
    add.Data.assign(4, 10.0f);
    b = add.Block();
    editor->RenderPlayback(b);
    EXPECT_EQ(add.Data, (std::vector<Single>{14, 8, 14, 8}));  // 4, 4.5 -> 4 (halves to even)
    // Cubic passes through the frames themselves.
    VWaveOptions->PlayInterpolation = 3;
    editor->SetPlayPosition(3);
    EXPECT_EQ(Render(2, 22050), (std::vector<Single>{3, 4}));
    // Paused: silence, the position stays.
    editor->TogglePause();
    EXPECT_EQ(Render(3), (std::vector<Single>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(editor->PlayPosition(), 5.0);
    editor->TogglePause();
    // Rewind at frame 0 stays at 0.
    VWaveOptions->PlayInterpolation = 2;
    editor->SetPlayPosition(0);
    editor->SetRewind(true);
    EXPECT_EQ(Render(3), (std::vector<Single>{0, 0, 0}));
    EXPECT_EQ(editor->PlayPosition(), 0.0);
    editor->SetRewind(false);
    editor->SetFastForward(true);
    Render(1, 22050);
    // At equal rates a single output frame moves the position by 8 instead of 1.
    EXPECT_EQ(editor->PlayPosition(), 8.0);
}

TEST_F(WavePlayback, PlaybackAndRecordingExcludeEachOther)
{
    Open16({1, 2, 3});
    editor->SetPlaying(true);
    EXPECT_FALSE(editor->CanEdit());
    EXPECT_FALSE(editor->ScaleRange(0, 3, 0.5f, 0.5f));
    editor->SetRecording(true);
    // The refused start leaves recording off and reports one error, while playback goes on until
    // Stop.
    EXPECT_FALSE(editor->Recording());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot start recording during playback .");
    editor->Stop();
    EXPECT_TRUE(editor->CanEdit());
    // No engine client: recording opens no files; answering No to the
    // question leaves the audio but marks the document.
    answer = false;
    editor->SetRecording(true);
    EXPECT_TRUE(editor->Recording());
    editor->SetPlaying(true);
    EXPECT_FALSE(editor->Playing());
    EXPECT_EQ(errors.back(), "Cannot start playback during recording .");
    // Stop ends a recording as well as playback, and for a recording it asks the question checked
    // next.
    editor->Stop();
    EXPECT_EQ(questions, (std::vector<std::string>{"Recording OK ?"}));
    EXPECT_EQ(Work(), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(editor->WaveFile().Modified());
}
