// Where every played event goes: a short MIDI message on a MIDI track's
// port, a card event to a synth track's card, or a setting of a system
// mixer or of the song's event mixer on a mixer track. Chase, MIDI thru,
// the program changes before playback and the controllers of stop and edit
// use the same rules.
#pragma once

#include "foundation/base/qntypes.h"
#include "sequencer/song/events.h"

class TSequencer;
class TSequencerTrack;

// Plays one event on the track by its type. Safe on the timer thread: it
// allocates nothing and shows nothing.
void PlayEvent(TSequencerTrack* track, const TEventRecord& event, TSequencer* sequencer);
void SendTrackController(TSequencerTrack* track, Integer value, Integer controller);
void SendProgramChange(TSequencer* sequencer, Integer port, Integer patch, Integer bank, Integer channel);
// Controllers 7 (Volume) and 10 (Pan) of every MIDI track.
void SendVolumePan(TSequencer* sequencer);
// The manual-thru form of an event on channel ch: up to four short
// messages (status in the low byte); answers their count.
Integer BuildThruMessages(const TEventRecord& event, Integer channel, Integer transpose, Integer velocityAdd,
                          Cardinal messages[4]);
// The mixer-track rule; false when a value is out of range (the event is
// then dropped).
bool SendTrackCtrlToMixer(TSequencer* sequencer, TSequencerTrack* track, const TEventRecord& event);
