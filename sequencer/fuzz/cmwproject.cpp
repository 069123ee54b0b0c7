// A project with embedded sample banks (".cmw") read into a song whose
// sampler already holds banks in use: the embedded banks replace them, and
// every zone afterwards plays a sample of its own bank.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/fuzz/fuzzsupport.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/sequencer.h"

namespace {

std::unique_ptr<TSamplerSample> Ramp(const char* Name, Integer Frames) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = Frames;
  S->Data.assign(size_t(Frames) + kSampleDataPadValues, 0);
  for (Integer i = 0; i < Frames; ++i) S->Data[size_t(i)] = SmallInt(i * 5);
  return S;
}

// Slots 0 and 9 in use, an instrument of slot 0 playing its sample.
void FillLive(TSampler& S) {
  S.FreeAllBanks();
  S.NewBank(0);
  const Word Id = S.AddSample(0, Ramp("kick", 300))->Id;
  S.AddInstrument(0, 2);
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  S.AddZone(0, 2, Z);
  S.NewBank(9);
  S.AddSample(9, Ramp("hat", 40));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  // VORNA_FUZZ_WRITE_SEED=path saves the seed of the corpus: the live
  // song with a few notes and both banks, as the studio saves a ".cmw".
  if (const char* Seed = std::getenv("VORNA_FUZZ_WRITE_SEED")) {
    TSampler S;
    FillLive(S);
    TSequencer Q;
    Q.SetSampler(&S);
    Q.NewSong();
    TSequencerTrack* T = Q.Tracks()->AddTrack(1);
    for (Integer i = 0; i < 8; ++i) {
      TEventRecord* E = NewEventRecord();
      E->Kind = ekNoteOn, E->Time = i * 96, E->Data1 = 36 + i, E->Data2 = 100, E->Duration = 48, E->Channel = 1;
      T->Events()->Add(E);
    }
    std::string Error;
    if (!Q.SaveToFile(Seed, true, &Error)) std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TSampler* Live = new TSampler;
  static TSequencer* Song = [] {
    auto* Q = new TSequencer;
    Q->SetSampler(Live);
    return Q;
  }();
  FillLive(*Live);
  std::string Error;
  Song->LoadFromMemory(std::vector<Byte>(Data, Data + Size), "fuzz.cmw", &Error);
  for (Integer b = 0; b < kSamplerBankSlots; ++b) {
    TSamplerBank* Bank = Live->BankAt(b);
    if (!Bank) continue;
    for (const TSamplerInstrument& I : Bank->Instruments)
      for (const auto& Z : I.Zones) {
        if (!Z->SampleRef) continue;
        const bool Own = std::any_of(Bank->Samples.begin(), Bank->Samples.end(),
                                     [&](const auto& S) { return S.get() == Z->SampleRef; });
        vornafuzz::Require(Own, "a zone plays a sample of its own bank");
        vornafuzz::Require(Z->SampleRef->Data.size() >= size_t(std::max(Z->SampleRef->Count, 0)),
                           "a sample holds its frames");
      }
  }
  return 0;
}
