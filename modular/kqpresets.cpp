// Presets, control orders and MIDI numbers of a design's panel controls.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "dsp/base/dspbase.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/kqprocessor.h"
#include "modular/panel/kqguicontrol.h"

namespace {

// Makes the key by which preset names are compared: "\t Lead " becomes "lead", and a name of
// blanks alone becomes empty. The casts to unsigned char keep bytes above 127 from counting as
// negative, which would trim them as blanks and be invalid for tolower.
std::string TrimmedLower(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
  std::string T = S.substr(B, E - B);
  for (char& C : T) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return T;
}

// The inner level of a custom processor that shows controls on its
// parent's side: presets and card parameters reach only those.
TKQList* InnerLevelWithControls(TKQBAse* M) {
  if (M->TypeId != kTypeCustomProcessor || !M->HasPanelControls()) return nullptr;
  auto* H = dynamic_cast<TKQInnerDesignHolder*>(M);
  return H ? H->InnerDesign() : nullptr;
}

// Walks depth first in list order, adding to Out without clearing it. Reaching Skip prunes that
// level with everything below it.
void CollectPresetControlsOf(TKQList& L, tKQArray& Out, TKQList* Skip) {
  if (&L == Skip) return;
  for (TKQBAse* M : L.Modules) {
    if (IsPresetControl(M)) Out.push_back(M);
    if (TKQList* Inner = InnerLevelWithControls(M)) CollectPresetControlsOf(*Inner, Out, Skip);
  }
}

// The sort is stable, so controls with equal orders keep their list order.
void SortByControlOrder(tKQArray& Controls) {
  std::stable_sort(Controls.begin(), Controls.end(),
                   [](TKQBAse* A, TKQBAse* B) { return ControlOrder(*A) < ControlOrder(*B); });
}

// Wider than the preset walk: it takes panel controls whether or not they are in presets and
// enters inner designs without asking whether they show controls. MIDI numbers are handled over
// this set.
void CollectPanelControls(TKQList& L, tKQArray& Out) {
  for (TKQBAse* M : L.Modules) {
    if (IsPanelControlType(M)) Out.push_back(M);
    if (M->TypeId == kTypeCustomProcessor)
      if (auto* H = dynamic_cast<TKQInnerDesignHolder*>(M))
        if (TKQList* Inner = H->InnerDesign()) CollectPanelControls(*Inner, Out);
  }
}

}  // namespace

// ---- Control properties ------------------------------------------------------------

TSignalProcessorProperty* FindProperty(TKQBAse& M, const std::string& Name) {
  // The pointer leads into M.Properties and is invalid once that vector grows or shrinks.
  const Integer i = FindPropertyIndex(M.Properties, Name);
  return i < 0 ? nullptr : &M.Properties[static_cast<size_t>(i)];
}

bool IsPresetControl(TKQBAse* M) {
  if (!M || !IsPanelControlType(M)) return false;
  const TSignalProcessorProperty* P = FindProperty(*M, "In Presets");
  return P && P->BoolValue;
}

// A control without the property answers -1, which lies outside the valid orders from 0 up.
// SetControlOrder silently ignores such a control.
Integer ControlOrder(TKQBAse& M) {
  const TSignalProcessorProperty* P = FindProperty(M, "Control Order");
  return P ? P->IntValue : -1;
}

void SetControlOrder(TKQBAse& M, Integer Order) {
  if (TSignalProcessorProperty* P = FindProperty(M, "Control Order")) P->IntValue = Order;
}

Integer MidiNumber(TKQBAse& M) {
  const TSignalProcessorProperty* P = FindProperty(M, "Midi Number");
  return P ? P->IntValue : -1;
}

void SetMidiNumber(TKQBAse& M, Integer Number) {
  if (TSignalProcessorProperty* P = FindProperty(M, "Midi Number")) P->IntValue = Number;
}

// Faders keep a float in "Value"; other types are read as a whole number from "Switch Index". A
// missing property reads as 0.
Double ControlValue(TKQBAse& M) {
  if (M.TypeId == kTypeFader) {
    const TSignalProcessorProperty* P = FindProperty(M, "Value");
    return P ? P->FloatValue : 0.0;
  }
  const TSignalProcessorProperty* P = FindProperty(M, "Switch Index");
  return P ? P->IntValue : 0;
}

void SetControlValue(TKQBAse& M, Double Value) {
  // A stored value (a preset's, a file's) is taken only inside the
  // control's range, as the control itself takes a move.
  if (!std::isfinite(Value)) return;
  if (auto* G = dynamic_cast<TKQGuiControl*>(&M)) {
    Double Lo = G->GetMinimum(), Hi = G->GetMaximum();
    if (!std::isfinite(Lo) || !std::isfinite(Hi)) return;
    // std::clamp is undefined when the low bound exceeds the high one, so a reversed range is
    // swapped: with bounds 10 and 0, a stored 12 becomes 10.
    if (Lo > Hi) std::swap(Lo, Hi);
    Value = std::clamp(Value, Lo, Hi);
  }
  if (M.TypeId == kTypeFader) {
    if (TSignalProcessorProperty* P = FindProperty(M, "Value")) P->FloatValue = Value;
  } else if (TSignalProcessorProperty* P = FindProperty(M, "Switch Index")) {
    P->IntValue = DSPRoundEven(Value);
  }
}

// ---- Presets -------------------------------------------------------------------------

Integer TKQList::IndexOfPreset(const std::string& Name) {
  const std::string Key = TrimmedLower(Name);
  for (size_t i = 0; i < Header.Presets.size(); ++i)
    if (TrimmedLower(Header.Presets[i].Name) == Key) return static_cast<Integer>(i);
  return -1;
}

// A name that matches an existing preset apart from case and outer blanks overwrites that preset,
// which keeps its place and its spelling. A blank name is refused.
bool TKQList::StorePreset(const std::string& Name) {
  if (TrimmedLower(Name).empty()) return false;
  Integer i = IndexOfPreset(Name);
  if (i < 0) {
    Header.Presets.push_back({Name, {}});
    i = static_cast<Integer>(Header.Presets.size()) - 1;
  }
  TKQDesignPreset& P = Header.Presets[static_cast<size_t>(i)];
  // StorePresetValues only appends, so the old entries must go first.
  P.Entries.clear();
  StorePresetValues(P);
  return true;
}

// Inner levels write into the same flat list, where a value is tied to its control by module id
// alone.
void TKQList::StorePresetValues(TKQDesignPreset& Preset) {
  for (TKQBAse* M : Modules) {
    if (IsPresetControl(M)) Preset.Entries.emplace_back(M->ModuleId, ControlValue(*M));
    if (TKQList* Inner = InnerLevelWithControls(M)) Inner->StorePresetValues(Preset);
  }
}

bool TKQList::DeletePreset(const std::string& Name) {
  if (TrimmedLower(Name).empty()) return false;
  const Integer i = IndexOfPreset(Name);
  if (i < 0) return false;
  Header.Presets.erase(Header.Presets.begin() + i);
  return true;
}

bool TKQList::ApplyPreset(const std::string& Name) {
  const Integer i = IndexOfPreset(Name);
  if (TrimmedLower(Name).empty() || i < 0) return false;
  // A copy: applying notifies modules, which must not reach a moved list.
  const TKQDesignPreset P = Header.Presets[static_cast<size_t>(i)];
  // The bracket keeps the design silent while values change one after another, so no block is
  // rendered with half a preset.
  if (Master) Master->BeginUpdate();
  ApplyPresetValues(P);
  if (Master) Master->EndUpdate();
  return true;
}

void TKQList::ApplyPresetValues(const TKQDesignPreset& Preset) {
  for (const auto& [Id, Value] : Preset.Entries) {
    TKQBAse* M = FindProcessor(Id);
    // Entries of modules deleted since, or of other kinds, are skipped.
    if (!M || !IsPanelControlType(M)) continue;
    // The value is stored before the notification, so whoever reacts to it reads the new one.
    SetControlValue(*M, Value);
    M->Notify(nullptr, kqnControlChanged, 0, nullptr, 0, 0);
  }
  if (Master) Master->Recompile();
}

// Adds to Names without clearing it.
void TKQList::GetPresetNames(std::vector<std::string>& Names) {
  for (const TKQDesignPreset& P : Header.Presets) Names.push_back(P.Name);
}

// Keeps this level's presets pointing at a module whose id changes. Without it ApplyPresetValues
// would no longer find the module under its old id.
void TKQList::RenamePresetModuleId(Integer Old, Integer New) {
  for (TKQDesignPreset& P : Header.Presets)
    for (auto& E : P.Entries)
      if (E.first == Old) E.first = New;
}

// ---- Control orders ---------------------------------------------------------------------

void TKQList::CollectPresetControls(tKQArray& Controls) {
  CollectPresetControlsExcept(Controls, nullptr);
}

void TKQList::CollectPresetControlsExcept(tKQArray& Controls, TKQList* Skip) {
  Controls.clear();
  CollectPresetControlsOf(*this, Controls, Skip);
  SortByControlOrder(Controls);
}

// Counts from the root, so the answer is the same whichever level is asked.
void TKQList::CountPresetControls(Integer& Count) {
  tKQArray All;
  CollectPresetControlsOf(*Root(), All, nullptr);
  Count = static_cast<Integer>(All.size());
}

Integer TKQList::FirstFreeControlOrder() {
  tKQArray All;
  CollectPresetControlsOf(*Root(), All, nullptr);
  const Integer N = static_cast<Integer>(All.size());
  // With N controls the regular orders are 0 to N-1, and orders outside that range are ignored.
  // Orders 0, 2, 2 give 1; if 0 to N-1 are all taken the answer is N.
  std::vector<bool> Used(static_cast<size_t>(N), false);
  for (TKQBAse* M : All) {
    const Integer O = ControlOrder(*M);
    if (O >= 0 && O < N) Used[static_cast<size_t>(O)] = true;
  }
  for (Integer o = 0; o < N; ++o)
    if (!Used[static_cast<size_t>(o)]) return o;
  return N;
}

// Checks the whole design, including a control that already holds the order itself.
bool TKQList::IsControlOrderFree(Integer Order) {
  tKQArray All;
  CollectPresetControlsOf(*Root(), All, nullptr);
  return std::none_of(All.begin(), All.end(), [&](TKQBAse* M) { return ControlOrder(*M) == Order; });
}

TKQBAse* TKQList::FindControlOrderClash(TKQBAse* Module) {
  tKQArray All;
  CollectPresetControlsOf(*Root(), All, nullptr);
  for (TKQBAse* M : All)
    if (M != Module && ControlOrder(*M) == ControlOrder(*Module)) return M;
  return nullptr;
}

// Places this level's controls, with those of its inner levels, after the rest while keeping their
// relative order: with 5 controls elsewhere, 3 own ones get 5, 6 and 7. On the root the rest is
// empty and numbering starts at 0.
void TKQList::RenumberControlOrders() {
  tKQArray Own, Rest;
  CollectPresetControls(Own);
  Root()->CollectPresetControlsExcept(Rest, this);
  Integer Next = static_cast<Integer>(Rest.size());
  for (TKQBAse* M : Own) SetControlOrder(*M, Next++);
}

// Next is passed by reference, so an inner level continues the count where its custom processor
// stands in the list. Controls outside the presets are numbered too.
void TKQList::NumberControlOrders(Integer& Next) {
  for (TKQBAse* M : Modules) {
    if (IsPanelControlType(M)) SetControlOrder(*M, Next++);
    if (M->TypeId == kTypeCustomProcessor)
      if (auto* H = dynamic_cast<TKQInnerDesignHolder*>(M))
        if (TKQList* Inner = H->InnerDesign()) Inner->NumberControlOrders(Next);
  }
}

bool TKQList::IsMidiNumberFree(Integer Number) {
  tKQArray All;
  CollectPanelControls(*Root(), All);
  return std::none_of(All.begin(), All.end(), [&](TKQBAse* M) { return MidiNumber(*M) == Number; });
}

void TKQList::MidiNumbersFromControlOrder() {
  if (Master) Master->BeginEdit();
  tKQArray All;
  CollectPanelControls(*Root(), All);
  // A control without an order gets MIDI number -1.
  for (TKQBAse* M : All) SetMidiNumber(*M, ControlOrder(*M));
  if (Master) Master->EndEdit();
}

// ---- The master's side --------------------------------------------------------------------

void TKQMaster::AssignControlOrder(TKQBAse* Module) {
  if (!Module || !Design || !IsPresetControl(Module)) return;
  Integer N = 0;
  Design->CountPresetControls(N);
  const Integer B = ControlOrder(*Module);
  if (B < 0 || B >= N) {
    // Taken out of the count first: its own stray order is no order.
    SetControlOrder(*Module, -1);
    SetControlOrder(*Module, Design->FirstFreeControlOrder());
    return;
  }
  if (!Design->FindControlOrderClash(Module)) return;
  // A clash among N controls leaves at least one order below N unused, so F lies inside the range
  // here.
  const Integer F = Design->FirstFreeControlOrder();
  const Integer Lo = std::min(B, F), Hi = std::max(B, F), Step = F > B ? 1 : -1;
  tKQArray All;
  Design->CollectPresetControls(All);
  for (TKQBAse* M : All) {
    if (M == Module) continue;
    const Integer O = ControlOrder(*M);
    // Shifts the controls between the wanted order and the gap one step towards the gap, while
    // Module keeps its order. With orders 0, 1, 2 and Module also at 1, F is 3, so 1 becomes 2 and
    // 2 becomes 3. With 0, 2, 3 and Module at 2, F is 1 and the other 2 moves down to 1.
    if (O >= Lo && O <= Hi) SetControlOrder(*M, O + Step);
  }
}

void TKQMaster::UpgradeOldDesign(const std::string& Version) {
  // Newer designs are left alone, since renumbering would discard the orders stored in them.
  if (!Design || VersionAtLeast(Version, kVersion1_07)) return;
  Integer Next = 0;
  Design->NumberControlOrders(Next);
}
