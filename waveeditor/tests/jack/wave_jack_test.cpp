// A wave editor page played and recorded through a running JACK server:
// playback reaches a capturing client with the document's samples in each
// loop mode, at the file's rate and at another one, and what a client plays
// is recorded and merged at the selection start. Skips without a server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/recorders/audioinrecorder.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackprobe.h"
#include "waveeditor/editor/enginelink.h"
#include "waveeditor/editor/waveeditor.h"
#include "waveeditor/options.h"
#include "waveeditor/tests/wavetestfiles.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;
using jacktest::WaitFor;
using namespace wavetest;

// Shared setup for the tests against a live server. A test makes its probes, calls Connect, picks
// a device, opens a document into fEditor and joins it to fClient's engine through fLink. The link
// is handed a plain pointer to the page, so the page has to be removed from the link before
// fEditor is replaced or reset.
class WaveJack : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set";
        // This probe only finds out whether the server answers. It goes away when SetUp returns,
        // so it is not among the clients listed by a later Connect.
        JackProbe probe(jacktest::UniqueName("vornawprobe"), JackProbe::MidiCapture, 1);
        if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
        InstallSystemSoundDrivers();
        InitWaveWorkPaths(AppDir);
        VWaveOptionsModuleStartup();
        // Ending a recording asks a question; answering yes for the user lets the recorded audio
        // be merged with nobody present.
        SetConfirmationHandler([](const std::string&) { return true; });
    }
    // The engine lists the server's clients when it starts: the probes are
    // made first.
    void Connect() { ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0); }
    // Runs after a skip or a failed assertion too, so the link, the page and the engine may not
    // exist yet.
    void TearDown() override
    {
        // The link lets go of the page before either goes away.
        if (fLink && fEditor) fLink->Remove(fEditor.get());
        fLink.reset();
        fEditor.reset();
        if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
        SetConfirmationHandler(nullptr);
        VWaveOptionsModuleShutdown();
        EngineTest::TearDown();
    }
    // Null when the engine runs on another kind of audio driver; callers check before they use the
    // device lists.
    TKQWindowsMMDriver* WaveDriver() { return dynamic_cast<TKQWindowsMMDriver*>(SoundEngine()->AudioDriver()); }
    // A stereo document whose frame i holds (v, -v) with v = 8 (i + 1).
    void OpenRamp(Cardinal frames, Cardinal rate)
    {
        std::vector<int16_t> s;
        // The value starts at 8 rather than 0, so no frame of the ramp can be mistaken for
        // silence. Neighbours lie 8 steps apart, far more than the matching tolerance of 1. The
        // ramp fits 16 bits up to 4095 frames (8 x 4095 = 32760).
        for (Cardinal i = 0; i < frames; ++i) s.insert(s.end(), {int16_t(8 * (i + 1)), int16_t(-8 * int(i + 1))});
        const std::string name = SystemDir + "ramp.wav";
        WriteWav(name, Format(2, rate, 16), Bytes16(s));
        fEditor = std::make_unique<TWaveEditor>();
        ASSERT_TRUE(fEditor->WaveFile().Open(name));
    }
    // The engine names a server client "JACK: " plus the client's name. Returns false when the
    // wave driver or that device is missing, and otherwise sets buffer sizes for the chosen
    // device.
    bool SelectOutput(const std::string& name)
    {
        if (WaveDriver() == nullptr) return false;
        TMMAudioOutDevices* out = WaveDriver()->OutputList();
        if (!out->SelectOnly("JACK: " + name)) return false;
        out->SetBufferLength(4096);
        out->SetBufferCount(8);
        out->SetLatencyBuffers(6);
        return true;
    }
    // Captured frames in 16-bit steps (left only; the right is checked to
    // be its negative).
    static std::vector<int> Captured(const JackProbe& cap, bool& channelsAgree)
    {
        std::vector<int> v;
        channelsAgree = true;
        for (size_t k = 0; k < cap.Frames(); ++k) {
            const int l = int(std::lrint(cap.Left()[k] * 32768.0));
            const int r = int(std::lrint(cap.Right()[k] * 32768.0));
            // The two channels are rounded separately, so their sum may be off by one step.
            if (std::abs(l + r) > 1) channelsAgree = false;
            v.push_back(l);
        }
        return v;
    }

    TSoundEngineClient fClient;
    std::unique_ptr<TWaveEditor> fEditor;
    std::unique_ptr<TWaveEngineLink> fLink;
};

// Counts the captured frames that continue Expected from where the last one
// matched; after a miss (a skipped server cycle) the place is found again.
size_t MatchRun(const std::vector<int>& got, const std::vector<int>& expect, bool periodic)
{
    size_t matched = 0, at = 0;
    bool placed = false;
    for (size_t k = 0; k < got.size(); ++k) {
        if (got[k] == 0) continue;
        if (placed) {
            // With periodic set, the index after the last is 0 again: in a period of 600 values,
            // 599 is followed by 0. Without it, running off the end leads to a new search.
            size_t next = periodic ? (at + 1) % expect.size() : at + 1;
            if (next < expect.size() && std::abs(got[k] - expect[next]) <= 1) {
                at = next;
                ++matched;
                continue;
            }
        }
        placed = false;
        // Takes the first value within one step. It can pick the wrong one of two equal values,
        // for example 1200, which the half-rate period holds at 298 and at 599; the next frame
        // then misses and the place is searched once more.
        for (size_t j = 0; j < expect.size(); ++j)
            if (std::abs(got[k] - expect[j]) <= 1) {
                at = j;
                placed = true;
                ++matched;
                break;
            }
    }
    return matched;
}

}  // namespace

TEST_F(WaveJack, LoopedPlaybackAtTheFilesRateAndAtAnother)
{
    const std::string names[2] = {jacktest::UniqueName("vornawcap1"), jacktest::UniqueName("vornawcap2")};
    JackProbe caps[2] = {{names[0], JackProbe::AudioCapture, 44100 * 6}, {names[1], JackProbe::AudioCapture, 44100 * 6}};
    ASSERT_TRUE(caps[0].Ok() && caps[1].Ok());
    Connect();
    for (int n = 0; n < 2; ++n) {
        const Cardinal rate = n == 0 ? 44100 : 22050;
        JackProbe* cap = &caps[n];
        ASSERT_TRUE(SelectOutput(names[n]));
        OpenRamp(300, rate);
        fLink = std::make_unique<TWaveEngineLink>(&fClient);
        ASSERT_TRUE(fLink->Add(fEditor.get()));
        fEditor->SetLoopStart(0);
        fEditor->SetLoopEnd(300);
        fEditor->SetLoopMode(lmLooped);
        // Mode 2 interpolates linearly between frames, which is what the expected values below are
        // computed with.
        VWaveOptions->PlayInterpolation = 2;
        fEditor->SetPlaying(true);
        // Armed before the link becomes active, so that the capture is already running when the
        // page starts to sound.
        cap->Arm();
        fLink->SetActive(true);
        // Two seconds at 44100 Hz hold many passes of the 300-frame loop, so the wrap from its end
        // to its start is tested again and again.
        ASSERT_TRUE(WaitFor([&] { return cap->Frames() >= 44100 * 2; }, 20s)) << cap->Frames();
        fLink->SetActive(false);
        fEditor->Stop();
        // What the document sounds like on a 44100 Hz output, one period.
        std::vector<int> expect;
        // Document frames per output frame: 1 for the 44100 Hz file, giving 300 expected values,
        // and 0.5 for the 22050 Hz file, giving 600. At x = 0.5 the value lies halfway between 8
        // and 16, which is 12; at x = 299.5 it lies halfway between 2400 and silence, which is
        // 1200.
        const double step = double(rate) / 44100.0;
        for (double x = 0; x < 300; x += step) {
            const size_t i = size_t(x);
            const double u = x - double(i);
            // past the last frame the window holds silence
            const double a = 8.0 * (i + 1), b = i + 1 < 300 ? 8.0 * (i + 2) : 0.0;
            expect.push_back(int(std::lrint(a + (b - a) * u)));
        }
        bool agree = false;
        const auto got = Captured(*cap, agree);
        EXPECT_TRUE(agree) << rate;
        size_t sounding = 0;
        for (int g : got) sounding += g != 0;
        // Without a floor on the sounding frames, the nine-tenths check below could pass on a
        // nearly silent capture.
        ASSERT_GT(sounding, 44100u) << rate;
        // One tenth is left for frames spoilt when the server skips a cycle.
        EXPECT_GE(MatchRun(got, expect, true), sounding * 9 / 10) << rate;
        // The next pass replaces fEditor, so the link must let go of this page first.
        fLink->Remove(fEditor.get());
        fLink.reset();
    }
}

TEST_F(WaveJack, NormalAndLoopOncePlayTheirFramesOnceThenStop)
{
    struct Case {
        TWaveLoopMode Mode;
        Cardinal From, To;
    };
    const std::string names[2] = {jacktest::UniqueName("vornawonce1"), jacktest::UniqueName("vornawonce2")};
    JackProbe caps[2] = {{names[0], JackProbe::AudioCapture, 44100 * 3}, {names[1], JackProbe::AudioCapture, 44100 * 3}};
    ASSERT_TRUE(caps[0].Ok() && caps[1].Ok());
    Connect();
    // Both cases set the selection to 500..900. Normal mode ignores it and plays all 2000 frames;
    // loop once plays 500 up to but not including 900, that is 400 frames with left values from
    // 4008 to 7200.
    const Case cases[2] = {Case{lmNormal, 0, 2000}, Case{lmLoopOnce, 500, 900}};
    for (int n = 0; n < 2; ++n) {
        const Case& c = cases[n];
        JackProbe* cap = &caps[n];
        ASSERT_TRUE(SelectOutput(names[n]));
        OpenRamp(2000, 44100);
        fLink = std::make_unique<TWaveEngineLink>(&fClient);
        ASSERT_TRUE(fLink->Add(fEditor.get()));
        fEditor->SetLoopStart(500);
        fEditor->SetLoopEnd(900);
        fEditor->SetLoopMode(c.Mode);
        int stops = 0;
        fEditor->OnPlayStop = [&] { ++stops; };
        fEditor->SetPlaying(true);
        cap->Arm();
        fLink->SetActive(true);
        ASSERT_TRUE(WaitFor([&] { return fEditor->PlaybackFinished(); }, 20s));
        // A full second is captured although the longest case lasts about 45 ms, so frames played
        // after the end would show up in the count.
        ASSERT_TRUE(WaitFor([&] { return cap->Frames() >= 44100; }, 20s));
        fLink->SetActive(false);
        // The end of playback is seen first through PlaybackFinished; the stop callback is counted
        // after the page has been polled.
        fEditor->PollPlayback();
        EXPECT_EQ(stops, 1);
        std::vector<int> expect;
        for (Cardinal i = c.From; i < c.To; ++i) expect.push_back(int(8 * (i + 1)));
        bool agree = false;
        const auto got = Captured(*cap, agree);
        EXPECT_TRUE(agree);
        size_t sounding = 0;
        for (int g : got) sounding += g != 0;
        // Each frame of the range once, nothing else.
        EXPECT_LE(sounding, expect.size());
        EXPECT_GE(sounding, expect.size() * 9 / 10);
        // Every sounding frame must be an expected value. Together with the upper limit on their
        // number, this rules out a second pass, which MatchRun alone would accept.
        EXPECT_EQ(MatchRun(got, expect, false), sounding);
        fLink->Remove(fEditor.get());
        fLink.reset();
    }
}

TEST_F(WaveJack, ARecordingIsInsertedAtTheSelectionStart)
{
    const std::string name = jacktest::UniqueName("vornawsrc");
    JackProbe src(name, JackProbe::AudioSource, 1);
    ASSERT_TRUE(src.Ok());
    Connect();
    ASSERT_NE(WaveDriver(), nullptr);
    TMMAudioInDevices* in = WaveDriver()->InputList();
    ASSERT_TRUE(in->SelectOnly("JACK: " + name));
    in->SetFormat(2, 44100, 16);
    // The port tables are rebuilt after the input has been chosen and given its format, because
    // recording takes its inputs from them.
    SoundEngine()->BuildPortTables();
    // 1000 stereo frames of constant 100, so the old audio is easy to tell from the recorded sine
    // on either side of the insertion.
    std::vector<int16_t> s(2 * 1000, 100);
    WriteWav(SystemDir + "doc.wav", Format(2, 44100, 16), Bytes16(s));
    fEditor = std::make_unique<TWaveEditor>();
    ASSERT_TRUE(fEditor->WaveFile().Open(SystemDir + "doc.wav"));
    fLink = std::make_unique<TWaveEngineLink>(&fClient);
    ASSERT_TRUE(fLink->Add(fEditor.get()));
    fLink->SetActive(true);
    ASSERT_NE(fClient.PortTables->AudioIn, nullptr);
    ASSERT_GE(fClient.PortTables->AudioIn->Count, 1);
    VWaveOptions->RecordMode = 0;
    fEditor->SetLoopStart(400);
    fEditor->SetRecording(true);
    ASSERT_TRUE(fEditor->RecordingRunning());
    // The recorder opens one file for each audio input port.
    ASSERT_EQ(fEditor->Recorder().FileCount(), fClient.PortTables->AudioIn->Count);
    std::this_thread::sleep_for(1500ms);
    fEditor->SetRecording(false);
    fLink->SetActive(false);
    EXPECT_TRUE(fEditor->WaveFile().Modified());

    const auto w = Samples16(ReadAll(fEditor->WaveFile().WorkFileName()));
    const size_t frames = w.size() / 2;
    ASSERT_GT(frames, 1000u + 44100u / 2) << "less than half a second was recorded";
    // The 400 frames before the selection start and the 600 after it must survive unchanged, which
    // shows that the recording was inserted and not written over them.
    for (size_t f = 0; f < 400; ++f) ASSERT_EQ(w[2 * f], 100) << f;
    for (size_t f = frames - 600; f < frames; ++f) ASSERT_EQ(w[2 * f], 100) << f;
    // The inserted block is the client's sine (left) and its negative half
    // (right), in 16-bit steps.
    const size_t from = 400, to = frames - 600;
    // Compares one frame with the source at a given phase. The frame index is part of the
    // argument, so one phase stays right for as long as no frames are lost.
    auto matches = [&](size_t f, size_t phase) {
        const double l = JackProbe::SourceValue(f - from + phase) * 32768.0;
        return std::abs(w[2 * f] - l) <= 2 && std::abs(w[2 * f + 1] + 0.5 * l) <= 2;
    };
    // Recording may begin before the client's signal arrives, so leading silence is passed over.
    size_t start = from;
    while (start < to && w[2 * start] == 0 && w[2 * start + 1] == 0) ++start;
    ASSERT_LT(start + 200, to);
    size_t matched = 0;
    // 100 means that no phase is known; real phases run from 0 to 99. When a frame misses, all of
    // them are tried again: after a gap of 30 lost frames the match returns with the phase moved
    // on by 30, modulo 100.
    size_t phase = 100;
    for (size_t f = start; f < to; ++f) {
        if (phase < 100 && matches(f, phase)) {
            ++matched;
            continue;
        }
        phase = 100;
        for (size_t p = 0; p < 100 && phase == 100; ++p)
            if (matches(f, p)) phase = p;
        matched += phase < 100;
    }
    EXPECT_GE(matched, (to - start) * 9 / 10);
    fLink->Remove(fEditor.get());
}
