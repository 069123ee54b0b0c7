/*
 * Supplies a card's default ports, links, parameters, event handling and audio pull. A consumer's
 * block call runs GatherInputs, which calls ProcessBlock on the linked producers; the result is
 * kept so that several consumers can share one block. A link is a pair of records, one on either
 * card, and link changes recount active consumers because that count decides when the next block
 * is made. Events find parameters through maps built from the controller records, so the records
 * must be defined first. Volume and pan changes set up ramps that ApplyVolumePan then plays out
 * over the samples.
 */
#include "rack/tonecellbase.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "dsp/cardparams/paramtext.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsystem.h"
#include "rack/channelsums.h"

namespace {

// Raised at the end of the constructor and lowered at the end of the destructor; atomic, so the
// count itself needs no lock.
std::atomic<Integer> GLivingCards{0};

constexpr const char* kMidiChannelHint =
    "Incoming midi events from external applications that correspond to this "
    "channel number , will be sent to the tonecell";

// Cards reachable from Start by following links on one side, Start included.
std::vector<TToneCell*> Reachable(TToneCell* Start, bool Downstream) {
  // Depth-first walk with its own stack. Seen doubles as the result and as the guard that ends the
  // walk when links form a ring or two paths meet in one card.
  std::vector<TToneCell*> Seen{Start}, Stack{Start};
  while (!Stack.empty()) {
    TToneCell* C = Stack.back();
    Stack.pop_back();
    const TInputOutPutArray& Ports = Downstream ? C->FOutputs : C->FInputs;
    for (const TInputOutputs& P : Ports)
      for (const TToneCellLink* L : P.Links) {
        TToneCell* Peer = CardOf(L->Peer);
        if (Peer && std::find(Seen.begin(), Seen.end(), Peer) == Seen.end()) {
          Seen.push_back(Peer);
          Stack.push_back(Peer);
        }
      }
  }
  return Seen;
}

// LinkCount is a copy of the vector's size, so this must follow whatever adds or removes a record.
void SyncCount(TInputOutputs& P) { P.LinkCount = static_cast<SmallInt>(P.Links.size()); }

// Index of the first link of P whose peer has card ID PeerID, or -1.
Integer FindLinkIndex(const TInputOutputs& P, Integer PeerID) {
  for (size_t i = 0; i < P.Links.size(); ++i) {
    TToneCell* Peer = CardOf(P.Links[i]->Peer);
    // Two links from one port to the same card carry the same ID; the first one wins, so a removal
    // takes out one link per call.
    if (Peer && Peer->FCardID == PeerID) return static_cast<Integer>(i);
  }
  return -1;
}

TToneCellLink* NewLink(TToneCellHandle Peer, Integer PeerPort, Single Gain) {
  // The port that stores the record owns it; DropLink or DisconnectAll deletes it.
  auto* L = new TToneCellLink;
  L->Peer = Peer;
  L->Active = 1;
  L->Gain = Gain;
  L->PeerPort = static_cast<SmallInt>(PeerPort);
  return L;
}

// Puts parameter Param in Map at Number, or at Next when Number is -1;
// Next moves on either way.
void MapParameter(SmallInt* Map, Integer Size, Integer Number, Integer& Next, Integer Param) {
  // With Next at 11 and Number 7, Param goes to Map[7] and Next becomes 12. A parameter with a
  // fixed number thus still uses up one automatic place.
  if (Number == -1) {
    if (Next < Size) Map[Next] = static_cast<SmallInt>(Param);
  } else if (Number >= 0 && Number < Size) {
    Map[Number] = static_cast<SmallInt>(Param);
  }
  ++Next;
}

// Deletes link i of P.
void DropLink(TInputOutputs& P, Integer i) {
  delete P.Links[i];
  P.Links.erase(P.Links.begin() + i);
  SyncCount(P);
}

}  // namespace

Integer LivingToneCells() { return GLivingCards.load(); }

Integer ClampToParameterRange(const TToneCellController& C, Integer Value) {
  // A controller may run backwards, with Min above Max, while std::clamp needs its bounds in
  // order. Min 127, Max 0 and Value 200 give 127.
  const Integer Lo = std::min(C.Min, C.Max), Hi = std::max(C.Min, C.Max);
  return std::clamp(Value, Lo, Hi);
}

// FControllers stays empty until SetupParameters runs; up to then ParameterValue answers 0 and
// controller events find no parameter.
TToneCellBase::TToneCellBase() {
  FName = "Tonecell";
  FDescription = "Base Tonecell class";
  FAuthor = "X";
  FHelpContext = 1046;
  FKind = kCardKindCommon;
  FParamCount = 4;
  FInputCount = 1;
  FOutputCount = 1;
  FVolume = 1.0f;
  FPan = 0.5f;
  FBendRange = 2.0f;
  FPitchBend = 0.0f;
  FOverloadLimit = 400;
  FOverloadCount = 0;
  FSafetyTime = 1500;
  FVoiceCount = -1;
  FEnabled = 1;
  FVersion = 1.2f;
  FAudible = 1;
  FPitchBendParam = -1;
  // -1 means "no parameter at this number"; HandleEvent and MapController both reject a negative
  // index.
  std::fill(std::begin(FCCMap), std::end(FCCMap), SmallInt(-1));
  std::fill(std::begin(FExtMap), std::end(FExtMap), SmallInt(-1));
  FStreamBlock.assign(std::max(0, FStereoBlockSize), 0.0f);
  FProperties.push_back(MakeIntegerProperty("Midi Channel", 1, kMidiChannelHint));
  // A virtual call in a constructor runs this class's own version. It reads the port counts, so
  // they have to be set above.
  CreatePorts();
  ++GLivingCards;
}

TToneCellBase::~TToneCellBase() {
  // Must come before the rest: the peers are asked to drop their halves of the links, and while
  // doing so they read this card's ID and output ports.
  FreePorts();
  FControllers.clear();
  FLinkMap.clear();
  FStringParams.clear();
  FProperties.clear();
  FEventQueue.clear();
  --GLivingCards;
}

void TToneCellBase::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // The base class goes first because the budget and buffer sizes below are computed from FBlockMs
  // and FStereoBlockSize.
  TToneCell::SetSampleRate(SampleRate, BlockMs);
  // Ticks one block may take before CheckOverload counts it as too slow: 10 ms at 3000000 ticks
  // per ms allow 30000000.
  FCPUBudget = static_cast<Cardinal>(FBlockMs) * static_cast<Cardinal>(FCPUPerMs);
  FStreamBlock.assign(std::max(0, FStereoBlockSize), 0.0f);
  for (TInputOutputs& P : FInputs)
    if (P.InputSum) P.InputSum->SetSampleRate(SampleRate, BlockMs);
  for (TInputOutputs& P : FOutputs)
    if (P.OutputSum) P.OutputSum->SetSampleRate(SampleRate, BlockMs);
}

// ---- Ports -------------------------------------------------------------------

void TToneCellBase::CreatePorts() {
  // A card that changes its port counts after construction creates its
  // ports again: the old modules go first, with every link to them.
  if (!FInputs.empty() || !FOutputs.empty()) {
    // FreePorts sets both counts to zero, so the wanted numbers are held here and put back before
    // the arrays are sized.
    const Integer Ins = FInputCount, Outs = FOutputCount;
    FreePorts();
    FInputCount = Ins;
    FOutputCount = Outs;
  }
  // A negative count is treated as no ports.
  FInputs.assign(std::max(0, FInputCount), TInputOutputs{});
  FOutputs.assign(std::max(0, FOutputCount), TInputOutputs{});
  for (TInputOutputs& P : FInputs) {
    // The sums belong to the port and are released in FreePorts. They start at the card's current
    // rate; later changes reach them through SetSampleRate.
    P.InputSum = new TInputChannelSum;
    P.InputSum->SetSampleRate(FSampleRate, FBlockMs);
    P.InUse = 1;
  }
  for (TInputOutputs& P : FOutputs) {
    P.OutputSum = new TOutPutChannelSum;
    P.OutputSum->SetSampleRate(FSampleRate, FBlockMs);
    P.InUse = 1;
  }
}

void TToneCellBase::DisconnectAll() {
  // The peers' remove calls take the same lock again on this thread, so AppLock has to be
  // re-entrant.
  Lock();
  for (Integer o = 0; o < static_cast<Integer>(FOutputs.size()); ++o) {
    TInputOutputs& P = FOutputs[o];
    // Take the records out first: the peer's answer must not see them.
    std::vector<TToneCellLink*> Links;
    Links.swap(P.Links);
    SyncCount(P);
    for (TToneCellLink* L : Links) {
      // PeerPort is the port on the other card, and FCardID is how that card finds its half.
      // Changing FCardID while links exist would leave the peer's record behind.
      if (TToneCell* Peer = CardOf(L->Peer)) Peer->RemoveInputLink(L->PeerPort, FCardID);
      delete L;
    }
  }
  for (TInputOutputs& P : FInputs) {
    std::vector<TToneCellLink*> Links;
    Links.swap(P.Links);
    SyncCount(P);
    // The sum reads the gains of these records by address.
    if (P.InputSum) {
      P.InputSum->FSources.clear();
      P.InputSum->FSourceCount = 0;
    }
    for (TToneCellLink* L : Links) {
      if (TToneCell* Peer = CardOf(L->Peer)) Peer->RemoveOutputLink(L->PeerPort, FCardID);
      delete L;
    }
  }
  FLinkMap.clear();
  Unlock();
}

void TToneCellBase::ClearPorts() {
  DisconnectAll();
  FInputs.clear();
  FOutputs.clear();
  FInputCount = 0;
  FOutputCount = 0;
}

void TToneCellBase::FreePorts() {
  // Consumers hold addresses inside this card's output ports, so the links have to be undone
  // before the sums are deleted and the arrays cleared.
  DisconnectAll();
  for (TInputOutputs& P : FInputs) {
    delete P.InputSum;
    P.InputSum = nullptr;
  }
  for (TInputOutputs& P : FOutputs) {
    delete P.OutputSum;
    P.OutputSum = nullptr;
  }
  FInputs.clear();
  FOutputs.clear();
  FInputCount = 0;
  FOutputCount = 0;
}

TToneCellHandle TToneCellBase::GetHandle() {
  // The handle is the address of a field of this card. Repeated calls give the same handle, and it
  // is valid only as long as the card lives.
  FHandleCell = this;
  return &FHandleCell;
}

// ---- Links -------------------------------------------------------------------

bool TToneCellBase::LinkWouldCloseCycle(TToneCell* Upstream, TToneCell* Downstream) {
  if (!Upstream || !Downstream) return false;
  // A card may not feed itself. This also catches the one-card ring before the walks are made.
  if (Upstream == Downstream) return true;
  // While a configuration is applied each link exists on one side before
  // the other, so walk both ways: down from the consumer along output
  // links, up from the producer along input links. Any card on both walks
  // lies on a path from Downstream back to Upstream.
  std::vector<TToneCell*> Down = Reachable(Downstream, true);
  std::vector<TToneCell*> Up = Reachable(Upstream, false);
  for (TToneCell* C : Down)
    if (std::find(Up.begin(), Up.end(), C) != Up.end()) return true;
  return false;
}

Integer TToneCellBase::AddOutputLink(Integer Port, Integer PeerPort,
                                     TToneCellHandle Peer, Single Gain) {
  // Creates this card's half only. The caller must also have the peer add its input half, and take
  // this one back if the peer refuses, as SetConnections does.
  TToneCell* PeerCard = CardOf(Peer);
  if (!PeerCard || Port < 0 || Port >= static_cast<Integer>(FOutputs.size()) ||
      PeerPort < 0)
    return kCardLinkRefused;
  // The cycle test and the insertion share one lock, so that no other link can slip in between
  // them and complete a ring.
  Lock();
  if (LinkWouldCloseCycle(this, PeerCard)) {
    Unlock();
    return kCardLinkRefused;
  }
  TToneCellLink* L = NewLink(Peer, PeerPort, Gain);
  FOutputs[Port].Links.push_back(L);
  SyncCount(FOutputs[Port]);
  // A new output can turn this card active, which changes the consumer counts of the cards feeding
  // it; the next call brings its own count up to date.
  RecountUpstream();
  CountConsumers();
  NotifyHost();
  Unlock();
  return 0;
}

Integer TToneCellBase::AddInputLink(Integer PeerPort, Integer Port,
                                    TToneCellHandle Peer, Single Gain) {
  // Here PeerPort is also checked against the peer's real outputs, because that entry is indexed
  // below to reach its output block.
  TToneCell* PeerCard = CardOf(Peer);
  if (!PeerCard || Port < 0 || Port >= static_cast<Integer>(FInputs.size()) ||
      PeerPort < 0 || PeerPort >= static_cast<Integer>(PeerCard->FOutputs.size()))
    return kCardLinkRefused;
  Lock();
  if (LinkWouldCloseCycle(PeerCard, this)) {
    Unlock();
    return kCardLinkRefused;
  }
  TToneCellLink* L = NewLink(Peer, PeerPort, Gain);
  TInputOutputs& P = FInputs[Port];
  P.Links.push_back(L);
  SyncCount(P);
  // The sum gets addresses: that of the peer's OutputSum field and that of this record's Gain. A
  // link-gain event can therefore write Gain in place, and the record must outlive its entry in
  // the sum.
  if (P.InputSum) AddSumSource(P.InputSum, &PeerCard->FOutputs[PeerPort].OutputSum, &L->Gain);
  // Link-gain numbers are positions in this map, so a link added to an earlier port shifts the
  // numbers of the links on later ports.
  BuildLinkMap();
  RecountUpstream();
  CountConsumers();
  Unlock();
  return 0;
}

Integer TToneCellBase::RemoveOutputLink(Integer Port, Integer PeerID) {
  Lock();
  // Stays the answer for a bad port as well as for an unknown peer; the recount below runs in
  // either case.
  Integer R = kCardErrNoSuchLink;
  if (Port >= 0 && Port < static_cast<Integer>(FOutputs.size())) {
    TInputOutputs& P = FOutputs[Port];
    Integer i = FindLinkIndex(P, PeerID);
    if (i >= 0) {
      DropLink(P, i);
      R = 0;
    }
  }
  RecountUpstream();
  CountConsumers();
  Unlock();
  return R;
}

Integer TToneCellBase::RemoveInputLink(Integer Port, Integer PeerID) {
  Lock();
  Integer R = kCardErrNoSuchLink;
  if (Port >= 0 && Port < static_cast<Integer>(FInputs.size())) {
    TInputOutputs& P = FInputs[Port];
    Integer i = FindLinkIndex(P, PeerID);
    if (i >= 0) {
      TToneCell* Peer = CardOf(P.Links[i]->Peer);
      if (P.InputSum && Peer) {
        std::vector<TOutPutChannelSum*> Sums;
        for (const TInputOutputs& O : Peer->FOutputs) Sums.push_back(O.OutputSum);
        // Has to happen before DropLink, which frees the record whose Gain the sum reads by
        // address.
        P.InputSum->RemoveSourceOf(Sums);
      }
      DropLink(P, i);
      R = 0;
    }
  }
  BuildLinkMap();
  RecountUpstream();
  CountConsumers();
  Unlock();
  return R;
}

TToneCellLink* TToneCellBase::FindInputLink(Integer Port, Integer PeerID) {
  // A bad port and a missing link both give null. The record returned still belongs to the port
  // and dies with the link.
  if (Port < 0 || Port >= static_cast<Integer>(FInputs.size())) return nullptr;
  Integer i = FindLinkIndex(FInputs[Port], PeerID);
  return i >= 0 ? FInputs[Port].Links[i] : nullptr;
}

TToneCellLink* TToneCellBase::FindOutputLink(Integer Port, Integer PeerID) {
  if (Port < 0 || Port >= static_cast<Integer>(FOutputs.size())) return nullptr;
  Integer i = FindLinkIndex(FOutputs[Port], PeerID);
  return i >= 0 ? FOutputs[Port].Links[i] : nullptr;
}

// Removes the peers' halves only and leaves this card's own records in place, unlike
// DisconnectAll, which takes both.
bool TToneCellBase::DetachFromPeers() {
  // Copies: a peer's answer may come back into these arrays.
  for (const TInputOutputs& P : std::vector<TInputOutputs>(FInputs))
    for (const TToneCellLink* L : P.Links)
      if (TToneCell* Peer = CardOf(L->Peer)) Peer->RemoveOutputLink(L->PeerPort, FCardID);
  for (const TInputOutputs& P : std::vector<TInputOutputs>(FOutputs))
    for (const TToneCellLink* L : P.Links)
      if (TToneCell* Peer = CardOf(L->Peer)) Peer->RemoveInputLink(L->PeerPort, FCardID);
  return true;
}

void TToneCellBase::BuildLinkMap() {
  // Links are numbered port by port. Two links on port 0 and one on port 1 give (0,0), (0,1),
  // (1,0), so number 2 is the first link of port 1.
  FLinkMap.clear();
  for (size_t p = 0; p < FInputs.size(); ++p)
    for (size_t l = 0; l < FInputs[p].Links.size(); ++l)
      FLinkMap.push_back({static_cast<SmallInt>(p), static_cast<SmallInt>(l)});
}

bool TToneCellBase::GetConnections(TToneCellConnections& C) {
  C.clear();
  auto Add = [&](const TInputOutPutArray& Ports, SmallInt Side) {
    for (size_t p = 0; p < Ports.size(); ++p)
      for (const TToneCellLink* L : Ports[p].Links) {
        TToneCell* Peer = CardOf(L->Peer);
        TToneCellConnection R;
        R.Port = static_cast<SmallInt>(p);
        R.Side = Side;
        R.PeerPort = L->PeerPort;
        R.PeerID = static_cast<SmallInt>(Peer ? Peer->FCardID : 0);
        // Unity gain is stored as 8191. A SmallInt has room for gains up to 4.0, which becomes
        // 32764. HandleEvent divides by the same 8191 on the way back.
        R.Gain = static_cast<SmallInt>(RoundToInt(L->Gain * 8191.0f));
        R.Peer = L->Peer;
        C.push_back(R);
      }
  };
  Add(FInputs, kConnectionSideInput);
  Add(FOutputs, kConnectionSideOutput);
  return true;
}

bool TToneCellBase::SetConnections(const TToneCellConnections& C) {
  bool Any = false;
  // Both halves of a link need a handle, and this card's own is what the peer will store.
  TToneCellHandle Own = GetHandle();
  for (const TToneCellConnection& R : C) {
    TToneCell* Peer = CardOf(R.Peer);
    // An unusable record is passed over and the remaining ones are still tried.
    if (!Peer || R.Port < 0 || R.PeerPort < 0) continue;
    if (R.Side == kConnectionSideInput) {
      if (R.Port >= FInputCount || R.PeerPort >= Peer->FOutputCount) continue;
      // The producer's half goes in first. It does not upset the cycle test of the second half,
      // which walks down from the consumer and up from the producer and so does not cross the new
      // link itself.
      if (Peer->AddOutputLink(R.PeerPort, R.Port, Own, 1.0f) != 0) continue;
      if (AddInputLink(R.PeerPort, R.Port, R.Peer, 1.0f) != 0) {
        // The consumer refused, so the producer's half is taken back; otherwise it would list a
        // consumer that does not pull from it.
        Peer->RemoveOutputLink(R.PeerPort, FCardID);
        continue;
      }
      Any = true;
    } else if (R.Side == kConnectionSideOutput) {
      if (R.PeerPort >= Peer->FInputCount || R.Port >= FOutputCount) continue;
      if (AddOutputLink(R.Port, R.PeerPort, R.Peer, 1.0f) != 0) continue;
      if (Peer->AddInputLink(R.Port, R.PeerPort, Own, 1.0f) != 0) {
        RemoveOutputLink(R.Port, Peer->FCardID);
        continue;
      }
      Any = true;
    }
  }
  return Any;
}

// ---- Activity ----------------------------------------------------------------

bool TToneCellBase::IsActive() {
  // The master ends every chain: another card is active when a path of enabled cards leads from
  // its outputs to an enabled master.
  if (FKind == kCardKindMaster) return FEnabled;
  // FVisiting marks a card whose outputs are being searched. Meeting it again means a ring, which
  // by itself leads to no master.
  if (!FEnabled || FVisiting) return false;
  bool Active = false;
  FVisiting = 1;
  for (const TInputOutputs& P : FOutputs) {
    for (const TToneCellLink* L : P.Links) {
      TToneCell* Peer = CardOf(L->Peer);
      if (Peer && Peer->IsActive()) {
        Active = true;
        break;
      }
    }
    // Leaves by break instead of return so that FVisiting is put back below; a flag left set would
    // silence the card.
    if (Active) break;
  }
  FVisiting = 0;
  return Active;
}

void TToneCellBase::CountConsumers() {
  Integer N = 0;
  for (const TInputOutputs& P : FOutputs)
    for (const TToneCellLink* L : P.Links) {
      TToneCell* Peer = CardOf(L->Peer);
      // Counts links and not cards: a consumer joined by two links counts twice, matching
      // GatherInputs, which pulls once per link. Links to inactive cards are left out because they
      // do not pull.
      if (Peer && Peer->IsActive()) ++N;
    }
  FConsumerCount = N;
}

void TToneCellBase::RecountUpstream() {
  // Stops the climb when a ring of links leads back to a card that is still recounting.
  if (FRecounting) return;
  FRecounting = 1;
  for (const TInputOutputs& P : FInputs)
    for (const TToneCellLink* L : P.Links)
      if (TToneCell* Peer = CardOf(L->Peer)) {
        // Each feeding card renews its own count and then passes the request up. The card that
        // started this does not count itself here.
        Peer->CountConsumers();
        Peer->RecountUpstream();
      }
  FRecounting = 0;
}

bool TToneCellBase::UpdateEnabled() {
  // Mute at 1 disables the card whatever solo says. With FSoloInRack at 1, a card whose own solo
  // is 0 is disabled too, while one with solo at 1 keeps playing.
  FEnabled = (ParameterValue(2) != 1) && (ParameterValue(3) != 0 || FSoloInRack != 1);
  // Mute and solo may arrive as MIDI on the input thread; the walk over the
  // link arrays must not meet a link change on the GUI thread.
  Lock();
  // FConsumerCount of this card depends on the cards below it, which this switch does not alter,
  // so only the feeding cards are recounted.
  RecountUpstream();
  Unlock();
  return FEnabled;
}

// ---- Parameters --------------------------------------------------------------

Integer TToneCellBase::ParameterValue(Integer Index) const {
  // An index with no record reads as 0, so mute and solo count as off before the parameters are
  // defined.
  if (Index < 0 || Index >= static_cast<Integer>(FControllers.size())) return 0;
  return FControllers[Index].Value;
}

void TToneCellBase::SetupParameters() {
  // The order matters: the maps are built from the controller kinds and numbers that this call
  // writes.
  DefineParameters();
  BuildControllerMaps();
}

Integer TToneCellBase::DefineParameters() {
  // Starts from fresh records, so values set earlier are lost. By default parameter i answers to
  // extended controller i; the first four are then moved to control changes.
  FControllers.assign(std::max(0, FParamCount), EmptyController());
  for (Integer i = 0; i < static_cast<Integer>(FControllers.size()); ++i) {
    TToneCellController& C = FControllers[i];
    C.Flag = 0;
    C.ControllerKind = kControllerKindExtended;
    C.ControllerNumber = static_cast<SmallInt>(i);
    C.Spare = 0;
  }
  struct Std {
    const char* Name;
    SmallInt Kind;
    Integer Max, Default;
    SmallInt CC;
    const char* Desc;
  };
  // The volume default of 64 is unity gain, since ParameterChanged divides by 64. Control changes
  // 7 and 10 are the usual MIDI numbers for volume and pan.
  static const Std kStd[4] = {
      {"Volume", 32, 127, 64, 7, "0=NO SOUND;127=FULL BLAST"},
      {"Pan", 30, 127, 64, 10, "0=Left;64=Center;127=Right"},
      {"Mute", 11, 1, 0, 18, "0=SOUND MUTED;1=SOUND ON"},
      {"Solo", 11, 1, 0, 19, "0=NO SOLO;1=CARD SOLOED"},
  };
  // A card with fewer than four parameters gets the leading ones of the table.
  for (Integer i = 0; i < 4 && i < static_cast<Integer>(FControllers.size()); ++i) {
    TToneCellController& C = FControllers[i];
    C.ControllerKind = kControllerKindCC;
    C.ControllerNumber = kStd[i].CC;
    SetControllerInfo(kStd[i].Kind, C, kStd[i].Name, 0, kStd[i].Default, 0,
                      kStd[i].Max, kStd[i].Desc);
  }
  return 1;
}

void TToneCellBase::BuildControllerMaps() {
  std::fill(std::begin(FCCMap), std::end(FCCMap), SmallInt(-1));
  std::fill(std::begin(FExtMap), std::end(FExtMap), SmallInt(-1));
  FPitchBendParam = -1;
  // Automatic control-change places start at 11. The four standard parameters have fixed numbers
  // but move the counter to 15, so a fifth one numbered -1 lands on 15.
  Integer ExtNext = 0, CCNext = 11;
  // FParamCount can be changed without the records being rebuilt, so the smaller of the two limits
  // the loop.
  const Integer Count = std::min<Integer>(FParamCount, static_cast<Integer>(FControllers.size()));
  for (Integer i = 0; i < Count; ++i) {
    const TToneCellController& C = FControllers[i];
    const Integer N = C.ControllerNumber;
    // Numbers outside a map (a card library's record may carry any) leave
    // the parameter unmapped instead of writing past the map.
    if (C.ControllerKind == kControllerKindExtended) {
      MapParameter(FExtMap, kExtMapSize, N, ExtNext, i);
    } else if (C.ControllerKind == kControllerKindCC) {
      MapParameter(FCCMap, kCCMapSize, N, CCNext, i);
    } else if (C.ControllerKind == kControllerKindPitchBend) {
      FPitchBendParam = i;
    }
  }
}

void TToneCellBase::ParameterChanged(Integer Index) {
  switch (Index) {
    case 0:
      // The ramp begins at the volume heard now, even in the middle of an earlier ramp, so the
      // level does not jump.
      FVolStart = FVolume;
      // 64 gives 1.0 and 127 gives about 1.98.
      FVolTarget = ParameterValue(0) / 64.0f;
      FVolumeValue = FVolTarget;
      FVolRampCount = 0;
      // Four milliseconds of frames: at 48 samples per ms the ramp is 192 steps long and the step
      // is 1/192.
      FVolRampLength = 4 * FSamplesPerMs;
      FVolRampStep = FVolRampLength > 0 ? 1.0f / FVolRampLength : 1.0f;
      FRampVolume = 1;
      break;
    case 1:
      FPanStart = FPan;
      // 0 is full left and 127 full right; 64 gives about 0.504.
      FPanTarget = ParameterValue(1) / 127.0f;
      FPanValue = FPanTarget;
      FPanRampCount = 0;
      FPanRampLength = 4 * FSamplesPerMs;
      FPanRampStep = FPanRampLength > 0 ? 1.0f / FPanRampLength : 1.0f;
      FRampPan = 1;
      break;
    case 2:
    case 3:
      // Mute and solo have no ramp: they switch the card on or off for the following blocks.
      UpdateEnabled();
      break;
    default:
      break;
  }
}

Integer TToneCellBase::ApplyAllParameters(bool FirstFourOnly) {
  const Integer Last = FirstFourOnly ? std::min<Integer>(4, FParamCount) : FParamCount;
  for (Integer i = 0; i < Last; ++i) ParameterChanged(i);
  return 1;
}

void TToneCellBase::ReapplyParameters() {
  for (Integer i = 0; i < FParamCount; ++i)
    if (i != 2 && i != 3) ParameterChanged(i);
}

bool TToneCellBase::MapController(Integer& Index, Integer& Value, Integer Kind,
                                  Integer Number, Integer Raw) {
  Integer I = -1;
  Double Scale = 127.0;
  switch (Kind) {
    case 0:
      if (Number < 0 || Number >= kCCMapSize) return false;
      I = FCCMap[Number];
      break;
    case 1:
      if (Number < 0 || Number >= kExtMapSize) return false;
      I = FExtMap[Number];
      Scale = 16383.0;
      break;
    case 2:
      if (Number < 0 || Number >= static_cast<Integer>(FControllers.size())) return false;
      // A direct index carries the parameter's own value, so Raw is passed on without scaling or
      // clamping.
      Index = Number;
      Value = Raw;
      return true;
    default:
      return false;
  }
  // Unmapped numbers arrive here as -1. Index and Value are left untouched when the answer is
  // false.
  if (I < 0 || I >= static_cast<Integer>(FControllers.size())) return false;
  const TToneCellController& C = FControllers[I];
  Index = I;
  // Scales the full controller range onto Min..Max. For a 0..1 switch, a control change of 63
  // gives 0.496 and rounds to 0, while 64 gives 0.504 and rounds to 1. The difference is taken in
  // Double so that wide limits cannot overflow an Integer.
  Value = RoundDoubleToInt(C.Min + Raw * (Double(C.Max) - C.Min) / Scale);
  return true;
}

void TToneCellBase::PitchBendChanged() {
  // The 14-bit bend, centred on 0, becomes -1..1 and is then stretched by the range: 8191 with a
  // range of 2 gives 2.0.
  FPitchBend = MapRange(static_cast<Single>(FPitchBendValue), -8192.0f, 8191.0f,
                        -1.0f, 1.0f) * FBendRange;
}

Integer TToneCellBase::GetParameterText(Integer Kind, Integer Number, Integer Raw,
                                        TCardText& Text) {
  Integer Index = 0, Value = 0;
  // Only works out what Raw would mean; the stored parameter does not change.
  if (MapController(Index, Value, Kind, Number, Raw)) {
    const TToneCellController& C = FControllers[Index];
    FormatValue(C.DisplayKind, Text, static_cast<Single>(Value),
                static_cast<Single>(C.Min), static_cast<Single>(C.Max));
  } else {
    Text.Assign("Unknown");
  }
  return 1;
}

void TToneCellBase::FormatValue(SmallInt DisplayKind, TCardText& Text,
                                Single Value, Single Min, Single Max) {
  // Text goes in as well as out: the formatter starts from the caller's string, and what it leaves
  // there is copied back.
  std::string S = Text.Str();
  ParameterValueToText(DisplayKind, S, Value, Min, Max);
  Text.Assign(S);
}

// ---- Events ------------------------------------------------------------------

Integer TToneCellBase::CallHost(Integer Msg, Single X) {
  // With no rack attached the answer is 1, the same as the rack itself gives.
  if (!FHostCallback.Assigned()) return 1;
  return FHostCallback.Code(FHostCallback.Data, this, Msg, X, 0, 0, 0);
}

Integer TToneCellBase::HandleEvent(const TToneCellEvent& E) {
  switch (E.Kind) {
    case kCardEventNoteOn:
      if (FEnabled) NoteOn(E);
      break;
    case kCardEventNoteOff:
      if (FEnabled) NoteOff(E);
      break;
    case kCardEventControlChange:
    case kCardEventExtController: {
      // Controllers are handled even while the card is disabled; otherwise a muted card could not
      // be unmuted by a control change.
      const bool CC = E.Kind == kCardEventControlChange;
      const Integer MapSize = CC ? kCCMapSize : kExtMapSize;
      // The number comes from outside (MIDI, sequencer): check it before it
      // indexes a map.
      if (E.Number < 0 || E.Number >= MapSize) break;
      const Integer Index = CC ? FCCMap[E.Number] : FExtMap[E.Number];
      if (Index < 0 || Index >= FParamCount ||
          Index >= static_cast<Integer>(FControllers.size()))
        break;
      TToneCellController& C = FControllers[Index];
      // The maps are not rebuilt when a record is edited, so the record's present kind is checked
      // against the event.
      if (C.ControllerKind != (CC ? kControllerKindCC : kControllerKindExtended)) break;
      const Double Scale = CC ? 127.0 : 16383.0;
      // The same scaling as in MapController, so a text shown for a raw value matches what the
      // event sets.
      C.Value = RoundDoubleToInt(C.Min + (Double(C.Max) - C.Min) * EventControllerValue(E) / Scale);
      ParameterChanged(Index);
      // Sent after the change has been applied, with the parameter's index in the Single argument.
      CallHost(kCardMsgParameterShown, static_cast<Single>(Index));
      break;
    }
    case kCardEventLinkGain:
      if (E.Number >= 0 && E.Number < static_cast<Integer>(FLinkMap.size())) {
        const TNRPNEntry& M = FLinkMap[E.Number];
        // The entry is checked against the live ports before use, since it holds plain positions
        // and not pointers.
        if (M.InputPort < static_cast<Integer>(FInputs.size()) &&
            M.LinkNumber < static_cast<Integer>(FInputs[M.InputPort].Links.size())) {
          // 8191 is unity. The input sum reads this field by address, so nothing else has to be
          // told about the new gain.
          FInputs[M.InputPort].Links[M.LinkNumber]->Gain = EventControllerValue(E) / 8191.0f;
          CallHost(kCardMsgLinkGainShown, 0);
        }
      }
      break;
    case kCardEventParameterChanged:
      // Carries no value of its own: whoever sends it has already written the record, and this
      // makes the card act on it.
      if (E.Number >= 0 && E.Number < FParamCount) ParameterChanged(E.Number);
      break;
    case kCardEventPitchBend:
      FPitchBendValue = EventBendValue(E);
      PitchBendChanged();
      break;
    default:
      break;
  }
  return 1;
}

// Events take effect at once in this class, which is why FlushEvents has nothing to do. A card
// that queues them must override both.
Integer TToneCellBase::PostEvent(const TToneCellEvent& Event) { return HandleEvent(Event); }

void TToneCellBase::FlushEvents() {}

void TToneCellBase::NoteOn(const TToneCellEvent&) {}

void TToneCellBase::NoteOff(const TToneCellEvent&) {}

// ---- Blocks ------------------------------------------------------------------

void TToneCellBase::ApplyVolumePan() {
  for (TInputOutputs& P : FOutputs) {
    if (!P.OutputSum) continue;
    std::vector<Single>& B = P.OutputSum->FBlock;
    // Samples are interleaved left, right; the bound keeps a block of odd length from being read
    // past its end.
    for (size_t i = 0; i + 1 < B.size(); i += 2) {
      if (FRampVolume) {
        // Step 0 plays the start value and the step equal to the length plays the target, so a
        // ramp of 192 runs for 193 frames before it is switched off.
        FVolume = FVolStart + (FVolTarget - FVolStart) * FVolRampCount * FVolRampStep;
        if (++FVolRampCount > FVolRampLength) FRampVolume = 0;
        // At the centre, pan 0.5, both sides get the plain volume. The gains are renewed only
        // during a ramp and start at 0, so a card stays silent until its volume or pan has been
        // applied once.
        FGainLeft = FVolume * 2 * (1 - FPan);
        FGainRight = FVolume * 2 * FPan;
      }
      if (FRampPan) {
        FPan = FPanStart + (FPanTarget - FPanStart) * FPanRampCount * FPanRampStep;
        if (++FPanRampCount > FPanRampLength) FRampPan = 0;
        FGainLeft = FVolume * 2 * (1 - FPan);
        FGainRight = FVolume * 2 * FPan;
      }
      B[i] *= FGainLeft;
      B[i + 1] *= FGainRight;
    }
  }
}

void TToneCellBase::AdvanceCycle() {
  // With two consumers the counter goes 0, 1, 0: the first pull makes a block and the second
  // reuses it. With one or none it stays 0 and each pull makes a new block. The >= also recovers
  // when the count shrinks in mid-cycle.
  if (++FCycleCounter >= FConsumerCount) FCycleCounter = 0;
}

bool TToneCellBase::GatherInputs() {
  FOutputPresent = 0;
  FSignal = 0;
  for (TInputOutputs& P : FInputs) {
    // Sources are added onto what the sum holds, so it must be emptied once per block, before the
    // first link is pulled.
    if (P.InputSum) ClearInputSum(P.InputSum);
    for (size_t l = 0; l < P.Links.size(); ++l) {
      TToneCell* Peer = CardOf(P.Links[l]->Peer);
      if (!Peer) continue;
      // Marks this card as busy while the peer runs, so a pull that comes back round to it is
      // answered with false.
      FVisiting = 1;
      if (Peer->ProcessBlock()) {
        FSilentTime = 0;
        FOutputPresent = 1;
        // The sum is addressed by link position, so its sources have to stay in the same order as
        // P.Links.
        if (P.InputSum) P.InputSum->AddSource(static_cast<Integer>(l));
        FInputArrived = 1;
      }
      FVisiting = 0;
    }
  }
  // Milliseconds since a producer last delivered; ProcessBlockTimed uses it to decide when a tail
  // has ended.
  if (!FOutputPresent) FSilentTime += FBlockMs;
  return FOutputPresent;
}

bool TToneCellBase::ProcessBlock() {
  // Comes before the test of FEnabled, so that a card that queues its events can still receive the
  // one that switches it on.
  FlushEvents();
  StartTiming();
  if (!FEnabled) {
    FOutputPresent = 0;
    return false;
  }
  // Pulled again while pulling its own inputs: a cycle reached the audio
  // thread after all. Answer silence rather than recurse.
  if (FVisiting) return false;
  bool R;
  if (FCycleCounter == 0) {
    R = GatherInputs();
    if (FInputArrived) {
      FInputArrived = 0;
      if (R) {
        // This step also moves the summed input into the output block, so volume and pan must come
        // after it.
        R = OutputHasSignal();
        if (R) ApplyVolumePan();
      }
    }
    // Kept for the other consumers of this cycle, which read the same output block and need the
    // same answer.
    FCachedResult = R;
    StopTiming();
  } else {
    R = FCachedResult;
  }
  AdvanceCycle();
  return R;
}

bool TToneCellBase::ProcessSourceBlock() {
  bool R;
  if (FCycleCounter == 0) {
    StartTiming();
    R = false;
    if (FEnabled) {
      // For cards that make sound without inputs. GatherInputs does not run here, so the card's
      // RenderBlock has to set FOutputPresent itself, both on and off.
      RenderBlock();
      if (FOutputPresent) ApplyVolumePan();
      R = FOutputPresent != 0;
    }
    FCachedResult = R;
    StopTiming();
  } else if (FEnabled) {
    R = FCachedResult != 0;
  } else {
    // Switched off in mid-cycle: the kept answer is dropped, so switching on again before the next
    // block does not replay the old one.
    FCachedResult = 0;
    R = false;
  }
  AdvanceCycle();
  return R;
}

bool TToneCellBase::ProcessBlockTimed() {
  if (!FEnabled) {
    FOutputPresent = 0;
    return false;
  }
  if (FVisiting) return false;
  bool R;
  if (FCycleCounter == 0) {
    // The answer is ignored because the card may still be sounding after its input has stopped. It
    // also runs before StartTiming, so the measured time leaves out the producers.
    GatherInputs();
    if (!FOutputs.empty() && FOutputs[0].OutputSum) {
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      // RenderBlock starts from silence, and the block is also silent when the timeout skips
      // rendering.
      std::fill(B.begin(), B.end(), 0.0f);
    }
    StartTiming();
    FInputArrived = 0;
    // With FTimeout at 500 and 10 ms blocks, 49 blocks are still rendered after the last input;
    // the 50th reaches 500 and is skipped.
    if (FSilentTime < FTimeout) {
      RenderBlock();
      R = true;
    } else {
      R = false;
    }
    FCachedResult = R;
    // Runs for skipped blocks too, so a volume or pan ramp moves on while the card is silent.
    ApplyVolumePan();
    StopTiming();
  } else {
    R = FCachedResult;
  }
  AdvanceCycle();
  return R;
}

bool TToneCellBase::ProcessBlockOnInput() {
  if (!FEnabled) return false;
  if (FVisiting) return false;
  bool R;
  if (FCycleCounter == 0) {
    const bool In = GatherInputs();
    FInputArrived = 0;
    StartTiming();
    R = false;
    if (In) {
      RenderBlock();
      // GatherInputs has cleared FSignal, so it is set here only if RenderBlock found or claimed
      // sound. It also serves as the kept answer for later pulls in the cycle.
      R = FSignal;
      if (R) ApplyVolumePan();
    }
    StopTiming();
  } else {
    R = FSignal;
  }
  AdvanceCycle();
  return R;
}

// Claims a signal without looking. A card that can fall silent should override this and may use
// DetectSignal on its block.
void TToneCellBase::RenderBlock() { FSignal = 1; }

void TToneCellBase::DetectSignal(const Single* Block) {
  // Block must hold FStereoBlockSize samples, left and right counted separately.
  FSignal = BlockHasSignal(Block, FStereoBlockSize);
}

bool TToneCellBase::OutputHasSignal() {
  // Meant for a single output: with none or several the answer is false, and ProcessBlock then
  // reports silence.
  if (FOutputs.size() != 1 || !FOutputs[0].OutputSum) return false;
  return PullOutputChannels(FOutputs[0].OutputSum);
}

bool TToneCellBase::ProcessStandalone() { return false; }

// ---- Timing ------------------------------------------------------------------

void TToneCellBase::StartTiming() {
  FBlockStart = static_cast<Cardinal>(ReadTimeStampCounter());
}

void TToneCellBase::StopTiming() {
  // Unsigned subtraction stays right when the shortened counter wraps once: a start of 4294967290
  // and an end of 10 give 16.
  FBlockTicks = static_cast<Cardinal>(ReadTimeStampCounter()) - FBlockStart;
}

void TToneCellBase::CheckOverload() {
  // Slow blocks add one and the others take one away, so brief peaks fade out. With a limit of 400
  // it takes a surplus of 401 slow blocks to call OverloadTimeout.
  if (FBlockTicks > FCPUBudget)
    ++FOverloadCount;
  else if (FOverloadCount > 0)
    --FOverloadCount;
  if (FOverloadCount > FOverloadLimit) {
    OverloadTimeout();
    FOverloadCount = 0;
  }
}

Integer TToneCellBase::OverloadTimeout() { return Reset(); }

void TToneCellBase::RenderSamples(Integer Position) {
  FStreaming = 1;
  while (FStreamPos < Position) {
    // Too far behind to catch up: with FStreamPos at 1000, Position at 5000 and a limit of 1500,
    // it jumps to 4999 and does a single step.
    if (Position - FStreamPos > FSafetyTime) FStreamPos = Position - 1;
    // One position is one millisecond slice, so with 10 ms blocks a new block is pulled on every
    // tenth step.
    if (FSliceCounter == 0) {
      FSlicePos = 0;
      // The sizes are compared because the copy fills FStreamBlock without a check of its own; a
      // mismatch counts as silence.
      if (ProcessBlock() && !FOutputs.empty() && FOutputs[0].OutputSum &&
          FOutputs[0].OutputSum->FBlock.size() == FStreamBlock.size()) {
        std::copy(FOutputs[0].OutputSum->FBlock.begin(),
                  FOutputs[0].OutputSum->FBlock.end(), FStreamBlock.begin());
        FStreamBlockSilent = 0;
      } else {
        FStreamBlockSilent = 1;
      }
    }
    // The lower bound of 1 avoids a division by zero when no block length is set.
    FSliceCounter = static_cast<Byte>((FSliceCounter + 1) % std::max<Integer>(1, FBlockMs));
    if (FStreamHookOn && FMonitorHook.Code) FMonitorHook.Code(FMonitorHook.Data, Position);
    if (!FStreamBlockSilent) {
      const Cardinal T0 = static_cast<Cardinal>(ReadTimeStampCounter());
      FSlicePos += FStereoMsSize;
      FStreamTicks = static_cast<Cardinal>(ReadTimeStampCounter()) - T0;
    }
    FStreamPos += 1;
  }
  FStreaming = 0;
}

// ---- Everything else ---------------------------------------------------------

Integer TToneCellBase::Reset() { return 1; }

Integer TToneCellBase::AllocStringParams() {
  // Texts already present are kept up to the new size, and a negative count leaves none.
  FStringParams.resize(std::max(0, FStringParamCount));
  return FStringParamCount;
}

Integer TToneCellBase::AddStringParam(const char* S) {
  // Null is stored as an empty text and an overlong one is cut. The answer is the new number of
  // texts, so the added one sits at that number minus one.
  ShortString V = S ? S : "";
  if (V.size() > kShortStringMax) V.resize(kShortStringMax);
  FStringParams.push_back(V);
  return static_cast<Integer>(FStringParams.size());
}

Integer TToneCellBase::HandleMessage(Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
  // Other codes are ignored but still answered with 1, so the sender cannot tell from the answer
  // whether a message was understood.
  if (Code == kCardMsgDesignRefresh) NotifyHost();
  return 1;
}

// One lock for the whole application and not one per card, because a link change touches the
// records of two cards and the counts of those above them.
void TToneCellBase::Lock() { AppLock.lock(); }

void TToneCellBase::Unlock() { AppLock.unlock(); }

Integer TToneCellBase::NotifyHost() { return CallHost(kCardMsgRefreshPanel, 0); }

TToneCell* TToneCellBase::MidiTarget() { return this; }

void TToneCellBase::GetProperty(const char* Name, TSignalProcessorProperty& Property) {
  if (!Name) return;
  // The first property of that name is copied out. If there is none, Property keeps what the
  // caller put in it, so a default can be set beforehand.
  for (const TSignalProcessorProperty& P : FProperties)
    if (P.Name.Equals(Name)) {
      Property = P;
      return;
    }
}

void TToneCellBase::WaitWhileQueueing() {
  for (Integer i = 0; i < 1000000 && FQueueing; ++i) {
  }
}

void TToneCellBase::WaitWhileDraining() {
  for (Integer i = 0; i < 1000000 && FDraining; ++i) {
  }
}

void TToneCellBase::ReservedSlot71() {}

void TToneCellBase::ReservedSlot72() {}

Byte TToneCellBase::CardKind() { return FKind; }
