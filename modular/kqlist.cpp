/*
 * Keeps a design as a tree of levels that own their modules and voices, and adds, deletes, copies
 * and pastes modules. AddProcessor and pasting both place modules through CreateProcessor; adding,
 * deleting and pasting run in the master's brackets, which hold renders off, and end in a compile
 * that renews the module pointers the master caches. Id searches start at the root, so an id is
 * unique in the whole tree. Notify codes and list messages travel from a level down to its inner
 * levels.
 */
#include "modular/kqlist.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <random>
#include <unordered_map>

#include "dsp/voicelist/kqvoices.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/kqfactory.h"
#include "modular/kqhost.h"
#include "modular/kqmaster.h"
#include "modular/kqprocessor.h"
#include "modular/panel/kqguicontrol.h"

namespace {

// The design clipboard, shared by every design of the process.
struct TClipboard {
  // Held wherever Data or Filled is read or written, since designs on different threads share the
  // one clipboard.
  std::mutex Lock;
  std::vector<Byte> Data;
  bool Filled = false;
};

TClipboard& Clipboard() {
  static TClipboard C;
  return C;
}

}  // namespace

// Registers the level with its parent. EffectiveVoices starts as the level's own voices and turns
// to the parent's only when kListVoicesChanged is handled.
TKQList::TKQList(TKQMaster* AMaster, TKQList* AParent) : Master(AMaster), Parent(AParent) {
  Voices = new TKQVoices();
  EffectiveVoices = Voices;
  if (Parent) Parent->Children.push_back(this);
}

TKQList::~TKQList() {
  // The modules go first, while Children is intact: an inner level that dies with its custom
  // processor takes itself out of that vector.
  FreeProcessors();
  if (IsRoot && Master && Master->HostCard) Master->HostCard->ClearChannels();
  if (Parent) std::erase(Parent->Children, this);
  // Inner levels are not owned here. Those still registered are only unlinked, so that their own
  // destructors do not reach into this one.
  for (TKQList* C : Children) C->Parent = nullptr;
  delete Voices;
}

void TKQList::SetIsRoot(Byte Value) { IsRoot = Value; }

// Null makes the level a root of its own. A level below this one must not be passed, because Root
// would then follow Parent in a circle. EffectiveVoices keeps its old value until the next
// kListVoicesChanged.
void TKQList::SetParent(TKQList* NewParent) {
  if (NewParent == Parent || NewParent == this) return;
  if (Parent) std::erase(Parent->Children, this);
  Parent = NewParent;
  if (Parent) Parent->Children.push_back(this);
}

TKQList* TKQList::Root() {
  TKQList* L = this;
  while (L->Parent) L = L->Parent;
  return L;
}

// ---- Ids ----------------------------------------------------------------------

Integer TKQList::NewModuleId() {
  static std::mt19937 Random(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  std::uniform_int_distribution<Integer> Draw(0, 999999);
  Integer Id;
  // Draws again until no level of the design has the id. With 1000 modules placed, about one draw
  // in a thousand is repeated.
  do Id = Draw(Random);
  while (!IsModuleIdFree(Root(), Id, nullptr));
  return Id;
}

// Skip takes its inner levels out of the search too, because the function returns before it
// reaches them. A null list has every id free.
bool TKQList::IsModuleIdFree(TKQList* L, Integer Id, TKQList* Skip) {
  if (!L || L == Skip) return true;
  for (TKQBAse* M : L->Modules)
    if (M->ModuleId == Id) return false;
  for (TKQList* C : L->Children)
    if (!IsModuleIdFree(C, Id, Skip)) return false;
  return true;
}

// Searches this level before the inner ones, so if an id occurs twice the module nearer to this
// level is returned.
TKQBAse* TKQList::FindProcessor(Integer Id) {
  for (TKQBAse* M : Modules)
    if (M->ModuleId == Id) return M;
  for (TKQList* C : Children)
    if (TKQBAse* M = C->FindProcessor(Id)) return M;
  return nullptr;
}

void TKQList::CollectById(Integer Id, tKQArray& Found) {
  for (TKQBAse* M : Modules)
    if (M->ModuleId == Id) Found.push_back(M);
  for (TKQList* C : Children) C->CollectById(Id, Found);
}

void TKQList::RepairDuplicateIds() {
  // Inner levels are repaired first and so give way to outer ones. If 500 is used in the root and
  // in an inner level, the inner module draws a new id; by the time the root is checked its 500 is
  // unique and stays. Between sibling levels the one earlier in Children gives way.
  for (TKQList* C : Children) C->RepairDuplicateIds();
  for (size_t k = 0; k < Modules.size(); ++k) {
    const Integer Old = Modules[k]->ModuleId;
    if (!IsModuleIdFree(Root(), Old, this)) {
      // Used outside this level: this level's holders give way.
      tKQArray Same;
      CollectById(Old, Same);
      for (TKQBAse* N : Same) {
        const Integer Fresh = NewModuleId();
        // The presets follow the first module that gets a new id.
        if (N == Same.front()) RenamePresetModuleId(Old, Fresh);
        N->SetModuleId(Fresh);
      }
    } else if (std::any_of(Modules.begin(), Modules.begin() + static_cast<std::ptrdiff_t>(k),
                           [&](TKQBAse* N) { return N->ModuleId == Old; })) {
      // Twice in this level: the first keeps it.
      Modules[k]->SetModuleId(NewModuleId());
    }
  }
}

// Appends to Found without clearing it, so one array can gather several types; a caller that
// reuses an array clears it first.
void TKQList::CollectByType(Integer TypeId, tKQArray& Found) {
  for (TKQBAse* M : Modules)
    if (M->TypeId == TypeId) Found.push_back(M);
  for (TKQList* C : Children) C->CollectByType(TypeId, Found);
}

Integer TKQList::FirstFreeMidiNumber() {
  tKQArray Controls;
  for (Integer T : {kTypeFader, kTypeSwitch, kTypeMultiSwitch}) Root()->CollectByType(T, Controls);
  // One flag for each number from 0 to 16383, filled from the controls of the whole design. With
  // 0, 1 and 3 in use the result is 2; when all are taken it falls back to 1. Stored numbers
  // outside the range are ignored.
  std::vector<bool> Used(16384, false);
  for (TKQBAse* M : Controls) {
    const Integer i = M->IndexOfProperty("Midi Number");
    if (i < 0) continue;
    const Integer N = M->Properties[static_cast<size_t>(i)].IntValue;
    if (N >= 0 && N < 16384) Used[static_cast<size_t>(N)] = true;
  }
  for (Integer n = 0; n < 16384; ++n)
    if (!Used[static_cast<size_t>(n)]) return n;
  return 1;
}

// ---- Broadcast ----------------------------------------------------------------------

Integer TKQList::Broadcast(Integer Code, Single Value, std::string* Text, Integer Index) {
  for (TKQBAse* M : Modules) {
    // Visiting is cleared before each Notify so that a mark left by an earlier one cannot affect
    // it, and cleared again at the end so that none outlasts the broadcast.
    M->Visiting = 0;
    M->Notify(nullptr, Code, Value, Text, 0, Index);
  }
  for (TKQList* C : Children) C->Broadcast(Code, Value, Text, Index);
  for (TKQBAse* M : Modules) M->Visiting = 0;
  return 1;
}

void TKQList::PostListMessage(Integer Code, Integer Param, Single Value) {
  // The level handles the message before its inner levels. Its broadcast also reaches their
  // modules, so an inner level with its own voices must broadcast after it for its modules to end
  // with their own voice count.
  HandleListMessage(Code, Param, Value);
  for (TKQList* C : Children) C->PostListMessage(Code, Param, Value);
}

void TKQList::HandleListMessage(Integer Code, Integer Param, Single Value) {
  switch (Code) {
    case kListVoicesChanged:
      EffectiveVoices = (UseParentVoices && Parent) ? Parent->GetVoiceList() : Voices;
      // A level that shares its parent's voices takes over the parent's count here, which
      // overwrites the count it had itself.
      VoiceCount = GetVoiceCount();
      Broadcast(kqnVoicesChanged, 0, nullptr, 0);
      Broadcast(kqnSetVoiceCount, 0, nullptr, VoiceCount);
      // The count is set only on voices this level uses itself; a shared list gets its count from
      // the level that owns it.
      if (!UseParentVoices) Voices->SetActiveCount(VoiceCount);
      break;
    case kListActiveVoices:
      Voices->SetActiveCount(Param);
      break;
    case kListSampleRate:
      // Value carries the block length in milliseconds. It is rounded and held to 1 to 255 to fit
      // the Byte, so 0 becomes 1.
      Voices->SetSampleRate(Param, static_cast<Byte>(std::clamp<Integer>(DSPRoundEven(Value), 1, 255)));
      Broadcast(kqnSampleRate, 1.0f, nullptr, Param);
      break;
    default:
      break;
  }
}

// ---- Voices ----------------------------------------------------------------------------

Integer TKQList::GetVoiceCount() {
  // Climbs to the nearest level that does not share its parent's voices. UseParentVoices has no
  // effect on a level without a parent.
  return (UseParentVoices && Parent) ? Parent->GetVoiceCount() : VoiceCount;
}

TKQVoices* TKQList::GetVoiceList() {
  return (UseParentVoices && Parent) ? Parent->GetVoiceList() : Voices;
}

void TKQList::CollectVoiceLists(std::vector<TKQVoices*>& Lists) {
  for (TKQList* C : Children) C->CollectVoiceLists(Lists);
  // A sharing level adds nothing, so each voice list is collected once. Listed twice, it would get
  // every note event twice.
  if (!UseParentVoices || !Parent) Lists.push_back(Voices);
}

// Changes this level's own voices only. The modules learn the new count when kListVoicesChanged is
// next posted, which Compile does. A count of 0 becomes 1.
void TKQList::SetVoices(Integer Count) {
  VoiceCount = std::clamp<Integer>(Count, 1, kMaxModuleVoices);
  Voices->SetActiveCount(VoiceCount);
}

// ---- Modules ------------------------------------------------------------------------------

bool TKQList::CreateProcessor(TProcessorInfo& Info, std::string* Error, TKQBAse* Made) {
  TKQHostCard* Host = Master ? Master->HostCard : nullptr;
  // Checked before anything is made, so a refused second output channel leaves the level
  // unchanged.
  if (Info.TypeId == kTypeOutputChannelSum && Host && Host->HasOutputChannel()) {
    if (Error) *Error = "The card already has an output channel";
    return false;
  }
  TKQBAse* M = Made ? Made : CreateModuleOfType(Info.TypeId, Error);
  if (!M) return false;
  M->NodeX = Info.NodeX;
  M->NodeY = Info.NodeY;
  M->PanelX = Info.PanelX;
  M->PanelY = Info.PanelY;
  if (Info.IsNew) {
    M->SetModuleId(NewModuleId());
    Info.ModuleId = M->ModuleId;
    // The panel may have shrunk since the last module was placed, so a cascade position outside it
    // starts again at 12.
    if (PanelWidth - 12 < PanelCascadeX) PanelCascadeX = 12;
    M->PanelX = PanelCascadeX;
    if (PanelHeight - 12 < PanelCascadeY) PanelCascadeY = 12;
    M->PanelY = PanelCascadeY;
    PanelCascadeX += 12;
    PanelCascadeY += 12;
    // Each direction wraps alone. On a new level of 500 by 250 the modules go to 10, 22, 34 and so
    // on both ways; the 19th is at 226, and since 238 is beyond 230 the 20th goes to X 238 and Y
    // 12.
    if (PanelCascadeX > PanelWidth - 20) PanelCascadeX = 12;
    if (PanelCascadeY > PanelHeight - 20) PanelCascadeY = 12;
  } else {
    M->Description = Info.Description;
    M->Caption = Info.Caption;
    // A stored id is taken as it is, without a check; the caller sees to it that it is free or
    // repairs the design afterwards.
    M->SetModuleId(Info.ModuleId);
  }
  M->TypeId = Info.TypeId;
  if (Master) {
    M->Master = Master;
    M->HostCard = Host;
    // The master's geometry: it already keeps blocks within the constant
    // blocks' length.
    if (Master->FSampleRate > 0) M->SetSampleRate(Master->FSampleRate, Master->FBlockMs);
    else if (Host) M->SetSampleRate(Host->HostSampleRate(), TKQMaster::FittingBlockMs(Host->HostSampleRate(), Host->HostBlockMs()));
  }
  M->List = this;
  Info.Module = M;
  // Master, HostCard, List and the sample rate are in place before AfterCreate runs, but the
  // module is not yet in Modules, so searches and broadcasts do not find it during that call.
  M->AfterCreate();
  Modules.push_back(M);
  if (Host) {
    if (M->TypeId == kTypeOutputChannelSum) Host->AddOutputChannel(M);
    if (M->TypeId == kTypeInputChannelSum) Host->AddInputChannel(M);
  }
  if (Info.IsNew && IsPanelControlType(M)) {
    SetMidiNumber(*M, FirstFreeMidiNumber());
    Integer Count = 0;
    CountPresetControls(Count);
    // The new control is already in Modules and so is counted itself; orders count from zero, so
    // the fifth control gets order 4.
    SetControlOrder(*M, Count - 1);
    if (Master) Master->NotifyControlsChanged();
  }
  // A port module in an inner design stands for the next port of its
  // processor; the renumbering puts it in its place.
  if (EnclosingProcessor && (M->TypeId == kTypeCustomInput || M->TypeId == kTypeCustomOutput)) {
    // The count before the new port is the next free index: with inputs 0 and 1 present, a new
    // input module gets 2. It is set before the processor is notified.
    if (auto* IO = dynamic_cast<TKQCustomIO*>(M))
      IO->PortIndex = M->TypeId == kTypeCustomInput ? EnclosingProcessor->InputCount
                                                    : EnclosingProcessor->OutputCount;
    EnclosingProcessor->Notify(nullptr, M->TypeId == kTypeCustomInput ? kqnInputAdded : kqnOutputAdded,
                               0, nullptr, 0, 0);
  }
  return true;
}

TKQBAse* TKQList::AddProcessor(Integer TypeId, Integer NodeX, Integer NodeY,
                               const std::string& CatalogueName, std::string* Error) {
  // The bracket stays open from creation to the end of the compile, so no render meets a module
  // that is placed but not yet compiled.
  if (Master) Master->BeginUpdate();
  TProcessorInfo Info;
  Info.TypeId = TypeId;
  Info.NodeX = NodeX;
  Info.NodeY = NodeY;
  Info.IsNew = 1;
  const bool Ok = CreateProcessor(Info, Error);
  // The catalogue offers the fader twice: as "Fader" and as the knob.
  if (auto* G = Ok && TypeId == kTypeFader ? dynamic_cast<TKQGuiControl*>(Info.Module) : nullptr) {
    if (CatalogueName == "Fader")
      G->ApplyFaderLook();
    else
      G->ApplyKnobLook();
  }
  if (Ok && Master) {
    Master->NotifyControlsChanged();
    Master->NotifyDesignChanged();
    Master->Compile();
    Master->Changed = 1;
  }
  if (Master) Master->EndUpdate();
  return Ok ? Info.Module : nullptr;
}

// With Lock false the caller must hold the master's bracket itself, because the module is freed
// here while a render could still be running it. Returns false when this level has no such id;
// inner levels are not searched.
bool TKQList::DeleteProcessor(Integer ModuleId, bool Lock) {
  if (Lock && Master) Master->BeginUpdate();
  auto It = std::find_if(Modules.begin(), Modules.end(),
                         [&](TKQBAse* M) { return M->ModuleId == ModuleId; });
  const bool Found = It != Modules.end();
  if (Found) {
    TKQBAse* M = *It;
    // The host is told while the module still exists, since its channel tables were given this
    // pointer.
    if (M->HostCard &&
        (M->TypeId == kTypeOutputChannelSum || M->TypeId == kTypeInputChannelSum))
      M->HostCard->RemoveChannel(M);
    // Worked out now because M is gone when it is needed. A custom processor counts as well, as
    // its inner design can bring controls of its own.
    const bool Control = IsPanelControlType(M) || M->TypeId == kTypeCustomProcessor;
    auto* Port = (M->TypeId == kTypeCustomInput || M->TypeId == kTypeCustomOutput)
                     ? dynamic_cast<TKQCustomIO*>(M)
                     : nullptr;
    auto* Enclosing = dynamic_cast<TCustomSignalProcessor*>(EnclosingProcessor);
    if (Port && Enclosing) Enclosing->PortModuleDeleted(*Port);
    M->Notify(nullptr, kqnDeleted, 0, nullptr, 0, 0);
    Modules.erase(It);
    delete M;
    // Port is only tested here, never followed: the module it points to has been deleted. The
    // processor gets this code once the module has left the level, so the ports it finds are the
    // remaining ones.
    if (Port && Enclosing) Enclosing->Notify(nullptr, kqnPortsChanged, 0, nullptr, 0, 0);
    if (Master) {
      if (Control) {
        Master->NotifyControlsChanged();
        Master->NotifyDesignChanged();
      }
      // The master's event, reducer and meter tables and the run lists may still point to the
      // deleted module; the compile rebuilds them before the bracket closes.
      Master->Compile();
    }
    Root()->PostListMessage(kListNothing, 0, 0);
  }
  if (Lock && Master) Master->EndUpdate();
  return Found;
}

void TKQList::FreeProcessors() {
  // Unlink first, so that no module frees a peer's link into a freed one.
  for (TKQBAse* M : Modules) M->DisconnectAll();
  for (TKQBAse* M : Modules) delete M;
  Modules.clear();
}

// ---- Selection and clipboard --------------------------------------------------------------

bool TKQList::AnySelected() {
  return std::any_of(Modules.begin(), Modules.end(), [](TKQBAse* M) { return M->Selected; });
}

bool TKQList::ClipboardFilled() {
  std::lock_guard<std::mutex> G(Clipboard().Lock);
  return Clipboard().Filled;
}

void TKQList::ClearClipboard() {
  std::lock_guard<std::mutex> G(Clipboard().Lock);
  Clipboard().Data.clear();
  Clipboard().Filled = false;
}

void TKQList::WriteClipboard(TStream& S) {
  // The selected modules with their stored header, ports' switches and
  // properties, then every connection between two of them by id.
  tKQArray Sel;
  for (TKQBAse* M : Modules)
    if (M->Selected) Sel.push_back(M);
  // ReadClipboard must read the same fields in the same order. Nothing in the stream marks an
  // inner design either: the reader expects one when the module it has just created holds one.
  StreamWriteInteger(S, static_cast<Integer>(Sel.size()));
  for (TKQBAse* M : Sel) {
    StreamWriteInteger(S, M->TypeId);
    StreamWriteInteger(S, M->ModuleId);
    StreamWriteInteger(S, M->NodeX);
    StreamWriteInteger(S, M->NodeY);
    StreamWriteInteger(S, M->PanelX);
    StreamWriteInteger(S, M->PanelY);
    StreamWriteLongString(S, M->Caption);
    StreamWriteLongString(S, M->Description);
    StreamWriteByte(S, M->Muted);
    StreamWriteInteger(S, static_cast<Integer>(M->Properties.size()));
    for (const auto& P : M->Properties) WriteProperty(S, P);
    // A custom processor travels with its picture and its inner design.
    if (auto* H = dynamic_cast<TKQInnerDesignHolder*>(M); H && H->InnerDesign()) {
      StreamWritePictureBytes(S, H->PictureFileName, H->Picture);
      WriteDesign(S, *H->InnerDesign());
    }
  }
  // Taken from the input side, so each connection is stored once, as target id, input, source id
  // and output. {12, 0, 34, 1} means that output 1 of module 34 feeds input 0 of module 12. Links
  // from unselected modules are left out.
  std::vector<std::array<Integer, 4>> Links;
  for (TKQBAse* M : Sel)
    for (Integer i = 0; i < M->InputCount; ++i)
      for (const TKQLink& L : M->Inputs[i]->Links)
        if (L.Module && std::find(Sel.begin(), Sel.end(), L.Module) != Sel.end())
          Links.push_back({M->ModuleId, i, L.Module->ModuleId, L.OtherPort});
  StreamWriteInteger(S, static_cast<Integer>(Links.size()));
  for (const auto& L : Links)
    for (Integer V : L) StreamWriteInteger(S, V);
}

// A stored property takes at least its name and hint counts and its kind.
constexpr Int64 kMinStoredPropertySize = 6;

// Returns the modules made so far when the stream ends early. It opens no bracket, so the caller
// holds one.
tKQArray TKQList::ReadClipboard(TStream& S) {
  tKQArray Pasted;
  std::unordered_map<Integer, TKQBAse*> ByStoredId;
  Integer N = 0;
  if (!StreamReadInteger(S, N) || N < 0) return Pasted;
  for (Integer k = 0; k < N; ++k) {
    TProcessorInfo Info;
    Integer PropCount = 0;
    Byte Muted = 0;
    // The last test stops a false count before memory is taken for it: 100 properties need at
    // least 600 bytes in the rest of the stream.
    if (!StreamReadInteger(S, Info.TypeId) || !StreamReadInteger(S, Info.ModuleId) ||
        !StreamReadInteger(S, Info.NodeX) || !StreamReadInteger(S, Info.NodeY) ||
        !StreamReadInteger(S, Info.PanelX) || !StreamReadInteger(S, Info.PanelY) ||
        !StreamReadLongString(S, Info.Caption) || !StreamReadLongString(S, Info.Description) ||
        !StreamReadByte(S, Muted) || !StreamReadInteger(S, PropCount) || PropCount < 0 ||
        Int64(PropCount) * kMinStoredPropertySize > S.Remaining())
      break;
    TSignalProcessorProperties Props(static_cast<size_t>(PropCount), EmptyProperty());
    bool Ok = true;
    // After the first failure the remaining properties are no longer read.
    for (auto& P : Props) Ok = Ok && ReadProperty(S, P);
    if (!Ok) break;
    const Integer StoredId = Info.ModuleId;
    // A stored id is kept only when nothing in the design uses it yet, so
    // that a paste into its own design never takes the source's ids.
    if (!IsModuleIdFree(Root(), StoredId, nullptr)) Info.ModuleId = NewModuleId();
    Info.IsNew = 0;
    if (!CreateProcessor(Info)) {
      // The stream cannot be followed past an inner design it skips.
      if (Info.TypeId == kTypeCustomProcessor) return Pasted;
      // The record of this module has been read in full by now, so the next one can follow.
      continue;
    }
    TKQBAse* M = Info.Module;
    M->Muted = Muted;
    // Properties are matched by position and taken only where the kind agrees. Surplus stored ones
    // are dropped, and those the stream lacks keep the values the module was made with.
    for (size_t p = 0; p < Props.size() && p < M->Properties.size(); ++p)
      if (Props[p].Kind == M->Properties[p].Kind) M->Properties[p] = Props[p];
    if (auto* H = dynamic_cast<TKQInnerDesignHolder*>(M); H && H->InnerDesign()) {
      TKQDesignReader R;
      if (!StreamReadPictureBytes(S, H->PictureFileName, H->Picture) ||
          !ReadDesign(S, *H->InnerDesign(), R)) {
        M->Selected = 1;
        Pasted.push_back(M);
        return Pasted;
      }
    }
    M->Selected = 1;
    // Keyed by the stored id, as the module may have received another: a copy stored as 500 can
    // now be 731204, yet the connections below still say 500.
    ByStoredId.emplace(StoredId, M);
    Pasted.push_back(M);
  }
  Integer LinkCount = 0;
  if (StreamReadInteger(S, LinkCount))
    for (Integer k = 0; k < LinkCount; ++k) {
      Integer T = 0, In = 0, Src = 0, Out = 0;
      if (!StreamReadInteger(S, T) || !StreamReadInteger(S, In) || !StreamReadInteger(S, Src) ||
          !StreamReadInteger(S, Out))
        break;
      // Connections join copies only: by the ids they were copied under.
      auto TI = ByStoredId.find(T), SI = ByStoredId.find(Src);
      if (TI != ByStoredId.end() && SI != ByStoredId.end())
        TI->second->ConnectInput(In, Out, SI->second);
    }
  return Pasted;
}

void TKQList::CopySelection() {
  if (!AnySelected()) return;
  TMemoryStream S;
  // Written to a local stream before the lock is taken, so other designs wait only while the bytes
  // are stored. An empty selection leaves the clipboard as it was.
  WriteClipboard(S);
  std::lock_guard<std::mutex> G(Clipboard().Lock);
  Clipboard().Data = S.Data();
  Clipboard().Filled = true;
}

void TKQList::CutSelection() {
  CopySelection();
  if (ClipboardFilled()) DeleteSelection();
}

void TKQList::DeleteSelection() {
  if (Master) Master->BeginEdit();
  // The index stays put after a deletion, because the next module has moved into that place.
  for (size_t i = 0; i < Modules.size();) {
    if (Modules[i]->Selected)
      DeleteProcessor(Modules[i]->ModuleId, true);
    else
      ++i;
  }
  if (Master) Master->EndEdit();
}

tKQArray TKQList::PasteClipboard() {
  std::vector<Byte> Data;
  {
    std::lock_guard<std::mutex> G(Clipboard().Lock);
    if (!Clipboard().Filled) return {};
    // Works on its own copy, so the clipboard is not locked while modules are created and may be
    // refilled meanwhile.
    Data = Clipboard().Data;
  }
  if (Master) Master->BeginEdit();
  for (TKQBAse* M : Modules) M->Selected = 0;
  TMemoryStream S(std::move(Data));
  tKQArray Pasted = ReadClipboard(S);
  // ReadClipboard checks the ids of the pasted modules themselves but not those inside a pasted
  // inner design; clashes there are settled here, over the whole tree.
  Root()->RepairDuplicateIds();
  if (Master) Master->EndEdit();
  return Pasted;
}

// ---- Compile helpers -------------------------------------------------------------------

void TKQList::OutputChannelSums(tKQArray& Found) {
  for (TKQBAse* M : Modules)
    if (M->TypeId == kTypeOutputChannelSum) Found.push_back(M);
}

void TKQList::MarkOutputsCritical() {
  tKQArray Sums;
  OutputChannelSums(Sums);
  for (TKQBAse* M : Sums) M->MarkCritical(0);
}

void TKQList::MarkOutputFeedback() {
  tKQArray Sums;
  OutputChannelSums(Sums);
  for (TKQBAse* M : Sums) M->StartFeedbackMarking();
}

void TKQList::BuildOutputRunLists() {
  tKQArray Sums;
  OutputChannelSums(Sums);
  for (TKQBAse* M : Sums) M->BuildRunList();
}
