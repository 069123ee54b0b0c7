// The end of a recording: the merge as one undo step, notes ended by a
// note-on of velocity 0, and audio input captured into WAV files that
// become repository entries, also while blocks keep arriving at the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "engine/enginetypes.h"
#include "foundation/audio/wavehelpers.h"
#include "sequencer/recording/audiorecorder.h"
#include "sequencer/tests/editstestutil.h"

namespace {

// An engine client with two audio input ports of 16-bit stereo.
struct TwoInputEngine : RecordingEngine {
  TwoInputEngine() {
    TWaveFormat f;
    MakePCMFormat(2, 44100, 16, f);
    WaveFormatToBytes(f, format);
    in.Count = 2;
    in.Format = format;
    tables.AudioIn = &in;
    client.PortTables = &tables;
  }
  TSoundEngineClient* EngineClient() const override { return const_cast<TSoundEngineClient*>(&client); }
  Byte format[kWaveFormatSize];
  TSoundEnginePortTable in{};
  TSoundEnginePortTables tables{};
  TSoundEngineClient client;
};

struct Answers {
  bool keep = true;
  std::vector<std::string> asked;
  Answers() {
    SetConfirmationHandler([this](const std::string& t) {
      asked.push_back(t);
      return keep;
    });
  }
  ~Answers() { SetConfirmationHandler(nullptr); }
};

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    s.SetEngine(&engine);
    s.Tracks()->AddTrack(1)->SetInOn(1);
    s.Tracks()->AddTrack(2);
    s.Tracks()->FindTrack(1)->Events()->Add(Ev(0, ekNoteOn, 40, 90, 100));
    s.AddNoteOffs(s.Tracks()->FindTrack(1));
  }
  void TearDown() override {
    if (s.Playing()) s.Stop();
    TSongAudioCapture::SetFileDialog(nullptr);
  }
  // An event as the MIDI-input road hands it over, at the given tick.
  void Play(Integer tick, Byte kind, Integer pitch, Integer velocity) {
    s.SetPlayPositionTick(tick);
    TEventRecord e;
    e.Kind = kind;
    e.Time = tick;
    e.Data1 = pitch;
    e.Data2 = velocity;
    e.Channel = 1;
    s.HandleMidiInput(s.Tracks()->FindTrack(1), e);
  }

  TwoInputEngine engine;
  TSequencer s;
  Answers answers;
};

}  // namespace

TEST_F(Recording, TheRecordedNotesAreOneUndoStepMergedIntoTheTrack) {
  s.ProjSettings().ThruMode = 0;
  const std::string before = SongText(s);
  ASSERT_TRUE(s.ToggleRecord());
  ASSERT_TRUE(s.Recording());
  Play(100, ekNoteOn, 60, 80);
  Play(160, ekNoteOff, 60, 0);
  // A device that ends its notes with a note-on of velocity 0.
  Play(200, ekNoteOn, 64, 70);
  Play(290, ekNoteOn, 64, 0);
  EXPECT_TRUE(s.ToggleRecord());  // stops the recording; the song plays on
  EXPECT_FALSE(s.Recording());
  EXPECT_TRUE(s.Playing());
  EXPECT_EQ(TrackTexts(s, 1), (std::vector<std::string>{"0:144:40:90:100:1", "100:144:60:80:59:1",
                                                        "200:144:64:70:89:1"}));
  ASSERT_EQ(s.UndoList()->Count(), 1);
  EXPECT_EQ(s.UndoList()->GetItem(0)->Description(), "Record");
  EXPECT_EQ(s.RecordBuffer()->Count(), 0);
  const std::string after = SongText(s);
  s.Stop();
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(SongText(s), after);
}

TEST_F(Recording, AStopWithNothingRecordedStillLeavesARecordStep) {
  EXPECT_FALSE(s.StopRecording());  // not recording
  ASSERT_TRUE(s.StartRecording());
  const std::string before = SongText(s);
  s.Stop();
  EXPECT_FALSE(s.Recording());
  ASSERT_EQ(s.UndoList()->Count(), 1);
  EXPECT_EQ(s.UndoList()->GetItem(0)->Description(), "Record");
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(SongText(s), before);
}

TEST(RecordingToggle, ASongWithoutTracksDoesNotRecord) {
  TSequencer s;
  EXPECT_FALSE(s.ToggleRecord());
  EXPECT_FALSE(s.Recording());
}

namespace {

class AudioCapture : public Recording {
 protected:
  void SetUp() override {
    Recording::SetUp();
    home = std::make_unique<TempHome>();
    dir = home->Dir() / "takes";
    std::filesystem::create_directories(dir);
    TSongAudioCapture::SetFileDialog([this](Integer port, const std::string& folder, std::string& name) {
      folders.push_back(folder);
      if (refuse) return false;
      name = (dir / ("take" + std::to_string(port + 1) + ".wav")).string();
      return true;
    });
    s.ProjSettings().Hidden88 = 1;  // audio input on
    // Audio record tracks on input ports 1, 2 and "all" (0).
    for (Integer n : {3, 4, 5}) {
      TSequencerTrack* t = s.Tracks()->AddTrack(n);
      t->SetTrackType(ttSynth);
      t->SetPort(SmallInt(n));
      t->SetInPort(n == 5 ? 0 : n - 2);
      t->SetInOn(1);
    }
    for (EventCard& c : cards) c.FIsAudioTrack = 1;
    for (Integer n : {3, 4, 5}) rack.Put(n, cards[size_t(n - 3)]);
    s.SetSynthMaster(&rack);
    s.Tracks()->ResolveCards();
  }
  // The samples of a block: port, then a counter.
  std::vector<SmallInt> Block(Integer port, Integer n, Integer& counter) {
    std::vector<SmallInt> b(static_cast<size_t>(n));
    for (SmallInt& v : b) v = SmallInt(port * 10000 + (counter++ % 9000));
    return b;
  }
  void Feed(Integer port, std::vector<SmallInt>& samples) {
    TSoundEngineAudioBlock b{samples.data(), Integer(samples.size()), Integer(samples.size() * 2), nullptr, port};
    s.FeedAudioRecorder(b);
  }
  // The data chunk of a canonical WAV file written by the recorder.
  static std::vector<SmallInt> Samples(const std::filesystem::path& p, TWaveFormat* format = nullptr) {
    std::ifstream f(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < kWaveHeaderSize) return {};
    TWaveHeader h;
    std::memcpy(h.data(), bytes.data(), kWaveHeaderSize);
    if (format) WaveHeaderToFormat(h, *format);
    Cardinal size;
    std::memcpy(&size, bytes.data() + 40, 4);
    EXPECT_EQ(size, bytes.size() - kWaveHeaderSize) << "the header's data size";
    std::vector<SmallInt> out((bytes.size() - kWaveHeaderSize) / 2);
    std::memcpy(out.data(), bytes.data() + kWaveHeaderSize, out.size() * 2);
    return out;
  }

  std::unique_ptr<TempHome> home;
  std::filesystem::path dir;
  std::vector<std::string> folders;
  bool refuse = false;
  FakeRack rack;
  std::array<EventCard, 3> cards;
};

}  // namespace

TEST_F(AudioCapture, EachPortGoesToItsFileAndItsRecordTracks) {
  s.SetPlayPositionTick(240);
  ASSERT_TRUE(s.StartRecording());
  ASSERT_TRUE(s.Capturing());
  EXPECT_EQ(folders.size(), 2u);
  Integer c0 = 0, c1 = 0;
  std::vector<SmallInt> sent0, sent1;
  for (int i = 0; i < 50; ++i) {
    auto b0 = Block(0, 512, c0), b1 = Block(1, 256, c1);
    sent0.insert(sent0.end(), b0.begin(), b0.end());
    sent1.insert(sent1.end(), b1.begin(), b1.end());
    Feed(0, b0);
    Feed(1, b1);
  }
  s.Stop();
  EXPECT_FALSE(s.Capturing());
  EXPECT_EQ(answers.asked, (std::vector<std::string>{"Keep Recorded Audio ?"}));
  TWaveFormat f;
  EXPECT_EQ(Samples(dir / "take1.wav", &f), sent0);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(Samples(dir / "take2.wav"), sent1);
  // Keys 1 and 2; the port-1 track gets file 1, the port-2 track file 2,
  // the track on every port both, all at the tick the recording started.
  EXPECT_EQ(s.AudioFiles()->Count(), 2);
  EXPECT_EQ(s.AudioFiles()->GetFileName(1), (dir / "take1.wav").string());
  auto keys = [&](Integer n) {
    std::vector<Integer> k;
    const TTrackEventList* ev = s.Tracks()->FindTrack(n)->Events();
    for (Integer i = 0; i < ev->Count(); ++i)
      if (ev->Event(i)->Kind == ekNoteOn) {
        EXPECT_EQ(ev->Event(i)->Time, 240);
        EXPECT_EQ(ev->Event(i)->Data1, 48);
        k.push_back(ev->Event(i)->AudioKey);
      }
    return k;
  };
  EXPECT_EQ(keys(3), (std::vector<Integer>{1}));
  EXPECT_EQ(keys(4), (std::vector<Integer>{2}));
  EXPECT_EQ(keys(5), (std::vector<Integer>{1, 2}));
}

TEST_F(AudioCapture, NoKeepsTheFilesOutOfTheRepository) {
  answers.keep = false;
  ASSERT_TRUE(s.StartRecording());
  Integer c = 0;
  auto b = Block(0, 128, c);
  Feed(0, b);
  s.Stop();
  EXPECT_EQ(Samples(dir / "take1.wav"), b);  // finished and left on disk
  EXPECT_TRUE(std::filesystem::exists(dir / "take2.wav"));
  EXPECT_EQ(s.AudioFiles()->Count(), 0);
  EXPECT_EQ(TrackTexts(s, 3), std::vector<std::string>{});
}

TEST_F(AudioCapture, ARefusedFileDialogStartsNoRecording) {
  refuse = true;
  EXPECT_FALSE(s.StartRecording());
  EXPECT_FALSE(s.Recording());
  EXPECT_FALSE(s.Playing());
  EXPECT_FALSE(s.Capturing());
}

TEST_F(AudioCapture, NoFreeRepositoryKeyIsReported) {
  Captured boxes;
  for (Integer k = 1; k <= 16384; ++k) s.AudioFiles()->AddFile(k, "x.wav");
  ASSERT_TRUE(s.StartRecording());
  s.Stop();
  EXPECT_EQ(boxes.errors, (std::vector<std::string>{"No space for recorded audio in audio repository"}));
  EXPECT_EQ(TrackTexts(s, 3), std::vector<std::string>{});
}

// The audio thread keeps delivering while the user stops: every block
// either lies whole in the file or not at all, and the files are complete.
TEST_F(AudioCapture, BlocksArrivingWhileTheFilesCloseNeverRace) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(s.StartRecording());
    std::atomic<bool> go{true};
    std::atomic<Integer> fed{0};
    std::thread audio([&] {
      std::vector<SmallInt> b(64);
      Integer n = 0;
      while (go.load()) {
        for (SmallInt& v : b) v = SmallInt(n % 30000);
        ++n;
        TSoundEngineAudioBlock blk{b.data(), 64, 128, nullptr, 0};
        s.FeedAudioRecorder(blk);
        fed.fetch_add(1);
      }
    });
    while (fed.load() < 50) std::this_thread::yield();
    answers.keep = false;
    s.Stop();
    go = false;
    audio.join();
    std::vector<SmallInt> got = Samples(dir / "take1.wav");
    ASSERT_EQ(got.size() % 64, 0u);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 0);
    // Each block carries one value of its own. This feed runs far faster
    // than a device, so on a loaded machine the writer can fall behind and
    // blocks that find the ring full are left out (and counted): the file
    // holds whole blocks, in order, never a part of one.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], got[i - i % 64]) << "sample " << i;
    for (size_t b = 64; b < got.size(); b += 64)
      ASSERT_NE(got[b], got[b - 64]) << "block " << b / 64 << " is written twice";
  }
}
