/*
 * Passes the song's MIDI output, timer and pause requests to the sound engine through one client,
 * and answers questions about mixers from its own snapshot. Timer, latency and pause calls do
 * nothing or give 0 while the client is not connected, whereas the mixer queries do not depend on
 * the client.
 */
#include "sequencer/engine/songengine.h"

#include "engine/devices/mmerrors.h"
#include "engine/engineclient.h"

void TSongEngine::SendShortMidi(Integer port, Cardinal message) {
  SoundEngineSendShortMidi(FClient, port, static_cast<Integer>(message));
}

Integer TSongEngine::MidiOutDeviceCount() const {
  if (!FClient || !FClient->PortTables || !FClient->PortTables->MidiOut) return 0;
  const TSoundEnginePortTable* t = FClient->PortTables->MidiOut;
  // Zero stands for no usable table as well as for no devices; both long-message senders test for
  // it before they divide by the count.
  return t->Entries && t->Count > 0 ? t->Count : 0;
}

bool TSongEngine::SendLongMidi(Integer port, const std::vector<Byte>& bytes) {
  Integer devices = MidiOutDeviceCount();
  if (bytes.empty() || devices == 0) return false;
  // The second modulo brings negative ports into range: with 4 devices, port -1 gives device 3 and
  // port 5 gives device 1.
  Integer device = ((port % devices) + devices) % devices;
  // The device count still comes from the client's tables, so even a replacement sender is not
  // called without them.
  Integer code =
      FLongSender ? FLongSender(device, bytes) : SoundEngineSendLongMidi(FClient, device, bytes);
  if (code != 0) {
    ShowMMError("MidiOutLongMsg", static_cast<Cardinal>(code));
    return false;
  }
  return true;
}

// Works like SendLongMidi, but a failure only shows in the result and no error text appears.
bool TSongEngine::SendLongMidiQuiet(Integer port, const Byte* data, Integer size) {
  Integer devices = MidiOutDeviceCount();
  if (!data || size <= 0 || devices == 0) return false;
  Integer device = ((port % devices) + devices) % devices;
  if (FLongSender) return FLongSender(device, std::vector<Byte>(data, data + size)) == 0;
  if (!FClient || !FClient->LongMidiEntry) return false;
  return FClient->LongMidiEntry(device, data, size) == 0;
}

Integer TSongEngine::AddTimerCallback(TSoundEngineCallback callback, void* userData) {
  // The 0 given without a connection is the id that RemoveTimerCallback ignores, so a caller can
  // hand it back unchecked.
  return Connected() ? SoundEngineAddTimerCallback(FClient, callback, userData) : 0;
}

void TSongEngine::RemoveTimerCallback(Integer id) {
  if (Connected() && id != 0) SoundEngineRemoveTimerCallback(FClient, id);
}

Integer TSongEngine::OutputLatency() { return Connected() ? SoundEngineOutputLatency(FClient) : 0; }

void TSongEngine::PauseClient() {
  if (Connected()) SoundEnginePauseClient(FClient);
}

void TSongEngine::ResumeClient() {
  if (Connected()) SoundEngineResumeClient(FClient);
}

Integer TSongEngine::MixerLineCount(Integer mixer) const {
  const TAudioMixer* m = FMixers->GetMixer(mixer);
  return m ? m->DestinationCount() : 0;
}

std::string TSongEngine::MixerName(Integer mixer) const {
  const TAudioMixer* m = FMixers->GetMixer(mixer);
  return m ? m->ProductName() : std::string();
}

std::string TSongEngine::MixerLineName(Integer mixer, Integer line) const {
  const TAudioMixer* m = FMixers->GetMixer(mixer);
  // A missing mixer and a missing line both end as a null destination, which gives an empty name.
  const TMixerDestination* d = m ? m->Destination(line) : nullptr;
  return d ? d->Line().Name : std::string();
}
