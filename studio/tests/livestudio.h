// A song project as the program builds one (song, sampler, a rack of real
// cards), filled with banks, cards and tracks that name every kind of card
// ID, and played as the export plays a song. Shared by the tests that open
// projects into a live studio and by the fuzz target that does the same.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/enginetypes.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"
#include "sampler/files/bankfile.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"

namespace livestudio {

constexpr Integer kNoSuchCard = 999;

inline std::unique_ptr<TSamplerSample> LevelSample(SmallInt Level, Integer Frames) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign("level" + std::to_string(Level));
  S->Count = Frames;
  S->Scale = 1.0f;
  S->Data.assign(size_t(S->Count) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < S->Count; ++K) S->Data[size_t(K)] = SmallInt(K % 2 ? Level : -Level);
  return S;
}

// What a synth track plays to: its port and whether a card of the rack
// answers it.
using TTrackCards = std::vector<std::pair<Integer, bool>>;

// The banks as files beside the project, so that a ".cmc" refers to them.
inline bool GiveBanksFiles(TSampler& S, const std::filesystem::path& Dir) {
  for (Integer B = 0; B < kSamplerBankSlots; ++B) {
    TSamplerBank* Bank = S.BankAt(B);
    if (!Bank) continue;
    const std::string Path = (Dir / ("bank" + std::to_string(B) + ".wbf")).string();
    TMemoryStream Image;
    if (!WriteBank(S, Image, B) || !Image.SaveToFile(Path)) return false;
    Bank->Path = Path;
    Bank->Untitled = Bank->Modified = 0;
  }
  return true;
}

struct Studio {
  explicit Studio(TProjectList& List) : Project(std::make_unique<TVornaProject>(&List)) { Project->NewSong(false); }
  TSequencer& Song() const { return *Project->Sequencer(); }
  TSynth& Rack() const { return *Project->Rack(); }
  TSampler& Sampler() const { return *Project->Sampler(); }
  Integer MasterID() const { return Rack().MasterCard()->FCardID; }
  Integer HiddenID() const { return CardOf(Rack().HiddenSlot()->Card)->FCardID; }

  // Banks 0 and 3 with one instrument each; user Sampler1 cards linked to
  // the master; one synth track per kind of card ID (master, hidden
  // sampler card, each user card, an ID no card has, none), a MIDI track,
  // notes on all of them. Filtered zones have their first filter on (cards
  // that never played one make its state when such a bank arrives).
  bool Fill(SmallInt Level, Integer UserCards, bool Filtered = false) {
    for (Integer B : {0, 3}) {
      if (!Sampler().NewBank(B)) return false;
      const Word Id = Sampler().AddSample(B, LevelSample(SmallInt(Level * (B + 1)), SampleFrames))->Id;
      Sampler().AddInstrument(B, 0);
      TSamplerZone Z = MakeDefaultZone();
      Z.SampleId = Id;
      Z.Env1Attack = Z.Env1Hold0 = Z.Env1Decay = 0;
      Z.Env1Log = 0;
      Z.Filter1On = Filtered ? 1 : 0;
      Sampler().AddZone(B, 0, Z);
    }
    Sampler().Changed();
    std::vector<Integer> Ports = {MasterID(), HiddenID()};
    for (Integer I = 0; I < UserCards; ++I) {
      const Integer Id = Rack().NextCardID();
      if (!Rack().AddCard(kSampler1LibraryName, 10, 10 + 100 * I, Id, false)) return false;
      Rack().Connect(Id, 0, MasterID(), 0);
      Ports.push_back(Id);
    }
    Ports.push_back(kNoSuchCard);
    Ports.push_back(-1);
    Integer Number = 1;
    for (Integer Port : Ports) {
      TSequencerTrack* T = Song().Tracks()->AddTrack(Number);
      T->SetTrackType(ttSynth);
      T->SetPort(SmallInt(Port));
      AddNotes(*T, Number++);
    }
    AddNotes(*Song().Tracks()->AddTrack(Number), Number);
    Song().Tracks()->ResolveCards();
    return true;
  }

  static void AddNotes(TSequencerTrack& T, Integer Pitch) {
    for (Integer Tick : {0, 24, 60}) {
      TEventRecord* E = NewEventRecord();
      E->Kind = ekNoteOn;
      E->Time = Tick;
      E->Data1 = 48 + Pitch;
      E->Data2 = 100;
      E->Duration = 30;
      E->Channel = 1;
      T.Events()->Add(E);
    }
    T.NoteOffsStale = 1;
    T.FChanged = 1;
  }

  // The song from its start as the export plays it: one 1-ms step of the
  // song, then one slice of the rack (44.1 kHz stereo).
  std::vector<Single> Play(Integer Ms) const {
    Song().Locate(false, 0);
    Song().PreparePlayback();
    std::vector<Single> Out, Block(88);
    for (Integer I = 0; I < Ms; ++I) {
      Song().LockSequencer();
      Song().AdvanceWithoutOutput(1.0f);
      Song().UnlockSequencer();
      std::fill(Block.begin(), Block.end(), 0.0f);
      TSoundEngineAudioBlock R{Block.data(), 88, 88 * 4, nullptr, 0};
      Rack().RenderBuffer(R);
      Out.insert(Out.end(), Block.begin(), Block.end());
    }
    return Out;
  }

  TTrackCards TrackCards() const {
    TTrackCards R;
    for (Integer I = 0; I < Song().Tracks()->Count(); ++I) {
      const TSequencerTrack* T = Song().Tracks()->GetTrack(I);
      if (T->TrackType() == ttSynth) R.emplace_back(T->Port(), T->Card() != nullptr);
    }
    return R;
  }

  // True when every synth track's card is the card the rack holds under
  // its port (none where the rack has none).
  bool TracksFollowTheRack() const {
    for (Integer I = 0; I < Song().Tracks()->Count(); ++I) {
      const TSequencerTrack* T = Song().Tracks()->GetTrack(I);
      if (T->TrackType() != ttSynth) continue;
      TToneCellSlot* Slot = Rack().GetCardSlot(T->Port());
      if (T->Card() != (Slot ? CardOf(Slot->Card) : nullptr)) return false;
    }
    return true;
  }

  std::unique_ptr<TVornaProject> Project;
  // The length of the banks' samples (short ones keep fuzz inputs small).
  Integer SampleFrames = 40000;
};

inline double Rms(const std::vector<Single>& V) {
  double S = 0;
  for (Single X : V) S += double(X) * X;
  return V.empty() ? 0 : std::sqrt(S / double(V.size()));
}

// The RMS of the difference of two renders.
inline double RmsDifference(const std::vector<Single>& A, const std::vector<Single>& B) {
  double S = 0;
  const size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) S += double(A[I] - B[I]) * double(A[I] - B[I]);
  return N == 0 ? 0 : std::sqrt(S / double(N));
}

}  // namespace livestudio
