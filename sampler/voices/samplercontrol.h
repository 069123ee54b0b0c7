// The common base of the two sampler engines a sampler voice owns: the
// instrument engine (every zone of an instrument) and the sample engine
// (one bank sample). The owning card sets pitch and interpolation every
// block and renders; the voice drives key, gain, note start and release.
#pragma once

#include <atomic>
#include <vector>

#include "dsp/base/dspcontrol.h"
#include "sampler/voices/sampleread.h"

class TSampler;
struct TSamplerFilterBatch;

enum : Byte {
  kSamplerNoteSounding = 0,
  kSamplerNoteReleased = 1,
  kSamplerNoteFinished = 2,
};

class TDSPSamplerControl : public TDSPControl {
 public:
  TDSPSamplerControl();
  ~TDSPSamplerControl() override;

  TSampler* FSampler = nullptr;
  Integer FBank = -1;
  Integer FIndex = -1;
  // A selection asked for from another thread; taken at the next block.
  std::atomic<Integer> FPendingBank{-1};
  std::atomic<Integer> FPendingIndex{-1};
  std::atomic<bool> FPending{false};
  Byte FActive = 0;
  Byte FStarted = 0;
  Byte FNoteState = kSamplerNoteFinished;
  Integer FKey = 60;
  Single FPitch = 60;
  Byte FInterpolation = kInterpolationCubic;
  Single FGain = 1.0f;
  // The note's velocity over 127 (FGain holds it times the card's gain):
  // zones pick their velocity layer and curve by it.
  Single FVelocity = 1.0f;
  Integer VelocityValue() const { return static_cast<Integer>(FVelocity * 127.0f + 0.5f); }
  Integer FSamplesSinceNoteOn = 0;
  Integer FRunningCount = 0;
  Integer FSamplesSinceRelease = 0;
  Byte FReleaseProcessed = 0;
  TSampleReadRoutine FReadRoutine = ReadMonoCubic;
  // The generation of the selected records at the last selection.
  uint32_t FGeneration = 0;
  // Interleaved stereo output of one block.
  std::vector<Single> FOutBlock;
  // The owning card's batch, where the instrument engine may leave part of
  // its zones' work until the card runs it for all its voices (nil: the
  // engine does all its work in Render). The block is complete only after
  // the batch has run.
  TSamplerFilterBatch* FFilterBatch = nullptr;
  // Set by the card while the block waits to be summed.
  Byte FAwaitingMix = 0;

  // ---- Virtual operations ----
  virtual void ResetVoiceState() {}
  virtual void RequestSelect(Integer Bank, Integer Index);
  virtual void Select(Integer Bank, Integer Index) {}
  virtual void Render() {}
  // Previous: the engine of the voice taken over (may be this one).
  virtual void NoteOn(TDSPSamplerControl* Previous);
  virtual void StopNote();
  virtual void ParameterChanged(Integer Code) {}
  // Starts fetching what the next Render reads first, for a card that
  // renders other engines before this one: the first zone states, or,
  // with Objects, once those are in, the filter objects they run.
  virtual void PrefetchZones(bool Objects) const {}
  // The last step before the render, once the zone records are in: the
  // records of the samples the first zones play.
  virtual void PrefetchSamples() const {}

  void SetInterpolation(Byte Mode) { FInterpolation = Mode; }
  void SetKey(Integer Key) { FKey = Key; }
  void SetPitch(Single Pitch) { FPitch = Pitch; }
  void ResetTime() { FSamplesSinceNoteOn = 0; }
  void SetSampler(TSampler* Sampler) { FSampler = Sampler; }

  // The voice's note off.
  void ReleaseNote() {
    FSamplesSinceRelease = 0;
    FReleaseProcessed = 0;
    FNoteState = kSamplerNoteReleased;
  }

  const Single* OutputBlock() const { return FOutBlock.data(); }
  Single* OutputBlock() { return FOutBlock.data(); }

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 protected:
  // Takes a pending selection, if any, into Select.
  void ApplyPendingSelection();
  // True when the selected records changed since the last selection.
  bool SelectionStale() const;
  // The sampler's generation of what this engine selects.
  virtual uint32_t CurrentGeneration() const;
  void ClearOutput();
};
