#include "sampler/voices/samplerinstr.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <typeinfo>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dsp/filters/butterworth.h"
#include "dsp/filters/rbjfilters.h"
#include "dsp/filters/resonantfilters.h"
#include "dsp/oscillators/tableoscillators.h"
#include "foundation/base/qnmath.h"
#include "sampler/model/sampler.h"
#include "sampler/voices/zoneframes.h"

using samplerframes::RenderZoneFrames;
using samplerframes::TEnvBounds;
using samplerframes::TZoneFrames;

namespace {

constexpr Integer kParameterCodes = 350;

inline Single Recip(Integer N) { return N > 0 ? 1.0f / static_cast<Single>(N) : 0.0f; }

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

// A stage in samples, bounded so that the stages' sums (the envelope's
// bounds) stay integers whatever time a zone stores.
inline Integer StageSamples(Integer Ms, Integer Spm) {
  constexpr Int64 kMost = INT32_MAX / 16;
  return static_cast<Integer>(std::clamp<Int64>(Int64(Ms) * Spm, -kMost, kMost));
}

void EnvTimes(TSamplerEnvTimes& E, Integer Spm, Integer Wait, Integer Attack, Integer Hold0,
              Integer Decay, Integer Hold, Integer Attack2, Integer Decay2, Integer Hold2,
              Integer Release) {
  E.Wait = StageSamples(Wait, Spm);
  E.Attack = StageSamples(Attack, Spm);
  E.Hold0 = StageSamples(Hold0, Spm);
  E.Decay = StageSamples(Decay, Spm);
  E.Hold = StageSamples(Hold, Spm);
  E.Attack2 = StageSamples(Attack2, Spm);
  E.Decay2 = StageSamples(Decay2, Spm);
  E.Hold2 = StageSamples(Hold2, Spm);
  E.Release = StageSamples(Release, Spm);
  E.AttackR = Recip(E.Attack);
  E.DecayR = Recip(E.Decay);
  E.Attack2R = Recip(E.Attack2);
  E.Decay2R = Recip(E.Decay2);
  E.ReleaseR = Recip(E.Release);
}

// The type numbers the multi-filter, shaper and oscillator make of a type
// value.
inline Integer FilterTypeNumber(Single Value) {
  return static_cast<Integer>(DSPRoundEven(std::clamp(Value, 0.0f, 50.0f)));
}
inline Integer ShapeTypeNumber(Single Value) { return std::clamp<Integer>(RoundToInt(Value), 0, 50); }
inline Integer WaveNumber(Single Value) { return std::clamp<Integer>(RoundToInt(Value), 0, 127); }

// Whether a shaper type builds a shaper of its own: the others keep the
// shaper a multi-shaper had. Found once (an allocation per type), on the
// GUI thread that first stocks a zone state.
bool ShapeTypeBuilds(Integer Type) {
  static const std::bitset<51> Builds = [] {
    std::bitset<51> B;
    for (Integer T = 0; T <= 50; ++T) B[static_cast<size_t>(T)] = CreateShaperOfType(T) != nullptr;
    return B;
  }();
  return Builds[static_cast<size_t>(std::clamp<Integer>(Type, 0, 50))];
}

// Fills a stock with one object of each type of Types but Held (the type
// of the object in use); true when it made one.
template <class T, size_t N, class TMake>
bool StockUp(TTypeStock<T>& Stock, const std::bitset<N>& Types, Integer Held, TMake Make) {
  bool Made = false;
  for (size_t K = 0; K < N; ++K) {
    const Integer Type = static_cast<Integer>(K);
    if (!Types[K] || Type == Held || Stock.Find(Type) != nullptr) continue;
    std::unique_ptr<T> Object = Make(Type);
    if (!Object) continue;
    Stock.Items.push_back({Type, std::move(Object)});
    Made = true;
  }
  return Made;
}

// The first type of a set, or -1.
template <size_t N>
Integer FirstType(const std::bitset<N>& Types) {
  for (size_t K = 0; K < N; ++K)
    if (Types[K]) return static_cast<Integer>(K);
  return -1;
}

// TDSPMultiFilter::SetFilterType with the filter of the new type taken
// from the stock (the one it had goes there) and set up as a new one would
// be: the same rates, a cleared history, the cutoff, resonance and
// bandwidth carried over. A type the stock lacks is built here.
void SetFilterTypeFrom(TDSPMultiFilter& F, Single Value, TTypeStock<TDSPFilter>& Stock) {
  if (Value == F.FFilterTypeValue) return;
  const Integer Type = FilterTypeNumber(Value);
  auto* Item = Type == F.FFilterType ? nullptr : Stock.Find(Type);
  if (Type != F.FFilterType && Item == nullptr) {
    F.SetFilterType(Value);
    return;
  }
  const TDSPFilter& Old = *F.FFilter;
  const Single Cutoff = Old.FCutoff, Resonance = Old.FResonance, Bandwidth = Old.FBandwidth;
  F.FReady = 0;
  if (Item != nullptr) {
    std::swap(Item->Object, F.FFilter);
    Item->Type = F.FFilterType;
  }
  F.FFilterTypeValue = Value;
  F.FFilterType = static_cast<SmallInt>(Type);
  TDSPFilter& New = *F.FFilter;
  New.SetOwnBuffers(F.FOwnBuffers != 0);
  New.SetSampleRate(F.FSampleRate, F.FBlockMs);
  New.Reset();
  New.UpdateCoefficients();
  New.SetCutoff(Cutoff);
  New.SetResonance(Resonance);
  New.SetBandwidth(Bandwidth);
  F.FReady = 1;
}

// TDSPMultiShaper1::SetShapeType likewise; Held is the type of the shaper
// object the multi-shaper holds. Re-applying the type it has keeps it.
void SetShapeFrom(TDSPMultiShaper1& S, Single Value, TTypeStock<TDSPShaper>& Stock, Integer& Held) {
  const Integer Type = ShapeTypeNumber(Value);
  if (S.Shaper() != nullptr && S.FType == Type) return;
  auto* Item = ShapeTypeBuilds(Type) ? Stock.Find(Type) : nullptr;
  if (ShapeTypeBuilds(Type) && Item == nullptr) {
    S.SetShapeType(Value);
    Held = Type;
    return;
  }
  S.TDSPShaper::SetShapeType(Value);
  if (Item != nullptr) {
    std::swap(Item->Object, S.FShaper);
    Item->Type = Held;
    Held = Type;
    S.FShaper->Reset();
  }
  S.FShaper->SetShapeAmount(S.FAmount);
  S.FShaper->SetSampleRate(S.FSampleRate, S.FBlockMs);
}

// TDSPOscillator::SetWaveType likewise: the waveform oscillator of the new
// type starts its phase and takes the rates, amplitude and pitch of the one
// it replaces. Re-applying the type an oscillator has keeps it.
void SetWaveFrom(TDSPOscillator& O, Single Value, TTypeStock<TDSPBaseOscillator>& Stock) {
  const Integer Wave = WaveNumber(Value);
  if (O.FReady && O.FWaveIndex == Wave) return;
  auto* Item = Stock.Find(Wave);
  if (Item == nullptr) {
    O.SetWaveType(Value);
    return;
  }
  O.FReady = 0;
  const TDSPBaseOscillator& Old = *O.FOscillator;
  TDSPBaseOscillator& New = *Item->Object;
  New.SetOwnBuffers(O.FOwnBuffers != 0);
  New.SetSampleRate(O.FSampleRate, O.FBlockMs);
  New.ResetPhase();
  // A band-limited oscillator holds three times the amplitude it was given.
  New.SetAmplitude(dynamic_cast<const TDSPBlitOscillator*>(&Old) ? Old.FAmplitude / 3.0f : Old.FAmplitude);
  New.SetPitch(Old.FPitch);
  if (O.FOwnBuffers) New.FillParameterBuffers();
  Item->Type = O.FWaveIndex;
  std::swap(Item->Object, O.FOscillator);
  O.FWaveValue = Value;
  O.FWaveIndex = static_cast<SmallInt>(Wave);
  O.FReady = 1;
}

}  // namespace

// ---- Zone state --------------------------------------------------------------

void TSamplerZoneVoice::ClearState() {
  ForgetCutoffs();
  Position = 0;
  State = 0;
  Direction = 1;
  Env1Stage = Env2Stage = FMStage = 0;
  Env1Time = Env2Time = 0;
  Env1Level = Env1RelLevel = Env2Level = Env2RelLevel = FMLevel = FMRelLevel = 0;
  Env1Mod = Env2Mod = 0;
}

void TSamplerZoneVoice::SetRates(Integer SampleRate, Byte BlockMs, Integer ControlRate) {
  ForgetCutoffs();
  auto Rate = [&](auto& Pair) {
    if (!Pair) return;
    Pair->L.SetSampleRate(SampleRate, BlockMs);
    Pair->R.SetSampleRate(SampleRate, BlockMs);
  };
  Rate(Filter1);
  Rate(Filter2);
  Rate(Dist);
  Rate(Shape1);
  Rate(Shape2);
  // LFOs are stepped once per block: they run at the control rate.
  for (auto& L : Lfo)
    if (L) L->SetSampleRate(ControlRate, BlockMs);
}

bool TSamplerZoneVoice::Provide(const TSamplerZoneNeeds& Needs, Integer SampleRate, Byte BlockMs,
                                Integer ControlRate) {
  ForgetCutoffs();
  bool Made = false;
  auto Make = [&](bool Need, auto& Pair) {
    if (!Need || Pair) return;
    Pair = std::make_unique<typename std::remove_reference_t<decltype(Pair)>::element_type>();
    Pair->L.SetSampleRate(SampleRate, BlockMs);
    Pair->R.SetSampleRate(SampleRate, BlockMs);
    Made = true;
  };
  Make(Needs.Filter1, Filter1);
  Make(Needs.Filter2, Filter2);
  Make(Needs.Dist, Dist);
  Make(Needs.Shape1, Shape1);
  Make(Needs.Shape2, Shape2);
  for (int N = 0; N < 3; ++N)
    if (Needs.Lfo[N] && !Lfo[N]) {
      Lfo[N] = std::make_unique<TDSPOscillator>();
      Lfo[N]->SetSampleRate(ControlRate, BlockMs);
      Lfo[N]->SetAmplitude(1.0f);
      Made = true;
    }
  if (Needs.FM && !FM) {
    FM = std::make_unique<TDSPOscillator>();
    Made = true;
  }

  // Every type a zone gives a filter, shaper or oscillator: the object in
  // use takes one the zones use (a new object starts with a type of its
  // own), the stock one of each other.
  auto FilterPairTypes = [&](TPair<TDSPMultiFilter>* Pair, Integer Stock0, const std::bitset<51>& Types) {
    const Integer First = FirstType(Types);
    if (Pair == nullptr || First < 0) return;
    TDSPMultiFilter* Sides[2] = {&Pair->L, &Pair->R};
    for (Integer Side = 0; Side < 2; ++Side) {
      TDSPMultiFilter& F = *Sides[Side];
      if (!Types[static_cast<size_t>(F.FFilterType)]) {
        F.SetFilterType(static_cast<Single>(First));
        Made = true;
      }
      Made |= StockUp(FilterStock[Stock0 + Side], Types, F.FFilterType, [&](Integer T) {
        std::unique_ptr<TDSPFilter> O = CreateFilterOfType(T);
        O->SetSampleRate(SampleRate, BlockMs);
        return O;
      });
    }
  };
  FilterPairTypes(Filter1.get(), 0, Needs.FilterTypes[0]);
  FilterPairTypes(Filter2.get(), 2, Needs.FilterTypes[1]);
  auto ShapePairTypes = [&](TPair<TDSPMultiShaper1>* Pair, Integer Stock0, const std::bitset<51>& Types) {
    const Integer First = FirstType(Types);
    if (Pair == nullptr || First < 0) return;
    TDSPMultiShaper1* Sides[2] = {&Pair->L, &Pair->R};
    for (Integer Side = 0; Side < 2; ++Side) {
      TDSPMultiShaper1& K = *Sides[Side];
      Integer& Held = ShapeHeld[Stock0 + Side];
      if (!Types[static_cast<size_t>(K.FType)] && ShapeTypeBuilds(First)) {
        K.SetShapeType(static_cast<Single>(First));
        Held = First;
        Made = true;
      }
      Made |= StockUp(ShapeStock[Stock0 + Side], Types, Held, [&](Integer T) {
        std::unique_ptr<TDSPShaper> O = ShapeTypeBuilds(T) ? CreateShaperOfType(T) : nullptr;
        if (O) O->SetSampleRate(SampleRate, BlockMs);
        return O;
      });
    }
  };
  ShapePairTypes(Shape1.get(), 0, Needs.ShapeTypes[0]);
  ShapePairTypes(Shape2.get(), 2, Needs.ShapeTypes[1]);
  TDSPOscillator* Oscillators[4] = {Lfo[0].get(), Lfo[1].get(), Lfo[2].get(), FM.get()};
  for (Integer N = 0; N < 4; ++N) {
    TDSPOscillator* O = Oscillators[N];
    const Integer First = FirstType(Needs.Waves[N]);
    if (O == nullptr || First < 0) continue;
    if (!Needs.Waves[N][static_cast<size_t>(O->FWaveIndex)]) {
      O->SetWaveType(static_cast<Single>(First));
      Made = true;
    }
    Made |= StockUp(WaveStock[N], Needs.Waves[N], O->FWaveIndex,
                    [&](Integer T) { return CreateWaveOscillator(T); });
  }
  return Made;
}

void TSamplerZoneNeeds::Add(const TSamplerZone& Z) {
  Filter1 |= Z.Filter1On != 0;
  Filter2 |= Z.Filter2On != 0;
  Dist |= Z.DistOn != 0;
  Shape1 |= Z.Shape1On != 0;
  Shape2 |= Z.Shape2On != 0;
  FM |= Z.FMOn != 0;
  Lfo[0] |= Z.LFO1On != 0;
  Lfo[1] |= Z.LFO2On != 0;
  Lfo[2] |= Z.LFO3On != 0;
  // Every zone applies its types to the objects of the state it takes,
  // whether it has them on or not.
  FilterTypes[0].set(static_cast<size_t>(FilterTypeNumber(Z.Filter1Type)));
  FilterTypes[1].set(static_cast<size_t>(FilterTypeNumber(Z.Filter2Type)));
  ShapeTypes[0].set(static_cast<size_t>(ShapeTypeNumber(Z.Shape1Type)));
  ShapeTypes[1].set(static_cast<size_t>(ShapeTypeNumber(Z.Shape2Type)));
  Waves[0].set(static_cast<size_t>(WaveNumber(Z.LFO1Wave)));
  Waves[1].set(static_cast<size_t>(WaveNumber(Z.LFO2Wave)));
  Waves[2].set(static_cast<size_t>(WaveNumber(Z.LFO3Wave)));
  Waves[3].set(static_cast<size_t>(WaveNumber(Z.FMWaveform)));
}

void TSamplerZoneNeeds::Add(const TSamplerZoneNeeds& N) {
  Filter1 |= N.Filter1;
  Filter2 |= N.Filter2;
  Dist |= N.Dist;
  Shape1 |= N.Shape1;
  Shape2 |= N.Shape2;
  FM |= N.FM;
  for (int K = 0; K < 3; ++K) Lfo[K] |= N.Lfo[K];
  for (int K = 0; K < 2; ++K) {
    FilterTypes[K] |= N.FilterTypes[K];
    ShapeTypes[K] |= N.ShapeTypes[K];
  }
  for (int K = 0; K < 4; ++K) Waves[K] |= N.Waves[K];
}

bool TSamplerZoneNeeds::Covers(const TSamplerZoneNeeds& N) const {
  if ((N.Filter1 && !Filter1) || (N.Filter2 && !Filter2) || (N.Dist && !Dist) || (N.Shape1 && !Shape1) ||
      (N.Shape2 && !Shape2) || (N.FM && !FM))
    return false;
  for (int K = 0; K < 3; ++K)
    if (N.Lfo[K] && !Lfo[K]) return false;
  auto Within = [](const auto& Have, const auto& Want) { return (Want & ~Have).none(); };
  for (int K = 0; K < 2; ++K)
    if (!Within(FilterTypes[K], N.FilterTypes[K]) || !Within(ShapeTypes[K], N.ShapeTypes[K])) return false;
  for (int K = 0; K < 4; ++K)
    if (!Within(Waves[K], N.Waves[K])) return false;
  return true;
}

TSamplerZoneNeeds ZoneNeeds(const TSamplerInstrument& Instrument) {
  TSamplerZoneNeeds N;
  for (const auto& Z : Instrument.Zones) N.Add(*Z);
  return N;
}

namespace {
// Each used instrument of the sampler's used banks (most of the 128 bank
// slots are empty, and a bank's slots are checked in place).
template <class F>
void ForEachUsedInstrument(const TSampler& Sampler, F&& Each) {
  for (Integer B = 0; B < kSamplerBankSlots; ++B)
    if (const TSamplerBank* Bank = Sampler.BankAt(B))
      for (const TSamplerInstrument& I : Bank->Instruments)
        if (I.Used) Each(I);
}
}  // namespace

TSamplerZoneNeeds ZoneNeeds(const TSampler& Sampler) {
  TSamplerZoneNeeds N;
  ForEachUsedInstrument(Sampler, [&](const TSamplerInstrument& I) { N.Add(ZoneNeeds(I)); });
  return N;
}

// ---- Engine ------------------------------------------------------------------

TDSPSamplerInstr::TDSPSamplerInstr() { ResetVoiceState(); }

TDSPSamplerInstr::~TDSPSamplerInstr() { ResetVoiceState(); }

void TDSPSamplerInstr::ResetVoiceState() {
  FInstrument = nullptr;
  FZoneCount = 0;
  FActive = 0;
  FBound = 0;
  for (auto& V : FZones) V->Zone = -1;
}

void TDSPSamplerInstr::Reserve(Integer Count, const TSamplerZoneNeeds& Needs) {
  FNeeds.Add(Needs);
  while (static_cast<Integer>(FZones.size()) < Count) FZones.push_back(std::make_unique<TSamplerZoneVoice>());
  for (Integer S = 0; S < static_cast<Integer>(FZones.size()); ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    if (!V.Provide(FNeeds, FSampleRate, FBlockMs, FControlRate)) continue;
    // A state that plays takes its zone's parameters into what was made.
    // A stale selection's instrument may be freed: it takes them when the
    // engine selects again.
    if (S < FBound && FInstrument != nullptr && !SelectionStale() && V.Zone >= 0 &&
        V.Zone < static_cast<Integer>(FInstrument->Zones.size()))
      for (Integer Code = 0; Code < kParameterCodes; ++Code)
        ApplyParameter(V, *FInstrument->Zones[V.Zone], Code);
  }
}

TSamplerZoneVoice* TDSPSamplerInstr::ZoneState(Integer Z) const {
  for (Integer S = 0; S < FBound; ++S)
    if (FZones[S]->Zone == Z) return FZones[S].get();
  return nullptr;
}

void TDSPSamplerInstr::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSamplerControl::SetSampleRate(SampleRate, BlockMs);
  for (auto& V : FZones) V->SetRates(FSampleRate, FBlockMs, FControlRate);
}

uint32_t TDSPSamplerInstr::CurrentGeneration() const {
  return FSampler != nullptr ? FSampler->InstrumentGeneration(FBank, FIndex) : 0;
}

void TDSPSamplerInstr::StartZoneState(TSamplerZoneVoice& V, Integer Z) {
  V.ClearState();
  V.Zone = Z;
  V.ZoneSerial = FInstrument->Zones[Z]->Serial.Value;
  for (auto& L : V.Lfo)
    if (L) L->SetAmplitude(1.0f);
}

void TDSPSamplerInstr::BindZones(bool Restart, bool Release) {
  FBoundKey = FKey;
  const auto& Zones = FInstrument->Zones;
  const Integer Velocity = VelocityValue();
  auto Sounds = [&](Integer Z) { return ZoneSounds(*Zones[Z], FKey, Velocity); };
  const Integer States = static_cast<Integer>(FZones.size());
  // 1. States of zones that are gone or no longer sound become free.
  for (Integer S = 0; S < FBound; ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    if (V.Zone < 0 || V.Zone >= FZoneCount || Zones[V.Zone]->Serial.Value != V.ZoneSerial || !Sounds(V.Zone))
      V.Zone = -1;
  }
  // 2. Each zone that sounds and has no state takes a free one: the one
  // it had before when it is free (its filters and waves are set up
  // already), else any. Without a free state the zone stays silent.
  for (Integer Z = 0; Z < FZoneCount; ++Z) {
    if (!Sounds(Z)) continue;
    Integer Own = -1, Free = -1;
    for (Integer S = 0; S < States && Own < 0; ++S) {
      const TSamplerZoneVoice& V = *FZones[S];
      if (V.Zone == Z) Own = S;
      else if (V.Zone < 0 && (Free < 0 || V.ZoneSerial == Zones[Z]->Serial.Value)) Free = S;
    }
    if (Own >= 0 || Free < 0) continue;
    TSamplerZoneVoice& V = *FZones[Free];
    const TSamplerZone& R = *Zones[Z];
    StartZoneState(V, Z);
    for (Integer Code = 0; Code < kParameterCodes; ++Code) ApplyParameter(V, R, Code);
    if (Restart) RestartZone(V);
    if (Release) {
      // The note was let go before the zone came: it joins the release.
      V.State = 1;
      if (R.Env1On) V.Env1Stage = kEnvReleasing;
      if (R.Env2On) V.Env2Stage = kEnvReleasing;
    }
  }
  // 3. The states that play to the front, in zone order (the order in
  // which the zones are summed).
  std::sort(FZones.begin(), FZones.end(), [](const auto& A, const auto& B) {
    constexpr Integer kFree = std::numeric_limits<Integer>::max();
    const Integer Za = A->Zone < 0 ? kFree : A->Zone, Zb = B->Zone < 0 ? kFree : B->Zone;
    return Za < Zb;
  });
  FBound = 0;
  while (FBound < States && FZones[FBound]->Zone >= 0) ++FBound;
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
  Reserve(MaxZonesOnOneKey(*I), ZoneNeeds(*I));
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
    FBound = 0;
    for (auto& V : FZones) V->Zone = -1;
    return;
  }
  Reserve(MaxZonesOnOneKey(*I), ZoneNeeds(*I));
  // The states of zones that remain follow their zones to their new
  // places, so their notes go on where they are; the others become free.
  for (Integer S = 0; S < FBound; ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    Integer Found = -1;
    if (OldCount > 0 && V.ZoneSerial != 0)
      for (Integer Z = 0; Z < N && Found < 0; ++Z)
        if (I->Zones[Z]->Serial.Value == V.ZoneSerial) Found = Z;
    V.Zone = Found;
  }
  FZoneCount = N;
  // New zones take every parameter of their zone; those that stayed keep
  // theirs.
  BindZones(FStarted != 0, FNoteState == kSamplerNoteReleased && FReleaseProcessed);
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
  // A new key may sound other zones.
  if (FActive && FKey != FBoundKey) BindZones(true, false);
  const Integer N = std::min(FZoneCount, P->FZoneCount);
  for (Integer S = 0; S < FBound; ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    if (V.Zone >= N) continue;
    V.State = 0;
    V.Env1Stage = V.Env2Stage = V.FMStage = 0;
    const TSamplerZoneVoice* W = P->ZoneState(V.Zone);
    if (W == nullptr) continue;
    V.Env1Time = W->Env1Time;
    V.Env2Time = W->Env2Time;
    V.Direction = W->Direction;
    V.Env1Level = W->Env1Level;
    V.Env1RelLevel = W->Env1RelLevel;
    V.Env2Level = W->Env2Level;
    V.Env2RelLevel = W->Env2RelLevel;
    V.Env1Mod = W->Env1Mod;
    V.Env2Mod = W->Env2Mod;
  }
}

void TDSPSamplerInstr::StopNote() {
  TDSPSamplerControl::StopNote();
  for (Integer S = 0; S < FBound; ++S) FZones[S]->Env1Time = FZones[S]->Env2Time = 0;
}

void TDSPSamplerInstr::ParameterChanged(Integer Code) {
  // An idle engine may still point at an instrument whose bank has gone:
  // the next note or block selects again and applies every parameter.
  if (FInstrument == nullptr || SelectionStale()) return;
  const Integer N = std::min(FZoneCount, static_cast<Integer>(FInstrument->Zones.size()));
  for (Integer S = 0; S < FBound; ++S)
    if (FZones[S]->Zone < N) ApplyParameter(*FZones[S], *FInstrument->Zones[FZones[S]->Zone], Code);
}

void TDSPSamplerInstr::ApplyParameter(TSamplerZoneVoice& V, const TSamplerZone& Z, Integer Code) {
  V.ForgetCutoffs();
  const Integer Spm = FSamplesPerMs;
  auto Ms = [&](Single X) { return RoundToInt(X * static_cast<Single>(Spm)); };
  auto SetFilter = [](TDSPMultiFilter& F, Integer What, Single Value) {
    TDSPFilter* Filt = F.Filter();
    if (Filt == nullptr) return;
    if (What == 0) Filt->SetCutoff(Value);
    if (What == 1) Filt->SetResonance(Value);
    if (What == 2) Filt->SetBandwidth(Value);
  };
  // Sets both copies of a pair, when the state has the pair.
  auto Both = [](auto& Pair, auto Set) {
    if (!Pair) return;
    Set(Pair->L);
    Set(Pair->R);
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
    case 90: Both(V.Filter1, [&](auto& K) { SetFilter(K, 0, Z.Filter1Cutoff); }); break;
    case 91: Both(V.Filter1, [&](auto& K) { SetFilter(K, 1, Z.Filter1Q); }); break;
    case 155: Both(V.Filter1, [&](auto& K) { SetFilter(K, 2, Z.Filter1B); }); break;
    case 92:
      if (V.Filter1) {
        SetFilterTypeFrom(V.Filter1->L, Z.Filter1Type, V.FilterStock[0]);
        SetFilterTypeFrom(V.Filter1->R, Z.Filter1Type, V.FilterStock[1]);
      }
      V.BiquadOwner[0] = V.BiquadOwner[1] = nullptr;
      break;
    case 120: Both(V.Filter2, [&](auto& K) { SetFilter(K, 0, Z.Filter2Cutoff); }); break;
    case 121: Both(V.Filter2, [&](auto& K) { SetFilter(K, 1, Z.Filter2Q); }); break;
    case 156: Both(V.Filter2, [&](auto& K) { SetFilter(K, 2, Z.Filter2B); }); break;
    case 157:
      if (V.Filter2) {
        SetFilterTypeFrom(V.Filter2->L, Z.Filter2Type, V.FilterStock[2]);
        SetFilterTypeFrom(V.Filter2->R, Z.Filter2Type, V.FilterStock[3]);
      }
      V.BiquadOwner[2] = V.BiquadOwner[3] = nullptr;
      break;
    case 124: Both(V.Dist, [&](auto& K) { K.SetMix(Z.DistAmt); }); break;
    case 125: Both(V.Dist, [&](auto& K) { K.SetUpperThreshold(Z.DistPosThresh); }); break;
    case 126: Both(V.Dist, [&](auto& K) { K.SetLowerThreshold(Z.DistNegThresh); }); break;
    case 127: Both(V.Dist, [&](auto& K) { K.SetUpperValue(Z.DistPosClamp); }); break;
    case 128: Both(V.Dist, [&](auto& K) { K.SetLowerValue(Z.DistNegClamp); }); break;
    case 129: Both(V.Shape1, [&](auto& K) { K.SetShapeAmount(Z.Shape1Amt); }); break;
    case 158:
      if (V.Shape1) {
        SetShapeFrom(V.Shape1->L, Z.Shape1Type, V.ShapeStock[0], V.ShapeHeld[0]);
        SetShapeFrom(V.Shape1->R, Z.Shape1Type, V.ShapeStock[1], V.ShapeHeld[1]);
      }
      break;
    case 130: Both(V.Shape2, [&](auto& K) { K.SetShapeAmount(Z.Shape2Amt); }); break;
    case 131:
      if (V.Shape2) {
        SetShapeFrom(V.Shape2->L, Z.Shape2Type, V.ShapeStock[2], V.ShapeHeld[2]);
        SetShapeFrom(V.Shape2->R, Z.Shape2Type, V.ShapeStock[3], V.ShapeHeld[3]);
      }
      break;
    case 100:
      if (V.Lfo[0]) SetWaveFrom(*V.Lfo[0], Z.LFO1Wave, V.WaveStock[0]);
      break;
    case 115:
      if (V.Lfo[1]) SetWaveFrom(*V.Lfo[1], Z.LFO2Wave, V.WaveStock[1]);
      break;
    case 135:
      if (V.Lfo[2]) SetWaveFrom(*V.Lfo[2], Z.LFO3Wave, V.WaveStock[2]);
      break;
    // An LFO is stepped once per block at ten times the block rate, so ten
    // times the wanted frequency makes it run at that frequency.
    case 101:
      if (V.Lfo[0]) V.Lfo[0]->SetFrequency(NoteToFrequency(Z.LFO1Freq) * 10.0f);
      break;
    case 116:
      if (V.Lfo[1]) V.Lfo[1]->SetFrequency(NoteToFrequency(Z.LFO2Freq) * 10.0f);
      break;
    case 136:
      if (V.Lfo[2]) V.Lfo[2]->SetFrequency(NoteToFrequency(Z.LFO3Freq) * 10.0f);
      break;
    case 188:
      if (V.Lfo[0]) V.Lfo[0]->SetAmplitude(Z.LFO1Amp);
      break;
    case 189:
      if (V.Lfo[1]) V.Lfo[1]->SetAmplitude(Z.LFO2Amp);
      break;
    case 190:
      if (V.Lfo[2]) V.Lfo[2]->SetAmplitude(Z.LFO3Amp);
      break;
    case 230: V.LfoDelay[0] = Ms(Z.LFO1Hold); break;
    case 231: V.LfoDelay[1] = Ms(Z.LFO2Hold); break;
    case 232: V.LfoDelay[2] = Ms(Z.LFO3Hold); break;
    case 173:
      if (V.FM) SetWaveFrom(*V.FM, Z.FMWaveform, V.WaveStock[3]);
      break;
    case 182: V.PAttLength = Ms(Z.PAttLength); break;
    case 185: V.PRelLength = Ms(Z.PRelLength); break;
    case 187: V.GlideLength = Ms(Z.PGlideLength); break;
    default: break;
  }
}

void TDSPSamplerInstr::RestartZones() {
  BindZones(false, false);
  for (Integer S = 0; S < FBound; ++S) RestartZone(*FZones[S]);
}

void TDSPSamplerInstr::RestartZone(TSamplerZoneVoice& V) {
  const TSamplerZone& R = *FInstrument->Zones[V.Zone];
  V.ClearState();
  V.Env1Stage = R.Env1On ? kEnvRunning : kEnvDone;
  V.Env2Stage = R.Env2On ? kEnvRunning : kEnvDone;
  if (R.LFO1Reset && V.Lfo[0]) V.Lfo[0]->ResetPhase();
  if (R.LFO2Reset && V.Lfo[1]) V.Lfo[1]->ResetPhase();
  if (R.LFO3Reset && V.Lfo[2]) V.Lfo[2]->ResetPhase();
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

namespace {
void FetchZoneState(const TSamplerZoneVoice& V) {
  const char* P = reinterpret_cast<const char*>(&V);
  for (size_t K = 0; K < sizeof(TSamplerZoneVoice); K += 64) __builtin_prefetch(P + K);
}

// The filter and LFO objects a zone state runs (the state itself fetched
// already).
void FetchZoneObjects(const TSamplerZoneVoice& W) {
  if (W.Filter1) {
    __builtin_prefetch(&W.Filter1->L.FFilter);
    __builtin_prefetch(&W.Filter1->R.FFilter);
  }
  for (const auto& L : W.Lfo)
    if (L) {
      __builtin_prefetch(L.get());
      __builtin_prefetch(&L->FOscillator);
    }
  for (const TDirectForm1* Q : {W.Biquad[0], W.Biquad[1]})
    if (Q != nullptr) {
      __builtin_prefetch(Q);
      __builtin_prefetch(reinterpret_cast<const char*>(Q) + sizeof(TDirectForm1) - 1);
    }
}
// The zone record a state plays: its block's set-up reads it all over.
void FetchZoneRecord(const TSamplerZone& Z) {
  const char* P = reinterpret_cast<const char*>(&Z);
  for (size_t K = 0; K < sizeof(TSamplerZone); K += 64) __builtin_prefetch(P + K);
}
}  // namespace

void TDSPSamplerInstr::FetchZoneWork(Integer S, bool Data) const {
  if (S >= FBound) return;
  const TSamplerZoneVoice& W = *FZones[S];
  FetchZoneObjects(W);
  // And its zone record and the sample data the zone reads next.
  if (W.Zone >= 0 && W.Zone < FZoneCount && FInstrument != nullptr &&
      W.Zone < static_cast<Integer>(FInstrument->Zones.size())) {
    const TSamplerZone& Next = *FInstrument->Zones[W.Zone];
    FetchZoneRecord(Next);
    if (const TSamplerSample* Smp = Data ? Next.SampleRef : nullptr)
      if (W.Position >= 0 && W.Position < static_cast<Single>(Smp->Frames())) {
        const SmallInt* D = Smp->Data.data() + static_cast<Integer>(W.Position) * Smp->Channels();
        __builtin_prefetch(D);
        __builtin_prefetch(D + 32);
        __builtin_prefetch(D + 64);
      }
  }
}

void TDSPSamplerInstr::PrefetchSamples() const {
  if (FPending.load(std::memory_order_relaxed) || FInstrument == nullptr || SelectionStale()) return;
  for (Integer S = 0; S < std::min<Integer>(FBound, 2); ++S) {
    const Integer Z = FZones[S]->Zone;
    if (Z < 0 || Z >= FZoneCount || Z >= static_cast<Integer>(FInstrument->Zones.size())) continue;
    if (const TSamplerSample* Smp = FInstrument->Zones[Z]->SampleRef) {
      const char* P = reinterpret_cast<const char*>(Smp);
      for (size_t K = 0; K < sizeof(TSamplerSample); K += 64) __builtin_prefetch(P + K);
    }
  }
}

void TDSPSamplerInstr::PrefetchZones(bool Objects) const {
  // The zone records only while the selection is up to date: else they
  // may be gone, and the render selects anew first.
  const bool Records = Objects && !FPending.load(std::memory_order_relaxed) && !SelectionStale();
  for (Integer S = 0; S < std::min<Integer>(FBound, 2); ++S) {
    if (Records)
      FetchZoneWork(S, false);
    else if (Objects)
      FetchZoneObjects(*FZones[S]);
    else
      FetchZoneState(*FZones[S]);
  }
}

void TDSPSamplerInstr::Render() {
  const Integer Velocity = VelocityValue();
  BringSelectionUpToDate();
  if (!FStarted) {
    FStarted = 1;
    // The glide starts from the pitch the engine sounded last.
    FGlideStart = FHasLastPitch ? FLastPitch : FPitch;
    if (FActive) RestartZones();
  } else if (FActive && FKey != FBoundKey) {
    // The key changed without a new note: the zones of the new key join.
    BindZones(true, FNoteState == kSamplerNoteReleased && FReleaseProcessed);
  }
  ClearOutput();
  FLastPitch = FPitch;
  FHasLastPitch = 1;
  bool Unfinished = false;
  if (FActive) {
    bool ReleaseDone = false;
    // Zones removed behind the sampler's back are not read.
    FZoneCount = std::min(FZoneCount, static_cast<Integer>(FInstrument->Zones.size()));
    // Each zone state and the filter objects it runs lie elsewhere in
    // memory: while one zone renders, the state two ahead is fetched, and
    // the objects of the next one, whose state is in by then.
    auto FetchState = [&](Integer S) {
      if (S < FBound) FetchZoneState(*FZones[S]);
    };
    auto FetchObjects = [&](Integer S) { FetchZoneWork(S, true); };
    FetchState(0);
    FetchState(1);
    FetchObjects(0);
    for (Integer S = 0; S < FBound; ++S) {
      FetchState(S + 2);
      FetchObjects(S + 1);
      TSamplerZoneVoice& V = *FZones[S];
      if (V.Zone >= FZoneCount) continue;
      const TSamplerZone& R = *FInstrument->Zones[V.Zone];
      if (!ZoneSounds(R, FKey, Velocity)) continue;
      if (R.SampleRef == nullptr || R.SampleRef->Frames() <= 0) continue;
      RenderZone(V, R, ReleaseDone, Unfinished);
    }
  }
  FRunningCount += FBlockSize;
  FSamplesSinceNoteOn += FBlockSize;
  if (FNoteState == kSamplerNoteReleased) FSamplesSinceRelease += FBlockSize;
  if (!Unfinished) FNoteState = kSamplerNoteFinished;
}

void TDSPSamplerInstr::RenderZone(TSamplerZoneVoice& V, const TSamplerZone& Z, bool& ReleaseDone,
                                  bool& Unfinished) {
  // The two-pole sections the frame loops run lie in the filter objects,
  // elsewhere in memory: they are fetched while the block is set up.
  if (V.Biquad[0] != nullptr) __builtin_prefetch(V.Biquad[0]);
  if (V.Biquad[1] != nullptr) __builtin_prefetch(V.Biquad[1]);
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
    // Without its oscillator (made on the GUI thread when the LFO was
    // switched on) the LFO gives nothing yet.
    if (!V.Lfo[N]) {
      FLfoOut[N] = 0;
      continue;
    }
    V.Lfo[N]->Process();
    Single O = V.Lfo[N]->FOut;
    O = O - (O * (1.0f - V.Env1Level) * Env1Lfo[N] + O * (1.0f - V.Env2Level) * Env2Lfo[N]);
    FLfoOut[N] = O;
    Q += O * PanLfo[N];
    G += O * VolLfo[N];
    if (PitchMode[N] == 0) P += O * PitchLfo[N] * 10.0f;
  }

  // 5. Step through the sample.
  const Single Exponent = (P - Root) / 12.0f;
  if (Exponent != V.StepExponent) {
    V.StepExponent = Exponent;
    V.StepPower = std::pow(2.0f, Exponent);
  }
  Single Step = static_cast<Single>(S.WaveHeader.SampleRate) / static_cast<Single>(FSampleRate) *
                V.StepPower;
  for (int N = 0; N < 3; ++N)
    if (LfoOn[N] && PitchMode[N] == 1) Step += FLfoOut[N] * PitchLfo[N];

  // 6. Key tracking of the gain, channel gains.
  const Single K = static_cast<Single>(FKey - 60);
  G += K * Z.KeyToVol * 0.1f * G;
  G = std::clamp(G, 0.0f, 2.0f);
  Q = std::clamp(Q, 0.0f, 1.0f);
  const Single Gain = Z.VelCurve == kVelCurveSoundFont ? FGain * FVelocity : FGain;
  const Single GainR = Q * G * Gain;
  const Single GainL = (1.0f - Q) * G * Gain;

  // 7. The first block after note off releases every zone of the selection.
  // A SoundFont player's zones sound at least 10 ms first, as players hold
  // notes (drum parts carry notes a tick long, which would end before
  // their attack).
  constexpr Integer kPlayerShortestNoteMs = 10;
  if (!ReleaseDone && FNoteState == kSamplerNoteReleased && !FReleaseProcessed &&
      (Z.VelCurve != kVelCurveSoundFont || FSamplesSinceNoteOn >= kPlayerShortestNoteMs * FSamplesPerMs)) {
    for (Integer N = 0; N < FBound; ++N) {
      TSamplerZoneVoice& W = *FZones[N];
      if (W.Zone >= FZoneCount) continue;
      const TSamplerZone& R = *FInstrument->Zones[W.Zone];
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
  const Integer FMA = StageSamples(Z.FMAttack, Spm), FMD = StageSamples(Z.FMDecay, Spm),
                FMR = StageSamples(Z.FMRelease, Spm);
  auto Cutoff = [&](Integer Which, Single C, Byte Mode, Single KeyTo, const Single (&ToLfo)[3],
                    Single ToEnv1, Single ToEnv2) __attribute__((always_inline)) {
    if (Mode == 1) {
      C = C + K * KeyTo * C;
      for (int N = 0; N < 3; ++N)
        if (LfoOn[N]) C += FLfoOut[N] * ToLfo[N] * 10000.0f;
      C = C - (C * (1.0f - V.Env1Level) * ToEnv1 + C * (1.0f - V.Env2Level) * ToEnv2) * 0.5f;
      return C;
    }
    if (C != V.CutoffHz[Which]) {
      V.CutoffHz[Which] = C;
      V.CutoffNote[Which] = FrequencyToNote(C);
    }
    Single Nt = V.CutoffNote[Which];
    Nt = Nt + K * KeyTo * Nt;
    for (int N = 0; N < 3; ++N)
      if (LfoOn[N]) Nt += FLfoOut[N] * ToLfo[N] * 100.0f;
    Nt += V.Env1Mod * ToEnv1 * 100.0f + V.Env2Mod * ToEnv2 * 100.0f;
    if (Nt != V.CutoffNt[Which]) {
      V.CutoffNt[Which] = Nt;
      V.CutoffOut[Which] = NoteToFrequency(Nt);
    }
    return V.CutoffOut[Which];
  };
  // The right filter of a pair follows the left one: given the same cutoff
  // as it, it may take the left one's design instead of making its own.
  auto SendCutoff = [&](Integer Slot, TDSPFilter* F, Single C, const TDSPFilter* Twin) {
    if (F == nullptr || (V.CutoffFilter[Slot] == F && V.CutoffSent[Slot] == C)) return;
    if (Twin != nullptr)
      F->SetCutoffAs(*Twin, C);
    else
      F->SetCutoff(C);
    V.CutoffFilter[Slot] = F;
    V.CutoffSent[Slot] = C;
  };
  if (Z.Filter1On && V.Filter1) {
    const Single ToLfo[3] = {Z.Filter1CToLFO1, Z.Filter1CToLFO2, Z.Filter1CToLFO3};
    const Single C = Cutoff(0, Z.Filter1Cutoff, Z.Flt1ModMode, Z.KeyToFlt1Cutoff, ToLfo,
                            Z.Filter1CToEnv1, Z.Filter1CToEnv2);
    SendCutoff(0, V.Filter1->L.Filter(), C, nullptr);
    SendCutoff(1, V.Filter1->R.Filter(), C, V.Filter1->L.Filter());
  }
  if (Z.Filter2On && V.Filter2) {
    const Single ToLfo[3] = {Z.Filter2CToLFO1, Z.Filter2CToLFO2, Z.Filter2CToLFO3};
    const Single C = Cutoff(1, Z.Filter2Cutoff, Z.Flt2ModMode, Z.KeyToFlt2Cutoff, ToLfo,
                            Z.Filter2CToEnv1, Z.Filter2CToEnv2);
    SendCutoff(2, V.Filter2->L.Filter(), C, nullptr);
    SendCutoff(3, V.Filter2->R.Filter(), C, V.Filter2->L.Filter());
  }

  // 9. Frames.
  if (FInterpolation < kInterpolationModes) FReadMode = FInterpolation;
  TZoneFrames C;
  C.V = &V;
  C.Z = &Z;
  C.D = S.Data.data();
  C.Out = FOutBlock.data();
  C.Count = FBlockSize;
  C.Loop = L;
  C.Lj = Lj;
  C.Li = Li;
  C.LoopLen = LoopLen;
  C.Frames = static_cast<Single>(F);
  C.Step = Step;
  C.Scale = Scale;
  C.GainL = GainL;
  C.GainR = GainR;
  C.VolEnv2 = Z.Env2On ? Z.VolEnv2 : 0.0f;
  C.B1 = Bounds(V.Env1, K, Z.KeyToEnv1Hold, Z.KeyToEnv1Decay);
  C.B2 = Bounds(V.Env2, K, Z.KeyToEnv2Hold, Z.KeyToEnv2Decay);
  C.FMA = FMA;
  C.FMD = FMD;
  C.FMR = FMR;
  C.FMAR = Recip(FMA);
  C.FMDR = Recip(FMD);
  C.FMRR = Recip(FMR);
  C.Batch = FFilterBatch;
  RenderZoneFrames(C, FReadMode, S.Channels(), Z.FMOn && V.FM);

  if (V.Env1Stage == kEnvDone && V.Env2Stage == kEnvDone)
    V.State = 2;
  else if ((!Z.Env1On || V.Env1Stage == kEnvReleasing) && (!Z.Env2On || V.Env2Stage == kEnvReleasing))
    V.State = 1;
  if (V.State == 1 && FEndInaudible) {
    // The most the zone's frames can give from here on: the loudest 16-bit
    // value with the interpolations' overshoot, by the sample's scale and
    // the largest channel gain (an LFO on the volume may raise the gain to
    // its limit).
    bool VolumeMoves = false;
    for (int N = 0; N < 3; ++N) VolumeMoves = VolumeMoves || (LfoOn[N] && VolLfo[N] != 0);
    const double Read = 32768.0 * 1.5 * std::fabs(double(Scale));
    const double Reach = Read * (VolumeMoves ? 2.0 * std::fabs(double(Gain)) : std::max(std::fabs(double(GainL)), std::fabs(double(GainR))));
    if (ReleasedInaudible(V, Z, Reach)) {
      V.State = 2;
      V.Env1Stage = V.Env2Stage = kEnvDone;
    }
  }
  if (V.State != 2) Unfinished = true;
}

bool TDSPSamplerInstr::ReleasedInaudible(TSamplerZoneVoice& V, const TSamplerZone& Z, double Reach) const {
  // The 16-bit noise floor, relative to full scale (1.0).
  constexpr double kNoiseFloor = 3.0517578125e-5;  // 2^-15, about -90 dB
  // Shapers and the distortion may lift a faint signal to any level.
  if (Z.Shape1On || Z.Shape2On || Z.DistOn) return false;
  // A releasing envelope only falls from the level it has reached (its
  // linear level goes to 0 from a start of at least 0, and both shapes keep
  // the order of such levels); one still running may rise.
  double Level = 0;
  if (Z.Env1On && V.Env1Stage != kEnvDone) {
    if (V.Env1Stage != kEnvReleasing || V.Env1RelLevel < 0) return false;
    Level += std::fabs(double(V.Env1Level));
  }
  if (Z.Env2On && Z.VolEnv2 != 0 && V.Env2Stage != kEnvDone) {
    if (V.Env2Stage != kEnvReleasing || V.Env2RelLevel < 0) return false;
    Level += std::fabs(double(V.Env2Level)) * std::fabs(double(Z.VolEnv2));
  }
  double Bound = Level * Reach;
  if (!(Bound < kNoiseFloor)) return false;
  // The filters run on the unscaled read, so their peak gain raises it.
  auto Gain = [](auto& Pair) {
    return std::max(samplerframes::FilterPeakGain(Pair->L), samplerframes::FilterPeakGain(Pair->R));
  };
  if (Z.Filter1On && V.Filter1) Bound *= Gain(V.Filter1);
  if (Z.Filter2On && V.Filter2) Bound *= Gain(V.Filter2);
  return Bound < kNoiseFloor;
}

Integer MaxZonesOnOneKey(const TSamplerInstrument& Instrument) {
  // The zones that sound together change only where a velocity layer
  // starts or ends: for each such band of velocities, the keys' counts
  // come from the ranges' ends, added up. A selection asks this on the
  // render thread, so all of it lies on the stack.
  std::array<bool, 129> Edge{};
  Edge[0] = true;
  for (const auto& Z : Instrument.Zones)
    if (Z->OwnVelRange && Z->VelMin <= Z->VelMax) {
      Edge[std::min<size_t>(Z->VelMin, 128)] = true;
      Edge[std::min<size_t>(Z->VelMax + 1u, 128)] = true;
    }
  Integer Most = 0;
  for (Integer Vel = 0; Vel < 128; ++Vel) {
    if (!Edge[static_cast<size_t>(Vel)]) continue;
    std::array<Integer, 129> D{};
    for (const auto& Z : Instrument.Zones) {
      const Integer K0 = Z->KeyMin, K1 = std::min<Integer>(Z->KeyMax, 127) + 1;
      if (K0 >= K1 || !ZoneSounds(*Z, K0, Vel)) continue;
      ++D[static_cast<size_t>(K0)];
      --D[static_cast<size_t>(K1)];
    }
    Integer Count = 0;
    for (Integer K = 0; K < 128; ++K) Most = std::max(Most, Count += D[static_cast<size_t>(K)]);
  }
  return Most;
}

Integer MaxZonesOnOneKey(const TSampler& Sampler) {
  Integer Most = 0;
  ForEachUsedInstrument(Sampler, [&](const TSamplerInstrument& I) { Most = std::max(Most, MaxZonesOnOneKey(I)); });
  return Most;
}
