// One level of a design: the root design of a card or the inner design of a
// custom processor. It owns its modules, creates them through the factory,
// hands out ids unique in the whole design, broadcasts notify codes and list
// messages, keeps the level's voices and copies and pastes modules.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "modular/kqbase.h"
#include "modular/kqdesigninfo.h"

class TKQVoices;
class TKQPanelSink;

// List messages.
constexpr Integer kListVoicesChanged = 1999;
constexpr Integer kListNothing = 2000;
constexpr Integer kListActiveVoices = 2001;
constexpr Integer kListSampleRate = 2002;

struct TProcessorInfo {
  Integer NodeX = 0, NodeY = 0;
  Integer TypeId = 0;
  std::string Description;
  std::string Caption;
  Byte IsNew = 0;
  Integer ModuleId = 0;
  TKQBAse* Module = nullptr;
  Integer PanelX = 0, PanelY = 0;
  Byte Reserved[16] = {};
};

using tKQArray = std::vector<TKQBAse*>;

class TKQList {
 public:
  TKQList(TKQMaster* Master, TKQList* Parent = nullptr);
  virtual ~TKQList();
  TKQList(const TKQList&) = delete;
  TKQList& operator=(const TKQList&) = delete;

  Byte IsRoot = 0;
  Integer PanelHeight = 250, PanelLeft = 0, PanelWidth = 500, PanelTop = 0;
  Byte UseParentVoices = 0;
  Integer VoiceCount = 1;
  Integer NodeCascadeX = 20, NodeCascadeY = 20;
  Integer PanelCascadeX = 10, PanelCascadeY = 10;
  tKQArray Modules;
  // Window bounds, design texts, panel appearance and presets.
  TKQDesignHeader Header;
  TKQMaster* Master = nullptr;
  TKQList* Parent = nullptr;
  TKQVoices* Voices = nullptr;
  TKQVoices* EffectiveVoices = nullptr;
  // Inner levels, registered by the levels themselves.
  std::vector<TKQList*> Children;
  // The custom processor whose inner design this level is; null on the root.
  TKQBAse* EnclosingProcessor = nullptr;

  Integer Count() const { return static_cast<Integer>(Modules.size()); }
  void SetIsRoot(Byte Value);
  TKQList* Root();
  // Moves this level under another parent (a custom processor placed into
  // a level hands its inner design to it).
  void SetParent(TKQList* NewParent);

  // ---- Ids ----
  Integer NewModuleId();
  // No module of List or its inner levels (but Skip) has Id.
  static bool IsModuleIdFree(TKQList* List, Integer Id, TKQList* Skip);
  TKQBAse* FindProcessor(Integer Id);
  void CollectById(Integer Id, tKQArray& Found);
  void RepairDuplicateIds();
  // Preset entries of this level naming Old name New.
  void RenamePresetModuleId(Integer Old, Integer New);
  virtual void CollectByType(Integer TypeId, tKQArray& Found);
  Integer FirstFreeMidiNumber();

  // ---- Broadcast and list messages ----
  virtual Integer Broadcast(Integer Code, Single Value, std::string* Text, Integer Index);
  void PostListMessage(Integer Code, Integer Param, Single Value);
  void HandleListMessage(Integer Code, Integer Param, Single Value);

  // ---- Voices ----
  Integer GetVoiceCount();
  TKQVoices* GetVoiceList();
  void CollectVoiceLists(std::vector<TKQVoices*>& Lists);
  void SetVoices(Integer Count);

  // ---- Modules ----
  // The factory. False, with the reason in Error, for an unknown or
  // unavailable type and for a second output channel sum in one card.
  // Made: a module made by the caller (the design reader's stand-in for a
  // type this build cannot make) placed instead of one of Info's type.
  bool CreateProcessor(TProcessorInfo& Info, std::string* Error = nullptr, TKQBAse* Made = nullptr);
  TKQBAse* AddProcessor(Integer TypeId, Integer NodeX, Integer NodeY,
                        const std::string& CatalogueName = "", std::string* Error = nullptr);
  virtual bool DeleteProcessor(Integer ModuleId, bool Lock);
  void FreeProcessors();

  // ---- Selection and clipboard ----
  bool AnySelected();
  void CopySelection();
  void CutSelection();
  void DeleteSelection();
  // The copies get ids unique in the whole design (their stored ids where
  // free) and the connections among them; nothing links into the source.
  // Returns the pasted modules.
  tKQArray PasteClipboard();
  static bool ClipboardFilled();
  static void ClearClipboard();
  // The clipboard's reader on any stream (what PasteClipboard hands it);
  // the modules are created in this list, selected.
  tKQArray ReadClipboard(TStream& S);

  // ---- Presets (kqpresets.cpp) ----
  // Names are compared trimmed and without regard to case.
  Integer IndexOfPreset(const std::string& Name);
  bool StorePreset(const std::string& Name);
  void StorePresetValues(TKQDesignPreset& Preset);
  bool DeletePreset(const std::string& Name);
  bool ApplyPreset(const std::string& Name);
  void ApplyPresetValues(const TKQDesignPreset& Preset);
  void GetPresetNames(std::vector<std::string>& Names);

  // ---- Control orders and MIDI numbers (kqpresets.cpp) ----
  // The preset controls of this level and of inner levels whose panels
  // show controls, by "Control Order": the order of the card's parameters.
  void CollectPresetControls(tKQArray& Controls);
  void CollectPresetControlsExcept(tKQArray& Controls, TKQList* Skip);
  void CountPresetControls(Integer& Count);
  Integer FirstFreeControlOrder();
  bool IsControlOrderFree(Integer Order);
  TKQBAse* FindControlOrderClash(TKQBAse* Module);
  void RenumberControlOrders();
  void NumberControlOrders(Integer& Next);
  bool IsMidiNumberFree(Integer Number);
  void MidiNumbersFromControlOrder();

  // ---- Panels and appearance (kqpanels.cpp) ----
  bool HasPanelControls();
  void InheritAppearance();
  // The appearance whose picture the level shows (its own, or its
  // parent's when it takes the parent's surface) and its web address.
  const TKQPanelAppearance& GetEffectivePicture();
  std::string GetEffectiveWebAddress();
  // The root fills Panel; an inner level with controls adds a child panel.
  void BuildPanel(TKQPanelSink& Panel, bool IsRoot);
  void RefreshPanels();
  void RemovePanel(TKQPanelSink* Panel);
  // The panels built for this level, not owned.
  std::vector<TKQPanelSink*> Panels;
  void ApplyOldPanelDefaults();
  void SnapPanelToGrid(Integer Grid);
  void ClearDescriptions();

  // ---- Compile helpers ----
  virtual void MarkOutputsCritical();
  virtual void MarkOutputFeedback();
  virtual void BuildOutputRunLists();
  void OutputChannelSums(tKQArray& Found);

 private:
  void WriteClipboard(TStream& S);
};
