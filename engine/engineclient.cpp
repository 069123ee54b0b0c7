#include "engine/engineclient.h"

Integer SoundEngineSendRequest(TSoundEngineClient* Client, Integer Code, Integer Param1,
                               TSoundEngineCallback Callback, void* UserData) {
  if (Client == nullptr || Client->RequestEntry == nullptr) return 0;
  TSoundEngineRequest r;
  r.Message = MakeQNMessage(Client->ClientId, Code, Param1, 0, 0);
  r.Callback = Callback;
  r.UserData = UserData;
  return Client->RequestEntry(&r);
}

Integer SoundEngineShowSetup(TSoundEngineClient* Client) {
  return SoundEngineSendRequest(Client, kSERequestShowSetup, 0);
}
Integer SoundEngineOutputLatency(TSoundEngineClient* Client) {
  return SoundEngineSendRequest(Client, kSERequestOutputLatency, 0);
}
Integer SoundEngineInputLatency(TSoundEngineClient* Client) {
  return SoundEngineSendRequest(Client, kSERequestInputLatency, 0);
}
Integer SoundEngineAddTimerCallback(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                    void* UserData) {
  return SoundEngineSendRequest(Client, kSERequestAddTimer, 0, Callback, UserData);
}
Integer SoundEngineRemoveTimerCallback(TSoundEngineClient* Client, Integer EntryId) {
  return SoundEngineSendRequest(Client, kSERequestRemoveTimer, EntryId);
}
Integer SoundEngineAddAudioSource(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                  void* UserData) {
  return SoundEngineSendRequest(Client, kSERequestAddAudioSource, 0, Callback, UserData);
}
Integer SoundEngineRemoveAudioSource(TSoundEngineClient* Client, Integer EntryId) {
  return SoundEngineSendRequest(Client, kSERequestRemoveAudioSource, EntryId);
}
bool SoundEnginePauseClient(TSoundEngineClient* Client) {
  return SoundEngineSendRequest(Client, kSERequestPauseClient, 0) == 0;
}
bool SoundEngineResumeClient(TSoundEngineClient* Client) {
  return SoundEngineSendRequest(Client, kSERequestResumeClient, 0) == 0;
}
bool SoundEngineSuspend(TSoundEngineClient* Client) {
  return SoundEngineSendRequest(Client, kSERequestSuspend, 0) == 0;
}
bool SoundEngineResume(TSoundEngineClient* Client) {
  return SoundEngineSendRequest(Client, kSERequestResume, 0) == 0;
}
Integer SoundEngineAddAudioDestination(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                       void* UserData) {
  return SoundEngineSendRequest(Client, kSERequestAddAudioDestination, 0, Callback, UserData);
}
Integer SoundEngineRemoveAudioDestination(TSoundEngineClient* Client, Integer EntryId) {
  return SoundEngineSendRequest(Client, kSERequestRemoveAudioDestination, EntryId);
}
Integer SoundEngineAddMidiDestination(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                      void* UserData) {
  return SoundEngineSendRequest(Client, kSERequestAddMidiDestination, 0, Callback, UserData);
}
Integer SoundEngineRemoveMidiDestination(TSoundEngineClient* Client, Integer EntryId) {
  return SoundEngineSendRequest(Client, kSERequestRemoveMidiDestination, EntryId);
}

void SoundEngineSendShortMidi(TSoundEngineClient* Client, Integer Port, Integer Message) {
  if (Client == nullptr || Client->MidiEntry == nullptr) return;
  TSoundEngineMidiRecord r{0, Port, Message, 0, 0};
  Client->MidiEntry(&r);
}
