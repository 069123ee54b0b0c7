// The design card playing: a real song from the mma package through the
// synth design, and the render path without allocation while notes,
// controllers and control moves arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "designer/tests/cardfixture.h"
#include "dsp/tests/base_alloccount.h"
#include "sequencer/midifile/mididata.h"

using namespace designtest;

namespace {

struct TNote {
  double Ms;
  bool On;
  Integer Key, Velocity;
};

// The note events of every track, at 120 beats per minute, by time.
std::vector<TNote> SongNotes(const std::string& Path, double UntilMs) {
  std::ifstream F(Path, std::ios::binary);
  const std::vector<Byte> Bytes((std::istreambuf_iterator<char>(F)), {});
  TMidiData Song;
  Song.LoadFromMemory(Bytes, Path);
  const double MsPerTick = 500.0 / std::max<Integer>(Song.PPQN(), 1);
  std::vector<TNote> Notes;
  for (Integer t = 0; t < Song.TrackCount(); ++t) {
    const TMidiTrackStream* T = Song.Track(t);
    for (Integer e = 0; e < T->EventCount(); ++e) {
      const TMidiEvent* E = T->GetEvent(e);
      const Byte Kind = E->Status & 0xF0;
      if (Kind != 0x90 && Kind != 0x80) continue;
      const double Ms = E->Time * MsPerTick;
      if (Ms > UntilMs) continue;
      Notes.push_back({Ms, Kind == 0x90 && E->Data[1] > 0, E->Data[0], E->Data[1]});
    }
  }
  std::stable_sort(Notes.begin(), Notes.end(), [](const TNote& A, const TNote& B) { return A.Ms < B.Ms; });
  return Notes;
}

TEST(DesignCardPlay, AnMmaSongPlaysThroughTheDesignAndEndsInSilence) {
  const std::string Song = "/usr/share/doc/mma/examples/lyrics/twinkle.mid";
  if (!std::filesystem::exists(Song)) GTEST_SKIP() << Song << " is not installed (mma)";
  const std::vector<TNote> Notes = SongNotes(Song, 6000);
  ASSERT_GT(Notes.size(), 20u);
  TSynthCard C;
  size_t Next = 0;
  Integer Sounding = 0, Blocks = 0;
  Single Loudest = 0;
  bool Finite = true;
  const double End = Notes.back().Ms + 200;
  for (double Ms = 0; Ms < End; Ms += 1, ++Blocks) {
    for (; Next < Notes.size() && Notes[Next].Ms <= Ms; ++Next)
      C.Note(Notes[Next].On, Notes[Next].Key, Notes[Next].Velocity);
    const std::vector<Single> Out = C.Render(1);
    const Single P = Peak(Out);
    for (Single V : Out) Finite = Finite && std::isfinite(V);
    Loudest = std::max(Loudest, P);
    Sounding += P > 1e-3f;
  }
  EXPECT_TRUE(Finite);
  // Four voices of a unit sine: never beyond their sum.
  EXPECT_LE(Loudest, 4.0f);
  EXPECT_GT(Loudest, 0.1f);
  EXPECT_GT(Sounding, Blocks / 4) << "of " << Blocks;
  // Every note released: the voices end and the card falls silent.
  for (Integer k = 0; k < 128; ++k) C.Note(false, k, 0);
  C.Render(50);
  EXPECT_LT(Peak(C.Render(5)), 1e-3f);
}

TEST(DesignCardPlay, RenderingWithNotesControllersAndControlMovesAllocatesNothing) {
  TSynthCard C;
  C.Render(5);
  C.Note(true, 60);
  C.Render(2);
  const Integer Sustain = C.Card->FindParameterOfControl(C.Sustain);
  const Integer Mute = C.Card->FindParameterOfControl(C.Switch);
  const int64_t Before = DSPTestAllocationCount();
  for (Integer b = 0; b < 400; ++b) {
    if (b % 50 == 0) C.Note(true, 48 + b / 50);
    if (b % 50 == 25) C.Note(false, 48 + b / 50);
    if (b % 10 == 0) {
      C.Card->FControllers[Sustain].Value = b % 100;
      C.Card->ParameterChanged(Sustain);
      C.Card->HandleEvent({kCardEventControlChange, 7, 100});
      C.Card->HandleEvent({kCardEventPitchBend, 0, 1000});
    }
    if (b == 200) {
      // A switch moved from a MIDI thread: only the request is made here.
      C.Card->FControllers[Mute].Value = 1;
      C.Card->ParameterChanged(Mute);
    }
    C.Card->FConsumerCount = 1;
    C.Card->ProcessBlock();
  }
  EXPECT_EQ(DSPTestAllocationCount() - Before, 0);
  EXPECT_TRUE(C.M().RecompilePending());
}

TKQBAse* CardModuleOfType(TCard& C, Integer Type) {
  tKQArray Found;
  C.L().CollectByType(Type, Found);
  return Found.empty() ? nullptr : Found[0];
}

// Muting a module on the way to the output, or the output itself, silences
// the card from the next block on; unmuting brings the sound back.
TEST(DesignCardPlay, AMutedModuleOnTheWayOutSilencesTheCard) {
  struct TCase {
    const char* Name;
    TKQBAse* (*Pick)(TSynthCard&);
  };
  const TCase Cases[] = {
      {"output", [](TSynthCard& C) -> TKQBAse* { return C.Out; }},
      {"switch", [](TSynthCard& C) -> TKQBAse* { return C.Switch; }},
      {"sine", [](TSynthCard& C) -> TKQBAse* { return CardModuleOfType(C, 92); }},
      {"combiner", [](TSynthCard& C) -> TKQBAse* { return CardModuleOfType(C, 61); }},
      {"envelope", [](TSynthCard& C) -> TKQBAse* { return CardModuleOfType(C, 65); }},
  };
  for (const TCase& K : Cases) {
    TSynthCard C;
    C.Note(true, 69);
    ASSERT_GT(Peak(C.Render(20)), 0.1f) << K.Name;
    TKQBAse* Muted = K.Pick(C);
    Muted->Muted = 1;
    C.M().Recompile();
    bool Any = false;
    EXPECT_EQ(Peak(C.Render(3, &Any)), 0.0f) << K.Name;
    EXPECT_FALSE(Any) << K.Name;
    Muted->Muted = 0;
    C.M().Recompile();
    EXPECT_GT(Peak(C.Render(5)), 0.1f) << K.Name;
  }
}

}  // namespace
