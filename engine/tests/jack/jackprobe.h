// A JACK client of the tests' own: it captures audio and MIDI that the
// studio sends and plays MIDI into the studio. Its buffers are fixed before
// it is activated, so the server's thread never allocates.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace jacktest {

// The test server's name, or "" when the tests run without one. The device
// layers find the server through JACK_DEFAULT_SERVER.
inline std::string TestServer() {
  const char* s = std::getenv("VORNA_JACK_SERVER");
  if (s == nullptr || *s == 0) return "";
  ::setenv("JACK_DEFAULT_SERVER", s, 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  return s;
}

// Polls Done every 5 ms; false when Limit passed first.
template <class F>
bool WaitFor(F&& Done, std::chrono::milliseconds Limit) {
  auto until = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string UniqueName(const std::string& base) {
  return base + "-" + std::to_string(::getpid());
}

class JackProbe {
 public:
  enum Kind { AudioCapture, MidiCapture, MidiSource, AudioSource };

  JackProbe(const std::string& name, Kind kind, size_t capacity) : fKind(kind) {
    fLeft.assign(capacity, 0.0f);
    fRight.assign(capacity, 0.0f);
    fEvents.assign(capacity, 0u);
    fSysexBytes.assign(kSysexBytes, 0u);
    jack_status_t status;
    fClient = jack_client_open(name.c_str(),
                               jack_options_t(JackNoStartServer | JackUseExactName), &status);
    if (fClient == nullptr) return;
    if (kind == AudioCapture) {
      fPorts[0] = jack_port_register(fClient, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
      fPorts[1] = jack_port_register(fClient, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    } else if (kind == AudioSource) {
      fPorts[0] = jack_port_register(fClient, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      fPorts[1] = jack_port_register(fClient, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    } else if (kind == MidiCapture) {
      fPorts[0] = jack_port_register(fClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    } else {
      fPorts[0] = jack_port_register(fClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }
    jack_set_process_callback(fClient, &JackProbe::Process, this);
    if (jack_activate(fClient) != 0) {
      jack_client_close(fClient);
      fClient = nullptr;
    }
  }
  ~JackProbe() {
    if (fClient != nullptr) {
      jack_deactivate(fClient);
      jack_client_close(fClient);
    }
  }

  bool Ok() const { return fClient != nullptr; }
  // Whether the server runs its clients' cycles with real-time scheduling.
  bool IsRealtime() const { return fClient != nullptr && jack_is_realtime(fClient) != 0; }
  // What an AudioSource plays on the left at frame n: a 441 Hz sine of
  // amplitude 0.5 (100 frames a period at 44100 Hz).
  static float SourceValue(size_t n) {
    return float(0.5 * std::sin(2.0 * 3.14159265358979323846 * double(n % 100) / 100.0));
  }
  void Arm() { fArmed.store(true); }
  size_t Frames() const { return fFrames.load(); }
  size_t EventCount() const { return fEventCount.load(); }
  const std::vector<float>& Left() const { return fLeft; }
  const std::vector<float>& Right() const { return fRight; }
  // Captured MIDI: status | data1 << 8 | data2 << 16.
  uint32_t Event(size_t i) const { return fEvents[i]; }
  // Captured SysEx messages, each as one event arrived, F0 .. F7.
  std::vector<std::vector<uint8_t>> Sysex() const {
    std::vector<std::vector<uint8_t>> out;
    size_t n = fSysexCount.load();
    for (size_t i = 0, at = 0; i < n; at += fSysexSizes[i], ++i)
      out.emplace_back(fSysexBytes.begin() + long(at), fSysexBytes.begin() + long(at + fSysexSizes[i]));
    return out;
  }
  // Messages to play at the next cycle (at most 8).
  void Play(const std::vector<uint32_t>& messages) {
    fOutCount = messages.size() > 8 ? 8 : messages.size();
    for (size_t i = 0; i < fOutCount; ++i) fOut[i] = messages[i];
    fSend.store(true);
  }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* p = static_cast<JackProbe*>(arg);
    if (p->fKind == AudioCapture) {
      auto* l = static_cast<float*>(jack_port_get_buffer(p->fPorts[0], n));
      auto* r = static_cast<float*>(jack_port_get_buffer(p->fPorts[1], n));
      size_t at = p->fFrames.load();
      if (p->fArmed.load())
        for (jack_nframes_t i = 0; i < n && at < p->fLeft.size(); ++i, ++at) {
          p->fLeft[at] = l[i];
          p->fRight[at] = r[i];
        }
      p->fFrames.store(at);
    } else if (p->fKind == AudioSource) {
      // Plays Source(n) on the left and -Source(n) / 2 on the right, the
      // frame count going on from cycle to cycle.
      auto* l = static_cast<float*>(jack_port_get_buffer(p->fPorts[0], n));
      auto* r = static_cast<float*>(jack_port_get_buffer(p->fPorts[1], n));
      size_t at = p->fFrames.load();
      for (jack_nframes_t i = 0; i < n; ++i, ++at) {
        l[i] = SourceValue(at);
        r[i] = -0.5f * SourceValue(at);
      }
      p->fFrames.store(at);
    } else if (p->fKind == MidiCapture) {
      void* buf = jack_port_get_buffer(p->fPorts[0], n);
      uint32_t count = jack_midi_get_event_count(buf);
      size_t at = p->fEventCount.load();
      for (uint32_t i = 0; i < count && at < p->fEvents.size(); ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buf, i) != 0 || e.size == 0) continue;
        if (e.buffer[0] == 0xF0) {
          p->KeepSysex(e.buffer, e.size);
          continue;
        }
        if (e.size > 3) continue;
        uint32_t v = 0;
        for (size_t k = 0; k < e.size; ++k) v |= uint32_t(e.buffer[k]) << (8 * k);
        p->fEvents[at++] = v;
      }
      p->fEventCount.store(at);
    } else {
      void* buf = jack_port_get_buffer(p->fPorts[0], n);
      jack_midi_clear_buffer(buf);
      if (p->fSend.exchange(false)) {
        for (size_t i = 0; i < p->fOutCount; ++i) {
          uint8_t b[3] = {uint8_t(p->fOut[i]), uint8_t(p->fOut[i] >> 8), uint8_t(p->fOut[i] >> 16)};
          size_t len = b[0] >= 0xF8 ? 1 : ((b[0] & 0xF0) == 0xC0 || (b[0] & 0xF0) == 0xD0) ? 2 : 3;
          jack_midi_event_write(buf, jack_nframes_t(i), b, len);
        }
      }
    }
    return 0;
  }

  // Room fixed at the start; a message that does not fit is dropped.
  void KeepSysex(const uint8_t* data, size_t size) {
    size_t n = fSysexCount.load();
    if (n >= kSysexMessages || fSysexUsed + size > fSysexBytes.size()) return;
    std::copy(data, data + size, fSysexBytes.begin() + long(fSysexUsed));
    fSysexUsed += size;
    fSysexSizes[n] = size;
    fSysexCount.store(n + 1);
  }

  static constexpr size_t kSysexBytes = 8192;
  static constexpr size_t kSysexMessages = 32;
  Kind fKind;
  std::vector<uint8_t> fSysexBytes;
  size_t fSysexSizes[kSysexMessages] = {};
  size_t fSysexUsed = 0;
  std::atomic<size_t> fSysexCount{0};
  jack_client_t* fClient = nullptr;
  jack_port_t* fPorts[2] = {nullptr, nullptr};
  std::atomic<bool> fArmed{false};
  std::atomic<size_t> fFrames{0};
  std::atomic<size_t> fEventCount{0};
  std::vector<float> fLeft, fRight;
  std::vector<uint32_t> fEvents;
  uint32_t fOut[8] = {};
  size_t fOutCount = 0;
  std::atomic<bool> fSend{false};
};

// Waits until Frames have arrived or Limit passed, running Pump (a GUI
// test's event loop, say) between looks.
template <class Pump>
bool WaitFrames(const JackProbe& Cap, size_t Frames, std::chrono::milliseconds Limit, Pump&& P) {
  const auto until = std::chrono::steady_clock::now() + Limit;
  while (Cap.Frames() < Frames && std::chrono::steady_clock::now() < until) P();
  return Cap.Frames() >= Frames;
}

}  // namespace jacktest
