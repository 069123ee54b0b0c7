// The plucked-string cards: "Plucked" and "StifKarp" on the non-static
// X-series base, "Sitar" on the static one, two string models per voice.
#pragma once

#include "physmodels/cards/xseriescard.h"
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

TToneCellHandle NewCardForPlucked();
TToneCellHandle NewCardForStifKarp();
TToneCellHandle NewCardForSitar();
