// The string cards: "Plucked", "StifKarp" and "Bowed" on the non-static
// X-series base, "Sitar" on the static one, two string models per voice.
#pragma once

#include "physmodels/cards/xseriescard.h"
#include "physmodels/models/bowed.h"
#include "physmodels/models/pluckedstrings.h"

namespace InstrPlucked1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeries, TDSPSTK_Plucked> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrPlucked1

namespace InstrStifKarp1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeries, TDSPSTK_StifKarp> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrStifKarp1

namespace InstrSitar1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_Sitar> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrSitar1

namespace InstrBowed1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeries, TDSPSTK_Bowed> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrBowed1

TToneCellHandle NewCardForPlucked();
TToneCellHandle NewCardForStifKarp();
TToneCellHandle NewCardForSitar();
TToneCellHandle NewCardForBowed();
