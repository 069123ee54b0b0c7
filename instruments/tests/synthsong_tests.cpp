// A song with a KQSynth1 track, exported offline through a real rack: each
// note sounds from the block in which the song reaches it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "instruments/templates/instrtemplates.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/tests/songtestutil.h"
#include "instruments/tests/songexport.h"

TEST(TemplateSong, KQSynth1NotesSoundAtTheirTimesInTheOfflineExport) {
  TempHome Home;
  ASSERT_TRUE(RegisterTemplateCards());
  RecordingEngine Engine;
  TSynth Rack;
  Rack.Initialize();
  ASSERT_TRUE(Rack.AddCard(kKQSynth1LibraryName, 0, 0, 2, false));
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
  for (Integer S : Starts) T->Events()->Add(MakeEvent(S, ekNoteOn, 69, 127, 20));
  T->NoteOffsStale = 1;

  const std::vector<Single> Left = ExportLeft16(Song, Home.Dir(), 399);
  ASSERT_FALSE(Left.empty());
  // Each onset lies in the block (44 frames) that holds the note's time at
  // 44.1 frames a millisecond, or the next, and the song is silent before
  // the first note.
  size_t From = 0;
  for (Integer S : Starts) {
    const size_t Expected = static_cast<size_t>(S) * 4 * 44100 / 1000;
    size_t Onset = From;
    while (Onset < Left.size() && std::fabs(Left[Onset]) < 1.0f) ++Onset;
    ASSERT_LT(Onset, Left.size()) << S;
    EXPECT_GE(Onset + 44, Expected) << S;
    EXPECT_LE(Onset, Expected + 2 * 44) << S;
    From = Expected + 120 * 4 * 44 / 2;  // past this note's release
  }
}
