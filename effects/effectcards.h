// The built-in effect cards: one row per card with its identity, offered to
// the rack's card loader by library name. The program calls
// RegisterEffectCards once at start; a row without a factory is a card of
// this family that this build does not carry, and the loader says so when
// it is asked for.
#pragma once

#include <string>
#include <vector>

#include "rack/rack/cardregistry.h"
#include "rack/tonecell.h"

struct TEffectCardInfo {
  const char* Name;         // the card's Name
  const char* Caption;      // its label in the rack
  const char* LibraryName;  // the first library file name the rack matches
  const char* Module;       // the module whose class the card is
  const char* FactoryName;
  const char* PresetFile;
  Integer HelpContext;
  Integer ParameterCount;   // the four common parameters included
  Integer Timeout;          // ms, from the card's base
  bool WantsTimeInfo;
  const char* Description;
  const char* Author;
  TToneCellFactory Factory; // nullptr: not in this build
};

// The 48 rows, in catalogue order.
const std::vector<TEffectCardInfo>& EffectCardCatalogue();
// The row of a factory name (nullptr when there is none).
const TEffectCardInfo* FindEffectCardByFactory(const std::string& FactoryName);
// Copies the identity of the row into a freshly made card.
void ApplyEffectIdentity(TToneCell& Card, const TEffectCardInfo& Info);
// Looks the row up by factory name and applies it; false when unknown.
bool ApplyEffectIdentity(TToneCell& Card, const char* FactoryName);

bool RegisterEffectCards();
