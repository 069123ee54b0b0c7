// Decoding of incoming short MIDI messages into event records, with the
// assembly of registered and non-registered parameter numbers (RPN, NRPN)
// from their controller sequences. Runs on the MIDI-input callback thread;
// the handler's state is touched by no other thread.
#pragma once

#include <functional>

#include "engine/enginetypes.h"

// Kinds the decoder writes beside the channel statuses (status and F0) and
// the system statuses F2 and F8..FC.
constexpr Byte kMidiKindRPN = 20;
constexpr Byte kMidiKindNRPN = 21;
constexpr Byte kMidiKindController = 0xB0;

// One decoded message. Time is 0 for live input; Channel is 0..15.
struct TMidiInputEvent {
  Byte Kind = 0;
  Integer Time = 0;
  Integer Data1 = 0;
  Integer Data2 = 0;
  Integer Duration = 0;
  SmallInt Channel = 0;
};

// MSB shl 7 or LSB, the LSB taken as a whole byte.
inline Integer Join14Bit(Byte Lsb, Byte Msb) { return (Integer(Msb) << 7) | Integer(Lsb); }

// Packed message (status | data1 << 8 | data2 << 16) to an event record.
void DecodeShortMessage(Integer Message, TMidiInputEvent& Event);

class TMidiMessageHandler {
 public:
  using TEventCallback = std::function<void(const TMidiInputEvent& Event, Integer Reserved)>;

  TMidiMessageHandler() = default;

  // Engine MIDI records of another kind than short messages are ignored.
  void HandleMessage(const TSoundEngineMidiRecord& Record);
  // Runs the assembly on one decoded event.
  void HandleEvent(const TMidiInputEvent& Event);

  void SetAssemble(bool On) { fAssemble = On; }
  bool Assemble() const { return fAssemble; }
  void SetOnEvent(TEventCallback Callback) { fOnEvent = std::move(Callback); }

 private:
  void PassOn(const TMidiInputEvent& Event) {
    if (fOnEvent) fOnEvent(Event, 0);
  }

  bool fNumberComplete = false;
  bool fWaiting = false;
  Byte fExpected = 0;
  bool fAssemble = true;
  Byte fRpnMsb = 101, fRpnLsb = 100, fNrpnMsb = 99, fNrpnLsb = 98, fDataMsb = 6, fDataLsb = 38;
  TEventCallback fOnEvent;
  TMidiInputEvent fAssembled;
  TMidiInputEvent fSaved;
};
