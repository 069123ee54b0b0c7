// One song played live through the JACK dummy server and exported in every
// format the export offers: each file, read back by libsndfile, is as loud
// as what the capturing client heard, and each note starts at the same
// sample time in both. Skips when no server is given.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackoutput.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/base/qnsystem.h"
#include "platform/wavedev/wavedev.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/song/sequencer.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/ui/exporttoaudiodlg.h"
#include "waveeditor/ui/songexport.h"
#include "waveeditor/ui/tests/sawcard.h"

namespace {

using namespace std::chrono_literals;

// Captures the left channel, each cycle at its place on the server's frame
// clock: a cycle this client misses on a loaded machine leaves a gap where
// it was instead of pulling the frames after it forward. Counts the
// server's xruns, in which a client (the player too) may miss a cycle.
class TTimedCapture {
 public:
  explicit TTimedCapture(const std::string& name, size_t frames) : fLeft(frames) {
    jack_status_t status;
    fClient = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (!fClient) return;
    fPorts[0] = jack_port_register(fClient, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    fPorts[1] = jack_port_register(fClient, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(fClient, &TTimedCapture::Process, this);
    jack_set_xrun_callback(fClient, &TTimedCapture::Xrun, this);
    if (jack_activate(fClient) != 0) {
      jack_client_close(fClient);
      fClient = nullptr;
    }
  }
  ~TTimedCapture() {
    if (fClient) {
      jack_deactivate(fClient);
      jack_client_close(fClient);
    }
  }
  bool Ok() const { return fClient != nullptr; }
  void Arm() {
    fXruns.store(0);
    fArmed.store(true);
  }
  size_t Frames() const { return fFrames.load(); }
  std::vector<float> Left() const { return std::vector<float>(fLeft.begin(), fLeft.begin() + long(Frames())); }
  int Xruns() const { return fXruns.load(); }
  int Period() const { return fClient ? int(jack_get_buffer_size(fClient)) : 0; }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* c = static_cast<TTimedCapture*>(arg);
    auto* l = static_cast<float*>(jack_port_get_buffer(c->fPorts[0], n));
    if (!c->fArmed.load()) return 0;
    const jack_nframes_t now = jack_last_frame_time(c->fClient);
    if (!c->fStarted) c->fFirst = now, c->fStarted = true;
    size_t at = size_t(jack_nframes_t(now - c->fFirst));
    for (jack_nframes_t i = 0; i < n && at < c->fLeft.size(); ++i) c->fLeft[at++] = l[i];
    c->fFrames.store(std::max(c->fFrames.load(), at));
    return 0;
  }
  static int Xrun(void* arg) {
    auto* c = static_cast<TTimedCapture*>(arg);
    if (c->fArmed.load()) c->fXruns.fetch_add(1);
    return 0;
  }
  jack_client_t* fClient = nullptr;
  jack_port_t* fPorts[2] = {nullptr, nullptr};
  std::vector<float> fLeft;
  jack_nframes_t fFirst = 0;
  bool fStarted = false;  // both on the server's thread only
  std::atomic<bool> fArmed{false};
  std::atomic<size_t> fFrames{0};
  std::atomic<int> fXruns{0};
};

// Twenty notes of 0.6 s, one a second from 1 s on, at 4 ms a tick.
constexpr Integer kNotes = 20, kFirstTick = 250, kEvery = 250, kLength = 150;
constexpr Integer kLastTick = kFirstTick + kNotes * kEvery;

struct TTake {
  int Rate = 0;
  std::vector<float> Left;
};

// Where each note starts: the first sound after a quarter second of quiet
// (a saw starts near its full height; the codecs' own noise stays below).
std::vector<size_t> Onsets(const std::vector<float>& x) {
  std::vector<size_t> out;
  size_t quiet = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) < 0.01f) {
      ++quiet;
      continue;
    }
    if (quiet > 11025) out.push_back(i);
    quiet = 0;
  }
  return out;
}

// The level of the held notes: the median over the notes of each one's RMS
// over 0.4 s from 0.1 s after its start, in dB of full scale. A live note
// that the loaded machine made the device drop a period of does not move it.
double NotesLevel(const std::vector<float>& x, const std::vector<size_t>& onsets, int rate) {
  std::vector<double> levels;
  for (size_t on : onsets) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = on + size_t(rate) / 10; i < on + size_t(rate) / 2 && i < x.size(); ++i, ++n)
      sum += double(x[i]) * double(x[i]);
    if (n) levels.push_back(10.0 * std::log10(sum / double(n)));
  }
  if (levels.empty()) return -1000.0;
  std::sort(levels.begin(), levels.end());
  return levels[levels.size() / 2];
}

TTake ReadLeft(const std::string& path) {
  TTake t;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!f) return t;
  std::vector<float> all(size_t(info.frames) * size_t(info.channels));
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  t.Rate = info.samplerate;
  for (size_t i = 0; i < size_t(info.frames); ++i) t.Left.push_back(all[i * size_t(info.channels)]);
  return t;
}

class SongLiveAndExport : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    jacktest::JackProbe probe(jacktest::UniqueName("levelprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
    RegisterToneCellFactory("NewCardForReverb", &NewSawCard);
    InstallSongExport();
  }
  void TearDown() override {
    if (fSong) fSong->Stop();
    if (fRack) fRack->SetRendering(false);
    fSong.reset();
    fRack.reset();
    fEngine.reset();
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    SetExportDialogHook(nullptr);
    SetAudioFileWriterFactory(nullptr);
    RegisterToneCellFactory("NewCardForReverb", nullptr);
    EngineTest::TearDown();
  }
  void MakeSong() {
    fEngine = std::make_unique<TSongEngine>(&fClient);
    fRack = std::make_unique<TSynth>(&fClient);
    fRack->Initialize();
    ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 2, false));
    fRack->Connect(2, 0, fRack->MasterCard()->FCardID, 0);
    fSong = std::make_unique<TSequencer>();
    fSong->SetEngine(fEngine.get());
    fSong->SetSynthMaster(fRack.get());
    fSong->TempoList()->Event(0)->Data1 = 12500;  // 4 ms a tick
    fSong->RecalcTempoMap();
    fSong->ProjSettings().ChaseEvents = 0;
    TSequencerTrack* t = fSong->Tracks()->AddTrack(1);
    t->SetPort(2);
    t->SetTrackType(ttSynth);
    for (Integer i = 0; i < kNotes; ++i) {
      TEventRecord* e = NewEventRecord();
      e->Kind = ekNoteOn, e->Time = kFirstTick + i * kEvery, e->Data1 = 60, e->Data2 = 100, e->Duration = kLength;
      e->Channel = 1;
      t->Events()->Add(e);
    }
    t->NoteOffsStale = 1;
  }
  TSoundEngineClient fClient;
  std::unique_ptr<TSongEngine> fEngine;
  std::unique_ptr<TSynth> fRack;
  std::unique_ptr<TSequencer> fSong;
};

TExportFormatRecord Record(const TAudioFormat& f) {
  TExportChoice c;
  FillExportChoice(f, c);
  TExportFormatRecord r;
  r.Kind = TAudioFormatKind(c.Kind);
  r.Wave = c.Wave;
  r.Config = c.Image;
  return r;
}

}  // namespace

TEST_F(SongLiveAndExport, EveryFormatIsAsLoudAsLivePlaybackAndNotesLandAtTheSameTime) {
  const std::string name = jacktest::UniqueName("levelcap");
  TTimedCapture cap(name, 44100 * 40);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  // Short buffers, as for playing live: the rack renders little ahead of
  // what the device plays.
  ASSERT_NE(jacktest::SelectJackOutput(name, 512, 4, 2), nullptr);
  MakeSong();
  if (HasFatalFailure()) return;

  // Live: the engine's timer drives the song, the device's clock the rack.
  const uint64_t starvedBefore = WaveOutStarvedFrames();
  cap.Arm();
  fRack->SetRendering(true);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(fSong->Play());
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (fSong->PlayPositionTick() < kLastTick && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(300ms);
  fSong->Stop();
  fRack->SetRendering(false);
  const int xruns = cap.Xruns();
  const double starved = double(WaveOutStarvedFrames() - starvedBefore);
  const std::vector<float> live = cap.Left();
  const std::vector<size_t> liveOn = Onsets(live);
  ASSERT_EQ(liveOn.size(), size_t(kNotes)) << "of " << live.size() << " frames captured";
  const double liveDb = NotesLevel(live, liveOn, 44100);
  // The saw of the first note, as the device scale makes it: 1.0 in the
  // rack is 4096 of 32768 steps (the card's and the master's gains apply).
  EXPECT_LT(liveDb, -12.0);
  EXPECT_GT(liveDb, -40.0);

  struct TCase {
    std::string Name;
    TExportFormatRecord Format;
    bool Exact = true;  // sample-exact onsets; the lossy codecs smear them
  };
  std::vector<TCase> cases = {{"PCM 16-bit", MakePCMExportFormat(2, 44100, 16)},
                              {"PCM 8-bit", MakePCMExportFormat(2, 44100, 8)},
                              {"PCM float", MakePCMExportFormat(2, 44100, 32)}};
  TAudioFormat f;
  f.SetEncoderKind(ekACM);
  MakePCMFormat(2, 44100, 8, f.PCMFormat);
  f.ACMFormat.FormatTag = kWaveFormatPCM;
  f.ACMFormat.Channels = 2;
  f.ACMFormat.SamplesPerSec = 44100;
  f.ACMFormat.BitsPerSample = 8;
  f.ACMFormat.BlockAlign = 2;
  f.ACMFormat.AvgBytesPerSec = 88200;
  cases.push_back({"ACM PCM 8-bit", Record(f)});
  // MP3 at its highest rate: below about 192 kbit/s the encoder itself
  // gives a steady tone back some 0.45 dB low (measured with libmp3lame and
  // libsndfile alone), which is the codec's, not the export's.
  f = TAudioFormat();
  f.SetEncoderKind(ekLame);
  f.Lame.Bitrate = 320;
  cases.push_back({"MP3 LAME", Record(f), false});
  f.SetEncoderKind(ekBladeEnc);
  f.BladeEnc.Bitrate = 320;
  cases.push_back({"MP3 BladeEnc", Record(f), false});
  f.SetEncoderKind(ekVorbis);
  cases.push_back({"Ogg Vorbis", Record(f), false});

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportRequest r;
    r.FileName = (fHome / "export.bin").string();
    r.Format = c.Format;
    r.FirstTick = 0;
    r.LastTick = kLastTick;
    std::string error;
    ASSERT_TRUE(fSong->ExportToAudio(r, nullptr, &error)) << error;
    TTake t = ReadLeft(r.FileName);
    ASSERT_EQ(t.Rate, 44100);
    const std::vector<size_t> on = Onsets(t.Left);
    ASSERT_EQ(on.size(), size_t(kNotes));
    const double db = NotesLevel(t.Left, on, 44100);
    EXPECT_NEAR(db, liveDb, 0.5) << "live " << liveDb << " dB, export " << db << " dB";
    std::printf("%s: %.2f dB, live %.2f dB\n", c.Name.c_str(), db, liveDb);
    // The song of kLastTick x 4 ms lasts that many frames at 44.1 kHz
    // within a block (the encoders' last frame aside, which they trim).
    EXPECT_NEAR(double(t.Left.size()), (kLastTick + 1) * 4 * 44.1, 44.0 + 1.0);
    // Each note at the same distance from the first as the song has it,
    // within a block, and live at the same distance as in the export: the
    // live song hands its notes to the rack ahead of their time and the
    // render plays each in the block that covers its sample time. Live
    // distances are read on the server's frame clock. What a loaded machine
    // can add is a gap in the player's output: a cycle it had nothing
    // written for in time (an underrun, counted by the device), or one the
    // server skipped it in (an xrun), after which every note is a whole
    // period late. So each note must be within a block of the export's time
    // give or take whole periods, no more of them than such gaps (none on a
    // machine with room).
    if (!c.Exact) continue;
    const double period = double(cap.Period());
    const double gaps = starved / period + double(xruns);
    double worst = 0;
    std::string offs;  // each note's live distance less the export's
    for (Integer k = 0; k < kNotes; ++k) {
      const double x = double(on[size_t(k)] - on[0]), y = double(liveOn[size_t(k)] - liveOn[0]);
      EXPECT_NEAR(x, double(k * kEvery) * 4.0 * 44.1, 44.0) << "note " << k;
      const double periods = std::round((y - x) / period);
      EXPECT_LE(std::fabs(periods), gaps) << "note " << k << ": live " << y << ", export " << x;
      EXPECT_NEAR(y - periods * period, x, 44.0) << "note " << k << ", " << gaps << " gaps";
      worst = std::max(worst, std::fabs(y - x));
      offs += " " + std::to_string(long(y - x));
    }
    std::printf("%s: live against export, notes apart by up to %.0f frames (%.0f frames starved, %d xruns):%s\n",
                c.Name.c_str(), worst, starved, xruns, offs.c_str());
  }
}
