/*
 * Ties the catalogue's factory names to the functions that build the cards and hands each pair to
 * the rack's registry. The catalogue sets what is registered and in what order; the table here
 * just resolves names. The result is true when both lists have the same length, each name is found
 * and each registration succeeds.
 */
#include "physmodels/physmodelcards.h"

#include <iterator>
#include <string>
#include <utility>

#include "physmodels/cards/fmcards.h"
#include "physmodels/cards/instrbrass1.h"
#include "physmodels/cards/percussioncards.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/stringcards.h"
#include "physmodels/cards/woodwindcards.h"
#include "rack/rack/cardregistry.h"

bool RegisterPhysModelCards() {
  // A new card needs a row here and an entry in the catalogue, with the name spelled alike in
  // both.
  const std::pair<const char*, TToneCellFactory> Built[] = {
      {"NewCardForBrass", &NewCardForBrass},
      {"NewCardForFlute", &NewCardForFlute},
      {"NewCardForClarinet", &NewCardForClarinet},
      {"NewCardForPlucked", &NewCardForPlucked},
      {"NewCardForStifKarp", &NewCardForStifKarp},
      {"NewCardForSitar", &NewCardForSitar},
      {"NewCardForFMVoices", &NewCardForFMVoices},
      {"NewCardForRhodesFM", &NewCardForRhodesFM},
      {"NewCardForWurlitzer", &NewCardForWurlitzer},
      {"NewCardForFMFlute", &NewCardForFMFlute},
      {"NewCardForFeedbackFM", &NewCardForFeedbackFM},
      {"NewCardForHammondFM", &NewCardForHammondFM},
      {"NewCardForFMBells", &NewCardForFMBells},
      {"NewCardForSaxofony", &NewCardForSaxofony},
      {"NewCardForBowed", &NewCardForBowed},
      {"NewCardForBlowHole", &NewCardForBlowHole},
      {"NewCardForModalBar", &NewCardForModalBar},
      {"NewCardForShakers", &NewCardForShakers},
      {"NewCardForBottle", &NewCardForBottle},
      {"NewCardForMesh2D", &NewCardForMesh2D},
      {"NewCardForBandedWG", &NewCardForBandedWG},
  };
  // Every catalogued card has its factory here.
  bool Ok = PhysModelCatalogue().size() == std::size(Built);
  for (const TPhysModelCardEntry& E : PhysModelCatalogue()) {
    TToneCellFactory Factory = nullptr;
    for (const auto& B : Built)
      if (std::string(B.first) == E.FactoryName) Factory = B.second;
    // Ok stands last so that an earlier failure doesn't stop later cards from being registered. A
    // name without a factory skips the registry call and makes the result false.
    Ok = Factory && RegisterToneCellFactory(E.FactoryName, Factory) && Ok;
  }
  return Ok;
}
