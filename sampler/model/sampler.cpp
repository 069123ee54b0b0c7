#include "sampler/model/sampler.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"

namespace {

TSamplerAskHandler& AskHandler() {
  static TSamplerAskHandler Handler;
  return Handler;
}

TSamplerAnswer Ask(const std::string& Text, bool WithIgnore) {
  if (AskHandler()) return AskHandler()(Text, WithIgnore);
  if (WithIgnore) return TSamplerAnswer::No;
  return ShowConfirmation(Text) ? TSamplerAnswer::Yes : TSamplerAnswer::No;
}

std::string First20(const std::string& S) { return S.substr(0, 20); }

bool SameSample(const TSamplerSample& A, const TSamplerSample& B) {
  return A.Name.Str() == B.Name.Str() && A.LoopMode == B.LoopMode && A.LoopEnd == B.LoopEnd &&
         A.LoopStart == B.LoopStart && A.RootKey == B.RootKey && A.Count == B.Count &&
         A.Scale == B.Scale;
}

TSamplerChooseInstrumentsHandler& ChooseHandler() {
  static TSamplerChooseInstrumentsHandler Handler;
  return Handler;
}

}  // namespace

void SetSamplerChooseInstrumentsHandler(TSamplerChooseInstrumentsHandler Handler) {
  ChooseHandler() = std::move(Handler);
}

void SetSamplerAskHandler(TSamplerAskHandler Handler) { AskHandler() = std::move(Handler); }

void ClampZoneLoop(TSamplerZone& Zone) {
  if (Zone.SampleRef == nullptr) return;
  ClampLoopPoints(Zone.LoopStart, Zone.LoopEnd, Zone.SampleRef->Frames());
}

TSampler::TSampler() = default;

TSampler::~TSampler() { FreeAllBanks(); }

void TSampler::SetRack(void* Rack, TSamplerBroadcast Broadcast) {
  FRack = Rack;
  FBroadcast = std::move(Broadcast);
}

void TSampler::Changed() {
  if (FBroadcast) FBroadcast(kSamplerChangedMessage, 0, 0, 0, 0);
}

TSamplerBank* TSampler::BankAt(Integer Bank) const {
  if (!IsValidBank(Bank) || !FSlots[Bank].Used) return nullptr;
  return FSlots[Bank].Bank.get();
}

TSamplerInstrument* TSampler::InstrumentAt(Integer Bank, Integer Instr) const {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !IsValidInstrument(Instr) || !B->Instruments[Instr].Used) return nullptr;
  return &B->Instruments[Instr];
}

// ---- Banks -------------------------------------------------------------------

void TSampler::AllocateBank(Integer Bank) {
  if (!IsValidBank(Bank)) return;
  TAppLockGuard Guard;
  Touch();
  if (FSlots[Bank].Used) FreeBankLocked(Bank);
  FSlots[Bank].Bank = std::make_unique<TSamplerBank>();
}

bool TSampler::NewBank(Integer Bank) {
  if (!IsValidBank(Bank)) return false;
  if (FSlots[Bank].Used &&
      Ask("That bank is already being used , would you like to continue anyway ?", false) !=
          TSamplerAnswer::Yes)
    return false;
  {
    TAppLockGuard Guard;
    Touch();
    FreeBankLocked(Bank);
    FSlots[Bank].Bank = std::make_unique<TSamplerBank>();
    FSlots[Bank].Used = 1;
    TSamplerBank& B = *FSlots[Bank].Bank;
    B.Header = TSamplerBankHeader{};
    B.Header.Name.Assign("Untitled");
    B.Header.Description.Assign("");
    B.Header.Author.Assign("Quennard");
    B.Modified = 1;
    B.Untitled = 1;
    B.Path = "Untitled" + std::to_string(FNextUntitled) + ".wbf";
    ++FNextUntitled;
  }
  Changed();
  return true;
}

void TSampler::FreeBankLocked(Integer Bank) {
  TSamplerBankSlot& Slot = FSlots[Bank];
  if (Slot.Bank) {
    TSamplerBank& B = *Slot.Bank;
    while (!B.Samples.empty()) DeleteSampleLocked(B, static_cast<Integer>(B.Samples.size()) - 1, true);
    for (Integer I = kSamplerInstrumentSlots - 1; I >= 0; --I)
      if (B.Instruments[I].Used) FreeInstrumentLocked(B, I);
    Slot.Bank.reset();
  }
  Slot.Used = 0;
}

void TSampler::FreeBank(Integer Bank) {
  if (!IsValidBank(Bank)) return;
  TAppLockGuard Guard;
  Touch();
  FreeBankLocked(Bank);
}

void TSampler::FreeAllBanks() {
  TAppLockGuard Guard;
  Touch();
  for (Integer I = 0; I < kSamplerBankSlots; ++I) FreeBankLocked(I);
}

void TSampler::ClearAllBanks() {
  FreeAllBanks();
  Changed();
}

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
  if (I.Used) return;
  TAppLockGuard Guard;
  Touch();
  I.Zones.clear();
  I.HasParams = 0;
  std::string Name = "Instr";
  Name += static_cast<char>(RandomInt(127));
  Name += std::to_string(RandomInt(127));
  I.SetName(Name);
  I.Used = 1;
}

bool TSampler::AddInstrument(Integer Bank, Integer Instr) {
  if (BankAt(Bank) == nullptr) return false;
  NewInstrument(Bank, Instr);
  Changed();
  return true;
}

void TSampler::SetDefaultInstrument(TSamplerZone& P) {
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

void TSampler::FreeInstrumentLocked(TSamplerBank& B, Integer Instr) {
  TSamplerInstrument& I = B.Instruments[Instr];
  I.Zones.clear();
  I.Zones.shrink_to_fit();
  I.Used = 0;
  I.Name.Assign("");
  I.HasParams = 0;
}

void TSampler::FreeInstrument(Integer Bank, Integer Instr) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !IsValidInstrument(Instr)) return;
  TAppLockGuard Guard;
  Touch();
  FreeInstrumentLocked(*B, Instr);
}

bool TSampler::DeleteInstrument(Integer Bank, Integer Instr) {
  if (InstrumentAt(Bank, Instr) == nullptr) return false;
  FreeInstrument(Bank, Instr);
  Changed();
  return true;
}

Integer TSampler::AddZone(Integer Bank, Integer Instr, const TSamplerZone& Zone) {
  TSamplerInstrument* I = InstrumentAt(Bank, Instr);
  if (I == nullptr) return -1;
  auto Z = std::make_unique<TSamplerZone>(Zone);
  Z->SampleRef = FindSample(Bank, Z->SampleId);
  ClampZoneLoop(*Z);
  {
    TAppLockGuard Guard;
    Touch();
    I->Zones.push_back(std::move(Z));
  }
  Changed();
  return static_cast<Integer>(I->Zones.size()) - 1;
}

bool TSampler::DuplicateZone(Integer Bank, Integer Instr, Integer Index) {
  TSamplerInstrument* I = InstrumentAt(Bank, Instr);
  if (I == nullptr || Index < 0 || Index >= static_cast<Integer>(I->Zones.size())) return false;
  {
    TAppLockGuard Guard;
    Touch();
    auto Copy = std::make_unique<TSamplerZone>(*I->Zones[Index]);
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
  if (Index < 0 || Index >= N || Other < 0 || Other >= N) return false;
  TAppLockGuard Guard;
  Touch();
  std::swap(I->Zones[Index], I->Zones[Other]);
  return true;
}

bool TSampler::CopyInstrument(Integer Bank, Integer Instr) {
  if (InstrumentAt(Bank, Instr) == nullptr) return false;
  FClipBank = static_cast<Byte>(Bank);
  FClipInstr = static_cast<SmallInt>(Instr);
  return true;
}

bool TSampler::PasteInstrument(Integer Bank, Integer Instr, bool Ask) {
  if (FClipBank == 255 || FClipInstr < 0) return false;
  const Integer SrcBank = FClipBank, SrcInstr = FClipInstr;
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
      Mix = true;
    }
  }
  TAppLockGuard Guard;
  Touch();
  // The source may be the target itself (replaced or mixed into itself):
  // work from a snapshot of its zones.
  std::vector<TSamplerZone> SourceZones;
  TSamplerInstrument& Src = FSlots[SrcBank].Bank->Instruments[SrcInstr];
  for (const auto& Z : Src.Zones) SourceZones.push_back(*Z);
  const TShortStr<kInstrumentNameMax> SourceName = Src.Name;
  if (!Mix && Target->Instruments[Instr].Used) FreeInstrumentLocked(*Target, Instr);
  NewInstrument(Bank, Instr);
  TSamplerInstrument& Dst = Target->Instruments[Instr];
  if (!Mix) Dst.Name = SourceName;
  for (TSamplerZone Z : SourceZones) {
    TSamplerSample* Found = nullptr;
    if (Z.SampleRef != nullptr) {
      for (const auto& S : Target->Samples)
        if (SameSample(*S, *Z.SampleRef)) {
          Found = S.get();
          break;
        }
      if (Found == nullptr) {
        const Word Id = NewSampleId(Bank);
        if (Id == 0) break;  // the bank has no free id: the rest stays out
        auto Copy = std::make_unique<TSamplerSample>(*Z.SampleRef);
        Copy->Id = Id;
        Found = Copy.get();
        Target->Samples.push_back(std::move(Copy));
        SortSamples(Bank);
      }
    }
    Z.SampleRef = Found;
    Z.SampleId = Found ? Found->Id : 0;
    Dst.Zones.push_back(std::make_unique<TSamplerZone>(Z));
  }
  Changed();
  return true;
}

bool TSampler::ChooseInstruments(Integer Bank, Integer Instr) {
  if (BankAt(Bank) == nullptr || !IsValidInstrument(Instr) || !ChooseHandler()) return false;
  std::vector<Integer> Chosen;
  if (!ChooseHandler()(*this, Bank, Chosen)) return false;
  const Byte SavedBank = FClipBank;
  const SmallInt SavedInstr = FClipInstr;
  bool Pasted = false;
  {
    // The render holds this lock: no voice reads the zones while they move.
    TAppLockGuard Guard;
    for (Integer Source : Chosen) {
      if (Source == Instr || !CopyInstrument(Bank, Source)) continue;
      Pasted = PasteInstrument(Bank, Instr, false) || Pasted;
    }
  }
  FClipBank = SavedBank;
  FClipInstr = SavedInstr;
  return Pasted;
}

// ---- Samples -----------------------------------------------------------------

void TSampler::AllocSampleData(TSamplerSample& Sample) {
  Sample.Data.assign(static_cast<size_t>(std::max(0, Sample.Count)) + kSampleDataPadValues, 0);
}

Word TSampler::NewSampleId(Integer Bank) {
  TSamplerBank* B = BankAt(Bank);
  static std::mt19937 Gen(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<Integer> Draw(1, kSampleIdMax);
  if (B == nullptr || B->Samples.empty()) return static_cast<Word>(Draw(Gen));
  std::vector<bool> Taken(kSampleIdMax + 1, false);
  for (const auto& S : B->Samples)
    if (S->Id >= 1 && S->Id <= kSampleIdMax) Taken[S->Id] = true;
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

TSamplerSample* TSampler::FindSample(Integer Bank, Integer Id) const {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return nullptr;
  for (const auto& S : B->Samples)
    if (S->Id == Id) return S.get();
  return nullptr;
}

Integer TSampler::IndexOfSampleId(Integer Bank, Integer Id) const {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return -1;
  for (size_t I = 0; I < B->Samples.size(); ++I)
    if (B->Samples[I]->Id == Id) return static_cast<Integer>(I);
  return -1;
}

void TSampler::DeleteSampleLocked(TSamplerBank& B, Integer Index, bool PurgeZones) {
  if (Index < 0 || Index >= static_cast<Integer>(B.Samples.size())) return;
  TSamplerSample* S = B.Samples[Index].get();
  if (PurgeZones) {
    for (auto& I : B.Instruments) {
      if (!I.Used) continue;
      std::erase_if(I.Zones, [&](const std::unique_ptr<TSamplerZone>& Z) {
        return Z->SampleId == S->Id;
      });
      I.Zones.shrink_to_fit();
    }
  }
  // Zones left pointing at the sample (no purge) lose their link.
  for (auto& I : B.Instruments)
    for (auto& Z : I.Zones)
      if (Z->SampleRef == S) Z->SampleRef = nullptr;
  B.Samples.erase(B.Samples.begin() + Index);
}

void TSampler::DeleteSample(Integer Bank, Integer Index, bool PurgeZones) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return;
  TAppLockGuard Guard;
  Touch();
  DeleteSampleLocked(*B, Index, PurgeZones);
}

bool TSampler::DeleteSampleAt(Integer Bank, Integer Index) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || Index < 0 || Index >= static_cast<Integer>(B->Samples.size())) return false;
  DeleteSample(Bank, Index, true);
  SortSamples(Bank);
  Changed();
  return true;
}

bool TSampler::PurgeUnusedSamples(Integer Bank) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return false;
  bool Deleted = false;
  TAppLockGuard Guard;
  Touch();
  for (Integer Index = static_cast<Integer>(B->Samples.size()) - 1; Index >= 0; --Index) {
    const Word Id = B->Samples[Index]->Id;
    bool InUse = false;
    for (const auto& I : B->Instruments) {
      if (!I.Used) continue;
      for (const auto& Z : I.Zones)
        if (Z->SampleId == Id) InUse = true;
    }
    if (!InUse) {
      DeleteSampleLocked(*B, Index, true);
      Deleted = true;
    }
  }
  return Deleted;
}

void TSampler::SortSamples(Integer Bank) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return;
  TAppLockGuard Guard;
  Touch();
  std::sort(B->Samples.begin(), B->Samples.end(),
            [](const std::unique_ptr<TSamplerSample>& A, const std::unique_ptr<TSamplerSample>& C) {
              return A->Name.Str() < C->Name.Str();
            });
}

TSamplerSample* TSampler::AddSample(Integer Bank, std::unique_ptr<TSamplerSample> Sample) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || !Sample) return nullptr;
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
  TSamplerSample* Result = Sample.get();
  {
    TAppLockGuard Guard;
    Touch();
    B->Samples.push_back(std::move(Sample));
    SortSamples(Bank);
  }
  return Result;
}

void TSampler::SetLoopPoints(TSamplerSample& Sample, Integer Start, Integer End) {
  ClampLoopPoints(Start, End, Sample.Frames());
  Sample.LoopStart = Start;
  Sample.LoopEnd = End;
}

void TSampler::ResolveZones(Integer Bank) {
  TSamplerBank* B = BankAt(Bank);
  if (B == nullptr) return;
  TAppLockGuard Guard;
  Touch();
  for (auto& S : B->Samples) {
    const size_t Needed = static_cast<size_t>(std::max(0, S->Count)) + kSampleDataPadValues;
    if (S->Data.size() < Needed) S->Data.resize(Needed, 0);
    ClampLoopPoints(S->LoopStart, S->LoopEnd, S->Frames());
  }
  for (auto& I : B->Instruments)
    for (auto& Z : I.Zones) {
      Z->SampleRef = FindSample(Bank, Z->SampleId);
      ClampZoneLoop(*Z);
    }
}

// ---- Names -------------------------------------------------------------------

std::string TSampler::GetBankName(Integer Bank) const {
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
  if (!I.Used) return "Empty";
  return First20(I.Name.Str());
}

std::string TSampler::GetSampleName(Integer Bank, Integer Index) const {
  const TSamplerBank* B = BankAt(Bank);
  if (B == nullptr || Index < 0 || Index >= static_cast<Integer>(B->Samples.size())) return "Empty";
  return First20(B->Samples[Index]->Name.Str());
}
