#include "sampler/voices/samplerinstr.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/qnmath.h"
#include "sampler/model/sampler.h"

namespace {

constexpr Integer kParameterCodes = 350;

inline Single Recip(Integer N) { return N > 0 ? 1.0f / static_cast<Single>(N) : 0.0f; }

// Shapes a linear envelope level into the level used for amplitude and LFO
// scaling: optionally through the -60 dB curve, then squared Log times.
inline Single ShapeLevel(Single Lin, Byte DbLog, Byte Log, bool ExactCurve) {
  Single L = Lin;
  if (DbLog) {
    if (ExactCurve)
      L = std::pow(10.0f, (1.0f - L) * -60.0f / 20.0f);
    else
      L = PositionToGain(std::clamp(L, 0.0f, 1.0f));
  }
  for (Byte I = 0; I < Log; ++I) L = L * L;
  return L;
}

struct TEnvBounds {
  Integer B1, B2, B3, B4, B5, B6, B7;
};

inline TEnvBounds Bounds(const TSamplerEnvTimes& E, Single K, Single KeyToHold, Single KeyToDecay) {
  TEnvBounds B;
  B.B1 = E.Wait + E.Attack;
  B.B2 = B.B1 + RoundToInt(std::max(0.0f, E.Hold0 + K * KeyToHold * E.Hold0));
  B.B3 = B.B2 + std::max(0, RoundToInt(E.Decay + K * KeyToDecay * E.Decay));
  B.B4 = B.B3 + E.Hold;
  B.B5 = B.B4 + E.Attack2;
  B.B6 = B.B5 + E.Decay2;
  B.B7 = B.B6 + E.Hold2;
  return B;
}

// One sample of an envelope: linear level into Mod, shaped level into Level.
inline void StepEnvelope(Byte& Stage, Integer& T, Single& Mod, Single& RelLevel, Single& Level,
                         const TSamplerEnvTimes& E, const TEnvBounds& B, Single S, Byte SustainOn,
                         Byte DbLog, Byte Log, bool ExactCurve) {
  if (Stage == kEnvRunning) {
    Single Lin;
    if (T < E.Wait)
      Lin = 0;
    else if (T < B.B1)
      Lin = static_cast<Single>(T - E.Wait) * E.AttackR;
    else if (T < B.B2)
      Lin = 1;
    else if (T < B.B3)
      Lin = 1.0f - (1.0f - S) * static_cast<Single>(T - B.B2) * E.DecayR;
    else if (T < B.B4)
      Lin = S;
    else if (T < B.B5)
      Lin = S + (1.0f - S) * static_cast<Single>(T - B.B4) * E.Attack2R;
    else if (T < B.B6)
      Lin = 1.0f - (1.0f - S) * static_cast<Single>(T - B.B5) * E.Decay2R;
    else {
      Lin = S;
      if (T >= B.B7 && !SustainOn) {
        Stage = kEnvReleasing;
        RelLevel = S;
        T = 0;
      }
    }
    Mod = Lin;
    Level = ShapeLevel(Lin, DbLog, Log, ExactCurve);
  } else if (Stage == kEnvReleasing) {
    if (T < E.Release) {
      const Single Lin = (1.0f - static_cast<Single>(T) * E.ReleaseR) * RelLevel;
      Mod = Lin;
      Level = ShapeLevel(Lin, DbLog, Log, ExactCurve);
      if (Level <= 0) Stage = kEnvDone;
    } else {
      Stage = kEnvDone;
      Mod = 0;
      Level = 0;
    }
  } else {
    Mod = 0;
    Level = 0;
  }
}

void EnvTimes(TSamplerEnvTimes& E, Integer Spm, Integer Wait, Integer Attack, Integer Hold0,
              Integer Decay, Integer Hold, Integer Attack2, Integer Decay2, Integer Hold2,
              Integer Release) {
  E.Wait = Wait * Spm;
  E.Attack = Attack * Spm;
  E.Hold0 = Hold0 * Spm;
  E.Decay = Decay * Spm;
  E.Hold = Hold * Spm;
  E.Attack2 = Attack2 * Spm;
  E.Decay2 = Decay2 * Spm;
  E.Hold2 = Hold2 * Spm;
  E.Release = Release * Spm;
  E.AttackR = Recip(E.Attack);
  E.DecayR = Recip(E.Decay);
  E.Attack2R = Recip(E.Attack2);
  E.Decay2R = Recip(E.Decay2);
  E.ReleaseR = Recip(E.Release);
}

// A new wave type builds a new oscillator (an allocation); re-applying the
// type an oscillator already has, as every selection does, keeps it.
inline void SetWave(TDSPOscillator& O, Single Type) {
  if (O.FReady && O.FWaveIndex == std::clamp<Integer>(RoundToInt(Type), 0, 127)) return;
  O.SetWaveType(Type);
}

// Likewise a shaper: a new type builds a new one.
inline void SetShape(TDSPMultiShaper1& S, Single Type) {
  if (S.Shaper() != nullptr && S.FType == std::clamp<Integer>(RoundToInt(Type), 0, 50)) return;
  S.SetShapeType(Type);
}

// Runs the left and right copies of one stage on the two channel samples.
template <class TStage>
inline void ProcessPair(TStage& L, TStage& R, Single& Left, Single& Right) {
  L.FIn = Left; L.Process(); Left = L.FOut;
  R.FIn = Right; R.Process(); Right = R.FOut;
}

}  // namespace

// ---- Zone state --------------------------------------------------------------

void TSamplerZoneVoice::ClearState() {
  Position = 0;
  State = 0;
  Direction = 1;
  Env1Stage = Env2Stage = FMStage = 0;
  Env1Time = Env2Time = 0;
  Env1Level = Env1RelLevel = Env2Level = Env2RelLevel = FMLevel = FMRelLevel = 0;
  Env1Mod = Env2Mod = 0;
}

void TSamplerZoneVoice::SetRates(Integer SampleRate, Byte BlockMs, Integer ControlRate) {
  for (TDSPControl* C : {static_cast<TDSPControl*>(&Filter1L), static_cast<TDSPControl*>(&Filter1R),
                         static_cast<TDSPControl*>(&Filter2L), static_cast<TDSPControl*>(&Filter2R),
                         static_cast<TDSPControl*>(&DistL), static_cast<TDSPControl*>(&DistR),
                         static_cast<TDSPControl*>(&Shape1L), static_cast<TDSPControl*>(&Shape1R),
                         static_cast<TDSPControl*>(&Shape2L), static_cast<TDSPControl*>(&Shape2R)})
    C->SetSampleRate(SampleRate, BlockMs);
  // LFOs are stepped once per block: they run at the control rate.
  for (auto& L : Lfo) L.SetSampleRate(ControlRate, BlockMs);
}

// ---- Engine ------------------------------------------------------------------

TDSPSamplerInstr::TDSPSamplerInstr() { ResetVoiceState(); }

TDSPSamplerInstr::~TDSPSamplerInstr() { ResetVoiceState(); }

void TDSPSamplerInstr::ResetVoiceState() {
  FInstrument = nullptr;
  FZoneCount = 0;
  FActive = 0;
}

void TDSPSamplerInstr::Reserve(Integer Count) {
  while (static_cast<Integer>(FZones.size()) < Count) {
    auto V = std::make_unique<TSamplerZoneVoice>();
    V->SetRates(FSampleRate, FBlockMs, FControlRate);
    for (auto& L : V->Lfo) L.SetAmplitude(1.0f);
    FZones.push_back(std::move(V));
  }
}

void TDSPSamplerInstr::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSamplerControl::SetSampleRate(SampleRate, BlockMs);
  for (auto& V : FZones) V->SetRates(FSampleRate, FBlockMs, FControlRate);
}

uint32_t TDSPSamplerInstr::CurrentGeneration() const {
  return FSampler != nullptr ? FSampler->InstrumentGeneration(FBank, FIndex) : 0;
}

void TDSPSamplerInstr::StartZoneState(Integer Z) {
  TSamplerZoneVoice& V = *FZones[Z];
  V.ClearState();
  V.ZoneSerial = FInstrument->Zones[Z]->Serial.Value;
  for (auto& L : V.Lfo) L.SetAmplitude(1.0f);
}

void TDSPSamplerInstr::Select(Integer Bank, Integer Index) {
  FBank = Bank;
  FIndex = Index;
  FActive = 0;
  ResetVoiceState();
  if (FSampler == nullptr) return;
  FGeneration = CurrentGeneration();
  TSamplerInstrument* I = FSampler->InstrumentAt(Bank, Index);
  if (I == nullptr) return;
  FInstrument = I;
  FZoneCount = static_cast<Integer>(I->Zones.size());
  if (FZoneCount <= 0) return;
  Reserve(FZoneCount);
  for (Integer Z = 0; Z < FZoneCount; ++Z) StartZoneState(Z);
  FActive = 1;
  RestartZones();
}

void TDSPSamplerInstr::Reselect() {
  const Integer OldCount = FActive ? FZoneCount : 0;
  FGeneration = CurrentGeneration();
  TSamplerInstrument* I = FSampler != nullptr ? FSampler->InstrumentAt(FBank, FIndex) : nullptr;
  FInstrument = I;
  const Integer N = I != nullptr ? static_cast<Integer>(I->Zones.size()) : 0;
  if (N <= 0) {
    FInstrument = N < 0 ? nullptr : I;
    FZoneCount = 0;
    FActive = 0;
    return;
  }
  Reserve(N);
  const Integer States = static_cast<Integer>(FZones.size());
  // 1. States of zones that are gone (and spare ones) become free.
  for (Integer J = 0; J < States; ++J) {
    TSamplerZoneVoice& V = *FZones[J];
    bool Remains = false;
    if (J < OldCount && V.ZoneSerial != 0)
      for (Integer Z = 0; Z < N && !Remains; ++Z) Remains = I->Zones[Z]->Serial.Value == V.ZoneSerial;
    if (!Remains) V.ZoneSerial = 0;
  }
  // 2. Each zone takes its own state, or a free one that starts afresh.
  FZoneCount = N;
  const bool Released = FNoteState == kSamplerNoteReleased && FReleaseProcessed;
  for (Integer Z = 0; Z < N; ++Z) {
    const uint32_t Serial = I->Zones[Z]->Serial.Value;
    Integer Found = -1, Free = -1;
    for (Integer J = Z; J < States && Found < 0; ++J) {
      if (FZones[J]->ZoneSerial == Serial) Found = J;
      else if (Free < 0 && FZones[J]->ZoneSerial == 0) Free = J;
    }
    if (Found >= 0) {
      std::swap(FZones[Z], FZones[Found]);
      continue;
    }
    std::swap(FZones[Z], FZones[Free]);
    StartZoneState(Z);
    // States that stayed with their zones keep their parameters; a new one
    // takes every parameter of its zone.
    for (Integer Code = 0; Code < kParameterCodes; ++Code)
      ApplyParameter(*FZones[Z], *I->Zones[Z], Code);
    if (FStarted) RestartZone(Z);
    if (Released) {
      // The note was let go before the zone came: it joins the release.
      TSamplerZoneVoice& V = *FZones[Z];
      const TSamplerZone& R = *I->Zones[Z];
      V.State = 1;
      if (R.Env1On) V.Env1Stage = kEnvReleasing;
      if (R.Env2On) V.Env2Stage = kEnvReleasing;
    }
  }
  FActive = 1;
}

void TDSPSamplerInstr::NoteOn(TDSPSamplerControl* Previous) {
  // An engine that has not rendered since its selection was requested has
  // no zone state yet to take the previous note's into.
  BringSelectionUpToDate();
  auto* P = dynamic_cast<TDSPSamplerInstr*>(Previous);
  if (P != nullptr && P != this) P->BringSelectionUpToDate();
  TDSPSamplerControl::NoteOn(Previous);
  if (P == nullptr || P == this) return;
  const Integer N = std::min(FZoneCount, P->FZoneCount);
  for (Integer Z = 0; Z < N; ++Z) {
    TSamplerZoneVoice& V = *FZones[Z];
    const TSamplerZoneVoice& W = *P->FZones[Z];
    V.State = 0;
    V.Env1Stage = V.Env2Stage = V.FMStage = 0;
    V.Env1Time = W.Env1Time;
    V.Env2Time = W.Env2Time;
    V.Direction = W.Direction;
    V.Env1Level = W.Env1Level;
    V.Env1RelLevel = W.Env1RelLevel;
    V.Env2Level = W.Env2Level;
    V.Env2RelLevel = W.Env2RelLevel;
    V.Env1Mod = W.Env1Mod;
    V.Env2Mod = W.Env2Mod;
  }
}

void TDSPSamplerInstr::StopNote() {
  TDSPSamplerControl::StopNote();
  for (Integer Z = 0; Z < FZoneCount; ++Z) FZones[Z]->Env1Time = FZones[Z]->Env2Time = 0;
}

void TDSPSamplerInstr::ParameterChanged(Integer Code) {
  // An idle engine may still point at an instrument whose bank has gone:
  // the next note or block selects again and applies every parameter.
  if (FInstrument == nullptr || SelectionStale()) return;
  const Integer N = std::min(FZoneCount, static_cast<Integer>(FInstrument->Zones.size()));
  for (Integer Z = 0; Z < N; ++Z) ApplyParameter(*FZones[Z], *FInstrument->Zones[Z], Code);
}

void TDSPSamplerInstr::ApplyParameter(TSamplerZoneVoice& V, const TSamplerZone& Z, Integer Code) {
  const Integer Spm = FSamplesPerMs;
  auto Ms = [&](Single X) { return RoundToInt(X * static_cast<Single>(Spm)); };
  auto SetFilter = [](TDSPMultiFilter& F, Integer What, Single Value) {
    if (What == 3) {
      F.SetFilterType(Value);
      return;
    }
    TDSPFilter* Filt = F.Filter();
    if (Filt == nullptr) return;
    if (What == 0) Filt->SetCutoff(Value);
    if (What == 1) Filt->SetResonance(Value);
    if (What == 2) Filt->SetBandwidth(Value);
  };
  switch (Code) {
    case 54: case 55: case 57: case 206: case 207: case 204: case 205: case 220: case 222:
      EnvTimes(V.Env1, Spm, Z.Env1Wait, Z.Env1Attack, Z.Env1Hold0, Z.Env1Decay, Z.Env1Hold,
               Z.Env1Attack2, Z.Env1Decay2, Z.Env1Hold2, Z.Env1Release);
      break;
    case 197: case 198: case 199: case 210: case 211: case 208: case 209: case 221: case 223:
      EnvTimes(V.Env2, Spm, Z.Env2Wait, Z.Env2Attack, Z.Env2Hold0, Z.Env2Decay, Z.Env2Hold,
               Z.Env2Attack2, Z.Env2Decay2, Z.Env2Hold2, Z.Env2Release);
      break;
    case 90: SetFilter(V.Filter1L, 0, Z.Filter1Cutoff); SetFilter(V.Filter1R, 0, Z.Filter1Cutoff); break;
    case 91: SetFilter(V.Filter1L, 1, Z.Filter1Q); SetFilter(V.Filter1R, 1, Z.Filter1Q); break;
    case 155: SetFilter(V.Filter1L, 2, Z.Filter1B); SetFilter(V.Filter1R, 2, Z.Filter1B); break;
    case 92: SetFilter(V.Filter1L, 3, Z.Filter1Type); SetFilter(V.Filter1R, 3, Z.Filter1Type); break;
    case 120: SetFilter(V.Filter2L, 0, Z.Filter2Cutoff); SetFilter(V.Filter2R, 0, Z.Filter2Cutoff); break;
    case 121: SetFilter(V.Filter2L, 1, Z.Filter2Q); SetFilter(V.Filter2R, 1, Z.Filter2Q); break;
    case 156: SetFilter(V.Filter2L, 2, Z.Filter2B); SetFilter(V.Filter2R, 2, Z.Filter2B); break;
    case 157: SetFilter(V.Filter2L, 3, Z.Filter2Type); SetFilter(V.Filter2R, 3, Z.Filter2Type); break;
    case 124: V.DistL.SetMix(Z.DistAmt); V.DistR.SetMix(Z.DistAmt); break;
    case 125: V.DistL.SetUpperThreshold(Z.DistPosThresh); V.DistR.SetUpperThreshold(Z.DistPosThresh); break;
    case 126: V.DistL.SetLowerThreshold(Z.DistNegThresh); V.DistR.SetLowerThreshold(Z.DistNegThresh); break;
    case 127: V.DistL.SetUpperValue(Z.DistPosClamp); V.DistR.SetUpperValue(Z.DistPosClamp); break;
    case 128: V.DistL.SetLowerValue(Z.DistNegClamp); V.DistR.SetLowerValue(Z.DistNegClamp); break;
    case 129: V.Shape1L.SetShapeAmount(Z.Shape1Amt); V.Shape1R.SetShapeAmount(Z.Shape1Amt); break;
    case 158: SetShape(V.Shape1L, Z.Shape1Type); SetShape(V.Shape1R, Z.Shape1Type); break;
    case 130: V.Shape2L.SetShapeAmount(Z.Shape2Amt); V.Shape2R.SetShapeAmount(Z.Shape2Amt); break;
    case 131: SetShape(V.Shape2L, Z.Shape2Type); SetShape(V.Shape2R, Z.Shape2Type); break;
    case 100: SetWave(V.Lfo[0], Z.LFO1Wave); break;
    case 115: SetWave(V.Lfo[1], Z.LFO2Wave); break;
    case 135: SetWave(V.Lfo[2], Z.LFO3Wave); break;
    // An LFO is stepped once per block at ten times the block rate, so ten
    // times the wanted frequency makes it run at that frequency.
    case 101: V.Lfo[0].SetFrequency(NoteToFrequency(Z.LFO1Freq) * 10.0f); break;
    case 116: V.Lfo[1].SetFrequency(NoteToFrequency(Z.LFO2Freq) * 10.0f); break;
    case 136: V.Lfo[2].SetFrequency(NoteToFrequency(Z.LFO3Freq) * 10.0f); break;
    case 188: V.Lfo[0].SetAmplitude(Z.LFO1Amp); break;
    case 189: V.Lfo[1].SetAmplitude(Z.LFO2Amp); break;
    case 190: V.Lfo[2].SetAmplitude(Z.LFO3Amp); break;
    case 230: V.LfoDelay[0] = Ms(Z.LFO1Hold); break;
    case 231: V.LfoDelay[1] = Ms(Z.LFO2Hold); break;
    case 232: V.LfoDelay[2] = Ms(Z.LFO3Hold); break;
    case 173: SetWave(V.FM, Z.FMWaveform); break;
    case 182: V.PAttLength = Ms(Z.PAttLength); break;
    case 185: V.PRelLength = Ms(Z.PRelLength); break;
    case 187: V.GlideLength = Ms(Z.PGlideLength); break;
    default: break;
  }
}

void TDSPSamplerInstr::RestartZones() {
  for (Integer Z = 0; Z < FZoneCount; ++Z) RestartZone(Z);
}

void TDSPSamplerInstr::RestartZone(Integer Z) {
  TSamplerZoneVoice& V = *FZones[Z];
  const TSamplerZone& R = *FInstrument->Zones[Z];
  V.ClearState();
  V.Env1Stage = R.Env1On ? kEnvRunning : kEnvDone;
  V.Env2Stage = R.Env2On ? kEnvRunning : kEnvDone;
  if (R.LFO1Reset) V.Lfo[0].ResetPhase();
  if (R.LFO2Reset) V.Lfo[1].ResetPhase();
  if (R.LFO3Reset) V.Lfo[2].ResetPhase();
}

void TDSPSamplerInstr::BringSelectionUpToDate() {
  if (FPending.load(std::memory_order_acquire)) {
    ApplyPendingSelection();
    for (Integer Code = 0; Code < kParameterCodes; ++Code) ParameterChanged(Code);
  } else if (SelectionStale()) {
    // The instrument's zones changed since the selection (added, removed,
    // moved, or its bank replaced): the records may be gone. Select anew
    // before touching them; the zones that remain play on.
    Reselect();
  }
}

void TDSPSamplerInstr::Render() {
  BringSelectionUpToDate();
  if (!FStarted) {
    FStarted = 1;
    // The glide starts from the pitch the engine sounded last.
    FGlideStart = FHasLastPitch ? FLastPitch : FPitch;
    if (FActive) RestartZones();
  }
  ClearOutput();
  FLastPitch = FPitch;
  FHasLastPitch = 1;
  bool Unfinished = false;
  if (FActive) {
    bool ReleaseDone = false;
    // Zones removed behind the sampler's back are not read.
    FZoneCount = std::min(FZoneCount, static_cast<Integer>(FInstrument->Zones.size()));
    for (Integer Z = 0; Z < FZoneCount; ++Z) {
      const TSamplerZone& R = *FInstrument->Zones[Z];
      if (FKey < R.KeyMin || FKey > R.KeyMax) continue;
      if (R.SampleRef == nullptr || R.SampleRef->Frames() <= 0) continue;
      RenderZone(*FZones[Z], R, ReleaseDone, Unfinished);
    }
  }
  FRunningCount += FBlockSize;
  FSamplesSinceNoteOn += FBlockSize;
  if (FNoteState == kSamplerNoteReleased) FSamplesSinceRelease += FBlockSize;
  if (!Unfinished) FNoteState = kSamplerNoteFinished;
}

void TDSPSamplerInstr::RenderZone(TSamplerZoneVoice& V, const TSamplerZone& Z, bool& ReleaseDone,
                                  bool& Unfinished) {
  const TSamplerSample& S = *Z.SampleRef;
  // 1. Loop, scale and root.
  const Byte L = Z.OwnLoopType ? Z.LoopType : S.LoopMode;
  const Single Scale = Z.OwnSampleScale ? Z.SampleScale : S.Scale;
  const Single Root = Z.OwnRootKey ? Z.RootKey : S.RootKey;
  const Integer F = S.Frames();
  Integer J = 0, I = F;
  if (L != kLoopNone) {
    J = Z.OwnLoopPoints ? Z.LoopStart : S.LoopStart;
    I = Z.OwnLoopPoints ? Z.LoopEnd : S.LoopEnd;
    ClampLoopPoints(J, I, F);
  }
  const Single Lj = static_cast<Single>(J), Li = static_cast<Single>(I);
  const Single LoopLen = Li - Lj;

  // 2. Pitch.
  const Single T = static_cast<Single>(FSamplesSinceNoteOn);
  Single P = FPitch;
  P = (P - Root) * static_cast<Single>(Z.ScaleTune) * 0.01f + Root;
  if (Z.PGlideOn && FSamplesSinceNoteOn < V.GlideLength)
    P = 0.5f * P + 0.5f * (FGlideStart + T / static_cast<Single>(V.GlideLength) * (P - FGlideStart));
  if (Z.PAttOn) {
    if (FSamplesSinceNoteOn < V.PAttLength)
      P += Z.PAttStart + T / static_cast<Single>(V.PAttLength) * (Z.PAttEnd - Z.PAttStart);
    else
      P += Z.PAttEnd;
  }
  if (FNoteState == kSamplerNoteReleased && Z.PRelOn) {
    if (FSamplesSinceRelease < V.PRelLength)
      P += Z.PRelEnd * static_cast<Single>(FSamplesSinceRelease) / static_cast<Single>(V.PRelLength);
    else
      P += Z.PRelEnd;
  }
  P = static_cast<Single>(Z.Tune) + P + Z.FineTune;
  P += (Z.Env1ToPitchFn * 0.01f + Z.Env1ToPitchCrs) * V.Env1Mod;
  if (Z.Env2On) P += (Z.Env2ToPitchFn * 0.01f + Z.Env2ToPitchCrs) * V.Env2Mod;

  // 3-4. Gain, pan and LFOs.
  Single G = Z.Volume, Q = Z.Pan;
  const Byte LfoOn[3] = {Z.LFO1On, Z.LFO2On, Z.LFO3On};
  const Single Env1Lfo[3] = {Z.Env1LFO1, Z.Env1LFO2, Z.Env1LFO3};
  const Single Env2Lfo[3] = {Z.Env2LFO1, Z.Env2LFO2, Z.Env2LFO3};
  const Single PanLfo[3] = {Z.PanToLFO1, Z.PanToLFO2, Z.PanToLFO3};
  const Single VolLfo[3] = {Z.VolToLFO1, Z.VolToLFO2, Z.VolToLFO3};
  const Single PitchLfo[3] = {Z.PitchToLFO1, Z.PitchToLFO2, Z.PitchToLFO3};
  const Byte PitchMode[3] = {Z.LFO1PitchMode, Z.LFO2PitchMode, Z.LFO3PitchMode};
  for (int N = 0; N < 3; ++N) {
    if (!LfoOn[N]) {
      FLfoOut[N] = 0;
      continue;
    }
    if (FSamplesSinceNoteOn < V.LfoDelay[N]) continue;
    V.Lfo[N].Process();
    Single O = V.Lfo[N].FOut;
    O = O - (O * (1.0f - V.Env1Level) * Env1Lfo[N] + O * (1.0f - V.Env2Level) * Env2Lfo[N]);
    FLfoOut[N] = O;
    Q += O * PanLfo[N];
    G += O * VolLfo[N];
    if (PitchMode[N] == 0) P += O * PitchLfo[N] * 10.0f;
  }

  // 5. Step through the sample.
  Single Step = static_cast<Single>(S.WaveHeader.SampleRate) / static_cast<Single>(FSampleRate) *
                std::pow(2.0f, (P - Root) / 12.0f);
  for (int N = 0; N < 3; ++N)
    if (LfoOn[N] && PitchMode[N] == 1) Step += FLfoOut[N] * PitchLfo[N];

  // 6. Key tracking of the gain, channel gains.
  const Single K = static_cast<Single>(FKey - 60);
  G += K * Z.KeyToVol * 0.1f * G;
  G = std::clamp(G, 0.0f, 2.0f);
  Q = std::clamp(Q, 0.0f, 1.0f);
  const Single GainR = Q * G * FGain;
  const Single GainL = (1.0f - Q) * G * FGain;

  // 7. The first block after note off releases every zone of the selection.
  if (!ReleaseDone && FNoteState == kSamplerNoteReleased && !FReleaseProcessed) {
    for (Integer N = 0; N < FZoneCount; ++N) {
      TSamplerZoneVoice& W = *FZones[N];
      const TSamplerZone& R = *FInstrument->Zones[N];
      if (W.State == 0) {
        W.State = 1;
        if (R.Env1On) {
          W.Env1Stage = kEnvReleasing;
          W.Env1RelLevel = W.Env1Mod;
        }
        if (R.Env2On) {
          W.Env2Stage = kEnvReleasing;
          W.Env2RelLevel = W.Env2Mod;
        }
        W.Env1Time = W.Env2Time = 0;
      }
      if (W.FMStage == kEnvRunning) {
        W.FMStage = kEnvReleasing;
        W.FMRelLevel = W.FMLevel;
      }
    }
    FReleaseProcessed = 1;
  }
  ReleaseDone = true;

  if (V.State == 2) return;

  // 8. FM times and the block's cutoffs.
  const Integer Spm = FSamplesPerMs;
  const Integer FMA = Z.FMAttack * Spm, FMD = Z.FMDecay * Spm, FMR = Z.FMRelease * Spm;
  const Single FMAR = Recip(FMA), FMDR = Recip(FMD), FMRR = Recip(FMR);
  auto Cutoff = [&](Single C, Byte Mode, Single KeyTo, const Single (&ToLfo)[3], Single ToEnv1,
                    Single ToEnv2) {
    if (Mode == 1) {
      C = C + K * KeyTo * C;
      for (int N = 0; N < 3; ++N)
        if (LfoOn[N]) C += FLfoOut[N] * ToLfo[N] * 10000.0f;
      C = C - (C * (1.0f - V.Env1Level) * ToEnv1 + C * (1.0f - V.Env2Level) * ToEnv2) * 0.5f;
      return C;
    }
    Single Nt = FrequencyToNote(C);
    Nt = Nt + K * KeyTo * Nt;
    for (int N = 0; N < 3; ++N)
      if (LfoOn[N]) Nt += FLfoOut[N] * ToLfo[N] * 100.0f;
    Nt += V.Env1Mod * ToEnv1 * 100.0f + V.Env2Mod * ToEnv2 * 100.0f;
    return NoteToFrequency(Nt);
  };
  if (Z.Filter1On) {
    const Single ToLfo[3] = {Z.Filter1CToLFO1, Z.Filter1CToLFO2, Z.Filter1CToLFO3};
    const Single C = Cutoff(Z.Filter1Cutoff, Z.Flt1ModMode, Z.KeyToFlt1Cutoff, ToLfo,
                            Z.Filter1CToEnv1, Z.Filter1CToEnv2);
    if (V.Filter1L.Filter()) V.Filter1L.Filter()->SetCutoff(C);
    if (V.Filter1R.Filter()) V.Filter1R.Filter()->SetCutoff(C);
  }
  if (Z.Filter2On) {
    const Single ToLfo[3] = {Z.Filter2CToLFO1, Z.Filter2CToLFO2, Z.Filter2CToLFO3};
    const Single C = Cutoff(Z.Filter2Cutoff, Z.Flt2ModMode, Z.KeyToFlt2Cutoff, ToLfo,
                            Z.Filter2CToEnv1, Z.Filter2CToEnv2);
    if (V.Filter2L.Filter()) V.Filter2L.Filter()->SetCutoff(C);
    if (V.Filter2R.Filter()) V.Filter2R.Filter()->SetCutoff(C);
  }

  // 9. Frames.
  SelectReadRoutine(FInterpolation, S.Channels(), FReadRoutine);
  const TSampleReadRoutine Read = FReadRoutine;
  const SmallInt* D = S.Data.data();
  const Single Frames = static_cast<Single>(F);
  const TEnvBounds B1 = Bounds(V.Env1, K, Z.KeyToEnv1Hold, Z.KeyToEnv1Decay);
  const TEnvBounds B2 = Bounds(V.Env2, K, Z.KeyToEnv2Hold, Z.KeyToEnv2Decay);
  Single X = V.Position;
  Integer Dir = V.Direction;
  Single* Out = FOutBlock.data();
  // The zone's switches, read once: the frame loop tests them every frame.
  const bool FMOn = Z.FMOn, Env1On = Z.Env1On, Env2On = Z.Env2On;
  const bool F1On = Z.Filter1On, S1On = Z.Shape1On, DOn = Z.DistOn, F2On = Z.Filter2On,
             S2On = Z.Shape2On;
  const Single VolEnv2 = Env2On ? Z.VolEnv2 : 0.0f;
  for (Integer Fr = 0; Fr < FBlockSize; ++Fr) {
    Single Y = X;
    if (FMOn) {
      Integer& Tm = V.Env1Time;
      if (V.FMStage == kEnvRunning) {
        if (Tm < FMA)
          V.FMLevel = static_cast<Single>(Tm) * FMAR;
        else if (Tm < FMA + FMD)
          V.FMLevel = 1.0f - (1.0f - Z.FMSustain) * static_cast<Single>(Tm - FMA) * FMDR;
        else {
          V.FMLevel = Z.FMSustain;
          if (!Z.FMSustainOn) {
            V.FMStage = kEnvReleasing;
            V.FMRelLevel = V.FMLevel;
            Tm = 0;
          }
        }
      } else if (V.FMStage == kEnvReleasing) {
        if (Tm < FMR)
          V.FMLevel = (1.0f - static_cast<Single>(Tm) * FMRR) * V.FMRelLevel;
        else {
          V.FMStage = kEnvDone;
          V.FMLevel = 0;
        }
      }
      const Single Lv = V.FMLevel;
      const Single D1 = Lv * Z.FMMod1EnvAmt + Z.FMMod1Depth;
      const Single D2 = Lv * Z.FMMod2EnvAmt + Z.FMMod2Depth;
      const Single D3 = Lv * Z.FMMod3EnvAmt + Z.FMMod3Depth;
      auto M = [&](Single Ph) { return V.FM.ValueAtPhase(Ph); };
      switch (Z.FMRoute) {
        case 0: {
          const Single Y3 = D3 > 0 ? X + D3 * M(X) : X;
          const Single Y2 = D2 > 0 ? X + D2 * M(Y3) : X;
          Y = D1 > 0 ? X + D1 * M(Y2) : X;
          break;
        }
        case 1: {
          Single Y2 = X;
          if (D3 > 0) Y2 += D3 * M(X);
          if (D2 > 0) Y2 += D2 * M(X);
          Y = D1 > 0 ? X + D1 * M(Y2) : X;
          break;
        }
        case 2:
          if (D3 > 0) Y += D3 * M(X);
          if (D2 > 0) Y += D2 * M(X);
          if (D1 > 0) Y += D1 * M(X);
          break;
        case 3: {
          const Single Y3 = D3 > 0 ? X + D3 * M(X) : X;
          if (D2 > 0) Y += D2 * M(Y3);
          if (D1 > 0) Y += D1 * M(X);
          break;
        }
        default:
          break;
      }
      if (LoopLen > 0) {
        if (Y >= Li)
          Y -= LoopLen;
        else if (Y < Lj)
          Y += LoopLen;
      }
    }
    // Deep FM or steps longer than the loop could still leave the data;
    // the read stays on it (up to the last frame's interpolation partners
    // in the zero tail).
    if (!(Y >= 0.0f)) Y = 0.0f;
    if (Y > Frames) Y = Frames;
    Single Left, Right;
    Read(Y, D, Left, Right);
    Left *= Scale;
    Right *= Scale;

    X += static_cast<Single>(Dir) * Step;
    bool Stop = false;
    switch (L) {
      case kLoopForward:
        while (X >= Li) X -= LoopLen;
        break;
      case kLoopBackward:
        if (Dir == 1) {
          if (X >= Li) Dir = -1;
        } else {
          while (X <= Lj) X += LoopLen;
        }
        break;
      case kLoopAlternating:
        if (Dir == 1 && X >= Li) {
          X -= Step;
          Dir = -1;
        } else if (Dir == -1 && X <= Lj) {
          X += Step;
          Dir = 1;
        }
        break;
      default:
        if (X >= Frames) {
          V.State = 2;
          V.Env1Stage = V.Env2Stage = kEnvDone;
          Stop = true;
        }
        break;
    }
    if (Stop) break;

    if (Env1On)
      StepEnvelope(V.Env1Stage, V.Env1Time, V.Env1Mod, V.Env1RelLevel, V.Env1Level, V.Env1, B1,
                   Z.Env1Sustain, Z.Env1SustainOn, Z.Env1dBLog, Z.Env1Log, false);
    if (Env2On)
      StepEnvelope(V.Env2Stage, V.Env2Time, V.Env2Mod, V.Env2RelLevel, V.Env2Level, V.Env2, B2,
                   Z.Env2Sustain, Z.Env2SustainOn, Z.Env2dBLog, Z.Env2Log, true);

    if (F1On) ProcessPair(V.Filter1L, V.Filter1R, Left, Right);
    if (S1On) ProcessPair(V.Shape1L, V.Shape1R, Left, Right);
    if (DOn) ProcessPair(V.DistL, V.DistR, Left, Right);
    if (F2On) ProcessPair(V.Filter2L, V.Filter2R, Left, Right);
    if (S2On) ProcessPair(V.Shape2L, V.Shape2R, Left, Right);
    const Single A = V.Env1Level + V.Env2Level * VolEnv2;
    Out[2 * Fr] += Left * GainL * A;
    Out[2 * Fr + 1] += Right * GainR * A;
    ++V.Env1Time;
    ++V.Env2Time;
  }
  V.Position = X;
  V.Direction = Dir;
  if (V.Env1Stage == kEnvDone && V.Env2Stage == kEnvDone)
    V.State = 2;
  else if ((!Z.Env1On || V.Env1Stage == kEnvReleasing) && (!Z.Env2On || V.Env2Stage == kEnvReleasing))
    V.State = 1;
  if (V.State != 2) Unfinished = true;
}
