// A groove file nobody here wrote (the mma package's MIDI files), imported
// and played whole through each new card: many overlapping notes, drums
// and all, on three voices that must be stolen again and again. The first
// note sounds within a block of its time, nothing sounds before it, and
// every note sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "instruments/tests/songexport.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/physmodelcards.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"
#include "sequencer/song/tempomap.h"
#include "sequencer/tests/songtestutil.h"

namespace {

const char* const kGroove = "/usr/share/doc/mma/examples/midi-inc/mid2seq/rockgroove.mid";

}  // namespace

TEST(PhysModelSongs, ARealGrooveFilePlaysThroughEachCard) {
  if (!std::filesystem::exists(kGroove)) GTEST_SKIP() << kGroove << " is not installed";
  ASSERT_TRUE(RegisterPhysModelCards());
  for (const char* Factory :
       {"NewCardForFlute", "NewCardForClarinet", "NewCardForPlucked", "NewCardForStifKarp", "NewCardForSitar",
        "NewCardForRhodesFM", "NewCardForWurlitzer", "NewCardForFMBells", "NewCardForFMFlute",
        "NewCardForFeedbackFM", "NewCardForHammondFM", "NewCardForFMVoices", "NewCardForSaxofony",
        "NewCardForBowed", "NewCardForBlowHole", "NewCardForBottle", "NewCardForModalBar", "NewCardForMesh2D",
        "NewCardForBandedWG", "NewCardForShakers"}) {
    SCOPED_TRACE(Factory);
    TempHome Home;
    RecordingEngine Engine;
    TSynth Rack;
    Rack.Initialize();
    ASSERT_TRUE(Rack.AddCard(PhysModelCard(Factory)->LibraryName, 0, 0, 2, false));
    Rack.Connect(2, 0, Rack.MasterCard()->FCardID, 0);
    TSequencer Song;
    Song.SetEngine(&Engine);
    Song.SetSynthMaster(&Rack);
    ASSERT_TRUE(Song.ImportMidiFile(kGroove));
    Integer First = -1, Notes = 0;
    std::vector<Integer> Times;
    for (Integer I = 0; I < Song.Tracks()->Count(); ++I) {
      TSequencerTrack* T = Song.Tracks()->GetTrack(I);
      T->SetPort(2);
      T->SetTrackType(ttSynth);
      T->NoteOffsStale = 1;
      for (Integer J = 0; J < T->Events()->Count(); ++J) {
        const TEventRecord* E = T->Events()->Event(J);
        if (E->Kind != ekNoteOn || E->Data2 == 0) continue;
        ++Notes;
        Times.push_back(E->Time);
        if (First < 0 || E->Time < First) First = E->Time;
      }
    }
    ASSERT_GT(Notes, 20);
    // The first 30 seconds of the song.
    Integer Last = First;
    for (Integer Tick : Times)
      if (TicksToMilliseconds(Tick, &Song) < 30000) Last = std::max(Last, Tick + 96);
    const std::vector<Single> Left = ExportLeft16(Song, Home.Dir(), Last);
    ASSERT_FALSE(Left.empty());
    // The export counts 44.1 frames a millisecond of song at 44.1 kHz.
    const size_t Expected = static_cast<size_t>(TicksToMilliseconds(First, &Song) * 44.1);
    size_t Onset = 0;
    while (Onset < Left.size() && std::fabs(Left[Onset]) < 1.0f) ++Onset;
    ASSERT_LT(Onset, Left.size());
    EXPECT_GE(Onset + 44, Expected);
    // A shaker sounds from its first random collision, which at the
    // sparser kinds comes some milliseconds into the note; the flute and the
    // sitar sound once their excitation has passed the bore or string delay,
    // up to a block after the block that holds the note.
    const std::string Name = Factory;
    const bool Random = Name == "NewCardForShakers";
    const size_t Late = Random ? 100 * 44
                        : Name == "NewCardForFlute" || Name == "NewCardForSitar" ? 3 * 44
                                                                                : 2 * 44;
    EXPECT_LE(Onset, Expected + Late);
    // Every note of the file sounds within 50 ms of its time, stolen voice
    // or not.
    Integer Checked = 0;
    for (Integer Tick : Times) {
      // A shaker's collisions are random: a note may stay below the
      // threshold for its first 50 ms, so only its first onset is checked.
      if (Tick > Last - 96 || Random) continue;
      const size_t From = static_cast<size_t>(TicksToMilliseconds(Tick, &Song) * 44.1);
      Single Peak = 0;
      for (size_t I = From; I < From + 50 * 44 && I < Left.size(); ++I) Peak = std::max(Peak, std::fabs(Left[I]));
      EXPECT_GT(Peak, 1.0f) << Tick;
      ++Checked;
    }
    if (!Random) EXPECT_GT(Checked, 20);
  }
}
