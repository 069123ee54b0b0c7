/*
 * Builds and stores message records, and passes error boxes, questions and modal locking to
 * installed handlers. Each setter replaces a handler under one mutex; each call copies the handler
 * out under that mutex and runs the copy after releasing it. With no handler, errors and questions
 * go to stderr, and modal locking only keeps its count.
 */
#include "foundation/base/qnmessages.h"
#include "foundation/base/hookregistry.h"

#include <cstdio>
#include <mutex>

#include "foundation/base/qnstreams.h"

void ClearQNMessage(TQNMessage& Message) { Message = TQNMessage{}; }

TQNMessage MakeQNMessage(Integer Target, Integer Msg, Integer Param1, Integer Param2,
                         Integer Param3) {
  return TQNMessage{Target, Msg, Param1, Param2, Param3, 0};
}

void QNMessageToBytes(const TQNMessage& M, Byte Out[kQNMessageSize]) {
  const Integer F[6] = {M.Target, M.Msg, M.Param1, M.Param2, M.Param3, M.Result};
  // Writing byte by byte keeps the stored form the same on every machine. The cast keeps the bits,
  // so -1 is stored as four FF bytes and reads back as -1. The field order must match
  // QNMessageFromBytes.
  for (int i = 0; i < 6; ++i) PutLE32(Out + 4 * i, static_cast<uint32_t>(F[i]));
}

TQNMessage QNMessageFromBytes(const Byte In[kQNMessageSize]) {
  auto F = [&](int i) { return static_cast<Integer>(GetLE32(In + 4 * i)); };
  return TQNMessage{F(0), F(1), F(2), F(3), F(4), F(5)};
}

bool StreamWriteQNMessage(TStream& Stream, const TQNMessage& Message) {
  Byte Buf[kQNMessageSize];
  QNMessageToBytes(Message, Buf);
  return Stream.WriteBuffer(Buf, kQNMessageSize);
}

bool StreamReadQNMessage(TStream& Stream, TQNMessage& Message) {
  Byte Buf[kQNMessageSize];
  // A failed read leaves the caller's Message untouched.
  if (!Stream.ReadBuffer(Buf, kQNMessageSize)) return false;
  Message = QNMessageFromBytes(Buf);
  return true;
}

// ---- Hooks ------------------------------------------------------------------

namespace {

// The handlers are copied out under the lock and called outside it, so a
// handler may itself raise an error box or install another handler.
std::mutex gHookLock;
TErrorMessageHandler gErrorHandler;
TConfirmationHandler gConfirmHandler;
TModalLockHandler gModalHandler;
// Locks still open, guarded by gHookLock; it never drops below 0.
Integer gModalCount = 0;

}  // namespace

// A call that has already copied the old handler may still be running it after this returns, so
// whatever that handler captured must stay alive.
void SetErrorMessageHandler(TErrorMessageHandler Handler) {
  std::lock_guard<std::mutex> L(gHookLock);
  gErrorHandler = std::move(Handler);
}
VORNA_REGISTER_HOOK("SetErrorMessageHandler", Program, gErrorHandler);

void SetConfirmationHandler(TConfirmationHandler Handler) {
  std::lock_guard<std::mutex> L(gHookLock);
  gConfirmHandler = std::move(Handler);
}
VORNA_REGISTER_HOOK("SetConfirmationHandler", Program, gConfirmHandler);

void ShowErrorMessage(const std::string& Text) {
  TErrorMessageHandler H;
  {
    std::lock_guard<std::mutex> L(gHookLock);
    H = gErrorHandler;
  }
  if (H) {
    H(Text);
    return;
  }
  std::fprintf(stderr, "Error: %s\n", Text.c_str());
}

bool ShowConfirmation(const std::string& Text) {
  TConfirmationHandler H;
  {
    std::lock_guard<std::mutex> L(gHookLock);
    H = gConfirmHandler;
  }
  if (H) return H(Text);
  // Nobody can answer: take the answer that changes nothing.
  std::fprintf(stderr, "Question (answered No): %s\n", Text.c_str());
  return false;
}

namespace {
// Not covered by gHookLock, so it relies on questions with Help staying on the GUI thread.
Integer gConfirmHelpContext = 0;
}  // namespace

bool ShowConfirmation(const std::string& Text, Integer HelpContext) {
  // Saved and put back so that a question asked from inside another one's handler returns the
  // outer context.
  const Integer Was = gConfirmHelpContext;
  gConfirmHelpContext = HelpContext;
  const bool Yes = ShowConfirmation(Text);
  gConfirmHelpContext = Was;
  return Yes;
}

Integer ConfirmationHelpContext() { return gConfirmHelpContext; }

void SetModalLockHandler(TModalLockHandler Handler) {
  std::lock_guard<std::mutex> L(gHookLock);
  gModalHandler = std::move(Handler);
}
VORNA_REGISTER_HOOK("SetModalLockHandler", Program, gModalHandler);

// Only the change between 0 and 1 reaches the handler: lock, lock, unlock, unlock calls it on the
// first and the last. RestoreActive of the inner calls is therefore dropped.
void ModalLock(bool Lock, bool RestoreActive) {
  TModalLockHandler H;
  bool Call = false;
  {
    std::lock_guard<std::mutex> L(gHookLock);
    if (Lock) {
      Call = gModalCount == 0;
      ++gModalCount;
    } else {
      if (gModalCount == 0) return;  // unbalanced unlock
      --gModalCount;
      Call = gModalCount == 0;
    }
    // H stays empty for a nested call, so the test below skips it. The handler runs outside the
    // mutex and may call ModalLockCount without deadlock.
    if (Call) H = gModalHandler;
  }
  if (H) H(Lock, RestoreActive);
}

Integer ModalLockCount() {
  std::lock_guard<std::mutex> L(gHookLock);
  return gModalCount;
}
