// Message records, the error box hook and the modal lock.
//
// Requests and notifications between the engine, the main window and the
// projects travel as 24-byte TQNMessage records. Error boxes and questions
// go through handlers that the ui installs, so core code on any thread can
// raise an error box; without a ui they write to stderr.
#pragma once

#include <functional>
#include <string>

#include "foundation/base/qntypes.h"

class TStream;

struct TQNMessage {
  Integer Target = 0;  // addressee or source (a client id or 0)
  Integer Msg = 0;     // engine requests and notifications 1537..1561
  Integer Param1 = 0;
  Integer Param2 = 0;
  Integer Param3 = 0;
  Integer Result = 0;  // the receiver's answer; 0 when built
  bool operator==(const TQNMessage&) const = default;
};
static_assert(sizeof(TQNMessage) == 24, "TQNMessage is six 32-bit values");

void ClearQNMessage(TQNMessage& Message);
TQNMessage MakeQNMessage(Integer Target, Integer Msg, Integer Param1, Integer Param2,
                         Integer Param3);

constexpr size_t kQNMessageSize = 24;
// The stored form: six little-endian 32-bit values in field order.
void QNMessageToBytes(const TQNMessage& Message, Byte Out[kQNMessageSize]);
TQNMessage QNMessageFromBytes(const Byte In[kQNMessageSize]);
bool StreamWriteQNMessage(TStream& Stream, const TQNMessage& Message);
bool StreamReadQNMessage(TStream& Stream, TQNMessage& Message);

// ---- Error box and questions ----------------------------------------------

// Shows Text with the error icon and OK. Safe from any thread: the handler
// must not block a thread other than the GUI thread.
using TErrorMessageHandler = std::function<void(const std::string& Text)>;
// Asks Text with Yes and No; true for Yes.
using TConfirmationHandler = std::function<bool(const std::string& Text)>;

// An empty handler restores the default (stderr; questions answer No).
void SetErrorMessageHandler(TErrorMessageHandler Handler);
void SetConfirmationHandler(TConfirmationHandler Handler);
void ShowErrorMessage(const std::string& Text);
bool ShowConfirmation(const std::string& Text);
// The same question with a Help button too, which opens the help at
// HelpContext and leaves the question open. GUI thread only.
bool ShowConfirmation(const std::string& Text, Integer HelpContext);
// The help context of the question being asked; 0 when it has no Help.
Integer ConfirmationHelpContext();

// ---- Modal lock -----------------------------------------------------------

// Nestable: the first lock disables the other windows and remembers the
// active one; the last unlock enables them again and, with RestoreActive,
// reactivates the remembered window. An unlock without a lock does nothing.
void ModalLock(bool Lock, bool RestoreActive);
Integer ModalLockCount();

// Called by ModalLock on the first lock (Lock true) and on the last unlock
// (Lock false); the ui's handler does the window work.
using TModalLockHandler = std::function<void(bool Lock, bool RestoreActive)>;
void SetModalLockHandler(TModalLockHandler Handler);
