// The project's sampler: 128 bank slots of samples and instruments.
//
// The sampler cards' voices read banks, instruments, zones and sample data
// on the audio thread without a lock of their own while the rack renders
// under the application lock. Every operation here that frees or replaces a
// record (banks, instruments, zones, samples) therefore takes that lock
// itself, so a render in progress finishes before the record goes; pausing
// the engine client alone would not wait for it. Afterwards Changed() tells
// the cards (card message 8022) to select their bank data again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sampler/model/samplerrecords.h"

// Card message the sampler broadcasts after a change of bank data.
constexpr Integer kSamplerChangedMessage = 8022;

struct TSamplerBankSlot {
  Byte Used = 0;
  std::unique_ptr<TSamplerBank> Bank;
};

// The rack's broadcast entry (card message to every card, the hidden
// sampler card included). Set by the rack that owns the sampler.
using TSamplerBroadcast =
    std::function<void(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4)>;

// The three answers of the paste question.
enum class TSamplerAnswer { No, Yes, Ignore };
// Asks Text; WithIgnore offers the third answer. Without a handler the
// Yes/No questions go to the base library's confirmation box and the
// three-way one answers No.
using TSamplerAskHandler = std::function<TSamplerAnswer(const std::string& Text, bool WithIgnore)>;
void SetSamplerAskHandler(TSamplerAskHandler Handler);

class TSampler;
// The "Instruments" dialog on a bank: fills Chosen with the instruments the
// user selected; false when cancelled. Installed by the sampler window.
using TSamplerChooseInstrumentsHandler =
    std::function<bool(TSampler& Sampler, Integer Bank, std::vector<Integer>& Chosen)>;
void SetSamplerChooseInstrumentsHandler(TSamplerChooseInstrumentsHandler Handler);

class TSampler {
 public:
  TSampler();
  virtual ~TSampler();
  TSampler(const TSampler&) = delete;
  TSampler& operator=(const TSampler&) = delete;

  TSamplerBankSlot FSlots[kSamplerBankSlots];
  Integer FNextUntitled = 1;
  Byte FClipBank = 255;        // 255 = clipboard empty
  SmallInt FClipInstr = -1;
  void* FWindow = nullptr;     // the sampler window, absent until shown
  void* FRack = nullptr;       // the project's card rack
  TSamplerBroadcast FBroadcast;

  // Raised (under the application lock) by every change that adds, removes
  // or reorders banks, instruments, zones or samples; an engine whose
  // selection is older selects again before it reads any record.
  uint32_t Generation() const { return FGeneration.load(std::memory_order_acquire); }
  // For code that changes bank structure without the operations below (a
  // bank reader, an import, the window): call it under the application
  // lock, with the change.
  void StructureChanged() { Touch(); }

  void SetRack(void* Rack, TSamplerBroadcast Broadcast);

  // ---- Virtual operations ----
  virtual void Changed();
  virtual bool IsValidInstrument(Integer Instr) const { return Instr >= 0 && Instr < kSamplerInstrumentSlots; }
  virtual bool IsValidBank(Integer Bank) const { return Bank >= 0 && Bank < kSamplerBankSlots; }
  virtual bool IsValidSample(Integer Index) const { return Index >= 0; }

  // The bank of a used slot, else nil.
  TSamplerBank* BankAt(Integer Bank) const;
  // The used instrument of a used slot, else nil.
  TSamplerInstrument* InstrumentAt(Integer Bank, Integer Instr) const;

  // ---- Banks ----
  void AllocateBank(Integer Bank);
  bool NewBank(Integer Bank);
  void FreeBank(Integer Bank);
  void FreeAllBanks();
  void ClearAllBanks();
  bool CloseBank(Integer Bank);
  Integer UsedBankCount() const;
  bool IsModified() const;

  // ---- Instruments ----
  void NewInstrument(Integer Bank, Integer Instr);
  bool AddInstrument(Integer Bank, Integer Instr);
  void FreeInstrument(Integer Bank, Integer Instr);
  bool DeleteInstrument(Integer Bank, Integer Instr);
  bool DuplicateZone(Integer Bank, Integer Instr, Integer Index);
  bool MoveZone(Integer Bank, Integer Instr, bool Up, Integer Index);
  bool CopyInstrument(Integer Bank, Integer Instr);
  bool PasteInstrument(Integer Bank, Integer Instr, bool Ask);
  // The window's "Combine": mixes the zones of the instruments chosen in
  // the "Instruments" dialog into Instr; the clipboard is kept.
  bool ChooseInstruments(Integer Bank, Integer Instr);
  // The instrument parameter record of a new instrument.
  void SetDefaultInstrument(TSamplerZone& Params);
  // Appends a zone that plays the sample with Id (or none); the new zone's
  // index, -1 for an unused instrument.
  Integer AddZone(Integer Bank, Integer Instr, const TSamplerZone& Zone);

  // ---- Samples ----
  void AllocSampleData(TSamplerSample& Sample);
  // A free id 1..32766, or 0 when every id of the bank is taken.
  Word NewSampleId(Integer Bank);
  TSamplerSample* FindSample(Integer Bank, Integer Id) const;
  Integer IndexOfSampleId(Integer Bank, Integer Id) const;
  void DeleteSample(Integer Bank, Integer Index, bool PurgeZones);
  bool DeleteSampleAt(Integer Bank, Integer Index);
  bool PurgeUnusedSamples(Integer Bank);
  void SortSamples(Integer Bank);
  // Takes the sample into the bank (a new id when it has none or a taken
  // one), clamps its loop, sorts the list; the sample, or nil when the slot
  // is unused or no id is free.
  TSamplerSample* AddSample(Integer Bank, std::unique_ptr<TSamplerSample> Sample);
  // Sets a sample's loop, kept within its frames.
  void SetLoopPoints(TSamplerSample& Sample, Integer Start, Integer End);
  // Every zone's SampleRef from its SampleId (nil without a sample), and
  // every loop clamped: run after a bank was read or imported.
  void ResolveZones(Integer Bank);

  // ---- Names (at most 20 characters) ----
  std::string GetBankName(Integer Bank) const;
  std::string GetInstrumentName(Integer Bank, Integer Instr) const;
  std::string GetSampleName(Integer Bank, Integer Index) const;

 private:
  std::atomic<uint32_t> FGeneration{1};
  void Touch() { FGeneration.fetch_add(1, std::memory_order_acq_rel); }
  void FreeBankLocked(Integer Bank);
  void FreeInstrumentLocked(TSamplerBank& B, Integer Instr);
  void DeleteSampleLocked(TSamplerBank& B, Integer Index, bool PurgeZones);
};

// The zone's own loop points clamped to the frames of its sample.
void ClampZoneLoop(TSamplerZone& Zone);
