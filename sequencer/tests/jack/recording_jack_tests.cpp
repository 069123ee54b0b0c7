// Recording through the JACK dummy server: notes that a JACK MIDI client
// plays while the song records become one "Record" undo step merged into
// the track, and audio that a JACK client sends into the studio's audio
// input is captured into a WAV file sample for sample. Skips when no server
// is given.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/devices/mididevices.h"
#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnmessages.h"
#include "sequencer/edits/undo.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/recording/audiorecorder.h"
#include "sequencer/song/sequencer.h"

namespace {

using namespace std::chrono_literals;

template <class F>
bool WaitUntil(F&& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Frame n of the source: the left channel counts n modulo 4000 in steps of
// 1/8192 below -0.25 .. 0.24, the right one is its negative; each step is
// four 16-bit steps, so a captured sample names its frame.
float SourceLeft(long long n) { return float(n % 4000) / 8192.0f - 0.25f; }

// A JACK client that plays that signal on two audio outputs.
class AudioSource {
 public:
  explicit AudioSource(const std::string& name) {
    jack_status_t status;
    fClient = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (!fClient) return;
    fPorts[0] = jack_port_register(fClient, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    fPorts[1] = jack_port_register(fClient, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(fClient, &AudioSource::Process, this);
    if (jack_activate(fClient) != 0) {
      jack_client_close(fClient);
      fClient = nullptr;
    }
  }
  ~AudioSource() {
    if (fClient) {
      jack_deactivate(fClient);
      jack_client_close(fClient);
    }
  }
  bool Ok() const { return fClient != nullptr; }
  // Connects the outputs to the audio inputs of the client whose name
  // starts with Prefix; true when both are connected.
  bool ConnectTo(const std::string& prefix) {
    const char** ports = jack_get_ports(fClient, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    if (!ports) return false;
    int done = 0;
    for (size_t i = 0; ports[i] && done < 2; ++i)
      if (std::string(ports[i]).rfind(prefix, 0) == 0 &&
          jack_connect(fClient, jack_port_name(fPorts[done]), ports[i]) == 0)
        ++done;
    jack_free(ports);
    return done == 2;
  }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* s = static_cast<AudioSource*>(arg);
    auto* l = static_cast<float*>(jack_port_get_buffer(s->fPorts[0], n));
    auto* r = static_cast<float*>(jack_port_get_buffer(s->fPorts[1], n));
    for (jack_nframes_t i = 0; i < n; ++i, ++s->fFrame) {
      l[i] = SourceLeft(s->fFrame);
      r[i] = -l[i];
    }
    return 0;
  }
  jack_client_t* fClient = nullptr;
  jack_port_t* fPorts[2] = {nullptr, nullptr};
  long long fFrame = 0;
};

struct TRoad {
  TSequencer* Song = nullptr;
  std::atomic<int> Midi{0};
  std::atomic<int> Blocks{0};
};

// The MIDI-input road of a project window, cut to what the test plays:
// each note message becomes an event of track 1 at the play position. A
// note-on of velocity 0 stays one, as some devices send it.
void MidiIn(TSoundEngineCallbackArg* Arg) {
  auto* road = static_cast<TRoad*>(Arg->UserData);
  auto* rec = static_cast<TSoundEngineMidiRecord*>(Arg->Payload);
  const Integer status = rec->Message & 0xF0;
  if (status != 0x90 && status != 0x80) return;
  TEventRecord e;
  e.Kind = Byte(status);
  e.Data1 = (rec->Message >> 8) & 0x7F;
  e.Data2 = (rec->Message >> 16) & 0x7F;
  e.Channel = SmallInt((rec->Message & 0x0F) + 1);
  e.Time = road->Song->PlayPositionTick();
  road->Song->HandleMidiInput(road->Song->Tracks()->FindTrack(1), e);
  ++road->Midi;
}

void AudioIn(TSoundEngineCallbackArg* Arg) {
  auto* road = static_cast<TRoad*>(Arg->UserData);
  road->Song->FeedAudioRecorder(*static_cast<TSoundEngineAudioBlock*>(Arg->Payload));
  ++road->Blocks;
}

class JackRecording : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    jacktest::JackProbe probe(jacktest::UniqueName("recprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
    dir_ = std::filesystem::temp_directory_path() / ("vorna_rec_jack_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    TSongAudioCapture::SetFileDialog(nullptr);
    SetConfirmationHandler(nullptr);
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    EngineTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TSoundEngineClient fClient;
  std::filesystem::path dir_;
};

}  // namespace

TEST_F(JackRecording, NotesFromAJackClientBecomeOneRecordStepOfTheTrack) {
  const std::string name = jacktest::UniqueName("recsrc");
  jacktest::JackProbe src(name, jacktest::JackProbe::MidiSource, 1);
  ASSERT_TRUE(src.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  ASSERT_TRUE(SoundEngine()->MidiDriver()->InputList()->SelectOnly(name + ":out"));
  TSongEngine engine(&fClient);
  TSequencer song;
  song.SetEngine(&engine);
  song.ProjSettings().ThruMode = 0;
  TSequencerTrack* t = song.Tracks()->AddTrack(1);
  t->SetInOn(1);
  TRoad road;
  road.Song = &song;
  const Integer id = SoundEngineAddMidiDestination(&fClient, &MidiIn, &road);

  ASSERT_TRUE(song.ToggleRecord());
  ASSERT_TRUE(song.Recording());
  // A new connection carries messages only from a later cycle: the first
  // note is played again until one arrived.
  for (int attempt = 0; attempt < 40 && road.Midi.load() == 0; ++attempt) {
    src.Play({0x00503C90});  // note-on 60, velocity 80
    WaitUntil([&] { return road.Midi.load() > 0; }, 250ms);
  }
  ASSERT_GT(road.Midi.load(), 0);
  const Integer firstOn = road.Midi.load();
  WaitUntil([&] { return song.PlayPositionTick() > 60; }, 2000ms);
  src.Play({0x00003C90});  // ended by a note-on of velocity 0
  ASSERT_TRUE(WaitUntil([&] { return road.Midi.load() > firstOn; }, 2000ms));
  src.Play({0x00604090});  // note-on 64
  ASSERT_TRUE(WaitUntil([&] { return road.Midi.load() > firstOn + 1; }, 2000ms));
  WaitUntil([&] { return false; }, 200ms);
  src.Play({0x00004080});  // note-off 64
  ASSERT_TRUE(WaitUntil([&] { return road.Midi.load() > firstOn + 2; }, 2000ms));

  song.Stop();
  SoundEngineRemoveMidiDestination(&fClient, id);
  EXPECT_FALSE(song.Recording());
  std::vector<const TEventRecord*> notes;
  for (Integer i = 0; i < t->Events()->Count(); ++i)
    if (t->Events()->Event(i)->Kind == ekNoteOn) notes.push_back(t->Events()->Event(i));
  // The repeated first note may have arrived more than once; the last two
  // notes are the ended 60 and the 64.
  ASSERT_GE(notes.size(), 2u);
  const TEventRecord* a = notes[notes.size() - 2];
  const TEventRecord* b = notes.back();
  EXPECT_EQ(a->Data1, 60);
  EXPECT_EQ(a->Data2, 80);
  EXPECT_GT(a->Duration, 1) << "the note-on of velocity 0 did not end the note";
  EXPECT_EQ(b->Data1, 64);
  EXPECT_EQ(b->Data2, 0x60);
  EXPECT_GT(b->Duration, 1);
  for (const TEventRecord* n : notes) EXPECT_GT(n->Data2, 0);
  ASSERT_EQ(song.UndoList()->Count(), 1);
  EXPECT_EQ(song.UndoList()->GetItem(0)->Description(), "Record");
  ASSERT_TRUE(song.Undo());
  EXPECT_EQ(t->Events()->Count(), 0);
  ASSERT_TRUE(song.Redo());
  EXPECT_EQ(Integer(notes.size()) * 2, t->Events()->Count());  // the notes and their note-offs
}

TEST_F(JackRecording, AudioInputIsCapturedToAFileSampleForSample) {
  const std::string name = jacktest::UniqueName("recaudio");
  AudioSource source(name);
  ASSERT_TRUE(source.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  auto* driver = dynamic_cast<TKQWindowsMMDriver*>(SoundEngine()->AudioDriver());
  ASSERT_NE(driver, nullptr);
  TMMAudioInDevices* in = driver->InputList();
  ASSERT_TRUE(in->SelectOnly("JACK: system"));
  in->SetFormat(2, 44100, 16);
  TSongEngine engine(&fClient);
  TSequencer song;
  song.SetEngine(&engine);
  song.Tracks()->AddTrack(1);
  song.ProjSettings().Hidden88 = 1;  // audio input on
  const std::string file = (dir_ / "take1.wav").string();
  TSongAudioCapture::SetFileDialog([&](Integer port, const std::string&, std::string& chosen) {
    chosen = (dir_ / ("take" + std::to_string(port + 1) + ".wav")).string();
    return true;
  });
  SetConfirmationHandler([](const std::string&) { return true; });

  TRoad road;
  road.Song = &song;
  const Integer id = SoundEngineAddAudioDestination(&fClient, &AudioIn, &road);
  ASSERT_TRUE(WaitUntil([&] { return road.Blocks.load() > 0; }, 5000ms)) << "no audio input arrived";
  ASSERT_TRUE(source.ConnectTo("VornaKQ-in")) << "the studio's audio input ports were not found";
  WaitUntil([&] { return false; }, 300ms);

  ASSERT_TRUE(song.StartRecording());
  ASSERT_TRUE(song.Capturing());
  const int from = road.Blocks.load();
  ASSERT_TRUE(WaitUntil([&] { return road.Blocks.load() >= from + 40; }, 10000ms));
  song.Stop();
  SoundEngineRemoveAudioDestination(&fClient, id);
  ASSERT_EQ(song.AudioFiles()->Count(), 1);
  EXPECT_EQ(song.AudioFiles()->GetFileName(1), file);

  std::ifstream f(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), kWaveHeaderSize);
  TWaveHeader h;
  std::memcpy(h.data(), bytes.data(), kWaveHeaderSize);
  ASSERT_TRUE(IsCanonicalWaveHeader(h));
  TWaveFormat format;
  WaveHeaderToFormat(h, format);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.wBitsPerSample, 16);
  Cardinal dataSize;
  std::memcpy(&dataSize, bytes.data() + 40, 4);
  ASSERT_EQ(dataSize, bytes.size() - kWaveHeaderSize);
  const size_t frames = dataSize / 4;
  ASSERT_GT(frames, size_t(40 * 256));
  std::vector<int16_t> s(frames * 2);
  std::memcpy(s.data(), bytes.data() + kWaveHeaderSize, frames * 4);
  // The first frame names the source frame it holds; from there every
  // frame is the source's next one, to the 16-bit step.
  const long long n0 = std::llround((double(s[0]) / 32768.0 + 0.25) * 8192.0);
  size_t bad = 0;
  for (size_t k = 0; k < frames; ++k) {
    const double want = double(SourceLeft(n0 + (long long)k)) * 32768.0;
    if (std::fabs(double(s[2 * k]) - want) > 1.0 || std::fabs(double(s[2 * k + 1]) + want) > 1.0) {
      if (bad++ < 5) ADD_FAILURE() << "frame " << k << ": " << s[2 * k] << "/" << s[2 * k + 1] << ", sent " << want;
    }
  }
  EXPECT_EQ(bad, 0u) << "of " << frames << " frames";
}
