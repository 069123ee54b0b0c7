// Puts an event into a track that plays a SysEx bank of the song.
#pragma once

#include "foundation/base/qntypes.h"

class TSequencer;

// Asks for the bank (a bank without bytes only after a confirmation), then
// adds a SysEx event of that bank at the tick to the track, as one undo
// step. True when the event was added.
bool InsertSysXEvent(TSequencer* Sequencer, Integer Tick, Integer TrackNumber);
