// The dynamics cards and the bus: "Compressor" (a level-dependent transfer
// curve over a chosen sample function, then a noise gate with hold,
// attack and release shared by both channels), "Limiter" (one gain for
// both channels, reduced while the average level over two short windows is
// above the threshold, with attack and release ramps) and "MultiPlexer"
// (passes the sum of every card linked into it, rendering only while one
// of them plays).
#pragma once

#include "effects/common/fxcommon.h"

namespace FXCompressor1 {
// Gate states.
enum : Byte { kGateClosed = 1, kGateOpen = 2, kGateClosing = 3, kGateOpening = 4 };

class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  Single FLevel = 1.0f;
  Integer FFactor = 128;
  Byte FFunction = 0;   // 0 sin, 1 sinh, 2 tan, 3 arctan, 4 -x, 5 x
  ShortInt FSign = 1;   // -1 when "Invert" is on
  // Counted in interleaved samples.
  SmallInt FHold = 512, FRelease = 4400, FAttack = 440;
  Single FOnThreshold = 0.32f, FOffThreshold = 0.16f;
  Byte FGateState = kGateOpen;
  Single FGateGain = 1.0f;
  Integer FGateCounter = 0;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;
  void RenderBlock() override;
  // The transfer curve of one sample, before the gate.
  Single Curve(Single X);
  // One step of the gate for a curve output |Y|; answers the gate gain.
  Single Gate(Single Magnitude);
};
}  // namespace FXCompressor1

namespace FXCompLim1 {
// A level window: the average of the frames since its last restart.
struct TLevelWindow {
  Integer Counter = 20000;  // past every restart length: the first block restarts it
  Single Sum = 0;
  Single Count = 0;
  void Restart() { Counter = 0, Sum = 0, Count = 0; }
};

class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  Single FThreshold = 0.5f, FRatio = 0.5f, FOutputGain = 0.1f, FGate = 0.1f;
  Integer FMode = 0;
  // Samples; kept when the rate changes until the rows are applied again.
  Single FAttackLength = 441, FReleaseLength = 441;
  Single FInvAttack = 0, FInvRelease = 0;
  TLevelWindow FWindowA, FWindowB;
  Single FEnvelope = 0;  // 0..1, the amount of gain reduction
  Byte FLimiting = 0;
  Single FAttackCounter = 0, FReleaseCounter = 0;
  Single FLastAttackEnvelope = 0, FAttackStart = 0;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void RenderBlock() override;
};
}  // namespace FXCompLim1

namespace FXMultiPlexer1 {
class TToneCellEffect : public TTonecellFX {
 public:
  TToneCellEffect();
  // Renders only in the cycles in which a linked input plays.
  bool ProcessBlock() override;
  void RenderBlock() override;
};
}  // namespace FXMultiPlexer1

TToneCellHandle NewCardForCompressor();
TToneCellHandle NewCardForLimiter();
TToneCellHandle NewCardForMultiPlexer();
