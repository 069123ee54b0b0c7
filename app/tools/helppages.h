// The help pages of the built-in cards and the design modules, made from
// their own tables (name, description, parameters, ports), so that the
// pages say what the cards and modules really offer. helpgen writes them
// into app/help/; the help tests check the shipped pages still match.
#pragma once

#include <map>
#include <string>

#include "foundation/base/qntypes.h"

// Generated pages carry this generator name; a page without it is written
// by hand and helpgen leaves it alone.
constexpr const char* kHelpGenMark = "vornakq helpgen";

// Page file name ("1218.html") -> page text, for every context that a
// built-in card or a module of the catalogue passes. The cards must have
// been registered (RegisterBuiltinCards).
std::map<std::string, std::string> MakeCardAndModulePages();

// Text made safe for HTML: markup characters and bytes above 127 (the
// stored texts are Latin-1) as character references.
std::string HtmlText(const std::string& Text);
