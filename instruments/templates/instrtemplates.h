// The two-, three- and six-oscillator subtractive synthesizers "KQSynth2",
// "KQSynth3" and "TKQSynth6": the one-oscillator design repeated per
// oscillator, each template deriving from the one with fewer oscillators so
// that cards built on a template can derive from it in turn.
#pragma once

#include "instruments/templates/instrtemplate1osc.h"

constexpr const char* kKQSynth2LibraryName = "KQSYNTH2LIB.DLL";
constexpr const char* kKQSynth3LibraryName = "KQSYNTH3LIB.DLL";
constexpr const char* kKQSynth6LibraryName = "KQSYNTH6LIB.DLL";

class TTCInstr2Osc : public TTCInstr1Osc {
 public:
  TTCInstr2Osc();
  TDSPXVoice* CreateVoice(Integer Index) override;
  void DefineSynthParameters() override;

 protected:
  explicit TTCInstr2Osc(Integer OscCount);
};

class TTCInstr3Osc : public TTCInstr2Osc {
 public:
  TTCInstr3Osc();
  TDSPXVoice* CreateVoice(Integer Index) override;
  void DefineSynthParameters() override;

 protected:
  explicit TTCInstr3Osc(Integer OscCount);
};

class TTCInstr6Osc : public TTCInstr3Osc {
 public:
  TTCInstr6Osc();
  TDSPXVoice* CreateVoice(Integer Index) override;
};

TToneCellHandle NewCardForKQSynth2();
TToneCellHandle NewCardForKQSynth3();
TToneCellHandle NewCardForKQSynth6();

// Gives the rack's card loader the four template factories.
bool RegisterTemplateCards();
