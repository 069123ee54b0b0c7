#include "physmodels/cards/instrbrass1.h"

#include "physmodels/cards/physcatalogue.h"
#include "physmodels/models/brass.h"

namespace InstrBrass1 {

TToneCellInstrument::TToneCellInstrument() { ApplyCatalogueIdentity(*this, "NewCardForBrass"); }

void TToneCellInstrument::DefineSynthParameters() {
  TInstrXSeriesStatic::DefineSynthParameters();
  DefineRow(4, "Gain", 8, 0, 2000, 750, 0,
            "Master gain , useful for faint instruments that need lots of volume .");
  for (Integer O = 0; O < 2; ++O) {
    const std::string N = std::to_string(O + 1);
    const Integer First = IndexOf(TXRole::Model, O, 0);
    DefineRow(First, O == 0 ? "Osc1Liptension" : "Osc2LipTension", 34, 0, 127, 120, 1,
              "Tesnion of players lips");
    DefineRow(First + 1, "Osc" + N + "SlideLength", 34, 0, 127, 5, 1,
              "Amount slide is pulled or pushed by player");
    DefineRow(First + 2, "Osc" + N + "Volume", 34, 0, 127, 106, 1, "");
    DefineRow(First + 3, "Osc" + N + "MouthPressure", 34, 0, 127, O == 0 ? 40 : 41, 1, "");
    DefineRow(First + 4, "Osc" + N + "BorePressure", 34, 0, 127, 100, 1, "");
    DefineRow(IndexOf(TXRole::VibFrq, O), "Osc" + N + "VibFrq", 28, -128, 60, -13, 0,
              "Vibrato Frequency in hertz");
    DefineRow(IndexOf(TXRole::VibGain, O), "Osc" + N + "VibGain", 34, 0, 127, 0, 0, "Gain of the vibrato");
  }
}

void TToneCellInstrument::DispatchParameter(Integer Index) {
  TInstrXSeriesStatic::DispatchParameter(Index);
  // Lip tension, slide length, volume, mouth pressure, bore pressure; the
  // two spare rows send nothing.
  static const TModelControls kControls = {{2, 4, 128, 5019, 8, 0, 0}};
  DispatchModelRow(Index, kControls);
}

TDSPXVoice* TToneCellInstrument::CreateVoice(Integer Index) {
  auto* V = static_cast<TDSPSTK_Voice2*>(TInstrXSeriesStatic::CreateVoice(Index));
  V->SetModels(new TDSPSTK_Brass, new TDSPSTK_Brass);
  return V;
}

void TToneCellInstrument::RenderModels(TDSPSTK_Voice2& V, Single* Out1, Single* Out2, Integer Frames,
                                       bool Both) {
  RenderModelsOf<TDSPSTK_Brass>(V, Out1, Out2, Frames, Both);
}

}  // namespace InstrBrass1

TToneCellHandle NewCardForBrass() { return (new InstrBrass1::TToneCellInstrument)->GetHandle(); }
