/*
 * Computes an envelope one sample at a time as a small state machine and builds the module whose
 * ports follow the section counts. A rising gate starts an anti-click ramp, then the attack
 * sections play, and a falling gate or the end of the chain goes through StartRelease. Both chains
 * are read by WalkSections from a single position, which is reset at each change of phase. The
 * module numbers attack sections first and release sections after them, and Segment, RebuildPorts
 * and SelectKernelRoutines all depend on that order.
 */
#include "modular/envelopes/kqenvgen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "modular/kqmodulehelp.h"

namespace {

// Inputs are counted in a SmallInt: three per section and three controls.
constexpr Integer kMaxEnvSections = (32767 - 3) / 3;

// Zero counts as off, just like a negative gate.
inline bool Positive(Single X) { return X > 0; }

// Walks a chain of sections at the envelope's position (milliseconds):
// the first section whose accumulated end lies beyond it gives the level.
// With Natural, section 0 starts at From instead of its A input.
inline bool WalkSections(const std::vector<TDSPSegmentInputs>& S, Integer n, Single Position,
                         bool Natural, Single From, Single& Level) {
  // With lengths 10 and 20 and a position of 15, section 0 ends at 10 and is passed over; section
  // 1 ends at 30 and gives A + (B - A) * 5 / 20, a quarter of the way. Lengths are read afresh on
  // each call, so changing one during play moves all later section ends.
  Single Start = 0;
  for (size_t s = 0; s < S.size(); ++s) {
    const Single T = std::fabs(S[s].T[n]);
    const Single End = Start + T;
    // The strict comparison skips a section of zero length once the position has reached its
    // start.
    if (End > Position) {
      const Single A = (s == 0 && Natural) ? From : S[s].A[n];
      Level = T != 0 ? A + (S[s].B[n] - A) * (Position - Start) / T : A;
      return true;
    }
    Start = End;
  }
  // Level is left untouched, so the caller keeps the last value when the chain has run out.
  return false;
}

}  // namespace

// ---- Kernel -----------------------------------------------------------------------------

TDSPEnvGen::TDSPEnvGen() {
  FInputs[1] = OneBlock;  // speed 1
  FInputs[2] = TwoBlock;  // 2 ms anti-click
}

// Replaces all entries, so inputs wired into the old sections have to be wired again and pointers
// from Segment no longer hold.
void TDSPEnvGen::SetSectionCounts(Integer Sections, Integer ReleaseSections) {
  FSectionCount = std::max<Integer>(Sections, 1);
  FReleaseSectionCount = std::max<Integer>(ReleaseSections, 1);
  FSections.assign(static_cast<size_t>(FSectionCount), TDSPSegmentInputs{});
  FReleaseSections.assign(static_cast<size_t>(FReleaseSectionCount), TDSPSegmentInputs{});
}

// Serves both a falling gate and an attack chain that ran out. The present level is kept as the
// start of a natural release, which avoids a jump.
void TDSPEnvGen::StartRelease() {
  FGateOn = 0;
  FAntiClick = 0;
  FReleaseStart = FLevel;
  // A gate still positive on the next sample starts the attack again.
  FPreviousGate = -1;
  FReleaseFinished = 0;
  FPosition = 0;
}

inline void TDSPEnvGen::Step(Integer n) {
  const Single Gate = FInputs[0][n];
  FGate = Gate;
  // Only a change of sign counts: a gate moving from 0.5 to 1 does not retrigger.
  if (Positive(Gate) != Positive(FPreviousGate)) {
    FPreviousGate = Gate;
    if (Positive(Gate)) {
      FGateOn = 1;
      FAntiClick = 1;
      FAntiClickStart = FLevel;
      FPosition = 0;
      FReleaseFinished = 0;
    } else {
      StartRelease();
    }
  }
  const Single PerMs = static_cast<Single>(FSamplesPerMs > 0 ? FSamplesPerMs : 1);
  // The sections' position runs in milliseconds at speed 1.
  FStep = FInputs[1][n] / PerMs;
  if (FGateOn) {
    if (FAntiClick) {
      // At 48 samples per millisecond a 2 ms ramp is 96 samples long. The position counts samples
      // here, and at 96 the level lands exactly on the first section's A; the next sample begins
      // the section at position 0.
      FAntiClickLength = PerMs * FInputs[2][0];
      if (FAntiClickLength > 0) {
        const Single Target = FSections.empty() ? 0.0f : FSections[0].A[0];
        FLevel = FAntiClickStart + (Target - FAntiClickStart) * FPosition / FAntiClickLength;
        FPosition += 1;
      } else {
        // Puts the position past the end so that the test below closes the ramp at once, for a
        // zero or negative length.
        FPosition = FAntiClickLength + 1;
      }
      if (FPosition > FAntiClickLength) {
        FAntiClick = 0;
        FPosition = 0;
      }
    } else {
      const bool Found = WalkSections(FSections, n, FPosition, false, 0, FLevel);
      FPosition += FStep;
      if (!Found) StartRelease();
    }
  } else if (!FReleaseFinished) {
    const bool Found =
        WalkSections(FReleaseSections, n, FPosition, FNaturalRelease != 0, FReleaseStart, FLevel);
    FPosition += FStep;
    // A finished release holds its level.
    FReleaseFinished = Found ? 0 : 1;
  }
  FOutBuf[n] = FLevel;
}

void TDSPEnvGen::ProcessInputBlock() {
  for (Integer n = 0; n <= FBlockLast; ++n) Step(n);
  FOut = FLevel;
}

void TDSPEnvGen::ProcessInputSample() {
  Step(CurrentSampleIndex);
  FOut = FLevel;
}

// ---- Module -----------------------------------------------------------------------------

TKQEnvGen::TKQEnvGen() : TKQSegmentModule(3) {
  Name = Caption = "Envelope";
  HelpId = 1314;
  Description = "Multiple section envelope generator";
  AddIntProperty(*this, "Sections", 2, "Number of envelope sections .");
  AddIntProperty(*this, "Release Sections", 1, "Number of release sections .");
  SetPortCounts(3, 1);
  SetPort(*Inputs[0], {"", "G", "Gate signal . Positive sign turns envelope on .", 8, -1, 1, 0, 0.001f});
  SetPort(*Inputs[1], {"", "Spd", "Speed factor of envelope . default 1 .", 8, 0.001f, 8, 1, 0.01f});
  SetPort(*Inputs[2], {"", "AClk", "Anti-click length", 8, 0, 10, 2, 0.01f});
  SetPortTexts(*Outputs[0], "", "O");
  RebuildPorts();
}

// Keeps one section free for the release. The limit is (32767 - 3) / 3 = 10921, so at most 10920
// attack sections leave room for 1 release section.
Integer TKQEnvGen::Sections() const { return std::clamp<Integer>(PropInt(*this, 0), 1, kMaxEnvSections - 1); }

Integer TKQEnvGen::ReleaseSections() const {
  return std::clamp<Integer>(PropInt(*this, 1), 1, kMaxEnvSections - Sections());
}

TDSPEnvGen* TKQEnvGen::EnvKernel(Integer V) const { return KernelOf<TDSPEnvGen>(*this, V); }

// The attack count is repaired first because it limits the release count. With 2 and 1 sections,
// inputs 3..8 are A0 B0 T0 A1 B1 T1 and 9..11 are AR0 BR0 TR0; input 9 = 3 + 3 * 2 is the one that
// may stay unlinked.
void TKQEnvGen::RebuildPorts() {
  const Integer S = RepairedCount(*this, 0, kMaxEnvSections - 1);
  const Integer R = RepairedCount(*this, 1, kMaxEnvSections - S);
  ResizeSectionInputs(*this, 3, S + R, "IO", [this] { return NewInputPort(); },
                      [S](Integer Section, Integer e) {
                        const char* Letter = e == 0 ? "A" : e == 1 ? "B" : "T";
                        return Section < S ? Letter + std::to_string(Section)
                                           : Letter + std::string("R") + std::to_string(Section - S);
                      });
  for (Integer i = 3; i < InputCount; ++i)
    Inputs[i]->Description = i == 3 + 3 * S ? "Leave disconnected for natural release start" : "";
}

void TKQEnvGen::CreateKernel(Integer V) { Kernels[V] = new TDSPEnvGen(); }

void TKQEnvGen::KernelsCreated() {
  TKQSegmentModule::KernelsCreated();
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPEnvGen* K = EnvKernel(v)) {
      K->SetSectionCounts(Sections(), ReleaseSections());
      K->FNaturalRelease = 1;
    }
}

// With 2 attack sections, index 2 becomes release section 0. An index past both chains gives null.
TDSPSegmentInputs* TKQEnvGen::Segment(Integer V, Integer S) {
  TDSPEnvGen* K = EnvKernel(V);
  if (!K || S < 0) return nullptr;
  if (S < static_cast<Integer>(K->FSections.size())) return &K->FSections[static_cast<size_t>(S)];
  S -= K->FSectionCount;
  return S < static_cast<Integer>(K->FReleaseSections.size()) ? &K->FReleaseSections[static_cast<size_t>(S)]
                                                              : nullptr;
}

const Single* TKQEnvGen::FreeControl(Integer Input) const {
  // Gate 0, speed 1, a 2 ms anti-click ramp.
  return Input == 1 ? OneBlock : Input == 2 ? TwoBlock : ZeroBlock;
}

// A link on the first release section's A input makes the release start from that input; without
// one it starts from the level reached.
void TKQEnvGen::SelectKernelRoutines() {
  TKQSegmentModule::SelectKernelRoutines();
  const Integer FirstRelease = 3 + 3 * Sections();
  if (FirstRelease >= InputCount) return;
  const Byte Natural = Inputs[FirstRelease]->Links.empty() ? 1 : 0;
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPEnvGen* K = EnvKernel(v)) K->FNaturalRelease = Natural;
}
