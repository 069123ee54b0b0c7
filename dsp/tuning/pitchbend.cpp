#include "dsp/tuning/pitchbend.h"

#include <cmath>

namespace {
constexpr Single TwoPi = 6.28318530717959f;
}

TDSPPitchBend1::TDSPPitchBend1() : FBuffer(BufferLength, 0.0f) {}

void TDSPPitchBend1::SetSweepFrequency(Single Hz) {
  FSweepFrequency = Hz;
  ClipSingle(FSweepFrequency, 15.0f, 100.0f);
  FSweepSet = 1;
  FPhaseIncrement = FSampleRate > 0 ? FSweepFrequency / FSampleRate : 0.0f;
}

void TDSPPitchBend1::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  if (FSweepSet) SetSweepFrequency(FSweepFrequency);
}

void TDSPPitchBend1::UpdateRatio() {
  FRatio = std::pow(2.0f, (FTranspose + FFine) / 12.0f);
}

void TDSPPitchBend1::SetTranspose(Single Semitones) {
  FTranspose = Semitones;
  UpdateRatio();
}

void TDSPPitchBend1::SetFineTune(Single Semitones) {
  FFine = Semitones;
  UpdateRatio();
}

// Large bends, high sample rates or a sweep change in mid-cycle can ask for
// a delay outside the buffer (or a negative one, which would read ahead of
// the write position); the tap is held at the nearest end instead.
Single TDSPPitchBend1::BoundDelay(Single Delay) {
  if (!(Delay >= 0)) return 0;  // also NaN
  return Delay > MaxDelay ? MaxDelay : Delay;
}

void TDSPPitchBend1::StartTap(Single& Delay, Single& Step) {
  Step = 1.0f - FRatio;
  Delay = (FRatio > 1 && FPhaseIncrement > 0) ? (FRatio - 1.0f) / FPhaseIncrement + 10.0f : 0.0f;
  Delay = BoundDelay(Delay);
}

Single TDSPPitchBend1::ReadTap(Single Delay) {
  Integer I = FWritePos - DSPTrunc(Delay);
  if (I < 0) I += BufferLength;
  if (I < 0 || I >= BufferLength) I = FWritePos;  // unreachable with a bounded delay
  const Integer Prev = I == 0 ? BufferLength - 1 : I - 1;
  const Single F = DSPFrac(Delay);
  return (1.0f - F) * FBuffer[I] + F * FBuffer[Prev];
}

void TDSPPitchBend1::Process() {
  FBuffer[FWritePos] = FIn;
  FPhase += FPhaseIncrement;
  if (FPhase > 1) FPhase -= DSPTrunc(FPhase);
  if (FPhase < 0.25f) FFlagA = FFlagB = 0;
  if (!FFlagA && FPhase > 0.25f) {
    StartTap(FDelayA, FStepA);
    FFlagA = 1;
  }
  if (!FFlagB && FPhase > 0.75f) {
    StartTap(FDelayB, FStepB);
    FFlagB = 1;
  }
  FDelayA = BoundDelay(FDelayA + FStepA);
  FDelayB = BoundDelay(FDelayB + FStepB);
  const Single A = ReadTap(FDelayA);
  const Single B = ReadTap(FDelayB);
  const Single W = (std::sin(TwoPi * FPhase) + 1.0f) * 0.5f;
  FOut = W * B + (1.0f - W) * A;
  if (++FWritePos >= BufferLength) FWritePos = 0;
}
