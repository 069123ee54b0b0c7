// The note-off events that playback sends: one per note-on, at its end.
#include <algorithm>
#include <map>
#include <vector>

#include "sequencer/song/sequencer.h"

void TSequencer::RemoveNoteOffs(TSequencerTrack* track) {
  if (!track) return;
  TTrackEventList* ev = track->Events();
  // One pass: deleting each from the middle of a long track would move
  // the rest of the list every time.
  bool any = false;
  for (Integer i = 0; i < ev->Count(); ++i)
    if (ev->Event(i)->Kind == ekNoteOff) {
      delete ev->Event(i);
      ev->Put(i, nullptr);
      any = true;
    }
  if (any) ev->Pack();
}

void TSequencer::AddNoteOffs(TSequencerTrack* track) {
  if (!track) return;
  RemoveNoteOffs(track);
  TTrackEventList* ev = track->Events();
  const Integer n = ev->Count();
  for (Integer i = 0; i < n; ++i) {
    const TEventRecord* on = ev->Event(i);
    if (on->Kind != ekNoteOn) continue;
    TEventRecord* off = NewEventRecord();
    off->Kind = ekNoteOff;
    off->Time = on->Time + on->Duration;
    off->Data1 = on->Data1;
    off->Channel = on->Channel;
    off->AudioKey = on->AudioKey;
    ev->Add(off);
  }
  ev->SortByTime();
}

void TSequencer::RebuildNoteOffs() {
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    if (!t->NoteOffsStale && !t->FChanged) continue;
    AddNoteOffs(t);
    t->NoteOffsStale = 0;
  }
}

void TSequencer::RemoveChangedNoteOffs() {
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    if (t->NoteOffsStale || t->FChanged) RemoveNoteOffs(t);
  }
}

void TSequencer::NoteOffsToDurations(TSequencerTracks* tracks) {
  if (!tracks) return;
  // The first note-off of the pitch later than the note-on ends it. The
  // note-off times of each pitch, sorted, find it by a binary search, so a
  // track of many notes that never end does not cost a scan per note.
  std::map<Integer, std::vector<Integer>> offTimes;
  for (Integer i = 0; i < tracks->Count(); ++i) {
    TTrackEventList* ev = tracks->GetTrack(i)->Events();
    offTimes.clear();
    for (Integer j = 0; j < ev->Count(); ++j)
      // Many devices end a note with a note-on of velocity 0.
      if (const TEventRecord* off = ev->Event(j); off->Kind == ekNoteOff || (off->Kind == ekNoteOn && off->Data2 == 0))
        offTimes[off->Data1].push_back(off->Time);
    for (auto& [pitch, times] : offTimes) std::sort(times.begin(), times.end());
    for (Integer j = 0; j < ev->Count(); ++j) {
      TEventRecord* on = ev->Event(j);
      if (on->Kind != ekNoteOn || on->Data2 == 0) continue;
      auto it = offTimes.find(on->Data1);
      if (it == offTimes.end()) continue;
      auto next = std::upper_bound(it->second.begin(), it->second.end(), on->Time);
      if (next != it->second.end()) on->Duration = std::max(1, *next - on->Time - 1);
    }
  }
}
