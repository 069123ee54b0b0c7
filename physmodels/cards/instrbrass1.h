// "Brass": a static physical-model card with two lip-driven brass models
// per voice.
#pragma once

#include "physmodels/cards/xseriescard.h"
#include "physmodels/models/brass.h"

namespace InstrBrass1 {

class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_Brass> {
 public:
  TToneCellInstrument();
};

}  // namespace InstrBrass1

TToneCellHandle NewCardForBrass();
