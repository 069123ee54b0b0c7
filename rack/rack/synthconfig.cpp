#include "rack/rack/synthconfig.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/engineclient.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "rack/rack/cardlibrary.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"

const char* const kConfigBadHeaderText = "That file is not valid ! ( The header chunk is invalid )";
const char* const kConfigDamagedText =
    "That file is not valid ! ( The rack configuration is damaged or incomplete )";
const char* const kConfigBadExtensionText = "That is not a valid file !";

namespace {

// Smallest stored forms, used to check a count against the bytes left
// before anything is allocated for it.
constexpr Int64 kMinStoredString = 2;
constexpr Int64 kMinStoredProperty = 22;  // two empty strings, kind, attributes, extension
constexpr Int64 kStoredLinkBytes = 10;

TSynthConfigDialogProc gDialogProc = nullptr;

bool WriteLinks(TStream& S, const std::vector<TSynthConfigLink>& Links) {
  bool Ok = StreamWriteSmallInt(S, static_cast<SmallInt>(Links.size()));
  for (const TSynthConfigLink& L : Links)
    Ok = Ok && StreamWriteSmallInt(S, L.OutPort) && StreamWriteSmallInt(S, L.OutCardID) &&
         StreamWriteSmallInt(S, L.InPort) && StreamWriteSmallInt(S, L.InCardID) &&
         StreamWriteSmallInt(S, L.Gain);
  return Ok;
}

// A count of Count items of at least MinBytes each must fit what remains.
bool CountFits(TStream& S, Int64 Count, Int64 MinBytes) {
  return Count >= 0 && Count * MinBytes <= S.Remaining();
}

bool ReadLinks(TStream& S, std::vector<TSynthConfigLink>& Links, std::string& Error,
               const char* What) {
  SmallInt N = 0;
  if (!StreamReadSmallInt(S, N) || !CountFits(S, N, kStoredLinkBytes)) {
    Error = std::string("bad ") + What + " link count";
    return false;
  }
  Links.resize(static_cast<size_t>(N));
  for (TSynthConfigLink& L : Links)
    if (!StreamReadSmallInt(S, L.OutPort) || !StreamReadSmallInt(S, L.OutCardID) ||
        !StreamReadSmallInt(S, L.InPort) || !StreamReadSmallInt(S, L.InCardID) ||
        !StreamReadSmallInt(S, L.Gain)) {
      Error = std::string("short ") + What + " links";
      return false;
    }
  return true;
}

bool ReadCard(TStream& S, TSynthConfigParms& R, std::string& Error) {
  Integer Ext = 0;
  if (!StreamReadShortString(S, R.Label) || !StreamReadInteger(S, R.CardID) ||
      !StreamReadInteger(S, R.ConfigByte) || !StreamReadInteger(S, R.Top) ||
      !StreamReadInteger(S, R.Left) || !StreamReadBytes(S, R.Reserved, sizeof R.Reserved) ||
      !StreamReadInteger(S, Ext)) {
    Error = "short card header";
    return false;
  }
  if (Ext >= 0 && Ext <= S.Remaining()) R.Extension.resize(static_cast<size_t>(Ext));
  if (Ext < 0 || Ext > S.Remaining() || (Ext > 0 && !StreamReadBytes(S, R.Extension.data(), R.Extension.size()))) {
    Error = "bad extension length";
    return false;
  }
  if (!StreamReadShortString(S, R.LibraryName)) {
    Error = "bad library name";
    return false;
  }
  SmallInt N = 0;
  if (!StreamReadSmallInt(S, N) || !CountFits(S, N, 4)) {
    Error = "bad value count";
    return false;
  }
  R.Values.resize(static_cast<size_t>(N));
  for (Integer& V : R.Values)
    if (!StreamReadInteger(S, V)) return Error = "short values", false;
  if (!StreamReadSmallInt(S, N) || !CountFits(S, N, kMinStoredString)) {
    Error = "bad string parameter count";
    return false;
  }
  R.StringParams.resize(static_cast<size_t>(N));
  for (ShortString& P : R.StringParams)
    if (!StreamReadShortString(S, P)) return Error = "bad string parameter", false;
  if (!StreamReadSmallInt(S, N) || !CountFits(S, N, kMinStoredProperty)) {
    Error = "bad property count";
    return false;
  }
  R.Properties.assign(static_cast<size_t>(N), EmptyProperty());
  for (TSignalProcessorProperty& P : R.Properties)
    if (!ReadProperty(S, P)) return Error = "bad property", false;
  Integer L = 0;
  if (!StreamReadInteger(S, L) || L < 0 || L > S.Remaining()) {
    Error = "bad state length";
    return false;
  }
  R.State = std::make_shared<TMemoryStream>();
  R.State->Data().resize(static_cast<size_t>(L));
  if (L > 0 && !StreamReadBytes(S, R.State->Data().data(), static_cast<size_t>(L)))
    return Error = "short state", false;
  return ReadLinks(S, R.InputLinks, Error, "input") && ReadLinks(S, R.OutputLinks, Error, "output");
}

}  // namespace

void SetSynthConfigDialogProc(TSynthConfigDialogProc Proc) { gDialogProc = Proc; }
VORNA_REGISTER_HOOK("SetSynthConfigDialogProc", Program, gDialogProc);
TSynthConfigDialogProc SynthConfigDialogProc() { return gDialogProc; }

SmallInt LinkGainToStored(Single Gain) {
  const Integer G = RoundToInt(Gain * 127.0f);
  return static_cast<SmallInt>(std::clamp<Integer>(G, -32768, 32767));
}

bool WriteSynthConfig(TStream& S, const TSynthConfig& Config) {
  if (Config.size() > static_cast<size_t>(kMaxToneCells)) return false;
  bool Ok = StreamWriteSmallInt(S, static_cast<SmallInt>(Config.size()));
  for (const TSynthConfigParms& R : Config) {
    if (!Ok) break;
    // Every count is stored in 16 bits; a card with more cannot be stored.
    if (R.Values.size() > 32767 || R.StringParams.size() > 32767 ||
        R.Properties.size() > 32767 || R.InputLinks.size() > 32767 ||
        R.OutputLinks.size() > 32767)
      return false;
    Ok = StreamWriteShortString(S, R.Label) && StreamWriteInteger(S, R.CardID) &&
         StreamWriteInteger(S, R.ConfigByte) && StreamWriteInteger(S, R.Top) &&
         StreamWriteInteger(S, R.Left) && StreamWriteZeros(S, sizeof R.Reserved) &&
         StreamWriteInteger(S, static_cast<Integer>(R.Extension.size())) &&
         (R.Extension.empty() || StreamWriteBytes(S, R.Extension.data(), R.Extension.size())) &&
         StreamWriteShortString(S, R.LibraryName) &&
         StreamWriteSmallInt(S, static_cast<SmallInt>(R.Values.size()));
    for (Integer V : R.Values) Ok = Ok && StreamWriteInteger(S, V);
    Ok = Ok && StreamWriteSmallInt(S, static_cast<SmallInt>(R.StringParams.size()));
    for (const ShortString& P : R.StringParams) Ok = Ok && StreamWriteShortString(S, P);
    Ok = Ok && StreamWriteSmallInt(S, static_cast<SmallInt>(R.Properties.size()));
    for (const TSignalProcessorProperty& P : R.Properties) Ok = Ok && WriteProperty(S, P);
    const std::vector<Byte> Empty;
    const std::vector<Byte>& State = R.State ? R.State->Data() : Empty;
    Ok = Ok && StreamWriteInteger(S, static_cast<Integer>(State.size())) &&
         (State.empty() || StreamWriteBytes(S, State.data(), State.size()));
    Ok = Ok && WriteLinks(S, R.InputLinks) && WriteLinks(S, R.OutputLinks);
  }
  return Ok;
}

bool ReadSynthConfig(TStream& S, TSynthConfig& Config, std::string& Error) {
  Config.clear();
  TSynthConfig Read;
  SmallInt N = 0;
  if (!StreamReadSmallInt(S, N) || N < 0 || N > kMaxToneCells) {
    Error = "bad card count";
    return false;
  }
  std::set<Integer> IDs;
  Read.resize(static_cast<size_t>(N));
  for (TSynthConfigParms& R : Read) {
    if (!ReadCard(S, R, Error)) return false;
    // Links and the sequencer's tracks find cards by ID.
    if (!IDs.insert(R.CardID).second) {
      Error = "card ID " + std::to_string(R.CardID) + " stored twice";
      return false;
    }
  }
  Config = std::move(Read);
  return true;
}

const char* const kPortNumberRangeText = "The port number must lie between 1 and 32767 .";

std::vector<Integer> StorableCardIDs(const TSynthConfig& Config) {
  std::vector<Integer> IDs(Config.size(), 0);
  std::set<Integer> Taken;
  for (size_t i = 0; i < Config.size(); ++i)
    if (CardIDStorable(Config[i].CardID) && Taken.insert(Config[i].CardID).second)
      IDs[i] = Config[i].CardID;
  Integer Next = kMinCardID;
  for (Integer& ID : IDs) {
    if (ID) continue;
    while (Taken.count(Next)) ++Next;
    if (Next > kMaxCardID) break;  // more records than IDs: the reader never allows it
    ID = Next;
    Taken.insert(Next);
  }
  return IDs;
}

Integer FindLinkedRecord(const TSynthConfig& Config, SmallInt LinkID) {
  for (size_t i = 0; i < Config.size(); ++i)
    if (Config[i].CardID == LinkID) return static_cast<Integer>(i);
  for (size_t i = 0; i < Config.size(); ++i)
    if (!CardIDStorable(Config[i].CardID) && static_cast<SmallInt>(Config[i].CardID) == LinkID)
      return static_cast<Integer>(i);
  return -1;
}

Integer AppliedCardID(const TSynthConfig& Config, SmallInt Port) {
  const Integer j = FindLinkedRecord(Config, Port);
  if (j < 0) return Port;
  const Integer ID = StorableCardIDs(Config)[static_cast<size_t>(j)];
  return ID ? ID : Port;
}

// ---- The rack's side ---------------------------------------------------------

TSynthConfig TSynth::BuildConfig() {
  TSynthConfig Config;
  for (Integer i = 0; i < FCards.Count(); ++i) {
    // One card at a time under the lock (its values and state are the
    // render's too): a save of a large rack never holds the render up for
    // more than one card's state.
    TAppLockGuard G;
    TToneCellSlot* Slot = FCards[i];
    TToneCell* C = CardOf(Slot->Card);
    if (!C) continue;
    TSynthConfigParms R;
    R.Label = C->FLabel;
    R.LibraryName = Slot->Name;
    R.ConfigByte = static_cast<int8_t>(Slot->ConfigByte);
    R.CardID = C->FCardID;
    R.Top = Slot->Top;
    R.Left = Slot->Left;
    R.Extension = Slot->ConfigExtension;
    const Integer Params = std::min<Integer>(C->FParamCount, static_cast<Integer>(C->FControllers.size()));
    for (Integer j = 0; j < Params; ++j) R.Values.push_back(C->FControllers[j].Value);
    R.StringParams = C->FStringParams;
    R.Properties = C->FProperties;
    R.State = std::make_shared<TMemoryStream>();
    C->HandleMessage(kCardMsgWriteState, reinterpret_cast<intptr_t>(static_cast<TStream*>(R.State.get())), 0, 0, 0);
    for (size_t p = 0; p < C->FInputs.size(); ++p)
      for (TToneCellLink* L : C->FInputs[p].Links) {
        TToneCell* Peer = L ? CardOf(L->Peer) : nullptr;
        if (!Peer) continue;
        R.InputLinks.push_back({L->PeerPort, static_cast<SmallInt>(Peer->FCardID),
                                static_cast<SmallInt>(p), static_cast<SmallInt>(C->FCardID),
                                LinkGainToStored(L->Gain)});
      }
    for (size_t p = 0; p < C->FOutputs.size(); ++p)
      for (TToneCellLink* L : C->FOutputs[p].Links) {
        TToneCell* Peer = L ? CardOf(L->Peer) : nullptr;
        if (!Peer) continue;
        R.OutputLinks.push_back({static_cast<SmallInt>(p), static_cast<SmallInt>(C->FCardID),
                                 L->PeerPort, static_cast<SmallInt>(Peer->FCardID),
                                 LinkGainToStored(L->Gain)});
      }
    Config.push_back(std::move(R));
  }
  AddKeptRecords(Config);
  return Config;
}

void TSynth::CardFailed(const std::string& Message) {
  if (FCollectFailures)
    FFailures.push_back(Message);
  else
    ShowErrorMessage(Message);
}

bool TSynth::IsKeptCardID(Integer ID) const {
  for (const TKeptCard& K : FKeptCards)
    if (K.Record.CardID == ID) return true;
  return false;
}

void TSynth::KeepLinksToKeptCards(const TSynthConfigParms& R) {
  for (const TSynthConfigLink& L : R.InputLinks)
    if (IsKeptCardID(L.OutCardID)) FKeptLinks.push_back({R.CardID, true, L});
  for (const TSynthConfigLink& L : R.OutputLinks)
    if (IsKeptCardID(L.InCardID)) FKeptLinks.push_back({R.CardID, false, L});
}

void TSynth::AddKeptRecords(TSynthConfig& Config) const {
  for (const TKeptLink& K : FKeptLinks)
    for (TSynthConfigParms& R : Config)
      if (R.CardID == K.CardID) (K.Input ? R.InputLinks : R.OutputLinks).push_back(K.Link);
  // Back at the place each had, so an unchanged rack saves its records in
  // the order it read them.
  for (const TKeptCard& K : FKeptCards)
    Config.insert(Config.begin() + static_cast<std::ptrdiff_t>(std::min(K.Index, Config.size())), K.Record);
}

std::string TSynth::MissingCardsText(const std::vector<std::string>& Names) {
  std::string List;
  for (const std::string& N : Names) List += (List.empty() ? "" : " , ") + N;
  return "These cards cannot be made by this program and are kept unchanged in the file : " + List +
         " . They are silent and are written back as they were when the project is saved .";
}

bool TSynth::WriteConfig(TStream& Stream, const TSynthConfig& Config) {
  return WriteSynthConfig(Stream, Config);
}

bool TSynth::ReadConfig(TStream& Stream, TSynthConfig& Config, std::string* Error) {
  std::string E;
  const bool Ok = ReadSynthConfig(Stream, Config, E);
  if (Error) *Error = E;
  return Ok;
}

void TSynth::FreeSynthConfig(TSynthConfig& Config) { Config.clear(); }

namespace {

// The name a user knows a card by: the built-in card's own name, else the
// library's name without its extension.
std::string CardShownName(const std::string& LibraryName) {
  const std::string File = CardFileNamePart(LibraryName);
  TToneCellFactory Factory = nullptr;
  const Integer I = FindBuiltinCard(File, Factory);
  if (I >= 0) {
    std::string F = BuiltinCardTable()[static_cast<size_t>(I)].FactoryName;
    const std::string Prefix = "NewCardFor";
    if (F.rfind(Prefix, 0) == 0 && F.size() > Prefix.size()) return F.substr(Prefix.size());
  }
  const size_t Dot = File.find_last_of('.');
  return Dot == std::string::npos || Dot == 0 ? File : File.substr(0, Dot);
}

}  // namespace

bool TSynth::AddConfigCard(const TSynthConfigParms& R, Integer CardID) {
  const std::string Name = CardFileNamePart(R.LibraryName);
  if (!Name.empty() && AddCard(Name, R.Top, R.Left, CardID, false)) return true;
  // A stored path is tried as well, but only through the card loader, which
  // loads nothing from outside the card search folders.
  if (R.LibraryName != Name && !R.LibraryName.empty() &&
      !ResolveCardLibrary(R.LibraryName, CardLibraryFolders()).empty())
    return AddCard(R.LibraryName, R.Top, R.Left, CardID, false);
  return false;
}

void TSynth::RestoreConfigCard(TToneCell* C, TToneCellSlot* Slot, const TSynthConfigParms& R) {
  C->FLabel = R.Label;
  for (size_t j = 0; j < std::min(R.StringParams.size(), C->FStringParams.size()); ++j)
    C->FStringParams[j] = R.StringParams[j];
  for (size_t j = 0; j < std::min(R.Properties.size(), C->FProperties.size()); ++j)
    C->FProperties[j] = R.Properties[j];
  Slot->ConfigByte = static_cast<Byte>(R.ConfigByte);
  TMemoryStream Empty;
  TStream* State = R.State ? static_cast<TStream*>(R.State.get()) : &Empty;
  State->SetPosition(0);
  C->HandleMessage(kCardMsgReadState, reinterpret_cast<intptr_t>(State), 0, 0, 0);
  const size_t Params = std::min<size_t>(static_cast<size_t>(std::max<Integer>(C->FParamCount, 0)),
                                         C->FControllers.size());
  // A design card rebuilds its other parameters from its restored state.
  const bool Design = C->FIsDesign != 0;
  const size_t Count = std::min(R.Values.size(), Design ? std::min<size_t>(Params, 4) : Params);
  // Stored values are outside input: each is brought into its parameter's
  // range before the card turns it into times or sample counts.
  for (size_t j = 0; j < Count; ++j)
    C->FControllers[j].Value = ClampToParameterRange(C->FControllers[j], R.Values[j]);
  C->ApplyAllParameters(Design);
  C->HandleMessage(kCardMsgConfigApplied, 0, 0, 0, 0);
  if (FSettings.AutoTimeout) C->HandleMessage(kCardMsgSleep, 0, 0, 0, 0);
}

void TSynth::LinkWhole(TToneCell* Out, Integer OutPort, TToneCell* In, Integer InPort,
                       Single Gain) {
  if (!Out || !In) return;
  TToneCellLink* O = Out->FindOutputLink(OutPort, In->FCardID);
  TToneCellLink* I = In->FindInputLink(InPort, Out->FCardID);
  // Already linked, or these ports already link the two cards differently
  // (one link per port and peer, as the rack makes them).
  if ((O && O->PeerPort != InPort) || (I && I->PeerPort != OutPort) || (O && I)) return;
  if (!O && Out->AddOutputLink(OutPort, InPort, In->GetHandle(), Gain) != 0) return;
  if (!I && In->AddInputLink(OutPort, InPort, Out->GetHandle(), Gain) != 0)
    Out->RemoveOutputLink(OutPort, In->FCardID);
}

bool TSynth::ApplyConfig(const TSynthConfig& Config) {
  TAppLockGuard G;
  FLoadingConfig.store(1);
  // The card window lets its card go before the cards are freed.
  CloseCardWindow();
  OpenCardWindow();
  RemoveAllCards();
  AddHiddenSamplerCard();
  std::vector<TToneCell*> Added(Config.size(), nullptr);
  std::vector<std::string> Missing;
  // The cards' own failure texts would give a box per card; the one
  // message below names them all.
  FCollectFailures = true;
  FFailures.clear();
  const std::vector<Integer> IDs = StorableCardIDs(Config);
  // A link's peer is looked up among the records, not by the card's new ID.
  auto LinkedCard = [&](SmallInt LinkID) -> TToneCell* {
    const Integer j = FindLinkedRecord(Config, LinkID);
    return j < 0 ? nullptr : Added[static_cast<size_t>(j)];
  };
  for (size_t i = 0; i < Config.size(); ++i) {
    const TSynthConfigParms& R = Config[i];
    if (!IDs[i] || !AddConfigCard(R, IDs[i])) {
      // Kept as read: the next save writes it back, links and all.
      FKeptCards.push_back({i, R});
      Missing.push_back(CardShownName(R.LibraryName));
      continue;
    }
    TToneCellSlot* Slot = FCards[FCards.Count() - 1];
    Slot->ConfigExtension = R.Extension;
    Added[i] = CardOf(Slot->Card);
    if (Added[i]) RestoreConfigCard(Added[i], Slot, R);
  }
  // Each link is stored twice, with each of its cards; a damaged file may
  // hold one side only, or sides that disagree. Every stored side makes the
  // whole link on both cards or none, so no card is left holding a link its
  // peer does not know of. The input sides go first: theirs are the gains
  // the render mixes with.
  for (size_t i = 0; i < Config.size(); ++i) {
    TToneCell* C = Added[i];
    if (!C) continue;
    for (const TSynthConfigLink& L : Config[i].InputLinks)
      if (TToneCell* P = LinkedCard(L.OutCardID))
          LinkWhole(P, L.OutPort, C, L.InPort, StoredToLinkGain(L.Gain));
  }
  for (size_t i = 0; i < Config.size(); ++i) {
    TToneCell* C = Added[i];
    if (!C) continue;
    for (const TSynthConfigLink& L : Config[i].OutputLinks)
      if (TToneCell* P = LinkedCard(L.InCardID))
          LinkWhole(C, L.OutPort, P, L.InPort, StoredToLinkGain(L.Gain));
  }
  FCollectFailures = false;
  for (size_t i = 0; i < Config.size(); ++i)
    if (Added[i]) KeepLinksToKeptCards(Config[i]);
  if (!MasterCard()) AddMasterCard();
  BuildMidiChannelLists();
  // The song's tracks name their cards by ID: they find the new ones here,
  // still under the lock, so nothing reaches a card of the old rack.
  if (FSequencer) FSequencer->RefreshTracks();
  FLoadingConfig.store(0);
  if (!Missing.empty()) {
    // Each card that was refused for a reason says it below the list.
    std::string Text = MissingCardsText(Missing);
    for (const std::string& F : FFailures) Text += "\n" + F;
    ShowErrorMessage(Text);
  }
  if (FPanelView) FPanelView->ConfigApplied();
  UpdatePanelLevels();
  RepaintPanels();
  return true;
}

bool TSynth::SaveConfigFile(const std::string& FileName) {
  // BuildConfig takes the lock for each card; the writing needs none.
  TSynthConfig Config = BuildConfig();
  TMemoryStream M;
  if (!StreamWriteSignature(M, kSignatureRackConfig) || !WriteConfig(M, Config)) {
    ShowErrorMessage("The rack configuration could not be written.");
    return false;
  }
  FreeSynthConfig(Config);
  // Written beside the old file and renamed over it when complete.
  if (!M.SaveToFile(FileName)) {
    ShowErrorMessage("The file \"" + FileName + "\" could not be written.");
    return false;
  }
  return true;
}

bool TSynth::LoadConfigFile(const std::string& FileName) {
  TAppLockGuard G;
  TMemoryStream M;
  if (!M.LoadFromFile(FileName)) {
    ShowErrorMessage("The file \"" + FileName + "\" could not be read.");
    return false;
  }
  if (!StreamCheckSignature(M, kSignatureRackConfig)) {
    ShowErrorMessage(kConfigBadHeaderText);
    return false;
  }
  // The whole configuration is read before the rack is touched, so a
  // damaged file leaves the rack as it was.
  TSynthConfig Config;
  if (!ReadConfig(M, Config)) {
    ShowErrorMessage(kConfigDamagedText);
    return false;
  }
  ApplyConfig(Config);
  FreeSynthConfig(Config);
  return true;
}

namespace {

std::string ConfigStartFolder() {
  ShortString Folder = SynthConfigPath;
  if (VornaApp) VornaApp->ReadIniString("PATHS", "SYNTHCONFIG", SynthConfigPath, Folder);
  return Folder;
}

void RememberConfigFolder(const std::string& FileName) {
  std::string Folder = std::filesystem::path(FileName).parent_path().string();
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  if (VornaApp) VornaApp->WriteIniString("PATHS", "SYNTHCONFIG", Folder);
}

}  // namespace

void TSynth::SaveConfigDialog() {
  TAppLockGuard G;
  std::string FileName;
  if (!gDialogProc || !gDialogProc(true, "Save Synth Config ...", ConfigStartFolder(), FileName))
    return;
  if (std::filesystem::path(FileName).extension().empty()) FileName += kConfigFileExtension;
  RememberConfigFolder(FileName);
  SaveConfigFile(FileName);
}

void TSynth::LoadConfigDialog() {
  TAppLockGuard G;
  PauseClient();
  std::string FileName;
  if (gDialogProc && gDialogProc(false, "Open Synth Config ...", ConfigStartFolder(), FileName)) {
    if (std::filesystem::path(FileName).extension().string() != kConfigFileExtension) {
      ShowErrorMessage(kConfigBadExtensionText);
    } else if (CloseQuery()) {
      RememberConfigFolder(FileName);
      LoadConfigFile(FileName);
    }
  }
  ResumeClient();
}
