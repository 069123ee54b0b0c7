/*
 * Turns MIDI and song state into module outputs, and sums the voices of a polyphonic signal into
 * one. Modules with one value for the whole design read it from Master in EvaluateStatic and hand
 * it to Publish. Per-voice modules share one EvaluateStatic that walks the voices and asks
 * VoiceValue for each result. The voice combiner gathers the processing steps of each voice into
 * that voice's kernel, then runs and adds them in RunVoices; GetValue and GetBlock form the same
 * sum by pulling from the connected source.
 */
#include "modular/midi/kqmidi.h"

#include <algorithm>
#include <cstring>

#include "dsp/voicelist/kqvoices.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/kqmodulehelp.h"

namespace {

// Sets only the module's own texts; port labels and properties are left to the constructors that
// call it.
void Identity(TKQBAse& M, const char* Name, const char* Caption, Integer Help,
              const char* Description) {
  M.Name = Name;
  M.Caption = Caption;
  M.HelpId = Help;
  M.Description = Description;
}

}  // namespace

// ---- Value modules ------------------------------------------------------------

TKQMidiProcessor::TKQMidiProcessor() {
  // One value serves all voices, so there are no kernels to hold separate results. The voiced
  // subclass switches them on again.
  UsesKernels = 0;
  SetPortCounts(0, 1);
  Outputs[0]->Name.clear();
  Outputs[0]->ShortName = "O";
}

// The common exit for values that are the same in all voices. It remembers the value, fills the
// block buffer if there is one, and then notifies the connected modules, so the buffer is already
// up to date when they react.
void TKQMidiProcessor::Publish(Single Value) {
  LastValue = Value;
  Request.Value = Value;
  if (OutputBuffer0)
    for (Integer i = 0; i < FBlockSize; ++i) OutputBuffer0[i] = Value;
  PropagateValueAllVoices(Request, 0);
}

TKQVoicedMidiProcessor::TKQVoicedMidiProcessor() {
  UsesKernels = 1;
  // These two take property indexes 0 and 1, which EvaluateStatic reads by number. Properties
  // added by a derived constructor therefore start at index 2, and the VoiceValue methods count
  // from there.
  AddIntProperty(*this, "MinPitch", -24, "Minimum pitch to respond to");
  AddIntProperty(*this, "MaxPitch", 127, "Maximum pitch to respond to");
}

// A plain TDSPControl is enough, since it only holds the voice's value and output buffer; the
// computing is done in VoiceValue.
void TKQVoicedMidiProcessor::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPControl(); }

// Updates each voice on its own. A voice that is skipped at any test below is neither changed nor
// propagated, so it keeps its last output.
void TKQVoicedMidiProcessor::EvaluateStatic() {
  TKQVoices* Voices = List ? List->GetVoiceList() : VoiceList;
  if (!Voices) return;
  // A module may have more voices than its list, or fewer. With 8 module voices and 4 in the list,
  // only voices 0 to 3 are visited.
  const Integer Count = List ? std::min<Integer>(List->GetVoiceCount(), VoiceCount) : VoiceCount;
  const Integer Lo = PropInt(*this, 0), Hi = PropInt(*this, 1);
  for (Integer i = 0; i < Count && i < KQMaxVoices; ++i) {
    TKQVoice* V = Voices->Voice(i);
    TDSPControl* K = Kernels[i];
    if (!V || !K) continue;
    const Integer Note = V->GetNote();
    // Both limits are inclusive. With MinPitch at 60, note 60 passes and note 59 leaves the
    // voice's output as it was.
    if (Note < Lo || Note > Hi) continue;
    Single Value = 0;
    // False means that this voice has nothing new to say, which is different from a value of 0.
    if (!VoiceValue(*V, i, Value)) continue;
    // Stored only after VoiceValue has returned, so that TKQGate can still find the previous value
    // in Kept while it decides.
    Kept[i] = Value;
    LastValue = Value;
    // FOut serves readers of single values and the filled buffer serves readers of blocks; both
    // must agree.
    K->FOut = Value;
    if (K->FOutBuf) K->FillBuffer(K->FOutBuf, Value);
    Request.Voice = static_cast<Byte>(i);
    Request.Value = Value;
    PropagateValue(Request, 0);
  }
}

TKQNotePitch::TKQNotePitch() {
  Identity(*this, "NotePitch", "NotePitch", 1166,
           "Outputs the pitch of a note for a voice - normally between 0..127");
  // Replaces the O that the base constructor put there.
  Outputs[0]->ShortName = "P";
}

bool TKQNotePitch::VoiceValue(const TKQVoice& V, Integer Voice, Single& Value) {
  (void)Voice;
  Value = static_cast<Single>(V.GetNote());
  return true;
}

TKQGate::TKQGate() {
  Identity(*this, "NoteGate", "NoteGate", 1167, "Outputs 1 when a note is on , otherwise 0 .");
  Outputs[0]->ShortName = "G";
  AddBoolProperty(*this, "ScaleToVel", true, "Use note velocity as gate on value instead of 1 .");
}

// With ScaleToVel set, a note-on velocity of 0.8 gives a gate of 0.8, otherwise 1. In a state that
// is neither note on nor note off, the gate repeats the value kept for this voice, so it stays
// open or closed until one of the two states appears.
bool TKQGate::VoiceValue(const TKQVoice& V, Integer Voice, Single& Value) {
  if (V.FState == KQVoiceNoteOff)
    Value = 0;
  else if (V.FState == KQVoiceNoteOn)
    Value = PropBool(*this, 2) ? V.FVelocity : 1.0f;
  else
    Value = Kept[Voice];
  return true;
}

TKQNoteVelocity::TKQNoteVelocity() {
  Identity(*this, "NoteVelocity", "NoteVelocity", 1168,
           "Midi velocity (0..127) , scaled to between 0 and 1");
  Outputs[0]->ShortName = "V";
  // These become property indexes 2, 3 and 4, the numbers used in VoiceValue.
  AddBoolProperty(*this, "Note Ons", true, "Respond to note on events");
  AddBoolProperty(*this, "Note Offs", false, "Respond to note off events");
  AddBoolProperty(*this, "Use On For Off", true, "Use On Velocity for Note Off Velocity");
}

// Any state other than KQVoiceNoteOn is handled as a note off. With the default settings a note on
// delivers its velocity and the later states return false, so that velocity stays at the output
// after the key is released.
bool TKQNoteVelocity::VoiceValue(const TKQVoice& V, Integer Voice, Single& Value) {
  (void)Voice;
  if (V.FState == KQVoiceNoteOn) {
    if (!PropBool(*this, 2)) return false;
    Value = V.FVelocity;
    return true;
  }
  if (!PropBool(*this, 3)) return false;
  // The choice is between the velocity stored at note on and the one the voice holds now.
  Value = PropBool(*this, 4) ? V.FNoteOnVelocity : V.FVelocity;
  return true;
}

// ---- Controllers ----------------------------------------------------------------

TKQMidiController::TKQMidiController() {
  Identity(*this, "MidiController", "MidiController", 1169, "");
  AddIntProperty(*this, "Midi Controller", 0, "");
  AddFloatProperty(*this, "Min", 0, "Minimum value for range that controller value will be scaled to");
  AddFloatProperty(*this, "Max", 127, "Maximum value for range that controller value will be scaled to");
}

void TKQMidiController::EvaluateStatic() {
  const Integer N = PropInt(*this, 0);
  // The index is checked before the table is read, and a missing Master counts as a controller at
  // 0. That 0 is still mapped, so the output is then the low end of the range and not necessarily
  // 0.
  const Single Raw = (Master && N >= 0 && N < 128) ? Master->ControllerValues[N] : 0;
  Publish(MapRange(Raw, 0, 127, PropFloat(*this, 1), PropFloat(*this, 2)));
}

void TKQMidiController::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  // A number outside 0..127 is replaced by controller 0 and stored, so the property shows the
  // controller that is really read.
  if (PropInt(*this, 0) < 0 || PropInt(*this, 0) > 127) Properties[0].IntValue = 0;
}

TKQMidiRPN::TKQMidiRPN() {
  Identity(*this, "MidiRPN", "MidiRPN", 1170, "Registered Parameter Number");
  AddIntProperty(*this, "RPN Controller", 0, "");
  AddFloatProperty(*this, "Min", 0, "Minimum value for range that RPN paramater value will be scaled to");
  AddFloatProperty(*this, "Max", 16383, "Maximum value for range that RPN paramater value will be scaled to");
}

// Table decides where EvaluateStatic gets its values; TKQMidiNRPN supplies a different one and
// needs no evaluation of its own. Null means that no Master is present.
const std::vector<SmallInt>* TKQMidiRPN::Table() { return Master ? &Master->RPNValues : nullptr; }

void TKQMidiRPN::EvaluateStatic() {
  const Integer N = PropInt(*this, 0);
  const std::vector<SmallInt>* T = Table();
  // The check uses the table's real size, because a number accepted by PropertiesChanged may still
  // lie past the end of a shorter table. Such a parameter reads as 0.
  const Single Raw =
      (T && N >= 0 && N < static_cast<Integer>(T->size())) ? (*T)[static_cast<size_t>(N)] : 0;
  Publish(MapRange(Raw, 0, 16383, PropFloat(*this, 1), PropFloat(*this, 2)));
}

void TKQMidiRPN::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  // MIDI parameter numbers are made of two 7-bit halves, which gives 128 * 128 = 16384 numbers,
  // the last being 16383.
  if (PropInt(*this, 0) < 0 || PropInt(*this, 0) > 16383) Properties[0].IntValue = 0;
}

TKQMidiNRPN::TKQMidiNRPN() {
  Identity(*this, "MidiNRPN", "MidiNRPN", 1171,
           "Non registered parameter Number - This can be used to synchronise to the fading of a "
           "tonecell connection volume");
  // The properties already exist at this point and are only relabelled. Their order must stay as
  // it is, because they are read by index.
  Properties[0].Name.Assign("NRPN Controller");
  Properties[2].Hint.Assign("Maximum value for range that NRPN paramater value will be scaled to");
}

const std::vector<SmallInt>* TKQMidiNRPN::Table() { return Master ? &Master->NRPNValues : nullptr; }

TKQPitchBend::TKQPitchBend() {
  Identity(*this, "Pitchbend", "Pitchbend", 1172,
           "Pitchbend with adjustable range - The output is the Pitchbend amount for the tonecell "
           "hosting the design , scaled to a range that can be set in the properties");
  AddFloatProperty(*this, "Min", -2, "Number of semi-tones down");
  AddFloatProperty(*this, "Max", 2, "Number of semi-tones up");
}

// The input range is that of a signed 14-bit bend. With the default settings the two ends map to
// -2 and 2 semitones, and a missing Master counts as a bend of 0.
void TKQPitchBend::EvaluateStatic() {
  Publish(MapRange(Master ? Master->PitchBend : 0, -8192, 8191, PropFloat(*this, 0),
                   PropFloat(*this, 1)));
}

// ---- Song timing ------------------------------------------------------------------

TKQTickLength::TKQTickLength() {
  Identity(*this, "TickLength", "TickLength", 1173,
           "The length , in milliseconds , of a midi tick at the current tempo for the current TPQN");
}
// Without a Master a fixed default is published, so connected modules still get a usable non-zero
// number; the two measure modules below do likewise.
void TKQTickLength::EvaluateStatic() { Publish(Master ? Master->TickLength : 5); }

TKQBeatsPerMeasure::TKQBeatsPerMeasure() {
  Identity(*this, "BeatsPerMeasure", "BeatsPerMeasure", 1174,
           "Beats Per Measure at current position in song");
}
void TKQBeatsPerMeasure::EvaluateStatic() { Publish(Master ? Master->BeatsPerMeasure : 4); }

TKQBeatValue::TKQBeatValue() {
  Identity(*this, "BeatValue", "BeatValue", 1175, "Beat Value at current position in song");
}
void TKQBeatValue::EvaluateStatic() { Publish(Master ? Master->BeatValue : 4); }

TKQSampleRate::TKQSampleRate() {
  Identity(*this, "Samplerate", "Samplerate", 1176,
           "The Samplerate of the selected wave-out device for the synthesizer");
}
// Comes from the module's own FSampleRate and so needs no Master.
void TKQSampleRate::EvaluateStatic() { Publish(static_cast<Single>(FSampleRate)); }

TKQTempo::TKQTempo() {
  Identity(*this, "Tempo", "Tempo", 1177,
           "Tempo at current position in song with option to include tempo percentage modifier as "
           "well");
  AddBoolProperty(*this, "Include Tempo Percent", true,
                  "Include Tempo percentage modifier of host application");
}

void TKQTempo::EvaluateStatic() {
  if (!Master) return Publish(0);
  // SongTempo is a percentage: a Tempo of 120 with a SongTempo of 50 gives 120 * 50 / 100 = 60.
  Publish(PropBool(*this, 0) ? Master->Tempo * Master->SongTempo / 100.0f : Master->Tempo);
}

// ---- Voice combiner -----------------------------------------------------------------

TDSPVoiceCombiner::TDSPVoiceCombiner() {
  FBlockProc = TDSPMethod::Bind(this, &TDSPVoiceCombiner::ProcessInputBlock);
}

TDSPVoiceCombiner::~TDSPVoiceCombiner() { FSteps.clear(); }

// Runs the steps in list order. FSteps is filled by TKQVoiceCombiner::CollectRunSteps, which holds
// one list per voice.
void TDSPVoiceCombiner::ProcessInputBlock() {
  for (const TRTProcStep& S : FSteps) S.Run();
}

TKQVoiceCombiner::TKQVoiceCombiner() {
  Identity(*this, "VoiceCombiner", "VC", 1180,
           "Processes the inputs for each voice and adds the results together . \r\n"
           "If the inputs are not Polyphonic , then the result will be a sum of \r\n"
           "the same signal ");
  SetPortCounts(1, 1);
  SetPortTexts(*Inputs[0], "In", "In", "Source of a polyphonic signal");
  SetPortTexts(*Outputs[0], "Out", "O", "Polyphonic signal combined");
  // Sized already here, so that Sum has storage before any rate change is reported.
  SizeBlocks();
}

// At least one sample is kept, so Sum.data() is not null and GetOutputAddress can use null to mean
// "no output". Resizing may move the storage, so an address handed out earlier must be fetched
// again afterwards.
void TKQVoiceCombiner::SizeBlocks() {
  // Sized from the geometry: a high rate or a long block never writes past it.
  const size_t N = static_cast<size_t>(std::max<Integer>(FBlockSize, 1));
  Sum.assign(N, 0.0f);
  Scratch.assign(N, 0.0f);
}

void TKQVoiceCombiner::SampleRateChangedHook() { SizeBlocks(); }

void TKQVoiceCombiner::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPVoiceCombiner(); }

TDSPVoiceCombiner* TKQVoiceCombiner::VoiceKernel(Integer Voice) const {
  if (Voice < 0 || Voice > kMaxModuleVoices) return nullptr;
  return static_cast<TDSPVoiceCombiner*>(Kernels[Voice]);
}

// Uses the same choice of voice list as the voiced MIDI modules. When no list or voice is found
// the answer is false, so the voice is still added to the sum.
bool TKQVoiceCombiner::VoiceFinished(Integer Voice) const {
  TKQVoices* Voices = List ? List->GetVoiceList() : VoiceList;
  if (!Voices || Voice >= KQMaxVoices) return false;
  const TKQVoice* V = Voices->Voice(Voice);
  return V && V->FFinished;
}

// The voice number is ignored because all voices share the one summed buffer.
bool TKQVoiceCombiner::GetOutputAddress(Single*& Address, Integer OutputIndex, Integer) {
  Address = (Enabled && OutputIndex == 0) ? Sum.data() : nullptr;
  return Address != nullptr;
}

bool TKQVoiceCombiner::GetRunStep(TRTProcStep& Step, Integer Voice) {
  // RunVoices handles all voices in one call, so only voice 0 gets a step; one step per voice
  // would repeat the whole sum.
  if (Voice != 0) return false;
  Step = TRTProcStep{};
  Step.Module = this;
  Step.ModuleRoutine = static_cast<void (TKQBAse::*)()>(&TKQVoiceCombiner::RunVoices);
  return true;
}

bool TKQVoiceCombiner::FeedsVoiceCombiner() { return Enabled != 0; }

// The caller's argument is ignored and the base is given 1 in each case.
bool TKQVoiceCombiner::MarkCritical(Byte) { return TKQBAse::MarkCritical(1); }

// Puts one step for the combiner into the caller's list and collects what lies upstream into the
// kernels' own lists, one for each voice. The upstream steps thus run inside RunVoices, where the
// steps of a finished voice can be left out.
bool TKQVoiceCombiner::CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order,
                                       TRTProcsList& Steps, Integer Voice) {
  (void)Origin;
  if (!Enabled) return false;
  // Reached when a feedback loop leads back here during the nested collection below; returning at
  // once ends the recursion.
  if (Visiting) return true;
  if (Voice != 0) return false;
  TKQVisit& Memo = Visit(0, OutputIndex, 0);
  // A second request for the same output gets the stored answer, so the step is not added twice
  // and the voice lists are not rebuilt.
  if (Memo.Count > 0) return Memo.Result != 0;
  ++Memo.Count;
  if (Critical && RunOrder < 0) RunOrder = Order++;
  if (Critical) {
    TRTProcStep S;
    if (GetRunStep(S, 0)) Steps.push_back(S);
  }
  bool Any = false;
  const Integer Voices = std::max<Integer>(VoiceCount, 1);
  // Old steps are dropped for all voices before any input is followed, since the lists outlive a
  // single collection and would otherwise grow.
  for (Integer v = 0; v < Voices; ++v)
    if (TDSPVoiceCombiner* K = VoiceKernel(v)) K->FSteps.clear();
  for (Integer i = 0; i < InputCount; ++i) {
    TKQIOPort* In = Inputs[i];
    // Only inputs with a resolved, critical source need steps run for each block.
    if (!In->SourceResolved || !In->CriticalInput || In->Links.empty() ||
        !In->Links[0].ResolvedSource)
      continue;
    for (Integer v = 0; v < Voices; ++v) {
      TDSPVoiceCombiner* K = VoiceKernel(v);
      if (!K) continue;
      Visiting = 1;
      // The source appends to this voice's list instead of the caller's Steps, while Order goes on
      // counting across both.
      const bool Got = In->Links[0].ResolvedSource->CollectRunSteps(
          this, In->Links[0].ResolvedIndex, Order, K->FSteps, v);
      Visiting = 0;
      // Steps may have been added even if the source answered false, so the list is finished in
      // that case too.
      if (Got || !K->FSteps.empty()) {
        FinishRunList(K->FSteps, v);
        Any = true;
      }
    }
  }
  Visit(0, OutputIndex, 0).Result = Any ? 1 : 0;
  return Any;
}

void TKQVoiceCombiner::EvaluateStatic() {
  // In a critical combiner RunVoices owns Sum, so it must not be cleared here. Otherwise the
  // output is set to silence.
  if (Critical) return;
  std::fill(Sum.begin(), Sum.end(), 0.0f);
  LastSum = 0;
}

void TKQVoiceCombiner::RunVoices() {
  const Integer N = std::min<Integer>(FBlockSize, static_cast<Integer>(Sum.size()));
  // The voices are added one after another, so the block has to start at zero.
  std::fill(Sum.begin(), Sum.begin() + N, 0.0f);
  for (Integer v = 0; v < VoiceCount; ++v) {
    // A finished voice costs nothing: its steps are not run and its last samples are not added.
    if (VoiceFinished(v)) continue;
    TDSPVoiceCombiner* K = VoiceKernel(v);
    if (!K) continue;
    // The steps fill the buffer behind FInputs[0], so they must run before it is read. If two
    // active voices deliver 0.2 and 0.3 for a sample, Sum holds 0.5.
    for (const TRTProcStep& S : K->FSteps) S.Run();
    const Single* In = K->FInputs[0];
    for (Integer i = 0; i < N; ++i) Sum[static_cast<size_t>(i)] += In[i];
  }
  // The last sample of the block becomes the value that GetValue can report.
  if (N > 0) LastSum = Sum[static_cast<size_t>(N - 1)];
}

// Only reports the FOut stored for the voice; it pulls nothing and does not advance the tick.
void TKQVoiceCombiner::GetLastValue(TKQValueRequest& R) {
  TDSPVoiceCombiner* K = VoiceKernel(R.Voice);
  R.Value = (K && R.Voice < VoiceCount) ? K->FOut : 0.0f;
}

void TKQVoiceCombiner::GetValue(TKQValueRequest& R) {
  TDSPVoiceCombiner* K = (R.Voice < VoiceCount) ? VoiceKernel(R.Voice) : nullptr;
  if (!K) {
    R.Value = 0;
    return;
  }
  // The total is formed once, when voice 0 is read at tick 0. The other voices get the stored
  // LastSum, so voice 0 has to be read first for them to see the new total.
  if (K->FTick == 0 && R.Voice == 0 && InputCount > 0 && Inputs[0]->Links.size() == 1) {
    const TKQLink& L = Inputs[0]->Links[0];
    Single Total = 0;
    for (Integer v = 0; v < VoiceCount; ++v) {
      if (VoiceFinished(v)) continue;
      TKQValueRequest Q;
      Q.Voice = static_cast<Byte>(v);
      Q.Index = L.OtherPort;
      if (Inputs[0]->ValueReader.Assigned()) Inputs[0]->ValueReader(Q);
      Total += Q.Value;
    }
    LastSum = Total;
  }
  // Each voice reports the full total, not its own share.
  K->FOut = LastSum;
  R.Value = LastSum;
  K->AdvanceTick();
}

void TKQVoiceCombiner::GetBlock(TKQBlockRequest& R) {
  // Voice 0's kernel keeps the tick and the buffer for all readers, whichever voice they ask for.
  TDSPVoiceCombiner* K = VoiceKernel(0);
  const Integer N = std::min<Integer>(FBlockSize, static_cast<Integer>(Sum.size()));
  if (!K || InputCount == 0) {
    ReadZeroBlock(R);
    return;
  }
  // The source is pulled only at tick 0; reads at later ticks are served from the copy in FOutBuf.
  if (K->FTick == 0) {
    std::fill(Sum.begin(), Sum.begin() + N, 0.0f);
    if (Inputs[0]->Links.size() == 1 && Inputs[0]->BlockReader.Assigned())
      for (Integer v = 0; v < VoiceCount; ++v) {
        if (VoiceFinished(v)) continue;
        TKQBlockRequest Q;
        // Each voice is read into Scratch first, because reading straight into Sum would overwrite
        // the voices already added.
        Q.Buffer = Scratch.data();
        Q.Voice = static_cast<Byte>(v);
        Q.Index = Inputs[0]->Links[0].OtherPort;
        Inputs[0]->BlockReader(Q);
        for (Integer i = 0; i < N; ++i) Sum[static_cast<size_t>(i)] += Scratch[static_cast<size_t>(i)];
      }
    if (K->FOutBuf) std::memcpy(K->FOutBuf, Sum.data(), static_cast<size_t>(N) * sizeof(Single));
  }
  if (R.Buffer && K->FOutBuf) std::memcpy(R.Buffer, K->FOutBuf, static_cast<size_t>(N) * sizeof(Single));
  K->AdvanceTick();
}
