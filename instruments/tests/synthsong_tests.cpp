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

  TExportRequest R;
  R.FileName = (Home.Dir() / "synth.wav").string();
  R.Format = MakePCMExportFormat(2, 44100, 16);
  R.FirstTick = 0;
  R.LastTick = 399;
  std::string Error;
  ASSERT_TRUE(Song.ExportToAudio(R, [](const TExportProgress&) { return true; }, &Error)) << Error;

  std::ifstream F(R.FileName, std::ios::binary);
  std::vector<char> Bytes((std::istreambuf_iterator<char>(F)), {});
  ASSERT_GT(Bytes.size(), 44u);
  std::vector<Single> Left;
  for (size_t I = 44; I + 3 < Bytes.size(); I += 4)
    Left.push_back(static_cast<int16_t>(static_cast<uint8_t>(Bytes[I]) | (static_cast<uint8_t>(Bytes[I + 1]) << 8)));
  // Each onset lies within one 1-ms block (44 frames) after the note's
  // time, and the song is silent before the first note.
  size_t From = 0;
  for (Integer S : Starts) {
    const size_t Expected = static_cast<size_t>(S) * 4 * 44;
    size_t Onset = From;
    while (Onset < Left.size() && std::fabs(Left[Onset]) < 1.0f) ++Onset;
    ASSERT_LT(Onset, Left.size()) << S;
    EXPECT_GE(Onset + 44, Expected) << S;
    EXPECT_LE(Onset, Expected + 2 * 44) << S;
    From = Expected + 120 * 4 * 44 / 2;  // past this note's release
  }
}
