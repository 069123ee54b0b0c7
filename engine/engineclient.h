// Senders of engine requests for clients: each builds the request record
// on the stack and passes it to the request entry of the client's record.
#pragma once

#include <string>
#include <vector>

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
// Sends one whole SysEx message (F0 .. F7) to output port Port, folded onto
// the open output devices like a short message. Answers the multimedia
// result code ShowMMError explains: 0 sent, 11 a malformed or empty message
// (never sent), 8 a client without the engine's entry.
Integer SoundEngineSendLongMidi(TSoundEngineClient* Client, Integer Port,
                                const std::vector<Byte>& Bytes);

// Captions of the ports as the port tables show them (at most 255
// characters). Output ports fold onto the selected devices by N mod count;
// input ports by (N - 1) mod count, port 0 meaning every input.
ShortString MidiOutPortName(TSoundEngineClient* Client, Integer N);
ShortString MidiInPortName(TSoundEngineClient* Client, Integer N);
ShortString AudioInPortName(TSoundEngineClient* Client, Integer N);
// Ports 1..16, 0..16 and 0..64.
void FillMidiOutPortNames(TSoundEngineClient* Client, std::vector<std::string>& Strings);
void FillMidiInPortNames(TSoundEngineClient* Client, std::vector<std::string>& Strings);
void FillAudioInPortNames(TSoundEngineClient* Client, std::vector<std::string>& Strings);

// True when the file holds at least 8 bytes and the first 8 are Signature.
bool FileHasSignature(const std::string& FileName, const std::string& Signature);
