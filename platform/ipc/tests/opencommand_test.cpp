/*
 * Runs the parser over a table of good and bad texts, then drives a real server and client over a
 * socket in a temporary folder. The fixture points VORNA_RUNTIME at that folder, so a test never
 * meets a running studio's socket. Commands and refusals collected by the server's callbacks are
 * compared with what the client was told. The last two tests start from a leftover socket file and
 * from a folder with too open a mode.
 */
#include "platform/ipc/opencommand.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(OpenCommandParse, StrictVerbAndOneQuotedPath)
{
  struct Case {
    std::string Text;
    bool Ok;
    const char* Verb;
    const char* Path;
  } cases[] = {
      {"[open(\"/home/me/song.cmc\")]", true, "open", "/home/me/song.cmc"},
      {"[play(\"/a b/c d.mid\")]", true, "play", "/a b/c d.mid"},
      {"[print(\"/x.cmc\")]", true, "print", "/x.cmc"},  // the receiver ignores other verbs
      {"[open(\"/x\")]   ", false, "", ""},
      {"[open(\"/x\")", false, "", ""},
      {"open(\"/x\")]", false, "", ""},
      {"[OPEN(\"/x\")]", false, "", ""},
      {"[open(/x)]", false, "", ""},
      {"[open(\"\")]", false, "", ""},
      {"[open(\"relative.cmc\")]", false, "", ""},
      {"[open(\"/a\")][play(\"/b\")]", false, "", ""},
      {"[open(\"/a\nb\")]", false, "", ""},
      {"[(\"/x\")]", false, "", ""},
      {"", false, "", ""},
      // Fixed character positions would read "/x" out of this.
      {"[open ( \"/x\")]", false, "", ""},
  };
  for (const Case& c : cases) {
    // Both parts start as "?" so that the bad cases, which expect empty strings, prove that a
    // refusal clears them.
    std::string verb = "?", path = "?", err;
    EXPECT_EQ(ParseOpenCommand(c.Text, verb, path, &err), c.Ok) << c.Text;
    EXPECT_EQ(verb, c.Verb) << c.Text;
    EXPECT_EQ(path, c.Path) << c.Text;
    if (!c.Ok) {
      EXPECT_FALSE(err.empty()) << c.Text;
    }
  }
  // The slash makes this path 4201 bytes; the frame of [open("")] adds 10, so the 4211-byte
  // command exceeds the limit of 4200.
  std::string longPath = "/" + std::string(kMaxOpenCommandLength, 'a');
  std::string v, p;
  EXPECT_FALSE(ParseOpenCommand(MakeOpenCommand("open", longPath), v, p));
  EXPECT_EQ(MakeOpenCommand("play", "/s.cmc"), "[play(\"/s.cmc\")]");
}

namespace {

class OpenCommandServerTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The folder name is kept short because the socket path must fit sun_path, 108 bytes on Linux.
    char tmpl[] = "/tmp/vorna-ipc-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base = tmpl;
    ::setenv("VORNA_RUNTIME", (base + "/run").c_str(), 1);
  }
  void TearDown() override
  {
    // This also runs after tests that closed the server themselves or never got it listening, so
    // Close must bear a call with nothing open.
    server.Close();
    ::unsetenv("VORNA_RUNTIME");
    fs::remove_all(base);
  }

  // Sends Text raw from another thread while the server takes it.
  bool Send(const std::string& Text)
  {
    bool result = false;
    // The client blocks until it is answered, so it needs its own thread while this one serves.
    // The join below must come before result is read.
    std::thread t([&] { result = SendOpenCommand(Text, nullptr, 3000); });
    Serve();
    t.join();
    return result;
  }
  void Serve()
  {
    // Wait for the connection, then take what is pending.
    pollfd p{server.Fd(), POLLIN, 0};
    ::poll(&p, 1, 3000);
    server.ProcessPending([&](const std::string& c) { commands.push_back(c); },
                          [&](const std::string& r) { refusals.push_back(r); });
  }

  std::string base;
  TOpenCommandServer server;
  std::vector<std::string> commands, refusals;
};

}  // namespace

TEST_F(OpenCommandServerTest, CommandReachesTheServerInAPrivateFolder)
{
  ASSERT_TRUE(server.Listen());
  struct stat st;
  // lstat does not follow links, so a symbolic link to a private folder would fail the mode check.
  ASSERT_EQ(::lstat(OpenCommandFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(OpenCommandSocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(Send("[open(\"/songs/my song.cmc\")]"));
  EXPECT_TRUE(Send("[play(\"/songs/a.mid\")]"));
  EXPECT_EQ(commands, (std::vector<std::string>{"[open(\"/songs/my song.cmc\")]", "[play(\"/songs/a.mid\")]"}));
  EXPECT_TRUE(refusals.empty());

  // A second server for the same user refuses while this one is live.
  TOpenCommandServer second;
  std::string err;
  EXPECT_FALSE(second.Listen(&err));
  EXPECT_NE(err.find("another studio"), std::string::npos);
}

TEST_F(OpenCommandServerTest, MalformedOrOversizedCommandsAreRefused)
{
  ASSERT_TRUE(server.Listen());
  EXPECT_FALSE(Send("[open(\"/x\")][open(\"/y\")]"));
  EXPECT_FALSE(Send("rm -rf /"));
  EXPECT_FALSE(Send("[open(\"/" + std::string(3 * kMaxOpenCommandLength, 'z') + "\")]"));
  EXPECT_TRUE(commands.empty());
  // Three refusals show that the client passes bad text on, even the 12611-byte one, and that the
  // server is what turns it down.
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_NE(refusals[2].find("longer"), std::string::npos);
  // Trailing NULs of a sender are not part of the command.
  EXPECT_TRUE(Send(std::string("[open(\"/x.cmc\")]\0\0", 18)));
  // The command is 16 bytes and the sender added two NULs, 18 in all; the text handed on must be
  // the bare 16.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], "[open(\"/x.cmc\")]");
}

TEST_F(OpenCommandServerTest, NoServerAndStaleSocket)
{
  std::string err;
  EXPECT_FALSE(SendOpenCommand("[open(\"/x\")]", &err, 500));
  EXPECT_FALSE(err.empty());

  // A socket file left by a process that ended is replaced.
  {
    // The bind below needs the folder to exist already, and nothing but this call has made it.
    std::string path = OpenCommandSocketPath();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // never listened: nothing answers
    ASSERT_TRUE(fs::exists(path));
  }
  ASSERT_TRUE(server.Listen(&err)) << err;
  EXPECT_TRUE(Send("[open(\"/x\")]"));
  server.Close();
  EXPECT_FALSE(fs::exists(OpenCommandSocketPath()));
}

TEST_F(OpenCommandServerTest, FolderOthersMayEnterIsNotUsed)
{
  // The folder is made before the service first looks for it, and chmod sets the mode outright
  // because the umask would otherwise shape it.
  fs::create_directories(base + "/run/vorna-kq");
  ::chmod((base + "/run/vorna-kq").c_str(), 0755);
  EXPECT_EQ(OpenCommandSocketPath(), "");
  EXPECT_FALSE(server.Listen());
}
