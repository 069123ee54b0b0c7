/*
 * Lets a processor hold an inner list of modules, with port modules inside it that stand for its
 * outer ports. A value arriving at an outer input is handed to the inner input of the same index
 * and spreads from there, and an inner output sends its value from the outer output of its index.
 * Searches for sources and consumers pass through the border in the same way, so they end at
 * modules beyond the port modules. All this rests on PortIndex, the two vectors of port modules
 * and the outer ports agreeing in order, which RebuildPorts restores after modules are added.
 * Names and mute states are copied across the border on notifications.
 */
#include "modular/custom/kqcustom.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>

#include "modular/kqlist.h"
#include "modular/kqmodulehelp.h"

namespace {

// Shared by all custom processors and null until a handler is set, so each use tests it first.
TKQCustomCommandHandler* CommandHandler = nullptr;

std::string Cut32(const std::string& S) { return S.substr(0, kPortNameMax); }

// The live link a pass-through port forwards: one link whose source output
// is enabled.
const TKQLink* LiveLink(const TKQIOPort* P, bool ExactlyOne) {
  // With ExactlyOne a port with two links gives null; without it, the first link stands for the
  // port.
  if (!P || P->Disabled || P->Links.empty() || (ExactlyOne && P->Links.size() != 1)) return nullptr;
  const TKQLink& L = P->Links[0];
  // The index is checked against the source's present outputs before it is used to look one up.
  if (!L.Module || L.OtherPort < 0 || L.OtherPort >= L.Module->OutputCount ||
      L.Module->Outputs[L.OtherPort]->Disabled)
    return nullptr;
  return &L;
}

// Resolve works on the copies S and O and may replace both. The caller's Module and OutputIndex
// are written only on success, so a failed search leaves them as they were.
template <class F>
bool ResolveThrough(const TKQLink* L, TKQBAse*& Module, Integer& OutputIndex, F&& Resolve) {
  if (!L) return false;
  TKQBAse* S = L->Module;
  Integer O = L->OtherPort;
  if (!Resolve(S, O) || !S) return false;
  Module = S;
  OutputIndex = O;
  return true;
}

}  // namespace

void SetCustomCommandHandler(TKQCustomCommandHandler* Handler) { CommandHandler = Handler; }
VORNA_REGISTER_HOOK("SetCustomCommandHandler", Program, CommandHandler != nullptr);

// ---- Port modules -------------------------------------------------------------------

TKQCustomIO::TKQCustomIO() {
  NodeStyle = 0;  // the small node
  SetPortCounts(1, 1);
}

void TKQCustomIO::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPControl(); }

// Hands the question on to whatever feeds this port module, so the answer is a module further up
// the chain and not the port module itself. Enabled is only ever raised here, as another consumer
// may already have set it.
bool TKQCustomIO::ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) {
  const bool Ok = ResolveThrough(FeedingLink(), Module, OutputIndex, [&](TKQBAse*& S, Integer& O) {
    return S->ResolveCriticalSource(S, O, Voices);
  });
  // A successful search implies a live link, and that link came from the feeding port, so the port
  // cannot be null here.
  if (Ok) FeedingPort()->LoopCandidate = 1;
  Enabled = Enabled || Ok;
  return Ok;
}

// Same walk as for the critical source, but without marking the port as a loop candidate.
bool TKQCustomIO::ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) {
  const bool Ok = ResolveThrough(FeedingLink(), Module, OutputIndex, [&](TKQBAse*& S, Integer& O) {
    return S->ResolveSource(S, O, Voices);
  });
  Enabled = Enabled || Ok;
  return Ok;
}

// Walks back against the signal flow until it meets Origin, which ends the walk round a feedback
// loop. The port is marked before that test, so the link that closes the loop is marked too.
void TKQCustomIO::MarkInputsCritical(TKQBAse* Origin) {
  const TKQLink* L = FeedingLink();
  if (!L) return;
  FeedingPort()->CriticalPath = 1;
  if (L->Module != Origin) L->Module->MarkInputsCritical(Origin);
}

void TKQCustomIO::GetValue(TKQValueRequest& R) {
  const TKQLink* L = FeedingLink();
  const TKQIOPort* P = L ? FeedingPort() : nullptr;
  if (!P || !P->ValueReader.Assigned()) {
    R.Value = 0;
    return;
  }
  // The request is copied because the source needs its own output index; the caller's index must
  // stay unchanged, and only the value is taken back.
  TKQValueRequest Q = R;
  Q.Index = L->OtherPort;
  P->ValueReader(Q);
  R.Value = Q.Value;
}

void TKQCustomIO::GetBlock(TKQBlockRequest& R) {
  const TKQLink* L = FeedingLink();
  const TKQIOPort* P = L ? FeedingPort() : nullptr;
  if (!P || !P->BlockReader.Assigned()) return ReadZeroBlock(R);
  // The copy carries the same buffer pointer, so the source writes straight into the caller's
  // buffer and nothing has to be copied back.
  TKQBlockRequest Q = R;
  Q.Index = L->OtherPort;
  P->BlockReader(Q);
}

TKQCustomInput::TKQCustomInput() {
  Name = "In";
  Caption = "I";
  HelpId = 1181;
  SetPortTexts(*Outputs[0], "In", "I");
  // The module's own input port is switched off, since its feed is the outer port found by
  // FeedingPort.
  Inputs[0]->Active = 0;
}

// An inner input is fed from outside: its feeding port is the enclosing processor's input at
// PortIndex. There is none until Renumber has set CustomProcessor.
TKQIOPort* TKQCustomInput::FeedingPort() {
  if (!CustomProcessor || PortIndex < 0 || PortIndex >= CustomProcessor->InputCount) return nullptr;
  return CustomProcessor->Inputs[PortIndex];
}

const TKQLink* TKQCustomInput::FeedingLink() { return Muted ? nullptr : LiveLink(FeedingPort(), false); }

// The value is passed on even if the voice has no kernel here.
void TKQCustomInput::InputChanged(TKQValueRequest& R) {
  if (R.Voice < VoiceCount && Kernels[R.Voice]) Kernels[R.Voice]->SetInput(R.Value);
  PropagateValue(R, 0);
}

// Has the enclosing processor copy the texts and mute state of this module to the outer input of
// the same index.
void TKQCustomInput::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  if (CustomProcessor) CustomProcessor->Notify(this, kqnInputFromInner, 0, nullptr, 0, PortIndex);
}

TKQCustomOutput::TKQCustomOutput() {
  Name = "Custom Processor Output";
  Caption = "O";
  HelpId = 1182;
  SetPortTexts(*Inputs[0], "Out", "O");
  Outputs[0]->Active = 0;
}

TKQIOPort* TKQCustomOutput::FeedingPort() { return InputCount > 0 ? Inputs[0] : nullptr; }

// Exactly one link: an output that mixes two sources is no plain relay.
const TKQLink* TKQCustomOutput::FeedingLink() { return Muted ? nullptr : LiveLink(FeedingPort(), true); }

void TKQCustomOutput::InputChanged(TKQValueRequest& R) {
  TKQBAse::InputChanged(R);
  // The value leaves the custom processor at the output of the same index.
  if (CustomProcessor) CustomProcessor->PropagateValue(R, PortIndex);
}

void TKQCustomOutput::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  if (CustomProcessor) CustomProcessor->Notify(this, kqnOutputFromInner, 0, nullptr, 0, PortIndex);
}

// The consumers of an inner output are those linked to the outer output. Each is asked in turn, so
// a link into another custom processor is followed to the modules inside it.
void TKQCustomOutput::CollectConsumers(Integer, std::vector<std::pair<TKQBAse*, Integer>>& Out) {
  if (!CustomProcessor || PortIndex < 0 || PortIndex >= CustomProcessor->OutputCount) return;
  for (const TKQLink& L : CustomProcessor->Outputs[PortIndex]->Links)
    if (L.Module) L.Module->CollectConsumers(L.OtherPort, Out);
}

// ---- The custom processor -------------------------------------------------------------

TCustomSignalProcessor::TCustomSignalProcessor() {
  CanMultiVoice = 1;
  CanSaveAs = 1;
  MultiVoice = 1;
  // The processor computes nothing itself; its outputs are read from the inner modules.
  UsesKernels = 0;
  Name = "CustomProcessor";
  Caption = "Custom";
  Description = "A signal processor that has it's own internal design . Can be saved for re-use .";
  HelpId = 1208;
  // The order of the two properties matters: PictureTransparent reads index 0 and PanelInParent
  // index 1.
  AddBoolProperty(*this, "Transparent", true,
                  "If the custom processor has a custom picture , this sets whether or not the "
                  "picture is drawn transparently");
  AddBoolProperty(*this, "InParent", true,
                  "Specifies whether or not to create the panel in the parent processor .");
  SetPortCounts(0, 0);
  // The list is made without master and parent, which AfterCreate fills in. The processor owns it
  // and deletes it in the destructor.
  InnerList = new TKQList(nullptr, nullptr);
  InnerList->EnclosingProcessor = this;
}

TCustomSignalProcessor::~TCustomSignalProcessor() {
  // The handler is told before the inner list is deleted, so the modules still exist while it lets
  // go of an open structure window.
  if (StructureWindowOpen && CommandHandler) CommandHandler->ProcessorGone(*this);
  delete InnerList;
  InnerList = nullptr;
}

const std::vector<TKQModuleCommand>& TCustomSignalProcessor::Commands() {
  static const std::vector<TKQModuleCommand> C = {
      {kCustomCommandStructure, "Structure", "View the design structure of this custom processor"},
      {kCustomCommandPanel, "Panel", "View the Controllers Panel of this custom processor"},
      {kCustomCommandLoadPicture, "Load Picture", "Load a picture for the custom processor"},
      {kCustomCommandSavePicture, "Save Picture", "Save the picture for the custom processor"},
      {kCustomCommandClearPicture, "Clear Picture",
       "Clear the picture for the custom processor , the default will be used instead"},
  };
  return C;
}

// A file name of nothing but spaces and control characters counts as no picture. The cast matters
// where char is signed: a byte such as 0xE4 would be negative there and be taken for a blank.
bool TCustomSignalProcessor::HasCustomPicture() const {
  return std::any_of(PictureFileName.begin(), PictureFileName.end(),
                     [](char C) { return static_cast<unsigned char>(C) > ' '; });
}

bool TCustomSignalProcessor::PictureTransparent() const { return PropBool(*this, 0); }
bool TCustomSignalProcessor::PanelInParent() const { return PropBool(*this, 1); }

void TCustomSignalProcessor::AfterCreate() {
  TSignalProcessor::AfterCreate();
  InnerList->Master = Master;
  InnerList->SetParent(List);
}

// The base class handles each notification first and its result is returned in every case. Codes
// ending in FromInner copy from port module to outer port, those ending in ToInner copy the other
// way. Index is a port index for these, but a command id for kqnCommand.
Integer TCustomSignalProcessor::Notify(TKQBAse* Sender, Integer Code, Single Value,
                                       std::string* Text, Integer Param, Integer Index) {
  const Integer Result = TSignalProcessor::Notify(Sender, Code, Value, Text, Param, Index);
  switch (Code) {
    case kqnInputAdded:
    case kqnOutputAdded:
    case kqnPortsChanged:
      RebuildPorts();
      break;
    case kqnInputFromInner:
      CopyInnerInputToPort(Index);
      break;
    case kqnOutputFromInner:
      CopyInnerOutputToPort(Index);
      break;
    case kqnInputToInner:
      CopyPortToInnerInput(Index);
      break;
    case kqnOutputToInner:
      CopyPortToInnerOutput(Index);
      break;
    case kqnCommand:
      RunCommand(Index);
      break;
    default:
      break;
  }
  return Result;
}

void TCustomSignalProcessor::InputChanged(TKQValueRequest& R) {
  TKQBAse::InputChanged(R);
  if (R.Index >= 0 && R.Index < static_cast<Integer>(InnerInputs.size())) {
    // The inner module gets a copy, so whatever happens to the request inside does not change the
    // caller's.
    TKQValueRequest Q = R;
    InnerInputs[static_cast<size_t>(R.Index)]->InputChanged(Q);
  }
}

bool TCustomSignalProcessor::ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex,
                                                   Integer Voices) {
  if (Muted || OutputIndex < 0 || OutputIndex >= OutputCount ||
      OutputIndex >= static_cast<Integer>(InnerOutputs.size()))
    return false;
  // M is both the module asked and the variable that receives the answer. The search starts at
  // output 0 of the port module, and the caller's arguments change only if it succeeds.
  TKQBAse* M = InnerOutputs[static_cast<size_t>(OutputIndex)];
  Integer O = 0;
  if (!M->ResolveCriticalSource(M, O, Voices) || !M) return false;
  Module = M;
  OutputIndex = O;
  Enabled = 1;
  return true;
}

bool TCustomSignalProcessor::ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer Voices) {
  if (Muted || OutputIndex < 0 || OutputIndex >= OutputCount ||
      OutputIndex >= static_cast<Integer>(InnerOutputs.size()))
    return false;
  TKQBAse* M = InnerOutputs[static_cast<size_t>(OutputIndex)];
  Integer O = 0;
  if (!M->ResolveSource(M, O, Voices) || !M) return false;
  Module = M;
  OutputIndex = O;
  Enabled = 1;
  return true;
}

TKQBAse* TCustomSignalProcessor::ResolveFeedbackSource(Integer InputIndex) {
  // A disabled processor or an index past the inputs is turned into -1, which InputProcessor
  // answers with null.
  return InputProcessor(Enabled && InputIndex < InputCount ? InputIndex : -1);
}

TKQBAse* TCustomSignalProcessor::InputProcessor(Integer InputIndex) {
  if (InputIndex < 0 || InputIndex >= static_cast<Integer>(InnerInputs.size())) return nullptr;
  return InnerInputs[static_cast<size_t>(InputIndex)];
}

void TCustomSignalProcessor::MarkInputsCritical(TKQBAse* Origin) {
  // The critical chain runs back through the outputs that lead to Origin.
  for (TKQCustomOutput* O : InnerOutputs) {
    // M and Index are scratch variables that ResolveSource overwrites with the module behind this
    // output. If one of two outputs leads to Origin and the other does not, only the first one's
    // chain is marked.
    TKQBAse* M = O;
    Integer Index = 0;
    if (O->ResolveSource(M, Index, 1) && M == Origin) O->MarkInputsCritical(Origin);
  }
}

void TCustomSignalProcessor::CollectConsumers(Integer InputIndex,
                                              std::vector<std::pair<TKQBAse*, Integer>>& Out) {
  TKQBAse* In = InputProcessor(InputIndex);
  if (!In || In->OutputCount < 1) return;
  for (const TKQLink& L : In->Outputs[0]->Links)
    if (L.Module) L.Module->CollectConsumers(L.OtherPort, Out);
}

// Nested custom processors count only if they show their panel in the parent, and they are
// searched by the same rule.
bool TCustomSignalProcessor::HasPanelControls() {
  for (TKQBAse* M : InnerList->Modules) {
    if (M->HasPanelControl) return true;
    if (auto* C = dynamic_cast<TCustomSignalProcessor*>(M); C && C->PanelInParent() && C->HasPanelControls())
      return true;
  }
  return false;
}

void TCustomSignalProcessor::GetValue(TKQValueRequest& R) {
  if (R.Index < 0 || R.Index >= static_cast<Integer>(InnerOutputs.size())) {
    R.Value = 0;
    return;
  }
  // The outer index can stay in the request, because the port module puts the index of its link's
  // source into its own copy.
  InnerOutputs[static_cast<size_t>(R.Index)]->GetValue(R);
}

void TCustomSignalProcessor::GetBlock(TKQBlockRequest& R) {
  if (R.Index < 0 || R.Index >= static_cast<Integer>(InnerOutputs.size())) return ReadZeroBlock(R);
  InnerOutputs[static_cast<size_t>(R.Index)]->GetBlock(R);
}

// Rebuilds the vector from the inner list, so PortIndex equals the position afterwards. Indexes 0,
// 2, 2 become 0, 1, 2, with the two equal ones in list order. Modules with an index outside the
// permitted range are left out and keep their old number.
template <class T>
void TCustomSignalProcessor::Renumber(std::vector<T*>& Into, Integer TypeId) {
  // Port modules keep their relative order and close the gaps; ties (a
  // module just made takes the current port count) keep list order.
  Into.clear();
  for (TKQBAse* M : InnerList->Modules)
    if (M->TypeId == TypeId)
      if (auto* IO = dynamic_cast<T*>(M); IO && IO->PortIndex >= 0 && IO->PortIndex <= kMaxCustomPortIndex)
        Into.push_back(IO);
  std::stable_sort(Into.begin(), Into.end(), [](T* A, T* B) { return A->PortIndex < B->PortIndex; });
  for (size_t k = 0; k < Into.size(); ++k) {
    Into[k]->PortIndex = static_cast<Integer>(k);
    Into[k]->CustomProcessor = this;
  }
}

void TCustomSignalProcessor::RenumberInnerInputs() { Renumber(InnerInputs, kTypeCustomInput); }
void TCustomSignalProcessor::RenumberInnerOutputs() { Renumber(InnerOutputs, kTypeCustomOutput); }

// Renumbering comes first, because each new port takes its texts from the module at the position
// equal to the present count. With two ports and three inner inputs, the loop runs once and reads
// module 2.
void TCustomSignalProcessor::RebuildPorts() {
  RenumberInnerInputs();
  RenumberInnerOutputs();
  // Ports are only added here; stored ports keep their texts.
  while (InputCount < static_cast<Integer>(InnerInputs.size())) {
    const TKQCustomInput* M = InnerInputs[static_cast<size_t>(InputCount)];
    TKQIOPort* P = NewInputPort();
    P->Name = Cut32(M->Name);
    P->ShortName = Cut32(M->Caption);
    P->Description = M->Description;
    Inputs.push_back(P);
    // The count has to grow along with the vector: it is both the loop condition and the index of
    // the next module.
    ++InputCount;
  }
  while (OutputCount < static_cast<Integer>(InnerOutputs.size())) {
    const TKQCustomOutput* M = InnerOutputs[static_cast<size_t>(OutputCount)];
    TKQIOPort* P = NewOutputPort();
    P->Name = Cut32(M->Name);
    P->ShortName = Cut32(M->Caption);
    P->Description = M->Description;
    Outputs.push_back(P);
    ++OutputCount;
  }
}

// Surplus ports are removed here, as RebuildPorts only adds them.
void TCustomSignalProcessor::PortModuleDeleted(TKQCustomIO& Module) {
  if (Module.TypeId == kTypeCustomInput)
    DeleteInput(Module.PortIndex);
  else if (Module.PortIndex >= 0 && Module.PortIndex < OutputCount)
    DeleteOutput(Module.PortIndex);
}

namespace {

// The port module of that index and its outer port, when both exist.
template <class T>
bool PortPair(std::vector<T*>& Inner, std::vector<TKQIOPort*>& Ports, Integer Count, Integer Index,
              T*& Module, TKQIOPort*& Port) {
  // Both limits are tested because stored ports and inner modules can differ in number. Module and
  // Port are set only when the result is true, and the callers, whose pointers start
  // uninitialised, use them only then.
  if (Index < 0 || Index >= Count || Index >= static_cast<Integer>(Inner.size())) return false;
  Module = Inner[static_cast<size_t>(Index)];
  Port = Ports[static_cast<size_t>(Index)];
  return true;
}

// Muting a port module disables its outer port, and LiveLink then finds no source through it. The
// names are cut to the length a port may have.
void ModuleToPort(const TKQBAse& M, TKQIOPort& P) {
  P.Description = M.Description;
  P.ShortName = Cut32(M.Caption);
  P.Name = Cut32(M.Name);
  P.Disabled = M.Muted;
}

// The reverse copy needs no cut, and a disabled port mutes its module.
void PortToModule(const TKQIOPort& P, TKQBAse& M) {
  M.Description = P.Description;
  M.Caption = P.ShortName;
  M.Name = P.Name;
  M.Muted = P.Disabled;
}

}  // namespace

void TCustomSignalProcessor::CopyInnerInputToPort(Integer Index) {
  TKQCustomInput* M;
  TKQIOPort* P;
  if (PortPair(InnerInputs, Inputs, InputCount, Index, M, P)) ModuleToPort(*M, *P);
}

void TCustomSignalProcessor::CopyInnerOutputToPort(Integer Index) {
  TKQCustomOutput* M;
  TKQIOPort* P;
  if (PortPair(InnerOutputs, Outputs, OutputCount, Index, M, P)) ModuleToPort(*M, *P);
}

void TCustomSignalProcessor::CopyPortToInnerInput(Integer Index) {
  TKQCustomInput* M;
  TKQIOPort* P;
  if (PortPair(InnerInputs, Inputs, InputCount, Index, M, P)) PortToModule(*P, *M);
}

void TCustomSignalProcessor::CopyPortToInnerOutput(Integer Index) {
  TKQCustomOutput* M;
  TKQIOPort* P;
  if (PortPair(InnerOutputs, Outputs, OutputCount, Index, M, P)) PortToModule(*P, *M);
}

void TCustomSignalProcessor::RunCommand(Integer Id) {
  switch (Id) {
    case kCustomCommandStructure:
      if (CommandHandler) CommandHandler->ShowStructure(*this);
      break;
    case kCustomCommandPanel:
      if (CommandHandler) CommandHandler->ShowPanel(*this);
      break;
    case kCustomCommandLoadPicture:
      if (CommandHandler) CommandHandler->LoadPicture(*this);
      break;
    case kCustomCommandSavePicture:
      // Saving also needs a picture to exist, while the other commands for the handler need only
      // the handler.
      if (CommandHandler && HasCustomPicture()) CommandHandler->SavePicture(*this);
      break;
    case kCustomCommandClearPicture:
      // The file name must be cleared along with the picture, since HasCustomPicture judges by the
      // name alone. The notification after it falls to the default case in Notify, so it does not
      // lead back here.
      Picture.clear();
      PictureFileName.clear();
      Notify(this, kqnRefreshNode, 0, nullptr, 0, 0);
      break;
    default:
      break;
  }
}
