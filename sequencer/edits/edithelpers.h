// Small steps the edits, the clipboard and undo share: listed events out
// of and into the song's tracks, list replacement, range removal.
#pragma once

#include "sequencer/song/sequencer.h"

// Marks the track as changed (EndEdit sorts it) and its note-offs stale.
inline void MarkTrackChanged(TSequencerTrack* t) {
  t->FChanged = 1;
  t->NoteOffsStale = 1;
}

// For every track of the list, removes from the song track of the same
// number one equal event per listed event.
void RemoveListedEvents(TSequencer* s, const TSequencerTracks* listed);
// Adds copies of the listed events to the song tracks of the same numbers
// (a missing track is made from the listed header) and sorts them.
void AddListedEvents(TSequencer* s, const TSequencerTracks* listed);
// Dest := copies of Source (events, meter/keys or markers by Mode).
void ReplaceListItems(TList* dest, const TList* source, Integer mode);
// Frees the track's events with From <= time < To.
void DeleteTrackRange(TSequencerTrack* t, Integer fromTick, Integer toTick);
// Moves every event at or after From on the selected tracks by Offset.
void ShiftSelectedFrom(TSequencer* s, Integer fromTick, Integer offset);
// The song track of that number, made (empty) when missing.
TSequencerTrack* EnsureSongTrack(TSequencer* s, Integer number, const TSequencerTrack* header);
