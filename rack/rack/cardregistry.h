// The table of built-in cards. The card loader compares the file-name part
// of a requested library name, without regard to case, with the library
// names of the table in order and calls the factory of the first match.
//
// The cards themselves live in folders above the rack, so the rack cannot
// call their factories by name. Instead each card folder registers its
// factories by the factory's name, through an explicit call that the
// program makes once at start (e.g. RegisterInstrumentCards() of the
// instrument folder calls RegisterToneCellFactory("NewCardForSampler1",
// &NewCardForSampler1)). An explicit call is used rather than a static
// registrar object because the linker drops unreferenced objects of static
// libraries, and with them such registrars.
//
// A library name of the table whose factory has not been registered is
// known but unavailable: the loader says so instead of treating the name as
// an external file.
#pragma once

#include <string>
#include <vector>

#include "rack/tonecell.h"

using TToneCellFactory = TToneCellHandle (*)();

struct TBuiltinCardEntry {
  const char* LibraryName;
  const char* FactoryName;
};

// The 103 entries in lookup order.
const std::vector<TBuiltinCardEntry>& BuiltinCardTable();

// Installs (or with nullptr removes) the factory of that name; false when
// no entry of the table names it.
bool RegisterToneCellFactory(const std::string& FactoryName, TToneCellFactory Factory);
TToneCellFactory ToneCellFactory(const std::string& FactoryName);

// The file-name part of a name that may use "/" or "\" as separators.
std::string CardFileNamePart(const std::string& Name);

// Looks the file-name part of Name up in the table. The answer is the index
// of the first matching entry or -1; Factory is its registered factory or
// nullptr when it has not landed.
Integer FindBuiltinCard(const std::string& Name, TToneCellFactory& Factory);

// The design card: built in, and also what a design file (".tcd", any
// letter case) is played by.
constexpr const char* kDesignCardLibrary = "KQTCDESIGN1LIB.DLL";
constexpr const char* kDesignCardFactory = "NewCardForDesignHost";
bool IsDesignFileName(const std::string& Name);

// Library name of the master card, checked after the whole table.
constexpr const char* kMasterCardLibrary = "KQMASTERCARDLIB.DLL";
