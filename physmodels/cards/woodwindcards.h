// The wind cards: "Flute", "Clarinet" and "Bottle" on the non-static
// X-series base, "Saxofony" and "BlowHole" on the static one, two models per
// voice.
#pragma once

#include "physmodels/cards/xseriescard.h"
#include "physmodels/models/blowbotl.h"
#include "physmodels/models/blowhole.h"
#include "physmodels/models/clarinet.h"
#include "physmodels/models/flute.h"
#include "physmodels/models/saxofony.h"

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

namespace InstrSaxofony1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_Saxofony> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrSaxofony1

namespace InstrBlowHole1 {
// Its rows go in after the whole table is built, not with the synth rows.
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_Blowhole> {
 public:
  TToneCellInstrument();
  Integer DefineParameters() override;
};
}  // namespace InstrBlowHole1

namespace InstrBlowBotl1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeries, TDSPSTK_BlowBotl> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrBlowBotl1

TToneCellHandle NewCardForFlute();
TToneCellHandle NewCardForClarinet();
TToneCellHandle NewCardForSaxofony();
TToneCellHandle NewCardForBlowHole();
TToneCellHandle NewCardForBottle();
