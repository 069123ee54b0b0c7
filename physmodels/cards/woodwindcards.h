// The "Flute" and "Clarinet" cards: two flute or clarinet models per voice
// on the non-static X-series base.
#pragma once

#include "physmodels/cards/xseriescard.h"
#include "physmodels/models/clarinet.h"
#include "physmodels/models/flute.h"

namespace InstrFlute1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeries, TDSPSTK_Flute> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrFlute1

namespace InstrWoodWind1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeries, TDSPSTK_Clarinet> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrWoodWind1

TToneCellHandle NewCardForFlute();
TToneCellHandle NewCardForClarinet();
