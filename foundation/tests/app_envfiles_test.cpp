// The song history, the environment colours with the layout value, and the
// background picture settings.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/app/audioimages.h"
#include "foundation/app/fileshistory.h"
#include "foundation/app/vornacolors.h"
#include "foundation/base/qnsystem.h"
#include "foundation/tests/apptestfiles.h"

namespace fs = std::filesystem;
using apptest::ReadAll;
using apptest::WriteAll;

namespace {

class EnvFilesTest : public apptest::TempHomeTest {
protected:
  EnvFilesTest() : TempHomeTest("vorna-env") {}
  std::string Touch(const std::string& name)
  {
    std::string p = home + "/" + name;
    WriteAll(p, "x");
    return p;
  }
};

// Takes the low byte first and shifts 8 bits further each round, so the result does not depend on
// the machine's own byte order: 0x010018 gives 18 00 01 00.
std::string Le32(uint32_t v)
{
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

}  // namespace

TEST(FilesHistory, NewestFirstAtMost23CaseBlindDuplicates)
{
  TAudioFilesHistory h;
  int changes = 0;
  // The handler also checks that the list passes itself as the sender. The count must still be 0
  // after all 25 AddItem calls below.
  h.SetOnChange([&](TAudioFilesHistory* s) { EXPECT_EQ(s, &h); ++changes; });
  for (int i = 0; i < 24; ++i) h.AddItem("/s/song" + std::to_string(i) + ".cmc");
  ASSERT_EQ(h.xFiles.size(), 23u);
  EXPECT_EQ(h.xFiles.front(), "/s/song23.cmc");
  EXPECT_EQ(h.xFiles.back(), "/s/song1.cmc");  // song0 dropped

  // A listed name in another case moves to the top; in a full list the
  // last one goes before the duplicate does, leaving 22.
  h.AddItem("/S/SONG10.CMC");
  // Before this add the list runs from song23 down to song1. First song1 is dropped to make room,
  // then the old song10 entry goes: 23 - 2 + 1 = 22, with song2 now last.
  EXPECT_EQ(h.xFiles.size(), 22u);
  EXPECT_EQ(h.xFiles.front(), "/S/SONG10.CMC");
  EXPECT_EQ(std::count(h.xFiles.begin(), h.xFiles.end(), "/s/song10.cmc"), 0);
  EXPECT_EQ(h.xFiles.back(), "/s/song2.cmc");

  // The owner tells about changes; AddItem itself does not.
  EXPECT_EQ(changes, 0);
  h.Changed();
  EXPECT_EQ(changes, 1);
}

TEST_F(EnvFilesTest, HistoryFileRoundTripWithCrLf)
{
  std::string f = SystemDir + "Config/envSongHistory.env";
  TAudioFilesHistory h;
  h.AddItem("/a/one song.cmc");
  h.AddItem("/b/two.cmw");
  ASSERT_TRUE(h.SaveToFile(f));
  // The file keeps the order of the list, newest first, and the last line ends in CR LF too.
  EXPECT_EQ(ReadAll(f), "/b/two.cmw\r\n/a/one song.cmc\r\n");
  TAudioFilesHistory back;
  // The stale entry shows that a load replaces the list instead of adding to it. The missing file
  // further down must likewise empty the list, not keep the old names.
  back.xFiles = {"stale"};
  back.LoadFromFile(f);
  EXPECT_EQ(back.xFiles, h.xFiles);
  back.LoadFromFile(f + ".missing");
  EXPECT_TRUE(back.xFiles.empty());
}

TEST_F(EnvFilesTest, ColorFileLoadsAfterAnyVersionAndRefusesOthers)
{
  TVornaColors c;
  EXPECT_EQ(c.Get(ecNote), 255);
  // 0x8000000F does not fit a positive Integer, so the cast turns it into the negative number with
  // the same bits, and both sides compare as signed values.
  EXPECT_EQ(c.Get(ecGeneratorCard), static_cast<Integer>(0x8000000Fu));
  EXPECT_STREQ(EnvColorCaption(ecScopeLines), "Scope Borders And Lines");
  EXPECT_EQ(EnvColorAtDialogRow(1), ecSelection);
  int changes = 0;
  c.OnChange = [&](TVornaColors*) { ++changes; };

  std::string body;
  // Colour i is stored as 0x010000 + i, so a value read back tells which slot it came from:
  // 0x010018 is slot 24, 0x010000 slot 0.
  for (int i = 0; i < kEnvColorCount; ++i) body += Le32(0x010000u + static_cast<uint32_t>(i));
  std::string f = EnvColorFileName();
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Loads;
  } cases[] = {
      {"good, any version bytes", "QVKQCLOR" + std::string("\xff\x00zz", 4) + body, true},
      {"other signature", "QVKQCLOX" + std::string(4, '1') + body, false},
      {"short", "QVKQCLOR1.51" + body.substr(0, 40), false},
  };
  for (const Case& k : cases) {
    // The defaults are put back for each row, so a refused file must show 12632256 and 16777215
    // and not the colours of the row that loaded. The counter is cleared after that, which leaves
    // only the load's own notice to count.
    c.SetDefaults();
    changes = 0;
    WriteAll(f, k.Bytes);
    EXPECT_EQ(c.LoadFromFile(f), k.Loads) << k.Name;
    EXPECT_EQ(c.Get(ecScopeLines), k.Loads ? 0x010018 : 12632256) << k.Name;
    EXPECT_EQ(c.Get(ecBackground), k.Loads ? 0x010000 : 16777215) << k.Name;
    EXPECT_EQ(changes, k.Loads ? 1 : 0) << k.Name;
  }
  fs::remove(f);
  EXPECT_FALSE(c.LoadFromFile(f));

  TVornaColors copy;
  copy.Set(ecNote, 7);
  changes = 0;
  // Unlike a successful load, Assign takes over the values without calling OnChange.
  c.Assign(copy);
  EXPECT_EQ(c.Get(ecNote), 7);
  EXPECT_EQ(changes, 0);
}

TEST_F(EnvFilesTest, LayoutValueTwoBytes)
{
  SmallInt v = 0;
  // Without the file the load only answers false; the default of 250 comes from a separate call.
  EXPECT_FALSE(LoadLayoutValue(v));
  DefaultLayoutValue(v);
  EXPECT_EQ(v, 250);
  ASSERT_TRUE(SaveLayoutValue(-2));
  // -2 as a 16-bit number is 0xFFFE, stored low byte first. Reading it back as -2 shows that the
  // sign survives.
  EXPECT_EQ(ReadAll(SystemDir + "Config/envLayout.env"), std::string("\xfe\xff", 2));
  EXPECT_TRUE(LoadLayoutValue(v));
  EXPECT_EQ(v, -2);
}

namespace {
// Decodes "PIC" files only, so a test can tell a damaged picture.
class TTestPicture : public TStreamPicture {
 public:
  // The size test comes first, so a shorter buffer is not indexed. "PICture" and "PIC" pass,
  // "garbage" fails; the extension plays no part.
  bool LoadFromBytes(const std::vector<Byte>& Data, const std::string& Ext) override
  {
    return Data.size() >= 3 && Data[0] == 'P' && Data[1] == 'I' && Data[2] == 'C';
  }
  bool SaveToBytes(std::vector<Byte>&, const std::string&) override { return false; }
};
}  // namespace

TEST_F(EnvFilesTest, ImagesSettingsRoundTripAndFallBacks)
{
  SetAudioImagesPictureFactory([] { return std::make_unique<TTestPicture>(); });
  {
    // No settings file and no built-in picture: no name, options 1, 0, 0.
    TAudioImages im;
    // Both start as the opposite of the expected fallback, so the load has to set them.
    im.Tile = 0;
    im.Stretch = 1;
    im.LoadSettings();
    EXPECT_EQ(im.FileName, "");
    EXPECT_EQ(im.Tile, 1);
    EXPECT_EQ(im.Stretch, 0);
    EXPECT_EQ(im.AllForms, 0);
  }
  std::string good = home + "/wall.bmp";
  WriteAll(good, "PICture");
  {
    TAudioImages im;
    im.FileName = good;
    im.Tile = 0;
    im.Stretch = 1;
    im.AllForms = 1;
    ASSERT_TRUE(im.SaveSettings());
    std::string bytes = ReadAll(TAudioImages::SettingsFileName());
    // One length byte, 255 bytes for the name and three option bytes make 259. The options start
    // at 256 in the order Tile, Stretch, AllForms.
    ASSERT_EQ(bytes.size(), 259u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), good.size());
    EXPECT_EQ(bytes.substr(1, good.size()), good);
    EXPECT_EQ(bytes.substr(256), std::string("\x00\x01\x01", 3));
  }
  {
    TAudioImages im;
    im.LoadSettings();
    EXPECT_EQ(im.FileName, good);
    EXPECT_EQ(im.Tile, 0);
    EXPECT_EQ(im.Stretch, 1);
    EXPECT_EQ(im.AllForms, 1);
    EXPECT_TRUE(im.PictureLoaded());
  }
  // A picture that does not decode counts as missing.
  WriteAll(good, "garbage");
  {
    // The settings file still names wall.bmp and holds Tile 0; the failed decode alone clears the
    // name and brings Tile back to 1.
    TAudioImages im;
    im.LoadSettings();
    EXPECT_EQ(im.FileName, "");
    EXPECT_EQ(im.Tile, 1);
    EXPECT_FALSE(im.PictureLoaded());
  }
  // A short settings file takes the built-in settings.
  WriteAll(TAudioImages::SettingsFileName(), "short");
  fs::create_directories(SystemDir + "MEDIA/IMAGES/BACKGROUND");
  WriteAll(SystemDir + "MEDIA/IMAGES/BACKGROUND/synthBackground.bmp", "PIC");
  {
    TAudioImages im;
    im.LoadSettings();
    EXPECT_EQ(im.FileName, SystemDir + "MEDIA/IMAGES/BACKGROUND/synthBackground.bmp");
    EXPECT_TRUE(im.PictureLoaded());
  }
  // The factory outlives this test, so it is cleared to keep later tests from getting the test
  // picture.
  SetAudioImagesPictureFactory(nullptr);
}
