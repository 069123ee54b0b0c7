// The struck, bowed-bar and shaken cards on the static X-series base:
// "ModalBar", "Mesh2D", "BandedWG" and "Shakers", two models per voice.
#pragma once

#include "physmodels/cards/xseriescard.h"
#include "physmodels/models/bandedwg.h"
#include "physmodels/models/mesh2d.h"
#include "physmodels/models/modalbar.h"
#include "physmodels/models/shakers.h"

namespace InstrModalbar1 {
// Its model rows go out from ParameterChanged, after the base's dispatch.
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_ModalBar> {
 public:
  TToneCellInstrument();
  void ParameterChanged(Integer Index) override;
};
}  // namespace InstrModalbar1

namespace InstrShakers1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_Shakers> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrShakers1

namespace InstrMesh2D1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_Mesh2D> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrMesh2D1

namespace InstrBandedWG1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_BandedWG> {
 public:
  TToneCellInstrument();
};
}  // namespace InstrBandedWG1

TToneCellHandle NewCardForModalBar();
TToneCellHandle NewCardForBandedWG();
TToneCellHandle NewCardForMesh2D();
TToneCellHandle NewCardForShakers();
