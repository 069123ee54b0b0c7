/*
 * Works out position text, song length and tempo from the sequencer afresh on each call, keeping
 * no state in between.
 */
#include "studio/ui/project/projectwindowutil.h"

#include <cstdio>

#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectseams.h"

std::string PositionText(const TSequencer* Sequencer, Integer Tick) {
  Integer Bar = 0, Beat = 0, InBeat = 0;
  Sequencer->TickToBarBeat(Tick, Bar, Beat, InBeat);
  char Buf[40];
  // Bar 5, beat 2, tick 7 gives "005:02:007".
  std::snprintf(Buf, sizeof Buf, "%03d:%02d:%03d", Bar, Beat, InBeat);
  return Buf;
}

Integer SongEndTick(const TSequencer* Sequencer) {
  Integer End = 0;
  TSequencerTracks* Tracks = Sequencer->Tracks();
  for (Integer I = 0; I < Tracks->Count(); ++I) {
    TTrackEventList* L = Tracks->GetTrack(I)->Events();
    for (Integer J = 0; L && J < L->Count(); ++J) {
      const TEventRecord* E = L->Event(J);
      // Each event is compared, since an early long one may end last: time 0 with duration 960
      // beats time 480 with duration 240.
      if (E->Time + E->Duration > End) End = E->Time + E->Duration;
    }
  }
  return End;
}

Integer TempoAtTick(const TSequencer* Sequencer, Integer Tick) {
  TTempoList* L = Sequencer->TempoList();
  Integer Bpm = 0;
  for (Integer I = 0; I < L->Count(); ++I) {
    const TEventRecord* E = L->Event(I);
    // Stopping here relies on the list being in time order.
    if (E->Time > Tick) break;
    Bpm = E->Data1;
  }
  return Bpm > 0 ? Bpm : Sequencer->StartTempo();
}

void SetTempoAtOrBefore(TSequencer* Sequencer, Integer Tick, Integer Bpm100) {
  if (Bpm100 <= 0) return;
  TTempoList* L = Sequencer->TempoList();
  L->EnsureStartTempo();
  TEventRecord* Found = nullptr;
  for (Integer I = 0; I < L->Count(); ++I) {
    TEventRecord* E = L->Event(I);
    if (E->Time > Tick) break;
    Found = E;
  }
  if (Found) Found->Data1 = Bpm100;
  // An event at tick 0 also sets the start tempo, so the two values stay equal.
  if (Found && Found->Time == 0) Sequencer->SetStartTempo(Bpm100);
}
