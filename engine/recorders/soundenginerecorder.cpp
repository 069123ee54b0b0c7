/*
 * Connects an owner's data callback to one of the engine's callback lists. Each Start picks the
 * matching add and remove functions and registers a static Entry with the object itself as user
 * data; Entry casts it back, filters by port and calls the owner. The object must therefore stay
 * alive while it is registered.
 */
#include "engine/recorders/soundenginerecorder.h"

void TVSERecorder::SetActive(bool Value) {
  if (Value == fActive) return;
  fActive = Value;
  if (Value)
    Start();
  else
    Stop();
}

void TVSERecorder::Stop() {
  if (!fRegistered || fRemove == nullptr) return;
  // Found or not, the entry is no longer in the engine's list.
  fRemove(fClient, fEntryId);
  fRegistered = false;
  fEntryId = 0;
}

bool TVSERecorder::Register(Integer (*Add)(TSoundEngineClient*, TSoundEngineCallback, void*),
                            TSoundEngineCallback Entry) {
  // A repeated Start first takes the old entry out, so one object does not receive its data twice.
  Stop();
  if (fClient == nullptr || fClient->RequestEntry == nullptr) return false;
  fEntryId = Add(fClient, Entry, this);
  // An id of zero or less counts as a refusal, and Stop then has nothing to remove.
  fRegistered = fEntryId > 0;
  return fRegistered;
}

bool TVSEMidiRecorder::Start() {
  // Set before Register, whose call of Stop already uses it.
  fRemove = &SoundEngineRemoveMidiDestination;
  return Register(&SoundEngineAddMidiDestination, &TVSEMidiRecorder::Entry);
}

bool TVSEAudioRecorder::Start() {
  fRemove = &SoundEngineRemoveAudioDestination;
  return Register(&SoundEngineAddAudioDestination, &TVSEAudioRecorder::Entry);
}

bool TVSEAudioPlayer::Start() {
  fRemove = &SoundEngineRemoveAudioSource;
  return Register(&SoundEngineAddAudioSource, &TVSEAudioPlayer::Entry);
}

void TVSEMidiRecorder::Entry(TSoundEngineCallbackArg* Arg) {
  auto* r = static_cast<TVSEMidiRecorder*>(Arg->UserData);
  auto* rec = static_cast<TSoundEngineMidiRecord*>(Arg->Payload);
  if (r == nullptr || rec == nullptr || r->fOnData == nullptr) return;
  // With a single port chosen, a negative port matches no record, not even one whose own port is
  // negative.
  if (r->fAllPorts || (r->fPort >= 0 && r->fPort == rec->Port)) r->fOnData(r->fOwner, rec);
}

void TVSEAudioRecorder::Entry(TSoundEngineCallbackArg* Arg) {
  auto* r = static_cast<TVSEAudioRecorder*>(Arg->UserData);
  auto* b = static_cast<TSoundEngineAudioBlock*>(Arg->Payload);
  if (r == nullptr || b == nullptr || r->fOnData == nullptr) return;
  if (r->fAllPorts || b->Port == r->fPort) r->fOnData(r->fOwner, b);
}

void TVSEAudioPlayer::Entry(TSoundEngineCallbackArg* Arg) {
  auto* r = static_cast<TVSEAudioPlayer*>(Arg->UserData);
  auto* b = static_cast<TSoundEngineAudioBlock*>(Arg->Payload);
  if (r == nullptr || b == nullptr || r->fOnData == nullptr) return;
  if (r->fAllPorts || b->Port == r->fPort) r->fOnData(r->fOwner, b);
}
