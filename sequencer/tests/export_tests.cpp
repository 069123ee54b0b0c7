// Offline export: a song rendered through a real rack into a WAV file of
// exactly the song's length, equal to a direct render of the same rack, with
// the engine pause, the modal lock and the rack rate given back on every
// way out.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "foundation/base/qnmessages.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// An instrument whose output is a function of the held note and its own
// sample count, so that any shift of an event by one block shows.
class TToneCard : public TToneCellBase {
 public:
  TToneCard() {
    FKind = kCardKindInstrument;
    FName = "ToneCard";
  }
  Integer FHeld = -1;
  Integer FCount = 0;
  Integer PostEvent(const TToneCellEvent& e) override {
    if (e.Kind == kCardEventNoteOn) FHeld = e.Number;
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
        Single v = FHeld < 0 ? 0.0f : Single(FHeld) / 128.0f * Single(FCount % 50) / 50.0f * 8.0f;
        B[i] = v;
        B[i + 1] = -0.5f * v;
      }
    }
    AdvanceCycle();
    return true;
  }
};

TToneCellHandle NewToneCard() { return (new TToneCard())->GetHandle(); }

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterToneCellFactory("NewCardForReverb", &NewToneCard);
    MakeRack(rack);
    song.SetEngine(&engine);
    song.SetSynthMaster(&rack);
    song.TempoList()->Event(0)->Data1 = 12500;  // 125 BPM at 120 TPQN: 4 ms a tick exactly
    song.RecalcTempoMap();
    TSequencerTrack* t = song.Tracks()->AddTrack(1);
    t->SetPort(2);
    t->SetTrackType(ttSynth);
    for (Integer i = 0; i < 6; ++i) t->Events()->Add(MakeEvent(10 + i * 75, ekNoteOn, 50 + i * 5, 100, 40));
    t->NoteOffsStale = 1;
  }
  void TearDown() override { RegisterToneCellFactory("NewCardForReverb", nullptr); }
  static void MakeRack(TSynth& r) {
    r.Initialize();
    ASSERT_TRUE(r.AddCard("KQREVERB1LIB.DLL", 0, 0, 2, false));
    r.Connect(2, 0, r.MasterCard()->FCardID, 0);
  }
  std::vector<Byte> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
  }

  TempHome home;
  RecordingEngine engine;
  TSynth rack;
  TSequencer song;
};

TEST_F(Export, TheFileHoldsExactlyTheSongAsTheRackRendersIt) {
  TExportRequest r;
  r.FileName = (home.Dir() / "song.wav").string();
  r.Format = MakePCMExportFormat(2, 44100, 16);
  r.FirstTick = 0;
  r.LastTick = 479;
  std::vector<TExportProgress> seen;
  std::string error;
  ASSERT_TRUE(song.ExportToAudio(r, [&](const TExportProgress& p) {
    seen.push_back(p);
    return true;
  }, &error)) << error;

  // 480 ticks of 4 ms: 1920 ms, 84672 frames. Blocks are 44 frames; after
  // n blocks the song is at SongMs(n), the last millisecond that begins
  // before their end, and it passes its last tick in block 1925.
  auto SongMs = [](size_t n) { return n == 0 ? 0 : (n * 44 * 1000 - 1) / 44100; };
  const size_t blocks = 1925, frames = blocks * 44;
  ASSERT_EQ(SongMs(blocks), 1920u);
  ASSERT_LT(SongMs(blocks - 1), 1920u);
  std::vector<Byte> file = Bytes(r.FileName);
  ASSERT_EQ(file.size(), 44 + frames * 4);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(GetLE32(file.data() + 4), file.size() - 8);
  EXPECT_EQ(GetLE32(file.data() + 40), frames * 4);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().Finished);
  EXPECT_EQ(seen.back().Blocks, Int64(blocks));
  EXPECT_EQ(seen.back().TotalTicks, 479);

  // The same rack driven by hand: each note on and off at its block.
  TSynth direct;
  MakeRack(direct);
  auto* card = dynamic_cast<TToneCard*>(direct.CardOfSlot(1));
  ASSERT_NE(card, nullptr);
  std::vector<Single> block(88);
  size_t mismatches = 0, nonzero = 0;
  for (size_t n = 1; n <= blocks; ++n) {
    const Integer tick = Integer(SongMs(n) / 4), before = Integer(SongMs(n - 1) / 4);
    for (Integer i = 0; i < 6; ++i) {
      const Integer on = 10 + i * 75, off = on + 40;
      if (tick >= on && before < on) card->PostEvent(MakeNoteEvent(kCardEventNoteOn, SmallInt(50 + i * 5), 100, 0));
      if (tick >= off && before < off) card->PostEvent(MakeNoteEvent(kCardEventNoteOff, SmallInt(50 + i * 5), 0, 0));
    }
    TSoundEngineAudioBlock req{block.data(), 88, 88 * 4, nullptr, 0};
    direct.RenderBuffer(req);
    for (size_t k = 0; k < 88; ++k) {
      const double want = std::fmax(-32768.0, std::fmin(32767.0, std::nearbyint(double(block[k]) * 4096.0)));
      const SmallInt got = SmallInt(GetLE16(file.data() + 44 + ((n - 1) * 88 + k) * 2));
      if (got != SmallInt(want)) ++mismatches;
      if (got != 0) ++nonzero;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(nonzero, frames / 4);
  // Everything is back as it was.
  EXPECT_EQ(engine.pauses, 0);
  EXPECT_EQ(ModalLockCount(), 0);
  EXPECT_EQ(rack.GetSampleRate(), 44100);
  EXPECT_FALSE(rack.CPUGuard().Suspended());
  EXPECT_FALSE(song.LoopOn());
}

TEST_F(Export, ErrorsAndCancelGiveEverythingBack) {
  song.SetLoopOn(true);
  song.Locate(false, 77);
  TExportRequest r;
  r.Format = MakePCMExportFormat(1, 22050, 16);
  r.LastTick = 1000;
  r.FileName = (home.Dir() / "no such folder" / "x.wav").string();
  std::string error;
  EXPECT_FALSE(song.ExportToAudio(r, nullptr, &error));
  EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
  r.FileName = (home.Dir() / "cancel.wav").string();
  // An older export under the target name stays as it was.
  { std::ofstream(r.FileName, std::ios::binary) << "older export"; }
  int calls = 0;
  bool finished = true;
  EXPECT_FALSE(song.ExportToAudio(r, [&](const TExportProgress& p) {
    finished = p.Finished;
    return ++calls < 1;
  }, &error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(calls, 2);  // the update that cancelled, then the closing one
  EXPECT_FALSE(finished);
  std::vector<Byte> file = Bytes(r.FileName);
  EXPECT_EQ(std::string(file.begin(), file.end()), "older export");
  // Nor is a partial file left beside it.
  for (auto& e : std::filesystem::directory_iterator(home.Dir()))
    EXPECT_TRUE(e.path().filename() == "cancel.wav" || e.path().filename().string().find("cancel") == std::string::npos)
        << e.path();
  song.SetPlaying(true);
  EXPECT_FALSE(song.ExportToAudio(r, nullptr, &error));
  EXPECT_EQ(error, "Cannot export audio during playback !");
  song.SetPlaying(false);
  for (int i = 0; i < 1; ++i) {
    EXPECT_EQ(engine.pauses, 0);
    EXPECT_EQ(ModalLockCount(), 0);
    EXPECT_EQ(rack.GetSampleRate(), 44100);
    EXPECT_TRUE(song.LoopOn());
    EXPECT_EQ(song.PlayPositionTick(), 77);
  }
}

// Song time and sample time advance together: a song of T ms holds T x
// rate / 1000 frames within one block, and each note starts at its song
// time's frame within one block, at rates whose millisecond is not a whole
// number of frames as well as at those where it is.
TEST_F(Export, SongTimeAndSampleTimeAdvanceTogether) {
  TSequencerTrack* t = song.Tracks()->GetTrack(0);
  t->Events()->Clear();
  // A minute at 4 ms a tick, a note every 6 s.
  const Integer last = 15000;
  std::vector<Integer> onsets;
  for (Integer tick = 250; tick < last; tick += 1500) {
    t->Events()->Add(MakeEvent(tick, ekNoteOn, 100, 100, 100));
    onsets.push_back(tick);
  }
  t->NoteOffsStale = 1;
  for (Cardinal rate : {44100u, 22050u, 48000u, 11025u}) {
    SCOPED_TRACE(rate);
    TExportRequest r;
    r.FileName = (home.Dir() / "timing.wav").string();
    r.Format = MakePCMExportFormat(1, rate, 16);
    r.FirstTick = 0;
    r.LastTick = last - 1;
    std::string error;
    ASSERT_TRUE(song.ExportToAudio(r, nullptr, &error)) << error;
    std::vector<Byte> file = Bytes(r.FileName);
    ASSERT_GT(file.size(), 44u);
    const Int64 frames = Int64(file.size() - 44) / 2;
    const Int64 block = rate / 1000;
    const double want = double(last) * 4.0 * rate / 1000.0;
    EXPECT_LE(std::fabs(double(frames) - want), double(block)) << frames << " frames, " << want << " wanted";
    // Each note's first sound after the silence before it.
    std::vector<Int64> found;
    Int64 quiet = 0;
    for (Int64 i = 0; i < frames; ++i) {
      const SmallInt v = SmallInt(GetLE16(file.data() + 44 + 2 * i));
      if (v == 0) {
        ++quiet;
        continue;
      }
      if (quiet > 2 * block) found.push_back(i);
      quiet = 0;
    }
    ASSERT_EQ(found.size(), onsets.size());
    for (size_t k = 0; k < onsets.size(); ++k) {
      const double at = double(onsets[k]) * 4.0 * rate / 1000.0;
      // The card's saw starts at 0 on some notes: one frame later.
      EXPECT_LE(std::fabs(double(found[k]) - at), double(block + 1)) << "note " << k << " at " << found[k];
    }
  }
}

TEST(ExportFormats, SampleConversions) {
  // The output devices' scale: 1.0 is 4096 of 32768 at every width.
  EXPECT_EQ(PCM8FromFloat(1.0f), 144);
  EXPECT_EQ(PCM8FromFloat(-1.0f), 112);
  EXPECT_EQ(PCM8FromFloat(9.0f), 255);
  EXPECT_EQ(PCM8FromFloat(-9.0f), 0);
  EXPECT_EQ(PCM8FromFloat(1.5f / 16), 130);  // 1.5 rounds to even
  EXPECT_EQ(PCM16FromFloat(1.0f), 4096);
  EXPECT_EQ(PCM16FromFloat(-100.0f), -32768);
  EXPECT_EQ(PCM16FromFloat(100.0f), 32767);
  EXPECT_EQ(PCM16FromFloat(0.5f / 4096), 0);  // 0.5 rounds to even
  EXPECT_EQ(PCM16FromFloat(1.5f / 4096), 2);
  // Float output stays inside +-1.0 for the rack's full 16-bit range.
  EXPECT_FLOAT_EQ(Float32FromFloat(8.0f), 1.0f);
  EXPECT_FLOAT_EQ(Float32FromFloat(1.0f), 0.125f);
  TExportFormatRecord f = MakePCMExportFormat(2, 48000, 32);
  EXPECT_EQ(f.Wave.wFormatTag, kWaveFormatIEEEFloat);
  EXPECT_EQ(f.Wave.nBlockAlign, 8);
}

}  // namespace

// The proposed target never depends on the folder the program was started
// from: a saved song exports beside itself, an untitled or imported one
// (a bare name) into the data folder.
TEST(ExportTarget, ProposedFileLiesInTheUsersFolders) {
  const std::string saved = AppDir;
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "vorna-export-target";
  std::filesystem::create_directories(home / "Songs");
  AppDir = home.string() + "/";
  struct Case {
    std::string song, want;
  } cases[] = {
      {(home / "Songs" / "tune.cmc").string(), (home / "Songs" / "tune.wav").string()},
      {"Untitled", (home / "Untitled.wav").string()},
      {"imported.cmc", (home / "imported.wav").string()},
      {(home / "gone" / "old.cmc").string(), (home / "old.wav").string()},
      {"", (home / "Untitled.wav").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    EXPECT_EQ(std::filesystem::path(ProposedExportFileName(c.song)).lexically_normal(),
              std::filesystem::path(c.want).lexically_normal());
  }
  AppDir = saved;
  std::filesystem::remove_all(home);
}
