/*
 * Turns a library name into a file on disk, checks that the file lies inside the permitted
 * folders, and only then loads it and asks it for a card. LoadCardLibrary runs these steps in that
 * order, since loading already executes code of the library. The lookup and the folder test are
 * separate functions that take the folder list as an argument, so the VST lookup uses them with
 * its own folders. Nothing is cached: settings and disk are read again on each call.
 */
#include "rack/rack/cardlibrary.h"

#include <algorithm>
#include <filesystem>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return S;
}

std::string Slashes(std::string S) {
  std::replace(S.begin(), S.end(), '\\', '/');
  return S;
}

// The entry of Dir named File, exactly or else without regard to case.
fs::path FindInFolder(const fs::path& Dir, const std::string& File) {
  std::error_code Ec;
  fs::path Exact = Dir / File;
  if (fs::is_regular_file(Exact, Ec)) return Exact;
  const std::string Want = Upper(File);
  // With the error code passed in, a missing or unreadable folder ends the loop and gives an empty
  // path instead of throwing.
  for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec))
    if (Upper(It->path().filename().string()) == Want && It->is_regular_file(Ec))
      return It->path();
  return {};
}

// Whether P (resolved, symbolic links and ".." included) lies inside Folder.
bool Inside(const fs::path& P, const std::string& Folder) {
  std::error_code Ec;
  const fs::path F = fs::weakly_canonical(fs::path(Folder), Ec);
  if (Ec || F.empty()) return false;
  const fs::path C = fs::weakly_canonical(P, Ec);
  if (Ec) return false;
  // Whole path components are compared, not characters: "/a/cards2/x.dll" is not inside
  // "/a/cards", because "cards2" differs from "cards".
  auto FI = F.begin(), CI = C.begin();
  for (; FI != F.end(); ++FI, ++CI) {
    if (FI->empty()) continue;  // a trailing separator
    if (CI == C.end() || *FI != *CI) return false;
  }
  // Something must remain after the folder's components, so the folder itself does not count as
  // lying inside.
  return CI != C.end();
}

}  // namespace

bool PathInsideFolders(const std::string& Path, const std::vector<std::string>& Folders) {
  for (const std::string& F : Folders)
    if (Inside(Path, F)) return true;
  return false;
}

std::vector<std::string> CardLibraryFolders() {
  std::vector<std::string> Out;
  if (!VornaApp || !VornaApp->Paths) return Out;
  for (Byte Kind : {pkSynthInstr, pkSynthFX})
    if (const TStringList* L = VornaApp->Paths->GetPathList(Kind))
      for (const std::string& F : *L) Out.push_back(F);
  return Out;
}

std::string ResolveCardLibrary(const std::string& Name, const std::vector<std::string>& Folders) {
  const std::string N = Slashes(Name);
  std::error_code Ec;
  if (N.find('/') == std::string::npos) {
    for (const std::string& F : Folders) {
      fs::path P = FindInFolder(F, N);
      if (!P.empty()) return P.string();
    }
    return {};
  }
  // A name with a separator is taken as a path and Folders is not consulted, so the result may lie
  // anywhere. Callers have to test it with PathInsideFolders before loading.
  const fs::path P(N);
  if (fs::is_regular_file(P, Ec)) return P.string();
  const fs::path Found = FindInFolder(P.parent_path(), P.filename().string());
  return Found.string();
}

TCardLibraryResult LoadCardLibrary(const std::string& Name, const std::vector<std::string>& Folders,
                                   TLoadedCardLibrary& Out, std::string& Message) {
  Out = {};
  Message.clear();
  const std::string Path = ResolveCardLibrary(Name, Folders);
  if (Path.empty()) return TCardLibraryResult::NotFound;
  if (!PathInsideFolders(Path, Folders)) {
    Message = "The card library \"" + Path +
              "\" lies outside the card search folders and was not loaded.";
    return TCardLibraryResult::OutsideFolders;
  }
  std::string Error;
  TDynLibHandle H = LoadDynLib(Path, Error);
  if (!H) return TCardLibraryResult::NotCardLibrary;
  if (!GetDynLibSymbol(H, kCardLibraryMark)) {
    FreeDynLib(H);
    return TCardLibraryResult::NotCardLibrary;
  }
  auto Main = reinterpret_cast<TToneCellMainProc>(GetDynLibSymbol(H, kCardLibraryEntry));
  if (!Main) {
    FreeDynLib(H);
    Message = "The card library \"" + Path + "\" has no entry \"tonecellmain\" and was not loaded.";
    return TCardLibraryResult::NoEntry;
  }
  TToneCellHandle Card = Main();
  // The handle is a pointer to a card pointer, so both levels must be set.
  if (!Card || !*Card) {
    FreeDynLib(H);
    Message = "The card library \"" + Path + "\" did not create a card and was not loaded.";
    return TCardLibraryResult::NoCard;
  }
  // Ownership of the library passes to the caller here. It must stay loaded while the card is in
  // use, because the card's code lives in it.
  Out.Library = H;
  Out.Card = Card;
  Out.Path = Path;
  return TCardLibraryResult::Loaded;
}
