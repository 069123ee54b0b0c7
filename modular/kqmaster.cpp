/*
 * Runs one design for its host card: it replaces and loads designs, compiles them into run lists,
 * renders blocks and passes notes, controllers and tempo on to the modules. BeginUpdate and
 * EndUpdate bracket structural changes and hold renders off, while EnterRender and LeaveRender
 * count the renders in progress. Compile refills the tables of module and voice pointers that
 * events and chores walk, so it has to follow a change to the modules. The file commands ask for
 * names through replaceable dialogs, where an empty name means cancel.
 */
#include "modular/kqmaster.h"

#include <algorithm>
#include <thread>

#include "dsp/voicelist/kqvoices.h"
#include "foundation/base/qnmessages.h"
#include "modular/kqcritical.h"
#include "modular/kqdesignfile.h"
#include "modular/kqhost.h"
#include "modular/panel/kqpanelmodules.h"

namespace {

// Indexed by the enum below, so the two must stay in the same order: slot kTempo is 2 and finds
// type 70. The slot is also the index into EventModules.
constexpr Integer kEventTypes[8] = {54, 58, 70, 68, 67, 55, 66, 71};
enum { kGate, kNotePitch, kTempo, kBeatValue, kBeatsPerMeasure, kNoteVelocity, kTickLength,
       kTransport };
constexpr Integer kTypeMidiController = 57, kTypePitchBend = 56, kTypeRPN = 59, kTypeNRPN = 60;

void ResetKQDesignDialogsInto(TKQDesignDialogs& D) {
  // Without real dialogs every question is answered by Cancel or an empty name, so the commands
  // that ask stop without doing anything.
  D.AskSaveChanges = [](const std::string&) { return TKQSaveAnswer::Cancel; };
  D.AskOpenFileName = [](Integer, const std::string&) { return std::string(); };
  D.AskSaveFileName = [](Integer, bool, const std::string&, const std::string&) { return std::string(); };
  D.ShowError = [](const std::string& Text) { ShowErrorMessage(Text); };
}

Integer FirstIntProperty(const TKQBAse* M) {
  // The -1 for a module without properties fails the range checks of the callers, so it sets no
  // flag and matches no number.
  return M->Properties.empty() ? -1 : M->Properties[0].IntValue;
}

}  // namespace

TKQMaster::TKQMaster(TKQHostCard* Host) : HostCard(Host) {
  // The rate comes before the design, because NewDesign hands FSampleRate and FBlockMs to the new
  // level. The host is also locked and sent messages from inside this constructor, before it can
  // have the finished master.
  if (HostCard)
    SetupRate(HostCard->HostSampleRate(),
              FittingBlockMs(HostCard->HostSampleRate(), HostCard->HostBlockMs()));
  NewDesign();
}

TKQMaster::~TKQMaster() {
  // The root level clears the host's channels as it is destroyed, so the host card must still
  // exist here.
  delete Design;
  Design = nullptr;
}

// ---- Designs --------------------------------------------------------------------

void TKQMaster::NewDesign() {
  // VoiceLists points to voices that the levels of the old design own, so it is emptied before
  // they are deleted.
  VoiceLists.clear();
  BeginUpdate();
  delete Design;
  Design = new TKQList(this);
  Design->SetIsRoot(1);
  EndUpdate();
  InitialiseDesign();
  Untitled = 1;
  Changed = 0;
  FileName = "Untitled.tcd";
}

// Leaves an empty root without compiling it or telling the host, unlike NewDesign; the caller has
// to fill it and see to both.
void TKQMaster::ClearDesign() {
  BeginUpdate();
  delete Design;
  Design = new TKQList(this);
  Design->SetIsRoot(1);
  VoiceLists.clear();
  EndUpdate();
}

void TKQMaster::InitialiseDesign() {
  // Compile and the controls and design messages do nothing while IsLoading holds, so the
  // broadcasts set the modules up first and one compile follows after EndLoad.
  BeginLoad();
  Design->Broadcast(kqnPropertiesChanged, 0, nullptr, 0);
  Design->PostListMessage(kListVoicesChanged, 0, 0);
  Design->PostListMessage(kListSampleRate, FSampleRate, FBlockMs);
  EndLoad();
  // Setting up the modules does not count as an edit by the user.
  Changed = 0;
  VoiceLists.clear();
  Design->CollectVoiceLists(VoiceLists);
  Recompile();
  NotifyHostChannelsChanged();
  NotifyControlsChanged();
  NotifyDesignChanged();
}

// ---- Brackets ---------------------------------------------------------------------

void TKQMaster::BeginUpdate() {
  ++UpdateCount;
  // Taken again at each nesting, as when Recompile calls Compile, so the host's lock must let the
  // same thread in repeatedly.
  if (HostCard) HostCard->Lock();
  ProcessingLocked.store(1);
  // A render that passed the gate before the flag was set finishes its
  // block first; the ones after it see the flag and output silence.
  while (RendersInside.load() != 0) std::this_thread::yield();
}

void TKQMaster::EndUpdate() {
  if (UpdateCount > 0) --UpdateCount;
  // Only the outermost bracket lets renders in again, whereas the host's lock is released once for
  // each BeginUpdate.
  if (UpdateCount == 0) ProcessingLocked.store(0);
  if (HostCard) HostCard->Unlock();
  // Freed after the unlock, so that releasing memory does not hold up the host. Renders use the
  // new run lists by now.
  if (UpdateCount == 0) FreeRetired();
}

void TKQMaster::BeginEdit() {
  BeginUpdate();
  ++EditCount;
}

void TKQMaster::EndEdit() {
  if (EditCount > 0) --EditCount;
  EndUpdate();
  // In nested edits only the outermost one applies the changes. The update bracket is closed
  // first, and ApplyEdit opens its own.
  if (EditCount == 0) {
    ApplyEdit();
    Changed = 1;
  }
}

void TKQMaster::ApplyEdit() {
  BeginUpdate();
  Compile();
  NotifyControlsChanged();
  NotifyDesignChanged();
  EndUpdate();
  Changed = 1;
}

void TKQMaster::Recompile() {
  BeginUpdate();
  Compile();
  EndUpdate();
}

bool TKQMaster::EnterRender() {
  // Counted before the flag is read, while BeginUpdate sets the flag before it reads the count.
  // Whichever comes first, at least one side sees the other: the render turns back or the update
  // waits. In the opposite order both could go ahead.
  RendersInside.fetch_add(1);
  if (ProcessingLocked.load()) {
    RendersInside.fetch_sub(1);
    return false;
  }
  return true;
}

void TKQMaster::LeaveRender() { RendersInside.fetch_sub(1); }

// False means that an update is in progress and nothing was rendered. The voices age and the
// chores run after the output sums, so they see the state this block left.
bool TKQMaster::RenderBlock() {
  if (!EnterRender()) return false;
  for (TKQBAse* M : Design->Modules)
    if (M->TypeId == kTypeOutputChannelSum) M->RunSteps();
  TickVoices(static_cast<SmallInt>(FSamplesPerMs));
  (this->*VoiceReductionChore)();
  (this->*MeterChore)();
  LeaveRender();
  return true;
}

// Only sets a flag, so it can be called from inside a render, where Recompile would wait for that
// same render to end.
void TKQMaster::RequestRecompile() { RecompileRequested.store(true); }

bool TKQMaster::ServicePendingRecompile() {
  // The flag is cleared before compiling, so a request that arrives meanwhile is kept for the next
  // call. Several requests made before this one lead to a single compile.
  if (!RecompileRequested.exchange(false)) return false;
  Recompile();
  return true;
}

void TKQMaster::FreeRetired() {
  RetiredLists.clear();
  if (!Design) return;
  tKQArray Delays;
  Design->CollectByType(kTypeOneSampleDelay, Delays);
  // The cast trusts the type id, so kTypeOneSampleDelay must belong to no other class.
  for (TKQBAse* M : Delays) static_cast<TKQOneSampleDelay*>(M)->RetiredLoops.clear();
}

// ---- Compile ----------------------------------------------------------------------

void TKQMaster::Compile() {
  // While loading this does nothing and records nothing; whoever ends the load has to compile.
  if (IsLoading() || !Design) return;
  BeginUpdate();
  // The run lists a render may still have been reading stay alive until the
  // bracket is closed; the new ones are built beside them.
  tKQArray Sums;
  Design->OutputChannelSums(Sums);
  for (TKQBAse* M : Sums) RetiredLists.push_back(std::move(M->Steps));
  Design->Broadcast(kqnResetCompile, 0, nullptr, 0);
  // Every cached table is refilled here, because its old pointers may belong to modules deleted
  // since the last compile.
  CollectEventModules();
  Design->PostListMessage(kListVoicesChanged, 0, 0);
  // The order of these steps matters: the outputs mark what they need, feedback is marked next,
  // and only then are the run lists built from those marks.
  Design->MarkOutputsCritical();
  Design->Broadcast(kqnPrepareRun, 0, nullptr, 0);
  Design->Broadcast(kqnCollectEventLinks, 0, nullptr, 0);
  Design->MarkOutputFeedback();
  Design->BuildOutputRunLists();
  Design->Broadcast(kqnEvaluateStatic, 0, nullptr, 0);
  Design->Broadcast(kqnRefreshNode, 0, nullptr, 0);
  // Collected before CollectMonitors, which clears the reducer counts on exactly these voices.
  VoiceLists.clear();
  Design->CollectVoiceLists(VoiceLists);
  CollectMonitors();
  EndUpdate();
}

void TKQMaster::CollectEventModules() {
  for (Integer s = 0; s < 8; ++s) {
    EventModules[s].clear();
    Design->CollectByType(kEventTypes[s], EventModules[s]);
  }
  ControllerModules.clear();
  RPNModules.clear();
  NRPNModules.clear();
  PitchBendModules.clear();
  Design->CollectByType(kTypeMidiController, ControllerModules);
  Design->CollectByType(kTypeRPN, RPNModules);
  Design->CollectByType(kTypeNRPN, NRPNModules);
  Design->CollectByType(kTypePitchBend, PitchBendModules);
  std::fill(std::begin(ControllerFlags), std::end(ControllerFlags), 0);
  for (TKQBAse* M : ControllerModules) {
    const Integer N = FirstIntProperty(M);
    // Flags let ControllerChanged turn away a number no module listens to without walking the
    // list.
    if (N >= 0 && N < 128) ControllerFlags[N] = 1;
  }
  auto Tables = [](const tKQArray& Modules, std::vector<Byte>& Flags,
                   std::vector<SmallInt>& Values) {
    if (Modules.empty()) {
      // Swapping with an empty vector gives the memory back, which clear would not. With the table
      // empty, SetRPNValue and SetNRPNValue ignore every number.
      std::vector<Byte>().swap(Flags);
      std::vector<SmallInt>().swap(Values);
      return;
    }
    // The values are zeroed only when the table is first made, so controller values already
    // received survive a recompile. The flags are built anew each time.
    if (Flags.empty()) {
      Flags.assign(16384, 0);
      Values.assign(16384, 0);
    }
    std::fill(Flags.begin(), Flags.end(), 0);
    for (TKQBAse* M : Modules) {
      const Integer N = FirstIntProperty(M);
      if (N >= 0 && N < 16384) Flags[static_cast<size_t>(N)] = 1;
    }
  };
  Tables(RPNModules, RPNFlags, RPNValues);
  Tables(NRPNModules, NRPNFlags, NRPNValues);
}

void TKQMaster::CollectMonitors() {
  // The reducer counts describe this compile only: cleared on every voice
  // before each reducer is attached, exactly once.
  for (TKQVoices* L : VoiceLists)
    for (Integer v = 0; v < KQMaxVoices; ++v)
      if (TKQVoice* V = L->Voice(v)) {
        V->FReleaseModules = 0;
        V->FReleaseTicks = 0;
      }
  VoiceReducers.clear();
  tKQArray Found;
  Design->CollectByType(kTypeVoiceReduction, Found);
  // A reducer that does not attach is left out and is never checked.
  for (TKQBAse* M : Found)
    if (static_cast<TKQVoiceReduction*>(M)->Attach()) VoiceReducers.push_back(M);
  VoiceReductionCount = static_cast<SmallInt>(VoiceReducers.size());
  VoiceReductionCounter = 0;
  // The choice is made once per compile, so RenderBlock calls through the pointer without testing
  // for an empty list.
  VoiceReductionChore =
      VoiceReducers.empty() ? &TKQMaster::DoNothing : &TKQMaster::CheckVoiceReduction;
  Meters.clear();
  Found.clear();
  Design->CollectByType(kTypeVUMeter, Found);
  for (TKQBAse* M : Found)
    if (auto* Meter = dynamic_cast<TKQVUMeter*>(M); Meter && Meter->BindSource())
      Meters.push_back(M);
  MeterCount = static_cast<SmallInt>(Meters.size());
  MeterChore = Meters.empty() ? &TKQMaster::DoNothing : &TKQMaster::UpdateMeters;
}

// ---- Host messages ------------------------------------------------------------------

void TKQMaster::NotifyControlsChanged() {
  if (HostCard && !IsLoading()) HostCard->HandleMessage(kHostControlsChanged);
}

void TKQMaster::NotifyDesignChanged() {
  if (HostCard && !IsLoading()) HostCard->HandleMessage(kHostDesignChanged);
}

void TKQMaster::NotifyHostChannelsChanged() {
  if (HostCard) HostCard->HandleMessage(kHostChannelsChanged);
}

// ---- Events ---------------------------------------------------------------------------

void TKQMaster::NoteOn(const TKQNoteEvent& Event) {
  // The voices take the note before any module is evaluated, since gate, pitch and velocity
  // modules are to see the new voice state.
  for (TKQVoices* L : VoiceLists) {
    L->NoteOn(Event);
    // A held voice has no release in progress: its reducer ticks start over.
    for (Integer v = 0; v < KQMaxVoices; ++v)
      if (TKQVoice* V = L->Voice(v); V && V->FState == KQVoiceNoteOn) V->FReleaseTicks = 0;
  }
  // Every reducer has yet to find a held voice silent.
  for (TKQBAse* M : VoiceReducers) static_cast<TKQVoiceReduction*>(M)->RestartHeldVoices();
  EvaluateByType(kGate);
  EvaluateByType(kNotePitch);
  EvaluateByType(kNoteVelocity);
}

void TKQMaster::NoteOff(const TKQNoteEvent& Event) {
  for (TKQVoices* L : VoiceLists) L->NoteOff(Event);
  // Pitch modules are not evaluated on a release, so their outputs are left as they are.
  EvaluateByType(kGate);
  EvaluateByType(kNoteVelocity);
}

void TKQMaster::AllNotesOff() {
  for (TKQVoices* L : VoiceLists) L->AllNotesOff();
  EvaluateByType(kGate);
  EvaluateByType(kNotePitch);
  EvaluateByType(kNoteVelocity);
}

void TKQMaster::TickVoices(SmallInt Elapsed) {
  for (TKQVoices* L : VoiceLists) L->AddAge(Elapsed);
}

void TKQMaster::ControllerChanged(Integer Number) {
  if (Number < 0 || Number >= 128 || !ControllerFlags[Number]) return;
  for (TKQBAse* M : ControllerModules)
    if (FirstIntProperty(M) == Number) M->EvaluateStatic();
}

void TKQMaster::EvaluateFlagged(const tKQArray& Modules, const std::vector<Byte>& Flags,
                                Integer Number) {
  if (Flags.empty() || Number < 0 || Number >= static_cast<Integer>(Flags.size()) ||
      !Flags[static_cast<size_t>(Number)])
    return;
  for (TKQBAse* M : Modules)
    if (FirstIntProperty(M) == Number) M->EvaluateStatic();
}

void TKQMaster::SetControllerValue(Integer Number, Integer Value) {
  if (Number < 0 || Number >= 128) return;
  // Stored before the modules are evaluated, and held to 0 to 127 so that it fits the signed char.
  ControllerValues[Number] = static_cast<signed char>(std::clamp<Integer>(Value, 0, 127));
  ControllerChanged(Number);
}

void TKQMaster::SetRPNValue(Integer Number, Integer Value) {
  // The table exists only while the design has RPN modules.
  if (Number < 0 || Number >= static_cast<Integer>(RPNValues.size())) return;
  RPNValues[static_cast<size_t>(Number)] = static_cast<SmallInt>(std::clamp<Integer>(Value, 0, 16383));
  RPNChanged(Number);
}

void TKQMaster::SetNRPNValue(Integer Number, Integer Value) {
  if (Number < 0 || Number >= static_cast<Integer>(NRPNValues.size())) return;
  NRPNValues[static_cast<size_t>(Number)] = static_cast<SmallInt>(std::clamp<Integer>(Value, 0, 16383));
  NRPNChanged(Number);
}

void TKQMaster::RPNChanged(Integer Number) { EvaluateFlagged(RPNModules, RPNFlags, Number); }
void TKQMaster::NRPNChanged(Integer Number) { EvaluateFlagged(NRPNModules, NRPNFlags, Number); }

void TKQMaster::EvaluateModules(const tKQArray& Modules) {
  for (TKQBAse* M : Modules) M->EvaluateStatic();
}

void TKQMaster::EvaluateByType(Integer Slot) { EvaluateModules(EventModules[Slot]); }

void TKQMaster::StoreAndEvaluate(Single& Field, Single Value, Integer Slot) {
  Field = Value;
  EvaluateByType(Slot);
}

void TKQMaster::SetTickLength(Single V) { StoreAndEvaluate(TickLength, V, kTickLength); }
void TKQMaster::SetTempo(Single V) { StoreAndEvaluate(Tempo, V, kTempo); }
// Shares the slot of SetTempo, so a change of either tempo evaluates the same modules.
void TKQMaster::SetSongTempo(Single V) { StoreAndEvaluate(SongTempo, V, kTempo); }
void TKQMaster::SetBeatsPerMeasure(Single V) { StoreAndEvaluate(BeatsPerMeasure, V, kBeatsPerMeasure); }
void TKQMaster::SetBeatValue(Single V) { StoreAndEvaluate(BeatValue, V, kBeatValue); }
void TKQMaster::SetTransportValue(Single V) { StoreAndEvaluate(KeyValue, V, kTransport); }

void TKQMaster::SetPitchBend(Single V) {
  // Keeps the value in the signed 14-bit range around a centre of 0.
  PitchBend = std::clamp(V, -8192.0f, 8191.0f);
  EvaluateModules(PitchBendModules);
}

void TKQMaster::KeyboardKeyDown(Integer Key, Integer Velocity) {
  // The low 16 bits carry the velocity and bit 16 is set: velocity 100 gives 65636. KeyboardKeyUp
  // sends the same bit with velocity 0.
  if (HostCard)
    HostCard->PostEvent(144, static_cast<Word>(Key), (Velocity & 0xFFFF) | (1 << 16));
}

void TKQMaster::KeyboardKeyUp(Integer Key) {
  if (HostCard) HostCard->PostEvent(128, static_cast<Word>(Key), 1 << 16);
}

// ---- Chores -----------------------------------------------------------------------------

void TKQMaster::CheckVoiceReduction() {
  // Tested before counting, so after a compile the 32nd call is the first to check the voices. The
  // counter then goes on from 1, and a check follows every 31 calls.
  if (VoiceReductionCounter > 30) {
    VoiceReductionCounter = 0;
    for (TKQBAse* M : VoiceReducers) static_cast<TKQVoiceReduction*>(M)->CheckVoices();
  }
  ++VoiceReductionCounter;
}

void TKQMaster::UpdateMeters() {
  // Works like the reducer counter: a refresh every 76 calls. A compile does not reset this one.
  if (MeterCounter > 75) {
    MeterCounter = 0;
    for (TKQBAse* M : Meters) static_cast<TKQVUMeter*>(M)->UpdateLevel();
  }
  ++MeterCounter;
}

Byte TKQMaster::FittingBlockMs(Integer SampleRate, Byte BlockMs) {
  // Shortens the block until its samples fit the constant blocks: at 48000 Hz, 10 ms are 480
  // samples and 9 ms are 432. It stops at 1 ms even if that is still too long, and 0 counts as 1.
  Integer Ms = std::max<Integer>(BlockMs, 1);
  while (Ms > 1 && static_cast<Int64>(SampleRate) * Ms / 1000 > ConstBlockFilled) --Ms;
  return static_cast<Byte>(Ms);
}

void TKQMaster::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // Fitted first, so that the base class, the levels and the modules are all given the same
  // length.
  BlockMs = FittingBlockMs(SampleRate, BlockMs);
  TDSPBaseControl::SetSampleRate(SampleRate, BlockMs);
  if (!Design) return;
  Design->PostListMessage(kListSampleRate, SampleRate, BlockMs);
  Design->Broadcast(kqnSampleRate, BlockMs, nullptr, SampleRate);
  Recompile();
}

// ---- Design files ---------------------------------------------------------------

TKQDesignDialogs& KQDesignDialogs() {
  static TKQDesignDialogs D = [] {
    TKQDesignDialogs X;
    ResetKQDesignDialogsInto(X);
    return X;
  }();
  return D;
}

void ResetKQDesignDialogs() { ResetKQDesignDialogsInto(KQDesignDialogs()); }

Integer TKQMaster::LoadDesign(const std::string& Name, std::string* Error) {
  std::string Why;
  if (HostCard) HostCard->StoreLinks();
  const bool Ok = LoadDesignFile(*this, nullptr, Name, kDesignFile, nullptr, &Why) != 0;
  // Run after a failed load as well, so the links stored above are always handed back. FileName,
  // Untitled and Changed are altered only on success.
  if (HostCard) HostCard->RestoreLinks();
  if (!Ok) {
    if (Error) *Error = Why;
    return 0;
  }
  FileName = Name;
  Untitled = 0;
  Changed = 0;
  return 1;
}

Integer TKQMaster::OpenDesign() {
  // Asked before the file dialog; Cancel or a failed save ends the command with the current design
  // untouched.
  if (!QuerySave()) return 0;
  TKQDesignDialogs& D = KQDesignDialogs();
  const std::string Name =
      D.AskOpenFileName ? D.AskOpenFileName(kDesignFile, DesignDialogFolder(kDesignFile)) : "";
  if (Name.empty()) return 0;
  RememberDesignDialogFolder(kDesignFile, Name);
  std::string Error;
  if (!LoadDesign(Name, &Error)) {
    if (D.ShowError) D.ShowError("Cannot open \"" + Name + "\" : " + Error + " .");
    return 0;
  }
  return 1;
}

bool TKQMaster::SaveDesign() {
  if (Untitled) return SaveDesignAs();
  std::string Error;
  if (!SaveDesignFile(*Design, FileName, this, kDesignFile, &Error)) {
    if (KQDesignDialogs().ShowError) KQDesignDialogs().ShowError(Error);
    return false;
  }
  Changed = 0;
  Untitled = 0;
  return true;
}

bool TKQMaster::SaveDesignAs() {
  TKQDesignDialogs& D = KQDesignDialogs();
  const std::string Name =
      D.AskSaveFileName ? D.AskSaveFileName(kDesignFile, true, DesignDialogFolder(kDesignFile), FileName)
                        : "";
  if (Name.empty()) return false;
  RememberDesignDialogFolder(kDesignFile, Name);
  std::string Error;
  if (!SaveDesignFile(*Design, Name, this, kDesignFile, &Error)) {
    if (D.ShowError) D.ShowError(Error);
    return false;
  }
  // The new name is taken over only after the file has been written, so a failed save keeps the
  // old name and the unsaved state.
  FileName = Name;
  Changed = 0;
  Untitled = 0;
  return true;
}

bool TKQMaster::QuerySave() {
  if (!Changed) return true;
  TKQDesignDialogs& D = KQDesignDialogs();
  const TKQSaveAnswer A = D.AskSaveChanges
                              ? D.AskSaveChanges("Save changes to Tonecell Design - \"" + FileName + "\" ?")
                              : TKQSaveAnswer::Cancel;
  switch (A) {
    case TKQSaveAnswer::Yes:
      // Returns the result of the save, so an error or a cancelled file dialog also stops the
      // caller from discarding the design.
      return SaveDesign();
    case TKQSaveAnswer::No:
      return true;
    case TKQSaveAnswer::Cancel:
      break;
  }
  return false;
}

bool TKQMaster::SaveModuleAs(TKQBAse& Module) {
  TKQDesignDialogs& D = KQDesignDialogs();
  const std::string Name =
      D.AskSaveFileName ? D.AskSaveFileName(kDesignModuleFile, true, DesignDialogFolder(kDesignModuleFile),
                                            Module.Caption + ".tci")
                        : "";
  if (Name.empty()) return false;
  RememberDesignDialogFolder(kDesignModuleFile, Name);
  // A list that only shows the writer the module; it owns nothing.
  TKQList One(nullptr);
  // Put in directly rather than through CreateProcessor, so the module's own List and Master do
  // not change.
  One.Modules.push_back(&Module);
  std::string Error;
  const bool Ok = SaveDesignFile(One, Name, this, kDesignModuleFile, &Error) == 1;
  // Emptied before One goes out of scope, because its destructor deletes whatever Modules still
  // holds and would free the caller's module.
  One.Modules.clear();
  if (!Ok && D.ShowError) D.ShowError(Error);
  return Ok;
}

// Returns the loaded module, or null when the user cancels or the load fails; the error is shown
// only for the failure.
TKQBAse* TKQMaster::InsertDesignModule(TKQList& Into) {
  TKQDesignDialogs& D = KQDesignDialogs();
  const std::string Name =
      D.AskOpenFileName ? D.AskOpenFileName(kDesignModuleFile, DesignDialogFolder(kDesignModuleFile)) : "";
  if (Name.empty()) return nullptr;
  RememberDesignDialogFolder(kDesignModuleFile, Name);
  TKQBAse* Module = nullptr;
  std::string Error;
  if (!LoadDesignFile(*this, &Into, Name, kDesignModuleFile, &Module, &Error)) {
    if (D.ShowError) D.ShowError("Cannot open \"" + Name + "\" : " + Error + " .");
    return nullptr;
  }
  return Module;
}
