// The bases of every effect card: the plain effect (sleeps when its input
// has been silent for its timeout and follows the song tempo), the effect
// with a stereo delay memory sized from the sample rate, and the reverb.
//
// Sleeping: GatherInputs counts the silent-input time in ms and
// ProcessBlockTimed renders only while it is below FTimeout, so an effect
// renders its tail for FTimeout ms after the input went silent and then
// hands out silence without computing until input returns. The CPU guard's
// message 8033 puts it to sleep at once.
#pragma once

#include <vector>

#include "rack/tonecellbase.h"

// Property texts of the effect's sleep time.
inline constexpr const char* kTimeoutPropertyName = "Timeout";
inline constexpr const char* kTimeoutPropertyHint =
    "Period in milliseconds after which effect will stop processing to save CPU time .";

// Default sleep times in ms.
constexpr Integer kEffectTimeout = 8192;
constexpr Integer kDelayTimeout = 14000;
constexpr Integer kReverbTimeout = 12000;
// Default length of a delay memory in ms.
constexpr Integer kDelayDefaultMs = 512;

// Index of the milliseconds per tick (a Single) in the song position record.
constexpr Integer kSongInfoMsPerTick = 0;

class TTonecellFX : public TToneCellBase {
 public:
  TTonecellFX();

  // Working levels of the effect cards.
  Single FWetLevel = 0.5f;
  Single FDryLevel = 0.5f;
  Single FFeedbackGain = 0.0f;

  // ---- Added virtual operations ----
  // Recomputes what depends on the song tempo; nothing here.
  virtual void TempoChanged();
  virtual void HandleTempoChange();

  // ---- Card operations ----
  bool ProcessBlock() override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3,
                        intptr_t P4) override;

  // The song's milliseconds per tick, as the rack last copied the song
  // position record into the card.
  Single SongMsPerTick() const;
  // The "Timeout" property record (nil when a card removed it).
  TSignalProcessorProperty* TimeoutProperty();

 protected:
  // Sets the "Timeout" property value and FTimeout together.
  void SetDefaultTimeout(Integer Ms);
};

class TToneCellDelay : public TTonecellFX {
 public:
  TToneCellDelay();

  Integer FDelayMs = kDelayDefaultMs;  // default memory length in ms
  Byte FBuffersChanged = 0;  // cleared by the card once it has adapted
  Byte FResizePending = 1;
  std::vector<Single> FDelayLeft;
  std::vector<Single> FDelayRight;
  Integer FRequestedLength = kDelayDefaultMs;  // samples
  Integer FHalfLength = 0;
  Integer FDelayLength = 0;  // samples
  Integer FDelayLast = -1;
  Integer FDelayPos = 0;     // write position, below FDelayLength

  // ---- Added virtual operations ----
  virtual void FreeBuffers();
  // Carries out a pending new length. Allocates: call it at the start of a
  // render or of parameter handling, never in the middle of a block.
  virtual void ResizeBuffers();

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  // Samples of Ticks song ticks at the current tempo (0 without a tempo).
  Integer TicksToSamples(Double Ticks) const;
  // Samples of Ms milliseconds at the current rate (whole samples per ms).
  Integer MsToSamples(Double Ms) const;
};

class TTonecellReverb : public TToneCellDelay {
 public:
  TTonecellReverb();
  ~TTonecellReverb() override;
};
