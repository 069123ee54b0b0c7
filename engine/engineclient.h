// Senders of engine requests for clients: each builds the request record
// on the stack and passes it to the request entry of the client's record.
#pragma once

#include "engine/enginetypes.h"

Integer SoundEngineSendRequest(TSoundEngineClient* Client, Integer Code, Integer Param1,
                               TSoundEngineCallback Callback = nullptr, void* UserData = nullptr);

Integer SoundEngineShowSetup(TSoundEngineClient* Client);
Integer SoundEngineOutputLatency(TSoundEngineClient* Client);
Integer SoundEngineInputLatency(TSoundEngineClient* Client);
Integer SoundEngineAddTimerCallback(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                    void* UserData);
Integer SoundEngineRemoveTimerCallback(TSoundEngineClient* Client, Integer EntryId);
Integer SoundEngineAddAudioSource(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                  void* UserData);
Integer SoundEngineRemoveAudioSource(TSoundEngineClient* Client, Integer EntryId);
bool SoundEnginePauseClient(TSoundEngineClient* Client);
bool SoundEngineResumeClient(TSoundEngineClient* Client);
bool SoundEngineSuspend(TSoundEngineClient* Client);
bool SoundEngineResume(TSoundEngineClient* Client);
Integer SoundEngineAddAudioDestination(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                       void* UserData);
Integer SoundEngineRemoveAudioDestination(TSoundEngineClient* Client, Integer EntryId);
Integer SoundEngineAddMidiDestination(TSoundEngineClient* Client, TSoundEngineCallback Callback,
                                      void* UserData);
Integer SoundEngineRemoveMidiDestination(TSoundEngineClient* Client, Integer EntryId);
// Sends status | data1 << 8 | data2 << 16 to output port Port.
void SoundEngineSendShortMidi(TSoundEngineClient* Client, Integer Port, Integer Message);
