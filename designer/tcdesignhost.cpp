/*
 * Runs a modular design as a card of the rack. The card owns a master that holds the design; the
 * design's channel modules become the card's ports, and its preset controls become parameters
 * behind the card's own four. Notes, controller events and song data are passed on to the master,
 * and ProcessBlock has it render one block per cycle. FControllers and FParameterControls share
 * one index, through which a value travels from parameter to control and back. Living cards are
 * kept in a locked list for the service call, and the windows are reached through hooks that may
 * be empty.
 */
#include "designer/tcdesignhost.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>

#include "dsp/voicelist/kqvoices.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/kqfactory.h"
#include "modular/panel/kqpanelmodules.h"
#include "modular/panel/kqswitches.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace {

constexpr const char* kDesignerMissingText =
    "The Tonecell designer window is not part of this build yet . The design plays , but cannot "
    "be edited here .";
constexpr const char* kPanelMissingText =
    "The Tonecell design panel window is not part of this build yet . Use the card window to "
    "change the design's parameters .";

// Living design cards, for the GUI thread's service.
std::mutex& CardsLock() {
  // A local static is built on first use, so it exists whenever the first card is made, whatever
  // the order of static initialisation.
  static std::mutex M;
  return M;
}
// Touch this list only while holding CardsLock, as the constructor, the destructor and
// ServiceDesignCards do.
std::vector<TToneCellDesignHost*>& Cards() {
  static std::vector<TToneCellDesignHost*> C;
  return C;
}

// Not a number (a design's infinite range times a zero bound) is 0.
Integer ClampToInteger(Double X) {
  // The test must come first: std::clamp passes a NaN through, and converting it to an integer is
  // undefined. Infinities are handled by the clamp and end at the lowest or highest Integer.
  if (std::isnan(X)) return 0;
  constexpr Double Lo = std::numeric_limits<Integer>::min(), Hi = std::numeric_limits<Integer>::max();
  return static_cast<Integer>(std::clamp(X, Lo, Hi));
}

// Some song info slots hold the bit pattern of a Single, not a number to convert: 0x42F00000 reads
// as 120.0.
Single SongSingle(const Integer* Info, Integer i) { return std::bit_cast<Single>(Info[i]); }

}  // namespace

TToneCellDesignHost::TToneCellDesignHost() {
  FName = "Tonecell Designer";
  FLabel = "TCDesign";
  FDescription =
      "Design and use custom tonecells . For multi-voice instruments , you must remember the voice "
      "controller";
  FAuthor = "Quennard";
  FVersion = 1.0f;
  FHelpContext = 1205;
  // Indexes 0 to 3 are the card's own parameters; the controls of a design are appended from index
  // 4 on. ParameterChanged and BuildParametersFromDesign rely on the same 4.
  FParamCount = 4;
  FKind = kCardKindEffect;
  FWantsSongInfo = 1;
  FIsDesign = 1;
  FHasEditor = 1;
  // The ports are the design's channel modules, not the base's own.
  FreePorts();
  // This only reserves room: AddInputChannel sets no limit of its own.
  FInputs.reserve(16);
  // Peers' input sums hold the address of this port's cell: it must never
  // move, and a design has at most one output channel.
  FOutputs.reserve(1);
  MasterCell = new TKQMaster*(nullptr);
  // The master's first design talks to its host while it is made: the
  // host joins once the cell holds the master.
  *MasterCell = new TKQMaster(nullptr);
  Master().HostCard = this;
  FPresetFile = Master().Design->Header.PresetsFileName;
  // The commands of these two entries come back through HandleMessage. FMenuEntryCount is kept by
  // hand and must match the size of the array.
  FMenuEntries.resize(2);
  FMenuEntries[0].Caption.Assign("Open Tonecell designer");
  FMenuEntries[0].Command = kCardMsgMenuCommand1;
  FMenuEntries[1].Caption.Assign("View Tonecell Design Panel");
  FMenuEntries[1].Command = kCardMsgMenuCommand2;
  FMenuEntryCount = 2;
  // Listing the card is the last step, because ServiceDesignCards calls Master() on whatever it
  // finds in the list.
  std::lock_guard<std::mutex> G(CardsLock());
  Cards().push_back(this);
}

// The order matters: the card leaves the list first so the service no longer finds it, the windows
// close while the design they show still exists, and the master goes while the port arrays it
// empties are still there.
TToneCellDesignHost::~TToneCellDesignHost() {
  {
    std::lock_guard<std::mutex> G(CardsLock());
    std::erase(Cards(), this);
  }
  CloseDesignWindows();
  // The design's destruction empties the port arrays (ClearChannels).
  delete *MasterCell;
  delete MasterCell;
  MasterCell = nullptr;
}

// ---- Host side ----------------------------------------------------------------------------

void TToneCellDesignHost::Lock() { TTonecellFX::Lock(); }
void TToneCellDesignHost::Unlock() { TTonecellFX::Unlock(); }
Integer TToneCellDesignHost::HostSampleRate() { return FSampleRate; }
Byte TToneCellDesignHost::HostBlockMs() { return FBlockMs; }

// The short form passes zeros. The state messages take a zero P1 as "no stream" and answer 0; that
// answer is dropped here.
void TToneCellDesignHost::HandleMessage(Integer Code) { HandleMessage(Code, 0, 0, 0, 0); }

bool TToneCellDesignHost::HasOutputChannel() { return !FOutputs.empty(); }

// A second output module is ignored and the first keeps the port. The cast is unchecked, so Sum
// must be a TOutPutChannelSum.
void TToneCellDesignHost::AddOutputChannel(TKQBAse* Sum) {
  if (!FOutputs.empty()) return;
  TInputOutputs P;
  P.OutputSum = static_cast<TOutPutChannelSum*>(Sum);
  P.InUse = 1;
  FOutputs.push_back(P);
  FOutputCount = 1;
}

// The port number is the position in FInputs, so the order in which the design adds its modules
// decides the numbering. The new port is appended under the lock, together with its count.
void TToneCellDesignHost::AddInputChannel(TKQBAse* Sum) {
  TInputOutputs P;
  P.InputSum = static_cast<TInputChannelSum*>(Sum);
  P.InUse = 1;
  Lock();
  FInputs.push_back(P);
  FInputCount = static_cast<Integer>(FInputs.size());
  Unlock();
}

// Takes a module's port away and keeps the peers' link records in step. The link lists are walked
// as copies, because removing a link changes the list being walked.
void TToneCellDesignHost::RemoveChannel(TKQBAse* Sum) {
  Lock();
  for (size_t p = 0; p < FInputs.size(); ++p) {
    if (FInputs[p].InputSum != Sum) continue;
    // Its links go first; peers that feed later ports learn their new
    // number.
    for (TToneCellLink* L : std::vector<TToneCellLink*>(FInputs[p].Links))
      if (TToneCell* Peer = CardOf(L->Peer)) {
        // PeerPort is read out before the removal, since L may no longer exist after
        // RemoveInputLink.
        const Integer PeerPort = L->PeerPort;
        RemoveInputLink(static_cast<Integer>(p), Peer->FCardID);
        Peer->RemoveOutputLink(PeerPort, FCardID);
      }
    // Later ports move down by one. If port 1 of 0..3 goes, ports 2 and 3 become 1 and 2, and the
    // output links of the peers feeding them must store the new numbers.
    for (size_t q = p + 1; q < FInputs.size(); ++q)
      for (TToneCellLink* L : FInputs[q].Links)
        if (TToneCell* Peer = CardOf(L->Peer))
          if (TToneCellLink* O = Peer->FindOutputLink(L->PeerPort, FCardID))
            O->PeerPort = static_cast<SmallInt>(q - 1);
    FInputs.erase(FInputs.begin() + static_cast<std::ptrdiff_t>(p));
    FInputCount = static_cast<Integer>(FInputs.size());
    // The link map is rebuilt after the erase, when the ports have their final numbers.
    BuildLinkMap();
    break;
  }
  // Port 0 is the only output, so nothing has to be renumbered here.
  if (!FOutputs.empty() && FOutputs[0].OutputSum == Sum) {
    for (TToneCellLink* L : std::vector<TToneCellLink*>(FOutputs[0].Links))
      if (TToneCell* Peer = CardOf(L->Peer)) {
        const Integer PeerPort = L->PeerPort;
        Peer->RemoveInputLink(PeerPort, FCardID);
        RemoveOutputLink(0, Peer->FCardID);
      }
    FOutputs.clear();
    FOutputCount = 0;
  }
  Unlock();
}

void TToneCellDesignHost::ClearChannels() {
  Lock();
  // The sums may be gone already (a design frees its modules first): the
  // links are dropped without touching them.
  for (TInputOutputs& P : FInputs) P.InputSum = nullptr;
  for (TInputOutputs& P : FOutputs) P.OutputSum = nullptr;
  // The links live inside the port arrays, so they are dropped before the arrays are cleared.
  DisconnectAll();
  FInputs.clear();
  FOutputs.clear();
  FInputCount = FOutputCount = 0;
  Unlock();
}

void TToneCellDesignHost::PostEvent(Word Kind, Word Number, Integer Value) {
  TToneCellEvent E{static_cast<SmallInt>(Kind), static_cast<SmallInt>(Number), Value};
  TTonecellFX::PostEvent(E);
}

void TToneCellDesignHost::PanelControlMoved(TKQBAse* Module) {
  ControlValueChanged(FindParameterOfControl(Module));
}

// First half of a pair: call it while the old ports still exist, and RestoreLinks once the new
// design has added its own.
void TToneCellDesignHost::StoreLinks() { GetConnections(FKeptLinks); }

void TToneCellDesignHost::RestoreLinks() {
  // The links of the old ports went with the old design; those whose port
  // the new design also has are made again.
  DetachFromPeers();
  DisconnectAll();
  SetConnections(FKeptLinks);
  FKeptLinks.clear();
}

// ---- Set-up ---------------------------------------------------------------------------------

void TToneCellDesignHost::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  if (MasterCell && *MasterCell) Master().SetSampleRate(SampleRate, BlockMs);
}

// Gives each parameter defined by the base a null control, which marks it as not belonging to the
// design. AppendControlParameter then extends both arrays together.
Integer TToneCellDesignHost::DefineParameters() {
  TTonecellFX::DefineParameters();
  FParameterControls.assign(FControllers.size(), nullptr);
  return 1;
}

void TToneCellDesignHost::BuildControllerMaps() { TTonecellFX::BuildControllerMaps(); }

// The first string parameter names a design file. Without a name or an existing file the present
// design stays, with no message. Clearing FCachedResult makes ProcessBlock report silence until a
// block has been rendered.
void TToneCellDesignHost::SetupParameters() {
  TTonecellFX::SetupParameters();
  FCachedResult = 0;
  if (FStringParams.empty() || FStringParams[0].empty() || !FileExists(FStringParams[0])) return;
  std::string Error;
  if (!Master().LoadDesign(FStringParams[0], &Error)) {
    ShowErrorMessage("Cannot open \"" + FStringParams[0] + "\" : " + Error + " .");
    return;
  }
  TakeDesignInfo();
}

// Empty header fields leave the card's present text alone, but the preset file name is taken over
// even when empty. Texts are cut to 255 characters.
void TToneCellDesignHost::TakeDesignInfo() {
  const TKQDesignHeader& H = Master().Design->Header;
  if (!H.Info.empty()) FDescription = H.Info.substr(0, 255);
  if (!H.Caption.empty()) FLabel = H.Caption.substr(0, 255);
  if (!H.Author.empty()) FAuthor = H.Author.substr(0, 255);
  // The whole text must be a finite number: "3" gives version 3, while "3b" or "inf" gives 1.
  if (!H.Info6.empty()) {
    char* End = nullptr;
    const Double V = std::strtod(H.Info6.c_str(), &End);
    FVersion = End && *End == 0 && End != H.Info6.c_str() && std::isfinite(V) ? static_cast<Single>(V)
                                                                              : 1.0f;
  }
  FPresetFile = H.PresetsFileName;
}

// ---- Parameters -----------------------------------------------------------------------------

bool TToneCellDesignHost::BuildParametersFromDesign() {
  // The count returns to the card's own four before the parameters are defined again, so that a
  // rebuild does not add to the controls of the previous one.
  FParamCount = 4;
  DefineParameters();
  tKQArray Controls;
  Master().Design->CollectPresetControls(Controls);
  for (TKQBAse* M : Controls)
    if (auto* G = dynamic_cast<TKQGuiControl*>(M)) AppendControlParameter(*G);
  FParamCount = static_cast<Integer>(FControllers.size());
  // The maps come last, when the appended parameters with their controller numbers are in place.
  BuildControllerMaps();
  return true;
}

// Turns a control with a floating-point range into an integer parameter. Faders choose their
// bounds by display kind; other controls count whole positions. The two push_back calls at the end
// must stay paired, or indexes would point at the wrong control.
void TToneCellDesignHost::AppendControlParameter(TKQGuiControl& G) {
  const Single Min = G.GetMinimum(), Max = G.GetMaximum(), Inc = G.GetIncrement(),
               V = G.GetControlValue();
  TToneCellController C = EmptyController();
  auto Mapped = [&](Integer Lo, Integer Hi) {
    return Round(MapRange(V, Min, Max, static_cast<Single>(Lo), static_cast<Single>(Hi)));
  };
  if (G.TypeId == kTypeFader) {
    // A fader without a "Type" property is treated as kind 8.
    const SmallInt Kind = static_cast<SmallInt>(FindProperty(G, "Type") ? FindProperty(G, "Type")->IntValue : 8);
    C.DisplayKind = Kind;
    // Example: a fader of 0..10 with step 0.5 has range 10 and scale 20, so its bounds become 0
    // and 200, and a value of 2.5 becomes 50. A step of 0 would divide by zero and is treated like
    // 1.
    const Single Range = Max - Min;
    // Exactly 1 keeps the fader's own bounds; any other step scales by
    // range / step (not 1 / step).
    const Single Scale = Inc != 1.0f && Inc != 0.0f ? Range / Inc : 1.0f;
    // Wide faders with fine steps would leave the integer range: the
    // bounds stop at its ends.
    auto Scaled = [&](Single X) {
      // The product is formed in Double. A NaN fails the comparison, so it also reaches
      // ClampToInteger and becomes 0.
      const Double S = static_cast<Double>(X) * Scale;
      return std::fabs(S) < 2.0e9 ? Round(static_cast<Single>(S)) : ClampToInteger(S);
    };
    // The upper bound is never below the lower: with step 1, bounds of 5 and 3 give 5..5.
    const Integer IMin = Scaled(Min), IMax = std::max(Scaled(Max), IMin);
    switch (Kind) {
      case 5:
      case 11:
        C.Min = 0, C.Max = 1, C.Default = 0;
        C.Value = Mapped(0, 1);
        break;
      case 12:
        C.Min = 0, C.Max = 127, C.Default = 6, C.Flag = 1;
        C.Value = Mapped(0, 127);
        break;
      case 25:
        C.Min = IMin, C.Max = IMax, C.Default = 0;
        C.Value = Scaled(V);
        break;
      case 26:
        // Counts in hundredths and ignores the step: -0.5..0.5 becomes -50..50.
        C.Min = Round(Min * 100), C.Max = std::max(Round(Max * 100), C.Min), C.Default = 0, C.Flag = 1;
        C.Value = Mapped(C.Min, C.Max);
        break;
      case 8:
        // The default is summed in Int64, because two bounds near the end of the Integer range
        // would overflow when added.
        C.Min = IMin, C.Max = IMax;
        // The middle, truncated toward zero: -3..0 gives -1.
        C.Default = static_cast<Integer>((static_cast<Int64>(IMin) + IMax) / 2);
        C.Value = Scaled(V);
        break;
      default:
        // Percentages (30, 34) and every other kind: the scaled bounds, so
        // that the parameter moves the control over its whole range.
        C.Min = IMin, C.Max = IMax, C.Default = IMin;
        C.Value = Scaled(V);
        break;
    }
  } else {
    // A switch with 4 inputs gets 0..3, and one without inputs gets 0..0. Other controls use their
    // rounded maximum, but at least 0.
    C.DisplayKind = 8;
    C.Min = 0;
    C.Max = G.TypeId == kTypeSwitch ? std::max<Integer>(G.InputCount - 1, 0) : std::max(Round(Max), 0);
    C.Default = 0;
    C.Value = Round(V);
  }
  // std::clamp needs its lower limit not above the upper one; the min and max calls ensure that
  // even if the bounds are reversed.
  C.Value = std::clamp(C.Value, std::min(C.Min, C.Max), std::max(C.Min, C.Max));
  C.Name.Assign(G.Caption);
  C.Description.Assign(G.Description.substr(0, 255));
  C.ControllerNumber = static_cast<SmallInt>(MidiNumber(G) & 0xFFFF);
  const TSignalProcessorProperty* Type = FindProperty(G, "Midi Type");
  C.ControllerKind = static_cast<Byte>((Type ? Type->IntValue : 20) & 0xFF);
  C.Spare = static_cast<Cardinal>(G.ModuleId);
  FControllers.push_back(C);
  FParameterControls.push_back(&G);
}

// Returns 0 both for parameter 0 and for "not found". Parameter 0 has no control, so
// ControlValueChanged ignores that answer.
Integer TToneCellDesignHost::FindParameterOfControl(TKQBAse* Module) {
  for (size_t i = 0; i < FParameterControls.size(); ++i)
    if (Module && FParameterControls[i] == Module) return static_cast<Integer>(i);
  return 0;
}

// The way from control to parameter. C.Value is set directly and only the panel is notified;
// ParameterChanged is not called, so the change does not bounce back to the control.
void TToneCellDesignHost::ControlValueChanged(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FControllers.size()) ||
      Index >= static_cast<Integer>(FParameterControls.size()) || !FParameterControls[Index])
    return;
  TKQGuiControl& G = *FParameterControls[Index];
  TToneCellController& C = FControllers[Index];
  Integer V = Round(MapRange(G.GetControlValue(), G.GetMinimum(), G.GetMaximum(),
                             static_cast<Single>(C.Min), static_cast<Single>(C.Max)));
  ClipInteger(V, C.Min, C.Max);
  C.Value = V;
  if (FPanelNotify.Code) FPanelNotify.Code(FPanelNotify.Data);
}

// The way from parameter to control. A switch takes the integer as its position; another control
// gets it mapped back to its own range: 50 in 0..200 becomes 2.5 on a fader of 0..10. The value is
// written before the control is notified.
void TToneCellDesignHost::ParameterChanged(Integer Index) {
  TTonecellFX::ParameterChanged(Index);
  if (Index < 4 || Index >= static_cast<Integer>(FParameterControls.size()) ||
      Index >= static_cast<Integer>(FControllers.size()) || !FParameterControls[Index])
    return;
  TKQGuiControl& G = *FParameterControls[Index];
  const TToneCellController& C = FControllers[Index];
  if (G.IsSwitch()) {
    ::SetControlValue(G, C.Value);
    G.Notify(nullptr, kqnSwitchChanged, 0, nullptr, 0, 0);
  } else if (TSignalProcessorProperty* P = FindProperty(G, "Value")) {
    P->FloatValue = MapRange(static_cast<Single>(C.Value), static_cast<Single>(C.Min),
                             static_cast<Single>(C.Max), G.GetMinimum(), G.GetMaximum());
  }
  G.Notify(nullptr, kqnControlChanged, 0, nullptr, 0, 0);
}

// Returns 0 only when MapController finds no parameter. An index outside the list returns 1 and
// leaves Text as it was.
Integer TToneCellDesignHost::GetParameterText(Integer Kind, Integer Number, Integer Raw,
                                              TCardText& Text) {
  Integer Index = 0, Value = 0;
  if (!MapController(Index, Value, Kind, Number, Raw)) return 0;
  if (Index < 0 || Index >= static_cast<Integer>(FControllers.size())) return 1;
  const TToneCellController& C = FControllers[Index];
  TKQGuiControl* G = Index < static_cast<Integer>(FParameterControls.size()) ? FParameterControls[Index] : nullptr;
  // The card's own parameters have no control and are formatted from the integer value.
  if (!G) {
    FormatValue(C.DisplayKind, Text, static_cast<Single>(Value), static_cast<Single>(C.Min),
                static_cast<Single>(C.Max));
    return 1;
  }
  Single X = static_cast<Single>(Value);
  if (!G->IsSwitch())
    X = MapRange(X, static_cast<Single>(C.Min), static_cast<Single>(C.Max), G->GetMinimum(),
                 G->GetMaximum());
  std::string S;
  // The control writes its own text into S, from a value in its own range; the result is cut to 20
  // characters.
  G->Notify(nullptr, kqnFormatValue, X, &S, 0, 0);
  Text.Assign(S.substr(0, 20));
  return 1;
}

// ---- Events and blocks ----------------------------------------------------------------------

Integer TToneCellDesignHost::HandleEvent(const TToneCellEvent& E) {
  // The base goes first: the pitch bend case below reads FPitchBendValue, not the event.
  TTonecellFX::HandleEvent(E);
  switch (E.Kind) {
    case kCardEventControlChange:
      Master().SetControllerValue(E.Number, EventControllerValue(E));
      break;
    case kCardEventExtController:
      Master().SetRPNValue(E.Number, EventControllerValue(E));
      break;
    // Despite its name, this event kind carries an NRPN value here.
    case kCardEventLinkGain:
      Master().SetNRPNValue(E.Number, EventControllerValue(E));
      break;
    case kCardEventPitchBend:
      Master().SetPitchBend(static_cast<Single>(FPitchBendValue));
      break;
    default:
      break;
  }
  return 1;
}

void TToneCellDesignHost::NoteOn(const TToneCellEvent& E) {
  Master().NoteOn(TKQNoteEvent::Make(static_cast<Word>(E.Number), static_cast<Word>(EventVelocity(E)),
                                     static_cast<Byte>(EventChannel(E))));
  // Restarts the silence count, so that ProcessBlock renders again after a timeout.
  FSilentTime = 0;
}

void TToneCellDesignHost::NoteOff(const TToneCellEvent& E) {
  Master().NoteOff(TKQNoteEvent::Make(static_cast<Word>(E.Number), static_cast<Word>(EventVelocity(E)),
                                      static_cast<Byte>(EventChannel(E))));
  // A release also restarts the count, so the tail of the note is still rendered.
  FSilentTime = 0;
}

Integer TToneCellDesignHost::Reset() {
  Master().AllNotesOff();
  return 1;
}

// True only if the master rendered and an output port carries a signal; a design without an output
// is silent.
bool TToneCellDesignHost::RunOutputChannels() {
  if (!Master().RenderBlock()) return false;
  bool Any = false;
  for (TInputOutputs& P : FOutputs)
    if (P.OutputSum && P.OutputSum->BlockHasSignal()) Any = true;
  return Any;
}

bool TToneCellDesignHost::ProcessBlock() {
  // Muted, or the design is being rebuilt: silence, and the cycle stays.
  if (!FEnabled || Master().ProcessingLocked.load()) {
    FInputArrived = 0;
    return false;
  }
  if (FVisiting) return false;
  bool R;
  // Only the call that finds the counter at 0 renders. Later calls in the cycle return the stored
  // result, so the design does not advance more than once.
  if (FCycleCounter == 0) {
    if (!FInputs.empty()) GatherInputs();
    StartTiming();
    FInputArrived = 0;
    R = false;
    if (FSilentTime < FTimeout) {
      R = RunOutputChannels();
      if (R) ApplyVolumePan();
    }
    // Only a card without inputs counts silence. With blocks of 10 ms and a timeout of 1000,
    // rendering stops after 100 silent blocks, until a note sets the count back to 0.
    if (FInputs.empty()) FSilentTime = R ? 0 : FSilentTime + FBlockMs;
    StopTiming();
    FCachedResult = R;
  } else {
    R = FCachedResult;
  }
  AdvanceCycle();
  return R;
}

// Follows the present ports, so the answer can change when a design adds or removes an input.
Byte TToneCellDesignHost::CardKind() {
  return FInputs.empty() ? kCardKindInstrument : kCardKindEffect;
}

// ---- Messages -------------------------------------------------------------------------------

Integer TToneCellDesignHost::HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3,
                                           intptr_t P4) {
  switch (Code) {
    // Designer and panel exclude each other, so both menu commands first check the other window.
    // The answer is read from the open flag, because the window may not have appeared.
    case kCardMsgMenuCommand1:
      if (PanelOpen) {
        ShowErrorMessage("Not while panel is open . Close the panel first ...");
        return 0;
      }
      ShowDesigner();
      return DesignerOpen ? 1 : 0;
    case kCardMsgMenuCommand2:
      if (DesignerOpen) {
        ShowErrorMessage(
            "Not while designer is open! Use the view panel function in the designer instead.");
        return 0;
      }
      ShowDesignPanel();
      return PanelOpen ? 1 : 0;
    case kCardMsgDesignUpdate1:
      BuildParametersFromDesign();
      return 1;
    case kCardMsgDesignUpdate2:
      CallHost(kCardMsgDesignChanged, 0);
      return 1;
    case kCardMsgTempoChanged:
      Master().SetSongTempo(SongSingle(FSongInfo, 5));
      Master().SetTempo(SongSingle(FSongInfo, 4));
      Master().SetTickLength(SongSingle(FSongInfo, 0));
      return 1;
    case kCardMsgPanelControl:
      ControlValueChanged(FindParameterOfControl(reinterpret_cast<TKQBAse*>(P1)));
      return 1;
    // The low byte is a signed number: 0xFF means -1. The cast names signed char because plain
    // char may be unsigned.
    case kCardMsgKeyChanged:
      Master().SetTransportValue(static_cast<signed char>(FSongInfo[1] & 0xFF));
      return 1;
    // Slot 3 packs two values: 0x04030000 holds 3 beats per bar in bits 16 to 23 and beat unit 4
    // in bits 24 to 31.
    case kCardMsgBeatsPerBarChanged:
      Master().SetBeatsPerMeasure(static_cast<Single>((FSongInfo[3] >> 16) & 0xFF));
      return 1;
    case kCardMsgBeatUnitChanged:
      Master().SetBeatValue(static_cast<Single>((FSongInfo[3] >> 24) & 0xFF));
      return 1;
    case 8027:
      Master().SetPitchBend(static_cast<Single>(FPitchBendValue));
      return 1;
    case kCardMsgWriteState:
      return P1 && WriteState(*reinterpret_cast<TStream*>(P1)) ? 1 : 0;
    // Answers 1 even if reading fails; only a missing stream gives 0. An empty Error means nothing
    // was stored, and no message is shown.
    case kCardMsgReadState: {
      if (!P1) return 0;
      std::string Error;
      if (!ReadState(*reinterpret_cast<TStream*>(P1), &Error) && !Error.empty())
        ShowErrorMessage("The stored design of the card \"" + FLabel + "\" cannot be read : " +
                         Error + " . The card keeps its design .");
      return 1;
    }
    case kCardMsgMayClear:
      return 1;
    case kCardMsgSavePrompt:
      return Master().NeedsSave() ? 0 : 1;
    case kCardMsgShowEditor:
      if (DesignerOpen)
        ShowDesigner();
      else
        ShowDesignPanel();
      return 2;
    default:
      return TTonecellFX::HandleMessage(Code, P1, P2, P3, P4);
  }
}

// The result is held in Ok so that EndUpdate also runs when writing fails.
bool TToneCellDesignHost::WriteState(TStream& S) {
  Master().BeginUpdate();
  const bool Ok = WriteDesign(S, *Master().Design);
  Master().EndUpdate();
  return Ok;
}

// The windows close first because loading replaces the design they show; they stay closed if
// loading then fails. The state is read from position 0 to the end of the stream.
bool TToneCellDesignHost::ReadState(TStream& S, std::string* Error) {
  CloseDesignWindows();
  S.SetPosition(0);
  // A negative remainder would turn into a huge size_t, so it is raised to 0 and counts as empty.
  std::vector<Byte> Bytes(static_cast<size_t>(std::max<Int64>(S.Remaining(), 0)));
  if (Bytes.empty()) return false;  // nothing stored: the card keeps its design
  if (!StreamReadBytes(S, Bytes.data(), Bytes.size())) {
    if (Error) *Error = "The stored state is truncated";
    return false;
  }
  if (!LoadDesignBytes(Master(), nullptr, Bytes, kDesignBody, nullptr, Error)) return false;
  // Only the preset file name is taken from the header here; label, author and version stay,
  // unlike after SetupParameters.
  FPresetFile = Master().Design->Header.PresetsFileName;
  return true;
}

// ---- Windows --------------------------------------------------------------------------------

TDesignWindowHooks& DesignWindowHooks() {
  // A local static, so the registrations below can use it during static initialisation. A hook may
  // be empty and is tested before it is called.
  static TDesignWindowHooks Hooks;
  return Hooks;
}
VORNA_REGISTER_HOOK("DesignWindowHooks.ShowDesigner", Program, DesignWindowHooks().ShowDesigner);
VORNA_REGISTER_HOOK("DesignWindowHooks.CloseDesigner", Program, DesignWindowHooks().CloseDesigner);
VORNA_REGISTER_HOOK("DesignWindowHooks.ShowPanel", Program, DesignWindowHooks().ShowPanel);
VORNA_REGISTER_HOOK("DesignWindowHooks.ClosePanels", Program, DesignWindowHooks().ClosePanels);

// The windows come with the designer's ui; without it the card says so
// instead of opening nothing.
void TToneCellDesignHost::ShowDesigner() {
  if (DesignWindowHooks().ShowDesigner) {
    DesignWindowHooks().ShowDesigner(*this);
    return;
  }
  // Without a hook, an open designer makes this a silent no-op; otherwise the text explains why no
  // window appears.
  if (DesignerOpen) return;
  ShowErrorMessage(kDesignerMissingText);
}

void TToneCellDesignHost::ShowDesignPanel() {
  if (!DesignWindowHooks().ShowPanel) {
    ShowErrorMessage(kPanelMissingText);
    return;
  }
  DesignWindowHooks().ShowPanel(*this);
}

// The fields are reset here as well, so the state is right even without hooks and a repeated call
// does no harm.
void TToneCellDesignHost::CloseDesignWindows() {
  if (Designer && DesignWindowHooks().CloseDesigner) DesignWindowHooks().CloseDesigner(*this);
  // The windows' destruction clears Panel and PanelOpen.
  if (DesignWindowHooks().ClosePanels) DesignWindowHooks().ClosePanels(*this);
  Designer = nullptr;
  Panel = nullptr;
  DesignerOpen = PanelOpen = 0;
}

// ---- Factory and service --------------------------------------------------------------------

TToneCellHandle NewCardForDesignHost() { return (new TToneCellDesignHost())->GetHandle(); }

// Works on a copy, so the lock is not held during the recompiles: a card made or freed meanwhile
// takes the same non-recursive mutex and would deadlock.
bool ServiceDesignCards() {
  // The GUI thread is the only one that adds or frees cards; the lock only
  // keeps the list whole while it is read.
  std::vector<TToneCellDesignHost*> Now;
  {
    std::lock_guard<std::mutex> G(CardsLock());
    Now = Cards();
  }
  bool Any = false;
  // The call stands left of || so that it runs for every card; with Any first, the cards after the
  // first success would be skipped.
  for (TToneCellDesignHost* C : Now) Any = C->Master().ServicePendingRecompile() || Any;
  return Any;
}

// The creators of the channel modules are registered before the card factory, so they are in place
// when a card is first made through it.
bool RegisterDesignCard() {
  RegisterModuleCreator(kTypeOutputChannelSum, [] { return static_cast<TKQBAse*>(new TOutPutChannelSum()); });
  RegisterModuleCreator(kTypeInputChannelSum, [] { return static_cast<TKQBAse*>(new TInputChannelSum()); });
  return RegisterToneCellFactory("NewCardForDesignHost", &NewCardForDesignHost);
}
