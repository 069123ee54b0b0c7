// A song plays from the engine timer through the JACK dummy server: its
// events arrive at a JACK MIDI client in order, and every note-on's
// lateness against the tempo map is measured. Skips when no server is
// given.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackprobe.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/song/sequencer.h"

namespace {

using namespace std::chrono_literals;

// Captures MIDI with the frame time of each event; its buffers are fixed
// before it is activated.
class TimedMidiSink {
 public:
  struct Event {
    uint64_t Frame;  // microseconds of JACK's clock
    uint32_t Message;  // status | d1 << 8 | d2 << 16; SysEx as 0xF0 | size << 8
  };
  explicit TimedMidiSink(const std::string& name) : fEvents(8192) {
    jack_status_t status;
    fClient = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (!fClient) return;
    fPort = jack_port_register(fClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(fClient, &TimedMidiSink::Process, this);
    if (jack_activate(fClient) != 0) {
      jack_client_close(fClient);
      fClient = nullptr;
    }
  }
  ~TimedMidiSink() {
    if (fClient) {
      jack_deactivate(fClient);
      jack_client_close(fClient);
    }
  }
  bool Ok() const { return fClient != nullptr; }
  Integer Rate() const { return fClient ? Integer(jack_get_sample_rate(fClient)) : 0; }
  Integer Period() const { return fClient ? Integer(jack_get_buffer_size(fClient)) : 0; }
  size_t Count() const { return fCount.load(); }
  const Event& At(size_t i) const { return fEvents[i]; }
  void Clear() { fCount.store(0); }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* s = static_cast<TimedMidiSink*>(arg);
    void* buf = jack_port_get_buffer(s->fPort, n);
    const uint64_t base = jack_last_frame_time(s->fClient);
    // The dummy backend's cycles need not keep to the wall clock: the
    // events are timed by JACK's own clock (microseconds) at their frame.
    uint32_t count = jack_midi_get_event_count(buf);
    size_t at = s->fCount.load();
    for (uint32_t i = 0; i < count && at < s->fEvents.size(); ++i) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, buf, i) != 0 || e.size == 0) continue;
      uint32_t v = 0;
      if (e.buffer[0] == 0xF0) {
        v = 0xF0u | (uint32_t(e.size) << 8);
      } else {
        for (size_t k = 0; k < e.size && k < 3; ++k) v |= uint32_t(e.buffer[k]) << (8 * k);
      }
      s->fEvents[at++] = {uint64_t(jack_frames_to_time(s->fClient, jack_nframes_t(base + e.time))), v};
    }
    s->fCount.store(at);
    return 0;
  }
  jack_client_t* fClient = nullptr;
  jack_port_t* fPort = nullptr;
  std::vector<Event> fEvents;
  std::atomic<size_t> fCount{0};
};

bool SelectOnly(TKQDEvices* list, const std::string& name) { return list && list->SelectOnly(name); }

class JackPlayback : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    jacktest::JackProbe probe(jacktest::UniqueName("seqprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
  }
  void TearDown() override {
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    EngineTest::TearDown();
  }
  TSoundEngineClient fClient;
};

// A new connection carries messages only from a later cycle: waits until
// one arrives, then empties the sink for the song.
bool WaitForConnection(TSongEngine& engine, TimedMidiSink& sink) {
  bool connected = false;
  Integer id = engine.AddTimerCallback([](TSoundEngineCallbackArg*) {}, nullptr);
  for (int i = 0; i < 100 && !connected; ++i) {
    engine.SendShortMidi(1, 0xFE);
    std::this_thread::sleep_for(20ms);
    connected = sink.Count() > 0;
  }
  engine.RemoveTimerCallback(id);
  std::this_thread::sleep_for(50ms);
  sink.Clear();
  return connected;
}

// What the sink took, without the active sensing of the connection wait.
std::vector<uint32_t> Received(const TimedMidiSink& sink) {
  std::vector<uint32_t> got;
  for (size_t i = 0; i < sink.Count(); ++i)
    if (sink.At(i).Message != 0xFE) got.push_back(sink.At(i).Message);
  return got;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

TEST_F(JackPlayback, ASongPlaysFromTheTimerInOrderAndOnTime) {
  const std::string name = jacktest::UniqueName("seqsink");
  TimedMidiSink sink(name);
  ASSERT_TRUE(sink.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  ASSERT_TRUE(SelectOnly(SoundEngine()->MidiDriver()->OutputList(), name + ":in"));
  TSongEngine engine(&fClient);

  TSequencer song;
  song.SetEngine(&engine);
  song.TempoList()->Event(0)->Data1 = 12000;  // 120 BPM: 25/6 ms per tick
  song.RecalcTempoMap();
  song.ProjSettings().ChaseEvents = 0;
  song.ProjSettings().ResetControllers = 0;
  TSysXBank bank;
  bank.Number = 1;
  bank.Port = 1;
  bank.Data = {char(0xF0), 0x43, 0x10, 0x4C, 0x00, char(0xF7)};
  song.SysXBanks()->AddBank(bank);
  TSequencerTrack* t = song.Tracks()->AddTrack(1);
  t->SetPort(1);
  t->SetChannel(1);
  auto add = [&](Integer time, Byte kind, Integer d1, Integer d2, Integer dur = 0) {
    TEventRecord* e = NewEventRecord();
    e->Kind = kind, e->Time = time, e->Data1 = d1, e->Data2 = d2, e->Duration = dur, e->Channel = 1;
    t->Events()->Add(e);
  };
  add(0, ekProgramChange, 0, 5);
  add(0, ekSysEx, 1, 0);
  add(10, ekController, 7, 100);
  const Integer notes = 40;
  for (Integer i = 0; i < notes; ++i) add(60 + i * 37, ekNoteOn, 40 + i, 100, 20);
  add(60 + notes * 37, ekPitchBend, 0, 4096);
  t->NoteOffsStale = 1;

  ASSERT_TRUE(WaitForConnection(engine, sink));

  ASSERT_TRUE(song.Play());
  const Integer endTick = 60 + notes * 37 + 40;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (song.PlayPositionTick() < endTick && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);
  song.Stop();
  std::this_thread::sleep_for(50ms);

  // Everything the song sent, in order (the stop's controllers after it).
  std::vector<uint32_t> got;
  std::vector<uint64_t> frames;
  for (size_t i = 0; i < sink.Count(); ++i)
    if (sink.At(i).Message != 0xFE) {
      got.push_back(sink.At(i).Message);
      frames.push_back(sink.At(i).Frame);
    }
  std::vector<uint32_t> want = {0x000000B0 | (7u << 8) | (100u << 16)};
  // Before playback: program change and volume/pan of the track.
  std::vector<uint32_t> prefix = {0x00C0u, 0xB0u | (7u << 8) | (100u << 16), 0xB0u | (10u << 8) | (64u << 16)};
  ASSERT_GE(got.size(), prefix.size() + 2 + 2 * size_t(notes) + 1);
  for (size_t i = 0; i < prefix.size(); ++i) EXPECT_EQ(got[i], prefix[i]) << i;
  size_t at = prefix.size();
  EXPECT_EQ(got[at++], 0x05C0u);                       // the program change at tick 0
  EXPECT_EQ(got[at++], 0xF0u | (6u << 8));             // the SysEx bank, whole
  EXPECT_EQ(got[at++], want[0]);                       // the controller at tick 10
  std::vector<double> late;
  uint64_t firstFrame = 0;
  const double rate = double(sink.Rate());
  for (Integer i = 0; i < notes; ++i) {
    const uint32_t on = 0x90u | (uint32_t(40 + i) << 8) | (100u << 16);
    const uint32_t off = 0x80u | (uint32_t(40 + i) << 8);
    ASSERT_EQ(got[at], on) << "note " << i;
    const Integer tick = 60 + i * 37;
    if (i == 0) firstFrame = frames[at];
    const double actual = double(frames[at] - firstFrame) / 1000.0;
    const double expected = double(TicksToMilliseconds(tick, &song) - TicksToMilliseconds(60, &song));
    late.push_back(actual - expected);
    ++at;
    ASSERT_EQ(got[at], off) << "note-off " << i;
    ++at;
  }
  EXPECT_EQ(got[at], 0xE0u | (0u << 8) | (96u << 16));  // 4096 + 8192 = 12288: LSB 0, MSB 96
  // The song's start in JACK's clock is not known: the anchor is the
  // median offset, and each note's lateness is its distance from it.
  const double anchor = Percentile(late, 0.5);
  std::vector<double> mag;
  for (double d : late) mag.push_back(std::fabs(d - anchor));
  const double p50 = Percentile(mag, 0.5), p99 = Percentile(mag, 0.99), worst = *std::max_element(mag.begin(), mag.end());
  std::printf("note-on lateness against the tempo map (ms): p50 %.2f  p99 %.2f  max %.2f  (timer 3 ms, JACK period %.2f ms)\n",
              p50, p99, worst, double(sink.Period()) * 1000.0 / rate);
  RecordProperty("LatenessP50", std::to_string(p50));
  RecordProperty("LatenessP99", std::to_string(p99));
  RecordProperty("LatenessMax", std::to_string(worst));
  // A gross error: a whole timer period beyond what the device explains:
  // RtMidi hands a message to the server at its next cycle, and a server
  // without real-time scheduling on a busy machine starts cycles late.
  const double bound = 3.0 + 3.0 * double(sink.Period()) * 1000.0 / rate;
  EXPECT_LT(worst, bound);
}

// Dense notes on four tracks while a busy thread runs on every core: the
// events may come late, but every one arrives, once, in the song's order.
// It needs a server with real-time scheduling, as jackd runs by default: a
// server without it abandons a cycle whose client is not finished in time
// ("client = VornaKQ was not finished") and what that client wrote in the
// cycle never reaches the receiver, which no client can make up for. The
// shared test server runs without it; scripts/with-rt-jack.sh gives this
// test a real-time server of its own (a CTest entry of its own).
TEST_F(JackPlayback, DenseNotesUnderLoadArriveAllAndInOrder) {
  {
    jacktest::JackProbe probe(jacktest::UniqueName("rtprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.IsRealtime())
      GTEST_SKIP() << "the JACK server runs without real-time scheduling (scripts/with-rt-jack.sh gives one that has it)";
  }
  const std::string name = jacktest::UniqueName("densesink");
  TimedMidiSink sink(name);
  ASSERT_TRUE(sink.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &enginetest::Note), 0);
  ASSERT_TRUE(SelectOnly(SoundEngine()->MidiDriver()->OutputList(), name + ":in"));
  TSongEngine engine(&fClient);

  TSequencer song;
  song.SetEngine(&engine);
  song.TempoList()->Event(0)->Data1 = 12000;  // 120 BPM
  song.RecalcTempoMap();
  song.ProjSettings().ChaseEvents = 0;
  song.ProjSettings().ResetControllers = 0;
  // Track k plays on channel k, a note every 4 ticks from tick 40 + k, two
  // ticks long: no two events of the song share a tick.
  constexpr Integer kTracks = 4, kNotes = 150, kStep = 4 * kTracks;
  std::vector<std::pair<Integer, uint32_t>> want;  // (tick, message)
  for (Integer k = 0; k < kTracks; ++k) {
    TSequencerTrack* t = song.Tracks()->AddTrack(k + 1);
    t->SetPort(1);
    t->SetChannel(k + 1);
    for (Integer i = 0; i < kNotes; ++i) {
      TEventRecord* e = NewEventRecord();
      const Integer tick = 40 + k + i * kStep, pitch = 30 + (i * 7 + k * 11) % 70;
      e->Kind = ekNoteOn, e->Time = tick, e->Data1 = pitch, e->Data2 = 1 + (i % 126), e->Duration = 2;
      e->Channel = Byte(k + 1);
      t->Events()->Add(e);
      want.push_back({tick, 0x90u | uint32_t(k) | (uint32_t(pitch) << 8) | (uint32_t(1 + i % 126) << 16)});
      want.push_back({tick + 2, 0x80u | uint32_t(k) | (uint32_t(pitch) << 8)});
    }
    t->NoteOffsStale = 1;
  }
  std::sort(want.begin(), want.end());
  ASSERT_TRUE(WaitForConnection(engine, sink));

  std::atomic<bool> busy{true};
  std::vector<std::thread> load;
  for (unsigned c = 0; c < std::max(2u, std::thread::hardware_concurrency()); ++c)
    load.emplace_back([&busy] {
      volatile uint64_t x = 0;
      while (busy.load(std::memory_order_relaxed)) x = x * 6364136223846793005ull + 1;
    });
  ASSERT_TRUE(song.Play());
  const Integer endTick = want.back().first + 10;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (song.PlayPositionTick() < endTick && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  busy = false;
  for (auto& th : load) th.join();
  song.Stop();
  std::this_thread::sleep_for(50ms);

  const std::vector<uint32_t> got = Received(sink);
  // Before playback come the tracks' programs, volumes and pans.
  size_t prefix = 0;
  while (prefix < got.size() && (got[prefix] & 0xF0u) != 0x90u) ++prefix;
  ASSERT_LE(prefix, 3 * size_t(kTracks));
  ASSERT_GE(got.size(), prefix + want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[prefix + i], want[i].second) << "event " << i << " of " << want.size() << " (tick " << want[i].first << ")";
}

}  // namespace
