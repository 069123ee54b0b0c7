/*
 * Holds the sampler's bank slots and carries out the edits on them: banks, instruments, zones and
 * samples are created, pasted, sorted, replaced and freed here. An edit checks its arguments,
 * builds new records and reserves list room first, then takes the application lock to move
 * pointers and raise generation counters. What it removes goes into a TGarbage declared before the
 * lock, so that the memory is freed after the lock is let go. Zones point straight at samples of
 * their own bank, so code that removes or swaps a sample must also mend those links. Some
 * operations end with Changed, which prepares the listeners and broadcasts; others leave that call
 * to their caller.
 */
#include "sampler/model/sampler.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"

namespace {

// The handler lives inside the function, so it is constructed on first use and is ready for a hook
// registered during static initialisation.
TSamplerAskHandler& AskHandler() {
  static TSamplerAskHandler Handler;
  return Handler;
}

// An installed handler decides first. Without one, a question that offers Ignore is answered No,
// because ShowConfirmation can only tell Yes from the rest.
TSamplerAnswer Ask(const std::string& Text, bool WithIgnore) {
  if (AskHandler()) return AskHandler()(Text, WithIgnore);
  if (WithIgnore) return TSamplerAnswer::No;
  return ShowConfirmation(Text) ? TSamplerAnswer::Yes : TSamplerAnswer::No;
}

std::string First20(const std::string& S) { return S.substr(0, 20); }

// Compares the descriptive fields and neither the ids nor the sample values. PasteInstrument uses
// it to link a zone to a sample the target bank has instead of copying that sample again.
bool SameSample(const TSamplerSample& A, const TSamplerSample& B) {
  return A.Name.Str() == B.Name.Str() && A.LoopMode == B.LoopMode && A.LoopEnd == B.LoopEnd &&
         A.LoopStart == B.LoopStart && A.RootKey == B.RootKey && A.Count == B.Count &&
         A.Scale == B.Scale;
}

TSamplerChooseInstrumentsHandler& ChooseHandler() {
  static TSamplerChooseInstrumentsHandler Handler;
  return Handler;
}

// Atomic because the lock reads it on whichever thread takes the lock, while
// SetSamplerLockObserver may store a new one.
std::atomic<TSamplerLockObserver> gLockObserver{nullptr};
// Shared by all samplers of the process, so two samplers never draw the same serial.
std::atomic<uint64_t> gChangeSerials{0};

// Room for Extra more entries in a list the render reads: when the list
// lacks it, a list with the room is made here, before the lock, and under
// the lock (Give) the entries move into it, which allocates nothing. The
// old list's buffer stays here and is freed when this goes, after the
// lock: declare it before the lock.
template <class T>
struct TRoomFor {
  std::vector<T> Fresh;
  TRoomFor(const std::vector<T>& List, size_t Extra) {
    // Doubling keeps repeated single additions cheap: a full list of 8 that needs 1 more gets room
    // for 16, an empty one for 1. With Extra 0 nothing is reserved.
    if (List.capacity() < List.size() + Extra) Fresh.reserve(std::max(List.size() + Extra, 2 * List.size()));
  }
  void Give(std::vector<T>& List) {
    // No capacity means the constructor found enough room, so the list stays as it is and the
    // caller's push_back does not allocate.
    if (Fresh.capacity() == 0) return;
    for (auto& E : List) Fresh.push_back(std::move(E));
    // After the swap Fresh holds the old buffer with its emptied pointers, and this object frees
    // it when it goes.
    List.swap(Fresh);
  }
};

}  // namespace

// Replaces the handler ChooseInstruments needs; an empty one makes ChooseInstruments return false.
void SetSamplerChooseInstrumentsHandler(TSamplerChooseInstrumentsHandler Handler) {
  ChooseHandler() = std::move(Handler);
}
VORNA_REGISTER_HOOK("SetSamplerChooseInstrumentsHandler", Program, ChooseHandler());

void SetSamplerAskHandler(TSamplerAskHandler Handler) { AskHandler() = std::move(Handler); }
VORNA_REGISTER_HOOK("SetSamplerAskHandler", Program, AskHandler());

// The observer is called with true just after the lock is taken and with false just before it is
// released, so it runs with the lock held both times.
void SetSamplerLockObserver(TSamplerLockObserver Observer) { gLockObserver.store(Observer); }

// A zone without a sample keeps its loop points, as there is no frame count to hold them to.
// ResolveZones and ReplaceSample clamp them when they link the zone.
void ClampZoneLoop(TSamplerZone& Zone) {
  if (Zone.SampleRef == nullptr) return;
  ClampLoopPoints(Zone.LoopStart, Zone.LoopEnd, Zone.SampleRef->Frames());
}

// What an operation takes out of the sampler under the application lock;
// it is freed when the operation's scope ends, after the lock is let go.
// Its lists get their room before the lock: nothing is allocated under it.
struct TSampler::TGarbage {
  std::vector<std::unique_ptr<TSamplerBank>> Banks;
  // Whole zone lists of freed or renewed instruments, one entry for each instrument.
  std::vector<TSamplerZoneList> ZoneLists;
  // Single zones taken out of lists that otherwise stay.
  TSamplerZoneList Zones;
  TSamplerSampleList Samples;
  // Short data buffers that ResolveZones swapped for padded ones.
  std::vector<std::vector<SmallInt>> Data;
};

// The application lock, timed. Declare the operation's garbage before it, so
// that the garbage is freed after the lock is let go.
class TSamplerLock {
 public:
  explicit TSamplerLock(TSampler& S) : FSampler(S) {
    AppLock.lock();
    // The clock starts after the observer returns and is read again before the second call, so the
    // observer's own time does not count as hold time.
    if (TSamplerLockObserver O = gLockObserver.load()) O(true);
    FStart = std::chrono::steady_clock::now();
  }
  ~TSamplerLock() {
    const int64_t Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - FStart)
                           .count();
    if (TSamplerLockObserver O = gLockObserver.load()) O(false);
    AppLock.unlock();
    // Recorded after the unlock to keep the hold short. A failed exchange loads the current value
    // into Old: with Ns 250 and Old 100, if another thread stores 300 first, Old becomes 300 and
    // the loop ends.
    int64_t Old = FSampler.FLongestHold.load();
    while (Ns > Old && !FSampler.FLongestHold.compare_exchange_weak(Old, Ns)) {
    }
  }
  // A copy would unlock a second time for a single lock.
  TSamplerLock(const TSamplerLock&) = delete;
  TSamplerLock& operator=(const TSamplerLock&) = delete;

 private:
  TSampler& FSampler;
  std::chrono::steady_clock::time_point FStart;
};

TSampler::TSampler() = default;

TSampler::~TSampler() {
  // The window goes first: it reads the banks while it closes.
  if (FWindow != nullptr && FEditorRelease) {
    // Moved out before the call, so the release may end in EditorClosed, which clears the member,
    // without destroying the function that is running.
    auto Release = std::move(FEditorRelease);
    Release();
  }
  FWindow = nullptr;
  // The cards that listen let go of this sampler before its banks go.
  for (TSamplerChangeListener* L : std::exchange(FListeners, {})) L->SamplerGone();
  // Runs last, when neither the window nor a listener is attached any more.
  FreeAllBanks();
}

// Null and repeated listeners are ignored, so one RemoveChangeListener is enough to leave. The
// list holds plain pointers and owns nothing: a listener must remove itself before it is
// destroyed.
void TSampler::AddChangeListener(TSamplerChangeListener* Listener) {
  if (Listener != nullptr && std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end())
    FListeners.push_back(Listener);
}

void TSampler::RemoveChangeListener(TSamplerChangeListener* Listener) { std::erase(FListeners, Listener); }

// Stores the global counter's new value, not its own value plus one. A reader that remembers a
// serial can thus tell a change here and also a different sampler.
void TSampler::NextChangeSerial() {
  FChangeSerial.store(gChangeSerials.fetch_add(1, std::memory_order_acq_rel) + 1, std::memory_order_release);
}

void TSampler::ShowEditor() {
  if (FShowEditorProc) FShowEditorProc(*this);
}

// Does nothing while no window is attached, so callers need not check.
void TSampler::PreviewNote(Integer Note, bool On) {
  if (FWindow != nullptr && FEditorPreview) FEditorPreview(Note, On);
}

// The three values belong together: Window marks the editor as open, Preview serves PreviewNote,
// and Release is called by the destructor if the window is still attached then.
void TSampler::SetEditor(void* Window, std::function<void(Integer, bool)> Preview, std::function<void()> Release) {
  FWindow = Window;
  FEditorPreview = std::move(Preview);
  FEditorRelease = std::move(Release);
}

// Drops the callbacks together with the window, so nothing they captured is called or kept after
// the window is gone.
void TSampler::EditorClosed() {
  FWindow = nullptr;
  FEditorPreview = nullptr;
  FEditorRelease = nullptr;
}

void TSampler::SetRack(void* Rack, TSamplerBroadcast Broadcast) {
  FRack = Rack;
  FBroadcast = std::move(Broadcast);
}

void TSampler::Changed() {
  // A zone edit that moved no record (a key range, a filter switched on)
  // is news too: what the cards worked out of the records is stale.
  NextChangeSerial();
  // The listeners build what the change asks of them here, outside the
  // lock the broadcast takes; a listener may leave while it prepares.
  const std::vector<TSamplerChangeListener*> Listeners = FListeners;
  // The loop walks a copy, since a listener may change FListeners while it prepares. The search
  // then skips those that left in the meantime, whose pointers may be dead.
  for (TSamplerChangeListener* L : Listeners)
    if (std::find(FListeners.begin(), FListeners.end(), L) != FListeners.end()) L->PrepareSamplerChange();
  // Comes after the preparation, so that receivers of the message find the listeners ready.
  if (FBroadcast) FBroadcast(kSamplerChangedMessage, 0, 0, 0, 0);
}

// ---- Generations -------------------------------------------------------------

uint32_t TSampler::InstrumentGeneration(Integer Bank, Integer Instr) const {
  // The result is the sum of three counters that are only ever raised, so a change at any level
  // alters it: 2 for all, 5 for the bank and 1 for the instrument give 8, and TouchInstrument
  // makes it 9. Compare it for equality with a remembered value; the size of the difference says
  // nothing.
  uint32_t G = FAllGeneration.load(std::memory_order_acquire);
  // An index outside the slots gets the sampler-wide part alone instead of reading past the
  // arrays.
  if (Bank < 0 || Bank >= kSamplerBankSlots) return G;
  G += FBankGeneration[Bank].load(std::memory_order_acquire);
  if (Instr >= 0 && Instr < kSamplerInstrumentSlots)
    G += FInstrGeneration[Bank][Instr].load(std::memory_order_acquire);
  return G;
}

// Leaves the instrument counters out, so a zone edit does not make a sample list look stale, while
// a replaced bank does.
uint32_t TSampler::SampleListGeneration(Integer Bank) const {
  uint32_t G = FAllGeneration.load(std::memory_order_acquire);
  if (Bank < 0 || Bank >= kSamplerBankSlots) return G;
  return G + FBankGeneration[Bank].load(std::memory_order_acquire) +
         FSampleGeneration[Bank].load(std::memory_order_acquire);
}

// Makes the generations of all banks and instruments differ at once through the counter they
// share.
void TSampler::StructureChanged() {
  FAllGeneration.fetch_add(1, std::memory_order_acq_rel);
  Touch();
}

// Raises one counter that both InstrumentGeneration and SampleListGeneration include, so the
// bank's instruments and its sample list count as changed together. A bad index raises no counter
// but still reaches Touch.
void TSampler::TouchBank(Integer Bank) {
  if (Bank >= 0 && Bank < kSamplerBankSlots)
    FBankGeneration[Bank].fetch_add(1, std::memory_order_acq_rel);
  Touch();
}

void TSampler::TouchInstrument(Integer Bank, Integer Instr) {
  if (Bank >= 0 && Bank < kSamplerBankSlots && Instr >= 0 && Instr < kSamplerInstrumentSlots)
    FInstrGeneration[Bank][Instr].fetch_add(1, std::memory_order_acq_rel);
  Touch();
}

void TSampler::TouchSamples(Integer Bank) {
  if (Bank >= 0 && Bank < kSamplerBankSlots)
    FSampleGeneration[Bank].fetch_add(1, std::memory_order_acq_rel);
  Touch();
}

// The largest zone list among used instruments of used banks, 0 when there is none.
Integer TSampler::MaxZoneCount() const {
  Integer N = 0;
  for (const auto& Slot : FSlots) {
    if (!Slot.Used || !Slot.Bank) continue;
    for (const auto& I : Slot.Bank->Instruments)
      if (I.Used) N = std::max(N, static_cast<Integer>(I.Zones.size()));
  }
  return N;
}

// The common gate of the bank operations: null for an index out of range and for a slot not marked
// used, even if that slot holds a bank object. The pointer stays valid until the bank is freed or
// replaced.
TSamplerBank* TSampler::BankAt(Integer Bank) const {
  if (!IsValidBank(Bank) || !FSlots[Bank].Used) return nullptr;
  return FSlots[Bank].Bank.get();
}

// Null also for an instrument slot that exists but is not in use, so a result can be edited
// without a further check.
TSamplerInstrument* TSampler::InstrumentAt(Integer Bank, Integer Instr) const {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !IsValidInstrument(Instr) || !B->Instruments[Instr].Used) return nullptr;
  return &B->Instruments[Instr];
}

// ---- Banks -------------------------------------------------------------------

void TSampler::AllocateBank(Integer Bank) {
  if (!IsValidBank(Bank)) return;
  auto Fresh = std::make_unique<TSamplerBank>();
  TGarbage Garbage;
  // Two entries can arrive below: the bank FreeBankLocked moves out and then the slot's own
  // pointer, which may be null by then.
  Garbage.Banks.reserve(2);
  TSamplerLock Guard(*this);
  if (FSlots[Bank].Used) FreeBankLocked(Bank, Garbage);
  TouchBank(Bank);
  Garbage.Banks.push_back(std::move(FSlots[Bank].Bank));
  FSlots[Bank].Bank = std::move(Fresh);
}

void TSampler::InstallBank(Integer Bank, std::unique_ptr<TSamplerBank> Fresh) {
  if (!IsValidBank(Bank) || !Fresh) return;
  TGarbage Garbage;
  Garbage.Banks.reserve(1);
  {
    TSamplerLock Guard(*this);
    // Works for an empty slot too: the generation still rises, so nothing cached for the empty
    // slot is taken for the new bank.
    FreeBankLocked(Bank, Garbage);
    FSlots[Bank].Bank = std::move(Fresh);
    FSlots[Bank].Used = 1;
  }
  // The cards hear of the new bank while the old one still lives: what
  // they kept of it is never read after it is freed.
  Changed();
}

// Takes the banks over rather than copying them, and Source's slots are left unused. Slots that
// are empty in Source become empty here as well, so the result is exactly Source's set.
void TSampler::InstallBanks(TSampler& Source) {
  TGarbage Garbage;
  Garbage.Banks.reserve(kSamplerBankSlots);
  {
    TSamplerLock Guard(*this);
    for (Integer I = 0; I < kSamplerBankSlots; ++I) {
      // Comes before the check of Source's slot, as an empty slot there must clear this one too.
      FreeBankLocked(I, Garbage);
      if (!Source.FSlots[I].Used || !Source.FSlots[I].Bank) continue;
      FSlots[I].Bank = std::move(Source.FSlots[I].Bank);
      FSlots[I].Used = 1;
      Source.FSlots[I].Used = 0;
    }
  }
  Changed();
}

void TSampler::InitNewBank(TSamplerBank& B) {
  B.Header = TSamplerBankHeader{};
  B.Header.Name.Assign("Untitled");
  B.Header.Description.Assign("");
  B.Header.Author.Assign("Quennard");
  B.Modified = 1;
  // IsModified counts an untitled bank as modified even when its Modified flag is clear.
  B.Untitled = 1;
  B.Path = "Untitled" + std::to_string(FNextUntitled) + ".wbf";
  // Counts up for each new bank, so default names differ within one sampler: a counter of 3 gives
  // Untitled3.wbf and leaves 4.
  ++FNextUntitled;
}

bool TSampler::NewBank(Integer Bank) {
  if (!IsValidBank(Bank)) return false;
  // The question comes before anything is built or freed, so any answer but Yes leaves the slot
  // untouched.
  if (FSlots[Bank].Used &&
      Ask("That bank is already being used , would you like to continue anyway ?", false) !=
          TSamplerAnswer::Yes)
    return false;
  auto Fresh = std::make_unique<TSamplerBank>();
  InitNewBank(*Fresh);
  InstallBank(Bank, std::move(Fresh));
  return true;
}

// The caller holds the lock, has checked Bank and has reserved one entry in Garbage.Banks for each
// call; otherwise push_back would allocate under the lock. An empty slot adds no entry.
void TSampler::FreeBankLocked(Integer Bank, TGarbage& Garbage) {
  TSamplerBankSlot& Slot = FSlots[Bank];
  TouchBank(Bank);
  // Dropping the bank drops its samples and instruments with it.
  if (Slot.Bank) Garbage.Banks.push_back(std::move(Slot.Bank));
  Slot.Used = 0;
}

void TSampler::FreeBank(Integer Bank) {
  if (!IsValidBank(Bank)) return;
  TGarbage Garbage;
  Garbage.Banks.reserve(1);
  // Locals are destroyed in reverse order: Guard unlocks first, then Garbage frees the bank.
  TSamplerLock Guard(*this);
  FreeBankLocked(Bank, Garbage);
}

// Tells no listener, which suits the destructor, where the listeners have already gone.
// ClearAllBanks does the same work and announces it.
void TSampler::FreeAllBanks() {
  TGarbage Garbage;
  Garbage.Banks.reserve(kSamplerBankSlots);
  TSamplerLock Guard(*this);
  for (Integer I = 0; I < kSamplerBankSlots; ++I) FreeBankLocked(I, Garbage);
}

void TSampler::ClearAllBanks() {
  TGarbage Garbage;
  Garbage.Banks.reserve(kSamplerBankSlots);
  {
    TSamplerLock Guard(*this);
    for (Integer I = 0; I < kSamplerBankSlots; ++I) FreeBankLocked(I, Garbage);
  }
  // Told while the old banks still live, as after an install.
  Changed();
}

// False for a slot that was empty already; otherwise it frees the bank without calling Changed.
bool TSampler::CloseBank(Integer Bank) {
  if (BankAt(Bank) == nullptr) return false;
  FreeBank(Bank);
  return true;
}

Integer TSampler::UsedBankCount() const {
  Integer N = 0;
  for (const auto& S : FSlots) N += S.Used ? 1 : 0;
  return N;
}

// Asks BankAt for each slot, so empty slots never count.
bool TSampler::IsModified() const {
  for (Integer I = 0; I < kSamplerBankSlots; ++I)
    if (const TSamplerBank* B = BankAt(I); B && (B->Modified || B->Untitled)) return true;
  return false;
}

// ---- Instruments -------------------------------------------------------------

void TSampler::NewInstrument(Integer Bank, Integer Instr) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !IsValidInstrument(Instr)) return;
  TSamplerInstrument& I = B->Instruments[Instr];
  // A used instrument is left exactly as it is; only an unused slot is set up.
  if (I.Used) return;
  std::string Name = "Instr";
  Name += static_cast<char>(RandomInt(127));
  Name += std::to_string(RandomInt(127));
  TGarbage Garbage;
  Garbage.ZoneLists.reserve(1);
  TSamplerLock Guard(*this);
  TouchInstrument(Bank, Instr);
  // An unused slot may still hold zones, so the old list goes to the garbage and the instrument
  // starts with an empty one.
  Garbage.ZoneLists.push_back(std::move(I.Zones));
  I.Zones.clear();
  I.HasParams = 0;
  I.SetName(Name);
  I.Used = 1;
}

// Returns true for any bank in use, also when NewInstrument found the instrument used and changed
// nothing.
bool TSampler::AddInstrument(Integer Bank, Integer Instr) {
  if (BankAt(Bank) == nullptr) return false;
  NewInstrument(Bank, Instr);
  Changed();
  return true;
}

void TSampler::SetDefaultInstrument(TSamplerZone& P) {
  // Runs first, so that the values set below stand over the general zone defaults.
  SetDefaultZone(P);
  P.Env1Attack = 1;
  P.Env1Decay = 1;
  P.Env1Hold = P.Env1Attack2 = P.Env1Decay2 = P.Env1Hold2 = 0;
  P.Env1Sustain = 1.0f;
  P.Env1Release = 1;
  P.Env1SustainOn = 1;
  P.Env1Wait = 0;
  P.Env1Hold0 = 1;
  P.Env1Log = 0;
  P.Env1dBLog = 0;
  P.Env2On = 1;
  P.Env2Attack = 1;
  P.Env2Decay = 1;
  P.Env2Hold = P.Env2Attack2 = P.Env2Decay2 = P.Env2Hold2 = 0;
  P.Env2Sustain = 1.0f;
  P.Env2Release = 1;
  P.Env2SustainOn = 1;
  P.Env2Wait = 0;
  P.Env2Hold0 = 1;
  P.Env2Log = 0;
  P.Env2dBLog = 0;
  P.Filter1On = 1;
  P.Filter1Type = 9;
  P.Filter1Cutoff = 20000.0f;
  P.Filter1Q = 0.01f;
  P.Filter1B = 0.5f;
  P.LFO1On = 1;
  P.LFO1Wave = 3;
  P.LFO1Freq = 0;
  P.LFO1Amp = 1.0f;
  P.LFO1Hold = 0;
  P.LFO1Reset = 1;
  P.Env1LFO1 = P.Env2LFO1 = 0;
  P.LFO2On = 1;
  P.LFO2Wave = 3;
  P.LFO2Freq = 0;
  P.LFO2Amp = 1.0f;
  P.LFO2Hold = 0;
  P.LFO2Reset = 1;
  P.Env1LFO2 = P.Env2LFO2 = 0;
}

// The caller holds the lock and has reserved an entry in Garbage.ZoneLists. The record itself
// stays in the bank's fixed row of instruments and is only marked unused.
void TSampler::FreeInstrumentLocked(TSamplerBank& B, Integer Bank, Integer Instr,
                                    TGarbage& Garbage) {
  TSamplerInstrument& I = B.Instruments[Instr];
  TouchInstrument(Bank, Instr);
  Garbage.ZoneLists.push_back(std::move(I.Zones));
  I.Zones.clear();
  I.Used = 0;
  I.Name.Assign("");
  I.HasParams = 0;
}

void TSampler::FreeInstrument(Integer Bank, Integer Instr) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !IsValidInstrument(Instr)) return;
  TGarbage Garbage;
  Garbage.ZoneLists.reserve(1);
  TSamplerLock Guard(*this);
  FreeInstrumentLocked(*B, Bank, Instr, Garbage);
}

bool TSampler::DeleteInstrument(Integer Bank, Integer Instr) {
  // Checked first so that an unused slot causes no change message.
  if (InstrumentAt(Bank, Instr) == nullptr) return false;
  FreeInstrument(Bank, Instr);
  Changed();
  return true;
}

Integer TSampler::AddZone(Integer Bank, Integer Instr, const TSamplerZone& Zone) {
  TSamplerInstrument* I = InstrumentAt(Bank, Instr);
  if (I == nullptr) return -1;
  auto Z = std::make_unique<TSamplerZone>(Zone);
  // The pointer in the caller's zone may belong to another bank or a dead sample, so the link is
  // made anew from the id. An unknown id gives a zone without a sample.
  Z->SampleRef = FindSample(Bank, Z->SampleId);
  ClampZoneLoop(*Z);
  // Declared outside the lock's block, so the replaced buffer is freed after the unlock.
  TRoomFor<std::unique_ptr<TSamplerZone>> Room(I->Zones, 1);
  {
    TSamplerLock Guard(*this);
    TouchInstrument(Bank, Instr);
    Room.Give(I->Zones);
    I->Zones.push_back(std::move(Z));
  }
  Changed();
  return static_cast<Integer>(I->Zones.size()) - 1;
}

bool TSampler::DuplicateZone(Integer Bank, Integer Instr, Integer Index) {
  TSamplerInstrument* I = InstrumentAt(Bank, Instr);
  if (I == nullptr || Index < 0 || Index >= static_cast<Integer>(I->Zones.size())) return false;
  // The GUI thread is the only writer: the zone may be read outside the lock.
  auto Copy = std::make_unique<TSamplerZone>(*I->Zones[Index]);
  TRoomFor<std::unique_ptr<TSamplerZone>> Room(I->Zones, 1);
  {
    TSamplerLock Guard(*this);
    TouchInstrument(Bank, Instr);
    Room.Give(I->Zones);
    // The copy lands right behind its original: duplicating index 2 puts it at 3 and shifts the
    // later zones up by one. It keeps the sample link, as both are in the same bank.
    I->Zones.insert(I->Zones.begin() + Index + 1, std::move(Copy));
  }
  Changed();
  return true;
}

bool TSampler::MoveZone(Integer Bank, Integer Instr, bool Up, Integer Index) {
  TSamplerInstrument* I = InstrumentAt(Bank, Instr);
  if (I == nullptr) return false;
  const Integer N = static_cast<Integer>(I->Zones.size());
  const Integer Other = Up ? Index - 1 : Index + 1;
  // Both ends are refused: the first zone cannot go up nor the last one down.
  if (Index < 0 || Index >= N || Other < 0 || Other >= N) return false;
  TSamplerLock Guard(*this);
  TouchInstrument(Bank, Instr);
  // Only the pointers trade places, so the zone objects keep their addresses.
  std::swap(I->Zones[Index], I->Zones[Other]);
  return true;
}

bool TSampler::RemoveZones(Integer Bank, Integer Instr, const std::vector<Integer>& Indexes) {
  TSamplerInstrument* I = InstrumentAt(Bank, Instr);
  if (I == nullptr) return false;
  const Integer N = static_cast<Integer>(I->Zones.size());
  // Marks make repeated and out-of-range indexes harmless: with 5 zones, 1, 1 and 7 drop one zone
  // and keep four. Dropped must be exact, as both lists below are reserved from it.
  std::vector<bool> Drop(static_cast<size_t>(N), false);
  Integer Dropped = 0;
  for (Integer K : Indexes)
    if (K >= 0 && K < N && !Drop[static_cast<size_t>(K)]) {
      Drop[static_cast<size_t>(K)] = true;
      ++Dropped;
    }
  if (Dropped == 0) return false;
  // The kept list is built beforehand: under the lock only pointers move.
  TSamplerZoneList Kept;
  Kept.reserve(static_cast<size_t>(N - Dropped));
  TGarbage Garbage;
  Garbage.Zones.reserve(static_cast<size_t>(Dropped));
  {
    TSamplerLock Guard(*this);
    TouchInstrument(Bank, Instr);
    for (Integer K = 0; K < N; ++K)
      (Drop[static_cast<size_t>(K)] ? Garbage.Zones : Kept).push_back(std::move(I->Zones[static_cast<size_t>(K)]));
    // Kept leaves with the old list of emptied pointers, and its buffer is freed after the lock.
    I->Zones.swap(Kept);
  }
  Changed();
  return true;
}

// Remembers the slot numbers and copies no data. A paste therefore takes the instrument as it is
// at that time, with any edits made since.
bool TSampler::CopyInstrument(Integer Bank, Integer Instr) {
  if (InstrumentAt(Bank, Instr) == nullptr) return false;
  FClipBank = static_cast<Byte>(Bank);
  FClipInstr = static_cast<SmallInt>(Instr);
  return true;
}

bool TSampler::PasteInstrument(Integer Bank, Integer Instr, bool Ask) {
  // A bank of 255 or a negative instrument marks the clipboard as empty.
  if (FClipBank == 255 || FClipInstr < 0) return false;
  const Integer SrcBank = FClipBank, SrcInstr = FClipInstr;
  // The source may have gone since the copy; the clipboard is then emptied, so that a later bank
  // in that slot is not pasted by accident.
  if (BankAt(SrcBank) == nullptr) {
    FClipBank = 255;
    FClipInstr = -1;
    return false;
  }
  if (InstrumentAt(SrcBank, SrcInstr) == nullptr) {
    if (Ask) ShowErrorMessage("Nothing to paste");
    FClipBank = 255;
    FClipInstr = -1;
    return false;
  }
  TSamplerBank* Target = BankAt(Bank);
  if (Target == nullptr || !IsValidInstrument(Instr)) return false;
  bool Mix = false;
  if (Target->Instruments[Instr].Used) {
    if (Ask) {
      // The parameter Ask hides the function of that name, hence the leading colons.
      switch (::Ask("That instrument is already active , would you like to overwrite it ? "
                    "( Click ignore to paste mix . )",
                    true)) {
        case TSamplerAnswer::Yes:
          break;
        case TSamplerAnswer::Ignore:
          Mix = true;
          break;
        case TSamplerAnswer::No:
          return false;
      }
    } else {
      // Without a question a used target is added to and never overwritten, which is what lets
      // ChooseInstruments gather several sources in one instrument.
      Mix = true;
    }
  }
  // Everything new is built before the lock: the zones, and the copies of
  // samples the target bank lacks (a sample may be many megabytes). The GUI
  // thread is the only writer, so reading the records here is safe. The
  // source may be the target itself: the copies are a snapshot.
  const TSamplerInstrument& Src = FSlots[SrcBank].Bank->Instruments[SrcInstr];
  const TShortStr<kInstrumentNameMax> SourceName = Src.Name;
  TSamplerZoneList NewZones;
  TSamplerSampleList NewSamples;
  std::vector<Word> PlannedIds;
  for (const auto& Source : Src.Zones) {
    // The sample is looked for in the target bank, then among the copies planned in this paste,
    // and only then copied. Three zones on one missing sample thus give one copy, shared by all
    // three.
    TSamplerSample* Found = nullptr;
    if (Source->SampleRef != nullptr) {
      for (const auto& S : Target->Samples)
        if (SameSample(*S, *Source->SampleRef)) {
          Found = S.get();
          break;
        }
      if (Found == nullptr)
        for (const auto& S : NewSamples)
          if (SameSample(*S, *Source->SampleRef)) {
            Found = S.get();
            break;
          }
      if (Found == nullptr) {
        // The planned copies are not in the bank yet, so their ids are passed along; otherwise two
        // copies could draw the same one.
        const Word Id = NewSampleIdBesides(Bank, PlannedIds);
        if (Id == 0) break;  // the bank has no free id: the rest stays out
        auto Copy = std::make_unique<TSamplerSample>(*Source->SampleRef);
        Copy->Id = Id;
        PlannedIds.push_back(Id);
        Found = Copy.get();
        NewSamples.push_back(std::move(Copy));
      }
    }
    auto Z = std::make_unique<TSamplerZone>(*Source);
    Z->SampleRef = Found;
    // Link and id are set as a pair, since the source's id may name a different sample in the
    // target bank.
    Z->SampleId = Found ? Found->Id : 0;
    NewZones.push_back(std::move(Z));
  }
  std::string RandomName = "Instr";
  RandomName += static_cast<char>(RandomInt(127));
  RandomName += std::to_string(RandomInt(127));
  {
    TGarbage Garbage;
    TRoomFor<std::unique_ptr<TSamplerSample>> SampleRoom(Target->Samples, NewSamples.size());
    // Only a mix lengthens the list; otherwise the whole list is swapped and needs no room.
    TRoomFor<std::unique_ptr<TSamplerZone>> ZoneRoom(Target->Instruments[Instr].Zones,
                                                     Mix ? NewZones.size() : 0);
    TSamplerLock Guard(*this);
    TSamplerInstrument& Dst = Target->Instruments[Instr];
    TouchInstrument(Bank, Instr);
    if (!NewSamples.empty()) {
      TouchSamples(Bank);
      SampleRoom.Give(Target->Samples);
      for (auto& S : NewSamples) Target->Samples.push_back(std::move(S));
      // The sort moves pointers and not samples, so the links in NewZones stay right.
      SortSamples(Bank);
    }
    if (Mix) {
      ZoneRoom.Give(Dst.Zones);
      // A mix keeps the instrument's name and zones and appends the new ones: 3 zones and 4 pasted
      // make 7.
      for (auto& Z : NewZones) Dst.Zones.push_back(std::move(Z));
    } else {
      Dst.Zones.swap(NewZones);
      Garbage.Zones = std::move(NewZones);  // the zones replaced
      Dst.HasParams = 0;
      Dst.Name = SourceName;
      Dst.Used = 1;
    }
    if (!Dst.Used) {
      Dst.SetName(RandomName);
      Dst.HasParams = 0;
      Dst.Used = 1;
    }
  }
  Changed();
  return true;
}

bool TSampler::ChooseInstruments(Integer Bank, Integer Instr) {
  if (BankAt(Bank) == nullptr || !IsValidInstrument(Instr) || !ChooseHandler()) return false;
  std::vector<Integer> Chosen;
  if (!ChooseHandler()(*this, Bank, Chosen)) return false;
  // The pastes go through the clipboard, so what the user had copied is kept here and put back at
  // the end.
  const Byte SavedBank = FClipBank;
  const SmallInt SavedInstr = FClipInstr;
  bool Pasted = false;
  // Each paste swaps its zones in under the lock by itself.
  for (Integer Source : Chosen) {
    // The target itself is skipped, as pasting it would double its own zones.
    if (Source == Instr || !CopyInstrument(Bank, Source)) continue;
    // The paste stands left of the ||, so it runs even when an earlier one has succeeded.
    Pasted = PasteInstrument(Bank, Instr, false) || Pasted;
  }
  FClipBank = SavedBank;
  FClipInstr = SavedInstr;
  return Pasted;
}

// ---- Samples -----------------------------------------------------------------

void TSampler::AllocSampleData(TSamplerSample& Sample) {
  // Replaces all values with zeros. A negative Count is taken as 0, which leaves only the tail.
  Sample.Data.assign(static_cast<size_t>(std::max(0, Sample.Count)) + kSampleDataPadValues, 0);
}

Word TSampler::NewSampleId(Integer Bank) { return NewSampleIdBesides(Bank, {}); }

// Returns an id from 1 to kSampleIdMax that neither the bank nor Planned uses, or 0 when all are
// taken. Nothing is reserved: the caller must add the sample, or list the id in Planned, before
// asking again.
Word TSampler::NewSampleIdBesides(Integer Bank, const std::vector<Word>& Planned) {
  TSamplerBank* B = BankAt(Bank);
  static std::mt19937 Gen(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<Integer> Draw(1, kSampleIdMax);
  // With nothing taken, the first draw is free by itself and the table is not needed.
  if ((B == nullptr || B->Samples.empty()) && Planned.empty()) return static_cast<Word>(Draw(Gen));
  std::vector<bool> Taken(kSampleIdMax + 1, false);
  if (B != nullptr)
    for (const auto& S : B->Samples)
      if (S->Id >= 1 && S->Id <= kSampleIdMax) Taken[S->Id] = true;
  for (Word Id : Planned)
    if (Id >= 1 && Id <= kSampleIdMax) Taken[Id] = true;
  // A few random draws keep ids spread as before; a full bank is found by
  // the scan instead of drawing forever.
  for (int Try = 0; Try < 64; ++Try) {
    const Integer Id = Draw(Gen);
    if (!Taken[Id]) return static_cast<Word>(Id);
  }
  for (Integer Id = 1; Id <= kSampleIdMax; ++Id)
    if (!Taken[Id]) return static_cast<Word>(Id);
  return 0;
}

// Id 0 finds nothing as long as samples get their ids from AddSample, which replaces a 0; zones
// without a sample carry that id.
TSamplerSample* TSampler::FindSample(Integer Bank, Integer Id) const {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return nullptr;
  for (const auto& S : B->Samples)
    if (S->Id == Id) return S.get();
  return nullptr;
}

// The index holds only until the list is next sorted, lengthened or shortened; the id is what
// lasts.
Integer TSampler::IndexOfSampleId(Integer Bank, Integer Id) const {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return -1;
  for (size_t I = 0; I < B->Samples.size(); ++I)
    if (B->Samples[I]->Id == Id) return static_cast<Integer>(I);
  return -1;
}

// Counts unused instruments as well. The purge skips those, so the result may be too high for a
// reservation but never too low.
Integer TSampler::ZonesOfSample(const TSamplerBank& B, Word Id) {
  Integer N = 0;
  for (const auto& I : B.Instruments)
    for (const auto& Z : I.Zones) N += Z->SampleId == Id ? 1 : 0;
  return N;
}

// The caller holds the lock and has reserved Garbage.Samples, and Garbage.Zones too when purging.
// With PurgeZones the zones of used instruments go with the sample; the other zones stay and lose
// only their pointer.
void TSampler::DeleteSampleLocked(TSamplerBank& B, Integer Bank, Integer Index, bool PurgeZones,
                                  TGarbage& Garbage) {
  if (Index < 0 || Index >= static_cast<Integer>(B.Samples.size())) return;
  TSamplerSample* S = B.Samples[Index].get();
  TouchSamples(Bank);
  for (Integer N = 0; N < kSamplerInstrumentSlots; ++N) {
    TSamplerInstrument& I = B.Instruments[N];
    bool Touched = false;
    if (PurgeZones && I.Used) {
      for (auto& Z : I.Zones)
        if (Z->SampleId == S->Id) {
          Garbage.Zones.push_back(std::move(Z));
          Touched = true;
        }
      // The moved zones left null pointers behind, which must be gone before the next loop reads
      // through each entry.
      std::erase_if(I.Zones, [](const std::unique_ptr<TSamplerZone>& Z) { return !Z; });
    }
    // Zones left pointing at the sample (no purge) lose their link.
    for (auto& Z : I.Zones)
      if (Z->SampleRef == S) {
        Z->SampleRef = nullptr;
        Touched = true;
      }
    if (Touched) TouchInstrument(Bank, N);
  }
  // Last, because S is still compared with the zones above; the sample itself lives on in Garbage
  // until the caller's scope ends.
  Garbage.Samples.push_back(std::move(B.Samples[Index]));
  B.Samples.erase(B.Samples.begin() + Index);
}

void TSampler::DeleteSample(Integer Bank, Integer Index, bool PurgeZones) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return;
  if (Index < 0 || Index >= static_cast<Integer>(B->Samples.size())) return;
  TGarbage Garbage;
  // Counted before the lock, so that moving the zones out under it needs no allocation.
  if (PurgeZones) Garbage.Zones.reserve(ZonesOfSample(*B, B->Samples[static_cast<size_t>(Index)]->Id));
  Garbage.Samples.reserve(1);
  TSamplerLock Guard(*this);
  DeleteSampleLocked(*B, Bank, Index, PurgeZones, Garbage);
}

bool TSampler::DeleteSampleAt(Integer Bank, Integer Index) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || Index < 0 || Index >= static_cast<Integer>(B->Samples.size())) return false;
  DeleteSample(Bank, Index, true);
  SortSamples(Bank);
  Changed();
  return true;
}

// A sample is in use when a zone of a used instrument has its id; zones of unused instruments do
// not keep it. Returns whether anything was deleted and leaves the change message to the caller.
bool TSampler::PurgeUnusedSamples(Integer Bank) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return false;
  bool Deleted = false;
  TGarbage Garbage;
  Garbage.Samples.reserve(B->Samples.size());
  size_t AllZones = 0;
  for (const auto& I : B->Instruments) AllZones += I.Zones.size();
  // The count of all zones is an upper bound that serves however many samples go.
  Garbage.Zones.reserve(AllZones);
  TSamplerLock Guard(*this);
  // From the end down, since deleting index 5 shifts only the entries above it, which have been
  // visited.
  for (Integer Index = static_cast<Integer>(B->Samples.size()) - 1; Index >= 0; --Index) {
    const Word Id = B->Samples[Index]->Id;
    bool InUse = false;
    for (const auto& I : B->Instruments) {
      if (!I.Used) continue;
      for (const auto& Z : I.Zones)
        if (Z->SampleId == Id) InUse = true;
    }
    if (!InUse) {
      DeleteSampleLocked(*B, Bank, Index, true, Garbage);
      Deleted = true;
    }
  }
  return Deleted;
}

void TSampler::SortSamples(Integer Bank) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return;
  // AddSample, ReplaceSample and PasteInstrument call this with the lock already held, so the
  // application lock has to let the same thread in again.
  TSamplerLock Guard(*this);
  TouchSamples(Bank);
  // Sorting changes indexes but no sample's address, so zone links survive. Samples with equal
  // names may end up in either order.
  std::sort(B->Samples.begin(), B->Samples.end(),
            [](const std::unique_ptr<TSamplerSample>& A, const std::unique_ptr<TSamplerSample>& C) {
              return A->Name.View() < C->Name.View();
            });
}

TSamplerSample* TSampler::AddSample(Integer Bank, std::unique_ptr<TSamplerSample> Sample) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !Sample) return nullptr;
  // A valid, free id is kept; 0, one above the maximum or one already in the bank is replaced. A
  // full bank refuses the sample with nullptr.
  if (Sample->Id == 0 || Sample->Id > kSampleIdMax || FindSample(Bank, Sample->Id) != nullptr) {
    const Word Id = NewSampleId(Bank);
    if (Id == 0) return nullptr;
    Sample->Id = Id;
  }
  if (Sample->Data.size() < static_cast<size_t>(std::max(0, Sample->Count)) + kSampleDataPadValues) {
    // Keep the zero tail the readers rely on.
    Sample->Data.resize(static_cast<size_t>(std::max(0, Sample->Count)) + kSampleDataPadValues, 0);
  }
  ClampLoopPoints(Sample->LoopStart, Sample->LoopEnd, Sample->Frames());
  // Taken before the move empties Sample. After the sort the new entry may be anywhere, so the
  // pointer is the way to find it; the bank owns the object.
  TSamplerSample* Result = Sample.get();
  TRoomFor<std::unique_ptr<TSamplerSample>> Room(B->Samples, 1);
  {
    TSamplerLock Guard(*this);
    TouchSamples(Bank);
    Room.Give(B->Samples);
    B->Samples.push_back(std::move(Sample));
    SortSamples(Bank);
  }
  return Result;
}

bool TSampler::ReplaceSample(Integer Bank, std::unique_ptr<TSamplerSample> Fresh) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !Fresh) return false;
  // The new sample must carry the id of the one it replaces; an unknown id changes nothing.
  const Integer Index = IndexOfSampleId(Bank, Fresh->Id);
  if (Index < 0) return false;
  if (Fresh->Data.size() < static_cast<size_t>(std::max(0, Fresh->Count)) + kSampleDataPadValues)
    Fresh->Data.resize(static_cast<size_t>(std::max(0, Fresh->Count)) + kSampleDataPadValues, 0);
  ClampLoopPoints(Fresh->LoopStart, Fresh->LoopEnd, Fresh->Frames());
  TGarbage Garbage;
  Garbage.Samples.reserve(1);
  TSamplerLock Guard(*this);
  TSamplerSample* Old = B->Samples[Index].get();
  TSamplerSample* New = Fresh.get();
  // Parked in Garbage, so the old sample lives until the lock is gone and every zone has its new
  // link.
  Garbage.Samples.push_back(std::move(B->Samples[Index]));
  B->Samples[Index] = std::move(Fresh);
  TouchSamples(Bank);
  for (Integer N = 0; N < kSamplerInstrumentSlots; ++N) {
    bool Touched = false;
    for (auto& Z : B->Instruments[N].Zones)
      if (Z->SampleRef == Old || Z->SampleId == New->Id) {
        Z->SampleRef = New;
        // The new sample may be shorter: a zone loop ending at 5000 cannot stand in 3000 frames.
        ClampZoneLoop(*Z);
        Touched = true;
      }
    if (Touched) TouchInstrument(Bank, N);
  }
  SortSamples(Bank);
  return true;
}

// Clamps its own copies first, so the sample never holds points outside its frames. It takes no
// lock itself.
void TSampler::SetLoopPoints(TSamplerSample& Sample, Integer Start, Integer End) {
  ClampLoopPoints(Start, End, Sample.Frames());
  Sample.LoopStart = Start;
  Sample.LoopEnd = End;
}

void TSampler::ResolveZones(Integer Bank) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return;
  // Data that lacks its zero tail is copied out with one before the lock
  // and swapped in under it: a voice may be reading the old data.
  std::vector<std::pair<TSamplerSample*, std::vector<SmallInt>>> Padded;
  for (auto& S : B->Samples) {
    const size_t Needed = static_cast<size_t>(std::max(0, S->Count)) + kSampleDataPadValues;
    // Only short buffers are copied: with Count 100 and 100 values, the new buffer has 100 plus
    // the pad, the rest zeros.
    if (S->Data.size() < Needed) {
      std::vector<SmallInt> D(Needed, 0);
      std::copy(S->Data.begin(), S->Data.end(), D.begin());
      Padded.emplace_back(S.get(), std::move(D));
    }
  }
  TGarbage Garbage;
  Garbage.Data.reserve(Padded.size());
  TSamplerLock Guard(*this);
  // One step covers the sample list and every instrument, all of which may change below.
  TouchBank(Bank);
  for (auto& [S, D] : Padded) {
    S->Data.swap(D);
    // After the swap D holds the old data, kept here until the lock is released.
    Garbage.Data.push_back(std::move(D));
  }
  for (auto& S : B->Samples) ClampLoopPoints(S->LoopStart, S->LoopEnd, S->Frames());
  for (auto& I : B->Instruments)
    for (auto& Z : I.Zones) {
      // Any earlier pointer is overwritten, with null when the id is not in the bank, so no zone
      // keeps a stale link.
      Z->SampleRef = FindSample(Bank, Z->SampleId);
      ClampZoneLoop(*Z);
    }
}

// ---- Names -------------------------------------------------------------------

std::string TSampler::GetBankName(Integer Bank) const {
  // Unknown means a bad index and Empty an unused slot, so callers can show the text without
  // checking first.
  if (!IsValidBank(Bank)) return "Unknown";
  const TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return "Empty";
  return First20(B->Header.Name.Str());
}

std::string TSampler::GetInstrumentName(Integer Bank, Integer Instr) const {
  if (!IsValidBank(Bank) || !IsValidInstrument(Instr)) return "Unknown";
  const TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return "Bank Empty";
  const TSamplerInstrument& I = B->Instruments[Instr];
  // An unused instrument reports Empty whatever its name field still holds.
  if (!I.Used) return "Empty";
  return First20(I.Name.Str());
}

std::string TSampler::GetSampleName(Integer Bank, Integer Index) const {
  const TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || Index < 0 || Index >= static_cast<Integer>(B->Samples.size())) return "Empty";
  return First20(B->Samples[Index]->Name.Str());
}
