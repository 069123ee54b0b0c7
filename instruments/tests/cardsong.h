// A song of three notes on one card, exported offline through a real rack:
// each note must sound from the block in which the song reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "instruments/instrumentcards.h"
#include "instruments/tests/songexport.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"
#include "sequencer/tests/songtestutil.h"

// Prepare, when given, sets the new card up (a release short enough to end
// between the notes, say). Latency is how many frames the card's sound
// may come after its note (a delay line's first pass, say).
inline void ExpectOnsetsAtTheNoteTimes(const char* Library, Integer Note,
                                       const std::function<void(TToneCell&)>& Prepare = {},
                                       double Latency = 0) {
  SCOPED_TRACE(Library);
  ASSERT_TRUE(RegisterInstrumentCards());
  TempHome Home;
  RecordingEngine Engine;
  TSynth Rack;
  Rack.Initialize();
  ASSERT_TRUE(Rack.AddCard(Library, 0, 0, 2, false));
  Rack.Connect(2, 0, Rack.MasterCard()->FCardID, 0);
  if (Prepare) {
    TToneCell* Card = Rack.CardOfSlot(Rack.CardCount() - 1);
    ASSERT_NE(Card, nullptr);
    Prepare(*Card);
  }
  TSequencer Song;
  Song.SetEngine(&Engine);
  Song.SetSynthMaster(&Rack);
  Song.TempoList()->Event(0)->Data1 = 12500;  // 125 BPM at 120 ticks a beat: 4 ms a tick
  Song.RecalcTempoMap();
  TSequencerTrack* T = Song.Tracks()->AddTrack(1);
  T->SetPort(2);
  T->SetTrackType(ttSynth);
  const Integer Starts[] = {25, 150, 275};  // ticks; each note lasts 20 ticks (80 ms)
  for (Integer S : Starts) T->Events()->Add(MakeEvent(S, ekNoteOn, Note, 127, 20));
  T->NoteOffsStale = 1;
  const std::vector<Single> Left = ExportLeft16(Song, Home.Dir(), 399);
  ASSERT_FALSE(Left.empty());
  size_t From = 0;
  for (Integer S : Starts) {
    // A millisecond of song is 44 or 44.1 frames, as the export counts them.
    const double Ms = S * 4.0;
    size_t Onset = From;
    while (Onset < Left.size() && std::fabs(Left[Onset]) < 1.0f) ++Onset;
    ASSERT_LT(Onset, Left.size()) << S;
    EXPECT_GE(double(Onset) + 44, Ms * 44) << S;
    EXPECT_LE(double(Onset), Ms * 44.1 + 2 * 44 + Latency) << S;
    From = size_t(Ms * 44.1 + 300 * 44);  // past this note's release
  }
}
