// The MIDI device layer on a running JACK server: a client's MIDI ports are
// offered as devices of the right direction, and a message sent through the
// output device reaches the client, which plays it back through its own
// output into the input device. Skips when no server is given.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "engine/tests/jack/jackprobe.h"
#include "platform/mididev/mididev.h"

namespace {

using namespace std::chrono_literals;

// A JACK client with one MIDI input and one MIDI output port that plays
// back at once whatever arrives, and counts it.
class EchoClient {
 public:
  explicit EchoClient(const std::string& name) {
    jack_status_t status;
    fClient = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (fClient == nullptr) return;
    fIn = jack_port_register(fClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    fOut = jack_port_register(fClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(fClient, &EchoClient::Process, this);
    if (fIn == nullptr || fOut == nullptr || jack_activate(fClient) != 0) {
      jack_client_close(fClient);
      fClient = nullptr;
    }
  }
  ~EchoClient() {
    if (fClient == nullptr) return;
    jack_deactivate(fClient);
    jack_client_close(fClient);
  }
  bool Ok() const { return fClient != nullptr; }
  int Received() const { return fReceived.load(); }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* c = static_cast<EchoClient*>(arg);
    void* in = jack_port_get_buffer(c->fIn, n);
    void* out = jack_port_get_buffer(c->fOut, n);
    jack_midi_clear_buffer(out);
    const uint32_t count = jack_midi_get_event_count(in);
    for (uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, in, i) != 0) continue;
      jack_midi_event_write(out, e.time, e.buffer, e.size);
      c->fReceived.fetch_add(1);
    }
    return 0;
  }
  jack_client_t* fClient = nullptr;
  jack_port_t* fIn = nullptr;
  jack_port_t* fOut = nullptr;
  std::atomic<int> fReceived{0};
};

// The devices of one direction whose name is Name.
std::vector<uint32_t> DevicesNamed(bool input, const std::string& name) {
  std::vector<uint32_t> found;
  const uint32_t n = input ? MidiInGetNumDevs() : MidiOutGetNumDevs();
  for (uint32_t i = 0; i < n; ++i) {
    TMidiCaps caps;
    if ((input ? MidiInGetDevCaps(i, caps) : MidiOutGetDevCaps(i, caps)) == kMidiNoError && caps.ProductName == name)
      found.push_back(i);
  }
  return found;
}

struct EchoLog {
  std::atomic<int> Count{0};
  uint32_t Messages[64] = {};
};

void KeepEcho(TMidiHandle, uint32_t Msg, void* Instance, uint32_t Param1, uint32_t) {
  if (Msg != kMimData) return;
  auto* log = static_cast<EchoLog*>(Instance);
  const int i = log->Count.load();
  if (i < 64) log->Messages[i] = Param1;
  log->Count.store(i + 1);
}

class JackMidiDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    if (jacktest::TestServer().empty()) GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
  }
};

TEST_F(JackMidiDevices, AClientsPortsAreOfferedAndCarryMessagesThereAndBack) {
  const std::string name = jacktest::UniqueName("vornaecho");
  EchoClient echo(name);
  if (!echo.Ok()) GTEST_SKIP() << "the JACK server \"" << jacktest::TestServer() << "\" cannot be reached";

  // Its input port is somewhere to send to, its output port something to
  // record from; neither is offered the other way round.
  const std::vector<uint32_t> outs = DevicesNamed(false, name + ":in");
  const std::vector<uint32_t> ins = DevicesNamed(true, name + ":out");
  ASSERT_EQ(outs.size(), 1u);
  ASSERT_EQ(ins.size(), 1u);
  EXPECT_TRUE(DevicesNamed(false, name + ":out").empty());
  EXPECT_TRUE(DevicesNamed(true, name + ":in").empty());

  TMidiHandle out = 0, in = 0;
  ASSERT_EQ(MidiOutOpen(out, outs[0], nullptr, nullptr, kMidiCallbackNull), kMidiNoError);
  EchoLog log;
  ASSERT_EQ(MidiInOpen(in, ins[0], &KeepEcho, &log, kMidiCallbackFunction), kMidiNoError);
  ASSERT_EQ(MidiInStart(in), kMidiNoError);

  // Note on, controller, program change, pitch bend, clock.
  const std::vector<uint32_t> sent = {0x00643C90, 0x004007B3, 0x000005C4, 0x00402AE1, 0x000000F8};
  auto backInOrder = [&] {
    const int n = std::min(log.Count.load(), 64);
    for (int at = 0; at + int(sent.size()) <= n; ++at) {
      bool all = true;
      for (size_t i = 0; i < sent.size() && all; ++i) all = log.Messages[at + int(i)] == sent[i];
      if (all) return true;
    }
    return false;
  };
  // The server makes the new connections at a later cycle; what is sent
  // before goes nowhere, so the messages are sent again until they are back.
  for (int attempt = 0; attempt < 20 && !backInOrder(); ++attempt) {
    for (uint32_t m : sent) EXPECT_EQ(MidiOutShortMsg(out, m), kMidiNoError);
    jacktest::WaitFor(backInOrder, 500ms);
  }
  EXPECT_TRUE(backInOrder()) << echo.Received() << " reached the client, " << log.Count.load() << " came back";
  EXPECT_GE(echo.Received(), int(sent.size()));

  EXPECT_EQ(MidiInStop(in), kMidiNoError);
  EXPECT_EQ(MidiInClose(in), kMidiNoError);
  EXPECT_EQ(MidiOutClose(out), kMidiNoError);
}

// A client that goes away takes its devices with it; a device opened on a
// port that no longer exists is refused rather than opened on another.
TEST_F(JackMidiDevices, AClientThatLeavesTakesItsDevicesAlong) {
  const std::string name = jacktest::UniqueName("vornagone");
  uint32_t device = 0;
  {
    EchoClient echo(name);
    if (!echo.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    const std::vector<uint32_t> outs = DevicesNamed(false, name + ":in");
    ASSERT_EQ(outs.size(), 1u);
    device = outs[0];
  }
  TMidiHandle out = 0;
  EXPECT_EQ(MidiOutOpen(out, device, nullptr, nullptr, kMidiCallbackNull), kMidiErrNoDevice);
  EXPECT_TRUE(DevicesNamed(false, name + ":in").empty());
  EXPECT_TRUE(DevicesNamed(true, name + ":out").empty());
}

}  // namespace
