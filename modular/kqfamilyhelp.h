// Helpers of the module families that wrap one library kernel per voice:
// typed kernel access, which control inputs are fed per sample, the value
// a control input holds now, ports that follow a count property, structure
// changes made with the design silenced, and the base of the modules built
// from lines of three inputs (the envelope generator, the ramp oscillator).
#pragma once

#include <algorithm>

#include "modular/kqcritical.h"
#include "modular/kqmaster.h"
#include "modular/kqmodulehelp.h"
#include "modular/kqprocessor.h"

template <class K>
K* KernelOf(const TSignalProcessor& M, Integer Voice) {
  if (Voice < 0 || Voice > kMaxModuleVoices) return nullptr;
  return static_cast<K*>(M.Kernels[Voice]);
}

// Connected and marked critical: read per sample by the kernel's routines.
inline bool InputModulated(const TKQBAse& M, Integer i) {
  return i < M.InputCount && !M.Inputs[i]->Links.empty() && M.Inputs[i]->CriticalInput;
}

// The value at a control input now: what feeds it, or the port's own value
// (Fallback) when nothing does.
inline Single CurrentInputValue(const TKQBAse& M, const TDSPControl& K, Integer i, Single Fallback) {
  return M.Inputs[i]->Links.empty() ? Fallback : K.FInputs[i][0];
}

// Static evaluation by each voice kernel's per-value computation; readers
// of the block see the value too.
template <class K>
void EvaluateByValue(TSignalProcessor& M) {
  for (Integer v = 0; v < M.VoiceCount; ++v) {
    K* Kernel = KernelOf<K>(M, v);
    if (!Kernel) continue;
    Kernel->Process();
    if (Kernel->FOutBuf) Kernel->FillBuffer(Kernel->FOutBuf, Kernel->FOut);
    M.Request.Voice = static_cast<Byte>(v);
    M.Request.Value = Kernel->FOut;
    M.PropagateValue(M.Request, 0);
  }
}

// A count property kept in 1..Max (a damaged design may store anything);
// the repaired value is written back.
inline Integer RepairedCount(TKQBAse& M, size_t Property, Integer Max) {
  if (Property >= M.Properties.size()) return 1;
  Integer& N = M.Properties[Property].IntValue;
  N = std::clamp<Integer>(N, 1, Max);
  return N;
}

// Brings a port list to Want: surplus ports are disconnected and freed
// from the end by Delete(index), missing ones appended as Make(index)
// builds them.
template <class D, class F>
void ResizePortList(std::vector<TKQIOPort*>& Ports, SmallInt& Count, Integer Want, D&& Delete,
                    F&& Make) {
  while (Count > Want) Delete(Count - 1);
  while (Count < Want) {
    Ports.push_back(Make(static_cast<Integer>(Count)));
    ++Count;
  }
}

template <class F>
void ResizeInputs(TSignalProcessor& M, Integer Want, F&& Make) {
  ResizePortList(M.Inputs, M.InputCount, Want, [&](Integer i) { M.DeleteInput(i); }, Make);
}

template <class F>
void ResizeOutputs(TSignalProcessor& M, Integer Want, F&& Make) {
  ResizePortList(M.Outputs, M.OutputCount, Want, [&](Integer o) { M.DeleteOutput(o); }, Make);
}

// Runs Change (ports or kernels that the render reads) with the design
// silenced, then recompiles and marks the design changed. Without a master
// (a module not yet in a design) Change runs alone.
template <class F>
void ChangeStructure(TKQBAse& M, F&& Change) {
  if (!M.Master) {
    Change();
    return;
  }
  M.Master->BeginUpdate();
  Change();
  M.Master->Recompile();
  if (!M.Master->IsLoading()) M.Master->Changed = 1;
  M.Master->EndUpdate();
}

// One line of the envelope generator or the ramp oscillator: the blocks
// its start level, end level and length are read from.
struct TDSPSegmentInputs {
  const Single* A = ZeroBlock;
  const Single* B = ZeroBlock;
  const Single* T = ZeroBlock;
  const Single*& operator[](Integer e) { return e == 0 ? A : e == 1 ? B : T; }
};

// The inputs of line sections from First on, three per section: start
// level A and end level B (0..1) and length T. Missing ones are appended
// in that form with value 0 (BName names every B), surplus ones freed from
// the end; then every section input takes its short name from its
// position, Label(section, 0 A / 1 B / 2 T), so the names follow the counts.
template <class N, class L>
void ResizeSectionInputs(TSignalProcessor& M, Integer First, Integer Sections, const char* BName,
                         N&& NewPort, L&& Label) {
  static constexpr TKQPortText kForms[3] = {{"", "", "", 8, 0, 1, 0, 0.001f},
                                            {"", "", "", 8, 0, 1, 1, 0.001f},
                                            {"", "", "", 8, 2, 8192, 0, 2}};
  ResizeInputs(M, First + 3 * Sections, [&](Integer i) {
    TKQIOPort* P = NewPort();
    const Integer e = (i - First) % 3;
    SetPort(*P, kForms[e]);
    if (e == 1) P->Name = BName;
    P->Value = 0;
    return P;
  });
  for (Integer i = First; i < M.InputCount; ++i) M.Inputs[i]->ShortName = Label((i - First) / 3, (i - First) % 3);
}

// A stateful module whose inputs from FirstSegment on are lines of three
// (A, B, T) in as many sections as a count property says; the kernels hold
// the lines' block pointers (there are more inputs than kernel slots).
class TKQSegmentModule : public TKQAlwaysCritical {
 public:
  // The section inputs follow the count properties, whatever a file stores.
  void PortsFromProperties() override {
    RepairProperties();
    RebuildPorts();
  }
  explicit TKQSegmentModule(Integer FirstSegment) : FirstSegment(FirstSegment) {}

  // Runs only in the render: a static evaluation would move its state.
  void EvaluateStatic() override {}
  // The repaired properties rebuild the ports and the kernels' line arrays
  // with the design silenced; the compile wires them again.
  void PropertiesChanged() override;
  void SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) override;
  void SelectKernelRoutines() override;

 protected:
  const Integer FirstSegment;
  virtual void RepairProperties() {}
  virtual void RebuildPorts() = 0;
  // The voice's line S, or null beyond its kernel's lines.
  virtual TDSPSegmentInputs* Segment(Integer Voice, Integer S) = 0;
  // What an unfed control input (below FirstSegment) reads.
  virtual const Single* FreeControl(Integer Input) const { return ZeroBlock; }
};
