/*
 * Unpacks short MIDI messages into event records and joins controller sequences into single
 * parameter events. HandleEvent is a small state machine: fSaved keeps the first half of a pair
 * while fWaiting is set, and fAssembled keeps the number until its data arrive. Events must
 * therefore come in their order of arrival.
 */
#include "engine/midiinput/midimessagehandler.h"

void DecodeShortMessage(Integer Message, TMidiInputEvent& Event) {
  Event = TMidiInputEvent{};
  const Byte status = Byte(Message & 0xFF);
  const Byte b1 = Byte((Message >> 8) & 0xFF);
  const Byte b2 = Byte((Message >> 16) & 0xFF);
  if (status == 0xF2) {
    Event.Kind = 0xF2;
    Event.Data2 = Integer(int16_t(Join14Bit(b1, b2)));
    return;
  }
  // These statuses have no channel; the mask below would turn them all into F0.
  if (status >= 0xF8 && status <= 0xFC) {
    Event.Kind = status;
    return;
  }
  Event.Kind = Byte(status & 0xF0);
  Event.Channel = SmallInt(status & 0x0F);
  switch (status & 0xF0) {
    case 0x80:
    case 0x90:
      Event.Data1 = b1;
      Event.Data2 = b2;
      Event.Duration = 35;
      break;
    case 0xA0:
    case 0xB0:
    case 0xC0:
    case 0xD0:
      Event.Data1 = b1;
      Event.Data2 = b2;
      break;
    case 0xE0:
      // Centres the 14-bit bend: bytes 0 and 64 give 0, and the range is -8192 to 8191.
      Event.Data2 = ((Integer(b1) & 0x7F) | ((Integer(b2) & 0x7F) << 7)) - 8192;
      break;
    default:
      break;
  }
}

void TMidiMessageHandler::HandleMessage(const TSoundEngineMidiRecord& Record) {
  if (Record.Kind != 0) return;
  TMidiInputEvent e;
  DecodeShortMessage(Record.Message, e);
  HandleEvent(e);
}

void TMidiMessageHandler::HandleEvent(const TMidiInputEvent& E) {
  const bool controller = E.Kind == kMidiKindController;
  // Controllers 101=0 and 100=1 make an RPN with Data1 1; then 6=64 and 38=0 set Data2 to 8192 and
  // send it. A pair already begun is finished even if assembly is switched off meanwhile.
  if (fWaiting) {
    fWaiting = false;
    fNumberComplete = false;
    if (controller && E.Data1 == fExpected) {
      if (fExpected == fRpnLsb || fExpected == fNrpnLsb) {
        fAssembled = fSaved;
        fAssembled.Kind = fExpected == fRpnLsb ? kMidiKindRPN : kMidiKindNRPN;
        fAssembled.Data1 = Join14Bit(Byte(E.Data2), Byte(fSaved.Data2));
        fNumberComplete = true;
      } else if (fExpected == fDataLsb) {
        fAssembled.Data2 = Join14Bit(Byte(E.Data2), Byte(fSaved.Data2));
        PassOn(fAssembled);
      }
      return;
    }
    // Anything else breaks the sequence, which is dropped.
    PassOn(E);
    return;
  }
  if (controller && fAssemble) {
    const Integer n = E.Data1;
    if (n == fRpnMsb || n == fNrpnMsb) {
      fSaved = E;
      fExpected = n == fRpnMsb ? fRpnLsb : fNrpnLsb;
      fWaiting = true;
      fNumberComplete = false;
      return;
    }
    if (n == fDataMsb) {
      // A data entry counts only right after a completed number; otherwise
      // it is swallowed.
      if (fNumberComplete) {
        // A number admits one data entry; the next needs the number sent again.
        fNumberComplete = false;
        fSaved = E;
        fExpected = fDataLsb;
        fWaiting = true;
      }
      return;
    }
    fNumberComplete = false;
    PassOn(E);
    return;
  }
  fNumberComplete = false;
  PassOn(E);
}
