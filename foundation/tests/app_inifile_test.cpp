/*
 * Checks TIniFile against real files in a temporary folder that is made new for each test. Most
 * tests write raw text or start with no file, read or edit it through one object, and then judge
 * the bytes on disk or what a second object reads from the same path, so a value held only in
 * memory cannot pass for a saved one. Outside BeginUpdate and EndUpdate a write is saved at once,
 * by way of a temporary file beside the real one. Names match in any case, and text that is no
 * number gives the caller's default.
 */
#include "foundation/app/inifile.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/tests/apptestfiles.h"

namespace fs = std::filesystem;
using apptest::ReadAll;
using apptest::WriteAll;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = apptest::MakeTempDir("vorna-ini");
        // With an empty folder name the path would become "/test.ini"; the fatal check ends the
        // test before anything is written there.
        ASSERT_FALSE(dir.empty());
        path = dir + "/test.ini";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir, path;
};

}  // namespace

TEST_F(IniFileTest, SectionsAndKeysIgnoreCase)
{
    WriteAll(path, "[App]\r\nxSuspendOnLoad=0\r\nName = some text \r\n");
    TIniFile ini(path);
    EXPECT_FALSE(ini.ReadBool("APP", "XSUSPENDONLOAD", true));
    // The file has "Name = some text " with blanks around the equals sign and at the end; they
    // belong neither to the key nor to the value.
    EXPECT_EQ(ini.ReadString("app", "name", "?"), "some text");
    ini.WriteBool("APP", "xSuspendOnLoad", true);
    // Written into the same section, not a second one.
    EXPECT_EQ(ini.ReadSections().size(), 1u);
    TIniFile again(path);
    EXPECT_TRUE(again.ReadBool("App", "xsuspendonload", false));
}

TEST_F(IniFileTest, IntegerAndBoolReadsFallBackOnJunk)
{
    WriteAll(path,
             "[S]\nint=42\nneg=-7\njunk=12a\nempty=\nbig=99999999999\nhex=$1F\n"
             "b2=2\nb0=0\nbjunk=yes\nfloat=1.5\n");
    TIniFile ini(path);
    // A number must be right as a whole: 12a and 1.5 give the default, not 12 or 1. 99999999999
    // does not fit 32 bits and falls back too, while $1F is read as hexadecimal, 16 + 15 = 31.
    struct Case { const char* key; Integer def; Integer want; } cases[] = {
        {"int", 0, 42}, {"neg", 0, -7}, {"junk", 5, 5}, {"empty", 6, 6}, {"big", 7, 7},
        {"hex", 0, 31}, {"missing", 9, 9}, {"float", 3, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.ReadInteger("S", c.key, c.def), c.want) << c.key;
    // 2 counts as true, so the value is not simply compared with 1. For text that is no number the
    // default decides, which is why bjunk is asked with both defaults.
    EXPECT_TRUE(ini.ReadBool("S", "b2", false));
    EXPECT_FALSE(ini.ReadBool("S", "b0", true));
    EXPECT_TRUE(ini.ReadBool("S", "bjunk", true));
    EXPECT_FALSE(ini.ReadBool("S", "bjunk", false));
}

TEST_F(IniFileTest, FloatsUseDotWhateverTheLocale)
{
    // A locale with a decimal comma, when the machine has one, must not
    // change how numbers are read or written.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since the next setlocale call may overwrite the text that old points to.
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    {
        TIniFile ini(path);
        ini.WriteSingle("SEQ", "one", 1.0f);
        ini.WriteSingle("SEQ", "tenth", 0.1f);
        ini.WriteFloat("SEQ", "half", 0.5);
        ini.WriteString("SEQ", "comma", "0,5");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    std::string text = ReadAll(path);
    EXPECT_NE(text.find("one=1\n"), std::string::npos) << text;
    // 0.1f widened to double is about 0.10000000149, so the value has to be formatted with the
    // precision of a float to give 0.1.
    EXPECT_NE(text.find("tenth=0.1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("half=0.5\n"), std::string::npos) << text;
    TIniFile ini(path);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SEQ", "half", 9), 0.5);
    EXPECT_FLOAT_EQ(static_cast<float>(ini.ReadFloat("SEQ", "tenth", 9)), 0.1f);
    // A decimal comma makes the text no number, so the default of 9 comes back.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SEQ", "comma", 9), 9);
}

TEST_F(IniFileTest, EveryWriteReachesDiskAndKeepsOtherLines)
{
    WriteAll(path, "; my notes\n[A]\n; keep me\nk=1\n\n[B]\nx=2\n");
    TIniFile ini(path);
    ini.WriteInteger("A", "new", 5);
    ini.WriteString("C", "t", "v");
    std::string text = ReadAll(path);
    EXPECT_NE(text.find("; my notes"), std::string::npos);
    EXPECT_NE(text.find("; keep me"), std::string::npos);
    // The place matters: behind the [B] header the new key would belong to B.
    EXPECT_LT(text.find("new=5"), text.find("[B]"));
    TIniFile other(path);
    EXPECT_EQ(other.ReadInteger("a", "NEW", 0), 5);
    EXPECT_EQ(other.ReadString("c", "T", ""), "v");
    EXPECT_EQ(other.ReadInteger("B", "x", 0), 2);
    EXPECT_EQ(other.ReadSection("A"), (std::vector<std::string>{"k", "new"}));
}

TEST_F(IniFileTest, BatchWritesFlushOnceAtTheEnd)
{
    TIniFile ini(path);
    ini.BeginUpdate();
    ini.WriteInteger("A", "k", 1);
    // The file did not exist before, so its absence shows that the write is still held in memory.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(TIniFile(path).ReadInteger("A", "k", 0), 1);
}

TEST_F(IniFileTest, FlushReplacesTheFileAndLeavesNoTemporary)
{
    WriteAll(path, "[A]\nk=1\n");
    TIniFile ini(path);
    ini.WriteInteger("A", "k", 2);
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(ReadAll(path), "[A]\nk=2\n");
}

TEST_F(IniFileTest, FailedWriteKeepsTheOldFile)
{
    WriteAll(path, "[A]\nk=1\n");
    TIniFile ini(path);
    // A folder where the temporary file must go makes the write fail, even
    // for root.
    fs::create_directory(path + ".tmp" + std::to_string(::getpid()));
    EXPECT_FALSE(ini.WriteInteger("A", "k", 2));
    EXPECT_FALSE(ini.LastError().empty());
    // The failed save does not undo the edit: this object already reads 2 while the disk still
    // holds 1.
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 2);
    EXPECT_EQ(ReadAll(path), "[A]\nk=1\n");
}

TEST_F(IniFileTest, EraseAndDelete)
{
    TIniFile ini(path);
    ini.WriteInteger("A", "k", 1);
    ini.WriteInteger("A", "j", 2);
    ini.WriteInteger("B", "k", 3);
    ini.DeleteKey("a", "K");
    ini.EraseSection("b");
    TIniFile again(path);
    EXPECT_FALSE(again.ValueExists("A", "k"));
    EXPECT_TRUE(again.ValueExists("A", "j"));
    EXPECT_FALSE(again.SectionExists("B"));
}

// Lookups go through indexes kept beside the lines: every edit that moves
// lines or sections must leave each key findable, with the reader's rules
// (case ignored, the first of a repeated key, a repeated section merged).
TEST_F(IniFileTest, LookupsFollowEveryEdit)
{
    std::string text = "; preamble\n";
    for (int s = 0; s < 50; ++s) {
        text += "[Sec" + std::to_string(s) + "]\n";
        // Key k of section s holds s * 100 + k, so a lookup that lands on the wrong line gives a
        // telling number: Key19 of Sec12 is 1219.
        for (int k = 0; k < 20; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\n";
        text += "key0=repeated\n\n";
    }
    text += "[sec7]\nExtra=7\nKey1=late\n";
    WriteAll(path, text);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadSections().size(), 50u);
    // The late [sec7] block is merged into Sec7: Extra is found, but Key1 keeps its first value,
    // 701, and not "late". In the same way KEY0 of Sec3 stays 300 and not "repeated".
    EXPECT_EQ(ini.ReadInteger("SEC7", "extra", 0), 7);
    EXPECT_EQ(ini.ReadInteger("Sec7", "Key1", 0), 701);
    EXPECT_EQ(ini.ReadString("sec3", "KEY0", ""), "300");

    ini.BeginUpdate();
    ini.EraseSection("Sec10");
    ini.DeleteKey("Sec20", "Key5");
    ini.WriteString("Sec30", "New", "n");  // goes before the trailing blank
    ini.WriteString("Fresh", "A", "a");
    ini.EndUpdate();
    TIniFile reread(path);
    // The same checks run on the edited object, whose indexes were changed in place, and on a
    // fresh read of the saved text.
    for (const TIniFile* f : {static_cast<const TIniFile*>(&ini), static_cast<const TIniFile*>(&reread)}) {
        const TIniFile& i = *f;
        EXPECT_FALSE(i.SectionExists("sec10"));
        // Starts just behind the erased Sec10, where an index that was not moved along would point
        // at the wrong lines. The key loop below starts at 6 for the same reason, behind the
        // deleted Key5.
        for (int s = 11; s < 50; ++s) EXPECT_EQ(i.ReadInteger("Sec" + std::to_string(s), "Key19", 0), s * 100 + 19) << s;
        EXPECT_FALSE(i.ValueExists("Sec20", "Key5"));
        for (int k = 6; k < 20; ++k) EXPECT_EQ(i.ReadInteger("Sec20", "Key" + std::to_string(k), 0), 2000 + k) << k;
        EXPECT_EQ(i.ReadString("SEC30", "new", ""), "n");
        EXPECT_EQ(i.ReadInteger("Sec30", "Key19", 0), 3019);
        EXPECT_EQ(i.ReadString("fresh", "a", ""), "a");
    }
}

TEST_F(IniFileTest, SaveRemovesTemporaryFilesOfKilledSaves)
{
    WriteAll(path, "[A]\nk=1\n");
    // A process id that is not running: its save was killed half way.
    pid_t dead = 0;
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH counts as not
    // running; EPERM would mean that the process is there but belongs to another user.
    for (pid_t p = 4000000; p > 100; p -= 997)
        if (::kill(p, 0) != 0 && errno == ESRCH) {
            dead = p;
            break;
        }
    ASSERT_NE(dead, 0);
    const std::string stale = path + ".tmp" + std::to_string(dead);
    const std::string staleStream = path + ".tmp" + std::to_string(dead) + "-a1B2c3";
    // A save still running in another process, and files that only look alike.
    const std::string live = path + ".tmp" + std::to_string(::getppid());
    const std::string other = dir + "/other.ini.tmp" + std::to_string(dead);
    const std::string notOurs = path + ".tmpnotes";
    // The save below must remove the first two. The others stay: one carries the id of the running
    // parent process, one belongs to another ini file, and one has no process id after ".tmp".
    for (const std::string& f : {stale, staleStream, live, other, notOurs}) WriteAll(f, "half");
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteInteger("A", "k", 2));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleStream));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_EQ(ReadAll(path), "[A]\nk=2\n");
}
