/*
 * Checks the message record's stored bytes, the replaceable error and question handlers, and the
 * nesting of the modal lock. The handlers and the lock count are global and outlive a test. The
 * lambdas capture locals by reference, so each test that installs one sets it back to null before
 * those locals go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"

TEST(BaseMessages, RecordBytes) {
  // 1538 is 0x0602, stored low byte first as 02 06 at offset 4.
  TQNMessage M = MakeQNMessage(0, 1538, 0, 0, 0);
  Byte B[kQNMessageSize];
  QNMessageToBytes(M, B);
  const Byte Expect[24] = {0, 0, 0, 0, 0x02, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(B, Expect, 24), 0);

  TQNMessage F = MakeQNMessage(7, 1546, -1, 0x10203040, 3);
  F.Result = 99;
  TMemoryStream S;
  ASSERT_TRUE(StreamWriteQNMessage(S, F));
  const std::vector<Byte> ExpectF{7, 0, 0, 0, 0x0A, 0x06, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0x40, 0x30, 0x20, 0x10, 3, 0, 0, 0, 99, 0, 0, 0};
  EXPECT_EQ(S.Data(), ExpectF);
  S.SetPosition(0);
  TQNMessage R;
  ASSERT_TRUE(StreamReadQNMessage(S, R));
  EXPECT_EQ(R, F);
  EXPECT_FALSE(StreamReadQNMessage(S, R));  // nothing left
  // A failed read leaves the record as the last good read filled it.
  EXPECT_EQ(R, F);
  ClearQNMessage(R);
  EXPECT_EQ(R, TQNMessage{});
  EXPECT_EQ(MakeQNMessage(1, 2, 3, 4, 5).Result, 0);
}

TEST(BaseMessages, ErrorAndQuestionHandlers) {
  std::vector<std::string> Errors;
  std::mutex Lock;
  SetErrorMessageHandler([&](const std::string& T) {
    // The handler runs on whichever thread reports the error, so the list needs its own lock.
    std::lock_guard<std::mutex> L(Lock);
    Errors.push_back(T);
  });
  ShowErrorMessage("first");
  std::thread T([] { ShowErrorMessage("from a device thread"); });
  T.join();
  ASSERT_EQ(Errors.size(), 2u);
  EXPECT_EQ(Errors[1], "from a device thread");
  SetErrorMessageHandler(nullptr);
  testing::internal::CaptureStderr();
  ShowErrorMessage("to stderr");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("to stderr"), std::string::npos);
  EXPECT_EQ(Errors.size(), 2u);

  // The capture only keeps the unanswered question's output out of the test log.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ShowConfirmation("Delete?"));  // nobody to answer: No
  testing::internal::GetCapturedStderr();
  std::string Asked;
  SetConfirmationHandler([&](const std::string& Q) {
    Asked = Q;
    return true;
  });
  EXPECT_TRUE(ShowConfirmation("Overwrite?"));
  EXPECT_EQ(Asked, "Overwrite?");
  SetConfirmationHandler(nullptr);
}

TEST(BaseMessages, ModalLockNests) {
  std::vector<std::pair<bool, bool>> Calls;
  SetModalLockHandler([&](bool Lock, bool Restore) { Calls.emplace_back(Lock, Restore); });
  ModalLock(false, true);  // unbalanced unlock does nothing
  EXPECT_EQ(ModalLockCount(), 0);
  // Only the step from 0 to 1 and the step back to 0 reach the handler, so four balanced calls
  // give two entries.
  ModalLock(true, false);
  ModalLock(true, false);
  EXPECT_EQ(ModalLockCount(), 2);
  ModalLock(false, true);
  EXPECT_EQ(Calls.size(), 1u);  // still locked
  ModalLock(false, true);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0], std::make_pair(true, false));
  EXPECT_EQ(Calls[1], std::make_pair(false, true));
  EXPECT_EQ(ModalLockCount(), 0);
  SetModalLockHandler(nullptr);
}
