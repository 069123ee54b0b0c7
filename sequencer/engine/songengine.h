// The song's way to the sound engine: MIDI output, the timer and the pause
// through the request senders of one engine registration, and the port
// captions of its tables.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/enginetypes.h"
#include "engine/mixers/audiomixer.h"
#include "sequencer/song/songseams.h"

class TSongEngine : public TSequencerEngine {
 public:
  // Hands one SysEx message to a MIDI output device (0-based); answers the
  // device's multimedia result code, 0 for success.
  using TLongMidiSender = std::function<Integer(Integer device, const std::vector<Byte>& bytes)>;

  // The song's own snapshot of the system mixers is taken here, on the
  // GUI thread, so that mixer events played on the timer thread only set
  // values.
  explicit TSongEngine(TSoundEngineClient* client) : FClient(client), FMixers(std::make_unique<TMixers>()) {}

  void SendShortMidi(Integer port, Cardinal message) override;
  // The device is the port modulo the number of MIDI output devices. No
  // bytes, or no device, send nothing (false). A failure shows the
  // multimedia error text with its code.
  bool SendLongMidi(Integer port, const std::vector<Byte>& bytes) override;
  bool SendLongMidiQuiet(Integer port, const Byte* data, Integer size) override;
  TSoundEngineClient* EngineClient() const override { return FClient; }
  Integer AddTimerCallback(TSoundEngineCallback callback, void* userData) override;
  void RemoveTimerCallback(Integer id) override;
  Integer OutputLatency() override;
  void PauseClient() override;
  void ResumeClient() override;
  void SetMixerControlValue(Cardinal packed) override { FMixers->SetControlValue(packed); }
  Integer MixerCount() const override { return FMixers->Count(); }
  Integer MixerLineCount(Integer mixer) const override;
  std::string MixerName(Integer mixer) const override;
  std::string MixerLineName(Integer mixer, Integer line) const override;
  TMixers& Mixers() { return *FMixers; }

  // By default a long message goes through the engine's SysEx entry of the
  // client; tests put a sender of their own in its place, and an empty one
  // restores the engine's.
  void SetLongMidiSender(TLongMidiSender sender) { FLongSender = std::move(sender); }
  Integer MidiOutDeviceCount() const;

 private:
  bool Connected() const { return FClient && FClient->RequestEntry; }
  TSoundEngineClient* FClient;
  TLongMidiSender FLongSender;
  std::unique_ptr<TMixers> FMixers;
};
