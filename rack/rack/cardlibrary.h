// Loading external card libraries. A project or rack file names libraries by
// path, and loading one runs its code, so a library is loaded only when it
// lies in one of the card search folders of the settings (instrument and
// effect cards); a name without a folder is looked for there. Anything else
// is refused with a message naming the file.
#pragma once

#include <string>
#include <vector>

#include "platform/dynlib/dynlib.h"
#include "rack/tonecell.h"

// The folders card libraries may come from (from the application object's
// search paths; empty without one).
std::vector<std::string> CardLibraryFolders();

// Whether Path, its symbolic links and ".." resolved, lies inside one of
// Folders.
bool PathInsideFolders(const std::string& Path, const std::vector<std::string>& Folders);

// The library file that Name stands for inside the card folders, or an
// empty text when there is none. Backslashes count as separators, and a
// file name is matched without regard to case when the exact one is missing.
std::string ResolveCardLibrary(const std::string& Name, const std::vector<std::string>& Folders);

enum class TCardLibraryResult {
  Loaded,
  NotFound,        // no such file
  OutsideFolders,  // the file lies outside the card folders
  NotCardLibrary,  // not loadable, or without the "istonecell" mark
  NoEntry,         // without "tonecellmain"
  NoCard,          // "tonecellmain" answered no card
};

struct TLoadedCardLibrary {
  TDynLibHandle Library = nullptr;
  TToneCellHandle Card = nullptr;
  std::string Path;
};

// Loads the card library and creates its card. On any answer but Loaded
// nothing stays loaded and Message holds the text for the user (empty for
// NotFound and NotCardLibrary, which the loader refuses silently).
TCardLibraryResult LoadCardLibrary(const std::string& Name, const std::vector<std::string>& Folders,
                                   TLoadedCardLibrary& Out, std::string& Message);
