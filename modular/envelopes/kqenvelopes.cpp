/*
 * Turns a list of inputs, each tagged with a role, into the ports of a gated envelope module and
 * routes control values by that role to the voice kernels. Each concrete constructor hands its
 * list to Setup, which fills the ports and the Roles table side by side. From then on
 * KernelCreated, InputChanged and ClearInputValue all pass through Apply, which looks the input
 * index up in Roles and calls the matching kernel setter. The same index can thus mean different
 * things: input 3 is the sustain of the ADSR but the release of the ADR. SelectKernelRoutines
 * separately picks the run routines from the Logarithmic property and the links.
 */
#include "modular/envelopes/kqenvelopes.h"

#include "dsp/envelopes/dspenvelope.h"
#include "modular/kqmodulehelp.h"

namespace {

// Shared by the gate input of all the envelopes, since RoleText chooses the description by role
// and not by module.
constexpr const char* kGateText =
    "Gate source for the envelope . A positive value here will turn the envelope on , and a "
    "negative value here will release or terminate the envelope .";

const char* RoleText(TKQEnvelopeInput R) {
  switch (R) {
    case TKQEnvelopeInput::Gate: return kGateText;
    case TKQEnvelopeInput::Attack: return "Attack time of the envelope (milliseconds)";
    case TKQEnvelopeInput::Decay: return "Decay time of the envelope (milliseconds)";
    case TKQEnvelopeInput::Sustain: return "Sustain level for the envelope . (0..1)";
    case TKQEnvelopeInput::Release: return "Release time of the envelope (milliseconds)";
    case TKQEnvelopeInput::Breakpoint: return "Breakpoint level between 0 and 1";
    case TKQEnvelopeInput::Decay2: return "Decay2 time of the envelope (milliseconds)";
  }
  // Reached only by a value outside the enumerators; the port then gets an empty description.
  return "";
}

using R = TKQEnvelopeInput;

}  // namespace

TKQEnvelope::TKQEnvelope() {
  // Logarithmic() reads this property back by index 0, so a property added ahead of it would shift
  // what that method returns.
  AddBoolProperty(*this, "Logarithmic", false,
                  "Set to TRUE for logarithmic envelope stages , otherwise the stages will be "
                  "linear . Linear stages are faster to calculate than logarithmic stages , but "
                  "you can get different sounds with logarithmic levels .");
}

// Port i and Roles[i] are written in the same pass, so list order is input order. The list may
// hold at most 8 entries, the size of Roles; the longest one here, DBDR, has 5. The gate has to
// come first, because KernelCreated and ClearInputValue treat index 0 as the gate.
void TKQEnvelope::Setup(const char* AName, const char* ACaption, Integer Help,
                        const char* ADescription, std::initializer_list<TInput> In,
                        const char* OutputDescription) {
  Name = AName;
  Caption = ACaption;
  HelpId = Help;
  Description = ADescription;
  // The counts are set before the loop, which dereferences Inputs[i] for each entry.
  SetPortCounts(static_cast<Integer>(In.size()), 1);
  Integer i = 0;
  for (const TInput& T : In) {
    Roles[i] = T.Role;
    // TInput stores the short name before the full name, while the port text takes the full name
    // first: {Attack, "Atk", "Attack"} becomes the name "Attack" with the short name "Atk".
    SetPort(*Inputs[i], {T.Name, T.ShortName, RoleText(T.Role), 8, T.Minimum, T.Maximum, T.Default,
                         T.Step});
    ++i;
  }
  SetPortTexts(*Outputs[0], "Envelope Level", "A",
               OutputDescription ? OutputDescription
                                 : "Output level of the envelope . Between 0 and 1");
}

bool TKQEnvelope::Logarithmic() const { return PropBool(*this, 0); }

// Slot kMaxModuleVoices itself is accepted, so the valid range is 0..kMaxModuleVoices inclusive.
// An index outside it gives null, as does an empty slot, and callers test for that.
TDSPEnvelope* TKQEnvelope::EnvelopeKernel(Integer Voice) const {
  if (Voice < 0 || Voice > kMaxModuleVoices) return nullptr;
  return static_cast<TDSPEnvelope*>(Kernels[Voice]);
}

// Runs one value through the role table. In the DSR, for example, input 1 has the role Decay, so a
// value of 200 there ends in SetDecay(200). An index without a port or without a table entry is
// ignored.
void TKQEnvelope::Apply(TDSPEnvelope& K, Integer Input, Single V) {
  if (Input < 0 || Input >= InputCount || Input >= 8) return;
  switch (Roles[Input]) {
    case R::Gate: K.SetGateRetrigger(V); break;
    case R::Attack: K.SetAttack(V); break;
    case R::Decay: K.SetDecay(V); break;
    case R::Sustain: K.SetSustain(V); break;
    case R::Release: K.SetRelease(V); break;
    // The casts are unchecked: a module that lists Breakpoint or Decay2 has to create a kernel
    // derived from TDSPEnvelopeEx. Of the modules here only the DBDR lists them.
    case R::Breakpoint: static_cast<TDSPEnvelopeEx&>(K).SetCurve(V); break;
    case R::Decay2: static_cast<TDSPEnvelopeEx&>(K).SetDecay2(V); break;
  }
}

void TKQEnvelope::InputChanged(TKQValueRequest& Q) {
  // The value goes straight to the kernel of its voice; the port keeps its
  // own value and nothing travels further.
  TDSPEnvelope* K = EnvelopeKernel(Q.Voice);
  // A negative voice has already given a null kernel. The value applied is the first sample of the
  // kernel's own input buffer, not the one carried in the request.
  if (!K || Q.Voice >= VoiceCount || Q.Index < 0 || Q.Index >= InputCount) return;
  Apply(*K, Q.Index, K->FInputs[Q.Index][0]);
}

void TKQEnvelope::KernelCreated(Integer Voice) {
  // Until something feeds them, the stage inputs hold their ports' values.
  TDSPEnvelope* K = EnvelopeKernel(Voice);
  if (!K) return;
  // Starts at 1 to leave the gate alone, so a new kernel is not triggered by a stored gate value.
  // Linked inputs are skipped because their source supplies the value.
  for (Integer i = 1; i < InputCount; ++i)
    if (Inputs[i]->Links.empty()) Apply(*K, i, Inputs[i]->Value);
}

void TKQEnvelope::ClearInputValue(Integer Index) {
  if (Index < 0 || Index >= InputCount) return;
  // A cleared gate goes to 0 whatever its default, while a stage input returns to its port's
  // default, 127 ms for the ADSR attack. Port and running voices are set to the same value.
  Inputs[Index]->Value = Index == 0 ? 0.0f : Inputs[Index]->Default;
  for (Integer v = 0; v < VoiceCount; ++v)
    if (TDSPEnvelope* K = EnvelopeKernel(v)) Apply(*K, Index, Inputs[Index]->Value);
}

void TKQEnvelope::SelectKernelRoutines() {
  // Called first, so that the routines bound below are the ones that remain.
  TSignalProcessor::SelectKernelRoutines();
  bool Modulated = false;
  // The gate counts here as well as the stages: one linked input flagged CriticalInput is enough
  // to select the modulated routines for all voices.
  for (TKQIOPort* In : Inputs)
    if (!In->Links.empty() && In->CriticalInput) Modulated = true;
  const bool Log = Logarithmic();
  // Covers all slots up to and including kMaxModuleVoices, not just the running voices, so a
  // kernel outside VoiceCount is bound too.
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    TDSPEnvelope* K = EnvelopeKernel(v);
    if (!K) continue;
    // Two yes-or-no choices give four pairs. Block and sample routine are always taken from the
    // same pair, so both ways of running a kernel treat modulation and curve alike.
    if (!Modulated && !Log) {
      K->FBlockProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessInputBlock);
      K->FSampleProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessInputSample);
    } else if (!Modulated) {
      K->FBlockProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessCurvedBlock);
      K->FSampleProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessCurvedSample);
    } else if (!Log) {
      K->FBlockProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessInputBlock2);
      K->FSampleProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessInputSample2);
    } else {
      K->FBlockProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessCurvedInputBlock);
      K->FSampleProc = TDSPMethod::Bind(K, &TDSPEnvelope::ProcessCurvedInputSample);
    }
  }
}

TKQADSREnvelope::TKQADSREnvelope() {
  Setup("ADSR Envelope", "ADSR", 1101,
        "ADSR envelope triggered by a positive gate value and released by a gate value of 0 .",
        {{R::Gate, "Gate", "Gate", 0, 1, 0, 1},
         {R::Attack, "Atk", "Attack", 0, 1024, 127, 0.1f},
         {R::Decay, "Dcy", "Decay", 0, 1024, 127, 0.1f},
         {R::Sustain, "Sus", "Sustain", 0, 1, 1, 0.0001f},
         {R::Release, "Rel", "Release", 0, 1024, 127, 0.1f}});
}
// EnvelopeKernel casts the slot back to TDSPEnvelope without a check, so the class created here
// has to derive from it. The same holds for the other CreateKernel methods.
void TKQADSREnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPADSR(); }

TKQADEnvelope::TKQADEnvelope() {
  Setup("AD Envelope", "AD", 1102,
        "AD (Attack,Decay) envelope triggered by a positive gate value and released by a gate "
        "value of 0 .",
        {{R::Gate, "Gate", "Gate", 0, 1, 0, 0.01f},
         {R::Attack, "Atk", "Attack", 0, 1024, 64, 0.1f},
         {R::Decay, "Dcy", "Decay", 0, 1024, 128, 0.1f}},
        "Level for the envelope . Between 0.0 and 1.0");
}
void TKQADEnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPADEnvelope(); }

// Without a sustain input, release moves up to index 3.
TKQADREnvelope::TKQADREnvelope() {
  Setup("ADR Envelope", "ADR", 1103,
        "ADR (Attack,Decay,Release) envelope triggered by a positive gate value and released by "
        "a gate value of 0 .",
        {{R::Gate, "Gate", "Gate", -32, 32, 0, 0.1f},
         {R::Attack, "Atk", "Attack", 0, 1024, 64, 0.1f},
         {R::Decay, "Dcy", "Decay", 0, 1024, 128, 0.1f},
         {R::Release, "Rel", "Release", 0, 1024, 255, 0.1f}});
}
void TKQADREnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPADREnvelope(); }

TKQAEnvelope::TKQAEnvelope() {
  Setup("Attack Envelope", "A", 1104,
        "Attack envelope triggered by a positive gate value and released by a gate value of 0 .",
        {{R::Gate, "Gate", "Gate", 0, 1, 0, 0.01f},
         {R::Attack, "Attack", "Attack", 0, 1024, 64, 0.1f}});
}
void TKQAEnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPAEnvelope(); }

TKQDSREnvelope::TKQDSREnvelope() {
  Setup("DSR Envelope", "DSR", 1105,
        "DSR envelope triggered by a positive gate value and released by a gate value of 0 .",
        {{R::Gate, "Gate", "Gate", 0, 1, 0, 1},
         {R::Decay, "Dcy", "Decay", 0, 1024, 127, 0.1f},
         {R::Sustain, "Sus", "Sustain", 0, 1, 1, 0.0001f},
         {R::Release, "Rel", "Release", 0, 1024, 127, 0.1f}});
}
void TKQDSREnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPDSREnvelope(); }

TKQDREnvelope::TKQDREnvelope() {
  Setup("DR Envelope", "DR", 1106,
        "DR envelope triggered by a positive gate value and released by a gate value of 0 .",
        {{R::Gate, "Gate", "Gate", 0, 1, 0, 1},
         {R::Decay, "Dcy", "Decay", 0, 1024, 127, 0.1f},
         {R::Release, "Rel", "Release", 0, 1024, 127, 0.1f}});
}
void TKQDREnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPDREnvelope(); }

TKQDEnvelope::TKQDEnvelope() {
  Setup("Decay Envelope", "D", 1107,
        "Decay envelope triggered by a positive gate value and released by a gate value of 0 .",
        {{R::Gate, "Gate", "Gate", 0, 1, 0, 1},
         {R::Decay, "Dcy", "Decay", 0, 1024, 127, 0.1f}});
}
void TKQDEnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPDEnvelope(); }

// Roles follow the stages in playing order, so the breakpoint level at index 2 sits between the
// two decay times.
TKQDBDREnvelope::TKQDBDREnvelope() {
  Setup("DBDR Envelope", "DBDR", 1090,
        "Decay,Break,Decay,Release envelope triggered by a positive gate value and released by a "
        "gate value of 0 .",
        {{R::Gate, "G", "Gate", 0, 1, 0, 1},
         {R::Decay, "D", "Decay", 0, 1024, 127, 0.1f},
         {R::Breakpoint, "B", "Breakpoint", 0, 1, 0.5f, 0.001f},
         {R::Decay2, "D2", "Decay2", 0, 1024, 127, 0.1f},
         {R::Release, "R", "Release", 0, 1024, 127, 0.1f}});
}
void TKQDBDREnvelope::CreateKernel(Integer V) { Kernels[V] = new TDSPDBDREnvelope(); }
