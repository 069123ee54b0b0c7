/*
 * Gives modules their default behaviour: port ownership, two-sided connections, liveness tests,
 * and the handling of notifications that prepare a design for running. A connection is stored
 * twice, as a link in the input port and one in the source's output port, while the input also
 * holds readers bound to the source. Values are pulled through those readers, or pushed along
 * event links to the targets' InputChanged. Compiling depends on order: kqnResetCompile wipes the
 * previous results, and kqnPrepareRun later wires the kernels. Many methods are neutral defaults
 * that produce silence, zero or false.
 */
#include "modular/kqbase.h"

#include <algorithm>
#include <cstring>

namespace {

// LinkCount duplicates the size of Links, so code that adds or erases links has to call this
// afterwards or the two disagree.
void SyncCount(TKQIOPort& P) { P.LinkCount = static_cast<SmallInt>(P.Links.size()); }

// Removes the first link to (Module, OtherPort); false when there is none.
bool RemoveLink(TKQIOPort& P, TKQBAse* Module, Integer OtherPort) {
  auto It = std::find_if(P.Links.begin(), P.Links.end(), [&](const TKQLink& L) {
    return L.Module == Module && L.OtherPort == OtherPort;
  });
  if (It == P.Links.end()) return false;
  P.Links.erase(It);
  SyncCount(P);
  return true;
}

}  // namespace

// An assigned Routine wins over the module's member routine. A step with neither does nothing, so
// a default-constructed step can be run.
void TRTProcStep::Run() const {
  if (Routine.Assigned())
    Routine();
  else if (Module && ModuleRoutine)
    (Module->*ModuleRoutine)();
}

TKQBAse::TKQBAse() = default;

TKQBAse::~TKQBAse() {
  if (NodeControl) {
    // The pointer is cleared before the call, so whatever ModuleGone does, this module no longer
    // refers to the node.
    TKQNodeView* Node = NodeControl;
    NodeControl = nullptr;
    Node->ModuleGone();
  }
  // Peers must not keep links to a module that is gone.
  DisconnectAll();
  ClearEventLinks();
  // Ports are deleted after the links are undone, because DisconnectAll walks these ports and
  // FreePorts itself tells no peer.
  FreePorts();
  FreeOutputBuffers();
}

void TKQBAse::GetLastValue(TKQValueRequest& R) { R.Value = 0; }

// Pulls the inputs up to date for the requested voice and leaves R.Value as it came. An input with
// exactly one link is read from its source, an unlinked one becomes 0, and one with several links
// keeps the value it had.
void TKQBAse::GetValue(TKQValueRequest& R) {
  for (TKQIOPort* In : Inputs) {
    if (In->Links.size() == 1 && In->ValueReader.Assigned()) {
      TKQValueRequest Q;
      Q.Voice = R.Voice;
      // The request's index names an output of the source here, not an input of this module.
      Q.Index = In->Links[0].OtherPort;
      In->ValueReader(Q);
      In->Value = Q.Value;
    } else if (In->Links.empty()) {
      In->Value = 0;
    }
  }
}

void TKQBAse::NoValue(TKQValueRequest&) {}

void TKQBAse::GetBlock(TKQBlockRequest& R) { ReadZeroBlock(R); }

void TKQBAse::GetBlockWithFeedback(TKQBlockRequest& R) { ReadZeroBlock(R); }

// Also the block reader of unconnected ports, so a consumer gets silence without testing for a
// link. A null buffer or a block size of zero bytes is left alone.
void TKQBAse::ReadZeroBlock(TKQBlockRequest& R) {
  if (R.Buffer && FBlockBytes > 0) std::memset(R.Buffer, 0, FBlockBytes);
}

void TKQBAse::ReadZeroValue(TKQValueRequest& R) { R.Value = 0; }

bool TKQBAse::GetOutputAddress(Single*& Address, Integer, Integer) {
  Address = nullptr;
  return false;
}

void TKQBAse::SetKernelInput(Single*, Integer, Integer) {}

bool TKQBAse::GetRunStep(TRTProcStep&, Integer) { return false; }

bool TKQBAse::GetLoopStep(TRTProcStep&, Integer) { return false; }

void TKQBAse::SampleRateChanged(Integer, Byte) {}

// Returns 1 for every code, including those it ignores. The meaning of Index depends on the code:
// a voice count, a flag, or nothing.
Integer TKQBAse::Notify(TKQBAse*, Integer Code, Single, std::string*, Integer,
                        Integer Index) {
  switch (Code) {
    case kqnDeleted:
      DisconnectAll();
      break;
    case kqnSetVoiceCount:
      // Only the low byte counts, and SetVoiceCount then clamps it: 259 arrives as 3, and -1 as
      // 255 before the clamp.
      SetVoiceCount(Index & 0xFF);
      break;
    case kqnClearVisiting:
      Visiting = 0;
      break;
    case kqnRefreshInput:
      HasActiveInput(0);
      break;
    case kqnClearDeadInputs:
      ClearDeadInputs();
      break;
    case kqnCollectEventLinks:
      CollectEventLinks();
      break;
    case kqnFindFeedback:
      FindFeedbackConnections(0);
      break;
    case kqnEvaluateStatic:
      EvaluateStatic();
      break;
    case kqnResetVoiceTicks:
      ResetKernelTicks();
      break;
    case kqnPrepareRun:
      WireKernelInputs();
      SelectKernelRoutines();
      PassCount = 0;
      PassResult = 0;
      // Visiting is cleared on both sides of the loop marking, so the walk starts unmarked and
      // leaves no mark behind for the next one.
      Visiting = 0;
      SizeVisitTables();
      if (OnCycle) MarkLoopInputs(Processor(), 0);
      Visiting = 0;
      break;
    case kqnResetCompile:
      Polyphonic = 0;
      PolyCycle = 0;
      RunOrder = -1;
      LoopIndex = -1;
      // The hook runs midway: the run order and polyphony are already reset, but OnCycle, the port
      // marks and the steps still hold the previous compile's results.
      BeforeCompile();
      OnCycle = 0;
      LoopReentered = 0;
      ClearPortMarks();
      Steps.clear();
      PassCount = 0;
      PassResult = 0;
      Visiting = 0;
      FeedbackState = 0;
      SizeVisitTables();
      Enabled = 0;
      FeedbackEntryCount = 0;
      break;
    case kqnSetFeedbackAsBuffer:
      FeedbackAsBuffer = static_cast<Byte>(Index);
      break;
    case kqnSetFeedbackUndenormalization:
      FeedbackUndenormalization = static_cast<Byte>(Index);
      break;
    default:
      break;
  }
  return 1;
}

// Pushes a value to the targets linked to this output. Each target gets its own copy of the
// request with Index changed from the output number to its input number, so R stays intact for the
// next link.
void TKQBAse::PropagateValue(TKQValueRequest& R, Integer OutputIndex) {
  for (const TKQEventLink& L : EventLinks) {
    if (L.Output != OutputIndex || !L.Target) continue;
    TKQValueRequest Q = R;
    Q.Index = L.Input;
    L.Target->InputChanged(Q);
  }
}

void TKQBAse::InputChanged(TKQValueRequest& R) {
  if (R.Index >= 0 && R.Index < InputCount) Inputs[R.Index]->Value = R.Value;
}

Integer TKQBAse::IndexOfProperty(const std::string&) { return -1; }

bool TKQBAse::FeedsVoiceCombiner() { return false; }

bool TKQBAse::FindFeedbackConnections(Integer) { return false; }


// Replaces all ports with fresh unlinked ones, even when the counts stay the same. Negative counts
// are taken as 0.
void TKQBAse::SetPortCounts(Integer NewInputs, Integer NewOutputs) {
  FreePorts();
  InputCount = static_cast<SmallInt>(std::max(0, NewInputs));
  OutputCount = static_cast<SmallInt>(std::max(0, NewOutputs));
  CreatePorts();
}

void TKQBAse::AfterCreate() {}

// The counts drop to 0 along with the arrays, since range checks elsewhere test the counts before
// indexing.
void TKQBAse::FreePorts() {
  for (TKQIOPort* P : Inputs) delete P;
  for (TKQIOPort* P : Outputs) delete P;
  Inputs.clear();
  Outputs.clear();
  InputCount = 0;
  OutputCount = 0;
}

bool TKQBAse::RunSteps() {
  for (const TRTProcStep& S : Steps) S.Run();
  return false;
}

TKQBAse* TKQBAse::Processor() { return this; }

// A new port reads zeros through this module until ConnectInput binds it to a source, so its
// readers are assigned from the start.
TKQIOPort* TKQBAse::NewInputPort() {
  auto* P = new TKQIOPort;
  P->ShortName = "I";
  P->ValueReader = {this, &TKQBAse::ReadZeroValue};
  P->BlockReader = {this, &TKQBAse::ReadZeroBlock};
  P->IsInput = 1;
  P->Active = 1;
  return P;
}

TKQIOPort* TKQBAse::NewOutputPort() {
  auto* P = new TKQIOPort;
  P->ShortName = "O";
  P->ValueReader = {this, &TKQBAse::ReadZeroValue};
  P->BlockReader = {this, &TKQBAse::ReadZeroBlock};
  P->IsInput = 0;
  P->Active = 1;
  return P;
}

void TKQBAse::CreatePorts() {
  for (Integer i = 0; i < InputCount; ++i) Inputs.push_back(NewInputPort());
  for (Integer i = 0; i < OutputCount; ++i) Outputs.push_back(NewOutputPort());
}

// Makes both halves of a connection. The arguments are checked before the old link is dropped, so
// a refused call leaves the existing connection as it was. An input connected here holds one link,
// while an output may feed many inputs.
bool TKQBAse::ConnectInput(Integer InputIndex, Integer SourceOutput,
                           TKQBAse* Source) {
  if (InputIndex < 0 || InputIndex >= InputCount || !Source) return false;
  if (SourceOutput < 0 || SourceOutput >= Source->OutputCount) return false;
  // Removes the source's matching output link too; otherwise the former source would still list
  // this input as a consumer.
  DisconnectInput(InputIndex);
  TKQIOPort& In = *Inputs[InputIndex];
  TKQLink L;
  L.Module = Source;
  L.OtherPort = static_cast<SmallInt>(SourceOutput);
  L.ResolvedOutput = static_cast<SmallInt>(SourceOutput);
  In.Links.push_back(L);
  SyncCount(In);
  In.IsInput = 1;
  // The source chooses which of its methods is called, so reading this input goes straight to that
  // module.
  In.ValueReader = Source->GetValueReader();
  In.BlockReader = Source->GetBlockReader();
  return Source->AddOutputLink(InputIndex, SourceOutput, this);
}

bool TKQBAse::AddOutputLink(Integer TargetInput, Integer OutputIndex,
                            TKQBAse* Target) {
  if (OutputIndex < 0 || OutputIndex >= OutputCount) return false;
  TKQIOPort& Out = *Outputs[OutputIndex];
  TKQLink L;
  L.Module = Target;
  L.OtherPort = static_cast<SmallInt>(TargetInput);
  Out.Links.push_back(L);
  SyncCount(Out);
  Out.IsInput = 0;
  return true;
}

// Removes this side's half only. The caller takes care of the source's output link, as
// DisconnectOutputs does by erasing it first.
bool TKQBAse::RemoveInputLink(Integer InputIndex, Integer SourceOutput,
                              TKQBAse* Source) {
  if (InputIndex < 0 || InputIndex >= InputCount) return false;
  return RemoveLink(*Inputs[InputIndex], Source, SourceOutput);
}

bool TKQBAse::RemoveOutputLink(Integer TargetInput, Integer OutputIndex,
                               TKQBAse* Target) {
  if (OutputIndex < 0 || OutputIndex >= OutputCount) return false;
  return RemoveLink(*Outputs[OutputIndex], Target, TargetInput);
}

// Undoes the links at both ends, then points the readers back at this module's zero readers, so
// nothing is read from the former source. Calling it on an unlinked input is harmless.
void TKQBAse::DisconnectInput(Integer InputIndex) {
  if (InputIndex < 0 || InputIndex >= InputCount) return;
  TKQIOPort& In = *Inputs[InputIndex];
  while (!In.Links.empty()) {
    TKQLink L = In.Links.front();
    if (L.Module) {
      L.Module->RemoveOutputLink(InputIndex, L.OtherPort, this);
      // A static value must not travel to an input that is gone.
      std::erase_if(L.Module->EventLinks, [&](const TKQEventLink& E) {
        return E.Target == this && E.Input == InputIndex;
      });
    }
    In.Links.erase(In.Links.begin());
  }
  SyncCount(In);
  In.ValueReader = {this, &TKQBAse::ReadZeroValue};
  In.BlockReader = {this, &TKQBAse::ReadZeroBlock};
}

Integer TKQBAse::CountActiveInputs() {
  return static_cast<Integer>(
      std::count_if(Inputs.begin(), Inputs.end(), [](auto* P) { return P->Active; }));
}

Integer TKQBAse::CountActiveOutputs() {
  return static_cast<Integer>(
      std::count_if(Outputs.begin(), Outputs.end(), [](auto* P) { return P->Active; }));
}

void TKQBAse::PropertiesChanged() {}

// An output is live when it is not disabled and at least one enabled module takes it through an
// input that is not disabled. Links with a port number out of range are passed over.
bool TKQBAse::OutputIsLive(Integer Index) {
  if (Index < 0 || Index >= OutputCount || Outputs[Index]->Disabled) return false;
  for (const TKQLink& L : Outputs[Index]->Links) {
    if (!L.Module || !L.Module->Enabled) continue;
    if (L.OtherPort >= 0 && L.OtherPort < L.Module->InputCount &&
        !L.Module->Inputs[L.OtherPort]->Disabled)
      return true;
  }
  return false;
}

bool TKQBAse::InputIsLive(Integer Index) {
  if (Index < 0 || Index >= InputCount) return false;
  const TKQIOPort& In = *Inputs[Index];
  if (In.Disabled || In.Links.empty()) return false;
  // Only the first link is examined, which suffices for inputs joined by ConnectInput.
  const TKQLink& L = In.Links[0];
  if (!L.Module || !L.Module->Enabled) return false;
  return L.OtherPort >= 0 && L.OtherPort < L.Module->OutputCount &&
         !L.Module->Outputs[L.OtherPort]->Disabled;
}

bool TKQBAse::InputIsCritical(Integer Index) {
  return Index >= 0 && Index < InputCount && Inputs[Index]->CriticalInput;
}

void TKQBAse::ClearInputValue(Integer Index) {
  if (Index >= 0 && Index < InputCount) Inputs[Index]->Value = 0;
}

// Inputs whose source is missing or disabled are reset, so they don't keep the last value they
// received.
void TKQBAse::ClearDeadInputs() {
  for (Integer i = 0; i < InputCount; ++i)
    if (!InputIsLive(i)) ClearInputValue(i);
}

TKQBlockReader TKQBAse::GetBlockReader() { return {this, &TKQBAse::GetBlock}; }

TKQValueReader TKQBAse::GetLastValueReader() {
  return {this, &TKQBAse::GetLastValue};
}

TKQValueReader TKQBAse::GetValueReader() { return {this, &TKQBAse::GetValue}; }

TKQValueReader TKQBAse::GetIdleReader() { return {this, &TKQBAse::NoValue}; }

TKQBAse* TKQBAse::ResolveFeedbackSource(Integer) { return nullptr; }

// Clears what compiling worked out about the ports. Links, readers, values and the Active and
// Disabled flags stay.
void TKQBAse::ClearPortMarks() {
  for (auto* Ports : {&Inputs, &Outputs})
    for (TKQIOPort* P : *Ports) {
      P->CriticalInput = 0;
      P->FeedbackInput = 0;
      P->OnLoop = 0;
      P->SourceResolved = 0;
      P->LoopCandidate = 0;
      P->CriticalPath = 0;
      P->CriticalConsumers = 0;
    }
}

void TKQBAse::SelectOutputReader() {}

TKQBAse* TKQBAse::GetProcessorRef() { return this; }

TKQValueReader TKQBAse::GetReaderMethod() { return ReaderMethod; }

TKQValueReader TKQBAse::GetAltReaderMethod() { return AltReaderMethod; }

void TKQBAse::FreeKernels() {}

void TKQBAse::SetVoiceCount(Integer Count) {
  VoiceCount = static_cast<Byte>(std::clamp<Integer>(Count, 0, kMaxModuleVoices));
}

bool TKQBAse::HasActiveInput(Integer) { return false; }

void TKQBAse::DisconnectAll() {
  DisconnectInputs();
  DisconnectOutputs();
}

void TKQBAse::DisconnectInputs() {
  for (Integer i = 0; i < InputCount; ++i) DisconnectInput(i);
}

void TKQBAse::DisconnectOutputs() {
  for (Integer o = 0; o < OutputCount; ++o) {
    TKQIOPort& Out = *Outputs[o];
    while (!Out.Links.empty()) {
      TKQLink L = Out.Links.front();
      // The link is copied and erased before the peer is told, so the loop moves on even if the
      // peer finds no matching link.
      Out.Links.erase(Out.Links.begin());
      if (L.Module) L.Module->RemoveInputLink(L.OtherPort, o, this);
    }
    SyncCount(Out);
  }
}

void TKQBAse::BeforeCompile() {}

bool TKQBAse::WriteExtraData(TStream&) { return true; }

bool TKQBAse::ReadExtraData(TStream&, const std::string&) { return true; }

// The base class takes the new rate first, so SampleRateChanged runs after that update.
void TKQBAse::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPBaseControl::SetSampleRate(SampleRate, BlockMs);
  SampleRateChanged(SampleRate, BlockMs);
}

bool TKQBAse::AnyActiveInput() { return CountActiveInputs() > 0; }

void TKQBAse::SetSelected(Byte Value) { Selected = Value; }

// Makes at most two zero-filled buffers, each one sample longer than a block: a block size of 64
// gives 65. Freeing first means that asking for one buffer after two leaves OutputBuffer1 null.
void TKQBAse::AllocateOutputBuffers(Integer Count) {
  FreeOutputBuffers();
  const Integer N = std::max(0, FBlockSize);
  if (Count >= 1) OutputBuffer0 = new Single[N + 1]();
  if (Count >= 2) OutputBuffer1 = new Single[N + 1]();
}

void TKQBAse::FreeOutputBuffers() {
  delete[] OutputBuffer0;
  delete[] OutputBuffer1;
  OutputBuffer0 = OutputBuffer1 = nullptr;
}
