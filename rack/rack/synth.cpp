#include "rack/rack/synth.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/engineclient.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/cardfiles.h"
#include "rack/rack/cardlibrary.h"
#include "rack/rack/cardregistry.h"
#include "rack/vst/vsthostcard.h"
#include "rack/voices/synthbase.h"

const char* const kRackFullText = "The maximum number of tonecells is already loaded !";
const char* const kMasterTwiceText = "Cannot load master twice!";
const char* const kAlreadyConnectedText = "Already connected !";
const char* const kOutputLinkErrorText = "Error creating output !";
const char* const kNoCardToSoloText =
    "Did not find one card to solo out of 2048 tries ! Try again or add some cards ...";

namespace {

std::string Upper(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return S;
}

std::string Trimmed(const std::string& S) {
  const size_t B = S.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) return {};
  const size_t E = S.find_last_not_of(" \t\r\n");
  return S.substr(B, E - B + 1);
}

void CutTo20(TCardText& Text, const std::string& S) { Text.Assign(S.substr(0, 20)); }

}  // namespace

void RackIntToText(Integer Value, TCardText& Text) { CutTo20(Text, std::to_string(Value)); }

void RackFloatToText(Single Value, TCardText& Text) {
  char B[64];
  std::snprintf(B, sizeof B, "%g", static_cast<double>(Value));
  CutTo20(Text, B);
}

void RackFormatFloat(const char* Format, Single Value, TCardText& Text) {
  char B[64];
  // The format comes from card code; only a float conversion is meaningful.
  std::snprintf(B, sizeof B, Format ? Format : "%g", static_cast<double>(Value));
  CutTo20(Text, B);
}

Integer TToneCellList::IndexOf(const TToneCellSlot* S) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == S) return static_cast<Integer>(i);
  return -1;
}

TSynth::TSynth(TSoundEngineClient* Client, TRackSequencer* Sequencer, void* Sampler)
    : FClient(Client), FSequencer(Sequencer), FSampler(Sampler) {
  FCPUGuard.SetOnOverload({[](void* Data, TCPUGuard*) { static_cast<TSynth*>(Data)->OverloadReset(); },
                           this});
  MakePCMFormat(2, static_cast<Cardinal>(FSampleRate), 16, FFormat);
  ConfigureCPUGuard();
}

TSynth::~TSynth() {
  FClosing = 1;
  SetRendering(false);
  // The windows let go of the rack before its cards go.
  if (FWindowHost) FWindowHost->RackDestroying(this);
  RemoveAllCards();
  SetAudioInput(false);
  if (!SystemDir.empty()) WriteSynthSettings(FSettings);
}

void TSynth::EnterLock() { AppLock.lock(); }

void TSynth::EnterRenderLock() {
  if (AppLock.try_lock()) {
    FLastLockWaitNs.store(0, std::memory_order_relaxed);
    return;
  }
  const auto T0 = std::chrono::steady_clock::now();
  AppLock.lock();
  const Int64 Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - T0).count();
  FLastLockWaitNs.store(Ns, std::memory_order_relaxed);
  FLockWaits.fetch_add(1, std::memory_order_relaxed);
  if (Ns > FLongestLockWaitNs.load(std::memory_order_relaxed)) FLongestLockWaitNs.store(Ns, std::memory_order_relaxed);
}
void TSynth::LeaveLock() { AppLock.unlock(); }

void TSynth::PauseClient() {
  if (FClient && FClient->RequestEntry) SoundEnginePauseClient(FClient);
}

void TSynth::ResumeClient() {
  if (FClient && FClient->RequestEntry) SoundEngineResumeClient(FClient);
}

// ---- Card list ---------------------------------------------------------------

TToneCellSlot* TSynth::SlotAt(Integer Index) const {
  return Index >= 0 && Index < FCards.Count() ? FCards[Index] : nullptr;
}

TToneCell* TSynth::CardOfSlot(Integer Index) const {
  TToneCellSlot* S = SlotAt(Index);
  return S ? CardOf(S->Card) : nullptr;
}

TToneCellSlot* TSynth::FindSlotByID(Integer CardID) const {
  for (Integer i = 0; i < FCards.Count(); ++i) {
    TToneCell* C = CardOf(FCards[i]->Card);
    if (C && C->FCardID == CardID) return FCards[i];
  }
  return nullptr;
}

TToneCellSlot* TSynth::GetCardSlot(Integer CardID) { return FindSlotByID(CardID); }

bool TSynth::ContainsCard(TToneCell* const* Card) {
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (FCards[i]->Card == Card) return true;
  return false;
}

Integer TSynth::NextCardID() {
  // A kept card's number stays its own: its stored links name it.
  for (Integer ID = 1;; ++ID)
    if (!FindSlotByID(ID) && !IsKeptCardID(ID)) return ID;
}

void TSynth::FillCardNames(std::vector<std::string>& Strings) {
  Strings.clear();
  for (Integer i = 0; i < FCards.Count(); ++i) {
    TToneCell* C = CardOfSlot(i);
    if (!C) continue;
    const std::string Label = Trimmed(C->FLabel);
    Strings.push_back(std::to_string(C->FCardID) + "-" +
                      (Label.empty() ? C->FName + " : unNamed" : Label));
  }
}

void TSynth::GetCardCaption(Integer CardID, std::string& Text) {
  if (FCards.Count() == 0) {
    Text = "No Tonecells";
    return;
  }
  TToneCellSlot* S = FindSlotByID(CardID);
  TToneCell* C = S ? CardOf(S->Card) : nullptr;
  Text = C ? std::to_string(C->FCardID) + "-" + C->FLabel : "Not Specified";
}

// ---- Loading -----------------------------------------------------------------

void TSynth::WireCard(TToneCell* Card, const ShortString& Name, Integer CardID) {
  Card->FSampler = FSampler;
  Card->FLibraryName = Name;
  Card->FHostCallback = {&TSynth::CardCallbackEntry, this};
  Card->FCardID = CardID;
  Card->FSequencer = FSequencer;
  Card->FRack = this;
  Card->FCPUPerMs = VornaApp ? VornaApp->CpuCyclesPerMs.load() : 0;
  if (FSequencer) {
    const TSongPositionRecord P = FSequencer->SongPosition();
    std::copy(std::begin(P.Values), std::end(P.Values), std::begin(Card->FSongInfo));
  }
  Card->FRackFormat = &FFormat;
  Card->SetSampleRate(FSampleRate, FBlockMs);
  Card->FOverloadLimit = FSettings.OverloadLimit;
  if (FSettings.AutoTimeout) Card->HandleMessage(kCardMsgSleep, 0, 0, 0, 0);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  // The voices the parameters ask for are made here, not by the first
  // render on the audio thread.
  if (auto* Synth = dynamic_cast<TToneCellSynthBase*>(Card)) Synth->ApplyPolyphony();
}

bool TSynth::AddCard(const ShortString& Name, Integer Top, Integer Left, Integer CardID,
                     bool LoadFlag) {
  // The card is made, loaded and set up before the lock: the rack's lists
  // change only on this thread, and no render reaches the card until it is
  // in them.
  if (FCards.Count() >= kMaxToneCells) {
    ShowErrorMessage(kRackFullText);
    return false;
  }
  const std::string File = CardFileNamePart(Name);
  if (Upper(File) == "MASTER.DLL" && FMasterCard.load()) {
    ShowErrorMessage(kMasterTwiceText);
    return false;
  }
  auto Slot = std::make_unique<TToneCellSlot>();
  Slot->OwnsLibrary = 1;
  std::string DesignFile;
  TToneCellFactory Factory = nullptr;
  TToneCellMaster* Master = nullptr;
  const Integer Builtin = FAddingHidden ? -1 : FindBuiltinCard(Name, Factory);
  if (Builtin >= 0) {
    if (!Factory) {
      CardFailed("The card \"" + File + "\" is not available in this build of the program.");
      return false;
    }
    Slot->Card = Factory();
    Slot->OwnsLibrary = 0;
    Slot->Name = Name;
  } else if (Upper(File) == kMasterCardLibrary) {
    Slot->Card = NewCardForMaster();
    Master = static_cast<TToneCellMaster*>(CardOf(Slot->Card));
    Master->FHiddenCard = FHiddenSlot ? CardOf(FHiddenSlot->Card) : nullptr;
    Master->FMonitorHook = {[](void* Data, Integer Position) {
                              static_cast<TSynth*>(Data)->FeedMonitors(Position);
                            },
                            this};
    Slot->OwnsLibrary = 0;
    Slot->Name = Name;
  } else if (FAddingHidden) {
    Factory = ToneCellFactory(kHiddenSamplerFactory);
    if (!Factory) return false;  // the sampler card has not landed: no preview card
    Slot->Card = Factory();
    Slot->OwnsLibrary = 0;
  } else if (IsDesignFileName(File)) {
    // A design file plays in the design card; the file is its string
    // parameter 0 and the card is stored under the card's library name.
    Factory = ToneCellFactory(kDesignCardFactory);
    if (!FileExists(Name)) return false;
    if (!Factory) {
      CardFailed("The card \"" + std::string(kDesignCardLibrary) +
                 "\" is not available in this build of the program.");
      return false;
    }
    Slot->Card = Factory();
    Slot->OwnsLibrary = 0;
    Slot->Name = kDesignCardLibrary;
    DesignFile = Name;
  } else if (std::string Refused, Plugin = VSTPluginFileFor(Name, Refused); !Refused.empty()) {
    CardFailed(Refused);
    return false;
  } else if (!Plugin.empty()) {
    // A VST plug-in: the host card loads the library itself.
    std::string Message;
    Slot->Card = NewVSTHostCardFor(Plugin, Message);
    if (!Slot->Card) {
      CardFailed(Message);
      return false;
    }
    Slot->OwnsLibrary = 0;
    Slot->Name = Name;
  } else {
    TLoadedCardLibrary Lib;
    std::string Message;
    if (LoadCardLibrary(Name, CardLibraryFolders(), Lib, Message) != TCardLibraryResult::Loaded) {
      if (!Message.empty()) CardFailed(Message);
      return false;
    }
    Slot->Name = Name;
    Slot->Library = Lib.Library;
    Slot->Card = Lib.Card;
  }
  TToneCell* Card = CardOf(Slot->Card);
  if (!Card) {
    if (Slot->Library) FreeDynLib(Slot->Library);
    return false;
  }
  Card->FIntToText = reinterpret_cast<void*>(&RackIntToText);
  Card->FFloatToText = reinterpret_cast<void*>(&RackFloatToText);
  Card->FFormatFloat = reinterpret_cast<void*>(&RackFormatFloat);
  if (!DesignFile.empty()) {
    if (LoadFlag) Card->FLabel = ChangeFileExt(ExtractFileName(DesignFile), "");
    Card->AddStringParam(DesignFile.c_str());
  }
  WireCard(Card, DesignFile.empty() ? Name : Slot->Name, CardID);
  if (Card->FIsVSTHost) {
    // A plug-in that did not load, has nothing to output or lacks what the
    // host must call makes no card.
    const std::string Why = VSTHostCardFailure(Card);
    if (!Why.empty()) {
      CardFailed(Why);
      delete Card;
      return false;
    }
  }
  TToneCellSlot* Added = nullptr;
  {
    // Only the swap into the rack's lists under the lock; the card's panel
    // and the MIDI channel lists are made after it.
    TAppLockGuard G;
    if (FAddingHidden) {
      FHiddenSlot = Slot.release();
      if (TToneCellMaster* M = FMasterCard.load()) M->FHiddenCard = CardOf(FHiddenSlot->Card);
    } else {
      Added = Slot.release();
      Added->Top = Top;
      Added->Left = Left;
      FCards.Add(Added);
      if (Master) {
        FMasterSlot = Added;
        Master->FSafetyTime = FSettings.SafetyTime;
        FMasterCard.store(Master);
      }
    }
  }
  if (Added && FPanelView) FPanelView->CardAdded(Added);
  BuildMidiChannelLists();
  return true;
}

void TSynth::AddHiddenSamplerCard() {
  FAddingHidden = 1;
  AddCard(kHiddenSamplerName, 1, 1, NextCardID(), false);
  FAddingHidden = 0;
}

void TSynth::AddMasterCard() { AddCard(kMasterCardLibrary, 150, 150, NextCardID(), false); }

void TSynth::UnlinkFromRack(TToneCell* Card) {
  if (!Card) return;
  Card->DetachFromPeers();
  // A link may be held on one side only (a damaged configuration made it
  // so): look for links to Card on every other card as well.
  auto Sweep = [Card](TToneCellSlot* S) {
    TToneCell* C = S ? CardOf(S->Card) : nullptr;
    if (!C || C == Card) return;
    auto Names = [Card](const TInputOutputs& P) {
      for (const TToneCellLink* L : P.Links)
        if (L && CardOf(L->Peer) == Card) return true;
      return false;
    };
    for (Integer p = 0; p < static_cast<Integer>(C->FOutputs.size()); ++p)
      while (Names(C->FOutputs[p]) && C->RemoveOutputLink(p, Card->FCardID) == 0) {
      }
    for (Integer p = 0; p < static_cast<Integer>(C->FInputs.size()); ++p)
      while (Names(C->FInputs[p]) && C->RemoveInputLink(p, Card->FCardID) == 0) {
      }
  };
  for (Integer i = 0; i < FCards.Count(); ++i) Sweep(FCards[i]);
  Sweep(FHiddenSlot);
  Sweep(FMasterSlot);
}

void TSynth::FreeCardSlot(TToneCellSlot* Slot) {
  if (!Slot) return;
  if (FPanelView && Slot->Panel) FPanelView->CardRemoving(Slot);
  UnlinkFromRack(CardOf(Slot->Card));
  ForgetMonitoredCard(CardOf(Slot->Card));
  // The card's code may live in its library: free the card first.
  delete CardOf(Slot->Card);
  Slot->Card = nullptr;
  Slot->Panel = nullptr;
  if (Slot->OwnsLibrary && Slot->Library) FreeDynLib(Slot->Library);
  delete Slot;
}

bool TSynth::DeleteCard(Integer CardID) {
  FPaused.store(1);
  EnterLock();
  PauseClient();
  bool Result = false;
  TToneCellSlot* S = FindSlotByID(CardID);
  if (S) {
    if (S == FMasterSlot) {
      // The render reads the master through this pointer.
      FMasterCard.store(nullptr);
      FMasterSlot = nullptr;
    }
    ClearMidiChannelLists();
    FCards.Delete(FCards.IndexOf(S));
    // No render may reach the card through a peer's link once the lock is
    // left, so every link that names it goes here.
    UnlinkFromRack(CardOf(S->Card));
    FTimed.DropCard(CardOf(S->Card));
    // The tracks see the card gone while their handles are still fresh
    // (a track that played to it lets go of its port); only then do
    // handles of it held anywhere else go stale.
    if (FSequencer) FSequencer->RefreshTracks();
    CardsLeaving();
    BuildMidiChannelLists();
    ClearLinkHitList();
    Result = true;
  }
  LeaveLock();
  // Out of every list and link, the card is freed after the lock: no
  // render can reach it any more.
  if (S) FreeCardSlot(S);
  FPaused.store(0);
  ResumeClient();
  return Result;
}

void TSynth::RemoveAllCards() {
  TAppLockGuard G;
  // Every card handle held outside the rack (the song's tracks, their
  // copies in the undo steps) goes stale before any card is freed; the
  // tracks look their cards up by ID again once the rack is rebuilt.
  CardsLeaving();
  // No routed MIDI event or queued song event may reach a card that is
  // about to be freed.
  ClearMidiChannelLists();
  FTimed.Clear();
  // Each slot leaves the list before it is freed, so that the freeing,
  // which looks for links to the card on the cards left, sees live ones only.
  for (Integer i = FCards.Count() - 1; i >= 0; --i) {
    TToneCellSlot* S = FCards[i];
    if (S == FMasterSlot) {
      FMasterCard.store(nullptr);
      FMasterSlot = nullptr;
    }
    FCards.Delete(i);
    FreeCardSlot(S);
  }
  FCards.Clear();
  FKeptCards.clear();
  FKeptLinks.clear();
  ClearLinkHitList();
  FreeCardSlot(FHiddenSlot);
  FHiddenSlot = nullptr;
  if (FMasterSlot) {
    FMasterCard.store(nullptr);
    FreeCardSlot(FMasterSlot);
    FMasterSlot = nullptr;
  }
}

void TSynth::ClearRack() {
  TAppLockGuard G;
  if (!CloseQuery()) return;
  CloseCPUUsage();
  // The card window lets its card go before the cards are freed.
  CloseCardWindow();
  OpenCardWindow();
  RemoveAllCards();
  AddHiddenSamplerCard();
  AddMasterCard();
  if (FSequencer) FSequencer->RefreshTracks();
}

void TSynth::ResetAllCards() {
  FPaused.store(1);
  {
    TAppLockGuard G;
    ResetCardsLocked();
  }
  FPaused.store(0);
}

void TSynth::ResetCardsLocked() {
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (TToneCell* C = CardOfSlot(i)) C->Reset();
}

bool TSynth::AnyCardModified() {
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (TToneCell* C = CardOfSlot(i))
      if (C->HandleMessage(kCardMsgSavePrompt, 0, 0, 0, 0) == 0) return true;
  return false;
}

// ---- Links -------------------------------------------------------------------

void TSynth::Connect(Integer FromID, Integer OutPort, Integer ToID, Integer InPort) {
  TAppLockGuard G;
  TToneCellSlot* FS = FindSlotByID(FromID);
  TToneCellSlot* TS = FindSlotByID(ToID);
  TToneCell* Source = FS ? CardOf(FS->Card) : nullptr;
  TToneCell* Target = TS ? CardOf(TS->Card) : nullptr;
  if (!Source || !Target) return;
  if (Source->FindOutputLink(OutPort, ToID) || Target->FindInputLink(InPort, FromID)) {
    ShowErrorMessage(kAlreadyConnectedText);
    return;
  }
  if (Source->AddOutputLink(OutPort, InPort, Target->GetHandle(), 1.0f) != 0) {
    ShowErrorMessage(kOutputLinkErrorText);
    return;
  }
  // The input side refuses what the output side let through only for a
  // port the target lacks; take the half link back then.
  if (Target->AddInputLink(OutPort, InPort, Source->GetHandle(), 1.0f) != 0) {
    Source->RemoveOutputLink(OutPort, ToID);
    ShowErrorMessage(kOutputLinkErrorText);
  }
}

bool TSynth::DisconnectLink(Integer FromID, Integer OutPort, Integer ToID, Integer InPort) {
  PauseClient();
  bool Done = false;
  {
    TAppLockGuard G;
    TToneCellSlot* FS = FindSlotByID(FromID);
    TToneCellSlot* TS = FindSlotByID(ToID);
    TToneCell* Source = FS ? CardOf(FS->Card) : nullptr;
    TToneCell* Target = TS ? CardOf(TS->Card) : nullptr;
    if (Source && Target && Source->FindOutputLink(OutPort, ToID)) {
      Target->RemoveInputLink(InPort, FromID);
      Source->RemoveOutputLink(OutPort, ToID);
      ClearLinkHitList();
      Done = true;
    }
  }
  ResumeClient();
  return Done;
}

void TSynth::AddLinkHit(const TLinkHitRecord& Hit) {
  FLinkHits.push_back(Hit);
  FLinkHits.back().Index = static_cast<Integer>(FLinkHits.size()) - 1;
}

const TLinkHitRecord* TSynth::FindLinkAt(Integer X, Integer Y) const {
  for (const TLinkHitRecord& H : FLinkHits)
    if (X > H.Left && X < H.Right && Y > H.Top && Y < H.Bottom) return &H;
  return nullptr;
}

bool TSynth::Disconnect(Integer X, Integer Y) {
  const TLinkHitRecord* H = FindLinkAt(X, Y);
  if (!H) return false;
  const TLinkHitRecord Hit = *H;
  return DisconnectLink(Hit.FromID, Hit.OutPort, Hit.ToID, Hit.InPort);
}

// ---- Solo and mute -----------------------------------------------------------

void TSynth::SetParam(TToneCell* Card, Integer Index, Integer Value) {
  if (Index < static_cast<Integer>(Card->FControllers.size())) Card->FControllers[Index].Value = Value;
}

void TSynth::ToggleSolo(Integer CardID) {
  TAppLockGuard G;
  bool AnySolo = false;
  for (Integer i = 0; i < FCards.Count(); ++i) {
    TToneCell* C = CardOfSlot(i);
    if (!C) continue;
    if (C->CardKind() != kCardKindInstrument) {
      SetParam(C, 3, 0);
    } else if (C->FCardID == CardID) {
      const bool On = C->FControllers.size() > 3 && C->FControllers[3].Value == 1;
      SetParam(C, 3, On ? 0 : 1);
      if (!On) AnySolo = true;
    } else {
      SetParam(C, 3, 0);
    }
  }
  ApplySolo(AnySolo);
}

void TSynth::ApplySolo(bool AnySolo) {
  TAppLockGuard G;
  for (Integer i = 0; i < FCards.Count(); ++i) {
    TToneCell* C = CardOfSlot(i);
    if (!C || C->CardKind() != kCardKindInstrument) continue;
    C->FSoloInRack = AnySolo;
    C->UpdateEnabled();
  }
}

void TSynth::MuteAll(Integer Mode) {
  TAppLockGuard G;
  for (Integer i = 1; i < FCards.Count(); ++i) {
    TToneCell* C = CardOfSlot(i);
    if (!C) continue;
    if (Mode == 0 || Mode == 1) SetParam(C, 2, Mode);
    C->UpdateEnabled();
  }
}

void TSynth::MuteInstruments() {
  TAppLockGuard G;
  for (Integer i = 1; i < FCards.Count(); ++i) {
    TToneCell* C = CardOfSlot(i);
    if (!C || C->CardKind() != kCardKindInstrument) continue;
    SetParam(C, 2, 1);
    C->UpdateEnabled();
  }
}

void TSynth::SoloRandomCard() {
  TAppLockGuard G;
  const Integer Last = FCards.Count() - 1;
  for (Integer Try = 0; Try < 2048 && Last >= 1; ++Try) {
    FRandom = FRandom * 1103515245u + 12345u;
    const Integer I = 1 + static_cast<Integer>((FRandom >> 8) % static_cast<Cardinal>(Last));
    TToneCell* C = CardOfSlot(I);
    if (C && C->CardKind() == kCardKindInstrument) {
      ToggleSolo(C->FCardID);
      return;
    }
  }
  ShowErrorMessage(kNoCardToSoloText);
}
