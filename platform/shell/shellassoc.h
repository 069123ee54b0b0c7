// Document types of the desktop: the program's entry in the user's
// applications folder (a freedesktop .desktop file listing the MIME types it
// opens, with one desktop action per extra verb) and a shared-mime-info
// package per document type of its own, both below the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share). The files are the state: a type
// is registered while the desktop entry lists its MIME type.
//
// The desktop starts the program with the file (Exec=... %f); a running
// studio is reached by the program itself, which hands the file on over
// its open-command socket.
#pragma once

#include <string>
#include <vector>

// With a trailing "/"; empty when neither $XDG_DATA_HOME nor $HOME is set.
std::string ShellDataHome();
std::string DesktopEntryPath();
// The MIME package written for a type of the program's own.
std::string MimePackagePath(const std::string& ProgID);

// The MIME type a document type is known by: the desktop's own type for
// the standard audio and MIDI extensions, else "application/x-" + ProgID.
std::string MimeTypeOf(const std::string& Extension, const std::string& ProgID);
// True when the desktop already describes the extension (no package is
// written for it).
bool IsStandardExtension(const std::string& Extension);

// Lists the type in the desktop entry (made when missing, its Exec line
// from CommandFile) and, for a type of the program's own, writes its MIME
// package with Description and the glob "*" + Extension. DDEService and
// IconFile name the running program's service and icon; the desktop needs
// neither. False when a file could not be written.
bool RegisterFileType(const std::string& Extension, const std::string& ProgID, const std::string& Description,
                      const std::string& DDEService, const std::string& IconFile, const std::string& CommandFile);
// Adds a desktop action Verb whose command passes "--" + Verb before the file.
bool RegisterFileVerb(const std::string& ProgID, const std::string& CommandFile, const std::string& DDEService,
                      const std::string& Verb);
// When the type is registered: takes it out of the desktop entry and
// removes its MIME package; the entry goes with its last type. Otherwise
// nothing.
void UnregisterFileType(const std::string& Extension, const std::string& ProgID);
bool IsFileTypeRegistered(const std::string& Extension, const std::string& ProgID);
// The MIME types the desktop entry lists now.
std::vector<std::string> RegisteredMimeTypes();

// Quotes a program path for a desktop entry's Exec key.
std::string DesktopExecQuote(const std::string& Program);

// A small key store in an ini file: Key's values Name=Value under [Key].
bool WriteShellKeyValues(const std::string& IniFile, const std::string& Key,
                         const std::vector<std::pair<std::string, std::string>>& Values);
