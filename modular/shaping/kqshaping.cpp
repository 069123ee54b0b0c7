/*
 * Turns input changes into kernel parameters for the shaper, reed and jet modules. A changed input
 * reaches the kernel of the requested voice, a cleared one the kernels of all voices; input 0 goes
 * straight to SetInput, later inputs through Apply, which each module maps to its kernel's
 * setters. ClearedValue supplies what Apply gets on a clear, and the shaper also uses it to start
 * new kernels.
 */
#include "modular/shaping/kqshaping.h"

#include <algorithm>

#include "dsp/shapers/dspshapers.h"
#include "dsp/stk/stktables.h"
#include "modular/kqfamilyhelp.h"
#include "modular/kqmaster.h"
#include "modular/kqmodulehelp.h"

// ---- Shared ---------------------------------------------------------------------------

void TKQCurveModule::InputChanged(TKQValueRequest& Q) {
  // A request beyond the inputs or the voice count, or for a voice without a kernel, touches no
  // kernel but still reaches the base class.
  if (Q.Index >= 0 && Q.Index < InputCount && Q.Voice < VoiceCount)
    if (TDSPControl* K = Kernels[Q.Voice]) {
      if (Q.Index == 0) K->SetInput(Q.Value);
      else Apply(*K, Q.Index, CurrentInputValue(*this, *K, Q.Index, Q.Value));
    }
  // Static consumers follow the new curve at once.
  TSignalProcessor::InputChanged(Q);
}

void TKQCurveModule::ClearInputValue(Integer Index) {
  TKQBAse::ClearInputValue(Index);
  // The base class has already been given the index; only the kernel part needs it in range.
  if (Index < 0 || Index >= InputCount) return;
  for (Integer v = 0; v < VoiceCount; ++v) {
    TDSPControl* K = Kernels[v];
    if (!K) continue;
    if (Index == 0) K->SetInput(0);
    else Apply(*K, Index, ClearedValue(Index));
  }
}

// ---- Shapers --------------------------------------------------------------------------

TKQShaper::TKQShaper() { Name = Caption = "Shaper"; }

void TKQShaper::SetShapeType(TDSPShaper& K, Single V) {
  // The type is rounded and clamped before the comparison, so a value that ends on the same type
  // skips the Master calls and just stores the raw value: with FType at 50, a V of 70 clamps to 50
  // and changes FTypeValue alone.
  const SmallInt Type = static_cast<SmallInt>(std::clamp<Integer>(K.Round(V), 0, 50));
  if (Type == K.FType) {
    K.FTypeValue = V;
    return;
  }
  if (Master) Master->BeginUpdate();
  K.SetShapeType(V);
  if (Master) Master->EndUpdate();
}

void TKQShaper::Apply(TDSPControl& Kernel, Integer Input, Single V) {
  auto& K = static_cast<TDSPShaper&>(Kernel);
  if (Input == 1) K.SetShapeAmount(V);
  else if (Input == 2) SetShapeType(K, V);
}

Single TKQShaper::ClearedValue(Integer Input) const { return Input == 1 ? 0.5f : 0.0f; }

void TKQShaper::KernelCreated(Integer V) {
  // A new shaper starts as a cleared one: factor 0.5, type 0.
  if (TDSPControl* K = Kernels[V])
    for (Integer i = 1; i < InputCount && i <= 2; ++i) Apply(*K, i, ClearedValue(i));
}

TKQMultiShaper1::TKQMultiShaper1() {
  Name = Caption = "MultiShaper";
  HelpId = 1158;
  Description =
      "Shapes a signal , use this for distortion and fuzz effects , as well as tone adjustment";
  SetPortCounts(3, 1);
  SetPort(*Inputs[0], {"Input", "In", "Input signal to be shaped", 8, -128, 127, 0, 0.01f});
  SetPort(*Inputs[1], {"Shape Factor", "Shape", "Between 0 and 1", 8, 0, 1, 0.5f, 0.01f});
  SetPort(*Inputs[2], {"Shapetype", "Type", "", 38, 0, 50, 0, 1});
  // The range text repeats the clamp in SetShapeType and the port's limits above; all three must
  // change together.
  Inputs[2]->Description = std::string("Shape Type - Valid range is ") + "0" + ".." + "50";
  SetPortTexts(*Outputs[0], "MultiShaper Out", "Out", "Output is the shaped input signal");
}

void TKQMultiShaper1::CreateKernel(Integer V) { Kernels[V] = new TDSPMultiShaper1(); }

TDSPMultiShaper1* TKQMultiShaper1::ShaperKernel(Integer V) const {
  return KernelOf<TDSPMultiShaper1>(*this, V);
}

// ---- Reed and jet tables ------------------------------------------------------------------

namespace {
const TKQPortText kTableInput = {"Input", "In", "Reed Input - Normally noise", 8, -128, 127, 1, 1};
}

TKQReedTable::TKQReedTable() {
  Name = Caption = "Reed";
  Description = "Reed model (like the reed in a woodwind instrument)";
  SetPortCounts(3, 1);
  SetPort(*Inputs[0], kTableInput);
  SetPort(*Inputs[1], {"Size", "Size", "Initial size of reed tip opening", 8, -128, 127, 0, 0.1f});
  SetPort(*Inputs[2], {"Stiffness", "Stiff", "Reed Stiffness", 8, -128, 127, 0, 0.1f});
  SetPortTexts(*Outputs[0], "Output", "Out", "Reed Output");
}

void TKQReedTable::Apply(TDSPControl& Kernel, Integer Input, Single V) {
  auto& K = static_cast<TDSPSTK_ReedTabl&>(Kernel);
  if (Input == 1) K.SetOffset(V);
  else if (Input == 2) K.SetSlope(V);
}

// Size and stiffness both clear to 0.5, so a cleared reed differs from a new one, which still has
// its kernel's own curve.
Single TKQReedTable::ClearedValue(Integer) const { return 0.5f; }

TKQJetTable::TKQJetTable() {
  Name = Caption = "Jet";
  Description = "Jet model (like the \"Jet\" in a woodwind instrument)";
  SetPortCounts(2, 1);
  SetPort(*Inputs[0], kTableInput);
  SetPort(*Inputs[1], {"Saturate", "Saturate", "Saturation level", 8, -128, 127, 0, 0.1f});
  SetPortTexts(*Outputs[0], "Output", "Out", "Reed Output");
}

void TKQJetTable::Apply(TDSPControl& Kernel, Integer Input, Single V) {
  if (Input == 1) static_cast<TDSPSTK_JetTabl&>(Kernel).SetLimit(V);
}

Single TKQJetTable::ClearedValue(Integer) const { return 1.0f; }
