// The instrument engine: one note of a sampler instrument. Every zone whose
// key range holds the note plays its sample at the note's pitch through its
// own envelopes, filters, distortion, shapers, LFOs and FM, and the zones
// are summed into the engine's stereo block.
#pragma once

#include <bitset>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/filters/multifilter.h"
#include "dsp/oscillators/dsposcillator.h"
#include "dsp/shapers/distortion.h"
#include "dsp/shapers/dspshapers.h"
#include "sampler/voices/samplercontrol.h"

class TSampler;
class T24DBResonantFilter2LP;
struct TSamplerInstrument;
struct TSamplerZone;

// Frames a zone renders in one pass of its frame loops.
constexpr Integer kSamplerRun = 64;

// The 24 dB resonant low-pass is one long chain of dependent steps per
// sample, so one filter leaves the processor waiting most of the time. A
// mono zone whose only stage is that filter therefore leaves a run's
// filtering, and its panning into the engine's block, to its card's batch,
// which runs the filters of up to eight zones side by side. Each job's
// filter steps and panning are the ones the zone would have done itself,
// in the same order, so each engine's block comes out the same. Jobs are
// held in place: the batch allocates nothing.
struct TSamplerFilterBatch {
  static constexpr Integer kJobs = 16;
  struct TJob {
    T24DBResonantFilter2LP* Left = nullptr;
    TDSPFilter* Right = nullptr;  // the right copy, in step with Left
    TDSPMultiFilter* MultiLeft = nullptr;
    TDSPMultiFilter* MultiRight = nullptr;
    Single* Out = nullptr;  // interleaved frames of the engine's block
    Integer N = 0;
    Single GainL = 0, GainR = 0;
    alignas(16) Single Buf[kSamplerRun];  // the read values, filtered in place
    Single Level[kSamplerRun];            // each frame's envelope gain
  };
  TJob Jobs[kJobs];
  Integer Count = 0;

  // A free job for a run of Left's filter. The waiting jobs run first when
  // all are taken, or when one of them is a run of the same filter (this
  // run starts from that one's end).
  TJob& Take(T24DBResonantFilter2LP* Left);
  // Gives the last job taken back (a run that turned out empty).
  void Untake() { --Count; }
  // Runs every waiting job: filters, brings the right copies into step and
  // pans into the engines' blocks, in the order the jobs were taken.
  void Run();
};

enum : Byte {
  kEnvRunning = 0,
  kEnvReleasing = 1,
  kEnvDone = 2,
};

// Sample counts of one envelope's millisecond fields; ramps keep their
// reciprocals (0 for a zero time).
struct TSamplerEnvTimes {
  Integer Wait = 0, Attack = 0, Hold0 = 0, Decay = 0, Hold = 0, Attack2 = 0, Decay2 = 0, Hold2 = 0,
          Release = 0;
  Single AttackR = 0, DecayR = 0, Attack2R = 0, Decay2R = 0, ReleaseR = 0;
};

// Objects of the other types a filter, shaper or oscillator of a zone state
// may be switched to, made ahead on the GUI thread: a switch on the audio
// thread (a zone of another type taking the state) trades the object it
// had for the one of the new type here, and builds nothing.
template <class T>
struct TTypeStock {
  struct TItem {
    Integer Type;
    std::unique_ptr<T> Object;
  };
  std::vector<TItem> Items;

  TItem* Find(Integer Type) {
    for (TItem& I : Items)
      if (I.Type == Type) return &I;
    return nullptr;
  }
};

// The playback state and signal objects of one zone of the selection.
struct TSamplerZoneVoice {
  Single Position = 0;  // frames
  Byte State = 0;       // 0 sounding, 1 released, 2 finished
  Integer Direction = 1;
  Byte Env1Stage = 0, Env2Stage = 0, FMStage = 0;
  Integer Env1Time = 0, Env2Time = 0;
  Single Env1Level = 0, Env1RelLevel = 0, Env2Level = 0, Env2RelLevel = 0;
  Single FMLevel = 0, FMRelLevel = 0;
  Single Env1Mod = 0, Env2Mod = 0;  // linear levels
  TSamplerEnvTimes Env1, Env2;
  Integer PAttLength = 0, PRelLength = 0, GlideLength = 0;
  Integer LfoDelay[3] = {0, 0, 0};
  // The serial of the zone record this state plays or last played (0:
  // none), and the zone's index in the instrument while it plays it (-1:
  // the state is free).
  uint32_t ZoneSerial = 0;
  Integer Zone = -1;

  // The signal objects, each made only when some zone the state may play
  // uses it (Provide): a filter, shaper or oscillator is most of a state's
  // size.
  template <class T>
  struct TPair {
    T L, R;
  };
  std::unique_ptr<TPair<TDSPMultiFilter>> Filter1, Filter2;
  std::unique_ptr<TPair<TDSPDistortion1>> Dist;
  std::unique_ptr<TPair<TDSPMultiShaper1>> Shape1, Shape2;
  std::unique_ptr<TDSPOscillator> Lfo[3];
  std::unique_ptr<TDSPOscillator> FM;
  // The other types' objects: filters 1L, 1R, 2L, 2R; shapers 1L, 1R, 2L,
  // 2R; the waves of the three LFOs and of FM.
  TTypeStock<TDSPFilter> FilterStock[4];
  TTypeStock<TDSPShaper> ShapeStock[4];
  TTypeStock<TDSPBaseOscillator> WaveStock[4];
  // The type of the shaper object each multi-shaper holds (a type that
  // builds none keeps the one it had).
  Integer ShapeHeld[4] = {0, 0, 0, 0};

  // The two-pole section of each filter (1L, 1R, 2L, 2R) when its type runs
  // one, so the frame loop runs it inline; found again after a type change.
  TDSPFilter* BiquadOwner[4] = {nullptr, nullptr, nullptr, nullptr};
  TDirectForm1* Biquad[4] = {nullptr, nullptr, nullptr, nullptr};
  // The last inputs and results of the block's costly pitch and cutoff
  // conversions, which mostly repeat from block to block.
  static constexpr Single kUnset = std::numeric_limits<Single>::quiet_NaN();
  Single StepExponent = kUnset, StepPower = 1;
  Single CutoffHz[2] = {kUnset, kUnset}, CutoffNote[2] = {0, 0};
  Single CutoffNt[2] = {kUnset, kUnset}, CutoffOut[2] = {0, 0};
  // The cutoff the block last gave each filter object (1L, 1R, 2L, 2R), so
  // that an unchanged one is not given again; anything else that may touch
  // the filters forgets them (ForgetCutoffs).
  TDSPFilter* CutoffFilter[4] = {nullptr, nullptr, nullptr, nullptr};
  Single CutoffSent[4] = {0, 0, 0, 0};
  void ForgetCutoffs() { CutoffFilter[0] = CutoffFilter[1] = CutoffFilter[2] = CutoffFilter[3] = nullptr; }

  void ClearState();
  void SetRates(Integer SampleRate, Byte BlockMs, Integer ControlRate);
  // Makes the signal objects Needs asks for that are missing; true when it
  // made one.
  bool Provide(const struct TSamplerZoneNeeds& Needs, Integer SampleRate, Byte BlockMs,
               Integer ControlRate);
};

// The signal objects the zones of an instrument (or of every instrument of
// the sampler) use: each is needed when any zone has it on, in each of the
// types the zones give it.
struct TSamplerZoneNeeds {
  bool Filter1 = false, Filter2 = false, Dist = false, Shape1 = false, Shape2 = false, FM = false;
  bool Lfo[3] = {false, false, false};
  std::bitset<51> FilterTypes[2], ShapeTypes[2];
  std::bitset<128> Waves[4];  // LFO 1..3, FM

  void Add(const TSamplerZone& Z);
  void Add(const TSamplerZoneNeeds& N);
  // Whether states given these objects have every one N asks for.
  bool Covers(const TSamplerZoneNeeds& N) const;
};
TSamplerZoneNeeds ZoneNeeds(const TSamplerInstrument& Instrument);
TSamplerZoneNeeds ZoneNeeds(const TSampler& Sampler);

class TDSPSamplerInstr : public TDSPSamplerControl {
 public:
  TDSPSamplerInstr();
  ~TDSPSamplerInstr() override;

  TSamplerInstrument* FInstrument = nullptr;
  Integer FZoneCount = 0;
  // The pool of zone states, made ahead on the GUI thread (Reserve) with
  // room for the most zones that sound together on one key: only the zones
  // of the selection that sound on the engine's key have a state. The first
  // FBound states are theirs, in zone order; the rest are free. A selection
  // on the audio thread allocates only when its instrument needs more
  // states than the pool has.
  std::vector<std::unique_ptr<TSamplerZoneVoice>> FZones;
  Integer FBound = 0;
  Integer FBoundKey = -1;
  // What every state of the pool has been given.
  TSamplerZoneNeeds FNeeds;
  Single FLfoOut[3] = {0, 0, 0};
  Single FGlideStart = 0;
  Single FLastPitch = 0;
  Byte FHasLastPitch = 0;
  // The interpolation mode in use: the last valid one asked for.
  Byte FReadMode = kInterpolationCubic;
  // Released zones end once nothing they could still give reaches the
  // 16-bit noise floor (off: they ring to the end of their envelopes).
  Byte FEndInaudible = 1;

  void ResetVoiceState() override;
  void Select(Integer Bank, Integer Index) override;
  void Render() override;
  void NoteOn(TDSPSamplerControl* Previous) override;
  void StopNote() override;
  void ParameterChanged(Integer Code) override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  // Makes room for Count zone states with the signal objects Needs asks
  // for, ahead of time (GUI thread). States that play get the parameters
  // of their zones into objects made now.
  void Reserve(Integer Count, const TSamplerZoneNeeds& Needs);
  // The state of zone Z of the selection, nil when it does not sound.
  TSamplerZoneVoice* ZoneState(Integer Z) const;
  void PrefetchZones(bool Objects) const override;
  void PrefetchSamples() const override;
  // Fetches what zone state S runs next (its state is in by then): its
  // filter objects, its zone record and, with Data, the sample data it
  // reads (two more lookups, each waiting on the one before).
  void FetchZoneWork(Integer S, bool Data) const;

 protected:
  uint32_t CurrentGeneration() const override;

 private:
  // Applies a pending selection, or selects again after a structural change
  // of the instrument.
  void BringSelectionUpToDate();
  // Selects the same instrument again after its zones changed: the states
  // of zones that remain move with them, so their notes go on where they
  // are; new zones start.
  void Reselect();
  void StartZoneState(TSamplerZoneVoice& V, Integer Z);
  // Gives every zone that sounds on the key a state of the pool (its own
  // while it goes on sounding) and frees the others'. A zone that takes a
  // state takes every parameter of its zone; with Restart it starts, with
  // Release it joins a release already made.
  void BindZones(bool Restart, bool Release);
  void RestartZones();
  void RestartZone(TSamplerZoneVoice& V);
  void ApplyParameter(TSamplerZoneVoice& V, const TSamplerZone& Z, Integer Code);
  void RenderZone(TSamplerZoneVoice& V, const TSamplerZone& Z, bool& ReleaseDone, bool& Unfinished);
  // Whether a released zone, given at most Reach (sample peak x gains) by
  // its read and its channel gains, can no longer be heard.
  bool ReleasedInaudible(TSamplerZoneVoice& V, const TSamplerZone& Z, double Reach) const;
};

// Where the processor has 256-bit vectors the frame loops take eight frames
// at a time; their values are those of the four-frame steps. Off, every
// processor takes the four-frame steps (tests compare the two).
void SetSamplerWideSteps(bool On);

// The most zones of one instrument (or of any instrument of the sampler)
// whose key ranges hold one key: the zone states an instrument engine needs.
Integer MaxZonesOnOneKey(const TSamplerInstrument& Instrument);
Integer MaxZonesOnOneKey(const TSampler& Sampler);
