#include "effects/dynamics/dynamicscards.h"

#include <algorithm>
#include <cmath>

#include "effects/effectcards.h"

// ---- Compressor -------------------------------------------------------------------

namespace FXCompressor1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForCompressor"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  // "Release" starts at 4400, above the end of its range; the value holds
  // until the user moves it.
  DefineFXRows(*this, {{4, 46, "Level", 0, 64, 0, 1000, "Level applied to the compression function ."},
                       {5, 34, "Factor", 0, 128, 1, 8192, "Amplification Factor"},
                       {6, 8, "Function", 0, 0, 0, 5, "Input Sample Modifier Function"},
                       {7, 11, "Invert", 0, 0, 0, 1, "Invert the function result"},
                       {8, 40, "Hold", 0, 512, 1, 2048, "Hold Below Threshold Till gate"},
                       {9, 40, "Release", 0, 4400, 1, 2048, "Fade into the gate . (Milliseconds)"},
                       {10, 40, "Attack", 0, 440, 1, 2048, "Fade out of the gate . (Milliseconds)"},
                       {11, 46, "On Threshold", 0, 32, 1, 1000, "Threshold to turn the gate back on"},
                       {12, 46, "Off Threshold", 0, 16, 1, 1000, "Threshold to turn the gate off"}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  switch (Index) {
    case 4: FLevel = V * 0.01f; break;
    case 5: FFactor = V; break;
    case 6: FFunction = static_cast<Byte>(V); break;
    case 7: FSign = V == 1 ? -1 : 1; break;
    case 8: FHold = static_cast<SmallInt>(V); break;
    case 9: {
      // The row's own start value lies past its range and is kept; any
      // value is held within what the 16-bit count can take.
      const Integer Raw = FControllers[9].Value;
      FRelease = static_cast<SmallInt>(std::clamp<Integer>(Raw, 1, 32767));
      break;
    }
    case 10: FAttack = static_cast<SmallInt>(V); break;
    case 11: FOnThreshold = V * 0.01f; break;
    case 12: FOffThreshold = V * 0.01f; break;
    default: break;
  }
}

Integer TToneCellEffect::GetParameterText(Integer Kind, Integer Number, Integer Raw, TCardText& Text) {
  Integer Index = 0, Value = 0;
  if (!MapController(Index, Value, Kind, Number, Raw)) {
    Text.Assign("Unknown");
    return 1;
  }
  if (Index == 6) {
    static constexpr const char* kNames[5] = {"Sin", "SinH", "Tan", "ArcTan", "Invert"};
    Text.Assign(Value >= 0 && Value < 5 ? kNames[Value] : "None");
    return 1;
  }
  return TTonecellFX::GetParameterText(Kind, Number, Raw, Text);
}

Single TToneCellEffect::Curve(Single X) {
  // Every sample function is 0 at 0, and so is the curve; this also keeps
  // a level above 100 (a negative exponent) from giving infinity x 0.
  if (X == 0) return 0;
  Single F;
  switch (FFunction) {
    case 0: F = std::sin(X); break;
    case 1: F = Sinh(X); break;
    case 2: F = std::tan(X); break;
    case 3: F = std::atan(X); break;
    case 4: F = -X; break;
    default: F = X; break;
  }
  const Single Factor = static_cast<Single>(FFactor);
  return Power(std::fabs(X) / Factor, 1.0f - FLevel) * Factor * F * FSign;
}

Single TToneCellEffect::Gate(Single A) {
  const Single Up = 1.0f / FAttack, Down = 1.0f / FRelease;
  Single& G = FGateGain;
  Integer& N = FGateCounter;
  switch (FGateState) {
    case kGateClosed:
      G = 0;
      if (A > FOffThreshold) {
        if (++N > 20) {
          FGateState = kGateOpening;
          G = Up;
        }
      } else {
        N = 0;
      }
      break;
    case kGateOpen:
      G = 1;
      if (A > FOnThreshold) {
        N = 0;
      } else if (++N > FHold) {
        N = 0;
        FGateState = kGateClosing;
        G = 1 - Down;
      }
      break;
    case kGateClosing:
      G -= Down;
      if (A > FOffThreshold) {
        if (++N > 2) {
          FGateState = kGateOpening;
          G += Up;
        }
      } else {
        N = 0;
        if (G < 0) FGateState = kGateClosed;
      }
      break;
    default:  // opening
      G += Up;
      if (A > FOnThreshold) {
        N = 0;
        if (G > 1) FGateState = kGateOpen;
      } else if (++N > 2) {
        G -= Down;
        FGateState = kGateClosing;
      }
      break;
  }
  G = std::clamp(G, 0.0f, 1.0f);
  return G;
}

void TToneCellEffect::RenderBlock() {
  // Without input the gate keeps its state and the block stays silent.
  if (!FXInputPresent(*this)) return;
  const TStereoIO IO = StereoIO(*this);
  // Both channels pass one gate, sample by interleaved sample.
  for (Integer i = 0; i < 2 * IO.Frames; ++i) {
    const Single Y = Curve(IO.In[i]);
    IO.Out[i] = Y * Gate(std::fabs(Y));
  }
}

}  // namespace FXCompressor1

// ---- Limiter ----------------------------------------------------------------------

namespace FXCompLim1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForLimiter"); }

Integer TToneCellEffect::DefineParameters() {
  TTonecellFX::DefineParameters();
  // "Waveform" and "Freq" are shown and stored but drive nothing.
  DefineFXRows(*this, {{4, 12, "Waveform", 0, 6, 0, 127, "Waveform type of pan modulator LFO"},
                       {5, 28, "Freq", 0, -36, -128, 60, "Frequency of Pan modulator LFO in hertz"},
                       {6, 46, "Threshold", 0, 50, 0, 200, ""},
                       {7, 46, "Ratio", 0, 50, 0, 100, ""},
                       {8, 8, "Attack", 0, 10, 1, 2000, ""},
                       {9, 8, "Release", 0, 10, 1, 2000, ""},
                       {10, 46, "Gate", 0, 10, 1, 2000, ""},
                       {11, 46, "Gain", 0, 10, 1, 10000, ""},
                       {12, 8, "Mode", 0, 0, 0, 4, ""}});
  return 1;
}

void TToneCellEffect::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  const Integer V = FXValue(*this, Index);
  const Single Spms = static_cast<Single>(FSamplesPerMs);
  switch (Index) {
    case 6: FThreshold = V * 0.01f; break;
    case 7: FRatio = V * 0.01f; break;
    case 8:
      FAttackLength = V * Spms;
      FInvAttack = SafeReciprocal(FAttackLength);
      break;
    case 9:
      FReleaseLength = V * Spms;
      FInvRelease = SafeReciprocal(FReleaseLength);
      break;
    case 10: FGate = V * 0.01f; break;
    case 11: FOutputGain = V * 0.01f; break;
    case 12: FMode = V; break;
    default: break;
  }
}

void TToneCellEffect::RenderBlock() {
  const Single Spms = static_cast<Single>(FSamplesPerMs);
  // The windows restart every 10 and 6 ms, at the next block boundary.
  if (FWindowA.Counter > 10 * Spms) FWindowA.Restart();
  if (FWindowB.Counter > 6 * Spms) FWindowB.Restart();
  const TStereoIO IO = StereoIO(*this);
  for (Integer f = 0; f < IO.Frames; ++f) {
    const Single L = IO.In[2 * f], R = IO.In[2 * f + 1];
    const Single M = (std::fabs(L) + std::fabs(R)) * 0.5f;
    for (TLevelWindow* W : {&FWindowA, &FWindowB}) {
      ++W->Counter;
      W->Count += 1;
      W->Sum += M;
    }
    const Single Level = (FWindowA.Sum / FWindowA.Count + FWindowB.Sum / FWindowB.Count) * 0.5f;
    if (Level > FThreshold) {
      if (FLimiting) {
        if (FAttackCounter < FAttackLength) {
          FEnvelope = FAttackCounter * FInvAttack * (1 - FAttackStart) + FAttackStart;
          FAttackCounter += 1;
        } else {
          FEnvelope = 1.0f;
        }
      } else {
        FLimiting = 1;
        FAttackCounter = 0;
        FEnvelope = 0;
        FAttackStart = 0;
      }
      FReleaseCounter = 0;
      FLastAttackEnvelope = FEnvelope;
    } else {
      if (FLimiting) {
        if (FReleaseCounter < FReleaseLength) {
          FEnvelope = FLastAttackEnvelope - FReleaseCounter * FInvRelease * FLastAttackEnvelope;
          FReleaseCounter += 1;
        } else {
          FEnvelope = 0;
          FLimiting = 0;
        }
      } else {
        FEnvelope = 0;
      }
      FAttackStart = FEnvelope;
      FAttackCounter = 0;
    }
    Single G = FMode == 1 ? (1 - FEnvelope) * FRatio + 0.5f : 1 - FEnvelope * FRatio;
    G *= FOutputGain;
    IO.Out[2 * f] = L * G;
    IO.Out[2 * f + 1] = R * G;
  }
}

}  // namespace FXCompLim1

// ---- MultiPlexer ------------------------------------------------------------------

namespace FXMultiPlexer1 {

TToneCellEffect::TToneCellEffect() { ApplyEffectIdentity(*this, "NewCardForMultiPlexer"); }

bool TToneCellEffect::ProcessBlock() { return ProcessBlockOnInput(); }

void TToneCellEffect::RenderBlock() {
  const TStereoIO IO = StereoIO(*this);
  if (!FXInputPresent(*this) || !IO.Out) {
    FSignal = 0;
    return;
  }
  // The input sum already holds every linked card added together.
  std::copy(IO.In, IO.In + 2 * IO.Frames, IO.Out);
  DetectSignal(IO.Out);
}

}  // namespace FXMultiPlexer1

TToneCellHandle NewCardForCompressor() { return NewFXCard<FXCompressor1::TToneCellEffect>(); }
TToneCellHandle NewCardForLimiter() { return NewFXCard<FXCompLim1::TToneCellEffect>(); }
TToneCellHandle NewCardForMultiPlexer() { return NewFXCard<FXMultiPlexer1::TToneCellEffect>(); }
