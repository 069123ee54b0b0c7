// The progress window of a song export: shown while the song renders,
// updated about once a song second, drawing all the while, and "Stop"
// ends the export with the song as it was and no partial file under the
// target's name.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>

// The song test helpers first: Qt's "slots" keyword would meet their names.
#include "foundation/base/qnmessages.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/song/tempomap.h"
#include "sequencer/tests/songtestutil.h"
#include "waveeditor/ui/songexport.h"
#include "waveeditor/ui/tests/sawcard.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "waveeditor_ui_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

class ExportProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    RegisterToneCellFactory("NewCardForReverb", &NewSawCard);
    rack.Initialize();
    ASSERT_TRUE(rack.AddCard("KQREVERB1LIB.DLL", 0, 0, 2, false));
    rack.Connect(2, 0, rack.MasterCard()->FCardID, 0);
    song.SetEngine(&engine);
    song.SetSynthMaster(&rack);
    song.TempoList()->Event(0)->Data1 = 12500;  // 4 ms a tick
    song.RecalcTempoMap();
    TSequencerTrack* t = song.Tracks()->AddTrack(1);
    t->SetPort(2);
    t->SetTrackType(ttSynth);
    for (Integer i = 0; i < 20; ++i) t->Events()->Add(MakeEvent(10 + i * 120, ekNoteOn, 50 + i % 12, 100, 60));
    t->NoteOffsStale = 1;
    SetErrorMessageHandler([this](const std::string& e) { errors.push_back(e); });
    InstallSongExport();
    // The dialog's choice: ten song seconds at 22050 Hz, mono.
    SetExportDialogHook([this](TSequencer*, TExportRequest& r) {
      r.FileName = target.string();
      r.Format = MakePCMExportFormat(1, 22050, 16);
      r.FirstTick = 0;
      r.LastTick = 2499;
      return true;
    });
    // Watches the window while the render runs: a zero timer fires in
    // every pass of the event loop, so inside each of the window's updates.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = qobject_cast<TAForm_ExportProgress*>(w);
        if (!f || !f->isVisible()) continue;
        window = f;
        if (bars.empty() || bars.back() != f->ProgressBar1->value()) bars.push_back(f->ProgressBar1->value());
        paints = f->PaintCount();
        bytesText = f->lblBytesDone->text().toStdString();
        enabled = enabled && f->btnCancel->isEnabled();
        if (stopAt >= 0 && f->Fraction() >= stopAt && !f->Stopped()) {
          stoppedAt = f->Fraction();
          QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        }
      }
    });
    watch.start();
  }
  void TearDown() override {
    watch.stop();
    SetExportDialogHook(nullptr);
    SetExportProgressHook(nullptr);
    SetAudioFileWriterFactory(nullptr);
    SetErrorMessageHandler(nullptr);
    RegisterToneCellFactory("NewCardForReverb", nullptr);
  }

  TempHome home;
  RecordingEngine engine;
  TSynth rack;
  TSequencer song;
  std::filesystem::path target = home.Dir() / "take.wav";
  std::vector<std::string> errors;
  QTimer watch;
  TAForm_ExportProgress* window = nullptr;
  std::vector<int> bars;
  Integer paints = 0;
  std::string bytesText;
  bool enabled = true;
  Single stopAt = -1, stoppedAt = -1;
};

TEST_F(ExportProgress, TheWindowFollowsTheRenderToItsEnd) {
  ASSERT_TRUE(song.ExportToAudio()) << (errors.empty() ? "" : errors[0]);
  ASSERT_NE(window, nullptr);
  // Ten song seconds: an update about every second, the bar rising.
  EXPECT_GE(bars.size(), 8u);
  EXPECT_LE(bars.size(), 12u);
  EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
  EXPECT_GT(bars.back(), 850);
  EXPECT_GE(paints, Integer(bars.size()) - 1);  // it drew between the updates
  EXPECT_TRUE(enabled);                          // "Stop" stayed within reach
  EXPECT_EQ(bytesText.substr(0, 2), ": ");
  EXPECT_NE(bytesText.find(','), std::string::npos);
  // The window is gone; the file is whole.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<TAForm_ExportProgress*>(w) && w->isVisible());
  EXPECT_GT(std::filesystem::file_size(target), 44u + 22050u * 2u * 9u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExportProgress, StopHalfwayLeavesTheProjectAsBeforeAndNoPartialFile) {
  { std::ofstream(target, std::ios::binary) << "the take of yesterday"; }
  song.SetLoopOn(true);
  song.SetLoopStart(120);
  song.SetLoopEnd(599);
  song.Locate(false, 333);
  song.SetModified(false);
  const Integer rate = rack.GetSampleRate();
  stopAt = 0.5f;
  EXPECT_FALSE(song.ExportToAudio());
  EXPECT_GE(stoppedAt, 0.5f);
  EXPECT_LT(stoppedAt, 0.75f);
  EXPECT_TRUE(errors.empty());  // a stop is no error
  EXPECT_EQ(song.PlayPositionTick(), 333);
  EXPECT_TRUE(song.LoopOn());
  EXPECT_EQ(song.LoopStart(), 120);
  EXPECT_EQ(song.LoopEnd(), 599);
  EXPECT_EQ(rack.GetSampleRate(), rate);
  EXPECT_EQ(engine.pauses, 0);
  EXPECT_EQ(ModalLockCount(), 0);
  EXPECT_FALSE(song.Modified());
  std::ifstream in(target, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "the take of yesterday");
  for (auto& e : std::filesystem::directory_iterator(home.Dir())) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "take.wav" || n.find("take") == std::string::npos) << n;
  }
}

// A song nobody here wrote (a groove of Debian's mma package): the window
// follows its own tempo map, one update a song second, and libsndfile reads
// back a file as long as the song.
TEST_F(ExportProgress, ARealSongIsFollowedSecondBySecond) {
  const std::string mid = "/usr/share/mma/lib/pflib/rock1.mid";
  if (!std::filesystem::exists(mid)) GTEST_SKIP() << mid << " is not installed (mma)";
  std::string error;
  ASSERT_TRUE(song.ImportMidiFile(mid, &error)) << error;
  song.SetSynthMaster(&rack);
  Integer last = 0;
  for (Integer i = 0; i < song.Tracks()->Count(); ++i) {
    TTrackEventList* ev = song.Tracks()->GetTrack(i)->Events();
    for (Integer j = 0; j < ev->Count(); ++j) last = std::max(last, ev->Event(j)->Time + ev->Event(j)->Duration);
  }
  ASSERT_GT(last, 0);
  SetExportDialogHook([this, last](TSequencer*, TExportRequest& r) {
    r.FileName = target.string();
    r.Format = MakePCMExportFormat(2, 44100, 16);
    r.FirstTick = 0;
    r.LastTick = last;
    return true;
  });
  const Integer songMs = TicksToMilliseconds(last, &song);
  ASSERT_GT(songMs, 3000);
  ASSERT_TRUE(song.ExportToAudio()) << (errors.empty() ? "" : errors[0]);
  // 1001 blocks of 44 frames between updates: 44044 frames, a song second.
  const double seconds = double(songMs) / 1000.0 * 44100.0 / 44044.0;
  EXPECT_GE(double(bars.size()), std::floor(seconds) - 2);
  EXPECT_LE(double(bars.size()), std::ceil(seconds) + 1);
  SF_INFO info{};
  SNDFILE* f = sf_open(target.string().c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_NEAR(double(info.frames), double(songMs) * 44.1, 44100.0 * 0.05);
}

TEST(ExportProgressWindow, ShowsTheCountersAndClosesOnlyOnceStopped) {
  EnsureApp();
  TAForm_ExportProgress f;
  EXPECT_EQ(f.windowTitle(), "Export To Audio File");
  f.SetRange(480, nullptr, "PCM 44100 Hz");
  f.show();
  TExportProgress p;
  p.Blocks = 1001;
  p.Ticks = 240;
  p.TotalTicks = 480;
  p.Bytes = 176176;
  p.ElapsedMs = 12;
  f.UpdateProgress(p);
  EXPECT_EQ(f.lblBytesDone->text(), ": 0,176,176");
  EXPECT_EQ(f.lblTicksDone->text(), ": 240 of 480");
  EXPECT_EQ(f.ProgressBar1->value(), 500);
  // Half done: c = 64 gives red 136, green 132, blue 192.
  EXPECT_EQ(f.palette().color(QPalette::Window), QColor(136, 132, 192));
  EXPECT_FALSE(f.close());
  EXPECT_TRUE(f.isVisible());
  QTest::mouseClick(f.btnCancel, Qt::LeftButton);
  EXPECT_TRUE(f.Stopped());
  p.Ticks = 480;
  f.UpdateProgress(p);  // nothing once stopped
  EXPECT_EQ(f.ProgressBar1->value(), 500);
  EXPECT_TRUE(f.close());
}

}  // namespace
