// The open-command service: a second start of the program, or the desktop,
// hands a file to the running studio by sending one command text over a
// Unix-domain socket in the user's private runtime folder.
//
// A command is exactly: "[", a verb of lower-case letters, "(", a double
// quote, an absolute path, a double quote, ")", "]" - as in
// [open("/home/me/song.cmc")]. Anything else, anything longer than
// kMaxOpenCommandLength bytes, and anything holding control characters is
// refused; a refused command is never handed on.
#pragma once

#include <functional>
#include <string>

constexpr size_t kMaxOpenCommandLength = 4200;  // a 4096-byte path and the frame

// True when Text is one well-formed command; Verb and Path are its parts.
// Error says what is wrong otherwise.
bool ParseOpenCommand(const std::string& Text, std::string& Verb, std::string& Path,
                      std::string* Error = nullptr);
std::string MakeOpenCommand(const std::string& Verb, const std::string& Path);

// The folder holding the socket: "vorna-kq/" in the user's runtime folder,
// made mode 0700 and used only while it is a real folder owned by the user
// that nobody else may enter. Empty when there is no such folder.
std::string OpenCommandFolder();
std::string OpenCommandSocketPath();

class TOpenCommandServer {
 public:
  TOpenCommandServer() = default;
  ~TOpenCommandServer();
  TOpenCommandServer(const TOpenCommandServer&) = delete;
  TOpenCommandServer& operator=(const TOpenCommandServer&) = delete;

  // Binds the socket (mode 0600). False when another process serves it
  // already or the folder is not private; a socket left by a process that
  // ended is replaced.
  bool Listen(std::string* Error = nullptr);
  bool Listening() const { return FFd >= 0; }
  // The listening socket, for the event loop to watch for readability.
  int Fd() const { return FFd; }

  // Takes every pending connection: reads its command (bounded in length
  // and time), checks that the peer runs as this user, answers "1" and
  // calls OnCommand for a well-formed command, answers "0" and calls
  // OnRefused with the reason otherwise.
  void ProcessPending(const std::function<void(const std::string& Command)>& OnCommand,
                      const std::function<void(const std::string& Reason)>& OnRefused);

  // Stops listening and removes the socket file.
  void Close();

 private:
  int FFd = -1;
  std::string FPath;
};

// Sends Command to the running studio and waits for its answer; true when
// it took the command. Error says why not (no studio listening, refused).
bool SendOpenCommand(const std::string& Command, std::string* Error = nullptr, int TimeoutMs = 5000);
