/*
 * Splits and rebuilds file names, lists and deletes files by mask, and finds paths whose letter
 * case differs from the disk. Names may arrive with either slash; the routines that search the
 * disk first turn backslashes into forward ones through NormalizeSeparators. ListFilesByMask and
 * DeleteFilesByMask then rely on ResolvePathNoCase to find the real folder. File system errors
 * come back as false, an empty or shortened list, or the unresolved path. Folder browsing goes to
 * an installed handler, guarded by a mutex.
 */
#include "foundation/base/qnfileutils.h"
#include "foundation/base/hookregistry.h"

#include <fnmatch.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "foundation/base/qnsysutils.h"

namespace fs = std::filesystem;

namespace {
std::mutex gBrowseLock;
TBrowseForDirectoryHandler gBrowseHandler;

size_t LastDelimiter(const std::string& S) { return S.find_last_of("/\\"); }
}  // namespace

bool BrowseForDirectory(std::string& Dir, const std::string& Mask) {
  TBrowseForDirectoryHandler H;
  {
    std::lock_guard<std::mutex> L(gBrowseLock);
    // The handler is copied so that it runs with the lock released. A dialog may stay open for
    // long, and a handler that called the setter would otherwise deadlock.
    H = gBrowseHandler;
  }
  if (!H) return false;
  // The handler works on a copy, so Dir keeps its value when the choice is cancelled.
  std::string D = Dir;
  if (!H(D, Mask)) return false;
  Dir = D;
  return true;
}

void SetBrowseForDirectoryHandler(TBrowseForDirectoryHandler Handler) {
  std::lock_guard<std::mutex> L(gBrowseLock);
  gBrowseHandler = std::move(Handler);
}
VORNA_REGISTER_HOOK("SetBrowseForDirectoryHandler", Program, gBrowseHandler);

std::string ExtractFilePath(const std::string& FileName) {
  size_t P = LastDelimiter(FileName);
  // The delimiter stays on the path: "a/b.wav" gives "a/", and a bare name gives an empty string.
  return P == std::string::npos ? std::string() : FileName.substr(0, P + 1);
}

std::string ExtractFileName(const std::string& FileName) {
  size_t P = LastDelimiter(FileName);
  return P == std::string::npos ? FileName : FileName.substr(P + 1);
}

std::string ExtractFileExt(const std::string& FileName) {
  // Dots are looked for in the name alone, so "kits.old/kick" has no extension.
  std::string Name = ExtractFileName(FileName);
  size_t Dot = Name.rfind('.');
  return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  std::string E = ExtractFileExt(FileName);
  return FileName.substr(0, FileName.size() - E.size()) + Ext;
}

void ExtractExtNoDot(const std::string& FileName, std::string& Ext) {
  std::string E = ExtractFileExt(FileName);
  // Skips the dot and keeps at most three characters, so ".aiff" gives "aif".
  Ext = E.empty() ? std::string() : E.substr(1, 3);
}

void ExtractNameNoExt(const std::string& FileName, std::string& Name) {
  // An empty file name leaves Name as the caller had it, rather than clearing it.
  if (FileName.empty()) return;
  std::string N = ExtractFileName(FileName);
  Name = N.substr(0, N.size() - ExtractFileExt(N).size());
}

// Appends bare names without their folder and does not clear List first. Subfolders that match are
// listed too, so callers wanting files must check.
void ListFilesByMask(std::vector<std::string>& List, const std::string& Mask) {
  std::string M = NormalizeSeparators(Mask);
  std::string Dir = ExtractFilePath(M);
  std::string Pattern = ExtractFileName(M);
  if (Pattern.empty()) return;
  // "*.*" matches names without a dot too.
  bool Any = Pattern == "*" || Pattern == "*.*";
  std::error_code Ec;
  fs::path Folder = Dir.empty() ? fs::path(".") : fs::path(ResolvePathNoCase(Dir));
  for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::string Name = It->path().filename().string();
    // FNM_PERIOD keeps a leading wildcard from matching names that start with a dot. The two
    // catch-all masks bypass this test and do list them.
    if (Any || fnmatch(Pattern.c_str(), Name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0)
      List.push_back(Name);
  }
}

void DeleteFilesByMask(const std::string& Dir, const std::string& Mask) {
  std::string D = IncludeTrailingPathDelimiter(NormalizeSeparators(Dir));
  std::vector<std::string> Names;
  ListFilesByMask(Names, D + Mask);
  // The listing returns names only, so the folder is resolved here again to build paths that match
  // the disk's letter case.
  std::string Real = IncludeTrailingPathDelimiter(ResolvePathNoCase(D));
  for (const auto& N : Names) {
    std::error_code Ec;
    if (fs::is_regular_file(Real + N, Ec)) fs::remove(Real + N, Ec);
  }
}

std::string NormalizeSeparators(const std::string& Path) {
  std::string R = Path;
  for (char& C : R)
    if (C == '\\') C = '/';
  return R;
}

// Walks the path one part at a time and searches a folder only when the part does not exist as
// spelled. If the disk has "/data/Kits", then "/data/kits" keeps "data" and takes "Kits" from the
// listing. When several names match, the first one the listing yields is used.
std::string ResolvePathNoCase(const std::string& Path) {
  std::string P = NormalizeSeparators(Path);
  std::error_code Ec;
  if (P.empty() || fs::exists(P, Ec)) return P;
  bool Absolute = P[0] == '/';
  bool Trailing = P.back() == '/';
  std::string Cur = Absolute ? "/" : "";
  size_t Pos = Absolute ? 1 : 0;
  while (Pos <= P.size()) {
    size_t Next = P.find('/', Pos);
    if (Next == std::string::npos) Next = P.size();
    std::string Part = P.substr(Pos, Next - Pos);
    Pos = Next + 1;
    if (Part.empty()) continue;
    std::string Candidate = Cur + Part;
    if (!fs::exists(Candidate, Ec)) {
      std::string Found;
      fs::path Folder = Cur.empty() ? fs::path(".") : fs::path(Cur);
      for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        std::string Name = It->path().filename().string();
        if (SameText(Name, Part)) {
          Found = Name;
          break;
        }
      }
      // One part without a match gives back the whole path with only its slashes changed, never a
      // half-resolved one. This lets callers use the result for files that do not exist yet.
      if (Found.empty()) return P;
      Candidate = Cur + Found;
    }
    Cur = Candidate + "/";
  }
  // The loop ends each part with a slash; it is dropped unless the caller's path had one. The root
  // "/" is kept.
  if (!Trailing && !Cur.empty() && Cur.back() == '/' && Cur.size() > 1) Cur.pop_back();
  return Cur;
}

std::string IncludeTrailingPathDelimiter(const std::string& Dir) {
  // Only a forward slash counts as a delimiter here, and an empty Dir becomes "/".
  if (!Dir.empty() && Dir.back() == '/') return Dir;
  return Dir + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& Dir) {
  // The length test keeps the root "/" from becoming empty.
  if (Dir.size() > 1 && Dir.back() == '/') return Dir.substr(0, Dir.size() - 1);
  return Dir;
}

bool FileExists(const std::string& FileName) {
  std::error_code Ec;
  return fs::is_regular_file(FileName, Ec);
}

bool DirectoryExists(const std::string& Dir) {
  std::error_code Ec;
  return fs::is_directory(Dir, Ec);
}

bool ForceDirectories(const std::string& Dir) {
  std::error_code Ec;
  if (Dir.empty()) return false;
  fs::create_directories(Dir, Ec);
  // The folder itself is tested because create_directories also returns false when it already
  // exists.
  return fs::is_directory(Dir, Ec);
}
