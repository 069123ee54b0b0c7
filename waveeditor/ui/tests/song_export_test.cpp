// A song exported through the sequencer's offline export into every format
// the export dialog offers, each file read back by libsndfile: its rate,
// channels and length, and its audio against the rack's render of the same
// song (the sequencer's own 16-bit PCM export of it, which its tests hold
// equal to a direct render): PCM exactly, the lossy formats by correlation
// after alignment. The dialog's way in is run as the user's command runs it.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>

// The song test helpers first: Qt's "slots" keyword would meet their names.
#include "foundation/base/qnmessages.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/tests/songtestutil.h"
#include "song_export_formats.h"
#include "waveeditor/ui/tests/sawcard.h"
#include "waveeditor/ui/songexport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

struct TDecoded {
  int rate = 0, channels = 0;
  sf_count_t frames = 0;
  std::vector<int> data;  // 32-bit left-aligned, as libsndfile reads any PCM
};

TDecoded Decode(const std::string& path) {
  TDecoded d;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return d;
  d.rate = info.samplerate;
  d.channels = info.channels;
  d.frames = info.frames;
  d.data.resize(size_t(info.frames) * size_t(info.channels));
  sf_readf_int(f, d.data.data(), info.frames);
  sf_close(f);
  return d;
}

// Best normalised correlation of one channel over lags 0..maxLag.
double Correlation(const TDecoded& ref, int rc, const TDecoded& got, int gc, int maxLag) {
  double best = -1;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (sf_count_t i = 0; i < ref.frames && i + lag < got.frames; ++i) {
      double a = ref.data[size_t(i * ref.channels + rc)];
      double b = got.data[size_t((i + lag) * got.channels + gc)];
      ab += a * b, aa += a * a, bb += b * b;
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

class SongExport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "waveeditor_ui_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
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
    for (Integer i = 0; i < 6; ++i) t->Events()->Add(MakeEvent(10 + i * 75, ekNoteOn, 50 + i * 5, 100, 60));
    t->NoteOffsStale = 1;
    InstallSongExport();
  }
  void TearDown() override {
    SetExportDialogHook(nullptr);
    SetAudioFileWriterFactory(nullptr);
    RegisterToneCellFactory("NewCardForReverb", nullptr);
  }
  bool Run(const std::string& file, const TExportFormatRecord& format, std::string& error) {
    TExportRequest r;
    r.FileName = (home.Dir() / file).string();
    r.Format = format;
    r.FirstTick = 0;
    r.LastTick = 479;
    return song.ExportToAudio(r, nullptr, &error);
  }
  TDecoded Reference(Cardinal rate, Word channels) {
    std::string error, name = "ref" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav";
    EXPECT_TRUE(Run(name, MakePCMExportFormat(channels, rate, 16), error)) << error;
    return Decode((home.Dir() / name).string());
  }

  TempHome home;
  RecordingEngine engine;
  TSynth rack;
  TSequencer song;
};

}  // namespace

TEST_F(SongExport, EveryFormatHoldsTheRackRender) {
  // The rack's first render after set-up still ramps its levels in; every
  // render after it is the same.
  Reference(44100, 2);
  for (const TSongExportCase& c : SongExportCases()) {
    SCOPED_TRACE(c.Name + " : " + c.Choice.Description);
    TExportFormatRecord f;
    f.Kind = TAudioFormatKind(c.Choice.Kind);
    f.Wave = c.Choice.Wave;
    f.Config = c.Choice.Image;
    TDecoded ref = Reference(c.Choice.Wave.nSamplesPerSec, c.Choice.Wave.nChannels);
    std::string error;
    ASSERT_TRUE(Run("out.bin", f, error)) << error;
    TDecoded got = Decode((home.Dir() / "out.bin").string());
    ASSERT_GT(ref.frames, 0);
    EXPECT_EQ(got.rate, ref.rate);
    EXPECT_EQ(got.channels, ref.channels);
    if (c.ExactLength) EXPECT_EQ(got.frames, ref.frames);
    else {
      // Block codecs and MP3 without its information frame run a little
      // longer: a last block, the encoder's delay and padding.
      EXPECT_GE(got.frames, ref.frames);
      EXPECT_LE(got.frames, ref.frames + 2 * 1152 + 1105 + 2048);
    }
    size_t bad = 0;
    switch (c.Check) {
      case TSongExportCase::Exact:
        for (size_t i = 0; i < ref.data.size(); ++i) bad += got.data[i] != ref.data[i];
        EXPECT_EQ(bad, 0u);
        break;
      case TSongExportCase::Exact24:
        // 24 bits keep the fraction the 16-bit reference rounds away.
        for (size_t i = 0; i < ref.data.size(); ++i) bad += std::abs(double(got.data[i]) - ref.data[i]) > 32768.0;
        EXPECT_EQ(bad, 0u);
        break;
      case TSongExportCase::Near8:
        for (size_t i = 0; i < ref.data.size(); ++i) bad += std::abs(double(got.data[i]) - ref.data[i]) > 65536.0 * 256;
        EXPECT_EQ(bad, 0u);
        break;
      case TSongExportCase::Lossy: {
        int lag = c.ExactLength ? 0 : 2400;
        for (int ch = 0; ch < ref.channels; ++ch) EXPECT_GT(Correlation(ref, ch, got, ch, lag), c.MinCorrelation) << ch;
        break;
      }
    }
  }
}

TEST_F(SongExport, TheExportCommandRunsTheDialogAndTheChosenWriter) {
  StoreLameExportFormat();
  song.SetFileName((home.Dir() / "tune.cmc").string());
  QTimer::singleShot(0, [] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    auto* start = d->findChild<QWidget*>("LoopStartEdit");
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  ASSERT_TRUE(song.ExportToAudio());
  TDecoded got = Decode((home.Dir() / "tune.mp3").string());
  EXPECT_EQ(got.rate, 44100);
  EXPECT_EQ(got.channels, 2);
  // The dialog's range: from bar 1 to five bars past the last event.
  EXPECT_GT(got.frames, 44 * 4 * 480 * 5);
}
