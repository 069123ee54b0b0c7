// Two pages of the wave editor window and the transport through a JACK
// server: Play plays the active page only, the status tick ends playback
// at the file's end and the transport buttons follow. Skips without a
// server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cmath>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackoutput.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/base/qnsystem.h"
#include "waveeditor/editor/waveeditor.h"
#include "waveeditor/editor/workfiles.h"
#include "waveeditor/options.h"
#include "waveeditor/tests/wavetestfiles.h"
#include "waveeditor/ui/tests/waveapp.h"
#include "waveeditor/ui/waveedmain.h"
#include "waveeditor/ui/wavepages.h"

namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;
using jacktest::WaitFor;
using namespace wavetest;

class WavePagesJack : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // GTEST_SKIP returns from SetUp at once, yet TearDown still runs, so whatever it calls has
        // to cope with none of the steps below having happened.
        if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set";
        WaveApp();
        InstallSystemSoundDrivers();
        InitWaveWorkPaths(AppDir);
        VWaveOptionsModuleStartup();
    }
    void TearDown() override
    {
        // The window goes first, while the client is still open, then the editors' pointer to the
        // client is cleared, and only then is the client closed. Another order would leave pages
        // or that pointer referring to a closed client.
        window.reset();
        SetWaveEditorEngineClient(nullptr);
        if (client.Engine != nullptr) SoundEngineCloseClient(&client);
        VWaveOptionsModuleShutdown();
        DeleteAllWaveWorkFiles();
        EngineTest::TearDown();
    }
    // A stereo file whose frame i holds (k (i + 1), -k (i + 1)).
    std::string Ramp(const std::string& name, Cardinal frames, int k)
    {
        std::vector<int16_t> s;
        // With k = 8 the frames run (8, -8), (16, -16) up to (16000, -16000) for 2000 frames. Keep
        // k * frames within 32767, or the casts wrap. The left sample is never 0, which lets the
        // test tell the ramp from silence.
        for (Cardinal i = 0; i < frames; ++i) s.insert(s.end(), {int16_t(k * (i + 1)), int16_t(-k * int(i + 1))});
        WriteWav(SystemDir + name, Format(2, 44100, 16), Bytes16(s));
        return SystemDir + name;
    }
    TSoundEngineClient client;
    std::unique_ptr<TAForm_WaveEditor> window;
};

}  // namespace

TEST_F(WavePagesJack, PlayPlaysTheActivePageAndTheTickEndsIt)
{
    const std::string name = jacktest::UniqueName("vornawpages");
    JackProbe cap(name, JackProbe::AudioCapture, 44100 * 3);
    ASSERT_TRUE(cap.Ok());
    ASSERT_EQ(SoundEngineOpenClient(&client, &enginetest::Note), 0);
    // The unique name given to the probe is passed here too, so the probe has to exist before the
    // output is chosen by that name.
    TMMAudioOutDevices* out = jacktest::SelectJackOutput(name);
    ASSERT_NE(out, nullptr);
    SetWaveEditorEngineClient(&client);
    VWaveOptions->PlayInterpolation = 2;

    window = std::make_unique<TAForm_WaveEditor>();
    window->InitializeForm();
    window->show();
    ASSERT_TRUE(window->Pages->OpenFile(Ramp("first.wav", 3000, 3)));
    ASSERT_TRUE(window->Pages->OpenFile(Ramp("second.wav", 2000, 8)));
    window->UpdateMenus();
    // The file opened last is the active page, so Play must reach the second ramp and leave the
    // first alone.
    ASSERT_EQ(window->Pages->GetActiveIndex(), 1);
    TWaveEditor* first = window->Pages->Pages().GetPage(0)->Editor;
    TWaveEditor* second = window->Pages->Pages().GetPage(1)->Editor;
    cap.Arm();
    QTest::mouseClick(window->btnPlay, Qt::LeftButton);
    EXPECT_TRUE(second->Playing());
    EXPECT_FALSE(first->Playing());
    EXPECT_TRUE(window->btnPlay->autoRaise());
    EXPECT_TRUE(window->Pages->Timer()->isActive());
    // The page reaches its end; the status tick lets the window know.
    ASSERT_TRUE(WaitFor(
        [&] {
            // The status timer fires only from the Qt event loop, so the wait has to pump events
            // itself.
            QCoreApplication::processEvents();
            return !second->PlaybackRunning();
        },
        20s));
    // 44100 captured frames are far more than the 2000 of the file, so the whole ramp and the
    // silence after it are in.
    ASSERT_TRUE(WaitFor([&] { return cap.Frames() >= 44100; }, 20s));
    // qWait runs the event loop, which gives the tick its chance to reset the button and stop the
    // timer.
    QTest::qWait(150);
    EXPECT_FALSE(window->btnPlay->autoRaise());
    EXPECT_FALSE(window->Pages->Timer()->isActive());

    // What was heard is the second page's ramp, each frame once.
    size_t sounding = 0, second8 = 0;
    for (size_t k = 0; k < cap.Frames(); ++k) {
        // Scaling by 32768 turns the captured floats back into 16-bit values, and rounding absorbs
        // small conversion errors.
        const int l = int(std::lrint(cap.Left()[k] * 32768.0));
        const int r = int(std::lrint(cap.Right()[k] * 32768.0));
        if (l == 0) continue;
        ++sounding;
        EXPECT_LE(std::abs(l + r), 1);
        // Only the second ramp consists wholly of multiples of 8. The first, in steps of 3, hits
        // one in every eighth frame (24, 48, ...), about 375 of its 3000, far below the nine
        // tenths asked for below.
        second8 += l % 8 == 0 && l <= 8 * 2000;
    }
    EXPECT_GE(sounding, 1800u);
    // More than 2000 sounding frames would mean that some were played twice; the lower bound
    // allows up to 200 to be missing.
    EXPECT_LE(sounding, 2000u);
    EXPECT_GE(second8, sounding * 9 / 10);
}
