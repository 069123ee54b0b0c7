/*
 * Produces gated envelope levels one sample at a time, scaled by a velocity taken from the gate.
 * Process picks one phase per sample: release while the gate is closed, otherwise a short ramp, a
 * rise or the class's HeldStage, in that order. FCounter is the position within both the held
 * stages and the release, so SetGateRetrigger resets it when the gate changes sign. FLastLevel
 * carries the held level into the release. ApplyInputs feeds gate and stage settings from the
 * inputs once per block.
 */
#include "dsp/envelopes/dspenvelope.h"

#include <algorithm>

TDSPEnvelope::TDSPEnvelope() {
  FInputs[0] = ZeroBlock;  // gate
  // An unfed time input means 512 ms; an unfed sustain input gives 1.
  for (int K = 1; K <= 7; ++K) FInputs[K] = FiveTwelveBlock;
}

// A closing gate leaves FVelocity alone, so the release keeps the loudness of the note that opened
// it.
void TDSPEnvelope::GateChanged() {
  if (FGate > 0) {
    FFinished = 0;
    FVelocity = FGate;
  }
}

void TDSPEnvelope::SetAttack(Single Ms) {
  if (Ms == FAttackMs) return;
  FAttackMs = Ms;
  UpdateCoefficients();
}

void TDSPEnvelope::SetDecay(Single Ms) {
  if (Ms == FDecayMs) return;
  FDecayMs = Ms;
  UpdateCoefficients();
}

void TDSPEnvelope::SetSustain(Single Level) {
  if (Level == FSustain) return;
  FSustain = std::clamp(Level, 0.0f, 1.0f);
  UpdateCoefficients();
}

void TDSPEnvelope::SetRelease(Single Ms) {
  if (Ms == FReleaseMs) return;
  FReleaseMs = Ms;
  UpdateCoefficients();
}

void TDSPEnvelope::SetGate(Single Value) {
  if (Value == FGate) return;
  FGate = Value;
  GateChanged();
}

// Spreads a restart over two milliseconds, 96 samples at 48 per millisecond, so the level does not
// jump.
void TDSPEnvelope::StartRamp() {
  FRamping = 1;
  FRampCount = 0;
  FRampLength = 2 * FSamplesPerMs;
  FLastLevel = FLevel;
}

void TDSPEnvelope::SetGateRetrigger(Single Value) {
  // Only the sign counts: a gate going from 0.5 to 0.8 is ignored and the velocity stays 0.5.
  if (Sign(Value) == Sign(FGate)) return;
  FGate = Value;
  if (Value > 0) {
    FFinished = 0;
    FVelocity = Value;
  }
  FCounter = 0;
  if (Value > 0) {
    StartRamp();
    // When the first decay has no samples, TDSPDBDREnvelope does not set FBreakStart itself and
    // its second decay falls from this level.
    FBreakStart = FLevel;
  }
}

void TDSPEnvelope::SetRetrigger(Integer Value) {
  if (Value == FRetrigger) return;
  FRetrigger = Value;
  // The restart happens when the value returns to zero; a nonzero value is just stored.
  if (Value == 0) {
    FCounter = 0;
    if (FGate > 0) StartRamp();
  }
}

void TDSPEnvelope::UpdateCoefficients() {
  FAttackSamples = FSamplesPerMs * FAttackMs;
  FDecaySamples = FSamplesPerMs * FDecayMs;
  FReleaseSamples = FSamplesPerMs * FReleaseMs;
  FAttackRate = RateOf(FAttackSamples);
  FDecayRate = RateOf(FDecaySamples);
  FReleaseRate = RateOf(FReleaseSamples);
}

// Stage lengths are counted in samples, so they follow the rate.
void TDSPEnvelope::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  UpdateCoefficients();
}

void TDSPEnvelope::Process() {
  Single& L = FLevel;
  if (FGate <= 0) {
    if (HasRelease()) {
      const Integer N = FCounter;
      // A release of zero samples ends here at once. Without a release the level stays where it
      // was while the gate is closed.
      if (N >= FReleaseSamples) {
        L = 0;
        FLastLevel = 0;
        FFinished = 1;
      } else {
        L = (1.0f - N * FReleaseRate) * FLastLevel;
        ++FCounter;
      }
    }
  } else if (FRamping) {
    // FCounter does not move during the ramp, so the held stage afterwards begins at its first
    // sample.
    if (FRampCount == 0) FRampStart = L;
    if (FRampLength <= 0) {
      FRamping = 0;  // rates below 1 kHz have no samples for a ramp
    } else if (RampsUp()) {
      // From 0.2, sample 48 of 96 gives 0.2 + 0.8 * 0.5 = 0.6.
      L = FRampStart + (1.0f - FRampStart) * FRampCount / FRampLength;
      if (++FRampCount >= FRampLength) FRamping = 0;
    } else if (FLastLevel != 0) {
      L = (1.0f - static_cast<Single>(FRampCount) / FRampLength) * FRampStart;
      if (++FRampCount >= FRampLength) FRamping = 0;
    } else {
      // There is nothing to fade, so one zero sample is given and the held stage starts with the
      // next.
      L = 0;
      FRamping = 0;
    }
  } else if (FRising) {
    if (FRiseLength <= 0) {
      FRising = 0;
      FRiseCount = 0;
    } else {
      // Four samples towards 0.8 give 0, 0.2, 0.4 and 0.6; HeldStage takes over after that.
      L = static_cast<Single>(FRiseCount) / FRiseLength * FRiseTarget;
      if (++FRiseCount >= FRiseLength) {
        FRiseCount = 0;
        FRising = 0;
      }
    }
  } else {
    HeldStage();
  }
  FOut = L * FVelocity;
}

void TDSPEnvelope::ProcessCurved() {
  Process();
  // Maps level 1 to A = 0.1 and so to full velocity, level 0 to A = 1 and so to silence; level 0.5
  // gives about 0.26. FLevel itself stays linear.
  const Single A = 0.9f * (1.0f - FLevel) + 0.1f;
  FOut = A <= 0 ? 0.0f : -Log10(A) * FVelocity;
}

void TDSPEnvelope::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    Process();
    FOutBuf[I] = FOut;
  }
}

void TDSPEnvelope::ProcessInputBlock() { ProcessBuffer(); }

void TDSPEnvelope::ProcessInputSample() {
  Process();
  FOutBuf[CurrentSampleIndex] = FOut;
}

void TDSPEnvelope::ProcessCurvedBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    ProcessCurved();
    FOutBuf[I] = FOut;
  }
}

void TDSPEnvelope::ProcessCurvedSample() {
  ProcessCurved();
  FOutBuf[CurrentSampleIndex] = FOut;
}

void TDSPEnvelope::ApplyInputs(Integer Index) {
  SetGateRetrigger(FInputs[0][Index]);
  ApplyStageInputs(Index);
}

void TDSPEnvelope::ProcessInputBlock2() {
  ApplyInputs(0);
  ProcessBuffer();
}

void TDSPEnvelope::ProcessInputSample2() {
  // Inputs are read at the first sample alone, as in the block routine, so a gate edge later in
  // the block waits for the next one.
  if (CurrentSampleIndex == 0) ApplyInputs(0);
  ProcessInputSample();
}

void TDSPEnvelope::ProcessCurvedInputBlock() {
  ApplyInputs(0);
  ProcessCurvedBlock();
}

void TDSPEnvelope::ProcessCurvedInputSample() {
  if (CurrentSampleIndex == 0) ApplyInputs(0);
  ProcessCurvedSample();
}

// ---- Second decay ---------------------------------------------------------------

void TDSPEnvelopeEx::SetDecay2(Single Ms) {
  FDecay2Ms = Ms;
  UpdateCoefficients();
}

void TDSPEnvelopeEx::SetCurve(Single Level) {
  if (Level == FBreakLevel) return;
  FBreakLevel = std::clamp(Level, 0.0f, 1.0f);
  UpdateCoefficients();
}

void TDSPEnvelopeEx::UpdateCoefficients() {
  TDSPEnvelope::UpdateCoefficients();
  FDecay2Samples = FSamplesPerMs * FDecay2Ms;
  FDecay2Rate = RateOf(FDecay2Samples);
}

// ---- Stage shapes -------------------------------------------------------------------

void TDSPADSR::HeldStage() {
  // With 480 attack and 960 decay samples, a decay rate of 1/960 and a sustain of 0.5, count 960
  // is halfway down the decay: 1 - 0.5 * 0.5 = 0.75. The count stops at the sustain, whose level
  // then follows SetSustain directly.
  const Integer N = FCounter;
  if (N < FAttackSamples) {
    FLevel = N * FAttackRate;
    ++FCounter;
  } else if (N < FAttackSamples + FDecaySamples) {
    FLevel = 1.0f - (1.0f - FSustain) * (N - FAttackSamples) * FDecayRate;
    ++FCounter;
  } else {
    FLevel = FSustain;
  }
  FLastLevel = FLevel;
}

void TDSPADSR::ApplyStageInputs(Integer I) {
  SetAttack(FInputs[1][I]);
  SetDecay(FInputs[2][I]);
  SetSustain(FInputs[3][I]);
  SetRelease(FInputs[4][I]);
}

void TDSPADREnvelope::HeldStage() {
  const Integer N = FCounter;
  if (N < FAttackSamples) {
    FLevel = N * FAttackRate;
    ++FCounter;
    FLastLevel = FLevel;
  } else if (N < FAttackSamples + FDecaySamples) {
    FLevel = 1.0f - (N - FAttackSamples) * FDecayRate;
    ++FCounter;
    FLastLevel = FLevel;
  } else {
    FLevel = 0;
    // A gate that closes after the decay has ended releases from zero and stays silent.
    FLastLevel = 0;
  }
}

void TDSPADREnvelope::ApplyStageInputs(Integer I) {
  SetAttack(FInputs[1][I]);
  SetDecay(FInputs[2][I]);
  SetRelease(FInputs[3][I]);
}

void TDSPADEnvelope::UpdateCoefficients() {
  TDSPADREnvelope::UpdateCoefficients();
  // This must follow the base call, which would overwrite it; SetRelease therefore does not change
  // the release length here.
  FReleaseSamples = 4.0f * FStereoMsSize;  // eight milliseconds
  FReleaseRate = RateOf(FReleaseSamples);
}

void TDSPADEnvelope::ApplyStageInputs(Integer I) {
  SetAttack(FInputs[1][I]);
  SetDecay(FInputs[2][I]);
}

void TDSPAEnvelope::HeldStage() {
  const Integer N = FCounter;
  if (N < FAttackSamples) {
    FLevel = N * FAttackRate;
    ++FCounter;
  } else {
    FLevel = 1;
  }
  FLastLevel = FLevel;
}

void TDSPAEnvelope::ApplyStageInputs(Integer I) { SetAttack(FInputs[1][I]); }

void TDSPDSREnvelope::HeldStage() {
  const Integer N = FCounter;
  if (N < FDecaySamples) {
    FLevel = 1.0f - (1.0f - FSustain) * N * FDecayRate;
    ++FCounter;
  } else {
    FLevel = FSustain;
  }
  FLastLevel = FLevel;
}

void TDSPDSREnvelope::ApplyStageInputs(Integer I) {
  SetDecay(FInputs[1][I]);
  SetSustain(FInputs[2][I]);
  SetRelease(FInputs[3][I]);
}

void TDSPDEnvelope::HeldStage() {
  const Integer N = FCounter;
  if (N < FDecaySamples) {
    FLevel = 1.0f - N * FDecayRate;
    ++FCounter;
    FLastLevel = FLevel;
  } else {
    FLevel = 0;
    FLastLevel = 0;
  }
}

void TDSPDEnvelope::ApplyStageInputs(Integer I) { SetDecay(FInputs[1][I]); }

void TDSPDREnvelope::ApplyStageInputs(Integer I) {
  SetDecay(FInputs[1][I]);
  SetRelease(FInputs[2][I]);
}

void TDSPDBDREnvelope::HeldStage() {
  const Integer N = FCounter;
  if (N < FDecaySamples) {
    // The slope aims at zero but stops at the break level: with 0.4 it gets there after 60 percent
    // of the first decay and stays flat for the rest.
    FLevel = std::max(1.0f - N * FDecayRate, FBreakLevel);
    // Kept at each sample, so the second decay starts from the level reached even if the break
    // level changes later.
    FBreakStart = FLevel;
    ++FCounter;
    FLastLevel = FLevel;
  } else if (N < FDecaySamples + FDecay2Samples) {
    FLevel = (1.0f - (N - FDecaySamples) * FDecay2Rate) * FBreakStart;
    ++FCounter;
    FLastLevel = FLevel;
  } else {
    FLevel = 0;
    FLastLevel = 0;
  }
}

void TDSPDBDREnvelope::ApplyStageInputs(Integer I) {
  SetDecay(FInputs[1][I]);
  SetCurve(FInputs[2][I]);
  SetDecay2(FInputs[3][I]);
  SetRelease(FInputs[4][I]);
}
