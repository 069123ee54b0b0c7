/*
 * Keeps the desktop's file associations in a desktop entry and per-type MIME packages, and also
 * writes sections of small ini files. No registration state is held in memory: a change reads the
 * entry into a TDesktopEntry, edits its lists and writes the whole entry anew, so keys outside
 * that struct do not survive. A type has to be registered before a verb can be added, since a verb
 * needs an existing entry. The desktop's cache tools run after the files have changed.
 */
#include "platform/shell/shellassoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kDesktopName = "vornakq.desktop";

std::string Lower(std::string S)
{
  // tolower needs an unsigned char value; a negative char passed straight in would be undefined
  // behaviour.
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

// What is carried over when the entry is rewritten. Exec is the raw value with its quoting and
// trailing " %f"; the lists hold their items without the ";".
struct TDesktopEntry {
  std::string Exec;
  std::vector<std::string> MimeTypes;
  std::vector<std::string> Verbs;
};

// Empty items are dropped, so the ";" that WriteEntry puts after the last item adds none: "a;b;"
// gives a and b.
std::vector<std::string> SplitList(const std::string& S)
{
  std::vector<std::string> out;
  std::string cur;
  for (char c : S) {
    if (c == ';') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Fields whose key is absent keep their value, and false means the entry could not be opened.
// RegisterFileType goes on regardless, as an empty E is how a new entry starts.
bool ReadEntry(TDesktopEntry& E)
{
  std::ifstream in(DesktopEntryPath());
  if (!in) return false;
  std::string line;
  bool main = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // The action sections have Exec lines too; without this test the command of the last action
      // would replace the program's own.
      main = line == "[Desktop Entry]";
      continue;
    }
    if (!main) continue;
    if (line.rfind("Exec=", 0) == 0) E.Exec = line.substr(5);
    if (line.rfind("MimeType=", 0) == 0) E.MimeTypes = SplitList(line.substr(9));
    if (line.rfind("Actions=", 0) == 0) E.Verbs = SplitList(line.substr(8));
  }
  return true;
}

// The program part of an Exec line (everything before " %f").
std::string ProgramOf(const std::string& Exec)
{
  size_t p = Exec.rfind(" %f");
  return p == std::string::npos ? Exec : Exec.substr(0, p);
}

// Writes a temporary file in the target's folder and renames it over the target, so a reader finds
// the old text or the new, not half of it.
bool WriteFileSafely(const std::string& Path, const std::string& Text)
{
  std::error_code ec;
  fs::create_directories(fs::path(Path).parent_path(), ec);
  std::string tmp = Path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << Text;
    // A failed open or a full disk shows here, before the rename, while the old file is still
    // untouched.
    if (!out.flush()) return false;
  }
  fs::rename(tmp, Path, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

// Runs a desktop database tool when it is installed; its absence or
// failure leaves the files in place, which the desktop reads later.
void RunTool(const char* Tool, const std::string& Folder)
{
  // Setting the variable to any value, even an empty one, turns the tools off.
  if (std::getenv("VORNA_NO_DESKTOP_TOOLS")) return;
  std::string arg = Folder;
  char* argv[] = {const_cast<char*>(Tool), arg.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 0, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, Tool, &fa, nullptr, argv, environ) == 0) {
    // Waiting reaps the child, and the call returns only once the tool is done.
    int st = 0;
    ::waitpid(pid, &st, 0);
  }
  posix_spawn_file_actions_destroy(&fa);
}

bool WriteEntry(const TDesktopEntry& E)
{
  std::string path = DesktopEntryPath();
  std::error_code ec;
  // With no type left to open the entry itself goes, and its verbs with it.
  if (E.MimeTypes.empty()) {
    fs::remove(path, ec);
    RunTool("update-desktop-database", ShellDataHome() + "applications");
    return true;
  }
  // The trailing " %f" is cut off so that each action can put its option between program and file.
  std::string program = ProgramOf(E.Exec);
  std::ostringstream o;
  o << "[Desktop Entry]\n"
    << "Type=Application\n"
    << "Name=Vorna KQ\n"
    << "Comment=Music-production studio\n"
    << "Exec=" << program << " %f\n"
    << "Terminal=false\n"
    << "Categories=AudioVideo;Audio;Midi;Sequencer;\n"
    << "MimeType=";
  for (const std::string& m : E.MimeTypes) o << m << ';';
  o << "\n";
  if (!E.Verbs.empty()) {
    o << "Actions=";
    for (const std::string& v : E.Verbs) o << v << ';';
    o << "\n";
    // For the verb "play" this gives the section [Desktop Action play] with Name=Play and a
    // command ending in --play %f.
    for (const std::string& v : E.Verbs) {
      std::string name = v;
      if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      o << "\n[Desktop Action " << v << "]\nName=" << name << "\nExec=" << program << " --" << v << " %f\n";
    }
  }
  bool ok = WriteFileSafely(path, o.str());
  RunTool("update-desktop-database", ShellDataHome() + "applications");
  return ok;
}

// Works in one pass over the input, so the "&" of an inserted entity is not escaped again: "a<b"
// becomes "a&lt;b".
std::string XmlEscape(const std::string& S)
{
  std::string out;
  for (char c : S) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

struct TStandardType {
  const char* Extension;
  const char* MimeType;
};
// Extensions stand here in lower case with their dot, because the lookups compare them with the
// lowered argument.
const TStandardType kStandardTypes[] = {
    {".wav", "audio/x-wav"}, {".aiff", "audio/x-aiff"}, {".mid", "audio/midi"},
    {".mp3", "audio/mpeg"},  {".wmf", "image/wmf"},
};

// Verbs and types are words of letters, digits and "-", so they cannot
// break a line or a key of the files they go into.
bool IsWord(const std::string& S)
{
  // The dot is accepted because extensions are checked together with theirs, as in ".cmc".
  // Refusing ";" and "/" keeps the entry's lists and the package's file name whole.
  if (S.empty()) return false;
  return std::all_of(S.begin(), S.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  });
}

}  // namespace

std::string ShellDataHome()
{
  // A relative $XDG_DATA_HOME is passed over in favour of $HOME. The test for "/" also ensures
  // that d is not empty when back() is called.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    std::string d = x;
    if (d.back() != '/') d += '/';
    return d;
  }
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/";
  return {};
}

std::string DesktopEntryPath() { return ShellDataHome() + "applications/" + kDesktopName; }

std::string MimePackagePath(const std::string& ProgID)
{
  return ShellDataHome() + "mime/packages/vornakq-" + ProgID + ".xml";
}

bool IsStandardExtension(const std::string& Extension)
{
  for (const TStandardType& t : kStandardTypes)
    if (Lower(Extension) == t.Extension) return true;
  return false;
}

// Case does not matter: ".MID" gives "audio/midi" whatever the ProgID, while ".cmc" with
// "VornaCmcDoc" gives "application/x-vornacmcdoc".
std::string MimeTypeOf(const std::string& Extension, const std::string& ProgID)
{
  for (const TStandardType& t : kStandardTypes)
    if (Lower(Extension) == t.Extension) return t.MimeType;
  return "application/x-" + Lower(ProgID);
}

std::string DesktopExecQuote(const std::string& Program)
{
  // Inside double quotes the desktop's Exec key escapes " ` $ and \ with a
  // backslash; the key's own string escaping then doubles every backslash.
  std::string q = "\"";
  for (char c : Program) {
    // A "$" is written as two backslashes and "$"; reading the key's string leaves one backslash,
    // which then escapes the "$".
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += "\\\\";
    // A single "%" would start a field code such as %f, so it is doubled.
    if (c == '%') {
      q += "%%";
      continue;
    }
    q += c;
  }
  return q + "\"";
}

bool RegisterFileType(const std::string& Extension, const std::string& ProgID, const std::string& Description,
                      const std::string& DDEService, const std::string& IconFile, const std::string& CommandFile)
{
  if (ShellDataHome().empty() || !IsWord(Extension) || !IsWord(ProgID)) return false;
  // A line break in either text would start a new line in the files written below, so it is
  // refused before anything is written.
  for (char c : Description + CommandFile)
    if (c == '\n' || c == '\r') return false;
  bool ok = true;
  if (!IsStandardExtension(Extension)) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      << "  <mime-type type=\"" << MimeTypeOf(Extension, ProgID) << "\">\n"
      << "    <comment>" << XmlEscape(Description) << "</comment>\n"
      << "    <glob pattern=\"*" << XmlEscape(Lower(Extension)) << "\"/>\n"
      << "  </mime-type>\n"
      << "</mime-info>\n";
    ok = WriteFileSafely(MimePackagePath(ProgID), x.str());
    RunTool("update-mime-database", ShellDataHome() + "mime");
  }
  TDesktopEntry e;
  ReadEntry(e);
  // The entry has one program for all its types and verbs, so the latest registration's
  // CommandFile applies to them all.
  e.Exec = DesktopExecQuote(CommandFile) + " %f";
  std::string mime = MimeTypeOf(Extension, ProgID);
  // Registering a type again leaves its single place in the list as it is.
  if (std::find(e.MimeTypes.begin(), e.MimeTypes.end(), mime) == e.MimeTypes.end()) e.MimeTypes.push_back(mime);
  // WriteEntry stands first so that the entry is written even when the package was not.
  return WriteEntry(e) && ok;
}

bool RegisterFileVerb(const std::string& ProgID, const std::string& CommandFile, const std::string& DDEService,
                      const std::string& Verb)
{
  if (!IsWord(Verb)) return false;
  TDesktopEntry e;
  // Here a missing entry is an error: without a type there is nothing the verb could act on.
  if (!ReadEntry(e)) return false;
  e.Exec = DesktopExecQuote(CommandFile) + " %f";
  if (std::find(e.Verbs.begin(), e.Verbs.end(), Verb) == e.Verbs.end()) e.Verbs.push_back(Verb);
  return WriteEntry(e);
}

bool IsFileTypeRegistered(const std::string& Extension, const std::string& ProgID)
{
  std::vector<std::string> m = RegisteredMimeTypes();
  return std::find(m.begin(), m.end(), MimeTypeOf(Extension, ProgID)) != m.end();
}

std::vector<std::string> RegisteredMimeTypes()
{
  TDesktopEntry e;
  ReadEntry(e);
  return e.MimeTypes;
}

void UnregisterFileType(const std::string& Extension, const std::string& ProgID)
{
  // This check comes before the package is removed, so a package whose type is not listed stays.
  if (!IsFileTypeRegistered(Extension, ProgID)) return;
  std::error_code ec;
  if (!IsStandardExtension(Extension)) {
    fs::remove(MimePackagePath(ProgID), ec);
    RunTool("update-mime-database", ShellDataHome() + "mime");
  }
  TDesktopEntry e;
  ReadEntry(e);
  std::string mime = MimeTypeOf(Extension, ProgID);
  // When this empties the list, WriteEntry deletes the entry instead of writing it.
  e.MimeTypes.erase(std::remove(e.MimeTypes.begin(), e.MimeTypes.end(), mime), e.MimeTypes.end());
  WriteEntry(e);
}

// Replaces the whole section: values of Key that are not in Values are lost, and the section moves
// to the end of the file. A missing file counts as empty.
bool WriteShellKeyValues(const std::string& IniFile, const std::string& Key,
                         const std::vector<std::pair<std::string, std::string>>& Values)
{
  // Other keys of the file are kept as they are.
  std::vector<std::string> lines;
  {
    std::ifstream in(IniFile);
    std::string l;
    bool skip = false;
    while (std::getline(in, l)) {
      // Skipping starts at Key's header and ends at the next other header, so repeated sections of
      // the same name are dropped too.
      if (!l.empty() && l[0] == '[') skip = l == "[" + Key + "]";
      if (!skip) lines.push_back(l);
    }
  }
  std::ostringstream o;
  for (const std::string& l : lines) o << l << "\n";
  o << "[" << Key << "]\n";
  for (const auto& v : Values) {
    // Returning here leaves the file as it was, since nothing is written until all values have
    // passed.
    for (char c : v.first + v.second)
      if (c == '\n' || c == '\r') return false;
    o << v.first << "=" << v.second << "\n";
  }
  return WriteFileSafely(IniFile, o.str());
}
