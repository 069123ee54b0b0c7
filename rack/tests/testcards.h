// Small cards for the rack tests.
#pragma once

#include <algorithm>
#include <vector>

#include "rack/channelsums.h"
#include "rack/tonecellbase.h"

// Writes a fixed stereo frame into its output block once per cycle.
class TTestSource : public TToneCellBase {
 public:
  TTestSource(Integer ID, Single L, Single R) : Left(L), Right(R) {
    FCardID = ID;
    FKind = kCardKindInstrument;
  }
  Single Left, Right;
  bool Silent = false;
  int Renders = 0;

  bool ProcessBlock() override {
    if (!FEnabled) return false;
    if (FCycleCounter == 0) {
      ++Renders;
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      for (size_t i = 0; i + 1 < B.size(); i += 2) {
        B[i] = Silent ? 0.0f : Left;
        B[i + 1] = Silent ? -0.0f : Right;
      }
    }
    AdvanceCycle();
    return !Silent;
  }
};

// Passes its input to its output through the common card's own path: the
// output module reads the input module's two channels.
class TTestPass : public TToneCellBase {
 public:
  explicit TTestPass(Integer ID, Byte Kind = kCardKindEffect) {
    FCardID = ID;
    FKind = Kind;
    TOutPutChannelSum* Out = FOutputs[0].OutputSum;
    Out->ConnectInput(0, 0, FInputs[0].InputSum);
    Out->ConnectInput(1, 1, FInputs[0].InputSum);
  }
  int Gathers = 0;
  bool GatherInputs() override {
    ++Gathers;
    return TToneCellBase::GatherInputs();
  }
  const std::vector<Single>& Out() const { return FOutputs[0].OutputSum->FBlock; }
  const std::vector<Single>& InSum() const { return FInputs[0].InputSum->FSum; }
};

// Links Up's output port to Down's input port on both sides, as the rack
// does; answers the first non-zero answer.
inline Integer Link(TToneCell& Up, Integer OutPort, TToneCell& Down, Integer InPort,
                    Single Gain = 1.0f) {
  Integer R = Up.AddOutputLink(OutPort, InPort, Down.GetHandle(), Gain);
  if (R != 0) return R;
  return Down.AddInputLink(OutPort, InPort, Up.GetHandle(), Gain);
}

inline void Prepare(TToneCell& C) {
  C.SetupParameters();
  C.ApplyAllParameters(false);
}
