/*
 * Takes open commands from a server object and passes them on. Poll drains what is pending on the
 * GUI thread; accepted commands go through ExecuteCommand, refusals to stderr and the program log.
 * Construction starts listening, and a failure there is printed rather than thrown.
 */
#include "foundation/app/ddeserver.h"

#include <cstdio>

#include "foundation/app/vornaapp.h"
#include "platform/ipc/opencommand.h"

const char* const kDDEServiceName = "VornaKQDDEServiceX";
const char* const kDDETopicName = "System";

TDDEFileServer* DDEFileServer = nullptr;

TDDEFileServer::TDDEFileServer() : FServer(std::make_unique<TOpenCommandServer>())
{
  std::string err;
  if (!FServer->Listen(&err)) std::fprintf(stderr, "vornakq: no open-command service: %s\n", err.c_str());
}

TDDEFileServer::~TDDEFileServer() = default;

bool TDDEFileServer::Listening() const { return FServer->Listening(); }
int TDDEFileServer::Fd() const { return FServer->Fd(); }

void TDDEFileServer::Poll()
{
  FServer->ProcessPending([this](const std::string& Command) { ExecuteCommand(Command); },
                          [](const std::string& Reason) {
                            // The command itself is not echoed: it is outside
                            // input and may be of any length.
                            std::fprintf(stderr, "vornakq: open command refused: %s\n", Reason.c_str());
                            std::fflush(stderr);
                            if (VornaApp) VornaApp->Log("DDE : COMMAND REFUSED");
                          });
}

void TDDEFileServer::ExecuteCommand(const std::string& Command)
{
  // Stored before the handler runs, so the handler already finds the command in the list, and one
  // that arrives with no handler bound is kept.
  Commands.push_back(Command);
  if (OnCommand) OnCommand(this, Command);
}

void CreateDDEFileServer()
{
  if (!DDEFileServer) DDEFileServer = new TDDEFileServer();
}

void FreeDDEFileServer()
{
  delete DDEFileServer;
  // Back to null, so that CreateDDEFileServer can make a new server.
  DDEFileServer = nullptr;
}
