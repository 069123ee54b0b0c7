// Media error texts, port captions and the file-signature test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/devices/mmerrors.h"
#include "engine/engineclient.h"
#include "foundation/base/qnmessages.h"

namespace {

TEST(DevicesMediaErrors, SystemCallCodesHaveTheirTexts) {
  const struct {
    Cardinal Code;
    const char* Text;
  } cases[] = {
      {0, "No error ..."},
      {1, "Unspecified error ..."},
      {2, "Device ID out of range ..."},
      {5, "Device handle is invalid ..."},
      {6, "No device driver present ..."},
      {11, "Invalid parameter passed ..."},
      {32, "Unsupported wave format ..."},
      {35, "Device is synchronous ..."},
      {64, "Header not prepared ..."},
      {68, "Port no longer connected ..."},
      {69, "Invalid setup ..."},
      {97, "Request not completed ..."},
      {129, "Time struct size ..."},
      {167, "Joystick is unplugged ..."},
      {257, "File not found ..."},
      {266, "File is unbuffered ..."},
      // Gaps between the groups and values past the end are unresolved.
      {12, " <<UNRESOLVED>> Invalid parameter passed to error translation routine !"},
      {36, " <<UNRESOLVED>> Invalid parameter passed to error translation routine !"},
      {267, " <<UNRESOLVED>> Invalid parameter passed to error translation routine !"},
      {0xFFFFFFFFu, " <<UNRESOLVED>> Invalid parameter passed to error translation routine !"},
  };
  // Streaming the code names the failing row, as one expectation serves the whole table.
  for (const auto& c : cases) EXPECT_EQ(MMErrorText(c.Code), c.Text) << c.Code;
}

// Failure codes here have the top bit set, so the literals are unsigned to fit Cardinal. Zero has
// no text of its own and falls to "UnKnown" like any unlisted value, unlike MMErrorText, where 0
// reads "No error ...".
TEST(DevicesMediaErrors, SecondDriverCodesHaveTheirTexts) {
  const struct {
    Cardinal Code;
    const char* Text;
  } cases[] = {
      {0x8878000Au, "Allocated"},      {0x80070057u, "Invalid param"},
      {0x88780046u, "Priority Level Needed"}, {0x88780096u, "Buffer lost"},
      {0x887800AAu, "Unitialized"},    {0x80004002u, "No Interface"},
      {0u, "UnKnown"},                 {1u, "UnKnown"},
  };
  for (const auto& c : cases) EXPECT_EQ(DSErrorText(c.Code), c.Text) << std::hex << c.Code;
}

TEST(DevicesMediaErrors, BoxesJoinContextAndText) {
  std::vector<std::string> shown;
  // The handler receives each finished text, which lets the test compare the joined "context:
  // text" form. It captures the local vector by reference, so it must be taken out again before
  // the test returns.
  SetErrorMessageHandler([&](const std::string& t) { shown.push_back(t); });
  ShowMMError("WaveOutReset", 5);
  ShowDSError("CreateSoundBuffer", 0x88780064u);
  SetErrorMessageHandler(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"WaveOutReset: Device handle is invalid ...",
                                             "CreateSoundBuffer: Bad Format"}));
}

// A client whose port tables are filled by the test.
struct Ports {
  // Value initialization leaves each table with a count of zero, which is the state the
  // empty-table test relies on.
  TSoundEnginePortTable AudioIn{}, AudioOut{}, MidiIn{}, MidiOut{};
  // These pointers aim at the sibling members above. A copied Ports would still point into the
  // original, so use it in place.
  TSoundEnginePortTables Tables{&AudioIn, &AudioOut, &MidiIn, &MidiOut};
  std::vector<TSoundEnginePortEntry> In, Out, Audio;
  TSoundEngineClient Client;
  Ports() { Client.PortTables = &Tables; }
  // The table borrows the vector's storage. Once Fill has run, the vector must not be resized and
  // must live as long as the table is read. The entries are zeroed first, so bytes after a name
  // are zero.
  static void Fill(std::vector<TSoundEnginePortEntry>& v, TSoundEnginePortTable& t,
                   std::vector<std::string> names) {
    v.assign(names.size(), TSoundEnginePortEntry{});
    for (size_t i = 0; i < names.size(); ++i) {
      // Names carry their length in byte 0 and their characters from index 1. "Line" is stored as
      // 4, L, i, n, e, so a name must leave room for that first byte.
      v[i].Name[0] = Byte(names[i].size());
      std::copy(names[i].begin(), names[i].end(), v[i].Name + 1);
    }
    t.Count = Integer(v.size());
    t.Entries = v.data();
  }
};

// On inputs port 0 means all, so port n takes entry (n - 1) % count: with two entries port 3 gives
// 2 % 2 = 0, "A". Outputs have no such port and take n % count, so port 1 gives "B" and port 2
// wraps to "A".
TEST(DevicesPortNames, InputsFoldFromPortOneOutputsByModulo) {
  Ports p;
  Ports::Fill(p.In, p.MidiIn, {"A", "B"});
  Ports::Fill(p.Out, p.MidiOut, {"A", "B"});
  Ports::Fill(p.Audio, p.AudioIn, {"Line"});
  TSoundEngineClient* c = &p.Client;
  EXPECT_EQ(MidiInPortName(c, 0), "0: All");
  EXPECT_EQ(MidiInPortName(c, 1), "1: A");
  EXPECT_EQ(MidiInPortName(c, 2), "2: B");
  EXPECT_EQ(MidiInPortName(c, 3), "3: A");
  EXPECT_EQ(MidiOutPortName(c, 1), "1: B");
  EXPECT_EQ(MidiOutPortName(c, 2), "2: A");
  EXPECT_EQ(AudioInPortName(c, 0), "0: All");
  EXPECT_EQ(AudioInPortName(c, 64), "64: Line");

  // The stale entry shows that filling replaces the list instead of appending to it. The same
  // vector then serves all three fills, whose sizes differ: outputs run from 1 to 16, MIDI inputs
  // from 0 to 16 and audio inputs from 0 to 64.
  std::vector<std::string> s{"old"};
  FillMidiOutPortNames(c, s);
  ASSERT_EQ(s.size(), 16u);
  EXPECT_EQ(s.front(), "1: B");
  EXPECT_EQ(s.back(), "16: A");
  FillMidiInPortNames(c, s);
  ASSERT_EQ(s.size(), 17u);
  EXPECT_EQ(s[0], "0: All");
  EXPECT_EQ(s[16], "16: B");
  FillAudioInPortNames(c, s);
  ASSERT_EQ(s.size(), 65u);
  EXPECT_EQ(s[64], "64: Line");
}

// With a count of zero there is nothing to fold into, so a fixed text stands in for the name. It
// also takes the place of "All" on port 0. The MIDI input wording is shorter than that of the
// other two.
TEST(DevicesPortNames, EmptyTablesSayThereAreNoPorts) {
  Ports p;
  EXPECT_EQ(AudioInPortName(&p.Client, 5), "5: No Ports Defined");
  EXPECT_EQ(MidiInPortName(&p.Client, 5), "5: No Ports");
  EXPECT_EQ(MidiInPortName(&p.Client, 0), "0: No Ports");
  EXPECT_EQ(MidiOutPortName(&p.Client, 3), "3: No Ports Defined");
}

TEST(DevicesFileSignature, FirstEightBytesDecide) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("vorna-sig-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to the reader.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  EXPECT_TRUE(FileHasSignature(write("a", "QVKQSTDS and more"), "QVKQSTDS"));
  EXPECT_TRUE(FileHasSignature(write("b", "QVKQSTDS"), "QVKQSTDS"));
  // Three bytes are too few to hold the signature, and a path that cannot be opened counts as a
  // mismatch too.
  EXPECT_FALSE(FileHasSignature(write("c", "QVK"), "QVKQSTDS"));
  EXPECT_FALSE(FileHasSignature(write("d", "QVKQSTDx"), "QVKQSTDS"));
  EXPECT_FALSE(FileHasSignature((dir / "missing").string(), "QVKQSTDS"));
  std::filesystem::remove_all(dir);
}

}  // namespace
