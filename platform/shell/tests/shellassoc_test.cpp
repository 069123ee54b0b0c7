/*
 * Runs the shell association functions against a temporary data folder and compares the files they
 * leave there. The fixture points $XDG_DATA_HOME at a new folder for each test and turns the
 * desktop tools off, so the user's own associations stay out of reach. The tests cover a type's
 * life from registration to removal, the quoting and refusal of texts, and the ini key store.
 */
#include "platform/shell/shellassoc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, so a search in it fails the expectation
// instead of stopping the test.
std::string ReadAll(const std::string& p)
{
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShellAssocTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vorna-shell-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base = tmpl;
    ::setenv("XDG_DATA_HOME", base.c_str(), 1);
    ::setenv("VORNA_NO_DESKTOP_TOOLS", "1", 1);
  }
  void TearDown() override
  {
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(base);
  }
  std::string base;
};

}  // namespace

TEST_F(ShellAssocTest, OwnTypeGetsAPackageAndTheDesktopEntry)
{
  EXPECT_EQ(DesktopEntryPath(), base + "/applications/vornakq.desktop");
  EXPECT_FALSE(IsFileTypeRegistered(".cmc", "vornacmcdoc"));
  ASSERT_TRUE(RegisterFileType(".cmc", "vornacmcdoc", "Vorna KQ Project - External Samples", "VornaKQDDEServiceX",
                               "/opt/vk/vornakq", "/opt/vk/vornakq"));
  // Comes after the type's registration, because a verb is refused while there is no entry.
  ASSERT_TRUE(RegisterFileVerb("vornacmcdoc", "/opt/vk/vornakq", "VornaKQDDEServiceX", "play"));
  std::string pkg = ReadAll(MimePackagePath("vornacmcdoc"));
  EXPECT_NE(pkg.find("<mime-type type=\"application/x-vornacmcdoc\">"), std::string::npos);
  EXPECT_NE(pkg.find("<comment>Vorna KQ Project - External Samples</comment>"), std::string::npos);
  EXPECT_NE(pkg.find("<glob pattern=\"*.cmc\"/>"), std::string::npos);
  std::string entry = ReadAll(DesktopEntryPath());
  EXPECT_NE(entry.find("Exec=\"/opt/vk/vornakq\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=application/x-vornacmcdoc;\n"), std::string::npos) << entry;
  // The option stands between the quoted program and %f, and the action's name is the verb with
  // its first letter raised.
  EXPECT_NE(entry.find("[Desktop Action play]\nName=Play\nExec=\"/opt/vk/vornakq\" --play %f\n"), std::string::npos)
      << entry;
  EXPECT_TRUE(IsFileTypeRegistered(".cmc", "vornacmcdoc"));

  // A standard type is only listed: the desktop knows it already.
  ASSERT_TRUE(RegisterFileType(".mid", "vornamiddoc", "Midi File", "", "/opt/vk/vornakq", "/opt/vk/vornakq"));
  EXPECT_FALSE(fs::exists(MimePackagePath("vornamiddoc")));
  // The list keeps the order of registration, and the second type did not push out the first.
  EXPECT_EQ(RegisteredMimeTypes(), (std::vector<std::string>{"application/x-vornacmcdoc", "audio/midi"}));

  UnregisterFileType(".cmc", "vornacmcdoc");
  EXPECT_FALSE(fs::exists(MimePackagePath("vornacmcdoc")));
  // Removing one type leaves the other listed, so the entry still exists at this point.
  EXPECT_EQ(RegisteredMimeTypes(), (std::vector<std::string>{"audio/midi"}));
  // The entry goes with its last type.
  UnregisterFileType(".mid", "vornamiddoc");
  EXPECT_FALSE(fs::exists(DesktopEntryPath()));
  // Unregistering what is not registered touches nothing.
  UnregisterFileType(".wav", "vornawavdoc");
  EXPECT_FALSE(fs::exists(DesktopEntryPath()));
}

TEST_F(ShellAssocTest, ExecQuotingAndRefusedTexts)
{
  EXPECT_EQ(DesktopExecQuote("/a b/vornakq"), "\"/a b/vornakq\"");
  // In the file the "$" and the inner quote each have two backslashes before them, and "%" appears
  // twice.
  EXPECT_EQ(DesktopExecQuote("/a$b\"c%d"), "\"/a\\\\$b\\\\\"c%%d\"");
  // The line break fails the word check on the extension; in the next call it is the description
  // that is refused.
  EXPECT_FALSE(RegisterFileType(".c\nmc", "x", "d", "", "", "/p"));
  EXPECT_FALSE(RegisterFileType(".cmc", "x", "two\nlines", "", "", "/p"));
  // Both refusals come before any write, so not even an empty entry appears.
  EXPECT_FALSE(fs::exists(DesktopEntryPath()));
}

TEST_F(ShellAssocTest, KeyStoreKeepsOtherKeys)
{
  std::string ini = base + "/install.ini";
  ASSERT_TRUE(WriteShellKeyValues(ini, "A", {{"x", "1"}}));
  ASSERT_TRUE(WriteShellKeyValues(ini, "B", {{"@", "/p/vornakq"}, {"RootDir", "/p/"}}));
  ASSERT_TRUE(WriteShellKeyValues(ini, "A", {{"x", "2"}}));
  // Rewriting A drops its old x=1 and puts the section behind B, whose lines are unchanged.
  EXPECT_EQ(ReadAll(ini), "[B]\n@=/p/vornakq\nRootDir=/p/\n[A]\nx=2\n");
}
