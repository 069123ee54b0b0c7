// The song's SoundFont slots: reading a bank's name and size from a
// SoundFont 2 file, the replace question, the defaults file and the preset
// file of the slots window.
#include <gtest/gtest.h>

#include <fstream>

#include "sequencer/project/projectfile.h"
#include "sequencer/project/soundfonts.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// Appends the value low byte first, the order RIFF sizes use: 4 becomes 04 00 00 00.
void PutSize32(std::string& s, Cardinal v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

// RIFF "sfbk" with an INFO list holding ifil and INAM, and an empty sdta.
std::string MiniSoundFont(const std::string& name) {
  // The name is stored with its closing zero and padded to an even length, and the size written
  // below counts both. "Grand Piano" has 11 letters, so the zero makes 12 and no pad is added.
  std::string inam = name + std::string(1, '\0');
  if (inam.size() % 2) inam.push_back('\0');
  std::string info = "INFO";
  info += "ifil";
  PutSize32(info, 4);
  info += std::string("\x02\x00\x01\x00", 4);
  info += "INAM";
  PutSize32(info, Cardinal(inam.size()));
  info += inam;
  std::string body = "sfbk";
  body += "LIST";
  // The size is taken once the list is complete and covers the "INFO" tag as well: for "Grand
  // Piano" 4 + 12 + 20 = 36 bytes.
  PutSize32(body, Cardinal(info.size()));
  body += info;
  body += "LIST";
  PutSize32(body, 4);
  body += "sdta";
  std::string file = "RIFF";
  // A RIFF size leaves out its own 8-byte header. With "Grand Piano" the body is 4 + 44 + 12 = 60
  // bytes and the file 68, and 68 is what FileSize has to report.
  PutSize32(file, Cardinal(body.size()));
  return file + body;
}

TEST(SoundFonts, ABankReadsItsNameAndSizeAndAskedReplaceKeepsTheOld) {
  TempHome home;
  const std::string path = (home.Dir() / "piano.sf2").string();
  const std::string bytes = MiniSoundFont("Grand Piano");
  // The unnamed stream closes at the end of the statement, so the whole file is on disk before
  // LoadBank opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  TSoundFonts fonts;
  ASSERT_TRUE(fonts.LoadBank(4, path));
  ASSERT_NE(fonts.GetBank(4), nullptr);
  EXPECT_EQ(fonts.GetBank(4)->BankName, "Grand Piano");
  EXPECT_EQ(fonts.GetBank(4)->FileSize, Integer(bytes.size()));
  EXPECT_EQ(fonts.GetBank(4)->SlotNumber, 4);

  std::vector<std::string> asked;
  // The handler answers no and holds a reference to asked, so it is taken out again before the
  // test ends.
  SetConfirmationHandler([&](const std::string& t) {
    asked.push_back(t);
    return false;
  });
  EXPECT_FALSE(fonts.ConfirmReplace(4));
  EXPECT_NE(fonts.GetBank(4), nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"Bank 4 in use . Continue anyway ?"}));
  // Slot 5 is empty and is accepted without a question; had one been asked, the handler would have
  // said no and the result would be false.
  EXPECT_TRUE(fonts.ConfirmReplace(5));
  SetConfirmationHandler(nullptr);

  // Not a SoundFont: the message, and the slot as it was.
  const std::string bad = (home.Dir() / "bad.sf2").string();
  std::ofstream(bad, std::ios::binary) << "JUNKJUNKJUNKJUNK";
  Captured boxes;
  EXPECT_FALSE(fonts.LoadBank(4, bad));
  EXPECT_EQ(boxes.errors, (std::vector<std::string>{"Invalid file . No RIFF chunk"}));
  EXPECT_EQ(fonts.GetBank(4)->BankName, "Grand Piano");
}

TEST(SoundFonts, DamagedSlotStreamsChangeNothing) {
  TSoundFonts fonts;
  // Slot 9 is the witness: a failed read must neither drop it nor add a bank beside it.
  auto b = std::make_unique<TSoundFontBank>();
  b->SlotNumber = 9;
  fonts.SetBank(std::move(b));
  std::vector<std::vector<Byte>> cases = {
      {0x05, 0x00, 0x00, 0x00},                                                   // five records, no bytes
      {0x01, 0x00, 0x00, 0x00, 0x00, 0x04},                                       // cut inside a record
      {0xFF, 0xFF, 0xFF, 0xFF},                                                   // negative count
  };
  for (auto& c : cases) {
    TMemoryStream m(c);
    std::string why;
    // A refused stream must also say why.
    EXPECT_FALSE(fonts.ReadFromStream(m, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(fonts.BankCount(), 1);
    EXPECT_NE(fonts.GetBank(9), nullptr);
  }
}

TEST(SoundFonts, DefaultsFileAndPresets) {
  TempHome home;
  {
    // The block ends the stream's life before the banks are loaded from the same path.
    TFileStream f(home.Config("envDefSoundFonts.env"), fmCreate);
    StreamWriteSignature(f, "DEFSFONT");
    // One record follows: slot number 12, file size 777, then the file's path and the bank's name.
    StreamWriteInteger(f, 1);
    StreamWriteSmallInt(f, 12);
    StreamWriteInteger(f, 777);
    StreamWriteShortString(f, "/sf/default.sf2");
    StreamWriteShortString(f, "Default");
  }
  TSoundFonts fonts;
  fonts.LoadDefaultBanks();
  ASSERT_NE(fonts.GetBank(12), nullptr);
  EXPECT_EQ(fonts.GetBank(12)->BankName, "Default");
  EXPECT_EQ(fonts.GetBank(12)->FileSize, 777);
  // Another tag: the file goes and the slots stay.
  {
    TFileStream f(home.Config("envDefSoundFonts.env"), fmCreate);
    StreamWriteSignature(f, "NOTSFONT");
  }
  fonts.LoadDefaultBanks();
  EXPECT_FALSE(std::filesystem::exists(home.Config("envDefSoundFonts.env")));
  EXPECT_NE(fonts.GetBank(12), nullptr);

  {
    TFileStream f(home.Config("envSoundfont.env"), fmCreate);
    StreamWriteInteger(f, 2);
    // Each preset is a name in a 64-character field, the number of its values and then the values
    // themselves, here 3 and 200.
    for (const char* name : {"Piano", "Strings"}) {
      StreamWriteShortStringBuffer(f, name, 64);
      StreamWriteSmallInt(f, 2);
      StreamWriteInteger(f, 3);
      StreamWriteInteger(f, 200);
    }
  }
  TSoundFontPresetFile presets;
  ASSERT_TRUE(presets.LoadPresets());
  ASSERT_EQ(presets.Presets().size(), 2u);
  EXPECT_EQ(presets.Presets()[1].Values, (std::vector<Integer>{3, 200}));
  // Preset names are matched with their case, so "piano" removes nothing.
  EXPECT_FALSE(presets.DeletePreset("piano"));
  EXPECT_TRUE(presets.DeletePreset("Piano"));
  EXPECT_EQ(presets.Presets().size(), 1u);
}

TEST(ProjectFile, TheInflatedBodyIsBounded) {
  std::vector<Byte> body(100000, 7), packed, back;
  ASSERT_TRUE(CompressBody(body, packed));
  EXPECT_TRUE(DecompressBody(packed.data(), packed.size(), back));
  EXPECT_EQ(back, body);
  // The body inflates to 100,000 bytes, twice the limit given here, so the call fails although the
  // packed data is sound.
  EXPECT_FALSE(DecompressBody(packed.data(), packed.size(), back, 50000));
  EXPECT_FALSE(DecompressBody(packed.data(), packed.size() - 4, back));  // no checksum
}

}  // namespace
