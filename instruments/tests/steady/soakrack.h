// The material of the render soak (bench/soak) and of the steady-render
// test: two banks of looped instruments, eight Sampler1 cards of eight
// voices each holding its notes, and the round of edits a user makes on the
// sampler and the rack while the song plays.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/cardevents.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sampler/tests/samplertestutil.h"

namespace soakrack {

constexpr int kCards = 8;
constexpr int kVoicesPerCard = 8;
constexpr int kEdits = 10;

// The calling thread's processor time: what a pass cost, whatever the
// machine did to its wall time.
inline int64_t ThreadCpuNs() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// The calling thread's page faults and context switches so far. A minor
// fault in a steady pass is memory the render touched for the first time
// (its own doing); an involuntary switch is another thread taking its
// processor (the machine's).
struct TThreadCounts {
  long MinorFaults = 0, MajorFaults = 0, Involuntary = 0, Voluntary = 0;
  TThreadCounts operator-(const TThreadCounts& B) const {
    return {MinorFaults - B.MinorFaults, MajorFaults - B.MajorFaults, Involuntary - B.Involuntary,
            Voluntary - B.Voluntary};
  }
  long Faults() const { return MinorFaults + MajorFaults; }
};
inline TThreadCounts ThreadCounts() {
  rusage R;
  getrusage(RUSAGE_THREAD, &R);
  return {R.ru_minflt, R.ru_majflt, R.ru_nivcsw, R.ru_nvcsw};
}

inline TSamplerZone Zone(Word Id, Integer N) {
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = Id;
  Z.Env1Attack = 5;
  Z.Env1Release = 50;
  Z.Filter1On = N % 2;
  Z.Filter1Cutoff = 3000.0f + 500.0f * N;
  Z.LFO1On = 1;
  Z.LFO1Freq = 40;
  Z.PitchToLFO1 = 0.05f;
  Z.Volume = 0.02f;
  return Z;
}

inline void Post(TToneCell* Card, SmallInt Kind, SmallInt Number, Integer Value) {
  TAppLockGuard G;  // as the sequencer and the MIDI input post
  Card->PostEvent(TToneCellEvent{Kind, Number, Value});
}

// Banks 0 and 1: two instruments each, of two zones over looped samples.
inline void FillBanks(TSampler& S) {
  for (Integer B = 0; B < 2; ++B) {
    S.NewBank(B);
    std::vector<Word> Ids;
    for (Integer N = 0; N < 4; ++N)
      Ids.push_back(S.AddSample(B, SawLoopSample("loop" + std::to_string(N), 40000, 60 + 9 * N, 6000, 20000))->Id);
    for (Integer I = 0; I < 2; ++I) {
      S.AddInstrument(B, I);
      for (Integer Z = 0; Z < 2; ++Z) S.AddZone(B, I, Zone(Ids[size_t(I * 2 + Z)], Z));
    }
  }
}

inline Integer MasterID(TSynth& Rack) { return Rack.MasterCard()->FCardID; }

// The eight cards, linked to the master, their voices set up before the
// render starts, each holding eight notes.
inline std::vector<TToneCell*> AddPlayingCards(TSynth& Rack) {
  namespace P = InstrSamplerCard1;
  std::vector<TToneCell*> Cards;
  for (int C = 0; C < kCards; ++C) {
    const Integer Id = Rack.NextCardID();
    if (!Rack.AddCard(kSampler1LibraryName, 10, 10 + 40 * C, Id, false)) return {};
    TToneCell* Card = Rack.CardOfSlot(Rack.CardCount() - 1);
    Rack.Connect(Id, 0, MasterID(Rack), 0);
    auto* S1 = static_cast<P::TToneCellInstrument*>(Card);
    TAppLockGuard G;
    S1->FControllers[P::kParamVoices].Value = kVoicesPerCard;
    S1->ParameterChanged(P::kParamVoices);
    S1->ApplyPolyphony();
    S1->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0);
    Cards.push_back(Card);
  }
  for (int C = 0; C < kCards; ++C)
    for (int V = 0; V < kVoicesPerCard; ++V) Post(Cards[size_t(C)], kCardEventNoteOn, SmallInt(40 + 3 * V + C), 100);
  return Cards;
}

// The edits of a round, made on the GUI's side while the rack plays.
struct TEditRound {
  TSampler& Sampler;
  TSynth& Rack;
  const std::vector<TToneCell*>& Cards;
  Integer ExtraCard = 0;
  Word ExtraSample = 0;

  // Edit Edit (0 to kEdits - 1) of round Round.
  void Make(int Edit, int Round) {
    namespace P = InstrSamplerCard1;
    TToneCell* C = Cards[size_t(Round % kCards)];
    switch (Edit) {
      case 0:  // import a sample of 2 MB into the playing bank
        ExtraSample = Sampler.AddSample(0, SawLoopSample("zimport", 1 << 20, 77, 6000, 1 << 19))->Id;
        break;
      case 1:  // and delete it again
        if (ExtraSample) Sampler.DeleteSampleAt(0, Sampler.IndexOfSampleId(0, ExtraSample));
        ExtraSample = 0;
        break;
      case 2:  // paste the playing instrument into the other bank
        Sampler.CopyInstrument(0, 0);
        Sampler.PasteInstrument(1, 5, true);
        break;
      case 3: Sampler.DeleteInstrument(1, 5); break;
      case 4: Sampler.NewBank(5); break;  // replace a bank nobody plays
      case 5:  // a new card in the rack, not linked
        ExtraCard = Rack.NextCardID();
        Rack.AddCard(kSampler1LibraryName, 300, 10, ExtraCard, false);
        break;
      case 6:
        if (ExtraCard) Rack.DeleteCard(ExtraCard);
        ExtraCard = 0;
        break;
      case 7:  // a link off and on again
        Rack.DisconnectLink(C->FCardID, 0, MasterID(Rack), 0);
        Rack.Connect(C->FCardID, 0, MasterID(Rack), 0);
        break;
      case 8:  // a parameter of a card, and a zone added to a silent instrument
        C->FControllers[P::kParamGain].Value = 80 + Round % 40;
        Post(C, kCardEventParameterChanged, P::kParamGain, 0);
        if (Sampler.InstrumentAt(1, 1) && Sampler.InstrumentAt(1, 1)->Zones.size() < 16)
          Sampler.AddZone(1, 1, Zone(0, 0));
        break;
      case 9: {  // a note played again
        const SmallInt Key = SmallInt(40 + 3 * (Round % kVoicesPerCard) + Round % kCards);
        Post(C, kCardEventNoteOff, Key, 0);
        Post(C, kCardEventNoteOn, Key, 100);
        break;
      }
      default: break;
    }
  }
};

}  // namespace soakrack
