// The catalogue of the physical-model cards: the library file name the
// rack's card loader matches, the factory and the identity texts of each.
#pragma once

#include <string>
#include <vector>

#include "rack/tonecell.h"

struct TPhysModelCardEntry {
  const char* Card;         // name and label
  const char* LibraryName;
  const char* Unit;
  const char* FactoryName;
  bool Static;              // static or non-static card base
  const char* ModelClass;
  const char* PresetFile;
  Integer HelpContext;
  const char* Description;
};

// All 21 cards, in catalogue order.
const std::vector<TPhysModelCardEntry>& PhysModelCatalogue();
// The entry of the card made by FactoryName; nil when there is none.
const TPhysModelCardEntry* PhysModelCard(const std::string& FactoryName);
// Name, label, description, author, preset file, help context, version and
// kind of the catalogued card made by FactoryName.
void ApplyCatalogueIdentity(TToneCell& Card, const std::string& FactoryName);
// The credit line every card of the catalogue carries as its author.
extern const char* const kPhysModelAuthor;
