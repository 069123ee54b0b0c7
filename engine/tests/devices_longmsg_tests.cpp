// The platform's SysEx send checks the message before the handle: a
// malformed one is refused whether or not any port is open, and a
// well-formed one to no port is a bad handle. No server is needed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/devices/mididevices.h"
#include "engine/devices/mmerrors.h"
#include "platform/mididev/mididev.h"

namespace {

TEST(MidiOutLongMsg, MalformedMessagesAreRefusedBeforeTheHandle) {
  const std::vector<std::vector<uint8_t>> bad = {
      {0xF0}, {0xF7}, {0xF0, 0x41, 0x10}, {0x41, 0x10, 0xF7}, {0x90, 0x3C, 0x7F}, {0xF7, 0xF0}};
  for (const auto& b : bad) {
    EXPECT_EQ(MidiOutLongMsg(0, b.data(), b.size()), kMidiErrInvalidParam) << b.size();
    EXPECT_EQ(MidiOutLongMsg(12345, b.data(), b.size()), kMidiErrInvalidParam) << b.size();
  }
  const uint8_t one[] = {0xF0, 0xF7};
  EXPECT_EQ(MidiOutLongMsg(0, one, 0), kMidiErrInvalidParam);  // empty
  EXPECT_EQ(MidiOutLongMsg(0, nullptr, 2), kMidiErrInvalidParam);
  EXPECT_EQ(MidiOutLongMsg(0, one, 2), kMidiErrInvalidHandle);
  EXPECT_EQ(MMErrorText(kMidiErrInvalidParam), "Invalid parameter passed ...");
}

TEST(MidiOutLongMsg, TheSystemDriverAnswersWithThePlatformsCode) {
  TKQSystemMidiDriver driver(nullptr);
  const Byte bad[] = {0xF0, 0x41, 0x10};
  const Byte good[] = {0xF0, 0x41, 0x10, 0xF7};
  EXPECT_EQ(driver.SendLongMessage(0, bad, 3), Integer(kMidiErrInvalidParam));
  EXPECT_EQ(driver.SendLongMessage(0, good, 0), Integer(kMidiErrInvalidParam));
  EXPECT_EQ(driver.SendLongMessage(0, good, 4), Integer(kMidiErrInvalidHandle));
}

}  // namespace
