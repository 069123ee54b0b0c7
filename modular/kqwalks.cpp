// The graph walks of a compile over the module fields: criticality, run
// steps, one-sample-delay loops, feedback marking for the structure canvas,
// event links and kernel wiring. All run on the GUI thread inside the
// master's update bracket; none runs while a design renders.
#include <algorithm>
#include <unordered_set>

#include "dsp/math/kernelsteps.h"
#include "modular/kqbase.h"

namespace {

// The source output a link feeds from, or null when it is disabled.
bool SourceOutputLive(const TKQLink& L) {
  return L.Module && L.OtherPort >= 0 && L.OtherPort < L.Module->OutputCount &&
         !L.Module->Outputs[L.OtherPort]->Disabled;
}

}  // namespace

// Each table is flat, with one row of kVisitStride voices per output: output 2, voice 3 sits at 2
// * kVisitStride + 3. Negative outputs share row 0. The returned reference is valid only until a
// later call makes the table grow.
TKQVisit& TKQBAse::Visit(Integer Table, Integer OutputIndex, Integer Voice) {
  auto& T = VisitTables[Table];
  const size_t Index = static_cast<size_t>(std::max(0, OutputIndex)) * kVisitStride +
                       static_cast<size_t>(std::clamp<Integer>(Voice, 0, kVisitStride - 1));
  if (Index >= T.size()) T.resize(Index + 1);
  return T[Index];
}

void TKQBAse::SizeVisitTables() {
  // A module without outputs still gets one row. Assigning fresh entries also forgets the counts
  // and results of an earlier walk, which would otherwise be returned as cached answers.
  const size_t N = static_cast<size_t>(std::max<Integer>(1, OutputCount)) * kVisitStride;
  for (auto& T : VisitTables) T.assign(N, TKQVisit{});
}

bool TKQBAse::ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex,
                                    Integer RequestedVoices) {
  // A module refuses a consumer that wants more voices than it has, counting 0 voices as 1. One
  // voice asked for four answers false, and MarkCritical then leaves that input unresolved.
  if (RequestedVoices > std::max<Integer>(VoiceCount, 1)) return false;
  Module = this;
  (void)OutputIndex;
  return true;
}

bool TKQBAse::ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer RequestedVoices) {
  return ResolveCriticalSource(Module, OutputIndex, RequestedVoices);
}

// Walks depth-first from a consumer towards its sources and answers whether this module is
// critical. In this function the first true comes from meeting a module that is still on the
// current path, and it then spreads to each module on the way back.
bool TKQBAse::MarkCritical(Byte PolyphonicWalk) {
  if (Visiting) {
    if (PolyphonicWalk && !Polyphonic) PolyCycle = 1;
    OnCycle = 1;
    return true;
  }
  if (Muted) {
    Enabled = 0;
    return false;
  }
  Enabled = 1;
  // A source shared by several consumers is walked once and then answers from PassResult. This
  // also keeps the resets below from wiping flags that were already set in this pass.
  if (PassCount > 0) return PassResult != 0;
  Critical = 0;
  LoopReentered = 0;
  Polyphonic = PolyphonicWalk;
  for (TKQIOPort* In : Inputs) {
    In->CriticalInput = In->CriticalPath = In->SourceResolved = 0;
    In->FeedbackInput = In->OnLoop = In->LoopCandidate = 0;
    // Links start out resolved to their direct neighbour; the walk below replaces that where a
    // source lies further upstream.
    for (TKQLink& L : In->Links) {
      L.ResolvedSource = L.Module;
      L.ResolvedIndex = L.OtherPort;
    }
  }
  PassResult = 0;
  ++PassCount;
  bool Answer = false;
  for (TKQIOPort* In : Inputs) {
    if (In->Disabled || In->Links.empty() || !SourceOutputLive(In->Links[0])) continue;
    TKQLink& L = In->Links[0];
    TKQBAse* Source = L.Module;
    Integer Out = L.OtherPort;
    // The call may exchange Source and Out for another module and output, so everything below uses
    // the resolved pair, and a null Source drops the input.
    if (!Source->ResolveCriticalSource(Source, Out, std::max<Integer>(VoiceCount, 1)) ||
        !Source)
      continue;
    L.ResolvedSource = Source;
    L.ResolvedIndex = static_cast<SmallInt>(Out);
    // Set whether or not the source turns out critical: later walks use SourceResolved for wiring
    // and LoopCandidate for the loop search.
    In->SourceResolved = 1;
    In->LoopCandidate = 1;
    // Raised only around the recursive call, so a module that is reached again later by another
    // route is not mistaken for a cycle.
    Visiting = 1;
    if (Source->MarkCritical(Polyphonic)) {
      In->CriticalInput = 1;
      In->CriticalPath = 1;
      if (Out >= 0 && Out < Source->OutputCount) ++Source->Outputs[Out]->CriticalConsumers;
      // The direct neighbour gets the call, not the resolved source, so that modules lying between
      // the two can mark their own inputs.
      L.Module->MarkInputsCritical(Source);
      Critical = 1;
      L.ResolvedOutput = static_cast<SmallInt>(Out);
      Answer = true;
    }
    Visiting = 0;
  }
  PassResult = Answer ? 1 : 0;
  return Answer;
}

void TKQBAse::MarkInputsCritical(TKQBAse* Origin) {
  // A module that produces its own value ends the chain; pass-through
  // modules mark their inputs on the way to Origin.
  (void)Origin;
}

bool TKQBAse::CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order,
                              TRTProcsList& Steps, Integer Voice) {
  if (!Enabled) return false;
  // Numbers are given on the way in, so a consumer has a lower RunOrder than the sources first
  // reached through it, while steps are added on the way out, sources first. FinishRunList picks
  // delays by this number.
  if (Critical && RunOrder < 0) RunOrder = Order++;
  TKQVisit& V = Visit(0, OutputIndex, Voice);
  // Meeting an entry still on the path closes a loop; answering here ends the recursion.
  if (V.OnPath) return true;
  if (Voice >= std::max<Integer>(VoiceCount, 1)) return false;
  if (V.Count > 0) return V.Result != 0;
  ++V.Count;
  bool Answer = false;
  for (Integer i = 0; i < InputCount; ++i) {
    TKQIOPort* In = Inputs[i];
    if (!In->SourceResolved || !In->CriticalInput || In->Links.empty()) continue;
    TKQLink& L = In->Links[0];
    if (!L.ResolvedSource) continue;
    // Re-fetched after the call: the walk may grow this module's table.
    Visit(0, OutputIndex, Voice).OnPath = 1;
    if (L.ResolvedSource->CollectRunSteps(Origin, L.ResolvedIndex, Order, Steps, Voice))
      Answer = true;
    Visit(0, OutputIndex, Voice).OnPath = 0;
  }
  if (Critical) {
    TRTProcStep S;
    if (GetRunStep(S, Voice)) {
      S.Module = this;
      Steps.push_back(S);
    }
  }
  // The stored result says whether a loop was met upstream, not whether a step was added.
  Visit(0, OutputIndex, Voice).Result = Answer ? 1 : 0;
  return Answer;
}

// Works like CollectRunSteps but on visit table 1 and only along inputs flagged OnLoop, so
// MarkLoopInputs has to come first. A module adds its step only if its walk led back into the
// loop.
bool TKQBAse::CollectLoopSteps(TKQBAse* Delay, Integer OutputIndex, TRTProcsList& Steps,
                               Integer Voice) {
  if (!Enabled) return false;
  if (Voice >= std::max<Integer>(VoiceCount, 1)) return false;
  TKQVisit& V = Visit(1, OutputIndex, Voice);
  if (V.OnPath) return true;
  if (V.Count > 0) return this == Delay || V.Result != 0;
  ++V.Count;
  bool Answer = PolyCycle != 0;
  for (Integer i = 0; i < InputCount; ++i) {
    TKQIOPort* In = Inputs[i];
    if (!In->OnLoop || !In->SourceResolved || In->Links.empty()) continue;
    TKQLink& L = In->Links[0];
    if (!L.ResolvedSource) continue;
    Visit(1, OutputIndex, Voice).OnPath = 1;
    if (L.ResolvedSource->CollectLoopSteps(Delay, L.ResolvedIndex, Steps, Voice)) Answer = true;
    Visit(1, OutputIndex, Voice).OnPath = 0;
  }
  if (Answer) {
    TRTProcStep S;
    if (GetLoopStep(S, Voice)) {
      S.Module = this;
      Steps.push_back(S);
    }
  }
  Visit(1, OutputIndex, Voice).Result = Answer ? 1 : 0;
  // Steps are added after their sources, so the delay's own step comes last; the rotation turns A,
  // B, Delay into Delay, A, B and lets the delay run first.
  if (this == Delay && !Steps.empty() && Steps.back().Module == this)
    std::rotate(Steps.begin(), Steps.end() - 1, Steps.end());
  return Answer;
}

bool TKQBAse::MarkLoopInputs(TKQBAse* Start, Integer Depth) {
  (void)Depth;
  // The inputs on a cycle through Start are those whose module feeds Start
  // (is upstream of it) and whose source is fed by Start (downstream of
  // it). Two reachability sweeps find them in linear time; a walk over
  // every path would be exponential on diamond-shaped designs.
  std::unordered_set<TKQBAse*> Upstream, Downstream;
  std::vector<TKQBAse*> Work{Start};
  while (!Work.empty()) {
    TKQBAse* M = Work.back();
    Work.pop_back();
    for (TKQIOPort* In : M->Inputs) {
      if (!In->LoopCandidate || In->Links.empty() || !In->Links[0].ResolvedSource) continue;
      TKQBAse* S = In->Links[0].ResolvedSource;
      // Start enters neither set, which also stops both sweeps when they come round to it. It is
      // tested by name in Mark instead.
      if (S != Start && Upstream.insert(S).second) Work.push_back(S);
    }
  }
  std::vector<std::pair<TKQBAse*, Integer>> Consumers;
  Work.push_back(Start);
  while (!Work.empty()) {
    TKQBAse* M = Work.back();
    Work.pop_back();
    for (TKQIOPort* Out : M->Outputs)
      for (const TKQLink& L : Out->Links) {
        if (!L.Module) continue;
        // Custom processors and their port modules are crossed to the
        // modules that read the signal.
        Consumers.clear();
        L.Module->CollectConsumers(L.OtherPort, Consumers);
        for (auto [T, Port] : Consumers) {
          if (!T || Port < 0 || Port >= T->InputCount) continue;
          TKQIOPort* In = T->Inputs[Port];
          // The reader's input must resolve back to M; inputs that were disabled or unresolved in
          // MarkCritical have no LoopCandidate and drop out here.
          if (!In->LoopCandidate || In->Links.empty() || In->Links[0].ResolvedSource != M) continue;
          if (T != Start && Downstream.insert(T).second) Work.push_back(T);
        }
      }
  }
  bool Answer = false;
  auto Mark = [&](TKQBAse* M) {
    for (TKQIOPort* In : M->Inputs) {
      if (!In->LoopCandidate || In->Links.empty() || !In->Links[0].ResolvedSource) continue;
      TKQBAse* S = In->Links[0].ResolvedSource;
      // Take Start feeding A, A feeding Start, and B also feeding A. Upstream is A and B,
      // Downstream is A. Start's input from A and A's input from Start are marked, but A's input
      // from B is not, as B is not downstream.
      if (S == Start || Downstream.count(S)) {
        In->OnLoop = 1;
        Answer = true;
      }
    }
  };
  Mark(Start);
  for (TKQBAse* M : Upstream) Mark(M);
  return Answer;
}

void TKQBAse::WireKernelInputs() {
  for (Integer i = 0; i < InputCount; ++i) {
    TKQIOPort* In = Inputs[i];
    if (!In->SourceResolved || In->Links.empty() || !In->Links[0].ResolvedSource) continue;
    TKQBAse* S = In->Links[0].ResolvedSource;
    for (Integer v = 0; v < std::max<Integer>(VoiceCount, 1); ++v) {
      // A muted source runs no more, so its block would keep the last one
      // it made: its consumers read silence instead.
      if (!S->Enabled) {
        SetKernelInput(nullptr, i, v);
        continue;
      }
      Single* Address = nullptr;
      if (S->GetOutputAddress(Address, In->Links[0].ResolvedIndex, v))
        SetKernelInput(Address, i, v);
    }
  }
}

void TKQBAse::SelectKernelRoutines() {}

void TKQBAse::BuildRunList() {
  Steps.clear();
  Integer Order = 0;
  CollectRunSteps(this, 0, Order, Steps, 0);
  // The sum always delivers its inputs, also when only static values feed it.
  if (std::none_of(Steps.begin(), Steps.end(),
                   [&](const TRTProcStep& S) { return S.Module == this; })) {
    TRTProcStep S;
    if (GetRunStep(S, 0)) {
      S.Module = this;
      Steps.push_back(S);
    }
  }
  // Comes after the sum's own step is certain to be in the list, so that duplicates, delay loops
  // and merging are settled on the complete list.
  FinishRunList(Steps, 0);
}

bool TKQBAse::BuildDelayLoop(TRTProcsList&, Integer) { return false; }

void TKQBAse::FinishRunList(TRTProcsList& List, Integer Voice) {
  {
    std::unordered_set<TKQBAse*> Seen;
    // Visits are kept per output, so a module read through two outputs can add its step twice. The
    // first one stays, where its sources already precede it: A, B, A becomes A, B. Steps without a
    // module are all kept.
    std::erase_if(List, [&](const TRTProcStep& S) { return S.Module && !Seen.insert(S.Module).second; });
  }
  std::unordered_set<TKQBAse*> Done;
  // The list is scanned anew for each delay because BuildDelayLoop receives it for change; Done
  // makes sure each delay is handled once and the loop ends.
  for (;;) {
    TKQBAse* Best = nullptr;
    for (const TRTProcStep& S : List) {
      TKQBAse* M = S.Module;
      if (!M || M->TypeId != kTypeOneSampleDelay || Done.count(M) || M->RunOrder < 0) continue;
      if (!Best || M->RunOrder < Best->RunOrder) Best = M;
    }
    if (!Best) break;
    Done.insert(Best);
    Best->BuildDelayLoop(List, Voice);
  }
  for (const TRTProcStep& S : List)
    if (S.Module && S.Module->IsSignalProcessor) {
      // One call merges the whole list, whichever signal processor receives it. The break is
      // essential: MergeRunSteps swaps the list's contents, which leaves S and the loop's
      // iterators invalid.
      S.Module->MergeRunSteps(List, Voice, 1);
      break;
    }
}

void TKQBAse::MergeRunSteps(TRTProcsList&, Integer, Byte) {}

void TKQBAse::EvaluateStatic() {}

void TKQBAse::PropagateValueAllVoices(TKQValueRequest& R, Integer OutputIndex) {
  // Runs for one voice even when VoiceCount is 0, and leaves R.Voice at the last voice sent.
  for (Integer v = 0; v < std::max<Integer>(VoiceCount, 1); ++v) {
    R.Voice = static_cast<Byte>(v);
    PropagateValue(R, OutputIndex);
  }
}

// Clears only this module's Visiting flag. FeedbackState must already be 0 throughout the design,
// or modules still at 2 would not be walked.
void TKQBAse::StartFeedbackMarking() {
  Visiting = 0;
  MarkFeedbackConnections();
}

void TKQBAse::MarkFeedbackConnections() {
  Visiting = 1;
  FeedbackState = 1;
  for (Integer i = 0; i < InputCount; ++i) {
    TKQIOPort* In = Inputs[i];
    if (!In->SourceResolved || In->Links.empty() || !In->Links[0].ResolvedSource) continue;
    TKQBAse* S = In->Links[0].ResolvedSource;
    // A source still on the path means this input closes a cycle. If the start reads A and A reads
    // the start, A's input gets the mark and the start gets LoopReentered.
    if (S->Visiting) {
      S->LoopReentered = 1;
      MarkFeedbackInput(i);
    } else if (S->FeedbackState == 0) {
      S->MarkFeedbackConnections();
    }
  }
  Visiting = 0;
  FeedbackState = 2;
}

void TKQBAse::MarkFeedbackInput(Integer InputIndex) {
  if (InputIndex >= 0 && InputIndex < InputCount) Inputs[InputIndex]->FeedbackInput = 1;
}

void TKQBAse::CollectEventLinks() {
  EventLinks.clear();
  for (Integer o = 0; o < OutputCount; ++o) {
    if (Outputs[o]->Disabled) continue;
    for (const TKQLink& L : Outputs[o]->Links) {
      TKQBAse* T = L.Module;
      if (!T || !T->Enabled || L.OtherPort < 0 || L.OtherPort >= T->InputCount) continue;
      // Critical inputs are left out, so event values go only to inputs that are not critical; the
      // list therefore depends on a finished MarkCritical.
      if (T->Inputs[L.OtherPort]->Disabled || T->InputIsCritical(L.OtherPort)) continue;
      EventLinks.push_back({T, static_cast<SmallInt>(o), L.OtherPort});
    }
  }
  EventLinkCount = static_cast<SmallInt>(EventLinks.size());
}

void TKQBAse::ClearEventLinks() {
  EventLinks.clear();
  EventLinkCount = 0;
}

// Expects the port to be erased already, so the output now at o is still called o + 1 by its
// targets. Going upwards matters: if one input is linked to both old outputs 1 and 2, they become
// 0 and 1, while going downwards would turn both into 0.
void TKQBAse::RenumberOutputLinks(Integer FromIndex) {
  // The targets' input links name this module's output by index.
  for (Integer o = FromIndex; o < OutputCount; ++o)
    for (const TKQLink& L : Outputs[o]->Links) {
      if (!L.Module || L.OtherPort < 0 || L.OtherPort >= L.Module->InputCount) continue;
      for (TKQLink& Back : L.Module->Inputs[L.OtherPort]->Links)
        if (Back.Module == this && Back.OtherPort == o + 1) {
          Back.OtherPort = static_cast<SmallInt>(o);
          Back.ResolvedOutput = static_cast<SmallInt>(o);
        }
    }
}

void TKQBAse::RenumberInputLinks(Integer FromIndex) {
  // The mirror case: sources' output links name this module's inputs, and the same upward order
  // keeps a link from being lowered twice.
  for (Integer i = FromIndex; i < InputCount; ++i)
    for (const TKQLink& L : Inputs[i]->Links) {
      if (!L.Module || L.OtherPort < 0 || L.OtherPort >= L.Module->OutputCount) continue;
      for (TKQLink& Back : L.Module->Outputs[L.OtherPort]->Links)
        if (Back.Module == this && Back.OtherPort == i + 1) Back.OtherPort = static_cast<SmallInt>(i);
    }
}

bool TKQBAse::HasPanelControls() { return false; }
void TKQBAse::CollectConsumers(Integer InputIndex, std::vector<std::pair<TKQBAse*, Integer>>& Out) {
  // An ordinary module is itself the reader of its input, which gives the downstream sweep in
  // MarkLoopInputs its default answer.
  Out.emplace_back(this, InputIndex);
}
void TKQBAse::ResetKernelTicks() {}
// Without kernels a module is neither mono nor poly, so all five queries answer false here,
// whereas a TSignalProcessor always fits one of the forms.
bool TKQBAse::IsMonoKernel() { return false; }
bool TKQBAse::IsMonoPerSample() { return false; }
bool TKQBAse::IsPolyPerSample() { return false; }
bool TKQBAse::IsMonoDecimated() { return false; }
bool TKQBAse::IsPolyDecimated() { return false; }
void TKQBAse::KernelsCreated() {}
// Creating nothing is a valid answer: SetVoiceCount finds the slot null and skips its setup.
void TKQBAse::CreateKernel(Integer) {}
void TKQBAse::KernelCreated(Integer) {}
