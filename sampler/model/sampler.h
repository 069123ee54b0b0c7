// The project's sampler: 128 bank slots of samples and instruments.
//
// The sampler cards' voices read banks, instruments, zones and sample data
// on the audio thread without a lock of their own while the rack renders
// under the application lock. Every operation here that replaces or frees a
// record (banks, instruments, zones, samples) builds what it puts in place
// before it takes that lock, holds the lock only to swap the records in,
// and frees the old ones after it has let go of it: no render can reach
// them then, since voices check the generation of their selection (below)
// under the lock before they read a record again. Nothing is allocated
// under the lock: even the lists' room is made before it. Afterwards
// Changed() lets the listening cards prepare (outside the lock) and tells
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

// A card that keeps things made for the sampler's records (the zone states
// of its voices) hears of every change twice: PrepareSamplerChange on the
// thread of the change before the application lock is taken for the
// cards' message, where it builds what the change asks of it, and then the
// message (kSamplerChangedMessage) under the lock, where it only puts what
// it built in place. SamplerGone: the sampler is being destroyed.
class TSamplerChangeListener {
 public:
  virtual void PrepareSamplerChange() = 0;
  virtual void SamplerGone() = 0;

 protected:
  ~TSamplerChangeListener() = default;
};

// Called with true right after an operation of the sampler takes the
// application lock and with false right before it lets go, on the
// operation's thread: for the tests that count what happens under it.
using TSamplerLockObserver = void (*)(bool Held);
void SetSamplerLockObserver(TSamplerLockObserver Observer);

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
  std::function<void(Integer, bool)> FEditorPreview;
  std::function<void()> FEditorRelease;

  // Raised (under the application lock) by every change that adds, removes
  // or reorders banks, instruments, zones or samples.
  uint32_t Generation() const { return FGeneration.load(std::memory_order_acquire); }
  // The generation of one instrument: it moves when that instrument's
  // zones, or its bank, change (not with edits of other instruments). An
  // instrument engine whose selection is older selects again before it
  // reads any record of it.
  uint32_t InstrumentGeneration(Integer Bank, Integer Instr) const;
  // The generation of a bank's sample list (samples added, removed,
  // re-sorted, or the bank replaced), for engines that select a sample by
  // its index.
  uint32_t SampleListGeneration(Integer Bank) const;
  // For code that changes bank structure without the operations below (a
  // bank reader, an import, the window): call it under the application
  // lock, with the change. Every selection counts as changed.
  void StructureChanged();
  // The most zones any instrument has, for engines that keep zone states.
  Integer MaxZoneCount() const;
  // Moves with every change of the records and every Changed(), and is
  // unique across the samplers of the process: what was worked out of the
  // records at one value holds while it stays.
  uint64_t ChangeSerial() const { return FChangeSerial.load(std::memory_order_acquire); }

  // The listeners hear of changes until they leave (or the sampler goes);
  // added and removed on the thread that changes the sampler.
  void AddChangeListener(TSamplerChangeListener* Listener);
  void RemoveChangeListener(TSamplerChangeListener* Listener);

  // The longest time (ns) an operation here held the application lock
  // since the last reset; for the tests that keep it short.
  int64_t LongestLockHoldNs() const { return FLongestHold.load(); }
  void ResetLockHold() { FLongestHold.store(0); }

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
  // Puts a bank built outside the lock (a file read, an import) into the
  // slot and marks it used; the cards are told (Changed) before the slot's
  // old bank is freed, after the lock.
  void InstallBank(Integer Bank, std::unique_ptr<TSamplerBank> Fresh);
  // Every slot takes the bank of the same slot of Source, or is emptied
  // where Source has none (a project that carries its banks), in one swap;
  // the cards are told before the old banks are freed.
  void InstallBanks(TSampler& Source);
  // Fills a bank as a new one starts: the header, Modified and Untitled,
  // the path "Untitled" + the next untitled number + ".wbf".
  void InitNewBank(TSamplerBank& B);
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
  // Removes the zones at Indexes (any order, repeats ignored); the others
  // keep their order. The removed zones are freed after the lock. False
  // when nothing was removed.
  bool RemoveZones(Integer Bank, Integer Instr, const std::vector<Integer>& Indexes);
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
  // Puts Fresh in the place of the bank's sample with its id, under the
  // lock, and points every zone that played the old one at it; the old
  // sample is freed after the lock. False (Fresh dropped) when the bank
  // has no sample with that id.
  bool ReplaceSample(Integer Bank, std::unique_ptr<TSamplerSample> Fresh);
  // Sets a sample's loop, kept within its frames.
  void SetLoopPoints(TSamplerSample& Sample, Integer Start, Integer End);
  // Every zone's SampleRef from its SampleId (nil without a sample), and
  // every loop clamped: run after a bank was read or imported.
  void ResolveZones(Integer Bank);

  // ---- The sampler window ----
  // The window lives in the ui: the project's window installs how one is
  // made (FShowEditorProc, given this sampler), and the window, once made,
  // registers itself with SetEditor and leaves with EditorClosed.
  std::function<void(TSampler&)> FShowEditorProc;
  // Makes the window on first use and shows it; nothing without a ui.
  void ShowEditor();
  // The keyboard window's notes, played on the window's preview while it
  // exists.
  void PreviewNote(Integer Note, bool On);
  void SetEditor(void* Window, std::function<void(Integer, bool)> Preview, std::function<void()> Release);
  void EditorClosed();

  // ---- Names (at most 20 characters) ----
  std::string GetBankName(Integer Bank) const;
  std::string GetInstrumentName(Integer Bank, Integer Instr) const;
  std::string GetSampleName(Integer Bank, Integer Index) const;

 private:
  friend class TSamplerLock;
  struct TGarbage;
  std::atomic<uint32_t> FGeneration{1};
  std::atomic<uint32_t> FAllGeneration{0};
  std::atomic<uint32_t> FBankGeneration[kSamplerBankSlots] = {};
  std::atomic<uint32_t> FSampleGeneration[kSamplerBankSlots] = {};
  std::atomic<uint32_t> FInstrGeneration[kSamplerBankSlots][kSamplerInstrumentSlots] = {};
  std::atomic<int64_t> FLongestHold{0};
  std::atomic<uint64_t> FChangeSerial{0};
  std::vector<TSamplerChangeListener*> FListeners;
  void NextChangeSerial();
  void Touch() {
    FGeneration.fetch_add(1, std::memory_order_acq_rel);
    NextChangeSerial();
  }
  void TouchBank(Integer Bank);
  void TouchInstrument(Integer Bank, Integer Instr);
  void TouchSamples(Integer Bank);
  void FreeBankLocked(Integer Bank, TGarbage& Garbage);
  void FreeInstrumentLocked(TSamplerBank& B, Integer Bank, Integer Instr, TGarbage& Garbage);
  void DeleteSampleLocked(TSamplerBank& B, Integer Bank, Integer Index, bool PurgeZones,
                          TGarbage& Garbage);
  // The zones of the bank that play the sample with Id.
  static Integer ZonesOfSample(const TSamplerBank& B, Word Id);
  // A free id of the bank that is none of Taken either.
  Word NewSampleIdBesides(Integer Bank, const std::vector<Word>& Taken);
};

// The zone's own loop points clamped to the frames of its sample.
void ClampZoneLoop(TSamplerZone& Zone);
