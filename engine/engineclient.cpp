/*
 * Turns client calls into request and MIDI records and hands them to the entry points stored in
 * the client's registration. Most senders differ only in the code they pass to
 * SoundEngineSendRequest, while MIDI messages go through entries of their own. The caption
 * functions read the client's port tables directly, without a request, and fold any port number
 * onto the devices present. A separate helper compares the first bytes of a file with a signature.
 */
#include "engine/engineclient.h"

#include <fstream>

Integer SoundEngineSendRequest(TSoundEngineClient* Client, Integer Code, Integer Param1,
                               TSoundEngineCallback Callback, void* UserData) {
  // Without a client or an entry nothing is sent and the answer is 0.
  if (Client == nullptr || Client->RequestEntry == nullptr) return 0;
  TSoundEngineRequest r;
  // Removing entry 7 of the timers, for example, sends code 1542 with 7 as Param1; requests that
  // need no number pass 0 there.
  r.Message = MakeQNMessage(Client->ClientId, Code, Param1, 0, 0);
  r.Callback = Callback;
  r.UserData = UserData;
  // The record lives on this stack frame, so its address is valid only until the entry returns.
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
  // The engine answers 0 for success, which becomes true here; the resume and suspend calls below
  // do the same.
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
  // Kind 0 marks a short message, and the handle stays 0 on output. A note-on with bytes 0x90, 60
  // and 100 arrives as Message 0x643C90.
  TSoundEngineMidiRecord r{0, Port, Message, 0, 0};
  Client->MidiEntry(&r);
}

Integer SoundEngineSendLongMidi(TSoundEngineClient* Client, Integer Port,
                                const std::vector<Byte>& Bytes) {
  if (Client == nullptr || Client->LongMidiEntry == nullptr) return 8;  // not supported
  // An empty message is refused here with 11, before the entry is called. The F0 and F7 framing is
  // not checked at this point.
  if (Bytes.empty()) return 11;
  return Client->LongMidiEntry(Port, Bytes.data(), static_cast<Integer>(Bytes.size()));
}

namespace {

// Which follows the field order of TSoundEnginePortTables. Callers here pass 0, 2 or 3, and every
// value other than 0 and 2 gives the MIDI outputs.
const TSoundEnginePortTable* Table(TSoundEngineClient* Client, int Which) {
  if (Client == nullptr || Client->PortTables == nullptr) return nullptr;
  const TSoundEnginePortTables& t = *Client->PortTables;
  switch (Which) {
    case 0: return t.AudioIn;
    case 2: return t.MidiIn;
    default: return t.MidiOut;
  }
}

// A result above 0 guarantees both a non-null Entries and a valid divisor for Fold, so callers
// test it before they index.
Integer CountOf(const TSoundEnginePortTable* t) {
  return (t != nullptr && t->Entries != nullptr && t->Count > 0) ? t->Count : 0;
}

// Modulo that stays in 0..c-1 for negative port numbers too.
Integer Fold(Integer n, Integer c) { return ((n % c) + c) % c; }

// A ShortString stores its length in one byte, so 255 characters are the most it can hold.
ShortString Limit(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

ShortString InputName(const TSoundEnginePortTable* t, Integer N, const char* none) {
  Integer c = CountOf(t);
  if (c == 0) return Limit(std::to_string(N) + ":" + none);
  if (N == 0) return "0: All";
  // Port 1 is the first entry. With two devices, ports 1, 2 and 3 show entries 0, 1 and 0, while
  // the caption keeps the number asked for.
  return Limit(std::to_string(N) + ": " + PortEntryName(t->Entries[Fold(N - 1, c)]));
}

}  // namespace

ShortString MidiOutPortName(TSoundEngineClient* Client, Integer N) {
  const TSoundEnginePortTable* t = Table(Client, 3);
  Integer c = CountOf(t);
  if (c == 0) return Limit(std::to_string(N) + ":" + " No Ports Defined");
  // Outputs fold without the shift by one that inputs have: with two devices, port 1 shows entry 1
  // and port 2 shows entry 0.
  return Limit(std::to_string(N) + ": " + PortEntryName(t->Entries[Fold(N, c)]));
}

ShortString MidiInPortName(TSoundEngineClient* Client, Integer N) {
  return InputName(Table(Client, 2), N, " No Ports");
}

ShortString AudioInPortName(TSoundEngineClient* Client, Integer N) {
  return InputName(Table(Client, 0), N, " No Ports Defined");
}

void FillMidiOutPortNames(TSoundEngineClient* Client, std::vector<std::string>& Strings) {
  Strings.clear();
  // Output ports start at 1, so the string at index 0 belongs to port 1. In the two input lists
  // below, index and port number agree.
  for (Integer n = 1; n <= 16; ++n) Strings.push_back(MidiOutPortName(Client, n));
}

void FillMidiInPortNames(TSoundEngineClient* Client, std::vector<std::string>& Strings) {
  Strings.clear();
  for (Integer n = 0; n <= 16; ++n) Strings.push_back(MidiInPortName(Client, n));
}

void FillAudioInPortNames(TSoundEngineClient* Client, std::vector<std::string>& Strings) {
  Strings.clear();
  for (Integer n = 0; n <= 64; ++n) Strings.push_back(AudioInPortName(Client, n));
}

bool FileHasSignature(const std::string& FileName, const std::string& Signature) {
  // Binary mode keeps the platform from translating line ends, which could change the bytes
  // compared.
  std::ifstream f(FileName, std::ios::binary);
  if (!f) return false;
  char buf[8];
  // Reading fewer than 8 bytes sets the stream's fail state, so a short file ends here.
  if (!f.read(buf, 8)) return false;
  // The explicit length keeps zero bytes in the comparison. A Signature that is not exactly 8
  // bytes long never matches.
  return std::string(buf, 8) == Signature;
}
