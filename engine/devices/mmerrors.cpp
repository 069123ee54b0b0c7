/*
 * Turns numeric result codes into short English texts and shows them in error boxes. Two
 * independent switch tables do the lookup, one for the small multimedia codes and one for the
 * 32-bit DirectSound codes, and each has its own Show function that joins context and text for
 * ShowErrorMessage. Nothing here keeps state, so the order of calls does not matter.
 */
#include "engine/devices/mmerrors.h"

#include "foundation/base/qnmessages.h"

ShortString MMErrorText(Cardinal Code) {
  switch (Code) {
    case 0: return "No error ...";
    case 1: return "Unspecified error ...";
    case 2: return "Device ID out of range ...";
    case 3: return "Driver failed enable ...";
    case 4: return "Device already allocated ...";
    case 5: return "Device handle is invalid ...";
    case 6: return "No device driver present ...";
    case 7: return "Memory allocation error ...";
    case 8: return "Function is not supported ...";
    case 9: return "Error value out of range ...";
    case 10: return "Invalid flag passed ...";
    case 11: return "Invalid parameter passed ...";
    case 32: return "Unsupported wave format ...";
    case 33: return "Still something playing ...";
    case 34: return "Header not prepared ...";
    case 35: return "Device is synchronous ...";
    // The MIDI codes start at 64 and share two texts with the wave codes: 34 and 64 both read as
    // an unprepared header, 33 and 65 as still playing. The text alone therefore does not tell
    // which code came in.
    case 64: return "Header not prepared ...";
    case 65: return "Still something playing ...";
    case 66: return "No current map ...";
    case 67: return "Hardware is still busy ...";
    case 68: return "Port no longer connected ...";
    case 69: return "Invalid setup ...";
    case 97: return "Request not completed ...";
    case 129: return "Time struct size ...";
    case 165: return "Bad parameters ...";
    case 166: return "Request not completed ...";
    case 167: return "Joystick is unplugged ...";
    case 257: return "File not found ...";
    case 258: return "Out of memory ...";
    case 259: return "Cannot open ...";
    case 260: return "Cannot close ...";
    case 261: return "Cannot read ...";
    case 262: return "Cannot write ...";
    case 263: return "Cannot seek ...";
    case 264: return "Cannot expand file ...";
    case 265: return "Chunk not found ...";
    case 266: return "File is unbuffered ...";
    // Gaps in the numbering, such as 12 or 70, end here, so an unknown code still gives a text
    // that can be shown.
    default: return " <<UNRESOLVED>> Invalid parameter passed to error translation routine !";
  }
}

ShortString DSErrorText(Cardinal Code) {
  switch (Code) {
    // The u suffix keeps these constants unsigned like Code, since each has its top bit set. Zero
    // has no case and gives the default text, so callers compare the result with kDSOk before
    // asking for a text.
    case 0x8878000Au: return "Allocated";
    case 0x8878001Eu: return "Control unavailable";
    case 0x80070057u: return "Invalid param";
    case 0x88780032u: return "Invalid call";
    case 0x80004005u: return "Generic";
    case 0x88780046u: return "Priority Level Needed";
    case 0x8007000Eu: return "Out of memory";
    case 0x88780064u: return "Bad Format";
    case 0x80004001u: return "Unsupported";
    case 0x88780078u: return "No Driver";
    case 0x88780082u: return "Already Initialized";
    case 0x80040110u: return "No Aggregation";
    case 0x88780096u: return "Buffer lost";
    case 0x887800A0u: return "OtherAppHasPrio";
    case 0x887800AAu: return "Unitialized";
    case 0x80004002u: return "No Interface";
    default: return "UnKnown";
  }
}

// The error hook hands boxes raised on device and timer threads to the GUI
// thread, so these never wait for the user there.
void ShowMMError(const std::string& Context, Cardinal Code) {
  ShowErrorMessage(Context + ": " + MMErrorText(Code));
}

void ShowDSError(const std::string& Context, Cardinal Code) {
  ShowErrorMessage(Context + ": " + DSErrorText(Code));
}
