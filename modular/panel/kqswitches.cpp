/*
 * Implements the plain switch and the multi-switch, which choose a group of inputs by "Switch
 * Index". While Routes() holds, a switch is transparent: source lookup, critical marking, consumer
 * search and reads are passed along the selected input's link. With "Process All" on, a
 * multi-switch uses the base class lookups instead and works through one kernel per voice. Inputs
 * lie position by position, each with one input per section, and several methods here depend on
 * that layout. Property edits end in RepairPorts, which fits ports and index to the counts, and a
 * change of position while routing asks the master for a compile.
 */
#include "modular/panel/kqswitches.h"

#include <algorithm>

#include "dsp/base/constblocks.h"
#include "dsp/utility/utilityblocks.h"
#include "modular/kqcontrols.h"
#include "modular/kqmaster.h"
#include "modular/kqmodulehelp.h"
#include "modular/panel/kqpanelhelp.h"

namespace {

constexpr const char* kInputCountHint =
    "Number of inputs to create for the switch control . You may set as many as you need .";

// The two extra properties of a multi-switch shift the ones after them: "In Presets" is at index 2
// in a plain switch and at 3 in a multi-switch. Look properties up by name, or ask
// SizePropertyIndex() as ConvertOldDesign does.
void AddSwitchProperties(TKQBAse& M, bool Multi) {
  AddIntProperty(M, "Input Count", 2, kInputCountHint);
  if (Multi)
    AddIntProperty(M, "Section Count", 1,
                   "Number of sections to create for each input . You may set as many as you need .");
  AddChoiceProperty(M, "Control Type", kChoiceControlStyle, 4, "Type of control to create in panels");
  AddBoolProperty(M, "In Presets", true, kInPresetsHintControl);
  AddIntProperty(M, "Midi Number", 0, "Midi controller number to assign to the switch");
  AddChoiceProperty(M, "Midi Type", kChoiceMidiType, 20, "Type of midi controller to use");
  AddIntProperty(M, "Switch Index", 0,
                 "Current switch index of the switch . Determines which input to use .");
  AddIntProperty(M, "Control Order", 0, "Order of controller in parameter list dialogs");
  if (Multi)
    AddBoolProperty(M, "Process All", false, "If this is true , then all the inputs will be processed");
  AddBoolProperty(M, "Show Caption", true, "Turns caption display on/off");
  AddBoolProperty(M, "Show Value", true, "Turns value display on/off");
}

// Two inputs match the default "Input Count" of 2. The short names "On" and "Off" are also what
// FormatControlValue shows as the switch's value.
void SetupPorts(TKQBAse& M, const char* OutShort) {
  M.SetPortCounts(2, 1);
  SetPortTexts(*M.Inputs[0], "In", "On");
  SetPortTexts(*M.Inputs[1], "In", "Off");
  SetPortTexts(*M.Outputs[0], "Output", OutShort);
}

// A live link at an input: linked, the input and the source output enabled.
const TKQLink* LiveLink(const TKQIOPort* P) {
  // Only the first link of an input counts. The pointer returned leads into the port's own list,
  // so it must not be kept across a change of links.
  if (!P || P->Disabled || P->Links.empty()) return nullptr;
  const TKQLink& L = P->Links[0];
  if (!L.Module || L.OtherPort < 0 || L.OtherPort >= L.Module->OutputCount) return nullptr;
  return &L;
}

}  // namespace

// ---- Base -----------------------------------------------------------------------------

TKQSwitchBase::TKQSwitchBase() {
  UsesKernels = 1;
  BaseBrush.Color = 0;
  BaseGradientStyle = kqfdNone;
  TopBrush.Color = 255;
  TopGradientStyle = kqfdRCMix;
  BaseShape = TopShape = kqstRectangle;
  BaseOffset = 3;
  ThumbScale = 50;
  TopOffset = 4;
  ShadowX = 2;
  ShadowY = 2;
}

Integer TKQSwitchBase::SwitchIndex() { return static_cast<Integer>(PropValue("Switch Index", 0)); }
Integer TKQSwitchBase::Positions() { return static_cast<Integer>(PropValue("Input Count", 2)); }

// The control value is the switch index itself, counted from zero, so four positions give a range
// of 0 to 3 in steps of 1.
Single TKQSwitchBase::GetMaximum() { return static_cast<Single>(Positions() - 1); }
Single TKQSwitchBase::GetMinimum() { return 0; }
Single TKQSwitchBase::GetControlValue() { return static_cast<Single>(SwitchIndex()); }
Single TKQSwitchBase::GetIncrement() { return 1; }

// With 3 sections, position 2 and output 1 lead to input 2 * 3 + 1 = 7. The result is not checked
// here; callers compare it with InputCount.
Integer TKQSwitchBase::SelectedInput(Integer Output) {
  return SwitchIndex() * Sections() + Output;
}

// Common part of both source lookups: finds the selected input's link and lets Resolve continue
// upstream from there. It works on the copies S and O, so the caller's Module and OutputIndex
// change only on success. SourceFound is cleared first and therefore stays 0 after any early
// return.
template <class F>
bool TKQSwitchBase::ResolveSelected(TKQBAse*& Module, Integer& OutputIndex, Integer Voices,
                                    F&& Resolve) {
  SourceFound = 0;
  if (Muted || OutputIndex < 0 || OutputIndex >= std::max<Integer>(Sections(), 1)) return false;
  const Integer i = SelectedInput(OutputIndex);
  // A request for more voices than the switch has is refused; a voice count of 0 is treated as 1.
  if (i < 0 || i >= InputCount || Voices > std::max<Integer>(VoiceCount, 1)) return false;
  TKQIOPort* In = Inputs[i];
  const TKQLink* L = LiveLink(In);
  if (!L) return false;
  TKQBAse* S = L->Module;
  Integer O = L->OtherPort;
  if (!Resolve(S, O) || !S) return false;
  In->LoopCandidate = 1;
  Module = S;
  OutputIndex = O;
  Enabled = 1;
  SourceFound = 1;
  return true;
}

bool TKQSwitchBase::ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) {
  if (!Routes()) return TKQGuiControl::ResolveCriticalSource(Module, OutputIndex, Voices);
  return ResolveSelected(Module, OutputIndex, Voices, [&](TKQBAse*& S, Integer& O) {
    // S is passed by reference, so the module asked may replace it with one further upstream. That
    // is how a chain of switches ends at the module behind them.
    return S->ResolveCriticalSource(S, O, Voices);
  });
}

bool TKQSwitchBase::ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) {
  if (!Routes()) return TKQGuiControl::ResolveSource(Module, OutputIndex, Voices);
  return ResolveSelected(Module, OutputIndex, Voices, [&](TKQBAse*& S, Integer& O) {
    return S->ResolveSource(S, O, Voices);
  });
}

// Follows just the selected input of each section, so this walk does not mark the branches that
// are switched off. A section without a live link is skipped and the others go on.
void TKQSwitchBase::MarkInputsCritical(TKQBAse* Origin) {
  if (!Routes()) return;
  for (Integer o = 0; o < Sections(); ++o) {
    const Integer i = SelectedInput(o);
    if (i < 0 || i >= InputCount) continue;
    const TKQLink* L = LiveLink(Inputs[i]);
    if (!L) continue;
    Inputs[i]->CriticalPath = 1;
    // A module met again ends the walk.
    if (L->Module != Origin && L->Module != this) L->Module->MarkInputsCritical(Origin);
  }
}

// Runs SelectedInput backwards to find the output an input reaches. With 3 sections at position 2,
// input 7 gives 7 - 6 = 1, so the consumers of output 1 are collected. Input 4 gives -2, is not
// selected and adds nothing.
void TKQSwitchBase::CollectConsumers(Integer InputIndex,
                                     std::vector<std::pair<TKQBAse*, Integer>>& Out) {
  if (!Routes()) return TKQGuiControl::CollectConsumers(InputIndex, Out);
  const Integer S = std::max<Integer>(Sections(), 1);
  const Integer o = InputIndex - SwitchIndex() * S;
  if (o < 0 || o >= S || o >= OutputCount) return;
  for (const TKQLink& L : Outputs[o]->Links)
    if (L.Module && L.Module != this) L.Module->CollectConsumers(L.OtherPort, Out);
}

// Index names an output on the way in and is translated to the selected input; a negative one
// counts as 0. Without a live link or a reader, the value stored in the port is returned, and 0 if
// the position has no port.
void TKQSwitchBase::GetValue(TKQValueRequest& R) {
  if (!Routes()) return TKQGuiControl::GetValue(R);
  const Integer i = SelectedInput(std::max<Integer>(R.Index, 0));
  const TKQLink* L = i < InputCount ? LiveLink(Inputs[i]) : nullptr;
  if (!L || !Inputs[i]->ValueReader.Assigned()) {
    R.Value = i < InputCount ? Inputs[i]->Value : 0;
    return;
  }
  // The question goes out on a copy because its Index must name the source's output. Only Value is
  // taken back, so the caller's request keeps its own Index.
  TKQValueRequest Q = R;
  Q.Index = L->OtherPort;
  Inputs[i]->ValueReader(Q);
  R.Value = Q.Value;
}

// Takes the same path as GetValue, but an input without a source gives a zero block instead of the
// port's stored value.
void TKQSwitchBase::GetBlock(TKQBlockRequest& R) {
  if (!Routes()) return TKQGuiControl::GetBlock(R);
  const Integer i = SelectedInput(std::max<Integer>(R.Index, 0));
  const TKQLink* L = i < InputCount ? LiveLink(Inputs[i]) : nullptr;
  if (!L || !Inputs[i]->BlockReader.Assigned()) return ReadZeroBlock(R);
  TKQBlockRequest Q = R;
  Q.Index = L->OtherPort;
  Inputs[i]->BlockReader(Q);
}

// The text is the short name of the input with that number, so a new plain switch shows "On" at 0
// and "Off" at 1. Numbers without a port show "Unknown".
bool TKQSwitchBase::FormatControlValue(Single X, std::string& Text) {
  const Integer i = DSPRoundEven(X);
  Text = i >= 0 && i < InputCount ? Inputs[i]->ShortName : "Unknown";
  return true;
}

Integer TKQSwitchBase::Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text,
                              Integer Param, Integer Index) {
  if (Code == kqnSwitchChanged) {
    // The compile is asked for, not run: this may come from a MIDI or
    // sequencer thread. The GUI thread's service compiles and swaps it in.
    if (Routes() && Master) Master->SwitchChanged();
    return 1;
  }
  return TKQGuiControl::Notify(Sender, Code, Value, Text, Param, Index);
}

void TKQSwitchBase::PropertiesChanged() {
  TKQGuiControl::PropertiesChanged();
  // Each kind of switch brings its own RepairPorts, so the base class only hands it on, after the
  // general property handling is done.
  ApplyRepairs(static_cast<void (TKQGuiControl::*)()>(&TKQSwitchBase::RepairPorts));
}

// InputCount mirrors the size of Inputs and is refreshed with each port added; the loops that call
// this end on that count.
void TKQSwitchBase::AppendInput(const char* Name, const char* ShortName) {
  TKQIOPort* P = NewInputPort();
  SetPort(*P, {Name, ShortName, "", 8, -32768, 32767, 0, 0.1f});
  Inputs.push_back(P);
  InputCount = static_cast<SmallInt>(Inputs.size());
}

// Removes from the end, so the remaining inputs keep their numbers and links. The loop relies on
// DeleteInput to lower InputCount.
void TKQSwitchBase::TrimInputs(Integer Count) {
  while (InputCount > Count) DeleteInput(InputCount - 1);
}

// Has to run after the input count was repaired, because Positions() reads it: index 5 with 3
// positions left becomes 2. The inner max keeps the upper bound at 0 or above, since std::clamp is
// undefined when the bounds cross.
void TKQSwitchBase::ClampSwitchIndex() {
  if (TSignalProcessorProperty* P = Prop("Switch Index"))
    P->IntValue = std::clamp<Integer>(P->IntValue, 0, std::max<Integer>(Positions() - 1, 0));
}

bool TKQSwitchBase::ConvertOldDesign() {
  if (TSignalProcessorProperty* P = Prop("Control Type")) P->IntValue = 4;
  // This slot holds the size choice in an old design and is read before the end of the method
  // reuses it. A missing slot counts as size 1.
  const size_t At = static_cast<size_t>(SizePropertyIndex());
  const Integer Size = At < Properties.size() ? std::clamp<Integer>(Properties[At].IntValue, 0, 2) : 1;
  static constexpr Integer Row[3] = {12, 18, 26}, W[3] = {42, 45, 50};
  // Each position gets one row, so 3 positions at size 1 make a control 54 high and 45 wide.
  ControlHeight = std::max<Integer>(Positions(), 0) * Row[Size];
  ControlWidth = W[Size];
  MoveBy(0, 12);
  ThumbScale = 36;
  TopOffset = 0;
  // The size slot is turned into the preset flag in place, which leaves the index of the later
  // properties unchanged.
  if (At < Properties.size()) {
    TSignalProcessorProperty& P = Properties[At];
    P.Name.Assign("In Presets");
    P.Hint.Assign(kInPresetsHintControl);
    P.Kind = kPropertyBoolean;
    P.BoolValue = 1;
  }
  return true;
}

// ---- Switch ---------------------------------------------------------------------------

TKQSwitch::TKQSwitch() {
  PanelIdentity(*this, "Switch Control", "Switch", 1164,
                "Switches signals present at the inputs . All of the inputs must be connected . If "
                "the switch is set to a disconnected input , the switch will not evaluate , and the "
                "output will be undetermined .");
  // Must follow PanelIdentity, which switches the voice LED off.
  ShowVoiceLed = 1;
  // Overrides the 1 set by the base constructor, since a plain switch passes signals on and
  // creates no kernel of its own.
  UsesKernels = 0;
  SetupPorts(*this, "O");
  AddSwitchProperties(*this, false);
}

void TKQSwitch::InputChanged(TKQValueRequest& R) {
  TKQGuiControl::InputChanged(R);
  // Only the selected input's values leave the switch.
  if (R.Voice < std::max<Integer>(VoiceCount, 1) && R.Index == SelectedInput(0)) {
    // Sends a copy, so the caller's request is not altered by passing it on.
    TKQValueRequest Q = R;
    PropagateValue(Q, 0);
  }
}

// Does nothing on purpose of the override: an input asked to clear keeps its last value, which
// GetValue returns when there is no live link.
void TKQSwitch::ClearInputValue(Integer) {}

// The order matters: first the count is brought into 2 to 1024, then the ports are fitted to it,
// and last the index is clamped to the positions left. A stored count of 0 gives two inputs.
void TKQSwitch::RepairPorts() {
  TSignalProcessorProperty* Count = Prop("Input Count");
  if (!Count) return;
  if (Count->IntValue < 2) Count->IntValue = 2;
  // The count comes from a file or the property editor: keep it to what a
  // stored design can hold.
  Count->IntValue = std::min<Integer>(Count->IntValue, 1024);
  TrimInputs(Count->IntValue);
  while (InputCount < Count->IntValue) AppendInput("Input", "I");
  ClampSwitchIndex();
}

// ---- Multi-switch ---------------------------------------------------------------------

TKQMultiSwitch::TKQMultiSwitch() {
  PanelIdentity(*this, "Multi-Switch", "MSwitch", 1162,
                "Multiswitch object - Each switch position can have multiple sections .");
  ShowVoiceLed = 1;
  SetupPorts(*this, "Out");
  AddSwitchProperties(*this, true);
}

// Never below 1, because input numbers are multiplied by this and an output needs at least one
// section.
Integer TKQMultiSwitch::Sections() {
  return std::max<Integer>(static_cast<Integer>(PropValue("Section Count", 1)), 1);
}

bool TKQMultiSwitch::Routes() { return PropValue("Process All", 0) == 0; }

void TKQMultiSwitch::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPMultiSwitch(); }

// A kernel must be given its size and position before it can process, and each voice gets the same
// ones. Slots without a kernel are skipped.
void TKQMultiSwitch::KernelsCreated() {
  for (Integer v = 0; v < VoiceCount; ++v)
    if (auto* K = static_cast<TDSPMultiSwitch*>(Kernels[v])) {
      K->SetSize(static_cast<SmallInt>(Positions()), static_cast<SmallInt>(Sections()));
      K->FPosition = static_cast<SmallInt>(SwitchIndex());
    }
}

// Updates the kernel of the voice that changed, then lets EvaluateStatic send the outputs of all
// voices.
void TKQMultiSwitch::InputChanged(TKQValueRequest& R) {
  TKQGuiControl::InputChanged(R);
  if (R.Voice < VoiceCount && Kernels[R.Voice]) Kernels[R.Voice]->ProcessInputSample();
  EvaluateStatic();
}

// Sends the outputs as single values while the module is not on the critical path. The position is
// written again each time, because KernelsCreated set it only once and the index may have moved
// since.
void TKQMultiSwitch::EvaluateStatic() {
  if (Critical) return;
  for (Integer v = 0; v < VoiceCount; ++v) {
    auto* K = static_cast<TDSPMultiSwitch*>(Kernels[v]);
    if (!K) continue;
    K->FPosition = static_cast<SmallInt>(SwitchIndex());
    K->ProcessInputBlock();
    for (Integer o = 0; o < OutputCount && o < K->FOutputCount; ++o) {
      Request.Voice = static_cast<Byte>(v);
      // The first sample of the block stands for the whole static value.
      Request.Value = K->FSwitchOutputs[static_cast<size_t>(o)][0];
      PropagateValue(Request, o);
    }
  }
}

bool TKQMultiSwitch::GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) {
  Address = nullptr;
  // A monophonic switch has one kernel, so each voice is answered from voice 0.
  const Integer V = Polyphonic ? Voice : 0;
  if (V < 0 || V >= VoiceCount || !Kernels[V]) return false;
  auto* K = static_cast<TDSPMultiSwitch*>(Kernels[V]);
  if (OutputIndex < 0 || OutputIndex >= K->FOutputCount) return false;
  Address = K->FSwitchOutputs[static_cast<size_t>(OutputIndex)];
  return true;
}

void TKQMultiSwitch::SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) {
  if (Voice < 0 || Voice > kMaxModuleVoices || !Kernels[Voice]) return;
  auto* K = static_cast<TDSPMultiSwitch*>(Kernels[Voice]);
  const Integer S = K->FOutputCount;
  if (S < 1 || InputIndex < 0 || InputIndex / S >= K->FPositionCount) return;
  // Splits the input number the way SelectedInput builds it: with 3 sections, input 7 is position
  // 2, section 1. A null address is replaced by ZeroBlock, so the kernel has a block to read at
  // unconnected inputs.
  K->SwitchInput(InputIndex / S, InputIndex % S) = Address ? Address : ZeroBlock;
}

void TKQMultiSwitch::RepairPorts() {
  TSignalProcessorProperty *Count = Prop("Input Count"), *SectionsP = Prop("Section Count");
  if (!Count || !SectionsP) return;
  const Integer OldIns = InputCount, OldOuts = OutputCount;
  if (Count->IntValue < 2) Count->IntValue = 2;
  if (SectionsP->IntValue <= 0) SectionsP->IntValue = 1;
  // Keep the port total to what a stored design can hold.
  SectionsP->IntValue = std::min<Integer>(SectionsP->IntValue, 1024);
  // Sections are limited first because this limit divides by them: 8 sections allow at most 128
  // positions. The floor of 2 positions wins when there are very many sections.
  Count->IntValue = std::min<Integer>(Count->IntValue, std::max<Integer>(1024 / SectionsP->IntValue, 2));
  const Integer Ins = Count->IntValue * SectionsP->IntValue;
  // Ports are added and removed only at the end, so links stay with their input number. Changing
  // the section count regroups them: input 2 is position 1, section 0 with 2 sections, but
  // position 0, section 2 with 3.
  TrimInputs(Ins);
  while (InputCount < Ins) AppendInput("", "In");
  while (OutputCount > SectionsP->IntValue) DeleteOutput(OutputCount - 1);
  while (OutputCount < SectionsP->IntValue) {
    TKQIOPort* P = NewOutputPort();
    // Numbered from the output's place in the list, so the second output is "O2"; the first keeps
    // the "Out" given by SetupPorts.
    const std::string Short = "O" + std::to_string(OutputCount + 1);
    SetPort(*P, {"", Short.c_str(), "", 8, -32768, 32767, 0, 0.1f});
    Outputs.push_back(P);
    OutputCount = static_cast<SmallInt>(Outputs.size());
  }
  ClampSwitchIndex();
  // Kernels of another size are remade with the next compile's voice count.
  if (InputCount != OldIns || OutputCount != OldOuts) {
    // The old kernels are sized for the previous ports and must not meet the new numbering. A
    // VoiceCount of 0 makes the voice loops here pass over the freed kernels until new ones exist.
    FreeKernels();
    VoiceCount = 0;
  }
}
