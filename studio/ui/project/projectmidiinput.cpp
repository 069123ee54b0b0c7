#include "studio/ui/project/projectmidiinput.h"

#include <memory>

#include "engine/midiinput/midimessagehandler.h"
#include "sequencer/song/events.h"

namespace {

struct TDecoderState {
  TMidiMessageHandler Handler;
  Integer Port = 0;
  const std::function<void(const TEventRecord&, Integer)>* Emit = nullptr;
};

// The song numbers channels 1..16 and keeps a program or a channel
// pressure in its second datum; the decoder's records number channels
// 0..15 and keep them in the first.
TEventRecord ToSongEvent(const TMidiInputEvent& In) {
  TEventRecord E;
  E.Kind = In.Kind;
  E.Time = In.Time;
  E.Data1 = In.Data1;
  E.Data2 = In.Data2;
  E.Duration = In.Duration;
  E.Channel = In.Kind >= 0xF0 ? 0 : SmallInt(In.Channel + 1);
  if (In.Kind == ekProgramChange || In.Kind == ekChannelAftertouch) E.Data2 = In.Data1;
  return E;
}

}  // namespace

TMidiInputDecoder MakeMidiMessageDecoder() {
  auto State = std::make_shared<TDecoderState>();
  TDecoderState* S = State.get();
  S->Handler.SetOnEvent([S](const TMidiInputEvent& E, Integer) {
    if (S->Emit) (*S->Emit)(ToSongEvent(E), S->Port);
  });
  // Runs on the MIDI-input thread only, so the state needs no lock.
  return [State](Integer Message, Integer Port, const std::function<void(const TEventRecord&, Integer)>& Emit) {
    State->Port = Port;
    State->Emit = &Emit;
    TSoundEngineMidiRecord R{0, Port, Message, 0, 0};
    State->Handler.HandleMessage(R);
    State->Emit = nullptr;
  };
}
