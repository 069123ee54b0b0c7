#include "physmodels/physmodelcards.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "foundation/base/qnmessages.h"
#include "physmodels/cards/fmcards.h"
#include "physmodels/cards/instrbrass1.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/stringcards.h"
#include "physmodels/cards/woodwindcards.h"
#include "rack/rack/cardregistry.h"

namespace {

// The factory of a catalogued card whose model has not landed: it says so
// and makes no card, and the loader then adds nothing.
template <size_t I>
TToneCellHandle UnbuiltCard() {
  ShowErrorMessage(UnbuiltCardText(PhysModelCatalogue()[I]));
  return nullptr;
}

template <size_t... I>
constexpr std::array<TToneCellFactory, sizeof...(I)> UnbuiltFactories(std::index_sequence<I...>) {
  return {&UnbuiltCard<I>...};
}

constexpr size_t kCatalogueSize = 21;

}  // namespace

bool RegisterPhysModelCards() {
  static constexpr auto kUnbuilt = UnbuiltFactories(std::make_index_sequence<kCatalogueSize>{});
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
  };
  bool Ok = PhysModelCatalogue().size() == kCatalogueSize;
  for (size_t I = 0; I < PhysModelCatalogue().size() && I < kCatalogueSize; ++I) {
    const TPhysModelCardEntry& E = PhysModelCatalogue()[I];
    TToneCellFactory Factory = kUnbuilt[I];
    for (const auto& B : Built)
      if (std::string(B.first) == E.FactoryName) Factory = B.second;
    Ok = RegisterToneCellFactory(E.FactoryName, Factory) && Ok;
  }
  return Ok;
}
