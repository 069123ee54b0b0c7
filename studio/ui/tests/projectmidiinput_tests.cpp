// The project window's MIDI-input decoder gives the song's events: channels
// 1..16, programs in the second datum, RPN numbers assembled.
#include <gtest/gtest.h>

#include "sequencer/song/events.h"
#include "studio/ui/project/projectmidiinput.h"

namespace {

TEST(ProjectMidiInput, MessagesBecomeSongEvents) {
  TMidiInputDecoder D = MakeMidiMessageDecoder();
  std::vector<TEventRecord> Out;
  std::vector<Integer> Ports;
  auto Emit = [&](const TEventRecord& E, Integer Port) {
    Out.push_back(E);
    Ports.push_back(Port);
  };
  // Packs status, first and second data byte from the low byte up; every message arrives on port
  // 3, hence the five threes in Ports.
  auto Send = [&](int S, int A, int B) { D(S | (A << 8) | (B << 16), 3, Emit); };
  Send(0x95, 60, 100);
  Send(0xC0, 12, 0);
  Send(0xE1, 0x7F, 0x7F);
  // These four controllers give one event: 101 and 100 select the parameter, 0 * 128 + 7 = 7, and
  // 6 and 38 carry its value, 2 * 128 + 1 = 257.
  Send(0xB2, 101, 0);
  Send(0xB2, 100, 7);
  Send(0xB2, 6, 2);
  Send(0xB2, 38, 1);
  Send(0xFA, 0, 0);
  ASSERT_EQ(Out.size(), 5u);
  EXPECT_EQ(Out[0].Kind, ekNoteOn);
  EXPECT_EQ(Out[0].Channel, 6);
  EXPECT_EQ(Out[0].Data1, 60);
  EXPECT_EQ(Out[0].Data2, 100);
  EXPECT_EQ(Out[1].Kind, ekProgramChange);
  EXPECT_EQ(Out[1].Data2, 12);
  EXPECT_EQ(Out[2].Kind, ekPitchBend);
  // Bend counts from the centre: 127 * 128 + 127 = 16383, less 8192, is 8191.
  EXPECT_EQ(Out[2].Data2, 8191);
  EXPECT_EQ(Out[3].Kind, ekRPN);
  EXPECT_EQ(Out[3].Channel, 3);
  EXPECT_EQ(Out[3].Data1, 7);
  EXPECT_EQ(Out[3].Data2, 257);
  EXPECT_EQ(Out[4].Kind, 0xFA);
  EXPECT_EQ(Out[4].Channel, 0);
  EXPECT_EQ(Ports, std::vector<Integer>(5, 3));
}

}  // namespace
