// "Brass": a static physical-model card with two lip-driven brass models
// per voice.
#pragma once

#include "physmodels/cards/xseries.h"

namespace InstrBrass1 {

class TToneCellInstrument : public TInstrXSeriesStatic {
 public:
  TToneCellInstrument();
  void DefineSynthParameters() override;
  void DispatchParameter(Integer Index) override;
  TDSPXVoice* CreateVoice(Integer Index) override;

 protected:
  void RenderModels(TDSPSTK_Voice2& V, Single* Out1, Single* Out2, Integer Frames, bool Both) override;
};

}  // namespace InstrBrass1

TToneCellHandle NewCardForBrass();
