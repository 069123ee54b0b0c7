// The file server: the one receiver of the open commands that a second
// start of the program (or the desktop through it) sends. Every command
// received is kept in Commands and handed to OnCommand, which the main
// window binds while it exists. Commands are read on the GUI thread when
// the event loop reports the server's socket readable (Poll).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TOpenCommandServer;

extern const char* const kDDEServiceName;  // "VornaKQDDEServiceX"
extern const char* const kDDETopicName;    // "System"

class TDDEFileServer {
 public:
  using TCommandEvent = std::function<void(TDDEFileServer* Sender, const std::string& Command)>;

  // Starts serving; a server that cannot listen (another studio serves, no
  // private runtime folder) leaves the program without the service.
  TDDEFileServer();
  ~TDDEFileServer();

  std::vector<std::string> Commands;
  TCommandEvent OnCommand;

  bool Listening() const;
  // The socket to watch for readability, -1 when not listening.
  int Fd() const;
  // Takes the pending commands; refused ones are logged, never handed on.
  void Poll();

  void ExecuteCommand(const std::string& Command);

 private:
  std::unique_ptr<TOpenCommandServer> FServer;
};

// The module's one server (nullptr before CreateDDEFileServer).
extern TDDEFileServer* DDEFileServer;
void CreateDDEFileServer();
void FreeDDEFileServer();
