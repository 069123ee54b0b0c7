// Small song-side helpers of the project window.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

class TSequencer;

// "bbb:bb:ttt" of a tick: bar from 1, beat from 1, tick in the beat.
std::string PositionText(const TSequencer* Sequencer, Integer Tick);
// Time plus duration of the latest-ending event of the song, 0 without any.
Integer SongEndTick(const TSequencer* Sequencer);
// Gives the tempo event at or before the tick (the start tempo when there is
// none before it) the tempo BPM x 100; a tempo of 0 or less changes nothing.
void SetTempoAtOrBefore(TSequencer* Sequencer, Integer Tick, Integer Bpm100);
