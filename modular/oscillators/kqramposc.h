// The ramp oscillator: one cycle made of ramps, each a line from level A to
// level B over the fraction T of the cycle, with linear phase modulation
// and hard sync. While its ramps are static it plays band-limited
// wavetables of the cycle, one per octave range, computed by FFT whenever
// a ramp changes. The number of ramps is a property and the inputs follow.
#pragma once

#include <vector>

#include "modular/kqcritical.h"
#include "modular/kqfamilyhelp.h"

// Ten tables (the tenth stays silent), each twice Length long so that a
// read at the end of the cycle stays inside; Length 0: none built.
struct TDSPRampTables {
  static constexpr Integer kCount = 10;
  std::vector<Single> Table[kCount];
  Integer Length = 0;
};

// Which tables a note plays: Low and High blended by their weights, or
// Alone by itself.
struct TDSPRampNoteEntry {
  Byte Low = 0, High = 0, Alone = 0;
  Single LowWeight = 0, HighWeight = 0;
};

// Entries 0..255 for the notes -128..127 and entry 256, silence, for the
// notes above.
constexpr Integer kRampNoteEntries = 257;
const TDSPRampNoteEntry* RampNoteTable();

class TDSPRampOsc : public TDSPControl {
 public:
  enum class TMode { Plain, SingleTable, Blended };

  TDSPRampOsc();

  Integer FRampCount = 1;
  Byte FBandLimited = 0;
  Integer FTableLength = 2048;
  Single FOversample = 2;
  Single FPhase = 0;
  Single FIncrement = 0;
  Single FPreviousSync = 0;
  Single FOutValue = 0;
  TDSPRampTables FTables;
  Single FHarmonicFactors[9] = {};
  const TDSPRampNoteEntry* FNoteTable;
  std::vector<TDSPSegmentInputs> FRamps;
  TMode FMode = TMode::Plain;

  // Highest harmonic table Table keeps of a cycle Length samples long.
  static Integer TableCut(Integer Length, Integer Table);

  void SetRampCount(Integer Count);
  // A new length drops the tables.
  void SetTableLength(Integer Length);
  void SelectMode(TMode Mode);
  // The tables of the cycle the ramps' inputs describe now (their first
  // samples); empty when the rate or the oversample factor is 0. Out's
  // tables and the transform's scratch are kept for the next build, so
  // only the first build of a length allocates. Never on the render
  // thread: a transform per table.
  void BuildTables(TDSPRampTables& Out);
  // The tables swapped out by the last rebuild, the next one's storage.
  TDSPRampTables FSpare;
  Integer CurrentTableLength() const { return FTables.Length; }

  void ProcessInputBlock() override;
  void ProcessInputSample() override;

 private:
  template <TMode M>
  void Step(Integer n);
  template <TMode M>
  void BlockOf();
  template <TMode M>
  void SampleOf();
  // The cycle's value at phase F, or the last one found.
  bool RampValue(Single F, Integer n, Single& Value) const;
  Single LastHz = -1;
  Integer LastEntry = 0;
  std::vector<Single> FCycle, FRe, FIm, FKeepRe, FKeepIm, FOutRe, FOutIm;
};

class TKQRampOsc : public TKQSegmentModule {
 public:
  TKQRampOsc();

  Integer Ramps() const;
  TDSPRampOsc* RampKernel(Integer Voice) const;
  // Builds the voice's tables from its ramps now and swaps them in with
  // the design silenced.
  void RebuildTables(Integer Voice);

  void CreateKernel(Integer Voice) override;
  void KernelsCreated() override;
  void SelectKernelRoutines() override;
  void InputChanged(TKQValueRequest& Request) override;
  Integer Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text, Integer Param,
                 Integer Index) override;

 protected:
  void RepairProperties() override;
  void RebuildPorts() override;
  TDSPSegmentInputs* Segment(Integer Voice, Integer S) override;
  const Single* FreeControl(Integer Input) const override;
};
