#include "sequencer/engine/songengine.h"

#include "engine/devices/mmerrors.h"
#include "engine/engineclient.h"

void TSongEngine::SendShortMidi(Integer port, Cardinal message) {
  SoundEngineSendShortMidi(FClient, port, static_cast<Integer>(message));
}

Integer TSongEngine::MidiOutDeviceCount() const {
  if (!FClient || !FClient->PortTables || !FClient->PortTables->MidiOut) return 0;
  const TSoundEnginePortTable* t = FClient->PortTables->MidiOut;
  return t->Entries && t->Count > 0 ? t->Count : 0;
}

bool TSongEngine::SendLongMidi(Integer port, const std::vector<Byte>& bytes) {
  Integer devices = MidiOutDeviceCount();
  if (bytes.empty() || devices == 0) return false;
  Integer device = ((port % devices) + devices) % devices;
  Integer code =
      FLongSender ? FLongSender(device, bytes) : SoundEngineSendLongMidi(FClient, device, bytes);
  if (code != 0) {
    ShowMMError("MidiOutLongMsg", static_cast<Cardinal>(code));
    return false;
  }
  return true;
}
