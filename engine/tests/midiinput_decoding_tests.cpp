// Decoding of incoming short messages and the assembly of RPN and NRPN
// events, as byte sequences and the records they give.
#include <gtest/gtest.h>

#include <vector>

#include "engine/midiinput/midimessagehandler.h"

namespace {

// Holds the five decoded fields the tests compare as one value. The first table gets them straight
// from DecodeShortMessage, the later ones through a TMidiMessageHandler by way of Feed. Time is
// left out, so the first test checks it on its own.
struct Rec {
  int Kind, Channel, Data1, Data2, Duration;
  bool operator==(const Rec& o) const {
    return Kind == o.Kind && Channel == o.Channel && Data1 == o.Data1 && Data2 == o.Data2 &&
           Duration == o.Duration;
  }
};

// Lets a failed EXPECT_EQ print the fields instead of raw bytes. GoogleTest finds it by
// argument-dependent lookup, so it must stay in the namespace of Rec.
std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << "{" << r.Kind << "," << r.Channel << "," << r.Data1 << "," << r.Data2 << ","
            << r.Duration << "}";
}

// Status goes in the low byte, the data bytes above it: Pack(0x93, 60, 100) is 0x643C93. Nothing
// is masked, so an argument above 255 would spill into its neighbour.
Integer Pack(int s, int a = 0, int b = 0) { return s | (a << 8) | (b << 16); }

// Pitch bend joins two 7-bit halves, low half first, and subtracts 8192: 0x7F, 0x7F gives 16383 -
// 8192 = 8191. Song position joins them without the offset: 0x10 + 1 * 128 = 144.
TEST(MidiDecoding, ShortMessagesBecomeRecords) {
  struct Case {
    Integer Message;
    Rec Expected;
  } cases[] = {
      {Pack(0x93, 60, 100), {0x90, 3, 60, 100, 35}},
      {Pack(0x90, 60, 0), {0x90, 0, 60, 0, 35}},  // velocity 0 stays a note on
      {Pack(0x8F, 61, 64), {0x80, 15, 61, 64, 35}},
      {Pack(0xA2, 40, 7), {0xA0, 2, 40, 7, 0}},
      {Pack(0xB1, 7, 99), {0xB0, 1, 7, 99, 0}},
      {Pack(0xC4, 12), {0xC0, 4, 12, 0, 0}},
      {Pack(0xD5, 90), {0xD0, 5, 90, 0, 0}},
      {Pack(0xE0, 0x00, 0x40), {0xE0, 0, 0, 0, 0}},
      {Pack(0xE1, 0x7F, 0x7F), {0xE0, 1, 0, 8191, 0}},
      {Pack(0xE2, 0x00, 0x00), {0xE0, 2, 0, -8192, 0}},
      {Pack(0xF2, 0x10, 0x01), {0xF2, 0, 0, 144, 0}},
      {Pack(0xF8), {0xF8, 0, 0, 0, 0}},
      {Pack(0xFA), {0xFA, 0, 0, 0, 0}},
      {Pack(0xFB), {0xFB, 0, 0, 0, 0}},
      {Pack(0xFC), {0xFC, 0, 0, 0, 0}},
      {Pack(0xFE), {0xF0, 14, 0, 0, 0}},  // anything else: status and F0, low bits as channel
  };
  for (const Case& c : cases) {
    TMidiInputEvent e;
    DecodeShortMessage(c.Message, e);
    // The parentheses around Rec{...} keep the macro from splitting its argument at the commas
    // inside the braces.
    EXPECT_EQ((Rec{e.Kind, e.Channel, e.Data1, e.Data2, e.Duration}), c.Expected)
        << std::hex << c.Message;
    EXPECT_EQ(e.Time, 0);
  }
}

// One handler takes the whole sequence, since assembly depends on what came before; a new one for
// each call keeps a half-finished number out of the next case.
std::vector<Rec> Feed(const std::vector<Integer>& messages, bool assemble = true) {
  std::vector<Rec> out;
  TMidiMessageHandler h;
  h.SetAssemble(assemble);
  h.SetOnEvent([&](const TMidiInputEvent& e, Integer) {
    out.push_back({e.Kind, e.Channel, e.Data1, e.Data2, e.Duration});
  });
  for (Integer m : messages) {
    TSoundEngineMidiRecord r{0, 1, m, 0, 0};
    h.HandleMessage(r);
  }
  return out;
}

// Numbers and values are high byte * 128 + low byte: NRPN 3, 4 is 388 and data 1, 5 is 133. The
// one record, kind 20 for RPN or 21 for NRPN, stands for all four controllers.
TEST(MidiDecoding, ControllerSequencesAssembleParameterNumbers) {
  const Integer cc = 0xB2;
  struct Case {
    const char* Name;
    std::vector<Integer> In;
    std::vector<Rec> Out;
    bool Assemble = true;
  } cases[] = {
      {"RPN 101 100 6 38",
       {Pack(cc, 101, 0), Pack(cc, 100, 2), Pack(cc, 6, 1), Pack(cc, 38, 5)},
       {{20, 2, 2, 133, 0}}},
      {"NRPN 99 98 6 38",
       {Pack(cc, 99, 3), Pack(cc, 98, 4), Pack(cc, 6, 127), Pack(cc, 38, 127)},
       {{21, 2, 388, 16383, 0}}},
      {"a second data entry without a new number is swallowed, its LSB passes",
       {Pack(cc, 101, 0), Pack(cc, 100, 0), Pack(cc, 6, 2), Pack(cc, 38, 0), Pack(cc, 6, 3),
        Pack(cc, 38, 9)},
       {{20, 2, 0, 256, 0}, {0xB0, 2, 38, 9, 0}}},
      {"a note breaks the sequence; the LSB then is an ordinary controller",
       {Pack(cc, 101, 0), Pack(0x92, 60, 90), Pack(cc, 100, 1)},
       {{0x90, 2, 60, 90, 35}, {0xB0, 2, 100, 1, 0}}},
      {"another controller after the number passes and ends the wait",
       {Pack(cc, 101, 0), Pack(cc, 100, 0), Pack(cc, 6, 1), Pack(cc, 7, 50), Pack(cc, 38, 1)},
       {{0xB0, 2, 7, 50, 0}, {0xB0, 2, 38, 1, 0}}},
      {"a lone data entry is swallowed", {Pack(cc, 6, 64), Pack(cc, 10, 1)}, {{0xB0, 2, 10, 1, 0}}},
      {"assembly off passes every controller",
       {Pack(cc, 101, 0), Pack(cc, 100, 2), Pack(cc, 6, 1), Pack(cc, 38, 5)},
       {{0xB0, 2, 101, 0, 0}, {0xB0, 2, 100, 2, 0}, {0xB0, 2, 6, 1, 0}, {0xB0, 2, 38, 5, 0}},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(Feed(c.In, c.Assemble), c.Out) << c.Name;
}

// The message itself is a valid note on, so only the record's leading fields, 1, 0 instead of
// Feed's 0, 1, can keep the count at zero.
TEST(MidiDecoding, RecordsOfAnotherKindAreIgnored) {
  int n = 0;
  TMidiMessageHandler h;
  h.SetOnEvent([&](const TMidiInputEvent&, Integer) { ++n; });
  TSoundEngineMidiRecord r{1, 0, Pack(0x90, 60, 1), 0, 0};
  h.HandleMessage(r);
  EXPECT_EQ(n, 0);
}

}  // namespace
