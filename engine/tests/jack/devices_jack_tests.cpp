// The system devices end to end through a running JACK server: audio out
// to a capturing client, MIDI out (short messages and SysEx) to a MIDI
// client, MIDI from a client to a MIDI destination, 32-bit recording, and
// a server that goes away while its device is open. Every test here
// shares the one server (the suite holds a CTest resource lock) and skips
// when no server is given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/devices/mididevices.h"
#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackprobe.h"
#include "engine/tests/jack/sinematch.h"
#include "platform/mididev/mididev.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;
using jacktest::JackProbe;

using jacktest::WaitFor;

bool ErrorShown(const std::string& start) {
  std::lock_guard<std::mutex> g(gLogLock);
  for (const auto& e : gErrors)
    if (e.rfind(start, 0) == 0) return true;
  return false;
}

bool SelectOnly(TKQDEvices* list, const std::string& name) { return list && list->SelectOnly(name); }

TKQDevice* Selected(TKQDEvices* list) {
  for (Integer i = 0; i < list->DeviceCount(); ++i)
    if (list->Device(i)->Selected()) return list->Device(i);
  return nullptr;
}

class JackServer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    JackProbe probe(jacktest::UniqueName("vornaprobe"), JackProbe::MidiCapture, 1);
    if (!probe.Ok())
      GTEST_SKIP() << "the JACK server \"" << jacktest::TestServer() << "\" cannot be reached";
    InstallSystemSoundDrivers();
  }
  void TearDown() override {
    if (fClient.Engine != nullptr) SoundEngineCloseClient(&fClient);
    EngineTest::TearDown();  // also removes the drivers
  }
  TKQWindowsMMDriver* WaveDriver() {
    return dynamic_cast<TKQWindowsMMDriver*>(SoundEngine()->AudioDriver());
  }
  TSoundEngineClient fClient;
};

// ---- audio out ---------------------------------------------------------------


TEST_F(JackServer, SineReachesACapturingClientAsSixteenBitSteps) {
  const std::string name = jacktest::UniqueName("vornacap");
  JackProbe cap(name, JackProbe::AudioCapture, 44100 * 4);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_NE(WaveDriver(), nullptr) << "the wave driver found no device on the server";
  TMMAudioOutDevices* out = WaveDriver()->OutputList();
  ASSERT_TRUE(SelectOnly(out, "JACK: " + name));
  out->SetBufferLength(4096);
  out->SetBufferCount(8);
  out->SetLatencyBuffers(6);

  Sine sine;
  cap.Arm();
  Integer id = SoundEngineAddAudioSource(&fClient, &SineSource, &sine);
  TKQDevice* dev = Selected(out);
  ASSERT_TRUE(dev->IsOpen());
  // The port table shows the open device with its handle.
  ASSERT_EQ(fClient.PortTables->AudioOut->Count, 1);
  EXPECT_EQ(PortEntryName(fClient.PortTables->AudioOut->Entries[0]), "JACK: " + name);
  EXPECT_NE(fClient.PortTables->AudioOut->Entries[0].Handle, 0);
  EXPECT_EQ(SoundEngineOutputLatency(&fClient), 279);  // round(4096 / 88.2 * 6)

  ASSERT_TRUE(WaitFor([&] { return cap.Frames() >= 44100 * 2; }, 15s)) << cap.Frames();
  SoundEngineRemoveAudioSource(&fClient, id);
  EXPECT_FALSE(dev->IsOpen());

  // The pre-roll is silence; the sine's frame 1 is its first non-zero one.
  const auto& L = cap.Left();
  const auto& R = cap.Right();
  size_t first = 0;
  while (first < L.size() && L[first] == 0.0f) ++first;
  ASSERT_LT(first, size_t(44100)) << "nothing but silence arrived";
  const SineMatch m = MatchSine(L, R, first, first + 44100);
  // Every frame that arrives is the conversion within one step. A server
  // starved of processor time may skip a cycle now and then; the signal
  // must still arrive in long unbroken runs.
  EXPECT_GE(m.Matched, 44100u * 9 / 10) << "resyncs: " << m.Resyncs;
  EXPECT_GE(m.LongestRun, 22050u) << "resyncs: " << m.Resyncs;
}

// Silent until it is switched on, then a constant level: the first frame
// the capturing client hears of it tells how long the device held it.
struct Step {
  std::atomic<bool> On{false};
};

void StepSource(TSoundEngineCallbackArg* arg) {
  auto* s = static_cast<Step*>(arg->UserData);
  auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
  auto* out = static_cast<float*>(req->Data);
  const float v = s->On.load() ? 2.0f : 0.0f;
  for (Integer i = 0; i < req->Count; ++i) out[i] = v;
}

// Switches the step on once the pump has settled on the device's pace and
// gives how long after that the capturing client heard it, in ms (-1 when
// it never arrived).
double HeardAfterMs(TSoundEngineClient* Client, JackProbe& Cap) {
  Step step;
  Cap.Arm();
  Integer id = SoundEngineAddAudioSource(Client, &StepSource, &step);
  if (!WaitFor([&] { return Cap.Frames() >= 44100 * 3; }, 20s)) return -1;
  const size_t at = Cap.Frames();
  step.On = true;
  const bool arrived = WaitFor([&] { return Cap.Frames() >= at + 44100 * 3; }, 20s);
  SoundEngineRemoveAudioSource(Client, id);
  if (!arrived) return -1;
  const auto& L = Cap.Left();
  size_t first = at;
  while (first < L.size() && L[first] == 0.0f) ++first;
  if (first >= L.size()) return -1;
  return double(first - at) * 1000.0 / 44100.0;
}

// The latency the setup dialog shows is what the user hears: sound asked
// for now comes out after the latency buffers, not after every buffer and
// the ring behind them (the server's position moves a period at a time,
// which the pump took for a stalled device).
TEST_F(JackServer, SoundComesOutAfterTheLatencyTheSetupShows) {
  const std::string name = jacktest::UniqueName("vornalat");
  JackProbe cap(name, JackProbe::AudioCapture, 44100 * 8);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_NE(WaveDriver(), nullptr);
  TMMAudioOutDevices* out = WaveDriver()->OutputList();
  ASSERT_TRUE(SelectOnly(out, "JACK: " + name));
  out->SetBufferLength(8192);
  out->SetBufferCount(12);
  out->SetLatencyBuffers(6);
  const Integer shown = SoundEngineOutputLatency(&fClient);
  EXPECT_EQ(shown, 557);  // round(8192 / 88.2 x 6)
  const double heardMs = HeardAfterMs(&fClient, cap);
  ASSERT_GE(heardMs, 0) << "the level never arrived";
  RecordProperty("heard_ms", int(heardMs));
  std::printf("latency shown %d ms, heard after %.0f ms\n", shown, heardMs);
  // Between the shown latency and one more buffer (the pump writes whole
  // buffers) plus a few periods of the server; before it was about 2.2 s.
  EXPECT_GE(heardMs, shown * 0.5);
  EXPECT_LE(heardMs, shown + 8192 / 88.2 + 150.0) << "heard after " << heardMs << " ms";
}

Integer ServerPeriodFrames() {
  jack_status_t status;
  jack_client_t* c = jack_client_open(jacktest::UniqueName("vornaperiod").c_str(),
                                      JackNoStartServer, &status);
  if (c == nullptr) return 0;
  const Integer frames = Integer(jack_get_buffer_size(c));
  jack_client_close(c);
  return frames;
}

// A first start (nothing stored) takes its output buffers from the JACK
// server's period, so sound is heard a few periods after it is asked for
// and the setup shows that latency; the fixed defaults held half a second.
TEST_F(JackServer, AFirstStartPlaysWithinAFewOfTheServersPeriods) {
  const Integer period = ServerPeriodFrames();
  ASSERT_GT(period, 0);
  const std::string name = jacktest::UniqueName("vornafirst");
  JackProbe cap(name, JackProbe::AudioCapture, 44100 * 8);
  ASSERT_TRUE(cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_NE(WaveDriver(), nullptr);
  TMMAudioOutDevices* out = WaveDriver()->OutputList();
  const Integer frames = std::max<Integer>(period, 256);
  EXPECT_EQ(out->BufferLength(), frames * 2);
  EXPECT_EQ(out->BufferCount(), 8);
  EXPECT_EQ(out->LatencyBuffers(), 4);
  ASSERT_TRUE(SelectOnly(out, "JACK: " + name));
  const Integer shown = SoundEngineOutputLatency(&fClient);
  EXPECT_EQ(shown, Integer(std::lround(4.0 * frames * 1000.0 / 44100.0)));
  const double heardMs = HeardAfterMs(&fClient, cap);
  ASSERT_GE(heardMs, 0) << "the level never arrived";
  std::printf("first start: period %d, latency shown %d ms, heard after %.0f ms\n", int(period),
              int(shown), heardMs);
  // The shown latency, one buffer more and a few periods of a loaded server.
  EXPECT_LE(heardMs, shown + frames * 1000.0 / 44100.0 + 150.0) << "heard after " << heardMs << " ms";
}

// Buffers the user stored stay as they are on JACK too.
TEST_F(JackServer, StoredBuffersStandOnAJackServer) {
  WriteConfig("[WINDOWSAUDIO_OUTPUT]\r\nBUFFERLENGTH=4096\r\nBUFFERCOUNT=10\r\nLATENCYBUFFERS=3\r\n");
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_NE(WaveDriver(), nullptr);
  TMMAudioOutDevices* out = WaveDriver()->OutputList();
  EXPECT_EQ(out->BufferLength(), 4096);
  EXPECT_EQ(out->BufferCount(), 10);
  EXPECT_EQ(out->LatencyBuffers(), 3);
}

struct Counter {
  std::atomic<int> Calls{0};
  Integer Count = 0, Size = 0;
};

void CountBlocks(void* user, void* payload) {
  auto* c = static_cast<Counter*>(user);
  auto* b = static_cast<TSoundEngineAudioBlock*>(payload);
  c->Count = b->Count;
  c->Size = b->Size;
  c->Calls++;
}

TEST_F(JackServer, OutputPreRollsItsLastBuffersAndRendersPairsOfSlices) {
  TKQWindowsMMDriver driver(nullptr);
  driver.CreateDevices();
  Counter counter;
  driver.SetOutputCallback({&CountBlocks, &counter});
  TMMAudioOutDevices* out = driver.OutputList();
  ASSERT_TRUE(SelectOnly(out, "JACK: system"));
  out->SetBufferLength(8192);
  out->SetBufferCount(12);
  out->SetLatencyBuffers(6);
  out->SetTimerResolution(255);  // the pump's own ticks stay out of the way
  auto* dev = static_cast<TMMAudioOutDevice*>(Selected(out));
  dev->Open();
  ASSERT_TRUE(dev->IsOpen());
  EXPECT_EQ(dev->NextHeader(), 0);
  for (Integer i = 0; i < 6; ++i) EXPECT_FALSE(dev->HeaderInUse(i)) << i;
  // 6 x 4096 frames are far from played this soon.
  for (Integer i = 6; i < 12; ++i) EXPECT_TRUE(dev->HeaderInUse(i)) << i;
  EXPECT_EQ(dev->FloatsPerSlice(), 88);
  EXPECT_EQ(dev->RingSize(), (8192 + 10) * 12);

  TSoundEngineTimerInfo tick{5, 5};
  dev->Pump(&tick);
  EXPECT_EQ(counter.Calls.load(), 2);  // two blocks of two slices
  EXPECT_EQ(counter.Count, 88);
  EXPECT_EQ(counter.Size, 2);
  EXPECT_EQ(dev->Owed(), 44);  // one millisecond of frames left
  EXPECT_EQ(dev->Queued(), 4 * 88);
  dev->Close();
  EXPECT_FALSE(dev->IsOpen());
}

// ---- audio in ----------------------------------------------------------------

struct Blocks {
  std::atomic<int> Count{0};
  Integer Samples = 0, Bytes = 0, Port = -9;
  void* Format = nullptr;
};

void Destination(TSoundEngineCallbackArg* arg) {
  auto* b = static_cast<Blocks*>(arg->UserData);
  auto* blk = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
  b->Samples = blk->Count;
  b->Bytes = blk->Size;
  b->Port = blk->Port;
  b->Format = blk->Format;
  b->Count++;
}

TEST_F(JackServer, ThirtyTwoBitInputFillsRingsSizedForItsSamples) {
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_NE(WaveDriver(), nullptr);
  TMMAudioInDevices* in = WaveDriver()->InputList();
  ASSERT_TRUE(SelectOnly(in, "JACK: system"));
  in->SetFormat(2, 44100, 32);
  in->SetBufferLength(2048);
  in->SetBufferCount(8);
  in->SetLatencyBuffers(1);
  Blocks blocks;
  Integer id = SoundEngineAddAudioDestination(&fClient, &Destination, &blocks);
  auto* dev = static_cast<TMMAudioInDevice*>(Selected(in));
  ASSERT_TRUE(dev->IsOpen());
  EXPECT_EQ(dev->SampleBytes(), 4);
  EXPECT_EQ(dev->RingBytes(), 8 * 2048 * 4);
  ASSERT_TRUE(WaitFor([&] { return blocks.Count.load() >= 4; }, 10s));
  EXPECT_EQ(blocks.Samples, 1024);
  EXPECT_EQ(blocks.Bytes, 1024 * 4);
  EXPECT_EQ(blocks.Port, 0);
  EXPECT_EQ(blocks.Format, in->GetFormat());
  SoundEngineRemoveAudioDestination(&fClient, id);
  EXPECT_FALSE(dev->IsOpen());
}

// ---- MIDI --------------------------------------------------------------------

void Nothing(TSoundEngineCallbackArg*) {}

TEST_F(JackServer, ShortMessagesReachAJackMidiClient) {
  const std::string name = jacktest::UniqueName("vornamidi");
  JackProbe sink(name, JackProbe::MidiCapture, 256);
  ASSERT_TRUE(sink.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_TRUE(SelectOnly(SoundEngine()->MidiDriver()->OutputList(), name + ":in"));
  // Any add request opens the MIDI outputs.
  Integer id = SoundEngineAddTimerCallback(&fClient, &Nothing, nullptr);
  ASSERT_EQ(fClient.PortTables->MidiOut->Count, 1);
  EXPECT_NE(fClient.PortTables->MidiOut->Entries[0].Handle, 0);
  const std::vector<Integer> sent = {0x00643C90, 0x000000F8, 0x00007FE0, 0x00000BC2, 0x00003C80};
  // The whole sequence, in order, somewhere in what arrived.
  auto arrived = [&] {
    size_t n = sink.EventCount();
    for (size_t at = 0; at + sent.size() <= n; ++at) {
      bool all = true;
      for (size_t i = 0; i < sent.size() && all; ++i) all = sink.Event(at + i) == uint32_t(sent[i]);
      if (all) return true;
    }
    return false;
  };
  // The server makes a new connection at a later cycle; until then what
  // is sent goes nowhere, so the sequence is sent again until it arrives.
  for (int attempt = 0; attempt < 20 && !arrived(); ++attempt) {
    for (Integer m : sent) SoundEngineSendShortMidi(&fClient, 1, m);  // 1 mod 1 ports: entry 0
    WaitFor(arrived, 500ms);
  }
  EXPECT_TRUE(arrived()) << sink.EventCount() << " events arrived";
  SoundEngineRemoveTimerCallback(&fClient, id);
}

TEST_F(JackServer, SysExArrivesWholeAtAJackMidiClient) {
  const std::string name = jacktest::UniqueName("vornasysex");
  JackProbe sink(name, JackProbe::MidiCapture, 256);
  ASSERT_TRUE(sink.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_TRUE(SelectOnly(SoundEngine()->MidiDriver()->OutputList(), name + ":in"));
  Integer id = SoundEngineAddTimerCallback(&fClient, &Nothing, nullptr);
  ASSERT_EQ(fClient.PortTables->MidiOut->Count, 1);
  // A bank-sized dump: header, 200 data bytes, checksum, end.
  std::vector<Byte> dump = {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00};
  for (int i = 0; i < 200; ++i) dump.push_back(Byte((i * 7) & 0x7F));
  dump.push_back(0x15);
  dump.push_back(0xF7);
  auto arrived = [&] {
    for (const auto& m : sink.Sysex())
      if (m == dump) return true;
    return false;
  };
  // As with short messages, what is sent before the server has made the
  // connection goes nowhere, so the dump is sent again until it arrives.
  for (int attempt = 0; attempt < 20 && !arrived(); ++attempt) {
    ASSERT_EQ(SoundEngineSendLongMidi(&fClient, 1, dump), 0);  // 1 mod 1 ports: entry 0
    WaitFor(arrived, 500ms);
  }
  EXPECT_TRUE(arrived()) << sink.Sysex().size() << " SysEx messages arrived";
  // A malformed one is refused, so it never arrives.
  std::vector<Byte> cut(dump.begin(), dump.end() - 1);
  EXPECT_EQ(SoundEngineSendLongMidi(&fClient, 1, cut), 11);
  std::this_thread::sleep_for(100ms);
  // Every message that arrived is one whole dump, never a piece of one.
  for (const auto& m : sink.Sysex()) EXPECT_EQ(m, dump);
  SoundEngineRemoveTimerCallback(&fClient, id);
}

struct MidiLog {
  std::atomic<int> Count{0};
  TSoundEngineMidiRecord Records[16];
};

void MidiDestination(TSoundEngineCallbackArg* arg) {
  auto* log = static_cast<MidiLog*>(arg->UserData);
  int i = log->Count.load();
  if (i < 16) log->Records[i] = *static_cast<TSoundEngineMidiRecord*>(arg->Payload);
  log->Count.store(i + 1);
}

TEST_F(JackServer, MidiFromAClientReachesADestinationAsRecords) {
  const std::string name = jacktest::UniqueName("vornasrc");
  JackProbe src(name, JackProbe::MidiSource, 1);
  ASSERT_TRUE(src.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  TKQDEvices* in = SoundEngine()->MidiDriver()->InputList();
  ASSERT_TRUE(SelectOnly(in, name + ":out"));
  MidiLog log;
  Integer id = SoundEngineAddMidiDestination(&fClient, &MidiDestination, &log);
  TKQDevice* dev = Selected(in);
  ASSERT_TRUE(dev->IsOpen());
  ASSERT_EQ(fClient.PortTables->MidiIn->Count, 1);
  // Clock and active sensing pass like every other short message. The
  // probe plays all four in one cycle; until the server has made the
  // connection they go nowhere, so they are played again until they arrive.
  const std::vector<uint32_t> played = {0x00643C91, 0xF8, 0x005007B1, 0xFE};
  for (int attempt = 0; attempt < 20 && log.Count.load() == 0; ++attempt) {
    src.Play(played);
    WaitFor([&] { return log.Count.load() >= 4; }, 500ms);
  }
  ASSERT_GE(log.Count.load(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log.Records[i].Kind, 0);
    EXPECT_EQ(log.Records[i].Port, 0);
    EXPECT_EQ(log.Records[i].Message, Integer(played[size_t(i)])) << i;
    EXPECT_EQ(log.Records[i].Reserved, 0);
    EXPECT_EQ(log.Records[i].Handle, dev->GetHandle());
  }
  EXPECT_NE(dev->GetHandle(), 0);
  SoundEngineRemoveMidiDestination(&fClient, id);
  EXPECT_FALSE(dev->IsOpen());
}

// ---- first start without MIDI ports ------------------------------------------

std::string gNoteInSetup;
bool SetupShowingItsNote(TKQSoundEngine*) {
  gNoteInSetup = SoundEngineStartNote();
  return true;
}

// A first start on a JACK server whose MIDI clients are not running yet
// shows no error box: one line says so, in the sound setup the first start
// opens, or as one information box without it. The next start is quiet.
TEST_F(JackServer, AFirstStartWithoutMidiPortsShowsOneLineAndNoErrorBox) {
  if (MidiInGetNumDevs() > 0 && MidiOutGetNumDevs() > 0)
    GTEST_SKIP() << "this machine has MIDI ports in both directions";
  for (bool dialog : {true, false}) {
    SCOPED_TRACE(dialog ? "with the sound setup" : "without a setup dialog");
    std::filesystem::remove(ConfigPath());
    gNoteInSetup.clear();
    SetSoundSetupDialogProc(dialog ? &SetupShowingItsNote : nullptr);
    {
      std::lock_guard<std::mutex> g(gLogLock);
      gErrors.clear(), gInfos.clear();
    }
    ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
    SoundEngineCloseClient(&fClient);
    ASSERT_EQ(SoundEngine(), nullptr);
    {
      std::lock_guard<std::mutex> g(gLogLock);
      for (const std::string& e : gErrors) {
        EXPECT_NE(e, kNoMidiInputText);
        EXPECT_NE(e, kNoMidiOutputText);
      }
      EXPECT_EQ(std::count(gInfos.begin(), gInfos.end(), kNoMidiPortsYetText), dialog ? 0 : 1);
    }
    EXPECT_EQ(gNoteInSetup, dialog ? kNoMidiPortsYetText : "");
    // A second start finds the devices as the first left them.
    {
      std::lock_guard<std::mutex> g(gLogLock);
      gErrors.clear(), gInfos.clear();
    }
    ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
    SoundEngineCloseClient(&fClient);
    std::lock_guard<std::mutex> g(gLogLock);
    EXPECT_TRUE(gErrors.empty()) << gErrors.front();
    EXPECT_TRUE(gInfos.empty()) << gInfos.front();
  }
  SetSoundSetupDialogProc(nullptr);
}

// ---- a server that goes away -----------------------------------------------

// A JACK server of this test's own, stopped by its process id.
class PrivateServer {
 public:
  // A server stopped under its clients' feet may keep its place in the
  // server registry; one more start and a stop without clients frees it.
  // That is done before this run's server, not after it: after it, the
  // audio layer's threads may still be closing their clients of the dead
  // server, and a client opened beside them can deadlock inside libjack.
  explicit PrivateServer(const std::string& name) : fName(name) {
    Start();
    Reachable();
    Stop();
    Start();
  }
  ~PrivateServer() { Stop(); }
  bool Reachable() {
    ::setenv("JACK_DEFAULT_SERVER", fName.c_str(), 1);
    return WaitFor(
        [&] {
          JackProbe p(jacktest::UniqueName("vornaping"), JackProbe::MidiCapture, 1);
          return p.Ok();
        },
        5s);
  }
  void Stop() {
    if (fPid <= 0) return;
    ::kill(fPid, SIGTERM);
    ::waitpid(fPid, nullptr, 0);
    fPid = -1;
  }

 private:
  void Start() {
    fPid = ::fork();
    if (fPid == 0) {
      ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
        ::_exit(126);
      ::execlp("jackd", "jackd", "-n", fName.c_str(), "--no-realtime", "-d", "dummy", "-r",
               "44100", "-p", "256", (char*)nullptr);
      ::_exit(127);
    }
  }
  std::string fName;
  pid_t fPid = -1;
};

TEST_F(JackServer, DevicesWhoseServerStopsCloseWithAMessage) {
  // One fixed name: the server registry has room for few servers, and a
  // server that dies with clients attached may leave its entry behind,
  // which only a later server of the same name takes back.
  PrivateServer server("vornastop");
  if (!server.Reachable()) GTEST_SKIP() << "a private JACK server could not be started";
  ASSERT_EQ(SoundEngineOpenClient(&fClient, &Note), 0);
  ASSERT_NE(WaveDriver(), nullptr);
  TMMAudioOutDevices* out = WaveDriver()->OutputList();
  ASSERT_TRUE(SelectOnly(out, "JACK: system"));
  out->SetBufferLength(2048);
  out->SetBufferCount(8);
  out->SetLatencyBuffers(4);
  TMMAudioInDevices* in = WaveDriver()->InputList();
  ASSERT_TRUE(SelectOnly(in, "JACK: system"));
  in->SetFormat(2, 44100, 16);
  in->SetBufferLength(1024);
  Sine sine;
  Blocks blocks;
  Integer id = SoundEngineAddAudioSource(&fClient, &SineSource, &sine);
  Integer inId = SoundEngineAddAudioDestination(&fClient, &Destination, &blocks);
  TKQDevice* dev = Selected(out);
  TKQDevice* inDev = Selected(in);
  ASSERT_TRUE(dev->IsOpen());
  ASSERT_TRUE(inDev->IsOpen());
  std::this_thread::sleep_for(600ms);
  EXPECT_GT(sine.Frame, 0);
  EXPECT_GT(blocks.Count.load(), 0) << (gErrors.empty() ? "" : gErrors.back());

  server.Stop();
  ASSERT_TRUE(WaitFor([] { return ErrorShown(kAudioOutLostText) && ErrorShown(kAudioInLostText); }, 8s));
  EXPECT_TRUE(ErrorShown(std::string(kAudioOutLostText) + "JACK: system"));
  EXPECT_TRUE(ErrorShown(std::string(kAudioInLostText) + "JACK: system"));
  EXPECT_FALSE(dev->IsOpen());
  EXPECT_FALSE(inDev->IsOpen());
  const long long frames = sine.Frame;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sine.Frame, frames);  // the pump has stopped asking

  // The engine goes on: requests are answered and a close is clean.
  EXPECT_EQ(SoundEngineRemoveAudioSource(&fClient, id), 0);
  EXPECT_EQ(SoundEngineRemoveAudioDestination(&fClient, inId), 0);
  EXPECT_TRUE(SoundEngineSuspend(&fClient));
  EXPECT_TRUE(SoundEngineResume(&fClient));
  SoundEngineCloseClient(&fClient);
  EXPECT_EQ(SoundEngine(), nullptr);
}

}  // namespace
}  // namespace enginetest
