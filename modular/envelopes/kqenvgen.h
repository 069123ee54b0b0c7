// The envelope generator of many sections: while its gate is positive it
// plays a chain of attack sections, each a line from level A to level B in
// T milliseconds, after an anti-click ramp from wherever it stood; when the
// gate falls (or the attack chain runs out) it plays the release sections.
// The number of sections of each chain is a property and the inputs follow.
#pragma once

#include <vector>

#include "modular/kqcritical.h"
#include "modular/kqfamilyhelp.h"

class TDSPEnvGen : public TDSPControl {
 public:
  TDSPEnvGen();

  Single FAntiClickLength = 0;  // samples
  Byte FReleaseFinished = 1;    // idle until the first gate
  Single FPreviousGate = 0;
  Single FLevel = 0;
  Byte FGateOn = 0;
  Byte FAntiClick = 0;
  Single FReleaseStart = 0;
  Single FAntiClickStart = 0;
  Single FPosition = 0;  // anti-click: samples; sections: milliseconds
  Integer FSectionCount = 1;
  Integer FReleaseSectionCount = 1;
  Single FGate = 0;
  Single FStep = 0;
  Byte FNaturalRelease = 1;
  std::vector<TDSPSegmentInputs> FSections;
  std::vector<TDSPSegmentInputs> FReleaseSections;

  // Both counts at least 1; every section reads silence until wired.
  void SetSectionCounts(Integer Sections, Integer ReleaseSections);

  void ProcessInputBlock() override;
  void ProcessInputSample() override;

 private:
  void Step(Integer n);
  void StartRelease();
};

class TKQEnvGen : public TKQSegmentModule {
 public:
  TKQEnvGen();

  Integer Sections() const;
  Integer ReleaseSections() const;
  TDSPEnvGen* EnvKernel(Integer Voice) const;

  void CreateKernel(Integer Voice) override;
  void KernelsCreated() override;
  void SelectKernelRoutines() override;

 protected:
  void RebuildPorts() override;
  TDSPSegmentInputs* Segment(Integer Voice, Integer S) override;
  const Single* FreeControl(Integer Input) const override;
};
