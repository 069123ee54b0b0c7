// A song on each of the new physical-model cards, exported offline through a
// real rack: every note sounds from the block in which the song reaches it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instruments/tests/songexport.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/physmodelcards.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"
#include "sequencer/tests/songtestutil.h"

namespace {

struct TSongCase {
  const char* Factory;
  Integer Note;  // the winds and the sitar high, so their loops speak within a block; the
                 // shaker whose every sample is a collision
};

}  // namespace

TEST(PhysModelSongs, NotesSoundAtTheirTimesInTheOfflineExport) {
  const TSongCase Cases[] = {
      {"NewCardForFlute", 96},      {"NewCardForClarinet", 84},  {"NewCardForPlucked", 69},
      {"NewCardForStifKarp", 57},   {"NewCardForSitar", 96},     {"NewCardForRhodesFM", 60},
      {"NewCardForWurlitzer", 60},  {"NewCardForFMBells", 72},   {"NewCardForFMFlute", 72},
      {"NewCardForFeedbackFM", 60}, {"NewCardForHammondFM", 60}, {"NewCardForFMVoices", 60},
      {"NewCardForSaxofony", 84},   {"NewCardForBowed", 72},     {"NewCardForBlowHole", 84},
      {"NewCardForBottle", 84},     {"NewCardForModalBar", 72},  {"NewCardForMesh2D", 60},
      {"NewCardForBandedWG", 72},   {"NewCardForShakers", 85},
  };
  ASSERT_TRUE(RegisterPhysModelCards());
  for (const TSongCase& C : Cases) {
    SCOPED_TRACE(C.Factory);
    TempHome Home;
    RecordingEngine Engine;
    TSynth Rack;
    Rack.Initialize();
    ASSERT_TRUE(Rack.AddCard(PhysModelCard(C.Factory)->LibraryName, 0, 0, 2, false));
    Rack.Connect(2, 0, Rack.MasterCard()->FCardID, 0);
    TSequencer Song;
    Song.SetEngine(&Engine);
    Song.SetSynthMaster(&Rack);
    Song.TempoList()->Event(0)->Data1 = 12500;  // 125 BPM at 120 ticks a beat: 4 ms a tick
    Song.RecalcTempoMap();
    TSequencerTrack* T = Song.Tracks()->AddTrack(1);
    T->SetPort(2);
    T->SetTrackType(ttSynth);
    const Integer Starts[] = {25, 150, 275};  // ticks; each note lasts 20 ticks (80 ms)
    for (Integer S : Starts) T->Events()->Add(MakeEvent(S, ekNoteOn, C.Note, 127, 20));
    T->NoteOffsStale = 1;

    const std::vector<Single> Left = ExportLeft16(Song, Home.Dir(), 399);
    ASSERT_FALSE(Left.empty());
    // Silent before the first note; each onset within a 1-ms block (44
    // frames) of the note's time; silent again once a note's release ends.
    size_t From = 0;
    for (Integer S : Starts) {
      // The export counts 44.1 frames a millisecond of song at 44.1 kHz.
      const size_t Expected = static_cast<size_t>(S * 4 * 44.1);
      size_t Onset = From;
      while (Onset < Left.size() && std::fabs(Left[Onset]) < 1.0f) ++Onset;
      ASSERT_LT(Onset, Left.size()) << S;
      EXPECT_GE(Onset + 44, Expected) << S;
      EXPECT_LE(Onset, Expected + 2 * 44) << S;
      // 80 ms of note and 56 ms of release, then nothing until the next.
      const size_t Quiet = Expected + (20 * 4 + 70) * 44;
      for (size_t I = Quiet; I < Quiet + 44 * 100 && I < Left.size(); ++I) ASSERT_EQ(Left[I], 0.0f) << S << " " << I;
      From = Expected + 120 * 4 * 44 / 2;
    }
  }
}
