/*
 * Lets one process hand a command such as [open("/path")] to another that is already running, over
 * a Unix socket in a folder private to the user. The serving side calls Listen, then
 * ProcessPending whenever it wants to take what has come in; a connection carries one command and
 * gets "1" or "0" back. SendOpenCommand is the other end: it connects, writes, closes its sending
 * half and waits for that answer. ParseOpenCommand decides on the serving side which texts are
 * accepted.
 */
#include "platform/ipc/opencommand.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/instance/namedmutex.h"

namespace {

void SetError(std::string* Error, const std::string& Text)
{
  if (Error) *Error = Text;
}

// lstat does not follow links, so a link fails here even when it leads to a good folder. Any group
// or other permission bit fails as well.
bool IsPrivateFolder(const std::string& Dir)
{
  struct stat st;
  if (::lstat(Dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool MakeAddress(const std::string& Path, sockaddr_un& Addr)
{
  std::memset(&Addr, 0, sizeof Addr);
  Addr.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof Addr.sun_path) return false;
  std::memcpy(Addr.sun_path, Path.c_str(), Path.size() + 1);
  return true;
}

// Connects to Path; -1 when nothing listens there.
int ConnectTo(const std::string& Path)
{
  sockaddr_un addr;
  if (!MakeAddress(Path, addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Also true when the peer has hung up; the recv that follows then reports the end. A signal starts
// the wait anew with the full timeout.
bool WaitReadable(int Fd, int TimeoutMs)
{
  pollfd p{Fd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, TimeoutMs);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

bool WriteAll(int Fd, const std::string& Text)
{
  size_t done = 0;
  while (done < Text.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // an error instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(Fd, Text.data() + done, Text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

constexpr int kReadTimeoutMs = 500;

}  // namespace

// Reads [verb("path")] from both ends. Verb and Path are filled only on success and are empty on
// failure.
bool ParseOpenCommand(const std::string& Text, std::string& Verb, std::string& Path, std::string* Error)
{
  Verb.clear();
  Path.clear();
  if (Text.size() > kMaxOpenCommandLength) {
    SetError(Error, "command longer than " + std::to_string(kMaxOpenCommandLength) + " bytes");
    return false;
  }
  // unsigned char matters: bytes from 0x80 up, as in UTF-8 paths, could otherwise be negative and
  // count as below 0x20.
  for (unsigned char c : Text)
    if (c < 0x20 || c == 0x7f) {
      SetError(Error, "command holds a control character");
      return false;
    }
  if (Text.size() < 2 || Text.front() != '[') {
    SetError(Error, "command does not begin with \"[\"");
    return false;
  }
  size_t i = 1;
  while (i < Text.size() && Text[i] >= 'a' && Text[i] <= 'z') ++i;
  std::string verb = Text.substr(1, i - 1);
  if (verb.empty()) {
    SetError(Error, "command has no verb");
    return false;
  }
  if (Text.compare(i, 2, "(\"") != 0) {
    SetError(Error, "verb is not followed by (\"");
    return false;
  }
  i += 2;
  const std::string tail = "\")]";
  // The length check keeps the opening and closing marks from sharing a quote: in [open(")] i is
  // 7, and 7 + 3 exceeds the 9 characters.
  if (Text.size() < i + tail.size() || Text.compare(Text.size() - tail.size(), tail.size(), tail) != 0) {
    SetError(Error, "command does not end with \")]");
    return false;
  }
  // For [open("/a")] this is 12 - 3 - 7 = 2 characters.
  std::string path = Text.substr(i, Text.size() - tail.size() - i);
  // One quoted path: a quote inside would make two readings possible.
  if (path.find('"') != std::string::npos) {
    SetError(Error, "path holds a double quote");
    return false;
  }
  if (path.empty() || path.front() != '/') {
    SetError(Error, "path is not absolute");
    return false;
  }
  Verb = verb;
  Path = path;
  return true;
}

std::string MakeOpenCommand(const std::string& Verb, const std::string& Path)
{
  return "[" + Verb + "(\"" + Path + "\")]";
}

std::string OpenCommandFolder()
{
  std::string base = InstanceRuntimeDir();
  if (base.empty()) return {};
  std::string dir = base + "vorna-kq";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(dir)) return {};
  return dir + "/";
}

std::string OpenCommandSocketPath()
{
  std::string dir = OpenCommandFolder();
  return dir.empty() ? std::string() : dir + "open.sock";
}

TOpenCommandServer::~TOpenCommandServer() { Close(); }

bool TOpenCommandServer::Listen(std::string* Error)
{
  // Must come first, or the probe below would reach this object's own old socket.
  Close();
  std::string path = OpenCommandSocketPath();
  sockaddr_un addr;
  if (path.empty() || !MakeAddress(path, addr)) {
    SetError(Error, "no private runtime folder for the open-command socket");
    return false;
  }
  if (int probe = ConnectTo(path); probe >= 0) {
    ::close(probe);
    SetError(Error, "another studio serves " + path);
    return false;
  }
  // Nothing answers: whatever lies there was left by a process that ended.
  ::unlink(path.c_str());
  // Non-blocking, so that accept4 in ProcessPending returns when nobody waits.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetError(Error, std::strerror(errno));
    return false;
  }
  // The folder is private already; the mask keeps the socket so while it
  // is made, before the chmod.
  mode_t old = ::umask(077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  // listen comes last: until then connects are refused, so no client gets in before the mode is
  // set.
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    SetError(Error, std::strerror(errno));
    ::close(fd);
    return false;
  }
  FFd = fd;
  FPath = path;
  return true;
}

void TOpenCommandServer::ProcessPending(const std::function<void(const std::string&)>& OnCommand,
                                        const std::function<void(const std::string&)>& OnRefused)
{
  if (FFd < 0) return;
  for (;;) {
    int c = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: nothing more is pending
    }
    std::string reason;
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials. A refused peer's text is never read; it just gets
    // "0".
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      reason = "peer runs as another user";
    }
    std::string text;
    bool oversized = false;
    if (reason.empty()) {
      char buf[1024];
      // Ends when the sender closes its sending half, stays silent for the timeout, or passes the
      // length limit.
      while (WaitReadable(c, kReadTimeoutMs)) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > kMaxOpenCommandLength) {
          oversized = true;
          break;
        }
      }
      // Senders may end the text with NUL characters; they are not part of it.
      if (!oversized) {
        size_t nul = text.find('\0');
        // Only NULs at the very end are cut: one with other text after it stays and is refused as
        // a control character.
        if (nul != std::string::npos && text.find_first_not_of('\0', nul) == std::string::npos)
          text.erase(nul);
      }
      // A caller that sends nothing only looked whether a studio serves (a
      // starting program does so before it serves itself).
      if (!oversized && text.empty()) {
        ::close(c);
        continue;
      }
      std::string verb, path;
      if (oversized)
        reason = "command longer than " + std::to_string(kMaxOpenCommandLength) + " bytes";
      else
        ParseOpenCommand(text, verb, path, &reason);
    }
    // Answered before OnCommand runs, so "1" means the command was accepted, not that it has been
    // carried out.
    WriteAll(c, reason.empty() ? "1" : "0");
    ::close(c);
    if (reason.empty()) {
      if (OnCommand) OnCommand(text);
    } else if (OnRefused) {
      OnRefused(reason);
    }
  }
}

void TOpenCommandServer::Close()
{
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
  ::unlink(FPath.c_str());
  FPath.clear();
}

bool SendOpenCommand(const std::string& Command, std::string* Error, int TimeoutMs)
{
  std::string path = OpenCommandSocketPath();
  int fd = path.empty() ? -1 : ConnectTo(path);
  if (fd < 0) {
    SetError(Error, "no running studio answers");
    return false;
  }
  // The shutdown after this write ends the text for the server's read loop while leaving the way
  // back open for the answer.
  bool ok = WriteAll(fd, Command);
  ::shutdown(fd, SHUT_WR);
  char answer = 0;
  if (ok) ok = WaitReadable(fd, TimeoutMs) && ::recv(fd, &answer, 1, 0) == 1;
  ::close(fd);
  if (!ok) {
    SetError(Error, "the running studio did not answer");
    return false;
  }
  if (answer != '1') {
    SetError(Error, "the running studio refused the command");
    return false;
  }
  return true;
}
