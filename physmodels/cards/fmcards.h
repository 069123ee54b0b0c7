// The seven FM cards, one per FM model: "RhodesFM", "Wurlitzer", "FMBells",
// "FMFlute", "FeedbackFM" and "HammondFM" on the non-static X-series base,
// "FMVoices" on the static one, whose phoneme rows show the phoneme's name.
#pragma once

#include "physmodels/cards/xseriescard.h"
#include "physmodels/models/fmmodels.h"

#define VORNA_FM_CARD(Unit, Base, Model)                      \
  namespace Unit {                                            \
  class TToneCellInstrument : public TXSeriesModelCard<Base, Model> { \
   public:                                                    \
    TToneCellInstrument();                                    \
  };                                                          \
  }

VORNA_FM_CARD(InstrRhodes1, TInstrXSeries, TDSPSTK_Rhodey)
VORNA_FM_CARD(InstrWurlitzer1, TInstrXSeries, TDSPSTK_Wurley)
VORNA_FM_CARD(InstrTubeBell1, TInstrXSeries, TDSPSTK_TubeBell)
VORNA_FM_CARD(InstrPercFlut1, TInstrXSeries, TDSPSTK_PercFlut)
VORNA_FM_CARD(InstrHevyMetl1, TInstrXSeries, TDSPSTK_HevyMetl)
VORNA_FM_CARD(InstrBeeThree1, TInstrXSeries, TDSPSTK_BeeThree)
#undef VORNA_FM_CARD

namespace InstrFMVoices1 {
class TToneCellInstrument : public TXSeriesModelCard<TInstrXSeriesStatic, TDSPSTK_FMVoices> {
 public:
  TToneCellInstrument();
  // The phoneme rows by the phoneme's name, the others by their kind.
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;
};
}  // namespace InstrFMVoices1

TToneCellHandle NewCardForRhodesFM();
TToneCellHandle NewCardForWurlitzer();
TToneCellHandle NewCardForFMBells();
TToneCellHandle NewCardForFMFlute();
TToneCellHandle NewCardForFeedbackFM();
TToneCellHandle NewCardForHammondFM();
TToneCellHandle NewCardForFMVoices();
