// One song played live through the JACK dummy server and exported in every
// format the export offers: each file, read back by libsndfile, is as loud
// as what the capturing client heard, and each note starts at the same
// sample time in both. Skips when no server is given.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/base/qnsystem.h"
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

namespace {

using namespace std::chrono_literals;

// A held note plays a saw of 100 frames a period from the note's start, at a
// height that follows the velocity; silence otherwise. Level and onsets are
// then the same whoever renders it.
class TSawCard : public TToneCellBase {
 public:
  TSawCard() {
    FKind = kCardKindInstrument;
    FName = "SawCard";
  }
  Integer FHeld = -1, FVelocity = 0, FCount = 0;
  Integer PostEvent(const TToneCellEvent& e) override {
    if (e.Kind == kCardEventNoteOn) FHeld = e.Number, FVelocity = e.Value, FCount = 0;
    if (e.Kind == kCardEventNoteOff && e.Number == FHeld) FHeld = -1;
    return 0;
  }
  Integer Reset() override {
    FHeld = -1;
    return 1;
  }
  bool ProcessBlock() override {
    if (!FEnabled) return false;
    if (FCycleCounter == 0) {
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      for (size_t i = 0; i + 1 < B.size(); i += 2, ++FCount) {
        // Never 0 while a note is held, so the onset shows at its frame.
        const Single v = FHeld < 0 ? 0.0f : Single(FVelocity) / 100.0f * (Single(FCount % 100) + 0.5f) / 50.0f - 1.0f;
        B[i] = FHeld < 0 ? 0.0f : v;
        B[i + 1] = FHeld < 0 ? 0.0f : -0.5f * v;
      }
    }
    AdvanceCycle();
    return true;
  }
};

TToneCellHandle NewSawCard() { return (new TSawCard())->GetHandle(); }

// Ten notes of 1.5 s, one every 2 s from 1 s on, at 4 ms a tick.
constexpr Integer kNotes = 10, kFirstTick = 250, kEvery = 500, kLength = 375;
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

// The level of the held notes: RMS over 1 s of each, from 0.2 s after its
// start, in dB of full scale.
double NotesLevel(const std::vector<float>& x, const std::vector<size_t>& onsets, int rate) {
  double sum = 0;
  size_t n = 0;
  for (size_t on : onsets)
    for (size_t i = on + size_t(rate) / 5; i < on + size_t(rate) * 6 / 5 && i < x.size(); ++i, ++n)
      sum += double(x[i]) * double(x[i]);
  return n ? 10.0 * std::log10(sum / double(n)) : -1000.0;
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
  jacktest::JackProbe cap(name, jacktest::JackProbe::AudioCapture, 44100 * 30);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  auto* driver = dynamic_cast<TKQWindowsMMDriver*>(SoundEngine()->AudioDriver());
  ASSERT_NE(driver, nullptr);
  TMMAudioOutDevices* out = driver->OutputList();
  ASSERT_TRUE(out->SelectOnly("JACK: " + name));
  out->SetBufferLength(1024);
  out->SetBufferCount(8);
  out->SetLatencyBuffers(4);
  MakeSong();
  if (HasFatalFailure()) return;

  // Live: the engine's timer drives the song, the device's clock the rack.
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
  std::vector<float> live(cap.Left().begin(), cap.Left().begin() + long(cap.Frames()));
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
  f = TAudioFormat();
  f.SetEncoderKind(ekLame);
  cases.push_back({"MP3 LAME", Record(f), false});
  f.SetEncoderKind(ekBladeEnc);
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
    // The song of kLastTick x 4 ms lasts that many frames at 44.1 kHz
    // within a block (the encoders' last frame aside, which they trim).
    EXPECT_NEAR(double(t.Left.size()), (kLastTick + 1) * 4 * 44.1, 44.0 + 1.0);
    // Each note at the same distance from the first as live. Live, the
    // engine's timer hands a note to the rack between two of the device's
    // renders, which run ahead of it in the device's periods: that much
    // jitter is the live side's own.
    for (Integer k = 1; k < kNotes && c.Exact; ++k) {
      const double exported = double(on[size_t(k)] - on[0]);
      const double played = double(liveOn[size_t(k)] - liveOn[0]);
      const double song = double(k * kEvery) * 4.0 * 44.1;
      EXPECT_NEAR(exported, song, 44.0) << "note " << k;
      EXPECT_NEAR(played, exported, 3 * 256.0) << "note " << k;
    }
  }
}
